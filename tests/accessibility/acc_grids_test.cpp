// The objects of a notebook and its grids over the demo: the Matters notebook, its header grid
// read row by row and cell by cell, its tab grids.

#include "accessibility/acc_grids.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <stdexcept>

#include "accessibility/acc_forms.h"
#include "foundation/gui/control_hash.h"
#include "foundation/standard_helpers.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::FindMattersIn;
using testing_support::kMattersWorksheet;

// Each test starts with a Matters window, its accessible tree and a header grid of three records.
// Two numberings meet here: row object 0 is the header row and cell 0 the row header, so grid
// column c of record n is read through cell c + 1 of row n + 1.
class AccGridTest : public testing_support::NotebookWindowsFixture {
protected:
  void SetUp() override {
    NotebookWindowsFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked before a window is built on a session that may not be ready.
    if (IsSkipped() || HasFatalFailure()) return;
    // Installed before the window is created, so it is in place when the window's grids are made.
    InstallGridAccessibility();
    window_ = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
    ASSERT_NE(window_, nullptr);
    window_->resize(900, 700);
    set_ = window_->SectionSet();
    ASSERT_NE(set_, nullptr);
    notebook_ = MakeAccObject<TAccWorksheet>(window_.data(), nullptr);
    window_->RebuildAccessibleTree();
    FindMattersIn(*set_, {2, 3, 4});
    header_ = set_->GetHeaderGrid();
    ASSERT_NE(header_, nullptr);
    ASSERT_EQ(header_->GetRecordCount(), 3);
  }
  void TearDown() override {
    // The pointer is still null when SetUp stopped early. Detaching comes before the base
    // TearDown, and the grid hook is cleared so that it does not carry over into the next test.
    if (notebook_) notebook_->Detach();
    notebook_ = nullptr;
    SetGridAccessibility({});
    NotebookWindowsFixture::TearDown();
  }
  TAccGrid& HeaderObject() { return *dynamic_cast<TAccGrid*>(notebook_->Child(1)); }
  // Throws for a missing cell, which gtest reports as a failure of the running test, where a null
  // reference would crash the whole run.
  TAccGridCell& Cell(int cell, int row) {
    TAccGridCell* found = HeaderObject().CellObject(cell, row);
    if (!found) throw std::runtime_error("no cell " + std::to_string(cell) + ", " + std::to_string(row));
    return *found;
  }
  // The display column of a source column of the header grid.
  int Display(const char* name) { return header_->GetColumnIndex(name); }
  std::string Value(TAccComponent& object) {
    BStr text;
    object.get_accValue(Variant(0), &text);
    return text.str();
  }

  // A QPointer becomes null by itself when the window is destroyed.
  QPointer<TWorksheet> window_;
  TDataSectionSet* set_ = nullptr;
  TDataGrid* header_ = nullptr;
  ComPtr<TAccWorksheet> notebook_;
};

