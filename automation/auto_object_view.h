#pragma once
// A TQvAutoObject seen through one further dual interface of the object model. An object that
// answers several interfaces derives from this view once per interface; the view's IUnknown,
// IDispatch and IAutoObject members are the object's own, so every view shares one count and
// one dispatch table.

#include "automation/auto_object.h"

namespace qv {

// A TQvAutoObject seen through a further dual interface I of the object model (derived from
// IAutoObject): its IUnknown, IDispatch and IAutoObject members are the object's own.
template <class I>
class TAutoObjectView : public I {
public:
  explicit TAutoObjectView(TQvAutoObject& owner) : owner_(owner) {}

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
  HRESULT get_ClassName(BStr* value) override { return owner_.get_ClassName(value); }
  HRESULT get_Property(const BStr& name, Variant* value) override { return owner_.get_Property(name, value); }
  HRESULT put_Property(const BStr& name, const Variant& value) override { return owner_.put_Property(name, value); }
  HRESULT NewProperty(const BStr& name, const BStr& type_name, const Variant& x1, const Variant& x2, const Variant& y1,
                      const Variant& y2, const Variant& z1, const Variant& z2, IDispatch** symbol) override {
    return owner_.NewProperty(name, type_name, x1, x2, y1, y2, z1, z2, symbol);
  }
  HRESULT DeleteProperty(const BStr& name) override { return owner_.DeleteProperty(name); }
  HRESULT Describe(const Variant& stream) override { return owner_.Describe(stream); }
  HRESULT get_PropertyExists(const BStr& name, VARIANT_BOOL* value) override {
    return owner_.get_PropertyExists(name, value);
  }

protected:
  ~TAutoObjectView() = default;

private:
  TQvAutoObject& owner_;
};

}  // namespace qv
