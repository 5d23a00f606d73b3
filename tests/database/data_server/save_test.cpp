// Saving the changed rows of a data server on SQLite and Firebird: a parent and a child table
// in one transaction and in the right order, concurrent changes by another connection, row
// versions read back, blobs, bad input, and the single-table commit of scripts in batches.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "database/data_server/dialects.h"
#include "tests/database/data_server/child_process.h"
#include "tests/database/data_server/save_fixture.h"

namespace qv {
namespace {

using ::testing::HasSubstr;
using testing_support::SaveDatabaseTest;
using testing_support::SaveRows;

// Drives the save of a data server against a real database and checks both ends of it: what the
// tables hold, read through Seen, and what the server still holds, read through row status, error
// texts and IsDirty. SaveTest goes through SaveRows, which calls BeginCommit, MakeChange row by
// row and FinishCommit, and calls RollbackCommit at the first failure. SingleTableCommitTest calls
// Commit with the names of the key columns instead. The tests share the fixture's order_,
// columns_, grid_ and server_, so a test adjusts the first two before it saves and assigns server_
// again to start from a fresh read.
class SaveTest : public SaveDatabaseTest {};

TEST_P(SaveTest, ATwoTableRowIsWrittenParentFirstAndRemovedChildFirst) {
  server_ = Retrieved();
  TDBServer& s = *server_;
  // A new matter with its party: the party refers to the matter, so the matter must go first.
  s.AppendRecord();
  // The two retrieved matters hold rows 0 and 1, so the first appended row is 2 and the next one
  // is 3.
  Set(s, "id", 2, "3");
  Set(s, "title", 2, "Merger");
  Set(s, "notes", 2, "a\r\nb\rc");
  Set(s, "party_id", 2, "31");
  Set(s, "party_name", 2, "Cole");
  // A row added and deleted again writes nothing.
  s.AppendRecord();
  // The row gets a key and a title before it is deleted, so an insert made by mistake would
  // succeed and show up as id 4 in the count below.
  Set(s, "id", 3, "4");
  Set(s, "title", 3, "Never");
  s.DeleteRecord(3);
  // A stored matter and its party removed: the party must go first.
  s.DeleteRecord(0);
  // Deleting only marks a row, so the indexes stay as they were until the save succeeds. On a
  // failure the texts are therefore still found at rows 2 and 0.
  ASSERT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(2) << s.GetRecordErrors(0);
  EXPECT_EQ(Seen("select title from matter where id = 3"), "Merger");
  EXPECT_EQ(Seen("select matter_id from party where id = 31"), "3");
  // The text holds one CR LF pair and one lone CR, to show that the pair becomes LF while the lone
  // CR is kept.
  EXPECT_EQ(Seen("select notes from matter where id = 3"), "a\nb\rc") << "CR LF pairs are stored as LF";
  EXPECT_EQ(Seen("select fee from matter where id = 3"), "<null>") << "NullValue is not used in an insert";
  EXPECT_EQ(Seen("select count(*) from matter where id in (1, 4)"), "0");
  EXPECT_EQ(Seen("select count(*) from party where id = 11"), "0");
  EXPECT_EQ(grid_.after_commit, 1);
  EXPECT_EQ(grid_.before_find, 1);
  // The refresh: the deleted rows left the server, the new one is stored and clean with its version.
  ASSERT_EQ(s.GetRecordCount(), 2);
  // Rows 0 and 3 of the four have left, so the second matter moved from row 1 to 0 and the new one
  // from row 2 to 1. The status is compared as a whole, which also rules out a leftover modified
  // or error flag.
  EXPECT_EQ(s.GetRecordStatus(1), rsStored);
  EXPECT_STREQ(s.GetAsPChar(s.ColumnIndex("title"), 1), "Merger");
  EXPECT_FALSE(s.GetIsNull(s.ColumnIndex("row_version"), 1)) << "the new row's version is read back";
  EXPECT_FALSE(s.IsDirty());
}

TEST_P(SaveTest, AnUpdateWritesNullValueAndReadsTheNewVersionBack) {
  server_ = Retrieved();
  TDBServer& s = *server_;
  // The save replaces the version in the row itself, so the old one is copied out first for the
  // comparison after the save.
  const std::string before = s.GetAsString(s.ColumnIndex("row_version"), 0);
  Set(s, "title", 0, "Estate of Ames");
  // An update writes the column's NullValue for a null, here 0. The insert of the test above left
  // the same column null, so the two statements must not share one way of writing nulls.
  s.SetIsNull(s.ColumnIndex("fee"), 0, true);
  Set(s, "party_name", 0, "Amos");
  ASSERT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(0);
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate of Ames");
  EXPECT_EQ(Seen("select fee from matter where id = 1"), "0") << "a null with NullValue 0 writes 0";
  EXPECT_EQ(Seen("select name from party where id = 11"), "Amos");
  EXPECT_NE(s.GetAsString(s.ColumnIndex("row_version"), 0), before);
  // A second change of the same row passes the version check with the version read back.
  Set(s, "title", 0, "Estate");
  EXPECT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(0);
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate");
}

TEST_P(SaveTest, ARefetchAfterTheCommitReadsTheRowsAgain) {
  server_ = Retrieved();
  Set(*server_, "title", 0, "Again");
  // This row is stored after the server has read its two rows, so only a new read can bring it in.
  Exec("insert into matter (id, title) values (7, 'Theirs')");
  // The last argument reaches FinishCommit as refetch. The count then grows from 2 to 3 and the
  // error text is asked for only if the save fails.
  ASSERT_TRUE(SaveRows(*server_, order_, columns_, true)) << server_->GetRecordErrors(0);
  ASSERT_EQ(server_->GetRecordCount(), 3) << "the other user's row came with the new read";
  EXPECT_STREQ(server_->GetAsPChar(server_->ColumnIndex("title"), 0), "Again");
  EXPECT_STREQ(server_->GetAsPChar(server_->ColumnIndex("title"), 2), "Theirs");
  EXPECT_FALSE(server_->IsDirty());
}

TEST_P(SaveTest, AnotherUsersChangeIsDetectedAndTheWholeSaveRolledBack) {
  server_ = Retrieved();
  TDBServer& s = *server_;
  Set(s, "title", 0, "Mine");
  Set(s, "title", 1, "Mine too");
  // The change gives matter 2 a version the server has not seen, while matter 1 stays as it was
  // read. Row 0 is therefore written first and row 1 fails after it, which leaves the rollback
  // something to undo.
  Exec("update matter set title = 'Theirs' where id = 2");
  EXPECT_FALSE(SaveRows(s, order_, columns_));
  EXPECT_EQ(s.GetRecordErrors(1), "Someone else has modified this record.");
  EXPECT_EQ(s.LastErrorCode(), qvdbSomeoneElseUpdatedRecord);
  // The flags are tested one by one because the row carries several at once: the error joins the
  // stored flag and does not replace it.
  EXPECT_TRUE(s.GetRecordStatus(1) & rsError);
  EXPECT_TRUE(s.GetRecordStatus(1) & rsStored) << "the row is still there: it must not turn into a new one";
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate") << "the first row was rolled back";
  EXPECT_EQ(Seen("select title from matter where id = 2"), "Theirs");
  EXPECT_STREQ(s.GetAsPChar(s.ColumnIndex("title"), 0), "Mine") << "the changes stay in the server";
  EXPECT_TRUE(s.GetRecordStatus(0) & rsModified);

  // The same changes again after a fresh read go through.
  server_ = Retrieved();
  // The new read brought the current versions, so the same edits now meet their rows.
  Set(*server_, "title", 0, "Mine");
  Set(*server_, "title", 1, "Mine too");
  EXPECT_TRUE(SaveRows(*server_, order_, columns_)) << server_->GetRecordErrors(1);
  EXPECT_EQ(Seen("select title from matter where id = 2"), "Mine too");
}

TEST_P(SaveTest, AnUpdatedRowDeletedElsewhereBecomesANewRow) {
  server_ = Retrieved();
  TDBServer& s = *server_;
  Set(s, "title", 1, "Changed");
  // The party refers to the matter, so it has to be deleted before it.
  Exec("delete from party where id = 21");
  Exec("delete from matter where id = 2");
  EXPECT_FALSE(SaveRows(s, order_, columns_));
  EXPECT_EQ(s.GetRecordErrors(1), "This record has been deleted.");
  EXPECT_EQ(s.LastErrorCode(), qvdbRecordDeleted);
  // The mask looks at these two flags only. Without the stored flag, an undeleted row counts as
  // new and the next save inserts it; with the flag kept, it would try an update that meets no
  // row.
  EXPECT_EQ(s.GetRecordStatus(1) & (rsStored | rsDeleted), rsDeleted);
  // Undeleted and saved again, it is inserted anew with every value it had.
  s.UndeleteRecord(1);
  EXPECT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(1);
  EXPECT_EQ(Seen("select title from matter where id = 2"), "Changed");
  // The title is the edit that failed, but the fee and the party name were never changed. They
  // arrive because the insert writes unmodified values too.
  EXPECT_EQ(Seen("select fee from matter where id = 2"), "200");
  EXPECT_EQ(Seen("select name from party where id = 21"), "Brook");
}

// A new row that leaves its key to the database (SQLite's rowid, a Firebird trigger) learns the
// key the insert gave it, so that a later change and a delete meet that row.
TEST_P(SaveTest, ANewRowLearnsTheKeyTheDatabaseGaveItAndIsChangedAndDeletedByIt) {
  // Only matter is in the update order, so the appended row needs no party and no party key.
  order_ = {{"m", 1, "data", "matter"}};
  if (!OnSqlite()) {
    Exec("create sequence matter_keys");
    // The trigger fills the key only when the insert leaves it null. The added 100 keeps the
    // generated keys clear of ids 1 and 2, which are already stored.
    Exec(
        "create trigger matter_key for matter before insert position 0 as begin if (NEW.id is null) then "
        "NEW.id = next value for matter_keys + 100; end");
  }
  server_ = Retrieved();
  TDBServer& s = *server_;
  s.AppendRecord();
  Set(s, "title", 2, "Merger");
  ASSERT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(2);
  const std::string key = Seen("select id from matter where title = 'Merger'");
  ASSERT_NE(key, "<none>");
  // The row is looked up by its title, so the test does not depend on where the save leaves it.
  // The start value of -1 makes the assertion below stop the test before a negative index is used.
  int row = -1;
  for (int r = 0; r < s.GetRecordCount(); ++r)
    if (std::string(s.GetAsPChar(s.ColumnIndex("title"), r)) == "Merger") row = r;
  ASSERT_GE(row, 0);
  EXPECT_EQ(std::string(s.GetAsPChar(s.ColumnIndex("id"), row)), key) << "the row holds the database's key";

  // The update and the delete below find their row by the id cell that was just read back. Had it
  // stayed null, both would fail for want of a key.
  Set(s, "title", row, "Merger II");
  ASSERT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(row);
  EXPECT_EQ(Seen("select title from matter where id = " + key), "Merger II");
  s.DeleteRecord(row);
  ASSERT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(row);
  EXPECT_EQ(Seen("select count(*) from matter where id = " + key), "0");
}

// A stored row whose key the program does not have is neither changed nor deleted: the
// statement would meet no row, and the save says so instead of looking done.
TEST_P(SaveTest, AChangeOrDeleteOfARowWithoutItsKeyFails) {
  order_ = {{"m", 1, "data", "matter"}};
  struct TCase {
    const char* name;
    bool remove;
    const char* error;
  } cases[] = {
      {"change", false, "Could not update this record.\r\nThe record's key is not known."},
      {"delete", true, "Could not delete this record.\r\nThe record's key is not known."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The query returns a real stored row with its title and version, but with null in place of
    // the id. The row is thus complete except for the value that the update or delete needs to
    // find it.
    server_ = Retrieved(
        "select cast(null as integer) id, m.title, m.notes, m.fee, m.row_version from matter m where m.id = 1");
    TDBServer& s = *server_;
    if (c.remove)
      s.DeleteRecord(0);
    else
      Set(s, "title", 0, "Changed");
    EXPECT_FALSE(SaveRows(s, order_, columns_));
    EXPECT_EQ(s.GetRecordErrors(0), c.error);
    EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate");
  }
}

TEST_P(SaveTest, ADeleteOfARowAlreadyDeletedElsewhereCountsAsDone) {
  order_ = {{"m", 1, "data", "matter"}};
  for (bool expert : {false, true}) {
    SCOPED_TRACE(expert ? "expert mode" : "normal mode");
    // Each round starts from the same two matters. The parties go first because they refer to
    // them.
    Exec("delete from party");
    Exec("delete from matter");
    Exec("insert into matter (id, title) values (1, 'Estate')");
    Exec("insert into matter (id, title) values (2, 'Lease')");
    server_ = Retrieved();
    // The mode changes what is reported, not the outcome: both rounds save, but expert mode leaves
    // a text on the row and qvdbRecordDeleted as the last code.
    options_.expert_mode = expert;
    server_->DeleteRecord(0);
    Exec("delete from matter where id = 1");
    // The text is the deleted row's while it is still there; the refresh then removes the row.
    std::string text_of_deleted_row = "<not seen>";
    // The callback writes to a local variable of this round, so this server must not save again
    // once the round is over. The next round replaces the server before it saves.
    server_->SetOnSaveProgress([&](int phase, int number) {
      if (phase == 2 && number == 1) text_of_deleted_row = server_->GetRecordErrors(0);
    });
    EXPECT_TRUE(SaveRows(*server_, order_, columns_));
    EXPECT_EQ(text_of_deleted_row, expert ? "This record has already been deleted." : "");
    // In expert mode the code is set although the save returned true, so a caller must take
    // success from the return value and not from LastErrorCode.
    EXPECT_EQ(server_->LastErrorCode(), expert ? qvdbRecordDeleted : qvdbNoError);
    // Row 0 has left and the second matter took its index. An error text kept by index alone would
    // now appear on the wrong row.
    ASSERT_EQ(server_->GetRecordCount(), 1);
    EXPECT_EQ(server_->GetRecordErrors(0), "") << "the removed row's text must not show on the row after it";
  }
  // A row whose version changed meanwhile is not deleted.
  Exec("insert into matter (id, title) values (1, 'Estate')");
  server_ = Retrieved();
  server_->DeleteRecord(0);
  Exec("update matter set title = 'Theirs' where id = 1");
  // Here the row still exists with another version, which is a conflict. Only a row that is gone
  // altogether lets the delete count as done.
  EXPECT_FALSE(SaveRows(*server_, order_, columns_));
  EXPECT_EQ(server_->GetRecordErrors(0), "Someone else has modified this record.");
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Theirs");
}

TEST_P(SaveTest, AFailedRowKeepsItsErrorAndNothingOfTheSaveIsWritten) {
  server_ = Retrieved();
  TDBServer& s = *server_;
  // This good change comes before the failing row, so the check that matter 1 still has its old
  // title proves that the rollback reaches back to the first row.
  Set(s, "title", 0, "Saved first");
  s.AppendRecord();
  Set(s, "id", 2, "3");
  Set(s, "title", 2, "New");
  Set(s, "party_id", 2, "11");  // the key of Ames: the child insert fails
  Set(s, "party_name", 2, "Dup");
  // For row 2 the matter with id 3 is inserted first; then the party insert fails, because key 11
  // is taken. The parent was already written when the failure came.
  EXPECT_FALSE(SaveRows(s, order_, columns_));
  EXPECT_THAT(s.GetRecordErrors(2), HasSubstr("Could not insert this record.\r\n"));
  EXPECT_EQ(s.LastErrorCode(), qvdbInsertProblem);
  EXPECT_EQ(Seen("select count(*) from matter where id = 3"), "0") << "the parent row went with the rollback";
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate");
  EXPECT_TRUE(s.IsDirty());
  // Corrected, the whole save goes through from the first row.
  Set(s, "party_id", 2, "31");
  EXPECT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(2);
  EXPECT_EQ(s.GetRecordErrors(2), "");
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Saved first");
  EXPECT_EQ(Seen("select name from party where id = 31"), "Dup");
}

TEST_P(SaveTest, AChangedPrimaryKeyIsRefusedWithItsTwoMessages) {
  order_ = {{"m", 1, "data", "matter"}};
  server_ = Retrieved();
  TDBServer& s = *server_;
  Set(s, "id", 0, "9");
  // The save returns true although the key change was refused: this is an error on the row, not a
  // failure of the save. Callers have to look at the row's text or at IsDirty to notice it.
  EXPECT_TRUE(SaveRows(s, order_, columns_));
  EXPECT_EQ(s.GetRecordErrors(0), "The primary key field cannot be modified.");
  // The user's text on the row is short, while the report for the session names the column and its
  // component. Column builds that name from the source column and gives it key 7, hence
  // idColumn(7).
  EXPECT_THAT(session_.TakeReports(),
              ::testing::Contains("TDBServer.MakeChange: The primary key field (id) cannot be modified. (id, "
                                  "idColumn(7))"));
  EXPECT_EQ(Seen("select count(*) from matter where id = 9"), "0");
  EXPECT_TRUE(s.IsDirty()) << "the key the user typed is not thrown away";
}

TEST_P(SaveTest, ErrorTextsStayWithTheirRowsWhenDeletedRowsLeave) {
  order_ = {{"m", 1, "data", "matter"}};
  // Only matter is in the update order, so the save would not remove this party itself, and its
  // reference would stop the delete of matter 1.
  Exec("delete from party where id = 11");
  server_ = Retrieved();
  TDBServer& s = *server_;
  s.DeleteRecord(0);
  // Row 1 gets an error that does not fail the save, in the same save in which row 0 is deleted.
  // When row 0 leaves, the text and the error flag must move with their row from index 1 to 0.
  Set(s, "id", 1, "9");
  EXPECT_TRUE(SaveRows(s, order_, columns_));
  ASSERT_EQ(s.GetRecordCount(), 1) << "the deleted row left the server";
  EXPECT_STREQ(s.GetAsPChar(s.ColumnIndex("title"), 0), "Lease");
  EXPECT_EQ(s.GetRecordErrors(0), "The primary key field cannot be modified.");
  EXPECT_TRUE(s.GetRecordStatus(0) & rsError);
}

TEST_P(SaveTest, ARowVersionThatCannotBeReadBackLeavesTheSaveDone) {
  order_ = {{"m", 1, "data", "matter"}};
  // The version column is read from row_version but its target is gone_version, which the table
  // does not have. The flags after the names mean not a key, but a version.
  columns_.clear();
  for (TUpdateColumn column :
       {testing_support::Column("m", "id", "id", true), testing_support::Column("m", "title", "title"),
        testing_support::Column("m", "row_version", "gone_version", false, true)})
    AddUpdateColumn(columns_, column);
  server_ = Retrieved();
  TDBServer& s = *server_;
  s.AppendRecord();
  Set(s, "id", 2, "3");
  Set(s, "title", 2, "New");
  // The insert commits; reading its version back then fails on the column that is not there.
  EXPECT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(2);
  EXPECT_EQ(Seen("select title from matter where id = 3"), "New");
  EXPECT_THAT(session_.TakeReports(), ::testing::Contains(HasSubstr("could not be read back")));
  // The row must count as stored even without its version. If it stayed new, the second save below
  // would insert id 3 again.
  EXPECT_EQ(s.GetRecordStatus(2), rsStored) << "a committed row is saved";
  EXPECT_FALSE(s.IsDirty());
  EXPECT_TRUE(s.NeedsRefresh()) << "its version is not known";
  // A second save has nothing to write: the insert is not repeated.
  EXPECT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(2);
  EXPECT_EQ(Seen("select count(*) from matter where id = 3"), "1");
}

TEST_P(SaveTest, TheRowsWhoseVersionsCouldNotBeReadBackAreListedForReReading) {
  order_ = {{"m", 1, "data", "matter"}};
  columns_.clear();
  for (TUpdateColumn column :
       {testing_support::Column("m", "id", "id", true), testing_support::Column("m", "title", "title"),
        testing_support::Column("m", "row_version", "gone_version", false, true)})
    AddUpdateColumn(columns_, column);
  server_ = Retrieved();
  TDBServer& s = *server_;
  s.AppendRecord();
  Set(s, "id", 2, "3");
  Set(s, "title", 2, "New");
  EXPECT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(2);
  session_.TakeReports();
  // The list holds row indexes, so the one row whose version is missing appears as 2. It stays
  // until ClearRereadRows is called or another save begins.
  EXPECT_EQ(s.RereadRows(), std::vector<int>{2});
  s.ClearRereadRows();
  EXPECT_TRUE(s.RereadRows().empty());
  // The next save starts a list of its own.
  Set(s, "title", 1, "Changed");
  // Without a version column this save has no version to read back, so it has no reason to put a
  // row on the list.
  columns_.clear();
  for (TUpdateColumn column :
       {testing_support::Column("m", "id", "id", true), testing_support::Column("m", "title", "title")})
    AddUpdateColumn(columns_, column);
  EXPECT_TRUE(SaveRows(s, order_, columns_)) << s.GetRecordErrors(1);
  EXPECT_TRUE(s.RereadRows().empty());
}

TEST_P(SaveTest, AReadAgainThatFailsAfterTheCommitLeavesTheSaveDone) {
  order_ = {{"m", 1, "data", "matter"}};
  columns_.clear();
  for (TUpdateColumn column :
       {testing_support::Column("m", "id", "id", true), testing_support::Column("m", "title", "title"),
        testing_support::Column("m", "row_version", "row_version", false, true)})
    AddUpdateColumn(columns_, column);
  server_ = Retrieved();
  TDBServer& s = *server_;
  s.AppendRecord();
  Set(s, "id", 2, "3");
  Set(s, "title", 2, "New");
  Set(s, "title", 0, "Changed");
  // The rows are written by the update order; only the new read after the commit fails.
  s.SQL().SetText("select id, title from no_such_table");
  EXPECT_TRUE(SaveRows(s, order_, columns_, true)) << s.GetRecordErrors(2);
  EXPECT_EQ(Seen("select title from matter where id = 3"), "New");
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Changed");
  EXPECT_THAT(session_.TakeReports(), ::testing::Contains(HasSubstr("saved but could not be read again")));
  // The rows turn clean because of the commit and not because of the new read. Otherwise a failed
  // read would leave the new row waiting to be inserted a second time.
  EXPECT_FALSE(s.IsDirty()) << "the committed rows are saved";
  EXPECT_TRUE(s.NeedsRefresh());
  // Saving again repeats no insert.
  EXPECT_TRUE(SaveRows(s, order_, columns_, true));
  EXPECT_EQ(Seen("select count(*) from matter where id = 3"), "1");
}

TEST_P(SaveTest, AChangedValueOfATypeWithNoSQLTextFailsTheSave) {
  if (!OnSqlite()) GTEST_SKIP() << "only SQLite's declared type names give these column types";
  // SQLite accepts these type names and keeps them as declared, which is how the columns come to
  // have the two data types checked below.
  Exec("create table brief (id integer not null primary key, caption widestring, body fmtmemo)");
  Exec("insert into brief (id, caption, body) values (1, 'Caption', 'Body')");
  order_ = {{"b", 1, "data", "brief"}};
  columns_.clear();
  for (TUpdateColumn column :
       {testing_support::Column("b", "id", "id", true), testing_support::Column("b", "caption", "caption"),
        testing_support::Column("b", "body", "body")})
    AddUpdateColumn(columns_, column);
  for (const char* name : {"caption", "body"}) {
    SCOPED_TRACE(name);
    server_ = Retrieved("select id, caption, body from brief");
    TDBServer& s = *server_;
    session_.TakeReports();
    const int column = s.ColumnIndex(name);
    ASSERT_THAT(s.ColumnDataType(column), ::testing::AnyOf(ftWideString, ftFmtMemo));
    // Only the modified flag is set and the value stays the same. That is enough to make the save
    // want the column, and it must then fail rather than write the row without it.
    s.SetCellModified(column, 0, true);
    EXPECT_FALSE(SaveRows(s, order_, columns_)) << "a changed value must not be left out of the save";
    EXPECT_THAT(s.GetRecordErrors(0), HasSubstr(std::string("The value of column ") + name + " cannot be saved"));
    EXPECT_EQ(s.LastErrorCode(), qvdbUpdateProblem);
    EXPECT_TRUE(s.IsDirty());
    // The same server, still dirty from the failed save, is put through the other way of saving.
    // Both must refuse and neither may leave a transaction open.
    EXPECT_FALSE(s.Commit({"id"}, true)) << "nor out of the single-table commit";
    EXPECT_THAT(s.LastError(), HasSubstr("cannot be saved"));
    EXPECT_TRUE(s.IsDirty());
    EXPECT_FALSE(database_->InTransaction());
  }
  EXPECT_EQ(Seen("select caption from brief where id = 1"), "Caption");
  EXPECT_EQ(Seen("select body from brief where id = 1"), "Body");
}

TEST_P(SaveTest, TheGridCanCancelTheSaveAndAServerWithoutAGridCannotFinish) {
  server_ = Retrieved();
  Set(*server_, "title", 0, "Cancelled");
  // The grid double returns this value from DuringTransaction. True stops the save, while the
  // empty Variant set afterwards lets it go on.
  grid_.cancel = Variant(true);
  EXPECT_FALSE(SaveRows(*server_, order_, columns_));
  grid_.cancel = Variant();
  // The double now throws instead of answering. The exception must not leave the save, which has
  // to turn it into a plain false so that SaveRows can roll back.
  grid_.raise = true;
  EXPECT_FALSE(SaveRows(*server_, order_, columns_));
  grid_.raise = false;
  server_->SetGridManager(nullptr);
  EXPECT_FALSE(SaveRows(*server_, order_, columns_));
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate");
  EXPECT_FALSE(database_->InTransaction());
  server_->SetGridManager(&grid_);
  // After three failed saves the change is still in the server, so giving the grid back is enough
  // to save it without typing it again.
  EXPECT_TRUE(SaveRows(*server_, order_, columns_));
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Cancelled");
}

TEST_P(SaveTest, ASaveThatCannotBeginLeavesTheCallersTransactionAlone) {
  server_ = Retrieved();
  Set(*server_, "title", 0, "Mine");
  // Somebody else's work in an open transaction of the same connection.
  ASSERT_TRUE(database_->BeginTransaction(Variant(false)));
  database_->Execute("insert into matter (id, title) values (5, 'Outer')");
  // BeginCommit fails here, and SaveRows calls RollbackCommit even then. RollbackCommit must
  // therefore know whether this save began the transaction, or it would throw away matter 5.
  EXPECT_FALSE(SaveRows(*server_, order_, columns_));
  EXPECT_TRUE(database_->InTransaction()) << "the failed save must not end a transaction it did not begin";
  ASSERT_TRUE(database_->CommitTransaction(Variant(false)));
  EXPECT_EQ(Seen("select title from matter where id = 5"), "Outer");
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate");
  EXPECT_TRUE(server_->IsDirty());
  // The outer transaction has ended, so the same server can begin its own and save the change it
  // kept.
  EXPECT_TRUE(SaveRows(*server_, order_, columns_)) << server_->GetRecordErrors(0);
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Mine");
}

TEST_P(SaveTest, MisconfiguredColumnsAreReported) {
  server_ = Retrieved();
  // The server has no column of this name. The save skips it, writes the others and reports the
  // column as table.column.
  columns_.push_back(testing_support::Column("m", "gone", "gone"));
  Set(*server_, "title", 0, "Reported");
  EXPECT_TRUE(SaveRows(*server_, order_, columns_));
  EXPECT_THAT(session_.TakeReports(),
              ::testing::Contains("TDBServer.MakeChange: The following table.column were not found during "
                                  "Update/Insert: m.gone"));
  // Twice in the same save is refused.
  ASSERT_TRUE(server_->BeginCommit(order_, columns_));
  EXPECT_FALSE(server_->BeginCommit(order_, columns_));
  EXPECT_THAT(session_.TakeReports(), ::testing::Contains(HasSubstr("they are already built")));
  // The test called BeginCommit itself, without SaveRows, so it also has to end the commit that
  // was begun. The refused second call must not have spoilt the first one.
  EXPECT_TRUE(server_->RollbackCommit());
}

TEST_P(SaveTest, AProcessKilledBetweenTwoStatementsLeavesTheDatabaseAsBefore) {
  database_.reset();  // the child is the only writer
  const pid_t child =
      testing_support::StartChildTest("SaveChild.IsKilledInTheMiddleOfASave",
                                      {{"QV_CHILD_DRIVER", Backend().driver}, {"QV_CHILD_PARAMS", backend_params_}});
  const int status = testing_support::WaitForChild(child);
  // Only death by SIGKILL counts. A child that was skipped or ran to its end exits normally, and
  // the checks below would then prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed mid-save: " << status;
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate");
  EXPECT_EQ(Seen("select title from matter where id = 2"), "Lease");
  // Nothing of the dead save holds the rows: the same change saves now.
  database_ = Connect("data", session_.connection);
  // The connection keeps a plain pointer to the database, so it has to be set again whenever
  // database_ is replaced.
  session_.connection.active = database_.get();
  server_ = Retrieved();
  Set(*server_, "title", 0, "After");
  EXPECT_TRUE(SaveRows(*server_, order_, columns_)) << server_->GetRecordErrors(0);
  EXPECT_EQ(Seen("select title from matter where id = 1"), "After");
}

// The child of AProcessKilledBetweenTwoStatementsLeavesTheDatabaseAsBefore: changes both
// matters and is killed after the first row's statements, before the second row's.
TEST(SaveChild, IsKilledInTheMiddleOfASave) {
  // In an ordinary run the setting is empty and the test skips itself. Only the parent test
  // supplies it.
  const std::string driver = testing_support::ChildSetting("QV_CHILD_DRIVER");
  if (driver.empty()) GTEST_SKIP() << "runs only as the child of AProcessKilledBetweenTwoStatements...";
  testing_support::TTestServerSession session;
  auto database = std::make_unique<TQvDatabase>(nullptr, &session.connection.bde, &session.connection);
  database->SetDatabaseName("data");
  database->SetDriverName(driver);
  TStringList params;
  params.SetText(testing_support::ChildSetting("QV_CHILD_PARAMS"));
  // The child has to open the database its parent filled, so the parameter that would create one
  // is left out and all the others are passed on.
  for (int i = 0; i < params.Count(); ++i)
    if (params.Names(i) != "CREATE DATABASE") database->Params().Add(params.Strings(i));
  database->Open();
  session.connection.active = database.get();
  const std::string sql = "select id, title, row_version from matter order by id";
  std::unique_ptr<TDBServer> server = NewBrowseServer(&session, "data", "");
  server->SetModeOverride(smBrowse);
  ComPtr<IQvQuery> query = NewQuery(session.connection, "data");
  query->GetSQL().SetText(sql);
  query->Open();
  server->SetFieldDefs(query->GetFieldDefs());
  server->Open();
  // The rows are loaded by hand: append a record, copy every field into it, then mark it stored.
  // Without that last step the save would take the row for a new one and insert it instead of
  // updating it.
  for (int row = 0; !query->GetEOF(); ++row, query->Next()) {
    server->AppendRecord();
    for (int column = 0; column < server->ColumnCount(); ++column)
      server->RetrieveColumnData(&query->GetField(column), column, false, row);
    server->SetRecordStatus(row, rsStored);
  }
  query->Close();
  // The arguments are column, row and value. Column 1 is the title, by the order of the names in
  // the query.
  server->SetAsPChar(1, 0, "Lost");
  server->SetAsPChar(1, 1, "Lost too");
  testing_support::TTestCommitGrid grid;
  server->SetGridManager(&grid);
  server->SetOnSaveProgress([](int phase, int row) {
    // SIGKILL cannot be caught, so no destructor and no rollback runs in this process. Whatever
    // the first row wrote can only be discarded by the database itself.
    if (phase == 1 && row == 1) ::kill(::getpid(), SIGKILL);
  });
  TUpdateOrder order = {{"m", 1, "data", "matter"}};
  TUpdateColumns columns;
  AddUpdateColumn(columns, testing_support::Column("m", "id", "id", true));
  AddUpdateColumn(columns, testing_support::Column("m", "title", "title"));
  AddUpdateColumn(columns, testing_support::Column("m", "row_version", "row_version", false, true));
  SaveRows(*server, order, columns);
  ADD_FAILURE() << "the save went on after the kill";
}

// --- The single-table commit.

// The dialect server of the backend, counting the batches it sends.
class TBatchCountingServer : public TDialectServer {
public:
  using TDialectServer::TDialectServer;
  // The count goes up as each batch is begun, and the text still comes from the dialect, so
  // counting does not change what is sent.
  std::string BatchBegin() override {
    ++batches;
    return TDialectServer::BatchBegin();
  }
  int batches = 0;
};

class SingleTableCommitTest : public SaveDatabaseTest {
protected:
  std::unique_ptr<TDBServer> Matters(const std::string& sql = "select id, title, notes, fee, row_version from matter") {
    auto server = std::make_unique<TBatchCountingServer>(&session_, OnSqlite() ? dbsStandard : dbsInterbase);
    // The pointer is taken before ownership moves to Retrieved. It is valid only while that server
    // lives, so it must not be used after server_ is replaced, except through a new call of
    // Matters.
    counting_ = server.get();
    return Retrieved(sql, std::move(server));
  }
  TBatchCountingServer* counting_ = nullptr;
};

TEST_P(SingleTableCommitTest, ChangedRowsAreWrittenByTheirKeyAndVersion) {
  // Commit writes a single table and does not touch the parties, so a party left here would block
  // the delete of matter 2.
  Exec("delete from party");
  server_ = Matters();
  TDBServer& s = *server_;
  Set(s, "title", 0, "Estate of Ames");
  Set(s, "notes", 0, "x\r\ny");
  s.DeleteRecord(1);
  s.AppendRecord();
  Set(s, "id", 2, "5");
  Set(s, "title", 2, "Fresh");
  // The version column is given as a pair, "True" and its name, and the key column follows on its
  // own.
  ASSERT_TRUE(s.Commit({"True", "row_version", "id"}, true)) << s.LastError() << s.GetRecordErrors(0);
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate of Ames");
  EXPECT_EQ(Seen("select notes from matter where id = 1"), "x\ny");
  EXPECT_EQ(Seen("select count(*) from matter where id = 2"), "0");
  EXPECT_EQ(Seen("select title from matter where id = 5"), "Fresh");
  EXPECT_EQ(s.GetRecordStatus(0), rsStored);
  // Unlike the save through SaveRows, this commit does not remove deleted rows from the server, so
  // the new row is still at index 2.
  EXPECT_EQ(s.GetRecordStatus(1) & rsDeleted, rsDeleted) << "a deleted row stays marked deleted";
  EXPECT_EQ(s.GetRecordStatus(2), rsStored);
}

TEST_P(SingleTableCommitTest, ManyRowsGoInSeveralBatchesOfOneTransaction) {
  Exec("delete from party");
  Exec("delete from matter");
  server_ = Matters();
  TDBServer& s = *server_;
  const std::string padding(60, 'x');
  for (int row = 0; row < 300; ++row) {
    s.AppendRecord();
    Set(s, "id", row, std::to_string(row + 1).c_str());
    Set(s, "title", row, padding.substr(0, 30).c_str());
  }
  ASSERT_TRUE(s.Commit({"id"}, true)) << s.LastError();
  EXPECT_EQ(Seen("select count(*) from matter"), "300");
  // Three batches take more than 20,000 characters, which is about 67 for each of the 300 inserts.
  // The title alone gives 30 of them, so shorter titles could bring the count below three.
  EXPECT_GE(counting_->batches, 3) << "a batch is sent whenever its text passes 10,000 characters";

  // A failure in the last batch leaves the database as it was.
  for (int row = 0; row < 300; ++row) Set(s, "title", row, "changed");
  s.AppendRecord();
  Set(s, "id", 300, "1");  // the key of row 0: the last insert fails
  EXPECT_FALSE(s.Commit({"id"}, true));
  EXPECT_EQ(Seen("select count(*) from matter where title = 'changed'"), "0");
  EXPECT_EQ(Seen("select count(*) from matter"), "300");
  EXPECT_TRUE(s.GetRecordStatus(0) & rsModified) << "the rows stay dirty";
  EXPECT_FALSE(database_->InTransaction());
}

TEST_P(SingleTableCommitTest, ACommitInsideAnOpenTransactionLeavesItToTheCaller) {
  server_ = Matters();
  Set(*server_, "title", 0, "Inside");
  ASSERT_TRUE(database_->BeginTransaction(Variant(true)));
  // Commit returns true without ending the transaction it found open. The change is final only
  // when the caller commits, and the rollback below takes it back.
  ASSERT_TRUE(server_->Commit({"id"}, true));
  EXPECT_TRUE(database_->InTransaction());
  ASSERT_TRUE(database_->RollbackTransaction(Variant(true)));
  EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate");
}

TEST_P(SingleTableCommitTest, AChangedOrDeletedRowThatMeetsNoRowFailsTheCommit) {
  struct Case {
    const char* name;
    bool versioned;
    bool delete_row;
    const char* elsewhere;  // what another user did to the second matter meanwhile
    bool saved;
  };
  // A version in the arguments makes any change made elsewhere a conflict; without it the key
  // alone decides, so the last case overwrites the other user's title. A row that is gone fails an
  // update but satisfies a delete.
  const Case cases[] = {
      {"update of a row changed elsewhere", true, false, "update matter set title = 'Theirs' where id = 2", false},
      {"delete of a row changed elsewhere", true, true, "update matter set title = 'Theirs' where id = 2", false},
      {"update of a row deleted elsewhere", false, false, "delete from matter where id = 2", false},
      {"delete of a row deleted elsewhere", true, true, "delete from matter where id = 2", true},
      {"unversioned update of a row changed elsewhere", false, false, "update matter set title = 'Theirs' where id = 2",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from party");
    Exec("delete from matter");
    Exec("insert into matter (id, title) values (1, 'Estate')");
    Exec("insert into matter (id, title) values (2, 'Lease')");
    // Rows written again may come back in another order without one.
    server_ = Matters("select id, title, notes, fee, row_version from matter order by id");
    TDBServer& s = *server_;
    // The checks below tie row 0 to matter 1 and row 1 to matter 2, so the test stops if the read
    // order is different.
    ASSERT_EQ(s.GetAsInteger(s.ColumnIndex("id"), 0), 1);
    Set(s, "title", 0, "Mine");
    if (c.delete_row)
      s.DeleteRecord(1);
    else
      Set(s, "title", 1, "Mine too");
    Exec(c.elsewhere);
    const std::vector<std::string> args =
        c.versioned ? std::vector<std::string>{"True", "row_version", "id"} : std::vector<std::string>{"id"};
    EXPECT_EQ(s.Commit(args, true), c.saved) << s.LastError();
    EXPECT_FALSE(database_->InTransaction());
    if (c.saved) {
      EXPECT_EQ(Seen("select title from matter where id = 1"), "Mine");
      EXPECT_EQ(s.GetRecordStatus(0), rsStored);
      continue;
    }
    // This commit gives the same text for a row changed and a row deleted elsewhere, while the
    // save through SaveRows has a separate text for a deleted row.
    EXPECT_EQ(s.GetRecordErrors(1), "Someone else has modified this record.");
    EXPECT_EQ(s.LastError(), "Someone else has modified this record.");
    EXPECT_EQ(s.LastErrorCode(), qvdbSomeoneElseUpdatedRecord);
    EXPECT_EQ(Seen("select title from matter where id = 1"), "Estate") << "the first row's change was rolled back";
    EXPECT_TRUE(s.GetRecordStatus(0) & rsModified) << "the rows stay to be saved again";
    EXPECT_TRUE(s.GetRecordStatus(1) & (c.delete_row ? rsDeleted : rsModified));
  }
}

TEST_P(SingleTableCommitTest, AStatementThatWouldChangeMoreThanOneRecordSavesNothing) {
  // Two records share the key the caller names: a key not unique in the table, or stale.
  Exec("create table ledger (code integer, title varchar(40))");
  Exec("insert into ledger (code, title) values (2, 'Two')");
  Exec("insert into ledger (code, title) values (1, 'One')");
  Exec("insert into ledger (code, title) values (1, 'One again')");
  struct Case {
    const char* name;
    bool delete_row;
    bool callers_transaction;
  };
  const Case cases[] = {
      {"update", false, false},
      {"delete", true, false},
      {"update in the caller's transaction", false, true},
      {"delete in the caller's transaction", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Code descending puts Two at row 0, then One at row 1 and One again at row 2. The statement
    // for row 1 looks for code 1 and meets two records, while the one for row 0 meets exactly one.
    server_ = Retrieved("select code, title from ledger order by code desc, title");
    TDBServer& s = *server_;
    Set(s, "title", 0, "Second");  // a good change before the bad one
    if (c.delete_row)
      s.DeleteRecord(1);
    else
      Set(s, "title", 1, "Changed");
    if (c.callers_transaction) {
      ASSERT_TRUE(database_->BeginTransaction(Variant(true)));
    }
    EXPECT_FALSE(s.Commit({"code"}, true));
    EXPECT_EQ(s.GetRecordErrors(1), "More than one record would have been changed; nothing was saved.");
    EXPECT_EQ(s.LastError(), "More than one record would have been changed; nothing was saved.");
    EXPECT_EQ(s.LastErrorCode(), c.delete_row ? qvdbDeleteProblem : qvdbUpdateProblem);
    EXPECT_EQ(database_->InTransaction(), c.callers_transaction) << "only the commit's own transaction ends";
    // The failed commit left this transaction open, so the test ends it before looking at the
    // table and before the next round begins.
    if (c.callers_transaction) {
      ASSERT_TRUE(database_->RollbackTransaction(Variant(true)));
    }
    // Both records with code 1 must still be there under their old titles: the pattern matches One
    // and One again but not Changed.
    EXPECT_EQ(Seen("select count(*) from ledger where code = 1 and title like 'One%'"), "2");
    EXPECT_EQ(Seen("select title from ledger where code = 2"), "Two");
    EXPECT_TRUE(s.GetRecordStatus(0) & rsModified) << "the rows stay to be saved again";
    EXPECT_TRUE(s.GetRecordStatus(1) & (c.delete_row ? rsDeleted : rsModified));
  }
}

TEST_P(SingleTableCommitTest, ACommitTheDatabaseRefusesIsNoSuccess) {
  if (!OnSqlite()) GTEST_SKIP() << "needs a constraint checked only at the commit (SQLite's deferred keys)";
  Exec(
      "create table note (id integer not null primary key, matter_id integer references matter (id) "
      "deferrable initially deferred)");
  server_ = Retrieved("select id, matter_id from note");
  server_->AppendRecord();
  Set(*server_, "id", 0, "1");
  Set(*server_, "matter_id", 0, "99");  // no such matter: the commit fails
  // The insert itself succeeds, since the deferred key is checked only when the transaction
  // commits. The result of that last step has to decide what Commit returns and whether the row
  // turns clean.
  EXPECT_FALSE(server_->Commit({"id"}, true));
  EXPECT_TRUE(server_->GetRecordStatus(0) & rsModified) << "the row stays to be saved again";
  EXPECT_EQ(Seen("select count(*) from note"), "0");
  // Matter 1 exists, so the same row, still waiting as new, can now be inserted.
  Set(*server_, "matter_id", 0, "1");
  EXPECT_TRUE(server_->Commit({"id"}, true)) << server_->LastError();
  EXPECT_EQ(Seen("select matter_id from note where id = 1"), "1");
}

TEST_P(SingleTableCommitTest, BadArgumentsAndStatementsAreReported) {
  server_ = Matters();
  Set(*server_, "title", 0, "x");
  EXPECT_FALSE(server_->Commit({}, true));
  EXPECT_FALSE(server_->Commit({"True", "row_version"}, true)) << "pairs without a key column";
  EXPECT_THAT(session_.TakeReports(), ::testing::Each("TDBServer.Commit: wrong number of arguments to Commit"));
  // Commit takes the table to write from the server's own query, and this one names none.
  server_->SQL().SetText("select 1");
  EXPECT_FALSE(server_->Commit({"id"}, true));
  EXPECT_THAT(session_.TakeReports(), ::testing::Contains("TDBServer.Commit: Could not find table in sql statement"));
  EXPECT_TRUE(server_->IsDirty());
}

// Every test of the suite runs once for each backend, so its expectations must hold on both. What
// only one of them can do is skipped or set up separately by asking OnSqlite.
INSTANTIATE_TEST_SUITE_P(Backends, SaveTest, ::testing::ValuesIn(testing_support::SqliteAndFirebird()),
                         testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, SingleTableCommitTest, ::testing::ValuesIn(testing_support::SqliteAndFirebird()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv
