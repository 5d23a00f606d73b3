// Transactions, savepoints and disconnecting of TQvDatabase on every backend.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "database/connection/middle_tier_client.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "tests/database/connection/connection_fixture.h"

namespace qv {
namespace {

using testing_support::ConnectionTest;
using testing_support::OnEveryBackend;
using testing_support::Raised;
using testing_support::TTestOptions;
using testing_support::TTestSession;
using testing_support::TTestWindow;
using testing_support::TTraceScope;

// A connection whose transaction steps fail as a dropped link would, a given number of times.
class TFlakyDatabase : public TQvDatabase {
public:
  using TQvDatabase::TQvDatabase;
  // The fail counters say how many of the next attempts fail: 2 makes two attempts fail and lets
  // the third through.
  int fail_start = 0, fail_commit = 0;
  // These count attempts, failed ones included, so a test can tell a retry from a single try.
  int starts = 0, commits = 0;

  void DoStartTransaction() override {
    ++starts;
    // The decrement yields the old, nonzero value, so the condition holds while the counter drops
    // by one; the first half keeps it from going below zero. Raising before the base call means no
    // transaction has started.
    if (fail_start > 0 && fail_start--) RaiseEngineError(DBIERR_READERR, "connection lost before start");
    TQvDatabase::DoStartTransaction();
  }
  void DoCommit() override {
    ++commits;
    // Raised before the base commit, so the transaction is still open when the caller handles the
    // failure.
    if (fail_commit > 0 && fail_commit--) RaiseEngineError(DBIERR_WRITEERR, "connection lost during commit");
    TQvDatabase::DoCommit();
  }
};

// Stands in for the data server's dialects while it is installed: the standard savepoint
// statements of SQLite and Firebird, run on the connection.
class TStandardSavepoints {
public:
  // Installing returns the runner that was there before, which is kept so that the destructor can
  // put it back.
  TStandardSavepoints()
      : before_(SetSavepointRunner([](TQvDatabase& database, bool set, const std::string& name) {
          try {
            // The name goes into the statement as it stands, so this runner relies on Mark and
            // RollbackToMark having refused invalid names first. The parentheses are needed
            // because + binds tighter than the conditional.
            database.Execute((set ? "SAVEPOINT " : "ROLLBACK TO SAVEPOINT ") + name);
          } catch (const EDatabaseError&) {
            // A statement the engine refuses becomes the answer false; exceptions of other types
            // pass through.
            return false;
          }
          return true;
        })) {}
  ~TStandardSavepoints() { SetSavepointRunner(std::move(before_)); }
  // A copy would put the earlier runner back a second time, and possibly too soon.
  TStandardSavepoints(const TStandardSavepoints&) = delete;
  TStandardSavepoints& operator=(const TStandardSavepoints&) = delete;

private:
  TSavepointRunner before_;
};

// Gives each test the table t, connection options it can change and a working savepoint runner.
// Tests open their own connections, because some need a TQvDatabase subclass or must install the
// trace first.
class TransactionTest : public ConnectionTest {
protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (IsSkipped()) return;
    Exec("create table t (k integer)");
    // The session keeps a pointer to the options, so a flag changed in the middle of a test counts
    // from the next call on.
    session_.options = &options_;
  }
  TTestOptions options_;
  // Installed with the fixture and removed with it, so a test can call Mark without further setup.
  TStandardSavepoints savepoints_;
};

using TransactionsOnBackends = OnEveryBackend<TransactionTest>;
INSTANTIATE_TEST_SUITE_P(Backends, TransactionsOnBackends, ::testing::ValuesIn(testing_support::SqliteAndFirebird()),
                         testing_support::BackendName);

TEST_P(TransactionsOnBackends, CommitKeepsAndRollbackDropsTheRows) {
  // Declared before the connection and therefore destroyed after it, so whatever the connection
  // traces while it closes still reaches a live recorder.
  TTraceScope scope;
  auto db = Connect("conn", session_);
  ASSERT_TRUE(db->BeginTransaction());
  EXPECT_TRUE(db->InTransaction());
  db->Execute("insert into t values (1)");
  ASSERT_TRUE(db->CommitTransaction());
  EXPECT_FALSE(db->InTransaction());
  ASSERT_TRUE(db->BeginTransaction());
  db->Execute("insert into t values (2)");
  ASSERT_TRUE(db->RollbackTransaction());
  // Row 1 was committed and row 2 rolled back, which leaves one.
  EXPECT_EQ(CountRows("t"), 1);
  EXPECT_EQ(scope.trace.Count("new Transaction"), 2);
  EXPECT_EQ(scope.trace.Count("stop Transaction (COMMIT)"), 1);
  EXPECT_EQ(scope.trace.Count("stop Transaction (ROLLBACK)"), 1);
  // Each opened section adds one and each closed section takes one away, so zero means that they
  // balance.
  EXPECT_EQ(scope.trace.depth, 0);

  // A transaction ended behind the connection's back leaves its section open until the next Begin.
  ASSERT_TRUE(db->BeginTransaction());
  db->Commit();
  ASSERT_TRUE(db->BeginTransaction());
  // The new Begin first closes the section left over from the earlier transaction and then opens
  // its own, which the rollback below closes.
  EXPECT_EQ(scope.trace.Count("stop Transaction (DANGLING)"), 1);
  ASSERT_TRUE(db->RollbackTransaction());
  EXPECT_EQ(scope.trace.depth, 0);
}

// What a failure that is given up on does, by the raise argument and the system option.
TEST_P(TransactionsOnBackends, GiveUpRulesFollowTheRaiseArgument) {
  enum Step { Begin, Commit, Rollback };
  struct Case {
    Step step;
    Variant raise;
    bool begin_throws;
    const char* raised;  // null: returns false without raising
  };
  // A missing argument is not the same as false: for Begin, missing lets the option decide, while
  // an explicit false keeps it quiet even when the option is on. The number 1 counts as true.
  const Variant missing = Variant::Missing();
  const Case cases[] = {
      {Begin, missing, false, nullptr},
      {Begin, missing, true, kAlreadyInTransaction},
      {Begin, Variant(true), false, kAlreadyInTransaction},
      {Begin, Variant(1), false, kAlreadyInTransaction},
      {Begin, Variant(false), true, nullptr},
      {Commit, missing, true, nullptr},  // the option is about Begin only
      {Commit, Variant(false), false, nullptr},
      {Commit, Variant(true), false, kNotInTransaction},
      {Rollback, missing, true, nullptr},
      {Rollback, Variant(true), false, kNotInTransaction},
  };
  auto db = Connect("conn", session_);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << " begin_throws " << c.begin_throws);
    options_.begin_throws = c.begin_throws;
    if (c.step == Begin) {
      // Begin can only be made to fail by calling it twice. Commit and Rollback need no
      // preparation, since they fail when no transaction is open.
      ASSERT_TRUE(db->BeginTransaction());  // the failure: already in one
    }
    std::optional<std::string> raised;
    // Starts as true so that the false expected below can only come from the call itself.
    bool result = true;
    raised = Raised([&] {
      result = c.step == Begin    ? db->BeginTransaction(c.raise)
               : c.step == Commit ? db->CommitTransaction(c.raise)
                                  : db->RollbackTransaction(c.raise);
    });
    if (c.raised) {
      EXPECT_EQ(raised.value_or("(nothing)"), c.raised);
    } else {
      EXPECT_FALSE(raised) << *raised;
      EXPECT_FALSE(result);
    }
    if (c.step == Begin) {
      EXPECT_TRUE(db->InTransaction()) << "a refused Begin leaves the open transaction alone";
      // Ends the transaction opened for this case; left open, it would make the first Begin of the
      // next case fail and let the Commit and Rollback cases succeed.
      ASSERT_TRUE(db->RollbackTransaction());
    }
  }
}

