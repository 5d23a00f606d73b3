#pragma once
// The engine's side of a script debugger: TOvraDebugServices attaches the evaluator's debugger
// hook to the debug application and the debugging site the host gave the engine (breaks,
// break flags, run-time errors, the end of a run), and the value texts and value changes a
// debugger asks of the engine and of its script objects.

#include <cstdint>
#include <string>

#include "platform/activescript/active_debug.h"
#include "platform/com/com_ptr.h"
#include "script/engine/ovra_debug_hook.h"

namespace qv {

class TOvraEngineCore;

class TOvraDebugServices : public IOvraDebugHook {
public:
  // What the engine's current site offers; a nil debug site detaches the debugger.
  void Attach(ComPtr<IActiveScriptSite> site, ComPtr<IActiveScriptSiteDebug> site_debug,
              ComPtr<IDebugApplication> application);
  void Detach() noexcept;

  IActiveScriptSite* Site() const noexcept { return site_.Get(); }
  IActiveScriptSiteDebug* SiteDebug() const noexcept { return site_debug_.Get(); }
  IDebugApplication* Application() const noexcept { return application_.Get(); }

  // IOvraDebugHook.
  std::uint32_t GetBreakFlags() override;
  std::int32_t HandleBreakPoint(TOvra& script, std::int32_t reason) override;
  std::int32_t HandleRuntimeError(TOvra& script, const TOvraRuntimeError& error, bool& call_on_script_error) override;
  void StepOutComplete() override;
  void RunStarting(TOvra& script) override;

private:
  ComPtr<IActiveScriptSite> site_;
  ComPtr<IActiveScriptSiteDebug> site_debug_;
  ComPtr<IDebugApplication> application_;
};

// The debugger's texts of values (IDebugFormatter). Never fails: a value that cannot be shown
// reads "no default value".
std::string OvraStringForVariant(const Variant& value, ULONG radix);
// A text typed into the debugger as a value: an integer, a double, a date or a string.
// E_FAIL when the text looks like a number or date but does not convert.
HRESULT OvraVariantForString(std::string_view text, Variant& value);
// The name of a Variant type; E_NOTIMPL for a type without one.
HRESULT OvraStringForVarType(VARTYPE vt, std::string& name);
// Sets a watched value (IDebugSetValueCallback): a property put on an object, else the
// assignment "name := text" in the current script of `engine` (nil: nothing to set).
HRESULT OvraSetValue(TOvraEngineCore* engine, const Variant* object, DISPID id, ULONG index_count,
                     const Variant* indices, const BSTR& value, BSTR* error);

}  // namespace qv
