// The notebook window in a logged-in main window on the demo configuration, desktop (an MDI
// child) and embedded (docked): opened from the Notebooks menu as a person does, in the window
// list and side bar while visible, the menus following it, closed with the keyboard.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "controls/field_editors.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "database/login/stored_credentials.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry.h"
#include "platform/rtl/string_list.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/side_bar.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_services.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/login/login_test_support.h"
#include "tests/notebook/configured_properties.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

void Flush() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The bars of a window that logs in silently as MHarlow through the alias "demo".
class TLoginBars : public TMainWindowBars {
public:
  explicit TLoginBars(TEmbedding& window) : TMainWindowBars(window), window_(window) {}
  void FormCreated() override {
    window_.Database = "demo";
    window_.userName = "MHarlow";
    window_.password = "Brief$Case7";
    window_.SetShowDialog(false);
    window_.SetShowSplash(false);
    TMainWindowBars::FormCreated();
  }

private:
  TEmbedding& window_;
};

// A main window logged in on the demo configuration, desktop or embedded, with the notebook
// windows and field editors installed; boxes and failures are recorded.
class WorksheetWindowTest : public testing_support::ConfiguredProperties<testing_support::DemoDatabaseTest>,
                            public ::testing::WithParamInterface<bool> {
protected:
  bool Desktop() const { return GetParam(); }
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    InstallMainWindows();
    WriteDemoLocalAlias();
    if (HasFatalFailure()) return;
    WriteDataAlias();
    previous_boxes_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                                 boxes_.push_back(text);
                                                 return static_cast<int>(mrOk);
                                               },
                                               [this](const std::string& text) { boxes_.push_back(text); }});
    previous_handler_ = SetMessageExceptionHandler([this](IMessageTarget*, const std::exception_ptr& error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        failures_.push_back(e.what());
      }
    });
    // The program's command steps over the bars, which log in silently.
    InstallMainWindowCommandSteps(
        [](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> { return std::make_unique<TLoginBars>(window); });
    InstallNotebookWindows();
    InstallFieldEditors();
    installed_ = true;
    if (Desktop()) {
      window_ = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1280, 1024));
    } else {
      window_ = new TEmbedding(QSize(1280, 1024));
      window_->resize(1000, 800);
      window_->show();
      window_->Timer1Timer();
      Flush();
    }
    ASSERT_NE(window_, nullptr) << ::testing::PrintToString(boxes_);
    ASSERT_TRUE(window_->Configuration()) << ::testing::PrintToString(boxes_);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  void TearDown() override {
    if (installed_) {
      for (TWorksheet* window : std::vector<TWorksheet*>(OpenNotebooks())) delete window;
      for (TEmbedding* window : std::vector<TEmbedding*>(EmbeddingWindows())) delete window;
      Flush();
      IgnoreFailure("a failed test may leave a session", [] { SweepSessions(true); });
      UninstallNotebookWindows();
      SetMainWindowStepsFactory({});
      SetMessageExceptionHandler(std::move(previous_handler_));
      SetModalMessageHandlers(previous_boxes_);
      MainWindowServices() = {};
      UninstallMainWindows();
      TRegistry registry;
      registry.DeleteKey(TypeKey("Local Alias"));
      SetSessionKeepTime(0);
    }
    DemoDatabaseTest::TearDown();
  }

  // The database "main" the demo's data sets name: a local alias of the test's database with
  // the demo user's stored login, as the demo set-up writes it.
  void WriteDataAlias() {
    TRegistry list;
    ASSERT_TRUE(list.OpenKey(LocalAliasListKey(), true));
    list.WriteInteger("main", 0);
    TRegistry alias;
    ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\main", true));
    alias.WriteInteger("Authentication", authQuorviaDES);
    alias.WriteInteger("DBType", dbtParadox);
    alias.WriteString("Server", folder_.Path());
    alias.WriteString("Database", "");
    alias.WriteString("Username", "MHarlow");
    alias.WriteString("Password", EncryptStoredCredential(authQuorviaDES, "MHarlow", "Brief$Case7", "MHarlow", {},
                                                          "main", DatabaseTypeName(dbtLocalAlias)));
    alias.WriteInteger("Use Local Config", 0);
  }

  // Opens `menu` of the menu bar and clicks each item of `path` in turn, as a person does.
  void ClickMenuPath(const std::vector<std::string>& path) {
    QMenuBar* bar = window_->menuBar();
    ASSERT_NE(bar, nullptr);
    QAction* top = FindAction(bar->actions(), path.front());
    ASSERT_NE(top, nullptr) << path.front();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu && menu->isVisible(); })) << path.front();
    for (std::size_t i = 1; i < path.size(); ++i) {
      QAction* item = FindAction(menu->actions(), path[i]);
      ASSERT_NE(item, nullptr) << path[i];
      QTest::mouseMove(menu, menu->actionGeometry(item).center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
      if (i + 1 < path.size()) {
        menu = item->menu();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu && menu->isVisible(); })) << path[i];
      }
    }
    Flush();
  }
  static QAction* FindAction(const QList<QAction*>& actions, const std::string& text) {
    for (QAction* action : actions)
      if (action->text().remove('&').toStdString() == text) return action;
    return nullptr;
  }
  // The window-list captions of the main window.
  std::vector<std::string> WindowList() const {
    std::vector<std::string> captions;
    for (const TWindowListEntry& entry : window_->WindowList()) captions.push_back(entry.caption);
    return captions;
  }
  QListWidget* ActiveNotebooksGroup() {
    auto& steps = dynamic_cast<TMainWindowCommandSteps&>(window_->Steps());
    auto* bars = dynamic_cast<TMainWindowBars*>(&steps.Bars());
    return bars && bars->Bars() ? bars->Bars()->SideBar().Group(TSideBar::kActiveNotebooks) : nullptr;
  }

  TEmbedding* window_ = nullptr;
  std::vector<std::string> boxes_;
  std::vector<std::string> failures_;
  testing_support::TServerTimeOverride clock_{46000.5};

