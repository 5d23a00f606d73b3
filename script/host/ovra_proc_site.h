#pragma once
// The script site of one language in a session: it owns the language's Active Scripting
// engine, answers the engine's questions about named items ("Ovra", "Globals", "Embedding" and
// the stored scripts by name), and keeps the last script error for the run that reports it.
// The engine's global dispatch is a member of the session's "Globals" while the engine lives.
//
// Unit contract: one unit with the environment (ovra_environment.h) and the snippets
// (ovra_snippet.h); see the environment's header.

#include <atomic>
#include <set>
#include <string>

#include "platform/activescript/active_debug.h"
#include "platform/activescript/active_script.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

namespace qv {

class TOvraEnvironment;

// Runs in progress on all sites of the process. The program's exit commands wait while it is
// not zero.
int ScriptsRunning();

// The class id registered for the ProgID "JScript"; GUID_NULL while there is none.
CLSID JScriptClassId();

// Makes the engine of `language` for `site`. The language resolves as a ProgID
// (ResolveScriptProgId); the registered class is created first. When the language is one of
// the program's own classes (the linked Ovra engine), the registered engine is kept only when
// it answers IOvraEngineVersion with a version at least the linked one's; otherwise the linked
// engine is used. Without a class of the program's own, a registered engine that cannot be
// created raises. The engine gets the site, InitNew, the named items "Ovra", "Embedding" and
// "Globals", then every library of the environment's type-library list.
ComPtr<IActiveScript> CreateScriptEngine(TOvraEnvironment* environment, const std::string& language,
                                         IActiveScriptSite* site, CLSID& clsid);
// Tells `engine` of `library` (AddTypeLib with the library's GUID and version); the engine's
// errors are swallowed.
void AddTypeLibToEngine(IActiveScript* engine, ITypeLib* library);
// True while CreateScriptEngine gives a new engine the environment's libraries.
bool AddingEngineTypeLibs();

class TOvraProcSite : public TComObject<IActiveScriptSiteInterruptPoll, IActiveScriptSiteWindow, IActiveScriptSite,
                                        IActiveScriptSiteDebug, IDebugSessionProvider> {
public:
  // Registers itself in the environment's sites under `language`.
  TOvraProcSite(std::string language, TOvraEnvironment* environment);
  ~TOvraProcSite() override;

  // --- the site's own operations
  // The engine, made on first use.
  IActiveScript* ActivateEngine();
  IActiveScript* Engine() const { return engine_.Get(); }
  bool IsCompiled(const std::string& name) const { return compiled_names_.count(name) != 0; }
  void JustCompiled(const std::string& name) { compiled_names_.insert(name); }
  void NotCompiled(const std::string& name) { compiled_names_.erase(name); }
  // The last error the engine reported; true when there was one since the last call.
  bool FillException(EXCEPINFO& info);
  // The line (from 1) of the last error the engine reported, 0 when it gave none.
  int LastErrorLine() const { return last_error_line_; }
  void AddRunning();
  void ReleaseRunning();
  int RunningCount() const { return running_count_.load(); }
  // A JScript engine collects its garbage; nothing for other engines.
  void CollectGarbage();
  void SetNoDebug(bool value);
  bool GetNoDebug() const { return no_debug_; }
  bool SetIgnoreErrors(bool value);
  const std::string& Language() const { return language_; }
  // The debugger's evaluation site: its errors are never brought to the debugger.
  void SetIsGlobalSite(bool value) { is_global_site_ = value; }
  bool IsGlobalSite() const { return is_global_site_; }
  // "Error " + the description of the evaluation site's last error.
  const std::string& LastErrorText() const { return last_error_text_; }
  void ClearLastErrorText() { last_error_text_.clear(); }
  const CLSID& EngineClsid() const { return engine_clsid_; }
  IDispatch* GlobalDispatch() const { return global_dispatch_.Get(); }

  // The debug site is hidden from the engine while NoDebug is set, and on the evaluation site.
  HRESULT QueryInterface(REFIID iid, void** object) override;

  // Closes and releases the engine; the compiled names stay.
  void Shutdown();
  // Shutdown, then every snippet compiles again into the next engine.
  void Reset();
  void DetachEnvironment() { environment_ = nullptr; }

  // --- IActiveScriptSite
  HRESULT GetLCID(LCID* lcid) override;
  HRESULT GetItemInfo(const BSTR& name, DWORD return_mask, IUnknown** item, ITypeInfo** type_info) override;
  HRESULT GetDocVersionString(BSTR* version) override;
  HRESULT OnScriptTerminate(const Variant* result, const EXCEPINFO* excep_info) override;
  HRESULT OnStateChange(SCRIPTSTATE state) override;
  HRESULT OnScriptError(IActiveScriptError* error) override;
  HRESULT OnEnterScript() override;
  HRESULT OnLeaveScript() override;
  // --- IActiveScriptSiteWindow
  HRESULT GetWindow(HWND* window) override;
  HRESULT EnableModeless(bool enable) override;
  // --- IActiveScriptSiteInterruptPoll
  HRESULT QueryContinue() override;
  // --- IActiveScriptSiteDebug: the debugger's application and documents while it runs.
  HRESULT GetDocumentContextFromPosition(DWORD source_context, ULONG character_offset, ULONG character_count,
                                         IDebugDocumentContext** context) override;
  HRESULT GetApplication(IDebugApplication** application) override;
  HRESULT GetRootApplicationNode(IDebugApplicationNode** node) override;
  HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug* error, bool* enter_debugger,
                             bool* call_on_script_error_when_continuing) override;
  // --- IDebugSessionProvider
  HRESULT StartDebugSession(IRemoteDebugApplication* application) override;

private:
  void ShutdownEngine();
  // Whether errors are brought to the debugger: not while they are ignored, not on the
  // evaluation site, and only when the session's system component has OvraDebugging on.
  bool DebuggingErrors() const;
  // The session's system component has OvraDebugging on; Off: it has one, and it is off.
  bool DebuggingOption() const;
  bool DebuggingOptionOff() const;
  void KeepError(IActiveScriptError* error);

  std::string language_;
  TOvraEnvironment* environment_;
  ComPtr<IActiveScript> engine_;
  std::set<std::string> compiled_names_;
  EXCEPINFO last_error_;
  bool error_occurred_ = false;
  int last_error_line_ = 0;
  std::atomic<int> running_count_{0};
  bool ignore_errors_ = false;
  CLSID engine_clsid_{};
  ComPtr<IDispatch> global_dispatch_;
  bool no_debug_ = false;
  bool is_global_site_ = false;
  std::string last_error_text_;
};

}  // namespace qv
