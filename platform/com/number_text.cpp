#include "platform/com/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/hex.h"

namespace qv::number_text {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EatPrefix(std::string_view& s, std::string_view prefix) {
  // An empty prefix counts as not found, so a locale without a currency string simply has nothing
  // to remove.
  if (prefix.empty() || s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool EatSuffix(std::string_view& s, std::string_view suffix) {
  // The length is tested before the subtraction, which would wrap for a text shorter than the
  // suffix.
  if (suffix.empty() || s.size() < suffix.size() || s.substr(s.size() - suffix.size()) != suffix) return false;
  s.remove_suffix(suffix.size());
  return true;
}

// "&H1F" and "&O17": unsigned integers of up to 64 bits.
HRESULT ParseRadix(std::string_view s, DecimalDigits& result) {
  // Expects the caller to have checked the two leading characters. Setting bit 0x20 turns a
  // capital letter into its small one, so "&H" and "&h" are the same.
  const char kind = static_cast<char>(s[1] | 0x20);
  const unsigned radix = kind == 'h' ? 16 : 8;
  s.remove_prefix(2);
  if (s.empty()) return DISP_E_TYPEMISMATCH;
  std::uint64_t value = 0;
  for (char c : s) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return DISP_E_TYPEMISMATCH;
    const auto d = static_cast<unsigned>(digit);
    // Tests before multiplying, since the product itself could wrap. "&H1F" goes 1, then 1 * 16 +
    // 15 = 31; a digit that would take the value past 64 bits is an overflow.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / radix) return DISP_E_OVERFLOW;
    value = value * radix + d;
  }
  // The sign in `result` is left as Parse set it, so "-&H1F" becomes -31.
  result.digits = std::to_string(value);
  result.exponent = 0;
  Normalize(result);
  return S_OK;
}

}  // namespace

// Leading zeros are dropped and trailing ones move into the exponent: "00120" with exponent 0
// becomes "12" with exponent 1. Zero ends up as no digits with exponent 0, which the conversions
// test for; its sign is kept.
void Normalize(DecimalDigits& number) {
  std::size_t lead = 0;
  while (lead < number.digits.size() && number.digits[lead] == '0') ++lead;
  number.digits.erase(0, lead);
  std::size_t trail = 0;
  while (trail < number.digits.size() && number.digits[number.digits.size() - 1 - trail] == '0') ++trail;
  number.digits.resize(number.digits.size() - trail);
  number.exponent += static_cast<int>(trail);
  if (number.digits.empty()) number.exponent = 0;
}

HRESULT Parse(std::string_view text, const TFormatSettings& locale, DecimalDigits& result) {
  result = DecimalDigits{};
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  bool signed_already = false;
  // Parentheses mean a negative amount and count as the sign, so "(5)" is -5 while "(-5)" fails
  // when the digit scan meets the minus. A lone "(" is refused by the test of the last character,
  // so the subtraction below cannot wrap.
  if (!s.empty() && s.front() == '(') {
    if (s.back() != ')') return DISP_E_TYPEMISMATCH;
    s = TrimBlanks(s.substr(1, s.size() - 2));
    negative = true;
    signed_already = true;
  }
  const std::string_view currency = locale.CurrencyString;
  // The currency is looked for before the sign and again after it, which accepts both "$-5" and
  // "-$5" where the currency is "$".
  if (EatPrefix(s, currency)) s = TrimBlanks(s);
  if (!signed_already && !s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    signed_already = true;
    s = TrimBlanks(s.substr(1));
    if (EatPrefix(s, currency)) s = TrimBlanks(s);
  }
  // A trailing sign counts only when there was none in front. It is removed before the trailing
  // currency is looked for, so the order "5$-" is accepted.
  if (!signed_already && !s.empty() && (s.back() == '+' || s.back() == '-')) {
    negative = s.back() == '-';
    signed_already = true;
    s = TrimBlanks(s.substr(0, s.size() - 1));
  }
  if (EatSuffix(s, currency)) s = TrimBlanks(s);
  if (s.empty()) return DISP_E_TYPEMISMATCH;
  result.negative = negative;

  if (s.size() >= 2 && s[0] == '&' && ((s[1] | 0x20) == 'h' || (s[1] | 0x20) == 'o')) return ParseRadix(s, result);

  const char decimal = locale.DecimalSeparator;
  // When both separators are the same character it is read as the decimal one, and grouping is
  // switched off.
  const char thousand = locale.ThousandSeparator == decimal ? '\0' : locale.ThousandSeparator;
  std::size_t i = 0;
  bool any_digit = false;
  int fraction_digits = 0;
  // Separators need a digit on both sides but no group size is enforced: "1,2,3" reads as 123
  // where the comma groups, while "1,,2" stops the scan and is refused at the end.
  while (i < s.size()) {
    const char c = s[i];
    if (IsDigit(c)) {
      result.digits += c;
      any_digit = true;
    } else if (c == thousand && thousand != '\0' && any_digit && i + 1 < s.size() && IsDigit(s[i + 1])) {
      // a group separator between digits of the integer part
    } else {
      break;
    }
    ++i;
  }
  if (i < s.size() && s[i] == decimal) {
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      result.digits += s[i];
      ++fraction_digits;
      any_digit = true;
      ++i;
    }
  }
  // Allows ".5" and "5." but not a separator alone.
  if (!any_digit) return DISP_E_TYPEMISMATCH;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exponent_negative = s[i] == '-';
      ++i;
    }
    if (i >= s.size() || !IsDigit(s[i])) return DISP_E_TYPEMISMATCH;
    while (i < s.size() && IsDigit(s[i])) {
      // Further digits are consumed but no longer added once the exponent reaches 100000. It
      // therefore stays at or below 999999, which fits an int, and the conversions still see it as
      // far out of range.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (i != s.size()) return DISP_E_TYPEMISMATCH;
  // Digits after the separator are undone by the exponent: "1,234.50" gives "123450" with exponent
  // -2, normalized to "12345" with -1.
  result.exponent = static_cast<int>(exponent) - fraction_digits;
  Normalize(result);
  return S_OK;
}

