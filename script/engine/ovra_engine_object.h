#pragma once
// TOvraEngineObject: the Active Scripting engine through which a host runs Ovra scripts. The
// host hands it a site, names the items scripts may see, adds type libraries, feeds it script
// text and moves it through the script states; every text becomes a TOvraScript of this
// engine, run at once or when the engine starts. The engine's own IDispatch offers the global
// variables of all its scripts and its visible items.
//
// The error object the site's OnScriptError receives, and the debugger's objects, are in
// ovra_debugger_objects.h; the engine's debugging members are in ovra_debug_services.cpp.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/activescript/active_debug.h"
#include "platform/activescript/active_script.h"
#include "platform/com/com_object.h"
#include "script/engine/ovra_debug_services.h"
#include "script/engine/ovra_debugger_objects.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_engine_tlb.h"
#include "script/engine/ovra_script.h"
#include "script/engine/ovra_wrapper.h"

namespace qv {

// Marks an Ovra engine (no members of its own).
using IOvraEngineObject = ovra_typelib::IOvraEngineObject;

// The engine's version, compared by hosts that carry more than one copy of the engine.
struct IOvraEngineVersion : IUnknown {
  static constexpr GUID kIID = MakeGuid("{7BB2C3AB-480B-4CE8-BB7D-91E34B1887D0}");
  using Inherited = IUnknown;
  // A plain number, not a result code.
  virtual std::int32_t Version() = 0;

protected:
  ~IOvraEngineVersion() = default;
};

constexpr std::int32_t OVRA_ENGINE_VERSION = 171;

// Global dispatch ids of the engine: global variables and visible named items.
constexpr DISPID OVRA_ENGINE_DISPID_GLOBAL_BASE = 0x100000;
constexpr DISPID OVRA_ENGINE_DISPID_ITEM_BASE = 0x800000;
constexpr DISPID OVRA_ENGINE_DISPID_RANGE_SIZE = 0x100000;

class TOvraEngineObject
    : public TComObject<IDispatch, IDebugSetValueCallback, IProvideExpressionContexts, IOvraEngineVersion,
                        IDebugFormatter, IDebugStackFrameSnifferEx, IActiveScriptProperty, IVariantChangeType,
                        IRemoteDebugApplicationEvents, IActiveScriptParseProcedure2, IActiveScriptParseProcedureOld,
                        IObjectSafety, IActiveScriptDebug, IActiveScriptParse, IActiveScript, IOvraEngineObject>,
      public IOvraWrapperOwner {
public:
  TOvraEngineObject();
  ~TOvraEngineObject() override;

  // What the scripts of this engine share (globals, stack, live scripts, named items).
  TOvraEngineCore& Core() noexcept { return core_; }

  // IDispatch: the global dispatch.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  // IOvraEngineVersion.
  std::int32_t Version() override { return OVRA_ENGINE_VERSION; }

  // Debugging members (ovra_debug_services.cpp) and colouring.
  HRESULT SetValue(Variant* object, DISPID id, ULONG index_count, Variant* indices, const BSTR& value, UINT radix,
                   BSTR* error) override;
  HRESULT EnumExpressionContexts(IEnumDebugExpressionContexts** contexts) override;
  HRESULT GetStringForVariant(const Variant* value, ULONG radix, BSTR* text) override;
  HRESULT GetVariantForString(const BSTR& text, Variant* value) override;
  HRESULT GetStringForVarType(VARTYPE vt, const TYPEDESC* type, BSTR* text) override;
  HRESULT EnumStackFrames(IEnumDebugStackFrames** frames) override;
  HRESULT EnumStackFramesEx32(DWORD stack_min, IEnumDebugStackFrames** frames) override;
  // Colouring: the colour class of every character of the first `length` characters of `code`
  // (see ColourOvraScript); the delimiter is ignored. Scriptlet colouring leaves the
  // attributes as they are.
  HRESULT GetScriptTextAttributes(const BSTR& code, ULONG length, const BSTR& delimiter, DWORD flags,
                                  SOURCE_TEXT_ATTR* attributes) override;
  HRESULT GetScriptletTextAttributes(const BSTR& code, ULONG length, const BSTR& delimiter, DWORD flags,
                                     SOURCE_TEXT_ATTR* attributes) override;
  HRESULT EnumCodeContextsOfPosition(DWORD source_context, ULONG character_offset, ULONG character_count,
                                     IEnumDebugCodeContexts** contexts) override;

  // IRemoteDebugApplicationEvents: heard and ignored.
  HRESULT OnConnectDebugger(IApplicationDebugger* /*debugger*/) override { return S_OK; }
  HRESULT OnDisconnectDebugger() override { return S_OK; }
  HRESULT OnSetName(const BSTR& /*name*/) override { return S_OK; }
  HRESULT OnDebugOutput(const BSTR& /*text*/) override { return S_OK; }
  HRESULT OnClose() override { return S_OK; }
  HRESULT OnEnterBreakPoint(IRemoteDebugApplicationThread* /*thread*/) override { return S_OK; }
  HRESULT OnLeaveBreakPoint(IRemoteDebugApplicationThread* /*thread*/) override { return S_OK; }
  HRESULT OnCreateThread(IRemoteDebugApplicationThread* /*thread*/) override { return S_OK; }
  HRESULT OnDestroyThread(IRemoteDebugApplicationThread* /*thread*/) override { return S_OK; }
  HRESULT OnBreakFlagChange(APPBREAKFLAGS /*flags*/, IRemoteDebugApplicationThread* /*thread*/) override {
    return S_OK;
  }

  // IActiveScriptProperty.
  HRESULT GetProperty(DWORD property, const Variant* index, Variant* value) override;
  HRESULT SetProperty(DWORD property, const Variant* index, const Variant* value) override;

  // IVariantChangeType: changes nothing.
  HRESULT ChangeType(Variant* dest, const Variant* source, LCID lcid, VARTYPE vt) override;

  // Procedure parsing: no text is compiled; the procedure is nil.
  HRESULT ParseProcedureText(const BSTR& code, const BSTR& formal_params, const BSTR& procedure_name,
                             const BSTR& item_name, IUnknown* context, const BSTR& delimiter, DWORD source_context,
                             ULONG starting_line, DWORD flags, IDispatch** procedure) override;
  HRESULT ParseProcedureText(const BSTR& code, const BSTR& formal_params, const BSTR& item_name, IUnknown* context,
                             const BSTR& delimiter, DWORD source_context, ULONG starting_line, DWORD flags,
                             IDispatch** procedure) override;

  // IObjectSafety.
  HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

  // IActiveScriptParse.
  QV_ACTIVE_SCRIPT_PARSE_OVERRIDES;

  // IActiveScript.
  QV_ACTIVE_SCRIPT_OVERRIDES;

  // The wrappers alive over this engine's items (not those kept for a next run, which hold
  // nothing), and the debug application the site gave.
  std::size_t WrapperCount() const noexcept { return wrappers_.size() - kept_wrappers_.size(); }
  IDebugApplication* DebugApplication() const noexcept { return debug_application_.Get(); }

  // IOvraWrapperOwner.
  TSymbolTable& WrapperGlobals() override { return core_.Globals; }
  TOvra* WrapperRunningScript() override;
  void WrapperDestroyed(TOvraWrapper* wrapper) noexcept override;

protected:
  using TItem = TNamedItemObject;

  explicit TOvraEngineObject(bool optimized);

  // A named item or a sub-entry was made (authoring engines give it an entry).
  virtual void ItemMade(TItem& /*item*/) {}
  TItem* FindItem(std::string_view name);
  // The named items by upper-cased name.
  const std::map<std::string, std::unique_ptr<TItem>>& Items() const noexcept { return items_; }
  // Takes the item of upper-cased `name` out of the engine and frees it; the wrappers over it
  // or its sub-entries are detached first. False when there is no such item.
  bool RemoveItem(std::string_view name);
  // The host object behind `object` when it is one of this engine's live wrappers over a host
  // object; nil otherwise.
  IDispatch* WrappedObject(IUnknown* object) const noexcept;

private:
  // A new script over `code`, compiled from `starting_line` with its errors reported to the
  // site; nil when it did not compile.
  ComPtr<TOvraScript> CompileScript(const BSTR& code, const std::string& item_name, DWORD source_context,
                                    ULONG starting_line);
  // Runs `script` inside the run bracket (site told on entry and exit, host objects resolved
  // for the outermost run). Fills `result` and `excep_info`; DISP_E_EXCEPTION on a failed run.
  HRESULT RunScript(TOvraScript& script, const std::string& frame_name, Variant* result, EXCEPINFO* excep_info);
  // The item scripts in upper-cased name order, one after the other; the first failure ends it.
  HRESULT RunPending();
  void EnterRun();
  void LeaveRun();
  // A new wrapper over the item's object: its code's dispatch for a code-only item, else the
  // site's object (which may become the host globals).
  HRESULT ResolveItem(TItem& item, const std::string& name, ComPtr<IDispatch>& wrapper);
  void RemoveDebugRegistrations() noexcept;
  // Hands the current site, debugging site and debug application to the evaluator's debugger.
  void SyncDebugServices();
  void DetachWrappers() noexcept;
  // Lets go of a run's wrapper of a named item; one that nobody else holds is kept for the
  // item's next run.
  void KeepWrapper(ComPtr<IDispatch> object) noexcept;
  void ReportError(TOvraScript& script, const TOvraRuntimeError& error);
  void SyncNamedItems();
  void DetachScripts() noexcept;

  TOvraEngineCore core_;
  std::int32_t run_depth_ = -1;
  std::int32_t next_item_id_ = 0;
  DWORD safety_options_ = INTERFACE_USES_DISPEX;
  ComPtr<IActiveScriptSite> site_;
  ComPtr<IActiveScriptSiteDebug> site_debug_;
  ComPtr<IDebugApplication> debug_application_;
  DWORD sniffer_cookie_ = 0;
  DWORD context_provider_cookie_ = 0;
  TOvraDebugServices debug_services_;
  SCRIPTSTATE state_ = SCRIPTSTATE_UNINITIALIZED;
  std::map<std::string, std::unique_ptr<TItem>> items_;
  std::vector<std::string> item_order_;
  std::vector<TOvraWrapper*> wrappers_;
  // Wrappers of the items of ended runs that nobody else held: they hold nothing and are given
  // the item's object again at its next run (all of them are also in wrappers_).
  std::vector<ComPtr<TOvraWrapper>> kept_wrappers_;
  bool named_items_stale_ = false;
};

// The optimised engine: scripts do not search the host's context objects.
class TOvraEngineOptObject : public TOvraEngineObject {
public:
  TOvraEngineOptObject() : TOvraEngineObject(true) {}
};

}  // namespace qv
