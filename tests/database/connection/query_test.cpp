// NewQuery, TQvDBQuery and OpenDatabase.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "database/connection/open_database.h"
#include "database/connection/qv_db_query.h"
#include "platform/com/safearray.h"
#include "tests/database/connection/connection_fixture.h"

namespace qv {
namespace {

using testing_support::ConnectionTest;
using testing_support::OnEveryBackend;
using testing_support::Raised;
using testing_support::TTestOptions;
using testing_support::TTestWindow;
using testing_support::TTraceScope;

// Answers the preview and the error dialog as a test tells it to.
struct TTestDialogs : IQueryDialogs {
  int previews = 0, errors = 0;
  int preview_result = 1;
  bool keys_held = false;
  // Returning true tells the query that the error has been dealt with. The lambda gets the query
  // itself so that a test can also correct its SQL, as the dialog's user could.
  std::function<bool(IQvQuery&)> on_error = [](IQvQuery&) { return false; };
  int ShowPreview(const TStrings&) override {
    ++previews;
    return preview_result;
  }
  bool PreviewKeysHeld() override { return keys_held; }
  bool ShowEngineError(IQvQuery& query, const EDBEngineError&, bool) override {
    ++errors;
    return on_error(query);
  }
};

class QueryTest : public ConnectionTest {
protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // A skip in the base SetUp only leaves that function, so this one has to stop by itself before
    // it touches the database.
    if (IsSkipped()) return;
    // The tests count on exactly these two rows: an update without a where affects 2, and ordering
    // by id puts "Smith v. Jones" first.
    Exec("create table matter (id integer, title varchar(40), opened integer)");
    Exec("insert into matter values (1, 'Smith v. Jones', 2019)");
    Exec("insert into matter values (2, 'Estate of Doe', 2021)");
    // All three connections lead to the same database and differ in name only, which is how the
    // tests tell which of them NewQuery chose.
    main_ = Connect("Main", session_);
    config_ = Connect("Config", session_);
    data_ = Connect("Data", session_);
    session_.active = main_.get();
    session_.config = config_.get();
    session_.data = data_.get();
    previous_dialogs_ = SetQueryDialogs(&dialogs_);
  }
  void TearDown() override {
    // The installed dialogs are a member of this fixture, so the earlier ones must be back before
    // it is destroyed.
    SetQueryDialogs(previous_dialogs_);
    ConnectionTest::TearDown();
  }

  // An empty `database` picks the session's active connection, which is "Main" here.
  ComPtr<IQvQuery> Query(const std::string& sql, const std::string& database = {}) {
    ComPtr<IQvQuery> query = NewQuery(session_, database);
    query->GetSQL().SetText(sql);
    return query;
  }

