#pragma once
// Internal to the number texts (format.cpp, currency_text.cpp): a double as the decimal digits
// of its shortest form, and the one rounding rule every number text uses, half away from zero
// on those digits (so 2.675 to two places is 2.68, as the user wrote it).

#include <string>

namespace qv::float_digits {

// A non-negative number as 0.digits times 10^point; zero has no digits. The digits have no
// trailing zeros.
struct TDigits {
  std::string digits;
  int point = 0;
};

// The shortest digits that read back as `magnitude` (finite, not negative).
TDigits ShortestDigits(double magnitude);
// Keeps the first `keep` digits, rounding half away from zero; none left (keep below 1 and
// nothing to round up) means zero.
void RoundDigits(TDigits& number, int keep);
// Digit `index` (0 is the first), '0' outside the digits.
char DigitAt(const TDigits& number, int index);
// The integer digits ("0" when there are none), with `separator` between groups of three
// when it is not NUL.
std::string IntegerPart(const TDigits& number, char separator);
// `decimals` digits after the decimal point, zeros where the number has none.
std::string FractionPart(const TDigits& number, int decimals);

}  // namespace qv::float_digits
