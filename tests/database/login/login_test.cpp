/*
 * Runs the real login functions against the demo database, with the session replaced by a
 * recording double. LoginTest puts one alias, "demo", into the session's list; a test alters it
 * through Alias(), logs in, and then checks the connection, what the session recorded, and the
 * registry or the Personnel table. Some tests put the real TDBAliases and TSessionAliases in place
 * of the fake list, to follow aliases that come from the registry or from a link. The suites after
 * the instantiation need no demo database: their connections are refused at the confirmation, or
 * they just list alias names. Order matters in many tests, because a connection keeps its alias,
 * credentials and last error from one login to the next.
 */
#include "database/login/login.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "database/aliases/alias_link.h"
#include "database/aliases/alias_registry.h"
#include "database/aliases/db_aliases.h"
#include "database/connection/configuration_session.h"
#include "database/connection/field_defs_cache.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "database/login/session_aliases.h"
#include "database/login/stored_credentials.h"
#include "foundation/pw_crypt.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/sqlite_driver.h"
#include "platform/registry/registry.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/login/login_session_double.h"

namespace qv {
namespace {

using testing_support::DemoBackends;
using testing_support::DemoDatabaseTest;
using testing_support::OnEveryBackend;
using testing_support::TFakeLoginSession;
using testing_support::TServerTimeOverride;

// The time that clock_ reports as the server's. A TDateTime counts days, so the fraction .5 is
// noon and a comparison to the second needs a tolerance of 1/86400.
constexpr TDateTime kNow = 46000.5;
const std::string kOptions = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";

void SetOption(const std::string& name, int value) {
  TRegistry registry;
  // A failed ASSERT in a helper returns from the helper alone; the calling test is marked as
  // failed but goes on.
  ASSERT_TRUE(registry.OpenKey(kOptions, true));
  registry.WriteInteger(name, value);
}

// Tells when it is freed.
class TWatchedDatabase : public TQvDatabase {
public:
  explicit TWatchedDatabase(bool* freed) : TQvDatabase(nullptr, nullptr, nullptr), freed_(freed) {}
  // Writes through the pointer, so the flag has to outlive the object; the tests declare it first.
  ~TWatchedDatabase() override { *freed_ = true; }

private:
  bool* freed_;
};

// Logins to the demo database through a local alias "demo": on SQLite a directory connection
// of the standard driver, on Firebird an engine alias of the INTRBASE driver.
class LoginTest : public OnEveryBackend<DemoDatabaseTest> {
protected:
  void SetUp() override {
    OnEveryBackend<DemoDatabaseTest>::SetUp();
    // A skip or fatal failure in the base SetUp just returns to this point, so it has to be
    // checked before the folder and the backend's parameters are used.
    if (IsSkipped() || HasFatalFailure()) return;
    TLoginAlias alias;
    alias.Name = "demo";
    alias.Local = true;
    alias.Authentication = authQuorviaDES;
    // The key under which a login by this alias keeps its Username and Password; the tests read
    // and write the same values there.
    alias.AliasKey = TypeKey("Local Alias") + "\\demo";
    alias.KindKey = TypeKey("Local Alias");
    if (OnSqlite()) {
      alias.Kind = dbtParadox;
      // The server is the folder that holds the database file, not the file itself.
      alias.Server = folder_.Path();
    } else {
      TStringList params;
      params.SetText(backend_params_);
      // The database user and password go into the alias and the engine alias gets just the server
      // name, so the login has to pass the credentials on from the alias.
      alias.DatabaseUsername = params.Values("USER NAME");
      alias.DatabasePassword = params.Values("PASSWORD");
      TStringList engine_params;
      engine_params.Add("SERVER NAME=" + params.Values("SERVER NAME"));
      Session().AddAlias("qvdemo_fb", "INTRBASE", engine_params);
      alias.Kind = dbtBDEAlias;
      alias.Server = "qvdemo_fb";
    }
    session_.aliases.aliases.push_back(alias);
  }

  void TearDown() override {
    // The connection may still be open through "qvdemo_fb", so it goes before the engine alias is
    // deleted, and both before the base class takes its part down.
    connection_.reset();
    // TearDown runs even when SetUp stopped early, so the alias may never have been added.
    if (!OnSqlite() && Session().IsAlias("qvdemo_fb")) Session().DeleteAlias("qvdemo_fb");
    OnEveryBackend<DemoDatabaseTest>::TearDown();
  }

  // A reference into the list, so changes made through it are seen by the next Find. It is invalid
  // once the vector grows.
  TLoginAlias& Alias() { return session_.aliases.aliases.front(); }

  // Members are destroyed in reverse order: the connection goes first, then the session, and the
  // fixed time is lifted last.
  TServerTimeOverride clock_{kNow};
  TFakeLoginSession session_;
  std::unique_ptr<TQvDatabase> connection_ = std::make_unique<TQvDatabase>(nullptr, nullptr, nullptr);
};

TEST_P(LoginTest, ASilentLoginByAliasConnectsAndStoresTheSettings) {
  // Alias and user are spelled in another case than stored, "DEMO" for "demo" and "MHarlow" for
  // "mharlow"; the login finds both and login_name keeps the spelling that was typed. No attach
  // function is set, so the result is the connection passed in.
  TQvDatabase* result = LoginByAlias(*connection_, &session_, "DEMO", "MHarlow", "Brief$Case7", false, false);
  ASSERT_EQ(result, connection_.get());
  EXPECT_TRUE(connection_->Connected()) << connection_->LastLoginError();
  EXPECT_TRUE(connection_->Authenticated());
  EXPECT_TRUE(SameText(connection_->DatabaseName(), "demo")) << connection_->DatabaseName();
  EXPECT_EQ(connection_->RemoteServerType(), OnSqlite() ? dbsStandard : dbsInterbase);
  EXPECT_EQ(session_.registry_key, Alias().AliasKey);
  EXPECT_EQ(session_.login_name, "MHarlow");
  // One second, in days.
  EXPECT_NEAR(PersonnelDate("date_last_login", "mharlow"), kNow, 1.0 / 86400);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(Alias().AliasKey));
  // The user name is stored in encrypted form although the password is not stored at all.
  EXPECT_TRUE(IsAESStoredValue(registry.ReadString("Username")));
  EXPECT_FALSE(registry.ValueExists("Password")) << "not asked to remember it";
  EXPECT_TRUE(session_.shown.empty());
  EXPECT_TRUE(session_.errors.empty());
}

TEST_P(LoginTest, AWrongPasswordFailsSilentlyOrWithTheMessage) {
  LoginByAlias(*connection_, &session_, "demo", "mharlow", "wrong", false, false);
  EXPECT_FALSE(connection_->Connected());
  EXPECT_FALSE(connection_->Authenticated());
  EXPECT_EQ(connection_->LastLoginError(), kInvalidLoginCredentials19);
  EXPECT_TRUE(session_.shown.empty());
  // The refused password was counted on the user's Personnel row, which shows that the check
  // reached the database.
  EXPECT_EQ(PersonnelInt("failed_attempts", "mharlow"), 1);

  // The connection still has the alias and credentials of the first call, so nothing is selected
  // again. With true as the third argument the same failure is shown as well as kept in
  // LastLoginError.
  Login(*connection_, &session_, true, false);
  EXPECT_EQ(session_.shown, std::vector<std::string>{kInvalidLoginCredentials19});
  EXPECT_FALSE(connection_->Authenticated());
}

TEST_P(LoginTest, AnUnknownAliasIsAnError) {
  try {
    // An unknown name throws even in a silent login, whereas a wrong password just returns with
    // LastLoginError set.
    LoginByAlias(*connection_, &session_, "nope", "mharlow", "Brief$Case7", false, false);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Alias nope was not found.");
  }
}

TEST_P(LoginTest, TheNetworkModeSkipsThePersonnelCheck) {
  Alias().Authentication = authQuorviaNetwork;
  // A name and an empty password that the Personnel check would refuse, so success shows that the
  // check was left out.
  LoginByAlias(*connection_, &session_, "demo", "nobody", "", false, false);
  EXPECT_TRUE(connection_->Authenticated()) << connection_->LastLoginError();
}

TEST_P(LoginTest, AnAliasFromOutsideConnectsOnlyAfterTheUserConfirmedItsServer) {
  Alias().Local = false;
  Alias().FromOutside = true;
  Alias().Source = "qvi://c=Paradox&a=demo";
  // The confirmation answers false unless told otherwise, so this login is refused before it
  // connects.
  LoginByAlias(*connection_, &session_, "demo", "mharlow", "Brief$Case7", false, false);
  EXPECT_FALSE(connection_->Connected());
  EXPECT_EQ(session_.confirmation.asked, std::vector<std::string>{Alias().Server});
  EXPECT_EQ(PersonnelInt("failed_attempts", "mharlow"), 0) << "nothing reached the server";

  session_.confirmation.answer = true;
  // A refusal is not remembered, so the same server is asked about again, and this time accepted.
  LoginByAlias(*connection_, &session_, "demo", "mharlow", "Brief$Case7", false, false);
  EXPECT_TRUE(connection_->Authenticated()) << connection_->LastLoginError();
  // Undoes the login, so that the next call has to go through the whole sequence and not find
  // itself already logged in.
  connection_->Close();
  connection_->SetAuthenticated(false);
  LoginByAlias(*connection_, &session_, "demo", "mharlow", "Brief$Case7", false, false);
  EXPECT_TRUE(connection_->Authenticated());
  // Two questions for three logins: the refused one and the accepted one. The third login relied
  // on the earlier yes.
  EXPECT_EQ(session_.confirmation.asked.size(), 2u) << "asked once per server";
}

TEST_P(LoginTest, AnAutomaticStartNeverFollowsAnAliasFromOutside) {
  Alias().FromOutside = true;
  Alias().Auto = true;
  // Set to yes so that a question, if one were asked, would let the login through. The refusal
  // below therefore comes from the automatic start itself.
  session_.confirmation.answer = true;
  SetOption("AutoStart", 1);
  auto key = Alias().AliasKey;
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteString("Username", "mharlow");
  // The stored credentials are right, which leaves the alias's origin as the one reason for the
  // start to fail.
  registry.WriteString("Password", EncryptStoredCredential(authQuorviaDES, "mharlow", "Brief$Case7", "mharlow", "",
                                                           "demo", "Local Alias"));
  AutoStartLogin(*connection_, &session_, false, false);
  EXPECT_FALSE(connection_->Connected());
  EXPECT_TRUE(session_.confirmation.asked.empty());
  EXPECT_EQ(connection_->LastLoginError(), kServerNotConfirmed);

  // The dialog that follows the failed automatic start asks the user as any other login does.
  ASSERT_TRUE(SelectLocalAlias(*connection_, &session_, "demo"));
  connection_->SetUsername("mharlow");
  connection_->SetPassword("Brief$Case7");
  Login(*connection_, &session_, true, false);
  // Exactly one entry: the automatic start added none, and this login asked once.
  EXPECT_EQ(session_.confirmation.asked, std::vector<std::string>{Alias().Server});
  EXPECT_TRUE(connection_->Authenticated()) << connection_->LastLoginError();
}

TEST_P(LoginTest, AFailedAutomaticLoginFallsBackToTheRegistryDefaults) {
  Alias().Auto = true;
  SetOption("AutoStart", 1);
  SetOption("DefaultDBType", dbtParadox);
  LoadDatabaseTypes();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(TypeKey("Paradox"), true));
  // Differs from the alias's server, so the checks below can tell the default from a leftover of
  // the failed login.
  registry.WriteString("DefaultServer", "/srv/firm");
  ASSERT_TRUE(registry.OpenKey(Alias().AliasKey, true));
  registry.WriteString("Username", "mharlow");
  // Properly encrypted but the wrong password, so the login fails in the Personnel check and not
  // while reading the value.
  registry.WriteString(
      "Password", EncryptStoredCredential(authQuorviaDES, "mharlow", "wrong", "mharlow", "", "demo", "Local Alias"));
  AutoStartLogin(*connection_, &session_, false, false);
  EXPECT_FALSE(connection_->Authenticated());
  // The failure is kept on the connection, apart from the error text, while type and server go
  // back to the defaults.
  EXPECT_TRUE(connection_->AutoStartFailed());
  EXPECT_EQ(connection_->DatabaseType(), dbtParadox);
  EXPECT_EQ(connection_->SelectedDatabaseType(), dbtParadox);
  EXPECT_EQ(connection_->Server(), "/srv/firm");

