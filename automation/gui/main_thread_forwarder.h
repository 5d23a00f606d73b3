#pragma once
// TMainThreadForwarder<I>: the base of a forwarder of a vtable-only interface I (derived from
// IDispatch) that the report engine may call from its own threads. Every call runs on the main
// thread while the caller waits, its failure and error info come back to the caller, and the
// target is let go on the main thread. A derived forwarder writes each member of I as
// Forward([&](I& target) { return target.Member(...); }), a member answering an object with
// ForwardObject.

#include <atomic>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/main_thread.h"

namespace qv {

template <class I>
class TMainThreadForwarder : public I {
public:
  explicit TMainThreadForwarder(I* target) : target_(target) {}
  TMainThreadForwarder(const TMainThreadForwarder&) = delete;
  TMainThreadForwarder& operator=(const TMainThreadForwarder&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == I::kIID || iid == IDispatch::kIID || iid == IUnknown::kIID) {
      AddRef();
      *object = static_cast<I*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) {
      try {
        RunOnMainThread([this] { target_.Reset(); });
      } catch (...) {
        // The main thread no longer runs calls: the target goes with the process.
        static_cast<void>(target_.Detach());
      }
      delete this;
    }
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    return Forward([&](I& target) { return target.GetTypeInfoCount(count); });
  }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return Forward([&](I& target) { return target.GetTypeInfo(index, lcid, info); });
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override {
    return Forward([&](I& target) { return target.GetIDsOfNames(iid, names, count, lcid, ids); });
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override {
    return Forward([&](I& target) { return target.Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err); });
  }

protected:
  virtual ~TMainThreadForwarder() = default;

  template <class F>
  HRESULT Forward(F&& call) {
    return CallOnMainThread([&] { return call(*target_); });
  }

  // Forward for a member that answers an object: the object reaches the caller as a main-thread
  // proxy (which answers the report interfaces with their forwarders), never as the main
  // thread's own object; the target's reference is let go on the main thread.
  template <class F>
  HRESULT ForwardObject(IDispatch** value, F&& call) {
    return CallOnMainThread([&] {
      const HRESULT hr = call(*target_);
      if (SUCCEEDED(hr) && value && *value) {
        const ComPtr<IDispatch> own = ComPtr<IDispatch>::Adopt(*value);
        *value = MakeMainThreadDispatch(own.Get()).Detach();
      }
      return hr;
    });
  }

private:
  ComPtr<I> target_;
  std::atomic<ULONG> count_{0};
};

}  // namespace qv
