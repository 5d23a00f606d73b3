/*
 * Turns a C++ argument list into a COM Invoke and turns a failing HRESULT into a C++ exception.
 * The by-name form only looks up the dispatch id and then hands over to the by-id form, so
 * argument layout and error handling live in one place.
 */
#include "script/engine/ovra_host_call.h"

#include <algorithm>
#include <vector>

#include "platform/com/error_info.h"

namespace qv {

Variant OvraCallDispatch(IDispatch* object, DISPID id, WORD flags, std::initializer_list<Variant> args) {
  if (object == nullptr) throw EOleSysError("method of nil object", E_POINTER);
  std::vector<Variant> reversed(args.begin(), args.end());
  // Invoke expects the last argument first: {1, 2, v} is passed as v, 2, 1. For a put this brings
  // the assigned value to index 0, where the single named argument must stand.
  std::reverse(reversed.begin(), reversed.end());
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  Variant result;
  EXCEPINFO info;
  UINT arg_err = 0;
  const HRESULT hr = object->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, flags, &params, &result, &info, &arg_err);
  if (hr == DISP_E_EXCEPTION) {
    // A callee may postpone filling in its error details, so this must run before any field of
    // info is read.
    if (info.pfnDeferredFillIn != nullptr) info.pfnDeferredFillIn(&info);
    const HRESULT code = info.scode != 0 ? info.scode : hr;
    throw EOleException(std::string(info.bstrDescription.view()), code, std::string(info.bstrSource.view()),
                        std::string(info.bstrHelpFile.view()), info.dwHelpContext);
  }
  if (FAILED(hr)) throw EOleSysError(HResultText(hr), hr);
  return result;
}

Variant OvraCallByName(IDispatch* object, const std::string& name, WORD flags, std::initializer_list<Variant> args) {
  if (object == nullptr) throw EOleSysError("method of nil object", E_POINTER);
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_NEUTRAL, &id);
  if (FAILED(hr)) throw EOleSysError(HResultText(hr) + " (" + name + ")", hr);
  return OvraCallDispatch(object, id, flags, args);
}

}  // namespace qv
