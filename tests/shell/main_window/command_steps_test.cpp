// The command steps in a real main window: a silent desktop login on the demo database, then the
// first show starts the demo's idle and poll timers and reads the shut-down window once.
#include "shell/main_window/command_steps.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/connection_kinds.h"
#include "database/login/connection_settings.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/login/login_test_support.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

// Takes reports for any session and keeps their texts, so the test can search them later.
class TErrors : public IProgramErrorSink {
public:
  std::vector<std::string> shown;
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { shown.push_back(message); }
};

// The bars' steps of the test: only the window's silent login values.
class TLoginValues : public TNoMainWindowSteps {
public:
  explicit TLoginValues(TEmbedding& window) : window_(window) {}
  // Runs while CreateEmbeddingWindow builds the window, early enough for the login to find its
  // values; with the dialog and the splash screen off, nothing waits for a user.
  void FormCreated() override {
    window_.Database = "demo";
    window_.userName = "MHarlow";
    window_.password = "Brief$Case7";
    window_.SetShowDialog(false);
    window_.SetShowSplash(false);
  }

private:
  TEmbedding& window_;
};

// Swaps process-wide hooks for recording ones around each test: the error sink, the trace, the
// boxes and the steps factory. SetUp keeps the earlier hooks and TearDown puts them back.
class CommandStepsLogin : public testing_support::DemoDatabaseTest {
protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be checked here before anything is installed. The same goes for WriteDemoLocalAlias below.
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    InstallMainWindows();
    WriteDemoLocalAlias();
    if (HasFatalFailure()) return;
    previous_sink_ = SetProgramErrorSink(&errors_);
    previous_trace_ = SetDebugging(&trace_);
    // The first handler, for boxes that ask a question, is left empty; plain messages go to
    // boxes_.
    previous_boxes_ = SetModalMessageHandlers({{}, [this](const std::string& text) { boxes_.push_back(text); }});
    InstallMainWindowCommandSteps([](TEmbedding& window) { return std::make_unique<TLoginValues>(window); });
    // Set last, so TearDown undoes the hooks only after all of them were put in place.
    installed_ = true;
  }
  void TearDown() override {
    if (installed_) {
      // Goes through a copy of the list, as deleting a window can change the list being walked.
      for (TEmbedding* window : std::vector<TEmbedding*>(EmbeddingWindows())) delete window;
      // Objects given to deleteLater are otherwise freed by an event loop, and none runs here;
      // this frees them while the test's hooks are still in place.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      IgnoreFailure("a failed test may leave a session", [] { SweepSessions(true); });
      SetMainWindowStepsFactory({});
      MainWindowServices() = {};
      SetModalMessageHandlers(previous_boxes_);
      SetDebugging(previous_trace_);
      SetProgramErrorSink(previous_sink_);
      UninstallMainWindows();
      TRegistry registry;
      // Takes away the alias that SetUp wrote, so that later tests don't find it.
      registry.DeleteKey(TypeKey("Local Alias"));
      SetSessionKeepTime(0);
      ResetStandaloneStart();
    }
    DemoDatabaseTest::TearDown();
  }

  // Counts exact matches of the whole recorded text, so a call traced with other words isn't
  // included.
  int TraceCount(const std::string& call) const {
    return static_cast<int>(std::count(trace_.calls.begin(), trace_.calls.end(), call));
  }

  testing_support::TRecordingTrace trace_;
  TErrors errors_;
  std::vector<std::string> boxes_;
  TFormatSettingsOverride keep_settings_{FormatSettings()};
  // Noon on the server: outside the demo's shut-down window.
  testing_support::TServerTimeOverride clock_{46000.5};

private:
  IProgramErrorSink* previous_sink_ = nullptr;
  ITraceService* previous_trace_ = nullptr;
  TModalMessageHandlers previous_boxes_;
  bool installed_ = false;
};

TEST_F(CommandStepsLogin, TheFirstShowStartsTheDemoTimersAndPollsTheShutdownWindowOnce) {
  // Null means that the window could not be made; the recorded boxes are printed because they may
  // tell why.
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr) << ::testing::PrintToString(boxes_);
  auto* steps = dynamic_cast<TMainWindowCommandSteps*>(&window->Steps());
  ASSERT_NE(steps, nullptr);
  TSystemComponent* system = window->Configuration()->SystemComponentObject();
  ASSERT_NE(system, nullptr);
  // The login's databases menu checks the database the session logged in to.
  EXPECT_EQ(window->GetCheckedDatabaseName(), "demo");

  // Cleared along with the trace, so the start time and the poll count checked below can come only
  // from the first show and not from the login.
  system->shutdownStartTime_ = 0;
  trace_.calls.clear();
  // Called directly in place of waiting for the timer; the events processed next let the work it
  // posts run.
  window->Timer1Timer();
  QCoreApplication::processEvents();
  TInactivityTimers& timers = steps->Timers();
  ASSERT_NE(timers.ShutdownTimer(), nullptr);
  // Intervals are in milliseconds: 30 minutes until log-off is 1,800,000, 120 until shut-down is
  // 7,200,000, and 5 between polls is 300,000.
  EXPECT_EQ(timers.LogoffTimer()->interval(), 30 * 60000);
  EXPECT_EQ(timers.ShutdownTimer()->interval(), 120 * 60000);
  EXPECT_EQ(timers.PollTimer()->interval(), 5 * 60000);
  EXPECT_TRUE(timers.PollTimer()->isActive());
  EXPECT_EQ(TraceCount("new Polling database for timeout values"), 1) << ::testing::PrintToString(trace_.calls);
  // Times are fractions of a day: 3:00 is 3/24 = 0.125 and 3:01 about 0.1257. The server clock's
  // fraction of 0.5 is well outside, so no shut-down begins during the test.
  EXPECT_NEAR(system->ShutdownStartTime(), 3.0 / 24, 1e-9);
  EXPECT_NEAR(system->ShutdownEndTime(), (3.0 + 1.0 / 60) / 24, 1e-9);

  // A script that sets the poll to 0 stops it: the window was read once and is not read again.
  system->SetPollInterval(0);
  EXPECT_FALSE(timers.PollTimer()->isActive());
  // The trace isn't cleared before this second run, so a count that stays at 1 means no further
  // poll.
  window->Timer1Timer();
  QCoreApplication::processEvents();
  EXPECT_EQ(TraceCount("new Polling database for timeout values"), 1);

  // A notebook command with no notebook open.
  TMessage tools{CommandMessage(cmd::ToolsNotebook), 0, 0, 0};
  window->Dispatch(tools);
  // Counts by part of the text, as other reports may have been recorded and the full message has
  // more words around this one.
  EXPECT_EQ(std::count_if(errors_.shown.begin(), errors_.shown.end(),
                          [](const std::string& s) { return s.find(kNoWindowToPerformAction) != std::string::npos; }),
            1)
      << ::testing::PrintToString(errors_.shown);
  // The streamed front() is evaluated only when the check fails, and then the list has at least
  // one entry.
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(CommandStepsLogin, APostedTextIsShownOnceTheWorkInProgressIsDone) {
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr) << ::testing::PrintToString(boxes_);
  // Drops whatever the login may have shown, so the list holds just the posted text.
  boxes_.clear();
  ISessionWindow& session_window = *window;
  session_window.PostShowText("Checked after the field");
  // Still empty right after the call, which shows that the text waits for the event loop and
  // doesn't interrupt the caller.
  EXPECT_TRUE(boxes_.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes_, std::vector<std::string>{"Checked after the field"});
}

}  // namespace
}  // namespace qv
