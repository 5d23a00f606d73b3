// The dialect of the connected database on SQLite and Firebird: statements with their result
// codes, batches, savepoints, existence tests, work tables of every field type, copies of keys
// and rows, dropping tables and the database clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "database/data_server/dialects.h"
#include "database/data_server/server_factory.h"
#include "foundation/clock.h"
#include "tests/database/connection/connection_fixture.h"
#include "tests/database/data_server/server_doubles.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using testing_support::MakeDefs;
using testing_support::TTestServerSession;

// The dialect server of the backend, counting the statements of each batch it sends.
template <class Dialect>
class TCountingServer : public Dialect {
public:
  using Dialect::Dialect;
  // The servers ask for a terminator once for each statement they write, so this call doubles as
  // the statement counter. The text returned is the dialect's own, which leaves the SQL unchanged.
  std::string StatementTerminator() override {
    ++statements_since_batch;
    return Dialect::StatementTerminator();
  }
  // Called when a batch is sent: the statements written since the last one are its own.
  std::string BatchBegin() override {
    // The count is stored before it is cleared. Terminators written after this point belong to the
    // next batch, so `batches` holds one entry per batch in sending order.
    batches.push_back(statements_since_batch);
    statements_since_batch = 0;
    return Dialect::BatchBegin();
  }
  std::vector<int> batches;
  int statements_since_batch = 0;
};

// Runs each test once per backend, with a `client` table and an open connection called "data" that
// the session treats as its main database.
class SchemaOperationsTest : public testing_support::OnEveryBackend<testing_support::ConnectionTest> {
protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // The base set-up may have skipped or failed the test, and a return from it does not stop this
    // method. Without the check the lines below would go on to use a backend that is not there.
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("create table client (id integer not null primary key, name varchar(30))");
    database_ = Connect("data", session_.connection);
    session_.connection.active = database_.get();
  }
  void TearDown() override {
    // The session holds only a plain pointer to the database, so it is cleared before the database
    // is destroyed. TearDown also runs after a skipped set-up, when `database_` is still null and
    // the reset does nothing.
    session_.connection.active = nullptr;
    database_.reset();
    ConnectionTest::TearDown();
  }

  // Passes an empty database name, which resolves to the session's active database. The caller
  // owns the server and can make several in one test.
  std::unique_ptr<TDBServer> Server() { return NewBrowseServerDefault(&session_, ""); }
  TDatabaseServerType Expected() const { return OnSqlite() ? dbsStandard : dbsInterbase; }
  int Count(TDBServer& server, const std::string& table) {
    return static_cast<int>(server.SelectValue("select count(*) from " + table).ToInt());
  }

  TTestServerSession session_;
  std::unique_ptr<TQvDatabase> database_;
};

// Checks the dialect in two places: on the server that was made and on the database object, where
// the detected type is kept for the next server.
TEST_P(SchemaOperationsTest, TheDialectOfTheDatabaseIsDetectedAndCached) {
  auto server = Server();
  auto* dialect = dynamic_cast<TDialectServer*>(server.get());
  ASSERT_NE(dialect, nullptr);
  EXPECT_EQ(dialect->ServerType(), Expected());
  EXPECT_EQ(server->Mode(), smBrowse);
  EXPECT_EQ(database_->RemoteServerType(), Expected());
  EXPECT_EQ(server->DatabaseName(), "data") << "an empty name is the main database";
}

TEST_P(SchemaOperationsTest, StatementsGiveTheirRowCountsOrAnErrorCode) {
  auto server = Server();
  // An empty list of lines sends nothing and counts as success with 0 rows, which keeps it apart
  // from the negative error codes.
  EXPECT_EQ(server->ExecSQL("data", {}), 0);
  EXPECT_EQ(server->ExecSQL("data", {"insert into client (id, name) values (1, 'Ames')"}), 1);
  EXPECT_EQ(server->ExecSQL("data", {"insert into client (id, name)", "values (2, 'Brook')"}), 1)
      << "the lines are one statement";
  // Both rows inserted above match, so the result is the number of rows changed and not merely a
  // sign of success.
  EXPECT_EQ(server->ExecSQL("data", {"update client set name = 'x'"}), 2);
  server->SetQueryFlag(false);
  EXPECT_EQ(server->ExecSQL("data", {"insert into nowhere values (1)"}), -1);
  EXPECT_FALSE(server->LastError().empty());
  EXPECT_EQ(server->ExecSQL("data", {"insert into client (id, name) values (1, 'again')"}), -1)
      << "a key violation is an engine error";
  // The alias is looked up before any statement runs, so the failure is not one of the engine's.
  // It gets -2 where the missing table and the duplicate key above got -1.
  EXPECT_EQ(server->ExecSQL("<nowhere>", {"select 1"}), -2) << "another database error";
  EXPECT_EQ(server->LastError(), "Alias <nowhere> was not found.");
}

