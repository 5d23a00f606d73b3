/*
 * Calls automation objects by member name at run time, unwraps values that are references or
 * objects with default properties, and renders values as text for messages and traces. A call by
 * name first turns the name into a member id, then invokes it with the arguments in COM order, and
 * a failing HRESULT becomes an exception. The resolvers share one pattern: dereference first, then
 * replace the object by its default property, with a step count bounding the loops. The display
 * functions call each other recursively and carry a depth that ends nested arrays and object
 * chains. No state is kept between calls.
 */
#include "script/engine/late_binding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/trace_service.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/format_settings.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {

// Empty both for a nil object and for a value without IDispatch; callers that must tell them apart
// look at punkVal() themselves. A VT_UNKNOWN value is asked for the interface, so the result may
// be another pointer than the one held.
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

// The reference QueryInterface adds is given back at once: the answer is only yes or no, and the
// value keeps the object alive meanwhile.
bool AnswersInterface(const Variant& value, REFIID iid) {
  const Variant& v = value.Deref();
  if (!v.IsObject() || v.punkVal() == nullptr) return false;
  void* out = nullptr;
  if (FAILED(v.punkVal()->QueryInterface(iid, &out)) || out == nullptr) return false;
  static_cast<IUnknown*>(out)->Release();
  return true;
}

void DerefVariant(Variant& value) {
  // A VARIANT reference may lead to another by-reference value, hence the loop. The copy is built
  // apart because it is read through the reference that the final assignment replaces.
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

// Replaces a non-nil object by its default property's value, dereferenced; false, with the
// value unchanged, when the object has no IDispatch or the read fails.
bool StepToDefault(Variant& value) {
  ComPtr<IDispatch> object = DispatchOf(value);
  if (!object) return false;
  Variant out;
  EXCEPINFO info;
  if (FAILED(ReadDefault(object.Get(), out, info))) return false;
  DerefVariant(out);
  value = std::move(out);
  return true;
}

}  // namespace

// Takes a single step, and its result may itself be an object or a reference. On false the value
// is dereferenced but otherwise unchanged. A nil object raises whatever `raise_errors` says; the
// flag governs only failures of the read itself.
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
    // DISP_E_MEMBERNOTFOUND means the object simply has no default property, so it answers false
    // even when errors are to be raised.
    if (raise_errors && hr != DISP_E_MEMBERNOTFOUND) CheckInvokeResult(hr, info);
    return false;
  }
  value = std::move(out);
  return true;
}

// The caller starts `steps` at 0 and calls this before each step: MAX_DEFAULT_PROPERTY_STEPS calls
// pass and the next one raises. Without it an object whose default property is itself would loop
// forever.
void CountDefaultPropertyStep(int& steps) {
  if (++steps > MAX_DEFAULT_PROPERTY_STEPS)
    throw Exception("Default properties lead from object to object without end.");
}

// Follows the chain until a plain value is reached: an object whose default is an object whose
// default is 5 ends as 5 after two steps. An object whose default cannot be read stays in `value`
// without an error, so callers may still get an object back. With `allow_nil` a nil object becomes
// Null.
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
    if (!StepToDefault(value)) return;
  }
}

// Tries the most telling name first: symbol, reference, the object's own ClassName, and last its
// address in decimal. A ClassName that fails to read or to convert to text falls through to the
// address, so the error being described is not replaced by another.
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

// For a nil object, "dispatching nil object." and member "<value>", the text is "dispatching nil
// object.", a line break, then "  occurred in method call '<method/get value of><nil>.<value>'."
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
  return GetDispIdIgnoringCase(object, name, id);
}

bool GetDispIdIgnoringCase(IDispatch* object, const std::string& name, DISPID& id) {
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
    // A server may postpone filling in the exception details; this callback must run before any
    // field of `info` is read. Servers set either scode or wCode, so wCode counts only when scode
    // is 0.
    if (info.pfnDeferredFillIn != nullptr) info.pfnDeferredFillIn(&info);
    const HRESULT code = info.scode != 0 ? info.scode : static_cast<HRESULT>(info.wCode);
    throw EOleException(info.bstrDescription.str(), code, info.bstrSource.str(), info.bstrHelpFile.str(),
                        info.dwHelpContext);
  }
  OleCheck(hr);
}