  // The stored password is read in its stored form when it is right.
  ASSERT_TRUE(registry.OpenKey(Alias().AliasKey, true));
  registry.WriteString("Password", EncryptStoredCredential(authQuorviaDES, "mharlow", "Brief$Case7", "mharlow", "",
                                                           "demo", "Local Alias"));
  connection_.reset();  // its engine name is the alias's
  auto second = std::make_unique<TQvDatabase>(nullptr, nullptr, nullptr);
  // A new connection has no credentials of its own, so this success rests on what is read from the
  // registry.
  AutoStartLogin(*second, &session_, false, false);
  EXPECT_TRUE(second->Authenticated()) << second->LastLoginError();
  EXPECT_TRUE(second->AutoStarted());
}

TEST_P(LoginTest, TheConnectionLivesUntilTheLoginHasReturnedWhenTheSessionGivesItUp) {
  bool freed = false;
  auto watched = std::make_unique<TWatchedDatabase>(&freed);
  // The unique_ptr is moved away in the lambda, so the login is started through this pointer. It
  // must not be used after LoginByAlias has returned, when the object is gone.
  TWatchedDatabase* raw = watched.get();
  TQvDatabase shared(nullptr, nullptr, nullptr);
  bool running_at_hand_over = false;
  // The login calls this through AttachEquivalentSession when it looks for a session to share, and
  // the connection returned here becomes the result of the login.
  session_.attach = [&]() -> TQvDatabase* {
    running_at_hand_over = LoginRunning(*raw);
    // Takes ownership but puts off the delete, because the login further up the call stack still
    // works on this object. Freeing it here would leave that login running on a dead connection.
    ReleaseAfterLogin(std::move(watched));  // the session frees its own database objects
    EXPECT_FALSE(freed) << "freed while its login runs";
    return &shared;
  };
  TQvDatabase* result = LoginByAlias(*raw, &session_, "demo", "mharlow", "Brief$Case7", false, false);
  EXPECT_EQ(result, &shared);
  EXPECT_TRUE(running_at_hand_over);
  EXPECT_TRUE(freed) << "freed once the login returned";

  bool freed_now = false;
  // No login is running on this new object, so there is nothing to wait for.
  ReleaseAfterLogin(std::make_unique<TWatchedDatabase>(&freed_now));
  EXPECT_TRUE(freed_now) << "without a running login it goes at once";
}

TEST_P(LoginTest, TheConfigurationDatabaseLogsInSilentlyOrGivesNull) {
  // Makes IsConfigurationDatabase true for this connection, which brings the initialisation step
  // into its login.
  session_.configuration_database = connection_.get();
  EXPECT_EQ(LoginConfigurationDatabase(*connection_, &session_, "demo", "mharlow", "wrong", false), nullptr);
  EXPECT_TRUE(session_.shown.empty());
  // A refused password stops the login before the configuration is initialised.
  EXPECT_EQ(session_.initialized, 0);
  EXPECT_EQ(LoginConfigurationDatabase(*connection_, &session_, "demo", "mharlow", "Brief$Case7", false),
            connection_.get());
  EXPECT_EQ(session_.initialized, 1);
  EXPECT_EQ(session_.alias, "demo");
  EXPECT_EQ(session_.url, "") << "a local alias has no URL";
}

// The login dialog as the login sequence drives it, recording what it was told.
class TDialogDouble : public ILoginDialog {
public:
  // Both calls go into one list, so a test can check their order and not just their number.
  std::vector<std::string> calls;
  void AcceptAndHide() override { calls.push_back("accept"); }
  void ShowAgain() override { calls.push_back("again"); }
};

TEST_P(LoginTest, AConfigurationThatCannotStartLeavesNoLoggedInConnection) {
  session_.configuration_database = connection_.get();
  session_.fail_initialization = true;
  // Without a dialog the program ends, and the session gets no configuration database.
  EXPECT_EQ(LoginConfigurationDatabase(*connection_, &session_, "demo", "mharlow", "Brief$Case7", false), nullptr);
  EXPECT_TRUE(session_.terminated);
  // The password was right, so the login had succeeded before the initialisation threw. Both the
  // authentication and the connection are taken back.
  EXPECT_FALSE(connection_->Authenticated());
  EXPECT_FALSE(connection_->Connected());

  // With the dialog it is shown again, and its next OK runs the whole login again.
  session_.terminated = false;
  TDialogDouble dialog;
  ASSERT_TRUE(SelectLocalAlias(*connection_, &session_, "demo"));
  connection_->SetUsername("mharlow");
  connection_->SetPassword("Brief$Case7");
  Login(*connection_, &session_, true, true, &dialog);
  // The dialog is hidden once the credentials are accepted, then the initialisation throws and it
  // is shown again. With a dialog to go back to, the application is not ended.
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"accept", "again"}));
  EXPECT_FALSE(session_.terminated);
  EXPECT_FALSE(connection_->Authenticated());
  // The dialog is not shown again without what stopped the login.
  EXPECT_EQ(session_.shown, std::vector<std::string>{"Error during login: The templates could not be loaded."});
  session_.shown.clear();
  session_.fail_initialization = false;
  Login(*connection_, &session_, true, true, &dialog);
  // The failure without a dialog, the failure with one, and this success make three.
  EXPECT_EQ(session_.initialized, 3) << "initialised again";
  EXPECT_TRUE(connection_->Authenticated()) << connection_->LastLoginError();
  // The whole list is now accept, again, accept; no "again" follows a login that worked.
  EXPECT_EQ(dialog.calls.back(), "accept");
  EXPECT_TRUE(session_.shown.empty());
}

