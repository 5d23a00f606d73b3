#include "platform/rtl/float_digits.h"

#include <charconv>
#include <string_view>

namespace qv::float_digits {

TDigits ShortestDigits(double magnitude) {
  TDigits result;
  if (magnitude == 0) return result;
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') result.digits += c;
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  result.point = exponent + 1;
  while (!result.digits.empty() && result.digits.back() == '0') result.digits.pop_back();
  return result;
}

void RoundDigits(TDigits& number, int keep) {
  if (keep >= static_cast<int>(number.digits.size())) return;
  if (keep < 0) {
    number.digits.clear();
    return;
  }
  const bool round_up = number.digits[static_cast<std::size_t>(keep)] >= '5';
  number.digits.resize(static_cast<std::size_t>(keep));
  if (round_up) {
    int i = keep - 1;
    while (i >= 0 && number.digits[static_cast<std::size_t>(i)] == '9')
      number.digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++number.digits[static_cast<std::size_t>(i)];
    } else {
      number.digits.insert(number.digits.begin(), '1');
      ++number.point;
    }
  }
  while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
}

char DigitAt(const TDigits& number, int index) {
  return index >= 0 && index < static_cast<int>(number.digits.size()) ? number.digits[static_cast<std::size_t>(index)]
                                                                      : '0';
}

std::string IntegerPart(const TDigits& number, char separator) {
  if (number.digits.empty() || number.point <= 0) return "0";
  std::string text;
  for (int i = 0; i < number.point; ++i) {
    if (separator != '\0' && i > 0 && (number.point - i) % 3 == 0) text += separator;
    text += DigitAt(number, i);
  }
  return text;
}

std::string FractionPart(const TDigits& number, int decimals) {
  std::string text;
  for (int i = 0; i < decimals; ++i) text += DigitAt(number, number.point + i);
  return text;
}

}  // namespace qv::float_digits