// `args` come in call order, while COM wants the last argument first, so they are reversed in
// place and put back on both the normal and the throwing path. For a put the new value must be the
// last of `args`: {index, value} becomes {value, index}, and the one named id, DISPID_PROPERTYPUT,
// applies to the first slot.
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
  // An initializer list is read-only, and InvokeByDispId reorders its arguments in place, so it
  // gets a copy.
  std::vector<Variant> values(args);
  Variant result;
  InvokeByDispId(object, id, flags, values, &result);
  return result;
}

Variant GetPropertyByName(IDispatch* object, const std::string& name) {
  return CallByName(object, name, DISPATCH_PROPERTYGET, {});
}

// By the GetIDsOfNames convention the first name is the member and the rest are its parameters;
// one unknown name fails the whole call. Unlike GetDispIdOfName there is no second try without
// regard to case.
bool GetDispIdsOfNames(IDispatch* object, std::span<const std::string> names, DISPID* ids) {
  if (object == nullptr || names.empty()) return false;
  return SUCCEEDED(
      object->GetIDsOfNames(GUID_NULL, names.data(), static_cast<UINT>(names.size()), LOCALE_NEUTRAL, ids));
}

void SetOptionalParamMissing(Variant& value) {
  value.Clear();
  value = Variant::Missing();
}

// The interfaces are checked before each step, so an object that already answers one is kept as it
// is. A nil object also ends the search and stays nil, without an error.
void ResolveDefaultPropertyUntil(Variant& value, std::span<const GUID> iids) {
  DerefVariant(value);
  int steps = 0;
  while (value.IsObject()) {
    CountDefaultPropertyStep(steps);
    if (value.punkVal() == nullptr) return;
    for (const GUID& iid : iids)
      if (AnswersInterface(value, iid)) return;
    if (!StepToDefault(value)) return;
  }
}

// A symbol behind a RefOf is passed as a by-reference cell, a bare symbol as its current value. A
// RefOf target that is no symbol is passed as that target. `keeper` is emptied first, so it is set
// on return only when a cell was made.
void PrepareScriptArgument(Variant& value, ComPtr<IPointerKeeper>& keeper) {
  keeper = {};
  bool from_reference = false;
  if (ComPtr<IQvRefOf> ref = QueryValue<IQvRefOf>(value)) {
    Variant target;
    OleCheck(ref->Get_RefValue(&target));
    value = std::move(target);
    from_reference = true;
  }
  if (ComPtr<ISymbol> symbol = QueryValue<ISymbol>(value)) {
    if (from_reference) {
      ComPtr<ISymbolInternal> internal;
      OleCheck(symbol->QueryInterface(ISymbolInternal::kIID, internal.PutVoid()));
      Variant cell;
      OleCheck(internal->MakeByRefArgument(&cell, keeper.Put()));
      value = std::move(cell);
    } else {
      Variant held;
      OleCheck(symbol->Get_SymValue(Variant::Missing(), Variant::Missing(), Variant::Missing(), &held));
      value = std::move(held);
    }
  }
  if (value.vt() == VT_STRING) value = Variant(value.bstrVal());
}

// `index` counts in COM order, last argument first: for a call f(a, b) without named arguments,
// index 0 is b and index 1 is a.
void GetDispParam(const DISPPARAMS& params, UINT index, Variant& value) {
  if (index >= params.cArgs || params.rgvarg == nullptr) throw Exception("Invalid argument count.");
  value = params.rgvarg[index];
}

void SetVariantResult(Variant* result, const Variant& value) {
  if (result == nullptr) return;
  // A copy of a by-reference value keeps its kind and target; a copied text shares its
  // characters, and the empty text reads as "" (there is no null string to hand out).
  *result = value;
}

void CreateRemoteDispatch(const std::string&, REFCLSID, ComPtr<IDispatch>& object) {
  object = {};
  throw Exception("DCOM not installed.");
}

namespace {

const char* ArrayElementName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return " of Empty";
    case VT_NULL: return " of NULL";
    case VT_I2: return " of Smallint";
    case VT_I4: return " of Integer";
    case VT_R4: return " of Single";
    case VT_R8: return " of Double";
    case VT_CY: return " of Currency";
    case VT_DATE: return " of Date";
    case VT_BSTR: return " of Str";
    case VT_DISPATCH: return " of Dispatch";
    case VT_ERROR: return " of Error";
    case VT_BOOL: return " of Boolean";
    case VT_VARIANT: return " of Variant";
    case VT_UI1: return " of Byte";
    case VT_STRING: return " of String";
    default: return " of Unknown";
  }
}

// The integers 1 and 2 at bounds 0..1 give "Array[0..1] of Integer", then "[Integer(1),
// Integer(2)]" on the next line. Only the header is written at depth -1, for a missing array, and
// from three dimensions up.
std::string ArrayText(const SafeArray* array, VARTYPE element_vt, int depth) {
  std::string text = "Array[";
  const unsigned dims = array != nullptr ? array->Dims() : 0;
  for (unsigned d = 1; d <= dims; ++d) {
    if (d > 1) text += ",";
    text += std::to_string(array->LBound(d)) + ".." + std::to_string(array->UBound(d));
  }
  text += "]";
  text += ArrayElementName(element_vt);
  if (depth == -1 || dims == 0 || dims >= 3) return text;
  text += "\r\n";
  auto element = [&](std::initializer_list<LONG> at) {
    Variant item;
    if (FAILED(array->GetElement(std::span<const LONG>(at.begin(), at.size()), item))) return std::string("?");
    return VariantToDisplayText(item, depth - 1);
  };
  if (dims == 1) {
    text += "[";
    for (LONG i = array->LBound(1); i <= array->UBound(1); ++i) {
      if (i > array->LBound(1)) text += ", ";
      text += element({i});
    }
    text += "]\r\n";
    return text;
  }
  // The second index picks the line and the first runs along it: bounds 0..1,0..2 give three lines
  // of two elements.
  for (LONG j = array->LBound(2); j <= array->UBound(2); ++j) {
    for (LONG i = array->LBound(1); i <= array->UBound(1); ++i) {
      if (i > array->LBound(1)) text += ", ";
      text += element({i, j});
    }
    text += "\r\n";
  }
  return text;
}

std::string NumberText(const Variant& value) {
  Variant text;
  if (FAILED(VariantChangeType(text, value, 0, VT_BSTR))) return "?";
  return text.bstrVal().str();
}

std::string DateText(DATE date) {
  double whole = 0;
  const double fraction = std::modf(date, &whole);
  BStr text;
  if (whole == 0) {
    if (FAILED(VarBstrFromDate(date, FormatSettings(), VAR_TIMEVALUEONLY, text))) return "Time(?)";
    return "Time(" + text.str() + ")";
  }
  if (fraction == 0) {
    if (FAILED(VarBstrFromDate(date, FormatSettings(), VAR_DATEVALUEONLY, text))) return "Date(?)";
    return "Date(" + text.str() + ")";
  }
  if (FAILED(VarBstrFromDate(date, FormatSettings(), 0, text))) return "DateTime(?)";
  return "DateTime(" + text.str() + ")";
}

std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
  return text;
}

