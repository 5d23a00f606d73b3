// Argument records: every kind to a Variant and to text, the comparison rules the grids rely
// on when they look for a record by its key, and setting published properties from Variants.

#include "foundation/var_rec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/safearray.h"
#include "platform/reflect/reflected_strings.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/streams.h"

namespace qv {
namespace {

// Storage the records of a test point at.
struct TValues {
  // 2.5 has an exact binary form, so narrowing the long double to the double of a VT_R8 Variant
  // loses nothing and the test can compare for equality.
  long double extended = 2.5L;
  std::string short_text = "Short";
  std::string long_text = "Long";
  // Shared by the short and the long string records: the same empty text becomes an empty
  // VT_STRING as a short string, but Null as a long string.
  std::string empty_text;
  double amount = -1234.5;
  double whole = 42.0;
  double fraction = 42.5;
  // Whole, but above the largest 32-bit value 2147483647, so it must stay a double where 42.0
  // becomes VT_I4.
  double huge = 3e9;
  // Exactly INT32_MIN, which still belongs to the range in which a whole number becomes VT_I4.
  double lowest = -2147483648.0;
  double date = 46086.5;  // 2026-03-05 12:00
  // 2^40 = 1099511627776 has nothing but zeros in its low 32 bits, so a conversion that cut it to
  // 32 bits would show up as 0.
  std::int64_t big = 1LL << 40;
  // The text form prints these bytes in memory order, the first one leftmost, which gives
  // "0x00000000000007d1".
  std::uint8_t stamp[8] = {0, 0, 0, 0, 0, 0, 0x07, 0xD1};
  // Carries its own closing 0, because the record is made from a bare pointer that tells no
  // length.
  char16_t wide[3] = {u'W', u'x', 0};
  std::u16string wide_string = u"w";
  Variant integer = Variant(7);
  // Held as VT_STRING. Variant("a") in the comparison test makes an automation string instead, and
  // the two kinds end in different error messages there.
  Variant native = Variant::FromNativeString("native");
  Variant as_date = Variant::FromDate(46086.5);
};

// One row of the conversion table: how to make a record, the Variant type it must turn into, and a
// look at the value behind that type.
struct ToVariantCase {
  const char* what;
  // A function rather than a ready record, so that the record is made from the TValues of the
  // running test and points at storage that is alive during the conversion.
  std::function<TVarRec(TValues&)> record;
  VARTYPE vt;
  // Runs after the type has matched, so it may read the Variant member that belongs to `vt`
  // without asking again.
  std::function<void(const Variant&)> check;
};

// Makes the record of each row, converts it with VarRecToVariant and compares first the type, then
// the value. A missing pointer mostly gives Null; the C string is the exception and gives an empty
// VT_STRING.
TEST(VarRec, EveryKindToAVariant) {
  TValues v;
  // For rows that end in VT_NULL, where the type is the whole result and there is no value to
  // read.
  auto none = [](const Variant&) {};
  const ToVariantCase cases[] = {
      {"integer", [](TValues&) { return TVarRec::Integer(-5); }, VT_I4,
       [](const Variant& x) { EXPECT_EQ(x.lVal(), -5); }},
      {"boolean", [](TValues&) { return TVarRec::Boolean(true); }, VT_BOOL,
       [](const Variant& x) { EXPECT_EQ(x.boolVal(), VARIANT_TRUE); }},
      {"char", [](TValues&) { return TVarRec::Char('c'); }, VT_STRING,
       [](const Variant& x) { EXPECT_EQ(x.StrView(), "c"); }},
      {"extended", [](TValues& s) { return TVarRec::Extended(&s.extended); }, VT_R8,
       [](const Variant& x) { EXPECT_EQ(x.dblVal(), 2.5); }},
      {"extended without value", [](TValues&) { return TVarRec::Extended(nullptr); }, VT_NULL, none},
      {"short string", [](TValues& s) { return TVarRec::ShortString(&s.short_text); }, VT_STRING,
       [](const Variant& x) { EXPECT_EQ(x.StrView(), "Short"); }},
      {"empty short string", [](TValues& s) { return TVarRec::ShortString(&s.empty_text); }, VT_STRING,
       [](const Variant& x) { EXPECT_EQ(x.StrView(), ""); }},
      {"null cell", [](TValues&) { return TVarRec(); }, VT_NULL, none},
      {"pointer", [](TValues&) { return TVarRec::Pointer(reinterpret_cast<const void*>(255)); }, VT_I4,
       [](const Variant& x) { EXPECT_EQ(x.lVal(), 255); }},
      {"C string", [](TValues&) { return TVarRec::PChar("abc"); }, VT_STRING,
       [](const Variant& x) { EXPECT_EQ(x.StrView(), "abc"); }},
      {"C string without pointer", [](TValues&) { return TVarRec::PChar(nullptr); }, VT_STRING,
       [](const Variant& x) { EXPECT_EQ(x.StrView(), ""); }},
      {"wide character", [](TValues&) { return TVarRec::WideChar(u'\u00e9'); }, VT_UI2,
       [](const Variant& x) { EXPECT_EQ(x.uiVal(), 0xE9); }},
      {"wide C string", [](TValues& s) { return TVarRec::PWideChar(s.wide); }, VT_UI2,
       [](const Variant& x) { EXPECT_EQ(x.uiVal(), u'W'); }},
      {"wide C string without pointer", [](TValues&) { return TVarRec::PWideChar(nullptr); }, VT_NULL, none},
      {"long string", [](TValues& s) { return TVarRec::AnsiString(&s.long_text); }, VT_STRING,
       [](const Variant& x) { EXPECT_EQ(x.StrView(), "Long"); }},
      {"empty long string", [](TValues& s) { return TVarRec::AnsiString(&s.empty_text); }, VT_NULL, none},
      {"long string without pointer", [](TValues&) { return TVarRec::AnsiString(nullptr); }, VT_NULL, none},
      {"currency", [](TValues& s) { return TVarRec::CurrencyAmount(&s.amount); }, VT_R8,
       [](const Variant& x) { EXPECT_EQ(x.dblVal(), -1234.5); }},
      {"variant", [](TValues& s) { return TVarRec::OfVariant(&s.integer); }, VT_I4,
       [](const Variant& x) { EXPECT_EQ(x.lVal(), 7); }},
      {"variant without pointer", [](TValues&) { return TVarRec::OfVariant(nullptr); }, VT_NULL, none},
      {"interface", [](TValues&) { return TVarRec::Interface(nullptr); }, VT_NULL, none},
      {"wide string", [](TValues& s) { return TVarRec::WideString(&s.wide_string); }, VT_NULL, none},
      {"int64", [](TValues& s) { return TVarRec::Int64(&s.big); }, VT_NULL, none},
      {"whole number", [](TValues& s) { return TVarRec::Number(&s.whole); }, VT_I4,
       [](const Variant& x) { EXPECT_EQ(x.lVal(), 42); }},
      {"number with fraction", [](TValues& s) { return TVarRec::Number(&s.fraction); }, VT_R8,
       [](const Variant& x) { EXPECT_EQ(x.dblVal(), 42.5); }},
      {"whole number beyond 32 bits", [](TValues& s) { return TVarRec::Number(&s.huge); }, VT_R8,
       [](const Variant& x) { EXPECT_EQ(x.dblVal(), 3e9); }},
      {"lowest 32-bit number", [](TValues& s) { return TVarRec::Number(&s.lowest); }, VT_I4,
       [](const Variant& x) { EXPECT_EQ(x.lVal(), INT32_MIN); }},
      {"number without pointer", [](TValues&) { return TVarRec::Number(nullptr); }, VT_NULL, none},
      {"date-time", [](TValues& s) { return TVarRec::DateTime(&s.date); }, VT_DATE,
       [](const Variant& x) { EXPECT_EQ(x.date(), 46086.5); }},
      {"bytes", [](TValues& s) { return TVarRec::Bytes8(s.stamp); }, VT_R8,
       [](const Variant& x) {  // the double that the 8 bytes make
         // The content of TValues::stamp again, since a check receives the Variant and not the
         // values.
         const std::uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0x07, 0xD1};
         // Copied into a local because the comparison needs an address to read the eight bytes
         // from.
         const double got = x.dblVal();
         // Compares bytes and not numbers: the point is that the bit pattern arrives unchanged,
         // whatever double it happens to spell.
         EXPECT_EQ(std::memcmp(&got, bytes, 8), 0);
       }},
      {"unknown kind",
       [](TValues&) {
         // Starts as a valid integer record and then gets a kind that has no conversion. The
         // result must be Null, neither an exception nor the 1 that is still stored in it.
         TVarRec r = TVarRec::Integer(1);
         r.VType = 77;
         return r;
       },
       VT_NULL, none},
  };
  for (const ToVariantCase& c : cases) {
    const Variant value = VarRecToVariant(c.record(v));
    // A mismatch is reported and the loop goes on, so one wrong row does not hide the others.
    EXPECT_EQ(value.vt(), c.vt) << c.what;
    // Skipped after a type mismatch, as the check would then read a member that the Variant does
    // not hold.
    if (value.vt() == c.vt) c.check(value);
  }
}

// A stream object becomes a one-dimensional byte array with the stream's content, counted from 0.
// An empty stream and a missing stream must stay distinguishable: the first gives an empty array,
// the second Null.
TEST(VarRec, BlobsBecomeByteArrays) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  const Variant value = VarRecToVariant(TVarRec::Object(&stream));
  // ASSERT and not EXPECT, because the next lines go through parray(), which has a meaning only
  // for an array Variant.
  ASSERT_EQ(value.vt(), VT_ARRAY | VT_UI1);
  EXPECT_EQ(value.parray()->LBound(1), 0);
  // The upper bound is inclusive: three bytes lie at the indexes 0 to 2.
  EXPECT_EQ(value.parray()->UBound(1), 2);
  EXPECT_EQ(std::memcmp(value.parray()->Data(), "abc", 3), 0);
  TMemoryStream empty;
  const Variant nothing = VarRecToVariant(TVarRec::Object(&empty));
  ASSERT_EQ(nothing.vt(), VT_ARRAY | VT_UI1);
  // An upper bound of -1 with a lower bound of 0 makes -1 - 0 + 1 = 0 elements.
  EXPECT_EQ(nothing.parray()->UBound(1), -1);
  EXPECT_TRUE(VarRecToVariant(TVarRec::Object(nullptr)).IsNull());
}

