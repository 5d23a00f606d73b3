// The grid base: band geometry and painting, mouse and keyboard, scroll bars, bad input.

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <functional>

#include "tests/grids/base/grid_test_support.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::Pixel;
using testing_support::TRecordingGrid;

// Without an alpha byte, since colours are compared as 24-bit values here; palette colours are
// masked with 0xFFFFFF for the same reason.
constexpr QRgb kBlack = 0x000000;

// The pointer moved over `view` with no button held.
void Hover(QWidget* view, QPoint point) {
  // Built by hand to state that no button is held, so the grid sees a hover and not a drag.
  QMouseEvent move(QEvent::MouseMove, point, view->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // Delivered before the call returns, so the cursor can be checked on the next line.
  QApplication::sendEvent(view, &move);
}

TEST_F(GridFixture, NewGridHasTheDefaults) {
  EXPECT_EQ(grid->width(), 640);
  EXPECT_EQ(grid->height(), 480);
  EXPECT_EQ(grid->Options().Bits(), 0x7F801Fu);
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->DefaultRightFixedColWidth(), 64);
  EXPECT_EQ(grid->DefaultBottomFixedRowHeight(), 24);
  // The first cell outside the fixed column and the fixed row.
  EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{1, 1}));
  // Widths are stored per column only after one has been set; until then the default width stands
  // for them.
  EXPECT_FALSE(grid->HasColWidths());
}

// With no band rows or columns, no space may be taken for a separator. The pixels are probed where
// a band of one row would draw it in a view of this size, at y 372 to 374.
TEST_F(GridFixture, WithoutBandsTheGridIsThePlainGrid) {
  Show(640, 400);
  EXPECT_EQ(grid->ScrollableWidth(), grid->ClientWidth());
  EXPECT_EQ(grid->ScrollableHeight(), grid->ClientHeight());
  grid->SetRowCount(50);
  // Painting fills grid->drawn, so the grab has to come before the loop over the drawn cells.
  const QImage image = grid->Grab();
  // No separator anywhere: below the cells of the visible rows is cell content, not black.
  for (const auto& cell : grid->drawn) {
    EXPECT_FALSE(cell.state.Contains(gdBottomFixed) || cell.state.Contains(gdRightFixed));
  }
  for (int x : {67, 600})
    for (int y : {372, 373, 374}) EXPECT_NE(Pixel(image, x, y), kBlack) << x << "," << y;
  EXPECT_NE(Pixel(image, 639, 100), kBlack);
}

// The band takes its rows and a three-pixel separator from the bottom of the view. Its cells have
// their own row numbers from 0, while their columns are those of the main grid and scroll with
// them.
TEST_F(GridFixture, BottomBandTakesItsRowsAndTheSeparator) {
  Show(640, 400);
  grid->SetColCount(20);
  grid->SetRowCount(50);
  grid->SetBottomFixedRows(1);
  // 400 minus one row of 24 with its 1-pixel line, minus the separator of 3, leaves 372.
  ASSERT_EQ(grid->ScrollableHeight(), 372);
  TRect rect;
  grid->GridRectToScreenRect(TGridRect{2, 0, 2, 0}, rect, false, {gdBottomFixed});
  // Columns are 64 wide plus a line of 1, so column 2 starts at 2 * 65 = 130. The band starts
  // below the separator, at 372 + 3 = 375.
  EXPECT_EQ(rect, (TRect{130, 375, 194, 399}));

  const QImage image = grid->Grab();
  // The separator: black, highlight, black; the main rows stop above it.
  for (int x : {5, 200, 600}) {
    EXPECT_EQ(Pixel(image, x, 372), kBlack) << x;
    EXPECT_EQ(Pixel(image, x, 373), grid->palette().color(QPalette::Light).rgb() & 0xFFFFFF) << x;
    EXPECT_EQ(Pixel(image, x, 374), kBlack) << x;
  }
  // The bottom edge: black under the fixed column, the line colour under the others.
  EXPECT_EQ(Pixel(image, 5, 399), kBlack);
  EXPECT_EQ(Pixel(image, 200, 399), 0xC0C0C0u);
  const auto totals = grid->DrawnWith({gdBottomFixed});
  ASSERT_FALSE(totals.empty());
  for (const auto& cell : totals) {
    EXPECT_EQ(cell.row, 0);
    EXPECT_EQ(cell.rect.Top, 375);
    EXPECT_EQ(cell.rect.Bottom, 399);
  }
  const auto fixed_totals = grid->DrawnWith({gdFixed, gdBottomFixed});
  // One fixed column crosses one band row.
  ASSERT_EQ(fixed_totals.size(), 1u);
  EXPECT_EQ(fixed_totals[0].col, 0);

  // The totals scroll sideways with the columns.
  grid->SetLeftCol(3);
  grid->GridRectToScreenRect(TGridRect{3, 0, 3, 0}, rect, false, {gdBottomFixed});
  // Column 3 now follows the fixed column directly and therefore starts at 65.
  EXPECT_EQ(rect, (TRect{65, 375, 129, 399}));
  grid->Grab();
  const auto scrolled = grid->DrawnWith({gdBottomFixed});
  ASSERT_FALSE(scrolled.empty());
  EXPECT_EQ(scrolled.front().col, 3);
  EXPECT_EQ(scrolled.front().rect.Left, 65);
}

