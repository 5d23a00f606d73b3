// FormatFloat: a float through a pattern of digit placeholders (see format.h). The pattern is
// read twice: once for the layout of its section (how many integer and decimal places, which
// are required, grouping, scientific form), once to write the digits into the placeholders
// with the literal text between them.

#include <cmath>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_digits.h"
#include "platform/rtl/format.h"

namespace qv {
namespace {

using float_digits::DigitAt;
using float_digits::RoundDigits;
using float_digits::ShortestDigits;
using float_digits::TDigits;

// Significant digits a pattern shows at most, as the other number texts.
constexpr int kPrecision = 15;
// More integer digits than this are written in the general form (outside the scientific form).
constexpr int kMaxIntegerDigits = 18;
// The most exponent digits a pattern can ask for.
constexpr int kMaxExponentDigits = 4;

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The index of the quote closing the one at `open`; raises when there is none.
std::size_t ClosingQuote(std::string_view pattern, std::string_view section, std::size_t open) {
  const std::size_t close = section.find(section[open], open + 1);
  if (close == std::string_view::npos)
    throw EConvertError("The format '" + std::string(pattern) + "' has an unterminated quote");
  return close;
}

// The sections of a pattern: the texts between ";" outside quotes, at most three.
std::vector<std::string_view> SplitSections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (IsQuote(pattern[i])) {
      i = ClosingQuote(pattern, pattern, i);
    } else if (pattern[i] == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
      if (sections.size() == 3) return sections;
    }
  }
  sections.push_back(pattern.substr(start));
  return sections;
}

// Whether an exponent starts at `i`: "E" or "e" followed by "+" or "-".
bool ExponentAt(std::string_view section, std::size_t i) {
  return (section[i] == 'E' || section[i] == 'e') && i + 1 < section.size() &&
         (section[i + 1] == '+' || section[i + 1] == '-');
}

// The layout a section asks for.
struct TLayout {
  int integer_places = 0;     // placeholders before the decimal point
  int required_integers = 0;  // integer digits always written (from the first "0" on)
  int decimal_places = 0;
  int required_decimals = 0;  // decimals always written (up to the last "0")
  bool grouping = false;
  bool scientific = false;
  int exponent_digits = 0;
};

TLayout ScanSection(std::string_view pattern, std::string_view section) {
  TLayout layout;
  bool before_point = true;
  bool after_exponent = false;
  int first_zero = -1;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (IsQuote(c)) {
      i = ClosingQuote(pattern, section, i);
    } else if (after_exponent) {
      continue;
    } else if (c == '0' || c == '#') {
      if (before_point) {
        if (c == '0' && first_zero < 0) first_zero = layout.integer_places;
        ++layout.integer_places;
      } else {
        ++layout.decimal_places;
        if (c == '0') layout.required_decimals = layout.decimal_places;
      }
    } else if (c == '.') {
      before_point = false;
    } else if (c == ',') {
      layout.grouping = true;
    } else if (ExponentAt(section, i)) {
      layout.scientific = true;
      after_exponent = true;
      i += 2;
      while (i < section.size() && section[i] == '0') {
        ++layout.exponent_digits;
        ++i;
      }
      --i;
    }
  }
  if (layout.exponent_digits > kMaxExponentDigits) layout.exponent_digits = kMaxExponentDigits;
  layout.required_integers = first_zero < 0 ? 0 : layout.integer_places - first_zero;
  return layout;
}

// A number rounded for a layout: its digits, where its point falls for the placeholders, and
// (scientific form) the exponent.
struct TPlaced {
  TDigits number;
  int integers = 0;  // integer digits the number has for the placeholders
  int decimals = 0;  // decimals to write
  int exponent = 0;
};

TPlaced Place(double magnitude, const TLayout& layout) {
  TPlaced placed;
  placed.number = ShortestDigits(magnitude);
  TDigits& number = placed.number;
  if (layout.scientific) {
    int keep = layout.integer_places + layout.decimal_places;
    if (keep < 1) keep = 1;
    RoundDigits(number, keep < kPrecision ? keep : kPrecision);
    if (!number.digits.empty()) {
      placed.exponent = number.point - layout.integer_places;
      number.point = layout.integer_places;
    }
  } else {
    const int keep = number.point + layout.decimal_places;
    RoundDigits(number, keep < kPrecision ? keep : kPrecision);
  }
  if (number.digits.empty()) return placed;
  placed.integers = number.point > 0 ? number.point : 0;
  const int significant = static_cast<int>(number.digits.size()) - number.point;
  placed.decimals = significant < layout.decimal_places ? significant : layout.decimal_places;
  return placed;
}

