/*
 * Keeps one debugger connection for the whole process in a single static state, which the
 * functions here read or change. StartScriptDebugger builds it step by step: the manager, the
 * application, its name and registration, then the sink from the installed maker. A step that
 * fails leaves the earlier ones in place, so an application can exist without a sink, and
 * functions test the pointer they need. The maker has to be installed before the first start,
 * because later starts no longer connect. ShutdownScriptDebugger takes the connection apart.
 */
#include "script/host/script_debugger.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "config/session_list.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"

namespace qv {

namespace {

struct TDebuggerState {
  // Set before connecting and never cleared, which limits the process to one attempt.
  bool tried = false;
  ComPtr<IProcessDebugManager> manager;
  ComPtr<IDebugApplication> application;
  DWORD application_cookie = 0;
  ComPtr<IOvraDebugSessionLink> sink;
  // Zero means the sink is not advised of the application's events; the shutdown then skips
  // Unadvise.
  DWORD sink_cookie = 0;
  TDebugUtilsMaker maker;
};

TDebuggerState& State() {
  static TDebuggerState state;
  return state;
}

// A failed step of the start: the attempt ends there, keeping what was made.
void Check(HRESULT hr) {
  if (FAILED(hr)) throw EOleSysError(HResultText(hr), hr);
}

// Null when the application has no connection points or none for these events. Connect and the
// shutdown both look the point up here, so the cookie goes back to where it came from.
ComPtr<IConnectionPoint> ApplicationEventsPoint(IDebugApplication* application) {
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  if (SUCCEEDED(application->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid())) && container)
    container->FindConnectionPoint(IRemoteDebugApplicationEvents::kIID, point.Put());
  return point;
}

// Writes straight into the shared state, so whatever was made before a throwing step stays there
// for the shutdown to release.
void Connect(TDebuggerState& state) {
  ComPtr<IUnknown> unknown;
  Check(CoCreateInstance(CLSID_ProcessDebugManager, nullptr, CLSCTX_INPROC, IUnknown::kIID, unknown.PutVoid()));
  Check(unknown->QueryInterface(IProcessDebugManager::kIID, state.manager.PutVoid()));
  Check(state.manager->CreateApplication(state.application.Put()));
  char name[512];
  // The title "Desk" in process 4120 gives "Desk(4120)". Text beyond 511 bytes is cut.
  std::snprintf(name, sizeof name, "%s(%d)", SessionHooks().ApplicationTitle.c_str(), static_cast<int>(getpid()));
  Check(state.application->SetName(BStr(name)));
  Check(state.manager->AddApplication(state.application.Get(), &state.application_cookie));
  if (!state.maker) return;
  ComPtr<IOvraDebugSessionLink> sink = state.maker();
  if (!sink) return;
  // Stored before the events are connected: a sink that cannot be advised still counts as running,
  // with a cookie of zero.
  state.sink = sink;
  if (ComPtr<IConnectionPoint> point = ApplicationEventsPoint(state.application.Get())) {
    ComPtr<IUnknown> events;
    if (SUCCEEDED(sink->QueryInterface(IRemoteDebugApplicationEvents::kIID, events.PutVoid())))
      point->Advise(events.Get(), &state.sink_cookie);
  }
}

}  // namespace

TDebugUtilsMaker SetDebugUtilsMaker(TDebugUtilsMaker maker) {
  TDebugUtilsMaker previous = std::move(State().maker);
  State().maker = std::move(maker);
  return previous;
}

IProcessDebugManager* StartScriptDebugger() {
  TDebuggerState& state = State();
  if (state.tried) return state.manager.Get();
  // Set before Connect, so a call that comes back here while connecting gets the current manager
  // instead of starting a second connection.
  state.tried = true;
  try {
    Connect(state);
  } catch (const std::exception&) {
    // No debugger: the program runs without one.
  }
  return state.manager.Get();
}

