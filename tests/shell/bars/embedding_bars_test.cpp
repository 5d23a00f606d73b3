// The menus generated from hand-built component trees, ShowFlags, the stored layout under its
// checksum, the side bar, the window list, the databases items and the status panels.

#include "shell/bars/embedding_bars.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>

#include "config/component_classes.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_routines.h"
#include "tests/shell/bars/bars_test_support.h"

namespace qv {
namespace {

using testing_support::AddChild;
using testing_support::BarsTest;
using testing_support::MakeApplication;
using Lines = std::vector<std::string>;
using namespace ShowingFlags;

// --- The fixed parts -------------------------------------------------------------------------

TEST_F(BarsTest, TheFormHasItsFixedMenusToolbarsSideBarAndStatusBar) {
  // No configuration has been applied at this point, so whatever the test finds was made by the
  // constructor of TEmbeddingBars.
  TBarManager& m = bars_->BarManager();
  std::vector<std::string> categories;
  for (int i = 0; i < m.CategoryCount(); ++i) categories.push_back(m.CategoryName(i));
  EXPECT_EQ(categories, (Lines{"Default", "Menus", "File", "Edit", "Records", "Notebooks", "Reports", "Tools", "Help",
                               "Window", "Custom", "Databases"}));
  Lines top;
  for (const TBarItemLink& link : Bar("MainMenu")->ItemLinks())
    top.push_back(link.Item->Name() + (link.Item->AlwaysVisible() ? "" : " (hidden)"));
  EXPECT_EQ(top, (Lines{"FileMenu", "EditMenu", "RecordsMenu", "WorksheetsMenu", "ReportsMenu", "ToolsMenu (hidden)",
                        "WindowMenuItem", "HelpMenu"}));
  // A dump line is the item's name, its caption in quotes and its Tag. A leading "|" says that the
  // link begins a group, two blanks of indent stand for one level of sub-menu, and marks such as
  // "(hidden)" follow the Tag. So "| FileExitItem 'E&xit' 8" is a link that begins a group, with
  // the command code 8.
  EXPECT_EQ(Links("FileMenu"),
            (Lines{"FileOpenItem '&Open Notebook Report...' 1", "FileOpenDatabaseItem 'Open &Database' 2",
                   "FileCloseItem '&Close' 3", "| FileImportItem '&Import...' 4", "FileSaveQueryItem '&Save Query' 5",
                   "| FilePrintSetupItem 'P&rint Setup...' 6 (hidden)", "FilePrintItem '&Print' 7",
                   "| dxRecentItems 'Recent &Items' 0", "| FileExitItem 'E&xit' 8"}));
  // Command items carry their command codes; the print set-up is hidden and disabled.
  const struct {
    const char* name;
    int tag;
  } commands[] = {
      {"FileOpenItem", 1},   {"FileOpenDatabaseItem", 2}, {"FileExitItem", 8},    {"RecordsStopFindingItem", 202},
      {"EditGotoMenu", 110}, {"GotoNewRecordItem", 905},  {"HelpAboutItem", 805}, {"WindowViewMenu", 601}};
  for (const auto& c : commands) {
    ASSERT_NE(Item(c.name), nullptr) << c.name;
    EXPECT_EQ(Item(c.name)->Tag(), c.tag) << c.name;
  }
  EXPECT_FALSE(Item("FilePrintSetupItem")->AlwaysVisible());
  EXPECT_FALSE(Item("FilePrintSetupItem")->isEnabled());
  // A click on a command item reaches the host through DispatchCommand, which records the Tag of
  // the sender.
  Item("RecordsFindItem")->Click();
  EXPECT_EQ(host_.calls, (Lines{"command 201"}));

  for (const char* name : {"FileToolbar", "EditToolbar", "RecordsToolbar", "NavigationToolbar", "ReportsToolbar",
                           "WindowsToolbar", "HelpToolbar", "Search"}) {
    ASSERT_NE(Bar(name), nullptr) << name;
    EXPECT_TRUE(Bar(name)->Visible()) << name;
  }
  // The notebooks toolbar starts out hidden and without links; WorksheetsMenuSetup puts the
  // buttons on it.
  EXPECT_FALSE(Bar("NotebooksToolbar")->Visible());
  EXPECT_FALSE(Bar("NotebooksToolbar")->AllowCustomizing());
  EXPECT_TRUE(Bar("NotebooksToolbar")->ItemLinks().empty());

  EXPECT_EQ(bars_->SideBar().GroupCaption(0), "Favorites");
  EXPECT_EQ(bars_->SideBar().GroupCaption(1), "Active Notebooks");
  EXPECT_EQ(bars_->SideBar().Group(0)->iconSize(), QSize(32, 32));
  EXPECT_EQ(bars_->SideBar().Group(1)->viewMode(), QListView::IconMode);
  EXPECT_EQ(bars_->SideBarPopupMenu()->actions().size(), 2);
  EXPECT_EQ(bars_->SideBar().CloseAction()->objectName(), "Close1");
  EXPECT_EQ(bars_->SideBar().OpenNewAction()->text(), "Open New");
  EXPECT_EQ(TStatusPanels::kPanelWidths, (std::array<int, 3>{40, 140, 2048}));
}

// The blanks are dropped first: "File Open Item" becomes FileOpenItem, which the form already has,
// so a 1 is appended. A name that nothing bears comes back without a number.
TEST_F(BarsTest, UniqueNamesCountUpWhileANameIsTaken) {
  EXPECT_EQ(bars_->MakeUniqueName("File Open Item"), "FileOpenItem1");
  // MakeUniqueName reserves nothing. The number moves on to 2 because an item now bears
  // FileOpenItem1.
  bars_->BarManager().AddButton("FileOpenItem1", 0);
  EXPECT_EQ(bars_->MakeUniqueName("File Open Item"), "FileOpenItem2");
  // Here the name collides with a toolbar, not with an item: bars and items have to differ from
  // each other in name as well.
  EXPECT_EQ(bars_->MakeUniqueName("filetoolbar"), "filetoolbar1") << "names compare without regard to case";
  EXPECT_EQ(bars_->MakeUniqueName("Notebooks Fresh Menu"), "NotebooksFreshMenu");
}

// --- The Notebooks menu ----------------------------------------------------------------------

// Practice (worksheets, data entries with a "-" between), a "-" manager, Billing (a worksheet
// Practice also has), Intake (data entries only), a hidden manager and an empty one.
class NotebooksMenuTest : public BarsTest {
protected:
  void SetUp() override {
    BarsTest::SetUp();
    application_ = MakeApplication();
    // AddChild hands the component over to its parent and returns a reference to it, so practice,
    // billing and the others live as long as application_.
    auto& practice = AddChild<TManagerComponent>(*application_, 10, ctManager, "Practice", 1);
    AddChild<TWorksheetComponent>(practice, 100, ctWorksheet, "Matters Notebook", 1);
    // Off the toolbar means that the worksheet still gets its menu item, but no button on the
    // notebooks toolbar and no Favorites item.
    AddChild<TWorksheetComponent>(practice, 101, ctWorksheet, "People", 2).onToolBar_ = false;
    AddChild<TWorksheetComponent>(practice, 102, ctWorksheet, "Retired", 3).SetVisible(false);
    AddChild<TDataEntryComponent>(practice, 300, ctDataEntry, "Matter Data Entry", 4);
    // The "-" gets no item of its own; it makes Intake, the next data entry, begin a group.
    AddChild<TDataEntryComponent>(practice, 309, ctDataEntry, "-", 5);
    AddChild<TDataEntryComponent>(practice, 301, ctDataEntry, "Intake", 6).onToolBar_ = false;
    AddChild<TManagerComponent>(*application_, 11, ctManager, "-", 2);
    auto& billing = AddChild<TManagerComponent>(*application_, 12, ctManager, "Billing", 3);
    // The same key 100 as under Practice, to show that the buttons are made per manager while
    // Favorites keeps one item per worksheet.
    AddChild<TWorksheetComponent>(billing, 100, ctWorksheet, "Matters Notebook", 1);
    auto& intake = AddChild<TManagerComponent>(*application_, 13, ctManager, "Intake", 4);
    AddChild<TDataEntryComponent>(intake, 302, ctDataEntry, "Client Data Entry", 1).onToolBar_ = false;
    auto& hidden = AddChild<TManagerComponent>(*application_, 14, ctManager, "Hidden", 5);
    hidden.SetVisible(false);
    AddChild<TWorksheetComponent>(hidden, 103, ctWorksheet, "Secret", 1);
    AddChild<TManagerComponent>(*application_, 15, ctManager, "Empty", 6);
  }
  // Destroyed with the fixture, after BarsTest::TearDown has freed the bars, so the components
  // outlive the bars built from them.
  std::unique_ptr<TApplicationComponent> application_;
};

TEST_F(NotebooksMenuTest, ManagersBecomeSubMenusWithTheirWorksheetsAndDataEntries) {
  bars_->WorksheetsMenuSetup(*application_);
  // Under a manager the worksheets come first and the data entries after them. The first data
  // entry begins a group even where no worksheet stands before it, as under Intake. Retired, the
  // Hidden manager with its worksheet, and the Empty manager leave no line. Billing begins a group
  // because of the "-" manager; Intake, which follows it directly, does not.
  EXPECT_EQ(Links("WorksheetsMenu"), (Lines{
                                         "| NotebooksPracticeMenu 'Practice' 0",
                                         "  NotebooksPracticeMattersItem 'Matters Notebook' 100",
                                         "  NotebooksPracticePeopleItem 'People' 101",
                                         "  | DataEntryPracticeMatterItem 'Matter Data Entry' 300",
                                         "  | DataEntryPracticeIntakeItem 'Intake' 301",
                                         // the "-" manager makes the next sub-menu begin a group
                                         "| NotebooksBillingMenu 'Billing' 0",
                                         "  NotebooksBillingMattersItem 'Matters Notebook' 100",
                                         // a manager with data entries only, under its own caption
                                         "NotebooksIntakeMenu 'Intake' 0",
                                         "  | DataEntryIntakeClientItem 'Client Data Entry' 302",
                                     }));
  EXPECT_EQ(Menu("NotebooksPracticeMenu")->Hint(), "Display notebooks associated with the Practice Manager.");
  EXPECT_EQ(Item("NotebooksPracticePeopleItem")->Hint(), "Start up a new People.");
  // Every toolbar worksheet is on the notebooks toolbar, which the Favorites group replaces.
  EXPECT_EQ(Links("NotebooksToolbar"), (Lines{"NotebooksPracticeMattersItem 'Matters Notebook' 100",
                                              "NotebooksBillingMattersItem 'Matters Notebook' 100",
                                              "DataEntryPracticeMatterItem 'Matter Data Entry' 300"}));
  EXPECT_FALSE(Bar("NotebooksToolbar")->Visible());
  // The worksheet under two managers has two buttons but one Favorites item.
  EXPECT_EQ(testing_support::Section(testing_support::DumpBars(*bars_), "side bar Favorites"),
            (Lines{"side bar Favorites", "  Matters Notebook Fav 100", "  Matter Data Entry FavDE 300"}));
  EXPECT_EQ(bars_->Favorites().size(), 2u);

  // Both kinds of item have the checked database selected before the host is asked to open
  // something.
  Item("NotebooksBillingMattersItem")->Click();
  Item("DataEntryIntakeClientItem")->Click();
  EXPECT_EQ(host_.calls, (Lines{"select database", "open 100", "select database", "data entry 302"}));
}

TEST_F(BarsTest, NotebookButtonNamesDropBlanksDashesAndOneNotebookOrDataEntry) {
  // A name is made of the prefix for the type, the manager's caption, what is left of the item's
  // own caption, and "Item". One "Notebook" or "Data Entry" is cut: "Time-Entry Notebook Notebook"
  // leaves TimeEntryNotebook, and "Data Entry of Data Entry" loses the first one and leaves
  // ofDataEntry. The plural in "All Notebooks" is not cut.
  const struct {
    std::int32_t type;
    const char* caption;
    const char* name;
  } cases[] = {
      {ctWorksheet, "Matters Notebook", "NotebooksPracticeMattersItem"},
      {ctWorksheet, "All Notebooks", "NotebooksPracticeAllNotebooksItem"},
      {ctWorksheet, "Time-Entry Notebook Notebook", "NotebooksPracticeTimeEntryNotebookItem"},
      {ctDataEntry, "Quick Data Entry", "DataEntryPracticeQuickItem"},
      {ctDataEntry, "Data Entry of Data Entry", "DataEntryPracticeofDataEntryItem"},
  };
  for (const auto& c : cases) {
    auto application = MakeApplication();
    auto& practice = AddChild<TManagerComponent>(*application, 10, ctManager, "Practice", 1);
    if (c.type == ctWorksheet)
      AddChild<TWorksheetComponent>(practice, 100, c.type, c.caption, 1).onToolBar_ = false;
    else
      AddChild<TDataEntryComponent>(practice, 100, c.type, c.caption, 1).onToolBar_ = false;
    bars_->WorksheetsMenuSetup(*application);
    TBarItem* item = Item(c.name);
    EXPECT_NE(item, nullptr) << c.caption;
    // Frees the generated sub-menu and button, so that the next round finds their names free and
    // gets no number appended.
    bars_->TearDown();
  }
}

// --- The Reports menu ------------------------------------------------------------------------

TEST_F(BarsTest, ReportFormsAndScriptsFollowTheirManagersAndSavedReportsCloseTheMenu) {
  TQvConfiguration session;
  // The report writer's path is a field of the system component, so the session needs one before
  // the path can be set.
  session.AdoptSystemComponent(std::make_unique<TSystemComponent>());
  session.SystemComponentObject()->reportWriterPath_ = "/opt/writer";
  host_.session = &session;
  auto application = MakeApplication();
  auto& practice = AddChild<TManagerComponent>(*application, 10, ctManager, "Practice", 1);
  // Enabled by its own field; the next form leaves the field alone and shows as "(off)" in the
  // dump.
  AddChild<TCustomReportFormComponent>(practice, 400, ctReportForm, "Conflict Report", 1).own_enabled_ = true;
  AddChild<TCustomReportFormComponent>(practice, 401, ctReportForm, "Reports Index", 2);  // not enabled
  AddChild<TReportScriptComponent>(practice, 500, ctReportScript, "Billing Script", 3);
  AddChild<TManagerComponent>(*application, 11, ctManager, "-", 2);
  auto& billing = AddChild<TManagerComponent>(*application, 12, ctManager, "Billing", 3);
  AddChild<TReportScriptComponent>(billing, 501, ctReportScript, "Fee Scripts", 1);
  AddChild<TReportScriptComponent>(billing, 502, ctReportScript, "Report Script", 2);

  bars_->ReportsMenuSetup(*application);
  // The rule for names is the same as for notebooks, with "Report" and "Script" as the words to
  // cut. "Conflict Report" leaves Conflict, while the plurals in "Reports Index" and "Fee Scripts"
  // stay. "Report Script" loses both words, so nothing stands between the manager and "Item":
  // ScriptsBillingItem. The first script of a manager begins a group, with or without report forms
  // before it.
  EXPECT_EQ(Links("ReportsMenu"), (Lines{
                                      "ReportsWizardItem 'Notebook Report Wizard...' 401",
                                      "| ReportsPracticeMenu 'Practice' 0",
                                      "  ReportsPracticeConflictItem 'Conflict Report' 400",
                                      "  ReportsPracticeReportsIndexItem 'Reports Index' 401 (off)",
                                      "  | ScriptsPracticeBillingItem 'Billing Script' 500",
                                      "| ReportsBillingMenu 'Billing' 0",
                                      "  | ScriptsBillingFeeScriptsItem 'Fee Scripts' 501",
                                      "  ScriptsBillingItem 'Report Script' 502",
                                      "| ReportsReportWriterItem '&Report Writer...' 402",
                                      "| ReportsSavedReportsMenu 'Saved Reports' 0",
                                      "  ReportsPublicReportsMenu 'Public Reports' 0",
                                      "  ReportsUserReportsMenu 'My Private Reports' 0",
                                      "  ReportsGroupReportsMenu 'My Group's Reports' 0",
                                  }));
  EXPECT_EQ(Item("ReportsReportWriterItem")->Hint(), "Start up the report writer (/opt/writer).");
  EXPECT_FALSE(Menu("ReportsSavedReportsMenu")->AllowCustomizing());
  EXPECT_FALSE(Menu("ReportsMenu")->AllowCustomizing()) << "not in expert mode";
  // Saved Reports is added after the managers and the report writer, so its link is the last one.
  const auto& saved = Menu("ReportsMenu")->ItemLinks().back();
  EXPECT_FALSE(saved.MostRecentlyUsed);

  // A report form or script selects the database, runs, and then brings the main window to the
  // front. The report writer is a plain command item: its click gives one command line and neither
  // of the other two steps.
  Item("ReportsPracticeConflictItem")->Click();
  Item("ReportsPracticeReportsIndexItem")->Click();  // disabled: nothing
  Item("ScriptsBillingFeeScriptsItem")->Click();
  Item("ReportsReportWriterItem")->Click();
  EXPECT_EQ(host_.calls, (Lines{"select database", "report form 400", "front", "select database", "report script 501",
                                "front", "command 402"}));
  // The session ends with this test body, before TearDown frees the bars, so the host must not go
  // on pointing to it.
  host_.session = nullptr;
}

TEST_F(BarsTest, ACaptionThatNamesAPartOfTheFormLeavesThatPartInPlace) {
  auto application = MakeApplication();
  // With an empty caption the sub-menu's name comes down to "Reports" plus "Menu", which is the
  // name of the form's own Reports menu.
  auto& nameless = AddChild<TManagerComponent>(*application, 10, ctManager, "", 1);
  AddChild<TCustomReportFormComponent>(nameless, 400, ctReportForm, "Conflicts", 1);
  // "EditGoto" plus "Menu" is the name of the form's Go To sub-menu.
  auto& go_to = AddChild<TMenuComponent>(*application, 20, ctMenu, "EditGoto", 2);
  AddChild<TMenuItemComponent>(go_to, 21, ctMenuItem, "Jump", 1).messageNumber_ = 903;
  bars_->ReportsMenuSetup(*application);
  bars_->CustomMenusSetup(*application);
  // The Reports menu holds the nameless manager's sub-menu under a name of its own.
  ASSERT_NE(Menu("ReportsMenu"), nullptr);
  // Index 1, since the report wizard's item comes first. The caption stays empty; the number is
  // added to the name alone.
  EXPECT_EQ(Links("ReportsMenu")[1], "| ReportsMenu1 '' 0");
  // The Go To sub-menu (Tag 110) keeps its items; the configured menu is a new one.
  EXPECT_EQ(Links("EditGotoMenu").size(), 5u);
  // The item's name is built from the menu's caption, not from the numbered name of the menu:
  // EditGotoJumpItem, without a 1.
  EXPECT_EQ(Links("EditGotoMenu1"), (Lines{"EditGotoJumpItem 'Jump' 903"}));
  // The teardown has to tell the generated menus from the form's own, although the configured
  // captions led to the same names.
  bars_->TearDown();
  EXPECT_NE(Menu("ReportsMenu"), nullptr);
  EXPECT_NE(Menu("EditGotoMenu"), nullptr);
}

// --- Configured menus ------------------------------------------------------------------------

TEST_F(BarsTest, ConfiguredMenusExtendTheFormsMenusAndChangeItsItems) {
  // Needed for the Design item below, which is hidden and disabled over a middle tier.
  host_.middle_tier = true;
  auto application = MakeApplication();
  // The mnemonic mark is left out of names: "&File" leads to FileMenu, which the form has, so its
  // items are added to that menu instead of to a new one.
  auto& file = AddChild<TMenuComponent>(*application, 20, ctMenu, "&File", 1);
  auto& open = AddChild<TMenuItemComponent>(file, 21, ctMenuItem, "&Open", 1);
  // "&Open" under File gives the name FileOpenItem, a built-in item. That item takes the new
  // caption and keeps its place; no second one is made.
  open.messageNumber_ = 1;
  // As with managers, the "-" leaves no item behind and makes the next one begin a group, in the
  // menu and on the toolbar.
  AddChild<TMenuItemComponent>(file, 22, ctMenuItem, "-", 2);
  auto& conflicts = AddChild<TMenuItemComponent>(file, 23, ctMenuItem, "Check &Conflicts", 3);
  // A file key instead of a message number: the key becomes the Tag, and a click asks the host to
  // execute the file instead of dispatching a command.
  conflicts.fileKey_ = 77;
  conflicts.onToolBar_ = true;
  auto& reports = AddChild<TMenuComponent>(*application, 30, ctMenu, "Reports", 2);
  auto& wizard = AddChild<TMenuItemComponent>(reports, 31, ctMenuItem, "Conflict &Report", 1);
  wizard.messageNumber_ = 401;
  wizard.onToolBar_ = true;
  auto& matters = AddChild<TMenuComponent>(*application, 40, ctMenu, "Matters", 3);
  matters.newGroup_ = true;
  AddChild<TMenuItemComponent>(matters, 41, ctMenuItem, "Design", 1).messageNumber_ = 503;
  auto& checked = AddChild<TMenuItemComponent>(matters, 42, ctMenuItem, "Watch", 2);
  checked.checked_ = true;
  checked.messageNumber_ = 12;
  // Without its dots the caption is empty, so the item is made without a name. Item() cannot look
  // it up, and the test finds it through its links.
  auto& nameless = AddChild<TMenuItemComponent>(matters, 43, ctMenuItem, "...", 3);
  nameless.messageNumber_ = 7;
  nameless.newGroup_ = true;
  nameless.onToolBar_ = true;
  auto& hidden = AddChild<TMenuComponent>(*application, 50, ctMenu, "Archive", 4);
  // A hidden menu is still built, with its items, and put on the main menu; it merely is not
  // visible.
  hidden.SetVisible(false);
  AddChild<TMenuItemComponent>(hidden, 51, ctMenuItem, "Old", 1).own_enabled_ = false;
  TBarDockPlace place;
  place.DockRow = 7;
  place.DockPos = 3;
  // Set before the menus are built, because the new Matters toolbar takes over the row and
  // position that the notebooks toolbar has at that time.
  Bar("NotebooksToolbar")->SetDockPlace(place);

  bars_->CustomMenusSetup(*application);
  const Lines file_links = Links("FileMenu");
  EXPECT_EQ(file_links.front(), "FileOpenItem '&Open' 1") << "the built-in item changed in place";
  // The name is searched for anywhere in the line. "FileOpenDatabaseItem" does not contain
  // "FileOpenItem", so a count of 1 means that no second item was added.
  EXPECT_EQ(std::count_if(file_links.begin(), file_links.end(),
                          [](const std::string& l) { return l.find("FileOpenItem") != std::string::npos; }),
            1);
  EXPECT_EQ(file_links.back(), "| FileCheckConflictsItem 'Check &Conflicts' 77");
  EXPECT_EQ(Links("FileToolbar").back(), "| FileCheckConflictsItem 'Check &Conflicts' 77");
  EXPECT_EQ(Links("ReportsMenu").back(), "ReportsConflictReportItem 'Conflict &Report' 401");
  EXPECT_EQ(Links("ReportsToolbar").back(), "ReportsConflictReportItem 'Conflict &Report' 401")
      << "a configured Reports menu reaches the existing Reports toolbar";
  const std::vector<TBarItemLink>& main = Bar("MainMenu")->ItemLinks();
  // Guards the index below: with fewer than two links, size() - 2 would wrap around to a huge
  // number.
  ASSERT_GE(main.size(), 2u);
  // New menus go behind the form's own in their sort order, Matters (3) and then Archive (4), so
  // they are the last two links.
  EXPECT_EQ(main[main.size() - 2].Item, Menu("MattersMenu"));
  EXPECT_TRUE(main[main.size() - 2].BeginGroup) << "NewGroup";
  EXPECT_EQ(main.back().Item, Menu("ArchiveMenu"));
  EXPECT_EQ(Links("MattersMenu"), (Lines{
                                      // a design-mode item is hidden and disabled over a middle tier
                                      "MattersDesignItem 'Design' 503 (hidden)",
                                      "MattersWatchItem 'Watch' 12 [x]",
                                      // a caption that gives no name gives an item without one
                                      "|  '...' 7",
                                  }));
  EXPECT_EQ(Links("ArchiveMenu"), (Lines{"ArchiveOldItem 'Old' 0 (off)"}));
  EXPECT_FALSE(Menu("ArchiveMenu")->AlwaysVisible());
  // A menu without a toolbar of its own gets one where the notebooks toolbar sits.
  TBar* bar = Bar("MattersToolbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Caption(), "Matters");
  EXPECT_EQ(bar->DockPlace().DockRow, 7);
  EXPECT_EQ(bar->DockPlace().DockPos, 3);
  EXPECT_TRUE(bar->Visible());
  // Of the three items under Matters the nameless one alone asks for the toolbar. Its group mark
  // goes with it.
  ASSERT_EQ(bar->ItemLinks().size(), 1u);
  EXPECT_TRUE(bar->ItemLinks()[0].BeginGroup);

  Item("FileOpenItem")->Click();
  Item("FileCheckConflictsItem")->Click();
  Item("MattersDesignItem")->Click();  // disabled
  EXPECT_EQ(host_.calls, (Lines{"command 1", "file 77"}));

  // The teardown frees what was made and leaves the changed built-in item in place.
  bars_->TearDown();
  EXPECT_EQ(Bar("MattersToolbar"), nullptr);
  EXPECT_EQ(Menu("MattersMenu"), nullptr);
  EXPECT_EQ(Item("FileCheckConflictsItem"), nullptr);
  // The File toolbar belongs to the form and stays, so the link to the freed item has to be taken
  // off it.
  EXPECT_EQ(Links("FileToolbar").back().find("FileCheckConflictsItem"), std::string::npos);
  ASSERT_NE(Item("FileOpenItem"), nullptr);
}

TEST_F(BarsTest, TheWindowsModeDecidesItsDesktopItemsExitAndCloseButton) {
  // The desktop items are those that arrange windows: cascade, tile and arrange icons. New Binder
  // sits in the same menu but does not depend on the mode.
  bars_->ShowDesktopItems(false);
  EXPECT_FALSE(Item("WindowCascadeItem")->AlwaysVisible());
  EXPECT_FALSE(Item("WindowArrangeIconsItem")->AlwaysVisible());
  EXPECT_TRUE(Item("WindowNewBinderItem")->AlwaysVisible());
  bars_->ShowDesktopItems(true);
  EXPECT_TRUE(Item("WindowTileVerticalItem")->AlwaysVisible());
  bars_->EnableExitItem(false);
  EXPECT_FALSE(Item("FileExitItem")->isEnabled());

  bars_->ShowCloseButton(true);
  EXPECT_TRUE(bars_->BarManager().CloseButtonVisible());
  // The button closes whatever window the host reports as active at the time of the click.
  host_.active = 6;
  bars_->BarManager().OnCloseButtonClick();
  EXPECT_EQ(host_.calls, (Lines{"close 6"}));
  // ShowCloseButton is a wish that the flag can veto: the same call that showed the button above
  // now leaves it hidden.
  bars_->SetShowFlags(kAllShowFlags & ~sfCloseButton);
  bars_->ShowCloseButton(true);
  EXPECT_FALSE(bars_->BarManager().CloseButtonVisible()) << "not without its flag";
}

// --- ShowFlags -------------------------------------------------------------------------------

TEST_F(BarsTest, ShowFlagsDecideWhichBarsShow) {
  // In the rows, sfToolbar lets the toolbars show and a bar's own flag picks it out: sfToolbar
  // with sfFileBar shows the File bar and not the Edit bar. Search shows in these rows whenever
  // sfToolbar is there. With sfMenu alone the main menu shows, but its Notebooks menu needs
  // sfNotebooksMenu as well.
  const struct {
    std::uint32_t flags;
    bool docks, menu, file_bar, edit_bar, search, notebooks_menu, status;
  } cases[] = {
      {kAllShowFlags, true, true, true, true, true, true, true},
      {sfMenu, true, true, false, false, false, false, false},
      {sfToolbar | sfFileBar, true, false, true, false, true, false, false},
      {sfMenu | sfToolbar | sfEditBar | sfNotebooksMenu | sfStatus, true, true, false, true, true, true, true},
      // Neither menu nor toolbars: the docks go and the bars keep their own state.
      {sfStatus, false, true, true, true, true, false, true},
  };
  for (const auto& c : cases) {
    // New bars for each row, so that a bar hidden by one row does not start the next one hidden.
    // The last row depends on this, as it expects the bars in their first state.
    bars_ = std::make_unique<TEmbeddingBars>(form_.get(), host_);
    bars_->SetShowFlags(c.flags);
    bars_->ApplyShowFlags();
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(bars_->BarManager().DocksVisible(), c.docks);
    EXPECT_EQ(Bar("MainMenu")->Visible(), c.menu);
    EXPECT_EQ(Bar("FileToolbar")->Visible(), c.file_bar);
    EXPECT_EQ(Bar("EditToolbar")->Visible(), c.edit_bar);
    EXPECT_EQ(Bar("Search")->Visible(), c.search);
    EXPECT_EQ(Menu("WorksheetsMenu")->AlwaysVisible(), c.notebooks_menu);
    EXPECT_EQ(Menu("ToolsMenu")->AlwaysVisible(), c.flags == kAllShowFlags);
    // The form is not shown in these tests, so isVisible() would be false for the status bar in
    // every row. isHidden() tells whether it was hidden itself.
    EXPECT_EQ(form_->statusBar()->isHidden(), !c.status);
  }
}

TEST_F(BarsTest, ABarHiddenByItsFlagShowsAgainWhenTheFlagReturns) {
  const auto apply = [&](std::uint32_t flags) {
    bars_->SetShowFlags(flags);
    bars_->ApplyShowFlags();
  };
  apply(kAllShowFlags);
  ASSERT_TRUE(Bar("FileToolbar")->Visible());
  ASSERT_TRUE(Bar("Search")->Visible());
  // A bar the person hid stays hidden through the flags' changes.
  Bar("EditToolbar")->SetVisible(false);

  apply(kAllShowFlags & ~sfFileBar);
  EXPECT_FALSE(Bar("FileToolbar")->Visible());
  apply(kAllShowFlags);
  EXPECT_TRUE(Bar("FileToolbar")->Visible()) << "its own flag back";

  apply(kAllShowFlags & ~sfToolbar);
  EXPECT_FALSE(Bar("FileToolbar")->Visible());
  EXPECT_FALSE(Bar("Search")->Visible());
  // The File bar is already hidden when this change arrives. If that were taken for the person's
  // own choice, as with the Edit bar, the bar would not come back on the next line.
  apply(kAllShowFlags & ~sfToolbar & ~sfFileBar);
  apply(kAllShowFlags);
  EXPECT_TRUE(Bar("FileToolbar")->Visible()) << "all toolbars back";
  EXPECT_TRUE(Bar("Search")->Visible());
  EXPECT_FALSE(Bar("EditToolbar")->Visible());
  EXPECT_TRUE(Bar("MainMenu")->Visible());
}

TEST_F(BarsTest, TheSideBarFollowsItsFlagAndTheStoredWish) {
  TQvConfiguration session;
  session.SetRegistryKey("Software\\Quorvia, Inc.\\Quorvia 2000\\Sidebar test");
  host_.session = &session;
  bars_->LoadSidebarState();
  EXPECT_TRUE(bars_->SidebarWanted()) << "no value: wanted";
  EXPECT_TRUE(Item("SidebarState")->Down());
  // The click both turns the wish round and writes it to the registry at once, as 0 under
  // "Sidebar".
  Item("SidebarState")->Click();
  EXPECT_FALSE(Item("SidebarState")->Down());
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\" + session.RegKey()));
  EXPECT_EQ(registry.ReadInteger("Sidebar"), 0);

  // New bars over the same registry key, as in the next session: the stored 0 now replaces the
  // default of showing the side bar.
  bars_ = std::make_unique<TEmbeddingBars>(form_.get(), host_);
  bars_->LoadSidebarState();
  EXPECT_FALSE(bars_->SidebarWanted());
  EXPECT_TRUE(bars_->SideBarDock()->isHidden());
  // Shown again, but not without its flag.
  Item("SidebarState")->Click();
  // The click above turned the wish on again, but both the wish and the flag are needed. Without
  // the flag the dock hides and the item no longer shows as pressed.
  bars_->SetShowFlags(kAllShowFlags & ~sfSidebar);
  bars_->ApplyShowFlags();
  EXPECT_TRUE(bars_->SideBarDock()->isHidden());
  EXPECT_FALSE(Item("SidebarState")->Down());
  // The key is on the registry and not in the session, so it would outlast the test. The host's
  // pointer is cleared because the session is local to this test.
  DeleteRegistryTree(HKEY_CURRENT_USER, session.RegKey());
  host_.session = nullptr;
}

// --- The checksum and the stored layout ------------------------------------------------------

TEST_F(BarsTest, TheChecksumChangesWithNamesGroupsCaptionsAndVisibilityOnly) {
  // Each case below is measured against this value. MenuChecksum() gives back the result of the
  // last computation.
  const std::uint32_t base = bars_->ComputeMenuChecksum();
  EXPECT_EQ(bars_->MenuChecksum(), base);
  // The undo must bring back just what was there, since the checksum is compared with base again
  // after it and the next case starts from that state. The two cases marked false, a dock place
  // and a hint, show what stays out of the checksum.
  const struct {
    const char* what;
    std::function<void()> change, undo;
    bool changes;
  } cases[] = {
      {"a caption", [this] { Item("FileExitItem")->SetCaption("Quit"); },
       [this] { Item("FileExitItem")->SetCaption("E&xit"); }, true},
      {"a group mark", [this] { Menu("FileMenu")->ItemLinks()[0].BeginGroup = true; },
       [this] { Menu("FileMenu")->ItemLinks()[0].BeginGroup = false; }, true},
      {"a bar's visibility", [this] { Bar("HelpToolbar")->SetVisible(false); },
       [this] { Bar("HelpToolbar")->SetVisible(true); }, true},
      {"an item's visibility", [this] { Item("FileExitItem")->SetAlwaysVisible(false); },
       [this] { Item("FileExitItem")->SetAlwaysVisible(true); }, true},
      {"a name", [this] { Item("FileExitItem")->SetName("FileQuitItem"); },
       [this] { Item("FileQuitItem")->SetName("FileExitItem"); }, true},
      {"a dock place",
       [this] {
         TBarDockPlace place;
         place.DockPos = 99;
         Bar("HelpToolbar")->SetDockPlace(place);
       },
       [this] {
         TBarDockPlace place;
         place.DockRow = 2;
         Bar("HelpToolbar")->SetDockPlace(place);
       },
       false},
      {"a hint", [this] { Item("FileExitItem")->SetHint("Leave"); }, [this] { Item("FileExitItem")->SetHint(""); },
       false},
  };
  // Items are found by their current name, so the undo of the name case looks for FileQuitItem and
  // not for FileExitItem.
  for (const auto& c : cases) {
    c.change();
    EXPECT_EQ(bars_->ComputeMenuChecksum() != base, c.changes) << c.what;
    c.undo();
    EXPECT_EQ(bars_->ComputeMenuChecksum(), base) << c.what;
  }
}

// The application of the layout tests: one manager with one worksheet whose caption the test
// changes.
class StoredLayoutTest : public BarsTest {
protected:
  void SetUp() override {
    BarsTest::SetUp();
    session_.SetRegistryKey("Software\\Quorvia, Inc.\\Quorvia 2000\\Layout test");
    // A key left over from a run that was cut short would count as a stored layout and could bring
    // up the reload question in the first window.
    DeleteRegistryTree(HKEY_CURRENT_USER, session_.RegKey());
    host_.session = &session_;
    application_ = MakeApplication();
    auto& practice = AddChild<TManagerComponent>(*application_, 10, ctManager, "Practice", 1);
    sheet_ = &AddChild<TWorksheetComponent>(practice, 100, ctWorksheet, "Matters", 1);
  }
  void TearDown() override {
    // session_ is a member and is still there when the base frees the bars, so unlike a session
    // local to a test it need not be taken from the host.
    DeleteRegistryTree(HKEY_CURRENT_USER, session_.RegKey());
    BarsTest::TearDown();
  }
  // A new window's bars built from the application.
  void NewWindow() {
    // The form stays the same and the registry key with it, so the new bars find what the earlier
    // ones stored. They are constructed before the assignment frees the earlier ones.
    bars_ = std::make_unique<TEmbeddingBars>(form_.get(), host_);
    // The question belongs to the bars object and has to be set again for each new one, before
    // BuildMenus, which is where it is asked.
    bars_->SetReloadQuestion([this](const std::string& text) {
      questions_.push_back(text);
      return answer_;
    });
    bars_->BuildMenus(application_.get());
  }
  // The user hides a toolbar in the customising dialog and closes it.
  void HideInDialog(const std::string& caption) {
    // The call returns with the dialog still open, so the steps below can work in it. A failed
    // ASSERT leaves this helper alone; the calling test goes on.
    ASSERT_TRUE(bars_->CustomizeBars(false));
    EXPECT_FALSE(bars_->CustomizeBars(false)) << "refused while open";
    auto* dialog = form_->findChild<QDialog*>("BarCustomizeDialog");
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>("BarList");
    auto found = list->findItems(QString::fromStdString(caption), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    found[0]->setCheckState(Qt::Unchecked);
    // Closing the dialog is what stores the layout and the checksum; there is no separate save.
    dialog->reject();
    // No event loop runs here, so deferred deletions are carried out by hand. A closed dialog that
    // stayed on the form could be found again by the next findChild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::uint32_t StoredChecksum() {
    TRegistry registry;
    // 0 stands for nothing stored, whether the key is missing or just the value.
    if (!registry.OpenKeyReadOnly("\\" + bars_->ToolbarsKey()) || !registry.ValueExists("MenuCRC")) return 0;
    // The registry value is read as a signed integer. The cast brings a checksum from the upper
    // half of the range back: -1 becomes 0xFFFFFFFF.
    return static_cast<std::uint32_t>(registry.ReadInteger("MenuCRC"));
  }

  TQvConfiguration session_;
  std::unique_ptr<TApplicationComponent> application_;
  // Owned by the application through its manager. A test changes the caption here and calls
  // NewWindow to get bars with another checksum.
  TWorksheetComponent* sheet_ = nullptr;
};

TEST_F(StoredLayoutTest, AnEqualChecksumLoadsTheLayoutAndAChangedOneAsksAndStores) {
  NewWindow();
  // Without a stored checksum there is nothing to compare, so the first window does not ask.
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(StoredChecksum(), 0u) << "nothing stored before the user customises";
  HideInDialog("Edit");
  const std::uint32_t first = StoredChecksum();
  EXPECT_EQ(first, bars_->MenuChecksum());
  EXPECT_NE(first, 0u);

  // Same configuration: the user's layout comes back without a question.
  NewWindow();
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(Bar("EditToolbar")->Visible());
  EXPECT_TRUE(Bar("FileToolbar")->Visible());

  // A changed configuration asks; No keeps the user's arrangement and stores the new checksum.
  sheet_->SetText("Matters and Cases");
  answer_ = mrNo;
  NewWindow();
  EXPECT_EQ(questions_, (Lines{"The configured menu choices have changed would you like to reload all menus?"}));
  EXPECT_FALSE(Bar("EditToolbar")->Visible());
  // Storing the new checksum after a No is what keeps the same question from coming up with each
  // further window.
  EXPECT_EQ(StoredChecksum(), bars_->MenuChecksum());
  EXPECT_NE(StoredChecksum(), first);

  // Changed again, Yes: the configured bars show.
  sheet_->SetText("Cases");
  // The Edit bar is still hidden in the stored layout, so its return below shows that the
  // configured bars won over it.
  answer_ = mrYes;
  NewWindow();
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_TRUE(Bar("EditToolbar")->Visible());
  EXPECT_EQ(StoredChecksum(), bars_->MenuChecksum());
  NewWindow();
  EXPECT_EQ(questions_.size(), 2u) << "stored: no question the next time";
}

TEST_F(StoredLayoutTest, ResetRestoresTheBarsAndDeletesTheStoredLayout) {
  NewWindow();
  HideInDialog("Help");
  ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, bars_->ToolbarsKey()));
  ASSERT_TRUE(bars_->CustomizeBars(false));
  auto* dialog = form_->findChild<QDialog*>("BarCustomizeDialog");
  ASSERT_NE(dialog, nullptr);
  // Reset takes effect while the dialog is open: the bar is back and the key is gone before the
  // dialog closes. Checking later would miss the deletion, as closing stores the layout again.
  dialog->findChild<QAbstractButton*>("ResetButton")->click();
  EXPECT_TRUE(Bar("HelpToolbar")->Visible());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, bars_->ToolbarsKey())) << "the whole tree is gone";
  dialog->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Closing the dialog stores the reset layout again; the next window finds it equal.
  NewWindow();
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(Bar("HelpToolbar")->Visible());
}

