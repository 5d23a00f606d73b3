#pragma once
// TQvConfiguration: the configuration session of one logged-in configuration database. It
// holds the session's databases, its components configuration (templates, pictures, fonts,
// local cache files), its alias list and system component, and the neighbours the template
// load calls: the system and the script environment's cache.
//
// Sessions made with Create or CreateShared live in the process's SessionList
// (session_list.h), keyed "URL;alias;login name"; they are freed by the list (Release and
// SweepSessions), never by their creator. A root session owns its engine session, its
// connection, its components configuration and its alias list; a shared session uses those of
// its parent and owns only its own script procedure, system component and field-definition
// cache.
//
// A session made with the plain constructor is not in the list: it holds the databases it is
// given without owning them (the component suites build sessions that way).
//
// Main thread only; the use count alone is changed atomically.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "config/components_config.h"
#include "config/session_services.h"
#include "database/connection/configuration_session.h"
#include "database/connection/field_defs_cache.h"
#include "database/data_server/data_server_session.h"
#include "database/login/login_context.h"
#include "database/login/session_aliases.h"
#include "database/query_language/query_session.h"
#include "platform/dbengine/session.h"

namespace qv {

class ISearchApplication;
class TDataServerTables;
class TQvDataConfig;
class TDBAliases;
class TOvraProc;
class TQvDatabase;
class TSystemComponent;
struct TGlobalSearchInfo;
struct IDispatch;

// The session's application state (the automation layer implements it): what the layers below
// the automation objects need of it.
class ISessionAppConfig {
public:
  virtual ~ISessionAppConfig() = default;
  // The session's Application object, made on first use (no reference added); null when it
  // could not be made.
  virtual IDispatch* ApplicationDispatch() = 0;
};
using TSessionAppConfigMaker = std::function<std::unique_ptr<ISessionAppConfig>(TQvConfiguration& session)>;

// The automation object that asked for a login: told the outcome (S_OK or E_FAIL with the
// failure text, or the session's root name on success).
class ILoginRequester {
public:
  virtual ~ILoginRequester() = default;
  virtual void LoginComplete(std::int32_t result, const std::string& text) = 0;
};

class TQvConfiguration : public ILoginSession, public IConfigurationSession, public IDataServerSession {
public:
  // A session outside the session list with an engine session of its own and an empty
  // components configuration whose pictures and fonts `graphics` keeps (null: none).
  explicit TQvConfiguration(std::unique_ptr<INamedGraphics> graphics = nullptr);
  ~TQvConfiguration() override;
  TQvConfiguration(const TQvConfiguration&) = delete;
  TQvConfiguration& operator=(const TQvConfiguration&) = delete;

  // A root session in the session list, used once: its own connection (the main,
  // configuration and data database at once), alias list with the configured download
  // credentials and sources, and script procedure. Owned by the session list.
  static TQvConfiguration* Create();
  // A shared session of `parent` in the session list, used once; counts a use of the parent.
  // Builds its system component. Owned by the session list.
  static TQvConfiguration* CreateShared(TQvConfiguration& parent);
  // The session itself with one more use when it is unused, else a new shared session of it.
  TQvConfiguration* Acquire();
  // Logs the session in (see OpenSession); returns it, or null after a failure (when it has
  // no main window it is freed then). Raises the failure text when `dialog` is false.
  TQvConfiguration* FinalizeConfig(ILoginRequester* requester, const std::string& url, const std::string& alias,
                                   ISessionWindow* main_window, const std::string& user_name,
                                   const std::string& password, bool splash, bool dialog);
  // Becomes a shared session of an open session with the same key whose connections are
  // connected; gives up its own components configuration, engine session and connection
  // (a login running on the connection keeps it till it returns). False when the session
  // already has a parent or no such session is open.
  bool AttachToEquivalent();
  // Gives up one use of `session`. At the last one the session waits the keep time
  // (`keep_time`; at once in a stand-alone start) or, without keep time, stays till the
  // process ends; a shared session then gives up its parent.
  static void Release(TQvConfiguration* session, bool keep_time);

  // --- Identity and key
  const std::string& URL() const { return url_; }
  const std::string& Alias() const { return alias_; }
  void SetURL(const std::string& url);
  void SetAlias(const std::string& alias);
  void SetURLAndAlias(const std::string& url, const std::string& alias) override;
  // The key "URL;alias;login name" the session has now.
  std::string SessionKey() const;
  // Stores the key anew in the session list when it changed there.
  void UpdateSessionKey();
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& name) { session_name_ = name; }
  // The SessionName of the root of the parent chain.
  const std::string& GetRootName() const;
  // The session whose parts a shared session uses; null for a root session and for a shared
  // session once its last use was released.
  TQvConfiguration* Parent() const { return parent_; }
  // Whether the session was made as a shared session (also after its release).
  bool IsShared() const { return parent_ != nullptr || released_shared_; }
  bool IsOpen() const;
  int UseCount() const { return use_count_.load(); }
  int IdleCountdown() const { return idle_countdown_; }
  void SetIdleCountdown(int ticks) { idle_countdown_ = ticks; }
  bool GetHasMiddleTier() const;
  bool GetStopRequested() const;
  // The session's script procedure "Code_Config_<n>" (shared with an attached session).
  TOvraProc* ConfigCode() const { return config_code_.get(); }
  bool SplashWanted() const { return splash_wanted_; }
  const std::string& RegKey() const { return reg_key_; }
  // Whether the login dialog is open for this session (set by the dialog).
  bool LoginDialogOpen() const { return login_dialog_open_; }
  void SetLoginDialogOpen(bool open) { login_dialog_open_ = open; }
  // The alias list (null for a plain session).
  TDBAliases* DBAliases() const { return aliases_; }

  // --- IConfigurationSession
  TQvDatabase* ActiveDatabase() const override { return active_; }
  void SetActiveDatabase(TQvDatabase* database) override { active_ = database; }
  TQvDatabase* ConfigDatabase() const override { return config_; }
  TQvDatabase* DataDatabase() const override { return data_; }
  ISessionWindow* MainWindow() const override { return main_window_; }
  TSession& BDESession() const override { return *bde_; }
  IConnectionOptions* SystemComponent() const override { return system_ ? system_->Options() : nullptr; }
  TFieldDefsCache& FieldDefsCache() override;
  bool Destroying() const override { return destroying_; }
  bool RunningSandboxedScript() const override { return environment_ && environment_->RunningSandboxed(); }

  // The main window that shows the session (not owned; the window clears it when it closes).
  void SetMainWindow(ISessionWindow* window) { main_window_ = window; }
  // The session's configuration and data databases (not owned; they must outlive the
  // session's use of them).
  void SetConfigDatabase(TQvDatabase* database) { config_ = database; }
  void SetDataDatabase(TQvDatabase* database) { data_ = database; }

  // --- ILoginContext: the system component's answers (policy, user, administrator)
  bool HasSystemComponent() const override;
  TPasswordPolicy PasswordPolicy() const override;
  std::string UserName() const override;
  void SetUserName(const std::string& name) override;
  std::string Password() const override;
  void SetPassword(const std::string& password) override;
  int Authentication() const override;
  bool IsAdministrator() const override;
  // The login name as entered (the last part of the key).
  std::string LoginName() const override { return user_name_; }
  void SetLoginName(const std::string& name) override;
  void ReportConfigurationError(const std::string& message) override;

  // --- IDataServerSession: the identity and options of the session's own system component
  // (zeros, -1 keys and false without one).
  IConfigurationSession& Connection() override { return *this; }
  int UserKey() const override;
  int UserEntityKey() const override;
  int GroupKey() const override;
  int PermissionsMask() const override;
  int AdminGroupKey() const override;
  int AccessCount() const override;
  // Raise EListError for an index out of range.
  int AccessKeys(int index) const override;
  int AccessKinds(int index) const override;
  bool MemberOf(int group_key) const override;
  bool CaseInsensitive() const override;
  bool FindOnlyStartingCaps() const override;
  int KeyCount() const override;
  int MaxRecords() const override;
  int MaxRecordsLimit() const override;
  std::string EscapeScriptIdentifiers(const std::string& text) const override;
  // Delivers the message (parameter 0) to the session's main window; nothing without one.
  void DispatchSessionMessage(int message) override;
  // The session's own shared-server table and unshared-server list; they free what is left of
  // their servers when the session goes.
  TDataServerTables* ServerTables() override;
  // The session's data configuration: global data sets, server tables, field-definition cache.
  TQvDataConfig& DataConfig() { return *data_config_; }

  // The session as the query languages see it: its system component's century cut-off, fiscal
  // year and identity (no system component while the session has none).
  const IQuerySession& QuerySession() const { return query_session_; }

  // --- ILoginSession
  bool IsConfigurationDatabase(const TQvDatabase& database) const override { return &database == config_; }
  ILoginAliases* Aliases() override { return login_aliases_.get(); }
  IServerConfirmation* ServerConfirmation() override;
  // The local configuration of the configuration database: its two folders and whether the
  // session uses them.
  void SetLocalConfiguration(const std::string& path, const std::string& ovra_path, bool use) override;
  bool UsesLocalConfiguration(std::string& path, std::string& ovra_path) const override;
  void SetRegistryKey(const std::string& key) override { reg_key_ = key; }
  TQvDatabase* AttachEquivalentSession() override;
  // Starts the session's configuration on its logged-in configuration database
  // (configuration_start.h): the engine prepared once, the system properties read, the
  // templates loaded, a local copy compared with the server's, the main database chosen and
  // the password's age checked. Raises "This is not a valid configuration database for
  // <title>" when the system properties cannot be read, EDBLoginCancelled "User cancelled
  // login." when a local copy that differs is refused, and what the template load raises.
  void InitializeConfigurationDB() override;
  void TerminateApplication() override;
  // Marks the local configuration changed and writes its cache files.
  void WriteLocalCacheFiles() override;
  // The pending login dialog also marks the login dialog open.
  ILoginDialog* PendingLoginDialog() const override { return pending_login_dialog_; }
  void SetPendingLoginDialog(ILoginDialog* dialog) override;
  void ShowLoginError(const std::string& text) override;
  void ShowEngineErrors(const std::vector<std::string>& lines) override;

