#include "platform/midas/midas_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "platform/com/safearray.h"
#include "platform/com/variant_ops.h"

namespace qv {
namespace {

using midas_wire::DecodeAnswer;
using midas_wire::DecodeCall;
using midas_wire::EncodeCall;
using midas_wire::EncodeFault;
using midas_wire::EncodeReply;

Variant RoundTrip(const Variant& value) {
  std::string bytes;
  midas_wire::EncodeValue(bytes, value);
  std::size_t pos = 0;
  Variant back = midas_wire::DecodeValue(bytes, pos);
  EXPECT_EQ(pos, bytes.size());
  return back;
}

// Same kind and, for scalars, the same bits.
void ExpectSame(const Variant& a, const Variant& b) {
  ASSERT_EQ(a.vt(), b.vt());
  if (a.IsArray()) {
    const SafeArray& x = *a.parray();
    const SafeArray& y = *b.parray();
    ASSERT_EQ(x.Dims(), y.Dims());
    for (unsigned d = 1; d <= x.Dims(); ++d) {
      EXPECT_EQ(x.Bound(d).cElements, y.Bound(d).cElements);
      EXPECT_EQ(x.Bound(d).lLbound, y.Bound(d).lLbound);
    }
    ASSERT_EQ(x.ElementCount(), y.ElementCount());
    if (x.ElementType() == VT_VARIANT) {
      for (std::size_t i = 0; i < x.ElementCount(); ++i)
        ExpectSame(static_cast<const Variant*>(x.Data())[i], static_cast<const Variant*>(y.Data())[i]);
    } else if (x.ElementType() == VT_BSTR) {
      for (std::size_t i = 0; i < x.ElementCount(); ++i)
        EXPECT_EQ(static_cast<const BStr*>(x.Data())[i].view(), static_cast<const BStr*>(y.Data())[i].view());
    } else {
      EXPECT_EQ(0, std::memcmp(x.Data(), y.Data(), x.ElementCount() * x.ElementSize()));
    }
    return;
  }
  if (a.IsEmpty() || a.IsNull()) return;
  if (a.vt() == VT_DECIMAL) {
    EXPECT_EQ(a.decVal().Lo64, b.decVal().Lo64);
    EXPECT_EQ(a.decVal().Hi32, b.decVal().Hi32);
    EXPECT_EQ(a.decVal().scale, b.decVal().scale);
    EXPECT_EQ(a.decVal().sign, b.decVal().sign);
    return;
  }
  if (a.IsObject()) return;
  if (a.vt() == VT_ERROR) {
    EXPECT_EQ(a.scode(), b.scode());
    return;
  }
  EXPECT_EQ(VarCmp(a, b), VARCMP_EQ) << a.ToString() << " / " << b.ToString();
}

TEST(MidasWire, EveryScalarKindKeepsItsKindAndValue) {
  Decimal dec;
  dec.scale = 4;
  dec.sign = Decimal::kNegative;
  dec.Hi32 = 7;
  dec.Lo64 = 0x123456789ABCDEFull;
  const Variant cases[] = {Variant(),
                           Variant::Null(),
                           Variant(static_cast<short>(-12345)),
                           Variant(-2000000000),
                           Variant(1.5f),
                           Variant(-3.25e300),
                           Variant(Currency::FromScaled(-922337203685477580LL)),
                           Variant::FromDate(45000.75),
                           Variant("text with ünïcode"),
                           Variant(std::string("a\0b", 3)),
                           Variant::FromError(DISP_E_PARAMNOTFOUND),
                           Variant(true),
                           Variant(false),
                           Variant(dec),
                           Variant(static_cast<signed char>(-7)),
                           Variant(static_cast<unsigned char>(250)),
                           Variant(static_cast<unsigned short>(65000)),
                           Variant(4000000000u),
                           Variant(static_cast<long long>(-9000000000000000000LL)),
                           Variant(18000000000000000000ull),
                           Variant::FromInt(VT_INT, -5),
                           Variant::FromInt(VT_UINT, 5),
                           Variant(static_cast<IDispatch*>(nullptr))};
  for (const Variant& value : cases) {
    SCOPED_TRACE(VarTypeAsText(value.vt()));
    ExpectSame(value, RoundTrip(value));
  }
  // The program's narrow text arrives as ordinary automation text.
  Variant narrow = RoundTrip(Variant::FromNativeString("narrow"));
  EXPECT_EQ(narrow.vt(), VT_BSTR);
  EXPECT_EQ(narrow.StrView(), "narrow");
}

// Every kind number a frame can carry, alone and as an array's element kind, either decodes to
// a value that the encoder writes back byte for byte (so it kept its kind) or is refused: no
// kind arrives as another one.
TEST(MidasWire, EveryKindOnTheWireDecodesToItselfOrIsRefused) {
  const std::string zeros(16, '\0');  // a payload of any kind: zero, false, an empty text
  const std::string one_element("\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00", 10);
  std::vector<VARTYPE> scalars, elements;
  for (unsigned kind = 0; kind < 0x2000; ++kind) {
    for (bool array : {false, true}) {
      const VARTYPE vt = static_cast<VARTYPE>(array ? kind | VT_ARRAY : kind);
      std::string data{static_cast<char>(vt & 0xFF), static_cast<char>(vt >> 8)};
      data += array ? one_element + zeros : zeros;
      std::size_t pos = 0;
      Variant value;
      try {
        value = midas_wire::DecodeValue(data, pos);
      } catch (const EMidasProtocolError&) {
        continue;
      }
      SCOPED_TRACE(vt);
      EXPECT_EQ(value.vt(), vt);
      std::string again;
      midas_wire::EncodeValue(again, value);
      EXPECT_EQ(again, data.substr(0, pos));
      (array ? elements : scalars).push_back(static_cast<VARTYPE>(kind));
    }
  }
  const std::vector<VARTYPE> expected_scalars = {
      VT_EMPTY, VT_NULL,    VT_I2,      VT_I4, VT_R4,  VT_R8,  VT_CY,  VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR,
      VT_BOOL,  VT_UNKNOWN, VT_DECIMAL, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8,   VT_UI8,  VT_INT,      VT_UINT};
  EXPECT_EQ(scalars, expected_scalars);
  const std::vector<VARTYPE> expected_elements = {
      VT_I2,      VT_I4,      VT_R4, VT_R8,  VT_CY,  VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT,
      VT_UNKNOWN, VT_DECIMAL, VT_I1, VT_UI1, VT_UI2, VT_UI4,  VT_I8,   VT_UI8,      VT_INT,   VT_UINT};
  EXPECT_EQ(elements, expected_elements);

  // A failure code sent as VT_HRESULT is refused, not taken for a missing argument.
  std::string hresult("\x19\x00\x04\x00\x02\x80", 6);
  std::size_t pos = 0;
  EXPECT_THROW(midas_wire::DecodeValue(hresult, pos), EMidasProtocolError);
  SCODE code = DISP_E_PARAMNOTFOUND;
  std::string out;
  EXPECT_THROW(midas_wire::EncodeValue(out, Variant::ByRef(VT_HRESULT, &code)), EMidasProtocolError);
}

TEST(MidasWire, ArraysKeepDimensionsBoundsAndNesting) {
  auto grid = SafeArray::Create(VT_VARIANT, {{3, 1}, {2, -1}});
  grid->Put({1, -1}, Variant(1));
  grid->Put({2, -1}, Variant("two"));
  grid->Put({3, 0}, Variant::Null());
  auto inner = SafeArray::CreateVector(VT_I4, 5, 3);
  inner->Put({6}, Variant(66));
  grid->Put({1, 0}, Variant::FromArray(std::move(inner)));
  auto bytes = SafeArray::CreateVector(VT_UI1, 0, 4);
  for (int i = 0; i < 4; ++i) bytes->Put({i}, Variant(static_cast<unsigned char>(i * 60)));
  auto texts = SafeArray::CreateVector(VT_BSTR, 0, 2);
  texts->Put({1}, Variant("second"));
  auto decimals = SafeArray::CreateVector(VT_DECIMAL, 0, 1);
  auto empty = SafeArray::CreateVector(VT_VARIANT, 0, 0);

  for (auto* array : {&grid, &bytes, &texts, &decimals, &empty}) {
    Variant value = Variant::FromArray((*array)->Copy());
    SCOPED_TRACE(VarTypeAsText(value.vt()));
    ExpectSame(value, RoundTrip(value));
  }
}

TEST(MidasWire, ByReferenceValuesTravelAsWhatTheyPointAt) {
  Variant target(42);
  Variant ref = Variant::ByRef(&target);
  Variant back = RoundTrip(ref);
  EXPECT_EQ(back.vt(), VT_I4);
  EXPECT_EQ(back.lVal(), 42);
  std::int32_t scalar = 7;
  back = RoundTrip(Variant::ByRef(VT_I4, &scalar));
  EXPECT_EQ(back.vt(), VT_I4);
  EXPECT_EQ(back.lVal(), 7);
}

// A live object cannot cross to another process: the caller hears so instead of the server
// getting a dangling pointer.
TEST(MidasWire, ObjectsAndUnknownKindsAreRefused) {
  struct TObjectStub : IUnknown {
    HRESULT QueryInterface(REFIID, void** out) override {
      *out = this;
      return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } object;
  std::string out;
  EXPECT_THROW(midas_wire::EncodeValue(out, Variant(static_cast<IUnknown*>(&object))), EMidasProtocolError);
}

// A null object takes no bytes on the wire, so its arrays are bounded by the frame's size alone:
// what a writer sends, a reader takes, and what a reader would refuse, a writer refuses.
TEST(MidasWire, ArraysOfNullObjectsTravelWhereverTheyStandInTheFrame) {
  for (VARTYPE kind : {VT_DISPATCH, VT_UNKNOWN}) {
    SCOPED_TRACE(VarTypeAsText(kind));
    Variant few = Variant::FromArray(SafeArray::CreateVector(kind, 0, 3));
    // The last value of a frame: no bytes follow its elements.
    midas_wire::TCall back = DecodeCall(EncodeCall({"Member", {Variant(1), few}, {false, false}}));
    ASSERT_EQ(back.args.size(), 2u);
    ExpectSame(few, back.args[1]);
    ExpectSame(few, RoundTrip(few));
    midas_wire::TReply reply, got;
    midas_wire::TFault fault;
    reply.result = few;
    ASSERT_TRUE(DecodeAnswer(EncodeReply(reply), got, fault));
    ExpectSame(few, got.result);

    Variant many = Variant::FromArray(SafeArray::CreateVector(kind, 0, 1000));
    std::string out;
    EXPECT_THROW(midas_wire::EncodeValue(out, many), EMidasProtocolError);
    EXPECT_THROW(EncodeCall({"Member", {many}, {false}}), EMidasProtocolError);
    reply.result = many;
    EXPECT_THROW(EncodeReply(reply), EMidasProtocolError);
  }
}

TEST(MidasWire, CallsRepliesAndFaultsRoundTrip) {
  midas_wire::TCall call{"GetAccessKeys3", {Variant("cookie"), Variant(0), Variant()}, {false, true, true}};
  midas_wire::TCall back = DecodeCall(EncodeCall(call));
  EXPECT_EQ(back.member, "GetAccessKeys3");
  EXPECT_EQ(back.by_ref, call.by_ref);
  ASSERT_EQ(back.args.size(), 3u);
  EXPECT_EQ(back.args[0].StrView(), "cookie");

  midas_wire::TReply reply{Variant(5), {{1, Variant(511)}}};
  midas_wire::TReply got;
  midas_wire::TFault fault;
  ASSERT_TRUE(DecodeAnswer(EncodeReply(reply), got, fault));
  EXPECT_EQ(got.result.lVal(), 5);
  ASSERT_EQ(got.by_ref.size(), 1u);
  EXPECT_EQ(got.by_ref[0].first, 1u);
  EXPECT_EQ(got.by_ref[0].second.lVal(), 511);

  ASSERT_FALSE(DecodeAnswer(EncodeFault({DISP_E_MEMBERNOTFOUND, "Unknown name.", "server"}), got, fault));
  EXPECT_EQ(fault.code, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(fault.message, "Unknown name.");
}

// Frames come from the network: every malformed one is refused with an error, none is read
// past its end or allowed to allocate what it merely claims.
TEST(MidasWire, MalformedFramesAreRefused) {
  const std::string good = EncodeCall({"Member", {Variant("x"), Variant(1)}, {false, true}});
  auto patched = [&](std::size_t at, std::string bytes) {
    std::string frame = good;
    frame.replace(at, bytes.size(), bytes);
    return frame;
  };
  // 40 arrays each holding the next, deeper than the format allows, written by hand (the
  // encoder refuses to make it): a one-element array header per level, then an integer.
  std::string deep;
  {
    std::string body = std::string("\x01\0\0\0", 4) + "M" + std::string("\x01\0\0\0", 4) + std::string(1, '\0');
    for (int i = 0; i < 40; ++i) body += std::string("\x0c\x20\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00", 12);
    body += std::string("\x03\x00\x01\x00\x00\x00", 6);
    std::string length;
    for (int i = 0; i < 4; ++i) length += static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    deep = good.substr(0, 8) + length + body;
  }
  struct TCase {
    const char* name;
    std::string frame;
  } cases[] = {
      {"empty", ""},
      {"truncated header", good.substr(0, 7)},
      {"truncated body", good.substr(0, good.size() - 1)},
      {"trailing bytes", good + "x"},
      {"bad magic", patched(0, "XXXX")},
      {"bad version", patched(4, "\x09")},
      {"bad kind", patched(5, "\x07")},
      {"huge body length", patched(8, "\xff\xff\xff\x7f")},
      {"huge argument count", patched(12 + 4 + 6, "\xff\xff\xff\x0f")},
      {"huge text length", patched(12 + 4 + 6 + 4 + 1 + 2, "\xff\xff\xff\x0f")},
      {"unknown value kind", patched(12 + 4 + 6 + 4 + 1, "\x77\x00")},
      {"too deep", deep},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(DecodeCall(c.frame), EMidasProtocolError);
  }
  // An array claiming more elements than its frame has bytes is refused before it is made.
  std::string array_frame;
  midas_wire::EncodeValue(array_frame, Variant::FromArray(SafeArray::CreateVector(VT_I4, 0, 2)));
  array_frame.replace(4, 4, "\xff\xff\xff\x7f");
  std::size_t pos = 0;
  EXPECT_THROW(midas_wire::DecodeValue(array_frame, pos), EMidasProtocolError);
}

std::string LittleEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A reply frame around `result` (already encoded) with no by-reference values.
std::string ReplyFrame(const std::string& result) {
  std::string body = result + LittleEndian(0, 4);
  return EncodeReply({Variant(), {}}).substr(0, 8) + LittleEndian(body.size(), 4) + body;
}

// A null-object array's elements take no bytes. An array of such arrays, each claiming as
// many elements as the frame has bytes left, used to cost time and memory quadratic in the
// frame; all arrays of a frame now share one budget of the frame's size.
TEST(MidasWire, NestedArraysCannotClaimTheFrameRepeatedly) {
  constexpr std::size_t kInner = 3000;
  constexpr std::size_t kInnerSize = 12;  // kind, dimensions, count, lower bound
  std::string value =
      LittleEndian(VT_ARRAY | VT_VARIANT, 2) + LittleEndian(1, 2) + LittleEndian(kInner, 4) + LittleEndian(0, 4);
  for (std::size_t i = 0; i < kInner; ++i) {
    const std::size_t left_after = (kInner - 1 - i) * kInnerSize + 4;  // later arrays and the by-ref count
    value +=
        LittleEndian(VT_ARRAY | VT_UNKNOWN, 2) + LittleEndian(1, 2) + LittleEndian(left_after, 4) + LittleEndian(0, 4);
  }
  midas_wire::TReply reply;
  midas_wire::TFault fault;
  try {
    DecodeAnswer(ReplyFrame(value), reply, fault);
    ADD_FAILURE() << "the frame was decoded";
  } catch (const EMidasProtocolError& e) {
    EXPECT_NE(std::string(e.what()).find("more elements than the frame has bytes"), std::string::npos) << e.what();
  }

  // A frame whose arrays together stay within its size still decodes, null-object arrays too.
  auto grid = SafeArray::CreateVector(VT_VARIANT, 0, 3);
  grid->Put({0}, Variant::FromArray(SafeArray::CreateVector(VT_UNKNOWN, 0, 40)));
  grid->Put({1}, Variant::FromArray(SafeArray::CreateVector(VT_DISPATCH, 1, 20)));
  grid->Put({2}, Variant(std::string(64, 'x')));
  Variant sent = Variant::FromArray(grid->Copy());
  ASSERT_TRUE(DecodeAnswer(EncodeReply({sent, {{0, Variant(std::string(16, 'y'))}}}), reply, fault));
  ExpectSame(sent, reply.result);
  // The budget is the frame's, not the value's: eight arguments, each claiming all the bytes left
  // after it, are refused together.
  std::string body = LittleEndian(1, 4) + "M" + LittleEndian(8, 4);
  for (int i = 0; i < 8; ++i)
    body += std::string(1, '\0') + LittleEndian(VT_ARRAY | VT_UNKNOWN, 2) + LittleEndian(1, 2) +
            LittleEndian(91 - 13 * i, 4) + LittleEndian(0, 4);
  std::string call = EncodeCall({"M", {}, {}}).substr(0, 8) + LittleEndian(body.size(), 4) + body;
  EXPECT_THROW(DecodeCall(call), EMidasProtocolError);
}

// Damaged frames of every shape decode or are refused; none crashes or reads out of bounds.
TEST(MidasWire, RandomlyDamagedFramesAreDecodedOrRefused) {
  auto grid = SafeArray::Create(VT_VARIANT, {{2, 0}, {2, 1}});
  grid->Put({0, 1}, Variant("text"));
  grid->Put({1, 2}, Variant::FromArray(SafeArray::CreateVector(VT_UI1, 0, 3)));
  const std::string frames[] = {
      EncodeCall({"AS_GetRecords",
                  {Variant("QueryProvider"), Variant(-1), Variant::FromArray(grid->Copy())},
                  {false, true, true}}),
      EncodeReply({Variant::FromArray(grid->Copy()), {{0, Variant(1.5)}, {2, Variant::Null()}}}),
      EncodeFault({E_FAIL, "message", "source"}),
  };
  std::mt19937 random(20261221);
  for (int round = 0; round < 3000; ++round) {
    std::string frame = frames[round % 3];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = random() % frame.size();
      switch (random() % 3) {
        case 0: frame[at] = static_cast<char>(random()); break;
        case 1: frame.erase(at, 1 + random() % 3); break;
        default: frame.insert(at, 1, static_cast<char>(random()));
      }
      if (frame.empty()) frame = "Q";
    }
    try {
      midas_wire::TReply reply;
      midas_wire::TFault fault;
      if (round % 3 == 0)
        DecodeCall(frame);
      else
        DecodeAnswer(frame, reply, fault);
    } catch (const EMidasProtocolError&) {}
  }
}

}  // namespace
}  // namespace qv
