#pragma once
// The Integer path of the evaluator: the operators it computes over plain Integers itself, with
// the Variant library's results, shared by the tree walk's fast paths and the compiled form.

#include <cstdint>

#include "script/engine/node.h"
#include "script/engine/ovra_tokens.h"

namespace qv {

// Operators of the Integer path, dense so that their switch is one jump; 0 is "not yet
// classified" in the node.
enum TFastOperator : std::uint8_t {
  foUnknown = 0,
  foNone,
  foNegate,
  foAdd,
  foSubtract,
  foMultiply,
  foDiv,
  foMod,
  foEqual,
  foNotEqual,
  foLess,
  foLessEqual,
  foGreater,
  foGreaterEqual,
  // DIV and MOD by a constant power of two of at least 2 (the compiled form's steps only):
  // the same results by shifts and masks.
  foDivPowerOfTwo,
  foModPowerOfTwo,
};

// Whether DIV and MOD by `divisor` may take foDivPowerOfTwo and foModPowerOfTwo.
constexpr bool IsShiftDivisor(std::int32_t divisor) noexcept { return divisor >= 2 && (divisor & (divisor - 1)) == 0; }

// The Integer path's operator of an operation node; foNone for one it does not compute.
inline std::uint8_t ClassifyFastOperator(const TNode* node) noexcept {
  const TNode* l = node->Child(0);
  const TNode* r = node->Child(1);
  if (l == nullptr) return foNone;
  if (r == nullptr) return node->Token == '-' ? foNegate : foNone;
  switch (node->Token) {
    case '+': return foAdd;
    case '-': return foSubtract;
    case '*': return foMultiply;
    case tkDiv: return foDiv;
    case tkMod: return foMod;
    case tkEqual:
    case tkLike: return foEqual;
    case tkNotEqual: return foNotEqual;
    case tkLess: return foLess;
    case tkLessEqual: return foLessEqual;
    case tkGreater: return foGreater;
    case tkGreaterEqual: return foGreaterEqual;
    default: return foNone;
  }
}

// `a op b` for a binary operator of the Integer path; false on overflow and for a divisor
// the Integer path leaves to the Variant library.
[[gnu::always_inline]] inline bool ApplyFastOperator(std::uint8_t op, std::int32_t a, std::int32_t b, bool& boolean,
                                                     std::int32_t& value) noexcept {
  std::int32_t n = 0;
  switch (op) {
    case foAdd:
      if (__builtin_add_overflow(a, b, &n)) return false;
      break;
    case foSubtract:
      if (__builtin_sub_overflow(a, b, &n)) return false;
      break;
    case foMultiply:
      if (__builtin_mul_overflow(a, b, &n)) return false;
      break;
    case foDiv:
      if (b == 0 || (b == -1 && a == INT32_MIN)) return false;
      n = a / b;
      break;
    case foMod:
      if (b == 0 || b == -1) return false;
      n = a % b;
      break;
    case foDivPowerOfTwo:
    case foModPowerOfTwo: {
      // Division truncates toward zero: a negative dividend is raised by b - 1 first.
      const std::int32_t bias = (a >> 31) & (b - 1);
      n = op == foDivPowerOfTwo ? (a + bias) >> __builtin_ctz(static_cast<unsigned>(b)) : a - ((a + bias) & -b);
      break;
    }
    case foEqual:
      boolean = true;
      value = a == b;
      return true;
    case foNotEqual:
      boolean = true;
      value = a != b;
      return true;
    case foLess:
      boolean = true;
      value = a < b;
      return true;
    case foLessEqual:
      boolean = true;
      value = a <= b;
      return true;
    case foGreater:
      boolean = true;
      value = a > b;
      return true;
    case foGreaterEqual:
      boolean = true;
      value = a >= b;
      return true;
    default: return false;
  }
  boolean = false;
  value = n;
  return true;
}

}  // namespace qv