// The caller ends each statement with the server's own terminator, and ExecBatch adds the frame
// that the dialect needs around them.
TEST_P(SchemaOperationsTest, BatchesOfSeveralStatementsRunInTheDialectsFrame) {
  auto server = Server();
  std::vector<std::string> batch;
  for (int id = 1; id <= 3; ++id)
    batch.push_back("insert into client (id, name) values (" + std::to_string(id) + ", 'n')" +
                    server->StatementTerminator());
  EXPECT_TRUE(server->ExecBatch("data", batch)) << server->LastError();
  EXPECT_EQ(Count(*server, "client"), 3);
  server->SetQueryFlag(false);
  // The row with id 9 is valid by itself, while id 1 is already there from the first batch. The
  // count must stay at 3: a result of 4 would mean that the first statement outlived the failure
  // of the second.
  EXPECT_FALSE(
      server->ExecBatch("data", {"insert into client (id, name) values (9, 'n')" + server->StatementTerminator(),
                                 "insert into client (id, name) values (1, 'n')" + server->StatementTerminator()}));
  EXPECT_EQ(Count(*server, "client"), 3) << "a failed batch changes nothing";
}

TEST_P(SchemaOperationsTest, SavepointsRollBackWhatFollowedThem) {
  auto server = Server();
  // Savepoints live inside a transaction, so one is opened first. Rolling back to "before_two"
  // undoes row 2 but leaves the transaction open, which is why row 1 can still be committed at the
  // end.
  ASSERT_TRUE(database_->BeginTransaction(Variant(true)));
  server->ExecStatement("insert into client (id, name) values (1, 'kept')");
  EXPECT_TRUE(server->SaveTransaction("data", "before_two"));
  server->ExecStatement("insert into client (id, name) values (2, 'undone')");
  EXPECT_TRUE(server->RollbackTransaction("data", "before_two"));
  EXPECT_EQ(Count(*server, "client"), 1);
  // The refusal must not spoil the transaction either: the commit that follows still succeeds and
  // keeps row 1.
  EXPECT_FALSE(server->RollbackTransaction("data", "never_set")) << "an unknown savepoint is refused, not ignored";
  ASSERT_TRUE(database_->CommitTransaction(Variant(true)));
  EXPECT_EQ(Count(*server, "client"), 1);
}

TEST_P(SchemaOperationsTest, ConnectionMarksRunInTheDialectOnABrowseServer) {
  // SetSavepointRunner hands back the runner it replaces. The runner is not part of the fixture,
  // so the old one is kept here and put back after the loop for the tests that follow.
  const TSavepointRunner before = SetSavepointRunner({});
  InstallDialectSavepoints();
  // A connection of the configuration session, and one of none.
  auto alone = std::make_unique<TQvDatabase>(nullptr, &session_.connection.bde, nullptr);
  alone->SetDatabaseName("alone");
  alone->SetDriverName(Backend().driver);
  TStringList base;
  base.SetText(backend_params_);
  // Gives the second connection the same parameters as the fixture's backend, so both connections
  // write to the same `client` table.
  for (int i = 0; i < base.Count(); ++i) alone->Params().Add(base.Strings(i));
  alone->Open();
  // The counter runs on across both connections so that no key is used twice. The first connection
  // keeps 1 and undoes 2, the second keeps 3 and undoes 4, which leaves two rows.
  int id = 0;
  for (TQvDatabase* database : {database_.get(), alone.get()}) {
    ASSERT_TRUE(database->BeginTransaction(Variant(true)));
    database->Execute("insert into client (id, name) values (" + std::to_string(++id) + ", 'kept')");
    EXPECT_TRUE(database->Mark("before_next")) << database->DatabaseName();
    database->Execute("insert into client (id, name) values (" + std::to_string(++id) + ", 'undone')");
    EXPECT_TRUE(database->RollbackToMark("before_next")) << database->DatabaseName();
    // Comes after a successful rollback to a real mark, and the commit below must still work after
    // this refusal.
    EXPECT_FALSE(database->RollbackToMark("never_set")) << database->DatabaseName();
    ASSERT_TRUE(database->CommitTransaction(Variant(true)));
  }
  SetSavepointRunner(before);
  EXPECT_EQ(CountRows("client"), 2) << "one row of each connection";
}

