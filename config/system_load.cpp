// Building the system component of a session and the standalone one, its local overrides, the
// Connect text, the tool paths, the option setters that reach the session's main window, and
// the facts of the program it reports.

#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "config/registry_properties.h"
#include "config/system_component.h"
#include "database/connection/qv_database.h"
#include "database/connection/session_window.h"
#include "foundation/login_name.h"
#include "foundation/trace_service.h"
#include "platform/com/error_info.h"
#include "platform/dbengine/odbc_driver.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

TSupportInformationHook& SupportInformationHook() {
  static TSupportInformationHook hook;
  return hook;
}

TScriptDebuggingOffHook& ScriptDebuggingOffHook() {
  static TScriptDebuggingOffHook hook;
  return hook;
}

TTraceWindowsHook& ShowTraceWindowsHook() {
  static TTraceWindowsHook hook;
  return hook;
}

void ShowTraceWindowsWhenAsked(const TSystemComponent& system) {
  if (!system.showDML_ && !system.showSelects_ && !system.showDebugSql_) return;
  if (ShowTraceWindowsHook()) ShowTraceWindowsHook()();
  if (ITraceService* trace = Debugging()) trace->ShowWindows();
}

// The path of the file component of `key`: built, checked and freed again.
std::string ToolPath(TQvConfiguration& session, std::int32_t key) {
  TQvComponent* built = session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, key, 0);
  std::unique_ptr<TFileComponent> file(VerifyComponentClass<TFileComponent>(built));
  return file->GetLocalFileName();
}

}  // namespace

TSupportInformationHook SetSupportInformationHook(TSupportInformationHook hook) {
  TSupportInformationHook before = std::move(SupportInformationHook());
  SupportInformationHook() = std::move(hook);
  return before;
}

TScriptDebuggingOffHook SetScriptDebuggingOffHook(TScriptDebuggingOffHook hook) {
  TScriptDebuggingOffHook before = std::move(ScriptDebuggingOffHook());
  ScriptDebuggingOffHook() = std::move(hook);
  return before;
}

TTraceWindowsHook SetShowTraceWindowsHook(TTraceWindowsHook hook) {
  TTraceWindowsHook before = std::move(ShowTraceWindowsHook());
  ShowTraceWindowsHook() = std::move(hook);
  return before;
}

void LoadSystemComponent(TQvConfiguration& session) {
  if (session.SystemComponentObject()) return;
  TQvComponentsConfig& config = session.ComponentsConfig();
  TQvComponent* built = config.BuildComponent(session, nullptr, nullptr, kSystemComponentKey, 0);
  if (!built) throw Exception("Can't load system component.");
  std::unique_ptr<TSystemComponent> system(VerifyComponentClass<TSystemComponent>(built));
  system->SnapshotOptions();

  system->ResolveToolPaths();
  ShowTraceWindowsWhenAsked(*system);

  if (TQvDatabase* active = session.ActiveDatabase()) {
    system->configurationDB_ = active->DatabaseName();
    system->SetLoginFields(LowerCase(GetLoginName(ConfigAuthentication(session), session.LoginName())),
                           active->Password(), active->DatabaseUsername(), active->DatabasePassword());
  }

  if (config.ReadingScriptCache()) {
    if (IOvraScriptCache* cache = session.ScriptCache()) cache->PopulateCache(false);
    config.SetReadingScriptCache(false);
    config.WriteScriptCache(session);
  }

  if (!system->LoginSQL().empty() || !system->GroupSQL().empty())
    system->ResolveLoginWithSQL();
  else
    system->ResolveLogin();

  system->dontShowDebugLog_ = true;
  LoadPropertiesFromRegistry(*system, kSystemOverridesName);

  if (!system->ovraDebugging_ && ScriptDebuggingOffHook()) ScriptDebuggingOffHook()(session);

  const std::int32_t cutoff = system->GetCenturyCutoff();
  if (cutoff >= 1 && cutoff <= 99) system->SetCenturyCutoff(cutoff + 2000);

  session.AdoptSystemComponent(std::move(system));
}

