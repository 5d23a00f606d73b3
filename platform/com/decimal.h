#pragma once
// The automation Decimal: a 96-bit unsigned integer, a sign and a power-of-ten scale of 0 to 28
// (the value is (-1)^sign * Hi32:Lo64 / 10^scale), in the layout of the DECIMAL type.
// Arithmetic is exact where the result fits and rounds halves to even where it does not.

#include <cstdint>

#include "platform/com/hresult.h"

namespace qv {

struct Decimal {
  static constexpr std::uint8_t kNegative = 0x80;
  static constexpr std::uint8_t kMaxScale = 28;

  std::uint16_t wReserved = 0;
  std::uint8_t scale = 0;
  std::uint8_t sign = 0;
  std::uint32_t Hi32 = 0;
  std::uint64_t Lo64 = 0;

  // A sign byte of 0 or kNegative and a scale of at most 28; every conversion refuses other
  // values with E_INVALIDARG.
  bool IsValid() const { return (sign == 0 || sign == kNegative) && scale <= kMaxScale; }
  bool IsNegative() const { return (sign & kNegative) != 0; }
  bool IsZero() const { return Hi32 == 0 && Lo64 == 0; }
};

using DECIMAL = Decimal;
constexpr std::uint8_t DECIMAL_NEG = Decimal::kNegative;

// Sum, difference, product and quotient; DISP_E_OVERFLOW when the result exceeds 96 bits at
// scale 0, DISP_E_DIVBYZERO for a zero divisor.
HRESULT VarDecAdd(const Decimal& left, const Decimal& right, Decimal& result);
HRESULT VarDecSub(const Decimal& left, const Decimal& right, Decimal& result);
HRESULT VarDecMul(const Decimal& left, const Decimal& right, Decimal& result);
HRESULT VarDecDiv(const Decimal& left, const Decimal& right, Decimal& result);
HRESULT VarDecNeg(const Decimal& value, Decimal& result);
// VARCMP_LT, VARCMP_EQ or VARCMP_GT (0, 1, 2); -0 equals 0.
HRESULT VarDecCmp(const Decimal& left, const Decimal& right);

}  // namespace qv
