// The string grid: cells in sparse rows, row and column views, moves and default drawing.

#include "grids/base/string_grid.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/rtl/string_list.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

// Checks the string grid through its cell interface and, through the row lists, what is really
// stored behind it. A cell written by column and row lands in the list of its row, and the row and
// column views read and write those same cells. The tests rely on a new grid having five columns
// and five rows. Most of them need no window; the last one paints the viewport twice and compares
// pixels.
class StringGridTest : public ::testing::Test {
protected:
  // The application exists before the grid is made (a test may run alone in its process).
  bool application_ = (testing_support::GuiApplication(), true);
  TStringGrid grid;
};

TEST_F(StringGridTest, ReadingMakesNothing) {
  EXPECT_EQ(grid.Cells(100, 100), "");
  EXPECT_EQ(grid.Objects(100, 100), nullptr);
  // Asked after the two reads on purpose: a null row list shows that reading a cell did not create
  // its row.
  EXPECT_EQ(grid.RowList(100), nullptr);
  EXPECT_THROW(grid.Cells(0, -1), EListError);
}

TEST_F(StringGridTest, WritingEmptyTextRemovesTheEntry) {
  grid.SetCells(1, 2, "a");
  grid.SetCells(3, 2, "b");
  // Beyond the counts is stored too.
  grid.SetCells(40, 60, "far");
  EXPECT_EQ(grid.Cells(40, 60), "far");
  ASSERT_NE(grid.RowList(2), nullptr);
  // A row's count is its highest used column plus one: columns 1 and 3 give 4, and emptying column
  // 3 brings it down to 2.
  EXPECT_EQ(grid.RowList(2)->Count(), 4);
  grid.SetCells(3, 2, "");
  EXPECT_EQ(grid.RowList(2)->Count(), 2);
  EXPECT_EQ(grid.Cells(1, 2), "a");
  TStringList holder;
  grid.SetObjects(1, 2, &holder);
  grid.SetCells(1, 2, "");
  // The object alone keeps the entry at column 1, so the count stays 2 although the text is gone.
  EXPECT_EQ(grid.RowList(2)->Count(), 2);
  EXPECT_EQ(grid.Objects(1, 2), &holder);
}

TEST_F(StringGridTest, LineViewsAddAndRefuseInsertAndDelete) {
  grid.SetCells(0, 2, "x0");
  grid.SetCells(1, 2, "x1");
  // Add fills the first empty cell, here column 2, and returns its index. Once columns 0 to 4 all
  // hold text it returns -1 and stores nothing.
  EXPECT_EQ(grid.Rows(2).Add("x"), 2);
  EXPECT_EQ(grid.Cells(2, 2), "x");
  grid.SetCells(3, 2, "x3");
  grid.SetCells(4, 2, "x4");
  EXPECT_EQ(grid.Rows(2).Add("y"), -1);
  EXPECT_EQ(grid.Rows(2).Count(), 5);
  // A column view is indexed by row, so this is cell (1, 2).
  EXPECT_EQ(grid.Cols(1).Strings(2), "x1");
  // The lambdas are wrapped in std::function because each has its own type, and a braced list in a
  // range-for needs one common type.
  for (const auto& action : {std::function<void()>([&] { grid.Cols(1).Delete(0); }),
                             std::function<void()>([&] { grid.Rows(2).Insert(0, "z"); })}) {
    try {
      action();
      ADD_FAILURE();
    } catch (const EInvalidGridOperation& e) {
      EXPECT_STREQ(e.what(), "Cannot insert or delete rows from grid");
    }
  }
  EXPECT_EQ(grid.Cells(0, 2), "x0");
  grid.Cols(1).Clear();
  EXPECT_EQ(grid.Cells(1, 2), "");
  EXPECT_EQ(grid.Cells(0, 2), "x0");
  grid.Rows(2).Clear();
  // Clearing empties the row's list but keeps the list itself.
  EXPECT_EQ(grid.RowList(2)->Count(), 0);
}

TEST_F(StringGridTest, AssignCopiesWhatFitsTheLine) {
  TStringList source;
  for (const char* text : {"a", "b", "c", "d", "e", "f", "g"}) source.Add(text);
  // Seven texts meet five cells: "a" to "e" are stored, and "f" and "g" are dropped.
  grid.SetRows(1, source);
  EXPECT_EQ(grid.Cells(0, 1), "a");
  EXPECT_EQ(grid.Cells(4, 1), "e");
  EXPECT_EQ(grid.Cells(5, 1), "");
  grid.SetCols(3, source);
  EXPECT_EQ(grid.Cells(3, 4), "e");
  // The column assignment replaced the "d" that the row assignment had put into this cell.
  EXPECT_EQ(grid.Cells(3, 1), "b");
}

TEST_F(StringGridTest, MovesTakeTheTextsAlong) {
  grid.SetCells(1, 1, "one");
  grid.SetCells(2, 1, "two");
  grid.SetCells(1, 3, "three");
  // Column 1 goes to 3, and columns 2 and 3 each step one to the left, in every row.
  grid.MoveColumn(1, 3);
  EXPECT_EQ(grid.Cells(1, 1), "two");
  EXPECT_EQ(grid.Cells(3, 1), "one");
  EXPECT_EQ(grid.Cells(3, 3), "three");
  // Row 3 goes to 1 and pushes row 1 down to 2, so "three" moves up from (3, 3) and "one" drops
  // from (3, 1) to (3, 2).
  grid.MoveRow(3, 1);
  EXPECT_EQ(grid.Cells(3, 1), "three");
  EXPECT_EQ(grid.Cells(3, 2), "one");
}

TEST_F(StringGridTest, DefaultDrawingWritesTheText) {
  grid.SetBorderStyle(bsNone);
  grid.SetScrollBars(ssNone);
  // Without border and scroll bars the viewport has the full 400 x 300 pixels that the loops below
  // count on.
  grid.resize(400, 300);
  const QImage before = grid.viewport()->grab().toImage();
  grid.SetCells(2, 2, "WWWW");
  const QImage after = grid.viewport()->grab().toImage();
  // Cell (2, 2) lies at (130, 50); its text starts at (132, 52).
  int changed = 0;
  // Columns are 64 pixels wide and rows 24 high, each followed by a one-pixel line, so the cell
  // starts at 2 * 65 = 130 and 2 * 25 = 50.
  for (int y = 50; y < 74; ++y)
    for (int x = 130; x < 194; ++x) changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
  EXPECT_GT(changed, 20);
  // Column 131 is in the margin left of the text and must not change.
  for (int y = 50; y < 74; ++y) EXPECT_EQ(before.pixel(131, y), after.pixel(131, y)) << y;
  // The text stays inside its cell.
  for (int y = 0; y < 300; ++y) EXPECT_EQ(before.pixel(200, y), after.pixel(200, y)) << y;
}

}  // namespace
}  // namespace qv