TEST_P(TransactionsOnBackends, BeginRetriesOnceAfterADroppedConnection) {
  TTraceScope scope;
  auto db = Connect<TFlakyDatabase>("conn", session_);
  db->fail_start = 1;
  ASSERT_TRUE(db->BeginTransaction(Variant(true)));
  // The first attempt used up the one failure and the second went through.
  EXPECT_EQ(db->starts, 2);
  db->Execute("insert into t values (1)");
  ASSERT_TRUE(db->CommitTransaction(Variant(true)));
  EXPECT_EQ(CountRows("t"), 1);
  // The retry belongs to the same Begin, so two starts still open only one section.
  EXPECT_EQ(scope.trace.Count("new Transaction"), 1);

  db->fail_start = 2;  // the second attempt fails as well: given up
  db->starts = 0;
  EXPECT_FALSE(db->BeginTransaction());
  EXPECT_EQ(db->starts, 2);
  EXPECT_FALSE(db->InTransaction());
  // The call above used up both failures, so the counter is filled again for the variant that
  // raises.
  db->fail_start = 2;
  // The engine's own text for the error code comes first, then the detail given to
  // RaiseEngineError on the next line.
  EXPECT_EQ(Raised([&] { db->BeginTransaction(Variant(true)); }).value_or(""),
            "Read failure.\r\nconnection lost before start");
}