INSTANTIATE_TEST_SUITE_P(Demo, AccGridTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(AccGridTest, TheNotebookListsItsGridsAndTheGridItsRowsAndCellsUnderOneNumbering) {
  const int tabs = set_->GetTabCount();
  ASSERT_GT(tabs, 1);
  std::int32_t count = 0;
  ASSERT_EQ(notebook_->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, tabs) << "the header grid and one grid per tab but the explorer";
  EXPECT_EQ(HeaderObject().Name(), StripAmpersands(set_->CaptionText()) + " notebook header grid");
  // Child 1 is the header grid, so the grid of tab 1 comes at child 2.
  EXPECT_EQ(notebook_->Child(2)->Name(), StripAmpersands(set_->GetIndTabCaption(1)) + " footer grid");
  EXPECT_EQ(LookupAccessible(header_).Get(), HeaderObject().Dispatch()) << "the grid is found in the table";

  TAccGrid& grid = HeaderObject();
  ASSERT_EQ(grid.get_accChildCount(&count), S_OK);
  // Title lines are taken off and one header row object is added: with a RowCount of 4 and a
  // TitleOffset of 1 the grid reports 4 children, the header row and three data rows.
  EXPECT_EQ(count, header_->RowCount() - header_->TitleOffset + 1);
  EXPECT_EQ(grid.RowObject(0)->Name(), "Header row");
  EXPECT_EQ(grid.RowObject(2)->Name(), "Row 2");
  TAccGridRow& row = *grid.RowObject(1);
  ASSERT_EQ(row.get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, grid.CellCount()) << "a row counts the cells it holds";
  EXPECT_EQ(count, header_->ColCount() - header_->IndicatorOffset + 1) << "the header cell and each grid column";

  // Each data cell of row r reads record r - 1; its name is its column and row.
  const int col = Display("matter_name");
  ASSERT_GE(col, 0);
  ASSERT_LT(col + 1, grid.CellCount()) << "a column the grid shows";
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    TAccGridCell& cell = Cell(col + 1, r);
    // Both indexes shift by one: cell col + 1 of row 3 reads column col of record 2.
    EXPECT_EQ(Value(cell), header_->GetCellText(col, r - 1));
    EXPECT_EQ(cell.Name(), header_->GetColumnComponent(col)->GetCaption() + " column row " + std::to_string(r));
    EXPECT_TRUE(cell.HasValue());
  }
  EXPECT_EQ(Cell(0, 2).Name(), "Row 2 header");
  EXPECT_EQ(Cell(0, 0).Name(), "Table corner header");
  EXPECT_EQ(Cell(col + 1, 0).Name(), header_->GetColumnComponent(col)->GetCaption());

  // -1 stands for the last row; a row beyond the grid, or a cell beyond the row, is none.
  ComPtr<IDispatch> last;
  // The -1 must give the very object found at RowCount() - 1, not an equal copy.
  ASSERT_EQ(grid.GetCellObject(col + 1, -1, last.Put()), S_OK);
  EXPECT_EQ(last.Get(), grid.CellObject(col + 1, grid.RowCount() - 1)->Dispatch());
  ComPtr<IDispatch> none;
  // RowCount() and CellCount() are each one past the last valid index, so these are the smallest
  // values that must be refused.
  EXPECT_EQ(grid.GetCellObject(col + 1, grid.RowCount(), none.Put()), S_FALSE);
  EXPECT_EQ(grid.GetCellObject(grid.CellCount(), 1, none.Put()), S_FALSE);

  // Navigation among rows made on demand.
  Variant next;
  ASSERT_EQ(grid.RowObject(1)->accNavigate(acc::NAVDIR_NEXT, Variant(0), &next), S_OK);
  EXPECT_EQ(next.pdispVal(), grid.RowObject(2)->Dispatch());
  Variant end;
  // Moving on from the last row answers S_FALSE; it does not wrap round to the header row.
  EXPECT_EQ(grid.RowObject(grid.RowCount() - 1)->accNavigate(acc::NAVDIR_NEXT, Variant(0), &end), S_FALSE);
  ASSERT_EQ(grid.accNavigate(acc::NAVDIR_FIRSTCHILD, Variant(0), &end), S_OK);
  EXPECT_EQ(end.pdispVal(), grid.RowObject(0)->Dispatch());
}

// A row's bookmark, its move and an edit of its cell reach the same record, for every row.
TEST_P(AccGridTest, ARowsBookmarkMoveAndCellEditReachTheSameRecord) {
  const int col = Display("matter_name");
  ASSERT_GE(col, 0);
  // Going through all three rows matters: a wrong offset between row and record could pass unseen
  // on a single one.
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    const int record = r - 1;
    EXPECT_EQ(Cell(0, r).accDoDefaultAction(Variant(0)), S_OK);
    // Looks at every record, so a mark set on a neighbour as well would show. The second press
    // below clears the mark, which leaves the next pass a clean start.
    for (int other = 0; other < 3; ++other) EXPECT_EQ(header_->GetRecordBookmarked(other), other == record) << other;
    EXPECT_EQ(Cell(0, r).accDoDefaultAction(Variant(0)), S_OK);
    EXPECT_FALSE(header_->GetRecordBookmarked(record)) << "the second press clears it";

    // The row's own action makes its record current, unlike the action of its header cell, which
    // toggles the bookmark.
    EXPECT_EQ(HeaderObject().RowObject(r)->accDoDefaultAction(Variant(0)), S_OK);
    EXPECT_EQ(header_->GetCurrentRecord(), record);

    // The text differs for each row, so a write that landed on another record would be noticed.
    const std::string text = "Written " + std::to_string(r);
    EXPECT_EQ(Cell(col + 1, r).put_accValue(Variant(0), BStr(text)), S_OK);
    EXPECT_EQ(header_->GetCellText(col, record), text);
    EXPECT_EQ(Value(Cell(col + 1, r)), text) << "read after write";
  }
}

