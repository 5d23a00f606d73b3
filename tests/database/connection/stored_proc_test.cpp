// TqvStoredProc on direct connections.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "database/connection/qv_stored_proc.h"
#include "tests/database/connection/connection_fixture.h"

namespace qv {
namespace {

using testing_support::ConnectionTest;
using testing_support::OnEveryBackend;

// Drives a stored procedure object through its IQvQuery interface over a direct connection called
// Main, which SetUp opens and makes the active database of the session. NewProc hands out a
// procedure bound to that connection by name, and Draw takes one through a whole call, from
// filling the parameters to reading the answers. The tests on the key procedure run once per
// backend that has it; the rest use the plain fixture to check refused operations, the current
// engine session and a native procedure that returns rows.
class StoredProcTest : public ConnectionTest {
protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // A skip inside the base SetUp only leaves that function, so without this test the code below
    // would go on without a usable backend.
    if (IsSkipped()) return;
    if (Backend().driver == "INTRBASE") RunScript("next_numbers_firebird.sql");
    main_ = Connect("Main", session_);
    // The session holds a plain pointer; main_ keeps the ownership.
    session_.active = main_.get();
  }

  // A procedure object of the session held by an interface reference.
  ComPtr<IQvQuery> NewProc(TqvStoredProc*& proc, const std::string& name) {
    // The object lives as long as an interface reference to it, so a caller must keep the returned
    // reference for as long as it uses proc.
    proc = new TqvStoredProc(nullptr, &session_);
    ComPtr<IQvQuery> held(static_cast<IQvQuery*>(proc));
    proc->SetDatabaseName("Main");
    proc->SetStoredProcName(name);
    return held;
  }

  // Reserves `count` keys of `field`: the first key and the count the procedure answers.
  std::pair<int, int> Draw(const std::string& field, int count) {
    TqvStoredProc* proc = nullptr;
    ComPtr<IQvQuery> held = NewProc(proc, "GetNextNNumbers");
    // Binding by number matches parameters by position, so the three CreateParam calls must stay
    // in the order the procedure declares them.
    proc->SetParamBindMode(pbByNumber);
    held->GetParams().CreateParam(ftString, "FieldName", ptInput).SetAsString(field);
    held->GetParams().CreateParam(ftInteger, "KeyCount", ptInputOutput).SetAsInteger(count);
    held->GetParams().CreateParam(ftInteger, "NextNum", ptInputOutput);
    held->ExecSQL();
    // The pair turns the parameter order round: index 2 is the first key drawn, index 1 the count,
    // which went in as the request and is read back as the answer.
    return {held->GetParams()[2].AsInteger(), held->GetParams()[1].AsInteger()};
  }