TEST_P(SchemaOperationsTest, MiddleTierTransactionsRefuseADirectConnectionButEndItsTransaction) {
  auto server = Server();
  // The answer is false, yet the call has an effect: it begins an ordinary transaction on the
  // connection. The insert below runs inside it.
  EXPECT_FALSE(server->BeginMiddleTierTransaction("data")) << "a direct connection is no middle tier";
  EXPECT_TRUE(database_->InTransaction()) << "the connection's own transaction was begun";
  server->ExecStatement("insert into client (id, name) values (1, 'kept')");
  // The exception reports that there is no middle tier, but the commit has been done by then: row
  // 1 is found afterwards.
  EXPECT_THROW(server->CommitMiddleTierTransaction("data"), ESQLException);
  EXPECT_FALSE(database_->InTransaction()) << "the transaction is ended all the same";
  EXPECT_EQ(CountRows("client"), 1);
  EXPECT_FALSE(server->BeginMiddleTierTransaction("data"));
  server->ExecStatement("insert into client (id, name) values (2, 'undone')");
  // Mirrors the commit case. The call raises, the transaction is closed, and row 2 is gone, so the
  // count stays at 1.
  EXPECT_THROW(server->RollbackMiddleTierTransaction("data"), ESQLException);
  EXPECT_FALSE(database_->InTransaction());
  EXPECT_EQ(CountRows("client"), 1);
}

TEST_P(SchemaOperationsTest, ExistenceTestsReadTheDialectsOneRowTable) {
  auto server = Server();
  server->SQL().SetText("select id, name from client");
  EXPECT_FALSE(server->TableHasRows("client"));
  server->ExecStatement("insert into client (id, name) values (7, 'Ames')");
  EXPECT_TRUE(server->TableHasRows("client"));
  EXPECT_TRUE(server->QueryHasRows("select * from client"));
  EXPECT_FALSE(server->QueryHasRows("select * from client where id = 8"));

  // RowsExist takes its key values from the rows held by the server, so the server needs columns
  // and data of its own here.
  server->SetFieldDefs(MakeDefs({{"id", ftInteger}, {"name", ftString, 30}}));
  server->Open();
  server->SetRecordCount(2);
  // The column comes first and the row second: row 0 gets id 7, which is in `client`, and row 1
  // gets id 8, which is not.
  server->SetAsPChar(0, 0, "7");
  server->SetAsPChar(0, 1, "8");
  EXPECT_TRUE(server->RowsExist(0, "client", {"id"}));
  EXPECT_FALSE(server->RowsExist(1, "client", {"id"}));
  server->Close();
}

// Each field type must map to a column type that the backend accepts, or creating the table fails.
// The third value of an entry is its size, and entries without one have size 0.
TEST_P(SchemaOperationsTest, WorkAndTemporaryTablesTakeEveryFieldType) {
  auto server = Server();
  TFieldDefs defs = MakeDefs({{"s", ftString, 20},
                              {"si", ftSmallint},
                              {"i", ftInteger},
                              {"w", ftWord},
                              {"b", ftBoolean},
                              {"f", ftFloat},
                              {"c", ftCurrency},
                              {"d", ftDate},
                              {"t", ftTime},
                              {"dt", ftDateTime},
                              {"v8", ftVarBytes, 8},
                              {"v", ftVarBytes, 16},
                              {"bl", ftBlob},
                              {"m", ftMemo},
                              {"fc", ftFixedChar, 4},
                              {"ws", ftWideString, 20}});
  std::string created;
  server->CreateWorkTable("work_all", defs, created);
  EXPECT_EQ(created, "work_all");
  // The Boolean literal differs between the backends. Columns left out of the list, such as `si`,
  // `t` and `bl`, must therefore accept nulls.
  server->ExecStatement("insert into work_all (s, i, b, f, c, d, dt, m, fc) values ('a', 1, " +
                        std::string(OnSqlite() ? "1" : "true") +
                        ", 1.5, 2.25, '2021-03-04', '2021-03-04 10:11:12', 'memo', 'abcd')");
  EXPECT_EQ(Count(*server, "work_all"), 1);
  // The values 1.5 and 2.25 have exact binary forms, so any difference would come from the column
  // type and not from the decimal literal.
  EXPECT_DOUBLE_EQ(server->SelectValue("select f from work_all").ToDouble(), 1.5) << "floats keep their precision";
  EXPECT_DOUBLE_EQ(server->SelectValue("select c from work_all").ToDouble(), 2.25) << "a currency value as a float";

  std::string temporary;
  server->CreateTempTable("temp_all", defs, temporary);
  EXPECT_EQ(temporary, "temp_all");
  server->DropTables({"work_all", "temp_all"});
  server->SetQueryFlag(false);
  EXPECT_THROW(server->ExecStatement("select * from work_all"), Exception);
  // `created` still holds "work_all" from the first call, so finding it empty below proves that
  // the failing call cleared it.
  EXPECT_THROW(server->CreateWorkTable("bad table", defs, created), Exception);
  EXPECT_EQ(created, "") << "a failed creation names no table";
}