TEST_P(AccGridTest, AReadOnlyCellRefusesItsValueAndRaisesNothing) {
  const int col = Display("matter_name");
  // The grid counts records from 0, so record 1 is the one shown by row object 2 below.
  header_->SetCellReadOnly(col, 1, 1);
  const std::string before = header_->GetCellText(col, 1);
  TAccEventRecorder events;
  Variant state;
  Cell(col + 1, 2).get_accState(Variant(0), &state);
  EXPECT_TRUE(state.lVal() & acc::STATE_SYSTEM_READONLY);
  EXPECT_EQ(Cell(col + 1, 2).put_accValue(Variant(0), BStr("changed")), S_FALSE);
  EXPECT_EQ(header_->GetCellText(col, 1), before);
  EXPECT_TRUE(events.Of(acc::EVENT_OBJECT_VALUECHANGE).empty());

  header_->setEnabled(false);
  // Row 1 was not made read-only, so this refusal can come only from the disabled grid.
  EXPECT_EQ(Cell(col + 1, 1).put_accValue(Variant(0), BStr("changed")), S_FALSE) << "a disabled grid refuses";
  header_->setEnabled(true);
  EXPECT_EQ(Cell(col + 1, 1).put_accValue(Variant(0), BStr("changed")), S_OK);
  // The recorder has run since before both refusals, so a count of one also shows that they raised
  // nothing.
  EXPECT_EQ(events.Of(acc::EVENT_OBJECT_VALUECHANGE).size(), 1u) << "one event for one write";
}

TEST_P(AccGridTest, MovingTheCurrentCellRaisesFocusAndSelectionOnTheCellObject) {
  const int col = Display("matter_name");
  TAccEventRecorder events;
  header_->GotoCell(col, 2, false);
  const std::vector<TAccEvent> focus = events.Of(acc::EVENT_OBJECT_FOCUS);
  ASSERT_FALSE(focus.empty());
  // An event identifies its object by address. Record 2 belongs to row object 3, and the last
  // focus event is compared because the move may raise more than one.
  EXPECT_EQ(focus.back().object_id, reinterpret_cast<std::intptr_t>(&Cell(col + 1, 3)));
  ASSERT_FALSE(events.Of(acc::EVENT_OBJECT_SELECTION).empty());
  EXPECT_EQ(events.Of(acc::EVENT_OBJECT_SELECTION).back().object_id, focus.back().object_id);
}

TEST_P(AccGridTest, TheHeaderRowsCellsSortAndToggleTheDisplayAndAnswerSFalse) {
  const TGMDisplayMode before = header_->GetDisplayMode();
  TAccEventRecorder events;
  // The action takes effect and still answers S_FALSE, so the display mode has to be checked
  // instead of the result. A second press brings the earlier mode back.
  EXPECT_EQ(Cell(0, 0).accDoDefaultAction(Variant(0)), S_FALSE) << "done, though it says otherwise";
  EXPECT_NE(header_->GetDisplayMode(), before);
  EXPECT_FALSE(events.Of(acc::EVENT_OBJECT_STATECHANGE).empty());
  EXPECT_EQ(Cell(0, 0).accDoDefaultAction(Variant(0)), S_FALSE);
  EXPECT_EQ(header_->GetDisplayMode(), before);
}

