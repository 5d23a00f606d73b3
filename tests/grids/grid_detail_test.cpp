// Detail display: the current record as a form of its column editors, switched to and from
// by keys and clicks into the focused grid of an active offscreen window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "config/gui/color_value.h"
#include "foundation/quiet_exceptions.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::OnEveryBackend;
using testing_support::TTestGridEditor;

// Runs each test once per configuration backend. The grids stay owned by the fixture's grids_,
// while window_ only parents them for as long as they are shown. Both Qt and grids_ can therefore
// destroy a grid, and that dictates the order of TearDown.
class GridDetailTest : public OnEveryBackend<GridFixture> {
protected:
  // A QWidget deletes its children, so destroying window_ with a grid still inside would leave
  // grids_ holding a dangling pointer and deleting it again. Grids and scroll boxes are taken out
  // first, then the window goes, and the base TearDown, which clears grids_, runs last.
  void TearDown() override {
    for (auto& grid : grids_) {
      grid->setParent(nullptr);
      grid->InternalScroll()->setParent(nullptr);
    }
    window_.reset();
    GridFixture::TearDown();
  }
  // Puts `grid` and its scroll box into an active window and focuses the grid.
  TGridManager& Show(TGridManager& grid) {
    // Meant to be called once per test: replacing window_ destroys the earlier window together
    // with whatever is still parented to it.
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    grid.setParent(window_.get());
    grid.InternalScroll()->setParent(window_.get());
    layout->addWidget(&grid);
    // The scroll box is a sibling of the grid, not its child, so one can be hidden while the other
    // is shown.
    layout->addWidget(grid.InternalScroll());
    window_->resize(900, 400);
    window_->show();
    // Qt reports keyboard focus only inside an active window, so both waits come before setFocus.
    // Without them the hasFocus checks of the tests would depend on timing.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    grid.setFocus();
    return grid;
  }
  // The Matters grid, shown; `filter` narrows its rows before it opens.
  TGridManager& ShownGrid(const std::string& filter = {}) {
    TGridManager& grid = MakeGrid(BuildGridComponent());
    grid.CanAdd = grid.CanUpdate = grid.CanFind = grid.CanDelete = true;
    grid.SetDatasetKey(testing_support::kMattersDataSet);
    grid.ActivateDataset(gmBrowse);
    // The filter is applied once the data set is active, and before the window is shown. An empty
    // string means no filter.
    if (!filter.empty()) grid.SetDatasetFilter(filter);
    return Show(grid);
  }
  // `col` is a display column index, as GetColumnIndex returns it. The result is null when the
  // column's control is not the test double, so callers use it only for columns built through the
  // fixture's editor factory.
  static TTestGridEditor* EditorAt(TGridManager& grid, int col) {
    return dynamic_cast<TTestGridEditor*>(grid.DisplayColumnEntry(col).Column->GetInternalControl());
  }
  // A double click on the indicator cell of the current row.
  static void DoubleClickIndicator(TGridManager& grid) {
    // Column 0 is the indicator, and Row() is a grid row, not a record index. The rectangle is in
    // viewport coordinates, which is why the click is sent to the viewport and not to the grid.
    const TRect r = grid.CellRect(0, grid.Row());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  }

  std::unique_ptr<QWidget> window_;
};
INSTANTIATE_TEST_SUITE_P(Demo, GridDetailTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridDetailTest, IndicatorDoubleClickShowsTheRecordAsAForm) {
  TGridManager& grid = ShownGrid();
  ASSERT_GT(grid.DisplayColumnListCount(), 1);
  // Moving to record 1 first makes the later comparison meaningful: a form that loaded the first
  // record regardless of the current one would show record 0 and fail.
  QTest::keyClick(&grid, Qt::Key_Down);
  ASSERT_EQ(grid.GetCurrentRecord(), 1);
  DoubleClickIndicator(grid);
  EXPECT_EQ(grid.GetDisplayMode(), dmDetail);
  EXPECT_TRUE(grid.DetailShown());
  EXPECT_TRUE(grid.InternalScroll()->isVisible());
  EXPECT_FALSE(grid.isVisible());
  const int name = grid.GetColumnIndex("matter_name");
  ASSERT_GE(name, 0);
  EXPECT_EQ(EditorAt(grid, name)->GetDataValue(), grid.GetCellTextFetched(name, 1)) << "the current record is loaded";
  EXPECT_TRUE(grid.IsFocusWithin(grid.InternalScroll())) << "the form has the focus";
}

