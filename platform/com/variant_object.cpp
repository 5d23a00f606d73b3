#include "platform/com/variant_object.h"

#include "platform/com/dispatch.h"

namespace qv {

HRESULT QueryDispatch(IUnknown* object, IDispatch*& result) {
  result = nullptr;
  if (object == nullptr) return S_OK;
  void* face = nullptr;
  const HRESULT hr = object->QueryInterface(IDispatch::kIID, &face);
  if (FAILED(hr) || face == nullptr) return E_NOINTERFACE;
  result = static_cast<IDispatch*>(face);
  return S_OK;
}

void ReleaseDispatch(IDispatch* object) {
  if (object) object->Release();
}

HRESULT ObjectDefaultValue(IUnknown* object, Variant& result) {
  IDispatch* dispatch = nullptr;
  if (object == nullptr || FAILED(QueryDispatch(object, dispatch)) || dispatch == nullptr) return DISP_E_TYPEMISMATCH;
  DISPPARAMS no_arguments;
  Variant value;
  const HRESULT hr =
      dispatch->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &no_arguments, &value, nullptr, nullptr);
  dispatch->Release();
  if (FAILED(hr)) return hr;
  result = std::move(value);
  return S_OK;
}

}  // namespace qv
