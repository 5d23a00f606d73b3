#include "config/qv_configuration.h"

#include <algorithm>
#include <utility>

#include "config/component_classes.h"
#include "config/data_config.h"
#include "config/global_search.h"
#include "config/ovra_proc.h"
#include "config/session_list.h"
#include "config/system_component.h"
#include "database/aliases/db_aliases.h"
#include "database/connection/option_value.h"
#include "database/connection/qv_database.h"
#include "database/connection/session_window.h"
#include "database/data_server/server_factory.h"
#include "database/login/connection_settings.h"
#include "database/login/login.h"
#include "database/login/login_errors.h"
#include "foundation/cipher_settings.h"
#include "foundation/login_name.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/pw_crypt.h"
#include "foundation/trace_service.h"
#include "platform/com/hresult.h"
#include "platform/dbengine/engine_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace session_list_detail {
void MarkSessionCreated();
void SetSessionKeptOpen(bool kept_open);
}  // namespace session_list_detail

namespace {

std::int64_t NextSessionId() {
  static std::atomic<std::int64_t> next{1};
  return next++;
}

// Increased by every construction of a session, root or shared.
std::atomic<std::int32_t> session_counter{0};
// Increased by every root construction only.
std::atomic<std::int32_t> config_code_counter{0};

std::string NextSessionName() { return "Conn_" + std::to_string(++session_counter); }

std::shared_ptr<TOvraProc> NewConfigCode(std::int32_t number) {
  return std::make_shared<TOvraProc>("Code_Config_" + std::to_string(number), std::string(), nullptr);
}

int AuthenticationOf(const TQvDatabase* database) {
  return database ? static_cast<int>(database->Authentication()) : static_cast<int>(authDatabase);
}

std::string JoinedKey(const std::string& url, const std::string& alias, const TQvDatabase* config,
                      const std::string& user_name) {
  return url + ";" + alias + ";" + GetLoginName(AuthenticationOf(config), user_name);
}

}  // namespace

TFieldDefsCache& TQvConfiguration::FieldDefsCache() { return data_config_->FieldDefsCache(); }

TDataServerTables* TQvConfiguration::ServerTables() { return data_config_ ? data_config_->ServerTables() : nullptr; }

// --- Construction ---------------------------------------------------------------------------

TQvConfiguration::TQvConfiguration(std::unique_ptr<INamedGraphics> graphics)
    : own_bde_(std::make_unique<TSession>()),
      bde_(own_bde_.get()),
      own_components_config_(std::make_unique<TQvComponentsConfig>(std::move(graphics))),
      components_config_(own_components_config_.get()),
      session_id_(NextSessionId()),
      data_config_(std::make_unique<TQvDataConfig>(*this)) {}

TQvConfiguration::TQvConfiguration(TRoot)
    : TQvConfiguration(SessionHooks().MakeGraphics ? SessionHooks().MakeGraphics() : nullptr) {
  session_name_ = NextSessionName();
  builds_own_system_ = true;
  config_code_ = NewConfigCode(++config_code_counter);
  LoadDatabaseTypes();
  own_database_ = std::make_unique<TQvDatabase>(nullptr, bde_, this);
  active_ = config_ = data_ = own_database_.get();

  const std::string config_url = ReadOptionValue("Config URL", Variant("")).ToString();
  std::string user_name, password;
  // The configured download credentials answer the configuration server only; without one
  // there is nothing for them to answer.
  if (!config_url.empty()) {
    user_name = ReadOptionValue("Config Username", Variant("")).ToString();
    const std::string stored = ReadOptionValue("Config Password", Variant("")).ToString();
    if (!stored.empty())
      password = DecryptPassword(authNetwork, GetWindowsUserName(), stored, user_name + CipherSetting(csConfigKeyWord),
                                 user_name);
  }
  own_aliases_ = std::make_unique<TDBAliases>(nullptr, password, user_name);
  aliases_ = own_aliases_.get();
  if (!config_url.empty()) {
    aliases_->Downloader().SetCredentialsServer(config_url);
    aliases_->PendingURLs().push_back(config_url);
  }
  login_aliases_ = std::make_unique<TSessionAliases>(*aliases_);
  use_count_ = 1;
  AddToSessionList();
}

