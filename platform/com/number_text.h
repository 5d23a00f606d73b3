#pragma once
// Internal to the value units: numbers as decimal digit strings, so that texts convert to
// integers, Currency and Decimal exactly and to doubles with correct rounding, and the
// locale-independent formatting of doubles.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/rtl/format_settings.h"

namespace qv::number_text {

// The value (-1)^negative * digits * 10^exponent; `digits` has no leading or trailing zeros
// (empty for zero).
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Reads a number the way the automation parser does: blanks around it, a leading or trailing
// sign or parentheses for a negative amount, the locale's currency symbol, thousand separators
// in the integer part, the locale's decimal separator, an exponent, and &H / &O integers.
// DISP_E_TYPEMISMATCH for anything else.
HRESULT Parse(std::string_view text, const TFormatSettings& locale, DecimalDigits& result);

// Strips leading and trailing zeros.
void Normalize(DecimalDigits& number);

// The value times 10^shift rounded half to even into an int64; DISP_E_OVERFLOW when it does not fit.
HRESULT ToInt64(const DecimalDigits& number, int shift, std::int64_t& result);
// The correctly rounded double; DISP_E_OVERFLOW beyond its range.
HRESULT ToDouble(const DecimalDigits& number, double& result);
// The digits of `value` rounded to `significant` digits (finite values only).
DecimalDigits FromDouble(double value, int significant);

// Rounds half to even into an int64; false for NaN or a value outside the int64 range.
bool RoundHalfEven(double value, std::int64_t& result);

// `value` with up to `significant` digits in the automation manner ("0.1", "1E+20", "1.5E-07"),
// with `decimal_separator`.
std::string FormatGeneral(double value, int significant, char decimal_separator);
// An unsigned mantissa with `scale` decimal places, trailing zeros of the fraction dropped.
std::string FormatScaled(bool negative, unsigned __int128 mantissa, int scale, char decimal_separator);

}  // namespace qv::number_text