// A commit that fails while the transaction is still open closes the connection (which rolls
// back) and tries once more; the caller learns why the commit failed, not that the retry
// found no transaction.
TEST_P(TransactionsOnBackends, FailedCommitReportsTheOriginalFailure) {
  TTraceScope scope;
  auto db = Connect<TFlakyDatabase>("conn", session_);
  ASSERT_TRUE(db->BeginTransaction());
  db->Execute("insert into t values (1)");
  db->fail_commit = 1;
  const std::optional<std::string> raised = Raised([&] { db->CommitTransaction(Variant(true)); });
  ASSERT_TRUE(raised);
  // Searches for the detail instead of comparing the whole message, because the engine text for
  // the code stands in front of it.
  EXPECT_NE(raised->find("connection lost during commit"), std::string::npos) << *raised;
  EXPECT_EQ(db->commits, 1);  // the retry found the transaction gone
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(CountRows("t"), 0);
  EXPECT_EQ(scope.trace.Count("stop Transaction ABORTED BY CLOSE"), 1);

  ASSERT_TRUE(db->BeginTransaction());  // the connection opens again
  db->Execute("insert into t values (2)");
  db->fail_commit = 1;
  EXPECT_FALSE(db->CommitTransaction());  // without an argument it never raises
  // Row 2 is gone as well: returning false instead of raising does not change what happens to the
  // data.
  EXPECT_EQ(CountRows("t"), 0);
}

TEST_P(TransactionsOnBackends, MarkAndRollbackToMarkUndoThePartAfterTheMark) {
  TTraceScope scope;
  auto db = Connect("conn", session_);
  EXPECT_FALSE(db->Mark("outside"));  // a savepoint needs a transaction
  ASSERT_TRUE(db->BeginTransaction());
  db->Execute("insert into t values (1)");
  ASSERT_TRUE(db->Mark("first"));
  db->Execute("insert into t values (2)");
  ASSERT_TRUE(db->Mark("later"));
  db->Execute("insert into t values (3)");
  ASSERT_TRUE(db->RollbackToMark("later"));
  // Going back to the later mark undid only row 3 and left the earlier mark valid; this step now
  // undoes row 2.
  ASSERT_TRUE(db->RollbackToMark("first"));
  db->Execute("insert into t values (4)");
  EXPECT_FALSE(db->RollbackToMark("never_set"));  // the statement fails: false, transaction intact
  EXPECT_TRUE(db->InTransaction());
  ASSERT_TRUE(db->CommitTransaction());
  // Rows 1 and 4 remain, so the sum is 5. With row 2 still there it would be 7, with row 3 it
  // would be 8.
  EXPECT_EQ(Scalar("select sum(k) from t").ToInt(), 5);
  EXPECT_EQ(scope.trace.Count("new Mark first"), 1);
  EXPECT_EQ(scope.trace.Count("new Rollback to mark first"), 1);
}

