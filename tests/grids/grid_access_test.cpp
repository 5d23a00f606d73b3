// Reading and writing the grid's cells and records: the current record and the counts, the
// record statuses, cell values and their texts, new rows, deletion, primary keys and keeping
// the rows in step with the data set.

#include <gtest/gtest.h>

#include "foundation/fixed_format.h"
#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::kMattersDataSet;
using testing_support::OnEveryBackend;

class GridAccessTest : public OnEveryBackend<GridFixture> {};
INSTANTIATE_TEST_SUITE_P(Demo, GridAccessTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridAccessTest, TheCurrentRecordIsNoneOnTheTrailingRowAndTheCountIsMinusOneWhileInactive) {
  TGridManager& inactive = MakeGrid(BuildGridComponent());
  EXPECT_EQ(inactive.GetRecordCount(), -1);
  inactive.SetDatasetKey(kMattersDataSet);
  EXPECT_EQ(inactive.GetRecordCount(), -1) << "a data set that is not active counts -1, not 0";

  TGridManager& grid = OpenGrid();
  const int count = grid.GetRecordCount();
  ASSERT_GT(count, 2);
  EXPECT_EQ(grid.GetCurrentRecord(), 0);
  grid.SetCurrentRecord(2);
  EXPECT_EQ(grid.GetCurrentRecord(), 2);
  EXPECT_EQ(grid.Row(), 2 + grid.TitleOffset);
  grid.SetCurrentRecord(count);
  EXPECT_EQ(grid.Row(), grid.RowCount() - 1) << "the trailing new row";
  EXPECT_EQ(grid.GetCurrentRecord(), -1);
  // The grid component's child value is the cell text of the current record.
  TColumnComponent* name = grid.GetColumnByName("matter_name");
  EXPECT_STREQ(grid.GridComponent()->GetChildValue(*name), "");
  grid.SetCurrentRecord(1);
  EXPECT_EQ(std::string(grid.GridComponent()->GetChildValue(*name)),
            grid.GetCellText(grid.GetColumnIndex("matter_name"), 1));
  EXPECT_FALSE(grid.GetCellText(grid.GetColumnIndex("matter_name"), 1).empty());
}

TEST_P(GridAccessTest, RecordStatusSettersAndGettersAndNoStatusInQueryState) {
  TGridManager& grid = OpenGrid();
  const int record = 1;
  ASSERT_TRUE(grid.GetRecordStored(record));
  EXPECT_FALSE(grid.GetRecordNew(record));
  struct TCase {
    const char* name;
    std::function<void()> set;
    bool stored, modified, is_new, updated;
  };
  const TCase cases[] = {
      {"new on", [&] { grid.SetRecordNew(record, true); }, false, true, true, false},
      {"new off", [&] { grid.SetRecordNew(record, false); }, true, false, false, false},
      {"updated on", [&] { grid.SetRecordUpdated(record, true); }, true, true, false, true},
      {"updated off", [&] { grid.SetRecordUpdated(record, false); }, true, false, false, false},
      {"stored off", [&] { grid.SetRecordStored(record, false); }, false, false, false, false},
      {"modified on", [&] { grid.SetRecordModified(record, true); }, false, true, true, false},
      {"stored on", [&] { grid.SetRecordStored(record, true); }, true, true, false, true},
  };
  for (const TCase& c : cases) {
    c.set();
    EXPECT_EQ(grid.GetRecordStored(record), c.stored) << c.name;
    EXPECT_EQ(grid.GetRecordModified(record), c.modified) << c.name;
    EXPECT_EQ(grid.GetRecordNew(record), c.is_new) << c.name;
    EXPECT_EQ(grid.GetRecordUpdated(record), c.updated) << c.name;
  }
  grid.SetRecordDeleted(record, true);
  EXPECT_TRUE(grid.GetRecordDeleted(record));
  // -1 is no record; a record past the count raises for the pseudo test.
  EXPECT_FALSE(grid.GetRecordStored(-1));
  EXPECT_FALSE(grid.GetRecordPseudo(-1));
  try {
    grid.GetRecordPseudo(grid.GetRecordCount());
    ADD_FAILURE() << "a record past the count must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Record out of range.");
  }
  EXPECT_THROW(grid.SetRecordPseudo(grid.GetRecordCount(), true), Exception);
  // In query state every status test answers false, whatever the bits.
  grid.SetState(gmQuery);
  EXPECT_FALSE(grid.GetRecordDeleted(record));
  EXPECT_FALSE(grid.GetRecordStored(record));
  EXPECT_FALSE(grid.GetRecordModified(record));
  EXPECT_FALSE(grid.GetRecordUpdated(record));
  grid.SetState(gmBrowse);
  EXPECT_TRUE(grid.GetRecordDeleted(record));
}

