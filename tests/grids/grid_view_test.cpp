// The grid on screen, driven as a person drives it: keys and clicks into the focused grid of an
// active offscreen window, cells probed in the grid's own paint.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "config/gui/color_value.h"
#include "foundation/modal_message.h"
#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::OnEveryBackend;

using testing_support::TShownMessages;

// Drives a shown grid by real key and mouse events and checks the cursor, the open cell editor,
// the stored values and the colours painted. ShownGrid puts the fixture's grid into an active
// window and focuses it, which the key tests rely on; TearDown undoes that in reverse. The column
// editors are test doubles: a test sets their answers, such as `valid` or `click_answer`, and
// reads what reached them. Grid columns and rows count the indicator and title, while display
// columns and records do not, so the tests convert with IndicatorOffset and TitleOffset.
class GridViewTest : public OnEveryBackend<GridFixture> {
protected:
  // A failed assertion can leave a test with a menu open, so the popup is closed first. The
  // fixture's own teardown comes last, because it frees the grid that shown_ points to.
  void TearDown() override {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    // The fixture owns the grid: take it out of the window before the window goes.
    if (shown_) shown_->setParent(nullptr);
    window_.reset();
    GridFixture::TearDown();
  }
  // The Matters grid in an active window of `height` pixels, focused.
  TGridManager& ShownGrid(int height = 300) {
    TGridManager& grid = OpenGrid();
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    // A second widget that can take the focus, so that a test can move it off the grid without
    // leaving the window.
    other_ = new QWidget(window_.get());
    other_->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(other_);
    grid.setParent(window_.get());
    layout->addWidget(&grid);
    // The height decides how many rows fit. The paging and scrolling tests pass 120 so that the
    // records do not all fit.
    window_->resize(700, height);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    // Qt gives the keyboard focus to a widget of the active window, so the wait has to end before
    // setFocus below.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    grid.setFocus();
    shown_ = &grid;
    return grid;
  }
  // The centre of a cell in the grid's viewport.
  static QPoint CellCentre(TGridManager& grid, int col, int row) {
    const TRect r = grid.CellRect(col, row);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // The colour a cell shows 3 pixels inside its bottom-right corner (clear of the text).
  static QColor CellColour(TGridManager& grid, int col, int row) {
    const TRect r = grid.CellRect(col, row);
    // Grabbing renders the viewport anew, so the colour read is what the grid paints now, not what
    // an earlier paint left on the screen.
    const QImage image = grid.viewport()->grab().toImage();
    // Right and Bottom lie one past the cell: with Right at 100 the last pixel is 99 and the probe
    // reads 96.
    return image.pixelColor(r.Right - 4, r.Bottom - 4);
  }
  // The editor double of a column, made on first use.
  static testing_support::TTestGridEditor* EditorFor(TColumnComponent* column) {
    // Null when the column's control is not the test double, so callers check the result before
    // using it.
    return dynamic_cast<testing_support::TTestGridEditor*>(column->GetInternalControl());
  }
  // The key goes to the grid itself, whichever widget has the focus. To type into an open editor,
  // a test sends the key to the editor.
  void Key(TGridManager& grid, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&grid, key, modifiers);
  }