TEST_P(SchemaOperationsTest, NewKeysAreCopiedInBatchesOf101) {
  std::unique_ptr<TDBServer> server;
  // The counting servers are built directly instead of through the factory, so the database name
  // and the browse mode have to be set by hand below.
  if (OnSqlite())
    server = std::make_unique<TCountingServer<TStandardServer>>(&session_);
  else
    server = std::make_unique<TCountingServer<TInterbaseServer>>(&session_);
  server->SetDatabaseName("data");
  server->SetModeOverride(smBrowse);
  const std::vector<std::string> keys = {"id"};
  server->SetPrimaryKeys(&keys);
  server->SetFieldDefs(MakeDefs({{"id", ftInteger}, {"name", ftString, 30}}));
  server->Open();
  server->SetRecordCount(252);
  for (int row = 0; row < 252; ++row) {
    server->SetAsPChar(0, row, std::to_string(row + 1).c_str());
    // Rows 0 to 249, with ids 1 to 250, are marked rsStored and are the ones copied. Rows 250 and
    // 251 are rsModified and left out, which is why the highest id in the copy is 250 and not 252.
    server->SetRecordStatus(row, row < 250 ? rsStored : rsModified);  // the last two are new
  }
  // Forces the copy to look for another name. It appends a number, giving "keys_copy1", and
  // reports that name through `created`.
  server->ExecStatement("create table keys_copy (x integer)");  // the first name is taken
  std::string created;
  server->CopyNewKeysToTable("keys_copy", MakeDefs({{"id", ftInteger}}), created);
  EXPECT_EQ(created, "keys_copy1");
  EXPECT_EQ(Count(*server, "keys_copy1"), 250);
  EXPECT_EQ(server->SelectValue("select max(id) from keys_copy1").ToInt(), 250);
  // A batch's statements are written before its frame.
  const std::vector<int>& sizes = OnSqlite() ? static_cast<TCountingServer<TStandardServer>&>(*server).batches
                                             : static_cast<TCountingServer<TInterbaseServer>&>(*server).batches;
  // 250 keys in groups of at most 101 make 101 + 101 + 48. The cast above must follow the same
  // OnSqlite() choice that built the server, since static_cast does not check the type.
  EXPECT_THAT(sizes, ElementsAre(101, 101, 48));
  server->Close();
}

TEST_P(SchemaOperationsTest, RowsAreCopiedBetweenTablesByColumnsAndJoins) {
  auto server = Server();
  server->ExecStatement("insert into client (id, name) values (1, 'Ames')");
  server->ExecStatement("insert into client (id, name) values (2, 'Brook')");
  server->ExecStatement("create table client_copy (id integer, name varchar(30))");
  server->InsertSelect("client_copy", "client", "id,name");
  EXPECT_EQ(Count(*server, "client_copy"), 2);
  server->ExecStatement("create table chosen (id integer)");
  server->ExecStatement("insert into chosen (id) values (2)");
  server->ExecStatement("create table joined (id integer, name varchar(30))");
  // Joins `client` and `chosen` on id and takes the columns of the first table. Only id 2 is in
  // both, so Brook is the one row copied.
  server->InsertJoinedRows("joined", {"client", "chosen"}, {"id"});
  EXPECT_EQ(server->SelectValue("select name from joined").ToString(), "Brook");
  EXPECT_EQ(Count(*server, "joined"), 1);
}

TEST_P(SchemaOperationsTest, TheServerTimeIsTheDatabasesClock) {
  auto server = Server();
  const TDateTime before = ClockNow();
  const TDateTime time = server->GetServerTime();
  // A TDateTime counts days, so 2.0 / 86400 is two seconds. That leaves room for the query itself
  // and for a database clock with coarser steps.
  EXPECT_LT(std::fabs(time - before), 2.0 / 86400) << "the database runs on this machine";
  EXPECT_GE(server->GetServerTime(), time) << "later readings run on from the reading taken";
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaOperationsTest, ::testing::ValuesIn(testing_support::SqliteAndFirebird()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv
