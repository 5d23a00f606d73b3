// The data explorer of a binder over the demo Matters worksheet: its tree of tabs and records
// for the header record, the grid of the selected node, the rows shared with the notebook's own
// tab grid, the popup and the notebooks opened from it; the panel it is built on; the tab's
// grid interface over the rows the explorer loaded.

#include "notebook/data_explorer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "controls/splitter.h"
#include "database/data_server/db_server.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::kMattersWorksheet;
// Most tests open the Matters worksheet, find a matter and flush the binder's deferred refresh,
// which fills the explorer. They then read its tree, grid and ShownDataSet, and take the expected
// counts from the same database by SQL. Selecting a tree node also takes effect late and has to be
// flushed before the grid is read. Tests that change rows put them back, and those that open
// notebooks delete them and let the event loop run before the window support is uninstalled. The
// panel tests need no database.
constexpr int kPartyRolesWorksheet = 12250;

std::vector<std::string> Roots(const TDataExplorer& explorer) {
  std::vector<std::string> texts;
  for (int i = 0; i < explorer.Tree()->topLevelItemCount(); ++i)
    texts.push_back(explorer.Tree()->topLevelItem(i)->text(0).toStdString());
  return texts;
}

// Starts at row 1, since row 0 holds the column titles. A grid without records still has one blank
// row, so the result may be a single empty text.
std::vector<std::string> Column(const TExplorerGrid& grid, int col) {
  std::vector<std::string> texts;
  for (int row = 1; row < grid.RowCount(); ++row) texts.push_back(grid.Cells(col, row));
  return texts;
}

// ---- The panel ----

class ExplorerPanelTest : public ::testing::Test {
protected:
  void SetUp() override { testing_support::GuiApplication(); }
};

TEST_F(ExplorerPanelTest, SplitterPercentageTitlesAndStatus) {
  TExplorer panel;
  EXPECT_EQ(panel.width(), 300);
  EXPECT_EQ(panel.SplitterLeft(), 100) << "a third of the width";
  // 100 of 300 pixels is 33.3 percent, cut to a whole number.
  EXPECT_EQ(panel.SplitterPercentage(), 33);
  // 10 percent of 300 would be 30 pixels, so the minimum of 200 applies. The minimum belongs to
  // the percentage: setting the position directly to 150 is accepted and reads back as 50 percent.
  panel.SetSplitterPercentage(10);
  EXPECT_EQ(panel.SplitterLeft(), 200) << "never less than 200 pixels";
  panel.SetSplitterLeft(150);
  EXPECT_EQ(panel.SplitterPercentage(), 50);
  EXPECT_EQ(panel.Splitter()->x(), 150) << "the splitter follows";

  panel.SetLeftTitle("R&D");
  // The title is kept with its ampersand doubled, while the label's text has a single one and a
  // leading blank. The label is therefore looked up among the panel's children by the text it
  // shows.
  EXPECT_EQ(panel.LeftTitle(), "R&&D");
  bool shown = false;
  for (QLabel* label : panel.findChildren<QLabel*>()) shown = shown || label->text() == " R&D";
  EXPECT_TRUE(shown) << "the title shows R&D";

  panel.SetRightStatus("right");
  EXPECT_EQ(panel.RightStatus(), "right");
  panel.SetLeftStatus("");
  EXPECT_EQ(panel.LeftStatus(), "");
}

TEST_F(ExplorerPanelTest, ColumnsAreSizedToTheirTextsAndOnlyColumnZeroSelects) {
  TExplorer panel;
  panel.resize(600, 300);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  TExplorerGrid& grid = *panel.Grid();
  // Without its title, column 2 has no text at all; a title would count towards the width.
  grid.SetColumnTitle(2, "");
  // One title row and two rows for data, so row 2 is there to be clicked.
  grid.SetRowCount(3);
  grid.SetCells(0, 1, "a fairly long text in the first column");
  grid.AutoSizeColumns();
  EXPECT_EQ(grid.ColWidths(1), 25) << "a column whose texts are all empty";
  EXPECT_EQ(grid.ColWidths(2), 25);
  EXPECT_GT(grid.ColWidths(0), 100);

  // A click on column 1 leaves the current cell; one on column 0 of row 2 moves it.
  grid.SetRow(1);
  grid.SetCol(0);
  // The click lands in another row as well as another column, so it would show if either
  // coordinate moved.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 2).ToQRect().center());
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.Col(), 0);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(0, 2).ToQRect().center());
  EXPECT_EQ(grid.Row(), 2);

  // A double click beyond the selected node's children does nothing; on a child it selects it.
  auto* root = new QTreeWidgetItem(panel.Tree(), QStringList{"root"});
  new QTreeWidgetItem(root, QStringList{"only child"});
  panel.Tree()->setCurrentItem(root);
  // The argument is a grid row, and row n stands for the node's child n - 1. The root has one
  // child, so row 2 has no counterpart and row 1 selects child 0.
  panel.Explore(2);
  EXPECT_EQ(panel.Tree()->currentItem(), root);
  panel.Explore(1);
  EXPECT_EQ(panel.Tree()->currentItem(), root->child(0));
}

// ---- The explorer of a Matters notebook ----

class DataExplorerTest : public testing_support::NotebookFixture {
protected:
  TDataExplorer& Explorer() {
    TDataExplorer* explorer = set_->Binders().front()->Explorer();
    EXPECT_NE(explorer, nullptr);
    return *explorer;
  }
  // The notebook on matter `key`, its explorer shown.
  TDataExplorer& OpenOn(int key) {
    // The order matters: the worksheet is loaded, the notebook opened on it, then the matter
    // found. The binder refreshes its explorer later, so without the flush the explorer would
    // still show the state before the find.
    Worksheet(kMattersWorksheet, 1);
    Open();
    FindMatters({key});
    set_->FlushBinderRefresh();
    return Explorer();
  }
  // Goes by the text of a top-level node and takes the first that matches; a missing node fails
  // the test and leaves the selection as it was.
  void Select(TDataExplorer& explorer, const std::string& root) {
    for (int i = 0; i < explorer.Tree()->topLevelItemCount(); ++i)
      if (explorer.Tree()->topLevelItem(i)->text(0).toStdString() == root) {
        explorer.Tree()->setCurrentItem(explorer.Tree()->topLevelItem(i));
        // The tree reports a changed selection with a delay. Flushing it here makes the grid show
        // the new node's rows before the caller looks.
        explorer.Tree()->FlushChange();
        return;
      }
    ADD_FAILURE() << "no root " << root;
  }
  int Count(const std::string& sql) { return Scalar(sql).ToInt(); }
};

// Runs each of the tests below once for every backend that ConfigBackends() lists.
INSTANTIATE_TEST_SUITE_P(Demo, DataExplorerTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(DataExplorerTest, FindModeIsEmptyAndAFoundMatterListsItsTabsAndParties) {
  Worksheet(kMattersWorksheet, 1);
  Open();
  TDataExplorer& explorer = Explorer();
  EXPECT_TRUE(Roots(explorer).empty()) << "find mode lists nothing";
  EXPECT_EQ(explorer.LeftStatus(), "0 Objects");
  EXPECT_EQ(explorer.LeftTitle(), "All Tabs");

  // The status counts the rows of the selected tab: one row reads "1 Object".
  for (int key : {2, 4, 6}) {
    FindMatters({key});
    set_->FlushBinderRefresh();
    EXPECT_EQ(Roots(explorer), (std::vector<std::string>{"Parties", "Calendar", "Documents"})) << key;
    ASSERT_NE(explorer.Tree()->currentItem(), nullptr);
    EXPECT_EQ(explorer.Tree()->currentItem()->text(0), "Parties") << "the first tab is selected";
    const int parties = Count("select count(*) from matter_party where matter_key = " + std::to_string(key));
    EXPECT_EQ(explorer.LeftStatus(), std::to_string(parties) + (parties == 1 ? " Object" : " Objects")) << key;
    // One title row plus the parties, but never fewer than two rows: no party gives 2, one gives
    // 2, three give 4.
    EXPECT_EQ(explorer.Grid()->RowCount(), std::max(2, parties + 1));
    EXPECT_EQ(explorer.Grid()->Cells(0, 0), "Person");
    EXPECT_EQ(explorer.Grid()->Cells(1, 0), "Role");
    // rfind with position 0 can match only at the start, so this tests for a prefix; the rest of
    // the title depends on the matter.
    EXPECT_EQ(explorer.RightTitle().rfind("Parties related to ", 0), 0u) << explorer.RightTitle();
    // Parties open People: one entry per party under the tab node.
    QTreeWidgetItem* tab = explorer.Tree()->topLevelItem(0);
    EXPECT_EQ(tab->childCount(), parties);
  }

  // Back to find mode: nothing again.
  ASSERT_TRUE(set_->EnterFindMode());
  EXPECT_TRUE(Roots(explorer).empty());
  EXPECT_EQ(explorer.LeftStatus(), "0 Objects");
}

TEST_P(DataExplorerTest, TheWorksheetScriptLeavesAClosedMatterItsPartiesOnly) {
  TDataExplorer& explorer = OpenOn(3);
  EXPECT_EQ(Roots(explorer), std::vector<std::string>{"Parties"}) << "matter 3 is closed";
  // The same explorer moves from the closed matter to an open one, so tabs left out for one record
  // must come back for the next.
  FindMatters({2});
  set_->FlushBinderRefresh();
  EXPECT_EQ(Roots(explorer), (std::vector<std::string>{"Parties", "Calendar", "Documents"}));
}

TEST_P(DataExplorerTest, CellsShowTheirFirstLineWithBlanksForTabs) {
  TDataExplorer& explorer = OpenOn(2);
  TDBServer& server = *set_->GetHeaderGrid()->Dataset()->Server();
  // One fixed row of matter 2 is rewritten for each case; its role is read first so that it can be
  // restored at the end.
  const int first = Count("select min(matter_party_key) from matter_party where matter_key = 2");
  const std::string role =
      Scalar("select party_role from matter_party where matter_party_key = " + std::to_string(first)).ToString();
  struct Case {
    std::string stored, shown;
  };
  // The text is cut at the first CR or LF, whichever comes first, and each tab becomes one blank:
  // "Co\tcounsel\tto" reads "Co counsel to".
  for (const Case& c : std::vector<Case>{
           {"Two\r\nlines", "Two"}, {"Line\nfeed", "Line"}, {"Co\tcounsel\tto", "Co counsel to"}, {"Plain", "Plain"}}) {
    server.ExecStatement("update matter_party set party_role = '" + c.stored +
                         "' where matter_party_key = " + std::to_string(first));
    set_->GetHeaderGrid()->Dataset()->Server()->SetRefreshPending(true);
    // The header record is the same for every case, so the reset argument has to be true for the
    // changed role to be read.
    explorer.Configure(kMattersWorksheet, set_->GetHeaderGrid(), true);
    const std::vector<std::string> roles = Column(*explorer.Grid(), 1);
    // Looks through all rows of the Role column, as the place of the changed row in the grid is
    // not fixed.
    EXPECT_NE(std::find(roles.begin(), roles.end(), c.shown), roles.end())
        << ::testing::PrintToString(roles) << " for " << ::testing::PrintToString(c.stored);
  }
  server.ExecStatement("update matter_party set party_role = '" + role +
                       "' where matter_party_key = " + std::to_string(first));
}

TEST_P(DataExplorerTest, TheSameHeaderRecordKeepsItsRowsUnlessReset) {
  // Without the worksheet's explorer script, which lists the tabs anew every time.
  Worksheet(kMattersWorksheet, 1);
  // Has to come before Open(), so that the notebook is built from a worksheet without the script.
  worksheet_->SetConfigureExplorerCode(nullptr);
  Open();
  FindMatters({2});
  set_->FlushBinderRefresh();
  TDataExplorer& explorer = Explorer();
  const int parties = Count("select count(*) from matter_party where matter_key = 2");
  TDBServer& server = *set_->GetHeaderGrid()->Dataset()->Server();
  // One above the highest key, so the new row cannot collide with an existing one.
  const int key = Count("select max(matter_party_key) from matter_party") + 1;
  server.ExecStatement("insert into matter_party (matter_party_key, matter_key, person_key, party_role) values (" +
                       std::to_string(key) + ", 2, 1, 'Witness')");
  // With no reset and the same header record the explorer keeps what it fetched, so the row just
  // inserted stays unseen until the call with true.
  explorer.Configure(kMattersWorksheet, set_->GetHeaderGrid(), false);
  EXPECT_EQ(explorer.ShownDataSet()->GetRecordCount(), parties) << "the fetched rows stay";
  explorer.Configure(kMattersWorksheet, set_->GetHeaderGrid(), true);
  EXPECT_EQ(explorer.ShownDataSet()->GetRecordCount(), parties + 1) << "a reset reads them again";
  server.ExecStatement("delete from matter_party where matter_party_key = " + std::to_string(key));
}

TEST_P(DataExplorerTest, TheExplorerAndTheNotebooksPartiesTabShareTheirRows) {
  TDataExplorer& explorer = OpenOn(2);
  TDataSetComponent* rows = explorer.ShownDataSet();
  ASSERT_NE(rows, nullptr);
  set_->SetTabNumber(1);
  TDataGrid* parties = set_->GetTabGrid(1);
  ASSERT_NE(parties, nullptr);
  ASSERT_NE(parties->Dataset(), nullptr);
  // The tab's grid and the explorer have their own ways to the rows; sharing shows in the server
  // behind both being the same object.
  EXPECT_EQ(parties->Dataset()->Server(), rows->Server()) << "one server for both";
  EXPECT_EQ(parties->GetRecordCount(), rows->GetRecordCount());
}

TEST_P(DataExplorerTest, RecordsOfATabWithoutWorksheet2AreInTheGridOnly) {
  TDataExplorer& explorer = OpenOn(2);
  Select(explorer, "Calendar");
  const int events = Count("select count(*) from calendar_event where matter_key = 2");
  // Guards the checks below: without any event, a node with no children would prove nothing.
  ASSERT_GT(events, 0);
  EXPECT_EQ(explorer.ShownDataSet()->GetRecordCount(), events);
  EXPECT_EQ(explorer.Tree()->currentItem()->childCount(), 0) << "no entries in the tree";
  EXPECT_EQ(explorer.Tree()->currentItem()->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
}

TEST_P(DataExplorerTest, OpenNotebookShowsOnlyWhereARowNamesAnObjectAndOpensItsPerson) {
  TDataExplorer& explorer = OpenOn(2);
  InstallNotebookWindows();
  Select(explorer, "Calendar");
  // The visibility of the menu items is worked out when the popup is shown, for the node selected
  // then, so it is called again after the next selection.
  explorer.PopupShown();
  EXPECT_FALSE(explorer.OpenNotebookItem()->isVisible()) << "no object_key and no script";
  EXPECT_FALSE(explorer.OpenRelationNotebookItem()->isVisible());

  Select(explorer, "Parties");
  explorer.PopupShown();
  EXPECT_TRUE(explorer.OpenNotebookItem()->isVisible());
  EXPECT_TRUE(explorer.ExploreItem()->isEnabled());
  EXPECT_TRUE(explorer.OpenRelationNotebookItem()->isVisible()) << "relation_key, opened in Party Roles";
  TDataSetComponent& rows = *explorer.ShownDataSet();
  // Record 0 is shown in grid row 1, below the titles. The key is read before the notebook opens,
  // to compare with the person found there.
  const int person = rows.GetAsInteger(rows.GetColumnIndex("person_key"), 0);
  explorer.Grid()->SetRow(1);
  explorer.OpenNotebookClick();
  ASSERT_EQ(OpenNotebooks().size(), 1u);
  TWorksheet& people = *OpenNotebooks().front();
  EXPECT_EQ(people.SectionSet()->WorksheetKey(), 1200);
  TDataGrid& header = *people.SectionSet()->GetHeaderGrid();
  ASSERT_GE(header.GetCurrentRecord(), 0);
  EXPECT_EQ(header.Dataset()->GetAsInteger(header.Dataset()->GetColumnIndex("person_key"), header.GetCurrentRecord()),
            person);
  // The opened notebook goes first and pending events are delivered before the window support is
  // removed.
  delete &people;
  testing_support::FlushEvents();
  UninstallNotebookWindows();
}

TEST_P(DataExplorerTest, OpenRelationNotebookOpensTheSelectedRowsRelation) {
  TDataExplorer& explorer = OpenOn(2);
  InstallNotebookWindows();
  Select(explorer, "Parties");
  TDataSetComponent& rows = *explorer.ShownDataSet();
  ASSERT_GE(rows.GetRecordCount(), 2);
  // The second row, so that the row, not the first record, decides.
  const int relation = rows.GetAsInteger(rows.GetColumnIndex("relation_key"), 1);
  // Grid row 2 is record 1, the one whose relation_key was read above.
  explorer.Grid()->SetRow(2);
  explorer.OpenRelationNotebookClick();
  ASSERT_EQ(OpenNotebooks().size(), 1u);
  TWorksheet& roles = *OpenNotebooks().front();
  EXPECT_EQ(roles.ComponentKey(), kPartyRolesWorksheet);
  TDataGrid& header = *roles.SectionSet()->GetHeaderGrid();
  // The notebook opens on exactly the related record, not on a longer list that merely contains
  // it.
  ASSERT_EQ(header.GetRecordCount(), 1);
  EXPECT_EQ(header.Dataset()->GetAsInteger(header.Dataset()->GetColumnIndex("matter_party_key"), 0), relation);
  delete &roles;
  testing_support::FlushEvents();
  UninstallNotebookWindows();
}

// An editor double that formats values and notes where it sits while it does.
class TNotingEditor : public testing_support::TTestGridEditor {
public:
  // Keeps a reference to the caller's list, which must therefore outlive the editor.
  explicit TNotingEditor(TEditorChoice choice, std::vector<QWidget*>& parents)
      : TTestGridEditor(std::move(choice)), parents_(parents) {
    display_prefix = "#";
  }
  std::string GetDisplayValue(const std::string& text) override {
    // Noted at the moment of formatting; afterwards the editor may have a different parent or
    // none.
    parents_.push_back(parentWidget());
    return TTestGridEditor::GetDisplayValue(text);
  }

private:
  std::vector<QWidget*>& parents_;
};

TEST_P(DataExplorerTest, ADisplayCopySitsOnTheExplorerOnlyWhileItFormats) {
  Worksheet(kMattersWorksheet, 1);
  Open();
  std::vector<QWidget*> parents;
  // The editors are owned elsewhere and may be gone by the time they are checked; QPointer then
  // reads null.
  std::vector<QPointer<QWidget>> editors;
  // The factory in force is returned and put back as soon as the explorer is filled, because the
  // lambda refers to this test's local lists and must not be called after they are gone.
  const TColumnEditorFactory previous = SetColumnEditorFactory(
      [&](const TEditorChoice& choice, TColumnComponent&, TQvConfiguration*) -> std::unique_ptr<IColumnEditor> {
        auto editor = std::make_unique<TNotingEditor>(choice, parents);
        editors.emplace_back(editor.get());
        return editor;
      });
  FindMatters({2});
  set_->FlushBinderRefresh();
  SetColumnEditorFactory(previous);
  TDataExplorer& explorer = Explorer();
  ASSERT_GT(explorer.Grid()->RowCount(), 1);
  // The "#" comes from the editor's prefix, so the cell holds the formatted text and not the
  // stored one.
  EXPECT_EQ(explorer.Grid()->Cells(0, 1).rfind('#', 0), 0u) << "the copy formats: " << explorer.Grid()->Cells(0, 1);
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(parents.empty());
  for (QWidget* parent : parents) EXPECT_EQ(parent, &explorer);
  for (const QPointer<QWidget>& editor : editors) {
    if (editor) {
      EXPECT_EQ(editor->parentWidget(), nullptr) << "every editor leaves the explorer again";
    }
  }
}

TEST_P(DataExplorerTest, ATabAnswersAsAGridOverTheExplorersRows) {
  TDataExplorer& explorer = OpenOn(2);
  TTabComponent& tab = Tab(1);
  IGridManager& grid = tab;
  EXPECT_EQ(grid.GetColumnCount(), 2);
  EXPECT_EQ(grid.GetColumnIndex("party_role"), 1);
  EXPECT_EQ(grid.GetColumnIndex("PARTY_ROLE"), -1) << "case counts";
  // The two columns have the indexes 0 and 1; an index past the end gives null and does not throw.
  EXPECT_EQ(grid.GetColumnComponent(2), nullptr);
  EXPECT_EQ(grid.GetGridComponentName(), tab.ComponentName());
  EXPECT_EQ(grid.GetCellRequired(0, 0), 0);
  grid.SetCellReadOnly(0, 0, 1);
  EXPECT_EQ(grid.GetCellReadOnly(0, 0), 0) << "no effect";
  // The inner handler checks the message and rethrows, so that EXPECT_THROW still sees the
  // exception.
  EXPECT_THROW(
      {
        try {
          grid.GetCurrentRecord();
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "This is not supported for a tab.");
          throw;
        }
      },
      std::exception);
  // The worksheet's own tab has no rows until given the explorer's.
  EXPECT_EQ(grid.GetRecordCount(), 0);
  // Lends the tab the explorer's rows, and the tab then counts and reads them as its own. Cells
  // are addressed by column and then record, both from 0.
  tab.SetExplorerDataSet(explorer.ShownDataSet());
  EXPECT_EQ(grid.GetRecordCount(), explorer.ShownDataSet()->GetRecordCount());
  TDataSetComponent& rows = *explorer.ShownDataSet();
  EXPECT_EQ(grid.GetCellValue(1, 0).ToString(), rows.GetAsString(rows.GetColumnIndex("party_role"), 0));
  // The rows remain the explorer's, so the tab is detached from them before the notebook is torn
  // down.
  tab.SetExplorerDataSet(nullptr);
}

// A binder closed just before its notebook goes (its deletion still waiting for the event loop)
// goes with the notebook while the section set its explorer asks is whole.
TEST_P(DataExplorerTest, ABinderClosedJustBeforeItsNotebookGoesWhileTheSetIsWhole) {
  OpenOn(2);
  TDataSection* binder = set_->Binders().front();
  ASSERT_NE(binder->Explorer(), nullptr);
  // The binder is closed but not yet deleted, and no event loop runs before the set is deleted, so
  // it is still alive then.
  set_->CloseSection(binder);
  QWidget* set = set_;
  bool set_whole = false, gone = false;
  QObject::connect(binder, &QObject::destroyed, [&] {
    gone = true;
    // Once the destructor of TDataSectionSet has finished, the object is no more than its base
    // class and this cast gives null. A non-null result shows that the binder went while the
    // derived part still existed.
    set_whole = dynamic_cast<TDataSectionSet*>(set) != nullptr;
  });
  // Clears set_ before the deletion starts, so that the fixture is not left with a pointer to the
  // deleted set.
  delete std::exchange(set_, nullptr);
  EXPECT_TRUE(gone);
  EXPECT_TRUE(set_whole);
}

}  // namespace
}  // namespace qv