TEST_P(GridAccessTest, SettingACellPastTheEndAppendsExactlyOnePseudoRowAndWritesTheValueThere) {
  TGridManager& grid = OpenGrid();
  const int count = grid.GetRecordCount();
  const int col = grid.GetColumnIndex("matter_name");
  grid.SetCellValue(col, count + 3, Variant(std::string("Estate of Hale")));
  ASSERT_EQ(grid.GetRecordCount(), count + 1);
  EXPECT_EQ(grid.RowCount(), count + 1 + grid.TitleOffset + 1);
  EXPECT_EQ(grid.GetCellText(col, count), "Estate of Hale");
  EXPECT_FALSE(grid.GetRecordStored(count));
  EXPECT_TRUE(grid.GetModified());
  // The next append reuses an untouched last row instead of adding another.
  grid.AddRow();
  const int with_pseudo = grid.GetRecordCount();
  EXPECT_TRUE(grid.GetRecordPseudo(with_pseudo - 1));
  grid.AppendNewRecordRow();
  EXPECT_EQ(grid.GetRecordCount(), with_pseudo);
  EXPECT_EQ(grid.GetCurrentRecord(), with_pseudo - 1);
  grid.RequestNewRow();
  grid.AppendNewRecordRow();
  EXPECT_EQ(grid.GetRecordCount(), with_pseudo + 1) << "a requested row is a fresh one";
}

TEST_P(GridAccessTest, AnEmptyVariantStoresNothingAndNullNullsTheCell) {
  TGridManager& grid = OpenGrid();
  const int col = grid.GetColumnIndex("matter_name");
  const std::string before = grid.GetCellText(col, 0);
  ASSERT_FALSE(before.empty());
  grid.SetAsVariant(col, 0, Variant());
  EXPECT_EQ(grid.GetCellText(col, 0), before);
  EXPECT_FALSE(grid.GetModified());
  grid.SetAsVariant(col, 0, Variant::Null());
  EXPECT_TRUE(grid.GetAsVariant(col, 0).IsNull());
  EXPECT_EQ(grid.GetCellText(col, 0), "");
  EXPECT_TRUE(grid.GetModified());
  // A date is stored as its number; a text as itself.
  const int opened = grid.GetColumnIndex("open_date");
  grid.SetAsVariant(opened, 0, Variant::FromDate(45000.0));
  EXPECT_DOUBLE_EQ(grid.GetAsVariant(opened, 0).ToDouble(), 45000.0);
}