  // Owns the window, its layout and other_, but not the grid, which is a child of the window just
  // for the length of a test.
  std::unique_ptr<QWidget> window_;
  QWidget* other_ = nullptr;
  // Null until ShownGrid is done, so teardown also works for a test that never showed a grid.
  TGridManager* shown_ = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Demo, GridViewTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridViewTest, PageDownMovesAPageInTabularDisplayAndOneRecordInDetail) {
  TGridManager& grid = ShownGrid(120);
  ASSERT_TRUE(grid.hasFocus());
  const int page = grid.VisibleRowCount();
  ASSERT_GT(grid.GetRecordCount(), page + 1) << "the demo Matters fill more than a page here";
  Key(grid, Qt::Key_PageDown);
  // A page is the number of visible rows: with 5 of them the cursor goes from record 0 to record
  // 5.
  EXPECT_EQ(grid.GetCurrentRecord(), page);
  Key(grid, Qt::Key_Up);
  EXPECT_EQ(grid.GetCurrentRecord(), page - 1);
  Key(grid, Qt::Key_PageUp);
  EXPECT_EQ(grid.GetCurrentRecord(), 0);
  Key(grid, Qt::Key_PageDown, Qt::ControlModifier);
  // The trailing row lies behind the last record, so it is checked by row number and not by
  // record.
  EXPECT_EQ(grid.Row(), grid.RowCount() - 1) << "Ctrl+PageDown: the last row";

  grid.SetCurrentRecord(0);
  grid.SetDisplayModeValue(dmDetail);
  Key(grid, Qt::Key_PageDown);
  EXPECT_EQ(grid.GetCurrentRecord(), 1);
  Key(grid, Qt::Key_Down);
  EXPECT_EQ(grid.GetCurrentRecord(), 1) << "Down alone does nothing in detail display";
  Key(grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(grid.GetCurrentRecord(), grid.GetRecordCount() - 1) << "Ctrl+End: the last record";
  Key(grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(grid.GetCurrentRecord(), 0);
}

TEST_P(GridViewTest, TabOnTheTrailingRowsLastColumnStaysWithTabWrapAndExitsWithout) {
  TGridManager& grid = ShownGrid();
  int exits = 0;
  grid.OnExitLast = [&](TGridManager&) { ++exits; };
  Key(grid, Qt::Key_Tab);
  EXPECT_EQ(grid.Col(), grid.IndicatorOffset + 1) << "Tab moves one column right";
  Key(grid, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(grid.Col(), grid.IndicatorOffset);
  Key(grid, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(grid.GetCurrentRecord(), 0) << "Shift+Tab on the first record stays";

  const int last_col = grid.ColCount() - 1;
  Key(grid, Qt::Key_End);
  EXPECT_EQ(grid.Col(), last_col);
  Key(grid, Qt::Key_Tab);
  EXPECT_EQ(grid.GetCurrentRecord(), 1) << "past the last column: the first column of the next record";
  EXPECT_EQ(grid.Col(), grid.IndicatorOffset);

  // These two keys lead to the very last cell, the last column of the trailing row, where Tab has
  // no next cell to go to.
  Key(grid, Qt::Key_PageDown, Qt::ControlModifier);
  Key(grid, Qt::Key_End);
  ASSERT_EQ(grid.Row(), grid.RowCount() - 1);
  ASSERT_EQ(grid.Col(), last_col);
  Key(grid, Qt::Key_Tab);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(grid.Col(), last_col);
  EXPECT_EQ(grid.Row(), grid.RowCount() - 1);
  EXPECT_TRUE(grid.hasFocus());
  // With TabWrap off, Tab on that same cell calls OnExitLast, through which an owner can move the
  // focus on.
  grid.TabWrap = false;
  Key(grid, Qt::Key_Tab);
  EXPECT_EQ(exits, 1);
}

TEST_P(GridViewTest, MovingDownStepsOverDeletedRecordsAndWrapsToTheFirstRow) {
  TGridManager& grid = ShownGrid();
  const int count = grid.GetRecordCount();
  ASSERT_GT(count, 3);
  // Deleting marks the record and leaves it in place, so the numbers do not shift: Down goes from
  // 0 to 2 and Up returns to 0.
  grid.SetRecordDeleted(1, true);
  Key(grid, Qt::Key_Down);
  EXPECT_EQ(grid.GetCurrentRecord(), 2) << "the deleted record is stepped over";
  Key(grid, Qt::Key_Up);
  EXPECT_EQ(grid.GetCurrentRecord(), 0);

  // The trailing row must be closed too, or Down would end there. With records 1 and 3 onwards
  // deleted, just 0 and 2 can be entered, so Down from 2 wraps to 0.
  grid.CanAdd = false;
  for (int r = 3; r < count; ++r) grid.SetRecordDeleted(r, true);
  grid.SetCurrentRecord(2);
  ASSERT_EQ(grid.GetCurrentRecord(), 2);
  Key(grid, Qt::Key_Down);
  EXPECT_EQ(grid.GetCurrentRecord(), 0) << "no record further down may be entered: the first row";

  // Nothing may be entered at all: the search ends on the first row.
  grid.SetRecordDeleted(0, true);
  // Now no record can be entered. A search that looked on until it found one would never end; it
  // has to stop after a round and settle on the first data row.
  grid.SetRecordDeleted(2, true);
  Key(grid, Qt::Key_Up);
  Key(grid, Qt::Key_Down);
  EXPECT_EQ(grid.Row(), grid.TitleOffset);
}

TEST_P(GridViewTest, TheScrollBarScrollsTheViewAndLeavesTheCurrentRecord) {
  TGridManager& grid = ShownGrid(120);
  Key(grid, Qt::Key_Down);
  ASSERT_EQ(grid.GetCurrentRecord(), 1);
  QScrollBar* bar = grid.verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  // Press, move and release give the signals of a drag with the mouse. Setting the value alone
  // would send no release.
  bar->setSliderDown(true);
  bar->setSliderPosition(127);
  bar->setSliderDown(false);
  EXPECT_EQ(grid.TopRow(), grid.RowCount() - grid.VisibleRowCount()) << "the thumb at the end: the last page";
  EXPECT_EQ(grid.GetCurrentRecord(), 1);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(grid.TopRow(), 1);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // The view starts at row 1, below the title, and a page step moves it by the number of visible
  // rows. The current record may scroll out of sight and stays current.
  EXPECT_EQ(grid.TopRow(), 1 + grid.VisibleRowCount());
  EXPECT_EQ(grid.GetCurrentRecord(), 1);
}

TEST_P(GridViewTest, ARightClickOpensTheTitleMenuOnATitleAndNoMenuOnADataCell) {
  TGridManager& grid = ShownGrid();
  QTest::mouseClick(grid.viewport(), Qt::RightButton, Qt::NoModifier, CellCentre(grid, 2, 2));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // The menu request the window system sends after the click ends in the grid: passed on, it
  // would open the menu of a window around the grid (a main window's list of its tool bars).
  QContextMenuEvent request(QContextMenuEvent::Mouse, CellCentre(grid, 2, 2),
                            grid.viewport()->mapToGlobal(CellCentre(grid, 2, 2)));
  // A new event starts out accepted. Cleared first, the flag at the end shows that the grid took
  // the request.
  request.ignore();
  QApplication::sendEvent(grid.viewport(), &request);
  EXPECT_TRUE(request.isAccepted()) << "the request went on to the grid's parents";
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  QTest::mouseClick(grid.viewport(), Qt::RightButton, Qt::NoModifier, CellCentre(grid, 2, 0));
  EXPECT_EQ(QApplication::activePopupWidget(), grid.TitleMenu());
  EXPECT_EQ(grid.MenuColumn, 2);
  grid.TitleMenu()->close();
  // Column 0 is the indicator, which has a menu of its own. The title menu is closed before this
  // click, since an open popup would catch the mouse.
  QTest::mouseClick(grid.viewport(), Qt::RightButton, Qt::NoModifier, CellCentre(grid, 0, 3));
  EXPECT_EQ(QApplication::activePopupWidget(), grid.CellMenu());
  EXPECT_EQ(grid.MenuRow, 3);
  grid.CellMenu()->close();
  // A left click on another record moves there.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 2, 3));
  // Grid row 3 is record 2, because the title takes row 0.
  EXPECT_EQ(grid.GetCurrentRecord(), 2);
  EXPECT_EQ(grid.Col(), 2);
}

TEST_P(GridViewTest, CellsShowTheRequiredAndHiddenColoursAndTheHighlightOnlyWithTheFocus) {
  TGridManager& grid = ShownGrid();
  const QColor required = QColor(255, 200, 200);
  const QColor hidden = QColor(10, 120, 10);
  // Red is in the low byte: 0xC8C8FF has red 0xFF, green 0xC8 and blue 0xC8, which is the (255,
  // 200, 200) expected above. With no optional colour set, a cell that is not required shows the
  // grid's own.
  grid.GridComponent()->requiredBackgroundColor_ = 0xC8C8FF;
  grid.GridComponent()->optionalBackgroundColor_ = clNone;
  grid.GridComponent()->SetHiddenCellColor(0x0A780A);
  const int record = grid.AddEmptyRow();
  ASSERT_GE(record, 0);
  TColumnComponent* column = grid.DisplayColumnEntry(1).Column;
  column->SetRequired("y");
  const int row = record + grid.TitleOffset;
  // Goes to the trailing row and one up, which makes the new record current and brings it into
  // view, so that its cells can be probed.
  Key(grid, Qt::Key_PageDown, Qt::ControlModifier);
  Key(grid, Qt::Key_Up);
  ASSERT_EQ(grid.GetCurrentRecord(), record);
  EXPECT_EQ(CellColour(grid, 2, row), required) << "an empty required cell";
  EXPECT_EQ(CellColour(grid, 3, row), grid.Color()) << "a cell that is not required";

  const int field = grid.DisplayColumnEntry(2).DataIndex;
  // With this visibility the cell takes the hidden colour. It is set for the single cell of this
  // record, not for the column.
  grid.Dataset()->GetCellInfoForUpdate(field, record)->SetVisible(2);
  grid.viewport()->update();
  EXPECT_EQ(CellColour(grid, 3, row), hidden);

  // The current cell is highlighted while the grid has the focus.
  const QColor highlight = grid.palette().color(QPalette::Highlight);
  // Column 4 is neither the required nor the hidden cell, so the highlight does not compete with
  // their colours.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 4, row));
  ASSERT_EQ(grid.Col(), 4);
  EXPECT_EQ(CellColour(grid, 4, row), highlight);
  other_->setFocus();
  ASSERT_FALSE(grid.hasFocus());
  EXPECT_EQ(CellColour(grid, 4, row), grid.Color());
}

// The demo's rows are configured 16 pixels high, which cut the descenders of a larger data font:
// a row is at least a line of its data font with the cell's margins.
TEST_P(GridViewTest, ARowIsAtLeastALineOfTheDataFontHigh) {
  TGridManager& grid = ShownGrid();
  const QFontMetrics metrics(grid.DataFont());
  // The 4 pixels are the cell's margins: a line spacing of 17 needs a row of at least 21.
  EXPECT_GE(grid.DefaultRowHeight(), metrics.lineSpacing() + 4);
  EXPECT_GE(grid.CellRect(grid.Col(), grid.Row()).ToQRect().height(), metrics.lineSpacing());
}

// F2 opens the current cell's editor with the cell's text and gives it the keyboard, so that the
// keys that follow are the editor's; a read-only cell opens nothing.
TEST_P(GridViewTest, F2OpensTheCurrentCellsEditorWithTheCellsText) {
  TGridManager& grid = ShownGrid();
  const int col = grid.Col();
  const int c = col - grid.IndicatorOffset;
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  column->readOnly_ = true;
  Key(grid, Qt::Key_F2);
  EXPECT_FALSE(grid.Editing()) << "a read-only cell opens nothing";

  column->readOnly_ = false;
  Key(grid, Qt::Key_F2);
  ASSERT_TRUE(grid.Editing());
  // EditedColumn leaves the indicator out and is compared with `c`, while Col() includes it and is
  // compared with `col`.
  EXPECT_EQ(grid.EditedColumn(), c);
  EXPECT_EQ(grid.EditedRecord(), 0);
  auto* editor = EditorFor(column);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->value.ToString(), grid.GetCellTextFetched(c, 0));
  EXPECT_EQ(grid.Col(), col);
  // Sent to the grid although the editor has the focus, so the grid itself has to notice that the
  // cell is already being edited.
  Key(grid, Qt::Key_F2);
  EXPECT_TRUE(grid.Editing()) << "a second F2 keeps the open editor";
  EXPECT_EQ(grid.EditedColumn(), c);
}

TEST_P(GridViewTest, TypingOpensTheCellsEditorUnlessTheCellIsReadOnlyAndEnterStoresTheValue) {
  TGridManager& grid = ShownGrid();
  const int c = grid.Col() - grid.IndicatorOffset;
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  auto* editor = EditorFor(column);
  ASSERT_NE(editor, nullptr);
  const std::string before = grid.GetAsString(c, 0);

  column->readOnly_ = true;
  QTest::keyClicks(&grid, "x");
  EXPECT_FALSE(grid.Editing()) << "a read-only cell opens nothing";
  EXPECT_EQ(editor->typed, "");
  EXPECT_EQ(grid.GetAsString(c, 0), before);

  column->readOnly_ = false;
  QTest::keyClicks(&grid, "x");
  ASSERT_TRUE(grid.Editing());
  EXPECT_EQ(grid.EditedRecord(), 0);
  EXPECT_EQ(editor->typed, "x") << "the typed character reaches the editor";
  EXPECT_TRUE(editor->hasFocus());
  // The editor has the focus now, so the rest is sent to it. The text is added to what the cell
  // held, hence `before` + "xyz" at the end.
  QTest::keyClicks(editor, "yz");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(grid.GetAsString(c, 0), before + "xyz");
  EXPECT_TRUE(grid.GetRecordModified(0));
  EXPECT_TRUE(grid.hasFocus()) << "the grid takes the focus back";
}

// A key the cell editor leaves unused comes back to the grid through Qt's propagation: it ends
// there (it was handed to the editor again, without end, until the stack ran out). Delete is a
// command key, never text that opens the editor.
TEST_P(GridViewTest, AKeyTheEditorLeavesUnusedEndsAtTheGridAndDeleteOpensNoEditor) {
  struct TCase {
    const char* name;
    Qt::Key key;
    QString text;
    bool opens_editor;
  };
  // Both keys carry a control character as text. The text alone does not decide, as Backspace
  // opens the editor and Delete does not; neither character may arrive there as typed text.
  const TCase cases[] = {{"Delete", Qt::Key_Delete, QString(QChar(127)), false},
                         {"Backspace", Qt::Key_Backspace, QString(QChar(8)), true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGridManager& grid = ShownGrid();
    const int col = grid.Col() - grid.IndicatorOffset;
    auto* editor = EditorFor(grid.DisplayColumnEntry(col).Column);
    ASSERT_NE(editor, nullptr);
    const std::string before = grid.GetAsString(col, 0);
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
    QApplication::sendEvent(&grid, &press);
    EXPECT_EQ(grid.Editing(), c.opens_editor);
    EXPECT_EQ(editor->typed, "");
    EXPECT_EQ(grid.GetAsString(col, 0), before);
    // In the open editor, which leaves the key unused, too.
    Key(grid, Qt::Key_F2);
    ASSERT_TRUE(grid.Editing());
    QKeyEvent in_editor(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
    // The editor leaves the key unused and Qt offers it to the parents, which brings it to the
    // grid. That this call returns at all is part of the check.
    QApplication::sendEvent(editor, &in_editor);
    EXPECT_EQ(editor->typed, "");
    QTest::keyClick(editor, Qt::Key_Escape);
    // Each case builds a new grid and window. As in TearDown, the grid leaves the window before
    // the window is deleted, and shown_ is cleared because this grid is no longer on show.
    if (shown_) shown_->setParent(nullptr);
    window_.reset();
    shown_ = nullptr;
  }
}

TEST_P(GridViewTest, APostedPostCellEditMessageStoresTheOpenEdit) {
  TGridManager& grid = ShownGrid();
  const int c = grid.Col() - grid.IndicatorOffset;
  const std::string before = grid.GetAsString(c, 0);
  QTest::keyClicks(&grid, "k");
  ASSERT_TRUE(grid.Editing());
  // Post puts the message in the queue, so the edit stays open until processEvents runs. Dispatch,
  // used further down, is handled before it returns.
  grid.Post(TMessage{kMsgPrivateBase + 0x0D, 0, 0, 0});
  EXPECT_TRUE(grid.Editing()) << "posted, not delivered yet";
  QCoreApplication::processEvents();
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(grid.GetAsString(c, 0), before + "k");
  // Tab as a message moves to the next field.
  TMessage tab{kMsgPrivateBase, 0, 0, 0};
  grid.Dispatch(tab);
  EXPECT_EQ(grid.Col(), grid.IndicatorOffset + c + 1);
}

TEST_P(GridViewTest, TypingOnTheTrailingRowAddsARecordOnlyWithTheRightToAdd) {
  TGridManager& grid = ShownGrid();
  const int count = grid.GetRecordCount();
  // Without the right to add, the trailing row can still be reached, but typing there neither
  // opens an editor nor makes a record.
  grid.CanAdd = false;
  QTest::keyClick(&grid, Qt::Key_PageDown, Qt::ControlModifier);
  ASSERT_EQ(grid.Row(), grid.RowCount() - 1);
  QTest::keyClicks(&grid, "a");
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(grid.GetRecordCount(), count);

  grid.CanAdd = true;
  QTest::keyClicks(&grid, "a");
  EXPECT_EQ(grid.GetRecordCount(), count + 1) << "the trailing row became a record";
  ASSERT_TRUE(grid.Editing());
  // Record numbers start at 0, so the old count is the number of the new record.
  EXPECT_EQ(grid.EditedRecord(), count);
}

// The save numbers a new record's key: typed there, the key would be replaced. The key cell of a
// new record takes no typing, no paste and its editor is read-only; a stored record's key opens
// its editor (the save refuses a changed key and says why).
TEST_P(GridViewTest, TheKeyTheSaveNumbersTakesNoTypingInANewRecord) {
  TGridManager& grid = ShownGrid();
  const int c = grid.Col() - grid.IndicatorOffset;
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  auto* editor = EditorFor(column);
  ASSERT_NE(editor, nullptr);
  column->identity_ = true;
  // A column without a target is not one the save numbers, so the target is filled in where the
  // configuration has none.
  if (column->TargetColumnName().empty()) column->targetColumnName_ = column->SourceColumnName();
  ASSERT_TRUE(column->KeyNumberedBySave());

  QTest::keyClicks(&grid, "9");
  EXPECT_TRUE(grid.Editing()) << "a stored record's key";
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_FALSE(grid.Editing());

  const int count = grid.GetRecordCount();
  QTest::keyClick(&grid, Qt::Key_PageDown, Qt::ControlModifier);
  ASSERT_EQ(grid.Row(), grid.RowCount() - 1);
  // The "9" typed into the stored record went through this same editor. Clearing it makes the
  // check below speak for the new record alone.
  editor->typed.clear();
  // The first 7 turns the trailing row into a record and the second falls on that record; neither
  // may open the editor.
  QTest::keyClicks(&grid, "77");
  ASSERT_EQ(grid.GetRecordCount(), count + 1) << "the trailing row became a record";
  EXPECT_FALSE(grid.Editing()) << "a new record's key opens nothing";
  EXPECT_EQ(editor->typed, "");
  EXPECT_EQ(grid.GetAsString(c, count), "");
  EXPECT_FALSE(grid.PasteCell(c, count, "77"));
  EXPECT_EQ(grid.GetAsString(c, count), "");
  // The editor learns its read-only state from Layout, so it is called again after each change of
  // identity_.
  column->Layout();
  EXPECT_TRUE(editor->ReadOnly()) << "in the record form too";

  // Any other column of the new record is typed as usual, and so is a key the save leaves alone.
  column->identity_ = false;
  column->Layout();
  EXPECT_FALSE(editor->ReadOnly());
  QTest::keyClicks(&grid, "7");
  EXPECT_TRUE(grid.Editing());
}

TEST_P(GridViewTest, EscapeCancelsTheEditUnlessTheEditorIsAlwaysShown) {
  TGridManager& grid = ShownGrid();
  const int c = grid.Col() - grid.IndicatorOffset;
  const std::string before = grid.GetAsString(c, 0);
  for (const bool always : {false, true}) {
    TGridOptions options = grid.Options();
    if (always) {
      options.Include(goAlwaysShowEditor);
    } else {
      options.Exclude(goAlwaysShowEditor);
    }
    grid.SetOptions(options);
    // Runs once without and once with the option. In both rounds the edit holds a "q" that Escape
    // must not store; the option just decides whether the editor stays open.
    QTest::keyClicks(&grid, "q");
    ASSERT_TRUE(grid.Editing());
    auto* editor = EditorFor(grid.DisplayColumnEntry(c).Column);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(grid.Editing(), always) << (always ? "always shown" : "normal");
    // With the option set, the edit is still open here and has to be cancelled before the cell is
    // compared.
    if (always) grid.CancelCellEdit();
    EXPECT_EQ(grid.GetAsString(c, 0), before) << "nothing was stored";
  }
}

TEST_P(GridViewTest, ARefusedValueKeepsTheCursorOnTheCell) {
  TGridManager& grid = ShownGrid();
  QTest::keyClicks(&grid, "w");
  ASSERT_TRUE(grid.Editing());
  auto* editor = EditorFor(grid.DisplayColumnEntry(grid.Col() - grid.IndicatorOffset).Column);
  // The editor itself calls its value invalid, so the edit cannot end and Down must not leave the
  // record. Once it is valid, the same key stores the value and moves on.
  editor->valid = false;
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(grid.GetCurrentRecord(), 0) << "the record is not left";
  EXPECT_TRUE(grid.Editing());
  editor->valid = true;
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(grid.GetCurrentRecord(), 1);
  EXPECT_FALSE(grid.Editing());
}

TEST_P(GridViewTest, AValueTheCellRefusesIsShownOnceAndKeepsTheEditOpen) {
  TGridManager& grid = ShownGrid();
  TShownMessages messages;
  // A reference, not a copy, so that messages shown later appear in it.
  const std::vector<std::string>& shown = messages.texts;
  QTest::keyClicks(&grid, "z");
  ASSERT_TRUE(grid.Editing());
  auto* editor = EditorFor(grid.DisplayColumnEntry(grid.Col() - grid.IndicatorOffset).Column);
  // Here the value is valid for the editor and fails when it is stored. Several steps of the move
  // may try to store it, yet the user is to see one box.
  editor->store_failure = "The value does not fit.";
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(grid.GetCurrentRecord(), 0);
  EXPECT_TRUE(grid.Editing());
  EXPECT_EQ(grid.EditedRecord(), 0);
  EXPECT_EQ(shown, std::vector<std::string>{"The value does not fit."});
  editor->store_failure.clear();
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(grid.GetCurrentRecord(), 1);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_P(GridViewTest, AClickOnTheCurrentCellGoesToTheCellsWidgetFirst) {
  TGridManager& grid = ShownGrid();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 2, 2));
  ASSERT_EQ(grid.Col(), 2);
  ASSERT_EQ(grid.GetCurrentRecord(), 1);
  ASSERT_FALSE(grid.Editing()) << "a click elsewhere only moves";
  auto* editor = EditorFor(grid.DisplayColumnEntry(1).Column);
  ASSERT_NE(editor, nullptr);
  // With the answer 1 the widget has used the click and the grid does nothing more. With 0 the
  // grid opens the editor and hands it the press, so that the click acts inside it.
  editor->click_answer = 1;
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 2, 2));
  EXPECT_EQ(editor->clicks.size(), 1u);
  EXPECT_FALSE(grid.Editing()) << "the widget took the click";
  editor->click_answer = 0;
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 2, 2));
  EXPECT_TRUE(grid.Editing()) << "the editor opens with the click";
  EXPECT_EQ(editor->presses, 1);
}