// The OLE form differs from the plain one in its texts: they come out as VT_BSTR, also when the
// text sits inside a Variant. Numbers keep their type, and an empty long string is Null in both
// forms.
TEST(VarRec, OleFormMakesEveryTextAnAutomationString) {
  TValues v;
  EXPECT_EQ(VarRecToOleVariant(TVarRec::AnsiString(&v.long_text)).vt(), VT_BSTR);
  EXPECT_EQ(VarRecToOleVariant(TVarRec::PChar("x")).vt(), VT_BSTR);
  EXPECT_EQ(VarRecToOleVariant(TVarRec::Char('x')).vt(), VT_BSTR);
  // The record points at v.native, so the conversion has to change the string type in a copy.
  const Variant copied = VarRecToOleVariant(TVarRec::OfVariant(&v.native));
  ASSERT_EQ(copied.vt(), VT_BSTR);
  EXPECT_EQ(copied.StrView(), "native");
  // Reads the same Variant once more: still VT_STRING, so the OLE conversion above has left its
  // source as it was.
  EXPECT_EQ(VarRecToVariant(TVarRec::OfVariant(&v.native)).vt(), VT_STRING);
  EXPECT_EQ(VarRecToOleVariant(TVarRec::Number(&v.whole)).vt(), VT_I4);
  EXPECT_TRUE(VarRecToOleVariant(TVarRec::AnsiString(&v.empty_text)).IsNull());
}