// The mirror case of the bottom band: columns are counted from 0 inside the band, and rows are
// those of the main grid.
TEST_F(GridFixture, RightBandTakesItsColumnsAndTheSeparator) {
  Show(640, 400);
  grid->SetColCount(20);
  grid->SetRightFixedCols(2);
  // Two band columns of 64 + 1 pixels and the separator of 3. It is derived from the client width,
  // which the test does not assume to be the full 640.
  const int sw = grid->ClientWidth() - 2 * 65 - 3;
  ASSERT_EQ(grid->ScrollableWidth(), sw);
  const QImage image = grid->Grab();
  for (int y : {5, 60, 300}) {
    EXPECT_EQ(Pixel(image, sw, y), kBlack) << y;
    EXPECT_EQ(Pixel(image, sw + 1, y), grid->palette().color(QPalette::Light).rgb() & 0xFFFFFF) << y;
    EXPECT_EQ(Pixel(image, sw + 2, y), kBlack) << y;
  }
  // Band column 1 beside main row 2, and the band cells beside the title row are fixed.
  TRect rect;
  grid->GridRectToScreenRect(TGridRect{1, 2, 1, 2}, rect, false, {gdRightFixed});
  // Band column 1 starts one column of 65 behind the separator; row 2 starts at 2 * 25 = 50.
  EXPECT_EQ(rect, (TRect{sw + 3 + 65, 50, sw + 3 + 129, 74}));
  const auto beside_titles = grid->DrawnWith({gdFixed, gdRightFixed});
  // Two band columns cross one title row.
  ASSERT_EQ(beside_titles.size(), 2u);
  EXPECT_EQ(beside_titles[0].rect.Left, sw + 3);
  for (const auto& cell : grid->drawn) {
    if (!cell.state.Contains(gdRightFixed)) {
      // A main cell may be partly covered by the band, but none may begin behind the separator.
      EXPECT_LE(cell.rect.Left, sw);
    }
  }
}

TEST_F(GridFixture, BothBandsMeetInTheCorner) {
  Show(640, 400);
  grid->SetRightFixedCols(1);
  grid->SetBottomFixedRows(2);
  const int sw = grid->ScrollableWidth(), sh = grid->ScrollableHeight();
  // Two rows of 25 and a separator of 3 are taken off: 400 - 50 - 3 = 347.
  EXPECT_EQ(sh, 400 - 2 * 25 - 3);
  grid->Grab();
  const auto corner = grid->DrawnWith({gdFixed, gdBottomFixed, gdRightFixed});
  // One right column crosses two bottom rows. These cells carry both band states and gdFixed.
  ASSERT_EQ(corner.size(), 2u);
  EXPECT_EQ(corner[0].rect, (TRect{sw + 3, sh + 3, sw + 3 + 64, sh + 3 + 24}));
  EXPECT_EQ(corner[1].rect.Top, sh + 3 + 25);
}

// A click on the totals is treated as a click on the main row that would lie there if the band did
// not cover it. That row becomes current and is scrolled into the part above the band.
TEST_F(GridFixture, ClickInTheBottomBandGoesToTheRowBeneath) {
  Show(640, 400);
  grid->SetRowCount(50);
  grid->SetBottomFixedRows(1);
  // Row 15 would lie at y 375..399, under the totals: the click selects it and scrolls it in.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(100, 380));
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 15);
  // Of the 372 pixels the title row takes 25, and 347 / 25 leaves 13 full rows. With row 15 as the
  // last of them the top row is 15 - 13 + 1 = 3.
  EXPECT_EQ(grid->TopRow(), 3);
  EXPECT_EQ(grid->VisibleRowCount(), 13);

  // Right of the last column nothing is hit.
  EXPECT_EQ(grid->MouseCoord(400, 100), (TGridCoord{-1, -1}));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(400, 100));
  EXPECT_EQ(grid->Row(), 15);
  EXPECT_EQ(grid->TopRow(), 3);
}

