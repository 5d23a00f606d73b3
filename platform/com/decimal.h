#pragma once
// The automation Decimal: a 96-bit unsigned integer, a sign and a power-of-ten scale of 0 to 28
// (the value is (-1)^sign * Hi32:Lo64 / 10^scale), in the layout of the DECIMAL type.

#include <cstdint>

namespace qv {

struct Decimal {
  static constexpr std::uint8_t kNegative = 0x80;
  static constexpr std::uint8_t kMaxScale = 28;

  std::uint16_t wReserved = 0;
  std::uint8_t scale = 0;
  std::uint8_t sign = 0;
  std::uint32_t Hi32 = 0;
  std::uint64_t Lo64 = 0;

  bool IsNegative() const { return (sign & kNegative) != 0; }
  bool IsZero() const { return Hi32 == 0 && Lo64 == 0; }
};

using DECIMAL = Decimal;
constexpr std::uint8_t DECIMAL_NEG = Decimal::kNegative;

}  // namespace qv
