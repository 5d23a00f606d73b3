#include "platform/rtl/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/rtl/currency_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_digits.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

using float_digits::DigitAt;
using float_digits::FractionPart;
using float_digits::IntegerPart;
using float_digits::RoundDigits;
using float_digits::ShortestDigits;
using float_digits::TDigits;

std::string ExponentText(int exponent, bool always_sign, int min_digits) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (static_cast<int>(digits.size()) < min_digits)
    digits.insert(0, static_cast<std::size_t>(min_digits) - digits.size(), '0');
  std::string text = "E";
  if (exponent < 0)
    text += '-';
  else if (always_sign)
    text += '+';
  return text + digits;
}

// The general form of an already rounded number (without its sign).
std::string GeneralText(const TDigits& number, int precision, int exponent_digits, char decimal_separator) {
  if (number.digits.empty()) return "0";
  std::string text;
  if (number.point > precision || number.point < -3) {
    text += number.digits[0];
    if (number.digits.size() > 1) {
      text += decimal_separator;
      text += number.digits.substr(1);
    }
    return text + ExponentText(number.point - 1, false, exponent_digits);
  }
  text = IntegerPart(number, '\0');
  if (static_cast<int>(number.digits.size()) > number.point) {
    text += decimal_separator;
    for (int i = number.point; i < static_cast<int>(number.digits.size()); ++i) text += DigitAt(number, i);
  }
  return text;
}

std::string SpecialText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-INF" : "INF";
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings) {
  if (!std::isfinite(value)) return SpecialText(value);
  precision = Clamp(precision, 1, 18);
  if (format == ffCurrency) {
    TFormatSettings currency = settings;
    currency.CurrencyDecimals = Clamp(digits, 0, 18);
    return CurrencyText(value, currency);
  }
  const bool negative = std::signbit(value);
  TDigits number = ShortestDigits(std::fabs(value));
  std::string text;
  switch (format) {
    case ffExponent: {
      digits = Clamp(digits, 0, 4);
      RoundDigits(number, precision);
      text += DigitAt(number, 0);
      if (precision > 1) {
        text += settings.DecimalSeparator;
        for (int i = 1; i < precision; ++i) text += DigitAt(number, i);
      }
      text += ExponentText(number.digits.empty() ? 0 : number.point - 1, true, digits);
      break;
    }
    case ffFixed:
    case ffNumber: {
      digits = Clamp(digits, 0, 18);
      if (!number.digits.empty() && number.point > precision) {
        RoundDigits(number, precision);
        text = GeneralText(number, precision, 0, settings.DecimalSeparator);
        break;
      }
      RoundDigits(number, std::min(precision, number.point + digits));
      text = IntegerPart(number, format == ffNumber ? settings.ThousandSeparator : '\0');
      if (digits > 0) text += settings.DecimalSeparator + FractionPart(number, digits);
      break;
    }
    default:
      RoundDigits(number, precision);
      text = GeneralText(number, precision, Clamp(digits, 0, 4), settings.DecimalSeparator);
      break;
  }
  if (negative && !number.digits.empty()) text.insert(text.begin(), '-');
  return text;
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings());
}

namespace {

// Widths and precisions beyond this are refused as malformed, so that a format cannot ask for
// texts of any size.
constexpr int kMaxFieldSize = 1000000;

class TFormatter {
public:
  TFormatter(std::string_view format, std::span<const TFormatArg> args, const TFormatSettings& settings)
      : format_(format), args_(args), settings_(settings) {}

  std::string Run() {
    std::string out;
    std::size_t p = 0;
    while (p < format_.size()) {
      const std::size_t percent = format_.find('%', p);
      if (percent == std::string_view::npos) {
        out.append(format_.substr(p));
        break;
      }
      out.append(format_.substr(p, percent - p));
      p = percent + 1;
      if (p < format_.size() && format_[p] == '%') {
        out += '%';
        ++p;
        continue;
      }
      Directive(p, out);
    }
    return out;
  }

private:
  [[noreturn]] void Invalid() const {
    throw EConvertError("Format '" + std::string(format_) + "' invalid or incompatible with argument");
  }
  [[noreturn]] void Missing() const { throw EConvertError("No argument for format '" + std::string(format_) + "'"); }

  const TFormatArg& NextArg() {
    if (next_arg_ >= args_.size()) Missing();
    return args_[next_arg_++];
  }

  static bool IsInteger(const TFormatArg& arg) {
    return arg.Kind == TFormatArg::TKind::Integer || arg.Kind == TFormatArg::TKind::Int64;
  }

