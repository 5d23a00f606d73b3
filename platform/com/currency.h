#pragma once
// The automation Currency: a 64-bit integer holding the amount times 10,000, so that four
// decimal places are exact (the layout of the CY type).

#include <compare>
#include <cstdint>

namespace qv {

struct Currency {
  static constexpr std::int64_t kScale = 10000;

  // The amount times 10,000.
  std::int64_t int64 = 0;

  // The amount whose scaled value is `scaled` (FromScaled(25000) is 2.5).
  static constexpr Currency FromScaled(std::int64_t scaled) { return Currency{scaled}; }
  constexpr std::int64_t Scaled() const { return int64; }

  friend constexpr bool operator==(Currency a, Currency b) = default;
  friend constexpr auto operator<=>(Currency a, Currency b) = default;
};

using CY = Currency;

}  // namespace qv
