#pragma once
// Calls onto the main thread. Objects of single- and apartment-threaded classes live on the
// program's main thread (the thread of the Qt application object) and are called only there.
// Another thread reaches them through RunOnMainThread / CallOnMainThread, or through a proxy
// made by MakeMainThreadDispatch: the call is posted through the main thread's event loop and
// the caller blocks until it is done, getting the result or the exception back. On the main
// thread the call runs at once.
//
// While the main thread itself waits (for a worker, for another process's answer) it must wait
// through TMainThreadWait or RunServingCalls, which keep serving these calls in a nested event
// loop; a main thread blocked any other way would deadlock with a worker calling it.
//
// Once the main event loop has ended (or when there is no application object) nothing is run:
// the call fails at once with RPC_E_DISCONNECTED (CO_E_NOTINITIALIZED without an application),
// and calls still queued are dropped with the same failure, so no caller waits for ever.

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/main_thread_port.h"

namespace qv {

// True on the main thread.
inline bool IsMainThread() noexcept { return main_thread_port::IsMainThread(); }

// The failure for a call the main thread cannot run, with this thread's error info set.
HRESULT MainThreadUnavailable(main_thread_port::TDelivery delivery);

// Runs f() on the main thread and answers its result; an exception f raises is raised again
// in the caller. Raises EOleSysError (RPC_E_DISCONNECTED / CO_E_NOTINITIALIZED) when the main
// thread no longer runs calls.
template <class F>
std::invoke_result_t<F&> RunOnMainThread(F&& f) {
  using R = std::invoke_result_t<F&>;
  struct TCallOf final : main_thread_port::TCall {
    explicit TCallOf(F& fn) : fn(fn) {}
    void Run() noexcept override {
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
        } else {
          result.emplace(fn());
        }
      } catch (...) {
        error = std::current_exception();
      }
    }
    F& fn;
    std::optional<std::conditional_t<std::is_void_v<R>, int, R>> result;
    std::exception_ptr error;
  };
  TCallOf call(f);
  const auto delivery = main_thread_port::RunOnMain(call);
  if (delivery != main_thread_port::TDelivery::kRan) OleCheck(MainThreadUnavailable(delivery));
  if (call.error) std::rethrow_exception(call.error);
  if constexpr (!std::is_void_v<R>) return std::move(*call.result);
}

// The HRESULT form for interface calls: runs f() (answering HRESULT) on the main thread and
// moves the error info it left there to the caller's thread. An exception f raises becomes
// its HRESULT through HandleSafeCallException.
template <class F>
HRESULT CallOnMainThread(F&& f) noexcept {
  struct TCallOf final : main_thread_port::TCall {
    explicit TCallOf(F& fn) : fn(fn) {}
    void Run() noexcept override {
      try {
        hr = fn();
      } catch (...) {
        hr = HandleSafeCallException("main thread call");
      }
      if (FAILED(hr)) GetErrorInfo(0, error_info.Put());
    }
    F& fn;
    HRESULT hr = S_OK;
    ComPtr<IErrorInfo> error_info;
  };
  TCallOf call(f);
  const auto delivery = main_thread_port::RunOnMain(call);
  if (delivery != main_thread_port::TDelivery::kRan) return MainThreadUnavailable(delivery);
  if (FAILED(call.hr)) SetErrorInfo(0, call.error_info.Get());
  return call.hr;
}

// A wait of the main thread that keeps serving calls: Wait returns once Finish was called
// (from any thread). On the main thread Wait runs a nested event loop, without user input
// events when asked; on other threads it simply blocks.
class TMainThreadWait {
public:
  void Finish() noexcept { main_thread_port::Wake(done_); }
  void Wait(bool exclude_user_input = false) { main_thread_port::WaitServing(done_, exclude_user_input); }
  bool Finished() const noexcept { return done_.load(std::memory_order_acquire); }

private:
  std::atomic<bool> done_{false};
};

// Runs `work` on a new thread and waits for it through TMainThreadWait, so that the work may
// call main-thread objects; an exception of the work is raised again here.
void RunServingCalls(const std::function<void()>& work, bool exclude_user_input = false);

// A proxy that makes `target`, an object of the main thread, callable from any thread: every
// IDispatch call runs on the main thread, objects it answers (in the result or a by-reference
// Variant) come back as such proxies too, and the target is released on the main thread. The
// proxy answers IUnknown, IDispatch and the dual interfaces of the target that have a registered
// forwarder (dual_forwarder.h), whose vtable calls go through the proxy's Invoke. Null for a
// null target.
ComPtr<IDispatch> MakeMainThreadDispatch(IDispatch* target);

}  // namespace qv
