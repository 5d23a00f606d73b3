/*
 * Lets lower layers run scripts without knowing the script host, by installing callbacks into
 * them. Each script runner finds the session behind its component or database, describes the run
 * in a TScriptCall and passes it to that session's environment, which ScriptEnvironmentOf makes
 * when needed. Where a result is wanted, the call points to a local Variant that is returned after
 * the run. UninstallScriptHostServices puts null back in place of the runners.
 */
#include "script/host/script_host_services.h"

#include "config/component_classes.h"
#include "config/ovra_proc.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "config/system_component.h"
#include "database/connection/qv_database.h"
#include "database/login/login_aliases.h"
#include "database/middle_tier/midas_client.h"
#include "script/host/ovra_dataset.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_debugger.h"

namespace qv {

namespace {

// Null when the database has no configuration or one that is not a TQvConfiguration; both callers
// test for it.
TQvConfiguration* SessionOfDatabase(const TQvDatabase& database) {
  return dynamic_cast<TQvConfiguration*>(database.Configuration());
}

class TAuthenticationScriptHost : public IAuthenticationScriptHost {
public:
  // Answers false whenever the choice cannot be shown: no session, no alias list, an alias that is
  // not found, or an outside alias with nobody to confirm it.
  bool ServerChosenByUser(const TQvDatabase& database) override {
    TQvConfiguration* session = SessionOfDatabase(database);
    if (!session || !session->Aliases()) return false;
    TLoginAlias alias;
    if (!session->Aliases()->Find(session->Alias(), alias)) return false;
    // An alias of the user's own; one from a link or a downloaded file only once confirmed.
    if (!alias.FromOutside) return true;
    IServerConfirmation* confirmation = session->ServerConfirmation();
    return confirmation && confirmation->ConfirmServer(alias);
  }

  Variant RunAuthenticationScript(TQvDatabase& database, const std::string& script, const std::string& user,
                                  const std::string& password) override {
    TQvConfiguration* session = SessionOfDatabase(database);
    // Thrown rather than returning an empty result, which the caller could take for the script's
    // answer.
    if (!session) throw Exception("The authentication script has no session to run in.");
    Variant result;
    TScriptCall call;
    call.args = {Variant(user), Variant(password)};
    call.script_name = "Authentication Script";
    call.no_debug = true;
    call.result = &result;
    // Unprotected: its failure refuses the login. Sandboxed: it cannot read credentials.
    ScriptEnvironmentOf(*session).ExecuteEx(script, call, true, false, nullptr);
    return result;
  }
};

// One host for the process; its fixed address lets the uninstall recognise it.
TAuthenticationScriptHost& AuthenticationHost() {
  static TAuthenticationScriptHost host;
  return host;
}

}  // namespace

TOvraEnvironment& ScriptEnvironmentOf(TQvConfiguration& session) {
  if (TOvraEnvironment* environment = EnvironmentOf(&session)) return *environment;
  auto* environment = new TOvraEnvironment(&session);
  // A script cache the session already has is left in place.
  if (!session.ScriptCache()) session.SetScriptCache(environment);
  return *environment;
}

void ReleaseScriptEnvironment(TQvConfiguration& session) {
  // Looks up with EnvironmentOf, since ScriptEnvironmentOf would make an environment just to
  // release it.
  if (TOvraEnvironment* environment = EnvironmentOf(&session)) environment->ReleaseEnvironment();
}

void InstallScriptHostServices() {
  SetOvraProcRunner([](TOvraProc& procedure) {
    TQvComponent* component = procedure.Component();
    TQvConfiguration* session = component ? component->Session() : nullptr;
    if (!session) throw EOvraNotAvailable("The script procedure " + procedure.Name() + " has no session to run in.");
    TScriptCall call;
    call.self = component;
    call.event_name = procedure.Name();
    call.script_name = procedure.Name();
    ScriptEnvironmentOf(*session).ExecuteProcProtected(&procedure, call);
  });
  SetOvraHookRunner([](TOvraProc& procedure, const TOvraHookRun& run) {
    // The component named by the run goes before the procedure's own, and it also decides whose
    // session runs the script.
    TQvComponent* component = run.self ? run.self : procedure.Component();
    TQvConfiguration* session = component ? component->Session() : nullptr;
    if (!session) throw EOvraNotAvailable("The script procedure " + procedure.Name() + " has no session to run in.");
    Variant result;
    TScriptCall call;
    call.self = component;
    call.event_name = run.event_name;
    call.sender = run.sender;
    call.args = run.args;
    call.script_name = run.description;
    call.result = &result;
    ScriptEnvironmentOf(*session).ExecuteProc(&procedure, call);
    return result;
  });
  InstallOvraDatasetMaker();
  SetResolveLoginNameRunner([](TSystemComponent& system, TOvraProc& procedure, const std::vector<Variant>& args) {
    Variant result;
    TQvConfiguration* session = system.Session();
    // Without a session the answer is an empty Variant; the two runners above throw instead.
    if (!session) return result;
    TScriptCall call;
    call.self = &system;
    call.event_name = procedure.Name();
    call.args = args;
    call.script_name = "resolve login name";
    call.no_debug = true;
    call.result = &result;
    ScriptEnvironmentOf(*session).ExecuteProcProtected(&procedure, call);
    return result;
  });
  // The debugger belongs to the process, so this ends debugging for every session, while only the
  // given session's engines are reset. No environment is made for a session that has none.
  SetScriptDebuggingOffHook([](TQvConfiguration& session) {
    ShutdownScriptDebugger();
    if (TOvraEnvironment* environment = EnvironmentOf(&session)) environment->ResetEngines();
  });
  SetAuthenticationScriptHost(&AuthenticationHost());
}

void UninstallScriptHostServices() {
  SetOvraProcRunner(nullptr);
  SetOvraHookRunner(nullptr);
  UninstallOvraDatasetMaker();
  SetResolveLoginNameRunner(nullptr);
  SetScriptDebuggingOffHook(nullptr);
  // Removed only if it is still this host; one installed by others in the meantime stays.
  if (AuthenticationScriptHost() == &AuthenticationHost()) SetAuthenticationScriptHost(nullptr);
}

}  // namespace qv