// The frame is the outermost strip inside the selection's edge. Two pixels in still counts as the
// frame and shows the arrow; three pixels in is the inside, with the grid's own bitmap cursor.
TEST_F(GridFixture, PointerOnTheSelectionFrameIsTheArrow) {
  Show();
  grid->SetColCount(10);
  grid->SetRowCount(20);
  grid->SetSelection(TGridRect{2, 2, 5, 6});
  const TRect r = grid->BoxRect(2, 2, 5, 6);
  ASSERT_EQ(r.Left, 130);
  // Half-way down, so that the left edge is the only one near the pointer.
  const int y = (r.Top + r.Bottom) / 2;
  Hover(grid->viewport(), QPoint(r.Left + 2, y));
  EXPECT_TRUE(grid->OverSelectionFrame());
  EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::ArrowCursor);
  Hover(grid->viewport(), QPoint(r.Left + 3, y));
  EXPECT_FALSE(grid->OverSelectionFrame());
  EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(grid->viewport()->cursor().hotSpot(), QPoint(7, 7));
  // The bottom edge, and outside the selection.
  grid->SetCursorFor((r.Left + r.Right) / 2, r.Bottom - 2);
  EXPECT_TRUE(grid->OverSelectionFrame());
  grid->SetCursorFor(r.Right + 20, y);
  EXPECT_FALSE(grid->OverSelectionFrame());
}

// Three drags separate two questions: whether the column was dragged over another one, and whether
// it ends at a new place. `moved` answers the first; an entry in grid->moves answers the second.
TEST_F(GridFixture, ColumnDragTellsWhetherTheColumnWentAnywhere) {
  Show();
  grid->SetOptions(grid->Options().Include(goColMoving));
  QWidget* view = grid->viewport();
  // Pressed and released on the title of column 2.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(150, 10));
  // The state changes on the press itself, before the pointer has moved.
  EXPECT_EQ(grid->GridState(), gsColMoving);
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(152, 10));
  ASSERT_EQ(grid->drag_ends.size(), 1u);
  // Column 2 covers x 130 to 193, so going from 150 to 152 does not leave it.
  EXPECT_FALSE(grid->drag_ends[0].moved);
  EXPECT_EQ(grid->GridState(), gsNormal);

  // Over column 3 and back: it was moved, but lands where it started.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(150, 10));
  // x 215 lies in column 3, which starts at 195. Visiting it is what sets `moved`, even if the
  // pointer returns.
  QTest::mouseMove(view, QPoint(215, 10));
  QTest::mouseMove(view, QPoint(150, 10));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(150, 10));
  ASSERT_EQ(grid->drag_ends.size(), 2u);
  EXPECT_TRUE(grid->drag_ends[1].moved);
  EXPECT_EQ(grid->drag_ends[1].origin, 2);
  EXPECT_EQ(grid->drag_ends[1].destination, 2);
  // Origin and destination are both 2, so no column move may be reported.
  EXPECT_TRUE(grid->moves.empty());

  // Over column 3 and released there: the column moves.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(150, 10));
  QTest::mouseMove(view, QPoint(215, 10));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(215, 10));
  ASSERT_EQ(grid->moves.size(), 1u);
  EXPECT_EQ(grid->moves[0], std::make_pair(2, 3));
}

// The pressed cell is the anchor and stays the current cell, while the pointer drags the opposite
// corner of the selection.
TEST_F(GridFixture, MouseSelectionSpansFromThePressedCell) {
  Show();
  grid->SetColCount(10);
  grid->SetRowCount(20);
  QWidget* view = grid->viewport();
  QTest::mousePress(view, Qt::LeftButton, {}, grid->CellRect(2, 3).ToQRect().center());
  QTest::mouseMove(view, grid->CellRect(4, 5).ToQRect().center());
  QTest::mouseRelease(view, Qt::LeftButton, {}, grid->CellRect(4, 5).ToQRect().center());
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 4, 5}));
  EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{2, 3}));
  grid->Grab();
  int selected = 0;
  for (const auto& cell : grid->drawn) selected += cell.state.Contains(gdSelected) ? 1 : 0;
  // Columns 2 to 4 by rows 3 to 5 make 3 * 3 = 9 cells, with the current cell among them.
  EXPECT_EQ(selected, 9);
}

