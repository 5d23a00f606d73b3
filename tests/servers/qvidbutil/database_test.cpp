// The Database object on SQLite and on the Firebird test server: stored connections and the
// connection dialog, SQL, transactions, keys, logged runs and run tokens, Load's text and counters.

#include <gtest/gtest.h>

#include "platform/com/safearray.h"
#include "platform/rtl/date_time.h"
#include "servers/qvidbutil/connection_string.h"
#include "tests/servers/qvidbutil/idbutil_fixture.h"

namespace qv::qvidbutil::testing {
namespace {

using Backends = testing_support::OnEveryBackend<IdbutilTest>;

class IdbutilOnBackends : public Backends {};

INSTANTIATE_TEST_SUITE_P(Backends, IdbutilOnBackends, ::testing::ValuesIn(testing_support::BackendsWithNextNumbers()),
                         testing_support::BackendName);

std::string StoredValue(const std::string& name, const char* value) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKeyReadOnly(std::string(kConnectionsKey) + "\\" + name) || !registry.ValueExists(value))
    return "<none>";
  return registry.ReadString(value);
}

TEST_P(IdbutilOnBackends, NamesWithColonOrBackslashShareOneStoredConnection) {
  StoreConnection("Lab: db\\one", ConnectionString());
  EXPECT_EQ(StoredValue("Lab  db one", "Connection"), ConnectionString());
  // Another name that differs only in the replaced characters reaches the same entry.
  ASSERT_EQ(object_->Connect(BStr("Lab\\ db:one")), S_OK) << LastError();
  EXPECT_TRUE(object_->Connected());
  EXPECT_TRUE(ui_.shown_texts.empty());
}

TEST_P(IdbutilOnBackends, AnEmptyStoredConnectionOpensTheDialogAndIsRewrittenWithoutCredentials) {
  {
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(std::string(kConnectionsKey) + "\\Fresh", true));
    registry.WriteString("Connection", "");
  }
  // The first answer cannot connect; the dialog comes back with its entries, credentials removed.
  ui_.answers = {"Provider=SQLite;Data Source=" + folder_.Path() + "/missing/none.db;User Id=someone;PWD=x;Mode=",
                 ConnectionString() + ";User Id=" + User() + ";Password=\"" + Password() + "\""};
  ASSERT_EQ(object_->Connect(BStr("Fresh")), S_OK) << LastError();
  ASSERT_EQ(ui_.shown_texts.size(), 2u);
  EXPECT_EQ(ui_.shown_texts[0], "");
  EXPECT_EQ(ui_.shown_texts[1], "Provider=SQLite;Data Source=" + folder_.Path() + "/missing/none.db");
  EXPECT_FALSE(ui_.errors[1].empty());
  EXPECT_EQ(StoredValue("Fresh", "Connection"), ConnectionString());
  EXPECT_EQ(DecipherText(StoredValue("Fresh", "Username"), kUserKeyName), User());
  EXPECT_EQ(DecipherText(StoredValue("Fresh", "Password"), User() + kUserKeyName), Password());

  // A second object connects from what was stored, without the dialog.
  TScriptedUi::TState other_ui;
  auto other = MakeComObject<TDatabase>(std::make_unique<TScriptedUi>(other_ui));
  ASSERT_EQ(other->Connect(BStr("Fresh")), S_OK) << LastError();
  EXPECT_TRUE(other_ui.shown_texts.empty());
}

TEST_P(IdbutilOnBackends, CancellingTheDialogEndsConnect) {
  EXPECT_NE(object_->Connect(BStr("Never stored")), S_OK);
  EXPECT_EQ(LastError(), "The connection was cancelled.");
  EXPECT_FALSE(object_->Connected());
  EXPECT_EQ(StoredValue("Never stored", "Connection"), "<none>");
}