TEST_P(LoginTest, AnEngineLoginFailureIsShownAsAnInvalidPassword) {
  if (OnSqlite()) GTEST_SKIP() << "SQLite has no database logins";
  // The Personnel credentials used below are right, so what fails is the database server's own
  // login.
  Alias().DatabasePassword = "not the server's";
  Login(*connection_, &session_, true, false);
  SelectLocalAlias(*connection_, &session_, "demo");
  connection_->SetUsername("mharlow");
  connection_->SetPassword("Brief$Case7");
  Login(*connection_, &session_, true, false);
  EXPECT_FALSE(connection_->Connected());
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
  // shown.
  ASSERT_FALSE(session_.shown.empty());
  EXPECT_EQ(session_.shown.back(), "Invalid username or password.  Please try again.");
}

TEST_P(LoginTest, OtherFailuresAreShownWithTheirOwnTexts) {
  Alias().Kind = dbtLocalAlias;  // an alias that leads to another local alias
  SelectLocalAlias(*connection_, &session_, "demo");
  Login(*connection_, &session_, true, false);
  // The login catches the error and shows its text after a fixed prefix; no exception reaches the
  // caller.
  EXPECT_EQ(session_.shown, std::vector<std::string>{std::string("Error during login: ") + kCircularLocalAlias});
  EXPECT_FALSE(connection_->Authenticated());

  // The second half relies on the server being a folder, which holds for SQLite alone.
  if (!OnSqlite()) return;
  session_.shown.clear();
  Alias().Kind = dbtParadox;
  Alias().Server = folder_.Path() + "/no/such/folder";
  SelectLocalAlias(*connection_, &session_, "demo");
  Login(*connection_, &session_, true, false);
  // Engine errors go to ShowEngineErrors as a list of lines, not to ShowLoginError as one text.
  EXPECT_TRUE(session_.shown.empty());
  ASSERT_EQ(session_.engine_errors.size(), 1u);
  // The heading and at least one line from the engine. The ASSERTs come first because the next
  // check indexes into both vectors.
  ASSERT_GE(session_.engine_errors[0].size(), 2u);
  EXPECT_EQ(session_.engine_errors[0][0],
            "A database engine error occurred while attempting to login to the database:");
  EXPECT_FALSE(connection_->Connected());
  EXPECT_FALSE(connection_->LastLoginError().empty());
}

// The connection layer's configuration session, enough for OpenDatabase.
class TConfigurationSessionDouble : public IConfigurationSession {
public:
  TQvDatabase* ActiveDatabase() const override { return active; }
  void SetActiveDatabase(TQvDatabase* database) override { active = database; }
  TQvDatabase* ConfigDatabase() const override { return nullptr; }
  TQvDatabase* DataDatabase() const override { return nullptr; }
  ISessionWindow* MainWindow() const override { return nullptr; }
  // The same engine session in which SetUp registers "qvdemo_fb"; another session would not know
  // that alias.
  TSession& BDESession() const override { return Session(); }
  IConnectionOptions* SystemComponent() const override { return nullptr; }
  TFieldDefsCache& FieldDefsCache() override { return cache; }
  bool Destroying() const override { return false; }
  bool RunningSandboxedScript() const override { return false; }

  TQvDatabase* active = nullptr;
  TFieldDefsCache cache;
};

// The function given to TDatabaseLogin captures nothing, so it reaches the test's session through
// this variable.
TFakeLoginSession* installed_session = nullptr;

TEST_P(LoginTest, TheConnectionLayerOpensDatabasesByAliasThroughTheInstalledLogin) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Alias().AliasKey, true));
  // OpenDatabase is given just the alias name, so user and password have to come from the alias's
  // registry key.
  registry.WriteString("Username", "tbennett");
  registry.WriteString("Password", EncryptStoredCredential(authQuorviaDES, "tbennett", "Docket&Day4", "tbennett", "",
                                                           "demo", "Local Alias"));
  installed_session = &session_;
  TDatabaseLogin login([](IConfigurationSession*) -> ILoginSession* { return installed_session; });
  IDatabaseLogin* before = SetDatabaseLogin(&login);
  TConfigurationSessionDouble configuration;
  TQvDatabase* opened = OpenDatabase(configuration, "demo");
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->Authenticated()) << opened->LastLoginError();
  // The same pointer comes back although the name is spelled in another case, so no second login
  // takes place.
  EXPECT_EQ(OpenDatabase(configuration, "Demo"), opened) << "found open the second time";
  EXPECT_THROW(OpenDatabase(configuration, "nope"), EDatabaseError);
  // Both login and session_ end with this test; the previous login goes back in and the variable
  // is cleared, so that neither is left pointing at a dead object.
  SetDatabaseLogin(before);
  installed_session = nullptr;
}

TEST_P(LoginTest, ARegistryLocalAliasOfTheSessionsAliasListLogsIn) {
  const TLoginAlias demo = Alias();
  const std::string list = LocalAliasListKey();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(list, true));
  // An alias takes two entries: a value with its name in the list key, and a subkey of the same
  // name with its settings.
  registry.WriteInteger("firm", 0);
  ASSERT_TRUE(registry.OpenKey(list + "\\firm", true));
  registry.WriteString("Server", demo.Server);
  registry.WriteInteger("DBType", demo.Kind);
  registry.WriteInteger("Authentication", authQuorviaDES);
  const std::string key_text = ConnectionKindName(demo.Kind) + demo.Server;
  registry.WriteString("DatabaseUsername", EncryptText(demo.DatabaseUsername, key_text));
  // The key text for the password begins with the plain database user name, so a reader has to
  // decrypt the user name before the password.
  registry.WriteString("DatabasePassword", EncryptText(demo.DatabasePassword, demo.DatabaseUsername + key_text));

  // The view works on this list and does not own it, so the list is declared first and outlives
  // it.
  TDBAliases aliases(nullptr, {}, {});
  TSessionAliases view(aliases);
  TLoginAlias found;
  // The comma operator runs Refresh first and gives Find's result to the assertion. Without the
  // refresh the view would not have read the registry entries.
  ASSERT_TRUE((view.Refresh(), view.Find("FIRM", found)));
  // An alias from the user's own registry is not marked as coming from outside, so the login below
  // needs no confirmation.
  EXPECT_FALSE(found.FromOutside);
  EXPECT_EQ(found.Kind, demo.Kind);
  struct TSessionWithAliases : TFakeLoginSession {
    ILoginAliases* list = nullptr;
    // Swaps the fake list for the real one; the rest of the session still records as before.
    ILoginAliases* Aliases() override { return list; }
  } session;
  session.list = &view;
  LoginByAlias(*connection_, &session, "firm", "jokafor", "Motion!Filed9", false, false);
  EXPECT_TRUE(connection_->Authenticated()) << connection_->LastLoginError();
}

// Runs each LoginTest once for each backend that DemoBackends() gives, with the backend's name in
// the test name.
INSTANTIATE_TEST_SUITE_P(Demo, LoginTest, ::testing::ValuesIn(DemoBackends()), testing_support::BackendName);

TEST(SessionAliasesTest, AnAliasFromALinkNeedsTheUsersConfirmation) {
  TDBAliases aliases(nullptr, {}, {});
  // A link waits here as text; the Refresh below turns it into an alias named "<commandline>",
  // with the kind taken from its c= part.
  aliases.PendingURLs().push_back("qvi://lawsrv/matters?c=MSSQL&a=3");
  TSessionAliases view(aliases);
  view.Refresh();
  TLoginAlias link;
  ASSERT_TRUE(view.Find("<commandline>", link));
  EXPECT_TRUE(link.FromOutside);
  EXPECT_EQ(link.Kind, dbtMsSqlServer);

  struct TSessionWithAliases : TFakeLoginSession {
    ILoginAliases* list = nullptr;
    ILoginAliases* Aliases() override { return list; }
  } session;
  session.list = &view;
  TQvDatabase connection(nullptr, nullptr, nullptr);
  // The confirmation answers false, so the login stops before connecting and the test needs no
  // server.
  LoginByAlias(connection, &session, "<commandline>", "mharlow", "Brief$Case7", false, false);
  EXPECT_FALSE(connection.Connected());
  ASSERT_EQ(session.confirmation.asked.size(), 1u);
  EXPECT_EQ(session.confirmation.asked[0], link.Server);
  // For this link the name comes out as "MSSQL/lawsrv/matters". The login renames the alias even
  // though the server was refused.
  const std::string renamed = "MSSQL/" + link.Server + (link.Database.empty() ? "" : "/" + link.Database);
  EXPECT_TRUE(view.Find(renamed, link)) << "the link's alias is named after its connection: " << aliases.Entry(0).Name;
}

