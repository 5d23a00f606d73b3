// The engine's debugging services: the evaluator's debugger hook over the debug application,
// the value texts of IDebugFormatter, value changes of IDebugSetValueCallback, and the engine
// object's and script object's members that hand them (and the debugger objects) out.

#include "script/engine/ovra_debug_services.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/com/variant_convert.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_debugger_objects.h"
#include "script/engine/ovra_engine_object.h"
#include "script/engine/ovra_script.h"

namespace qv {
namespace {

// The script of the engine's top frame, nil when no script runs.
ComPtr<TOvraScript> CurrentScript(TOvraEngineCore& engine) {
  // OvraScriptRef casts dynamically, so the result is also nil when the top frame belongs to a
  // script that is not a TOvraScript. A caller must allow for nil even while the stack has frames.
  TOvraStackEntry* top = engine.Stack.Top();
  return top != nullptr ? OvraScriptRef(top->Script) : nullptr;
}

// An empty text passes too, since there is no character to reject; OvraVariantForString therefore
// sends an empty text into its first branch, the integer one.
bool MadeOnlyOf(std::string_view text, std::string_view characters) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return characters.find(c) != std::string_view::npos; });
}

// The largest number of indexes a value change passes to a property put.
constexpr ULONG MAX_SET_VALUE_INDEXES = 8;

}  // namespace

// ---- TOvraDebugServices ---------------------------------------------------------------------

void TOvraDebugServices::Attach(ComPtr<IActiveScriptSite> site, ComPtr<IActiveScriptSiteDebug> site_debug,
                                ComPtr<IDebugApplication> application) {
  // These are copies of what the engine object held at the call. When its site or application
  // changes, SyncDebugServices must run again or the hook keeps talking to the old ones.
  site_ = std::move(site);
  site_debug_ = std::move(site_debug);
  application_ = std::move(application);
}

// Once application_ is nil the hook members fall back to fixed answers: no break flags, the
// script's own StepAction, and no thread recorded at the start of a run.
void TOvraDebugServices::Detach() noexcept {
  site_ = nullptr;
  site_debug_ = nullptr;
  application_ = nullptr;
}

std::uint32_t TOvraDebugServices::GetBreakFlags() {
  if (!application_) return 0;
  APPBREAKFLAGS flags = 0;
  ComPtr<IRemoteDebugApplicationThread> stepping;
  // An application that cannot be asked counts as one that wants no break, so the script keeps
  // running. The stepping thread is fetched because the call returns it, and is released on
  // return.
  if (FAILED(application_->GetBreakFlags(&flags, stepping.Put()))) return 0;
  // The flags are translated one by one, so the application's bit values need not equal the
  // evaluator's, and flags without a counterpart are dropped. Step and halt together give 0x10000
  // | 0x4 = 0x10004.
  std::uint32_t result = 0;
  if ((flags & APPBREAKFLAG_DEBUGGER_BLOCK) != 0) result |= OVRA_BREAK_DEBUGGER_BLOCK;
  if ((flags & APPBREAKFLAG_DEBUGGER_HALT) != 0) result |= OVRA_BREAK_DEBUGGER_HALT;
  if ((flags & APPBREAKFLAG_STEP) != 0) result |= OVRA_BREAK_STEP;
  return result;
}

std::int32_t TOvraDebugServices::HandleBreakPoint(TOvra& script, std::int32_t reason) {
  // Without a debug application nobody can stop the script: it goes on as it was.
  if (!application_) return script.StepAction;
  // The preset covers a successful call that leaves the action untouched. The reason and the
  // resume action are cast as plain numbers, so the OVRA_BREAK_REASON_ and OVRA_STEP_ constants
  // must keep the numbering of BREAKREASON and BREAKRESUMEACTION.
  BREAKRESUMEACTION resume = BREAKRESUMEACTION_CONTINUE;
  if (FAILED(application_->HandleBreakPoint(static_cast<BREAKREASON>(reason), &resume))) return OVRA_STEP_CONTINUE;
  // Ignoring the break is carrying on.
  return resume == BREAKRESUMEACTION_IGNORE ? OVRA_STEP_CONTINUE : static_cast<std::int32_t>(resume);
}

