// The notebook window in a logged-in main window on the demo configuration, desktop (an MDI
// child) and embedded (docked): opened from the Notebooks menu as a person does, in the window
// list and side bar while visible, the menus following it, closed with the keyboard.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "grids/data_grid.h"
#include "grids/grid_editor.h"
#include "notebook/data_explorer.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "shell/bars/side_bar.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_services.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/notebook/configured_properties.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::FlushEvents;

// Runs for the desktop and the embedded main window; Desktop() tells them apart where they differ.
// The base collects message boxes in boxes_ and failures in failures_, which is why the checks
// print them: an unexpected box usually explains why a notebook did not open.
class WorksheetWindowTest : public testing_support::ConfiguredProperties<testing_support::MainWindowFixture> {};

INSTANTIATE_TEST_SUITE_P(MainWindow, WorksheetWindowTest, ::testing::ValuesIn(testing_support::MainWindowCases(true)),
                         testing_support::MainWindowName);

// Takes one notebook through its whole life as a person sees it, and checks that the open list,
// the window list, the side bar and the menus' source agree while it is open and that the lists
// are empty after it closed.
TEST_P(WorksheetWindowTest, MattersOpensFromTheNotebooksMenuTakesATypedValueAndClosesWithTheKeyboard) {
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_TRUE(failures_.empty()) << failures_.front();
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  QPointer<TWorksheet> notebook = OpenNotebooks().front();
  EXPECT_EQ(notebook->Configuration(), window_->Configuration());
  if (Desktop()) {
    ASSERT_NE(notebook->Frame(), nullptr) << "a desktop window shows it in its MDI area";
    EXPECT_EQ(window_->MdiArea->activeSubWindow(), notebook->Frame());
  } else {
    EXPECT_EQ(notebook->Frame(), nullptr);
    EXPECT_EQ(notebook->parentWidget(), window_->NotebooksPanel) << "an embedded window docks it";
  }
  EXPECT_EQ(WindowList(), std::vector<std::string>{notebook->windowTitle().toStdString()});
  QListWidget* active = ActiveNotebooksGroup();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->count(), 1) << "the side bar lists the open notebook";
  ASSERT_NE(ActiveFormSource(), nullptr);
  EXPECT_EQ(ActiveFormSource()->ActiveForm(window_->Configuration()), static_cast<IRoutedForm*>(notebook.data()))
      << "the menus follow the notebook";

  // The header grid has the focus: a value typed goes into its focused field.
  TDataGrid* header = notebook->SectionSet()->GetHeaderGrid();
  ASSERT_NE(header, nullptr);
  // The focus may arrive a few events after the opening, so the test waits for it instead of
  // reading it once. Any widget inside the header grid will do, since the grid may give the focus
  // to a child.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return QApplication::focusWidget() && header->isAncestorOf(QApplication::focusWidget());
  })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
  QWidget* field = QApplication::focusWidget();
  QTest::keyClicks(field, "Smith");
  FlushEvents();
  // The grid's in-place editor took the keys.
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(edit, nullptr) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                           : "none");
  EXPECT_EQ(edit->text(), "Smith");
  EXPECT_TRUE(header->isAncestorOf(edit));

  // Closed with the keyboard: the window leaves the lists and is freed.
  if (Desktop())
    QTest::keyClick(notebook->Frame(), Qt::Key_F4, Qt::ControlModifier);
  else
    notebook->CloseForm();
  FlushEvents();
  EXPECT_TRUE(notebook.isNull()) << ::testing::PrintToString(boxes_);
  EXPECT_TRUE(OpenNotebooks().empty());
  EXPECT_TRUE(WindowList().empty());
  EXPECT_EQ(active->count(), 0);
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_P(WorksheetWindowTest, TheSideBarOpensMattersAndARefusingNotebookStopsTheSessionsWindowsClosing) {
  QListWidget* favorites = nullptr;
  {
    // The cast to a reference raises when the type does not fit, while the cast to a pointer
    // answers null, which the assertion after it catches.
    auto& steps = dynamic_cast<TMainWindowCommandSteps&>(window_->Steps());
    auto* bars = dynamic_cast<TMainWindowBars*>(&steps.Bars());
    ASSERT_TRUE(bars && bars->Bars());
    favorites = bars->Bars()->SideBar().Group(TSideBar::kFavorites);
  }
  QListWidgetItem* matters = nullptr;
  for (int i = 0; i < favorites->count(); ++i)
    if (favorites->item(i)->text().remove('&') == "Matters") matters = favorites->item(i);
  ASSERT_NE(matters, nullptr);
  // The click goes to a position in the viewport, so the item must be scrolled into view first;
  // otherwise its rectangle could lie outside and the click would miss it.
  favorites->scrollToItem(matters);
  const QPoint at = favorites->visualItemRect(matters).center();
  QTest::mouseClick(favorites->viewport(), Qt::LeftButton, {}, at);
  FlushEvents();
  ASSERT_TRUE(failures_.empty()) << failures_.front();
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  QPointer<TWorksheet> notebook = OpenNotebooks().front();
  EXPECT_EQ(notebook->WorksheetComponent()->ComponentKey(), 1100);

  // A notebook in design mode refuses: the session's windows stay open.
  notebook->SectionSet()->SetBeingDesigned(true);
  // The refusal has to travel from the notebook up to the caller as E_ABORT, with the notebook
  // still alive after the events ran. Once design mode is off, the same call answers S_OK and the
  // notebook goes.
  EXPECT_EQ(window_->CloseSessionWindows(), E_ABORT);
  FlushEvents();
  EXPECT_FALSE(notebook.isNull());
  EXPECT_EQ(boxes_, std::vector<std::string>{kCloseRefusedDesigning});
  notebook->SectionSet()->SetBeingDesigned(false);
  EXPECT_EQ(window_->CloseSessionWindows(), S_OK);
  FlushEvents();
  EXPECT_TRUE(notebook.isNull());
  EXPECT_TRUE(WindowList().empty());
}

// A notebook opened in mode 1 is a modal window of its own a person sees: its OK / Cancel bar
// shows, the main window takes no input while it is up, and Escape closes it.
TEST_P(WorksheetWindowTest, ANotebookOpenedModallyShowsItsBarOverAnInactiveMainWindowAndEscapeClosesIt) {
  struct TSeen {
    // main_enabled starts as true, the value that fails, so a run in which the dialog was never
    // examined cannot pass for one with a disabled main window.
    bool shown = false, own_window = false, ok = false, cancel = false, main_enabled = true;
    QRect geometry;
  } seen;
  QPointer<TWorksheet> dialog;
  // OpenWorksheet in mode 1 does not return until the dialog is over, so the test cannot look at
  // the dialog from its own flow. The timer fires inside the dialog's event loop and does the
  // looking and the closing there.
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  int waited = 0;
  QObject::connect(timer, &QTimer::timeout, timer, [&] {
    waited += 20;
    auto* modal = dynamic_cast<TWorksheet*>(QApplication::activeModalWidget());
    const bool up = modal && modal->isVisible() && QApplication::activeWindow() == modal;
    // Looks every 20 ms and gives up after 10000 ms, that is 500 ticks. A dialog that exists but
    // is not yet the active window counts as not up, because the Escape sent later needs it to be
    // active.
    if (!up && waited < 10000) return;
    timer->stop();
    if (!up) return;
    dialog = modal;
    seen.shown = true;
    seen.own_window = modal->isWindow() && !modal->parentWidget();
    seen.geometry = modal->geometry();
    const auto visible = [modal](const char* name) {
      auto* button = modal->findChild<QAbstractButton*>(QString::fromUtf8(name));
      // isVisible() is also true for a button that is covered or clipped; the visible region is
      // empty in that case, so both are asked.
      return button && button->isVisible() && !button->visibleRegion().isEmpty();
    };
    seen.ok = visible("OKButton");
    seen.cancel = visible("CancelButton");
    seen.main_enabled = window_->isEnabled();
    // Sent last, since it ends the dialog: everything to be checked has been copied into seen by
    // then.
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  timer->start();
  QWidget* opened = window_->OpenWorksheet(testing_support::kMattersWorksheet, 1);
  // Stopped here as well, for a call that returned before the timer had seen a dialog. The timer's
  // function refers to local variables of this test, so it must not fire after they are gone.
  timer->stop();
  timer->deleteLater();
  ASSERT_TRUE(seen.shown) << "no modal notebook window came up";
  // The call answers the same window that the timer saw. It is compared before the events are
  // flushed, since the flush may free the window.
  EXPECT_EQ(opened, dialog.data());
  EXPECT_TRUE(seen.own_window) << "the dialog is a window of its own";
  EXPECT_GE(seen.geometry.width(), 330);
  EXPECT_GT(seen.geometry.height(), 33);
  EXPECT_TRUE(seen.ok && seen.cancel) << "the OK / Cancel bar is not visible";
  EXPECT_FALSE(seen.main_enabled) << "the main window takes input under the dialog";
  FlushEvents();
  // Either end is accepted: the dialog may be freed already or merely hidden.
  EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "Escape leaves the dialog up";
  EXPECT_TRUE(window_->isEnabled()) << "the main window stays disabled after the dialog";
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_P(WorksheetWindowTest, RecentItemsKeepTheLastEightAndAClickInTheFileMenuRunsTheEntrySandboxed) {
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  // The notebook's link (what the lookup editors call) reaches the main window's list.
  INotebookLink& link = *OpenNotebooks().front()->SectionSet();
  // Nine entries go into a list of eight. New ones join at the back and the oldest leaves at the
  // front, so Entry 1 is gone and Entry 2 is first.
  for (int i = 1; i <= 9; ++i) link.AddHistory("Entry " + std::to_string(i), "begin end;");
  ASSERT_EQ(window_->RecentItems().size(), 8u);
  EXPECT_EQ(window_->RecentItems().front().Caption, "Entry 2") << "the ninth entry drops the first";
  struct Case {
    std::string caption, stored;
  };
  // An & is doubled, so that a menu shows it instead of taking it for a shortcut mark. Longer
  // captions are cut to 30 characters, counted as characters and not as bytes: the letter made of
  // two bytes plus 29 times "e" is 30 characters but 31 bytes.
  for (const Case& c : std::vector<Case>{{"A&B", "A&&B"},
                                         {std::string(40, 'x'), std::string(30, 'x')},
                                         {"\xC3\xA9" + std::string(35, 'e'), "\xC3\xA9" + std::string(29, 'e')}}) {
    window_->AddHistory(c.caption, "begin end;");
    EXPECT_EQ(window_->RecentItems().back().Caption, c.stored) << c.caption;
  }

  // A click runs the entry's script sandboxed, labelled "history".
  testing_support::TTraceScope scope;
  window_->AddHistory("Last", "begin end;");
  ClickMenuPath({"File", "Recent Items", "Last"});
  EXPECT_EQ(scope.trace.Count("new Executing Ovra in Sandbox 'history'"), 1)
      << ::testing::PrintToString(scope.trace.calls);
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_P(WorksheetWindowTest, TheExplorerIsBrowsedWithTheMouseAndKeysAndOpensAPartysNotebook) {
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  QPointer<TWorksheet> matters = OpenNotebooks().front();
  TDataSectionSet& set = *matters->SectionSet();
  set.SetHeaderObjectKey(2, 0);
  // Does the delayed reload of the binders at once; the explorer's tree is read right after it.
  set.FlushBinderRefresh();
  FlushEvents();
  ASSERT_FALSE(set.Binders().empty());
  TDataExplorer* explorer = set.Binders().front()->Explorer();
  ASSERT_NE(explorer, nullptr);
  ASSERT_TRUE(explorer->isVisible()) << "the notebook opens on the Explorer tab";
  TMyTreeView& tree = *explorer->Tree();
  ASSERT_GE(tree.topLevelItemCount(), 2);

  // A click on the Calendar node shows its rows once the selection rested.
  QTreeWidgetItem* calendar = tree.topLevelItem(1);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(calendar).center());
  EXPECT_EQ(tree.currentItem(), calendar);
  // The rows are loaded only when the selection has rested for a moment, so the title is waited
  // for, although the tree's current item has changed at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return explorer->RightTitle().rfind("Calendar related to", 0) == 0; }))
      << explorer->RightTitle();
  // The arrow keys go back to Parties.
  QTest::keyClick(&tree, Qt::Key_Up);
  EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return explorer->RightTitle().rfind("Parties related to", 0) == 0; }));
  TExplorerGrid& grid = *explorer->Grid();
  ASSERT_GE(grid.RowCount(), 2);
  // Read from the tree before the double click, so that the node reached by it can be compared
  // with the first party's name.
  const std::string party = tree.topLevelItem(0)->child(0)->text(0).toStdString();

  // A double click on the first party explores it: its node, with the People tabs below.
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(0, 1).ToQRect().center());
  ASSERT_NE(tree.currentItem(), nullptr);
  EXPECT_EQ(tree.currentItem()->text(0).toStdString(), party);
  EXPECT_TRUE(tree.currentItem()->isExpanded());
  ASSERT_EQ(tree.currentItem()->childCount(), 1);
  EXPECT_EQ(tree.currentItem()->child(0)->text(0), "Matters") << "the tree alternates";

  // Back on Parties, the popup's Open Notebook opens the party's People notebook.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.topLevelItem(0)).center());
  // Applies the pending selection now instead of waiting for it to rest; the popup below must act
  // on the parties and not on the rows shown before.
  tree.FlushChange();
  // The number is remembered and compared as one more, so the check does not depend on what the
  // list held before.
  const std::size_t recent = window_->RecentItems().size();
  QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, grid.CellRect(0, 1).ToQRect().center());
  QMenu* popup = explorer->Popup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
  QAction* open = explorer->OpenNotebookItem();
  ASSERT_TRUE(open->isVisible());
  // The click lands at the place of the item inside the popup, so it goes the way of a real click
  // and does not just trigger the action.
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(open).center());
  FlushEvents();
  ASSERT_EQ(OpenNotebooks().size(), 2u) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  TWorksheet* people = OpenNotebooks().back();
  EXPECT_EQ(people->SectionSet()->WorksheetKey(), 1200);
  EXPECT_EQ(window_->RecentItems().size(), recent + 1) << "the opened notebook is a Recent Item";
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_P(WorksheetWindowTest, ARightClickOnAPartyOpensItsPersonInPeopleAndTheNotebookJoinsRecentItems) {
  TQvConfiguration& session = *window_->Configuration();
  // Without this property the party has no worksheet to open. It is written and the templates are
  // reloaded before the notebook is opened.
  SetComponentProperty(1120, "Worksheet2", "1200");
  session.ComponentsConfig().LoadComponentTemplates(session, true);
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  TWorksheet& matters = *OpenNotebooks().front();
  TDataSectionSet& set = *matters.SectionSet();
  TDataGrid& header = *set.GetHeaderGrid();
  // Find mode is entered only when the notebook is not already in it. In that mode record 0 takes
  // the criteria, so the "3" written into matter_key is what the find looks for.
  if (!set.FindMode()) set.EnterFindMode();
  header.SetAsString(header.GetColumnIndex("matter_key"), 0, "3");
  set.ExecuteFind();
  ASSERT_EQ(header.GetRecordCount(), 1);
  set.SetTabName("Parties Tab");
  TDataGrid* parties = set.GetTabByName("Parties Tab");
  ASSERT_NE(parties, nullptr);
  // The rows have to be there and the grid visible before its cell rectangles mean anything. More
  // than one row is asked for because record 1 is clicked below.
  ASSERT_TRUE(QTest::qWaitFor([parties] { return parties->isVisible() && parties->GetRecordCount() > 1; }));
  const int record = 1;
  // Taken before the menu is used; the People notebook has to find this very person.
  const std::string person = parties->GetCellText(parties->GetColumnIndex("person_key"), record);

  // The right click on the row's indicator opens the cell menu; its Open Notebook is clicked.
  const TRect cell = parties->CellRect(0, record + parties->TitleOffset);
  QTest::mouseClick(parties->viewport(), Qt::RightButton, {},
                    QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  QMenu* menu = parties->CellMenu();
  ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
  QAction* open = FindAction(menu->actions(), "Open Notebook");
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isVisible() && open->isEnabled());
  EXPECT_TRUE(FindAction(menu->actions(), "Open Relation Notebook")->isVisible()) << "Party Roles shows the relation";
  QTest::mouseMove(menu, menu->actionGeometry(open).center());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
  FlushEvents();
  ASSERT_TRUE(failures_.empty()) << failures_.front();

  ASSERT_EQ(OpenNotebooks().size(), 2u) << ::testing::PrintToString(boxes_);
  TWorksheet& people = *OpenNotebooks().back();
  EXPECT_EQ(people.ComponentKey(), 1200);
  TDataGrid& found = *people.SectionSet()->GetHeaderGrid();
  ASSERT_EQ(found.GetRecordCount(), 1);
  EXPECT_EQ(found.GetCellText(found.GetColumnIndex("person_key"), 0), person);
  // Exactly one entry: opening Matters from the menu added none, and opening the person added one.
  ASSERT_EQ(window_->RecentItems().size(), 1u);
  EXPECT_EQ(window_->RecentItems().front().Caption, found.GetRecordName(0)) << "the person's name";
  EXPECT_FALSE(window_->RecentItems().front().Caption.empty());
  // The entry keeps a script that opens the notebook again, so it must name the People worksheet.
  EXPECT_NE(window_->RecentItems().front().Script.find("Notebooks.New('People'"), std::string::npos)
      << window_->RecentItems().front().Script;
}

TEST_P(WorksheetWindowTest, TheExplorersPopupIsWorkedWithKeysAndOpensAPartysRelation) {
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  TDataSectionSet& set = *OpenNotebooks().front()->SectionSet();
  set.SetHeaderObjectKey(2, 0);
  set.FlushBinderRefresh();
  FlushEvents();
  TDataExplorer& explorer = *set.Binders().front()->Explorer();
  ASSERT_TRUE(explorer.isVisible());
  // Realigned when it was shown: the splitter at a quarter of the explorer, at least 200.
  EXPECT_EQ(explorer.SplitterLeft(), std::max(200, static_cast<int>(std::nearbyint(explorer.width() * 0.25))))
      << explorer.width();

  TMyTreeView& tree = *explorer.Tree();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.topLevelItem(0)).center());
  tree.FlushChange();
  TExplorerGrid& grid = *explorer.Grid();
  ASSERT_GE(grid.RowCount(), 3) << "two parties at least";
  TDataSetComponent& rows = *explorer.ShownDataSet();
  // The data set counts its records from 0 and has no title row, so record 1 here is the second
  // party, which is row 2 in the grid.
  const int relation = rows.GetAsInteger(rows.GetColumnIndex("relation_key"), 1);
  QMenu* popup = explorer.Popup();
  // Answers whether the popup came up, so that both uses below can assert it. The popup is the
  // same object each time and is only shown and hidden.
  const auto right_click_second_party = [&] {
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, grid.CellRect(0, 2).ToQRect().center());
    return QTest::qWaitFor([popup] { return popup->isVisible(); });
  };

  // Escape closes the popup and opens nothing.
  ASSERT_TRUE(right_click_second_party());
  EXPECT_EQ(grid.Row(), 2) << "the right click chose the row";
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([popup] { return !popup->isVisible(); }));
  FlushEvents();
  EXPECT_EQ(OpenNotebooks().size(), 1u);
  // The main window is made active again after the popup closed, so that the next right click and
  // the keys start from an active window.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));

  // The arrow keys go down to Open Relation Notebook; Enter opens the party's relation.
  ASSERT_TRUE(right_click_second_party());
  QAction* open = explorer.OpenRelationNotebookItem();
  ASSERT_TRUE(open->isVisible());
  // Goes down until the wanted item is the active one, four steps at the most, so a popup that
  // skips hidden items or starts elsewhere needs no exact count and a missing item cannot keep the
  // loop going.
  for (int i = 0; i < 4 && popup->activeAction() != open; ++i) QTest::keyClick(popup, Qt::Key_Down);
  ASSERT_EQ(popup->activeAction(), open);
  QTest::keyClick(popup, Qt::Key_Return);
  FlushEvents();
  ASSERT_EQ(OpenNotebooks().size(), 2u) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  TWorksheet& roles = *OpenNotebooks().back();
  EXPECT_EQ(roles.ComponentKey(), 12250);
  TDataGrid& found = *roles.SectionSet()->GetHeaderGrid();
  ASSERT_EQ(found.GetRecordCount(), 1);
  // The relation opened must be the one of the clicked row, read from the data set before; a
  // notebook opened for the first party would fail here.
  EXPECT_EQ(found.GetAsInteger(found.GetColumnIndex("relation_key"), 0), relation);
  ASSERT_FALSE(window_->RecentItems().empty());
  EXPECT_EQ(window_->RecentItems().back().Caption, found.GetRecordName(0)) << "the party's role";
  EXPECT_FALSE(window_->RecentItems().back().Caption.empty());
  EXPECT_NE(window_->RecentItems().back().Script.find("Notebooks.New('Party Roles'"), std::string::npos)
      << window_->RecentItems().back().Script;
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_P(WorksheetWindowTest, APeopleHeaderRowOpensItsPersonByItsObjectKey) {
  ClickMenuPath({"Notebooks", "Practice", "People"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  TDataSectionSet& set = *OpenNotebooks().front()->SectionSet();
  TDataGrid& header = *set.GetHeaderGrid();
  if (!set.FindMode()) set.EnterFindMode();
  // Run without criteria, so the find answers the whole list of people.
  set.ExecuteFind();
  ASSERT_GT(header.GetRecordCount(), 2);
  // The list of people, in a header section tall enough to show rows.
  set.SetDetailMode(false);
  set.HeaderSection()->SetHeight(300);
  FlushEvents();
  // More than 100 pixels of viewport leave room for the title and the first records, so that
  // record 2, clicked below, is in view.
  ASSERT_TRUE(QTest::qWaitFor([&header] {
    return header.isVisible() && header.GetDisplayMode() == dmTabular && header.viewport()->height() > 100;
  })) << header.viewport()->height();
  const int record = 2;
  const int person = header.GetAsInteger(header.GetColumnIndex("person_key"), record);
  // The premise of the test: in this list a person's object key equals the person key, so the
  // person found at the end can be compared by person_key.
  ASSERT_EQ(header.GetAsInteger(header.GetColumnIndex("object_key"), record), person);

  const TRect cell = header.CellRect(0, record + header.TitleOffset);
  QTest::mouseClick(header.viewport(), Qt::RightButton, {},
                    QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  QMenu* menu = header.CellMenu();
  ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
  QAction* open = FindAction(menu->actions(), "Open Notebook");
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isVisible() && open->isEnabled()) << "the header's own worksheet by object_key";
  // The relation item stays in the menu's actions but is hidden, so it is looked up first and then
  // asked whether it shows.
  EXPECT_FALSE(FindAction(menu->actions(), "Open Relation Notebook")->isVisible());
  QTest::mouseMove(menu, menu->actionGeometry(open).center());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
  FlushEvents();
  ASSERT_EQ(OpenNotebooks().size(), 2u) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  TWorksheet& opened = *OpenNotebooks().back();
  EXPECT_EQ(opened.ComponentKey(), 1200);
  TDataGrid& found = *opened.SectionSet()->GetHeaderGrid();
  ASSERT_EQ(found.GetRecordCount(), 1);
  EXPECT_EQ(found.GetAsInteger(found.GetColumnIndex("person_key"), 0), person);
  ASSERT_FALSE(window_->RecentItems().empty());
  EXPECT_EQ(window_->RecentItems().back().Caption, found.GetRecordName(0));
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

// Records > Data Entry on People shows the header in detail display: its field editors fill the
// header section where the grid was (the detail container had stayed at its first size in the
// section's corner, and the header looked blank). The new person typed there is saved and
// changed by Save Data while the focus is still in the field typed last (that value was lost).
TEST_P(WorksheetWindowTest, DataEntryShowsThePeopleHeadersFieldsWhereTheGridWas) {
  ClickMenuPath({"Notebooks", "Practice", "People"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  TDataSectionSet& set = *OpenNotebooks().front()->SectionSet();
  TDataGrid& header = *set.GetHeaderGrid();
  FlushEvents();
  // Taken before Data Entry is chosen, because this is the place that the detail display is
  // expected to fill. The two rectangles can be compared only because both widgets have the same
  // parent, which is checked as well.
  const QRect grid_place = header.geometry();
  ASSERT_GT(grid_place.height(), 40);
  ClickMenuPath({"Records", "Data Entry"});
  FlushEvents();
  ASSERT_TRUE(failures_.empty()) << failures_.front();
  ASSERT_EQ(header.GetDisplayMode(), dmDetail);
  QWidget* detail = header.InternalScroll();
  ASSERT_TRUE(QTest::qWaitFor([detail] { return detail->isVisible(); }));
  EXPECT_EQ(detail->parentWidget(), header.parentWidget());
  EXPECT_EQ(detail->geometry(), grid_place) << "the detail display takes the grid's place";
  // The person's names are typed into editors the section shows.
  const QRect section(set.HeaderSection()->mapToGlobal(QPoint(0, 0)), set.HeaderSection()->size());
  std::vector<QWidget*> editors;
  for (const char* name : {"last_name", "first_name"}) {
    SCOPED_TRACE(name);
    const int column = header.GetColumnIndex(name);
    ASSERT_GE(column, 0);
    auto* editor = dynamic_cast<IGridEditor*>(header.GetColumnComponent(column)->GetInternalControl());
    ASSERT_TRUE(editor && editor->EditorWidget());
    QWidget& widget = *editor->EditorWidget();
    EXPECT_TRUE(widget.isVisible());
    const QRect shown(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    EXPECT_TRUE(section.contains(shown) && detail->rect().contains(detail->mapFromGlobal(shown.topLeft())))
        << "at " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    // Kept in the order of the names: index 0 is the last name and index 1 the first name, which
    // the typing below relies on.
    editors.push_back(&widget);
  }
  // Typed as a person does (a click into each field), saved, changed and saved again (the saved
  // row knows its key).
  const auto type_into = [](QWidget& editor, const char* text) {
    // An editor made of several widgets passes its focus on to an inner one; the click has to go
    // to the widget that takes the keys.
    QWidget* field = editor.focusProxy() ? editor.focusProxy() : &editor;
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(8, field->height() / 2));
    FlushEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Selects what is in the field, so that the new text replaces it. Without this the second
    // round would not leave plain "Tanya" in a field that already holds "Tina".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    FlushEvents();
  };
  const auto first_name = [&] {
    // max() over no rows is null, and coalesce turns that into an empty text, so a person that was
    // not saved shows as '' in the comparison.
    return Scalar("select coalesce(max(first_name), '') from person where last_name = 'Tourist'").ToString();
  };
  ASSERT_EQ(editors.size(), 2u);
  type_into(*editors[0], "Tourist");
  type_into(*editors[1], "Tina");
  // Chosen while the focus is still in the first name, so the save itself has to take over the
  // text that the editor still holds.
  ClickMenuPath({"Records", "Save Data"});
  FlushEvents();
  EXPECT_EQ(first_name(), "Tina") << ::testing::PrintToString(boxes_);
  type_into(*editors[1], "Tanya");
  ClickMenuPath({"Records", "Save Data"});
  FlushEvents();
  EXPECT_EQ(first_name(), "Tanya") << ::testing::PrintToString(boxes_);
  // Still one row after two saves: the second save changed the person that the first one had
  // inserted.
  EXPECT_EQ(Scalar("select count(*) from person where last_name = 'Tourist'").ToInt(), 1);
  EXPECT_TRUE(failures_.empty()) << ::testing::PrintToString(failures_);
}

// A person entered and saved in the People header's detail display is deleted from there:
// Records > Delete marks the header's record, and Save Data, back on once the binders have
// reloaded, removes the row.
TEST_P(WorksheetWindowTest, APersonSavedFromDataEntryIsDeletedFromTheDatabase) {
  ClickMenuPath({"Notebooks", "Practice", "People"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  TDataSectionSet& set = *OpenNotebooks().front()->SectionSet();
  TDataGrid& header = *set.GetHeaderGrid();
  FlushEvents();
  ClickMenuPath({"Records", "Data Entry"});
  FlushEvents();
  ASSERT_TRUE(failures_.empty()) << failures_.front();
  ASSERT_EQ(header.GetDisplayMode(), dmDetail);
  ASSERT_TRUE(QTest::qWaitFor([&header] { return header.InternalScroll()->isVisible(); }));
  for (const auto& [name, text] : {std::pair{"last_name", "Leaver"}, std::pair{"first_name", "Lena"}}) {
    SCOPED_TRACE(name);
    auto* editor =
        dynamic_cast<IGridEditor*>(header.GetColumnComponent(header.GetColumnIndex(name))->GetInternalControl());
    ASSERT_TRUE(editor && editor->EditorWidget());
    QWidget* field =
        editor->EditorWidget()->focusProxy() ? editor->EditorWidget()->focusProxy() : editor->EditorWidget();
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(8, field->height() / 2));
    FlushEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), text);
    FlushEvents();
  }
  const auto people = [&] { return Scalar("select count(*) from person where last_name = 'Leaver'").ToInt(); };
  ClickMenuPath({"Records", "Save Data"});
  FlushEvents();
  ASSERT_EQ(people(), 1) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  // Emptied here so that the check at the end speaks only of the boxes shown by the delete and the
  // save after it.
  boxes_.clear();
  // Remembered before the delete, because the current record may be another one afterwards, while
  // the mark has to be on this one.
  const int record = header.GetCurrentRecord();
  ClickMenuPath({"Records", "Delete"});
  FlushEvents();
  EXPECT_TRUE(header.GetRecordDeleted(record)) << "the header's record is marked";
  // The binders reload a moment after the record moved; the menus and the toolbar follow once
  // they have, without the menu being opened.
  EXPECT_TRUE(QTest::qWaitFor([&set] { return !set.BinderRefreshPending(); }));
  FlushEvents();
  // Read straight from the menu bar's actions without opening the menu, so the item must have been
  // enabled by the notebook's own update.
  QAction* records = FindAction(window_->menuBar()->actions(), "Records");
  ASSERT_NE(records, nullptr);
  QAction* save = FindAction(records->menu()->actions(), "Save Data");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  ClickMenuPath({"Records", "Save Data"});
  FlushEvents();
  // The mark alone leaves the row in the database; it goes with the save.
  EXPECT_EQ(people(), 0) << ::testing::PrintToString(boxes_);
  EXPECT_TRUE(boxes_.empty()) << ::testing::PrintToString(boxes_);
  EXPECT_TRUE(failures_.empty()) << ::testing::PrintToString(failures_);
}

// The report dialogs of the report subsystem: the report form's dialog takes the notebook's key
// table, reads whether it has rows and gives it back.
class TNotebookReports : public IReportComponents {
public:
  void ShowReportFormDialog(std::unique_ptr<TQvComponent>) override {
    ADD_FAILURE() << "a notebook report gets the key table";
  }
  void RunReportForm(std::unique_ptr<TQvComponent>) override {
    ADD_FAILURE() << "a notebook report gets the key table";
  }
  // Asks for the key table, looks into it and gives it back, in that order, as the table exists
  // only between the two calls. The name is kept so that the test can show afterwards that the
  // table is gone.
  void ShowNotebookReportFormDialog(std::unique_ptr<TQvComponent> form, IReportKeyTables& keys) override {
    shown.push_back(form->Text());
    table = keys.ProvideReportKeys();
    // Without a server the answer is simply false, so the test must set it before it starts the
    // report.
    had_rows = server && server->TableHasRows(table);
    keys.DropReportKeys(*form, table);
  }
  void RunNotebookReportForm(std::unique_ptr<TQvComponent> script, IReportKeyTables&) override {
    shown.push_back(script->Text());
  }
  // Not owned: it belongs to the notebook's data set and is set once the find has run.
  TDBServer* server = nullptr;
  std::vector<std::string> shown;
  std::string table;
  bool had_rows = false;
};

TEST_P(WorksheetWindowTest, TheNotebooksReportsSubmenuJoinsTheReportsMenuAndItsReportsReadTheFoundRecords) {
  TNotebookReports reports;
  // A plain pointer to a local object, so it has to be set back to null before this test ends.
  MainWindowServices().Reports = &reports;
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  TWorksheet& notebook = *OpenNotebooks().front();
  TBarSubMenu* menu = notebook.ReportsMenu();
  ASSERT_NE(menu, nullptr);
  const std::string caption = notebook.windowTitle().toStdString() + " Reports";
  EXPECT_EQ(menu->Caption(), caption);
  EXPECT_EQ(menu->Hint(), "Custom reports from records found on the " + caption + ".");
  std::vector<std::string> links;
  for (const TBarItemLink& link : menu->ItemLinks())
    links.push_back((link.BeginGroup ? "| " : "") + link.Item->Caption() + " " + std::to_string(link.Item->Tag()));
  EXPECT_EQ(links, (std::vector<std::string>{"Matter Summary 11710", "| Matter List 11711"}))
      << "visible report scripts, then report forms in a group of their own";
  EXPECT_EQ(menu->ItemLinks().front().Item->Hint(),
            "Start up a Matter Summary report for data found on active notebook.");

  TDataSectionSet& set = *notebook.SectionSet();
  TDataGrid& header = *set.GetHeaderGrid();
  if (!set.FindMode()) set.EnterFindMode();
  header.SetAsString(header.GetColumnIndex("matter_key"), 0, "3");
  set.ExecuteFind();
  ASSERT_EQ(header.GetRecordCount(), 1);
  reports.server = header.Dataset()->Server();
  ClickMenuPath({"Reports", caption, "Matter List"});
  ASSERT_EQ(reports.shown, std::vector<std::string>{"Matter List"}) << ::testing::PrintToString(failures_);
  // Compared in lower case, because the login keeps its own case in the table's name.
  EXPECT_EQ(QString::fromStdString(reports.table).toLower(), "rptkeys_mharlow") << "named by the login";
  EXPECT_TRUE(reports.had_rows);
  // Asking about a table that does not exist raises, so the exception is the proof that it was
  // dropped.
  EXPECT_ANY_THROW(reports.server->TableHasRows(reports.table)) << "the report form's table was dropped";
  // The Reports menu offers the active notebook's reports while it is open, and none once no
  // notebook is left.
  const auto offered = [&] {
    QMenuBar* bar = window_->menuBar();
    QAction* top = FindAction(bar->actions(), "Reports");
    if (!top || !top->menu()) return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) return false;
    const bool found = FindAction(menu->actions(), caption) != nullptr;
    menu->close();
    FlushEvents();
    return found;
  };
  EXPECT_TRUE(offered());
  // Closing the notebook frees its submenu, which leaves the Reports menu.
  notebook.CloseForm();
  FlushEvents();
  MainWindowServices().Reports = nullptr;
  EXPECT_TRUE(OpenNotebooks().empty());
  EXPECT_FALSE(offered());
}

TEST(ReportKeysTableName, APlainLoginStaysAndOtherTextBecomesAnIdentifierWithinTheLimit) {
  struct Case {
    std::string login;
    int limit;
    std::string name;
  };
  // "RptKeys_" takes 8 characters, so a limit of 31 leaves 23 for the login:
  // "a_very_long_login_name_here" is cut after "name_". The apostrophe, the hyphen, the semicolon
  // and the spaces are dropped, while the underscore and the letters' case stay.
  for (const Case& c : std::vector<Case>{{"MHarlow", 31, "RptKeys_MHarlow"},
                                         {"o'brien-x", 31, "RptKeys_obrienx"},
                                         {"a_very_long_login_name_here", 31, "RptKeys_a_very_long_login_name_"},
                                         {"x; drop table matter", 128, "RptKeys_xdroptablematter"}}) {
    SCOPED_TRACE(c.login);
    const std::string name = ReportKeysTableName(c.login, c.limit);
    EXPECT_EQ(name, c.name);
    EXPECT_LE(static_cast<int>(name.size()), c.limit);
  }
}

TEST(NotebookReportTitle, IsTheCaptionBeforeNotebookFollowedByReport) {
  // The cut is made before " Notebook", so "for Sales" goes as well; a caption without that word
  // is kept whole and only gets " Report" added.
  EXPECT_EQ(NotebookReportTitle("Matters Notebook for Sales"), "Matters Report");
  EXPECT_EQ(NotebookReportTitle("Matters"), "Matters Report");
}

}  // namespace
}  // namespace qv
