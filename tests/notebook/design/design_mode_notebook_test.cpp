// The design mode of the Matters header grid with the design-mode component notebook beside
// it: the property rows a move writes and saves, the tab clicks it takes, closing and the inspector.

#include "notebook/design/design_mode_notebook.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <map>
#include <set>
#include <string>

#include "controls/field_editors.h"
#include "grids/data_grid.h"
#include "grids/grid_editor.h"
#include "notebook/data_section_set.h"
#include "notebook/design/form_editor.h"
#include "notebook/section_tab_set.h"
#include "tests/notebook/design/design_fixture.h"

namespace qv {
namespace {

using testing_support::FlushEvents;
using testing_support::kMattersWorksheet;

// Drives the header grid's design mode in a real notebook window and follows one change through
// its stages: the widget on screen, the property rows in the design notebook, and the layout of a
// notebook created later. Tests switch design mode on through StartDesign, move widgets with Drag,
// and read the outcome back with Rows and CurrentComponent. Texts of message boxes collect in
// boxes, which lets a test show why design mode did not start or prove that nothing was reported.
// The snapping steps live in the shared DesignGrid() settings, so StartDesign changes them for the
// whole process until the base fixture resets them.
class DesignModeNotebookTest : public testing_support::DesignFixture {
protected:
  void SetUp() override {
    DesignFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Questions are recorded and answered with mrNo, so no modal dialog waits for a user and
    // blocks the run.
    previous_boxes_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                                 boxes.push_back(text);
                                                 return static_cast<int>(mrNo);
                                               },
                                               [this](const std::string& text) { boxes.push_back(text); }});
  }
  void TearDown() override {
    // The base class goes first because it switches design mode off: a message raised by that
    // still lands in boxes instead of opening a real dialog.
    DesignFixture::TearDown();
    SetModalMessageHandlers(previous_boxes_);
  }
  TDesignModeNotebook* StartDesign() {
    header_->SetNotebookDesignMode(true);
    FlushEvents();
    // With steps of 1 a drag lands on the exact pixel, so a move by 16, 8 can be checked from
    // whatever position the layout gave the editor.
    DesignGrid().GridXStep = DesignGrid().GridYStep = 1;
    // The result is null when design mode did not start, so callers assert it and print boxes to
    // show the reason.
    return dynamic_cast<TDesignModeNotebook*>(header_->DesignNotebook());
  }
  // The editor and caption label of the header column `name`.
  QWidget* EditorOf(const char* name) {
    const int col = header_->GetColumnIndex(name);
    // The cast gives null both for a column without an editor and for an editor of another kind;
    // either way the caller gets nullptr.
    auto* editor = dynamic_cast<IGridEditor*>(header_->DisplayColumnEntry(col).Column->Editor());
    return editor ? editor->EditorWidget() : nullptr;
  }
  QLabel* LabelOf(const char* name) { return header_->DisplayColumnEntry(header_->GetColumnIndex(name)).DetailLabel; }
  // The property rows the design notebook shows for its current component: key -> value.
  static std::map<int, std::string> Rows(TDesignModeNotebook& design) {
    std::map<int, std::string> rows;
    TDataGrid* grid = design.PropertyGrid();
    if (!grid) return rows;
    const int key = grid->GetColumnIndex("property_key"), value = grid->GetColumnIndex("property_value");
    // Rows with an empty key are passed over because std::stoi throws on an empty string. If two
    // rows had the same key, the later one would win.
    for (int r = 0; r < grid->GetRecordCount(); ++r)
      if (!grid->GetCellText(key, r).empty()) rows[std::stoi(grid->GetCellText(key, r))] = grid->GetCellText(value, r);
    return rows;
  }
  // Reads the key from the current record of the design notebook's own header grid, which shows
  // whether that notebook followed the selection made in the designed window.
  static std::int32_t CurrentComponent(TDesignModeNotebook& design) {
    TDataGrid* header = design.HeaderGrid();
    return header->GetAsInteger(header->GetColumnIndex("component_key"), header->GetCurrentRecord());
  }
  // Both points are in the widget's coordinates as they are before the drag, and their difference
  // is the distance moved: 4, 4 to 20, 12 moves it by 16, 8.
  static void Drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
  }

  std::vector<std::string> boxes;

private:
  // What SetModalMessageHandlers returned in SetUp, kept so that TearDown can put it back.
  TModalMessageHandlers previous_boxes_;
};

TEST_P(DesignModeNotebookTest, MovingAnEditorAndItsCaptionWritesTheirRowsOfTheColumnComponent) {
  // The rows have to go before design mode starts: values found later under these keys can then
  // come from the move alone.
  Exec("delete from ComponentProperty where component_key = 2001 and property_key in (2028, 2029, 2032, 2033)");
  TDesignModeNotebook* design = StartDesign();
  ASSERT_NE(design, nullptr) << ::testing::PrintToString(boxes);
  EXPECT_TRUE(IsFormEditorActive());
  // The section set and the window must agree: while the set is being designed, the window no
  // longer offers design mode.
  EXPECT_TRUE(window_->SectionSet()->IsBeingDesigned());
  EXPECT_FALSE(window_->DesignModePossible());
  EXPECT_EQ(design->EditedNotebook(), window_);
  EXPECT_TRUE(design->windowTitle().startsWith("Design Mode Component Notebook - "));
  ASSERT_NE(design->Inspector(), nullptr);

  // The editor of matter_number (24 high, its layout rows deleted above) moved by 16, 8.
  QWidget* editor = EditorOf("matter_number");
  QLabel* label = LabelOf("matter_number");
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(label, nullptr);
  // The later check that 2030 is absent rests on this height, so another height has to stop the
  // test here.
  ASSERT_EQ(editor->height(), 24);
  const QPoint at = editor->pos();
  Drag(editor, {4, 4}, {4 + 16, 4 + 8});
  EXPECT_EQ(editor->pos(), at + QPoint(16, 8));
  EXPECT_EQ(CurrentComponent(*design), 2001);
  std::map<int, std::string> rows = Rows(*design);
  // Kept for the rest of the test: the caption's own drag must leave the editor's top here, and
  // the reopened notebook is compared with it too.
  const QPoint now = editor->pos();
  EXPECT_EQ(rows[2028], std::to_string(now.y()));
  EXPECT_EQ(rows[2029], std::to_string(now.x()));
  EXPECT_EQ(rows[2031], std::to_string(editor->width()));
  EXPECT_EQ(rows[2032], std::to_string(label->y()));
  // 2033 holds the caption's right edge, not its left: a label at x 100 that is 60 wide gives 160.
  EXPECT_EQ(rows[2033], std::to_string(label->x() + label->width()));
  // Asked with count, since operator[] would add the missing key to the map.
  EXPECT_EQ(rows.count(2030), 0u) << "24 is the default height";
  EXPECT_EQ(rows.count(2048), 0u) << "the caption is visible";
  EXPECT_EQ(rows.count(2034), 0u);
  EXPECT_EQ(design->Inspector()->Control(), editor);

  // The caption alone: 2032 and 2033 follow it, the editor's rows stay.
  Drag(label, {2, 2}, {2 - 8, 2 + 8});
  rows = Rows(*design);
  EXPECT_EQ(rows[2028], std::to_string(now.y()));
  EXPECT_EQ(rows[2032], std::to_string(label->y()));
  EXPECT_EQ(rows[2033], std::to_string(label->x() + label->width()));
  EXPECT_EQ(rows.count(2034), 0u);

  // Hiding the caption writes 2048 "N"; a move keeps it.
  FormEditor()->ExecuteCommand(12, 1);
  EXPECT_FALSE(label->isVisible());
  // The drag is purely horizontal, so the editor's top remains now.y() while its left edge
  // changes.
  Drag(editor, {4, 4}, {4 + 8, 4});
  rows = Rows(*design);
  EXPECT_EQ(rows[2048], "N");
  EXPECT_EQ(rows[2029], std::to_string(editor->x()));

  // Saving the notebook writes the new property rows, each under a key of its own.
  TDataGrid* properties = design->PropertyGrid();
  ASSERT_NE(properties, nullptr);
  // The result is kept and asserted later, so that the messages of the records can be gathered
  // first and printed if saving fails.
  const bool saved = design->SectionSet()->Commit();
  std::string messages;
  for (int r = 0; r < properties->GetRecordCount(); ++r) messages += properties->Dataset()->GetRecordMessages(r);
  ASSERT_TRUE(saved) << messages << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes, std::vector<std::string>());
  const int key = properties->GetColumnIndex("component_property_key");
  std::set<std::string> keys;
  for (int r = 0; r < properties->GetRecordCount(); ++r) {
    // Both bits must be clear: a row still marked modified was not saved, and one marked with an
    // error was refused.
    EXPECT_EQ(properties->Dataset()->GetRecordStatus(r) & (rsModified | rsError), 0) << r;
    // insert returns false in second for a key already in the set, so two rows that share a
    // component_property_key fail here.
    EXPECT_TRUE(keys.insert(properties->GetCellText(key, r)).second) << properties->GetCellText(key, r);
  }
  EXPECT_EQ(Rows(*design)[2048], "N");

  // Switching off frees the notebook and hands the container back.
  header_->SetNotebookDesignMode(false);
  // The pointer design dangles from here on and must not be used again.
  EXPECT_EQ(header_->DesignNotebook(), nullptr);
  EXPECT_FALSE(IsFormEditorActive());
  EXPECT_FALSE(window_->SectionSet()->IsBeingDesigned());
  EXPECT_TRUE(window_->DesignModePossible());

  // The next Matters notebook shows the saved layout, without reloading the configuration.
  TWorksheet* again = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  ASSERT_NE(again, nullptr);
  TDataGrid* reopened = again->SectionSet()->GetHeaderGrid();
  ASSERT_NE(reopened, nullptr);
  TColumnComponent* column = reopened->DisplayColumnEntry(reopened->GetColumnIndex("matter_number")).Column;
  EXPECT_EQ(column->ControlTop(), now.y());
  // The first window is still open, so its editor can serve as the reference for the left edge
  // after the last drag.
  EXPECT_EQ(column->ControlLeft(), editor->x());
  EXPECT_FALSE(column->CaptionVisible());
  again->close();
  FlushEvents();
}

TEST_P(DesignModeNotebookTest, StartedWithShiftHeldMovesWriteNothingElseTheyUpdateTheRowsInPlace) {
  // matter_name's layout rows come with the demo: 2028, 2029, 2032, 2033, no 2031.
  QWidget* editor = EditorOf("matter_name");
  ASSERT_NE(editor, nullptr);
  // The Shift pass has to come first: it leaves the rows as they were, so the second pass still
  // finds 2031 missing, which its record count depends on.
  for (const bool shift : {true, false}) {
    SCOPED_TRACE(shift ? "Shift held" : "no Shift");
    if (shift) QTest::keyPress(window_->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    TDesignModeNotebook* design = StartDesign();
    // Shift is released before the drag, which shows that the key state at the start of design
    // mode decides, not the state during the move.
    if (shift) QTest::keyRelease(window_->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_NE(design, nullptr) << ::testing::PrintToString(boxes);
    // The rows shown belong to the current component, so matter_name has to be selected before
    // they are copied for the comparison.
    design->SelectComponent(2002);
    const std::map<int, std::string> before = Rows(*design);
    ASSERT_EQ(before.count(2028), 1u);
    const int records = design->PropertyGrid()->GetRecordCount();
    const QPoint at = editor->pos();
    Drag(editor, {4, 4}, {4 + 16, 4 + 8});
    EXPECT_EQ(editor->pos(), at + QPoint(16, 8)) << "the editor moves either way";
    EXPECT_EQ(CurrentComponent(*design), 2002);
    const std::map<int, std::string> rows = Rows(*design);
    if (shift) {
      EXPECT_EQ(rows, before);
      EXPECT_EQ(design->PropertyGrid()->GetRecordCount(), records);
    } else {
      EXPECT_EQ(rows.at(2028), std::to_string(editor->y()));
      EXPECT_EQ(rows.at(2029), std::to_string(editor->x()));
      // The rows already there are updated in place and the width gets a new one, hence exactly
      // one record more.
      EXPECT_EQ(design->PropertyGrid()->GetRecordCount(), records + 1) << "only 2031 was missing";
      EXPECT_EQ(rows.at(2031), std::to_string(editor->width()));
    }
    header_->SetNotebookDesignMode(false);
    FlushEvents();
  }
}

TEST_P(DesignModeNotebookTest, TheComponentWorksheetIsKey390000ElseCompWSElseComponentComWSElseDesignModeStaysOff) {
  // The notebook is closed while the templates are reloaded.
  delete window_;
  // Both pointers are cleared because TearDown calls into header_ whenever it is not null, and the
  // grid went with the window.
  window_ = nullptr;
  header_ = nullptr;
  FlushEvents();
  const std::string missing =
      "There is no component worksheet with either ID 390000 or name 'CompWS' or name 'ComponentComWS'";
  struct Case {
    const char* change;
    std::int32_t key;  // 0: none found
  };
  // The cases build on each other and must keep their order: the first takes the key away, the
  // second changes the name of that same record, and the third leaves neither key nor name to
  // find.
  for (const Case& c : std::vector<Case>{
           {"update Component set component_key = 390500 where component_key = 390000", 390500},
           {"update Component set component_name = 'ComponentComWS' where component_key = 390500", 390500},
           {"update Component set component_name = 'Other' where component_key = 390500", 0},
       }) {
    SCOPED_TRACE(c.change);
    Exec(c.change);
    // The search uses the templates loaded in the session, so a change in the database has to be
    // loaded before it counts.
    Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
    if (c.key) {
      EXPECT_EQ(TDesignModeNotebook::ComponentWorksheet(Session()), c.key);
      continue;
    }
    try {
      TDesignModeNotebook::ComponentWorksheet(Session());
      ADD_FAILURE() << "no component worksheet found";
    } catch (const std::exception& error) {
      // missing is a std::string, so this compares the texts and not two pointers.
      EXPECT_EQ(error.what(), missing);
    }
  }
  // The grid reports it and stays out of design mode.
  window_ = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  ASSERT_NE(window_, nullptr);
  header_ = window_->SectionSet()->GetHeaderGrid();
  header_->SetNotebookDesignMode(true);
  FlushEvents();
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not start Design Mode notebook! Error: " + missing});
  EXPECT_FALSE(header_->GetNotebookDesignMode());
  EXPECT_EQ(header_->DesignNotebook(), nullptr);
  EXPECT_FALSE(IsFormEditorActive());
  EXPECT_FALSE(window_->SectionSet()->IsBeingDesigned());
  EXPECT_TRUE(window_->DesignModePossible());
}

TEST_P(DesignModeNotebookTest, ATabClickSelectsTheTabComponentAndLeavesTheNotebookOnItsTab) {
  TDesignModeNotebook* design = StartDesign();
  ASSERT_NE(design, nullptr) << ::testing::PrintToString(boxes);
  TDataSectionSet& set = *window_->SectionSet();
  ASSERT_GE(set.TabSet()->count(), 2);
  const int before = set.TabSet()->GetTabIndex();
  // From tab 1 this gives 2, from another tab 1: clicking the tab already open could not show that
  // the notebook stays where it was.
  const int other = before == 1 ? 2 : 1;
  set.TabSet()->ClickTab(set.TabSet()->Tabs().Count() > other ? other : 1);
  FlushEvents();
  EXPECT_EQ(set.TabSet()->GetTabIndex(), before);
  EXPECT_EQ(CurrentComponent(*design), set.TabKey(other));
}

TEST_P(DesignModeNotebookTest, ClosingMinimisesTheNotebookAndHidesTheInspector) {
  // A QPointer becomes null when its object is destroyed, which tells a minimised notebook from a
  // deleted one.
  QPointer<TDesignModeNotebook> design = StartDesign();
  ASSERT_NE(design, nullptr) << ::testing::PrintToString(boxes);
  QPointer<TInspector> inspector = design->Inspector();
  design->close();
  FlushEvents();
  ASSERT_FALSE(design.isNull());
  EXPECT_TRUE(design->isMinimized() || (design->Frame() && design->Frame()->isMinimized()));
  // Shown again first, so that the close below acts on a visible window and its hiding can be
  // observed.
  inspector->show();
  inspector->close();
  FlushEvents();
  ASSERT_FALSE(inspector.isNull());
  EXPECT_FALSE(inspector->isVisible());
  // What the inspector shows of a column component.
  TColumnComponent* column = header_->DisplayColumnEntry(header_->GetColumnIndex("matter_number")).Column;
  EXPECT_EQ(InspectedValue(*column, "CaptionVisible"), column->CaptionVisible() ? "True" : "False");
  EXPECT_EQ(InspectedValue(*column, "ColumnWidth"), "120");
  EXPECT_EQ(InspectedValue(*column, "BackgroundColor"), std::to_string(column->GetBackgroundColor()));
  inspector->SetControl(EditorOf("matter_number"));
  ASSERT_GT(inspector->PropertiesGrid->rowCount(), 1);
  EXPECT_EQ(inspector->PropertiesGrid->item(0, 0)->text(), "Property");
  QStringList names;
  // Starts at 1 because row 0 holds the headings.
  for (int r = 1; r < inspector->PropertiesGrid->rowCount(); ++r)
    names << inspector->PropertiesGrid->item(r, 0)->text();
  QStringList sorted = names;
  // Compares the UTF-8 bytes, so capital letters sort before small ones, and the grid must use
  // that same order.
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); });
  EXPECT_EQ(names, sorted);
  EXPECT_TRUE(names.contains("CaptionVisible"));
  EXPECT_GT(inspector->WindowsGrid->rowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Demo, DesignModeNotebookTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv
