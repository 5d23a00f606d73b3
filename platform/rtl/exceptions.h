#pragma once
// The exception classes of the class library. Every failure the system raises is one of
// these (or derives from one), carrying its fixed English message text.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// Base of every exception the system raises; what() and Message() are the same text.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

private:
  std::string message_;
};

#define QV_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {             \
  public:                                \
    using Base::Base;                    \
  }

// The silent exception: unwinds without being reported to the user.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
};

QV_DECLARE_EXCEPTION(EConvertError, Exception);
QV_DECLARE_EXCEPTION(EListError, Exception);
QV_DECLARE_EXCEPTION(EStringListError, EListError);
QV_DECLARE_EXCEPTION(EStreamError, Exception);
QV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
QV_DECLARE_EXCEPTION(EFCreateError, EStreamError);
QV_DECLARE_EXCEPTION(EReadError, EStreamError);
QV_DECLARE_EXCEPTION(EWriteError, EStreamError);
QV_DECLARE_EXCEPTION(EInvalidOperation, Exception);
QV_DECLARE_EXCEPTION(EInvalidArgument, Exception);
QV_DECLARE_EXCEPTION(EComponentError, Exception);
QV_DECLARE_EXCEPTION(ERegistryException, Exception);
QV_DECLARE_EXCEPTION(EOSError, Exception);

// Raised where an allocation cannot be served; the message is the class library's own.
class EOutOfMemory : public Exception {
public:
  EOutOfMemory() : Exception("Out of memory") {}
  using Exception::Exception;
};

// Runs `action` where a failure is expected and of no consequence, and drops whatever it
// raises: clean-up on a path that is failing already (whose own failure must stand), releases in
// destructors, best-effort steps whose absence the code copes with. `why` says why dropping the
// failure is right, for the reader; a failure that matters is handled where it happens instead.
// True when the action ran through.
template <class Action>
bool IgnoreFailure([[maybe_unused]] std::string_view why, Action&& action) noexcept {
  try {
    std::forward<Action>(action)();
    return true;
  } catch (...) {
    return false;
  }
}

// Raises EAbort: the way code leaves an operation without an error message.
[[noreturn]] void Abort();

// Raises EOSError with the text of the given errno value, prefixed by `context` when not empty.
[[noreturn]] void RaiseLastOSError(int error_number, const std::string& context = {});

}  // namespace qv
