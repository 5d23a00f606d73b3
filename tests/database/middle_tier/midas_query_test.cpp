/*
 * Runs queries through a middle-tier connection against a test server and checks both the results
 * and the calls that reached the server. The fixture creates a three-row table, opens the
 * connection over a socket and clears the call log, so a test counts only its own calls. Tests of
 * lost answers tell the server to drop the reply to a named call, then use the log to see whether
 * the client sent it again. Server().Exec and Server().Value work on the server's data directly,
 * which lets a test change or read rows behind the client's back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "database/middle_tier/midas_client.h"
#include "database/middle_tier/qv_midas_query.h"
#include "tests/database/middle_tier/middle_tier_fixture.h"

namespace qv {
namespace {

using testing_support::TMiddleTierConnectionFixture;
using testing_support::TTransport;

int Count(const std::vector<std::string>& log, const std::string& member) {
  return static_cast<int>(std::count(log.begin(), log.end(), member));
}

class MidasQueryTest : public ::testing::Test, public TMiddleTierConnectionFixture {
protected:
  void SetUp() override {
    Server().Exec("create table matter (id integer primary key, title varchar(40), fee integer)");
    Server().Exec("insert into matter values (1, 'Smith', 10), (2, 'Doe', 20), (3, 'Roe', 30)");
    db_ = &NewDatabase(TTransport::Socket);
    db_->Open();
    // Opening the connection makes calls of its own. With the log emptied here, an "Authenticate"
    // found later means that a new connection was made during the test.
    Server().ClearCallLog();
  }
  ComPtr<IQvQuery> Query(const std::string& sql) {
    ComPtr<IQvQuery> query = NewQuery(Configuration(), "");
    query->GetSQL().SetText(sql);
    return query;
  }
  TQvDatabase* db_ = nullptr;
};

TEST_F(MidasQueryTest, SelectsRunThroughTheQueryProviderWithTheirParameters) {
  // The bounds 15 and 40 leave out Smith with 10 and keep 20 and 30, so both parameters must have
  // arrived with their values.
  ComPtr<IQvQuery> query = Query("select title from matter where fee >= :low and fee <= :high order by id");
  EXPECT_TRUE(query->IsMiddleTier());
  ASSERT_EQ(query->GetParams().Count(), 2);
  query->ParamByName("low").SetAsInteger(15);
  query->ParamByName("high").SetAsInteger(40);
  query->Open();
  std::vector<std::string> titles;
  for (; !query->GetEOF(); query->Next()) titles.push_back(query->FieldByName("title").AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Doe", "Roe"}));
  EXPECT_EQ(query->GetRowsAffected(), 1);  // the middle tier left element 6 as it was
  EXPECT_THROW(query->OpenSQL(), EDatabaseError);
}

// A repeated marker makes one parameter: three markers with two names give two. When the text
// changes, a parameter whose name remains keeps its value, here 3. With the check off, setting the
// text leaves no parameters, even though it contains a marker.
TEST_F(MidasQueryTest, ParametersFollowTheMarkersOnlyWithParamCheck) {
  ComPtr<IQvQuery> query = Query("select * from matter where id = :id or fee = :id or title = :title");
  EXPECT_EQ(query->GetParams().Count(), 2);
  query->ParamByName("id").SetAsInteger(3);
  query->GetSQL().SetText("select * from matter where id = :id");
  ASSERT_EQ(query->GetParams().Count(), 1);
  EXPECT_EQ(query->ParamByName("id").AsInteger(), 3);
  query->SetParamCheck(false);
  query->GetSQL().SetText("select * from matter where id = :id");
  EXPECT_EQ(query->GetParams().Count(), 0);
}

TEST_F(MidasQueryTest, ExecuteAndPostReportTheRowsTheMiddleTierChanged) {
  ComPtr<IQvQuery> update = Query("update matter set fee = fee + 1 where fee > :fee");
  // Fees 20 and 30 lie above 15, so two rows change.
  update->ParamByName("fee").SetAsInteger(15);
  update->ExecSQL();
  EXPECT_EQ(update->GetRowsAffected(), 2);

  ComPtr<IQvQuery> query = Query("select id, title, fee from matter order by id");
  query->Open();
  query->Edit();
  query->FieldByName("title").SetAsString("Smith & Co");
  // Cleared after the open and the edit, so that the log holds what Post alone sends.
  Server().ClearCallLog();
  query->Post();
  // The change reached the middle tier before Post returned.
  EXPECT_EQ(Server().CallLog(), (std::vector<std::string>{"AS_ApplyUpdates"}));
  EXPECT_EQ(Server().Value("select title from matter where id = 1").ToString(), "Smith & Co");
  EXPECT_EQ(query->GetRowsAffected(), 1);
  EXPECT_TRUE(SessionElement(*db_, 7).IsNull());

  // InsertRecord posts by itself, so the row is on the server without a separate Post.
  query->InsertRecord({Variant(4), Variant("Acme"), Variant(5)});
  EXPECT_EQ(Server().Value("select title from matter where id = 4").ToString(), "Acme");
}

TEST_F(MidasQueryTest, AFailedCallLeavesRowsAffectedAtMinusOneAndElementSevenNull) {
  ComPtr<IQvQuery> query = Query("select id, title from matter order by id");
  query->Open();
  // Removing the row on the server leaves the client with a stale copy, so the update sent by Post
  // finds no row to change.
  Server().Exec("delete from matter where id = 1");
  query->Edit();
  query->FieldByName("title").SetAsString("gone");
  EXPECT_THROW(query->Post(), EDatabaseError);
  EXPECT_EQ(query->GetRowsAffected(), 1);  // the call succeeded; the provider refused the delta
  ComPtr<IQvQuery> bad = Query("update no_such_table set x = 1");
  EXPECT_THROW(bad->ExecSQL(), Exception);
  // Here the call itself failed, so there is no count to report, unlike the refused update above,
  // which keeps the count of its completed call.
  EXPECT_EQ(bad->GetRowsAffected(), -1);
  EXPECT_TRUE(SessionElement(*db_, 7).IsNull());
}

// After a failure the client sends a small probe statement. As the probe is answered, the
// connection is alive and the error belongs to the statement, so it is raised with no second
// attempt and no new login.
TEST_F(MidasQueryTest, ARealErrorIsRaisedWithoutARetry) {
  ComPtr<IQvQuery> query = Query("select title from nowhere");
  try {
    query->Open();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("nowhere"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Count(Server().CallLog(), "Authenticate"), 0);
  // The probe that told the error from a dropped connection.
  EXPECT_EQ(Server().CommandLog(), (std::vector<std::string>{"select title from nowhere", "select 0"}));
}

TEST_F(MidasQueryTest, TheProbeOnOracleSelectsFromDual) {
  // The type must be set before the query fails, because it decides how the probe is worded:
  // Oracle's older dialects need a from clause.
  db_->SetDatabaseType(dbtOracle);
  ComPtr<IQvQuery> query = Query("select title from nowhere");
  EXPECT_THROW(query->Open(), Exception);
  std::vector<std::string> commands = Server().CommandLog();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[1], "select 0 from dual");
}

// A read whose answer was lost outside a transaction is healed by one silent retry on a new
// connection (authenticated again).
TEST_F(MidasQueryTest, ALostReadIsRetriedOnceOnANewConnection) {
  Server().DropAnswers("AS_GetRecords");
  ComPtr<IQvQuery> query = Query("select title from matter order by id");
  query->Open();
  EXPECT_EQ(query->FieldByName("title").AsString(), "Smith");
  std::vector<std::string> log = Server().CallLog();
  // One call whose answer was lost and one retry make two. The single "Authenticate" belongs to
  // the new connection, as the one from SetUp was cleared.
  EXPECT_EQ(Count(log, "AS_GetRecords"), 2);
  EXPECT_EQ(Count(log, "Authenticate"), 1);
  // Twice in a row is given up.
  Server().DropAnswers("AS_GetRecords", 2);
  ComPtr<IQvQuery> again = Query("select title from matter");
  EXPECT_THROW(again->Open(), EMidasConnectionError);
}

// A write whose answer was lost may have been carried out: it is never sent a second time.
TEST_F(MidasQueryTest, ALostWriteIsNotSentAgain) {
  Server().DropAnswers("AS_Execute");
  ComPtr<IQvQuery> update = Query("update matter set fee = fee + 1 where id = 1");
  EXPECT_THROW(update->ExecSQL(), EMidasConnectionError);
  EXPECT_EQ(Count(Server().CallLog(), "AS_Execute"), 1);
  // The fee was 10, so 11 shows that the statement ran once although the client saw an error. A
  // second sending would have made it 12.
  EXPECT_EQ(Server().Value("select fee from matter where id = 1").ToInt(), 11);
  EXPECT_EQ(update->GetRowsAffected(), -1);

  ComPtr<IQvQuery> query = Query("select id, fee from matter order by id");
  query->Open();
  query->Edit();
  query->FieldByName("fee").SetAsInteger(100);
  // Set up only now, after the rows have been fetched, so that the loss hits the Post and nothing
  // before it.
  Server().DropAnswers("AS_ApplyUpdates");
  Server().ClearCallLog();
  EXPECT_THROW(query->Post(), EMidasConnectionError);
  EXPECT_EQ(Count(Server().CallLog(), "AS_ApplyUpdates"), 1);
  EXPECT_TRUE(SessionElement(*db_, 7).IsNull());
}

// A new connection would not belong to the open transaction, so a retry could read a different
// state of the data. The error is raised after a single call, and the database no longer counts as
// being in a transaction.
TEST_F(MidasQueryTest, InsideATransactionALostReadIsNotRetried) {
  ASSERT_TRUE(db_->BeginTransaction(Variant(true)));
  Server().DropAnswers("AS_GetRecords");
  ComPtr<IQvQuery> query = Query("select title from matter");
  EXPECT_THROW(query->Open(), EMidasConnectionError);
  EXPECT_EQ(Count(Server().CallLog(), "AS_GetRecords"), 1);
  EXPECT_FALSE(db_->InTransaction());
}

TEST_F(MidasQueryTest, ClosingBeforeTheLastPacketMakesNoMiddleTierCall) {
  ComPtr<IQvQuery> query = Query("select id from matter");
  // One record per packet leaves two of the three rows unfetched, so Close has an unfinished
  // result to give up and must do it without asking the server.
  query->SetPacketRecords(1);
  query->Open();
  Server().ClearCallLog();
  query->Close();
  EXPECT_TRUE(Server().CallLog().empty());
}

// The first request costs one AS_GetRecords; the count must still be 1 after the second query,
// whose definitions are nevertheless complete and in order.
TEST_F(MidasQueryTest, FieldDefinitionsOfSelectsComeFromTheSessionCacheAfterTheFirstAsk) {
  ComPtr<IQvQuery> first = Query("select id, title from matter where id = 1");
  first->InitFieldDefs();
  ASSERT_EQ(first->GetFieldDefs().Count(), 2);
  EXPECT_EQ(Count(Server().CallLog(), "AS_GetRecords"), 1);
  // Another where clause, the same skeleton: the middle tier is not asked again.
  ComPtr<IQvQuery> second = Query("select id, title from matter where id = 2");
  second->InitFieldDefs();
  EXPECT_EQ(second->GetFieldDefs().Count(), 2);
  EXPECT_EQ(second->GetFieldDefs()[1].Name, "title");
  EXPECT_EQ(Count(Server().CallLog(), "AS_GetRecords"), 1);
}

TEST_F(MidasQueryTest, OpenAndExecuteRunInTimedSectionsAndFailuresKeepTheirSQLAfterALineBreak) {
  Options().show_selects = Options().show_dml = true;
  testing_support::TTraceScope scope;
  auto& trace = scope.trace;
  const std::string name = db_->DatabaseName();
  ComPtr<IQvQuery> select = Query("select title from matter");
  select->Open();
  select->Close();
  Query("update matter set fee = 0")->ExecSQL();
  // The two section names differ only in the trailing dots, and each must be started once and
  // stopped once.
  EXPECT_EQ(trace.Count("new Executing SQL on " + name), 1);
  EXPECT_EQ(trace.Count("stop Executing SQL on " + name), 1);
  EXPECT_EQ(trace.Count("new Executing SQL on " + name + " ..."), 1);
  EXPECT_EQ(trace.Count("stop Executing SQL on " + name + " ..."), 1);
  EXPECT_EQ(trace.Count("select"), 2);  // the select when it opens, the statement after it ran
  EXPECT_EQ(trace.Count("dml"), 1);

  // Unlike the direct query, the middle-tier open puts a line break between message and SQL.
  const struct {
    std::string sql;
    bool execute;
  } failures[] = {{"select * from no_such_table", false}, {"update no_such_table set x = 1", true}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.sql);
    // The trace gathers calls across the loop, so it is emptied to keep the counts of one failure
    // apart from the other.
    trace.calls.clear();
    ComPtr<IQvQuery> query = Query(failure.sql);
    const std::optional<std::string> message = testing_support::Raised([&] {
      if (failure.execute)
        query->ExecSQL();
      else
        query->Open();
    });
    // The message is dereferenced below, so the test stops here if nothing was raised.
    ASSERT_TRUE(message);
    EXPECT_EQ(trace.Count("exception " + *message + "\r\n" + failure.sql + "\r\n"), 1);
    EXPECT_EQ(trace.depth, 0);  // the section ended on the failure path too
  }
}

TEST_F(MidasQueryTest, AnUnknownDatabaseIsReported) {
  ComPtr<IQvQuery> query = Query("select 1");
  // Naming an unknown database is accepted at this point; the error comes when the connection is
  // needed, at Open and likewise at BeginTransaction.
  query->SetDatabaseName("nothing");
  try {
    query->Open();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Database connection not found!");
  }
  EXPECT_THROW(query->BeginTransaction(Variant(true)), EDatabaseError);
}

}  // namespace
}  // namespace qv