// Packs the error into a TOvraError and lets the debug application decide both how the script
// resumes and whether the host is told. Without an application the debugging site is asked about
// the host's report alone, and the resume action stays the script's StepAction.
std::int32_t TOvraDebugServices::HandleRuntimeError(TOvra& script, const TOvraRuntimeError& error,
                                                    bool& call_on_script_error) {
  call_on_script_error = false;
  ComPtr<TOvraScript> owner = OvraScriptRef(&script);
  // The error carries the source context of the script that owns the top frame.
  DWORD cookie = owner ? static_cast<DWORD>(owner->SourceContextCookie) : 0;
  // The failing code may belong to another script than the one running the evaluator, for instance
  // a called one. With no stack, no frame or a frame of another script class, the owner's cookie
  // stands.
  if (TOvraStackEntry* top = script.Stack() != nullptr ? script.Stack()->Top() : nullptr) {
    if (ComPtr<TOvraScript> framed = OvraScriptRef(top->Script))
      cookie = static_cast<DWORD>(framed->SourceContextCookie);
  }
  ComPtr<TOvraError> report =
      MakeComObject<TOvraError>(owner, script.ErrorInfo, cookie,
                                static_cast<ULONG>(std::max<std::int32_t>(error.Line, 0)), error.Start, error.Length);
  if (application_) {
    APPBREAKFLAGS flags = 0;
    ComPtr<IRemoteDebugApplicationThread> stepping;
    application_->GetBreakFlags(&flags, stepping.Put());
    BREAKRESUMEACTION resume = static_cast<BREAKRESUMEACTION>(script.StepAction);
    ERRORRESUMEACTION error_resume = ERRORRESUMEACTION_AbortCallAndReturnErrorToCaller;
    bool call = false;
    if (FAILED(application_->HandleRuntimeError(report.Get(), site_.Get(), &resume, &error_resume, &call))) {
      // A debugger that fails to handle the error must not swallow it, so the host's report is
      // requested and the step action stays as it was.
      call_on_script_error = true;
      return script.StepAction;
    }
    call_on_script_error = call;
    return static_cast<std::int32_t>(resume);
  }
  if (site_debug_) {
    bool enter_debugger = true;
    bool call = false;
    // The same rule holds for the site: if its answer fails, the error still goes to the host's
    // ordinary report.
    if (FAILED(site_debug_->OnScriptErrorDebug(report.Get(), &enter_debugger, &call))) call = true;
    call_on_script_error = call;
  }
  return script.StepAction;
}

void TOvraDebugServices::StepOutComplete() {
  if (application_) application_->StepOutComplete();
}

// Records the debugger's object for the current thread. This relies on the hook being called on
// the script's own thread; stack frames and watch expressions later hand the recorded thread out.
// If the lookup fails, the script keeps the thread it had.
void TOvraDebugServices::RunStarting(TOvra& script) {
  ComPtr<TOvraScript> owner = OvraScriptRef(&script);
  if (!owner || !application_) return;
  ComPtr<IDebugApplicationThread> thread;
  if (SUCCEEDED(application_->GetCurrentThread(thread.Put()))) owner->DebugThread = thread;
}

// ---- Value texts ----------------------------------------------------------------------------

HRESULT OvraStringForVarType(VARTYPE vt, std::string& name) {
  // The mask removes the array and by-reference bits, so an array is named by its element type:
  // VT_ARRAY | VT_I4 is 0x2003, which masks to 3 and gives "Integer".
  switch (vt & 0xFFF) {
    case VT_EMPTY: name = "Empty"; break;
    case VT_NULL: name = "Null"; break;
    case VT_I2: name = "Short"; break;
    case VT_I4: name = "Integer"; break;
    case VT_R4: name = "Float"; break;
    case VT_R8: name = "Double"; break;
    case VT_CY: name = "Currency"; break;
    case VT_DATE: name = "TimeDate"; break;
    case VT_BSTR: name = "WideString"; break;
    case VT_DISPATCH: name = "IDispatch"; break;
    case VT_ERROR: name = "Error"; break;
    case VT_BOOL: name = "Boolean"; break;
    case VT_VARIANT: name = "Variant"; break;
    case VT_UNKNOWN: name = "IUnknown"; break;
    case VT_UI1: name = "Byte"; break;
    case VT_I8: name = "Int64"; break;
    default: name.clear(); return E_NOTIMPL;
  }
  return S_OK;
}

std::string OvraStringForVariant(const Variant& value, ULONG radix) {
  try {
    // A by-reference Variant is followed first, so the tests below see the value itself rather
    // than the reference.
    const Variant v = value.Deref();
    // Arrays must be caught before the switch, whose cases compare the whole type and would not
    // match one carrying the array bit. An array of VT_R8 reads "array of Double".
    if (v.IsArray()) {
      std::string element;
      OvraStringForVarType(v.BaseType(), element);
      return "array of " + element;
    }
    if (v.IsNull()) return "<nil>";
    switch (v.vt()) {
      case VT_I2:
      case VT_I4:
      case VT_INT:
      case VT_I8: {
        // Integers are shown in radix 10 or 16, and any other radix gives an empty text. In radix
        // 16 a VT_I4 of 255 reads "$FF" and -1 reads "$FFFFFFFF", since the conversion is
        // unsigned.
        if (radix == 10) return std::to_string(v.ToInt64());
        if (radix != 16) return std::string();
        // Eight hex digits and the terminator are the longest result of "%X" on 32 bits, so 16
        // characters are enough.
        std::array<char, 16> digits{};
        std::snprintf(digits.data(), digits.size(), "%X", static_cast<std::uint32_t>(v.ToInt64()));
        return "$" + std::string(digits.data());
      }
      case VT_BSTR: return v.bstrVal().IsNull() ? "<nil string>" : v.bstrVal().str();
      case VT_DISPATCH:
      case VT_UNKNOWN: return VariantToText(v);
      default: return v.ToString();
    }
  } catch (...) {
    return "no default value";
  }
}