  // A decimal number or "*" (the next argument, an integer) at `p`; nothing when neither stands there.
  std::optional<std::int64_t> Number(std::size_t& p) {
    if (p < format_.size() && format_[p] == '*') {
      ++p;
      const TFormatArg& arg = NextArg();
      if (!IsInteger(arg) || arg.IntValue > kMaxFieldSize) Invalid();
      return arg.IntValue;
    }
    if (p >= format_.size() || format_[p] < '0' || format_[p] > '9') return std::nullopt;
    std::int64_t value = 0;
    while (p < format_.size() && format_[p] >= '0' && format_[p] <= '9') {
      value = value * 10 + (format_[p++] - '0');
      if (value > kMaxFieldSize) Invalid();
    }
    return value;
  }

  void Directive(std::size_t& p, std::string& out) {
    std::optional<std::int64_t> number = Number(p);
    if (number && p < format_.size() && format_[p] == ':') {
      ++p;
      if (*number < 0) Invalid();
      next_arg_ = static_cast<std::size_t>(*number);
      number.reset();
    }
    bool left = false;
    if (!number) {
      if (p < format_.size() && format_[p] == '-') {
        left = true;
        ++p;
      }
      number = Number(p);
    }
    const std::int64_t width = number && *number > 0 ? *number : 0;
    std::optional<int> precision;
    if (p < format_.size() && format_[p] == '.') {
      ++p;
      const std::optional<std::int64_t> given = Number(p);
      const std::int64_t value = given ? *given : 0;
      if (value >= 0) precision = static_cast<int>(value);
    }
    if (p >= format_.size()) Invalid();
    const char type = static_cast<char>(format_[p] | 0x20);
    ++p;
    std::string text = Field(type, precision);
    const std::size_t length = Utf8CharCount(text);
    if (static_cast<std::size_t>(width) > length) {
      const std::string pad(static_cast<std::size_t>(width) - length, ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }

  std::string Field(char type, std::optional<int> precision) {
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        const TFormatArg& arg = NextArg();
        if (!IsInteger(arg)) Invalid();
        const bool wide = arg.Kind == TFormatArg::TKind::Int64;
        std::string digits;
        bool negative = false;
        if (type == 'd') {
          negative = arg.IntValue < 0;
          const std::uint64_t magnitude =
              negative ? ~static_cast<std::uint64_t>(arg.IntValue) + 1 : static_cast<std::uint64_t>(arg.IntValue);
          digits = std::to_string(magnitude);
        } else {
          const std::uint64_t bits =
              wide ? static_cast<std::uint64_t>(arg.IntValue) : static_cast<std::uint32_t>(arg.IntValue);
          char buffer[32];
          const auto end = std::to_chars(buffer, buffer + sizeof buffer, bits, type == 'x' ? 16 : 10).ptr;
          digits.assign(buffer, end);
          if (type == 'x')
            for (char& c : digits)
              if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        }
        if (precision && static_cast<std::size_t>(*precision) > digits.size())
          digits.insert(0, static_cast<std::size_t>(*precision) - digits.size(), '0');
        return negative ? "-" + digits : digits;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        const TFormatArg& arg = NextArg();
        if (arg.Kind != TFormatArg::TKind::Float) Invalid();
        switch (type) {
          case 'e': return FloatToStrF(arg.FloatValue, ffExponent, precision.value_or(15), 3, settings_);
          case 'g': return FloatToStrF(arg.FloatValue, ffGeneral, precision.value_or(15), 3, settings_);
          case 'f': return FloatToStrF(arg.FloatValue, ffFixed, 18, precision.value_or(2), settings_);
          case 'n': return FloatToStrF(arg.FloatValue, ffNumber, 18, precision.value_or(2), settings_);
          default:
            return FloatToStrF(arg.FloatValue, ffCurrency, 18, precision.value_or(settings_.CurrencyDecimals),
                               settings_);
        }
      }
      case 'p': {
        const TFormatArg& arg = NextArg();
        if (arg.Kind != TFormatArg::TKind::Pointer) Invalid();
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%08llX",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(arg.PointerValue)));
        return buffer;
      }
      case 's': {
        const TFormatArg& arg = NextArg();
        if (arg.Kind != TFormatArg::TKind::Text) Invalid();
        if (!precision) return arg.TextValue;
        return arg.TextValue.substr(0, Utf8ByteOffset(arg.TextValue, static_cast<std::size_t>(*precision)));
      }
      default: Invalid();
    }
  }

  std::string_view format_;
  std::span<const TFormatArg> args_;
  const TFormatSettings& settings_;
  std::size_t next_arg_ = 0;
};

}  // namespace

std::string Format(std::string_view format, std::span<const TFormatArg> args, const TFormatSettings& settings) {
  return TFormatter(format, args, settings).Run();
}

std::string Format(std::string_view format, std::span<const TFormatArg> args) {
  return Format(format, args, FormatSettings());
}

}  // namespace qv
