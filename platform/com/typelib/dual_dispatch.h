#pragma once
// TDualDispatch<I, More...>: the base of an object that implements a dual interface I declared by a
// generated library header. It answers IDispatch through I's dispatch table and type
// information, so the object writes only the members of I (and of the other interfaces it lists):
//
//   class TCalculator : public qv::TDualDispatch<qvtest::ICalculator> {
//     qv::HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override { ... }
//   };

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/dispatch_table.h"

namespace qv {

template <class I, class... More>
class TDualDispatch : public TComObject<I, More...> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return TypeInfo().CopyTo(info);
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID, DISPID* ids) override {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const ComPtr<ITypeInfo>& info = TypeInfo();
    if (!info) return E_UNEXPECTED;
    return info->GetIDsOfNames(names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                 UINT* arg_err) override {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!TypeInfo()) return E_UNEXPECTED;
    return Plan().Invoke(static_cast<I*>(this), id, flags, params, result, excep_info, arg_err);
  }

protected:
  // The type information of I, looked up once per object class.
  static const ComPtr<ITypeInfo>& TypeInfo() {
    static const ComPtr<ITypeInfo> info = TDispatchTraits<I>::TypeInfo();
    return info;
  }
  // How I's members bind their arguments, worked out once per object class.
  static const TDispatchPlan& Plan() {
    static const TDispatchPlan plan(TypeInfo().Get(), TDispatchTraits<I>::Table());
    return plan;
  }
};

}  // namespace qv