TEST_P(TransactionsOnBackends, SavepointNameNeverBecomesSQL) {
  auto db = Connect("conn", session_);
  ASSERT_TRUE(db->BeginTransaction());
  db->Execute("insert into t values (1)");
  // Pasted into a savepoint statement, this name would end it and add a second statement that
  // empties the table.
  const std::string hostile = "x; delete from t";
  // A refused name follows the same rule as other failures: false without an argument, an error
  // with true. The error names the method that was called.
  EXPECT_FALSE(db->Mark(hostile));
  EXPECT_EQ(Raised([&] { db->Mark(hostile, Variant(true)); }).value_or(""),
            "TQvDatabase.Mark: 'x; delete from t' is not a valid savepoint name.");
  EXPECT_EQ(Raised([&] { db->RollbackToMark(hostile, Variant(true)); }).value_or(""),
            "TQvDatabase.RollbackToMark: 'x; delete from t' is not a valid savepoint name.");
  ASSERT_TRUE(db->CommitTransaction());
  // The row inserted before the refused calls is still there, so the delete in the name never ran.
  EXPECT_EQ(CountRows("t"), 1);
}

TEST_P(TransactionsOnBackends, SavepointsNeedTheDialectsOfTheDataServer) {
  auto db = Connect("conn", session_);
  ASSERT_TRUE(db->BeginTransaction());
  // An empty runner stands for a program in which nobody has installed the dialects. The call
  // returns the fixture's runner, which is put back below.
  const TSavepointRunner installed = SetSavepointRunner({});
  EXPECT_FALSE(db->Mark("first"));
  EXPECT_EQ(Raised([&] { db->Mark("first", Variant(true)); }).value_or(""), kNoSavepointRunner);
  SetSavepointRunner(installed);
  // The same transaction takes the mark now, so the refusals before it did no harm.
  EXPECT_TRUE(db->Mark("first"));
  ASSERT_TRUE(db->CommitTransaction());
}

TEST_P(TransactionsOnBackends, DisconnectRollsBackAndTellsTheSessionsThatUseIt) {
  TTraceScope scope;
  auto db = Connect("conn", session_);
  TTestWindow config_window, destroying_window, main_window, other_window;
  // The four sessions cover the cases that matter: one uses the connection as its configuration
  // database, two as their active one, with one of those being destroyed, and the last does not
  // use it at all. Only the first and the third should be told.
  TTestSession as_config, as_main_destroying, as_main, unrelated;
  as_config.config = db.get();
  as_config.window = &config_window;
  as_main_destroying.active = db.get();
  as_main_destroying.destroying = true;
  as_main_destroying.window = &destroying_window;
  as_main.active = db.get();
  as_main.window = &main_window;
  unrelated.window = &other_window;
  struct TList : IConfigurationSessionList {
    std::vector<IConfigurationSession*> sessions;
    std::vector<IConfigurationSession*> OpenSessions() const override { return sessions; }
  } list;
  list.sessions = {&as_config, &as_main_destroying, &as_main, &unrelated};
  // The list is a local object, so the earlier one goes back as soon as Disconnect has run.
  IConfigurationSessionList* before = SetConfigurationSessionList(&list);

  ASSERT_TRUE(db->BeginTransaction());
  db->Execute("insert into t values (1)");
  db->Disconnect();
  SetConfigurationSessionList(before);

  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(CountRows("t"), 0);
  EXPECT_EQ(scope.trace.Count("stop Transaction ABORTED BY CLOSE"), 1);
  // The test window joins the message number and the text with a space; each session concerned is
  // told exactly once.
  const std::vector<std::string> told = {"17413 Not Connected"};
  EXPECT_EQ(config_window.messages, told);
  EXPECT_EQ(main_window.messages, told);
  EXPECT_TRUE(destroying_window.messages.empty());
  EXPECT_TRUE(other_window.messages.empty());
}