TEST_P(GridViewTest, CellsAreDrawnAsNormalDeletedOrReadOnlyByTheirRecordAndColumn) {
  TGridManager& grid = ShownGrid();
  TColumnComponent* column = grid.DisplayColumnEntry(1).Column;
  auto* editor = EditorFor(column);
  ASSERT_NE(editor, nullptr);
  grid.SetRecordDeleted(1, true);
  struct TCase {
    const char* name;
    bool read_only;
    int record;
    int kind;
  };
  // The last case has both marks and expects 3, not 9: the record's deletion is looked at before
  // the column's read-only state.
  for (const TCase& c : {TCase{"normal", false, 0, 0}, TCase{"deleted record", false, 1, 3},
                         TCase{"read-only column", true, 0, 9}, TCase{"deleted wins over read-only", true, 1, 3}}) {
    column->readOnly_ = c.read_only;
    editor->drawn_kinds.clear();
    const TRect r = grid.CellRect(2, c.record + grid.TitleOffset);
    // repaint draws before it returns, where update would wait for the event loop. Limited to the
    // one cell, it makes the first recorded kind that cell's.
    grid.viewport()->repaint(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    ASSERT_FALSE(editor->drawn_kinds.empty()) << c.name;
    EXPECT_EQ(editor->drawn_kinds.front(), c.kind) << c.name;
  }
}

TEST(ColorValueTest, NumbersSystemColoursAndNone) {
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(1, 2, 3));
  palette.setColor(QPalette::Active, QPalette::Button, QColor(4, 5, 6));
  EXPECT_EQ(ColorValue(0x0000FF, &palette), QColor(255, 0, 0)) << "red in the low byte";
  // The low byte is red: 0x56, then green 0x34, then blue 0x12.
  EXPECT_EQ(ColorValue(0x123456, &palette), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(ColorValue(clHighlight, &palette), QColor(1, 2, 3));
  EXPECT_EQ(ColorValue(clBtnFace, &palette), QColor(4, 5, 6));
  EXPECT_FALSE(ColorValue(clNone, &palette).isValid());
  EXPECT_FALSE(ColorValue(clSystemColor | 200, &palette).isValid()) << "an unknown system colour";
}

TEST_P(GridViewTest, ADoubleClickOnATitleSortsByItsColumnAndOnAColumnBorderFitsTheColumn) {
  TGridManager& grid = ShownGrid();
  const int col = grid.IndicatorOffset;
  TColumnComponent* column = grid.DisplayColumnEntry(0).Column;
  Key(grid, Qt::Key_Down);
  Key(grid, Qt::Key_Down);
  // Taken before the sort, because the sort gives the record another row and the key is what still
  // identifies it afterwards.
  const std::unique_ptr<TPrimaryKeyValuesList> keys = grid.GetPrimaryKeyValues(grid.Row());
  ASSERT_GT(keys->Count(), 0);
  // A negative argument gives the middle of the title, any other the distance from its right
  // border. The rectangle is read on each call, as the column's width changes in between.
  auto title_point = [&](int x_from_right) {
    const TRect r = grid.CellRect(col, 0);
    return QPoint(x_from_right < 0 ? (r.Left + r.Right) / 2 : r.Right - x_from_right, (r.Top + r.Bottom) / 2);
  };

  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, title_point(-1));
  TReflectedStringList* sort = grid.GridComponent()->SortColumns();
  ASSERT_EQ(sort->Count(), 1);
  EXPECT_EQ(sort->Strings(0), column->SourceColumnName()) << "ascending by the column alone";
  EXPECT_EQ(grid.MenuColumn, col);
  EXPECT_EQ(grid.FindRecordByKey(*keys), grid.Row()) << "the current record stays current";

  // Near the right border the click belongs to the border: the column is fitted instead.
  grid.SetColWidths(col, 400);
  const QFontMetrics metrics(grid.font());
  int widest = metrics.horizontalAdvance(QString::fromStdString(column->GetCaption()));
  for (int record = 0; record < grid.GetRecordCount(); ++record)
    widest = std::max(widest, metrics.horizontalAdvance(
                                  QString::fromStdString(grid.GetCellDisplayValue(col, record + grid.TitleOffset))) +
                                  10);
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, title_point(2));
  // The width is the larger of the caption's and the widest cell text plus 10, so a text of 90
  // pixels gives 100. It is cut to what the grid has left beside the indicator.
  EXPECT_EQ(grid.ColWidths(col), std::min(widest, grid.width() - grid.ColWidths(0) - 1));
  EXPECT_EQ(sort->Count(), 1) << "no second sort";
}

