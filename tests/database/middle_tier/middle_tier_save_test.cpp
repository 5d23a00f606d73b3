// Saving a data server's rows through the middle tier against the reference server: the
// statements go as provider calls inside one remote transaction, memo values as parameters,
// and a failed row rolls the whole save back on the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "database/data_server/connection_server_session.h"
#include "database/data_server/dialects.h"
#include "database/data_server/server_factory.h"
#include "tests/database/data_server/save_support.h"
#include "tests/database/middle_tier/middle_tier_fixture.h"

namespace qv {
namespace {

using testing_support::Column;
using testing_support::SaveRows;
using testing_support::TMiddleTierConnectionFixture;
using testing_support::TTransport;

// With the parameter set the server is an older one without EndTransaction2: the connection's
// steps then send the dialect's statements with the remote calls.
class MiddleTierSaveTest : public ::testing::TestWithParam<bool>, public TMiddleTierConnectionFixture {
protected:
  // Lets go of the server while grid_ is still alive: grid_ is declared after server_, so by
  // itself it would be destroyed first and leave the server with a dangling grid manager. The step
  // runner is global and goes back to what it was for the next test.
  void TearDown() override {
    server_.reset();
    SetMiddleTierStepRunner(before_);
  }

  // Builds the state a user's grid would have after loading: two stored rows in server_, read
  // through the middle tier and not yet edited.
  void SetUp() override {
    // Passing an empty runner hands back the one in force, which TearDown restores. This has to
    // come before the dialect's transactions are installed.
    before_ = SetMiddleTierStepRunner({});
    InstallDialectMiddleTierTransactions();
    // Has to precede Open below, because opening is when the connection finds out which end call
    // the server has.
    if (GetParam()) Server().RemoveMember("EndTransaction2");
    Server().SetDatabaseType(dbsStandard);
    Server().Exec("create table matter (id integer primary key, title varchar(40), notes text, fee integer)");
    Server().Exec("insert into matter (id, title, fee) values (1, 'Smith', 10), (2, 'Doe', 20)");
    db_ = &NewDatabase(TTransport::Socket);
    db_->Open();
    session_ = std::make_unique<TConnectionServerSession>(Configuration());
    const std::string sql = "select id, title, notes, fee from matter order by id";
    server_ = NewBrowseServer(session_.get(), "", "");
    server_->SetModeOverride(smBrowse);
    ComPtr<IQvQuery> query = NewQuery(Configuration(), "");
    query->GetSQL().SetText(sql);
    query->Open();
    server_->SetFieldDefs(query->GetFieldDefs());
    server_->Open();
    // The row counter moves in step with AppendRecord, and the query is ordered by id, so row 0 is
    // Smith (id 1) and row 1 is Doe (id 2). The tests address rows by these numbers.
    for (int row = 0; !query->GetEOF(); ++row, query->Next()) {
      server_->AppendRecord();
      for (int column = 0; column < server_->ColumnCount(); ++column)
        server_->RetrieveColumnData(&query->GetField(column), column, false, row);
      server_->SetRecordStatus(row, rsStored);
    }
    query->Close();
    server_->SetGridManager(&grid_);
    for (const TUpdateColumn& c : {Column("m", "id", "id", true), Column("m", "title", "title"),
                                   Column("m", "notes", "notes"), Column("m", "fee", "fee")})
      AddUpdateColumn(columns_, c);
  }

  // Asks the reference server directly, past the connection under test. A null comes back as
  // "<null>", so it can't be mistaken for an empty title or memo.
  std::string Seen(const std::string& sql) {
    const Variant value = Server().Value(sql);
    return value.IsNull() ? "<null>" : value.ToString();
  }

  TMiddleTierStepRunner before_;
  TQvDatabase* db_ = nullptr;
  std::unique_ptr<TConnectionServerSession> session_;
  std::unique_ptr<TDBServer> server_;
  testing_support::TTestCommitGrid grid_;
  TUpdateOrder order_ = {{"m", 1, "", "matter"}};
  TUpdateColumns columns_;
};

TEST_P(MiddleTierSaveTest, ChangedRowsAndMemosAreSavedInOneRemoteTransaction) {
  TDBServer& s = *server_;
  s.SetAsPChar(1, 0, "Smith & Co");
  s.SetAsPChar(2, 0, "first\r\nsecond");
  // The two loaded rows are 0 and 1, so the appended one is row 2. SetAsPChar takes the column
  // first and then the row.
  s.AppendRecord();
  s.SetAsPChar(0, 2, "3");
  s.SetAsPChar(1, 2, "Roe");
  s.SetAsPChar(2, 2, "memo");
  // Deleting row 1 doesn't renumber the others: the new record is still asked for its errors as
  // row 2 below.
  s.DeleteRecord(1);
  ASSERT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(0) << s.GetRecordErrors(2) << s.LastError();
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Smith & Co");
  EXPECT_EQ(Seen("select notes from matter where id = 1"), "first\r\nsecond")
      << "through the middle tier a memo goes as a parameter, unchanged";
  EXPECT_EQ(Seen("select notes from matter where id = 3"), "memo");
  EXPECT_EQ(Seen("select count(*) from matter where id = 2"), "0");
  EXPECT_EQ(Server().OpenTransactions(), 0);
  EXPECT_FALSE(s.IsDirty());
  const std::vector<std::string> commands = Server().CommandLog();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "COMMIT"), GetParam() ? 1 : 0)
      << "without EndTransaction2 the connection sends the dialect's commit with the remote call";
}

TEST_P(MiddleTierSaveTest, AFailedRowRollsBackTheRemoteTransaction) {
  TDBServer& s = *server_;
  s.SetAsPChar(1, 0, "Changed");
  s.AppendRecord();
  s.SetAsPChar(0, 2, "2");  // the key of Doe
  s.SetAsPChar(1, 2, "Duplicate");
  EXPECT_FALSE(SaveRows(s, order_, columns_));
  EXPECT_NE(s.GetRecordErrors(2), "");
  // The update of row 0 is valid by itself, so finding the old title shows that it was undone
  // along with the failed insert.
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Smith");
  EXPECT_EQ(Server().OpenTransactions(), 0);
  // The edits stay pending after the rollback, so the user's changes aren't taken for saved.
  EXPECT_TRUE(s.IsDirty());
}

INSTANTIATE_TEST_SUITE_P(Servers, MiddleTierSaveTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithoutEndTransaction2" : "WithEndTransaction2";
                         });

}  // namespace
}  // namespace qv