// A key pressed with Ctrl, and where the current cell and the top-left scrollable cell must be
// afterwards, both as column and row.
struct TCtrlKeyCase {
  const char* name;
  int key;
  TGridCoord current;
  TGridCoord top_left;
};

TEST_F(GridFixture, CtrlKeysGoToTheEndsOfTheGrid) {
  // 8 columns and 18 rows fit fully: the largest top-left is (22, 82).
  const TCtrlKeyCase cases[] = {
      {"Ctrl+PageUp", Qt::Key_PageUp, {5, 1}, {1, 1}}, {"Ctrl+PageDown", Qt::Key_PageDown, {5, 99}, {1, 82}},
      {"Ctrl+End", Qt::Key_End, {29, 99}, {22, 82}},   {"Ctrl+Home", Qt::Key_Home, {1, 1}, {1, 1}},
      {"Ctrl+Left", Qt::Key_Left, {1, 10}, {1, 5}},    {"Ctrl+Right", Qt::Key_Right, {29, 10}, {22, 5}},
      {"Ctrl+Up", Qt::Key_Up, {5, 10}, {1, 4}},        {"Ctrl+Down", Qt::Key_Down, {5, 10}, {1, 6}},
  };
  Show();
  grid->SetColCount(30);
  grid->SetRowCount(100);
  for (const auto& c : cases) {
    // Each row of the table starts from the same place, since the keys before it have moved both
    // the view and the current cell. Row 10 is visible from top row 5, so FocusCell does not
    // scroll; the assertion below makes sure of it.
    grid->SetTopRow(5);
    grid->SetLeftCol(1);
    grid->FocusCell(5, 10, true);
    ASSERT_EQ(grid->TopRow(), 5);
    QTest::keyClick(grid.get(), static_cast<Qt::Key>(c.key), Qt::ControlModifier);
    EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), c.current) << c.name;
    // Ctrl+Up and Ctrl+Down scroll by one row (5 to 4 or 6) and keep the current cell. The others
    // move the current cell and scroll only as far as needed: with 18 full rows, row 99 asks for
    // top row 99 - 18 + 1 = 82.
    EXPECT_EQ((TGridCoord{grid->LeftCol(), grid->TopRow()}), c.top_left) << c.name;
  }
}

TEST_F(GridFixture, PlainKeysMoveTheCurrentCell) {
  Show();
  grid->SetColCount(30);
  grid->SetRowCount(100);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  QTest::keyClick(grid.get(), Qt::Key_Right);
  EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{2, 2}));
  QTest::keyClick(grid.get(), Qt::Key_PageDown);
  // A page is the 18 rows that fit: the current row goes from 2 to 20 and the top row from 1 to
  // 19.
  EXPECT_EQ(grid->Row(), 20);
  EXPECT_EQ(grid->TopRow(), 19);
  QTest::keyClick(grid.get(), Qt::Key_End);
  EXPECT_EQ(grid->Col(), 29);
  // Shift extends the selection from the anchor.
  QTest::keyClick(grid.get(), Qt::Key_Up, Qt::ShiftModifier);
  // The anchor stays at row 20 and the moving end goes up to 19; the selection is stored with the
  // smaller row on top.
  EXPECT_EQ(grid->Selection(), (TGridRect{29, 19, 29, 20}));
}

// First checks which keys the grid asks for, then how Tab travels. With goRowSelect there are no
// cells to step through, so Tab is not requested even when goTabs is set.
TEST_F(GridFixture, TabStepsOnlyWithGoTabs) {
  const std::pair<std::vector<TGridOption>, std::uint64_t> cases[] = {
      {{}, TGridDialogCodes{dcWantArrows, dcWantChars}.Bits()},
      {{goTabs}, TGridDialogCodes{dcWantArrows, dcWantChars, dcWantTab}.Bits()},
      {{goTabs, goRowSelect}, TGridDialogCodes{dcWantArrows, dcWantChars}.Bits()},
  };
  for (const auto& [extra, codes] : cases) {
    // Starts from the defaults again, so no option is carried over from the previous row of the
    // table.
    TGridOptions options = TGridOptions::FromBits(kDefaultGridOptions);
    for (TGridOption o : extra) options.Include(o);
    grid->SetOptions(options);
    EXPECT_EQ(grid->DialogCodes().Bits(), codes) << extra.size();
  }
  Show();
  grid->SetOptions(TGridOptions::FromBits(kDefaultGridOptions).Include(goTabs));
  // Takes column 2 out of the tab order, so the first Tab goes from column 1 straight to 3.
  grid->SetTabStops(2, false);
  QTest::keyClick(grid.get(), Qt::Key_Tab);
  EXPECT_EQ(grid->Col(), 3);
  QTest::keyClick(grid.get(), Qt::Key_Tab);
  QTest::keyClick(grid.get(), Qt::Key_Tab);
  // The two further steps lead to column 4 and then, past the last column, to the first one of the
  // next row.
  EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{1, 2}));
  QTest::keyClick(grid.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  // Stepping back from the first column returns to the last column of the row above.
  EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{4, 1}));
}

// A valid new band count puts the current cell and the view back to the start. A negative one
// raises before anything changes, so the place in the grid survives.
TEST_F(GridFixture, BandCountsReinitialiseTheGrid) {
  Show();
  grid->SetRowCount(40);
  grid->FocusCell(3, 30, true);
  // Makes sure that the view really is scrolled; otherwise the later return to top row 1 would
  // prove nothing.
  ASSERT_GT(grid->TopRow(), 1);
  for (int count : {-1, -5}) {
    try {
      grid->SetBottomFixedRows(count);
      ADD_FAILURE() << count;
    } catch (const EInvalidGridOperation& e) {
      EXPECT_STREQ(e.what(), "Grid index out of range");
    }
    EXPECT_THROW(grid->SetRightFixedCols(count), EInvalidGridOperation);
  }
  EXPECT_EQ(grid->BottomFixedRows(), 0);
  EXPECT_EQ(grid->Row(), 30);
  grid->SetBottomFixedRows(1);
  EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{1, 1}));
  EXPECT_EQ(grid->TopRow(), 1);
  // Moves away again, so that the reset by the right band can be seen as well.
  grid->FocusCell(3, 30, true);
  grid->SetRightFixedCols(2);
  EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{1, 1}));
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 1}));
}

// The scroll bar has 128 positions, 0 to 127, however many rows there are. Positions are mapped
// onto the top rows from 1 to the last useful one, and back.
TEST_F(GridFixture, ThumbPositionsSpanTheRows) {
  Show(640, 480, false);
  grid->SetRowCount(100000);
  QScrollBar* bar = grid->verticalScrollBar();
  ASSERT_EQ(bar->maximum(), 127);
  TGridDrawInfo info;
  grid->CalcDrawInfo(info);
  const int max_top = grid->CalcMaxTopLeft(TGridCoord{4, 99999}, info).Y;
  // The last useful top row is the one that shows row 99999 as the lowest full row.
  EXPECT_EQ(max_top, 99999 - grid->VisibleRowCount() + 1);
  struct {
    int thumb;
    int top_row;
  } cases[] = {{127, max_top}, {64, 1 + static_cast<int>((64LL * (max_top - 1) + 63) / 127)}, {0, 1}};
  for (const auto& c : cases) {
    // Drives the same path as a dragged thumb, first to the end, then to the middle and back, so
    // each step needs a real scroll.
    grid->ScrollBarAction(Qt::Vertical, TCustomGrid::kThumbPosition, c.thumb);
    EXPECT_EQ(grid->TopRow(), c.top_row) << c.thumb;
    EXPECT_EQ(bar->value(), c.thumb) << c.thumb;
  }
  // The bar's own actions.
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(grid->TopRow(), max_top);
  EXPECT_EQ(bar->value(), 127);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(grid->TopRow(), max_top - 1);
  // One bar position stands for several hundred rows here, so a single row does not move the bar.
  EXPECT_EQ(bar->value(), 127);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(grid->TopRow(), 1);
  EXPECT_EQ(bar->value(), 0);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // A page step moves by the number of full rows, so the row after the last visible one becomes
  // the top row.
  EXPECT_EQ(grid->TopRow(), 1 + grid->VisibleRowCount());
  // Nothing to scroll: no range.
  grid->SetRowCount(5);
  // Five rows fit the view, and an empty range leaves the bar nothing to scroll.
  EXPECT_EQ(bar->maximum(), 0);
}

TEST_F(GridFixture, WheelMovesTheCurrentRow) {
  Show();
  grid->SetRowCount(10);
  // A wheel notch counts 120, so -240 is two notches down and moves the current row from 1 to 3.
  QWheelEvent down(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid->viewport(), &down);
  EXPECT_EQ(grid->Row(), 3);
  // Five notches up would lead from row 3 to -2; the move stops at the first row below the title.
  QWheelEvent up(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 600), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid->viewport(), &up);
  EXPECT_EQ(grid->Row(), 1);
}

