#pragma once
// Operations on Variants with the rules of the OLE Automation Var* functions.
//
// Every operation follows by-reference values and reads the default value of objects first;
// arrays, VT_ERROR values, a bare VT_VARIANT and a by-reference Variant that points nowhere are
// refused with DISP_E_TYPEMISMATCH, a kind the layer does not know with DISP_E_BADVARTYPE.
// Null in either operand gives Null, except where the logical operations know the result
// without it: Null And 0 is 0; Null Or n is n when n is not 0 (Null Or 1 is 1); x Imp Null is
// Not x when that is not 0 (2 Imp Null is -3, False Imp Null is True); Null Imp y is y when y
// has all bits set (True, -1).
//
// A Boolean is a 16-bit integer: True is -1, False 0, and a Boolean of another value keeps it
// in arithmetic and conversions ("12" - Boolean 1 is 11). Two Booleans in a logical operation
// give the Boolean of their bits (Boolean 1 And Boolean 3 is Boolean 1).
//
// Result kinds of + and -: the more precise operand kind in the order Byte, Integer (also
// Boolean and Empty), Long, Int64, Single, Double (also text), Currency, Date, Decimal, with a
// Single and a Long giving a Double, Date - Date a Double, and Empty beside a Byte a Byte (in -
// and *; Empty + x is x itself). * ranks the same way except that
// a Double, a text or a Date beside anything but a Decimal gives a Double, and a Single beside
// a Long, Int64 or Currency a Double. An integer result that does not fit grows: Byte to
// Integer to Long to Double; an Int64 or Currency that does not fit fails with DISP_E_OVERFLOW.
// / gives a Decimal with a Decimal, a Single when a Single meets a Single, Integer, Byte or
// Boolean, else a Double (also for two Integers). \, Mod and the logical operations round
// both operands to integers first (halves to even) and give Byte, Integer (also for Booleans
// and Empty), Int64, or Long for everything else; two Booleans in a logical operation give a
// Boolean. A UI4 or UINT takes part in a logical operation bit for bit as a Long (0xFFFFFFFF is
// -1), but beside an Int64 it is widened without its sign (0xFFFFFFFF stays 4294967295).
// ^ gives a Double. Texts convert under the process's format settings; "True",
// "False", "#TRUE#" and "#FALSE#" are Booleans in the logical operations.
//
// Choices kept where the automation functions answer otherwise:
// - The kinds VBA lacks (I1, UI2, UI4, UI8, INT, UINT) take part in arithmetic and comparison
//   where the automation functions refuse some of them: in +, - and * an I1 ranks as an Integer,
//   a UI2 or INT as a Long and a UI4, UINT or UI8 as an Int64; in \, Mod and the logical
//   operations each works as a Long; comparisons take their exact values.
// - Two-digit years in texts follow the format settings' century window, not a fixed 2029.
// - Texts compare by code points (or ASCII case folded), without locale collation.
// - The narrow string kind VT_STRING (256) is a text like VT_BSTR everywhere.
//
// The Ovra evaluator and the script built-ins rely on these rules exactly.

#include "platform/com/variant.h"