private:
  TModalMessageHandlers previous_boxes_;
  TMessageExceptionHandler previous_handler_;
  bool installed_ = false;
};

INSTANTIATE_TEST_SUITE_P(MainWindow, WorksheetWindowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Desktop" : "Embedded");
                         });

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
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return QApplication::focusWidget() && header->isAncestorOf(QApplication::focusWidget());
  })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
  QWidget* field = QApplication::focusWidget();
  QTest::keyClicks(field, "Smith");
  Flush();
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
  Flush();
  EXPECT_TRUE(notebook.isNull()) << ::testing::PrintToString(boxes_);
  EXPECT_TRUE(OpenNotebooks().empty());
  EXPECT_TRUE(WindowList().empty());
  EXPECT_EQ(active->count(), 0);
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_P(WorksheetWindowTest, TheSideBarOpensMattersAndARefusingNotebookStopsTheSessionsWindowsClosing) {
  QListWidget* favorites = nullptr;
  {
    auto& steps = dynamic_cast<TMainWindowCommandSteps&>(window_->Steps());
    auto* bars = dynamic_cast<TMainWindowBars*>(&steps.Bars());
    ASSERT_TRUE(bars && bars->Bars());
    favorites = bars->Bars()->SideBar().Group(TSideBar::kFavorites);
  }
  QListWidgetItem* matters = nullptr;
  for (int i = 0; i < favorites->count(); ++i)
    if (favorites->item(i)->text().remove('&') == "Matters") matters = favorites->item(i);
  ASSERT_NE(matters, nullptr);
  favorites->scrollToItem(matters);
  const QPoint at = favorites->visualItemRect(matters).center();
  QTest::mouseClick(favorites->viewport(), Qt::LeftButton, {}, at);
  Flush();
  ASSERT_TRUE(failures_.empty()) << failures_.front();
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  QPointer<TWorksheet> notebook = OpenNotebooks().front();
  EXPECT_EQ(notebook->WorksheetComponent()->ComponentKey(), 1100);

  // A notebook in design mode refuses: the session's windows stay open.
  notebook->SectionSet()->SetBeingDesigned(true);
  EXPECT_EQ(window_->CloseSessionWindows(), E_ABORT);
  Flush();
  EXPECT_FALSE(notebook.isNull());
  EXPECT_EQ(boxes_, std::vector<std::string>{kCloseRefusedDesigning});
  notebook->SectionSet()->SetBeingDesigned(false);
  EXPECT_EQ(window_->CloseSessionWindows(), S_OK);
  Flush();
  EXPECT_TRUE(notebook.isNull());
  EXPECT_TRUE(WindowList().empty());
}

