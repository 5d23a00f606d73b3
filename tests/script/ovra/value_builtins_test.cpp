// The value, conversion and string built-ins.

#include "script/ovra/value_builtins.h"

#include <gtest/gtest.h>

#include "builtin_test_support.h"
#include "platform/com/safearray.h"
#include "platform/rtl/format_settings.h"
#include "script/engine/symbol.h"

namespace qv::ovra::test {
namespace {

// Stands for an argument left out of a call, which is not the same as Empty: IsError is True for
// it, and Format ends its argument list there, while an Empty argument is shown as <EMPTY>.
const Variant kMissing = Variant::Missing();

TEST(ValueBuiltins, TableRowsByName) {
  CheckTable(ValueBuiltins());
  // A row added to or taken from the table has to change this count too.
  EXPECT_EQ(ValueBuiltins().size(), 41u);
  EXPECT_EQ(RowOf(ValueBuiltins(), "Format").dispid, 0xCB);
  EXPECT_EQ(RowOf(ValueBuiltins(), "Currency").dispid, 0x170);
}

// Runs each row through the table by name and compares the result as text. A value shows its type
// before it, as in "I4 5" or "R8 2.5", a string stands in quotes, and a failed call shows "! " and
// its message, so a row pins the result's type as well as its value.
TEST(ValueBuiltins, CallsInScriptOrder) {
  // Has to stay in scope until the loop ends: the expected dates, thousands separators and
  // currency texts, such as '1/14/2004', '1,234.5' and '$2.50', hold only under US settings.
  const TFormatSettingsOverride locale(TFormatSettings::UsEnglish());
  // One character in two UTF-8 bytes. It tells counting characters from counting bytes: "caf" with
  // this after it is five bytes long, but Length must give 4.
  const std::string e_acute = "\xc3\xa9";
  const std::string euro = "\xe2\x82\xac";
  // Numbers past a byte wrap. In RGB the blue part 259 counts as 3, so the result is 3*65536 +
  // 2*256 + 1 = 197121. Chr(321) takes 321 - 256 = 65 and gives 'A'. Chr(128) is the euro sign and
  // Chr(233) the accented e, as in Windows-1252.
  const struct {
    const char* name;
    // Positions start at 1, and a negative one counts from the end, so SubStr("abcdef", -2) starts
    // at 'e'. A negative count reaches backwards and includes the position itself: from 4 with -2
    // SubStr takes characters 3 and 4, 'cd', and Delete removes the same two, leaving 'abef'.
    // Position 0 differs between them: SubStr reads from the start, Delete removes nothing.
    std::vector<Variant> args;
    // Some expectations look odd but are meant. Compare(2, "10") is 1 because the two are compared
    // as texts, where "2" sorts after "10". Format cuts its result at 255 characters even when the
    // precision asks for 300. Boolean("False") is True, as the text is not empty.
    std::string expected;
  } cases[] = {
      // Value tests: Empty and Null, a default value, a nil object as Null.
      {"IsNull", {Variant::Null()}, "True"},
      {"IsNull", {Variant(0)}, "False"},
      {"IsNull", {Variant(), Variant(5)}, "I4 5"},
      {"IsNull", {Variant(static_cast<IDispatch*>(nullptr))}, "True"},
      {"Nvl", {Variant::Null(), Variant(5)}, "I4 5"},
      {"Nvl", {Variant(0), Variant(5)}, "I4 0"},
      {"IsError", {kMissing}, "True"},
      {"IsError", {Variant(1)}, "False"},
      {"IsEmpty", {Variant()}, "True"},
      {"IsEmpty", {Variant::Null()}, "True"},
      {"IsEmpty", {Variant(static_cast<IDispatch*>(nullptr))}, "True"},
      {"IsEmpty", {Variant("")}, "False"},
      // Conversions keep Empty and Null; Integer rounds halves to even.
      {"Float", {Variant("2.5")}, "R8 2.5"},
      {"Double", {Variant::Null()}, "Null"},
      {"Number", {Variant()}, "Empty"},
      {"Integer", {Variant(2.5)}, "I4 2"},
      {"Integer", {Variant(3.5)}, "I4 4"},
      {"Integer", {Variant("abc")}, "! Could not convert variant of type (OleStr) into type (Integer)"},
      {"Currency", {Variant(1.23456)}, "CY 1.2346"},
      {"Boolean", {Variant("False")}, "True"},
      {"Boolean", {Variant("")}, "False"},
      {"Boolean", {Variant(0)}, "False"},
      {"Boolean", {Variant(-3)}, "True"},
      {"Boolean", {Variant::Null()}, "Null"},
      {"String", {Variant(12)}, "'12'"},
      {"String", {Variant::FromDate(38000.5)}, "'1/14/2004 12:00:00 PM'"},
      {"Str", {Variant::FromDate(38000)}, "'1/14/2004'"},
      {"Str", {Variant::Null()}, "Null"},
      {"FloatToStr", {Variant(1.5)}, "'1.5'"},
      {"FloatToStr", {Variant(1234.5), Variant(3), Variant(15), Variant(1)}, "'1,234.5'"},
      {"FloatToStr", {Variant(2.5), Variant(4), Variant(15), Variant(2)}, "'$2.50'"},
      {"RGB", {Variant(1), Variant(2), Variant(259)}, "I4 197121"},
      // Texts: lengths and positions count characters.
      {"Len", {Variant("abc")}, "I4 3"},
      {"Length", {Variant("caf" + e_acute)}, "I4 4"},
      {"Chr", {Variant(65)}, "'A'"},
      {"Chr", {Variant(128)}, "'" + euro + "'"},
      {"Chr", {Variant(233)}, "'" + e_acute + "'"},
      {"Chr", {Variant(321)}, "'A'"},
      {"Pos", {Variant("c"), Variant("abcabc")}, "I4 3"},
      {"Pos", {Variant("x"), Variant("abc")}, "I4 0"},
      {"Pos", {Variant("t"), Variant(e_acute + "t" + e_acute)}, "I4 2"},
      {"Left", {Variant("abc"), Variant(5)}, "'abc'"},
      {"Left", {Variant("abc"), Variant(2)}, "'ab'"},
      {"Right", {Variant("abc"), Variant(5)}, "'abc'"},
      {"Right", {Variant("abcdef"), Variant(2)}, "'ef'"},
      {"Right", {Variant(e_acute + "t" + e_acute), Variant(1)}, "'" + e_acute + "'"},
      {"SubStr", {Variant("abcdef"), Variant(2)}, "'bcdef'"},
      {"SubStr", {Variant("abcdef"), Variant(2), Variant(3)}, "'bcd'"},
      {"SubStr", {Variant("abcdef"), Variant(-2)}, "'ef'"},
      {"SubStr", {Variant("abcdef"), Variant(4), Variant(-2)}, "'cd'"},
      {"SubStr", {Variant("abcdef"), Variant(0), Variant(2)}, "'ab'"},
      {"SubStr", {Variant("abcdef"), Variant(9)}, "''"},
      {"SubStr", {Variant("d" + e_acute + "j" + e_acute), Variant(2), Variant(2)}, "'" + e_acute + "j'"},
      {"SubStr", {Variant("d" + e_acute + "j" + e_acute), Variant(-1)}, "'" + e_acute + "'"},
      {"Delete", {Variant("abcdef"), Variant(-1), Variant(1)}, "'abcde'"},
      {"Delete", {Variant("abcdef"), Variant(0), Variant(1)}, "'abcdef'"},
      {"Delete", {Variant("abcdef"), Variant(3)}, "'ab'"},
      {"Delete", {Variant("abcdef"), Variant(4), Variant(-2)}, "'abef'"},
      {"Delete", {Variant(e_acute + "t" + e_acute), Variant(1), Variant(1)}, "'t" + e_acute + "'"},
      {"Insert", {Variant("X"), Variant("abc"), Variant(-1)}, "'abXc'"},
      {"Insert", {Variant("X"), Variant("abc")}, "'Xabc'"},
      {"Insert", {Variant("X"), Variant("abc"), Variant(9)}, "'abcX'"},
      {"Insert", {Variant("X"), Variant(e_acute + e_acute), Variant(2)}, "'" + e_acute + "X" + e_acute + "'"},
      {"Compare", {Variant("abc")}, "I4 0"},
      {"Compare", {Variant("ABC"), Variant("abc")}, "I4 0"},
      {"Compare", {Variant(2), Variant("10")}, "I4 1"},
      {"CompareText", {Variant("a"), Variant("B")}, "I4 -1"},
      {"Upper", {Variant("ab" + e_acute)}, "'AB" + e_acute + "'"},
      {"LowerCase", {Variant("AB")}, "'ab'"},
      {"Proper", {Variant("jOHN o'neil\tsmith")}, "'John O'neil\tSmith'"},
      {"Quote", {Variant("it's")}, "'it''s'"},
      {"Soundex", {Variant("Robert")}, "'R163'"},
      {"Soundex", {Variant::Null()}, "'Z000'"},
      // Format converts its arguments; an argument left out ends the list.
      {"Format", {Variant("%s and %d"), Variant::Null(), Variant(3)}, "'<NULL> and 3'"},
      {"Format", {Variant("[%s]"), Variant()}, "'[<EMPTY>]'"},
      {"Format", {Variant("%.2f|%5s"), Variant(2.345), Variant("ab")}, "'2.35|   ab'"},
      {"Format", {Variant("%d"), Variant(1LL << 40)}, "'1099511627776'"},
      {"Format", {Variant("%s"), Variant(Currency::FromScaled(10000))}, "! Invalid parameter type passed to Format."},
      {"Format", {Variant("%s"), Variant(1.5f)}, "! Invalid parameter type passed to Format."},
      {"Format", {Variant("%s %s"), Variant("one")}, "! No argument for format '%s %s'"},
      {"Format", {Variant("%s %s"), Variant("one"), kMissing, Variant("two")}, "! No argument for format '%s %s'"},
      {"Format", {Variant("%d"), Variant("x")}, "! Format '%d' invalid or incompatible with argument"},
      {"Format", {Variant("%s"), Variant(true)}, "! Format '%s' invalid or incompatible with argument"},
      {"Format", {Variant("%.300s"), Variant(std::string(300, 'x'))}, "'" + std::string(255, 'x') + "'"},
      // Arrays.
      {"CreateArray", {Variant(3), Variant(1)}, "! Error creating variant or safe array"},
      {"lo", {Variant(5)}, "! non array parameter passed to lo function"},
  };
  // Uses EXPECT, not ASSERT, so one failing row does not hide the rows after it.
  for (const auto& c : cases) {
    // Many rows share a function name, so the failure message also needs the arguments to tell
    // which one failed.
    std::string shown = c.name;
    for (const Variant& a : c.args) shown += " " + Describe(a);
    EXPECT_EQ(Outcome(ValueBuiltins(), c.name, c.args), c.expected) << shown;
  }
}

TEST(ValueBuiltins, ArraysByBounds) {
  // CreateArray takes a lower and an upper bound for each dimension, in turn: 1, 3 makes one
  // dimension with the indexes 1 to 3.
  const Variant one = CallRow(ValueBuiltins(), "CreateArray", {Variant(1), Variant(3)});
  ASSERT_TRUE(one.IsArray());
  EXPECT_EQ(one.vt(), VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(one.parray()->Dims(), 1u);
  EXPECT_EQ(one.parray()->LBound(1), 1);
  EXPECT_EQ(one.parray()->UBound(1), 3);
  // New elements start as Empty.
  EXPECT_TRUE(one.parray()->Get({2}).IsEmpty());

  const Variant two = CallRow(ValueBuiltins(), "CreateArray", {Variant(0), Variant(1), Variant(0), Variant(2)});
  // Must stop the test on failure, because the bounds of dimension 2 are read next.
  ASSERT_EQ(two.parray()->Dims(), 2u);
  EXPECT_EQ(two.parray()->UBound(1), 1);
  EXPECT_EQ(two.parray()->UBound(2), 2);
  // With more than one dimension there is no default to fall back on, so lo fails unless it is
  // told which one to read.
  EXPECT_EQ(Outcome(ValueBuiltins(), "lo", {two}),
            "! lo function needs to specify the dimension for multidimensional arrays.");
  const Variant three =
      CallRow(ValueBuiltins(), "CreateArray", {Variant(0), Variant(1), Variant(2), Variant(3), Variant(4), Variant(5)});
  EXPECT_EQ(three.parray()->Dims(), 3u);
  // The third pair of bounds is 4, 5, so the lower bound of dimension 3 is 4. Dimensions are
  // numbered from 1.
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "lo", {three, Variant(3)})), "I4 4");
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "lo", {one})), "I4 1");
  // An array passed by reference is read where it lies.
  SafeArray* target = one.parray();
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "lo", {Variant::ByRef(VT_ARRAY | VT_VARIANT, &target)})), "I4 1");
  Variant nothing;
  // The reference itself is not Empty; IsEmpty has to follow it to the variable behind it.
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "IsEmpty", {Variant::ByRef(VT_VARIANT, &nothing)})), "True");

  // RedimArray changes a copy's last dimension; the elements that fit keep their values.
  one.parray()->Put({1}, Variant("a"));
  // Index 3 is the last one, so it shows that growing to 5 keeps the old end, while shrinking to 1
  // leaves only index 1.
  one.parray()->Put({3}, Variant("c"));
  const Variant longer = CallRow(ValueBuiltins(), "RedimArray", {one, Variant(5)});
  EXPECT_EQ(longer.parray()->UBound(1), 5);
  EXPECT_EQ(Describe(longer.parray()->Get({3})), "'c'");
  // The source still ends at 3, so the shrinking below also starts from the three original
  // elements and not from the longer copy.
  EXPECT_EQ(one.parray()->UBound(1), 3);
  const Variant shorter = CallRow(ValueBuiltins(), "RedimArray", {one, Variant(1)});
  EXPECT_EQ(shorter.parray()->UBound(1), 1);
  EXPECT_EQ(Describe(shorter.parray()->Get({1})), "'a'");
}

TEST(ValueBuiltins, RandomStaysInItsRange) {
  bool saw_low = false, saw_high = false;
  // With ten equally likely values, the chance that 2000 draws miss a given one is 0.9^2000, far
  // below one in 10^90, so the check after the loop does not fail by bad luck.
  for (int i = 0; i < 2000; ++i) {
    const Variant whole = CallRow(ValueBuiltins(), "Random", {Variant(10)});
    // Random returns a floating-point value even when it is given a whole limit.
    ASSERT_EQ(whole.vt(), VT_R8);
    const double d = whole.dblVal();
    // The limit itself is not reached: Random(10) gives 0 to 9. The cast drops any fraction, so
    // the comparison holds only for whole numbers.
    ASSERT_TRUE(d >= 0 && d <= 9 && d == static_cast<int>(d)) << d;
    saw_low = saw_low || d == 0;
    saw_high = saw_high || d == 9;
    const double unit = CallRow(ValueBuiltins(), "Random", {}).dblVal();
    ASSERT_TRUE(unit >= 0 && unit < 1) << unit;
  }
  // Without this a Random that returned the same number each time would pass the range checks.
  EXPECT_TRUE(saw_low && saw_high);
}

// A script variable reaches a built-in as the dispatch object of its symbol, not as its value,
// which lets Inc, Dec and SetEmpty store their results in it. The calls build on each other: 5,
// then 6 by the default step of 1, then 10, then 7.
TEST(ValueBuiltins, ScriptVariablesThroughTheirSymbols) {
  TSymbolTable table;
  TSymbol* counter = table.Add(0, "n", "Integer");
  counter->SetSymValue(Variant(5));
  const Variant symbol = counter->AsDispatch();
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "Inc", {symbol})), "I4 6");
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "Inc", {symbol, Variant(4)})), "I4 10");
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "Dec", {symbol, Variant(3)})), "I4 7");
  // Reads the variable itself, since the returned value alone would not prove that it was stored.
  EXPECT_EQ(counter->Value().ToInt(), 7);
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "IsEmpty", {symbol})), "False");

  TSymbol* held = table.Add(0, "v", "Variant");
  held->SetSymValue(Variant::Null());
  // The argument is a live object, yet the answer is True: IsEmpty judges the value the symbol
  // holds.
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "IsEmpty", {held->AsDispatch()})), "True");
  held->SetSymValue(Variant("x"));
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "IsEmpty", {held->AsDispatch()})), "False");
  CallRow(ValueBuiltins(), "SetEmpty", {held->AsDispatch()});
  EXPECT_TRUE(held->Value().IsEmpty());
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "IsEmpty", {held->AsDispatch()})), "True");

  // A by-reference cell bound to a variable works the same.
  Variant cell(41);
  EXPECT_EQ(Describe(CallRow(ValueBuiltins(), "Inc", {Variant::ByRef(&cell)})), "I4 42");
  EXPECT_EQ(cell.ToInt(), 42);
  CallRow(ValueBuiltins(), "SetEmpty", {Variant::ByRef(&cell)});
  EXPECT_TRUE(cell.IsEmpty());
  // A plain value has no variable behind it to write to, so Inc fails instead of returning 4.
  EXPECT_EQ(Outcome(ValueBuiltins(), "Inc", {Variant(3)}), "! Interface not supported");
}

// The result is the position, from 1 and in characters, of the first character of the text that is
// in the set, or 0 if there is none. The order within the set does not matter: ",;" finds the
// semicolon at 3 in "ab;c,d". In the last row the accented letters share their first byte, 0xC3,
// so a search by bytes would answer 1 instead of 2.
TEST(PosOfAny, FirstCharacterOfTheSet) {
  const struct {
    const char* chars;
    const char* text;
    std::int64_t expected;
  } cases[] = {
      {",;", "ab;c,d", 3},           {",;", "abc", 0}, {"", "abc", 0}, {"\xc3\xa9", "t\xc3\xa9t", 2},
      {"x\xc3\xa9", "\xc3\xa8x", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(PosOfAny(c.chars, c.text), c.expected) << c.chars << " in " << c.text;
}

}  // namespace
}  // namespace qv::ovra::test