// The actions run one after the other on the same default grid of 5 by 5. Should one of them leave
// a trace, the checks after the loop would find it.
TEST_F(GridFixture, BadIndexesRaiseAndChangeNothing) {
  struct {
    const char* name;
    std::function<void()> action;
    const char* text;
  } cases[] = {
      {"negative width", [&] { grid->SetColWidths(-1, 10); }, "Grid index out of range"},
      {"width past the count", [&] { grid->SetColWidths(5, 10); }, "Grid index out of range"},
      {"height read past the count", [&] { grid->RowHeights(5); }, "Grid index out of range"},
      {"current cell outside", [&] { grid->MoveCurrent(5, 1, true, true); }, "Grid index out of range"},
      {"negative current cell", [&] { grid->FocusCell(-1, 1, true); }, "Grid index out of range"},
      {"top row outside", [&] { grid->SetTopRow(7); }, "Grid index out of range"},
      {"negative fixed columns", [&] { grid->SetFixedCols(-1); }, "Grid index out of range"},
      {"fixed columns not below the count", [&] { grid->SetFixedCols(5); },
       "Fixed column count must be less than column count"},
      {"fixed rows not below the count", [&] { grid->SetFixedRows(6); }, "Fixed row count must be less than row count"},
      {"moved column outside", [&] { grid->MoveColumn(1, 9); }, "Grid index out of range"},
  };
  for (const auto& c : cases) {
    try {
      c.action();
      // Reached when the action did not raise; without it such a row would pass unnoticed.
      ADD_FAILURE() << c.name;
    } catch (const EInvalidGridOperation& e) {
      EXPECT_STREQ(e.what(), c.text) << c.name;
    }
  }
  // The values of a new grid, so no refused call has stored a part of its change.
  EXPECT_EQ(grid->FixedCols(), 1);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_FALSE(grid->HasColWidths());
  EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{1, 1}));
}

TEST_F(GridFixture, CountChangesThatFailRestoreTheOldCounts) {
  // Nothing per row without heights: a huge count is accepted.
  grid->SetRowCount(200000000);
  EXPECT_EQ(grid->RowCount(), 200000000);
  grid->SetRowCount(10);
  // From here on a height is kept for each row, which is what makes the limit on the count apply.
  grid->SetRowHeights(3, 40);
  try {
    // The first count above the limit. The check has to come before the heights are touched, as
    // row 3 keeps its 40.
    grid->SetRowCount(TCustomGrid::kMaxExtentCount + 1);
    ADD_FAILURE();
  } catch (const EInvalidGridOperation& e) {
    EXPECT_STREQ(e.what(), "Grid too large for operation");
  }
  EXPECT_EQ(grid->RowCount(), 10);
  EXPECT_EQ(grid->RowHeights(3), 40);

  // Row 8 would not exist in a grid of five rows, so the restored current cell shows that the
  // position is put back too.
  grid->FocusCell(4, 8, true);
  // Makes the test grid raise while the count is being changed, the case in which the old state
  // has to be brought back.
  grid->fail_size_change = true;
  EXPECT_THROW(grid->SetRowCount(5), EInvalidGridOperation);
  EXPECT_EQ(grid->RowCount(), 10);
  // Row 9 is one of those that the change to five rows would have dropped; its height must be
  // readable again.
  EXPECT_EQ(grid->RowHeights(9), 24);
  EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{4, 8}));
  grid->fail_size_change = false;

  // A count below the fixed ones lowers them; below 1 is 1.
  grid->SetColCount(0);
  EXPECT_EQ(grid->ColCount(), 1);
  // At least one column must be left unfixed, so with a single column the fixed count falls to 0
  // and column 0 becomes the current one.
  EXPECT_EQ(grid->FixedCols(), 0);
  EXPECT_EQ(grid->Col(), 0);
}

// Widths are stored from the first one that differs on. They then follow their columns through a
// new count and a move, and are given up when a new default is set.
TEST_F(GridFixture, ExtentsAreKeptOnlyOnceSet) {
  grid->SetColCount(8);
  EXPECT_FALSE(grid->HasColWidths());
  grid->SetColWidths(6, 100);
  EXPECT_TRUE(grid->HasColWidths());
  EXPECT_EQ(grid->ColWidths(5), 64);
  grid->SetColCount(10);
  EXPECT_EQ(grid->ColWidths(9), 64);
  // The width travels with the column: the 100 goes from 6 to 2, and the columns between shift up
  // by one, so position 6 shows a default width again.
  grid->MoveColumn(6, 2);
  EXPECT_EQ(grid->ColWidths(2), 100);
  EXPECT_EQ(grid->ColWidths(6), 64);
  // Replaces stored widths as well, so the column that was 100 wide is now 30.
  grid->SetDefaultColWidth(30);
  EXPECT_FALSE(grid->HasColWidths());
  EXPECT_EQ(grid->ColWidths(2), 30);
}

