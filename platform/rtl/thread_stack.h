#pragma once
// The machine stack of the calling thread, for the guards that stop deep recursion before the
// stack runs out.

#include <cstddef>
#include <cstdint>

namespace qv {

// The default stack size limit, and the budget of a main thread whose stack size limit is
// unlimited (`ulimit -s unlimited`): such a stack grows until it meets another mapping, so
// its reported size says nothing about what may be used.
constexpr std::size_t kUnlimitedStackBudget = std::size_t{8} << 20;

struct TThreadStack {
  std::uintptr_t Low = 0;   // the lowest usable address
  std::uintptr_t High = 0;  // one past the highest
};

// The usable stack of the calling thread; false when it cannot be told.
bool ThisThreadStack(TThreadStack& stack) noexcept;

}  // namespace qv
