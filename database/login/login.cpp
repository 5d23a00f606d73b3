#include "database/login/login.h"

#include <algorithm>
#include <set>
#include <vector>

#include "database/aliases/alias_registry.h"
#include "database/connection/configuration_session.h"
#include "database/connection/qv_database.h"
#include "database/data_server/server_factory.h"
#include "database/login/authentication.h"
#include "database/login/connection_settings.h"
#include "database/login/login_aliases.h"
#include "database/login/login_context.h"
#include "database/login/login_errors.h"
#include "database/login/login_options.h"
#include "foundation/program_errors.h"
#include "foundation/wait_cursor.h"
#include "platform/com/safearray.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/session.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kInvalidLoginCredentials19 = "Invalid login credentials. Unable to log in. (19)";
const char* const kServerNotConfirmed = "The server of this alias was not confirmed.";

namespace {

// Connections whose login is running (counted: a login may run inside another), and the
// connections given up meanwhile, freed when the outermost login has returned.
struct TLoginGuards {
  std::vector<const TQvDatabase*> running;
  std::vector<std::unique_ptr<TQvDatabase>> released;
};

ILoginDialogs*& InstalledDialogs() {
  static ILoginDialogs* dialogs = nullptr;
  return dialogs;
}

TLoginGuards& Guards() {
  static TLoginGuards guards;
  return guards;
}

class TLoginScope {
public:
  explicit TLoginScope(const TQvDatabase& database) : database_(&database) { Guards().running.push_back(database_); }
  ~TLoginScope() {
    auto& running = Guards().running;
    running.erase(std::find(running.rbegin(), running.rend(), database_).base() - 1);
    if (running.empty()) {
      // Freed outside the list: a destructor may start another login.
      std::vector<std::unique_ptr<TQvDatabase>> released = std::move(Guards().released);
    }
  }
  TLoginScope(const TLoginScope&) = delete;
  TLoginScope& operator=(const TLoginScope&) = delete;

private:
  const TQvDatabase* database_;
};

// Servers of aliases from outside that the user confirmed in this process.
std::set<std::string>& ConfirmedServers() {
  static std::set<std::string> servers;
  return servers;
}

std::string ServerIdentity(const TLoginAlias& alias) {
  return IntToStr(alias.Kind) + "|" + LowerCase(alias.Server) + "|" + LowerCase(alias.Database);
}

// The connection may go to the alias's server: a local alias, or one from outside whose
// server the user confirmed. The automatic start never asks; once it has failed, the logins
// that follow on the connection (the dialog's) ask as any other. Raises otherwise.
void CheckServerConfirmed(TQvDatabase& database, ILoginSession* session) {
  if (database.SelectedDatabaseType() != dbtLocalAlias || !session || !session->Aliases()) return;
  TLoginAlias alias;
  if (!session->Aliases()->Find(database.LocalAliasName(), alias) || !alias.FromOutside) return;
  const std::string identity = ServerIdentity(alias);
  if (ConfirmedServers().count(identity)) return;
  IServerConfirmation* confirmation = session->ServerConfirmation();
  const bool automatic = database.AutoStarted() && !database.AutoStartFailed();
  if (automatic || !confirmation) throw Exception(kServerNotConfirmed);
  if (!confirmation->ConfirmServer(alias)) throw EDBLoginCancelled(kServerNotConfirmed);
  ConfirmedServers().insert(identity);
}

// Stands in for a session where a connection logs in without one: the Personnel check still
// runs; its reports go to the program's error display.
class TNoSession : public ILoginContext {
public:
  bool HasSystemComponent() const override { return false; }
  TPasswordPolicy PasswordPolicy() const override { return {}; }
  std::string UserName() const override { return {}; }
  void SetUserName(const std::string&) override {}
  std::string Password() const override { return {}; }
  void SetPassword(const std::string&) override {}
  int Authentication() const override { return authUnknown; }
  bool IsAdministrator() const override { return false; }
  std::string LoginName() const override { return {}; }
  void SetLoginName(const std::string&) override {}
  void ReportConfigurationError(const std::string& message) override { ShowProgramError(message); }
};

void RemoveParam(TStrings& params, const std::string& name) {
  for (int i = params.Count() - 1; i >= 0; --i)
    if (SameText(params.Names(i), name)) params.Delete(i);
}

void ReportLoginFailure(ILoginSession* session, const std::exception& failure) {
  if (!session) return;
  if (auto* problem = dynamic_cast<const EQvAuthenticationProblem*>(&failure)) {
    session->ShowLoginError(problem->Message());
  } else if (dynamic_cast<const EAuthenticationProblem*>(&failure)) {
    session->ShowLoginError("Invalid username or password. Please try again.");
  } else if (auto* engine = dynamic_cast<const EDBEngineError*>(&failure)) {
    const int count = engine->ErrorCount();
    const int last = count > 0 ? engine->Errors(count - 1).ErrorCode : 0;
    const bool login_failed =
        last == 13059 && count > 1 && SameText(engine->Errors(1).Message.substr(0, 12), "Login failed");
    if (last == DBIERR_INVALIDUSRPASS || login_failed) {
      session->ShowLoginError("Invalid username or password.  Please try again.");
    } else {
      std::vector<std::string> lines{"A database engine error occurred while attempting to login to the database:"};
      for (int i = 0; i < count; ++i) lines.push_back(engine->Errors(i).Message);
      session->ShowEngineErrors(lines);
    }
  } else {
    session->ShowLoginError(std::string("Error during login: ") + failure.what());
  }
}

// The session's configuration mode of the engine, put back when the scope ends.
class TConfigModeRestore {
public:
  TConfigModeRestore(TSession* engine, std::uint8_t mode) : engine_(engine), mode_(mode) {}
  ~TConfigModeRestore() {
    if (engine_) engine_->SetConfigMode(mode_);
  }
  TConfigModeRestore(const TConfigModeRestore&) = delete;
  TConfigModeRestore& operator=(const TConfigModeRestore&) = delete;

private:
  TSession* engine_;
  std::uint8_t mode_;
};

// The program's own authentication modes, whose users the Personnel table knows.
bool IsProgramAuthentication(TAuthentication mode) {
  return mode == authQuorvia || mode == authQuorviaDES || mode == authQuorviaNetwork;
}

// The credentials the engine logs in with: none for a trusted connection (Oracle's "/"), the
// user's own in the network and database modes, the stored database account in the
// program's own modes.
void SetCredentialParams(TQvDatabase& database, TDBType kind) {
  TStringList& params = database.Params();
  RemoveParam(params, "USER NAME");
  RemoveParam(params, "PASSWORD");
  const TAuthentication mode = database.Authentication();
  if (database.TrustedConnection()) {
    if (kind == dbtOracle)
      params.Add("USER NAME=/");
    else
      params.Add("USER NAME=");
    params.Add("PASSWORD=");
  } else if (mode == authNetwork || mode == authDatabase) {
    params.Add("USER NAME=" + database.Username());
    params.Add("PASSWORD=" + database.Password());
    database.SetDatabaseUsername(database.Username());
    database.SetDatabasePassword(database.Password());
  } else if (IsProgramAuthentication(mode)) {
    params.Add("USER NAME=" + database.DatabaseUsername());
    params.Add("PASSWORD=" + database.DatabasePassword());
  }
}

// The first phase: closes the connection and builds its engine parameters (the fixed ones,
// the credentials, the middle-tier alias and the "BDE Settings" overrides).
void SetEngineParams(TQvDatabase& database, ILoginSession* session) {
  database.Close();
  const TDBType kind = database.DatabaseType();
  TStringList& params = database.Params();
  SetHostName(database, kind);
  params.SetValues("APPLICATION NAME", "Quorvia\xC2\xAE Pro");
  params.SetValues("SQLPASSTHRU MODE", "SHARED AUTOCOMMIT");
  params.SetValues("SQLQRYMODE", "SERVER");
  if (kind == dbtSybase) params.SetValues("CS CURSOR ROWS", "15");
  database.SetTSDSalt(SelectedTypeName(database) + database.Server() + database.Database());
  SetCredentialParams(database, kind);

  database.InitSessionArray();
  if (!database.Connected()) {
    database.BuildAliasParams();
    database.SetMIDASType(MIDASTypeOfKind(kind));
    if (SafeArray* array = database.SessionArray().parray()) array->Put({1}, Variant(database.MIDASAlias()));
  }
  for (const std::string& key : BDESettingsKeys(SelectedTypeName(database), database.Server(), database.Database()))
    ApplyBDESettings(database, session, key);
}

// The second phase: tells the session which connection logs in. Returns the configuration
// database of an equivalent open session when the session attached to it instead, else null.
TQvDatabase* AnnounceLogin(TQvDatabase& database, ILoginSession* session) {
  if (!session) return nullptr;
  session->SetRegistryKey(database.RegKey());
  if (session->IsConfigurationDatabase(database)) {
    std::string url = database.AliasURL();
    if (url.empty() && database.SelectedDatabaseType() != dbtLocalAlias) url = "<local>";
    session->SetURLAndAlias(url, database.DatabaseName());
  }
  session->SetLoginName(database.Username());
  return session->AttachEquivalentSession();
}

// Opens the connection with the engine's session, persistent and virtual aliases in view; the
// engine session's own mode comes back afterwards, also when the open fails.
void OpenConnection(TQvDatabase& database) {
  TSession* engine_session = database.Session();
  TConfigModeRestore restore(engine_session, engine_session ? engine_session->ConfigMode() : cmAll);
  if (DatabaseEngineAvailable() && engine_session)
    engine_session->SetConfigMode(cfmSession | cfmPersistent | cfmVirtual);
  database.Open();
}

// The Personnel check of the program's own modes over a direct connection; raises (with the
// connection closed) when it refuses the user.
void CheckPersonnel(TQvDatabase& database, ILoginSession* session) {
  const TAuthentication mode = database.Authentication();
  if (database.MIDASType() != midasNone || !IsProgramAuthentication(mode)) return;
  TApplicationLogin login;
  login.Username = database.Username();
  login.Password = database.Password();
  login.Authentication = mode;
  login.DataDatabase = &database;
  login.UpperCaseNames = DatabaseServerTypeOf(database) == dbsOracle;
  TNoSession no_session;
  std::string failure;
  if (!CheckApplicationLogin(login, session ? static_cast<ILoginContext&>(*session) : no_session, &failure)) {
    database.Disconnect();
    // A database that could not be read (locked, read-only, no database at all) says why on
    // a second line.
    throw EQvAuthenticationProblem(failure.empty() ? std::string(kInvalidLoginCredentials19)
                                                   : std::string(kInvalidLoginCredentials19) + "\n" + failure);
  }
}

// The third phase: the server confirmation, the connection and the Personnel check. A failure
// marks a failed automatic start, records its text (a cancel has none) and leaves the
// connection closed.
void ConnectAndAuthenticate(TQvDatabase& database, ILoginSession* session) {
  try {
    CheckServerConfirmed(database, session);
    OpenConnection(database);
    CheckPersonnel(database, session);
  } catch (const EDBLoginCancelled&) {
    database.SetAutoStartFailed(database.AutoStarted());
    database.Disconnect();
    throw;
  } catch (const std::exception& e) {
    database.SetAutoStartFailed(database.AutoStarted());
    database.SetLastLoginError(e.what());
    database.Disconnect();
    throw;
  }
}

// Starts the configuration of a session whose configuration database has logged in. A
// configuration that could not start leaves no logged-in connection behind: the caller must
// not go on with it, and another try runs the whole login again. Without a dialog to show
// again (or at the automatic start) the application ends.
void StartConfiguration(TQvDatabase& database, ILoginSession& session, ILoginDialog* dialog) {
  auto log_out = [&database](const std::string& message) {
    database.SetAuthenticated(false);
    database.SetLastLoginError(message);
    database.Disconnect();
  };
  try {
    session.InitializeConfigurationDB();
  } catch (const EDBLoginCancelled& e) {
    log_out(e.what());
    throw;
  } catch (const std::exception& e) {
    log_out(e.what());
    if (!dialog || database.AutoStarted()) {
      session.TerminateApplication();
      throw EDBLoginCancelled("Get out!");
    }
    // The dialog comes back for another try: the person is told what stopped this one.
    ReportLoginFailure(&session, e);
    dialog->ShowAgain();
  }
}

// The last phase: the connection counts as logged in; its settings are stored, the dialog
// closes and the session learns the login (and starts its configuration on its configuration
// database).
void CompleteLogin(TQvDatabase& database, ILoginSession* session, bool write_defaults, ILoginDialog* dialog) {
  database.SetAuthenticated(true);
  IgnoreFailure("settings that cannot be stored (a registry not writable) leave the login as it is",
                [&] { SaveConnectionSettings(database, session, write_defaults); });
  DatabaseServerTypeOf(database);
  if (dialog) dialog->AcceptAndHide();
  if (!session) return;
  session->SetLoginName(database.Username());
  if (session->IsConfigurationDatabase(database)) StartConfiguration(database, *session, dialog);
}

}  // namespace

