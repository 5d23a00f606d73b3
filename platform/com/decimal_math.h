#pragma once
// Internal to the value units: the 256-bit arithmetic under Decimal and the rounding of wide
// intermediate results into a Decimal.

#include <cstdint>

#include "platform/com/decimal.h"
#include "platform/com/number_text.h"

namespace qv::decimal_math {

struct U256 {
  std::uint64_t w[4] = {0, 0, 0, 0};  // least significant first

  static U256 FromU128(unsigned __int128 v);
  bool IsZero() const;
  bool FitsU96() const;
  unsigned __int128 Low128() const;
  // Multiplies in place; false on overflow past 256 bits.
  bool MulSmall(std::uint64_t m);
  // Divides in place and answers the remainder.
  std::uint32_t DivSmall(std::uint32_t d);
};

int Compare(const U256& a, const U256& b);
bool Add(U256& a, const U256& b);
void Sub(U256& a, const U256& b);  // a >= b
U256 Mul(unsigned __int128 a, unsigned __int128 b);
U256 Div(const U256& a, const U256& b, U256& remainder);

// The Decimal (-1)^negative * m / 10^scale, dropping digits (half to even; `sticky` tells that
// nonzero digits were already lost below m) until it fits 96 bits and scale 28.
HRESULT Reduce(bool negative, U256 m, int scale, bool sticky, Decimal& result);
unsigned __int128 Mantissa(const Decimal& d);
// The Decimal of a digit string, rounded half to even where it has too many digits.
HRESULT FromDigits(const number_text::DecimalDigits& digits, Decimal& result);
// The Decimal rounded half to even to `scale` decimal places, as a signed integer;
// DISP_E_OVERFLOW when that exceeds 100 bits.
HRESULT ToScaled(const Decimal& value, int scale, __int128& result);

}  // namespace qv::decimal_math
