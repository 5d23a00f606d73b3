// The bars over a real main window: the fixed menus in its form, serial identities for the
// windows of its window list, their side-bar items, and the activation of a minimised one; the
// saved-report lists of a window logged in on the demo database.

#include "shell/main_window/main_window_bars.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "config/session_list.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/connection_kinds.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "shell/bars/bar_manager.h"
#include "shell/bars/saved_reports.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "tests/database/login/login_test_support.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

TEST(MainWindowBars, WindowsOfTheWindowListGetSerialIdentitiesAndSideBarItems) {
  testing_support::GuiApplication();
  auto window = std::make_unique<TEmbedding>(QSize(1280, 1024));
  auto owned = std::make_unique<TMainWindowBars>(*window);
  TMainWindowBars& bars = *owned;
  TMessage message;
  message.msg = 0x49E0;
  EXPECT_FALSE(bars.HandleMessage(message)) << "nothing before the form is made";
  bars.FormCreated();
  ASSERT_NE(bars.Bars(), nullptr);
  ASSERT_FALSE(window->menuBar()->actions().isEmpty());
  EXPECT_EQ(window->menuBar()->actions().front()->text(), "&File");

  auto* first = new QWidget;
  first->setWindowTitle("Matter 1");
  QMdiSubWindow* first_sub = window->MdiArea->addSubWindow(first);
  auto* second = new QWidget;
  second->setWindowTitle("Matter 2");
  window->MdiArea->addSubWindow(second);
  window->AddWindow(first);
  window->AddWindow(second);
  bars.AddNotebookItem(first);
  bars.AddNotebookItem(second);
  EXPECT_EQ(bars.IdentityOf(first), 1);
  EXPECT_EQ(bars.IdentityOf(second), 2);
  EXPECT_EQ(bars.IdentityOf(first), 1) << "stable";
  QListWidget* active = bars.Bars()->SideBar().Group(TSideBar::kActiveNotebooks);
  ASSERT_EQ(active->count(), 2);
  EXPECT_EQ(TSideBar::CustomData(active->item(0)), "1");
  EXPECT_EQ(TSideBar::Caption(active->item(1)), "Matter 2");
  const std::vector<TNotebookWindowInfo> windows = bars.NotebookWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[1].Identity, 2);
  EXPECT_EQ(windows[1].Caption, "Matter 2");

  // A click on the item of a minimised window brings it back.
  first_sub->showMinimized();
  bars.Bars()->SideBarItemClick(active->item(0));
  EXPECT_FALSE(first_sub->isMinimized());

  bars.RemoveNotebookItem(second);
  window->RemoveWindow(second);
  ASSERT_EQ(active->count(), 1);
  delete second->parentWidget();
  EXPECT_EQ(bars.FormOf(2), nullptr);
  auto* third = new QWidget;
  window->MdiArea->addSubWindow(third);
  EXPECT_EQ(bars.IdentityOf(third), 3) << "numbers are never reused";
  window->RemoveWindow(first);
  // The window's steps hold the bars: they go before the window's form.
  owned.reset();
  window.reset();
}

// The bars of a window that logs in silently as MHarlow through the alias "demo" (its login
// values are set once its form is made).
class TLoginBars : public TMainWindowBars {
public:
  explicit TLoginBars(TEmbedding& window) : TMainWindowBars(window), window_(window) {}
  void FormCreated() override {
    TEmbedding& window = window_;
    window.Database = "demo";
    window.userName = "MHarlow";
    window.password = "Brief$Case7";
    window.SetShowDialog(false);
    window.SetShowSplash(false);
    TMainWindowBars::FormCreated();
  }

private:
  TEmbedding& window_;
};

// A desktop window logged in silently as MHarlow on the demo configuration through the local
// alias "demo", with the bars as its steps; boxes and message failures are recorded.
class MainWindowSavedReports : public testing_support::DemoDatabaseTest {
protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    InstallMainWindows();
    WriteDemoLocalAlias();
    if (HasFatalFailure()) return;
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
    previous_sink_ = SetProgramErrorSink(&errors_);
    previous_factory_ = SetMainWindowStepsFactory(
        [](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> { return std::make_unique<TLoginBars>(window); });
    installed_ = true;
  }
  void TearDown() override {
    if (installed_) {
      for (TEmbedding* window : std::vector<TEmbedding*>(EmbeddingWindows())) delete window;
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      IgnoreFailure("a failed test may leave a session", [] { SweepSessions(true); });
      SetMainWindowStepsFactory(std::move(previous_factory_));
      SetMessageExceptionHandler(std::move(previous_handler_));
      SetModalMessageHandlers(previous_boxes_);
      SetProgramErrorSink(previous_sink_);
      MainWindowServices() = {};
      UninstallMainWindows();
      TRegistry registry;
      registry.DeleteKey(TypeKey("Local Alias"));
      registry.DeleteKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options");
      SetSessionKeepTime(0);
      ResetStandaloneStart();
    }
    DemoDatabaseTest::TearDown();
  }

  // The captions a list sub-menu shows after it opens.
  static std::vector<std::string> Open(TBarSubMenu& list) {
    emit list.Menu()->aboutToShow();
    std::vector<std::string> shown;
    for (const QAction* action : list.Menu()->actions()) shown.push_back(action->text().toStdString());
    return shown;
  }

  std::vector<std::string> boxes_;
  std::vector<std::string> failures_;
  // Every text the session's error report shows.
  class TErrors : public IProgramErrorSink {
  public:
    std::vector<std::string> shown;
    bool AcceptsReport(TQvConfiguration*) override { return true; }
    void Display(const std::string& message) override { shown.push_back(message); }
  };
  TErrors errors_;
  // The demo user's password is young on this day.
  testing_support::TServerTimeOverride clock_{46000.5};

private:
  TModalMessageHandlers previous_boxes_;
  TMessageExceptionHandler previous_handler_;
  TMainWindowStepsFactory previous_factory_;
  IProgramErrorSink* previous_sink_ = nullptr;
  bool installed_ = false;
};

TEST_F(MainWindowSavedReports, TheReportsMenuListsFillWhenOpenedAfterLogin) {
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(errors_.shown);
  auto& bars = dynamic_cast<TMainWindowBars&>(window->Steps());
  ASSERT_TRUE(bars.Bars() && bars.SavedReports());
  TBarManager& manager = bars.Bars()->BarManager();
  const auto list = [&](const char* name) { return dynamic_cast<TBarSubMenu*>(manager.FindItem(name)); };
  ASSERT_TRUE(list("ReportsPublicReportsMenu") && list("ReportsUserReportsMenu"));
  EXPECT_TRUE(boxes_.empty()) << "reporting counts as available at the first show: " << boxes_.front();

  EXPECT_EQ(Open(*list("ReportsPublicReportsMenu")),
            (std::vector<std::string>{"Matter Count", "Matter Summary", "Open Matters by Number"}));
  EXPECT_EQ(Open(*list("ReportsUserReportsMenu")), (std::vector<std::string>{"Litigation Calendar", "My Matters"}));
  EXPECT_TRUE(list("ReportsPublicReportsMenu")->ItemLinks().empty()) << "one list holds entries at a time";

  // A report that needs the report engine is refused with a clear error, handed to the window.
  TBarItem* my_matters = manager.FindItem("ReportsSavedReport5");
  ASSERT_NE(my_matters, nullptr);
  my_matters->Click();
  EXPECT_EQ(failures_, std::vector<std::string>{kReportingNotAvailable});
}

}  // namespace
}  // namespace qv
