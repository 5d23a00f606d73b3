#include "platform/rtl/currency_text.h"

#include <cmath>

#include "platform/rtl/float_digits.h"

namespace qv {

std::string CurrencyText(double amount, const TFormatSettings& settings) {
  if (std::isnan(amount)) return "NaN";
  if (std::isinf(amount)) return amount < 0 ? "-INF" : "INF";
  const int decimals = settings.CurrencyDecimals < 0    ? 0
                       : settings.CurrencyDecimals > 18 ? 18
                                                        : settings.CurrencyDecimals;
  float_digits::TDigits digits = float_digits::ShortestDigits(std::fabs(amount));
  float_digits::RoundDigits(digits, digits.point + decimals);
  std::string number = float_digits::IntegerPart(digits, settings.ThousandSeparator);
  if (decimals > 0) number += settings.DecimalSeparator + float_digits::FractionPart(digits, decimals);
  const bool negative = amount < 0 && !digits.digits.empty();
  static const char* const kPositive[] = {"$1", "1$", "$ 1", "1 $"};
  static const char* const kNegative[] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
                                          "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
  const int form = negative ? settings.NegCurrFormat : settings.CurrencyFormat;
  const char* layout =
      negative ? kNegative[form >= 0 && form < 16 ? form : 0] : kPositive[form >= 0 && form < 4 ? form : 0];
  std::string text;
  for (const char* p = layout; *p; ++p) {
    if (*p == '$')
      text += settings.CurrencyString;
    else if (*p == '1')
      text += number;
    else
      text += *p;
  }
  return text;
}

}  // namespace qv