// Keys reserved inside a transaction that rolls back return to their counters, so the
// connection must forget the ones it cached, or another connection would hand them out again.
TEST_P(TransactionsOnBackends, CachedKeysAreDroppedWhenTheTransactionDoesNotCommit) {
  auto db = Connect("conn", session_);
  // Puts an empty entry into the cache directly, without drawing a key from the database, since
  // only the number of entries is checked. The list takes over the object.
  auto reserve = [&](const std::string& field) { db->NextNumList().AddObject(field, std::make_unique<TObject>()); };
  ASSERT_TRUE(db->BeginTransaction());
  reserve("client_key");
  ASSERT_TRUE(db->CommitTransaction());
  EXPECT_EQ(db->NextNumList().Count(), 1);  // committed keys stay usable

  ASSERT_TRUE(db->BeginTransaction());
  reserve("matter_key");
  ASSERT_TRUE(db->RollbackTransaction());
  // The committed client_key entry goes too: the list held two entries before the rollback and is
  // cleared as a whole, not just of those added in this transaction.
  EXPECT_EQ(db->NextNumList().Count(), 0);

  ASSERT_TRUE(db->BeginTransaction());
  ASSERT_TRUE(db->Mark("keys"));
  reserve("matter_key");
  ASSERT_TRUE(db->RollbackToMark("keys"));
  EXPECT_EQ(db->NextNumList().Count(), 0);
  // The rollback to the mark left the transaction open, so this entry is again an uncommitted one
  // when the connection closes.
  reserve("matter_key");
  db->Disconnect();  // closing rolls back as well
  EXPECT_EQ(db->NextNumList().Count(), 0);
}

TEST(QvDatabase, CredentialsAreHiddenFromSandboxedScripts) {
  TTestSession session;
  TQvDatabase db(nullptr, &session.bde, &session);
  db.SetUsername("bob");
  db.SetPassword("secret");
  // Shows that the getter works before the flag is set, so the refusals below come from the
  // sandbox and not from a missing value.
  EXPECT_EQ(db.Password(), "secret");
  session.sandboxed = true;
  // The four getters share one signature, which lets a single loop variable hold a pointer to each
  // in turn.
  for (auto getter : {&TQvDatabase::Username, &TQvDatabase::Password, &TQvDatabase::DatabaseUsername,
                      &TQvDatabase::DatabasePassword}) {
    try {
      (db.*getter)();
      ADD_FAILURE() << "a sandboxed script read a credential";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED);
    }
  }
}

TEST(QvDatabase, UpdatePasswordReachesConnectionsOfTheSameUser) {
  struct Case {
    TAuthentication mode;
    TMIDASType other_type;
    std::string other_alias, other_user, other_db_user;
    bool expect_set;
  };
  // With authQuorviaDES the user names are compared, with authQuorviaNetwork the database user
  // names, both without regard to case: BOB matches bob, and DBBOB matches dbbob. A match in the
  // other field does not count, and neither does a match on a connection with a different type or
  // alias.
  const Case cases[] = {
      {authQuorviaDES, midasNone, "", "BOB", "x", true},
      {authQuorviaDES, midasNone, "", "alice", "bob", false},
      {authQuorviaDES, midasHTTP, "", "bob", "", false},
      {authQuorviaDES, midasNone, "Other", "bob", "", false},
      {authQuorviaNetwork, midasNone, "", "alice", "DBBOB", true},
      {authQuorviaNetwork, midasNone, "", "bob", "carol", false},
  };
  for (const Case& c : cases) {
    TSession session;
    TQvDatabase mine(nullptr, &session, nullptr), other(nullptr, &session, nullptr);
    mine.SetAuthentication(c.mode);
    mine.SetUsername("bob");
    mine.SetDatabaseUsername("dbbob");
    other.SetMIDASType(c.other_type);
    other.SetMIDASAlias(c.other_alias);
    other.SetUsername(c.other_user);
    other.SetDatabaseUsername(c.other_db_user);
    // The password changes on the connection the method is called on; the argument is only the
    // connection it is compared with.
    mine.UpdatePassword(&other, "new");
    // The mode also decides which of the two passwords is replaced.
    const std::string& changed = c.mode == authQuorviaNetwork ? mine.DatabasePassword() : mine.Password();
    EXPECT_EQ(changed == "new", c.expect_set) << c.other_user << "/" << c.other_db_user;
    // Even on a match only one of the two passwords changes.
    EXPECT_EQ(mine.Password() == "new" && mine.DatabasePassword() == "new", false);
  }
  TSession session;
  TQvDatabase alone(nullptr, &session, nullptr);
  // With no connection to compare with, the password is set without any condition.
  alone.UpdatePassword(nullptr, "now");
  EXPECT_EQ(alone.Password(), "now");
}

