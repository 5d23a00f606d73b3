#pragma once
// TInstalledHook: a process-wide function that a higher layer installs for a lower one (the
// GUI's prompt for a library without a GUI, a test's clock). The lower layer keeps one as a
// function-local static, asks for it each time it needs it, and falls back to its own behaviour
// while none is installed. Safe to install and call from any thread; the hook itself runs
// outside the lock.

#include <mutex>
#include <utility>

namespace qv {

template <class Function>
class TInstalledHook {
public:
  // The installed function (empty when none is).
  Function Get() const {
    std::lock_guard lock(mutex_);
    return function_;
  }
  // Installs `function` (empty: none) and returns the one before.
  Function Set(Function function) {
    std::lock_guard lock(mutex_);
    std::swap(function_, function);
    return function;
  }

private:
  mutable std::mutex mutex_;
  Function function_;
};

}  // namespace qv
