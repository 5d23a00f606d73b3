#include "platform/rtl/currency_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qv {
namespace {

// The digits of the integer part and of `decimals` fraction digits of |value|, rounded half
// away from zero on the shortest decimal form that reads back as the same double.
void RoundedDigits(double value, int decimals, std::string& integer_part, std::string& fraction) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  // The decimal point stands after `point` digits (a negative count puts zeros before them).
  int point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  const int keep = point + decimals;
  if (keep < 0) {
    digits = "0";
    point = 1;
  } else if (keep < static_cast<int>(digits.size())) {
    const bool round_up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (round_up) {
      int i = keep - 1;
      while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
      if (i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
      } else {
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
    if (digits.empty()) {
      digits = "0";
      point = 1;
    }
  }
  if (point <= 0) {
    digits.insert(0, static_cast<std::size_t>(1 - point), '0');
    point = 1;
  }
  const std::size_t needed = static_cast<std::size_t>(point + decimals);
  if (digits.size() < needed) digits.append(needed - digits.size(), '0');
  integer_part = digits.substr(0, static_cast<std::size_t>(point));
  fraction = digits.substr(static_cast<std::size_t>(point), static_cast<std::size_t>(decimals));
  const std::size_t first = integer_part.find_first_not_of('0');
  integer_part = first == std::string::npos ? "0" : integer_part.substr(first);
}

}  // namespace

std::string CurrencyText(double amount, const TFormatSettings& settings) {
  if (std::isnan(amount)) return "NaN";
  if (std::isinf(amount)) return amount < 0 ? "-INF" : "INF";
  const int decimals = settings.CurrencyDecimals < 0    ? 0
                       : settings.CurrencyDecimals > 18 ? 18
                                                        : settings.CurrencyDecimals;
  std::string integer_part, fraction;
  RoundedDigits(amount, decimals, integer_part, fraction);
  std::string number;
  for (std::size_t i = 0; i < integer_part.size(); ++i) {
    if (i > 0 && (integer_part.size() - i) % 3 == 0 && settings.ThousandSeparator != '\0')
      number += settings.ThousandSeparator;
    number += integer_part[i];
  }
  if (decimals > 0) {
    number += settings.DecimalSeparator;
    number += fraction;
  }
  const bool negative = amount < 0 && (integer_part != "0" || fraction.find_first_not_of('0') != std::string::npos);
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