TEST_P(WorksheetWindowTest, RecentItemsKeepTheLastEightAndAClickInTheFileMenuRunsTheEntrySandboxed) {
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  // The notebook's link (what the lookup editors call) reaches the main window's list.
  INotebookLink& link = *OpenNotebooks().front()->SectionSet();
  for (int i = 1; i <= 9; ++i) link.AddHistory("Entry " + std::to_string(i), "begin end;");
  ASSERT_EQ(window_->RecentItems().size(), 8u);
  EXPECT_EQ(window_->RecentItems().front().Caption, "Entry 2") << "the ninth entry drops the first";
  struct Case {
    std::string caption, stored;
  };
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

TEST_P(WorksheetWindowTest, ARightClickOnAPartyOpensItsPersonInPeopleAndTheNotebookJoinsRecentItems) {
  TQvConfiguration& session = *window_->Configuration();
  SetComponentProperty(1120, "Worksheet2", "1200");
  session.ComponentsConfig().LoadComponentTemplates(session, true);
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  TWorksheet& matters = *OpenNotebooks().front();
  TDataSectionSet& set = *matters.SectionSet();
  TDataGrid& header = *set.GetHeaderGrid();
  if (!set.FindMode()) set.EnterFindMode();
  header.SetAsString(header.GetColumnIndex("matter_key"), 0, "3");
  set.ExecuteFind();
  ASSERT_EQ(header.GetRecordCount(), 1);
  set.SetTabName("Parties Tab");
  TDataGrid* parties = set.GetTabByName("Parties Tab");
  ASSERT_NE(parties, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([parties] { return parties->isVisible() && parties->GetRecordCount() > 1; }));
  const int record = 1;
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
  EXPECT_FALSE(FindAction(menu->actions(), "Open Relation Notebook")->isVisible()) << "the tab has no relation sheet";
  QTest::mouseMove(menu, menu->actionGeometry(open).center());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
  Flush();
  ASSERT_TRUE(failures_.empty()) << failures_.front();

  ASSERT_EQ(OpenNotebooks().size(), 2u) << ::testing::PrintToString(boxes_);
  TWorksheet& people = *OpenNotebooks().back();
  EXPECT_EQ(people.ComponentKey(), 1200);
  TDataGrid& found = *people.SectionSet()->GetHeaderGrid();
  ASSERT_EQ(found.GetRecordCount(), 1);
  EXPECT_EQ(found.GetCellText(found.GetColumnIndex("person_key"), 0), person);
  ASSERT_EQ(window_->RecentItems().size(), 1u);
  EXPECT_EQ(window_->RecentItems().front().Caption, found.GetRecordName(0)) << "the person's name";
  EXPECT_FALSE(window_->RecentItems().front().Caption.empty());
  EXPECT_NE(window_->RecentItems().front().Script.find("Notebooks.New('People'"), std::string::npos)
      << window_->RecentItems().front().Script;
}

// The report dialogs of the report subsystem: the report form's dialog takes the notebook's key
// table, reads whether it has rows and gives it back.
class TNotebookReports : public IReportComponents {
public:
  void ShowReportFormDialog(TQvComponent&) override { ADD_FAILURE() << "a notebook report gets the key table"; }
  void RunReportForm(TQvComponent&) override { ADD_FAILURE() << "a notebook report gets the key table"; }
  void ShowNotebookReportFormDialog(TQvComponent& form, IReportKeyTables& keys) override {
    shown.push_back(form.Text());
    table = keys.ProvideReportKeys();
    had_rows = server && server->TableHasRows(table);
    keys.DropReportKeys(form, table);
  }
  void RunNotebookReportForm(TQvComponent& script, IReportKeyTables&) override { shown.push_back(script.Text()); }
  TDBServer* server = nullptr;
  std::vector<std::string> shown;
  std::string table;
  bool had_rows = false;
};

TEST_P(WorksheetWindowTest, TheNotebooksReportsSubmenuJoinsTheReportsMenuAndItsReportsReadTheFoundRecords) {
  TNotebookReports reports;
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
  EXPECT_EQ(QString::fromStdString(reports.table).toLower(), "rptkeys_mharlow") << "named by the login";
  EXPECT_TRUE(reports.had_rows);
  EXPECT_ANY_THROW(reports.server->TableHasRows(reports.table)) << "the report form's table was dropped";
  // Closing the notebook frees its submenu, which leaves the Reports menu.
  notebook.CloseForm();
  Flush();
  MainWindowServices().Reports = nullptr;
  EXPECT_TRUE(OpenNotebooks().empty());
}

TEST(ReportKeysTableName, APlainLoginStaysAndOtherTextBecomesAnIdentifierWithinTheLimit) {
  struct Case {
    std::string login;
    int limit;
    std::string name;
  };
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
  EXPECT_EQ(NotebookReportTitle("Matters Notebook for Sales"), "Matters Report");
  EXPECT_EQ(NotebookReportTitle("Matters"), "Matters Report");
}

}  // namespace
}  // namespace qv