// The filter matches no row, so the form would have no record to edit. Switching to detail brings
// the count from 0 to 1 with a record that is pseudo and not stored, and makes it current.
TEST_P(GridDetailTest, AnEmptyGridShowsOnePseudoRecord) {
  TGridManager& grid = ShownGrid("matter_name = 'no such matter'");
  ASSERT_EQ(grid.GetRecordCount(), 0);
  grid.SetDisplayMode(dmDetail);
  EXPECT_EQ(grid.GetDisplayMode(), dmDetail);
  ASSERT_EQ(grid.GetRecordCount(), 1);
  EXPECT_EQ(grid.GetCurrentRecord(), 0);
  EXPECT_FALSE(grid.GetRecordStored(0));
  EXPECT_TRUE(grid.GetRecordPseudo(0));
}

// Covers three placements: nothing set, an editor place without a caption place, and both set with
// the caption at left 0. The value -9 marks a coordinate as not set, which the check on
// ControlTop() confirms for a fresh column.
TEST_P(GridDetailTest, UnplacedColumnsTakeTheDefaultPlaceAndCaptionsFollowTheirEditor) {
  auto component = NewGridComponent();
  TColumnComponent& unplaced = AddColumn(*component, "matter_name", 1);
  TColumnComponent& placed = AddColumn(*component, "matter_number", 2);
  placed.controlTop_ = 50;
  placed.controlLeft_ = 200;
  placed.controlWidth_ = 120;
  placed.captionTop_ = -9;
  placed.captionLeft_ = -9;
  TColumnComponent& no_caption = AddColumn(*component, "matter_id", 3);
  no_caption.controlTop_ = 90;
  no_caption.controlLeft_ = 200;
  no_caption.captionTop_ = 90;
  no_caption.captionLeft_ = 0;
  ASSERT_EQ(unplaced.ControlTop(), -9);
  // Only the owning pointer moves into the grid. The columns stay where they are on the heap, so
  // the references taken above remain valid for the case table.
  TGridManager& grid = MakeGrid(std::move(component));
  grid.CanAdd = grid.CanUpdate = grid.CanFind = true;
  grid.SetDatasetKey(testing_support::kMattersDataSet);
  grid.ActivateDataset(gmBrowse);
  Show(grid);
  grid.SetDisplayMode(dmDetail);
  ASSERT_TRUE(grid.DetailShown());

  struct Case {
    TColumnComponent* column;
    QPoint editor_at;
    int caption_top, caption_right;
    bool caption_shown;
  };
  // A caption without a place of its own sits 3 below its editor's top and ends 3 left of it: an
  // editor at (200, 50) gives top 53 and right edge 197, and the default place (403, 0) gives 3
  // and 400. The third caption keeps its own top of 90 and is hidden, so its right edge of 0 is
  // not compared.
  const Case cases[] = {
      {&unplaced, QPoint(403, 0), 3, 400, true},
      {&placed, QPoint(200, 50), 53, 197, true},
      {&no_caption, QPoint(200, 90), 90, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column->GetCaption());
    const int col = grid.GetColumnIndexOfComponent(*c.column);
    ASSERT_GE(col, 0);
    QWidget* editor = EditorAt(grid, col);
    EXPECT_EQ(editor->parentWidget(), grid.InternalScroll()->Content());
    EXPECT_EQ(editor->geometry().topLeft(), c.editor_at);
    EXPECT_EQ(c.column->CaptionTop(), c.caption_top);
    QLabel* label = grid.DisplayColumnEntry(col).DetailLabel;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), c.column->GetCaption() + ":");
    EXPECT_EQ(label->isVisible(), c.caption_shown);
    if (c.caption_shown) {
      EXPECT_EQ(label->y(), c.caption_top);
      EXPECT_EQ(label->x() + label->width(), c.caption_right);
    }
  }
}

// A tab order of 0 falls back to the sort order, a negative one leaves the column out, and a
// positive one is used as it is. Here by_sort counts as 5 and first as 2, so first leads although
// its sort order, 7, is the higher one.
TEST_P(GridDetailTest, TabOrderFollowsDetailTabOrderOrSortOrderAndSkipsNegatives) {
  auto component = NewGridComponent();
  TColumnComponent& by_sort = AddColumn(*component, "matter_name", 5);
  TColumnComponent& excluded = AddColumn(*component, "matter_number", 1);
  TColumnComponent& first = AddColumn(*component, "matter_id", 7);
  by_sort.detailTabOrder_ = 0;
  excluded.detailTabOrder_ = -1;
  first.detailTabOrder_ = 2;
  TGridManager& grid = MakeGrid(std::move(component));
  grid.CanAdd = grid.CanUpdate = grid.CanFind = true;
  grid.SetDatasetKey(testing_support::kMattersDataSet);
  grid.ActivateDataset(gmBrowse);
  Show(grid);
  grid.SetDisplayMode(dmDetail);
  std::vector<TColumnComponent*> order;
  for (const auto& [position, column] : grid.DetailTabOrder()) order.push_back(column);
  EXPECT_EQ(order, (std::vector<TColumnComponent*>{&first, &by_sort}));
  // Leaving and coming back does not enter the editors twice.
  grid.SetDisplayMode(dmTabular);
  grid.SetDisplayMode(dmDetail);
  EXPECT_EQ(grid.DetailTabOrder().size(), 2u);
}

// While switching is deferred, GetDisplayMode already answers the pending mode although the
// widgets have not changed. That is why detail is reported with the table still visible. Ending
// the deferral carries out the switch.
TEST_P(GridDetailTest, DeferredSwitchesEndInThePendingMode) {
  TGridManager& grid = ShownGrid();
  grid.SetDisplayModeDeferred(true);
  EXPECT_EQ(grid.GetDisplayMode(), dmDetail) << "detail is pending when nothing was asked for";
  EXPECT_TRUE(grid.isVisible());
  grid.SetDisplayModeDeferred(false);
  EXPECT_EQ(grid.GetDisplayMode(), dmDetail);
  EXPECT_TRUE(grid.DetailShown());

  // The second round starts from detail and asks for tabular explicitly, so the request has to
  // replace the default pending mode of detail.
  grid.SetDisplayModeDeferred(true);
  grid.SetDisplayMode(dmTabular);
  EXPECT_TRUE(grid.DetailShown()) << "nothing changes while deferred";
  EXPECT_EQ(grid.PendingDisplayMode(), dmTabular);
  grid.SetDisplayModeDeferred(false);
  EXPECT_EQ(grid.GetDisplayMode(), dmTabular);
  EXPECT_FALSE(grid.DetailShown());
  EXPECT_TRUE(grid.isVisible());
}

TEST_P(GridDetailTest, EditsInTheFormSurviveTheWayBackToTabular) {
  TGridManager& grid = ShownGrid();
  const int name = grid.GetColumnIndex("matter_name");
  ASSERT_GE(name, 0);
  DoubleClickIndicator(grid);
  ASSERT_TRUE(grid.DetailShown());
  TTestGridEditor* editor = EditorAt(grid, name);
  editor->setFocus();
  ASSERT_TRUE(editor->hasFocus());
  // Read from the record, not from the editor. The double appends typed characters to its value,
  // so the cell should end as this text plus "xy" once the switch has stored the field.
  const std::string before = grid.GetCellText(name, 0);
  QTest::keyClicks(editor, "xy");
  ASSERT_TRUE(editor->GetModified());
  grid.ToggleDisplayMode();
  EXPECT_EQ(grid.GetDisplayMode(), dmTabular);
  EXPECT_EQ(grid.GetCellText(name, 0), before + "xy");
  EXPECT_TRUE(grid.GetRecordModified(0));
  EXPECT_TRUE(grid.hasFocus());
}

