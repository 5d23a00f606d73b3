#pragma once
// Amounts of money as text by the user's currency settings (the class library's "%m" format).

#include <string>

#include "platform/rtl/format_settings.h"

namespace qv {

// The amount rounded to CurrencyDecimals places (halves away from zero, on the shortest decimal
// form of the double), with ThousandSeparator between groups of three digits, the
// DecimalSeparator, and CurrencyString placed by CurrencyFormat or, for a negative amount, by
// NegCurrFormat: 1234.5 gives "$1,234.50" and -1234.5 "($1,234.50)" in the US settings.
// "NaN", "INF" and "-INF" for values that are no number.
std::string CurrencyText(double amount, const TFormatSettings& settings);

}  // namespace qv