void ReleaseAfterLogin(std::unique_ptr<TQvDatabase> database) {
  if (!database) return;
  if (LoginRunning(*database)) Guards().released.push_back(std::move(database));
  // Otherwise it goes here.
}

bool LoginRunning(const TQvDatabase& database) {
  const auto& running = Guards().running;
  return std::find(running.begin(), running.end(), &database) != running.end();
}

TQvDatabase* Login(TQvDatabase& database, ILoginSession* session, bool show_messages, bool write_defaults,
                   ILoginDialog* dialog) {
  TLoginScope scope(database);
  database.SetLastLoginError({});
  if (session)
    session->SetLocalConfiguration(database.LocalConfigPath(), database.LocalOvraConfigPath(),
                                   database.UseLocalConfig());
  LoadConnectionSettings(database, session, false);
  if (database.Authenticated() && database.Connected()) return &database;

  TWaitCursor hourglass;
  try {
    SetEngineParams(database, session);
    if (TQvDatabase* shared = AnnounceLogin(database, session)) return shared;
  } catch (const EDBLoginCancelled&) {
    return &database;
  } catch (const std::exception& e) {
    database.SetLastLoginError(e.what());
    if (show_messages) ReportLoginFailure(session, e);
    return &database;
  }

  try {
    ConnectAndAuthenticate(database, session);
    CompleteLogin(database, session, write_defaults, dialog);
  } catch (const EDBLoginCancelled&) {
    // Ends the login without a message.
  } catch (const std::exception& e) {
    if (show_messages) ReportLoginFailure(session, e);
  }
  return &database;
}