TEST_F(StoredLayoutTest, TheLayoutIsNotSavedWhileMenusAreBuiltAndReloadingRebuildsThem) {
  NewWindow();
  const Lines before = testing_support::DumpBars(*bars_);
  bool saved_while_building = false;
  std::vector<std::string> steps;
  // The first callback runs between the teardown and the rebuilding, the second one after the
  // rebuilding. BuildingMenus() is true in the first and false again in the second.
  bars_->ReloadConfiguration(
      application_.get(),
      [&] {
        steps.push_back("before");
        EXPECT_TRUE(bars_->BuildingMenus());
        EXPECT_EQ(Menu("NotebooksPracticeMenu"), nullptr) << "torn down first";
        // A layout saved now would describe bars without their configured menus. SaveLayout has to
        // do nothing while menus are being built, so no key may appear.
        bars_->SaveLayout();
        saved_while_building = KeyExists(HKEY_CURRENT_USER, bars_->ToolbarsKey());
      },
      [&] {
        steps.push_back("after");
        EXPECT_FALSE(bars_->BuildingMenus());
        EXPECT_NE(Menu("NotebooksPracticeMenu"), nullptr);
      });
  EXPECT_EQ(steps, (Lines{"before", "after"}));
  EXPECT_FALSE(saved_while_building);
  EXPECT_FALSE(bars_->BuildingMenus());
  // The full dump is compared, so a link added twice or a Favorites item left over from before the
  // reload would show.
  EXPECT_EQ(testing_support::DumpBars(*bars_), before) << "a reload builds the same bars, once";

  // Without an application there is nothing to build from. The old menus and Favorites are torn
  // down all the same, and the message arrives in messages_ through the fixture's handlers.
  bars_->ReloadMenus(nullptr);
  EXPECT_EQ(messages_, (Lines{"Cannot find the application component!"}));
  EXPECT_TRUE(bars_->Favorites().empty());
  EXPECT_EQ(Menu("NotebooksPracticeMenu"), nullptr);
}