TEST(QvDatabase, MiddleTierKindsWithoutAClientFailClearly) {
  // The texts below depend on no client being installed, so one left behind by another test would
  // show up here.
  ASSERT_EQ(MiddleTierClient(), nullptr);
  TSession session;
  TQvDatabase db(nullptr, &session, nullptr);
  db.SetMIDASType(midasHTTP);
  EXPECT_EQ(Raised([&] { db.Open(); }).value_or(""), kNoMiddleTierClient);
  EXPECT_FALSE(db.Connected());
  db.SetMIDASType(midasCORBA);
  EXPECT_EQ(Raised([&] { db.Open(); }).value_or(""), "Corba connection not currently implemented.");
  // After the failed opens these queries still answer quietly instead of raising.
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(db.MiddleTierVersion(), "");
}

// The middle-tier half of the connection as the middle-tier client sees it.
class TFakeMiddleTier : public IMiddleTierClient {
public:
  std::vector<std::string> calls;
  // These flags stay on until a test clears them, while fail_start counts down with each failure.
  bool fail_commit = false, fail_close = false;
  int fail_start = 0;

  void Connect(TQvDatabase& db) override {
    calls.push_back("connect");
    // The object carries nothing; its presence is what makes Connected answer true, so the
    // connection counts as closed once TQvDatabase lets go of it.
    db.SetConnection(std::make_unique<TObject>());
  }
  void Disconnect(TQvDatabase&) override { calls.push_back("disconnect"); }
  bool Connected(const TQvDatabase& db) const override { return db.Connection() != nullptr; }
  void CloseConnection(TQvDatabase&) override {
    calls.push_back("close");
    // The call is recorded before it fails, so failed closes show up in the expected lists too.
    if (fail_close) throw EDatabaseError("the link is gone");
  }
  void StartTransaction(TQvDatabase&) override {
    calls.push_back("start");
    if (fail_start > 0 && fail_start--) throw EDatabaseError("middle tier refused the start");
  }
  void Commit(TQvDatabase&) override {
    calls.push_back("commit");
    if (fail_commit) throw EDatabaseError("middle tier refused the commit");
  }
  void Rollback(TQvDatabase&) override { calls.push_back("rollback"); }
  // The remote steps leave no record, so they would not show up in a test that compares the calls.
  void BeginRemote(TQvDatabase&) override {}
  void CommitRemote(TQvDatabase&) override {}
  void RollbackRemote(TQvDatabase&) override {}
  bool Savepoint(TQvDatabase&, bool set, const std::string& name) override {
    calls.push_back((set ? "mark " : "undo ") + name);
    return true;
  }
  std::string Version(TQvDatabase&) override { return "7.1"; }
  ComPtr<IQvQuery> NewQuery(IConfigurationSession*, TQvDatabase&) override { return nullptr; }
  ComPtr<IQvQuery> ExecuteStoredProc(TQvDatabase&, TqvStoredProc&, int, bool) override { return nullptr; }
};