bool SelectLocalAlias(TQvDatabase& database, ILoginSession* session, const std::string& alias) {
  database.SetDatabaseType(dbtNone);
  database.SetLocalAliasName(alias);
  bool known = false;
  if (session && session->Aliases()) {
    session->Aliases()->Refresh();
    TLoginAlias entry;
    known = session->Aliases()->Find(alias, entry);
  }
  if (!known && !alias.empty()) {
    TRegistry registry;
    IgnoreFailure("an alias list that cannot be read knows no alias",
                  [&] { known = registry.KeyExists(LocalAliasListKey() + "\\" + alias); });
  }
  if (!known) return false;
  database.SetDatabaseType(dbtLocalAlias);
  database.SetSelectedDatabaseType(dbtLocalAlias);
  database.SetServer(alias);
  database.SetDatabase({});
  LoadConnectionSettings(database, session, true);
  return true;
}

TQvDatabase* LoginByAlias(TQvDatabase& database, ILoginSession* session, const std::string& alias,
                          const std::string& user_name, const std::string& password, bool write_defaults,
                          bool use_stored_credentials) {
  TLoginScope scope(database);
  if (!SelectLocalAlias(database, session, alias)) throw EDatabaseError(AliasNotFoundText(alias));
  if (!use_stored_credentials) {
    database.SetUsername(user_name);
    database.SetPassword(password);
  }
  return Login(database, session, false, write_defaults, nullptr);
}

