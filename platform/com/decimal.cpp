#include "platform/com/decimal.h"

#include <string>

#include "platform/com/decimal_math.h"

namespace qv {

namespace decimal_math {

namespace {
using u128 = unsigned __int128;
}

U256 U256::FromU128(u128 v) {
  U256 r;
  r.w[0] = static_cast<std::uint64_t>(v);
  r.w[1] = static_cast<std::uint64_t>(v >> 64);
  return r;
}

bool U256::IsZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }

bool U256::FitsU96() const { return w[3] == 0 && w[2] == 0 && (w[1] >> 32) == 0; }

u128 U256::Low128() const { return (static_cast<u128>(w[1]) << 64) | w[0]; }

bool U256::MulSmall(std::uint64_t m) {
  u128 carry = 0;
  for (auto& limb : w) {
    const u128 p = static_cast<u128>(limb) * m + carry;
    limb = static_cast<std::uint64_t>(p);
    carry = p >> 64;
  }
  return carry == 0;
}

std::uint32_t U256::DivSmall(std::uint32_t d) {
  u128 rem = 0;
  for (int i = 3; i >= 0; --i) {
    const u128 cur = (rem << 64) | w[i];
    w[i] = static_cast<std::uint64_t>(cur / d);
    rem = cur % d;
  }
  return static_cast<std::uint32_t>(rem);
}

int Compare(const U256& a, const U256& b) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

bool Add(U256& a, const U256& b) {
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
    a.w[i] = static_cast<std::uint64_t>(s);
    carry = s >> 64;
  }
  return carry == 0;
}

void Sub(U256& a, const U256& b) {
  std::uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 bi = static_cast<u128>(b.w[i]) + borrow;
    borrow = static_cast<u128>(a.w[i]) < bi ? 1 : 0;
    a.w[i] = static_cast<std::uint64_t>(static_cast<u128>(a.w[i]) - bi);
  }
}

U256 Mul(u128 a, u128 b) {
  const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
  const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
  U256 r = U256::FromU128(static_cast<u128>(a0) * b0);
  U256 mid = U256::FromU128(static_cast<u128>(a0) * b1);
  U256 mid2 = U256::FromU128(static_cast<u128>(a1) * b0);
  // shift the middle products up by 64 bits
  for (U256* m : {&mid, &mid2}) {
    m->w[3] = m->w[2];
    m->w[2] = m->w[1];
    m->w[1] = m->w[0];
    m->w[0] = 0;
    Add(r, *m);
  }
  U256 high = U256::FromU128(static_cast<u128>(a1) * b1);
  high.w[3] = high.w[1];
  high.w[2] = high.w[0];
  high.w[1] = 0;
  high.w[0] = 0;
  Add(r, high);
  return r;
}

