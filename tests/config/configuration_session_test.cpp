// Configuration sessions: their keys and names, the keep time and the sweep, the configured
// download credentials, and logins through OpenSession on the demo database: a second login
// with the same key shares the first, an equivalent login attaches to it, a failed one leaves
// nothing behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/aliases/alias_link.h"
#include "database/aliases/alias_registry.h"
#include "database/aliases/db_aliases.h"
#include "database/aliases/downloader.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/data_server/db_server.h"
#include "database/data_server/server_factory.h"
#include "database/login/connection_settings.h"
#include "database/middle_tier/midas_client.h"
#include "database/query_language/qbf.h"
#include "foundation/cipher_settings.h"
#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "foundation/login_name.h"
#include "foundation/modal_message.h"
#include "foundation/pw_crypt.h"
#include "foundation/trace_service.h"
#include "platform/com/hresult.h"
#include "platform/dbengine/session.h"
#include "platform/registry/registry.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "tests/config/config_test_support.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/login/login_test_support.h"
#include "tests/platform/midas/midas_test_support.h"

namespace qv {
namespace {

using testing_support::DemoBackends;
using testing_support::DemoDatabaseTest;
using testing_support::OnEveryBackend;
using testing_support::TServerTimeOverride;
using testing_support::TTestWindow;

// The tests write their settings under this key. It belongs to the test run: the state object
// below deletes it when each test ends, so a setting written by one test can't reach the next.
const std::string kOptions = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";

// Every test starts with an empty session list and the process flags at their start values,
// and leaves them so.
class TSessionState {
public:
  // The flags are reset on entry as well, so the start state doesn't depend on what ran earlier in
  // the process.
  TSessionState() { Reset(); }
  ~TSessionState() {
    // A test's change counter has gone with its body: the sweep must not announce to it.
    SessionList().OnChange = nullptr;
    // With true the sweep throws when a main window refuses to close, and an exception that leaves
    // a destructor would end the whole test program. The sweep comes before Reset and the key's
    // removal, so the sessions go while the test's own settings still hold.
    IgnoreFailure("a test that failed may leave a window open", [] { SweepSessions(true); });
    Reset();
    TRegistry registry;
    registry.DeleteKey(kOptions);
  }

private:
  // Puts back the process-wide settings only. The session list isn't emptied here; that is the
  // work of the sweep in the destructor.
  static void Reset() {
    SetStandaloneStart(false);
    SetSessionKeepTime(0);
    SetApplicationTerminating(false);
    SessionList().OnChange = nullptr;
  }
};

// Takes the running number out of a session name: "Conn_12" gives 12. Tests compare numbers
// relative to each other, because the absolute value depends on how many sessions the process has
// made so far. The prefix is checked with EXPECT, as gtest's ASSERT macros can't be used in a
// function that returns a value; a name without digits after the prefix makes std::stoi throw.
int NameNumber(const TQvConfiguration& session) {
  EXPECT_EQ(session.SessionName().rfind("Conn_", 0), 0u) << session.SessionName();
  return std::stoi(session.SessionName().substr(5));
}

// Creates the key when it is absent. A failing ASSERT here returns from this helper only, so the
// calling test goes on without the value.
void WriteOption(const std::string& name, const std::string& text) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kOptions, true));
  registry.WriteString(name, text);
}

// Sessions that never log in: their system component is the test's.
class SessionListTest : public ::testing::Test {
protected:
  // Create hands out the session with one use already counted and filed in the session list. The
  // pointer is therefore not owned by the caller: the session goes through Release and a sweep, or
  // through an explicit delete.
  TQvConfiguration* NewRoot() {
    TQvConfiguration* session = TQvConfiguration::Create();
    session->SetSystem(&system_);
    return session;
  }
  TSessionState state_;
  testing_support::TTestSystem system_;
};

// Zero is the answer for a missing Options key only. A present key without the value gives the
// default of 30, and a configured value of zero or less comes back as -1, so that "not configured"
// and "configured as no limit" stay distinguishable.
TEST_F(SessionListTest, TheKeepTimeComesFromConfigTimeout) {
  TRegistry().DeleteKey(kOptions);
  EXPECT_EQ(ConfigTimeoutTicks(), 0) << "no Options key";
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kOptions, true));
  EXPECT_EQ(ConfigTimeoutTicks(), 30) << "the key without the value";
  struct Case {
    int value, ticks;
  } cases[] = {{12, 12}, {1, 1}, {0, -1}, {-5, -1}};
  for (const Case& c : cases) {
    registry.WriteInteger("Config Timeout", c.value);
    EXPECT_EQ(ConfigTimeoutTicks(), c.ticks) << c.value;
  }
  // Replaces the integer written last by a string. Text that can't be read as a number ends up
  // like a configured 0, not like the default of 30.
  registry.WriteString("Config Timeout", "soon");
  EXPECT_EQ(ConfigTimeoutTicks(), -1) << "a value that is no number";
}

