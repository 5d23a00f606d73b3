/*
 * Builds a complete main window on the demo database for each test and dismantles it afterwards.
 * SetUp installs the process-wide factories and handlers first and creates the window last,
 * because creating it runs the login through the bars class registered here. Message boxes are
 * answered by a recorder, so no dialog waits for a person, and tests read the recorded texts
 * instead. TearDown removes the windows before the services they rely on.
 */
#pragma once
// A desktop main window logged in on the demo configuration as MHarlow, with the program's
// notebook windows, field editors, drop objects and the window's drop target installed;
// message boxes and message failures are recorded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "automation/drop_object.h"
#include "config/session_list.h"
#include "controls/field_editors.h"
#include "database/login/connection_settings.h"
#include "database/login/stored_credentials.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry.h"
#include "shell/desktop/main_drop_target.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_services.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/login/login_test_support.h"
#include "tests/support/gui_application.h"

namespace qv::testing_support {

// Qt's processEvents does not by itself carry out deleteLater at every loop level, so deferred
// deletions are sent explicitly. Handling one event can post others, hence three rounds; this is a
// fixed number, not a wait until the queue is idle.
inline void FlushDesktop() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class TDesktopLoginBars : public TMainWindowBars {
public:
  explicit TDesktopLoginBars(TEmbedding& window) : TMainWindowBars(window), window_(window) {}
  // The login values and the two switches are set before the base step, so whatever that step
  // starts finds them in place.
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

class DesktopFixture : public DemoDatabaseTest {
protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    // A skip or a fatal failure in the base only returns from the base's own SetUp, so it has to
    // be asked for here.
    if (IsSkipped() || HasFatalFailure()) return;
    GuiApplication();
    InstallMainWindows();
    WriteDemoLocalAlias();
    if (HasFatalFailure()) return;
    WriteDataAlias();
    // Both handlers capture this fixture and must be replaced before it is destroyed. A box that
    // expects an answer gets OK.
    previous_boxes_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                                 boxes_.push_back(text);
                                                 return static_cast<int>(mrOk);
                                               },
                                               [this](const std::string& text) { boxes_.push_back(text); }});
    previous_handler_ = SetMessageExceptionHandler([this](IMessageTarget*, const std::exception_ptr& error) {
      // An exception_ptr gives up its text only when it is thrown again and caught.
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        failures_.push_back(e.what());
      }
    });
    InstallMainWindowCommandSteps([](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> {
      return std::make_unique<TDesktopLoginBars>(window);
    });
    InstallNotebookWindows();
    InstallFieldEditors();
    InstallDropObjects();
    InstallMainDropTargets();
    // Set before the window is created, so that a failed assertion further down still gets the
    // full clean-up.
    installed_ = true;
    window_ = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1280, 1024));
    ASSERT_NE(window_, nullptr) << ::testing::PrintToString(boxes_);
    ASSERT_TRUE(window_->Configuration()) << ::testing::PrintToString(boxes_);
    window_->activateWindow();
    // Focus and keyboard tests need an active window, and activation arrives through the event
    // loop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  void TearDown() override {
    if (installed_) {
      // Loops over a copy, since a deleted window may drop out of the list while the loop runs.
      // Notebooks go before the main windows.
      for (TWorksheet* window : std::vector<TWorksheet*>(OpenNotebooks())) delete window;
      for (TEmbedding* window : std::vector<TEmbedding*>(EmbeddingWindows())) delete window;
      FlushDesktop();
      // Sessions are swept only after the windows and their deferred deletions are gone.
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

  // The database "main" of the demo's data sets: a local alias of the test's database.
  void WriteDataAlias() {
    // The alias takes two entries that must agree on the name: a value in the list key and a
    // subkey holding the settings.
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

  // Not an owning pointer: TearDown deletes the windows that EmbeddingWindows lists.
  TEmbedding* window_ = nullptr;
  std::vector<std::string> boxes_;
  std::vector<std::string> failures_;
  // Constructed before SetUp and destroyed after TearDown, so the override covers the login and
  // the clean-up too.
  TServerTimeOverride clock_{46000.5};

private:
  TModalMessageHandlers previous_boxes_;
  TMessageExceptionHandler previous_handler_;
  bool installed_ = false;
};

}  // namespace qv::testing_support