TQvConfiguration::TQvConfiguration(TRoot, TQvConfiguration& parent)
    : session_id_(NextSessionId()), data_config_(std::make_unique<TQvDataConfig>(*this)) {
  session_name_ = NextSessionName();
  builds_own_system_ = true;
  active_ = parent.config_;
  config_ = parent.config_;
  data_ = parent.data_;
  aliases_ = parent.aliases_;
  if (aliases_) login_aliases_ = std::make_unique<TSessionAliases>(*aliases_);
  parent_ = &parent;
  user_name_ = parent.user_name_;
  components_config_ = parent.components_config_;
  bde_ = parent.bde_;
  if (!parent.system_component_ || parent.system_ != parent.system_component_.get()) system_ = parent.system_;
  script_cache_ = parent.script_cache_;
  environment_ = parent.environment_;
  search_application_ = parent.search_application_;
  ++parent.use_count_;
  use_count_ = 1;
  config_code_ = NewConfigCode(config_code_counter.load());
  AddToSessionList();
}

TQvConfiguration* TQvConfiguration::Create() { return new TQvConfiguration(TRoot{}); }

TQvConfiguration* TQvConfiguration::CreateShared(TQvConfiguration& parent) {
  auto* session = new TQvConfiguration(TRoot{}, parent);
  try {
    session->LoadSystemComponent();
  } catch (...) {
    delete session;
    throw;
  }
  return session;
}

void TQvConfiguration::AddToSessionList() {
  // A new session is filed under its URL, empty until its login sets it.
  SessionList().Add(url_, this);
  session_list_detail::MarkSessionCreated();
  SessionList().Changed();
}

TQvConfiguration::~TQvConfiguration() {
  // The Application object leaves the running object table before anything it reads goes.
  destroying_ = true;
  ReleaseAppConfig();
  destroying_ = false;
  // The data servers go first, while the databases and the system component they read are there:
  // the global data sets give theirs back before the tables free what is left.
  data_config_->Clear();
  data_config_->FreeServerTables();
  const bool listed = SessionList().IndexOf(this) >= 0;
  SessionList().Remove(this);
  if (listed) SessionList().Changed();
  use_count_ = 100;
  if (main_window_) {
    ISessionWindow* window = std::exchange(main_window_, nullptr);
    window->SessionFreed();
  }
  destroying_ = true;
  if (ILoginDialog* dialog = std::exchange(pending_login_dialog_, nullptr)) dialog->SessionGone();
  FreeSystemComponent();
  login_aliases_.reset();
  own_aliases_.reset();
  aliases_ = nullptr;
  // A shared session freed while it still holds its parent's parts gives up its use of the
  // parent instead of freeing what belongs to the parent.
  if (parent_ && components_config_) {
    TQvConfiguration* parent = parent_;
    DropSharedParts();
    if (parent->IsOpen()) Release(parent, true);
  }
  if (own_components_config_) {
    if (TQvComponentTemplateList* templates = own_components_config_->TemplateList()) templates->ReleaseSnippets(this);
    own_components_config_->ReleaseQuery();
    own_components_config_.reset();
  }
  components_config_ = nullptr;
  config_code_.reset();
  if (own_database_) {
    IgnoreFailure("a session being freed disconnects its connection as far as it can",
                  [&] { own_database_->Disconnect(); });
    own_database_.reset();
  }
  active_ = config_ = data_ = nullptr;
  own_bde_.reset();
  bde_ = nullptr;
}

void TQvConfiguration::DropSharedParts() {
  components_config_ = nullptr;
  bde_ = nullptr;
  active_ = config_ = data_ = nullptr;
  login_aliases_.reset();
  aliases_ = nullptr;
}

// --- Uses -----------------------------------------------------------------------------------

TQvConfiguration* TQvConfiguration::Acquire() {
  int unused = 0;
  if (use_count_.compare_exchange_strong(unused, 1)) {
    SessionList().Changed();
    return this;
  }
  return CreateShared(*this);
}

void TQvConfiguration::Release(TQvConfiguration* session, bool keep_time) {
  if (!session) return;
  if (session->use_count_.load() <= 0) {
    // Released once more than used: refused, so the count stays and the parent loses no use.
    IgnoreFailure("a refused release must not fail its caller", [&] {
      if (ITraceService* trace = Debugging())
        trace->AddDebug("TQvConfiguration.Release: session '" + session->session_name_ +
                        "' released more often than used; ignored");
    });
    return;
  }
  if (session->components_config_)
    IgnoreFailure("local cache files that cannot be written are written at the next change",
                  [&] { session->components_config_->WriteLocalConfig(*session); });
  if (--session->use_count_ == 0) {
    if (keep_time) {
      session->idle_countdown_ = IsStandaloneStart() ? 0 : SessionKeepTime();
      session_list_detail::SetSessionKeptOpen(false);
    } else {
      session->idle_countdown_ = -1;
      session_list_detail::SetSessionKeptOpen(true);
    }
    if (session->components_config_)
      if (TQvComponentTemplateList* templates = session->components_config_->TemplateList())
        templates->ReleaseSnippets(session);
    if (TQvConfiguration* parent = std::exchange(session->parent_, nullptr)) {
      // The released session no longer reaches its parent, which may go before it does.
      session->released_shared_ = true;
      session->DropSharedParts();
      Release(parent, keep_time);
      session->config_code_.reset();
      session->idle_countdown_ = 0;
    }
  }
  SessionList().Changed();
}

// --- Key ------------------------------------------------------------------------------------

void TQvConfiguration::SetURL(const std::string& url) {
  url_ = url;
  UpdateSessionKey();
}

void TQvConfiguration::SetAlias(const std::string& alias) {
  alias_ = alias;
  UpdateSessionKey();
}

void TQvConfiguration::SetURLAndAlias(const std::string& url, const std::string& alias) {
  url_ = url;
  alias_ = alias;
  UpdateSessionKey();
}

void TQvConfiguration::SetLoginName(const std::string& name) {
  user_name_ = name;
  UpdateSessionKey();
}

std::string TQvConfiguration::SessionKey() const { return JoinedKey(url_, alias_, config_, user_name_); }

void TQvConfiguration::UpdateSessionKey() {
  TConfigurationSessionList& list = SessionList();
  const int index = list.IndexOf(this);
  if (index < 0) return;
  const std::string key = SessionKey();
  if (list.Key(index) == key) return;
  list.SetKey(index, key);
  list.Changed();
}

const std::string& TQvConfiguration::GetRootName() const {
  const TQvConfiguration* root = this;
  while (root->parent_) root = root->parent_;
  return root->session_name_;
}

bool TQvConfiguration::IsOpen() const { return SessionList().IndexOf(this) >= 0; }

bool TQvConfiguration::GetHasMiddleTier() const { return config_ && config_->MIDASType() != midasNone; }

bool TQvConfiguration::GetStopRequested() const { return main_window_ && main_window_->StopRequested(); }

// --- Login ----------------------------------------------------------------------------------

TQvConfiguration* TQvConfiguration::FinalizeConfig(ILoginRequester* requester, const std::string& url,
                                                   const std::string& alias, ISessionWindow* main_window,
                                                   const std::string& user_name, const std::string& password,
                                                   bool splash, bool dialog) {
  TTraceSection section("FinalizeConfig: URL: '%1' Alias: '%2' User: '%3' Pass: %4 Splash: %5 Dialog: %6",
                        {url, alias, user_name, password.empty() ? "***No***" : "***Yes***", splash ? "True" : "False",
                         dialog ? "True" : "False"});
  bool freed = false;
  // A session that builds its own system component is logged in only once that is built: an
  // attach to an equivalent session whose identity could not be resolved is a refused login.
  const auto logged_in = [this] {
    return active_ && active_->Connected() && active_->Authenticated() && (!builds_own_system_ || system_);
  };
  try {
    main_window_ = main_window;
    if (main_window) {
      main_window->SetSession(this);
      splash = main_window->ShowSplash();
      dialog = main_window->ShowDialog();
    }
    if (!url.empty()) {
      SetURL(url);
      SetAlias(alias);
      SessionList().Changed();
      if (aliases_) {
        std::vector<std::string>& sources = aliases_->PendingURLs();
        if (std::find(sources.begin(), sources.end(), url_) == sources.end()) sources.push_back(url_);
      }
    }
    bde_->SetPrivateDir({});
    splash_wanted_ = splash;

    if (!(active_->Connected() && active_->Authenticated()) && !login_dialog_open_) {
      if (login_aliases_) login_aliases_->Refresh();
      // A configuration that refused to start and ended the program cancels the login; it
      // fails below like any other login, with the refusal's text the login kept.
      try {
        LoginConfigurationDatabase(*config_, this, alias, user_name, password, dialog);
      } catch (const EDBLoginCancelled&) {
        if (!ApplicationTerminating()) throw;
      }
    }

    if (logged_in()) {
      SessionList().Changed();
      if (requester) requester->LoginComplete(0, GetRootName());
      if (main_window) {
        main_window->LoginComplete();
        main_window->DispatchSessionMessage(4, 0);
      }
      return this;
    }

    std::string message = "Invalid login credentials. Unable to log in. (20)";
    if (!active_->LastLoginError().empty()) message += "\r\n" + active_->LastLoginError();
    if (requester) requester->LoginComplete(static_cast<std::int32_t>(E_FAIL), message);
    if (!main_window) {
      freed = true;
      delete this;
    }
    if (!dialog) {
      if (main_window) main_window->SetStatusHint(message);
      throw Exception(message);
    }
    return nullptr;
  } catch (const std::exception& e) {
    section.Fail(e.what());
    // A login that raised leaves no session behind that nobody shows.
    if (!freed && !main_window && !logged_in()) delete this;
    throw;
  }
}

bool TQvConfiguration::AttachToEquivalent() {
  if (parent_) return false;
  const std::string key = SessionKey();
  TConfigurationSessionList& list = SessionList();
  TQvConfiguration* other = nullptr;
  for (int i = 0; i < list.Count() && !other; ++i) {
    TQvConfiguration* candidate = list.Session(i);
    if (!candidate || candidate == this || candidate->destroying_) continue;
    if (!SameText(candidate->SessionKey(), key)) continue;
    if (candidate->active_ && candidate->config_ && candidate->active_->Connected() && candidate->config_->Connected())
      other = candidate;
  }
  if (!other) return false;

  parent_ = other;
  if (own_components_config_) {
    own_components_config_->ReleaseQuery();
    own_components_config_.reset();
  }
  components_config_ = other->components_config_;
  // The login may be running on the session's own connection: it goes when that login returns.
  active_ = config_ = data_ = nullptr;
  ReleaseAfterLogin(std::move(own_database_));
  own_bde_.reset();
  bde_ = other->bde_;
  config_code_ = other->config_code_;
  active_ = other->config_;
  config_ = other->config_;
  data_ = other->data_;
  ++other->use_count_;
  user_name_ = other->user_name_;
  UpdateSessionKey();

  if (splash_wanted_ && SessionHooks().ShowSplash) SessionHooks().ShowSplash(*this);
  FreeSystemComponent();
  components_config_->LoadComponentTemplates(*this, false);
  LoadSystemComponent();
  SessionList().Changed();
  return true;
}

TQvDatabase* TQvConfiguration::AttachEquivalentSession() { return AttachToEquivalent() ? config_ : nullptr; }

void TQvConfiguration::TerminateApplication() {
  SetApplicationTerminating(true);
  if (SessionHooks().TerminateApplication) SessionHooks().TerminateApplication();
}

void TQvConfiguration::WriteLocalCacheFiles() {
  components_config_->MarkChanged();
  components_config_->WriteLocalConfig(*this);
}

void TQvConfiguration::SetPendingLoginDialog(ILoginDialog* dialog) {
  pending_login_dialog_ = dialog;
  login_dialog_open_ = dialog != nullptr;
}

void TQvConfiguration::ShowLoginError(const std::string& text) { ModalMessageDlg(text, mtError, MsgDlgButton(mbOK)); }

void TQvConfiguration::ShowEngineErrors(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  ModalMessageDlg(text, mtError, MsgDlgButton(mbOK));
}

IServerConfirmation* TQvConfiguration::ServerConfirmation() { return SessionHooks().ServerConfirmation; }

void TQvConfiguration::ReportConfigurationError(const std::string& message) {
  qv::ReportConfigurationError(this, message);
}

// --- The system component's answers ---------------------------------------------------------

bool TQvConfiguration::HasSystemComponent() const { return system_component_ != nullptr; }

TPasswordPolicy TQvConfiguration::PasswordPolicy() const {
  TPasswordPolicy policy;
  const TSystemComponent* system = system_component_.get();
  if (!system) return policy;
  policy.MinimumLength = system->PasswordMinimumLength();
  policy.MinimumLowerChars = system->PasswordMinimumLowerChars();
  policy.MinimumUpperChars = system->PasswordMinimumUpperChars();
  policy.MinimumSpecialChars = system->PasswordMinimumSpecialChars();
  policy.CheckShift = system->PasswordCheckShift();
  policy.MinimumDifference = system->PasswordMinimumDifference();
  policy.MinDaysBeforeChange = system->MinDaysBeforeChange();
  policy.MaxDaysPasswordValid = system->MaxDaysPasswordValid();
  policy.MaxDaysInactive = system->MaxDaysInactive();
  return policy;
}

std::string TQvConfiguration::UserName() const {
  return system_component_ ? system_component_->UserName() : std::string();
}

void TQvConfiguration::SetUserName(const std::string& name) {
  if (!system_component_) return;
  TSystemComponent& system = *system_component_;
  system.SetLoginFields(name, system.Password(), system.DatabaseUserName(), system.DatabasePassword());
}

std::string TQvConfiguration::Password() const {
  return system_component_ ? system_component_->Password() : std::string();
}

void TQvConfiguration::SetPassword(const std::string& password) {
  if (!system_component_) return;
  TSystemComponent& system = *system_component_;
  system.SetLoginFields(system.UserName(), password, system.DatabaseUserName(), system.DatabasePassword());
}

