#pragma once
// A notebook's section set over the demo Matters worksheet in a plain form: the worksheet
// built with its tabs, the set opened for find or data entry, matters found by their keys. And
// what the notebook window tests share: the notebook windows installed for a test, the events
// flushed, the message boxes recorded, a main window logged in on the demo configuration whose
// menus are clicked as a person does.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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
#include "platform/com/safearray.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/side_bar.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_services.h"
#include "tests/config/config_test_support.h"
#include "tests/database/login/login_test_support.h"
#include "tests/grids/grid_fixture.h"
#include "tests/notebook/notebook_doubles.h"

namespace qv::testing_support {

constexpr int kMattersWorksheet = 1100;
constexpr int kCalendarWorksheet = 1300;

// Handles the events posted so far, deferred deletes included, `rounds` times.
inline void FlushEvents(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Records the texts of the message boxes shown while it lives and answers them with Answer.
class TMessageBoxes {
public:
  TMessageBoxes() {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
      shown.push_back(text);
      return Answer;
    };
    before_ = SetModalMessageHandlers(handlers);
  }
  ~TMessageBoxes() { SetModalMessageHandlers(before_); }
  TMessageBoxes(const TMessageBoxes&) = delete;
  TMessageBoxes& operator=(const TMessageBoxes&) = delete;
  std::vector<std::string> shown;
  int Answer = mrOk;

private:
  TModalMessageHandlers before_;
};

// The demo database with the notebook windows installed; the notebooks still open at the end
// are deleted before the windows are uninstalled.
class NotebookWindowsFixture : public OnEveryBackend<GridFixture> {
protected:
  void SetUp() override {
    GridFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallNotebookWindows();
  }
  void TearDown() override {
    for (TWorksheet* window : std::vector<TWorksheet*>(OpenNotebooks())) delete window;
    FlushEvents();
    UninstallNotebookWindows();
    GridFixture::TearDown();
  }
};

// Finds the matters of `keys` in `set` through its header criteria.
inline void FindMattersIn(TDataSectionSet& set, const std::vector<int>& keys, const char* key_column = "matter_key") {
  auto array = SafeArray::Create(VT_VARIANT, {{2, 0}, {static_cast<ULONG>(keys.size()), 0}});
  for (std::size_t i = 0; i < keys.size(); ++i) {
    array->Put({0, static_cast<LONG>(i)}, Variant(key_column));
    array->Put({1, static_cast<LONG>(i)}, Variant(keys[i]));
  }
  set.SetHeaderCriteria(Variant::FromArray(std::move(array)));
}

class NotebookFixture : public OnEveryBackend<GridFixture> {
protected:
  void SetUp() override {
    GridFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    form_ = std::make_unique<TTestForm>(&Session());
    form_->resize(800, 600);
    form_->setLayout(new QVBoxLayout);
  }
  void TearDown() override {
    form_.reset();
    worksheet_.reset();
    GridFixture::TearDown();
  }
  // The worksheet with its tabs (each with its grid and data set), two binders by default.
  TWorksheetComponent& Worksheet(int key = kMattersWorksheet, int footer_sections = 2) {
    TQvComponent* built = Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, key, -1);
    worksheet_.reset(dynamic_cast<TWorksheetComponent*>(built));
    EXPECT_NE(worksheet_, nullptr);
    SetPropValue(*worksheet_, "FooterSections", Variant(footer_sections));
    return *worksheet_;
  }
  TTabComponent& Tab(int index) {
    int seen = 0;
    for (int i = 0; i < worksheet_->GetRelatedCount(); ++i)
      if (auto* tab = dynamic_cast<TTabComponent*>(worksheet_->GetSortedRelated(i)))
        if (++seen == index) return *tab;
    throw Exception("no such tab");
  }
  TDataSectionSet& Open(bool find = true) {
    set_ = find ? TDataSectionSet::CreateFind(form_.get(), *worksheet_)
                : TDataSectionSet::CreateNormal(form_.get(), *worksheet_);
    return *set_;
  }
  void ShowActive() {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  // Finds the matters of `keys` through the header criteria (the demo user may read matters
  // 2, 3, 4 and 6); another notebook's header names its own key column.
  void FindMatters(const std::vector<int>& keys, const char* key_column = "matter_key") {
    FindMattersIn(*set_, keys, key_column);
  }
  int PartiesOf(TDataGrid& header) {
    const int col = header.GetColumnIndex("matter_key");
    return Scalar("select count(*) from matter_party where matter_key = " +
                  header.GetCellText(col, header.GetCurrentRecord()))
        .ToInt();
  }

  std::unique_ptr<TTestForm> form_;
  std::unique_ptr<TWorksheetComponent> worksheet_;
  TDataSectionSet* set_ = nullptr;  // owned by the form
};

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

// Where a main-window test runs: the backend of its demo database and the kind of window.
struct TMainWindowCase {
  TBackend backend;
  bool desktop = true;
};

inline void PrintTo(const TMainWindowCase& c, std::ostream* out) {
  *out << c.backend.name << (c.desktop ? " desktop" : " embedded");
}

// Every demo backend with the desktop window, and with `embedded_too` the embedded one as well.
inline std::vector<TMainWindowCase> MainWindowCases(bool embedded_too = false) {
  std::vector<TMainWindowCase> cases;
  for (const TBackend& backend : DemoBackends()) {
    cases.push_back({backend, true});
    if (embedded_too) cases.push_back({backend, false});
  }
  return cases;
}

// A main window logged in on the demo configuration, desktop or embedded as the case says, with
// the notebook windows and field editors installed; boxes are recorded and answered with
// answer_, failures recorded. A suite installs what more it needs in InstallMore, before the
// window is created; Desktop may choose the window for every case.
class MainWindowFixture : public DemoDatabaseTest, public ::testing::WithParamInterface<TMainWindowCase> {
protected:
  const TBackend& Backend() const override { return GetParam().backend; }
  virtual bool Desktop() const { return GetParam().desktop; }
  virtual void InstallMore() {}
  // After the windows are closed, before the sessions are swept.
  virtual void WindowsClosed() {}
  virtual void UninstallMore() {}
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    GuiApplication();
    InstallMainWindows();
    ASSERT_TRUE(WriteTestAlias("demo", folder_.Path(), backend_params_, OnSqlite()));
    WriteDataAlias();
    if (HasFatalFailure()) return;
    previous_boxes_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                                 boxes_.push_back(text);
                                                 return answer_;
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
    InstallMore();
    installed_ = true;
    if (Desktop()) {
      window_ = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1280, 1024));
    } else {
      window_ = new TEmbedding(QSize(1280, 1024));
      window_->resize(1000, 800);
      window_->show();
      window_->Timer1Timer();
      FlushEvents();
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
      FlushEvents();
      WindowsClosed();
      IgnoreFailure("a failed test may leave a session", [] { SweepSessions(true); });
      UninstallMore();
      UninstallNotebookWindows();
      SetMainWindowStepsFactory({});
      SetMessageExceptionHandler(std::move(previous_handler_));
      SetModalMessageHandlers(previous_boxes_);
      MainWindowServices() = {};
      UninstallMainWindows();
      TRegistry registry;
      registry.DeleteKey(TypeKey("Local Alias"));
      registry.DeleteKey(std::string(kAliasRegistryKey) + "\\qvdemo_fb");
      SetSessionKeepTime(0);
    }
    DemoDatabaseTest::TearDown();
  }

  // The database "main" the demo's data sets name: a local alias of the test's database with
  // the demo user's stored login, as the demo set-up writes it.
  void WriteDataAlias() {
    ASSERT_TRUE(WriteTestAlias("main", folder_.Path(), backend_params_, OnSqlite()));
    TRegistry alias;
    ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\main", false));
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
    FlushEvents();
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
  int answer_ = mrOk;
  std::vector<std::string> failures_;
  TServerTimeOverride clock_{46000.5};

private:
  TModalMessageHandlers previous_boxes_;
  TMessageExceptionHandler previous_handler_;
  bool installed_ = false;
};

inline std::string MainWindowName(const ::testing::TestParamInfo<TMainWindowCase>& info) {
  return info.param.backend.name + (info.param.desktop ? "Desktop" : "Embedded");
}

}  // namespace qv::testing_support