// --- Images ----------------------------------------------------------------------------------

TEST_F(BarsTest, ImagesAreCachedByNameWithTheirActiveVariantAndFallBackToEmpty) {
  std::vector<std::string> asked;
  // Stands in for the configured pictures and notes each request, which makes a hit in the cache
  // visible as a request that is not there.
  bars_->Images().SetSource([&](const std::string& name) -> std::unique_ptr<QImage> {
    asked.push_back(name);
    if (name != "Tiny" && name != "Big") return nullptr;
    const int size = name == "Tiny" ? 16 : 32;
    auto image = std::make_unique<QImage>(size, size, QImage::Format_RGB32);
    image->fill(QColor(255, 0, 255));  // the transparent colour: bottom-left
    // One pixel in another colour, at (8, 8) in Tiny and (16, 16) in Big; where it ends up tells
    // stretching from centring.
    image->setPixel(size / 2, size / 2, qRgb(0, 0, 200));
    return image;
  });
  const auto plain = bars_->GetImageIndexes("Tiny", "", false);
  EXPECT_EQ(bars_->GetImageIndexes("Tiny", "", false), plain);
  const auto active = bars_->GetImageIndexes("Tiny", "", true);
  EXPECT_NE(active.first, plain.first);
  EXPECT_NE(active.second, plain.second);
  // The first call asks once for the large list and once for the small one, the repeated call is
  // served from the cache, and the active variant asks twice more: 2 + 0 + 2.
  EXPECT_EQ(asked, (Lines{"Tiny", "Tiny", "Tiny", "Tiny"})) << "once per list and variant";
  asked.clear();
  // A name without a picture shows the empty picture, cached under that name.
  const auto nothing = bars_->GetImageIndexes("Nothing", "Missing", false);
  EXPECT_EQ(bars_->GetImageIndexes("Nothing", "Missing", false), nothing);
  // The small list looks under the small name first and finds the empty picture that the call
  // above cached for "Nothing", so the missing large name makes no difference to it.
  EXPECT_EQ(bars_->GetImageIndexes("Nothing", "", false).second, nothing.second) << "the small name first";
  const QImage empty = bars_->Images().Large().Image(nothing.first).toImage();
  bool all_transparent = true;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) all_transparent = all_transparent && qAlpha(empty.pixel(x, y)) == 0;
  EXPECT_TRUE(all_transparent);

  TBarImageList& small = bars_->Images().Small();
  TBarImageList& large = bars_->Images().Large();
  const QImage small_image = small.Image(plain.second).toImage();
  EXPECT_EQ(small_image.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(small_image.pixel(0, 15)), 0) << "the bottom-left colour is transparent";
  EXPECT_EQ(small_image.pixel(8, 8), qRgb(0, 0, 200));
  // A small picture in the large list is stretched to its size.
  const QImage large_image = large.Image(plain.first).toImage();
  EXPECT_EQ(large_image.size(), QSize(32, 32));
  EXPECT_EQ(large_image.pixel(16, 16), qRgb(0, 0, 200));
  // Doubled in size, source pixel (8, 8) covers (16, 16) to (17, 17). Centred with a border of 8
  // it would cover (16, 16) alone, so (17, 17) is the pixel that decides.
  EXPECT_EQ(large_image.pixel(17, 17), qRgb(0, 0, 200)) << "stretched, not centred";
  // The active variant carries the check overlay of image 0.
  const QImage overlay = large.Image(0).toImage();
  const QImage active_image = large.Image(active.first).toImage();
  // Compares the opaque pixels of the overlay alone, as the picture shows through elsewhere. The
  // count guards against an overlay without opaque pixels, with which the loop would check
  // nothing.
  int overlay_pixels = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (qAlpha(overlay.pixel(x, y)) != 0) {
        ++overlay_pixels;
        EXPECT_EQ(active_image.pixel(x, y), overlay.pixel(x, y));
      }
  EXPECT_GT(overlay_pixels, 0);
  // A large picture is centred, not stretched, in the large list.
  const auto big = bars_->GetImageIndexes("", "Big", false);
  // Big already has the size of the list. Its coloured pixel stays a single one at (16, 16), with
  // the transparent colour next to it at (17, 17).
  EXPECT_EQ(large.Image(big.first).toImage().pixel(16, 16), qRgb(0, 0, 200));
  EXPECT_EQ(qAlpha(large.Image(big.first).toImage().pixel(17, 17)), 0);
}

