// Focus and data-entry order: the navigation list a notebook restricts its grids to, the first
// and last fields, scroll-bar clicks a notebook refuses, the wheel and the cell events.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::kPartiesGrid;
using testing_support::OnEveryBackend;
using testing_support::TGridWindow;
using testing_support::TTestNotebook;

constexpr int kPartiesDataSet = 1122;
constexpr std::int32_t kWorksheetKey = 1100;

class GridFocusTest : public OnEveryBackend<GridFixture> {
protected:
  static std::int32_t KeyOf(TGridManager& grid, const char* name) {
    TColumnComponent* column = grid.GetColumnByName(name);
    EXPECT_NE(column, nullptr) << name;
    return column ? column->ComponentKey() : 0;
  }
  static std::vector<std::string> OrderOf(TGridManager& grid) {
    std::vector<std::string> names;
    for (TColumnComponent* column : grid.DataEntryOrder) names.push_back(column->SourceColumnName());
    return names;
  }
  static std::vector<std::string> EditableOf(TGridManager& grid) {
    std::vector<std::string> names;
    for (int c = 0; c < grid.ColCount() - grid.IndicatorOffset; ++c)
      if (!grid.GetColumnComponent(c)->ReadOnly()) names.push_back(grid.GetColumnComponent(c)->SourceColumnName());
    return names;
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, GridFocusTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridFocusTest, EachGridTakesTheRunOfItsOwnColumnsNearestTheEndOfTheNavigationList) {
  TGridManager& header = OpenGrid();
  TGridManager& tab = OpenGrid(kPartiesGrid, kPartiesDataSet);
  const std::int32_t a = KeyOf(header, "matter_name"), b = KeyOf(header, "matter_number");
  const std::int32_t c = KeyOf(tab, "party_role"), d = KeyOf(tab, "person_key");
  // Read from the end: the worksheet, the header's A and B, a tab, then the tab's C and D.
  const std::vector<std::int32_t> list = {d, c, 1120, b, a, kWorksheetKey};
  header.RestrictEditToColumns(list);
  tab.RestrictEditToColumns(list);
  EXPECT_EQ(OrderOf(header), (std::vector<std::string>{"matter_name", "matter_number"}));
  EXPECT_EQ(EditableOf(header), (std::vector<std::string>{"matter_number", "matter_name"}));
  EXPECT_FALSE(header.TabWrap);
  EXPECT_EQ(header.Col(), header.GetColumnIndex("matter_name") + header.IndicatorOffset);
  EXPECT_EQ(OrderOf(tab), (std::vector<std::string>{"party_role", "person_key"}));
  EXPECT_EQ(EditableOf(tab).size(), 2u);

  // A list that holds a column of the grid only as its very last entry gives no order.
  TGridManager& other = OpenGrid();
  other.RestrictEditToColumns({1120, KeyOf(other, "matter_name")});
  EXPECT_FALSE(other.HasDataEntryOrder());
  EXPECT_TRUE(EditableOf(other).empty()) << "every column stays read-only";
  EXPECT_TRUE(other.TabWrap);
}

TEST_P(GridFocusTest, TheFirstAndLastFieldsFollowTheDataEntryOrderAndTabLeavesTheGrid) {
  TGridManager& grid = OpenGrid();
  TGridWindow window(grid);
  const std::int32_t a = KeyOf(grid, "matter_name"), b = KeyOf(grid, "matter_number");
  grid.RestrictEditToColumns({b, a, kWorksheetKey});
  window.Other()->setFocus();
  grid.SetCurrentRecord(2);
  grid.SetFocus();
  EXPECT_TRUE(grid.hasFocus());
  EXPECT_EQ(grid.GetCurrentRecord(), 0) << "the first field of the first record";
  EXPECT_EQ(grid.GetCurrentColComponent(), grid.GetColumnByName("matter_name"));
  int exits = 0;
  grid.OnExitLast = [&](TGridManager&) { ++exits; };
  grid.FocusLastField();
  EXPECT_EQ(grid.GetCurrentColComponent(), grid.GetColumnByName("matter_number"));
  EXPECT_EQ(grid.Row(), grid.RowCount() - grid.TitleOffset - 1);
  // Tab past the last field of the last record leaves the grid (no tab wrap any more).
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_EQ(exits, 1);
}

TEST_P(GridFocusTest, AScrollBarClickTheNotebookRefusesDoesNothingAndTheWheelKeepsTheRecord) {
  TGridManager& grid = OpenGrid();
  TGridWindow window(grid, 120);
  QScrollBar* bar = grid.verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  // The wheel moves neither the row nor the view.
  grid.SetCurrentRecord(1);
  const int top = grid.TopRow();
  QWheelEvent wheel(QPointF(20, 40), grid.viewport()->mapToGlobal(QPointF(20, 40)), QPoint(), QPoint(0, -360),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid.viewport(), &wheel);
  EXPECT_EQ(grid.GetCurrentRecord(), 1);
  EXPECT_EQ(grid.TopRow(), top);
  // A notebook that gives the grid no focus on a click: the scroll-bar click scrolls nothing.
  TTestNotebook notebook;
  notebook.tab_name = "Parties";
  grid.SetNotebookLink(&notebook);
  window.Other()->setFocus();
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(grid.TopRow(), top) << "refused";
  EXPECT_FALSE(grid.hasFocus());
  // On the explorer tab the click takes the focus and scrolls.
  notebook.tab_name = "Explorer";
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_GT(grid.TopRow(), top);
  EXPECT_TRUE(grid.hasFocus());
  grid.SetNotebookLink(nullptr);
}

// A click on another grid of the notebook posts the open edit as it leaves it: a value the field
// refuses keeps the focus and the typed text there; once accepted the value is stored and the
// clicked grid takes the focus.
TEST_P(GridFocusTest, AClickOnAnotherGridPostsTheOpenEditAndARefusalKeepsItsFocusAndText) {
  TGridManager& header = OpenGrid();
  TGridManager& parties = OpenGrid(kPartiesGrid, kPartiesDataSet);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  header.setParent(&window);
  parties.setParent(&window);
  layout->addWidget(&header);
  layout->addWidget(&parties);
  window.resize(700, 500);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  struct TUnparent {
    TGridManager& a;
    TGridManager& b;
    ~TUnparent() {
      a.SetNotebookLink(nullptr);
      b.SetNotebookLink(nullptr);
      a.setParent(nullptr);
      b.setParent(nullptr);
    }
  } unparent{header, parties};
  TTestNotebook notebook;
  notebook.header = &header;
  notebook.active = &header;
  header.SetNotebookLink(&notebook);
  parties.SetNotebookLink(&notebook);
  header.setFocus();
  const int col = header.Col() - header.IndicatorOffset;
  const std::string before = header.GetAsString(col, 0);
  QTest::keyClicks(&header, "w");
  ASSERT_TRUE(header.Editing());
  auto* editor = EditorOf(header.DisplayColumnEntry(col).Column);
  ASSERT_NE(editor, nullptr);
  const std::string typed = editor->GetDataValue();
  ASSERT_NE(typed, before);
  editor->valid = false;
  EXPECT_FALSE(parties.CanFocusOnClick());
  EXPECT_TRUE(header.Editing()) << "the refusing field stays open";
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->GetDataValue(), typed) << "with what was typed";
  EXPECT_EQ(header.GetAsString(col, 0), before);
  editor->valid = true;
  EXPECT_TRUE(parties.CanFocusOnClick());
  EXPECT_FALSE(header.Editing());
  EXPECT_EQ(header.GetAsString(col, 0), typed) << "the value left behind is stored";
  EXPECT_TRUE(parties.hasFocus());
}

TEST_P(GridFocusTest, SelectingACellMakesItsColumnCurrentAndRaisesItsAccessibilityEvents) {
  TGridManager& grid = OpenGrid();
  std::vector<std::string> events;
  TGridAccessibility hooks;
  hooks.cell_event = [&](TGridManager&, int col, int row, int event) {
    events.push_back(std::to_string(col) + "," + std::to_string(row) + ":" + std::to_string(event));
    return true;
  };
  const TGridAccessibility previous = SetGridAccessibility(hooks);
  const int name = grid.GetColumnIndex("matter_name");
  grid.MoveColRow(name + grid.IndicatorOffset, 3, true, true);
  EXPECT_EQ(grid.GetCurrentColComponent(), grid.GetColumnComponent(name));
  const std::string cell = std::to_string(name + grid.IndicatorOffset) + ",3:";
  EXPECT_EQ(events, (std::vector<std::string>{cell + std::to_string(EVENT_OBJECT_FOCUS),
                                              cell + std::to_string(EVENT_OBJECT_SELECTION)}));
  events.clear();
  grid.NotifyCellFocus(name);
  EXPECT_EQ(events.size(), 2u);
  SetGridAccessibility(previous);
}

}  // namespace
}  // namespace qv