TEST_P(GridAccessTest, FormatValueByFieldTypeShowsAutoIncrementValuesAsTheirIntegers) {
  TGridManager& grid = MakeGrid(BuildGridComponent());
  const double number = 45000.75;
  const std::uint8_t bytes[8] = {0x00, 0x01, 0xAB, 0xCD, 0x10, 0x20, 0xFE, 0xFF};
  const Variant held(std::string("held"));
  const Variant date = Variant::FromDate(2.5);
  struct TCase {
    TVarRec value;
    int type;
    bool blank;
    std::string text;
  };
  const TCase cases[] = {
      {TVarRec::Integer(42), 14, false, "42"},  // auto-increment
      {TVarRec::Integer(-7), 3, false, "-7"},
      {TVarRec::Integer(5), 2, false, "5"},
      {TVarRec::Boolean(true), 5, false, "True"},
      {TVarRec::Boolean(false), 5, false, "False"},
      {TVarRec::Number(&number), 6, false, FloatToStrDot(number)},
      {TVarRec::Number(nullptr), 6, false, ""},
      {TVarRec::DateTime(&number), 9, false, FloatToStrDot(45000)},
      {TVarRec::DateTime(&number), 10, false, FloatToStrDot(0.75)},
      {TVarRec::DateTime(&number), 11, false, FloatToStrDot(number)},
      {TVarRec::Bytes8(bytes), 12, false, "0x0001abcd1020feff"},
      {TVarRec::PChar("text"), 1, false, "text"},
      {TVarRec::PChar("memo"), 16, false, "memo"},
      {TVarRec::PChar("unknown"), 0, false, "unknown"},
      {TVarRec::Integer(1), 0, false, "(Unknown)"},
      {TVarRec::Integer(1), 99, false,
       "(??"
       "?)"},
      {TVarRec::OfVariant(&held), 3, false, "held"},
      {TVarRec::OfVariant(&date), 11, false, FloatToStrDot(2.5)},
      {TVarRec::Integer(42), 3, true, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(grid.FormatValue(c.value, c.type, c.blank), c.text) << c.type;
}

TEST_P(GridAccessTest, MisuseIsReportedOrRaisedWithItsTextAndChangesNothing) {
  TGridManager& grid = OpenGrid();
  const int count = grid.GetRecordCount();
  const int col = grid.GetColumnIndex("matter_name");
  grid.SetCell(col, count, "x");
  EXPECT_EQ(errors_.Count("TGridManager.SetCell: Should never set cell on non-existant row if not in Query mode!"), 1);
  EXPECT_EQ(grid.GetRecordCount(), count);
  grid.SetCell(-1, 0, "x");
  EXPECT_EQ(errors_.Count("TGridManager.SetCell: DataIndex Invalid in SetCell.  Column : -1"), 1);
  grid.SetAsVariant(-1, 0, Variant(1));
  EXPECT_EQ(errors_.Count("TGridManager.SetAsVariant: DataIndex Invalid in SetVariant. Column: -1"), 1);
  EXPECT_FALSE(grid.GetModified());
  try {
    grid.SetCellByName("no_such_column", 0, "x");
    ADD_FAILURE();
  } catch (const EGridManagerError& e) {
    EXPECT_STREQ(e.what(), "CellByName - Invalid Column Name : no_such_column");
  }
  try {
    grid.InsertRow({"matter_name", "status"}, {"x"});
    ADD_FAILURE();
  } catch (const EGridManagerError& e) {
    EXPECT_STREQ(e.what(), "InsertRow - Field count <> Value count");
  }
  EXPECT_EQ(grid.GetRecordCount(), count);
  // Out of range reads answer nothing.
  EXPECT_TRUE(grid.GetAsVariant(col, -1).IsNull());
  EXPECT_TRUE(grid.GetAsVariant(99, 0).IsNull());
  EXPECT_EQ(grid.GetCellText(col, count + 5), "");
}

TEST_P(GridAccessTest, DeletingAStoredRecordKeepsItAndMovesOnANewOneIsRemoved) {
  TGridManager& grid = OpenGrid();
  const int count = grid.GetRecordCount();
  grid.SetCurrentRecord(1);
  grid.DeleteRecord(1);
  EXPECT_TRUE(grid.GetRecordDeleted(1));
  EXPECT_EQ(grid.GetRecordCount(), count) << "a deleted record stays visible";
  EXPECT_EQ(grid.GetCurrentRecord(), 2) << "the cursor moves to the next row";
  EXPECT_TRUE(grid.GetModified());
  grid.UndeleteRecord(1);
  EXPECT_FALSE(grid.GetRecordDeleted(1));
  EXPECT_EQ(grid.GetCurrentRecord(), 1);

  // Without the right a stored record stays.
  grid.CanDelete = false;
  grid.DeleteRecord(1);
  EXPECT_FALSE(grid.GetRecordDeleted(1));

  // A new record of a SingleNewRow grid goes away with its row.
  grid.SetCellValue(grid.GetColumnIndex("matter_name"), count, Variant(std::string("New matter")));
  ASSERT_EQ(grid.GetRecordCount(), count + 1);
  grid.DeleteRecord(count);
  EXPECT_EQ(grid.GetRecordCount(), count);
  EXPECT_EQ(grid.RowCount(), count + grid.TitleOffset + 1);
}

TEST_P(GridAccessTest, PrimaryKeysFindTheirRecordAndTheTrailingRowHasNone) {
  TGridManager& grid = OpenGrid();
  EXPECT_EQ(grid.GetPrimaryKeyValues(grid.RowCount() - 1)->Count(), 0);
  TPrimaryKeyValuesList empty;
  EXPECT_EQ(grid.FindRecordByKey(empty), -1);
  const int record = 2;
  std::unique_ptr<TPrimaryKeyValuesList> keys = grid.GetPrimaryKeyValues(record + grid.TitleOffset);
  ASSERT_EQ(keys->Count(), 1);
  EXPECT_EQ(grid.FindRecordByKey(*keys), record + grid.TitleOffset);
  TPrimaryKeyValuesList unknown;
  unknown.AddValue(TVarRec::Integer(987654));
  EXPECT_EQ(grid.FindRecordByKey(unknown), -1);
  // A text key is a copy: it outlives the text it was made from.
  TPrimaryKeyValuesList texts;
  {
    std::string text = "matter";
    texts.AddValue(TVarRec::PChar(text.c_str()));
    text = "changed";
  }
  EXPECT_STREQ(texts.Value(0).VPChar, "matter");
}

TEST_P(GridAccessTest, CheckRecordCountFollowsRowsTheDataSetGainedBehindTheGridsBack) {
  TGridManager& grid = OpenGrid();
  const int count = grid.GetRecordCount();
  EXPECT_FALSE(grid.CheckRecordCount());
  grid.Dataset()->AppendRecord();
  EXPECT_EQ(grid.RowCount(), count + grid.TitleOffset + 1);
  grid.CheckRecordCount();
  EXPECT_EQ(grid.RowCount(), count + 1 + grid.TitleOffset + 1);
  EXPECT_EQ(grid.SeenChangeCount(), grid.Dataset()->Server()->ChangeCount());
}

}  // namespace
}  // namespace qv