TQvDatabase* AutoStartLogin(TQvDatabase& database, ILoginSession* session, bool show_messages, bool write_defaults) {
  TLoginScope scope(database);
  database.SetAutoStartFailed(false);
  if (ReadLoginOption("AutoStart", 0) == 0) return &database;
  database.SetAutoStarted(true);
  SelectDefaultConnection(database, session, true);
  LoadConnectionSettings(database, session, true);
  TQvDatabase* result = Login(database, session, show_messages, write_defaults, nullptr);
  if (result == &database && !(database.Connected() && database.Authenticated())) {
    // The dialog that follows starts from the registry defaults, not from the failed choice.
    SelectDefaultConnection(database, session, false);
    LoadConnectionSettings(database, session, true);
  }
  return result;
}

TQvDatabase* LoginConfigurationDatabase(TQvDatabase& config_database, ILoginSession* session, const std::string& alias,
                                        const std::string& user_name, const std::string& password, bool interactive,
                                        IDispatch* host) {
  TLoginScope scope(config_database);
  SelectDefaultConnection(config_database, session, true);
  TQvDatabase* result = alias.empty() ? AutoStartLogin(config_database, session, interactive, true)
                                      : LoginByAlias(config_database, session, alias, user_name, password, true, false);
  const auto logged_in = [](TQvDatabase* database) {
    return database && database->Connected() && database->Authenticated();
  };
  if (logged_in(result)) return result;
  if (!interactive) return nullptr;
  if (!alias.empty()) SelectLocalAlias(config_database, session, alias);
  ILoginDialogs* dialogs = LoginDialogs();
  if (!dialogs) return nullptr;
  if (host) {
    if (session) dialogs->PrepareHostedLoginDialog(config_database, *session, host);
    return nullptr;
  }
  result = dialogs->RunLoginDialog(config_database, session, false, true);
  return logged_in(result) ? result : nullptr;
}