// One call of SweepSessions(false) is one tick. Each row releases a fresh session and counts the
// ticks until the list is empty: with a keep time of 30 it goes on the 30th tick, while a
// stand-alone start ignores the 30 and frees it on the first.
TEST_F(SessionListTest, AnUnusedSessionWaitsItsKeepTime) {
  struct Case {
    const char* name;
    bool standalone;
    int keep_time;
    bool release_with_keep_time;
    int freed_at_tick;  // 0: never by the sweep
    bool kept_open;
  } cases[] = {
      {"stand-alone start", true, 30, true, 1, false},
      {"automation start, 30 ticks", false, 30, true, 30, false},
      {"Config Timeout 0", false, -1, true, 0, false},
      {"released without keep time", false, 30, false, 0, true},
  };
  for (const Case& c : cases) {
    SetStandaloneStart(c.standalone);
    SetSessionKeepTime(c.keep_time);
    int changes = 0;
    // The hook refers to this round's counter, which dies with the round. The next round has to
    // install its own before it creates a session, as the list would otherwise announce to a dead
    // variable.
    SessionList().OnChange = [&changes] { ++changes; };
    TQvConfiguration* session = TQvConfiguration::Create();
    EXPECT_TRUE(SessionEverCreated());
    EXPECT_EQ(session->UseCount(), 1);
    TQvConfiguration::Release(session, c.release_with_keep_time);
    EXPECT_EQ(SessionKeptOpen(), c.kept_open) << c.name;
    EXPECT_GT(changes, 0) << c.name;
    int freed_at = 0;
    // The limit of 100 ticks lies well above the longest keep time in the table, so a freed_at
    // that is still 0 afterwards stands for "not freed by waiting". A recorded tick ends the loop.
    for (int tick = 1; tick <= 100 && !freed_at; ++tick) {
      SweepSessions(false);
      if (SessionList().Count() == 0) freed_at = tick;
    }
    EXPECT_EQ(freed_at, c.freed_at_tick) << c.name;
    // The final sweep takes what the ticks left behind, whatever the keep time or the way of
    // release, and so gives the next row an empty list.
    SweepSessions(true);
    EXPECT_EQ(SessionList().Count(), 0) << c.name << ": every session goes at the end";
  }
}

// Acquire has two outcomes. On a session with no uses it returns the same object and stops the
// countdown; on one in use it creates a child that borrows the parent's parts and adds a use to
// the parent.
TEST_F(SessionListTest, AcquiringAWaitingSessionTakesItOverAndAUsedOneIsShared) {
  SetSessionKeepTime(3);
  TQvConfiguration* root = NewRoot();
  TQvConfiguration::Release(root, true);
  SweepSessions(false);
  // The release started the countdown at 3 and the single tick took it to 2.
  EXPECT_EQ(root->IdleCountdown(), 2);
  EXPECT_EQ(root->Acquire(), root) << "unused: taken over";
  // Five ticks are more than the two that were left, so a countdown still running after Acquire
  // would have freed the session here.
  for (int tick = 0; tick < 5; ++tick) SweepSessions(false);
  ASSERT_EQ(SessionList().Count(), 1) << "a session in use is never swept";

  TQvConfiguration* shared = root->Acquire();
  ASSERT_NE(shared, root);
  EXPECT_EQ(shared->Parent(), root);
  EXPECT_EQ(NameNumber(*shared), NameNumber(*root) + 1);
  EXPECT_EQ(shared->GetRootName(), root->SessionName());
  EXPECT_EQ(root->UseCount(), 2);
  // The child works on the parent's engine session, components configuration, database and
  // aliases, compared by address. Its code object is its own, but bears the parent's code name.
  EXPECT_EQ(&shared->BDESession(), &root->BDESession());
  EXPECT_EQ(&shared->ComponentsConfig(), &root->ComponentsConfig());
  EXPECT_EQ(shared->ConfigDatabase(), root->ConfigDatabase());
  EXPECT_EQ(shared->DBAliases(), root->DBAliases());
  EXPECT_NE(shared->ConfigCode(), root->ConfigCode());
  EXPECT_EQ(shared->ConfigCode()->Name(), root->ConfigCode()->Name()) << "the code counter is not increased";

  // The shared session's last use gives up the parent's; the next tick frees the shared one.
  TQvConfiguration::Release(shared, true);
  // The parent loses the child's use at once, inside Release, whereas the child itself stays
  // listed until the next tick. Hence one use but still two sessions at this point. The keep time
  // of 3 doesn't hold a shared session back.
  EXPECT_EQ(root->UseCount(), 1);
  EXPECT_EQ(SessionList().Count(), 2);
  SweepSessions(false);
  ASSERT_EQ(SessionList().Count(), 1);
  EXPECT_EQ(SessionList().Session(0), root);
}

// Covers the path that bypasses Release: the destructor of a shared session must give back its use
// of the parent and leave the borrowed parts alone. Freeing them would pull the engine session and
// the connection from under the parent.
TEST_F(SessionListTest, FreeingASharedSessionGivesUpItsParentAndFreesNothingOfIt) {
  TQvConfiguration* root = NewRoot();
  TQvConfiguration* shared = root->Acquire();
  ASSERT_EQ(root->UseCount(), 2);
  // Both addresses are noted before the delete, so that the checks afterwards can tell the
  // parent's original parts from replacements.
  TSession* engine_session = &root->BDESession();
  TQvDatabase* database = root->ConfigDatabase();
  delete shared;  // as a failed login without a main window frees its session
  EXPECT_EQ(root->UseCount(), 1);
  EXPECT_EQ(SessionList().Count(), 1);
  EXPECT_EQ(&root->BDESession(), engine_session);
  EXPECT_EQ(root->ConfigDatabase(), database);
  EXPECT_EQ(engine_session->DatabaseCount(), 1) << "the parent's connection is still there";
  // There is no value to compare here. The call itself is the check, as it writes to the object
  // the deleted child had borrowed.
  root->ComponentsConfig().MarkChanged();  // the parent's components configuration is alive
}

