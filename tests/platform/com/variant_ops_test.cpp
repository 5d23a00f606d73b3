/*
 * Runs the Variant operations over tables of operands and compares a text form of each outcome, so
 * that one string pins both the kind and the value of a result. Binary operations go through
 * RunTable, which installs US English format settings and hands the rows to Apply; that turns
 * either the result or the failure code into the string. Unary operations, rounding and
 * comparisons have tables of their own because their signatures or outcomes differ. The last tests
 * call the operations and the raising operators directly, to check object reference counts,
 * exceptions and a result that is also an operand.
 */
#include "platform/com/variant_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/com/variant_access.h"
#include "platform/com/variant_convert.h"
#include "variant_test_util.h"

namespace qv {
namespace {

using testing::Describe;
using testing::Hr;

using Binary = HRESULT (*)(const Variant&, const Variant&, Variant&);

// Rows are brace-initialised by position, so the order of the fields is part of every table below.
// The expected text carries the kind: "I4 7" and "R8 7" are different outcomes, and a change of
// promotion fails a row even where the number stays the same.
struct OpCase {
  const char* name;
  Binary op;
  Variant left;
  Variant right;
  std::string expected;  // Describe() of the result, or the failure code
};

// Gives success and failure the same form, so a table can expect either. On failure the result is
// not looked at, and the code's text stands in its place.
std::string Apply(Binary op, const Variant& l, const Variant& r) {
  Variant out;
  const HRESULT hr = op(l, r, out);
  return FAILED(hr) ? Hr(hr) : Describe(out);
}

// The override lives for the whole loop, since reading numbers from text and writing numbers or
// dates as text depend on the format settings. The rows are built by the caller before this body
// runs, so conversions made while building a row do not see it. A failed EXPECT does not stop the
// loop, and the case name tells which row it was.
void RunTable(const std::vector<OpCase>& cases) {
  TFormatSettingsOverride us(TFormatSettings::UsEnglish());
  for (const auto& c : cases) EXPECT_EQ(Apply(c.op, c.left, c.right), c.expected) << c.name;
}

// Made with the same Hr() that Apply uses, so a failing operation and its expectation agree as
// text.
const std::string kMismatch = Hr(DISP_E_TYPEMISMATCH);
const std::string kOverflow = Hr(DISP_E_OVERFLOW);
const std::string kDivByZero = Hr(DISP_E_DIVBYZERO);

// The C++ argument type picks the Variant kind, and a plain literal such as Variant(3) becomes an
// I4. Rows about 16-bit Integers or bytes need these helpers, or they would test Long arithmetic
// instead.
Variant I2(short v) { return Variant(v); }
Variant UI1(unsigned char v) { return Variant(v); }
Variant Date(double d) { return Variant::FromDate(d); }
// Takes ten-thousandths, the unit Currency stores: Cy(10000) is 1, Cy(25000) is 2.5 and Cy(1) is
// the smallest step, 0.0001.
Variant Cy(std::int64_t scaled) { return Variant(Currency::FromScaled(scaled)); }
// Goes through text because a fraction such as 0.1 has no exact Double, and a Decimal made from
// one could carry its error. The settings are passed explicitly so that "." is the decimal
// separator although the rows are built outside RunTable's override.
Variant Dec(const char* text) { return ChangeType(Variant(text), VT_DECIMAL, TFormatSettings::UsEnglish()); }
// Null and Empty are different operands: Null makes an arithmetic result Null, while Empty counts
// as 0 beside numbers and as "" beside texts.
const Variant kNull = Variant::Null();
const Variant kEmpty;

// Two texts concatenate, but a text beside a number is read as a number and gives a Double. A
// result that does not fit moves to a wider kind: 255 + 1 as bytes becomes I2 256, 32767 + 1
// becomes I4 32768, and 2147483647 + 1 becomes R8 2147483648. Int64, Currency and Double do not
// grow and report overflow.
TEST(VariantOps, AdditionPromotesAndConcatenates) {
  // Null is decided before the other operand is converted, so Null + "a" is Null and not a
  // mismatch. A Single stays Single beside an I2, whose values it holds exactly, but becomes a
  // Double beside an I4, since 24 bits of precision cannot hold every Long. Empty + x hands x back
  // in its own kind, except that a Boolean becomes an I2.
  RunTable({
      {"integers", VarAdd, Variant(3), Variant(4), "I4 7"},
      {"text and number add as numbers", VarAdd, Variant("3"), Variant(4), "R8 7"},
      {"two texts concatenate", VarAdd, Variant("3"), Variant("4"), "BSTR '34'"},
      {"narrow and OLE text concatenate", VarAdd, Variant::FromNativeString("a"), Variant("b"), "BSTR 'ab'"},
      {"text that is no number", VarAdd, Variant("a"), Variant(1), kMismatch},
      {"Null + 1", VarAdd, kNull, Variant(1), "NULL"},
      {"1 + Null", VarAdd, Variant(1), kNull, "NULL"},
      {"Null + text", VarAdd, kNull, Variant("a"), "NULL"},
      {"Empty + Empty", VarAdd, kEmpty, kEmpty, "I2 0"},
      {"Empty + x is x", VarAdd, kEmpty, UI1(5), "UI1 5"},
      {"Empty + Boolean is an Integer", VarAdd, kEmpty, Variant(true), "I2 -1"},
      {"x + Empty is x", VarAdd, Variant("a"), kEmpty, "BSTR 'a'"},
      {"I2 overflow grows to I4", VarAdd, I2(32767), I2(1), "I4 32768"},
      {"I4 overflow grows to R8", VarAdd, Variant(2147483647), Variant(1), "R8 2147483648"},
      {"byte overflow grows to I2", VarAdd, UI1(255), UI1(1), "I2 256"},
      {"bytes stay bytes", VarAdd, UI1(1), UI1(2), "UI1 3"},
      {"Booleans add as Integers", VarAdd, Variant(true), Variant(true), "I2 -2"},
      {"Boolean and byte", VarAdd, Variant(true), UI1(3), "I2 2"},
      {"Single and Integer stay Single", VarAdd, Variant(1.5f), I2(1), "R4 2.5"},
      {"Single and Long give Double", VarAdd, Variant(1.5f), Variant(1), "R8 2.5"},
      {"Double and Currency give Currency", VarAdd, Variant(0.25), Cy(10000), "CY 1.25"},
      {"Int64 overflow", VarAdd, Variant(INT64_MAX), Variant(1), kOverflow},
      {"Double overflow", VarAdd, Variant(1e308), Variant(1e308), kOverflow},
      {"date + number stays a date", VarAdd, Date(38352), Variant(1), "DATE 38353"},
      {"date + fraction", VarAdd, Date(38352), Variant(0.5), "DATE 38352.5"},
      {"number + date", VarAdd, Variant(1), Date(38352), "DATE 38353"},
      {"Decimal", VarAdd, Dec("0.1"), Dec("0.2"), "DECIMAL 0.3"},
      {"Decimal and integer", VarAdd, Dec("1.5"), Variant(2), "DECIMAL 3.5"},
      {"Decimal and date give a Decimal", VarAdd, Dec("1.5"), Date(2), "DECIMAL 3.5"},
      {"Currency and date give a date", VarAdd, Cy(10000), Date(2), "DATE 3"},
      {"Currency overflow", VarAdd, Cy(INT64_MAX), Cy(1), kOverflow},
      {"array operand", VarAdd, ChangeType(Variant("ab"), VT_ARRAY | VT_UI1), Variant(1), kMismatch},
      {"missing argument", VarAdd, Variant::Missing(), Variant(1), kMismatch},
  });
}

// The result kind depends on the operator as well as on the operands. Date - date is a span and so
// a Double (38353.5 - 38352 = 1.5), while date - number is still a date. Double + Currency gives
// Currency, but Double * Currency gives a Double.
TEST(VariantOps, SubtractionAndMultiplication) {
  // The Currency product shows the rounding: 0.0001 * 0.5 is 0.00005, exactly half of the smallest
  // step, and the tie goes to the even neighbour 0. Growth works as for addition: 200 * 200 leaves
  // I2 for I4 40000, and 65536 * 65536 leaves I4 for an R8.
  RunTable({
      {"integers", VarSub, Variant(3), Variant(5), "I4 -2"},
      {"I2 underflow grows", VarSub, I2(-32768), I2(1), "I4 -32769"},
      {"bytes below zero grow", VarSub, UI1(1), UI1(2), "I2 -1"},
      {"date - date is a Double", VarSub, Date(38353.5), Date(38352), "R8 1.5"},
      {"date - number is a date", VarSub, Date(38352), Variant(1), "DATE 38351"},
      {"Empty - x", VarSub, kEmpty, Variant(3), "I4 -3"},
      {"Null - x", VarSub, kNull, Variant(3), "NULL"},
      {"text - number", VarSub, Variant("10"), Variant(3), "R8 7"},
      {"I2 * I2 grows to I4", VarMul, I2(200), I2(200), "I4 40000"},
      {"I4 * I4 grows to R8", VarMul, Variant(65536), Variant(65536), "R8 4294967296"},
      {"Currency * integer", VarMul, Cy(25000), Variant(2), "CY 5"},
      {"Double * Currency is a Double", VarMul, Variant(0.5), Cy(30000), "R8 1.5"},
      {"Single * Currency is a Double", VarMul, Variant(0.5f), Cy(30000), "R8 1.5"},
      {"Single * Integer stays Single", VarMul, Variant(0.5f), I2(3), "R4 1.5"},
      {"text * Currency is a Double", VarMul, Variant("2"), Cy(30000), "R8 6"},
      {"Currency * Currency rounds half to even", VarMul, Cy(1), Cy(5000), "CY 0"},
      {"date * number is a Double", VarMul, Date(2), Variant(3), "R8 6"},
      {"Decimal product", VarMul, Dec("1.5"), Dec("1.5"), "DECIMAL 2.25"},
      {"Boolean * Boolean", VarMul, Variant(true), Variant(true), "I2 1"},
  });
}

TEST(VariantOps, Divisions) {
  RunTable({
      {"1 / 2 is a Double", VarDiv, Variant(1), Variant(2), "R8 0.5"},
      {"Integers give a Double", VarDiv, I2(1), I2(2), "R8 0.5"},
      {"bytes give a Double", VarDiv, UI1(3), UI1(4), "R8 0.75"},
      {"a Single and an Integer give a Single", VarDiv, Variant(1.0f), I2(2), "R4 0.5"},
      {"a Single and a Long give a Double", VarDiv, Variant(1.0f), Variant(2), "R8 0.5"},
      {"by zero", VarDiv, Variant(1), Variant(0), kDivByZero},
      {"zero by zero overflows", VarDiv, Variant(0), Variant(0), kOverflow},
      {"Empty by Empty", VarDiv, kEmpty, kEmpty, kOverflow},
      {"Null by zero is Null", VarDiv, kNull, Variant(0), "NULL"},
      {"Decimal", VarDiv, Dec("1"), Dec("4"), "DECIMAL 0.25"},
      {"Decimal thirds", VarDiv, Dec("2"), Dec("3"), "DECIMAL 0.6666666666666666666666666667"},
      {"Decimal by zero", VarDiv, Dec("2"), Dec("0"), kDivByZero},
      {"Currency by Currency", VarDiv, Cy(50000), Cy(20000), "R8 2.5"},
      {"7 \\ 2", VarIdiv, Variant(7), Variant(2), "I4 3"},
      {"-7 \\ 2 truncates", VarIdiv, Variant(-7), Variant(2), "I4 -3"},
      {"operands round half to even first", VarIdiv, Variant(7.5), Variant(2), "I4 4"},
      {"Integers stay Integers", VarIdiv, I2(7), I2(2), "I2 3"},
      {"bytes stay bytes", VarIdiv, UI1(7), UI1(2), "UI1 3"},
      {"Booleans give Integers", VarIdiv, Variant(true), UI1(1), "I2 -1"},
      {"other integer kinds give Longs", VarIdiv, Variant(7u), Variant(static_cast<signed char>(2)), "I4 3"},
      {"text operands", VarIdiv, Variant("9"), Variant("2"), "I4 4"},
      {"integer division by zero", VarIdiv, Variant(1), Variant(0), kDivByZero},
      {"Long minimum \\ -1", VarIdiv, Variant(INT32_MIN), Variant(-1), kOverflow},
      {"double too large for a Long", VarIdiv, Variant(3e9), Variant(2), kOverflow},
      {"Null \\ x", VarIdiv, kNull, Variant(2), "NULL"},
      {"7 Mod 2", VarMod, Variant(7), Variant(2), "I4 1"},
      {"Mod keeps the dividend's sign", VarMod, Variant(-7), Variant(3), "I4 -1"},
      {"Mod rounds its operands", VarMod, Variant(5.5), Variant(2), "I4 0"},
      {"Mod by zero", VarMod, Variant(5), Variant(0), kDivByZero},
      {"2 ^ 10", VarPow, Variant(2), Variant(10), "R8 1024"},
      {"power of a text", VarPow, Variant("9"), Variant(0.5), "R8 3"},
      {"0 ^ -1", VarPow, Variant(0), Variant(-1), kDivByZero},
      {"negative to a fraction", VarPow, Variant(-8), Variant(1.0 / 3), Hr(E_INVALIDARG)},
      {"power overflow", VarPow, Variant(10), Variant(400), kOverflow},
      {"Empty ^ Empty", VarPow, kEmpty, kEmpty, "R8 1"},
      {"Null ^ 2", VarPow, kNull, Variant(2), "NULL"},
  });
}

// The operators work on bits, so the negative results come from two's complement: 5 Eqv 3 is Not
// (5 Xor 3) = Not 6 = -7, and 5 Imp 3 is (Not 5) Or 3 = -6 Or 3 = -5. Two bytes stay a byte and
// two Booleans stay a Boolean; a Boolean beside a number takes part as its number, with True as
// -1.
TEST(VariantOps, LogicalOperationsAreBitwiseOnIntegers) {
  // An unsigned 32-bit operand is treated by its neighbour. Beside a Long its bits are kept, so
  // 0xFFFFFFFF reads as -1; beside an Int64 its value is kept, so it must be zero-extended to
  // 4294967295. Shr fills with zeros: -1 shifted right by 28 leaves the top four bits, 15, where
  // an arithmetic shift would leave -1.
  RunTable({
      {"6 And 3", VarAnd, Variant(6), Variant(3), "I4 2"},
      {"6 Or 3", VarOr, Variant(6), Variant(3), "I4 7"},
      {"6 Xor 3", VarXor, Variant(6), Variant(3), "I4 5"},
      {"5 Eqv 3", VarEqv, Variant(5), Variant(3), "I4 -7"},
      {"5 Imp 3", VarImp, Variant(5), Variant(3), "I4 -5"},
      {"bytes stay bytes", VarAnd, UI1(12), UI1(10), "UI1 8"},
      {"Integer and Long give Long", VarOr, I2(1), Variant(2), "I4 3"},
      {"doubles round to Long", VarAnd, Variant(6.0), Variant(3), "I4 2"},
      {"numeric text", VarOr, Variant("4"), Variant(1), "I4 5"},
      {"Boolean text", VarAnd, Variant("True"), Variant(true), "BOOL True"},
      {"Booleans", VarAnd, Variant(true), Variant(false), "BOOL False"},
      {"Boolean with an integer", VarAnd, Variant(true), Variant(6), "I4 6"},
      {"unsigned Long bit for bit", VarAnd, Variant(true), Variant(0xFFFFFFFFu), "I4 -1"},
      {"ShortInt gives Long", VarOr, Variant(static_cast<signed char>(1)), I2(2), "I4 3"},
      {"Empty is an Integer 0", VarOr, kEmpty, kEmpty, "I2 0"},
      {"True Imp False", VarImp, Variant(true), Variant(false), "BOOL False"},
      {"text that is neither", VarAnd, Variant("x"), Variant(1), kMismatch},
      {"#TRUE# And True", VarAnd, Variant("#TRUE#"), Variant(true), "BOOL True"},
      {"#FALSE# Or False", VarOr, Variant("#FALSE#"), Variant(false), "BOOL False"},
      {"#TRUE# Xor #FALSE#", VarXor, Variant("#TRUE#"), Variant("#FALSE#"), "BOOL True"},
      {"#TRUE# Eqv True", VarEqv, Variant("#TRUE#"), Variant(true), "BOOL True"},
      {"#FALSE# Imp False", VarImp, Variant("#FALSE#"), Variant(false), "BOOL True"},
      {"#FALSE# Or 6", VarOr, Variant("#FALSE#"), Variant(6), "I4 6"},
      {"#true# is not so written", VarAnd, Variant("#true#"), Variant(true), kMismatch},
      {"LongWord beside Int64 keeps its value", VarOr, Variant(0xFFFFFFFFu), Variant(std::int64_t{0}), "I8 4294967295"},
      {"Int64 And LongWord", VarAnd, Variant(std::int64_t{-1}), Variant(0xFFFFFFFFu), "I8 4294967295"},
      {"UINT beside Int64", VarXor, Variant::FromInt(VT_UINT, 0x80000000), Variant(std::int64_t{0}), "I8 2147483648"},
      {"LongWord beside Long stays bit for bit", VarAnd, Variant(0xFFFFFFFFu), Variant(-1), "I4 -1"},
      {"1 Shl 4", VarShl, Variant(1), Variant(4), "I4 16"},
      {"Shr is logical", VarShr, Variant(-1), Variant(28), "I4 15"},
      {"Shl of Int64", VarShl, Variant(std::int64_t{1}), Variant(40), "I8 1099511627776"},
      {"Shl with Null", VarShl, kNull, Variant(1), "NULL"},
  });
}

// The test is made on the known operand as a whole, not bit by bit: 6 Or Null is 6 because 6 is
// not 0, and Null And 5 is Null although some bits of the answer are certain. Not is taken in the
// operand's own width, so byte 15 Imp Null is 240, and byte 255 Imp Null is Null because Not 255
// is 0 in a byte.
TEST(VariantOps, NullInLogicalOperations) {
  RunTable({
      // And: known where the other operand is 0.
      {"Null And 0", VarAnd, kNull, Variant(0), "I4 0"},
      {"0 And Null", VarAnd, Variant(0), kNull, "I4 0"},
      {"Null And 5", VarAnd, kNull, Variant(5), "NULL"},
      {"Null And False", VarAnd, kNull, Variant(false), "BOOL False"},
      {"False And Null", VarAnd, Variant(false), kNull, "BOOL False"},
      {"Null And True", VarAnd, kNull, Variant(true), "NULL"},
      {"Null And Null", VarAnd, kNull, kNull, "NULL"},
      // Or: the other operand where it is not 0.
      {"Null Or 1", VarOr, kNull, Variant(1), "I4 1"},
      {"6 Or Null", VarOr, Variant(6), kNull, "I4 6"},
      {"Null Or -1", VarOr, Variant(-1), kNull, "I4 -1"},
      {"Null Or byte 4", VarOr, kNull, UI1(4), "UI1 4"},
      {"Null Or 0", VarOr, kNull, Variant(0), "NULL"},
      {"Null Or True", VarOr, kNull, Variant(true), "BOOL True"},
      {"Null Or False", VarOr, kNull, Variant(false), "NULL"},
      {"Null Or Null", VarOr, kNull, kNull, "NULL"},
      // Xor and Eqv: always Null.
      {"Null Xor 1", VarXor, kNull, Variant(1), "NULL"},
      {"0 Xor Null", VarXor, Variant(0), kNull, "NULL"},
      {"Null Xor True", VarXor, kNull, Variant(true), "NULL"},
      {"Null Eqv 1", VarEqv, kNull, Variant(1), "NULL"},
      {"0 Eqv Null", VarEqv, Variant(0), kNull, "NULL"},
      {"Null Eqv True", VarEqv, kNull, Variant(true), "NULL"},
      // x Imp Null: Not x where that is not 0.
      {"2 Imp Null", VarImp, Variant(2), kNull, "I4 -3"},
      {"0 Imp Null", VarImp, Variant(0), kNull, "I4 -1"},
      {"-1 Imp Null", VarImp, Variant(-1), kNull, "NULL"},
      {"byte 0 Imp Null", VarImp, UI1(0), kNull, "UI1 255"},
      {"byte 15 Imp Null", VarImp, UI1(15), kNull, "UI1 240"},
      {"byte 255 Imp Null", VarImp, UI1(255), kNull, "NULL"},
      {"False Imp Null", VarImp, Variant(false), kNull, "BOOL True"},
      {"True Imp Null", VarImp, Variant(true), kNull, "NULL"},
      // Null Imp y: y where it has all bits set.
      {"Null Imp True", VarImp, kNull, Variant(true), "BOOL True"},
      {"Null Imp -1", VarImp, kNull, Variant(-1), "I4 -1"},
      {"Null Imp 2", VarImp, kNull, Variant(2), "NULL"},
      {"Null Imp False", VarImp, kNull, Variant(false), "NULL"},
      {"Null Imp Null", VarImp, kNull, kNull, "NULL"},
  });
}

// A VT_BOOL holds a 16-bit number in which True is -1, but other values can occur and must
// survive. Arithmetic and bitwise operations use the stored number, so Boolean 100 Mod 7 is 2 and
// Boolean 1 Xor True is 1 Xor -1 = -2. Concatenation asks whether it is nonzero and writes True.
TEST(VariantOps, BooleansKeepTheirSixteenBits) {
  // FromInt stores the number as given; a C++ bool could produce just True or False.
  const Variant one = Variant::FromInt(VT_BOOL, 1);
  const Variant three = Variant::FromInt(VT_BOOL, 3);
  const Variant hundred = Variant::FromInt(VT_BOOL, 100);
  RunTable({
      {"\"12\" - Boolean 1", VarSub, Variant("12"), one, "R8 11"},
      {"Boolean 100 Mod 10", VarMod, hundred, Variant(10), "I4 0"},
      {"Boolean 100 Mod 7", VarMod, hundred, I2(7), "I2 2"},
      {"Boolean 100 \\ 3", VarIdiv, hundred, I2(3), "I2 33"},
      {"Boolean 1 + Boolean 1", VarAdd, one, one, "I2 2"},
      {"Empty + Boolean 1", VarAdd, kEmpty, one, "I2 1"},
      {"Boolean 100 * 3", VarMul, hundred, Variant(3), "I4 300"},
      {"Boolean 1 / 4", VarDiv, one, Variant(4), "R8 0.25"},
      {"Boolean 3 ^ 2", VarPow, three, Variant(2), "R8 9"},
      {"Boolean 1 And Boolean 3", VarAnd, one, three, "BOOL 1"},
      {"Boolean 1 Or Boolean 3", VarOr, one, three, "BOOL 3"},
      {"Boolean 1 Xor True", VarXor, one, Variant(true), "BOOL -2"},
      {"Boolean 1 Or 4", VarOr, one, Variant(4), "I4 5"},
      {"Boolean 1 And True", VarAnd, one, Variant(true), "BOOL 1"},
      {"Boolean 1 & text", VarCat, one, Variant("x"), "BSTR 'Truex'"},
  });
  // Not flips the sixteen bits, so Boolean 1 becomes -2, which is still nonzero, and not False.
  // The same Variant then receives the negation, so its earlier kind and value must be replaced.
  Variant out;
  ASSERT_EQ(VarNot(one, out), S_OK);
  EXPECT_EQ(Describe(out), "BOOL -2");
  ASSERT_EQ(VarNeg(hundred, out), S_OK);
  EXPECT_EQ(Describe(out), "I2 -100");
  // Comparison goes by the stored number too: 1 equals the Long 1 but is greater than True, which
  // is -1, although both Booleans are nonzero.
  EXPECT_EQ(VarCmp(one, Variant(1)), VARCMP_EQ);
  EXPECT_EQ(VarCmp(one, Variant(true)), VARCMP_GT);
}

// Empty takes the byte kind from its neighbour and counts as byte 0. The result leaves that kind
// when it does not fit: 0 - 5 becomes I2 -5, while 5 - 0 stays UI1 5. Two Empties have no byte to
// follow and give an I2, and Empty beside True gives 0 - (-1) = 1 as an I2.
TEST(VariantOps, EmptyBesideAByteIsAByte) {
  RunTable({
      {"byte - Empty", VarSub, UI1(5), kEmpty, "UI1 5"},
      {"Empty - byte 0", VarSub, kEmpty, UI1(0), "UI1 0"},
      {"Empty - byte grows below 0", VarSub, kEmpty, UI1(5), "I2 -5"},
      {"Empty * byte", VarMul, kEmpty, UI1(5), "UI1 0"},
      {"byte * Empty", VarMul, UI1(5), kEmpty, "UI1 0"},
      {"Empty + byte is the byte", VarAdd, kEmpty, UI1(5), "UI1 5"},
      {"Empty - Integer stays Integer", VarSub, kEmpty, I2(5), "I2 -5"},
      {"Empty * Empty is an Integer", VarMul, kEmpty, kEmpty, "I2 0"},
      {"Empty - Boolean is an Integer", VarSub, kEmpty, Variant(true), "I2 1"},
  });
}

TEST(VariantOps, OperandsWithoutAValue) {
  Variant bare;
  // Sets the kind directly, since VT_VARIANT is a proper kind just in combination with a reference
  // or an array flag; alone it names no value.
  VariantAccess::Set(bare, VT_VARIANT);
  Variant unknown_kind;
  // A kind the operations do not know is reported as DISP_E_BADVARTYPE, apart from the type
  // mismatch that a known kind without a usable value gives.
  VariantAccess::Set(unknown_kind, 99);
  // A reference is followed to its target before the operation, so a null target has to be noticed
  // there and reported instead of being read.
  const Variant nowhere = Variant::ByRef(VT_VARIANT, nullptr);
  const std::string kBadType = Hr(DISP_E_BADVARTYPE);
  RunTable({
      {"bare Variant + 1", VarAdd, bare, Variant(1), kMismatch},
      {"1 * bare Variant", VarMul, Variant(1), bare, kMismatch},
      {"bare Variant And 1", VarAnd, bare, Variant(1), kMismatch},
      {"bare Variant & text", VarCat, bare, Variant("a"), kMismatch},
      {"reference to nowhere + 1", VarAdd, nowhere, Variant(1), kMismatch},
      {"1 Or reference to nowhere", VarOr, Variant(1), nowhere, kMismatch},
      {"reference to nowhere Mod 2", VarMod, nowhere, Variant(2), kMismatch},
      {"an unknown kind", VarAdd, unknown_kind, Variant(1), kBadType},
      {"an unknown kind And 1", VarAnd, unknown_kind, Variant(1), kBadType},
  });
  Variant out;
  EXPECT_EQ(Hr(VarNeg(bare, out)), kMismatch);
  EXPECT_EQ(Hr(VarNot(nowhere, out)), kMismatch);
  // VarCmp has no result parameter: its HRESULT carries either the ordering or a failure. The
  // ordering values are success codes, so a caller has to compare the value itself and cannot rely
  // on SUCCEEDED.
  EXPECT_EQ(Hr(VarCmp(bare, Variant(1))), kMismatch);
  EXPECT_EQ(Hr(VarCmp(Variant(1), nowhere)), kMismatch);
}

TEST(VariantOps, UnaryOperations) {
  // A table type of its own, because these operations take one operand and fit neither OpCase nor
  // Apply.
  struct UnaryCase {
    const char* name;
    HRESULT (*op)(const Variant&, Variant&);
    Variant value;
    std::string expected;
  };
  // A minimum has no positive counterpart in its own kind, so negating -32768 gives I4 32768 and
  // negating the Long minimum gives an R8, while the Int64 minimum overflows. A negated byte
  // becomes an I2 because bytes hold no sign. Not works on integers: 5.0 becomes the Long 5 and
  // then -6, and a ShortInt or an unsigned Long also gives a Long.
  const std::vector<UnaryCase> cases = {
      {"negate Integer minimum grows", VarNeg, I2(-32768), "I4 32768"},
      {"negate Long minimum grows", VarNeg, Variant(INT32_MIN), "R8 2147483648"},
      {"negate Boolean", VarNeg, Variant(true), "I2 1"},
      {"negate byte", VarNeg, UI1(5), "I2 -5"},
      {"negate Empty", VarNeg, kEmpty, "I2 0"},
      {"negate text", VarNeg, Variant("3"), "R8 -3"},
      {"negate Null", VarNeg, kNull, "NULL"},
      {"negate Currency", VarNeg, Cy(15000), "CY -1.5"},
      {"negate date", VarNeg, Date(1.5), "DATE -1.5"},
      {"negate Decimal", VarNeg, Dec("1.25"), "DECIMAL -1.25"},
      {"negate Int64 minimum", VarNeg, Variant(INT64_MIN), kOverflow},
      {"Not True", VarNot, Variant(true), "BOOL False"},
      {"Not #TRUE#", VarNot, Variant("#TRUE#"), "BOOL False"},
      {"Not #FALSE#", VarNot, Variant("#FALSE#"), "BOOL True"},
      {"Not 0", VarNot, Variant(0), "I4 -1"},
      {"Not byte", VarNot, UI1(0), "UI1 255"},
      {"Not Empty", VarNot, kEmpty, "I2 -1"},
      {"Not Null", VarNot, kNull, "NULL"},
      {"Not double", VarNot, Variant(5.0), "I4 -6"},
      {"Not ShortInt gives Long", VarNot, Variant(static_cast<signed char>(0)), "I4 -1"},
      {"Not unsigned Long gives Long", VarNot, Variant(1u), "I4 -2"},
  };
  for (const auto& c : cases) {
    // A fresh result for each row, so that nothing left by an earlier case can satisfy a later
    // one.
    Variant out;
    const HRESULT hr = c.op(c.value, out);
    EXPECT_EQ(FAILED(hr) ? Hr(hr) : Describe(out), c.expected) << c.name;
  }
}

TEST(VariantOps, AbsFixIntAndRoundForEveryKind) {
  // VarRound takes a number of places, so these lambdas fix it and give the same two-argument
  // shape as VarAbs, VarFix and VarInt.
  const auto round2 = [](const Variant& v, Variant& out) { return VarRound(v, 2, out); };
  const auto round0 = [](const Variant& v, Variant& out) { return VarRound(v, 0, out); };
  struct WholeCase {
    const char* name;
    std::function<HRESULT(const Variant&, Variant&)> op;
    Variant value;
    std::string expected;
  };
  // Unlike VarNeg, VarAbs keeps the kind and overflows at the Integer minimum. Fix and Int part
  // below zero: Currency -1.55 gives -1 with Fix and -2 with Int, while a whole -2 stays -2 with
  // both. Int of the Currency minimum would have to step below the range, so it fails. Ties go to
  // the even digit: Currency 1.235 rounds to 1.24 and 1.225 to 1.22.
  const std::vector<WholeCase> cases = {
      // Abs
      {"Abs double", VarAbs, Variant(-2.5), "R8 2.5"},
      {"Abs Integer minimum", VarAbs, I2(-32768), kOverflow},
      {"Abs Long", VarAbs, Variant(-7), "I4 7"},
      {"Abs byte", VarAbs, UI1(200), "UI1 200"},
      {"Abs True", VarAbs, Variant(true), "I2 1"},
      {"Abs Empty", VarAbs, kEmpty, "I2 0"},
      {"Abs Null", VarAbs, kNull, "NULL"},
      {"Abs text", VarAbs, Variant("-3.5"), "R8 3.5"},
      {"Abs Currency", VarAbs, Cy(-15000), "CY 1.5"},
      {"Abs Currency minimum", VarAbs, Cy(INT64_MIN), kOverflow},
      {"Abs Decimal", VarAbs, Dec("-1.25"), "DECIMAL 1.25"},
      {"Abs date", VarAbs, Date(-1.5), "DATE 1.5"},
      {"Abs of no number", VarAbs, Variant("x"), kMismatch},
      {"Abs Error", VarAbs, Variant::FromError(DISP_E_PARAMNOTFOUND), kMismatch},
      // Fix: toward zero; Int: toward minus infinity
      {"Fix -2.5", VarFix, Variant(-2.5), "R8 -2"},
      {"Int -2.5", VarInt, Variant(-2.5), "R8 -3"},
      {"Int single", VarInt, Variant(2.75f), "R4 2"},
      {"Fix True", VarFix, Variant(true), "I2 -1"},
      {"Int Empty", VarInt, kEmpty, "I2 0"},
      {"Fix Null", VarFix, kNull, "NULL"},
      {"Int text", VarInt, Variant("-0.5"), "R8 -1"},
      {"Fix Currency", VarFix, Cy(-15500), "CY -1"},
      {"Int Currency", VarInt, Cy(-15500), "CY -2"},
      {"Int Currency whole", VarInt, Cy(-20000), "CY -2"},
      {"Int Currency minimum leaves the range", VarInt, Cy(INT64_MIN), kOverflow},
      {"Fix Decimal", VarFix, Dec("-1.999"), "DECIMAL -1"},
      {"Int Decimal", VarInt, Dec("-1.001"), "DECIMAL -2"},
      {"Int Decimal above zero", VarInt, Dec("1.999"), "DECIMAL 1"},
      {"Fix Decimal to zero", VarFix, Dec("-0.5"), "DECIMAL 0"},
      {"Int date keeps the day", VarInt, Date(38352.75), "DATE 38352"},
      {"Fix Int64", VarFix, Variant(INT64_MIN), "I8 -9223372036854775808"},
      // Round: halves to even
      {"Round 2.5", round0, Variant(2.5), "R8 2"},
      {"Round 3.5", round0, Variant(3.5), "R8 4"},
      {"Round -2.5", round0, Variant(-2.5), "R8 -2"},
      {"Round to 2 places", round2, Variant(1.23456), "R8 1.23"},
      {"Round True", round2, Variant(true), "I2 -1"},
      {"Round Empty", round2, kEmpty, "I2 0"},
      {"Round Null", round2, kNull, "NULL"},
      {"Round text", round2, Variant("1.005e1"), "R8 10.05"},
      {"Round Currency", round2, Cy(12345), "CY 1.23"},
      {"Round Currency half", round2, Cy(12350), "CY 1.24"},
      {"Round Currency half to even", round2, Cy(12250), "CY 1.22"},
      {"Round Decimal", round2, Dec("1.235"), "DECIMAL 1.24"},
      {"Round Decimal half to even", round2, Dec("-1.225"), "DECIMAL -1.22"},
      {"Round Decimal with fewer places", round2, Dec("1.5"), "DECIMAL 1.5"},
      {"Round date", round0, Date(1.75), "DATE 2"},
      {"Round to fewer than 0 places", [](const Variant& v, Variant& out) { return VarRound(v, -1, out); },
       Variant(1.5), Hr(E_INVALIDARG)},
  };
  for (const auto& c : cases) {
    Variant out;
    const HRESULT hr = c.op(c.value, out);
    EXPECT_EQ(FAILED(hr) ? Hr(hr) : Describe(out), c.expected) << c.name;
  }
}

TEST(VariantOps, ConcatenationMakesText) {
  // Both operands are turned into text, so 1.5 & 2 is "1.52" and not a sum. Null counts as ""
  // beside a text and gives Null when both sides are Null. The date row relies on the US settings
  // that RunTable installs.
  RunTable({
      {"\"3\" & 4 is \"34\"", VarCat, Variant("3"), Variant(4), "BSTR '34'"},
      {"numbers", VarCat, Variant(1.5), Variant(2), "BSTR '1.52'"},
      {"Booleans as words", VarCat, Variant(true), Variant("x"), "BSTR 'Truex'"},
      {"dates as text", VarCat, Date(38352), Variant(""), "BSTR '12/31/2004'"},
      {"Null & Null", VarCat, kNull, kNull, "NULL"},
      {"Null & text", VarCat, kNull, Variant("a"), "BSTR 'a'"},
      {"Empty & Empty", VarCat, kEmpty, kEmpty, "BSTR ''"},
      {"missing argument", VarCat, Variant::Missing(), Variant("a"), kMismatch},
  });
  // Calls Apply directly, because RunTable would put the US settings over the German ones. The
  // result "1,5" shows that the conversion takes its decimal separator from the settings in force
  // at the time of the call.
  TFormatSettingsOverride german(testing::German());
  EXPECT_EQ(Apply(VarCat, Variant(1.5), Variant("")), "BSTR '1,5'");
}

TEST(VariantOps, Comparisons) {
  struct CmpCase {
    const char* name;
    Variant left;
    Variant right;
    HRESULT expected;
    // Defaulted so that rows without comparison flags can leave it out.
    ULONG flags = 0;
  };
  // Several rows guard against a lossy common kind. UInt64 maximum and -1 have the same 64 bits,
  // so a cast to either kind would call them equal. 1.00000000000000000001 converted to a Double
  // becomes 1.0, so a Decimal is compared exactly. With a Single involved the precision drops on
  // purpose: 1 + 1e-8 rounds to 1 as a Single and compares equal, while two Doubles differ. A text
  // beside a number is not read as a number; it is simply the greater.
  const std::vector<CmpCase> cases = {
      {"integers", Variant(1), Variant(2), VARCMP_LT},
      {"across integer kinds", I2(7), Variant(std::int64_t{7}), VARCMP_EQ},
      {"integer and double", Variant(1), Variant(1.0), VARCMP_EQ},
      {"integer and fraction", Variant(1), Variant(1.5), VARCMP_LT},
      {"Currency and integer", Cy(10000), Variant(1), VARCMP_EQ},
      {"Currency and double", Cy(15000), Variant(1.25), VARCMP_GT},
      {"Decimal and Currency", Dec("0.1"), Cy(1000), VARCMP_EQ},
      {"Decimal and integer", Dec("-0.5"), Variant(0), VARCMP_LT},
      {"UInt64 maximum beside -1", Variant(UINT64_MAX), Variant(-1), VARCMP_GT},
      {"date and double", Date(38352.5), Variant(38352.5), VARCMP_EQ},
      {"Boolean True is -1", Variant(true), Variant(-1), VARCMP_EQ},
      // A Decimal beside a Double or a Date compares exactly.
      {"Decimal a little above 1", Dec("1.00000000000000000001"), Variant(1.0), VARCMP_GT},
      {"1 below that Decimal", Variant(1.0), Dec("1.00000000000000000001"), VARCMP_LT},
      {"Decimal a little below -1", Dec("-1.00000000000000000001"), Variant(-1.0), VARCMP_LT},
      {"Decimal 1 and 1.0", Dec("1"), Variant(1.0), VARCMP_EQ},
      {"Decimal 0.5 and 0.5", Dec("0.5"), Variant(0.5), VARCMP_EQ},
      {"0.1 as a Double is a little more", Dec("0.1"), Variant(0.1), VARCMP_LT},
      {"and -0.1 a little less", Dec("-0.1"), Variant(-0.1), VARCMP_GT},
      {"Decimal above a date", Dec("38352.50000000000000000001"), Date(38352.5), VARCMP_GT},
      {"Decimal equal to a date", Dec("38352.25"), Date(38352.25), VARCMP_EQ},
      {"largest Decimal below 1E30", Dec("79228162514264337593543950335"), Variant(1e30), VARCMP_LT},
      {"largest Decimal above -1E30", Dec("79228162514264337593543950335"), Variant(-1e30), VARCMP_GT},
      {"smallest Decimal above 1E-300", Dec("0.0000000000000000000000000001"), Variant(1e-300), VARCMP_GT},
      {"Decimal 0 below 1E-300", Dec("0"), Variant(1e-300), VARCMP_LT},
      {"Decimal 0 and -0.0", Dec("0"), Variant(-0.0), VARCMP_EQ},
      {"Decimal beside infinity", Dec("1"), Variant(HUGE_VAL), VARCMP_LT},
      {"Decimal beside NaN", Dec("1"), Variant(std::nan("")), VARCMP_NULL},
      {"texts", Variant("a"), Variant("b"), VARCMP_LT},
      {"texts by code points", Variant("B"), Variant("a"), VARCMP_LT},
      {"texts ignoring case", Variant("B"), Variant("a"), VARCMP_GT, NORM_IGNORECASE},
      {"equal ignoring case", Variant("abc"), Variant("ABC"), VARCMP_EQ, NORM_IGNORECASE},
      {"a text is greater than a number", Variant("10"), Variant(9), VARCMP_GT},
      {"a number is less than a text", Variant(100), Variant("1"), VARCMP_LT},
      {"even a text that reads as equal", Variant("3"), Variant(3), VARCMP_GT},
      {"Null", kNull, Variant(1), VARCMP_NULL},
      {"Null with Null", kNull, kNull, VARCMP_NULL},
      {"Empty and Empty", kEmpty, kEmpty, VARCMP_EQ},
      {"Empty is 0 beside numbers", kEmpty, Variant(0), VARCMP_EQ},
      {"Empty below 1", kEmpty, Variant(1), VARCMP_LT},
      {"Empty is \"\" beside texts", kEmpty, Variant(""), VARCMP_EQ},
      {"Empty before a text", kEmpty, Variant("a"), VARCMP_LT},
      {"NaN is unordered", Variant(std::nan("")), Variant(1.0), VARCMP_NULL},
      {"a Single beside a Double in single precision", Variant(1.0f), Variant(1 + 1e-8), VARCMP_EQ},
      {"two Doubles in full precision", Variant(1.0), Variant(1 + 1e-8), VARCMP_LT},
      {"a Double past the Single range", Variant(3.9e38), Variant(3.4e38f), VARCMP_GT},
      {"arrays do not compare", ChangeType(Variant("ab"), VT_ARRAY | VT_UI1), Variant(1), DISP_E_TYPEMISMATCH},
  };
  // Both sides go through Hr(), since an expected value may be an ordering or a failure code.
  for (const auto& c : cases) EXPECT_EQ(Hr(VarCmp(c.left, c.right, c.flags)), Hr(c.expected)) << c.name;
}

TEST(VariantOps, ObjectsTakePartThroughTheirDefaultValue) {
  // Declared outside the inner block so that it outlives the Variants that refer to it; its
  // reference count can then be read after they are gone.
  testing::DefaultValueObject object(Variant(41));
  {
    const Variant v(static_cast<IDispatch*>(&object));
    EXPECT_EQ(Describe(v + Variant(1)), "I4 42");
    EXPECT_EQ(VarCmp(v, Variant(41)), VARCMP_EQ);
    EXPECT_EQ(Describe(v.Cat(Variant("!"))), "BSTR '41!'");
    Variant by_ref_target = v;
    // Two steps lead to the number here: the reference is followed to the object, and the object's
    // default value 41 is then fetched and doubled.
    EXPECT_EQ(Describe(Variant::ByRef(&by_ref_target) * Variant(2)), "I4 82");
  }
  // Zero shows that the references taken by the Variants, their copies and the operations that
  // fetched the default value have been given back.
  EXPECT_EQ(object.refs(), 0u);
  // A null interface has no default value to fetch, so it has to be caught before a call through
  // the pointer.
  EXPECT_EQ(Apply(VarAdd, Variant(static_cast<IDispatch*>(nullptr)), Variant(1)), kMismatch);
}

TEST(VariantOps, RaisingFormsAndResultAliasing) {
  TFormatSettingsOverride us(TFormatSettings::UsEnglish());
  EXPECT_EQ(Describe(Variant(7) % Variant(2)), "I4 1");
  EXPECT_EQ(Describe(Variant(6) & Variant(3)), "I4 2");
  EXPECT_EQ(Describe(-Variant(2)), "I4 -2");
  EXPECT_EQ(Describe(~Variant(true)), "BOOL False");
  EXPECT_EQ(Describe(Variant(7).Idiv(Variant(2))), "I4 3");
  EXPECT_EQ(Describe(Variant(2).Pow(Variant(3))), "R8 8");
  EXPECT_EQ(VariantCompare(Variant(1), Variant(2)), VARCMP_LT);
  // Caught by hand instead of with EXPECT_THROW, because the error code in the exception is
  // checked as well: it must be the HRESULT of the failed operation.
  try {
    (void)(Variant("x") * Variant(2));
    FAIL() << "no exception";
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_TYPEMISMATCH);
  }
  EXPECT_THROW((void)(Variant(1) / Variant(0)), EVariantError);

  // The result may be one of the operands.
  Variant a("ab");
  // Both operands and the result are one object, so the new text has to be complete before the old
  // one is released. Clearing the result first would lose "ab" before it was read.
  ASSERT_EQ(VarAdd(a, a, a), S_OK);
  EXPECT_EQ(Describe(a), "BSTR 'abab'");
  Variant n(2);
  // Here the result also changes the kind of its left operand in place, from I4 2 to R8 5, so the
  // operand must be read before the kind is overwritten.
  ASSERT_EQ(VarMul(n, Variant(2.5), n), S_OK);
  EXPECT_EQ(Describe(n), "R8 5");
}

}  // namespace
}  // namespace qv
