#pragma once
// IDispatch over an object's published members: names resolve to published properties
// (dispatch id 0x300000 + ordinal) and published methods and member properties (0x500000 +
// ordinal), in any letter case, as the object model numbers them. A member property is read
// with DISPATCH_PROPERTYGET and written with DISPATCH_PROPERTYPUT, its value named
// DISPID_PROPERTYPUT. Failures answer the DISP_E codes with error info; an exception of a
// member becomes DISP_E_EXCEPTION with EXCEPINFO.

#include <memory>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/reflect/published.h"

namespace qv {

constexpr DISPID kPublishedPropertyDispIdBase = 0x300000;
constexpr DISPID kPublishedMethodDispIdBase = 0x500000;

class TReflectedDispatch : public TComObject<IDispatch, ISupportErrorInfo> {
public:
  // Dispatches to `object`, which must outlive this dispatcher.
  explicit TReflectedDispatch(TReflected& object) : object_(&object) {}
  // Dispatches to an object it owns.
  explicit TReflectedDispatch(std::unique_ptr<TReflected> object) : owned_(std::move(object)), object_(owned_.get()) {}

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  TReflected& Object() const { return *object_; }

private:
  HRESULT InvokeProperty(const TPropInfo& prop, WORD flags, DISPPARAMS& params, Variant* result, EXCEPINFO* excep_info,
                         UINT* arg_err);
  HRESULT InvokeMethod(const TMethodInfo& method, WORD flags, DISPPARAMS& params, Variant* result,
                       EXCEPINFO* excep_info, UINT* arg_err);

  std::unique_ptr<TReflected> owned_;
  TReflected* object_;
};

}  // namespace qv
