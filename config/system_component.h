#pragma once
// Building the system component: the one of a session, after its login (with the login's
// identity and the local overrides of the registry), and the one without a session that the
// trace service and the options dialog keep.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/components_config.h"
#include "platform/com/variant.h"

namespace qv {

class TQvConfiguration;

// The storage bits of the variable operations.
enum TVariableStorage : std::int32_t {
  vsPerUser = 1,
  vsPerGroup = 2,
  vsGlobal = 4,
  vsEncryptWithAES = 0x400,
};

// The registry name of the system component's local overrides.
inline constexpr const char* kSystemOverridesName = "DaSystem";

// Builds the session's system component once (nothing when the session has one): component
// kSystemComponentKey of the session's components configuration, its tool paths, the login's
// fields, the login identity (ResolveLoginWithSQL when LoginSQL or GroupSQL is set, else
// ResolveLogin), the local overrides from "DaSystem" over DontShowDebugLog true, the script
// debugger off unless OvraDebugging is set, and a CenturyCutoff of 1 to 99 moved to 2000 + n.
// The session owns the component (TQvConfiguration::AdoptSystemComponent) only once it is
// complete: on any failure nothing is left with the session and the failure is raised again
// ("Can't load system component." when the component cannot be built).
void LoadSystemComponent(TQvConfiguration& session);

// The authentication mode of the session's configuration database (authNetwork without one).
TAuthentication ConfigAuthentication(const TQvConfiguration& session);

// A system component without session or owner, its local overrides loaded from "DaSystem".
std::unique_ptr<TSystemComponent> CreateStandaloneSystemComponent();

// The session's support information text; installed by the shell. None: SupportInformation is
// empty.
using TSupportInformationHook = std::function<std::string(TQvConfiguration* session)>;
// Installs (or, with an empty function, removes) the hook; returns the one before.
TSupportInformationHook SetSupportInformationHook(TSupportInformationHook hook);

// Runs the ResolveLoginName script of the system component, protected (action "resolve login
// name"), with the arguments login, entered name and the user's network name, and answers its
// result; installed by the script host. None: the script is not available (reported, and the
// parameters that need it stay unbound).
using TResolveLoginNameRunner =
    std::function<Variant(TSystemComponent& system, TOvraProc& procedure, const std::vector<Variant>& args)>;
TResolveLoginNameRunner SetResolveLoginNameRunner(TResolveLoginNameRunner runner);

// Shuts the process's script debugger down and takes the session's script environment out of
// debugging; installed by the script host, run when a session's system component has
// OvraDebugging off. None: nothing to shut down.
using TScriptDebuggingOffHook = std::function<void(TQvConfiguration& session)>;
TScriptDebuggingOffHook SetScriptDebuggingOffHook(TScriptDebuggingOffHook hook);

// Shows or hides the trace service's windows (ShowDML, ShowSelects, ShowDebugSql); installed by
// the shell. None: nothing is shown.
using TTraceWindowsHook = std::function<void()>;
TTraceWindowsHook SetShowTraceWindowsHook(TTraceWindowsHook hook);

}  // namespace qv
