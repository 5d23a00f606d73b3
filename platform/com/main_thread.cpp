/*
 * Builds on the main thread port a proxy that lets any thread use an IDispatch object owned by the
 * main thread, and a helper that runs work on a second thread while the waiting one keeps serving
 * calls. The proxy sends its calls through CallOnMainThread, and Invoke wraps the objects it hands
 * back in further proxies before the caller sees them. QueryInterface also consults a
 * mutex-guarded table of forwarder makers, so a maker must be registered before its interface is
 * asked for.
 */
#include "platform/com/main_thread.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dual_forwarder.h"
#include "platform/com/main_thread_forwarders.h"
#include "platform/com/variant.h"

namespace qv {

// Every value other than kNoApplication is reported as disconnected, kRan included, so callers
// test for kRan first. It runs on the calling thread, which is where the error info has to be.
HRESULT MainThreadUnavailable(main_thread_port::TDelivery delivery) {
  if (delivery == main_thread_port::TDelivery::kNoApplication)
    return SetComError(CO_E_NOTINITIALIZED, "main thread call",
                       "There is no main thread to run the call: the program has no application object");
  return SetComError(RPC_E_DISCONNECTED, "main thread call",
                     "The main thread no longer runs calls: its event loop has ended");
}

void RunServingCalls(const std::function<void()>& work, bool exclude_user_input) {
  TMainThreadWait wait;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // An exception leaving a thread's function would terminate the program, so it is carried
      // over; Finish is then reached on both paths and the wait ends.
      error = std::current_exception();
    }
    wait.Finish();
  });
  wait.Wait(exclude_user_input);
  // Wait can return while the worker is still inside Finish, so the join keeps `wait` alive for it
  // and also makes reading `error` free of a race.
  worker.join();
  if (error) std::rethrow_exception(error);
}

namespace {

struct TForwarderMakers {
  std::mutex mutex;
  std::vector<std::pair<GUID, TMainThreadForwarderMaker>> makers;
};

TForwarderMakers& ForwarderMakers() {
  // Constructed on first use, so a registration made during static initialization finds the table
  // ready.
  static TForwarderMakers makers;
  return makers;
}

TMainThreadForwarderMaker ForwarderMakerOf(REFIID iid) {
  TForwarderMakers& all = ForwarderMakers();
  std::lock_guard lock(all.mutex);
  for (const auto& [registered, maker] : all.makers)
    if (registered == iid) return maker;
  return nullptr;
}

class TMainThreadDispatch final : public TComObject<IDispatch> {
public:
  explicit TMainThreadDispatch(IDispatch* target) : target_(target) {}
  TMainThreadDispatch(const TMainThreadDispatch&) = delete;
  TMainThreadDispatch& operator=(const TMainThreadDispatch&) = delete;
  ~TMainThreadDispatch() override {
    // When the main thread no longer runs calls the target is left alive rather than
    // released on a thread it does not belong to.
    struct TRelease final : main_thread_port::TCall {
      explicit TRelease(IDispatch* target) : target(target) {}
      void Run() noexcept override { target->Release(); }
      IDispatch* target;
    } release(target_.Detach());
    (void)main_thread_port::RunOnMain(release);
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    const HRESULT hr = TComObject<IDispatch>::QueryInterface(iid, object);
    if (hr != E_NOINTERFACE) return hr;
    if (const TMainThreadForwarderMaker maker = ForwarderMakerOf(iid)) {
      // An interface without type information: its own forwarder over the target's pointer.
      ComPtr<IUnknown> answer;
      const HRESULT asked = CallOnMainThread([&] { return target_->QueryInterface(iid, answer.PutVoid()); });
      if (FAILED(asked)) return asked;
      *object = maker(answer.Get());
      return *object ? S_OK : E_NOINTERFACE;
    }
    if (!HasDualForwarder(iid)) return hr;
    // A dual interface of the target: its vtable calls become calls of this proxy's Invoke.
    const HRESULT asked = CallOnMainThread([&] {
      // Serves only to learn whether the target has the interface; declared inside the call so
      // that its reference is dropped on the main thread.
      ComPtr<IUnknown> answer;
      return target_->QueryInterface(iid, answer.PutVoid());
    });
    if (FAILED(asked)) return asked;
    return CreateDualForwarder(iid, this, object);
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    return CallOnMainThread([&] { return target_->GetTypeInfoCount(count); });
  }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return CallOnMainThread([&] { return target_->GetTypeInfo(index, lcid, info); });
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override {
    return CallOnMainThread([&] { return target_->GetIDsOfNames(iid, names, count, lcid, ids); });
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override {
    return CallOnMainThread([&] {
      const HRESULT hr = target_->Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
      // Objects handed back are main-thread objects too: the caller gets proxies.
      bool handed_over = !result || WrapObject(*result);
      if (params) {
        for (UINT i = 0; i < params->cArgs; ++i) {
          Variant& arg = params->rgvarg[i];
          // WrapObject comes first in the && so that it still runs after an earlier failure: if
          // the first of two arguments cannot be proxied, the second is wrapped all the same.
          if (arg.vt() == (VT_BYREF | VT_VARIANT) && arg.pvarVal())
            handed_over = WrapObject(*arg.pvarVal()) && handed_over;
        }
      }
      // This replaces even a successful hr, so E_NOINTERFACE here does not mean the target was not
      // called.
      if (!handed_over)
        return SetComError(E_NOINTERFACE, "main thread call",
                           "The call answered an object without IDispatch, which cannot be used from another thread");
      return hr;
    });
  }

private:
  // Runs on the main thread. An object that cannot be proxied is cleared and answers false.
  static bool WrapObject(Variant& value) {
    if (!value.IsObject()) return true;
    ComPtr<IDispatch> dispatch;
    if (value.vt() == VT_DISPATCH) {
      dispatch = ComPtr<IDispatch>(value.pdispVal());
    } else if (IUnknown* unknown = value.punkVal()) {
      if (FAILED(unknown->QueryInterface(IDispatch::kIID, dispatch.PutVoid()))) dispatch = nullptr;
      if (!dispatch) {
        value = Variant();
        return false;
      }
    }
    if (!dispatch) return true;
    // The kind is kept so that a VT_UNKNOWN value stays VT_UNKNOWN although its proxy is an
    // IDispatch.
    const VARTYPE kind = value.vt();
    ComPtr<IDispatch> proxy = MakeMainThreadDispatch(dispatch.Get());
    value = kind == VT_DISPATCH ? Variant(proxy.Get()) : Variant(static_cast<IUnknown*>(proxy.Get()));
    return true;
  }

  ComPtr<IDispatch> target_;
};

}  // namespace

void RegisterMainThreadForwarder(REFIID iid, TMainThreadForwarderMaker maker) {
  TForwarderMakers& all = ForwarderMakers();
  std::lock_guard lock(all.mutex);
  // The lookup takes the first match, so the old entry must go: registering A, then B, leaves only
  // B.
  std::erase_if(all.makers, [&](const auto& entry) { return entry.first == iid; });
  if (maker) all.makers.emplace_back(iid, maker);
}

ComPtr<IDispatch> MakeMainThreadDispatch(IDispatch* target) {
  if (!target) return nullptr;
  return MakeComObject<TMainThreadDispatch>(target);
}

}  // namespace qv