// Rows of one height are measured without walking them: the view, the scroll bar and the moves
// come out as for the same rows with their heights stored one by one.
TEST_F(GridFixture, RowsOfOneHeightLayOutAsRowsWithTheirHeightsStored) {
  struct Case {
    int rows, fixed, height, line, view_height, target;
  } cases[] = {
      {200, 1, 24, 1, 480, 150},  // far down, then back
      {200, 1, 24, 1, 480, 5},    // within the view
      {200, 0, 17, 3, 300, 199},  // no fixed row, thick lines, the last row
      {200, 3, 24, 0, 480, 100},  // no lines
      {10, 1, 24, 1, 480, 9},     // every row fits
      {50, 4, 40, 1, 100, 30},    // the fixed rows fill the view
  };
  // Shaped like `grid`, but given a stored height per row, so it has to measure row by row. Both
  // must give the same layout.
  TRecordingGrid walked;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows, " << c.fixed << " fixed, to " << c.target);
    for (TRecordingGrid* g : {grid.get(), &walked}) {
      // The row count is set before the fixed rows, because a fixed count has to stay below the
      // row count.
      g->SetRowCount(c.rows);
      g->SetFixedRows(c.fixed);
      g->SetDefaultRowHeight(c.height);
      g->SetGridLineWidth(c.line);
      g->resize(640, c.view_height);
      g->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
      g->FocusCell(1, c.fixed, true);
    }
    // Writes the height that the rows have anyway. The look does not change, but from now on the
    // heights are stored.
    for (int row = 0; row < c.rows; ++row) walked.SetRowHeights(row, c.height);
    // The two assertions make sure that the grids really differ in how they keep their heights;
    // otherwise the comparison would be of one method with itself.
    ASSERT_FALSE(grid->HasRowHeights());
    ASSERT_TRUE(walked.HasRowHeights());
    // Compares both grids at the moment of the call; `step` says in a failure message how far the
    // case had come.
    auto same = [&](const char* step) {
      SCOPED_TRACE(step);
      TGridDrawInfo a, b;
      grid->CalcDrawInfo(a);
      walked.CalcDrawInfo(b);
      EXPECT_EQ(grid->TopRow(), walked.TopRow());
      EXPECT_EQ(grid->Row(), walked.Row());
      EXPECT_EQ(a.Vert.FixedBoundary, b.Vert.FixedBoundary);
      EXPECT_EQ(a.Vert.GridBoundary, b.Vert.GridBoundary);
      EXPECT_EQ(a.Vert.FullVisBoundary, b.Vert.FullVisBoundary);
      EXPECT_EQ(a.Vert.LastFullVisibleCell, b.Vert.LastFullVisibleCell);
      EXPECT_EQ(grid->CalcMaxTopLeft(TGridCoord{1, c.rows - 1}, a).Y,
                walked.CalcMaxTopLeft(TGridCoord{1, c.rows - 1}, b).Y);
      EXPECT_EQ(grid->verticalScrollBar()->value(), walked.verticalScrollBar()->value());
      EXPECT_EQ(grid->VisibleRowCount(), a.Vert.LastFullVisibleCell - grid->TopRow() + 1);
      // The bar stands where measuring the grid afresh puts it.
      for (TRecordingGrid* g : {grid.get(), &walked}) {
        // Read before the update and compared after it: a bar that had not kept up with the last
        // move would jump here.
        const int bar = g->verticalScrollBar()->value();
        g->UpdateScrollPos();
        EXPECT_EQ(g->verticalScrollBar()->value(), bar);
      }
    };
    same("at the first row");
    // Both grids make the same moves, down and back, since a measuring error may show in one
    // direction alone.
    grid->FocusCell(1, c.target, true);
    walked.FocusCell(1, c.target, true);
    same("at the target");
    grid->FocusCell(1, c.fixed, true);
    walked.FocusCell(1, c.fixed, true);
    same("back at the first row");
  }
}

TEST_F(GridFixture, ColumnSizingFollowsThePointer) {
  Show();
  // Without this option the line between two titles cannot be dragged.
  grid->SetOptions(grid->Options().Include(goColSizing));
  QWidget* view = grid->viewport();
  // The line after column 2 lies at x 194; the grab zone is 7 pixels wide around it.
  EXPECT_TRUE(grid->Sizing(192, 10));
  // In the middle of column 2, away from both of its lines.
  EXPECT_FALSE(grid->Sizing(160, 10));
  EXPECT_FALSE(grid->Sizing(194, 60));  // only in the title row
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(193, 10));
  EXPECT_EQ(grid->GridState(), gsColSizing);
  QTest::mouseMove(view, QPoint(233, 10));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(233, 10));
  EXPECT_EQ(grid->GridState(), gsNormal);
  // The width grows by the way of the pointer, 233 - 193 = 40, from 64 to 104. Being pressed one
  // pixel off the line does not matter.
  EXPECT_EQ(grid->ColWidths(2), 104);
  EXPECT_EQ(grid->ColWidths(3), 64);
}

// With goRowSelect the selection covers the columns after the fixed one, and the keys work on
// rows: End goes to the last row instead of the last column.
TEST_F(GridFixture, RowSelectSpansTheWholeRow) {
  Show();
  grid->SetColCount(8);
  grid->SetRowCount(20);
  grid->FocusCell(4, 3, true);
  // The two options exclude each other. Setting both keeps goRowSelect and drops
  // goAlwaysShowEditor.
  grid->SetOptions(grid->Options().Include(goRowSelect).Include(goAlwaysShowEditor));
  EXPECT_FALSE(grid->Options().Contains(goAlwaysShowEditor));
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 3, 7, 3}));
  QTest::keyClick(grid.get(), Qt::Key_Down);
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 4, 7, 4}));
  QTest::keyClick(grid.get(), Qt::Key_End);
  EXPECT_EQ(grid->Row(), 19);
  grid->Grab();
  int selected = 0;
  // The comparison and the state test together form the condition of the ?: expression, so one is
  // added for a selected cell of row 19.
  for (const auto& cell : grid->drawn) selected += cell.row == 19 && cell.state.Contains(gdSelected) ? 1 : 0;
  // Columns 1 to 7; the fixed column 0 is not part of the selection.
  EXPECT_EQ(selected, 7);
}

TEST_F(GridFixture, EnterAndF2DriveTheEditorMode) {
  Show();
  // The keys below open the editor only in a grid that allows editing.
  grid->SetOptions(grid->Options().Include(goEditing));
  QTest::keyClick(grid.get(), Qt::Key_Return);
  EXPECT_TRUE(grid->EditorMode());
  // Return works as a switch: the first one shows the editor, the second one hides it.
  QTest::keyClick(grid.get(), Qt::Key_Return);
  EXPECT_FALSE(grid->EditorMode());
  QTest::keyClick(grid.get(), Qt::Key_F2);
  EXPECT_TRUE(grid->EditorMode());
  // Moving the current cell hides the editor.
  QTest::keyClick(grid.get(), Qt::Key_Down);
  EXPECT_FALSE(grid->EditorMode());
  // A character shows it.
  QTest::keyClick(grid.get(), Qt::Key_A);
  EXPECT_TRUE(grid->EditorMode());
}

// In a right-to-left layout x becomes the scrollable width minus x for the main cells. The right
// band stays outside this mirroring, and the arrow keys follow the screen.
TEST_F(GridFixture, RightToLeftMirrorsTheCellsAboutTheScrollableWidth) {
  Show(640, 400);
  grid->SetRightFixedCols(1);
  grid->setLayoutDirection(Qt::RightToLeft);
  const int sw = grid->ScrollableWidth();
  // Left to right the cell covers x 65 to 129; mirrored this becomes sw - 129 to sw - 65, with the
  // edges changing places.
  EXPECT_EQ(grid->CellRect(1, 1), (TRect{sw - 129, 25, sw - 65, 49}));
  EXPECT_EQ(grid->MouseCoord(sw - 100, 30), (TGridCoord{1, 1}));
  // Ten pixels from the right end of the scrollable part, where the fixed column lies now.
  EXPECT_EQ(grid->MouseCoord(sw - 10, 30), (TGridCoord{0, 1}));
  // The right band keeps its place.
  TRect band;
  grid->GridRectToScreenRect(TGridRect{0, 1, 0, 1}, band, false, {gdRightFixed});
  EXPECT_EQ(band.Left, sw + 3);
  QTest::keyClick(grid.get(), Qt::Key_Left);
  // Higher columns lie further left here, so the left arrow goes from column 1 to 2.
  EXPECT_EQ(grid->Col(), 2);
}

}  // namespace
}  // namespace qv