// What is typed into a field of the form reaches the record whenever the grid posts its pending
// edit (a move, a save, a state change), and a save stores it; a field that refuses its value
// keeps it, and nothing is stored until it is accepted.
TEST_P(GridDetailTest, AnEditTypedInTheFormIsPostedAndSaved) {
  TGridManager& grid = ShownGrid();
  const int name = grid.GetColumnIndex("matter_name");
  const int key = grid.GetColumnIndex("matter_key");
  DoubleClickIndicator(grid);
  ASSERT_TRUE(grid.DetailShown());
  // Asks the server directly, past the grid's data set, so the test can tell a value that is only
  // posted to the record from one that is saved.
  const std::string sql = "select matter_name from matter where matter_key = " + grid.GetCellText(key, 0);
  const std::string before = grid.Dataset()->Server()->SelectValue(sql).ToString();
  TTestGridEditor* editor = EditorAt(grid, name);
  editor->setFocus();
  QTest::keyClicks(editor, " typed");
  // Makes the double's LeaveField answer false. Posting and committing must then both fail,
  // leaving the cell and the stored row as they were.
  editor->valid = false;
  EXPECT_FALSE(grid.PostPendingEdit());
  EXPECT_FALSE(grid.Commit(true));
  EXPECT_EQ(grid.GetCellText(name, 0), before);
  EXPECT_TRUE(editor->GetModified()) << "the refused text stays in its field";
  EXPECT_EQ(grid.Dataset()->Server()->SelectValue(sql).ToString(), before);
  editor->valid = true;
  EXPECT_TRUE(grid.PostPendingEdit());
  EXPECT_EQ(grid.GetCellText(name, 0), before + " typed");
  EXPECT_TRUE(grid.GetRecordModified(0));
  // This character is not posted separately, so Commit has to post the field itself before saving.
  // The editor still holds " typed", which makes the stored text end in " typed!".
  QTest::keyClicks(editor, "!");
  ASSERT_TRUE(grid.Commit(true));
  EXPECT_EQ(grid.Dataset()->Server()->SelectValue(sql).ToString(), before + " typed!");
  EXPECT_EQ(grid.GetDisplayMode(), dmDetail);
}

TEST_P(GridDetailTest, ASwitchTheActiveEditorRefusesChangesNothing) {
  TGridManager& grid = ShownGrid();
  const int name = grid.GetColumnIndex("matter_name");
  DoubleClickIndicator(grid);
  ASSERT_TRUE(grid.DetailShown());
  TTestGridEditor* editor = EditorAt(grid, name);
  editor->setFocus();
  QTest::keyClicks(editor, "z");
  editor->valid = false;
  // Taken after typing on purpose: the "z" lives only in the editor until it is stored, so the
  // cell still has the old text. The refused switch must keep it so, and the accepted one adds the
  // "z" exactly once.
  const std::string before = grid.GetCellText(name, 0);
  // A refusal reaches a direct caller as ECancelActive, and mode, form and focus must all be as
  // before it. The same call succeeds once the editor accepts its value.
  EXPECT_THROW(grid.SetDisplayMode(dmTabular), ECancelActive);
  EXPECT_EQ(grid.GetDisplayMode(), dmDetail);
  EXPECT_TRUE(grid.DetailShown());
  EXPECT_EQ(grid.GetCellText(name, 0), before);
  EXPECT_TRUE(editor->hasFocus());
  editor->valid = true;
  grid.SetDisplayMode(dmTabular);
  EXPECT_EQ(grid.GetCellText(name, 0), before + "z");
}

// A grid whose form cannot be laid out.
class TFailingLayoutGrid : public TGridManager {
public:
  using TGridManager::TGridManager;
  // Replaces the layout step with a plain Exception, so the switch fails for a reason other than
  // an editor refusing its value.
  void SetupDetailLayout(QWidget*) override { throw Exception("no layout"); }
};