// A grid whose required-field check removes the record being left, as a check that drops an
// empty new record does.
class TRemovingGrid : public TGridManager {
public:
  using TGridManager::TGridManager;
  // Answers true, so the move is allowed although the record it starts from is gone. The row
  // numbers the move worked out beforehand can no longer be relied on.
  bool CheckRequiredFields(int record) override {
    RemoveRecordRow(record);
    return true;
  }
};

TEST_P(GridViewTest, AMoveFindsItsTargetByKeyWhenLeavingTheRecordRemovedIt) {
  grids_.push_back(std::make_unique<TRemovingGrid>(BuildGridComponent()));
  TGridManager& grid = *grids_.back();
  grid.CanAdd = grid.CanUpdate = grid.CanFind = grid.CanDelete = true;
  grid.SetDatasetKey(testing_support::kMattersDataSet);
  grid.ActivateDataset(gmBrowse);
  const int count = grid.GetRecordCount();
  ASSERT_GT(count, 2);
  grid.AddRow();
  grid.SetCurrentRecord(count);
  // Marked as changed, so that leaving it is leaving a record with something to check.
  grid.SetRecordModified(count, true);
  const std::unique_ptr<TPrimaryKeyValuesList> keys = grid.GetPrimaryKeyValues(count - 2 + grid.TitleOffset);
  // With 10 stored records the new one is number 10 and the target is 8. The removal takes away
  // record 10, and the key shows that the cursor is on the intended record.
  grid.MoveBy(-2);
  EXPECT_EQ(grid.GetRecordCount(), count) << "the new record was removed";
  EXPECT_EQ(grid.GetCurrentRecord(), count - 2);
  EXPECT_EQ(grid.FindRecordByKey(*keys), grid.Row());
}