TEST_P(IdbutilOnBackends, SqlMembersReadRowsAndValues) {
  ConnectStored();
  Exec("create table Items (a integer, b varchar(10), c integer)");
  Exec("insert into Items values (1, 'one', 10)");
  Exec("insert into Items values (2, 'two', 20)");

  Variant result;
  ASSERT_EQ(object_->SQLResult(BStr("select a, b, c from Items order by a"), &result), S_OK) << LastError();
  ASSERT_TRUE(result.IsArray());
  const SafeArray& array = *result.parray();
  EXPECT_EQ(array.Dims(), 2u);
  EXPECT_EQ(array.LBound(1), 0);
  EXPECT_EQ(array.UBound(1), 2);
  EXPECT_EQ(array.LBound(2), 0);
  EXPECT_EQ(array.UBound(2), 1);
  EXPECT_EQ(array.Get({1, 0}).ToString(), "one");
  EXPECT_EQ(array.Get({2, 1}).ToInt(), 20);

  Variant list;
  ASSERT_EQ(object_->SQLList(BStr("select b from Items order by a"), &list), S_OK) << LastError();
  ASSERT_TRUE(list.IsArray());
  EXPECT_EQ(list.parray()->UBound(1), 1);
  EXPECT_EQ(list.parray()->Get({1}).ToString(), "two");

  Variant value;
  ASSERT_EQ(object_->SQLValue(BStr("select max(c) from Items"), &value), S_OK) << LastError();
  EXPECT_EQ(value.ToInt(), 20);

  for (auto member : {&TDatabase::SQLResult, &TDatabase::SQLList, &TDatabase::SQLValue}) {
    Variant none(5);
    ASSERT_EQ((object_.Get()->*member)(BStr("select a from Items where a > 5"), &none), S_OK) << LastError();
    EXPECT_TRUE(none.IsNull());
  }

  ASSERT_EQ(object_->SQLExec(BStr("delete from Items where a = 1")), S_OK) << LastError();
  EXPECT_EQ(Scalar("select count(*) from Items").ToInt(), 1);
  // A script's SQL error reaches the script with the engine's message.
  EXPECT_NE(object_->SQLExec(BStr("delete from NoSuchTable")), S_OK);
  EXPECT_FALSE(LastError().empty());
}

TEST_P(IdbutilOnBackends, WithoutAConnectionMembersSayWhatIsMissing) {
  Variant value;
  std::int32_t key = 0;
  VARIANT_BOOL done = VARIANT_TRUE;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    const char* message;
  } cases[] = {
      {"SQLResult", [&] { return object_->SQLResult(BStr("select 1"), &value); },
       "You must first connect before firing SQL"},
      {"SQLExec", [&] { return object_->SQLExec(BStr("select 1")); }, "You must first connect before firing SQL"},
      {"NextNumber", [&] { return object_->NextNumber(BStr("x"), 1, &key); },
       "You must first connect before firing SQL"},
      {"LogStartRun", [&] { return object_->LogStartRun(1, BStr("run"), 1); },
       "You must first connect before firing SQL"},
      {"BeginTransaction", [&] { return object_->BeginTransaction(VARIANT_FALSE, &done); },
       "You must first connect before handling transactions"},
      {"CommitTransaction", [&] { return object_->CommitTransaction(VARIANT_TRUE, &done); },
       "You must first connect before handling transactions"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(c.call(), S_OK) << c.what;
    EXPECT_EQ(LastError(), c.message) << c.what;
  }
}

TEST_P(IdbutilOnBackends, TransactionsAnswerTrueOrFalseAndRaiseOnlyWhenAsked) {
  ConnectStored();
  Exec("create table Items (a integer)");
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_EQ(object_->BeginTransaction(VARIANT_TRUE, &done), S_OK) << LastError();
  EXPECT_EQ(done, VARIANT_TRUE);
  ASSERT_EQ(object_->SQLExec(BStr("insert into Items values (1)")), S_OK) << LastError();
  ASSERT_EQ(object_->RollbackTransaction(VARIANT_TRUE, &done), S_OK) << LastError();
  EXPECT_EQ(done, VARIANT_TRUE);
  EXPECT_EQ(Scalar("select count(*) from Items").ToInt(), 0);

  // Committing with no transaction open fails: false, or the error when asked for it.
  ASSERT_EQ(object_->CommitTransaction(VARIANT_FALSE, &done), S_OK);
  EXPECT_EQ(done, VARIANT_FALSE);
  EXPECT_NE(object_->CommitTransaction(VARIANT_TRUE, &done), S_OK);
  EXPECT_FALSE(LastError().empty());

  ASSERT_EQ(object_->BeginTransaction(VARIANT_FALSE, &done), S_OK);
  ASSERT_EQ(object_->SQLExec(BStr("insert into Items values (2)")), S_OK) << LastError();
  ASSERT_EQ(object_->CommitTransaction(VARIANT_FALSE, &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  EXPECT_EQ(Scalar("select count(*) from Items").ToInt(), 1);
}

TEST_P(IdbutilOnBackends, LoggedRunWritesItsRowsAndItsTokenContinuesInAnotherObject) {
  ConnectStored();
  std::int32_t testing_key = 0;
  // Right after Connect the token holds no testing key yet.
  EXPECT_NE(object_->get_TestingKey(&testing_key), S_OK);
  ASSERT_EQ(object_->put_TestingKey(7), S_OK) << LastError();
  ASSERT_EQ(object_->get_TestingKey(&testing_key), S_OK) << LastError();
  EXPECT_EQ(testing_key, 7);

  ASSERT_EQ(object_->LogStartRun(42, BStr("Nightly run"), 3), S_OK) << LastError();
  EXPECT_TRUE(object_->RunOpen());
  const int log_key = Scalar("select max(test_log_key) from TestLog").ToInt();
  EXPECT_EQ(Scalar("select test_log_name from TestLog").ToString(), "Nightly run");
  EXPECT_EQ(Scalar("select success from TestLog").ToString(), "pending");
  EXPECT_EQ(Scalar("select added_by from TestLog").ToInt(), 3);
  EXPECT_EQ(Scalar("select test_run_key from TestLog").ToInt(), 42);

  Variant token;
  ASSERT_EQ(object_->get_RunToken(&token), S_OK);
  ASSERT_TRUE(token.IsArray());
  EXPECT_EQ(token.parray()->Get({0}).ToInt(), log_key);
  EXPECT_EQ(token.parray()->Get({4}).ToInt(), 7);

  // A second object (another script process) takes the token and logs into the same run.
  TScriptedUi::TState other_ui;
  auto other = MakeComObject<TDatabase>(std::make_unique<TScriptedUi>(other_ui));
  ASSERT_EQ(other->put_RunToken(token), S_OK) << LastError();
  EXPECT_TRUE(other_ui.shown_texts.empty());
  ASSERT_EQ(other->LogTestResult(BStr("step one"), Variant("passed")), S_OK) << LastError();
  ASSERT_EQ(other->LogTestResult(BStr("step two"), Variant()), S_OK) << LastError();
  ASSERT_EQ(other->LogEndRun(Variant("done")), S_OK) << LastError();
  EXPECT_EQ(Scalar("select count(*) from TestLogEntry where test_log_key = " + std::to_string(log_key)).ToInt(), 2);
  EXPECT_EQ(Scalar("select template from TestLogEntry where description = 'step one'").ToString(), "passed");
  EXPECT_TRUE(Scalar("select template from TestLogEntry where description = 'step two'").IsNull());
  EXPECT_EQ(Scalar("select testing_key from TestLogEntry where description = 'step one'").ToInt(), 7);
  EXPECT_EQ(Scalar("select added_by from TestLogEntry where description = 'step one'").ToInt(), 3);
  EXPECT_EQ(Scalar("select success from TestLog").ToString(), "done");
  EXPECT_TRUE(messages_.empty());

  // A new Connect closes the run: results go to a message box again and nothing is written.
  ASSERT_EQ(object_->Connect(BStr("Test DB")), S_OK) << LastError();
  EXPECT_FALSE(object_->RunOpen());
  ASSERT_EQ(object_->LogTestResult(BStr("loose"), Variant(5)), S_OK) << LastError();
  ASSERT_EQ(object_->LogEndRun(Variant("ignored")), S_OK) << LastError();
  EXPECT_EQ(messages_, std::vector<std::string>{"loose\r\n5"});
  EXPECT_EQ(Scalar("select count(*) from TestLogEntry").ToInt(), 2);
  EXPECT_EQ(Scalar("select success from TestLog").ToString(), "done");
}

TEST_P(IdbutilOnBackends, AFailedLogInsertRollsBackAndKeepsTheEngineMessage) {
  ConnectStored();
  Exec("drop table TestLogEntry");
  ASSERT_EQ(object_->LogStartRun(1, BStr("run"), 1), S_OK) << LastError();
  EXPECT_NE(object_->LogTestResult(BStr("step"), Variant("x")), S_OK);
  EXPECT_FALSE(LastError().empty());
  // The connection is usable and in no transaction afterwards.
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_EQ(object_->BeginTransaction(VARIANT_TRUE, &done), S_OK) << LastError();
  ASSERT_EQ(object_->CommitTransaction(VARIANT_TRUE, &done), S_OK) << LastError();
}

TEST_P(IdbutilOnBackends, NextNumberReservesConsecutiveKeys) {
  ConnectStored();
  std::int32_t first = 0;
  std::int32_t next = 0;
  ASSERT_EQ(object_->NextNumber(BStr("widget_key"), 5, &first), S_OK) << LastError();
  ASSERT_EQ(object_->NextNumber(BStr("widget_key"), 1, &next), S_OK) << LastError();
  EXPECT_EQ(next, first + 5);
}

// Tokens and credentials that are not plain words.
TEST(IdbutilRunToken, FieldsWithSeparatorsBackslashesAndBlanksSurvive) {
  const TTokenFields cases[] = {
      {"user", "pa|ss", "Provider=SQLite;Data Source=/tmp/a.db"},
      {" spaced ", " ;pw; ", "x"},
      {"back\\slash", "\\|\\", "Provider=Firebird;Data Source=h:/a|b.fdb"},
      {"", "", ""},
  };
  for (const TTokenFields& c : cases) {
    const std::string cipher = EncipherText(JoinTokenText(c.user, c.password, c.connection), kTokenKeyName);
    const auto fields = SplitTokenText(DecipherText(cipher, kTokenKeyName));
    ASSERT_TRUE(fields) << c.password;
    EXPECT_EQ(fields->user, c.user);
    EXPECT_EQ(fields->password, c.password);
    EXPECT_EQ(fields->connection, c.connection);
  }
  // A token text written without escapes reads as before; one without three parts does not read.
  ASSERT_TRUE(SplitTokenText("sysdba|masterkey|Provider=SQLite"));
  EXPECT_EQ(SplitTokenText("sysdba|masterkey|Provider=SQLite")->password, "masterkey");
  EXPECT_FALSE(SplitTokenText("only|two"));
  EXPECT_FALSE(SplitTokenText("a|b|c|d"));
}

TEST_F(IdbutilTest, ATokenThatDoesNotDecipherFailsAndAPasswordWithABarConnects) {
  Variant bad = Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 5));
  bad.parray()->Put({3}, Variant("not hex at all"));
  EXPECT_NE(object_->put_RunToken(bad), S_OK);
  EXPECT_FALSE(LastError().empty());

  // SQLite takes no password, so any password shows the round trip through the token.
  const std::string text = EncipherText(JoinTokenText("", "p|w;x", ConnectionString()), kTokenKeyName);
  Variant token = Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 5));
  token.parray()->Put({3}, Variant(text));
  ASSERT_EQ(object_->put_RunToken(token), S_OK) << LastError();
  EXPECT_TRUE(object_->Connected());
}

TEST_F(IdbutilTest, MachineConnectionsAreReadAndNewOnesGoOnlyToTheUsersHive) {
  auto store_in_machine_hive = [](const std::string& name, const std::string& connection) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(std::string(kConnectionsKey) + "\\" + name, true));
    registry.WriteString("Connection", connection);
  };
  store_in_machine_hive("Admin", ConnectionString());
  store_in_machine_hive("Admin blank", "");
  ASSERT_EQ(object_->Connect(BStr("Admin")), S_OK) << LastError();
  EXPECT_TRUE(ui_.shown_texts.empty());
  EXPECT_EQ(StoredValue("Admin", "Connection"), "<none>");

  // An empty machine entry asks; the answer is kept in the user's hive and used from then on.
  ui_.answers = {ConnectionString()};
  ASSERT_EQ(object_->Connect(BStr("Admin blank")), S_OK) << LastError();
  EXPECT_EQ(ui_.shown_texts.size(), 1u);
  EXPECT_EQ(StoredValue("Admin blank", "Connection"), ConnectionString());
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKeyReadOnly(std::string(kConnectionsKey) + "\\Admin blank"));
  EXPECT_EQ(machine.ReadString("Connection"), "");
  ASSERT_EQ(object_->Connect(BStr("Admin blank")), S_OK) << LastError();
  EXPECT_EQ(ui_.shown_texts.size(), 1u);
}