  // Members of this class are destroyed before the base's session_, in whose engine session they
  // are connected. The pointers that session_ holds to them own nothing.
  std::unique_ptr<TQvDatabase> main_, config_, data_;
  TTestDialogs dialogs_;
  IQueryDialogs* previous_dialogs_ = nullptr;
};

using QueriesOnBackends = OnEveryBackend<QueryTest>;
// Only the TEST_P cases are repeated for each backend; the TEST_F cases on QueryTest run once.
INSTANTIATE_TEST_SUITE_P(Backends, QueriesOnBackends, ::testing::ValuesIn(testing_support::SqliteAndFirebird()),
                         testing_support::BackendName);

TEST_F(QueryTest, NewQueryChoosesTheDatabaseByName) {
  TTestWindow window;
  window.checked = "Config";
  // Names in angle brackets stand for a role and ignore case, and a plain name finds an open
  // connection, also in any case. Without a window "<user>" falls back to the data connection.
  const std::pair<std::string, std::string> without_window[] = {
      {"", "Main"},       {"<config>", "Config"}, {"<CONFIG>", "Config"},
      {"<Data>", "Data"}, {"<user>", "Data"},     {"data", "Data"},
  };
  for (const auto& [name, expected] : without_window)
    EXPECT_EQ(NewQuery(session_, name)->GetDatabaseName(), expected) << name;
  session_.window = &window;
  EXPECT_EQ(NewQuery(session_, "<user>")->GetDatabaseName(), "Config");
  // With a window present there is no fallback: nothing checked means an error, not the data
  // connection.
  window.checked.clear();
  EXPECT_EQ(Raised([&] { NewQuery(session_, "<user>"); }).value_or(""), "Database not open");
}

TEST_F(QueryTest, QueryRunsAndDiesWithItsLastReference) {
  {
    ComPtr<IQvQuery> query = Query("select title from matter where id = :id order by id");
    query->ParamByName("id").SetAsInteger(2);
    ComPtr<IQvQuery> rows = query->OpenSQL();
    // OpenSQL hands back the query itself as a further reference, so it lives until both variables
    // go at the closing brace. The component count of main_ falling from 1 to 0 shows that the
    // query left its database then.
    EXPECT_EQ(rows.Get(), query.Get());
    EXPECT_EQ(rows->GetFieldValue("title").ToString(), "Estate of Doe");
    EXPECT_FALSE(rows->IsMiddleTier());
    EXPECT_EQ(main_->ComponentCount(), 1);
  }
  EXPECT_EQ(main_->ComponentCount(), 0);
  ComPtr<IQvQuery> update = Query("update matter set opened = opened + 1");
  update->ExecSQL();
  EXPECT_EQ(update->GetRowsAffected(), 2);
}

TEST_F(QueryTest, HandleErrorsAndPreviewFollowTheSystemComponent) {
  // Without a system component: errors are handled, and no preview is ever shown.
  ComPtr<IQvQuery> query = Query("select * from matter");
  EXPECT_TRUE(query->GetHandleErrors());
  // The query's own flag and the held keys would each be enough for a preview, so the count of 0
  // is due to the missing options alone.
  static_cast<TQvDBQuery*>(query.Get())->SetPreviewSQL(true);
  dialogs_.keys_held = true;
  query->Open();
  query->Close();
  EXPECT_EQ(dialogs_.previews, 0);

  TTestOptions options;
  session_.options = &options;
  // Once there are options, a new query takes its setting from expert_mode, which is why each
  // check makes another query.
  EXPECT_FALSE(NewQuery(session_, "")->GetHandleErrors());
  options.expert_mode = true;
  EXPECT_TRUE(NewQuery(session_, "")->GetHandleErrors());

  struct Case {
    bool option, own_flag, keys;
    int shown;  // previews for a select with the flag and an update without it
  };
  // The option and the held keys apply to both statements and give 2 previews. The query's own
  // flag covers only the select it is set on and gives 1.
  const Case cases[] = {
      {false, false, false, 0}, {true, false, false, 2}, {false, true, false, 1}, {false, false, true, 2}};
  for (const Case& c : cases) {
    options.preview_sql = c.option;
    dialogs_.keys_held = c.keys;
    dialogs_.previews = 0;
    ComPtr<IQvQuery> q = Query("select * from matter");
    static_cast<TQvDBQuery*>(q.Get())->SetPreviewSQL(c.own_flag);
    q->Open();
    q->Close();
    Query("update matter set opened = opened")->ExecSQL();
    EXPECT_EQ(dialogs_.previews, c.shown) << c.option << c.own_flag << c.keys;
  }
}

TEST_F(QueryTest, AbortInThePreviewStopsTheStatement) {
  TTestOptions options;
  options.preview_sql = true;
  session_.options = &options;
  dialogs_.preview_result = kPreviewAbort;
  ComPtr<IQvQuery> select = Query("select * from matter");
  EXPECT_EQ(Raised([&] { select->Open(); }).value_or(""), "User aborted the operation");
  EXPECT_FALSE(select->GetActive());
  ComPtr<IQvQuery> remove = Query("delete from matter");
  // The rows counted afterwards show that the abort comes before the delete reaches the database.
  EXPECT_THROW(remove->ExecSQL(), EQueryAbort);
  EXPECT_EQ(CountRows("matter"), 2);
}

TEST_F(QueryTest, ErrorDialogOKDropsTheError) {
  TTestOptions options;
  // Expert mode turns error handling on for the queries made below; without it the dialog would
  // not be asked.
  options.expert_mode = true;
  session_.options = &options;
  dialogs_.on_error = [](IQvQuery&) { return true; };
  EXPECT_FALSE(Raised([&] { Query("update no_such_table set x = 1")->ExecSQL(); }));
  // The user corrects the select in the dialog: the query opens with the corrected text.
  dialogs_.on_error = [](IQvQuery& query) {
    query.GetSQL().SetText("select title from matter order by id");
    return true;
  };
  ComPtr<IQvQuery> select = Query("select title from no_such_table");
  select->Open();
  EXPECT_EQ(select->GetFieldValue("title").ToString(), "Smith v. Jones");
  // One dialog for the update and one for the select. The dropped update was not tried again, and
  // the corrected select opened without another error.
  EXPECT_EQ(dialogs_.errors, 2);

  options.expert_mode = false;  // without HandleErrors the error reaches the caller
  EXPECT_TRUE(Raised([&] { Query("update no_such_table set x = 1")->ExecSQL(); }));
  EXPECT_EQ(dialogs_.errors, 2);
}

TEST_P(QueriesOnBackends, EveryExecutionRunsInATimedSectionAndFailuresKeepTheirSQL) {
  TTestOptions options;
  options.show_selects = options.show_dml = true;
  session_.options = &options;
  TTraceScope scope;
  auto& trace = scope.trace;
  ComPtr<IQvQuery> select = Query("select title from matter");
  select->Open();
  select->Close();
  Query("update matter set opened = 2000")->ExecSQL();
  // Count compares whole entries, so the select's section and the statement's, which ends in "
  // ...", are counted apart. Matching by prefix would give 2 here.
  EXPECT_EQ(trace.Count("new Executing SQL on Main"), 1);
  EXPECT_EQ(trace.Count("stop Executing SQL on Main"), 1);
  EXPECT_EQ(trace.Count("new Executing SQL on Main ..."), 1);
  EXPECT_EQ(trace.Count("stop Executing SQL on Main ..."), 1);
  EXPECT_EQ(trace.Count("select"), 2);  // the select when it opens, the statement after it ran
  EXPECT_EQ(trace.Count("dml"), 1);

  // Cleared so that the counts below cover the failing statement alone.
  trace.calls.clear();
  const std::string bad_update = "update no_such_table set x = 'literal'";
  ComPtr<IQvQuery> update = Query(bad_update);
  // Set explicitly so that the failure reaches the caller and its message can be compared with the
  // traced one.
  update->SetHandleErrors(false);
  const std::optional<std::string> message = Raised([&] { update->ExecSQL(); });
  ASSERT_TRUE(message);
  EXPECT_EQ(trace.Count("exception " + *message + "\r\n" + bad_update + "\r\n"), 1);
  EXPECT_EQ(trace.Count("stop Executing SQL on Main ..."), 1);  // ended on the failure path too
  // Depth 0 means that every section begun was also ended, although the statement threw.
  EXPECT_EQ(trace.depth, 0);

  trace.calls.clear();
  ComPtr<IQvQuery> bad_select = Query("select * from no_such_table");
  bad_select->SetHandleErrors(false);
  const std::optional<std::string> open_message = Raised([&] { bad_select->Open(); });
  ASSERT_TRUE(open_message);
  // When an open fails, the SQL follows the message directly; the ExecSQL entry above has a line
  // break between them.
  EXPECT_EQ(trace.Count("exception " + *open_message + "select * from no_such_table\r\n"), 1);
  EXPECT_EQ(trace.depth, 0);
}

TEST_P(QueriesOnBackends, SelectsThatDifferOnlyInTheirWhereShareFieldDefinitions) {
  TTraceScope scope;
  auto& trace = scope.trace;
  ComPtr<IQvQuery> first = Query("select id, title from matter where id = 1");
  first->InitFieldDefs();
  // The line breaks, the where and the order by all differ from the first query, yet both reduce
  // to "select id, title from matter". That text, together with the database name, is the key of
  // the shared definitions.
  ComPtr<IQvQuery> second = Query("select id, title\n  from matter\n where opened > 2020 order by title");
  second->InitFieldDefs();
  EXPECT_EQ(trace.CountPrefix("new Field Definitions for"), 1);
  EXPECT_EQ(trace.Count("new Executing SQL on Main"), 1);  // one round trip
  ASSERT_EQ(second->GetFieldDefs().Count(), 2);
  EXPECT_TRUE(SameText(second->GetFieldDefs()[1].Name, "title"));

  Query("select id from matter")->InitFieldDefs();                   // another skeleton
  Query("select id, title from matter", "<data>")->InitFieldDefs();  // another database
  EXPECT_EQ(trace.CountPrefix("new Field Definitions for"), 3);
  EXPECT_EQ(trace.Count("new Field Definitions for Data|select id, title from matter"), 1);
  // Three keys remain from four queries: id with title on Main, id alone on Main, and id with
  // title on Data.
  EXPECT_EQ(session_.cache.Count(), 3);
}

TEST_F(QueryTest, TransactionsGoToTheQuerysDatabase) {
  ComPtr<IQvQuery> query = Query("insert into matter values (3, 'In re Roe', 2022)");
  ASSERT_TRUE(query->BeginTransaction(Variant(true)));
  EXPECT_TRUE(main_->InTransaction());
  query->ExecSQL();
  ASSERT_TRUE(query->RollbackTransaction(Variant(true)));
  // The insert ran inside the transaction of main_ and went with the rollback, so another
  // connection still counts 2 rows.
  EXPECT_EQ(CountRows("matter"), 2);
  EXPECT_FALSE(query->CommitTransaction(Variant(false)));
  // The database is looked up by the query's current name when a transaction begins, so a name
  // that is not open raises an error.
  query->SetDatabaseName("Gone");
  EXPECT_EQ(Raised([&] { query->BeginTransaction(Variant(false)); }).value_or(""), "Invalid database name");
}

TEST_P(QueriesOnBackends, ReopenDatabaseMakesASecondConnection) {
  Exec("insert into matter values (3, 'In re Roe', 2022)");
  // These values are set on main_ after it was connected, so the copy can only have them if
  // ReopenDatabase carries each one over.
  main_->SetUsername("bob");
  main_->SetPassword("pw");
  main_->SetAuthenticated(true);
  main_->SetDatabaseType(dbtBDEAlias);
  main_->SetMIDASAlias("Sales");
  main_->SetRemoteServerType(dbsInterbase);
  main_->SetAuthentication(authQuorviaDES);
  main_->InitSessionArray();
  main_->SessionArray().parray()->Put({1}, Variant("Sales"));
  std::unique_ptr<TQvDatabase> copy = TQvDatabase::ReopenDatabase(session_.bde, "Main", &session_);
  EXPECT_EQ(copy->DatabaseName(), "OQ_Main");
  EXPECT_TRUE(copy->Connected());
  EXPECT_EQ(copy->DriverName(), main_->DriverName());
  EXPECT_EQ(copy->Params().Text(), main_->Params().Text());
  EXPECT_EQ(copy->Username(), "bob");
  EXPECT_EQ(copy->Password(), "pw");
  EXPECT_TRUE(copy->Authenticated());
  EXPECT_EQ(copy->DatabaseType(), dbtBDEAlias);
  EXPECT_EQ(copy->MIDASType(), midasNone);
  EXPECT_EQ(copy->MIDASAlias(), "Sales");
  EXPECT_EQ(copy->RemoteServerType(), dbsInterbase);
  EXPECT_EQ(copy->Authentication(), authQuorviaDES);
  ASSERT_NE(copy->SessionArray().parray(), nullptr);
  EXPECT_EQ(copy->SessionArray().parray()->Get({1}).ToString(), "Sales");
  copy->SessionArray().parray()->Put({1}, Variant("changed"));  // a copy, not the same array
  EXPECT_EQ(main_->SessionArray().parray()->Get({1}).ToString(), "Sales");
  // `copy` still holds "OQ_Main", so the next one is numbered. This second copy is a temporary and
  // is gone again at the end of the statement.
  EXPECT_EQ(TQvDatabase::ReopenDatabase(session_.bde, "Main", &session_)->DatabaseName(), "D1OQ_Main");
  ASSERT_TRUE(main_->BeginTransaction());  // the copy runs on its own connection
  main_->Execute("delete from matter where id = 3");
  auto count = std::make_unique<TQuery>();
  count->SetSessionName(session_.bde.SessionName());
  count->SetDatabaseName("OQ_Main");
  count->SQL().SetText("select count(*) from matter");
  // The commit has to come before the count opens, since the other connection can't see the delete
  // until then. Three rows less one leaves 2.
  ASSERT_TRUE(main_->CommitTransaction());
  count->Open();
  EXPECT_EQ(count->Fields()[0].AsInteger(), 2);
  count->Close();
  EXPECT_EQ(Raised([&] { TQvDatabase::ReopenDatabase(session_.bde, "Nowhere", &session_); }).value_or(""),
            "Primary database was not found in ReopenDatabase.");
}

// Logs a new connection in as the test says: by alias onto the test database, or not at all.
class TTestLogin : public IDatabaseLogin {
public:
  explicit TTestLogin(std::string params, std::string driver)
      : params_(std::move(params)), driver_(std::move(driver)) {}
  std::vector<std::string> aliases, dialogs;
  // These flags choose how a login ends. An unknown alias throws, a known one that does not
  // connect returns with the database closed, which leads on to the dialog, and dialog_ok decides
  // between connecting there and cancelling.
  bool alias_known = true, alias_connects = true, dialog_ok = false;

  void LoginByAlias(IConfigurationSession&, TQvDatabase& database, const std::string& alias) override {
    aliases.push_back(alias);
    if (!alias_known) throw EDatabaseError(AliasNotFoundText(alias));
    if (!alias_connects) return;
    Connect(database, alias);
  }
  bool ShowLoginDialog(IConfigurationSession&, TQvDatabase& database, bool expert) override {
    dialogs.push_back(expert ? "expert" : "plain");
    if (dialog_ok) Connect(database, "FromDialog");
    return dialog_ok;
  }

private:
  void Connect(TQvDatabase& database, const std::string& name) {
    // The name given here is the one by which later lookups find the connection, so it must be the
    // alias that was asked for.
    database.SetDatabaseName(name);
    database.SetDriverName(driver_);
    database.Params().SetText(params_);
    database.Open();
  }
  std::string params_, driver_;
};

TEST_F(QueryTest, OpenDatabaseLogsInThroughTheAliasOnce) {
  EXPECT_EQ(Raised([&] { NewQuery(session_, "Firm"); }).value_or(""), "Alias Firm was not found.");
  TTestLogin login(backend_params_, Backend().driver);
  IDatabaseLogin* before = SetDatabaseLogin(&login);
  // Counted before any login, so that a connection left behind by a failed one would show up
  // below.
  const int databases = session_.bde.DatabaseCount();
  ComPtr<IQvQuery> query = Query("select count(*) from matter", "Firm");
  query->Open();
  EXPECT_EQ(query->GetFields()[0].AsInteger(), 2);
  query->Close();
  EXPECT_EQ(NewQuery(session_, "firm")->GetDatabaseName(), "Firm");  // found open the second time
  EXPECT_EQ(login.aliases, std::vector<std::string>{"Firm"});
  EXPECT_EQ(session_.bde.DatabaseCount(), databases + 1);

  login.alias_connects = false;  // the silent login fails and the dialog is cancelled
  EXPECT_EQ(Raised([&] { NewQuery(session_, "Elsewhere"); }).value_or(""), "Database not open");
  EXPECT_EQ(session_.bde.DatabaseCount(), databases + 1);  // the failed connection is gone
  login.alias_known = false;
  // The exception for an unknown alias goes straight to the caller. No dialog is shown for it, as
  // the list of dialogs further down confirms: "plain" comes from "Elsewhere" and "expert" from
  // "?".
  EXPECT_EQ(Raised([&] { OpenDatabase(session_, "Unknown"); }).value_or(""), "Alias Unknown was not found.");
  EXPECT_EQ(session_.bde.DatabaseCount(), databases + 1);

  login.dialog_ok = true;  // "?" always asks, in the expert layout
  TQvDatabase* chosen = OpenDatabase(session_, "?");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->DatabaseName(), "FromDialog");
  EXPECT_EQ(login.dialogs, (std::vector<std::string>{"plain", "expert"}));
  EXPECT_EQ(OpenDatabase(session_, "<config>"), config_.get());
  // The login is a local of this test, so the earlier one has to be put back before it goes out of
  // scope.
  SetDatabaseLogin(before);
}

// A session whose engine session a login replaces, as a session does that attaches to an
// equivalent open session and frees its own.
class TAttachingSession : public testing_support::TTestSession {
public:
  // Starts at the session's own engine session until a login points it elsewhere. Code that kept
  // the result of BDESession() from before the login would go on working in the wrong one.
  TSession* engine = &bde;
  TSession& BDESession() const override { return *engine; }
};

// Its first login attaches the session to `to` instead of connecting; later ones connect.
class TAttachingLogin : public TTestLogin {
public:
  TAttachingLogin(TAttachingSession& session, TSession& to, std::string params, std::string driver)
      : TTestLogin(std::move(params), std::move(driver)), session_(session), to_(to) {}
  void LoginByAlias(IConfigurationSession& session, TQvDatabase& database, const std::string& alias) override {
    // True only while the session has not moved yet. That call returns without connecting
    // `database`, so OpenDatabase has to look for the name again in the new engine session.
    if (session_.engine != &to_) {
      aliases.push_back(alias);
      session_.engine = &to_;
      return;
    }
    TTestLogin::LoginByAlias(session, database, alias);
  }

private:
  TAttachingSession& session_;
  TSession& to_;
};

TEST_F(QueryTest, AConnectionOpenedWhileTheLoginSwapsTheEngineSessionBelongsToTheNewOne) {
  for (const bool open_there : {true, false}) {
    SCOPED_TRACE(open_there ? "the name is open in the session attached to" : "the name is opened anew");
    // Declared before `firm`, which is connected in it, and therefore destroyed after it.
    testing_support::TTestSession other;
    TAttachingSession session;
    std::unique_ptr<TQvDatabase> firm = open_there ? Connect("Firm", other) : nullptr;
    TAttachingLogin login(session, other.bde, backend_params_, Backend().driver);
    IDatabaseLogin* before = SetDatabaseLogin(&login);
    TQvDatabase* opened = OpenDatabase(session, "Firm");
    SetDatabaseLogin(before);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(session.bde.DatabaseCount(), 0) << "nothing is left in the engine session that went";
    EXPECT_EQ(opened->Session(), &other.bde);
    EXPECT_EQ(other.bde.FindDatabase("Firm"), opened);
    if (open_there) {
      EXPECT_EQ(opened, firm.get());
      // One login is enough here: after the attachment the name is found open, so nothing has to
      // connect.
      EXPECT_EQ(login.aliases, std::vector<std::string>{"Firm"});
    } else {
      // The new connection belongs to the engine session attached to, not to the one in which the
      // login began.
      EXPECT_EQ(opened->Owner(), &other.bde);
      EXPECT_TRUE(opened->Connected());
      // The first login only attached the session and the second one connected, both for the same
      // alias.
      EXPECT_EQ(login.aliases, (std::vector<std::string>{"Firm", "Firm"}));
    }
    EXPECT_EQ(OpenDatabase(session, "Firm"), opened) << "found open the second time";
  }
}

TEST_F(QueryTest, SelectMainDatabaseOpensOnlyAnotherName) {
  TTestLogin login(backend_params_, Backend().driver);
  IDatabaseLogin* before = SetDatabaseLogin(&login);
  // Asking for the name that is already active changes nothing and needs no login.
  EXPECT_EQ(SelectMainDatabase(session_, "Main"), main_.get());
  EXPECT_EQ(session_.active, main_.get());
  EXPECT_TRUE(login.aliases.empty());
  // The result is the connection that was active before, not the one selected: main_ comes back
  // while session_.active moves on to data_.
  EXPECT_EQ(SelectMainDatabase(session_, "Data"), main_.get());
  EXPECT_EQ(session_.active, data_.get());
  SetDatabaseLogin(before);
}

}  // namespace
}  // namespace qv