TEST_P(GridDetailTest, AFormThatCannotBeBuiltLeavesTheTableShown) {
  // Added by hand because MakeGrid creates a plain TGridManager. Keeping it in grids_ still gives
  // it the fixture's ownership and teardown.
  grids_.push_back(std::make_unique<TFailingLayoutGrid>(BuildGridComponent()));
  TGridManager& grid = *grids_.back();
  grid.CanAdd = grid.CanUpdate = grid.CanFind = true;
  grid.SetDatasetKey(testing_support::kMattersDataSet);
  grid.ActivateDataset(gmBrowse);
  Show(grid);
  // The failure must not escape from the click. The grid has to return to the tabular mode with
  // the table visible and focused and the scroll box hidden.
  DoubleClickIndicator(grid);
  EXPECT_EQ(grid.GetDisplayMode(), dmTabular);
  EXPECT_FALSE(grid.DetailShown());
  EXPECT_TRUE(grid.isVisible());
  EXPECT_FALSE(grid.InternalScroll()->isVisible());
  EXPECT_TRUE(grid.hasFocus());
}

TEST_P(GridDetailTest, TabMessagesMoveTheFocusAlongTheTabOrderBothWays) {
  TGridManager& grid = ShownGrid();
  DoubleClickIndicator(grid);
  ASSERT_TRUE(grid.DetailShown());
  std::vector<TColumnComponent*> order;
  for (const auto& [position, column] : grid.DetailTabOrder()) order.push_back(column);
  ASSERT_GE(order.size(), 2u);
  TTestGridEditor* first = dynamic_cast<TTestGridEditor*>(order[0]->Editor());
  TTestGridEditor* second = dynamic_cast<TTestGridEditor*>(order[1]->Editor());
  first->setFocus();
  // Compared as a difference, since showing the form may already have activated editors.
  const int before = second->activations;
  grid.FocusNextControl(true);
  EXPECT_EQ(second->activations, before + 1);
  const int first_before = first->activations;
  // The double's MakeActive only counts the call and does not take the focus, so the focus is put
  // on the second editor by hand before stepping back.
  second->setFocus();
  grid.FocusNextControl(false);
  EXPECT_EQ(first->activations, first_before + 1);
}

TEST_P(GridDetailTest, AQuietStoreWritesTheCellWithoutCellEvents) {
  TGridManager& grid = ShownGrid();
  const int name = grid.GetColumnIndex("matter_name");
  ASSERT_GE(name, 0);
  TColumnComponent* column = grid.DisplayColumnEntry(name).Column;
  column->SetColumnDataChangedCode(Hook("ColumnDataChangedCode", "Log('changed')", column));
  // Activates the grid's events, so that the column's data-changed hook can run and write to the
  // log.
  grid.ActivateGrid();
  DoubleClickIndicator(grid);
  ASSERT_TRUE(grid.DetailShown());
  TTestGridEditor* editor = EditorAt(grid, name);
  // The same edit is stored both ways. Each round reads the cell again, because the first leaves
  // its "q" there: a cell X becomes Xq, then Xqq. Only the round that is not quiet may log
  // "changed" and clear the editor's modified mark.
  for (const bool quiet : {false, true}) {
    log.clear();
    editor->setFocus();
    const std::string before = grid.GetCellText(name, 0);
    QTest::keyClicks(editor, "q");
    ASSERT_TRUE(grid.StoreDetailEdits(nullptr, false, quiet));
    EXPECT_EQ(grid.GetCellText(name, 0), before + "q") << (quiet ? "quiet" : "not quiet");
    EXPECT_EQ(log, quiet ? std::vector<std::string>{} : std::vector<std::string>{"changed"})
        << (quiet ? "quiet" : "not quiet");
    EXPECT_EQ(editor->GetModified(), quiet) << "a quiet store leaves the editor's mark";
    editor->SetModified(false);
  }
}

