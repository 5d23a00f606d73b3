/*
 * Checks the server's bookkeeping around its cells: statuses and permissions, counted opening and
 * closing, rows and columns, listeners, and the script text written by a dump of the query rows. A
 * test builds a server on a session double, changes it through the server's calls and reads back
 * its state, the listener calls or the session's reports. Reports collect in the session until
 * they are taken, so they are taken before the next ones are provoked. Query rows and browse rows
 * are kept apart, and the mode, together with ShowBrowseRows, decides which of them the calls work
 * on.
 */
#include "database/data_server/db_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/database/data_server/server_doubles.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::MakeServer;
using testing_support::TTestServer;
using testing_support::TTestServerSession;

const std::vector<testing_support::TColumn> kColumns = {{"name", ftString, 20}, {"amount", ftInteger}};

TEST(DBServerStatus, AStoredDeletedRecordIsToBeDeletedWhateverItsCells) {
  TTestServerSession session;
  auto server = MakeServer(&session, kColumns, 2);
  server->SetAsPChar(0, 0, "changed");
  server->SetRecordStatus(0, rsStored);
  // Setting the stored mark does not erase the modification made by the cell write; both are
  // reported.
  EXPECT_EQ(server->GetRecordStatus(0), rsStored | rsModified);
  server->DeleteRecord(0);
  EXPECT_EQ(server->GetRecordStatus(0), 5);
  EXPECT_EQ(server->GetCellStatus(0, 0), 5);
  EXPECT_TRUE(server->IsDirty());
  // Deletion only covers the modification: it comes back once the record is undeleted.
  server->UndeleteRecord(0);
  EXPECT_EQ(server->GetRecordStatus(0), rsStored | rsModified);
  server->ClearRecordStatus(0);
  EXPECT_FALSE(server->IsDirty());
}

TEST(DBServerStatus, ClearingTheStatusKeepsPermissionsAndMarksBeyondTheSavedOnes) {
  TTestServerSession session;
  session.permissions_mask = 0;  // new rows get level 0
  auto server = MakeServer(&session, kColumns, 1);
  EXPECT_EQ(server->GetPermissions(0), 0);
  server->SetPermissions(0, 7);
  server->SetRecordStatus(0, rsStored | rsMark1 | rsError | rsMark3);
  server->SetAsPChar(1, 0, "12");
  server->SetCellStatus(1, 0, csModified | csExtraMark);
  // csStored was not in the value set above; the cell takes it from its stored record.
  EXPECT_EQ(server->GetCellStatus(1, 0), csStored | csModified | csExtraMark);
  server->ClearRecordStatus(0);
  EXPECT_EQ(server->GetPermissions(0), 7);
  // The stored, error and first mark bits go, the third mark stays. The cell loses its marks
  // altogether, csExtraMark included.
  EXPECT_EQ(server->GetRecordStatus(0), rsMark3);
  EXPECT_EQ(server->GetCellStatus(1, 0), 0);
  // Outside browse mode every record has every right.
  server->SetModeOverride(smQuery);
  EXPECT_EQ(server->GetPermissions(0), 7);
}

// One octal digit of the mask applies: the owner's, else that of a group the user is in, else the
// world's. Its bits are mirrored, so 4, 2 and 1 become 1, 2 and 4. Mask 0751 with a foreign owner
// and group uses the last digit, 1, and gives 4; 0642 through group 21 uses the 4 and gives 1,
// without adding the world's 2. The digits 7 and 5 read the same both ways, and 448 is 0700.
TEST(DBServerStatus, PermissionLevelFollowsOwnerGroupAndWorldBits) {
  TTestServerSession session;  // user 11 in groups 21 and 22
  struct Case {
    int mask, owner, group, level;
  } cases[] = {
      {448, 11, 0, 7},   {448, 0, 21, 0},   {448, 12, 30, 0},  {0755, 11, 21, 7},
      {0750, 12, 22, 5}, {0751, 12, 30, 4}, {0642, 12, 21, 1}, {0642, 0, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PermissionLevel(&session, c.mask, c.owner, c.group), c.level)
        << "mask " << c.mask << " owner " << c.owner << " group " << c.group;
  session.access.push_back({4, 100});  // the administrators' group
  EXPECT_EQ(PermissionLevel(&session, 0, 0, 0), 7);
  // With has_system off, neither the administrators' entry still in the list nor the open mask
  // 0777 gives a right; a null session ends the same way.
  session.has_system = false;
  EXPECT_EQ(PermissionLevel(&session, 0777, 11, 21), 0);
  EXPECT_EQ(PermissionLevel(nullptr, 0777, 11, 21), 0);
}

TEST(DBServerStatus, NewRecordsTakeTheOwnerBitsOfTheUsersMask) {
  TTestServerSession session;
  session.permissions_mask = 0640;  // owner read and update
  // The owner digit 6 is 4 + 2, which mirrors to 1 + 2 = 3 for the row made here.
  auto server = MakeServer(&session, kColumns, 1);
  EXPECT_EQ(server->GetPermissions(0), 3);
  server->AppendRecord();
  EXPECT_EQ(server->GetPermissions(1), 7) << "a record appended in browse mode gets every right";
}

TEST(DBServerLifecycle, OpenAndCloseCountActivations) {
  TTestServerSession session;
  auto server = MakeServer(&session, kColumns, 3);
  EXPECT_EQ(server->before_open, 1);
  server->Open();
  EXPECT_EQ(server->before_open, 1) << "a second holder only counts";
  server->Close();
  EXPECT_TRUE(server->Active());
  EXPECT_EQ(server->GetRecordCount(), 3);
  server->Close();
  EXPECT_FALSE(server->Active());
  EXPECT_EQ(server->ColumnCount(), 0);
  EXPECT_EQ(server->FieldDefs().Count(), 0);
  // A Close too many is ignored and leaves the count at 0, so the next Open is a first activation
  // again.
  server->Close();
  EXPECT_EQ(server->OpenCount(), 0);
  // The server stays usable.
  server->SetFieldDefs(testing_support::MakeDefs(kColumns));
  server->Open();
  EXPECT_EQ(server->before_open, 2);
  EXPECT_EQ(server->GetRecordCount(), 0);
}

TEST(DBServerLifecycle, TheFirstActivationRetrievesInBrowseModeAndPreparesOtherwise) {
  TTestServerSession session;
  TTestServer server(&session);
  std::vector<std::string> steps;
  server.OnRetrieve = [&](TDBServer&) { steps.push_back("retrieve"); };
  server.OnPrepareQuery = [&](TDBServer&) { steps.push_back("prepare"); };
  // A server built directly is not in browse mode, so this Open prepares. The first Open after the
  // change of mode retrieves, and the second one only counts.
  server.Open();
  server.Close();
  server.SetModeOverride(smBrowse);
  server.Open();
  server.Open();
  EXPECT_THAT(steps, ElementsAre("prepare", "retrieve"));
}

TEST(DBServerCells, AccessibleChecksTheServerThenTheRowThenTheColumn) {
  TTestServerSession session;
  TTestServer inactive(&session);
  EXPECT_FALSE(inactive.Accessible(0, 0));
  auto server = MakeServer(&session, kColumns, 2);
  // Two columns and two rows make 0 and 1 the real indices, and -1 is accepted for either. The
  // last case is wrong in both, and the record message shows that the row is checked first.
  struct Case {
    int column, row;
    bool accessible;
    const char* message;
  } cases[] = {
      {0, -1, true, nullptr},
      {-1, 1, true, nullptr},
      {-2, 0, false, "TDBServer.Accessible: Column index is too small."},
      {2, 0, false, "TDBServer.Accessible: Column index is too big."},
      {0, -2, false, "TDBServer.Accessible: Record index is too small."},
      {5, 2, false, "TDBServer.Accessible: Record index is too big."},
  };
  EXPECT_THAT(session.TakeReports(), ElementsAre("TDBServer.Accessible: The database server is inactive."));
  for (const Case& c : cases) {
    EXPECT_EQ(server->Accessible(c.column, c.row), c.accessible) << c.column << ", " << c.row;
    std::vector<std::string> reports = session.TakeReports();
    if (c.message)
      EXPECT_THAT(reports, ElementsAre(c.message));
    else
      EXPECT_THAT(reports, IsEmpty());
  }
}

TEST(DBServerCells, ShrinkingTheRecordCountEmptiesTheRowsGivenUp) {
  TTestServerSession session;
  auto server = MakeServer(&session, kColumns, 3);
  server->SetAsPChar(0, 2, "last");
  server->SetAsPChar(1, 2, "9");
  server->SetRecordCount(2);
  // The row that comes back must be a fresh one: no text, number or modification mark from before
  // the cut may reappear.
  server->SetRecordCount(3);
  EXPECT_TRUE(server->GetIsNull(0, 2));
  EXPECT_TRUE(server->GetIsNull(1, 2));
  EXPECT_STREQ(server->GetAsPChar(0, 2), "");
  EXPECT_EQ(server->GetRecordStatus(2), 0);
}

TEST(DBServerCells, NewColumnDefinitionsDropTheRowsOfTheOldOnes) {
  TTestServerSession session;
  auto server = MakeServer(&session, kColumns, 2);
  server->SetAsPChar(0, 1, "a text");
  // Column 0 turns from text into float. A row that survived would have its text cell read as a
  // number, so the rows go with the old definitions.
  server->SetFieldDefs(testing_support::MakeDefs({{"amount", ftFloat}, {"name", ftString, 20}}));
  EXPECT_EQ(server->GetRecordCount(), 0);
  server->SetRecordCount(2);
  EXPECT_TRUE(server->GetIsNull(0, 1));
  EXPECT_DOUBLE_EQ(server->GetAsFloat(0, 1), 0);
}

TEST(DBServerCells, ChangesCountAndReachTheListeners) {
  TTestServerSession session;
  auto server = MakeServer(&session, kColumns, 2);
  bool count_changed = false;
  server->AddCountChangedVar(&count_changed);
  server->AddCountChangedVar(&count_changed);
  std::vector<std::string> calls;
  auto cell = server->AddCellListener(
      [&](int c, int r) { calls.push_back("cell " + std::to_string(c) + "," + std::to_string(r)); });
  auto record = server->AddRecordListener([&](int r) { calls.push_back("record " + std::to_string(r)); });
  const int before = server->ChangeCount();
  server->SetAsPChar(1, 1, "5");
  server->SetAsPChar(1, 1, "5");  // unchanged: nothing
  server->SetRecordMark1(0, true);
  // The cell listener runs before the record listener. Writing the same value again calls neither,
  // and a record mark calls only the record listener.
  EXPECT_THAT(calls, ElementsAre("cell 1,1", "record 1", "record 0"));
  EXPECT_GT(server->ChangeCount(), before);
  EXPECT_FALSE(count_changed);
  server->AppendRecord();
  EXPECT_TRUE(count_changed);
  server->RemoveCellListener(cell);
  server->RemoveRecordListener(record);
  EXPECT_EQ(cell, 0u);
  EXPECT_EQ(record, 0u);
  calls.clear();
  server->SetAsPChar(1, 0, "6");
  EXPECT_THAT(calls, IsEmpty());
  server->Close();
  count_changed = false;
  server->SetFieldDefs(testing_support::MakeDefs(kColumns));
  server->Open();
  server->SetRecordCount(4);
  EXPECT_FALSE(count_changed) << "the last Close forgets the record-count variables";
}

TEST(DBServerCells, AListenerMayRemoveItselfWhileItRuns) {
  TTestServerSession session;
  auto server = MakeServer(&session, kColumns, 1);
  std::vector<int> calls;
  // Declared ahead of the listener, which captures it by reference and reads it only when called,
  // after the assignment below.
  TDBServer::THandle handle = 0;
  std::string captured(64, 'x');  // a capture the call must not outlive
  handle = server->AddRecordListener([&, captured](int row) {
    server->RemoveRecordListener(handle);
    // captured belongs to the closure and is read after the removal, so the server must keep the
    // closure alive until the call ends. Row 0 plus 64 characters gives 64.
    calls.push_back(row + static_cast<int>(captured.size()));
  });
  server->SetRecordMark2(0, true);
  server->SetRecordMark2(0, false);
  EXPECT_THAT(calls, ElementsAre(64));
  EXPECT_EQ(handle, 0u);
}

TEST(DBServerCells, NullFlagsAndCalculatedColumns) {
  TTestServerSession session;
  TTestServer server(&session);
  server.SetModeOverride(smBrowse);
  // Although added first, the calculated column lands behind the data columns at index 2, with its
  // name in lower case.
  server.AddCalculatedColumn("Total");
  server.SetFieldDefs(testing_support::MakeDefs(kColumns));
  server.Open();
  server.SetRecordCount(1);
  ASSERT_EQ(server.ColumnCount(), 3);
  EXPECT_EQ(server.FieldDefs()[2].Name, "total");
  EXPECT_TRUE(server.IsCalculatedColumn(2));
  EXPECT_FALSE(server.GetIsNull(2, 0)) << "a calculated cell is never null outside query mode";
  EXPECT_TRUE(server.GetNeedsCalculation(2, 0));
  // Column -1 asks about the record as a whole, which still has an uncalculated cell.
  EXPECT_TRUE(server.GetNeedsCalculation(-1, 0));
  server.SetAsPChar(2, 0, "42");
  EXPECT_FALSE(server.GetNeedsCalculation(2, 0));
  EXPECT_STREQ(server.GetAsPChar(2, 0), "42");
  EXPECT_FALSE(server.GetNeedsCalculation(0, 0)) << "data columns never need calculation";
  EXPECT_TRUE(server.GetIsNull(0, 0));
  EXPECT_TRUE(server.GetIsNull(0, 5)) << "beyond the last row reads as null";
  server.SetAsPChar(0, 0, "x");
  server.SetIsNull(0, 0, true);
  EXPECT_TRUE(server.GetIsNull(0, 0));
  EXPECT_TRUE(server.GetCellModified(0, 0));
  EXPECT_THAT(session.messages, ElementsAre(16));
}

TEST(DBServerCells, QueryCriteriaAreValidOnlyWhenEveryCellParsed) {
  TTestServerSession session;
  testing_support::TTestCriterionParser parser;
  auto server = MakeServer(&session, kColumns, 0, smQuery);
  server->SetRecordCount(2);
  server->SetAsPChar(0, 0, "A*");
  EXPECT_TRUE(server->GetQueryCriteriaValid());
  // The setter does not throw for this text; the failure is remembered and makes the criteria as a
  // whole invalid, although the first row parsed.
  server->SetAsPChar(1, 1, "invalid");
  EXPECT_FALSE(server->GetQueryCriteriaValid());
  server->SetModeOverride(smBrowse);
  EXPECT_TRUE(server->GetQueryCriteriaValid());
  EXPECT_THAT(session.TakeReports(), ElementsAre("TDBServer.GetQueryCriteriaValid: Called when mode is not Query"));
}

TEST(DBServerRows, RowErrorsAreNumberedOnlyWhenThereAreSeveral) {
  TTestServerSession session;
  auto server = MakeServer(&session, kColumns, 2);
  server->AddRecordError(1, "Key violation");
  EXPECT_EQ(server->GetRecordErrors(1), "Key violation");
  EXPECT_EQ(server->GetRecordStatus(1) & rsError, rsError);
  server->AddRecordError(0, "Other row");
  // The error of row 0 in between takes no number, so row 1 counts 1, 2, 3. Its first error gets a
  // number only now that others have joined it.
  server->AddRecordError(1, "Value too long");
  server->AddRecordError(1, "Deadlock");
  EXPECT_EQ(server->GetRecordErrors(1), "[1] Key violation\r\n[2] Value too long\r\n[3] Deadlock");
  server->ClearRecordError(1);
  EXPECT_EQ(server->GetRecordErrors(1), "");
  EXPECT_EQ(server->GetRecordStatus(1) & rsError, 0);
  EXPECT_TRUE(server->HasRecordErrors());
  server->ClearRecordErrors();
  EXPECT_FALSE(server->HasRecordErrors());
}

TEST(DBServerRows, RemovingARowMovesTheOthersUpAndRecyclesItsBlock) {
  TTestServerSession session;
  session.permissions_mask = 0700;
  auto server = MakeServer(&session, kColumns, 0);
  server->RemoveBrowseRow(0);
  EXPECT_THAT(session.TakeReports(), ElementsAre("TDBServer.RemoveBrowseRow: RecordCount is 0!"));
  EXPECT_EQ(server->GetRecordCount(), 0);

  server->SetRecordCount(3);
  for (int row = 0; row < 3; ++row) server->SetAsPChar(0, row, ("row " + std::to_string(row)).c_str());
  // The stored mark goes on row 1 and the cell information on row 0, to show that a mark moves up
  // with its row and that the information leaves with the removed one.
  server->SetRecordStatus(1, rsStored);
  server->SetPermissions(0, 1);
  server->GetOrCreateCellInfo(0, 0)->SetQueryKind(bqNull);
  server->RemoveBrowseRow(0);
  ASSERT_EQ(server->GetRecordCount(), 2);
  EXPECT_STREQ(server->GetAsPChar(0, 0), "row 1");
  EXPECT_STREQ(server->GetAsPChar(0, 1), "row 2");
  EXPECT_EQ(server->GetRecordStatus(0) & rsStored, rsStored);
  EXPECT_EQ(server->GetCellInfo(0, 0), nullptr);
  server->AppendRecord();
  EXPECT_TRUE(server->GetIsNull(0, 2)) << "the recycled row comes back empty";
  EXPECT_EQ(server->GetRecordStatus(2), 0);
}

TEST(DBServerRows, CellInformationIsMadeOnDemandPerCellAndRecord) {
  TTestServerSession session;
  auto server = MakeServer(&session, kColumns, 1);
  EXPECT_EQ(server->GetCellInfo(1, 0), nullptr);
  IDrawCellInfo* info = server->GetOrCreateCellInfo(1, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->GetExists());
  EXPECT_FALSE(info->GetQuerySet());
  EXPECT_EQ(info->GetQueryKind(), bqEqual);
  EXPECT_EQ(server->GetOrCreateCellInfo(1, 0), info);
  // Column -1 holds the information of the record itself, apart from its cells. A row past the end
  // gets none, so the creating call can also return null.
  EXPECT_NE(server->GetOrCreateCellInfo(-1, 0), info);
  EXPECT_EQ(server->GetOrCreateCellInfo(0, 5), nullptr);
}

TEST(DBServerColumns, TraitsAndPrefixes) {
  TTestServerSession session;
  auto server = MakeServer(&session, kColumns, 1);
  EXPECT_FALSE(server->GetPercentColumn(1));
  server->SetPercentColumn(1, true);
  server->SetTimeColumn(0, true);
  EXPECT_TRUE(server->GetPercentColumn(1));
  EXPECT_FALSE(server->GetCurrencyColumn(1));
  server->SetPercentColumn(1, false);
  EXPECT_FALSE(server->GetPercentColumn(1));
  EXPECT_TRUE(server->GetTimeColumn(0));
  EXPECT_EQ(server->StripColumnPrefix("F$key"), "key");
  EXPECT_EQ(server->StripColumnPrefix("key"), "key");
  EXPECT_EQ(server->ColumnIndex("AMOUNT"), 1);
  // There is no column 7; the type falls back to ftInteger.
  EXPECT_EQ(server->ColumnDataType(7), ftInteger);
  EXPECT_EQ(server->ColumnSize(0), 20);
  EXPECT_EQ(TDBServer::VariantDataSize(Variant::Null()), -1);
  // An empty text counts as null and gives -1, not 0.
  EXPECT_EQ(TDBServer::VariantDataSize(Variant(std::string())), -1);
  EXPECT_EQ(TDBServer::VariantDataSize(Variant(std::string("abc"))), 3);
  EXPECT_EQ(TDBServer::VariantDataSize(Variant(5)), 16);
}

// Names the columns in the QueryMode lines by index, which keeps these names distinct from the
// field names in the value lines.
class TDumpColumns : public IDumpComponent {
public:
  std::string ColumnDefinitionName(int column) const override { return "Col" + std::to_string(column); }
};

TEST(DBServerDump, QueryRowsBecomeScriptTextAndTheModeComesBack) {
  TTestServerSession session;
  testing_support::TTestCriterionParser parser;
  // F$key does not appear in the dump, and begin, a Pascal keyword, is written as &begin.
  auto server = MakeServer(&session, {{"name", ftString, 20}, {"F$key", ftInteger}, {"begin", ftInteger}}, 0, smQuery);
  server->SetRecordCount(2);
  server->SetAsPChar(0, 0, "O'Brien*");
  // The dump prints these flags in a fixed order: and, or, not. Row 1 gets no flags and is written
  // as bqOr.
  server->GetOrCreateCellInfo(-1, 0)->SetQueryRowFlags(bqAnd | bqNot | bqOr);
  server->GetOrCreateCellInfo(2, 1)->SetQueryKind(bqNotNull);
  server->SetAsPChar(2, 1, ">5");
  server->SetModeOverride(smBrowse);
  // Four browse rows beside two query rows expose a mix-up: the dump must write RecordCount := 2
  // and leave the server in browse mode with its 4 rows.
  server->SetRecordCount(4);
  server->SetShowBrowseRows(true);

  TMemoryStream stream;
  TDumpColumns columns;
  server->DumpState(stream, 0, &columns);
  const std::string text(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  EXPECT_EQ(text,
            "        with DataSet do\r\n"
            "        begin\r\n"
            "          RecordCount := 2;\r\n"
            "          RecordQueryMode[0] := bqAnd + bqOr + bqNot;\r\n"
            "          QueryMode['Col0', 0] := bqEqual;\r\n"
            "          name[0] := 'O''Brien*';\r\n"
            "          QueryMode['Col2', 0] := bqEqual;\r\n"
            "          &begin[0] := Null;\r\n"
            "          RecordQueryMode[1] := bqOr;\r\n"
            "          QueryMode['Col0', 1] := bqEqual;\r\n"
            "          name[1] := Null;\r\n"
            "          QueryMode['Col2', 1] := bqNotNull;\r\n"
            "          &begin[1] := '>5';\r\n"
            "        end;\r\n");
  EXPECT_EQ(server->Mode(), smBrowse);
  EXPECT_TRUE(server->ShowBrowseRows());
  EXPECT_EQ(server->GetRecordCount(), 4);

  // Query mode that shows the browse rows still dumps the query rows.
  server->SetModeOverride(smQuery);
  // ShowBrowseRows is still on, so the server counts the 4 browse rows even in query mode, while
  // the dump writes the two query rows.
  TMemoryStream again;
  server->DumpState(again, 0, &columns);
  EXPECT_EQ(std::string(static_cast<const char*>(again.Memory()), static_cast<std::size_t>(again.Size())), text);
  EXPECT_EQ(server->Mode(), smQuery);
  EXPECT_EQ(server->GetRecordCount(), 4);

  // Without query rows, option 64 still writes one row and option 32 leaves out the row flags.
  auto empty = MakeServer(&session, {{"name", ftString, 20}}, 0, smQuery);
  TMemoryStream short_dump;
  // No component is passed, and the expected text ends after the row count, which is raised from 0
  // to 1.
  empty->DumpState(short_dump, 64 | 32, nullptr);
  const std::string short_text(static_cast<const char*>(short_dump.Memory()),
                               static_cast<std::size_t>(short_dump.Size()));
  EXPECT_EQ(short_text, "        with DataSet do\r\n        begin\r\n          RecordCount := 1;\r\n        end;\r\n");
}

}  // namespace
}  // namespace qv