// A link whose server holds a port is renamed to a name with ":" in it ("MSSQL/lawsrv:1433/..."),
// which the alias list's own lookup reads as a file prefix; the login must still find it.
TEST(SessionAliasesTest, ALinkRenamedAfterAServerWithAPortIsStillFoundAndConfirmed) {
  for (const char* link_text : {"qvi://lawsrv:1433/matters?c=MSSQL&a=3", "qvi://mt.example:8443/app?c=MHTTPS"}) {
    SCOPED_TRACE(link_text);
    // A new list for each link, so one link's renamed alias cannot be found in place of the
    // other's.
    TDBAliases aliases(nullptr, {}, {});
    aliases.PendingURLs().push_back(link_text);
    TSessionAliases view(aliases);
    struct TSessionWithAliases : TFakeLoginSession {
      ILoginAliases* list = nullptr;
      ILoginAliases* Aliases() override { return list; }
    } session;
    session.list = &view;
    TQvDatabase connection(nullptr, nullptr, nullptr);
    LoginByAlias(connection, &session, "<commandline>", "mharlow", "Brief$Case7", false, false);
    EXPECT_FALSE(connection.Connected());
    // A lookup that lost the renamed alias would also lose its outside mark, and the login would
    // go on without a question.
    ASSERT_EQ(session.confirmation.asked.size(), 1u) << "connected without asking: " << connection.LastLoginError();
    TLoginAlias renamed;
    // Looks it up by the name the connection now holds, the one with the port in it.
    ASSERT_TRUE(view.Find(connection.LocalAliasName(), renamed)) << connection.LocalAliasName();
    EXPECT_TRUE(renamed.FromOutside);
    EXPECT_EQ(renamed.Server, session.confirmation.asked[0]);
  }
}

// The first login through a link names its alias after the connection; the link's own name
// "<commandline>" must still lead to it (and to the confirmation) in the logins that follow.
TEST(SessionAliasesTest, TheCommandLineNameStillFindsALinkRenamedByAnEarlierLogin) {
  TDBAliases aliases(nullptr, {}, {});
  aliases.PendingURLs().push_back("qvi://lawsrv/matters?c=MSSQL&a=3");
  TSessionAliases view(aliases);
  struct TSessionWithAliases : TFakeLoginSession {
    ILoginAliases* list = nullptr;
    ILoginAliases* Aliases() override { return list; }
  } session;
  session.list = &view;
  for (int login = 1; login <= 2; ++login) {
    SCOPED_TRACE(login);
    // The connection is new in each round while the alias list and the session stay, so the second
    // round meets the alias already renamed by the first.
    TQvDatabase connection(nullptr, nullptr, nullptr);
    // If "<commandline>" no longer led to the alias, this would throw the error for an unknown
    // alias.
    EXPECT_NO_THROW(LoginByAlias(connection, &session, "<commandline>", "mharlow", "Brief$Case7", false, false));
    EXPECT_EQ(connection.LocalAliasName(), "MSSQL/lawsrv/matters");
    EXPECT_EQ(connection.Server(), "lawsrv/matters");
    // One question in each round, since the answer is no both times: 1 after the first login, 2
    // after the second.
    EXPECT_EQ(session.confirmation.asked.size(), static_cast<std::size_t>(login));
  }
  // The rename changes the entry in place, and the second login adds no copy of the link.
  EXPECT_EQ(aliases.Count(), 1);
}

TEST(LocalAliasNamesTest, LocalConfigurationsAndEntriesWithoutAKindAreLeftOut) {
  const std::string list = TypeKey("Local Alias");
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(list, true));
  // Five values in the list key, but just three of them get a subkey below; "DefaultServer" and
  // "orphan" have none.
  for (const char* name : {"DefaultServer", "firm", "cache", "bare", "orphan"}) registry.WriteInteger(name, 0);
  ASSERT_TRUE(registry.OpenKey(list + "\\firm", true));
  registry.WriteInteger("DBType", dbtMsSqlServer);
  ASSERT_TRUE(registry.OpenKey(list + "\\cache", true));
  registry.WriteInteger("DBType", dbtLocalConfiguration);
  ASSERT_TRUE(registry.OpenKey(list + "\\bare", true));
  // The subkey exists but has no DBType, which is what leaves "bare" out.
  registry.WriteString("Server", "x");
  auto names = LocalAliasNames();
  // "cache" is dropped for its kind, "bare" for its missing kind, and "DefaultServer" is not taken
  // for an alias. "orphan" stays, because without a subkey there is no kind to rule it out.
  EXPECT_EQ(names->Text(), "firm\r\norphan\r\n");
}