U256 Div(const U256& a, const U256& b, U256& remainder) {
  U256 q;
  remainder = U256{};
  for (int bit = 255; bit >= 0; --bit) {
    // remainder = remainder * 2 + bit of a
    for (int i = 3; i > 0; --i) remainder.w[i] = (remainder.w[i] << 1) | (remainder.w[i - 1] >> 63);
    remainder.w[0] = (remainder.w[0] << 1) | ((a.w[bit / 64] >> (bit % 64)) & 1);
    if (Compare(remainder, b) >= 0) {
      Sub(remainder, b);
      q.w[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
  return q;
}

HRESULT Reduce(bool negative, U256 m, int scale, bool sticky, Decimal& result) {
  // Drop digits while the scale is too large or the mantissa too wide, rounding half to even.
  int round_digit = 0;
  bool dropped = false;
  while (scale > Decimal::kMaxScale || (!m.FitsU96() && scale > 0)) {
    if (dropped && round_digit != 0) sticky = true;
    round_digit = static_cast<int>(m.DivSmall(10));
    dropped = true;
    --scale;
  }
  if (dropped) {
    const bool odd = (m.w[0] & 1) != 0;
    if (round_digit > 5 || (round_digit == 5 && (sticky || odd))) {
      Add(m, U256::FromU128(1));
      if (!m.FitsU96()) {
        // Rounding up carried past 96 bits: one digit more goes (a second rounding, in the
        // one case of a mantissa of 2^96 - 1).
        if (scale == 0) return DISP_E_OVERFLOW;
        const int r = static_cast<int>(m.DivSmall(10));
        if (r >= 5) Add(m, U256::FromU128(1));
        --scale;
      }
    }
  }
  if (!m.FitsU96()) return DISP_E_OVERFLOW;
  while (scale < 0) {
    if (!m.MulSmall(10) || !m.FitsU96()) return DISP_E_OVERFLOW;
    ++scale;
  }
  const u128 v = m.Low128();
  result = Decimal{};
  result.scale = static_cast<std::uint8_t>(scale);
  result.sign = negative && v != 0 ? Decimal::kNegative : 0;
  result.Hi32 = static_cast<std::uint32_t>(v >> 64);
  result.Lo64 = static_cast<std::uint64_t>(v);
  return S_OK;
}

u128 Mantissa(const Decimal& d) { return (static_cast<u128>(d.Hi32) << 64) | d.Lo64; }

HRESULT FromDigits(const number_text::DecimalDigits& digits, Decimal& result) {
  // Very long digit strings are first cut to 60 digits; what is cut only decides the rounding.
  std::string d = digits.digits;
  int exponent = digits.exponent;
  bool sticky = false;
  if (d.size() > 60) {
    sticky = d.find_first_not_of('0', 60) != std::string::npos;
    exponent += static_cast<int>(d.size() - 60);
    d.resize(60);
  }
  if (d.empty()) {
    result = Decimal{};
    return S_OK;
  }
  if (static_cast<long>(d.size()) + exponent > 29) return DISP_E_OVERFLOW;
  U256 m;
  for (char c : d) {
    m.MulSmall(10);
    Add(m, U256::FromU128(static_cast<unsigned>(c - '0')));
  }
  int scale = -exponent;
  if (scale < -29) return DISP_E_OVERFLOW;
  if (scale > static_cast<int>(d.size()) + Decimal::kMaxScale + 1) {
    // Below half of the smallest step: zero.
    result = Decimal{};
    return S_OK;
  }
  return Reduce(digits.negative, m, scale, sticky, result);
}

HRESULT ToScaled(const Decimal& value, int scale, __int128& result) {
  if (value.scale > Decimal::kMaxScale) return E_INVALIDARG;
  u128 m = Mantissa(value);
  int s = value.scale;
  bool sticky = false;
  int round_digit = 0;
  bool dropped = false;
  while (s > scale) {
    if (dropped && round_digit != 0) sticky = true;
    round_digit = static_cast<int>(m % 10);
    m /= 10;
    dropped = true;
    --s;
  }
  if (dropped && (round_digit > 5 || (round_digit == 5 && (sticky || (m & 1) != 0)))) ++m;
  while (s < scale) {
    if (m > (static_cast<u128>(1) << 120)) return DISP_E_OVERFLOW;
    m *= 10;
    ++s;
  }
  if (m > (static_cast<u128>(1) << 100)) return DISP_E_OVERFLOW;
  result = value.IsNegative() ? -static_cast<__int128>(m) : static_cast<__int128>(m);
  return S_OK;
}

}  // namespace decimal_math

using namespace decimal_math;

namespace {

// Both mantissas at the larger of the two scales (exact: 10^28 * 2^96 fits 256 bits).
void Align(const Decimal& a, const Decimal& b, U256& ma, U256& mb, int& scale) {
  scale = a.scale > b.scale ? a.scale : b.scale;
  ma = U256::FromU128(Mantissa(a));
  mb = U256::FromU128(Mantissa(b));
  for (int i = a.scale; i < scale; ++i) ma.MulSmall(10);
  for (int i = b.scale; i < scale; ++i) mb.MulSmall(10);
}

HRESULT AddSigned(const Decimal& a, bool a_negative, const Decimal& b, bool b_negative, Decimal& result) {
  if (a.scale > Decimal::kMaxScale || b.scale > Decimal::kMaxScale) return E_INVALIDARG;
  U256 ma, mb;
  int scale = 0;
  Align(a, b, ma, mb, scale);
  if (a_negative == b_negative) {
    Add(ma, mb);
    return Reduce(a_negative, ma, scale, false, result);
  }
  if (Compare(ma, mb) >= 0) {
    Sub(ma, mb);
    return Reduce(a_negative, ma, scale, false, result);
  }
  Sub(mb, ma);
  return Reduce(b_negative, mb, scale, false, result);
}

}  // namespace

HRESULT VarDecAdd(const Decimal& left, const Decimal& right, Decimal& result) {
  return AddSigned(left, left.IsNegative(), right, right.IsNegative(), result);
}

HRESULT VarDecSub(const Decimal& left, const Decimal& right, Decimal& result) {
  return AddSigned(left, left.IsNegative(), right, !right.IsNegative(), result);
}

HRESULT VarDecMul(const Decimal& left, const Decimal& right, Decimal& result) {
  if (left.scale > Decimal::kMaxScale || right.scale > Decimal::kMaxScale) return E_INVALIDARG;
  const U256 m = Mul(Mantissa(left), Mantissa(right));
  return Reduce(left.IsNegative() != right.IsNegative(), m, left.scale + right.scale, false, result);
}

HRESULT VarDecDiv(const Decimal& left, const Decimal& right, Decimal& result) {
  if (left.scale > Decimal::kMaxScale || right.scale > Decimal::kMaxScale) return E_INVALIDARG;
  if (right.IsZero()) return DISP_E_DIVBYZERO;
  // Scale the dividend up so that the quotient carries one digit more than 28 decimal places
  // where it can; Reduce rounds that digit away.
  int k = Decimal::kMaxScale + 1 - left.scale + right.scale;
  if (k > 48) k = 48;
  U256 dividend = U256::FromU128(Mantissa(left));
  for (int i = 0; i < k; ++i) dividend.MulSmall(10);
  U256 remainder;
  U256 q = Div(dividend, U256::FromU128(Mantissa(right)), remainder);
  int scale = left.scale - right.scale + k;
  // Exact quotients lose their trailing zeros (1 / 4 is 0.25).
  if (remainder.IsZero()) {
    while (scale > 0) {
      U256 t = q;
      if (t.DivSmall(10) != 0) break;
      q = t;
      --scale;
    }
  }
  return Reduce(left.IsNegative() != right.IsNegative(), q, scale, !remainder.IsZero(), result);
}

HRESULT VarDecNeg(const Decimal& value, Decimal& result) {
  result = value;
  result.sign ^= Decimal::kNegative;
  return S_OK;
}

HRESULT VarDecCmp(const Decimal& left, const Decimal& right) {
  if (left.scale > Decimal::kMaxScale || right.scale > Decimal::kMaxScale) return E_INVALIDARG;
  U256 ma, mb;
  int scale = 0;
  Align(left, right, ma, mb, scale);
  const bool lz = ma.IsZero(), rz = mb.IsZero();
  const bool ln = left.IsNegative() && !lz, rn = right.IsNegative() && !rz;
  if (ln != rn) return ln ? VARCMP_LT : VARCMP_GT;
  int c = Compare(ma, mb);
  if (ln) c = -c;
  return c < 0 ? VARCMP_LT : c == 0 ? VARCMP_EQ : VARCMP_GT;
}

}  // namespace qv
