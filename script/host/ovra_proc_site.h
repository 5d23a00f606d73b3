#pragma once
// The script site of one language in a session: it owns the language's Active Scripting
// engine, answers the engine's questions about named items ("Ovra", "Embedding" and the
// stored scripts by name), and keeps the last script error for the run that reports it.

#include <atomic>
#include <set>
#include <string>

#include "platform/activescript/active_script.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

namespace qv {

class TOvraEnvironment;

// Runs in progress on all sites of the process. The program's exit commands wait while it is
// not zero.
int ScriptsRunning();

// Makes the engine of `language` for `site`: "OvraScript" and "OvraScriptOpt" are the
// program's own linked engine; any other language is created from its registered ProgID
// (raising when it cannot be). The engine gets the site, InitNew, and the named items
// "Ovra" and "Embedding".
ComPtr<IActiveScript> CreateScriptEngine(TOvraEnvironment* environment, const std::string& language,
                                         IActiveScriptSite* site, CLSID& clsid);

class TOvraProcSite : public TComObject<IActiveScriptSite, IActiveScriptSiteWindow, IActiveScriptSiteInterruptPoll> {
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
  void AddRunning();
  void ReleaseRunning();
  int RunningCount() const { return running_count_.load(); }
  // Nothing for the Ovra engines, which keep no garbage.
  void CollectGarbage();
  void SetNoDebug(bool value);
  bool GetNoDebug() const { return no_debug_; }
  bool SetIgnoreErrors(bool value);
  const std::string& Language() const { return language_; }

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

private:
  void ShutdownEngine();

  std::string language_;
  TOvraEnvironment* environment_;
  ComPtr<IActiveScript> engine_;
  std::set<std::string> compiled_names_;
  EXCEPINFO last_error_;
  bool error_occurred_ = false;
  std::atomic<int> running_count_{0};
  bool ignore_errors_ = false;
  CLSID engine_clsid_{};
  ComPtr<IDispatch> global_dispatch_;
  bool no_debug_ = false;
};

}  // namespace qv