TEST_P(GridDetailTest, EditorsTakeTheirColoursFromDisplayColumnRecordAndCell) {
  TGridManager& grid = ShownGrid();
  const int name = grid.GetColumnIndex("matter_name");
  ASSERT_GE(name, 0);
  TColumnComponent& column = *grid.DisplayColumnEntry(name).Column;
  TTestGridEditor* editor = dynamic_cast<TTestGridEditor*>(column.Editor());
  ASSERT_NE(editor, nullptr);
  // The first six colours are inputs and the last three are what the editor must receive: its own
  // colour, its component colour and its query colour.
  struct TCase {
    const char* name;
    TGMDisplayMode mode;
    std::int32_t tabular, grid_detail, column_detail, background, record_background, required;
    std::int32_t color, component, query;
  };
  constexpr std::int32_t N = clNone;
  // For tabular display the record's background beats the column's, which beats the tabular
  // colour. In detail the tabular colour is ignored: the editor itself takes the grid's 0x0000AA
  // and its component the column's 0x00BB00. The required colour leaves the query colour at
  // clWindow.
  const TCase cases[] = {
      {"tabular, nothing set", dmTabular, N, N, N, N, N, N, clBtnFace, clWindow, clWindow},
      {"tabular colour", dmTabular, 0x112233, N, N, N, N, N, 0x112233, 0x112233, 0x112233},
      {"the column's background wins", dmTabular, 0x112233, N, N, 0x445566, N, N, 0x445566, 0x445566, 0x445566},
      {"the record's background wins", dmTabular, N, N, N, 0x445566, 0x778899, N, 0x778899, 0x778899, 0x778899},
      {"an empty required field", dmTabular, N, N, N, N, N, 0xC8C8FF, 0xC8C8FF, 0xC8C8FF, clWindow},
      {"detail, nothing set", dmDetail, N, N, N, N, N, N, clBtnFace, clWindow, clWindow},
      {"detail colours", dmDetail, 0x112233, 0x0000AA, 0x00BB00, N, N, N, 0x0000AA, 0x00BB00, 0x00BB00},
  };
  for (const TCase& test : cases) {
    if (grid.GetDisplayMode() != test.mode) grid.SetDisplayMode(test.mode);
    ASSERT_EQ(grid.GetDisplayMode(), test.mode) << test.name;
    // Every colour is set in each round, clNone included, so no setting carries over from the case
    // before.
    column.SetTabularBackgroundColor(test.tabular);
    grid.GridComponent()->SetDetailBackgroundColor(test.grid_detail);
    column.SetDetailBackgroundColor(test.column_detail);
    column.SetBackgroundColor(test.background);
    // Column -1 addresses the record as a whole, here record 0, and not one of its cells.
    grid.Dataset()->GetCellInfoForUpdate(-1, 0)->SetBackgroundColor(test.record_background);
    grid.GridComponent()->requiredBackgroundColor_ = test.required;
    column.SetRequired(test.required == N ? "" : "Y");
    // The required colour is expected for an empty field, so the editor's value is emptied before
    // styling.
    if (test.required != N) editor->value = Variant(std::string());
    grid.StyleCellEditor(name, 0);
    EXPECT_EQ(editor->color, test.color) << test.name;
    EXPECT_EQ(editor->component_color, test.component) << test.name;
    EXPECT_EQ(editor->query_component_color, test.query) << test.name;
  }
}

TEST_P(GridDetailTest, AccessibilityHearsTheGridBecomeActiveAndItsDisplayChange) {
  TGridManager& grid = ShownGrid();
  std::vector<int> events;
  TGridAccessibility hooks;
  hooks.has_object = [&](TGridManager& which) { return &which == &grid; };
  hooks.notify = [&](TGridManager&, int event) { events.push_back(event); };
  // The hooks are global and their lambdas refer to locals of this test, so the previous ones are
  // put back at the end.
  const TGridAccessibility previous = SetGridAccessibility(hooks);
  TMessage activated{kMsgPrivateBase + 0x0C, 0, 0, 0};
  grid.Dispatch(activated);
  // The order counts: focus is announced before selection.
  EXPECT_EQ(events, (std::vector<int>{EVENT_OBJECT_FOCUS, EVENT_OBJECT_SELECTION}));
  events.clear();
  grid.SetDisplayMode(dmDetail);
  ASSERT_EQ(grid.GetDisplayMode(), dmDetail);
  EXPECT_EQ(events, std::vector<int>{EVENT_OBJECT_STATECHANGE});
  events.clear();
  grid.SetDisplayMode(dmDetail);
  EXPECT_TRUE(events.empty()) << "no change, no event";
  SetGridAccessibility(previous);
}

}  // namespace
}  // namespace qv