// --- The side bar ----------------------------------------------------------------------------

class SideBarTest : public NotebooksMenuTest {
protected:
  void SetUp() override {
    NotebooksMenuTest::SetUp();
    bars_->WorksheetsMenuSetup(*application_);
    // Stops before the two items are taken by index below. The worksheet's item comes first, then
    // the data entry's.
    ASSERT_EQ(bars_->Favorites().size(), 2u);
    matters_ = bars_->Favorites()[0];
    entry_ = bars_->Favorites()[1];
  }
  // The other fields keep their defaults; a test that needs a hidden window sets Visible itself.
  TNotebookWindowInfo Window(int identity, std::int32_t key, const std::string& caption) {
    TNotebookWindowInfo w;
    w.Identity = identity;
    w.WorksheetKey = key;
    w.Caption = caption;
    return w;
  }
  std::vector<std::string> PopupTexts() {
    // The menu is fitted to the current item when it opens, so the handler has to run before the
    // actions are read.
    bars_->SideBarPopup();
    std::vector<std::string> out;
    for (QAction* a : bars_->SideBarPopupMenu()->actions())
      out.push_back((a->isSeparator() ? std::string("-") : a->text().toStdString()) + (a->isEnabled() ? "" : " (off)"));
    return out;
  }
  QListWidgetItem* matters_ = nullptr;
  QListWidgetItem* entry_ = nullptr;
};