// Runs under settings with "," for decimals and "." for thousands, to tell the kinds that follow
// the workstation from those that do not: a currency record gives "-1.234,50 EUR", while an
// extended one still gives "2.5".
TEST(VarRec, EveryKindToText) {
  TValues v;
  TFormatSettings comma = TFormatSettings::UsEnglish();
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  comma.CurrencyString = "EUR";
  comma.CurrencyFormat = 3;
  // Places the minus sign before the amount and the symbol after a blank, as in "-1.234,50 EUR"
  // for -1234.5.
  comma.NegCurrFormat = 8;
  // Has to be a named local: the settings must still be in force when the loop at the end converts
  // the records.
  TFormatSettingsOverride locale(comma);
  Variant fraction = Variant(1.5);
  Variant empty;
  TMemoryStream stream;
  // The records hold addresses of the locals above, so those must be declared before the table and
  // live until the loop is done.
  const struct {
    TVarRec record;
    std::string expected;
  } cases[] = {
      {TVarRec::Integer(-42), "-42"},
      {TVarRec::Boolean(true), "True"},
      {TVarRec::Boolean(false), "False"},
      {TVarRec::Char('q'), "q"},
      {TVarRec::Extended(&v.extended), "2.5"},  // "." whatever the workstation uses
      {TVarRec::Number(&v.fraction), "42.5"},
      {TVarRec::DateTime(&v.date), "46086.5"},  // a date-time shows its serial
      {TVarRec::ShortString(&v.short_text), "Short"},
      {TVarRec::PChar("abc"), "abc"},
      {TVarRec::PChar(nullptr), ""},
      {TVarRec::AnsiString(&v.empty_text), ""},
      {TVarRec::AnsiString(nullptr), ""},
      {TVarRec::Pointer(reinterpret_cast<const void*>(255)), "$000000FF"},
      {TVarRec(), "$00000000"},
      {TVarRec::Class(reinterpret_cast<const void*>(0xABCDEF12)), "$ABCDEF12"},
      {TVarRec::CurrencyAmount(&v.amount), "-1.234,50 EUR"},
      {TVarRec::OfVariant(&v.as_date), "46086.5"},
      {TVarRec::OfVariant(&fraction), "1,5"},  // other Variants by the workstation's conversion
      {TVarRec::OfVariant(&empty), ""},
      {TVarRec::OfVariant(nullptr), ""},
      {TVarRec::Int64(&v.big), "1099511627776"},
      {TVarRec::Bytes8(v.stamp), "0x00000000000007d1"},
      {TVarRec::WideChar(u'w'), "(\?\?\? 9 \?\?\?)"},
      {TVarRec::WideString(&v.wide_string), "(\?\?\? 15 \?\?\?)"},
  };
  for (const auto& c : cases) EXPECT_EQ(VarRecToStr(c.record), c.expected) << c.expected;
  // An object is shown like a pointer, with digits that depend on where the stream happens to lie,
  // so the test settles for the leading "$".
  EXPECT_EQ(VarRecToStr(TVarRec::Object(&stream)).substr(0, 1), "$");
}

