#pragma once
// TAtExit: runs a function when its scope ends, however it ends (return or exception).

#include <utility>

namespace qv {

template <class F>
class TAtExit {
public:
  explicit TAtExit(F fn) : fn_(std::move(fn)) {}
  ~TAtExit() { fn_(); }
  TAtExit(const TAtExit&) = delete;
  TAtExit& operator=(const TAtExit&) = delete;

private:
  F fn_;
};

}  // namespace qv
