#pragma once
// A flag set for a scope: the guard sets it and gives it back the value it held when the
// scope ends, also on an exception.

namespace qv {

class TFlagScope {
public:
  TFlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~TFlagScope() { flag_ = saved_; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;
  // The value the flag held before the scope.
  bool Saved() const { return saved_; }

private:
  bool& flag_;
  bool saved_;
};

}  // namespace qv