// The outcome of a comparison: -1, 0, 1, or the message of the exception it raised.
std::string Compare(const TVarRec& a, const TVarRec& b) {
  // Folds both outcomes into one string, so that a table row can expect an order or an error
  // message in the same column.
  try {
    const int result = VarRecCompare(a, b);
    // Reduces the result to its sign. Callers may rely on less, equal or greater, not on the size
    // of the number.
    return std::to_string(result < 0 ? -1 : result > 0 ? 1 : 0);
  } catch (const Exception& e) {
    return e.Message();
  }
}

// Walks pairs of kinds that have an order and pairs that raise. The order of the operands matters:
// a null cell before a number gives -1, but an integer before a null cell is an error. Two kinds
// of error are told apart: types that do not go together, and a matching kind for which no
// comparison exists.
TEST(VarRec, CompareRules) {
  TValues v;
  double five_and_half = 5.5, five = 5.0, other = 46086.25;
  // Equals the 1.0 in `r8`, so the double Variant and the extended record must compare as 0.
  long double small = 1.0L;
  // Chosen so that case matters: "abc" before "ABD" holds only when case is ignored, since by
  // character codes 'a' (97) comes after 'A' (65).
  std::string upper = "ABD", lower = "abc", same = "ABC";
  // 3000000000 does not fit a signed 32-bit integer. Read as one it would be -1294967296 and sort
  // before 5, where the row expects it after.
  Variant i4 = Variant(5), r8 = Variant(1.0), ui4 = Variant(3000000000u), byte = Variant(static_cast<unsigned char>(9));
  Variant native_a = Variant::FromNativeString("a"), native_b = Variant::FromNativeString("b");
  Variant bstr_a = Variant("a"), bstr_b = Variant("b"), i8 = Variant(5LL), null = Variant::Null();
  // VARIANT_TRUE is stored as -1, so comparing the raw numbers would put true before false; the
  // row expects true to be the greater one.
  Variant yes = Variant(true), no = Variant(false);
  const struct {
    const char* what;
    // Characters are ordered as unsigned bytes: 0xE9 is 233 and follows 'a' (97), while as a
    // signed char it would be -23 and come first.
    TVarRec a, b;
    // Either "-1", "0" or "1", or the complete exception message, as Compare returns them.
    std::string expected;
  } cases[] = {
      {"null cell before a number", TVarRec(), TVarRec::Number(&five), "-1"},
      {"number after a null cell", TVarRec::Number(&five), TVarRec(), "1"},
      {"two null cells", TVarRec(), TVarRec(), "0"},
      {"null cell and an empty long string", TVarRec(), TVarRec::AnsiString(&v.empty_text), "0"},
      {"number and null extended", TVarRec::Number(&five), TVarRec::Extended(nullptr), "1"},
      {"integers", TVarRec::Integer(-3), TVarRec::Integer(2), "-1"},
      {"integer and number", TVarRec::Integer(5), TVarRec::Number(&five_and_half), "-1"},
      {"number and integer", TVarRec::Number(&five_and_half), TVarRec::Integer(5), "1"},
      {"equal number and integer", TVarRec::Number(&five), TVarRec::Integer(5), "0"},
      {"integer before number without value", TVarRec::Integer(5), TVarRec::Number(nullptr), "1"},
      {"numbers", TVarRec::Number(&five), TVarRec::Number(&five_and_half), "-1"},
      {"date-times", TVarRec::DateTime(&v.date), TVarRec::DateTime(&other), "1"},
      {"short and long string ignore case", TVarRec::ShortString(&lower), TVarRec::AnsiString(&upper), "-1"},
      {"long and short string", TVarRec::AnsiString(&same), TVarRec::ShortString(&lower), "0"},
      {"C strings ignore case", TVarRec::PChar("abc"), TVarRec::PChar("ABC"), "0"},
      {"C string without pointer first", TVarRec::PChar(nullptr), TVarRec::PChar(""), "-1"},
      {"booleans", TVarRec::Boolean(false), TVarRec::Boolean(true), "-1"},
      {"characters as bytes", TVarRec::Char('\xe9'), TVarRec::Char('a'), "1"},
      {"pointers", TVarRec::Pointer(reinterpret_cast<const void*>(16)),
       TVarRec::Pointer(reinterpret_cast<const void*>(8)), "1"},
      {"extended", TVarRec::Extended(&small), TVarRec::Extended(&v.extended), "-1"},
      {"integer Variant and integer", TVarRec::OfVariant(&i4), TVarRec::Integer(5), "0"},
      {"long word Variant keeps its value", TVarRec::OfVariant(&ui4), TVarRec::Integer(5), "1"},
      {"double Variant and extended", TVarRec::OfVariant(&r8), TVarRec::Extended(&small), "0"},
      {"byte Variant and character", TVarRec::OfVariant(&byte), TVarRec::Char('\x09'), "0"},
      {"boolean Variants", TVarRec::OfVariant(&yes), TVarRec::OfVariant(&no), "1"},
      {"integer and extended", TVarRec::Integer(1), TVarRec::Extended(&small), "Invalid types to compare."},
      {"integer and null cell", TVarRec::Integer(1), TVarRec(), "Invalid types to compare."},
      {"integer Variant and double Variant", TVarRec::OfVariant(&i4), TVarRec::OfVariant(&r8),
       "Invalid types to compare."},
      {"two native strings", TVarRec::OfVariant(&native_a), TVarRec::OfVariant(&native_b),
       "VarRecCompare: Don't know about type 13 in VarRecCompare!"},
      {"two Null Variants", TVarRec::OfVariant(&null), TVarRec::OfVariant(&null),
       "VarRecCompare: Don't know about type 13 in VarRecCompare!"},
      {"two automation strings", TVarRec::OfVariant(&bstr_a), TVarRec::OfVariant(&bstr_b),
       "VarRecCompare: Don't know about type 15 in VarRecCompare!"},
      {"two 64-bit integers", TVarRec::OfVariant(&i8), TVarRec::Int64(&v.big),
       "VarRecCompare: Don't know about type 16 in VarRecCompare!"},
      {"two byte stamps", TVarRec::Bytes8(v.stamp), TVarRec::Bytes8(v.stamp),
       "VarRecCompare: Don't know about type 102 in VarRecCompare!"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compare(c.a, c.b), c.expected) << c.what;
}

// Three values, 0 to 2, so a number is taken as the ordinal: 2 is tmAuto and 5 is out of range and
// raises.
enum TTestMode { tmOff, tmOn, tmAuto };
QV_ENUM_INFO(TTestMode, tmOff, tmOn, tmAuto)

enum TTestPair { tpLeft, tpRight };
// With two values the type is set like a boolean: 7 is no ordinal here, yet it selects tpRight.
QV_ENUM_INFO(TTestPair, tpLeft, tpRight)

class TTestBuddy : public TReflected {
  QV_PUBLISHED(TTestBuddy, TReflected)
};

// Publishes nothing. The class is needed merely as an object type that a published pointer can
// refer to.
QV_PUBLISH(TTestBuddy) {}

class TTestTarget : public TReflected {
  QV_PUBLISHED(TTestTarget, TReflected)

public:
  int count_ = 0;
  bool active_ = false;
  // Starts as neither 'y' nor '\0', so both assignments in the test leave a visible change.
  char letter_ = 'x';
  TTestMode mode_ = tmOff;
  TTestPair pair_ = tpLeft;
  double width_ = 0;
  std::string caption_;
  std::int64_t big_ = 0;
  // Takes the address of a member declared further down. That is allowed before `buddy` is
  // constructed, as nothing is read through it yet. A copy of the target would point at the buddy
  // of the original.
  TTestBuddy* buddy_ = &buddy;
  TTestBuddy buddy;
  // Expected to be 1 still after the test has tried to set 5.
  Variant tag_ = Variant(1);
  // Owned here and empty at first, so the first text assigned to "Lines" has to bring a list into
  // being.
  std::unique_ptr<TReflectedStringList> lines_;
  TReflectedStringList* Lines() const { return lines_.get(); }
  // Takes over the list and deletes the one held before. The held list itself must not be passed
  // in, as reset would delete it and keep the dangling pointer.
  void SetLines(TReflectedStringList* lines) { lines_.reset(lines); }
};

// Ties the published names to members. Plain fields are given directly; "Lines" goes through its
// getter and setter, because assigning it also hands over ownership.
QV_PUBLISH(TTestTarget) {
  p.Property("Count", &TTestTarget::count_);
  p.Property("Active", &TTestTarget::active_);
  p.Property("Letter", &TTestTarget::letter_);
  p.Property("Mode", &TTestTarget::mode_);
  p.Property("Pair", &TTestTarget::pair_);
  p.Property("Width", &TTestTarget::width_);
  p.Property("Caption", &TTestTarget::caption_);
  p.Property("Big", &TTestTarget::big_);
  p.Property("Buddy", &TTestTarget::buddy_);
  p.Property("Tag", &TTestTarget::tag_);
  p.Property("Lines", &TTestTarget::Lines, &TTestTarget::SetLines);
}

// Sets properties from Variants of other types and checks the conversion that the property's own
// type asks for. The steps share one target, so the later ones build on the state left by the
// earlier ones.
TEST(VarRec, SetsPublishedPropertiesByKind) {
  // Makes "2.5" readable as a number whatever decimal separator the workstation uses.
  TFormatSettingsOverride locale(TFormatSettings::UsEnglish());
  TTestTarget t;
  // The name differs in case from the published "Count", so the lookup must ignore case; the
  // native string is converted to a number on the way.
  SetPropertyFromVariant(t, "count", Variant::FromNativeString("12"));
  EXPECT_EQ(t.count_, 12);
  SetPropertyFromVariant(t, "Active", Variant(-1));
  EXPECT_TRUE(t.active_);
  SetPropertyFromVariant(t, "Active", Variant(0));
  EXPECT_FALSE(t.active_);
  SetPropertyFromVariant(t, "Pair", Variant(7));  // two values: any non-zero is the second
  EXPECT_EQ(t.pair_, tpRight);
  SetPropertyFromVariant(t, "Mode", Variant(2));
  EXPECT_EQ(t.mode_, tmAuto);
  // A character property takes the first character of the text, and '\0' when the text is empty.
  SetPropertyFromVariant(t, "Letter", Variant("yes"));
  EXPECT_EQ(t.letter_, 'y');
  SetPropertyFromVariant(t, "Letter", Variant(""));
  EXPECT_EQ(t.letter_, '\0');
  SetPropertyFromVariant(t, "Width", Variant("2.5"));
  EXPECT_EQ(t.width_, 2.5);
  SetPropertyFromVariant(t, "Caption", Variant(42));
  EXPECT_EQ(t.caption_, "42");
  SetPropertyFromVariant(t, "Big", Variant("1099511627776"));
  EXPECT_EQ(t.big_, 1LL << 40);
  SetPropertyFromVariant(t, "Tag", Variant(5));  // Variants keep their value
  EXPECT_EQ(t.tag_.lVal(), 1);
  // Zero clears an object pointer. Other numbers are refused further down.
  SetPropertyFromVariant(t, "Buddy", Variant(0));
  EXPECT_EQ(t.buddy_, nullptr);
  SetPropertyFromVariant(t, "Lines", Variant("first\nsecond"));  // a list is made
  ASSERT_TRUE(t.lines_);
  EXPECT_EQ(t.lines_->Count(), 2);
  // Remembered to prove that the next assignment fills the existing list and does not replace it.
  TReflectedStringList* held = t.lines_.get();
  SetPropertyFromVariant(t, "Lines", Variant("third"));  // the held list takes the text
  EXPECT_EQ(t.lines_.get(), held);
  EXPECT_EQ(t.lines_->Strings(0), "third");
  SetPropertyFromVariant(t, "Lines", Variant(0));  // no list
  EXPECT_EQ(t.lines_, nullptr);

  // Cleared above; set again so that a refused assignment can be told from one that wrote null.
  t.buddy_ = &t.buddy;
  // A number is not accepted as an object address: the call raises and the pointer keeps its
  // value.
  EXPECT_THROW(SetPropertyFromVariant(t, "Buddy", Variant(1234)), EPropertyError);
  EXPECT_EQ(t.buddy_, &t.buddy);
  EXPECT_THROW(SetPropertyFromVariant(t, "Mode", Variant(5)), EVariantError);
  EXPECT_THROW(SetPropertyFromVariant(t, "Count", Variant("many")), EVariantError);
  try {
    SetPropertyFromVariant(t, "Colour", Variant(1));
    // Reached when no exception came, which would otherwise let the test pass without having
    // checked the message.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Property 'Colour' of object type 'TTestTarget' does not exist.");
  }
}

}  // namespace
}  // namespace qv
