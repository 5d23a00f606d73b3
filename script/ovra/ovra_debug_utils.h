#pragma once
// TOvraGlobals: the debug utilities object (coclass OvraDebugUtils), one per process while
// script debugging is on. Scripts see it as the named item "OvraDebugUtils" with sixteen
// scratch variables (tmpa..tmph of kind Value, obja..objh of kind Object) that survive between
// evaluations. An attached debugger gets its service interface IOvraRefArgsTarget: stored
// scripts by path, the session's engine and host objects, expression evaluation and authoring
// objects. The script host tells it, through the session link, which session it serves. The
// object stays in this process: its class is internal and it is never published.

#include <memory>
#include <string>

#include "automation/auto_object.h"
#include "platform/activescript/active_debug.h"
#include "script/host/script_debugger.h"

namespace qv {

class TOvraDebugScratch;
class TQvConfiguration;

inline constexpr CLSID CLSID_OvraDebugUtils = MakeGuid("{B6D220A3-F0A2-11D1-BC8D-00104B226CE4}");
inline constexpr IID IID_IOvraDebugUtils = MakeGuid("{B6D220A0-F0A2-11D1-BC8D-00104B226CE4}");

// The service interface a debugger reaches through its connection point of the same id.
// Every member answers an HRESULT and clears its out-parameter first.
struct IOvraRefArgsTarget : IUnknown {
  static constexpr GUID kIID = MakeGuid("{084003EF-324A-11D4-8993-00C04F68D1E8}");
  using Inherited = IUnknown;

  // 0: the session's host object "Ovra"; 1: its "Globals". E_FAIL otherwise or without session.
  virtual HRESULT GetHostObject(int index, IDispatch** object) = 0;
  // The stored script "Folder/Sub/Name" loaded into the session's cache, as its debugger node.
  virtual HRESULT LoadStoredScript(const BSTR& path, IDebugApplicationNode** node) = 0;
  // The session's debugging engine of "OvraScript" or "OvraScriptOpt".
  virtual HRESULT GetEngine(const BSTR& language, IActiveScript** engine) = 0;
  virtual HRESULT EvaluateExpression(const BSTR& language, const BSTR& expression, Variant* result) = 0;
  virtual HRESULT GetScriptAuthor(const BSTR& language, IUnknown** author) = 0;
  virtual HRESULT AllowForeground(DWORD process_id) = 0;
  virtual HRESULT GetDebugApplication(IDebugApplication** application) = 0;
  virtual HRESULT SetDebugApplicationOption(int option) = 0;

protected:
  ~IOvraRefArgsTarget() = default;
};

// The debug application's options, reached by their interface id: the third method sets one.
struct IDebugApplicationOptions : IUnknown {
  static constexpr GUID kIID = MakeGuid("{B70B9BE5-217A-41EA-8F52-315756E7E0B1}");
  using Inherited = IUnknown;

  virtual HRESULT GetOptions(DWORD* options) = 0;
  virtual HRESULT ClearOptions(DWORD options) = 0;
  virtual HRESULT SetOption(int option) = 0;

protected:
  ~IDebugApplicationOptions() = default;
};

class TOvraGlobals : public TQvAutoObject {
public:
  explicit TOvraGlobals(TAutoObjectFactory* factory);
  ~TOvraGlobals() override;

  // A new object through the internal factory.
  static ComPtr<TOvraGlobals> Create();

  TQvConfiguration* Session() const { return session_; }
  IApplicationDebugger* ConnectedDebugger() const { return debugger_.Get(); }

  // --- session link
  void AttachSession(TQvConfiguration* session);
  void DetachSession(TQvConfiguration* session);
  void Shutdown();

  // --- IOvraRefArgsTarget
  HRESULT GetHostObject(int index, IDispatch** object);
  HRESULT LoadStoredScript(const std::string& path, IDebugApplicationNode** node);
  HRESULT GetEngine(const std::string& language, IActiveScript** engine);
  HRESULT EvaluateExpression(const std::string& language, const std::string& expression, Variant* result);
  HRESULT GetScriptAuthor(const std::string& language, IUnknown** author);
  HRESULT SetDebugApplicationOption(int option);

  // --- IRemoteDebugApplicationEvents
  HRESULT OnConnectDebugger(IApplicationDebugger* debugger);
  HRESULT OnDisconnectDebugger();

  std::string GetClassName() const override { return "OvraDebugUtils"; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TLinkTearOff;
  class TTargetTearOff;
  class TEventsTearOff;

  TQvConfiguration* session_ = nullptr;
  TOvraDebugScratch* scratch_ = nullptr;  // the wrapped object, owned by the wrapper
  ComPtr<IApplicationDebugger> debugger_;
  DWORD debugger_cookie_ = 0;
  std::unique_ptr<TLinkTearOff> link_;
  std::unique_ptr<TTargetTearOff> target_;
  std::unique_ptr<TEventsTearOff> events_;
};

// Registers the internal factory of OvraDebugUtils and installs the connection's maker of the
// object; Uninstall takes the maker out again.
void InstallOvraDebugUtils();
void UninstallOvraDebugUtils();

}  // namespace qv
