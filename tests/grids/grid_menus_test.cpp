// The title and cell menus: their states by grid state and row, the query-row operators, title
// clicks that toggle the sort, and configured menu items.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "database/data_server/draw_cell_info.h"
#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::kMattersDataSet;
using testing_support::kMattersGrid;
using testing_support::OnEveryBackend;
using testing_support::TGridWindow;

// The popup methods set the enabled flags from the grid's current state and MenuRow, so each
// helper runs the popup method first and only then reads the actions.
class GridMenusTest : public OnEveryBackend<GridFixture> {
protected:
  // The result keeps the order of the menu's actions, so a position in it is the index used with
  // actions(), as the sort test does with actions()[2].
  static std::vector<bool> TitleStates(TGridManager& grid) {
    grid.TitleMenuPopup();
    std::vector<bool> states;
    for (QAction* action : grid.TitleMenu()->actions()) states.push_back(action->isEnabled());
    return states;
  }
  // The enabled items of the cell menu on grid row `row`, by caption.
  static std::vector<std::string> EnabledCellItems(TGridManager& grid, int row) {
    // MenuRow counts grid rows with the title included, so callers pass record + TitleOffset;
    // record 0 is on row 1 in the browse grid.
    grid.MenuRow = row;
    grid.CellMenuPopup();
    std::vector<std::string> names;
    for (QAction* action : grid.CellMenu()->actions())
      if (!action->isSeparator() && action->isEnabled()) names.push_back(action->text().toStdString());
    return names;
  }
  static int Flags(TGridManager& grid, int record) {
    // Flags belong to the whole row and are read through column -1; record is zero-based and,
    // unlike MenuRow, has no title offset.
    return grid.Dataset()->GetCellInfo(-1, record)->GetQueryRowFlags();
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, GridMenusTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridMenusTest, TheMenusStatesFollowTheGridStateAndTheRow) {
  TGridManager& browse = OpenGrid();
  EXPECT_EQ(TitleStates(browse), (std::vector<bool>{true, true, true, true, true}));
  // The clipboard gets a text first, so that the Paste expected below does not depend on what it
  // happened to hold.
  QApplication::clipboard()->setText("x");
  const std::vector<std::string> stored = EnabledCellItems(browse, 1);
  // These loops test only the named items, so further enabled items do not fail them; the
  // comparisons with a whole vector also fix the order and allow nothing else.
  for (const char* item : {"Cut", "Copy", "Paste", "Clear", "Delete", "Refresh Data", "Show Detail"})
    EXPECT_NE(std::find(stored.begin(), stored.end(), item), stored.end()) << item;
  for (const char* item : {"Undelete", "Show Errors", "And Criteria"})
    EXPECT_EQ(std::find(stored.begin(), stored.end(), item), stored.end()) << item;
  browse.SetRecordDeleted(0, true);
  EXPECT_EQ(EnabledCellItems(browse, 1), (std::vector<std::string>{"Bookmark", "Undelete", "Refresh Data"}))
      << "a deleted record of the header grid";
  EXPECT_EQ(EnabledCellItems(browse, browse.RowCount() - 1), (std::vector<std::string>{"Paste", "Show Detail"}))
      << "the trailing row";
  // Both trailing-row items depend on CanAdd: once it is off, nothing on that row stays enabled.
  browse.CanAdd = false;
  EXPECT_TRUE(EnabledCellItems(browse, browse.RowCount() - 1).empty());

  TGridManager& query = OpenGrid(kMattersGrid, kMattersDataSet, gmQuery);
  EXPECT_EQ(TitleStates(query), (std::vector<bool>{false, false, false, false, true})) << "only Copy Column";
  // Writing to record 0 and then to record 1 creates the two query rows; a write at the index just
  // past the last record appends one, so the ascending order matters.
  for (int record = 0; record < 2; ++record) query.SetCell(query.GetColumnIndex("matter_number"), record, "t");
  ASSERT_EQ(query.GetRecordCount(), 2);
  const std::vector<std::string> first = EnabledCellItems(query, query.TitleOffset);
  for (const char* item : {"Delete", "And Criteria", "Or Criteria"})
    EXPECT_EQ(std::find(first.begin(), first.end(), item), first.end()) << "the first query row: " << item;
  for (const char* item : {"Paste", "Show Detail"})
    EXPECT_NE(std::find(first.begin(), first.end(), item), first.end()) << item;
  for (const char* item : {"Does Not match Criteria", "Filter and Find"})
    EXPECT_EQ(std::find(first.begin(), first.end(), item), first.end()) << "not in the header grid: " << item;
  // Delete, And and Or depend on the row's position: off on record 0, on for record 1, although
  // both rows hold the same criterion.
  const std::vector<std::string> second = EnabledCellItems(query, query.TitleOffset + 1);
  for (const char* item : {"Delete", "And Criteria", "Or Criteria"})
    EXPECT_NE(std::find(second.begin(), second.end(), item), second.end()) << item;
  // No criterion is entered in this grid first; the items that only a tab grid offers are enabled
  // on its first row all the same.
  TGridManager& tab = OpenGrid(testing_support::kPartiesGrid, 1122, gmQuery);
  const std::vector<std::string> tab_items = EnabledCellItems(tab, tab.TitleOffset);
  for (const char* item : {"Does Not match Criteria", "Contains no Records", "Start new Expression",
                           "Filter with Criteria", "Filter and Find"})
    EXPECT_NE(std::find(tab_items.begin(), tab_items.end(), item), tab_items.end()) << "a tab grid: " << item;
}

TEST_P(GridMenusTest, TheQueryRowOperatorsChangeTheRowsFlags) {
  TGridManager& grid = OpenGrid(kMattersGrid, kMattersDataSet, gmQuery);
  for (int record = 0; record < 2; ++record) grid.SetCell(grid.GetColumnIndex("matter_number"), record, "t");
  ASSERT_EQ(grid.GetRecordCount(), 2);
  // The second query row is used because the menu offers And and Or only from there on.
  const int r = 1;
  grid.MenuRow = r + grid.TitleOffset;
  const int name = grid.GetColumnIndex("matter_name");
  // This gives the row a criterion for the Contains no Records step to clear.
  grid.SetAsString(name, r, "criterion");
  struct TStep {
    const char* name;
    void (TGridManager::*op)();
    int flags;
  };
  // The steps act on one row in turn and each expected value includes what earlier steps left, so
  // they cannot be reordered. Or replaces bqAnd by bqOr, Start new Expression adds bqTerminate,
  // and Not switches bqNot on and then off again, which leaves bqOr | bqTerminate.
  const TStep steps[] = {
      {"And", &TGridManager::SetAndCriteria, bqAnd},
      {"Or", &TGridManager::SetOrCriteria, bqOr},
      {"Start new Expression", &TGridManager::StartNewExpression, bqOr | bqTerminate},
      {"Not", &TGridManager::SetNotCriteria, bqOr | bqTerminate | bqNot},
      {"Not again: a plain row", &TGridManager::SetNotCriteria, bqOr | bqTerminate},
      {"Contains no Records", &TGridManager::SetNoRecordsCriteria, bqTerminate | bqNoRecords | bqOr},
      {"Contains no Records again keeps bqTerminate", &TGridManager::SetNoRecordsCriteria, bqTerminate | bqOr},
      {"Filter and Find", &TGridManager::SetFilterAndFindCriteria, bqTerminate | bqOr | bqFilterAndFind},
      {"Filter clears every other flag", &TGridManager::SetFilterCriteria, bqFilter},
  };
  for (const TStep& step : steps) {
    (grid.*step.op)();
    EXPECT_EQ(Flags(grid, r), step.flags) << step.name;
    // The conversion to std::string compares the text instead of the pointers, and only the first
    // of the two Contains no Records steps has exactly this name.
    if (std::string(step.name) == "Contains no Records") {
      EXPECT_EQ(grid.GetAsString(name, r), "") << "its criteria are cleared";
      EXPECT_TRUE(grid.Dataset()->GetRecordStatus(r) & 16);
    }
  }
  // On the trailing row an operator appends a query row first.
  const int count = grid.GetRecordCount();
  // With a TitleOffset of 1 this is the last grid row, the same as RowCount() - 1.
  grid.MenuRow = grid.RowCount() - grid.TitleOffset;
  grid.SetAndCriteria();
  ASSERT_EQ(grid.GetRecordCount(), count + 1);
  // The new row has the old count as its index, and it starts with bqAnd alone: the flags of the
  // row above are not carried over.
  EXPECT_EQ(Flags(grid, count), bqAnd);
}

TEST_P(GridMenusTest, ClicksOnATitleSortAscendingThenDescendingAndTheMenuAddsToTheSort) {
  TGridManager& grid = OpenGrid();
  TGridWindow window(grid);
  const int name = grid.GetColumnIndex("matter_name");
  // CellRect counts grid columns, so the indicator offset is added to the column index; row 0 is
  // the title.
  const TRect title = grid.CellRect(name + grid.IndicatorOffset, 0);
  const QPoint centre((title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2);
  // This refers to the component's own list, so the effect of each click shows in it without
  // fetching it again.
  TReflectedStringList& sort = *grid.GridComponent()->SortColumns();
  // A trailing " D" marks a descending sort. Each click replaces the entry, so the list never
  // grows past one and the third click is back at the first state.
  const std::vector<std::vector<std::string>> expected = {{"matter_name"}, {"matter_name D"}, {"matter_name"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    std::vector<std::string> now;
    for (int k = 0; k < sort.Count(); ++k) now.push_back(sort.Strings(k));
    EXPECT_EQ(now, expected[i]) << "click " << i + 1;
  }
  // The title menu's items sort too: "Add to Sort Ascending" appends.
  grid.MenuColumn = grid.GetColumnIndex("matter_number") + grid.IndicatorOffset;
  // The action works on the MenuColumn set just above; the existing matter_name entry stays first.
  grid.TitleMenu()->actions()[2]->trigger();
  ASSERT_EQ(sort.Count(), 2);
  EXPECT_EQ(sort.Strings(1), "matter_number");
  // A list that holds the column both ways is left alone.
  sort.Clear();
  sort.Add("matter_name");
  sort.Add("matter_name D");
  // ToggleSortByColumn takes the plain column index, while MenuColumn needs the indicator offset
  // added.
  grid.ToggleSortByColumn(name);
  EXPECT_EQ(sort.Count(), 2);
}

TEST_P(GridMenusTest, AFileItemWithoutAFileComponentIsAConfigurationErrorAndRunsNothing) {
  TGridManager& grid = OpenGrid();
  errors_.shown.clear();
  // The key passed belongs to a grid component, so no file can be run for it; the error quotes the
  // key and is shown exactly once.
  grid.ExecuteFile(kMattersGrid);
  EXPECT_EQ(errors_.Count("TGridManager.ExecuteFile: Improperly configured menu item with key " +
                          std::to_string(kMattersGrid)),
            1);
}

}  // namespace
}  // namespace qv
