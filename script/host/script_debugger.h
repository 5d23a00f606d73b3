#pragma once
// The process's connection to a script debugger. None ships with the program: a process debug
// manager registered as an in-process class (the library at its absolute registered path)
// makes the program's debug application; while the debug utilities object listens to that
// application's events the debugger counts as running. The connection is tried once per
// process; every failure is swallowed and the program then runs without debugging.

#include <functional>

#include "platform/activescript/active_debug.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace qv {

class TQvConfiguration;

inline constexpr CLSID CLSID_ProcessDebugManager = MakeGuid("{1E30A1C0-0965-11D4-8984-00C04F68D1E8}");
inline constexpr CLSID CLSID_ScriptDebuggerApplication = MakeGuid("{075FE250-9E9C-11D3-8974-00C04F68D1E8}");
inline constexpr CLSID CLSID_ScriptBrowserApplication = MakeGuid("{075FE254-9E9C-11D3-8974-00C04F68D1E8}");

// The script debugger application (a local server): its first method brings it up.
struct IScriptDebuggerApplication : IDispatch {
  static constexpr GUID kIID = MakeGuid("{075FE24E-9E9C-11D3-8974-00C04F68D1E8}");
  using Inherited = IDispatch;

  virtual HRESULT BringUp() = 0;

protected:
  ~IScriptDebuggerApplication() = default;
};

// The script browser application (a local server): brought up by its first method; its second
// gives the process id of the browser.
struct IScriptBrowserApplication : IDispatch {
  static constexpr GUID kIID = MakeGuid("{075FE252-9E9C-11D3-8974-00C04F68D1E8}");
  using Inherited = IDispatch;

  virtual HRESULT BringUp() = 0;
  virtual HRESULT GetProcessId(DWORD* process_id) = 0;

protected:
  ~IScriptBrowserApplication() = default;
};

// The session link of the debug utilities object, the connection's sink: which session the
// debugger's services work on, and the end of debugging. It stays in this process.
struct IOvraDebugSessionLink : IUnknown {
  static constexpr GUID kIID = MakeGuid("{5E0C3B71-9A2D-4C61-8F0E-2B7D4A9C1E53}");
  using Inherited = IUnknown;

  virtual HRESULT AttachSession(TQvConfiguration* session) = 0;
  virtual HRESULT DetachSession(TQvConfiguration* session) = 0;
  virtual HRESULT Shutdown() = 0;

protected:
  ~IOvraDebugSessionLink() = default;
};

// Makes the debug utilities object (installed by the host unit; none installed: the connection
// stops before its sink). Returns the one before.
using TDebugUtilsMaker = std::function<ComPtr<IOvraDebugSessionLink>()>;
TDebugUtilsMaker SetDebugUtilsMaker(TDebugUtilsMaker maker);

// Connects to the debugger the first time it is called in the process; later calls answer what
// the first made. The manager, or null when there is none.
IProcessDebugManager* StartScriptDebugger();
// Tells the utilities to shut down, disconnects them, removes and closes the application. The
// connection is never tried again in the process.
void ShutdownScriptDebugger();
// Whether the connection was tried in this process.
bool ScriptDebuggerTried();
// True while the debug utilities listen to the application: the debugger runs.
bool ScriptDebuggerRunning();
// The program's debug application (null without one).
IDebugApplication* ScriptDebugApplication();
// The debug utilities object while the debugger runs, else null.
IOvraDebugSessionLink* ScriptDebuggerSink();
// The debug utilities object as the dispatch given to engines as "OvraDebugUtils"; null while
// the debugger does not run.
IDispatch* ScriptDebugUtilsDispatch();
// Tells the utilities which session is about to run scripts, or that one is gone; nothing
// while the debugger does not run.
void AttachDebuggerSession(TQvConfiguration* session);
void DetachDebuggerSession(TQvConfiguration* session);

// Brings up the script debugger: through the application's debugger when there is an
// application, else as a new local server. The result of reaching it.
HRESULT ShowScriptDebugger(bool show);
// Brings up the script browser (a new local server). The result of creating it.
HRESULT ShowScriptBrowser(bool show);
// Asks the application to stop at the next statement; nothing without one.
void BreakIntoDebugger();
// Starts a debug session and writes `text` to the debugger's output; nothing without an
// application. Failures are ignored.
void DebuggerOutput(const std::string& text);

}  // namespace qv