// The name and the default value fail separately: any failure to find a name leaves the address in
// its place, and the default value is still tried.
std::string DispatchText(const Variant& value, int depth) {
  IUnknown* object = value.punkVal();
  if (object == nullptr) return "<nil object>";
  std::string text;
  try {
    if (ComPtr<ISymbol> symbol = QueryValue<ISymbol>(value)) {
      std::string name;
      OleCheck(symbol->Get_SymName(&name));
      text = "Symbol('" + name + "')";
    } else if (AnswersInterface(value, IQvRefOf::kIID)) {
      text = "RefOf()";
    } else {
      ComPtr<IDispatch> dispatch = DispatchOf(value);
      if (!dispatch) throw Exception("no IDispatch");
      text = CallByName(dispatch.Get(), "ClassName_", DISPATCH_METHOD, {}).ToString();
    }
  } catch (...) {
    text = "Dispatch(" + PointerText(object) + ")";
  }
  if (depth == -1) return text;
  // Resolving replaces its argument, so it works on a copy and the shown value stays untouched.
  Variant copy = value;
  IgnoreFailure("a display text shows the failures of our own exception class and no others", [&] {
    try {
      if (TryResolveDefaultProperty(copy, true)) text += " = " + VariantToDisplayText(copy, depth - 1);
    } catch (const Exception& e) {
      text += " = (" + e.Message() + ")";
    }
  });
  return text;
}

}  // namespace

std::string VariantToDisplayText(const Variant& value, int depth) {
  // A depth below -1 would never reach the end of a self-referencing chain.
  if (depth < -1) depth = -1;
  // Depth 0 means the levels are used up, while -1 asks for the outer value alone, without
  // elements or default values.
  if (depth == 0) return "(recursive expression...)";
  const Variant* v = &value;
  while (v->vt() == (VT_BYREF | VT_VARIANT)) {
    if (v->pvarVal() == nullptr) return "Empty";
    v = v->pvarVal();
  }
  if (v->IsArray()) {
    // A by-reference array holds the address of the array pointer, hence the extra indirection.
    const SafeArray* array = v->IsByRef() ? *static_cast<SafeArray* const*>(v->byref()) : v->parray();
    return ArrayText(array, v->BaseType(), depth);
  }
  // Declared outside the branch because `v` may point to it until the switch is done.
  Variant scalar;
  if (v->IsByRef()) {
    if (FAILED(VariantCopyInd(scalar, *v))) return "Unknown(?)";
    v = &scalar;
  }
  switch (v->vt()) {
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    case VT_I2: return "Smallint(" + NumberText(*v) + ")";
    case VT_I4: return "Integer(" + NumberText(*v) + ")";
    case VT_R4: return "Single(" + NumberText(*v) + ")";
    case VT_R8: return "Double(" + NumberText(*v) + ")";
    case VT_CY: return "Currency(" + NumberText(*v) + ")";
    case VT_DATE: return DateText(v->date());
    case VT_BSTR:
    case VT_STRING: return "Str('" + v->bstrVal().str() + "')";
    case VT_DISPATCH: return DispatchText(*v, depth);
    case VT_ERROR: return "Error";
    case VT_BOOL: return v->boolVal() != VARIANT_FALSE ? "Boolean(TRUE)" : "Boolean(FALSE)";
    case VT_UI1: return "Byte(" + std::to_string(v->bVal()) + ")";
    default: return "Unknown(?)";
  }
}

// An object that is its own default property shows its name ten times before the recursion text
// ends it.
std::string VariantToText(const Variant& value) { return VariantToDisplayText(value, 10); }

void InstallTraceVariantText() {
  SetTraceVariantText([](const Variant& value) { return VariantToText(value); });
}

std::size_t LineStartOffset(std::string_view text, std::size_t n) {
  if (n == 0) return 0;
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (++breaks == n) return i + 1;
  }
  return text.size();
}

std::size_t LineOfOffset(std::string_view text, std::size_t n) {
  std::size_t line = 0;
  std::size_t i = 0;
  std::size_t budget = n;
  while (budget > 0 && i < text.size()) {
    if (text[i] == '\r') {
      ++line;
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        i += 2;
        // The budget is unsigned: with 1 left, subtracting 2 would wrap around and run on to the
        // end of the text.
        budget = budget >= 2 ? budget - 2 : 0;
        continue;
      }
    }
    ++i;
    --budget;
  }
  return line;
}

}  // namespace qv
