#include "script/engine/late_binding.h"

#include <algorithm>
#include <vector>

#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {

ComPtr<IDispatch> DispatchOf(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.vt() == VT_DISPATCH) return ComPtr<IDispatch>(v.pdispVal());
  if (v.vt() == VT_UNKNOWN && v.punkVal() != nullptr) {
    ComPtr<IDispatch> out;
    v.punkVal()->QueryInterface(IDispatch::kIID, out.PutVoid());
    return out;
  }
  return {};
}

bool AnswersInterface(const Variant& value, REFIID iid) {
  const Variant& v = value.Deref();
  if (!v.IsObject() || v.punkVal() == nullptr) return false;
  void* out = nullptr;
  if (FAILED(v.punkVal()->QueryInterface(iid, &out)) || out == nullptr) return false;
  static_cast<IUnknown*>(out)->Release();
  return true;
}

void DerefVariant(Variant& value) {
  while (value.IsByRef()) {
    Variant copy;
    if (value.vt() == (VT_BYREF | VT_VARIANT)) {
      copy = *value.pvarVal();
    } else {
      CheckVariantResult(VariantCopyInd(copy, value));
    }
    value = std::move(copy);
  }
}

namespace {

// The default property of a non-nil object: S_OK with the value, or the failure.
HRESULT ReadDefault(IDispatch* object, Variant& out, EXCEPINFO& info) {
  DISPPARAMS none;
  return object->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYGET, &none, &out, &info, nullptr);
}

}  // namespace

bool TryResolveDefaultProperty(Variant& value, bool raise_errors) {
  DerefVariant(value);
  if (!value.IsObject()) return false;
  ComPtr<IDispatch> object = DispatchOf(value);
  if (value.punkVal() == nullptr) RaiseDispatchError(nullptr, "dispatching nil object.", "<value>", false);
  if (!object) return false;
  Variant out;
  EXCEPINFO info;
  HRESULT hr;
  try {
    hr = ReadDefault(object.Get(), out, info);
  } catch (...) {
    if (raise_errors) throw;
    return false;
  }
  if (FAILED(hr)) {
    if (raise_errors && hr != DISP_E_MEMBERNOTFOUND) CheckInvokeResult(hr, info);
    return false;
  }
  value = std::move(out);
  return true;
}

void CountDefaultPropertyStep(int& steps) {
  if (++steps > MAX_DEFAULT_PROPERTY_STEPS)
    throw Exception("Default properties lead from object to object without end.");
}

void ResolveDefaultProperty(Variant& value, bool allow_nil) {
  DerefVariant(value);
  int steps = 0;
  while (value.IsObject()) {
    CountDefaultPropertyStep(steps);
    if (value.punkVal() == nullptr) {
      if (!allow_nil) RaiseDispatchError(nullptr, "dispatching nil object.", "<value>", false);
      value = Variant::Null();
      return;
    }
    ComPtr<IDispatch> object = DispatchOf(value);
    if (!object) return;
    Variant out;
    EXCEPINFO info;
    if (FAILED(ReadDefault(object.Get(), out, info))) return;
    DerefVariant(out);
    value = std::move(out);
  }
}

std::string DispatchDescription(IDispatch* object) {
  if (object == nullptr) return "<nil>";
  ComPtr<ISymbol> symbol;
  if (SUCCEEDED(object->QueryInterface(ISymbol::kIID, symbol.PutVoid())) && symbol) {
    std::string name;
    symbol->Get_SymName(&name);
    return "Symbol(" + name + ")";
  }
  ComPtr<IQvRefOf> ref;
  if (SUCCEEDED(object->QueryInterface(IQvRefOf::kIID, ref.PutVoid())) && ref) return "RefOf()";
  DISPID id = DISPID_UNKNOWN;
  if (GetDispIdOfName(object, "ClassName", id)) {
    Variant name;
    EXCEPINFO info;
    DISPPARAMS none;
    if (SUCCEEDED(object->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYGET, &none, &name, &info, nullptr))) {
      try {
        return name.Deref().ToString();
      } catch (const Exception&) {}
    }
  }
  return "IDispatch(" + std::to_string(reinterpret_cast<std::uintptr_t>(object)) + ")";
}

void RaiseDispatchError(IDispatch* object, std::string_view message, std::string_view member, bool is_put) {
  std::string text(message);
  text += "\r\n  occurred in method call '";
  text += is_put ? "<set value of>" : "<method/get value of>";
  text += DispatchDescription(object);
  text += ".";
  text += member;
  text += "'.";
  throw EOleException(std::move(text), DISP_E_EXCEPTION, "method execution");
}

bool GetDispIdOfName(IDispatch* object, const std::string& name, DISPID& id) {
  id = DISPID_UNKNOWN;
  if (SUCCEEDED(object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_NEUTRAL, &id))) return true;
  // Objects of case-sensitive languages are asked again without regard to case: script
  // names reach the resolver in lower case.
  ComPtr<IDispatchEx> ex;
  if (FAILED(object->QueryInterface(IDispatchEx::kIID, ex.PutVoid())) || !ex) return false;
  id = DISPID_UNKNOWN;
  return SUCCEEDED(ex->GetDispID(BSTR(name), fdexNameCaseInsensitive, &id));
}

void CheckInvokeResult(HRESULT hr, EXCEPINFO& info) {
  if (SUCCEEDED(hr)) return;
  if (hr == DISP_E_EXCEPTION) {
    if (info.pfnDeferredFillIn != nullptr) info.pfnDeferredFillIn(&info);
    const HRESULT code = info.scode != 0 ? info.scode : static_cast<HRESULT>(info.wCode);
    throw EOleException(info.bstrDescription.str(), code, info.bstrSource.str(), info.bstrHelpFile.str(),
                        info.dwHelpContext);
  }
  OleCheck(hr);
}

void InvokeByDispId(IDispatch* object, DISPID id, WORD flags, std::span<Variant> args, Variant* result) {
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  std::reverse(args.begin(), args.end());
  params.rgvarg = args.data();
  params.cArgs = static_cast<UINT>(args.size());
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  EXCEPINFO info;
  HRESULT hr;
  try {
    hr = object->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, flags, &params, result, &info, nullptr);
  } catch (...) {
    std::reverse(args.begin(), args.end());
    throw;
  }
  std::reverse(args.begin(), args.end());
  CheckInvokeResult(hr, info);
}

Variant CallByName(IDispatch* object, const std::string& name, WORD flags, std::initializer_list<Variant> args) {
  DISPID id = DISPID_UNKNOWN;
  const bool is_put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (!GetDispIdOfName(object, name, id)) RaiseDispatchError(object, "method not found", name, is_put);
  std::vector<Variant> values(args);
  Variant result;
  InvokeByDispId(object, id, flags, values, &result);
  return result;
}

Variant GetPropertyByName(IDispatch* object, const std::string& name) {
  return CallByName(object, name, DISPATCH_PROPERTYGET, {});
}

}  // namespace qv