// Multiplies by ten to the power `shift` before rounding to an integer: "12345" with exponent -1
// and shift 4 gives 12345000. Expects normalized digits.
HRESULT ToInt64(const DecimalDigits& number, int shift, std::int64_t& result) {
  if (number.digits.empty()) {
    result = 0;
    return S_OK;
  }
  const long exponent = static_cast<long>(number.exponent) + shift;
  const long length = static_cast<long>(number.digits.size());
  const long integer_digits = length + exponent;
  // The first digit is not zero, so 20 integer digits mean at least 10^19, beyond 64 signed bits.
  // Up to 19 digits are accumulated in 128 bits and checked against the limit later.
  if (integer_digits > 19) return DISP_E_OVERFLOW;
  unsigned __int128 value = 0;
  for (long k = 0; k < integer_digits; ++k) {
    const char c = k < length ? number.digits[static_cast<std::size_t>(k)] : '0';
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Rounding from the first dropped digit and whether any later one is not zero.
  if (integer_digits < length) {
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, but 2.51 gives 3 because a
    // digit follows the 5. A negative count means the value is below 0.1 and becomes 0.
    const long first = integer_digits < 0 ? -1 : integer_digits;
    const int round_digit = first < 0 ? 0 : number.digits[static_cast<std::size_t>(first)] - '0';
    const bool rest = first < 0 ? true : first + 1 < length;  // digits never end in zero
    bool up = round_digit > 5 || (round_digit == 5 && (rest || (value & 1) != 0));
    if (first < 0) up = false;  // |value| < 0.1
    if (up) ++value;
  }
  // The negative range reaches one further, to 2^63. That magnitude has no positive std::int64_t,
  // so the sign is applied in 128 bits before narrowing.
  const unsigned __int128 limit =
      number.negative ? (static_cast<unsigned __int128>(1) << 63) : (static_cast<unsigned __int128>(1) << 63) - 1;
  if (value > limit) return DISP_E_OVERFLOW;
  result =
      number.negative ? static_cast<std::int64_t>(-static_cast<__int128>(value)) : static_cast<std::int64_t>(value);
  return S_OK;
}

HRESULT ToDouble(const DecimalDigits& number, double& result) {
  if (number.digits.empty()) {
    result = 0.0;
    return S_OK;
  }
  // Builds text such as "12345e-1" for from_chars, which gives the nearest double and ignores the
  // locale.
  std::string text = number.digits;
  text += 'e';
  text += std::to_string(number.exponent);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports both directions with the same error, so the size of the number tells them
  // apart: "1" with exponent -400 has magnitude -399 and becomes zero, with 400 it has 401 and
  // overflows.
  if (ec == std::errc::result_out_of_range) {
    // Too small is zero; too large does not fit.
    const long magnitude = static_cast<long>(number.digits.size()) + number.exponent;
    if (magnitude < 0) {
      result = number.negative ? -0.0 : 0.0;
      return S_OK;
    }
    return DISP_E_OVERFLOW;
  }
  if (ec != std::errc() || end != text.data() + text.size()) return DISP_E_TYPEMISMATCH;
  if (!std::isfinite(value)) return DISP_E_OVERFLOW;
  result = number.negative ? -value : value;
  return S_OK;
}

DecimalDigits FromDouble(double value, int significant) {
  DecimalDigits number;
  number.negative = std::signbit(value);
  // Zero and non-finite values come back without digits, so callers that must tell them apart test
  // the value first, as FormatGeneral does.
  if (value == 0 || !std::isfinite(value)) return number;
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, significant - 1);
  std::string_view text(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  const auto e = text.find('e');
  for (char c : text.substr(0, e))
    if (IsDigit(c)) number.digits += c;
  int exponent = 0;
  // from_chars does not accept a plus sign, so it is stepped over; a minus is read as part of the
  // number.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // The point is moved behind the last digit. With 15 significant digits 1234.5 has exponent 3 -
  // 15 + 1 = -11, and stripping ten zeros leaves "12345" with -1.
  number.exponent = exponent - static_cast<int>(number.digits.size()) + 1;
  Normalize(number);
  return number;
}

bool RoundHalfEven(double value, std::int64_t& result) {
  if (!std::isfinite(value)) return false;
  const double r = std::nearbyint(value);  // the default rounding mode rounds halves to even
  // The upper bound is excluded because it is 2^63 itself; the largest std::int64_t has no exact
  // double. Testing first matters, as casting a value out of range is undefined.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  result = static_cast<std::int64_t>(r);
  return true;
}

std::string FormatGeneral(double value, int significant, char decimal_separator) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  const DecimalDigits number = FromDouble(value, significant);
  const int length = static_cast<int>(number.digits.size());
  const int magnitude = length + number.exponent - 1;  // the power of ten of the first digit
  std::string text = number.negative ? "-" : "";
  // Scientific form is used outside the range the digits can cover. With 15 significant digits
  // 1e15 becomes "1E+15" and 0.00001 becomes "1E-05", while 0.0001 is still written out.
  if (magnitude < -4 || magnitude >= significant) {
    text += number.digits[0];
    if (length > 1) {
      text += decimal_separator;
      text.append(number.digits, 1, std::string::npos);
    }
    text += magnitude < 0 ? "E-" : "E+";
    const int e = magnitude < 0 ? -magnitude : magnitude;
    if (e < 10) text += '0';
    text += std::to_string(e);
    return text;
  }
  if (magnitude < 0) {
    text += '0';
    text += decimal_separator;
    // Fills the places between the separator and the first digit: 0.0012 has magnitude -3 and gets
    // two zeros.
    text.append(static_cast<std::size_t>(-magnitude - 1), '0');
    text += number.digits;
    return text;
  }
  if (number.exponent >= 0) {
    text += number.digits;
    text.append(static_cast<std::size_t>(number.exponent), '0');
    return text;
  }
  const auto integer_digits = static_cast<std::size_t>(magnitude + 1);
  text.append(number.digits, 0, integer_digits);
  text += decimal_separator;
  text.append(number.digits, integer_digits, std::string::npos);
  return text;
}

std::string FormatScaled(bool negative, unsigned __int128 mantissa, int scale, char decimal_separator) {
  std::string digits;
  // Runs at least once so that a zero mantissa yields "0".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mantissa % 10)));
    mantissa /= 10;
  } while (mantissa != 0);
  if (scale > 0) {
    // Pads until one digit remains before the separator: mantissa 5 with scale 3 becomes "0005",
    // which splits into "0" and "005" and gives "0.005".
    if (static_cast<int>(digits.size()) <= scale)
      digits.insert(0, static_cast<std::size_t>(scale) - digits.size() + 1, '0');
    std::string fraction = digits.substr(digits.size() - static_cast<std::size_t>(scale));
    digits.resize(digits.size() - static_cast<std::size_t>(scale));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) {
      digits += decimal_separator;
      digits += fraction;
    }
  }
  // Checked after the fraction is trimmed, so a zero of any scale is written without a minus.
  if (negative && digits != "0") digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace qv::number_text