TEST_F(SideBarTest, AFavoriteOpensItsNotebookOrActivatesAnOpenWindow) {
  bars_->SideBarItemClick(matters_);
  bars_->SideBarItemClick(entry_);
  EXPECT_EQ(host_.calls, (Lines{"select database", "open 100", "select database", "data entry 300"}));

  host_.calls.clear();
  TNotebookWindowInfo hidden = Window(5, 100, "Hidden matter");
  hidden.Visible = false;
  // Windows 7 and 9 are the ones that count for key 100: window 8 has another key and window 5 is
  // not visible.
  host_.windows = {Window(7, 100, "Matter 7"), Window(8, 101, "People"), hidden, Window(9, 100, "Matter 9")};
  bars_->SideBarItemClick(matters_);
  // The second argument counts the item's visible windows from 0, so 1 means window 9; the hidden
  // window 5 between them is skipped.
  bars_->SideBarClick(matters_, 1);
  EXPECT_EQ(host_.calls, (Lines{"activate 7", "activate 9"}));

  host_.calls.clear();
  bars_->SideBar().SetCurrentItem(matters_);
  EXPECT_EQ(PopupTexts(), (Lines{"Close", "Open New", "- (off)", "Matter 7", "Matter 9"}));
  // Index 4 is Matter 9, after Close, Open New, the separator and Matter 7.
  bars_->SideBarPopupMenu()->actions()[4]->trigger();
  // Close takes the first window of the current item, number 7. The host just records the request,
  // so its list of windows stays as it is for the steps that follow.
  bars_->CloseClick();
  bars_->OpenNewClick();
  // A double click on the current item opens a new one.
  bars_->SideBarDoubleClick(matters_);
  bars_->SideBarDoubleClick(entry_);  // not the current item
  EXPECT_EQ(host_.calls,
            (Lines{"activate 9", "close 7", "select database", "open 100", "select database", "open 100"}));

  // No window of the key: Close is off; no current item: both are.
  bars_->SideBar().SetCurrentItem(entry_);
  EXPECT_EQ(PopupTexts(), (Lines{"Close (off)", "Open New"}));
  bars_->SideBar().SetCurrentItem(nullptr);
  EXPECT_EQ(PopupTexts(), (Lines{"Close (off)", "Open New (off)"}));
}

TEST_F(SideBarTest, ActiveNotebookItemsNameTheirWindowsBySerialNumber) {
  host_.windows = {Window(7, 100, "Matter 7"), Window(8, 101, "People")};
  QListWidgetItem* people = bars_->AddActiveNotebookItem(host_.windows[1]);
  // The item carries the window's serial number, not the worksheet key 101, because a worksheet
  // can be open in several windows.
  EXPECT_EQ(TSideBar::CustomData(people), "8");
  EXPECT_EQ(bars_->SideBar().GroupOf(people), TSideBar::kActiveNotebooks);
  bars_->SideBarItemClick(people);
  bars_->SideBar().SetCurrentItem(people);
  EXPECT_EQ(PopupTexts(), (Lines{"Close", "Open New", "- (off)", "People"}));
  // With the serial number alone to go by, the worksheet key for Open New comes from the window of
  // that number: 8 leads to key 101.
  bars_->OpenNewClick();
  bars_->CloseClick();
  EXPECT_EQ(host_.calls, (Lines{"activate 8", "select database", "open 101", "close 8"}));
  bars_->RemoveActiveNotebookItem(8);
  EXPECT_EQ(bars_->SideBar().Group(TSideBar::kActiveNotebooks)->count(), 0);
}

TEST_F(SideBarTest, RefreshingShowsOpenFavoritesActiveAndSelectsTheActiveOne) {
  const int plain = TSideBar::LargeImage(matters_);
  TNotebookWindowInfo window = Window(9, 100, "Matter 9");
  host_.windows = {window};
  host_.active = 9;
  bars_->RefreshSidebarImages();
  // The worksheet was given no picture names, so its item shows the empty picture, here in the
  // variant with the check overlay.
  EXPECT_EQ(TSideBar::LargeImage(matters_), bars_->GetImageIndexes("", "", true).first);
  EXPECT_NE(TSideBar::LargeImage(matters_), plain);
  EXPECT_EQ(bars_->SideBar().CurrentItem(), matters_);
  // With the window gone, the next refresh has to undo both effects: the plain picture returns and
  // no item is current.
  host_.windows.clear();
  host_.active = 0;
  bars_->RefreshSidebarImages();
  EXPECT_EQ(TSideBar::LargeImage(matters_), plain);
  EXPECT_EQ(bars_->SideBar().CurrentItem(), nullptr);
}

// --- Window list, databases, status panels ---------------------------------------------------

TEST_F(BarsTest, TheWindowListShowsTheOpenWindowsAndActivatesTheChosenOne) {
  TNotebookWindowInfo search;
  search.Identity = 4;
  search.Caption = "Search: Harlow";
  // Windows that are not notebooks are listed as well, although they have no worksheet key.
  search.Notebook = false;
  TNotebookWindowInfo matter;
  matter.Identity = 3;
  matter.WorksheetKey = 100;
  matter.Caption = "Matter 3";
  host_.windows = {matter, search};
  // The list is filled when it opens, from the windows that the host reports at that moment.
  bars_->WindowList()->Popup();
  std::vector<std::string> texts;
  for (QAction* a : bars_->WindowList()->Menu()->actions()) texts.push_back(a->text().toStdString());
  EXPECT_EQ(texts, (Lines{"Matter 3", "Search: Harlow"}));
  bars_->WindowList()->Menu()->actions()[1]->trigger();
  EXPECT_EQ(host_.calls, (Lines{"activate 4"}));
  host_.windows.pop_back();
  bars_->WindowList()->Popup();
  EXPECT_EQ(bars_->WindowList()->Menu()->actions().size(), 1) << "refilled, not appended";
}

TEST_F(BarsTest, DatabaseItemsPostTheirCaptionAndOneIsChecked) {
  TBarManager& m = bars_->BarManager();
  TBarSubMenu* databases = Menu("FileOpenDatabaseItem");
  for (const auto& [caption, tag] :
       std::vector<std::pair<std::string, int>>{{"Main", 0}, {"Archive", 0}, {"Other...", -1}}) {
    // The items have no name, so their lines in the dump below start with the blank before the
    // caption. They are reached through the sub-menu's links.
    TBarItem* item = m.AddButton("", m.CategoryIndex("Databases"));
    item->SetCaption(caption);
    item->SetTag(tag);
    item->OnClick = [this](TBarItem& sender) { bars_->DatabaseItemClick(sender); };
    databases->AddLink(item);
  }
  databases->ItemLinks()[1].Item->Click();
  // The item's Tag is passed on as the number and its caption as the text, so "Other..." differs
  // from a real database by its -1.
  databases->ItemLinks()[2].Item->Click();
  EXPECT_EQ(host_.calls, (Lines{"post 17449 0 Archive", "post 17449 -1 Other..."}));
  // With no item checked the name is empty.
  EXPECT_EQ(bars_->GetCheckedDatabaseName(), "");
  // Checks the item with this caption and leaves the others unchecked, so there is one name for
  // GetCheckedDatabaseName to return.
  bars_->CheckDatabaseItem("Archive");
  EXPECT_EQ(Links("FileOpenDatabaseItem"), (Lines{" 'Main' 0 [ ]", " 'Archive' 0 [x]", " 'Other...' -1 [ ]"}));
  EXPECT_EQ(bars_->GetCheckedDatabaseName(), "Archive");
}

TEST(StatusPanels, ColoursComeFromBgrAndFindModeIsPaintedInItsColourOutsidePanelTwo) {
  testing_support::GuiApplication();
  // Red is in the lowest byte and blue in the highest: 0x123456 is red 0x56, green 0x34 and blue
  // 0x12. Three different bytes would show any swap.
  const struct {
    std::int32_t bgr;
    QColor color;
  } colours[] = {{0x0000FF, QColor(255, 0, 0)},
                 {0xFF0000, QColor(0, 0, 255)},
                 {0x00FFFF, QColor(255, 255, 0)},
                 {0x123456, QColor(0x56, 0x34, 0x12)}};
  for (const auto& c : colours) EXPECT_EQ(ColorFromBGR(c.bgr), c.color) << c.bgr;

  TStatusPanels panels;
  // Wide enough for the three panels, which need 40 + 140 + 2048 = 2228 pixels.
  panels.resize(2300, 20);
  panels.SetFindModeColor(QColor(0, 200, 0));
  for (int panel : {0, 1, 2}) {
    for (const char* text : {"FIND MODE", "Record 1 of 3"}) {
      panels.SetPanelText(panel, text);
      // Each panel is drawn into a white image of its own size, from the image's origin and not
      // from the panel's place in the bar.
      QImage image(panels.PanelRect(panel).size(), QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      panels.DrawPanel(painter, panel, image.rect());
      painter.end();
      const bool find_colour = image.pixel(1, 1) == qRgb(0, 200, 0);
      // The colour needs both the find mode text and a panel other than 2: the same text in panel
      // 2 and "Record 1 of 3" in any of the three leave it out.
      EXPECT_EQ(find_colour, panel != 2 && std::string(text) == "FIND MODE") << panel << " " << text;
    }
  }
  // The left edges are the sums of the widths before them: 40, then 40 + 140 = 180.
  EXPECT_EQ(panels.PanelRect(1).left(), 40);
  EXPECT_EQ(panels.PanelRect(2).left(), 180);
  EXPECT_EQ(panels.PanelRect(2).width(), 2048);
}

}  // namespace
}  // namespace qv