TEST_F(IdbutilTest, LoadShowsTheCallTextUpToTheFirstMissingArgument) {
  const Variant date = Variant::FromDate(EncodeDate(2024, 3, 5));
  const Variant missing = Variant::Missing();
  Variant result(1);
  ASSERT_EQ(
      object_->Load(BStr("x"), Variant(1), Variant("a"), date, missing, missing, missing, missing, missing, &result),
      S_OK);
  EXPECT_TRUE(result.IsEmpty());
  ASSERT_EQ(object_->Load(BStr("x"), Variant(1), missing, date, missing, missing, missing, missing, missing, &result),
            S_OK);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], "Load(x, 1, 'a', DateTime('" + date.ToString() + "'));");
  EXPECT_EQ(messages_[1], "Load(x, 1);");
}

TEST_F(IdbutilTest, CountersAddUpWithoutRegardToCaseAndShowTheirWindowOnlyWithoutARun) {
  ASSERT_EQ(object_->IncCounter(BStr("Hits"), 1), S_OK);
  ASSERT_EQ(object_->IncCounter(BStr("Hits"), 1), S_OK);
  ASSERT_EQ(object_->DecCounter(BStr("hits"), 5), S_OK);
  EXPECT_EQ(ui_.counters_shown, 1);
  std::int32_t count = 0;
  ASSERT_EQ(object_->get_Counter(BStr("HITS"), &count), S_OK);
  EXPECT_EQ(count, -3);
  ASSERT_EQ(object_->get_Counter(BStr("Unknown"), &count), S_OK);
  EXPECT_EQ(count, 0);

  Variant token;
  ASSERT_EQ(object_->GetCountersToken(&token), S_OK);
  ASSERT_TRUE(token.IsArray());
  EXPECT_EQ(token.parray()->UBound(1), 1);
  EXPECT_EQ(token.parray()->UBound(2), 0);  // the unknown name was not added
  EXPECT_EQ(token.parray()->Get({0, 0}).ToString(), "Hits");

  // Merging adds the counts of the same names and makes the new ones.
  ASSERT_EQ(object_->put_Counter(BStr("A"), 3), S_OK);
  auto merged = SafeArray::Create(VT_VARIANT, {SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{2, 0}});
  merged->Put({0, 0}, Variant("a"));
  merged->Put({1, 0}, Variant(2));
  merged->Put({0, 1}, Variant("Zed"));
  merged->Put({1, 1}, Variant(4));
  ASSERT_EQ(object_->MergeCountersToken(Variant::FromArray(std::move(merged))), S_OK) << LastError();
  ASSERT_EQ(object_->get_Counter(BStr("A"), &count), S_OK);
  EXPECT_EQ(count, 5);
  ASSERT_EQ(object_->GetCountersToken(&token), S_OK);
  EXPECT_EQ(token.parray()->Get({0, 0}).ToString(), "A");
  EXPECT_EQ(token.parray()->Get({0, 2}).ToString(), "Zed");
  EXPECT_NE(object_->MergeCountersToken(Variant("no array")), S_OK);

  ASSERT_EQ(object_->ClearAllCounters(), S_OK);
  ASSERT_EQ(object_->GetCountersToken(&token), S_OK);
  EXPECT_EQ(token.parray()->Bound(2).cElements, 0u);
}

TEST(IdbutilCounters, WithoutWindowsTheyCountAndOnlyAnExplicitShowFails) {
  auto object = MakeComObject<TDatabase>(nullptr);
  ASSERT_EQ(object->IncCounter(BStr("Hits"), 2), S_OK) << LastError();
  std::int32_t count = 0;
  ASSERT_EQ(object->get_Counter(BStr("hits"), &count), S_OK) << LastError();
  EXPECT_EQ(count, 2);
  EXPECT_NE(object->ShowCounters(), S_OK);
  EXPECT_EQ(LastError(), "The database test utility has no windows in this process.");
}

TEST_F(IdbutilTest, WithARunOpenCountersShowNoWindow) {
  ConnectStored();
  ASSERT_EQ(object_->LogStartRun(1, BStr("run"), 1), S_OK) << LastError();
  ASSERT_EQ(object_->IncCounter(BStr("Hits"), 2), S_OK);
  EXPECT_EQ(ui_.counters_shown, 0);
  ASSERT_EQ(object_->ShowCounters(), S_OK);
  EXPECT_EQ(ui_.counters_shown, 1);
}