TEST(QvDatabase, MiddleTierConnectionRunsThroughTheClient) {
  TFakeMiddleTier client;
  IMiddleTierClient* before = SetMiddleTierClient(&client);
  {
    // The inner block destroys the connection while the client is still installed; the earlier
    // client goes back only afterwards.
    TSession session;
    TQvDatabase db(nullptr, &session, nullptr);
    db.SetMIDASType(midasHTTP);
    db.SetMIDASAlias("Sales");
    db.InitSessionArray();
    db.Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.MiddleTierVersion(), "7.1");

    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.InTransaction());
    client.fail_commit = true;  // the flag clears however the commit ends
    EXPECT_EQ(Raised([&] { db.CommitTransaction(Variant(true)); }).value_or(""), "middle tier refused the commit");
    EXPECT_FALSE(db.InTransaction());

    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.Mark("m1"));
    db.RemoteTransactions().Insert(0, 12);
    db.Close();  // rolls back, ends the server session, frees the client connection
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(db.Connection(), nullptr);
    EXPECT_EQ(db.RemoteTransactions().Count(), 0);
    // Closing does not clear the session array: element 1 still holds the alias that was set
    // before it was built.
    EXPECT_EQ(db.SessionArray().parray()->Get({1}).ToString(), "Sales");
    // The failed commit appears once and no close follows it, so it was not retried. Close then
    // rolls back before it disconnects.
    const std::vector<std::string> expected = {"connect", "start",    "commit",    "start",
                                               "mark m1", "rollback", "disconnect"};
    EXPECT_EQ(client.calls, expected);
  }
  SetMiddleTierClient(before);
}

// Closing a link that just failed may fail too; the give-up rule still decides what the
// caller sees, and what it sees is the step's own failure.
TEST(QvDatabase, AFailedCloseBeforeTheRetryDoesNotReplaceTheGiveUpRule) {
  TFakeMiddleTier client;
  IMiddleTierClient* before = SetMiddleTierClient(&client);
  {
    TSession session;
    TQvDatabase db(nullptr, &session, nullptr);
    db.SetMIDASType(midasHTTP);
    db.Open();
    client.fail_close = true;
    // Two failures cover both the first attempt and the retry, so Begin has to give up.
    client.fail_start = 2;
    bool result = true;
    EXPECT_FALSE(Raised([&] { result = db.BeginTransaction(); }));
    EXPECT_FALSE(result);
    client.fail_start = 2;
    // The text is that of the failed start, not that of the close which failed in between.
    EXPECT_EQ(Raised([&] { db.BeginTransaction(Variant(true)); }).value_or(""), "middle tier refused the start");
    client.fail_start = 1;  // the retry after the failed close succeeds
    EXPECT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.InTransaction());
    // After the single connect, each of the three Begin calls leaves start, close, start. The
    // failed close does not stop the second attempt.
    const std::vector<std::string> expected = {"connect", "start", "close", "start", "start",
                                               "close",   "start", "start", "close", "start"};
    EXPECT_EQ(client.calls, expected);
    // Cleared while db still exists, because it is destroyed at the end of the block with its
    // transaction open.
    client.fail_close = false;
  }
  SetMiddleTierClient(before);
}

TEST(QvDatabase, SessionArrayStartsAsTheLoginLeavesIt) {
  TSession session;
  TQvDatabase db(nullptr, &session, nullptr);
  db.InitSessionArray();
  SafeArray* array = db.SessionArray().parray();
  // An assertion, not an expectation, since the lines below read through the pointer.
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->LBound(1), 0);
  // Bounds 0 to 7 make eight elements, both ends included.
  EXPECT_EQ(array->UBound(1), 7);
  EXPECT_EQ(array->Get({0}).ToInt(), 0);
  EXPECT_EQ(array->Get({6}).ToInt(), 1);
  // Element 7 must hold an explicit Null, unlike elements 0 and 6, which hold numbers.
  EXPECT_TRUE(array->Get({7}).IsNull());
  EXPECT_EQ(db.AuthenticatorName(), "StdAuthenticator");
}

}  // namespace
}  // namespace qv