HRESULT OvraVariantForString(std::string_view text, Variant& value) {
  try {
    // The order of the tests decides the type. "12" consists of characters that all three sets
    // contain, so the integer test has to come first; "1.5E3" fails it and becomes the double
    // 1500, and "1/2" reaches the date branch.
    if (MadeOnlyOf(text, "0123456789+-")) {
      value = ChangeType(Variant(text), VT_I4);
    } else if (MadeOnlyOf(text, "0123456789.E+-")) {
      // strtod needs a terminated string, which a string_view does not promise.
      const std::string copy(text);
      char* end = nullptr;
      const double number = std::strtod(copy.c_str(), &end);
      // The character test lets malformed numbers through, so the whole text must have been
      // consumed. For "1.5.2" strtod stops at ".2" and the text is refused rather than cut to 1.5.
      if (end == copy.c_str() || *end != '\0') return E_FAIL;
      value = Variant(number);
    } else if (MadeOnlyOf(text, "0123456789/")) {
      value = ChangeType(Variant(text), VT_DATE);
    } else {
      value = Variant(text);
    }
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

// ---- Value changes --------------------------------------------------------------------------

HRESULT OvraSetValue(TOvraEngineCore* engine, const Variant* object, DISPID id, ULONG index_count,
                     const Variant* indices, const BSTR& value, BSTR* error) {
  // The error text is cleared before any check, so every early return leaves the caller with a
  // defined value.
  if (error != nullptr) *error = BSTR();
  // The put passes the value and at most eight indexes; more cannot be passed.
  if (index_count > MAX_SET_VALUE_INDEXES) return E_INVALIDARG;
  if (index_count > 0 && indices == nullptr) return E_POINTER;
  try {
    // An object takes the property put. Any other value is read as the text of an assignment's
    // left side.
    const Variant node = object != nullptr ? object->Deref() : Variant();
    if (node.IsObject() && node.punkVal() != nullptr) {
      ComPtr<IDispatch> target;
      if (FAILED(node.punkVal()->QueryInterface(IDispatch::kIID, target.PutVoid())) || !target)
        return DISP_E_MEMBERNOTFOUND;
      // One slot more than the index limit, for the value itself. With indexes {1, 2} the array
      // becomes value, 2, 1, because Invoke expects its arguments in reverse order.
      std::array<Variant, MAX_SET_VALUE_INDEXES + 1> args;
      // Last first: the value, then the indexes from the last to the first.
      args[0] = Variant(value);
      for (ULONG i = 0; i < index_count; ++i) args[1 + i] = Variant(indices[index_count - 1 - i].ToInt());
      // A property put must name its value argument DISPID_PROPERTYPUT. The single named argument
      // refers to args[0], which is why the value has to stand first.
      DISPID named = DISPID_PROPERTYPUT;
      DISPPARAMS params;
      params.rgvarg = args.data();
      params.cArgs = index_count + 1;
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
      return target->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    }
    if (engine == nullptr) return S_OK;
    // The assignment runs in the script of the top frame, so names are resolved where the debugger
    // stopped. A node reading "x" and a value of "5" are evaluated as "x := 5".
    ComPtr<TOvraScript> script = CurrentScript(*engine);
    if (!script) return S_OK;
    Variant result;
    std::string text;
    // A value the assignment cannot take leaves the variable as it was and says why.
    if (script->EvaluateExpression(node.ToString() + " := " + value.str(), true, true, result, text)) return S_OK;
    if (error != nullptr) *error = BSTR(text);
    return E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

// ---- TOvraScript's debugging members ---------------------------------------------------------

HRESULT TOvraScript::GetName(DOCUMENTNAMETYPE /*type*/, BSTR* name) {
  if (name != nullptr) *name = BSTR();
  return S_OK;
}

HRESULT TOvraScript::GetDocumentClassId(CLSID* /*clsid*/) { return S_OK; }

HRESULT TOvraScript::GetStringForVariant(const Variant* value, ULONG radix, BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = BSTR(value != nullptr ? OvraStringForVariant(*value, radix) : std::string());
  return S_OK;
}

HRESULT TOvraScript::GetVariantForString(const BSTR& text, Variant* value) {
  if (value == nullptr) return E_POINTER;
  return OvraVariantForString(text.view(), *value);
}

HRESULT TOvraScript::GetStringForVarType(VARTYPE vt, const TYPEDESC* /*type*/, BSTR* text) {
  std::string name;
  const HRESULT hr = OvraStringForVarType(vt, name);
  if (text != nullptr) *text = SUCCEEDED(hr) ? BSTR(name) : BSTR();
  return hr;
}

HRESULT TOvraScript::SetValue(Variant* object, DISPID id, ULONG index_count, Variant* indices, const BSTR& value,
                              UINT /*radix*/, BSTR* error) {
  // The script's own object takes part only through its engine: a plain name is assigned in the
  // engine's current script, which may be a different script from this one.
  return OvraSetValue(Engine, object, id, index_count, indices, value, error);
}

// ---- TOvraEngineObject's debugging members ---------------------------------------------------

void TOvraEngineObject::SyncDebugServices() {
  if (!site_debug_) {
    // The core holds pointers to the debug_services_ member, so they are cleared before the
    // services let go of their interfaces.
    core_.Debugger = nullptr;
    core_.DebugSite = nullptr;
    debug_services_.Detach();
    return;
  }
  debug_services_.Attach(site_, site_debug_, debug_application_);
  // Only a debug application can stop the script: without one the hooks stay off, so that a
  // site that merely offers the debug interface does not slow every run.
  core_.DebugSite = &debug_services_;
  core_.Debugger = debug_application_ ? &debug_services_ : nullptr;
}

HRESULT TOvraEngineObject::SetValue(Variant* object, DISPID id, ULONG index_count, Variant* indices, const BSTR& value,
                                    UINT /*radix*/, BSTR* error) {
  return OvraSetValue(&core_, object, id, index_count, indices, value, error);
}

// The script may be nil here when nothing runs; the enumerator is still created and simply yields
// nothing.
HRESULT TOvraEngineObject::EnumExpressionContexts(IEnumDebugExpressionContexts** contexts) {
  if (contexts == nullptr) return E_POINTER;
  *contexts = MakeComObject<TEnumDebugExpressionContexts>(CurrentScript(core_)).Detach();
  return S_OK;
}

HRESULT TOvraEngineObject::GetStringForVariant(const Variant* value, ULONG radix, BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = BSTR(value != nullptr ? OvraStringForVariant(*value, radix) : std::string());
  return S_OK;
}

HRESULT TOvraEngineObject::GetVariantForString(const BSTR& text, Variant* value) {
  if (value == nullptr) return E_POINTER;
  return OvraVariantForString(text.view(), *value);
}

HRESULT TOvraEngineObject::GetStringForVarType(VARTYPE vt, const TYPEDESC* /*type*/, BSTR* text) {
  std::string name;
  const HRESULT hr = OvraStringForVarType(vt, name);
  if (text != nullptr) *text = SUCCEEDED(hr) ? BSTR(name) : BSTR();
  return hr;
}

// With no script running the caller still gets an enumerator, whose Next answers S_FALSE at once.
HRESULT TOvraEngineObject::EnumStackFrames(IEnumDebugStackFrames** frames) {
  if (frames == nullptr) return E_POINTER;
  *frames = MakeComObject<TEnumDebugStackFrames>(CurrentScript(core_)).Detach();
  return S_OK;
}

// The stack limit is ignored, so the caller receives the same frames as from EnumStackFrames.
HRESULT TOvraEngineObject::EnumStackFramesEx32(DWORD /*stack_min*/, IEnumDebugStackFrames** frames) {
  return EnumStackFrames(frames);
}

HRESULT TOvraEngineObject::EnumCodeContextsOfPosition(DWORD source_context, ULONG character_offset,
                                                      ULONG character_count, IEnumDebugCodeContexts** contexts) {
  if (contexts == nullptr) return E_POINTER;
  *contexts = nullptr;
  // The first live script with a matching cookie decides the outcome, even if it yields no code
  // contexts. When none matches, the caller gets E_FAIL and a nil enumerator.
  for (TOvra* live : core_.Scripts()) {
    ComPtr<TOvraScript> script = OvraScriptRef(live);
    if (!script || static_cast<DWORD>(script->SourceContextCookie) != source_context) continue;
    try {
      *contexts = MakeComObject<TEnumDebugCodeContexts>(script, character_offset, character_count).Detach();
    } catch (...) {
      return E_FAIL;
    }
    return S_OK;
  }
  return E_FAIL;
}

}  // namespace qv
