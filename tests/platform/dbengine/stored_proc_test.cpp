/*
 * Calls stored procedures through TStoredProc and checks three kinds: the key procedure
 * GetNextNNumbers, native procedures registered on a database in code, and procedures declared as
 * rows of a table. A call names the database and the procedure, binds parameters by name or by
 * number, and gets its results back in the parameter list or, after Open, as rows. Key allocation
 * runs on the backends that BackendsWithNextNumbers lists, the other database tests on the plain
 * fixture. The last test forks a second process to check that two connections never receive the
 * same key.
 */
#include "platform/dbengine/stored_proc.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/dbengine/sqlite_driver.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv {
namespace {

using testing_support::EngineErrorCode;

class StoredProcTest : public testing_support::EngineTest {
protected:
  // Reserves `count` keys of `field` the way key allocation calls the procedure: three
  // parameters bound by position; returns the first key and the number reserved.
  std::pair<int, int> NextNumbers(const std::string& database, const std::string& field, int count) {
    // The object is made anew for each call, so only the counters in the database carry over from
    // one call to the next.
    TStoredProc proc;
    proc.SetDatabaseName(database);
    proc.SetStoredProcName("GetNextNNumbers");
    proc.SetParamBindMode(pbByNumber);
    TParams params;
    params.CreateParam(ftString, "FieldName", ptInput).SetAsString(field);
    params.CreateParam(ftInteger, "KeyCount", ptInputOutput).SetAsInteger(count);
    // NextNum goes in without a value; the procedure fills it with the first key of the block.
    params.CreateParam(ftInteger, "NextNum", ptInputOutput);
    proc.SetParams(params);
    proc.ExecProc();
    return {proc.Params()[2].AsInteger(), proc.Params()[1].AsInteger()};
  }
};

// The key procedure on every database that has one: SQLite's native, Firebird's of data/.
class NextNumbersOnBackends : public testing_support::OnEveryBackend<StoredProcTest> {
protected:
  void SetUp() override {
    StoredProcTest::SetUp();
    // A skipped test has no database on which the script could run.
    if (!IsSkipped() && Backend().driver == "INTRBASE") RunScript("next_numbers_firebird.sql");
  }
};

TEST_P(NextNumbersOnBackends, NextNumbersReservesConsecutiveBlocksPerField) {
  // Ten keys from 1 use up 1 to 10, so the next block starts at 11; three more move it to 14 and
  // one more to 15. The table therefore stores the next free key, not the last one given, as the
  // final check shows.
  EXPECT_EQ(NextNumbers("main", "client_key", 10), std::make_pair(1, 10));
  EXPECT_EQ(NextNumbers("main", "client_key", 3), std::make_pair(11, 3));
  EXPECT_EQ(NextNumbers("main", "CLIENT_KEY", 1), std::make_pair(14, 1));  // names without regard to case
  // Each field has its own counter, so this one starts at 1 again.
  EXPECT_EQ(NextNumbers("main", "matter_key", 5), std::make_pair(1, 5));
  EXPECT_EQ(NextNumbers("main", "matter_key", 0), std::make_pair(6, 0));  // nothing reserved
  EXPECT_EQ(NextNumbers("main", "matter_key", 1), std::make_pair(6, 1));
  EXPECT_EQ(Scalar("select NextNum from NextNumbers where upper(FieldName) = 'CLIENT_KEY'").ToInt(), 15);
}

TEST_F(StoredProcTest, NextNumbersRefusesBadRequests) {
  EXPECT_EQ(EngineErrorCode([&] { NextNumbers("main", "k", -1); }), DBIERR_OUTOFRANGE);
  EXPECT_EQ(EngineErrorCode([&] { NextNumbers("main", " ", 1); }), DBIERR_INVALIDPARAM);
  NextNumbers("main", "other", 1);  // makes the counters table
  // The counter stands 7 below the largest 32-bit integer, 2147483647. Nine keys would end at
  // 2147483648 and are refused, while eight end exactly on the limit and are granted. That they
  // still start at 2147483640 shows that the refused call did not move the counter.
  Exec("insert into NextNumbers values ('full', 2147483640)");
  EXPECT_EQ(EngineErrorCode([&] { NextNumbers("main", "full", 9); }), DBIERR_OUTOFRANGE);
  EXPECT_EQ(NextNumbers("main", "full", 8), std::make_pair(2147483640, 8));
}

TEST_P(NextNumbersOnBackends, InsideATransactionTheReservationFollowsIt) {
  db_->StartTransaction();
  // The reservation joins the caller's transaction and does not commit it. After the rollback the
  // keys are free again, so the same block 1 to 5 is drawn a second time.
  EXPECT_EQ(NextNumbers("main", "k", 5), std::make_pair(1, 5));
  EXPECT_TRUE(db_->InTransaction());
  db_->Rollback();
  EXPECT_EQ(NextNumbers("main", "k", 5), std::make_pair(1, 5));
}

TEST_F(StoredProcTest, PrepareDiscoversTheParametersAndBindsByName) {
  TStoredProc proc;
  proc.SetDatabaseName("main");
  proc.SetStoredProcName("getnextnnumbers");
  proc.Prepare();
  // Nothing was added by hand: Prepare found the procedure without regard to case and filled in
  // its three parameters.
  ASSERT_EQ(proc.Params().Count(), 3);
  EXPECT_EQ(proc.Params()[0].Name(), "FieldName");
  EXPECT_EQ(proc.Params()[0].ParamType(), ptInput);
  EXPECT_EQ(proc.Params()[1].DataType(), ftInteger);
  EXPECT_EQ(proc.Params()[2].ParamType(), ptInputOutput);
  // The values are set in a different order from the parameters; the names put them in their
  // places.
  proc.ParamByName("KeyCount").SetAsInteger(4);
  proc.ParamByName("FieldName").SetAsString("by_name");
  proc.ExecProc();
  EXPECT_EQ(proc.ParamByName("NextNum").AsInteger(), 1);
  // The second run uses the values already in the list. The first took keys 1 to 4, so this one
  // starts at 5.
  proc.ExecProc();
  EXPECT_EQ(proc.ParamByName("NextNum").AsInteger(), 5);
  EXPECT_THROW(proc.Open(), EDatabaseError);  // it has no result set
}

TEST_F(StoredProcTest, WrongCallsAreEngineErrors) {
  TStoredProc proc;
  proc.SetDatabaseName("main");
  proc.SetStoredProcName("NoSuchProcedure");
  EXPECT_EQ(EngineErrorCode([&] { proc.ExecProc(); }), DBIERR_OBJNOTFOUND);

  proc.SetStoredProcName("GetNextNNumbers");
  proc.SetParamBindMode(pbByNumber);
  // Four parameters are one more than the procedure has, so binding by number must fail.
  for (int i = 0; i < 4; ++i) proc.Params().CreateParam(ftInteger, "p" + std::to_string(i), ptInput).SetAsInteger(1);
  EXPECT_EQ(EngineErrorCode([&] { proc.ExecProc(); }), DBIERR_INVALIDPARAM);

  // The same object serves each case, so the list is emptied before the next one is set up.
  proc.Params().Clear();
  proc.SetParamBindMode(pbByName);
  // When binding by name, "Field" matches none of the procedure's parameters.
  proc.Params().CreateParam(ftString, "Field", ptInput).SetAsString("x");
  EXPECT_EQ(EngineErrorCode([&] { proc.ExecProc(); }), DBIERR_INVALIDPARAM);

  proc.Params().Clear();
  proc.Params().CreateParam(ftString, "FieldName", ptInput).SetAsString("x");
  // The name is right this time, but the text "many" cannot be turned into the integer that
  // KeyCount needs.
  proc.Params().CreateParam(ftString, "KeyCount", ptInput).SetAsString("many");
  EXPECT_EQ(EngineErrorCode([&] { proc.ExecProc(); }), DBIERR_INVALIDPARAM);
}

TEST_F(StoredProcTest, NativeProceduresOfADatabaseCanReturnRows) {
  Exec("create table matter (id integer, title varchar(40))");
  Exec("insert into matter values (1, 'Smith v. Jones'), (2, 'Estate of Doe'), (3, 'In re Roe')");
  TNativeProcedure matters;
  matters.info = {"MattersFrom", {{"FirstId", ftInteger, ptInput}, {"Total", ftInteger, ptOutput}}};
  // The body runs for ExecProc and Open alike, and want_rows tells it whether a result set is
  // expected. Total is set before that decision, so it is filled in either case. The statement is
  // returned already executed, and ownership passes to the caller.
  matters.body = [](TDatabase& database, TParams& params, bool want_rows) -> std::unique_ptr<IDriverStatement> {
    params[1].SetAsInteger(3);
    if (!want_rows) return nullptr;
    auto statement = database.Connection().Prepare("select title from matter where id >= ?1 order by id");
    // Bind counts from 0 while the marker in the SQL counts from 1, so index 0 fills ?1.
    statement->Bind(0, params[0]);
    statement->Execute();
    return statement;
  };
  db_->RegisterNativeProcedure(matters);
  TStoredProc proc;
  proc.SetDatabaseName("main");
  proc.SetStoredProcName("MattersFrom");
  proc.Prepare();
  proc.ParamByName("FirstId").SetAsInteger(2);
  proc.Open();
  std::vector<std::string> titles;
  for (; !proc.Eof(); proc.Next()) titles.push_back(proc.Fields()[0].AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Estate of Doe", "In re Roe"}));
  EXPECT_EQ(proc.ParamByName("Total").AsInteger(), 3);
}

TEST_F(StoredProcTest, ADatabaseDeclaresItsProceduresAsOneSelectEach) {
  // Each row of this table declares one procedure: its name, its parameters as text, and the
  // select that it runs.
  Exec(
      "create table DeclaredProcedure (procedure_name varchar(64) not null primary key, parameters varchar(255), "
      "select_text text not null)");
  Exec("create table matter (id integer, title varchar(40))");
  Exec("insert into matter values (1, 'Smith v. Jones'), (2, 'Estate of Doe'), (3, 'In re Roe')");
  Exec(
      "insert into DeclaredProcedure values ('TitleOf', 'Id integer in, Title string inout, Missing integer out', "
      "'select title as Title, 7 as Other from matter where id >= :id order by id')");
  // Both of these rows can be stored: one holds a delete where a select belongs, the other a
  // direction that does not exist. They are refused when the procedure is called.
  Exec("insert into DeclaredProcedure values ('Changer', '', 'delete from matter')");
  Exec("insert into DeclaredProcedure values ('Broken', 'Id integer sideways', 'select 1')");
  TStoredProc proc;
  proc.SetDatabaseName("main");
  proc.SetStoredProcName("titleof");
  proc.Prepare();
  ASSERT_EQ(proc.Params().Count(), 3);
  EXPECT_EQ(proc.Params()[1].ParamType(), ptInputOutput);
  proc.ParamByName("Id").SetAsInteger(2);
  // The output gets a value beforehand, so a null after the run shows that it was cleared and not
  // merely left unset.
  proc.ParamByName("Missing").SetAsInteger(5);
  proc.ExecProc();
  // The first row fills the output of its column's name; an output without a column has no
  // value.
  EXPECT_EQ(proc.ParamByName("Title").AsString(), "Estate of Doe");
  EXPECT_TRUE(proc.ParamByName("Missing").IsNull());
  // The same object is opened after having been executed. ExecProc used only the first matching
  // row, while Open gives both rows with an id of at least 2.
  proc.Open();
  std::vector<std::string> titles;
  for (; !proc.Eof(); proc.Next()) titles.push_back(proc.Fields()[0].AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Estate of Doe", "In re Roe"}));
  proc.Close();

  TStoredProc changer;
  changer.SetDatabaseName("main");
  changer.SetStoredProcName("Changer");
  EXPECT_EQ(EngineErrorCode([&] { changer.ExecProc(); }), DBIERR_INVALIDPARAM);
  // All three rows are still there, so the delete was turned down before it ran.
  EXPECT_EQ(Scalar("select count(*) from matter").ToInt(), 3);
  TStoredProc broken;
  broken.SetDatabaseName("main");
  broken.SetStoredProcName("Broken");
  EXPECT_EQ(EngineErrorCode([&] { broken.ExecProc(); }), DBIERR_INVALIDPARAM);
  TStoredProc undeclared;
  undeclared.SetDatabaseName("main");
  undeclared.SetStoredProcName("Nothing");
  EXPECT_EQ(EngineErrorCode([&] { undeclared.ExecProc(); }), DBIERR_OBJNOTFOUND);
}

TEST(DeclaredProcedureParamsTest, EachEntryIsNameTypeDirection) {
  // Spaces around an entry and between its words may vary. An empty text, tried below, means no
  // parameters and is no error.
  const auto params = ParseDeclaredProcedureParams("P", " A string in ,B smallint  inout,C datetime out");
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].name, "A");
  EXPECT_EQ(params[1].type, ftSmallint);
  EXPECT_EQ(params[1].direction, ptInputOutput);
  EXPECT_EQ(params[2].direction, ptOutput);
  EXPECT_TRUE(ParseDeclaredProcedureParams("P", "").empty());
  // In order: no direction, an unknown type, a trailing comma, an empty entry in the middle, and a
  // word too many.
  for (const char* bad : {"A string", "A text in", "A string in,", "A string in,,B string in", "A string in x"})
    EXPECT_EQ(EngineErrorCode([&] { ParseDeclaredProcedureParams("P", bad); }), DBIERR_INVALIDPARAM) << bad;
}

// Two processes, each with its own connection to one file, draw keys at the same time.
TEST_P(NextNumbersOnBackends, TwoProcessesNeverDrawTheSameKey) {
  // The connection is closed before the fork because an open SQLite connection must not be carried
  // into a child process. Each process then opens its own.
  db_->Close();
  const int calls = 300, block = 7;
  const std::string child_file = folder_.Path() + "/child_keys.txt";
  // The pipe is the starting signal: the child waits in read until the parent writes one byte, so
  // that both draw keys at about the same time.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // Opens a database under the given name and keeps it alive while NextNumbers refers to it by
  // that name. Each block is spread into single keys: a first key of 8 with 7 reserved adds 8 to
  // 14.
  auto draw = [&](const std::string& name) {
    std::vector<int> keys;
    auto database = MakeDatabase(name);
    for (int i = 0; i < calls; ++i) {
      auto [first, reserved] = NextNumbers(name, "shared_key", block);
      for (int k = 0; k < reserved; ++k) keys.push_back(first + k);
    }
    return keys;
  };
  if (child == 0) {
    // The child drops its copy of the writing end; otherwise its read could never see the end of
    // the pipe if the parent went away.
    close(go[1]);
    char c;
    int status = read(go[0], &c, 1) == 1 ? 0 : 1;
    try {
      std::vector<int> keys = draw("child");
      // The child's keys reach the parent through this file, as memory is not shared after a fork.
      // The stream closes at the end of the try block, which matters because _exit flushes
      // nothing.
      std::ofstream out(child_file);
      for (int k : keys) out << k << '\n';
    } catch (...) {
      status = 2;
    }
    // Leaves at once, so that the child does not go on with the remaining tests or the clean-up of
    // the test program.
    _exit(status);
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  std::vector<int> mine = draw("parent");
  int status = 0;
  // The parent must wait for the child before reading, or the file might still be incomplete.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::vector<int> all = mine;
  std::ifstream in(child_file);
  for (int k; in >> k;) all.push_back(k);
  // Two processes with 300 calls of 7 keys each make 4200 keys in all.
  ASSERT_EQ(all.size(), static_cast<std::size_t>(2 * calls * block));
  std::set<int> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), all.size()) << "a key was handed out twice";
  EXPECT_EQ(*distinct.begin(), 1);
  // With 4200 distinct keys, a lowest of 1 and a highest of 4200 leave no room for a gap.
  EXPECT_EQ(*distinct.rbegin(), 2 * calls * block);  // no block was lost either
}

INSTANTIATE_TEST_SUITE_P(Backends, NextNumbersOnBackends,
                         ::testing::ValuesIn(testing_support::BackendsWithNextNumbers()), testing_support::BackendName);

}  // namespace
}  // namespace qv