int TQvConfiguration::Authentication() const { return AuthenticationOf(config_); }

bool TQvConfiguration::IsAdministrator() const { return system_component_ && system_component_->GetIsAdministrator(); }

// --- What the data servers and the query languages read of the session ---------------------

int TQvConfiguration::UserKey() const { return system_component_ ? system_component_->GetUserKey() : -1; }

int TQvConfiguration::UserEntityKey() const { return system_component_ ? system_component_->userEntityKey_ : 0; }

int TQvConfiguration::GroupKey() const { return system_component_ ? system_component_->GetGroupKey() : -1; }

int TQvConfiguration::PermissionsMask() const { return system_component_ ? system_component_->permissionsMask_ : 0; }

int TQvConfiguration::AdminGroupKey() const { return system_component_ ? system_component_->AdminGroupKey() : 0; }

int TQvConfiguration::AccessCount() const { return system_component_ ? system_component_->AccessCount() : 0; }

int TQvConfiguration::AccessKeys(int index) const {
  if (!system_component_) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return system_component_->AccessKeys(index);
}

int TQvConfiguration::AccessKinds(int index) const {
  if (!system_component_) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return system_component_->AccessKinds(index);
}

bool TQvConfiguration::MemberOf(int group_key) const {
  return system_component_ && system_component_->MemberOf(group_key);
}

bool TQvConfiguration::CaseInsensitive() const { return system_component_ && system_component_->GetCaseInsensitive(); }

bool TQvConfiguration::FindOnlyStartingCaps() const {
  return system_component_ && system_component_->GetFindOnlyStartingCaps();
}

int TQvConfiguration::KeyCount() const { return system_component_ ? system_component_->GetKeyCount() : 0; }

int TQvConfiguration::MaxRecords() const { return system_component_ ? system_component_->GetMaxRecords() : 0; }

int TQvConfiguration::MaxRecordsLimit() const { return system_component_ ? system_component_->MaxRecordsLimit() : 0; }

std::string TQvConfiguration::EscapeScriptIdentifiers(const std::string& text) const {
  return qv::EscapeScriptIdentifiers(text);
}

void TQvConfiguration::DispatchSessionMessage(int message) {
  if (main_window_) main_window_->DispatchSessionMessage(message, 0);
}

const IQuerySystemInfo* TQvConfiguration::TQuerySessionFace::SystemComponent() const {
  return dynamic_cast<const IQuerySystemInfo*>(owner_.system_);
}

void TQvConfiguration::AdoptSystemComponent(std::unique_ptr<TSystemComponent> component) {
  FreeSystemComponent();
  system_component_ = std::move(component);
  if (system_component_) system_ = system_component_.get();
}

void TQvConfiguration::FreeSystemComponent() {
  if (!system_component_) return;
  if (system_ == system_component_.get()) system_ = nullptr;
  system_component_.reset();
}

// --- Components configuration ----------------------------------------------------------------

void TQvConfiguration::SetLocalConfiguration(const std::string& path, const std::string& ovra_path, bool use) {
  if (!config_) return;
  config_->SetLocalConfigPath(path);
  config_->SetLocalOvraConfigPath(ovra_path);
  config_->SetUseLocalConfig(use);
}

bool TQvConfiguration::UsesLocalConfiguration(std::string& path, std::string& ovra_path) const {
  if (!config_) return false;
  path = config_->LocalConfigPath();
  ovra_path = config_->LocalOvraConfigPath();
  return config_->UseLocalConfig();
}

void TQvConfiguration::LoadSystemComponent() {
  if (system_)
    system_->LoadSystemComponent(*this);
  else if (builds_own_system_)
    qv::LoadSystemComponent(*this);
}

namespace {
TSessionAppConfigMaker& AppConfigMaker() {
  static TSessionAppConfigMaker maker;
  return maker;
}
}  // namespace

ISessionAppConfig* TQvConfiguration::AppConfig() {
  if (!app_config_ && !destroying_ && AppConfigMaker()) app_config_ = AppConfigMaker()(*this);
  return app_config_.get();
}

void TQvConfiguration::ReleaseAppConfig() {
  std::unique_ptr<ISessionAppConfig> released = std::move(app_config_);
  released.reset();
}

void TQvConfiguration::SetAppConfigMaker(TSessionAppConfigMaker maker) { AppConfigMaker() = std::move(maker); }

std::vector<std::unique_ptr<TGlobalSearchInfo>> TQvConfiguration::ExecuteSearch(const std::string& text) {
  if (!search_application_) return {};
  return qv::ExecuteSearch(*search_application_, text);
}

}  // namespace qv
