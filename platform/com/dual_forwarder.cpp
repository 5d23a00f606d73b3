#include "platform/com/dual_forwarder.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/com_runtime.h"
#include "platform/com/error_info.h"
#include "platform/com/variant_convert.h"

namespace qv {

void RegisterDualForwarder(REFIID iid, TDualForwarderFactory factory) { com_runtime::AddDualForwarder(iid, factory); }

void UnregisterDualForwarder(REFIID iid, TDualForwarderFactory factory) {
  com_runtime::RemoveDualForwarder(iid, factory);
}

bool HasDualForwarder(REFIID iid) { return com_runtime::FindDualForwarder(iid) != nullptr; }

HRESULT CreateDualForwarder(REFIID iid, IDispatch* target, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!target) return E_INVALIDARG;
  const TDualForwarderFactory factory = com_runtime::FindDualForwarder(iid);
  if (!factory) return E_NOINTERFACE;
  return factory(target, object);
}

namespace dual_forwarder {

HRESULT Invoke(IDispatch* target, DISPID id, WORD flags, Variant* args, UINT count, Variant* result,
               const char* member) {
  // Invoke takes the arguments last first.
  std::vector<Variant> reversed(args, args + count);
  std::reverse(reversed.begin(), reversed.end());
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  params.rgvarg = reversed.data();
  params.cArgs = count;
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && count > 0) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep;
  UINT arg_err = 0;
  const HRESULT hr = target->Invoke(id, GUID_NULL, 0, flags, &params, result, &excep, &arg_err);
  if (hr != DISP_E_EXCEPTION) return hr;
  if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
  // A member's own code of wCode has no HRESULT of its own: it is reported as a plain failure.
  const HRESULT failure = FAILED(excep.scode) ? static_cast<HRESULT>(excep.scode) : E_FAIL;
  const std::string source =
      excep.bstrSource.view().empty() ? std::string(member) : std::string(excep.bstrSource.view());
  return SetComError(failure, source, excep.bstrDescription.view());
}

HRESULT Coerce(const Variant& value, VARTYPE vt, Variant& dest) {
  const Variant& v = value.Deref();
  if (v.vt() == vt) {
    dest = v;
    return S_OK;
  }
  return FAILED(VariantChangeType(dest, v, 0, vt)) ? DISP_E_TYPEMISMATCH : S_OK;
}

HRESULT TakeInterface(const Variant& value, REFIID iid, void** object) {
  *object = nullptr;
  const Variant& v = value.Deref();
  if (v.IsEmpty() || v.IsNull()) return S_OK;
  if (v.vt() != VT_UNKNOWN && v.vt() != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  IUnknown* held = v.punkVal();
  if (!held) return S_OK;
  return FAILED(held->QueryInterface(iid, object)) ? DISP_E_TYPEMISMATCH : S_OK;
}

}  // namespace dual_forwarder
}  // namespace qv