TEST_P(AccGridTest, TheIndicatorColumnHitsTheRowHeaderCell) {
  // The window has to be shown and its pending events handled before cell rectangles can be turned
  // into screen positions.
  window_->show();
  testing_support::FlushEvents();
  ASSERT_EQ(header_->GetDisplayMode(), dmTabular);
  // Grid column 0 is the indicator, and TitleOffset + 1 is the second data line: with a
  // TitleOffset of 1 that is grid row 2, record 1, row object 2.
  const QRect rect = header_->CellRect(0, header_->TitleOffset + 1).ToQRect();
  const QPoint point = header_->viewport()->mapToGlobal(rect.center());
  Variant hit;
  ASSERT_EQ(HeaderObject().accHitTest(point.x(), point.y(), &hit), S_OK);
  ASSERT_EQ(hit.vt(), VT_DISPATCH);
  EXPECT_EQ(hit.pdispVal(), Cell(0, 2).Dispatch()) << "the row header of row 2";
}

TEST_P(AccGridTest, ATabGridThatIsNotCurrentHasNoLocationAndIsOffscreen) {
  TAccComponent& tab = *notebook_->Child(2);
  // Tab 1 must not be current at the start, or neither the missing location nor the later switch
  // would prove anything.
  ASSERT_NE(set_->GetTabNumber(), 1);
  std::int32_t l = 0, t = 0, w = 0, h = 0;
  EXPECT_EQ(tab.accLocation(&l, &t, &w, &h, Variant(0)), S_FALSE);
  Variant state;
  tab.get_accState(Variant(0), &state);
  EXPECT_TRUE(state.lVal() & acc::STATE_SYSTEM_OFFSCREEN);
  EXPECT_EQ(tab.accDoDefaultAction(Variant(0)), S_OK);
  EXPECT_EQ(set_->GetTabNumber(), 1) << "the action selects the tab";
  // The cast to a reference throws if the child is not a grid object, and the exception fails the
  // test.
  EXPECT_NE(dynamic_cast<TAccGrid&>(tab).Grid(), nullptr) << "the tab's new grid is bound to its object";
}

TEST_P(AccGridTest, ReplacedRowsAndARemovedNotebooksObjectsAreDetached) {
  const int col = Display("matter_name");
  // These references keep the old row and cell alive through the rebuild. They also keep the old
  // row's address in use, so the new row cannot get the same one and the comparison of pointers
  // below means something.
  ComPtr<TAccGridRow> row(HeaderObject().RowObject(1));
  ComPtr<TAccGridCell> cell(HeaderObject().CellObject(col + 1, 1));
  HeaderObject().BuildChildren();
  BStr name;
  EXPECT_EQ(row->get_accName(Variant(0), &name), RPC_E_DISCONNECTED) << "a replaced row says it is gone";
  EXPECT_EQ(cell->get_accName(Variant(0), &name), RPC_E_DISCONNECTED);
  EXPECT_NE(HeaderObject().RowObject(1), row.Get()) << "a new row stands in its place";

  // Taken before the notebook is detached, because HeaderObject() finds the grid through the
  // notebook's children.
  ComPtr<TAccGrid> grid(&HeaderObject());
  ComPtr<TAccGridCell> fresh(grid->CellObject(col + 1, 1));
  notebook_->Detach();
  EXPECT_EQ(grid->get_accName(Variant(0), &name), RPC_E_DISCONNECTED);
  EXPECT_EQ(fresh->get_accName(Variant(0), &name), RPC_E_DISCONNECTED);
  EXPECT_FALSE(LookupAccessible(header_)) << "the grid left the table";
}

// The cell kinds by the column's editor type: only a type ending exactly in "button" pushes.
TEST_P(AccGridTest, AnEditorTypeEndingInButtonMakesAButtonCell) {
  const int col = Display("matter_name");
  TColumnComponent& column = *header_->GetColumnComponent(col);
  const struct {
    const char* edit_control;
    bool button;
  } rows[] = {{"fullbutton", true}, {"Button", false}, {"", false}, {"webbutton", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.edit_control);
    SetPropValue(column, "EditControl", Variant(row.edit_control));
    // The rebuild makes new cells after the property has changed. Cells fetched earlier are
    // detached by it, so Cell() is called again for each check.
    HeaderObject().BuildChildren();
    EXPECT_EQ(Cell(col + 1, 1).IsButtonCell(), row.button);
    EXPECT_EQ(Cell(col + 1, 1).DefaultAction(), row.button ? "Push this button" : "Edit this cell");
  }
}

}  // namespace
}  // namespace qv