TEST_F(IdbutilTest, DialogContinueTakesUpToFourChoicesFromTheArrayBounds) {
  struct Case {
    LONG lbound;
    ULONG count;
    std::vector<std::string> captions;
  } cases[] = {
      {0, 2, {"c0", "c1"}},
      {0, 6, {"c0", "c1", "c2", "c3"}},
      {1, 3, {"c1", "c2", "c3"}},
  };
  for (const Case& c : cases) {
    auto choices = SafeArray::CreateVector(VT_VARIANT, c.lbound, c.count);
    for (LONG i = c.lbound; i < c.lbound + static_cast<LONG>(c.count); ++i)
      choices->Put({i}, Variant("c" + std::to_string(i)));
    auto ovra = MakeComObject<TFakeOvra>();
    const Variant missing = Variant::Missing();
    ASSERT_EQ(object_->DialogContinue(BStr("Message"), Variant::FromArray(std::move(choices)), ovra.Get(),
                                      BStr("Next step"), Variant(1), missing, missing, missing, missing),
              S_OK)
        << LastError();
    ASSERT_FALSE(ui_.dialogs.empty());
    EXPECT_EQ(ui_.dialogs.back().choices, c.captions);
    EXPECT_EQ(ui_.dialogs.back().script, "Next step");
  }
  auto ovra = MakeComObject<TFakeOvra>();
  const Variant missing = Variant::Missing();
  EXPECT_NE(object_->DialogContinue(BStr("Message"), Variant("Pass"), ovra.Get(), BStr("s"), missing, missing, missing,
                                    missing, missing),
            S_OK);
  EXPECT_FALSE(LastError().empty());
}

TEST(IdbutilConnectionStrings, EntriesQuotesAndCredentials) {
  struct Case {
    const char* text;
    const char* kept;  // joined again after the credentials were taken
    const char* user;
    const char* password;
  } cases[] = {
      {"Provider=SQLite;Data Source=/tmp/a.db", "Provider=SQLite;Data Source=/tmp/a.db", "", ""},
      {"Provider=Firebird; User Id = sysdba ;Password='a;b''c';Data Source=h:/x.fdb",
       "Provider=Firebird;Data Source=h:/x.fdb", "sysdba", "a;b'c"},
      {"UID=u;PWD=\"p w\";User=other;User Name=x;Provider=MSDASQL;DSN=Test;Empty=;Lone", "Provider=MSDASQL;DSN=Test",
       "u", "p w"},
      {"Provider=SQLite;Data Source=\"/tmp/semi;colon.db\"", "Provider=SQLite;Data Source=\"/tmp/semi;colon.db\"", "",
       ""},
  };
  for (const Case& c : cases) {
    std::vector<TConnectionEntry> entries = ParseConnectionString(c.text);
    std::string user, password;
    TakeCredentials(entries, user, password);
    EXPECT_EQ(JoinConnectionString(entries), c.kept) << c.text;
    EXPECT_EQ(user, c.user) << c.text;
    EXPECT_EQ(password, c.password) << c.text;
  }
}

TEST(IdbutilConnectionStrings, ProvidersMapToTheEngineDrivers) {
  struct Case {
    const char* text;
    const char* driver;  // empty: refused
  } cases[] = {
      {"Provider=SQLite;Data Source=/tmp/a.db", "STANDARD"},
      {"Provider=Firebird;Data Source=localhost:/db/a.fdb", "INTRBASE"},
      {"Provider=IBProvider.5;Data Source=localhost:/db/a.fdb", "INTRBASE"},
      {"Provider=MSDASQL;DSN=Sales", "ODBC"},
      {"DSN=Sales", "ODBC"},
      {"Provider=SQLOLEDB.1;Data Source=sqlhost;Initial Catalog=legal", "MSSQL"},
      {"Provider=SQLNCLI11;Data Source=sqlhost", "MSSQL"},
      {"Provider=MSOLEDBSQL;Data Source=sqlhost", "MSSQL"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb", ""},
      {"Provider=SQLite", ""},
      {"Data Source=/tmp/a.db", ""},
  };
  for (const Case& c : cases) {
    try {
      const TEngineTarget target = EngineTargetOf(c.text, "u", "p");
      EXPECT_EQ(target.driver, c.driver) << c.text;
    } catch (const Exception& e) {
      EXPECT_STREQ("", c.driver) << c.text << ": " << e.Message();
    }
  }
}

}  // namespace
}  // namespace qv::qvidbutil::testing