namespace qv {

// Flags of VarCmp.
constexpr ULONG NORM_IGNORECASE = 0x00000001;

// left + right: numbers add, two texts concatenate, a text and a number add as numbers
// ("3" + 4 is 7), Empty + x is x (a Boolean x as an Integer), Empty + Empty is the Integer 0.
HRESULT VarAdd(const Variant& left, const Variant& right, Variant& result);
HRESULT VarSub(const Variant& left, const Variant& right, Variant& result);
HRESULT VarMul(const Variant& left, const Variant& right, Variant& result);
// Real division; DISP_E_DIVBYZERO for x / 0 and DISP_E_OVERFLOW for 0 / 0.
HRESULT VarDiv(const Variant& left, const Variant& right, Variant& result);
// Integer division, truncating toward zero; DISP_E_DIVBYZERO for a zero divisor.
HRESULT VarIdiv(const Variant& left, const Variant& right, Variant& result);
// The remainder of VarIdiv, with the sign of the dividend.
HRESULT VarMod(const Variant& left, const Variant& right, Variant& result);
// left to the power of right as a Double; DISP_E_DIVBYZERO for 0 to a negative power,
// E_INVALIDARG for a negative number to a fractional power.
HRESULT VarPow(const Variant& left, const Variant& right, Variant& result);
// Negation in the operand's kind (Boolean and Byte give Integer; Empty gives the Integer 0).
HRESULT VarNeg(const Variant& value, Variant& result);
// The absolute value, the whole part toward zero (VarFix), the whole part toward minus
// infinity (VarInt) and the value rounded to `decimals` places, halves to even (VarRound;
// E_INVALIDARG for fewer than 0 places). Each keeps the operand's kind: a Boolean and Empty
// give an Integer (Empty 0), a text a Double, Null stays Null; a Currency or Decimal is exact.
// VarAbs of an integer kind's lowest value, and a Currency whose result leaves its range, fail
// with DISP_E_OVERFLOW.
HRESULT VarAbs(const Variant& value, Variant& result);
HRESULT VarFix(const Variant& value, Variant& result);
HRESULT VarInt(const Variant& value, Variant& result);
HRESULT VarRound(const Variant& value, int decimals, Variant& result);
// Bitwise complement in the operand's kind (Not True is False, Not Boolean 1 is Boolean -2),
// Empty gives the Integer -1, Null stays Null.
HRESULT VarNot(const Variant& value, Variant& result);
// Bitwise operations: two Booleans give a Boolean, otherwise integers of the wider kind.
HRESULT VarAnd(const Variant& left, const Variant& right, Variant& result);
HRESULT VarOr(const Variant& left, const Variant& right, Variant& result);
HRESULT VarXor(const Variant& left, const Variant& right, Variant& result);
HRESULT VarEqv(const Variant& left, const Variant& right, Variant& result);
HRESULT VarImp(const Variant& left, const Variant& right, Variant& result);
// Shifts of Integer (or Int64) values; the count is taken modulo the width; right shifts are
// logical. Null gives Null.
HRESULT VarShl(const Variant& left, const Variant& right, Variant& result);
HRESULT VarShr(const Variant& left, const Variant& right, Variant& result);
// Both operands as text, joined (Booleans as "True" / "False", Empty and Null as ""; Null & Null
// is Null). The result is a VT_BSTR.
HRESULT VarCat(const Variant& left, const Variant& right, Variant& result);
// VARCMP_LT, VARCMP_EQ, VARCMP_GT, or VARCMP_NULL when either is Null (or a double is NaN).
// Numbers compare by value across kinds (a Single beside a Double or Date in single precision,
// a Decimal beside a Double or Date exactly: 1 + 1E-20 as a Decimal is greater than 1.0, but
// beside a Single as two Doubles);
// texts compare by code points (NORM_IGNORECASE: without regard to ASCII case); a text is
// greater than any number; Empty is 0 beside a number and "" beside a text.
HRESULT VarCmp(const Variant& left, const Variant& right, ULONG flags = 0);

// Raising forms (EVariantError carrying the HRESULT).
Variant operator+(const Variant& left, const Variant& right);
Variant operator-(const Variant& left, const Variant& right);
Variant operator*(const Variant& left, const Variant& right);
Variant operator/(const Variant& left, const Variant& right);
Variant operator%(const Variant& left, const Variant& right);
Variant operator&(const Variant& left, const Variant& right);
Variant operator|(const Variant& left, const Variant& right);
Variant operator^(const Variant& left, const Variant& right);
Variant operator-(const Variant& value);
Variant operator~(const Variant& value);
// VARCMP_LT, VARCMP_EQ, VARCMP_GT or VARCMP_NULL.
HRESULT VariantCompare(const Variant& left, const Variant& right, ULONG flags = 0);

}  // namespace qv
