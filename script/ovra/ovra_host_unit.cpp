/*
 * Switches the script host's process-wide hooks on and off with a counted start and stop, and
 * makes the host object for an environment.
 */
#include "script/ovra/ovra_host_unit.h"

#include <mutex>

#include "automation/auto_object_factory.h"
#include "config/session_list.h"
#include "platform/com/com_server.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_debugger.h"
#include "script/ovra/file_builtins.h"
#include "script/ovra/ovra_debug_utils.h"
#include "script/ovra/ovra_intf.h"

namespace qv {

namespace {

// The lock covers the count and the saved factory together, so a start and a stop cannot
// interleave.
struct TUnitState {
  std::mutex lock;
  int starts = 0;
  TOvraIntfFactory previous;
};

TUnitState& State() {
  static TUnitState state;
  return state;
}

}  // namespace

TQvAutoObjectFactory& OvraFactory() {
  static TQvAutoObjectFactory* factory = [] {
    // A host object belongs to a session's environment: outside clients reach it through the
    // session's objects, never by making one of their own (the factory has no maker).
    auto made = MakeComObject<TQvAutoObjectFactory>(CLSID_Ovra, TAutoObjectFactory::Maker(),
                                                    IsStandaloneStart() ? ciInternal : ciMultiInstance, "Ovra",
                                                    std::vector<const TClassInfo*>{});
    TQvAutoObjectFactory* raw = made.Get();
    ComServer().AddFactory(std::move(made));
    return raw;
  }();
  return *factory;
}

ComPtr<TOvraIntf> TOvraIntf::Create(TOvraEnvironment& environment) {
  return MakeComObject<TOvraIntf>(&OvraFactory(), environment);
}

void StartOvraHostUnit() {
  TUnitState& state = State();
  std::lock_guard guard(state.lock);
  if (state.starts++ > 0) return;
  OvraFactory();
  InstallOvraDebugUtils();
  state.previous = SetOvraIntfFactory([](TOvraEnvironment& environment) {
    ComPtr<TOvraIntf> made = TOvraIntf::Create(environment);
    // The two-step cast names the path to IDispatch through IAutoObject.
    return ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(made.Get())));
  });
}

void StopOvraHostUnit() {
  TUnitState& state = State();
  std::lock_guard guard(state.lock);
  // A stop without a start does nothing. After two starts the first stop lowers the count to 1 and
  // returns.
  if (state.starts == 0 || --state.starts > 0) return;
  // The debugger is shut down while its maker is still installed; the hooks go last.
  ShutdownScriptDebugger();
  DeleteHostTempFiles();
  UninstallOvraDebugUtils();
  // Puts back the factory that was in place before the first start.
  SetOvraIntfFactory(std::move(state.previous));
}

}  // namespace qv