TEST_P(GridViewTest, APasteRestartRunsTheFieldEventsAndItsRefusalKeepsTheEditQuietly) {
  TGridManager& grid = ShownGrid();
  TShownMessages messages;
  const std::vector<std::string>& shown = messages.texts;
  const int c = grid.Col() - grid.IndicatorOffset;
  TColumnIndex& entry = grid.DisplayColumnEntry(c);
  struct TCase {
    const char* name;
    bool restart;
    bool after_field;
    std::vector<std::string> events;
    bool stored;
  };
  const TCase cases[] = {
      {"no restart", false, false, {}, true},
      {"restart, accepted", true, true, {"change", "after field"}, true},
      {"restart, cancelled by the after-field event", true, false, {"change", "after field"}, false},
  };
  for (const TCase& test : cases) {
    // Cleared before typing, so that the edit starts as a normal one; the flag of the case is set
    // once the editor is open.
    entry.PasteRestart = false;
    // Read anew in each round, as an accepted round has added an "r" to the cell.
    const std::string before = grid.GetAsString(c, 0);
    QTest::keyClicks(&grid, "r");
    ASSERT_TRUE(grid.Editing()) << test.name;
    auto* editor = EditorFor(entry.Column);
    editor->events.clear();
    editor->after_field_answer = test.after_field;
    entry.PasteRestart = test.restart;
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(editor->events, test.events) << test.name;
    EXPECT_EQ(grid.GetAsString(c, 0) == before + "r", test.stored) << test.name;
    EXPECT_EQ(grid.Editing(), !test.stored) << test.name;
    // A refused value leaves the edit open. It is cancelled here, with the flag off, so that the
    // next round can open its own.
    if (grid.Editing()) {
      entry.PasteRestart = false;
      grid.CancelCellEdit();
    }
  }
  EXPECT_TRUE(shown.empty()) << "a restart's refusal ends the paste without a box";
}

}  // namespace
}  // namespace qv