TEST_F(SessionListTest, AReleasedSharedSessionIsNotFoundAgain) {
  TQvConfiguration* root = NewRoot();
  TQvConfiguration* shared = root->Acquire();
  // The login further down passes the same URL and alias and an empty user name, so its key search
  // meets this session while it waits, already released, for its tick.
  shared->SetURLAndAlias("https://config.example.test/firm.qvi", "nosuchalias");
  const std::string key = SessionList().Key(SessionList().IndexOf(shared));
  TQvConfiguration::Release(shared, true);
  ASSERT_EQ(SessionList().IndexOfKey(key), SessionList().IndexOf(shared)) << "still listed till the next tick";
  // Its parts are gone: the login makes a new session (which fails here) instead of using it.
  EXPECT_THROW(
      OpenSession(nullptr, "https://config.example.test/firm.qvi", "nosuchalias", nullptr, "", "", false, false),
      Exception);
  EXPECT_EQ(FindSessionByName("no such session", nullptr), nullptr);
  SweepSessions(false);
  // Only the root is left: the tick took the released session, and the failed login removed the
  // one it had made.
  EXPECT_EQ(SessionList().Count(), 1);
}

// The debug lines of the trace.
class TDebugLines : public ITraceService {
public:
  // A fixed timer id will do, because StopTimer ignores its arguments. Of the whole interface only
  // the debug lines are recorded.
  int NewTimer(std::string_view, TTraceArgs) override { return 1; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string&) override {}
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
  void AddDebug(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// A second release of the same shared session must not reach the parent, or the parent would lose
// the use held by its own creator and could be swept while still in use. The refusal leaves both
// counts as they are and writes one debug line.
TEST_F(SessionListTest, ASharedSessionReleasedTwiceIsRefusedAndLeavesItsParent) {
  TDebugLines trace;
  ITraceService* previous = SetDebugging(&trace);
  TQvConfiguration* root = NewRoot();
  TQvConfiguration* shared = root->Acquire();
  ASSERT_EQ(root->UseCount(), 2);
  TQvConfiguration::Release(shared, true);
  EXPECT_EQ(root->UseCount(), 1);
  // The link to the parent is cut on release, but the session still knows that it was a shared
  // one. Code that asks whether a session is shared must therefore use IsShared and not test
  // Parent for null.
  EXPECT_EQ(shared->Parent(), nullptr) << "released: it no longer reaches its parent";
  EXPECT_TRUE(shared->IsShared());
  EXPECT_TRUE(trace.lines.empty());

  TQvConfiguration::Release(shared, true);
  EXPECT_EQ(shared->UseCount(), 0) << "the second release is refused";
  EXPECT_EQ(root->UseCount(), 1);
  ASSERT_EQ(trace.lines.size(), 1u);
  EXPECT_NE(trace.lines[0].find("released more often than used"), std::string::npos) << trace.lines[0];
  // A root released once too often keeps its count too.
  TQvConfiguration::Release(root, true);
  // The first of these two releases is the regular one and takes the count from 1 to 0. The second
  // is refused, which adds the second line to the trace.
  TQvConfiguration::Release(root, true);
  EXPECT_EQ(root->UseCount(), 0);
  EXPECT_EQ(trace.lines.size(), 2u);
  // The trace object is a local variable, so the former service has to be back in place before
  // this body ends.
  SetDebugging(previous);

  // The parent may go first: the released shared session keeps nothing of it.
  SweepSessions(false);
  EXPECT_EQ(SessionList().Count(), 0);
}

TEST_F(SessionListTest, TheKeyFollowsURLAliasAndLoginName) {
  // Two sessions are filed under the same empty key. The first keeps index 0 when its key changes
  // later, although the other one's key is still empty: the list isn't re-sorted by key.
  TQvConfiguration* session = TQvConfiguration::Create();
  TQvConfiguration* next = TQvConfiguration::Create();
  EXPECT_EQ(NameNumber(*next), NameNumber(*session) + 1);
  EXPECT_EQ(SessionList().Key(0), "") << "filed under its empty URL";
  int changes = 0;
  SessionList().OnChange = [&changes] { ++changes; };
  session->ConfigDatabase()->SetAuthentication(authQuorvia);
  session->SetURLAndAlias("https://config.example.test/firm.qvi", "Firm");
  session->SetLoginName("MHarlow");
  EXPECT_EQ(SessionList().Key(0), "https://config.example.test/firm.qvi;Firm;MHarlow");
  // The three calls above lead to two announcements, one for each change of the key. Setting the
  // authentication mode isn't one of them.
  EXPECT_EQ(changes, 2);
  session->SetLoginName("MHarlow");
  EXPECT_EQ(changes, 2) << "an unchanged key is not announced";
  // A network mode keys the session by the account the program runs as.
  session->ConfigDatabase()->SetAuthentication(authNetwork);
  // Changing the mode on the database doesn't refile the session, so the key is brought up to date
  // by hand. From then on the account name takes the place of "MHarlow".
  session->UpdateSessionKey();
  EXPECT_EQ(SessionList().Key(0), "https://config.example.test/firm.qvi;Firm;" + GetWindowsUserName());
  // Searching for a key ignores case, which is what lets logins that differ only in spelling meet
  // in one session.
  EXPECT_EQ(SessionList().IndexOfKey("HTTPS://CONFIG.EXAMPLE.TEST/FIRM.QVI;FIRM;" + GetWindowsUserName()), 0);
}

TEST_F(SessionListTest, TheConfiguredCredentialsAnswerTheConfigurationServerOnly) {
  const std::string url = "https://config.example.test:8443/aliases.qvi";
  WriteOption("Config URL", url);
  WriteOption("Config Username", "cfg");
  // The password is stored encrypted, and the running account's name and the configured user name
  // are among the inputs. The text therefore has to be made at run time and would not decrypt
  // under another account or user name.
  WriteOption("Config Password", EncryptPassword(authNetwork, GetWindowsUserName(), "Tr0ve$",
                                                 "cfg" + CipherSetting(csConfigKeyWord), "cfg"));
  // The options have to be in place before this call, since a new session takes its download
  // credentials and its configuration URL from them.
  TQvConfiguration* session = TQvConfiguration::Create();
  TDBAliases& aliases = *session->DBAliases();
  EXPECT_EQ(aliases.DownloadUserName(), "cfg");
  EXPECT_EQ(aliases.DownloadPassword(), "Tr0ve$");
  // The configured URL is only waiting at this point; the test downloads nothing.
  EXPECT_EQ(aliases.PendingURLs(), std::vector<std::string>{url});
  TDownloader& downloader = aliases.Downloader();
  // The server is matched by host and port, not by path: another document on port 8443 gets the
  // credentials. An https URL without a port means 443 and so names a different server.
  EXPECT_TRUE(downloader.OffersCredentialsTo("https://config.example.test:8443/other.qvi"));
  EXPECT_FALSE(downloader.OffersCredentialsTo("https://config.example.test/aliases.qvi")) << "another port";
  EXPECT_FALSE(downloader.OffersCredentialsTo("https://elsewhere.example.test:8443/aliases.qvi"));

  // Without a configuration server the credentials have no one to answer.
  TRegistry registry;
  // The key exists already, so it is opened without creating it. Removing the URL alone leaves the
  // user name and the password stored, and still the next session must report both as empty.
  ASSERT_TRUE(registry.OpenKey(kOptions, false));
  registry.DeleteValue("Config URL");
  TQvConfiguration* other = TQvConfiguration::Create();
  EXPECT_EQ(other->DBAliases()->DownloadUserName(), "");
  EXPECT_EQ(other->DBAliases()->DownloadPassword(), "");
  EXPECT_TRUE(other->DBAliases()->PendingURLs().empty());
}

TEST_F(SessionListTest, AtTheEndMainWindowsCloseFirstAndOneThatStaysCancels) {
  TQvConfiguration* session = NewRoot();
  TTestWindow window;
  session->SetMainWindow(&window);
  // A real window lets go of its session when it closes. Without this step the sweep would find
  // the window still attached and cancel, as it does for the second session below.
  window.on_close = [&] { session->SetMainWindow(nullptr); };
  TQvConfiguration* shared = session->Acquire();
  SweepSessions(true);
  EXPECT_EQ(SessionList().Count(), 0);
  // The window is first told to detach and then to close, and each just once, although the session
  // also has a shared child.
  EXPECT_EQ(window.messages, (std::vector<std::string>{"detach", "close"}));
  (void)shared;

  TQvConfiguration* stubborn = TQvConfiguration::Create();
  TTestWindow open_window;
  // This window has no close handler, so it stays attached after being asked to close. The sweep
  // then throws and the session survives, which is why it can be used again below.
  stubborn->SetMainWindow(&open_window);
  try {
    SweepSessions(true);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Canceled by user");
  }
  // Freeing the session tells the window.
  stubborn->SetMainWindow(&open_window);
  open_window.on_close = [&] { stubborn->SetMainWindow(nullptr); };
  SweepSessions(true);
  EXPECT_EQ(SessionList().Count(), 0);
}

// --- Logins on the demo database ---------------------------------------------------------------

class TRecordingRequester : public ILoginRequester {
public:
  // The answers in the order they came, as result code and text. Tests compare the whole list, so
  // an answer given twice is noticed as well as a missing one.
  std::vector<std::pair<std::int32_t, std::string>> told;
  void LoginComplete(std::int32_t result, const std::string& text) override { told.emplace_back(result, text); }
};

// The local alias "demo" in the registry: on SQLite a directory connection of the standard
// driver, on Firebird a registry engine alias of the INTRBASE driver.
class SessionLoginTest : public OnEveryBackend<DemoDatabaseTest> {
protected:
  void SetUp() override {
    OnEveryBackend<DemoDatabaseTest>::SetUp();
    // A skip or a fatal failure in the base SetUp ends only that function, not this one. Without
    // this test the alias would be written for a database that isn't there.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(testing_support::WriteTestAlias("demo", folder_.Path(), backend_params_, OnSqlite()));
  }
  void TearDown() override {
    // The sessions must be gone before the base class takes the demo database down. The sweep in
    // the state member's destructor would come too late, as members are destroyed after TearDown
    // has run.
    IgnoreFailure("a failed test may leave a window open", [] { SweepSessions(true); });
    TRegistry registry;
    registry.DeleteKey(TypeKey("Local Alias"));
    registry.DeleteKey(std::string(kAliasRegistryKey) + "\\qvdemo_fb");
    OnEveryBackend<DemoDatabaseTest>::TearDown();
  }

  // The password is the one of MHarlow, so a new login succeeds for that user only. The last
  // argument keeps the login dialog away, which turns a failure into an exception instead of a
  // null result.
  TQvConfiguration* LogIn(const std::string& alias, const std::string& user, ILoginRequester* requester = nullptr,
                          ISessionWindow* window = nullptr) {
    return OpenSession(requester, "", alias, window, user, "Brief$Case7", false, false);
  }

  TFormatSettingsOverride keep_settings_{FormatSettings()};
  TServerTimeOverride clock_{46000.5};
  TSessionState state_;
};

TEST_P(SessionLoginTest, TwoLoginsDifferingInCaseShareOneRoot) {
  TRecordingRequester requester;
  TTestWindow window;
  window.show_dialog = false;
  TQvConfiguration* first = LogIn("demo", "MHarlow", &requester, &window);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->ActiveDatabase()->Connected() && first->ActiveDatabase()->Authenticated());
  // The URL is empty for a local alias, but its separator stays, so the key starts with a
  // semicolon.
  EXPECT_EQ(SessionList().Key(SessionList().IndexOf(first)), ";demo;MHarlow");
  ASSERT_NE(first->Templates(), nullptr) << "the configuration loaded";
  EXPECT_GT(first->Templates()->TemplateCount(), 0);
  EXPECT_EQ(requester.told, (std::vector<std::pair<std::int32_t, std::string>>{{0, first->SessionName()}}));
  EXPECT_EQ(window.session, first);
  EXPECT_EQ(window.messages, (std::vector<std::string>{"login complete", "session message 4 0"}));
  // The user "x" doesn't exist and isn't checked: the window already has a session, and that one
  // is returned without a login.
  EXPECT_EQ(LogIn("demo", "x", nullptr, &window), first) << "a window's own session";

  // The key search ignores case, so "DEMO" and "mharlow" lead to the first session. As that is in
  // use, the caller gets a shared child on the same connection and not a second login.
  TQvConfiguration* second = LogIn("DEMO", "mharlow");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Parent(), first);
  EXPECT_EQ(NameNumber(*second), NameNumber(*first) + 1);
  EXPECT_EQ(first->UseCount(), 2);
  EXPECT_EQ(second->ActiveDatabase(), first->ConfigDatabase());
  EXPECT_EQ(second->Templates(), first->Templates());

  // By the root's name (exactly as written): one more shared session, logged in already.
  EXPECT_EQ(FindSessionByName(LowerCase(first->SessionName()), nullptr), nullptr);
  TQvConfiguration* by_name = FindSessionByName(first->SessionName(), nullptr);
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(by_name->Parent(), first);
  // Three uses: the first login, the second login and the search by name.
  EXPECT_EQ(first->UseCount(), 3);
  TQvConfiguration::Release(by_name, true);

  // Back to one session once the shared ones are swept; the root goes at the end.
  TQvConfiguration::Release(second, true);
  SweepSessions(false);
  EXPECT_EQ(SessionList().Count(), 1);
  // The window has no close handler, so the final sweep would be cancelled if it were still
  // attached.
  first->SetMainWindow(nullptr);
  // Released without keep time, the root is left alone by ordinary ticks, and the sweep at the end
  // of the program is the one that frees it.
  TQvConfiguration::Release(first, false);
  SweepSessions(false);
  EXPECT_EQ(SessionList().Count(), 1);
  SweepSessions(true);
  EXPECT_EQ(SessionList().Count(), 0);
}

TEST_P(SessionLoginTest, AnEquivalentLoginAttachesWhileItsLoginRuns) {
  TQvConfiguration* first = LogIn("demo", "MHarlow");
  ASSERT_NE(first, nullptr);
  // A second root session for the same configuration, logging in on its own connection: the
  // login finds the open equivalent and goes on with its connection.
  TQvConfiguration* second = TQvConfiguration::Create();
  // Looked at only before the login, which exchanges this connection for the one of the equivalent
  // session.
  TQvDatabase* own = second->ConfigDatabase();
  ASSERT_NE(own, first->ConfigDatabase());
  TQvConfiguration* result =
      second->FinalizeConfig(nullptr, "", "demo", nullptr, "mharlow", "Brief$Case7", false, false);
  // The same object comes back, but it has turned from a root into a child of the first session.
  ASSERT_EQ(result, second);
  EXPECT_EQ(second->Parent(), first);
  EXPECT_EQ(second->ConfigDatabase(), first->ConfigDatabase());
  EXPECT_EQ(second->ActiveDatabase(), first->ConfigDatabase());
  EXPECT_EQ(&second->BDESession(), &first->BDESession());
  EXPECT_EQ(&second->ComponentsConfig(), &first->ComponentsConfig());
  // Here even the code object is the parent's, unlike a child made by Acquire, which has one of
  // its own.
  EXPECT_EQ(second->ConfigCode(), first->ConfigCode());
  EXPECT_EQ(first->UseCount(), 2);
  EXPECT_FALSE(second->AttachToEquivalent()) << "a shared session attaches no more";

  TQvConfiguration::Release(second, true);
  EXPECT_EQ(first->UseCount(), 1);
}