std::unique_ptr<TStringList> LocalAliasNames() {
  auto names = std::make_unique<TStringList>();
  const std::string list_key = LocalAliasListKey();
  IgnoreFailure("an alias list that cannot be read lists the names read so far", [&] {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(list_key)) return;
    for (const std::string& name : registry.GetValueNames()) {
      if (SameText(name, "DefaultServer")) continue;
      TRegistry alias;
      if (alias.OpenKeyReadOnly(list_key + "\\" + name)) {
        if (!alias.ValueExists("DBType")) continue;
        if (alias.GetDataType("DBType") == rdInteger && alias.ReadInteger("DBType") == dbtLocalConfiguration) continue;
      }
      names->Add(name);
    }
  });
  return names;
}

bool IsStandardAlias(IConfigurationSession& session, const std::string& alias) {
  try {
    return SameText(session.BDESession().GetAliasDriverName(alias.substr(0, 31)), "STANDARD");
  } catch (const std::exception&) {
    return false;
  }
}

std::unique_ptr<TStringList> DatabaseAliasList(IConfigurationSession& session, int flags) {
  auto result = std::make_unique<TStringList>();
  result->SetSorted(true);
  result->SetDuplicates(dupIgnore);
  TSession& engine = session.BDESession();
  const std::uint8_t saved = engine.ConfigMode();
  TConfigModeRestore restore(&engine, saved);
  if (flags & alfQvPersistentAliases)
    engine.SetConfigMode(cfmVirtual | cfmPersistent);
  else if (flags & alfOpenDatabases)
    engine.SetConfigMode(cfmSession);
  if (flags & (alfQvAliases | alfQvPersistentAliases | alfOpenDatabases)) {
    try {
      TStringList names;
      engine.GetAliasNames(names);
      for (int i = 0; i < names.Count(); ++i) result->Add(names.Strings(i));
    } catch (const std::exception&) {
      return result;
    }
  }
  if (flags & alfOpenDatabases) {
    for (int i = 0; i < engine.DatabaseCount(); ++i)
      if (auto* database = dynamic_cast<TQvDatabase*>(engine.Databases(i));
          database && database->MIDASType() != midasNone)
        result->Add(database->DatabaseName());
    auto remove_all = [&result](const TStringList& names) {
      for (int i = 0; i < names.Count(); ++i) {
        const int index = result->IndexOf(names.Strings(i));
        if (index >= 0) result->Delete(index);
      }
    };
    remove_all(*LocalAliasNames());
    engine.SetConfigMode(saved);
    remove_all(*DatabaseAliasList(session, alfQvPersistentAliases));
    for (int i = result->Count() - 1; i >= 0; --i)
      if (IsStandardAlias(session, result->Strings(i))) result->Delete(i);
  } else if (flags & (alfQvAliases | alfQvPersistentAliases)) {
    for (int i = result->Count() - 1; i >= 0; --i)
      if (!SameText(result->Strings(i).substr(0, 2), "qv")) result->Delete(i);
  }
  if (flags & (alfQvAliases | alfLocalAliases)) {
    auto local = LocalAliasNames();
    for (int i = 0; i < local->Count(); ++i) result->Add(local->Strings(i));
  }
  return result;
}

ILoginDialogs* LoginDialogs() { return InstalledDialogs(); }

ILoginDialogs* SetLoginDialogs(ILoginDialogs* dialogs) {
  ILoginDialogs* before = InstalledDialogs();
  InstalledDialogs() = dialogs;
  return before;
}

void TDatabaseLogin::SelectDefaultConnection(TQvDatabase& database) {
  qv::SelectDefaultConnection(database, nullptr, false);
}

void TDatabaseLogin::LoginByAlias(IConfigurationSession& session, TQvDatabase& database, const std::string& alias) {
  qv::LoginByAlias(database, login_session_ ? login_session_(&session) : nullptr, alias, {}, {}, false, true);
}

bool TDatabaseLogin::ShowLoginDialog(IConfigurationSession& session, TQvDatabase& database, bool expert) {
  ILoginDialogs* dialogs = LoginDialogs();
  if (!dialogs) return false;
  TQvDatabase* result =
      dialogs->RunLoginDialog(database, login_session_ ? login_session_(&session) : nullptr, expert, false);
  return result && result->Connected() && result->Authenticated();
}

}  // namespace qv