std::unique_ptr<TSystemComponent> CreateStandaloneSystemComponent() {
  auto system = std::make_unique<TSystemComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.key_list = &keys;
  system->CreateFromTemplate(build);
  LoadPropertiesFromRegistry(*system, kSystemOverridesName);
  ShowTraceWindowsWhenAsked(*system);
  return system;
}

TAuthentication ConfigAuthentication(const TQvConfiguration& session) {
  TQvDatabase* config = session.ConfigDatabase();
  return config ? config->Authentication() : authNetwork;
}

std::string TSystemComponent::GetConnect() const {
  CheckCredentialAccess();
  const std::string configured = TCustomSystemComponent::GetConnect();
  if (!configured.empty()) return configured;
  TQvDatabase* active = Session() ? Session()->ActiveDatabase() : nullptr;
  if (!active) return configured;
  const std::string source = DataSource().empty() ? active->Server() : DataSource();
  const TDatabaseServerType server = active->RemoteServerType();
  const std::string database = server == dbsOracle || server == dbsDB2 ? std::string() : active->Database();
  const std::string text =
      "DSN=" + ConnectStringValue(source) + ";UID=" + ConnectStringValue(active->DatabaseUsername()) +
      ";PWD=" + ConnectStringValue(active->DatabasePassword()) + ";DSQ=" + ConnectStringValue(database);
  const_cast<TSystemComponent*>(this)->SetConnect(text);
  return text;
}

namespace {

// Whether the component is the session's system component already (and not being built).
bool IsSessionsSystem(const TSystemComponent& system) {
  return system.Session() && system.Session()->SystemComponentObject() == &system;
}

void RestartTimersOf(const TSystemComponent& system) {
  if (!system.Session()) return;
  if (ISessionWindow* window = system.Session()->MainWindow()) window->StartInactivityTimers();
}

}  // namespace

void TSystemComponent::SetReportWriter(std::int32_t value) {
  const std::int32_t before = GetReportWriter();
  if (before == 0 && value == 0) return;
  TCustomSystemComponent::SetReportWriter(value);
  if (IsSessionsSystem(*this) && (before == 0 || before != value)) ResolveToolPaths();
}

void TSystemComponent::SetWordProcessor(std::int32_t value) {
  const std::int32_t before = GetWordProcessor();
  if (before == 0 && value == 0) return;
  TCustomSystemComponent::SetWordProcessor(value);
  if (IsSessionsSystem(*this) && (before == 0 || before != value)) ResolveToolPaths();
}

void TSystemComponent::ResolveToolPaths() {
  if (GetReportWriter() < 1)
    reportWriterPath_.clear();
  else if (Session())
    reportWriterPath_ = ToolPath(*Session(), GetReportWriter());
  if (GetWordProcessor() < 1)
    wordProcessorPath_.clear();
  else if (Session())
    wordProcessorPath_ = ToolPath(*Session(), GetWordProcessor());
}

void TSystemComponent::SetIdleTimeoutShutdown(std::int32_t value) {
  TCustomSystemComponent::SetIdleTimeoutShutdown(value);
  RestartTimersOf(*this);
}

void TSystemComponent::SetIdleTimeoutLogin(std::int32_t value) {
  TCustomSystemComponent::SetIdleTimeoutLogin(value);
  RestartTimersOf(*this);
}

void TSystemComponent::SetPollInterval(std::int32_t value) {
  TCustomSystemComponent::SetPollInterval(value);
  RestartTimersOf(*this);
}

void TSystemComponent::RestartInactivityTimers() {
  IConfigurationSessionList* list = ConfigurationSessionList();
  if (!list) return;
  for (IConfigurationSession* session : list->OpenSessions()) {
    if (!session || session->SystemComponent() != static_cast<const IConnectionOptions*>(this)) continue;
    if (ISessionWindow* window = session->MainWindow()) window->StartInactivityTimers();
  }
}

std::string TSystemComponent::GetExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string TSystemComponent::GetNetworkUserName() { return GetWindowsUserName(); }

std::string TSystemComponent::GetSupportInformation() const {
  const TSupportInformationHook& hook = SupportInformationHook();
  return hook ? hook(Session()) : std::string();
}

}  // namespace qv
