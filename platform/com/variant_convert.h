#pragma once
// Conversions between Variant kinds with the rules of VariantChangeTypeEx. The locale is a
// TFormatSettings: numbers are read and written with its decimal and thousand separators,
// dates with its short date and long time formats, and its month names are understood.
//
// Results: S_OK; DISP_E_TYPEMISMATCH when the value cannot be had in that kind (a text that is
// no number, Null to anything but Empty / Null / Variant, an array to a scalar);
// DISP_E_OVERFLOW when the value lies outside the target's range; DISP_E_BADVARTYPE for a
// kind the layer does not know. Integer targets round halves to even, as do Currency (to four
// decimal places) and Decimal.
//
// Every scalar but an Error converts to VT_NULL and VT_EMPTY. VT_ERROR converts only to itself:
// a number, a text or Empty to Error, and Error to anything but Error (Null and Empty too),
// are DISP_E_TYPEMISMATCH. Only objects convert to VT_DISPATCH / VT_UNKNOWN (Empty is a type
// mismatch). Signed and unsigned integer kinds of one width convert bit for bit (I1 -1 is UI1
// 255, UINT 0xFFFFFFFF is I4 -1); other integer conversions check the target's range.
// A Boolean keeps its 16 bits (Boolean 1 is I4 1 and the text "1"; True to an unsigned kind
// sets every bit), except to a Decimal: there every Boolean but 0 is True, -1. A Decimal whose sign byte is neither 0
// nor 0x80 or whose scale is above 28 converts to nothing: E_INVALIDARG.

#include <cstdint>
#include <string_view>

#include "platform/com/variant.h"
#include "platform/rtl/format_settings.h"

namespace qv {

// Flags of VariantChangeType(Ex).
constexpr std::uint16_t VARIANT_NOVALUEPROP = 0x01;  // objects convert only to VT_UNKNOWN / VT_DISPATCH
constexpr std::uint16_t VARIANT_ALPHABOOL = 0x02;    // Booleans become "True" / "False", not "-1" / "0"
constexpr std::uint16_t VARIANT_NOUSEROVERRIDE = 0x04;
constexpr std::uint16_t VARIANT_LOCALBOOL = 0x10;  // with ALPHABOOL: same texts (one language here)

// Flags of the date and number text conversions (VarBstrFromDate, VarDateFromStr).
constexpr ULONG VAR_TIMEVALUEONLY = 0x01;  // only the time of day
constexpr ULONG VAR_DATEVALUEONLY = 0x02;  // only the date
constexpr ULONG VAR_FOURDIGITYEARS = 0x40;

// `source` converted to kind `vt` into `dest` (which may be `source` itself). By-reference
// values are followed; VT_DISPATCH / VT_UNKNOWN to another kind reads the object's default
// value (DISPID_VALUE property get) unless VARIANT_NOVALUEPROP is given. On failure `dest` is
// left unchanged.
HRESULT VariantChangeTypeEx(Variant& dest, const Variant& source, const TFormatSettings& locale, std::uint16_t flags,
                            VARTYPE vt);
// The same under the process's format settings.
HRESULT VariantChangeType(Variant& dest, const Variant& source, std::uint16_t flags, VARTYPE vt);
// Raising forms: EVariantError carrying the HRESULT.
Variant ChangeType(const Variant& source, VARTYPE vt, const TFormatSettings& locale, std::uint16_t flags = 0);
Variant ChangeType(const Variant& source, VARTYPE vt);

// Scalar conversions with the same rules, for callers that hold plain values.
HRESULT VarR8FromStr(std::string_view text, const TFormatSettings& locale, double& result);
HRESULT VarI4FromStr(std::string_view text, const TFormatSettings& locale, std::int32_t& result);
HRESULT VarI8FromStr(std::string_view text, const TFormatSettings& locale, std::int64_t& result);
HRESULT VarCyFromStr(std::string_view text, const TFormatSettings& locale, Currency& result);
HRESULT VarDecFromStr(std::string_view text, const TFormatSettings& locale, Decimal& result);
// "True" / "False" in any case, "#TRUE#" / "#FALSE#" so written, or any number (0 is False).
HRESULT VarBoolFromStr(std::string_view text, const TFormatSettings& locale, VARIANT_BOOL& result);
// A date, a time or both in the locale's formats. Where the day and month order of the
// short date format does not fit the numbers (12/31/2004 under a day-first locale), the
// other order is taken, as the automation parser does; two numbers that are no day and month
// are a month and a year ("30 2" is February 1930). Where the point is not the date separator
// it separates hours and minutes ("2.5" is 2:05). AM and PM go with hours 0 to 12 ("00:00 PM"
// is noon) and are ignored after a later hour. A date split by the time ("1 2 am 3"), a
// leading separator ("-1.1") or a time part out of range is DISP_E_TYPEMISMATCH.
HRESULT VarDateFromStr(std::string_view text, const TFormatSettings& locale, ULONG flags, DATE& result);

// Up to 15 significant digits (7 for a Single), trailing zeros dropped, and an exponent from
// 1E+15 up and below 0.0001 ("0.3" for 0.1 + 0.2, "1E+20", "1.5E-07").
HRESULT VarBstrFromR8(double value, const TFormatSettings& locale, BStr& result);
HRESULT VarBstrFromR4(float value, const TFormatSettings& locale, BStr& result);
// Up to four decimal places, without trailing zeros.
HRESULT VarBstrFromCy(Currency value, const TFormatSettings& locale, BStr& result);
HRESULT VarBstrFromDec(const Decimal& value, const TFormatSettings& locale, BStr& result);
// The date in the short date format and the time in the long time format; a time of 0 is
// left out, and a date of 1899-12-30 too unless only the date is asked for.
HRESULT VarBstrFromDate(DATE value, const TFormatSettings& locale, ULONG flags, BStr& result);
// "True" or "False" (VariantChangeTypeEx gives these only with VARIANT_ALPHABOOL, else "-1" / "0").
HRESULT VarBstrFromBool(VARIANT_BOOL value, std::uint16_t flags, BStr& result);

// Currency from and to other numbers, rounding halves to even at the fourth decimal place.
HRESULT VarCyFromR8(double value, Currency& result);
HRESULT VarR8FromCy(Currency value, double& result);
HRESULT VarCyFromI8(std::int64_t value, Currency& result);
// Decimal from and to other numbers.
HRESULT VarDecFromR8(double value, Decimal& result);
HRESULT VarR8FromDec(const Decimal& value, double& result);
HRESULT VarDecFromI8(std::int64_t value, Decimal& result);
HRESULT VarDecFromUI8(std::uint64_t value, Decimal& result);
HRESULT VarDecFromCy(Currency value, Decimal& result);
HRESULT VarCyFromDec(const Decimal& value, Currency& result);
HRESULT VarI8FromDec(const Decimal& value, std::int64_t& result);

// Writes `value`, converted to the target's kind, to where the by-reference `ref` points
// (VT_BYREF | VT_VARIANT takes a copy of any value). E_INVALIDARG when `ref` is not by reference.
HRESULT VariantStoreByRef(const Variant& ref, const Variant& value, const TFormatSettings& locale);

}  // namespace qv
