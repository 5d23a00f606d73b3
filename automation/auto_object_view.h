#pragma once
// An automation object seen through one further interface. An object that answers several
// interfaces derives from a view once per interface; the view's IUnknown and IDispatch members
// (and, for the object model's interfaces, its IAutoObject members) are the object's own, so
// every view shares one count and one dispatch table.

#include <utility>

#include "automation/auto_object.h"
#include "platform/com/error_info.h"

namespace qv {

// Runs an interface member as a safe call: its exception becomes the call's failure (HRESULT
// and error info), named after `source` and interface `iid`.
template <class F>
HRESULT SafeCall(const char* source, REFIID iid, F&& member) {
  try {
    member();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(source, iid);
  }
}
// The same for a member that hands out an object (null for none).
template <class F>
HRESULT OutCall(const char* source, REFIID iid, IDispatch** value, F&& member) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return SafeCall(source, iid, [&] { *value = member().Detach(); });
}

// An Owner (a TQvAutoObject) seen through a further interface I derived from IDispatch. Safe
// and Out run an interface member as a safe call named after owner.MemberSource() and I.
template <class I, class Owner>
class TDispatchView : public I {
public:
  explicit TDispatchView(Owner& owner) : owner_(owner) {}

  HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.QueryInterface(iid, object); }
  ULONG AddRef() override { return owner_.AddRef(); }
  ULONG Release() override { return owner_.Release(); }
  HRESULT GetTypeInfoCount(UINT* count) override { return owner_.GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return owner_.GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override {
    return owner_.GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override {
    return owner_.Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  }

protected:
  ~TDispatchView() = default;

  Owner& ViewOwner() const { return owner_; }

  template <class F>
  HRESULT Safe(F&& member) {
    return SafeCall(owner_.MemberSource(), I::kIID, std::forward<F>(member));
  }
  // A member that hands out an object (null for none).
  template <class F>
  HRESULT Out(IDispatch** value, F&& member) {
    return OutCall(owner_.MemberSource(), I::kIID, value, std::forward<F>(member));
  }

private:
  Owner& owner_;
};

// A TQvAutoObject seen through a further dual interface I of the object model (derived from
// IAutoObject): its IUnknown, IDispatch and IAutoObject members are the object's own.
template <class I, class Owner = TQvAutoObject>
class TAutoObjectView : public TDispatchView<I, Owner> {
public:
  using TDispatchView<I, Owner>::TDispatchView;

  HRESULT get_ClassName(BStr* value) override { return Self().get_ClassName(value); }
  HRESULT get_Property(const BStr& name, Variant* value) override { return Self().get_Property(name, value); }
  HRESULT put_Property(const BStr& name, const Variant& value) override { return Self().put_Property(name, value); }
  HRESULT NewProperty(const BStr& name, const BStr& type_name, const Variant& x1, const Variant& x2, const Variant& y1,
                      const Variant& y2, const Variant& z1, const Variant& z2, IDispatch** symbol) override {
    return Self().NewProperty(name, type_name, x1, x2, y1, y2, z1, z2, symbol);
  }
  HRESULT DeleteProperty(const BStr& name) override { return Self().DeleteProperty(name); }
  HRESULT Describe(const Variant& stream) override { return Self().Describe(stream); }
  HRESULT get_PropertyExists(const BStr& name, VARIANT_BOOL* value) override {
    return Self().get_PropertyExists(name, value);
  }

protected:
  ~TAutoObjectView() = default;

private:
  TQvAutoObject& Self() const { return this->ViewOwner(); }
};

}  // namespace qv