  std::unique_ptr<TQvDatabase> main_;
};

class ProcsOnBackends : public OnEveryBackend<StoredProcTest> {};
INSTANTIATE_TEST_SUITE_P(Backends, ProcsOnBackends, ::testing::ValuesIn(testing_support::BackendsWithNextNumbers()),
                         testing_support::BackendName);

TEST_P(ProcsOnBackends, InputsGoInAndOutputsComeBack) {
  EXPECT_EQ(Draw("client_key", 10), std::make_pair(1, 10));
  // Ten keys from 1 use up 1 to 10, so this draw starts at 11 and the one below at 14. Each draw
  // has a new procedure object, so the counter must live in the database.
  EXPECT_EQ(Draw("client_key", 3), std::make_pair(11, 3));

  TqvStoredProc* proc = nullptr;  // by name, parameters as Prepare found them
  ComPtr<IQvQuery> held = NewProc(proc, "GetNextNNumbers");
  held->Prepare();
  held->ParamByName("KeyCount").SetAsInteger(2);
  held->ParamByName("FieldName").SetAsString("client_key");
  held->ExecSQL();
  EXPECT_EQ(held->ParamByName("NextNum").AsInteger(), 14);
  EXPECT_FALSE(held->IsMiddleTier());
}

TEST_P(ProcsOnBackends, RunsInTheTransactionOfItsDatabase) {
  TqvStoredProc* proc = nullptr;
  ComPtr<IQvQuery> held = NewProc(proc, "GetNextNNumbers");
  ASSERT_TRUE(held->BeginTransaction(Variant(true)));
  // Draw makes a second procedure object. It still runs in the transaction begun through held,
  // because both name the same database.
  EXPECT_EQ(Draw("matter_key", 5), std::make_pair(1, 5));
  ASSERT_TRUE(held->RollbackTransaction(Variant(true)));
  EXPECT_EQ(Draw("matter_key", 5), std::make_pair(1, 5));  // the reservation was rolled back
}

TEST_F(StoredProcTest, OperationsAProcedureDoesNotHaveRaiseTheirTexts) {
  TqvStoredProc* proc = nullptr;
  ComPtr<IQvQuery> held = NewProc(proc, "GetNextNNumbers");
  TStringList sql;
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { held->GetSQL(); }, "A StoredProc does not have a query."},
      {[&] { held->SetSQL(sql); }, "A StoredProc does not have a query."},
      {[&] { held->GetRequestLive(); }, "A StoredProc cannot be live."},
      {[&] { held->SetRequestLive(true); }, "A StoredProc cannot be live."},
      {[&] { held->GetRowsAffected(); }, "A stored proc does not have the RowsAffected property."},
      {[&] { held->GetCachedUpdates(); }, "A stored proc does not have the CachedUpdates property."},
      {[&] { held->SetCachedUpdates(true); }, "A stored proc does not have the CachedUpdates property."},
      {[&] { held->GetUpdateMode(); }, "A stored proc does not have the UpdateMode property."},
      {[&] { held->SetUpdateMode(upWhereKeyOnly); }, "A stored proc does not have the UpdateMode property."},
      {[&] { held->Open(); }, "A StoredProc does not support Open and Close."},
  };
  for (const auto& [call, text] : cases) {
    try {
      call();
      // ADD_FAILURE does not leave the loop, so one call that wrongly succeeds does not hide the
      // cases after it.
      ADD_FAILURE() << "no error, expected: " << text;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), text);
    }
  }
  held->Close();  // closing is fine
  // Both setters accept true without raising, yet the getters go on answering false; the packet
  // size below is really kept.
  held->SetUniDirectional(true);
  held->SetParamCheck(true);
  EXPECT_FALSE(held->GetUniDirectional());
  EXPECT_FALSE(held->GetParamCheck());
  held->SetPacketRecords(50);
  EXPECT_EQ(held->GetPacketRecords(), 50);

  // Setting an unknown name is accepted; the error comes only when a call needs the database.
  held->SetDatabaseName("Gone");
  for (const std::function<void()>& call : std::vector<std::function<void()>>{
           [&] { held->IsMiddleTier(); }, [&] { held->BeginTransaction(Variant(false)); }}) {
    try {
      call();
      ADD_FAILURE() << "an unknown database name was accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Invalid database name");
    }
  }
}

TEST_F(StoredProcTest, CreatingOneMakesTheSessionsEngineSessionCurrent) {
  // If the engine session were already current, the check at the end would prove nothing.
  ASSERT_NE(&Sessions().CurrentSession(), &session_.bde);
  TqvStoredProc* proc = nullptr;
  ComPtr<IQvQuery> held = NewProc(proc, "GetNextNNumbers");
  EXPECT_EQ(&Sessions().CurrentSession(), &session_.bde);
}

TEST_F(StoredProcTest, OpenSQLGivesTheRowsInAndOutsideATransaction) {
  main_->Execute("create table matter (id integer, title varchar(40))");
  main_->Execute("insert into matter values (1, 'Smith v. Jones')");
  main_->Execute("insert into matter values (2, 'Estate of Doe')");
  TNativeProcedure titles;
  titles.info = {"MatterTitles", {{"FirstId", ftInteger, ptInput}, {"Total", ftInteger, ptOutput}}};
  titles.body = [](TDatabase& database, TParams& params, bool want_rows) -> std::unique_ptr<IDriverStatement> {
    // The output is set before the test for rows, so Total is answered whether or not the caller
    // wants them.
    params[1].SetAsInteger(2);
    if (!want_rows) return nullptr;
    // The SQL counts its parameters from one and Bind from zero, so ?1 receives params[0], which
    // is FirstId.
    auto statement = database.Connection().Prepare("select title from matter where id >= ?1 order by id");
    statement->Bind(0, params[0]);
    statement->Execute();
    return statement;
  };
  main_->RegisterNativeProcedure(titles);
  for (bool in_transaction : {false, true}) {
    if (in_transaction) {
      ASSERT_TRUE(main_->BeginTransaction(Variant(true)));
    }
    TqvStoredProc* proc = nullptr;
    ComPtr<IQvQuery> held = NewProc(proc, "MatterTitles");
    held->Prepare();
    held->ParamByName("FirstId").SetAsInteger(1);
    ComPtr<IQvQuery> rows = held->OpenSQL();
    std::vector<std::string> seen;
    for (; !rows->GetEOF(); rows->Next()) seen.push_back(rows->GetField(0).AsString());
    EXPECT_EQ(seen, (std::vector<std::string>{"Smith v. Jones", "Estate of Doe"})) << in_transaction;
    EXPECT_EQ(held->ParamByName("Total").AsInteger(), 2);
    // The rows are closed before the commit, so the transaction does not end under an open result.
    rows->Close();
    if (in_transaction) {
      ASSERT_TRUE(main_->CommitTransaction(Variant(true)));
    }
  }
}

}  // namespace
}  // namespace qv
