// A small in-process server for the object layer's tests: one class reached through IDispatch.

#include "platform/com/com_server.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/text.h"
#include "tests/platform/com/test_server/test_server_ids.h"

namespace qv::test_server {
namespace {

constexpr const char* kSource = "QvTest.Calculator";

class TCalculator : public TComObject<IDispatch, ISupportErrorInfo> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    static const struct {
      const char* name;
      DISPID id;
    } kMembers[] = {
        {"Subtract", kDispSubtract}, {"Total", kDispTotal}, {"Divide", kDispDivide}, {"Refuse", kDispRefuse}};
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      if (i == 0)
        for (const auto& member : kMembers)
          if (SameText(names[0], member.name)) ids[0] = member.id;
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                 UINT* arg_err) override {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_POINTER;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    switch (id) {
      case kDispSubtract:
      case kDispDivide: {
        if (put || params->cNamedArgs != 0) return SetComError(DISP_E_NONAMEDARGS, kSource, "No named arguments");
        if (params->cArgs != 2) return SetComError(DISP_E_BADPARAMCOUNT, kSource, "Two arguments are expected");
        double a = 0, b = 0;
        // Arguments come last first: rgvarg[1] is a, rgvarg[0] is b.
        if (HRESULT hr = Number(params->rgvarg[1], a); FAILED(hr)) return ArgError(hr, 1, arg_err);
        if (HRESULT hr = Number(params->rgvarg[0], b); FAILED(hr)) return ArgError(hr, 0, arg_err);
        if (id == kDispDivide && b == 0) {
          if (excep_info) {
            *excep_info = EXCEPINFO{};
            excep_info->bstrSource = kSource;
            excep_info->bstrDescription = "Division by zero";
            excep_info->scode = DISP_E_DIVBYZERO;
          }
          return DISP_E_EXCEPTION;
        }
        if (result) *result = id == kDispSubtract ? a - b : a / b;
        return S_OK;
      }
      case kDispTotal:
        if (put) {
          if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return SetComError(DISP_E_PARAMNOTFOUND, kSource, "A property put names its value DISPID_PROPERTYPUT");
          if (params->cArgs != 1) return SetComError(DISP_E_BADPARAMCOUNT, kSource, "One value is expected");
          if (HRESULT hr = Number(params->rgvarg[0], total_); FAILED(hr)) return ArgError(hr, 0, arg_err);
          return S_OK;
        }
        if (params->cArgs != 0) return SetComError(DISP_E_BADPARAMCOUNT, kSource, "Total takes no argument");
        if (result) *result = total_;
        return S_OK;
      case kDispRefuse: return SetComError(E_FAIL, kSource, kRefusalText, IDispatch::kIID);
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IDispatch::kIID ? S_OK : S_FALSE; }

private:
  static HRESULT Number(const Variant& value, double& out) {
    Variant converted;
    const HRESULT hr = VariantChangeType(converted, value, 0, VT_R8);
    if (SUCCEEDED(hr)) out = converted.dblVal();
    return hr;
  }
  static HRESULT ArgError(HRESULT hr, UINT index, UINT* arg_err) {
    if (arg_err) *arg_err = index;
    return SetComError(hr, kSource, "Argument " + std::to_string(index) + " is not a number");
  }

  double total_ = 0;
};

TComFactoryRegistration calculator(TComObjectFactory::For<TCalculator>(kCalculatorClsid, kCalculatorProgID,
                                                                       "Object layer test calculator", tmApartment,
                                                                       kCalculatorIndependentProgID));

}  // namespace
}  // namespace qv::test_server

QV_COM_SERVER_EXPORTS()
