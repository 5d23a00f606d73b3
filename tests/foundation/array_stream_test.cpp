#include "foundation/array_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"

namespace qv {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

Variant ByteArray(LONG lbound, std::vector<std::uint8_t> bytes) {
  auto array = SafeArray::CreateVector(VT_UI1, lbound, static_cast<ULONG>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(array->Data()));
  return Variant::FromArray(std::move(array));
}

TEST(ArrayStream, LoadsFromTheKindsOfVariant) {
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream({1, 2, 3, 4}, stream.Put()), S_OK);
  stream->Seek(2, STREAM_SEEK_SET, nullptr);  // copied from its beginning all the same
  Variant array = ByteArray(5, {10, 11, 12, 13, 14});

  struct Case {
    const char* name;
    Variant value;
    std::string expected;
  } const cases[] = {
      {"array with bounds 5..9", array, Bytes({10, 11, 12, 13, 14})},
      {"array by reference", Variant::ByRef(&array), Bytes({10, 11, 12, 13, 14})},
      {"OLE string", Variant("abc"), "abc"},
      {"IStream object", Variant(static_cast<IUnknown*>(stream.Get())), Bytes({1, 2, 3, 4})},
      {"Null", Variant::Null(), ""},
      {"Empty", Variant(), ""},
      {"number", Variant(65), ""},
      {"native string", Variant::FromNativeString("abc"), ""},
      {"null object", Variant(static_cast<IUnknown*>(nullptr)), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArrayStream s;
    s.WriteText("old content");
    s.LoadFromVariant(c.value);
    EXPECT_EQ(Hex(s.AsString()), Hex(c.expected));
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_EQ(s.Encoding(), teAnsi);
  }
}

TEST(ArrayStream, LoadRefusesWhatHoldsNoBytes) {
  class TNoStream : public TComObject<IUnknown> {};
  ComPtr<TNoStream> object = MakeComObject<TNoStream>();
  try {
    TArrayStream s{Variant(static_cast<IUnknown*>(object.Get()))};
    ADD_FAILURE() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
  }

  // Elements that are references have no bytes worth handing out.
  auto variants = SafeArray::CreateVector(VT_VARIANT, 0, 2);
  EXPECT_THROW(TArrayStream{Variant::FromArray(std::move(variants))}, EVariantError);
}

TEST(ArrayStream, ContentAsTextAndAsByteArray) {
  const TArrayStream s{Variant(std::string_view("A\0B", 3))};  // the accessors are queries
  EXPECT_EQ(s.AsString(), std::string("A\0B", 3));
  EXPECT_EQ(s.AsText(), "A");

  const Variant bytes = s.ToVariant();
  ASSERT_EQ(bytes.vt(), VT_ARRAY | VT_UI1);
  EXPECT_EQ(bytes.parray()->LBound(1), 0);
  EXPECT_EQ(bytes.parray()->UBound(1), 2);
  TArrayStream copy{bytes};
  EXPECT_EQ(copy.AsString(), s.AsString());

  TArrayStream empty;
  const Variant none = empty.ToVariant();
  EXPECT_EQ(none.parray()->ElementCount(), 0u);
  EXPECT_EQ(none.parray()->UBound(1), -1);
}

TEST(ArrayStream, WritesTextInItsEncoding) {
  struct Case {
    std::uint8_t encoding;
    std::string text;
    std::string bytes;
  } const cases[] = {
      {teAnsi, "\xC3\xA9", Bytes({0xC3, 0xA9})},
      {teUtf8, "\xC3\xA9", Bytes({0xC3, 0xA9})},
      {teUtf16LE, "\xC3\xA9", Bytes({0xE9, 0x00})},
      {teUtf16LE, "A\xE2\x82\xAC", Bytes({0x41, 0x00, 0xAC, 0x20})},
      {teUtf16LE, "\xF0\x9F\x98\x80", Bytes({0x3D, 0xD8, 0x00, 0xDE})},
      {teUtf16LE, "\xFF", Bytes({0xFD, 0xFF})},  // not UTF-8: the replacement character
      {teAnsi, std::string("a\0b", 3), std::string("a\0b", 3)},
      {teUtf8, std::string("a\0b", 3), "a"},
      {teUtf16LE, std::string("a\0b", 3), Bytes({0x61, 0x00})},
      {teUtf8, "", ""},
      {7, "abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.text) + " in encoding " + std::to_string(c.encoding));
    TArrayStream s;
    s.SetEncoding(static_cast<TTextEncoding>(c.encoding));
    std::string produced;
    EXPECT_EQ(s.EncodeText(c.text, produced), !c.bytes.empty());
    EXPECT_EQ(Hex(produced), Hex(c.bytes));
    s.WriteText("");
    s.WriteText(c.text);
    s.WriteText(c.text);
    EXPECT_EQ(Hex(s.AsString()), Hex(c.bytes + c.bytes));
  }
}

TEST(ArrayStream, DecodesTextInItsEncoding) {
  struct Case {
    std::uint8_t encoding;
    std::string bytes;
    std::string text;
  } const cases[] = {
      {teAnsi, Bytes({0x41, 0xE9}), Bytes({0x41, 0xE9})},
      {teUtf16LE, Bytes({0x41, 0x00, 0xAC, 0x20}), "A\xE2\x82\xAC"},
      {teUtf16LE, Bytes({0x41}), "A"},  // an odd last byte pairs with zero
      {teUtf16LE, Bytes({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
      {teUtf16LE, Bytes({0x3D, 0xD8, 0x41, 0x00}), "?A"},  // a lone surrogate
      {teUtf8, Bytes({0xC3, 0xA9}), "\xC3\xA9"},
      {teUtf8, Bytes({0xC3, 0x28}), ""},
      {teUtf8, Bytes({0x41, 0xE2, 0x82}), ""},  // cut short
      {teUtf8, Bytes({0x80, 0x41}), ""},        // a stray continuation byte needs a follower
      {teUtf8, Bytes({0xC1, 0x81}), "A"},       // overlong forms are accepted
      {teUtf8, Bytes({0xE2, 0x82, 0xAC}), "\xE2\x82\xAC"},
      {teUtf8, Bytes({0xF0, 0x9F, 0x98, 0x80}), "\xF0\x9F\x98\x80"},
      {teUtf8, Bytes({0xF4, 0x90, 0x80, 0x80}), ""},  // beyond U+10FFFF
      {teUtf8, Bytes({0x41, 0x00, 0x42}), "A"},
      {teUtf8, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes) + " in encoding " + std::to_string(c.encoding));
    TArrayStream s;
    s.SetEncoding(static_cast<TTextEncoding>(c.encoding));
    EXPECT_EQ(Hex(s.DecodeText(c.bytes)), Hex(c.text));
  }
}

TEST(Utf8Coder, DecodesLeniently) {
  struct Case {
    std::string bytes;
    std::u16string units;
  } const cases[] = {
      {"", u""},
      {"A", u"A"},
      {Bytes({0xC3, 0xA9}), u"\u00E9"},
      {Bytes({0xE2, 0x82, 0xAC}), u"\u20AC"},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
      {Bytes({0xC3}), u"\u00C0"},                                  // missing bytes count as zero
      {Bytes({0xC1, 0x81}), u"A"},                                 // overlong
      {Bytes({0x80, 0x41}), std::u16string(1, char16_t(0x01))},    // a stray continuation byte leads
      {Bytes({0xC3, 0x28}), u"\u00E8"},                            // top bits of the follower are not checked
      {Bytes({0xF0, 0x9F}), std::u16string(1, char16_t(0xF000))},  // a cut four-byte form: low 16 bits
      {Bytes({0xF5, 0x80, 0x80, 0x81}), std::u16string(1, char16_t(0x0001))},
      {Bytes({0xF8, 0x80, 0x80, 0x81, 0x82}), std::u16string(1, char16_t(0x0042))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(Utf8ToWideString(c.bytes), c.units);
  }
}

TEST(Utf8Coder, EncodesEachCharacter) {
  struct Case {
    std::u16string units;
    std::string bytes;
  } const cases[] = {
      {u"A", "A"},
      {u"\u00E9", Bytes({0xC3, 0xA9})},
      {u"\u20AC", Bytes({0xE2, 0x82, 0xAC})},
      {u"\U0001F600", Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {std::u16string(1, char16_t(0xD800)), Bytes({0xED, 0xA0, 0x80})},  // a lone surrogate by itself
      {u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(Hex(WideStringToUtf8(c.units)), Hex(c.bytes));
    EXPECT_EQ(Utf8ToWideString(c.bytes), c.units);
  }
}

}  // namespace
}  // namespace qv