// The user lost the groups since the equivalent session logged in: the attached login is
// refused like any other, and gives its use of the equivalent session back.
TEST_P(SessionLoginTest, AnAttachedLoginWhoseIdentityFailsIsRefused) {
  TQvConfiguration* first = LogIn("demo", "MHarlow");
  ASSERT_NE(first, nullptr);
  // Key 2 is MHarlow. The first session has its identity loaded already and stays logged in; the
  // change only meets the login that follows.
  Exec("delete from Relation where object1_key = 2");
  TRecordingRequester requester;
  TQvConfiguration* second = TQvConfiguration::Create();
  try {
    second->FinalizeConfig(&requester, "", "demo", nullptr, "mharlow", "Brief$Case7", false, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // Only the start of the text is compared: rfind with position 0 finds a match at the very
    // beginning or none.
    EXPECT_EQ(std::string(e.what()).rfind("Invalid login credentials. Unable to log in. (20)", 0), 0u) << e.what();
  }
  ASSERT_EQ(requester.told.size(), 1u);
  EXPECT_EQ(requester.told[0].first, static_cast<std::int32_t>(E_FAIL));
  ASSERT_EQ(SessionList().Count(), 1);
  // The refused session has removed itself from the list, so the pointer to it must not be used
  // after the exception.
  EXPECT_EQ(SessionList().Session(0), first);
  EXPECT_EQ(first->UseCount(), 1);
}

TEST_P(SessionLoginTest, AFailedLoginLeavesNoSession) {
  TRecordingRequester requester;
  try {
    OpenSession(&requester, "", "demo", nullptr, "MHarlow", "wrong", false, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Invalid login credentials. Unable to log in. (20)\r\n", 0), 0u) << e.what();
  }
  EXPECT_EQ(SessionList().Count(), 0);
  ASSERT_EQ(requester.told.size(), 1u);
  EXPECT_EQ(requester.told[0].first, static_cast<std::int32_t>(E_FAIL));

  // With the dialog allowed the failure is no exception; a main window keeps its session.
  TTestWindow window;
  // With the dialog allowed the caller has to test for null, because no exception reports the
  // failure.
  EXPECT_EQ(OpenSession(nullptr, "", "demo", &window, "MHarlow", "wrong", false, true), nullptr);
  EXPECT_EQ(SessionList().Count(), 1);
  // The window's own setting wins over the argument: no dialog, so the failure is raised and
  // shown in the window's status bar.
  TTestWindow silent;
  silent.show_dialog = false;
  EXPECT_THROW(OpenSession(nullptr, "", "demo", &silent, "SOkafor", "wrong", false, true), Exception);
  ASSERT_FALSE(silent.messages.empty());
  EXPECT_EQ(silent.messages.back().rfind("status Invalid login credentials. Unable to log in. (20)", 0), 0u);
  EXPECT_EQ(SessionList().Count(), 2);
  // The two windows are locals and are gone before TearDown sweeps, so the sessions have to let go
  // of them here.
  for (int i = 0; i < SessionList().Count(); ++i) SessionList().Session(i)->SetMainWindow(nullptr);
}

// Entry 0 of the access list is the user, with a kind below 100, and entry 1 the group, with kind
// 100. Admin is in group 101 and is the one administrator of the three; the others are in 102 and
// 103.
TEST_P(SessionLoginTest, TheLoginIdentityAndPolicyComeFromTheSystemComponent) {
  struct Case {
    std::string login, password;
    int user_key, group_key;
    bool administrator;
  } cases[] = {
      {"Admin", "Admin#2026", 1, 101, true},
      {"MHarlow", "Brief$Case7", 2, 102, false},
      {"tbennett", "Docket&Day4", 4, 103, false},
  };
  for (const Case& c : cases) {
    TQvConfiguration* session = OpenSession(nullptr, "", "demo", nullptr, c.login, c.password, false, false);
    ASSERT_NE(session, nullptr) << c.login;
    ASSERT_TRUE(session->HasSystemComponent()) << c.login;
    const TSystemComponent& system = *session->SystemComponentObject();
    ASSERT_EQ(system.AccessCount(), 2) << c.login;
    EXPECT_EQ(system.AccessKeys(0), c.user_key) << c.login;
    EXPECT_LT(system.AccessKinds(0), 100) << c.login;
    EXPECT_EQ(system.AccessKeys(1), c.group_key) << c.login;
    EXPECT_EQ(system.AccessKinds(1), 100) << c.login;
    EXPECT_EQ(session->IsAdministrator(), c.administrator) << c.login;
    // The user name is kept in lower case, "MHarlow" becoming "mharlow", while the login name
    // stays as it was typed.
    EXPECT_EQ(session->UserName(), LowerCase(c.login));
    EXPECT_EQ(session->LoginName(), c.login);
    const TPasswordPolicy policy = session->PasswordPolicy();
    EXPECT_EQ(policy.MaxDaysInactive, 30) << "configured";
    EXPECT_EQ(policy.MinimumLength, 6) << "the class default";
    EXPECT_EQ(session->SystemComponent(), static_cast<IConnectionOptions*>(session->SystemComponentObject()));
    // The session was not released, but the final sweep frees it all the same. The reference to
    // its system component is dead from here on, and the next login starts with an empty list.
    SweepSessions(true);
  }
}

TEST_P(SessionLoginTest, ADatabaseWithoutConfigurationEndsTheStart) {
  if (!OnSqlite()) GTEST_SKIP() << "an empty folder of the standard driver";
  const std::string empty = folder_.Path() + "/empty";
  std::filesystem::create_directories(empty);
  { std::ofstream database(empty + "/quorvia.db"); }  // an empty database
  TRegistry list;
  // A local alias takes two entries: its name as a value in the list key and a subkey of the same
  // name with the connection settings.
  ASSERT_TRUE(list.OpenKey(LocalAliasListKey(), true));
  list.WriteInteger("blank", 0);
  TRegistry alias;
  ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\blank", true));
  alias.WriteInteger("Authentication", authDatabase);
  alias.WriteInteger("DBType", dbtParadox);
  alias.WriteString("Server", empty);
  alias.WriteString("Database", "");
  std::vector<std::string> boxes;
  // The message box is replaced by a recorder that answers OK at once, as a real one would wait
  // for a user. The former handlers are kept, because these ones refer to a local variable and
  // must be taken back before the body ends.
  TModalMessageHandlers before =
      SetModalMessageHandlers({[&boxes](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                 boxes.push_back(text);
                                 return static_cast<int>(mrOk);
                               },
                               {}});
  int terminations = 0;
  // The start ends the program when the configuration is refused. The hook counts that request
  // instead of letting it end the test run.
  SessionHooks().TerminateApplication = [&terminations] { ++terminations; };
  // The text is stored rather than compared in the handler, so both hooks are back in place before
  // the checks begin.
  std::string raised;
  try {
    OpenSession(nullptr, "", "blank", nullptr, "someone", "x", false, false);
  } catch (const Exception& e) {
    raised = e.what();
  }
  SessionHooks().TerminateApplication = nullptr;
  SetModalMessageHandlers(before);
  EXPECT_EQ(raised,
            "Invalid login credentials. Unable to log in. (20)\r\nThis is not a valid configuration database for "
            "Quorvia");
  EXPECT_TRUE(ApplicationTerminating());
  EXPECT_EQ(terminations, 1);
  // The user sees the reason alone. The exception carries the general login line first and the
  // same reason on its second line.
  EXPECT_EQ(boxes, std::vector<std::string>{"This is not a valid configuration database for Quorvia"});
  EXPECT_EQ(SessionList().Count(), 0) << "no half logged-in session stays";
}

// A user in no group gets no logged-in session: without a dialog to show again the refused
// configuration ends the program, the requester and the caller learn the refusal's own text,
// and the logged-out session is gone from the list.
TEST_P(SessionLoginTest, AUserInNoGroupGetsNoLoggedInSession) {
  // Key 4 is tbennett, who keeps a valid password but loses every group. The password is accepted
  // and the refusal comes afterwards, from the identity.
  Exec("delete from Relation where object1_key = 4");
  const std::string refusal =
      "Invalid login credentials. Unable to log in. (20)\r\nThe user tbennett was not assigned to any groups.";
  TRecordingRequester requester;
  try {
    OpenSession(&requester, "", "demo", nullptr, "tbennett", "Docket&Day4", false, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.what(), refusal);
  }
  EXPECT_TRUE(ApplicationTerminating());
  EXPECT_EQ(requester.told,
            (std::vector<std::pair<std::int32_t, std::string>>{{static_cast<std::int32_t>(E_FAIL), refusal}}));
  EXPECT_EQ(SessionList().Count(), 0);

  // A main window keeps its session, logged out and without a system component.
  SetApplicationTerminating(false);
  TTestWindow window;
  window.show_dialog = false;
  EXPECT_THROW(OpenSession(nullptr, "", "demo", &window, "tbennett", "Docket&Day4", false, false), Exception);
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back(), "status " + refusal);
  ASSERT_EQ(SessionList().Count(), 1);
  TQvConfiguration* left = SessionList().Session(0);
  EXPECT_EQ(left->SystemComponentObject(), nullptr);
  EXPECT_FALSE(left->ConfigDatabase()->Authenticated());
  // The window ends with this body, and the session outlives it until TearDown.
  left->SetMainWindow(nullptr);
}

// The data server's special parameters come from the logged-in session's own identity; its
// session messages go to the session's main window.
TEST_P(SessionLoginTest, TheDataServerReadsTheLoggedInIdentity) {
  TTestWindow window;
  window.show_dialog = false;
  TQvConfiguration* session = LogIn("demo", "MHarlow", nullptr, &window);
  ASSERT_NE(session, nullptr);
  IDataServerSession& server_session = *session;
  // The cast matters: a class with several bases has a separate address for each of them, so the
  // session has to be converted to the same interface before the two pointers are compared.
  EXPECT_EQ(&server_session.Connection(), static_cast<IConfigurationSession*>(session));
  ASSERT_TRUE(server_session.HasSystemComponent());
  EXPECT_TRUE(server_session.MemberOf(102));
  EXPECT_FALSE(server_session.MemberOf(2)) << "the user's own key is no group";
  EXPECT_FALSE(server_session.MemberOf(server_session.AdminGroupKey()));
  ASSERT_NE(server_session.ServerTables(), nullptr);
  EXPECT_EQ(server_session.ServerTables()->SharedCount(), 0);

  // The query text uses four special parameters and joins them, so a row comes back only if they
  // fit together: user 2, group 102 and the lower-case login name must belong to one membership.
  // The values have to be filled in by ApplyQueryParameters before Open.
  ComPtr<IQvQuery> query = NewQuery(server_session.Connection(), "");
  query->GetSQL().SetText(
      "select r.object1_key from Relation r, Personnel p where r.object1_key = :__user_key "
      "and r.object2_key = :__group_key and r.object2_key = :__accesskey1 and p.object_key = r.object1_key "
      "and p.login_name = :__user_name");
  ApplyQueryParameters(&server_session, *query, nullptr);
  TParams& params = query->GetParams();
  EXPECT_EQ(params.ParamByName("__user_key").AsInteger(), 2);
  EXPECT_EQ(params.ParamByName("__group_key").AsInteger(), 102);
  // The number in the parameter's name is the index in the access list. Entry 0 is the user, so
  // entry 1 is the group and equals the group key in this login.
  EXPECT_EQ(params.ParamByName("__accesskey1").AsInteger(), 102);
  EXPECT_EQ(params.ParamByName("__user_name").AsString(), "mharlow");
  query->Open();
  ASSERT_FALSE(query->GetEOF()) << "the user's membership row";
  EXPECT_EQ(query->GetField(0).AsInteger(), 2);
  query->Close();

  // Drops the messages the login has sent, so that the following checks see nothing but the
  // dispatched one.
  window.messages.clear();
  server_session.DispatchSessionMessage(16);
  EXPECT_EQ(window.messages, std::vector<std::string>{"session message 16 0"});
  session->SetMainWindow(nullptr);
  server_session.DispatchSessionMessage(16);
  EXPECT_EQ(window.messages.size(), 1u) << "without a main window the message goes nowhere";
}

// Criteria typed into a date column are read with the logged-in session's fiscal year (the
// demo's starts on 1 July) and century cut-off.
TEST_P(SessionLoginTest, CriteriaAreReadWithTheSessionsFiscalYearAndCutoff) {
  TQvConfiguration* session = LogIn("demo", "MHarlow");
  ASSERT_NE(session, nullptr);
  ASSERT_NE(session->QuerySession().SystemComponent(), nullptr);
  TClockOverride clock(EncodeDate(2026, 6, 15));
  // Parses the text afresh on each call, so a change to the system component shows in the next
  // result. A range is a root with two children, its first and last day; anything else gives a
  // text that fails the comparison readably.
  const auto range = [session](const std::string& text) {
    TQueryByFormObject qbf(&session->QuerySession());
    qbf.ColumnType = ftDate;
    qbf.Parse(text);
    if (qbf.Root == nullptr || qbf.Root->Count != 2) return std::string("no range");
    return FormatDateTimeFixed("yyyy-mm-dd", qbf.Root->Children[0]->Value.ToDouble()) + " " +
           FormatDateTimeFixed("yyyy-mm-dd", qbf.Root->Children[1]->Value.ToDouble());
  };
  // The clock stands at 15 June 2026, before 1 July, so the current fiscal year is the one that
  // began on 1 July 2025.
  EXPECT_EQ(range("this fiscal"), "2025-07-01 2026-06-30");
  EXPECT_EQ(range("49"), "1949-01-01 1949-12-31");
  // Two-digit years below the cut-off belong to 20xx and the others to 19xx. With 50, the year 49
  // moves from 1949 to 2049 while 50 is read as 1950.
  session->SystemComponentObject()->SetCenturyCutoff(50);
  EXPECT_EQ(range("49"), "2049-01-01 2049-12-31");
  EXPECT_EQ(range("50"), "1950-01-01 1950-12-31");

  session->FreeSystemComponent();
  EXPECT_EQ(session->QuerySession().SystemComponent(), nullptr);
  EXPECT_EQ(range("this fiscal"), "2026-01-01 2026-12-31") << "the calendar year without a system component";
}

// Runs every test of the suite once for each backend in the list, with the backend's name in the
// test name.
INSTANTIATE_TEST_SUITE_P(Demo, SessionLoginTest, ::testing::ValuesIn(DemoBackends()), testing_support::BackendName);

// A login through the middle tier: the reference server answers the identity.
class SessionMiddleTierTest : public ::testing::Test, public testing_support::TMiddleTierFixture {
protected:
  void SetUp() override {
    InstallMidasClient();
    testing_support::CreateConfigTables([this](const std::string& sql) { Server().Exec(sql); }, false);
    // These three rows give the system component the administrators' group 101. The test's access
    // keys contain 101 too, and that is what makes its user an administrator.
    Server().Exec("insert into Property values (9031, 'AdminGroupKey')");
    Server().Exec("insert into Component values (900000, 'System', 0, 9)");
    Server().Exec("insert into ComponentProperty values (1, 900000, 9031, '101', 0, 0)");
    Server().RemoveMember("GetConfigData");
    TRegistry list;
    ASSERT_TRUE(list.OpenKey(LocalAliasListKey(), true));
    list.WriteInteger("firm", 0);
    TRegistry alias;
    ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\firm", true));
    alias.WriteInteger("Authentication", authQuorviaDES);
    alias.WriteInteger("DBType", dbtMIDASSocket);
    // The port is asked from the running server, so the alias can't be written before the server
    // is up.
    alias.WriteString("Server", "127.0.0.1:" + std::to_string(Server().SocketPort()));
    alias.WriteString("Database", "Default");
  }
  void TearDown() override {
    // The sessions reach the server through the client, so they are closed before the client is
    // taken away.
    IgnoreFailure("a failed test may leave a session open", [] { SweepSessions(true); });
    SetMiddleTierClient(nullptr);
    TRegistry registry;
    registry.DeleteKey(TypeKey("Local Alias"));
  }
  TFormatSettingsOverride keep_settings_{FormatSettings()};
  TSessionState state_;
};

TEST_F(SessionMiddleTierTest, OpenSessionResolvesTheIdentityOnTheServer) {
  // Each pair is a key and its kind: the user 7, the group 101 and a further entry of kind 101.
  // The session must take over all three in this order, where the direct logins above have two.
  Server().SetAccessKeys({{7, 1}, {101, 100}, {104, 101}}, 0x1FF, 70, "reference");
  TQvConfiguration* session = OpenSession(nullptr, "", "firm", nullptr, "alice", "secret", false, false);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->GetHasMiddleTier());
  ASSERT_TRUE(session->HasSystemComponent());
  const TSystemComponent& system = *session->SystemComponentObject();
  ASSERT_EQ(system.AccessCount(), 3);
  EXPECT_EQ(system.AccessKeys(0), 7);
  EXPECT_EQ(system.AccessKeys(2), 104);
  EXPECT_EQ(system.AccessKinds(2), 101);
  EXPECT_TRUE(session->IsAdministrator());
  EXPECT_EQ(SessionList().Key(SessionList().IndexOf(session)), ";firm;alice");
}

}  // namespace
}  // namespace qv
