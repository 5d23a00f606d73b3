/*
 * Wraps one object so that a script can pass it around as a reference and assign through it.
 * MakeRefOf builds the wrapper from a value; reads by Invoke or Get_RefValue hand back the wrapped
 * object itself, and writes by Invoke or Set_RefValue go to that object's default member. The
 * wrapped pointer is not replaced after construction.
 */
#include "script/engine/qv_ref_of.h"

#include "platform/com/error_info.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"

namespace qv {

HRESULT TQvRefOf::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TQvRefOf::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TQvRefOf::GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  if (count == 0) return DISP_E_UNKNOWNNAME;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = SameText(names[i], "RefValue") ? DISPID_VALUE : DISPID_UNKNOWN;
    hr = ids[i] == DISPID_VALUE ? S_OK : DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TQvRefOf::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                         EXCEPINFO* excep_info, UINT*) {
  if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
    if (params == nullptr || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    // An exception must not leave a COM method, so a failed put becomes a result code with its
    // details in excep_info.
    try {
      Variant args[1] = {params->rgvarg[0]};
      InvokeByDispId(object_.Get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, args, nullptr);
      return S_OK;
    } catch (...) {
      return ExceptionToExcepInfo("RefOf", excep_info);
    }
  }
  if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
  if (result != nullptr) *result = Variant(object_.Get());
  return S_OK;
}

HRESULT TQvRefOf::Get_RefValue(Variant* result) {
  if (result == nullptr) return E_POINTER;
  *result = Variant(object_.Get());
  return S_OK;
}

HRESULT TQvRefOf::Set_RefValue(const Variant& value) {
  // The same put as in Invoke, but there is no EXCEPINFO here, so a failure is reported through
  // HandleSafeCallException.
  try {
    Variant args[1] = {value};
    InvokeByDispId(object_.Get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, args, nullptr);
    return S_OK;
  } catch (...) {
    return HandleSafeCallException("RefOf", IQvRefOf::kIID);
  }
}

Variant MakeRefOf(const Variant& value) {
  const Variant& v = value.Deref();
  // A null pointer, or an object held as VT_UNKNOWN, gives Empty, so the TQvRefOf made below
  // starts with a real object.
  if (v.vt() != VT_DISPATCH || v.pdispVal() == nullptr) return Variant();
  ComPtr<TQvRefOf> ref = MakeComObject<TQvRefOf>(v.pdispVal());
  return Variant(static_cast<IDispatch*>(static_cast<IQvRefOf*>(ref.Get())));
}

}  // namespace qv