class TPatternWriter {
public:
  TPatternWriter(std::string_view pattern, std::string_view section, const TLayout& layout, const TPlaced& placed,
                 const TFormatSettings& settings)
      : pattern_(pattern), section_(section), layout_(layout), placed_(placed), settings_(settings) {
    integers_ = placed.integers > layout.required_integers ? placed.integers : layout.required_integers;
    decimals_ = placed.decimals > layout.required_decimals ? placed.decimals : layout.required_decimals;
  }

  void Write(std::string& out) {
    bool before_point = true;
    bool after_exponent = false;
    int integer_index = 0;
    int decimal_index = 0;
    for (std::size_t i = 0; i < section_.size(); ++i) {
      const char c = section_[i];
      if (IsQuote(c)) {
        const std::size_t close = ClosingQuote(pattern_, section_, i);
        out.append(section_.substr(i + 1, close - i - 1));
        i = close;
      } else if (after_exponent) {
        out += c;
      } else if (c == '0' || c == '#') {
        if (before_point) {
          const int position = layout_.integer_places - 1 - integer_index;
          if (integer_index == 0)
            for (int q = integers_ - 1; q > position; --q) Integer(out, q);
          if (position < integers_) Integer(out, position);
          ++integer_index;
        } else {
          if (decimal_index < decimals_) out += DigitAt(placed_.number, placed_.number.point + decimal_index);
          ++decimal_index;
        }
      } else if (c == '.') {
        if (!before_point) continue;
        before_point = false;
        // Without integer placeholders the integer digits stand before the point.
        if (layout_.integer_places == 0)
          for (int q = integers_ - 1; q >= 0; --q) Integer(out, q);
        if (decimals_ > 0) out += settings_.DecimalSeparator;
      } else if (c == ',') {
        continue;
      } else if (ExponentAt(section_, i)) {
        after_exponent = true;
        out += c;
        const int exponent = placed_.exponent;
        if (exponent < 0)
          out += '-';
        else if (section_[i + 1] == '+')
          out += '+';
        std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
        if (static_cast<int>(digits.size()) < layout_.exponent_digits)
          digits.insert(0, static_cast<std::size_t>(layout_.exponent_digits) - digits.size(), '0');
        out += digits;
        i += 2;
        while (i < section_.size() && section_[i] == '0') ++i;
        --i;
      } else {
        out += c;
      }
    }
  }

private:
  // The integer digit at `position` (0 the units), then a separator when a group ends there.
  void Integer(std::string& out, int position) {
    const int index = placed_.integers - 1 - position;
    out += index >= 0 ? DigitAt(placed_.number, index) : '0';
    if (layout_.grouping && position > 0 && position % 3 == 0) out += settings_.ThousandSeparator;
  }

  std::string_view pattern_;
  std::string_view section_;
  const TLayout& layout_;
  const TPlaced& placed_;
  const TFormatSettings& settings_;
  int integers_ = 0;
  int decimals_ = 0;
};

// `magnitude` through one section; `sign` goes in front. False, with nothing written, when the
// number rounds to zero and `refuse_zero` is set: zero has a section of its own.
bool WriteSection(std::string_view pattern, std::string_view section, double magnitude, bool sign, bool refuse_zero,
                  const TFormatSettings& settings, std::string& out) {
  const TLayout layout = ScanSection(pattern, section);
  if (!layout.scientific && ShortestDigits(magnitude).point > kMaxIntegerDigits) {
    out = FloatToStrF(sign ? -magnitude : magnitude, ffGeneral, kPrecision, 0, settings);
    return true;
  }
  const TPlaced placed = Place(magnitude, layout);
  if (placed.number.digits.empty() && refuse_zero) return false;
  if (sign) out += '-';
  TPatternWriter(pattern, section, layout, placed, settings).Write(out);
  return true;
}

}  // namespace

std::string FormatFloat(double value, std::string_view pattern, const TFormatSettings& settings) {
  if (!std::isfinite(value) || pattern.empty()) return FloatToStrF(value, ffGeneral, kPrecision, 0, settings);
  const std::vector<std::string_view> sections = SplitSections(pattern);
  std::string out;
  if (value != 0) {
    const bool negative = value < 0;
    const bool own_negative = negative && sections.size() > 1 && !sections[1].empty();
    const std::string_view section = own_negative ? sections[1] : sections[0];
    if (WriteSection(pattern, section, std::fabs(value), negative && !own_negative, true, settings, out)) return out;
  }
  // Zero, or a value that rounds to zero: the zero section, else the first without a sign.
  const bool has_zero_section = sections.size() > 2 && !sections[2].empty();
  WriteSection(pattern, has_zero_section ? sections[2] : sections[0], 0, false, false, settings, out);
  return out;
}

std::string FormatFloat(double value, std::string_view pattern) {
  return FormatFloat(value, pattern, FormatSettings());
}

}  // namespace qv