TEST(DatabaseAliasListTest, EachFlagAddsItsKindOfName) {
  const std::string list = TypeKey("Local Alias");
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(list, true));
  for (const char* name : {"firm", "qvlocal"}) registry.WriteInteger(name, 0);
  for (const char* name : {"firm", "qvlocal"}) {
    ASSERT_TRUE(registry.OpenKey(list + "\\" + name, true));
    registry.WriteInteger("DBType", dbtMsSqlServer);
  }
  testing_support::TTestSession session;
  TStringList params;
  session.bde.AddAlias("qvsession", "INTRBASE", params);
  session.bde.AddAlias("other", "INTRBASE", params);
  // The engine session's setting for which aliases it lists. Each call below has to leave it as it
  // was, or later listings on the session would change.
  const std::uint8_t mode = session.bde.ConfigMode();
  struct {
    int flags;
    const char* names;
  } cases[] = {
      {alfLocalAliases, "firm\r\nqvlocal\r\n"},
      {alfQvAliases, "firm\r\nqvlocal\r\nqvsession\r\n"},  // engine aliases without "qv" are left out
      {alfQvPersistentAliases, ""},                        // a session alias is not persistent
      {alfOpenDatabases, "other\r\nqvsession\r\n"},
      {alfOpenDatabases | alfLocalAliases, "firm\r\nother\r\nqvlocal\r\nqvsession\r\n"},
  };
  for (const auto& c : cases) {
    // Combined flags give one sorted list and not one group after the other: in the last case
    // "other" from the engine stands between the two local names.
    EXPECT_EQ(DatabaseAliasList(session, c.flags)->Text(), c.names) << c.flags;
    EXPECT_EQ(session.bde.ConfigMode(), mode) << c.flags;
  }
}

// A database file the login cannot use says why: where the Personnel check could not read or
// write it (an empty file, a read-only one, one another connection is writing), the refusal's
// text is the first line and the engine's reason follows; where the connection itself fails (no
// database at all, a file another connection holds exclusively), the engine's text is the whole
// message and claims nothing of the credentials.
TEST_P(LoginTest, ADatabaseFileTheLoginCannotUseSaysWhy) {
  if (!OnSqlite()) GTEST_SKIP() << "the damages are those of a database file";
  namespace fs = std::filesystem;
  const std::string file = folder_.Path() + "/" + kSqliteDatabaseFileName;
  ASSERT_TRUE(fs::exists(file));
  // Closes the fixture's own connection, so that the file is complete when copied and no handle of
  // this test stays on it.
  db_.reset();
  const std::string saved = file + ".saved";
  fs::copy_file(file, saved);
  // Declared outside the cases because the lock has to last from the case's make until after the
  // login.
  std::unique_ptr<TDatabase> locker;
  const struct {
    const char* damage;
    std::function<void()> make;
    bool refusal;  // the Personnel check's refusal comes first
    const char* reason;
  } cases[] = {
      {"empty", [&] { std::ofstream(file, std::ios::trunc); }, true, "no such table"},
      {"read-only", [&] { fs::permissions(file, fs::perms::owner_read); }, true, "readonly database"},
      {"no database", [&] { std::ofstream(file, std::ios::trunc) << std::string(4096, 'x'); }, false, "not a database"},
      {"written by another connection",
       [&] {
         locker = MakeDatabase("locker");
         // Takes the write lock at once but still lets others read, so the login can connect and
         // read and then fails when it has to write.
         locker->Execute("BEGIN IMMEDIATE");
       },
       true, "locked"},
      {"locked by another connection",
       [&] {
         locker = MakeDatabase("locker", "BUSY TIMEOUT=100");
         // In WAL mode BEGIN EXCLUSIVE alone would still let other connections read; the exclusive
         // locking mode shuts them out, so here the connection itself fails.
         locker->Execute("PRAGMA locking_mode=EXCLUSIVE");
         locker->Execute("BEGIN EXCLUSIVE");
       },
       false, "locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    if (std::string(c.damage) == "read-only" && ::geteuid() == 0) continue;  // root writes it all the same
    // The read-only case took the write permission away, and the copy over the file needs it back.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    fs::copy_file(saved, file, fs::copy_options::overwrite_existing);
    // Log files left by the case before belong to other contents and could be applied to the fresh
    // copy.
    for (const char* extra : {"-wal", "-shm"}) fs::remove(file + extra);
    c.make();
    connection_ = std::make_unique<TQvDatabase>(nullptr, nullptr, nullptr);
    LoginByAlias(*connection_, &session_, "demo", "mharlow", "Brief$Case7", false, false);
    EXPECT_FALSE(connection_->Authenticated());
    const std::string error = connection_->LastLoginError();
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    if (c.refusal) {
      // Searching backwards from position 0 can match at the very start and nowhere else, so 0
      // means that the text begins with the refusal and a line break.
      EXPECT_EQ(error.rfind(std::string(kInvalidLoginCredentials19) + "\n", 0), 0u) << error;
    } else {
      EXPECT_EQ(error.find(kInvalidLoginCredentials19), std::string::npos) << error;
    }
    // Drops the lock before the next round copies the file again; for the other cases the pointer
    // is null and this does nothing.
    locker.reset();
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace qv