  // --- Components configuration, system component, script environment
  TQvComponentsConfig& ComponentsConfig() { return *components_config_; }
  const TQvComponentsConfig& ComponentsConfig() const { return *components_config_; }
  // The session's template list; null before the first load.
  TQvComponentTemplateList* Templates() const { return components_config_->TemplateList(); }

  // The system and script cache (not owned; null when not installed).
  ISessionSystem* System() const { return system_; }
  void SetSystem(ISessionSystem* system) { system_ = system; }
  IOvraScriptCache* ScriptCache() const { return script_cache_; }
  void SetScriptCache(IOvraScriptCache* cache) { script_cache_ = cache; }
  IOvraScriptEnvironment* ScriptEnvironment() const { return environment_; }
  void SetScriptEnvironment(IOvraScriptEnvironment* environment) { environment_ = environment; }

  // The session's own system component; null until LoadSystemComponent (system_component.h)
  // hands one over.
  TSystemComponent* SystemComponentObject() const { return system_component_.get(); }
  // Takes the complete system component over; it becomes the session's System() too.
  void AdoptSystemComponent(std::unique_ptr<TSystemComponent> component);
  // Frees the session's own system component (System() becomes null when it was that one).
  void FreeSystemComponent();
  // Builds the system component: through the installed system when there is one, else (for a
  // session of the session list) the session's own (LoadSystemComponent of system_component.h).
  void LoadSystemComponent();
  // A number no other session of the process has (the key of its compiled snippets).
  std::int64_t SessionId() const { return session_id_; }

  // --- Global search
  // The application object's face for the search (not owned; null: nothing to search).
  void SetSearchApplication(ISearchApplication* application) { search_application_ = application; }
  ISearchApplication* SearchApplication() const { return search_application_; }
  // What the notebooks of the application found for `text`; empty when nothing.
  std::vector<std::unique_ptr<TGlobalSearchInfo>> ExecuteSearch(const std::string& text);

  // --- Application state
  // The session's application state, made on first use by the installed maker; null without
  // a maker and while the session is being freed.
  ISessionAppConfig* AppConfig();
  // Frees the application state (its Application object leaves the running object table).
  void ReleaseAppConfig();
  // Installs the maker of every session's application state (start-up).
  static void SetAppConfigMaker(TSessionAppConfigMaker maker);

private:
  struct TRoot {};
  class TQuerySessionFace : public IQuerySession {
  public:
    explicit TQuerySessionFace(const TQvConfiguration& owner) : owner_(owner) {}
    const IQuerySystemInfo* SystemComponent() const override;

  private:
    const TQvConfiguration& owner_;
  };
  explicit TQvConfiguration(TRoot);
  TQvConfiguration(TRoot, TQvConfiguration& parent);
  // Clears the references to the parent's shared parts.
  void DropSharedParts();
  void AddToSessionList();

  std::string url_;
  std::string alias_;
  std::string session_name_;
  std::string user_name_;
  std::string reg_key_;
  std::shared_ptr<TOvraProc> config_code_;
  std::atomic<int> use_count_{0};
  int idle_countdown_ = 0;
  bool destroying_ = false;
  bool splash_wanted_ = true;
  bool login_dialog_open_ = false;
  ILoginDialog* pending_login_dialog_ = nullptr;
  bool builds_own_system_ = false;
  TQvConfiguration* parent_ = nullptr;
  bool released_shared_ = false;
  ISessionWindow* main_window_ = nullptr;

  std::unique_ptr<TSession> own_bde_;
  TSession* bde_ = nullptr;
  std::unique_ptr<TQvDatabase> own_database_;
  TQvDatabase* active_ = nullptr;
  TQvDatabase* config_ = nullptr;
  TQvDatabase* data_ = nullptr;
  std::unique_ptr<TDBAliases> own_aliases_;
  TDBAliases* aliases_ = nullptr;
  std::unique_ptr<TSessionAliases> login_aliases_;
  std::unique_ptr<TQvComponentsConfig> own_components_config_;
  TQvComponentsConfig* components_config_ = nullptr;
  std::unique_ptr<TSystemComponent> system_component_;
  ISessionSystem* system_ = nullptr;
  IOvraScriptCache* script_cache_ = nullptr;
  IOvraScriptEnvironment* environment_ = nullptr;
  ISearchApplication* search_application_ = nullptr;
  std::int64_t session_id_;
  TQuerySessionFace query_session_{*this};
  std::unique_ptr<TQvDataConfig> data_config_;
  std::unique_ptr<ISessionAppConfig> app_config_;

  friend class TConfigurationSessionList;
  friend void SweepSessions(bool at_exit);
};

}  // namespace qv