// The sink is told first, while the connection still stands. Unadvise needs the application and
// RemoveApplication the manager, so both come before the pointers are dropped. A second call finds
// them null and does nothing.
void ShutdownScriptDebugger() {
  TDebuggerState& state = State();
  if (state.sink) state.sink->Shutdown();
  if (state.application && state.sink_cookie != 0) {
    if (ComPtr<IConnectionPoint> point = ApplicationEventsPoint(state.application.Get()))
      point->Unadvise(state.sink_cookie);
    state.sink_cookie = 0;
  }
  if (state.manager) state.manager->RemoveApplication(state.application_cookie);
  state.sink = nullptr;
  state.manager = nullptr;
  if (state.application) {
    state.application->Close();
    state.application = nullptr;
  }
  state.tried = true;
}

bool ScriptDebuggerTried() { return State().tried; }
bool ScriptDebuggerRunning() { return State().sink != nullptr; }
IDebugApplication* ScriptDebugApplication() { return State().application.Get(); }
IOvraDebugSessionLink* ScriptDebuggerSink() { return State().sink.Get(); }

IDispatch* ScriptDebugUtilsDispatch() {
  IOvraDebugSessionLink* sink = State().sink.Get();
  if (!sink) return nullptr;
  ComPtr<IDispatch> dispatch;
  // The reference taken here is released on return; a caller that keeps the pointer beyond the
  // shutdown needs its own.
  if (FAILED(sink->QueryInterface(IDispatch::kIID, dispatch.PutVoid()))) return nullptr;
  return dispatch.Get();  // the sink keeps it alive
}

void AttachDebuggerSession(TQvConfiguration* session) {
  if (IOvraDebugSessionLink* sink = State().sink.Get()) sink->AttachSession(session);
}

void DetachDebuggerSession(TQvConfiguration* session) {
  if (IOvraDebugSessionLink* sink = State().sink.Get()) sink->DetachSession(session);
}

// With `show` false the debugger is still reached, or its server created, but not brought up. The
// result of BringUp is not reported.
HRESULT ShowScriptDebugger(bool show) {
  ComPtr<IScriptDebuggerApplication> debugger_app;
  HRESULT hr = S_OK;
  if (IDebugApplication* application = State().application.Get()) {
    hr = application->StartDebugSession();
    ComPtr<IApplicationDebugger> debugger;
    if (SUCCEEDED(hr)) hr = application->GetDebugger(debugger.Put());
    if (SUCCEEDED(hr) && debugger)
      hr = debugger->QueryInterface(IScriptDebuggerApplication::kIID, debugger_app.PutVoid());
    else if (SUCCEEDED(hr))
      hr = E_FAIL;
  } else {
    hr = CoCreateInstance(CLSID_ScriptDebuggerApplication, nullptr, CLSCTX_LOCAL_SERVER,
                          IScriptDebuggerApplication::kIID, debugger_app.PutVoid());
  }
  if (SUCCEEDED(hr) && debugger_app && show) debugger_app->BringUp();
  return hr;
}

HRESULT ShowScriptBrowser(bool show) {
  ComPtr<IScriptBrowserApplication> browser;
  const HRESULT hr = CoCreateInstance(CLSID_ScriptBrowserApplication, nullptr, CLSCTX_LOCAL_SERVER,
                                      IScriptBrowserApplication::kIID, browser.PutVoid());
  if (SUCCEEDED(hr) && browser && show) {
    DWORD process_id = 0;
    browser->GetProcessId(&process_id);  // the foreground is free on this platform
    browser->BringUp();
  }
  return hr;
}

void BreakIntoDebugger() {
  if (IDebugApplication* application = State().application.Get()) application->CauseBreak();
}

void DebuggerOutput(const std::string& text) {
  IDebugApplication* application = State().application.Get();
  if (!application) return;
  application->StartDebugSession();
  application->DebugOutput(BStr(text));
}

}  // namespace qv
