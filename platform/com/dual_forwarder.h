#pragma once
// Forwarders of dual interfaces: an object that implements the vtable of a dual interface by
// calling IDispatch::Invoke of another object with each member's dispid. The type library
// generator (tools/qvtypelib.py) writes one for every dual interface of a description and
// registers it by IID while its module is loaded; a proxy that reaches its object only through
// IDispatch (MakeMainThreadDispatch, the proxies of other processes' objects) answers
// QueryInterface for a registered IID with a forwarder over itself.
//
// A forwarder answers its interface and the interfaces that interface derives from, except
// IUnknown and IDispatch, itself; every other IID, IUnknown included, is asked of the object it
// forwards to, so the identity stays the proxy's. A failure Invoke reports through EXCEPINFO
// becomes the member's HRESULT with the description and source in the caller's error info.

#include <atomic>
#include <type_traits>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

// Makes a forwarder of the registered interface over `target`, answering it in *object.
using TDualForwarderFactory = HRESULT (*)(IDispatch* target, void** object);

// Registers a forwarder for `iid`: the newest registration wins. Done by the generated code.
void RegisterDualForwarder(REFIID iid, TDualForwarderFactory factory);
void UnregisterDualForwarder(REFIID iid, TDualForwarderFactory factory);

struct TDualForwarderRegistration {
  TDualForwarderRegistration(REFIID iid, TDualForwarderFactory factory) : iid_(iid), factory_(factory) {
    RegisterDualForwarder(iid_, factory_);
  }
  ~TDualForwarderRegistration() { UnregisterDualForwarder(iid_, factory_); }
  TDualForwarderRegistration(const TDualForwarderRegistration&) = delete;
  TDualForwarderRegistration& operator=(const TDualForwarderRegistration&) = delete;

private:
  GUID iid_;
  TDualForwarderFactory factory_;
};

// Whether a forwarder is registered for `iid`.
bool HasDualForwarder(REFIID iid);
// A forwarder of `iid` over `target` in *object; E_NOINTERFACE when none is registered.
HRESULT CreateDualForwarder(REFIID iid, IDispatch* target, void** object);

namespace dual_forwarder {

// Calls member `id` of `target` with `flags` (DISPATCH_METHOD, a property get, put or put by
// reference). `args` are the `count` arguments in declaration order, out arguments as
// references to Variants; the value of a property put is the last. Turns DISP_E_EXCEPTION into
// the failure EXCEPINFO names, with error info set; `member` names the member for the source
// when EXCEPINFO gives none.
HRESULT Invoke(IDispatch* target, DISPID id, WORD flags, Variant* args, UINT count, Variant* result,
               const char* member);
// `value` converted to `vt` in `dest` (DISP_E_TYPEMISMATCH when it cannot be).
HRESULT Coerce(const Variant& value, VARTYPE vt, Variant& dest);
// The interface `iid` of the object `value` holds, with a reference, in *object (null for an
// empty value or a null object; DISP_E_TYPEMISMATCH for a value that is no object or lacks it).
HRESULT TakeInterface(const Variant& value, REFIID iid, void** object);

}  // namespace dual_forwarder

// The base of a generated forwarder of dual interface I.
template <class I>
class TDualForwarder : public I {
public:
  explicit TDualForwarder(IDispatch* target) : target_(target) {}
  TDualForwarder(const TDualForwarder&) = delete;
  TDualForwarder& operator=(const TDualForwarder&) = delete;
  virtual ~TDualForwarder() = default;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (Answers<I>(iid)) {
      AddRef();
      *object = static_cast<I*>(this);
      return S_OK;
    }
    return target_->QueryInterface(iid, object);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return target_->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return target_->GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override {
    return target_->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override {
    return target_->Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  }

protected:
  IDispatch* Target() const noexcept { return target_.Get(); }

private:
  template <class J>
  static bool Answers(REFIID iid) {
    if constexpr (std::is_same_v<J, IDispatch> || std::is_same_v<J, IUnknown>) {
      return false;
    } else {
      return iid == J::kIID || Answers<typename J::Inherited>(iid);
    }
  }

  ComPtr<IDispatch> target_;
  std::atomic<ULONG> refs_{0};
};

}  // namespace qv
