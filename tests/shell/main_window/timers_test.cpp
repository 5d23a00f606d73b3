/*
 * Covers three parts that end an idle or unwanted session: the inactivity timers, the input filter
 * that restarts them, and the daily shutdown window. The timer tests set lengths on a fake host,
 * let TInactivityTimers read them on create or start, and replace the dialogs with runners that
 * record what would have opened. Some let real time pass by running the event loop, with a minute
 * shortened to milliseconds; others call the expiry methods directly. The shutdown window tests
 * need no event loop, because clock, warning and termination are passed in as callbacks.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include "shell/idle_dialog_session.h"
#include "shell/login_timeout_dlg.h"
#include "shell/main_window/inactivity_timers.h"
#include "shell/main_window/input_filter.h"
#include "shell/main_window/system_shutdown.h"
#include "tests/shell/main_window/command_doubles.h"

namespace qv {
namespace {

using testing_support::TCommandWindow;
using testing_support::TFakeFormSource;
using testing_support::TFakeNotebook;
using testing_support::TRecordedBoxes;

// Length of a "minute" in these tests: a timeout of 15 becomes 15 * 40 = 600 ms.
constexpr int kMinuteMs = 40;

// The two timeouts differ so that the text of a log-off dialog shows which of them it was built
// from.
struct TTestIdleSession : IIdleDialogSession {
  int IdleTimeoutLogin() const override { return 10; }
  int IdleTimeoutShutdown() const override { return 20; }
  int MaxFailedAttempts() const override { return 0; }
  std::string Password() const override { return "pw"; }
  bool OpenConfigurationAutoStarted() override { return true; }
  IModalMainWindow* MainWindow() const override { return nullptr; }
};

class TTimersHost : public IInactivityTimersHost {
public:
  // Lengths in minutes, where 0 means off. A changed length takes effect at the next create or
  // start call, not on a timer already running.
  int shutdown = 0, logoff = 0, poll = 0;
  bool dirty = false;
  int polls = 0, disconnects = 0;
  TTestIdleSession session;

  bool HasSystemComponent() const override { return true; }
  int IdleTimeoutShutdown() const override { return shutdown; }
  int IdleTimeoutLogin() const override { return logoff; }
  int PollInterval() const override { return poll; }
  bool Destroying() const override { return false; }
  bool AnyNotebookDirty() const override { return dirty; }
  void DisconnectDefaultSession() override { ++disconnects; }
  IIdleDialogSession& DialogSession() override { return session; }
  void PostSessionPoll() override { ++polls; }
};

class TimersTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    // Has to precede CreateInactivityTimers, which the tests call later, so that the intervals are
    // computed with the short minute.
    timers.SetMinuteMs(kMinuteMs);
    timers.SetDialogRunners([this](IIdleDialogSession&) { dialogs.push_back("shutdown"); },
                            [this](TLoginTimeoutDlg& dialog) {
                              dialogs.push_back("logoff " + dialog.InfoLabel->text().toStdString());
                              // The timer of an open dialog is stopped.
                              logoff_running_in_dialog = timers.LogoffTimer()->isActive();
                              open_dialog_seen = timers.OpenLogoffDialog() == &dialog;
                            });
  }
  // Runs the event loop for `ms` milliseconds.
  static void Wait(int ms) {
    // Qt timers fire only while events are processed, so a plain sleep would let the time pass
    // without any expiry being delivered.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Runs the event loop until `done` holds, at most `ms` milliseconds; whether it held.
  static bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so a condition met by the last batch of events still counts
    // even if the time has run out.
    return done();
  }

  TTimersHost host;
  // Declared after host because members are built in order and destroyed in reverse: the host
  // exists before the timers and outlives them.
  TInactivityTimers timers{host};
  std::vector<std::string> dialogs;
  // Starts as true, so the test that expects false also proves that the log-off runner was called.
  bool logoff_running_in_dialog = true;
  bool open_dialog_seen = false;
};

TEST_F(TimersTest, LengthsInMinutesAndZeroNeverFires) {
  host.shutdown = 15;
  host.logoff = 0;
  host.poll = 2;
  timers.CreateInactivityTimers();
  ASSERT_NE(timers.ShutdownTimer(), nullptr);
  EXPECT_TRUE(timers.ShutdownTimer()->isActive());
  EXPECT_EQ(timers.ShutdownTimer()->interval(), 15 * kMinuteMs);
  EXPECT_FALSE(timers.LogoffTimer()->isActive());
  EXPECT_EQ(timers.PollTimer()->interval(), 2 * kMinuteMs);

  // New lengths restart what exists; a poll of 0 stops the poll.
  host.logoff = 3;
  host.poll = 0;
  timers.StartInactivityTimers();
  EXPECT_TRUE(timers.LogoffTimer()->isActive());
  EXPECT_EQ(timers.LogoffTimer()->interval(), 3 * kMinuteMs);
  EXPECT_FALSE(timers.PollTimer()->isActive());
}

TEST_F(TimersTest, ThePollTimerPostsThePollAndAZeroIntervalNeverDoes) {
  host.poll = 1;
  timers.CreateInactivityTimers();
  // Two polls, not one, show that the timer repeats. The limit is far above the 80 ms needed, to
  // allow for a slow machine.
  EXPECT_TRUE(WaitFor([&] { return host.polls >= 2; }, 5000));
  host.poll = 0;
  timers.StartInactivityTimers();
  // Counted after the poll was stopped; the wait that follows would have covered three intervals
  // of 40 ms.
  const int before = host.polls;
  Wait(kMinuteMs * 3);
  EXPECT_EQ(host.polls, before);
}

TEST_F(TimersTest, InputRestartsTheIdleCountdownsButNotThePoll) {
  host.shutdown = 50;
  host.poll = 50;
  timers.CreateInactivityTimers();
  // Of 50 minutes (2000 ms), 400 ms pass here, leaving at most 1600. The limit of 45 minutes (1800
  // ms) then separates a restarted countdown, back near 2000, from one that kept running.
  Wait(kMinuteMs * 10);
  timers.RestartIdleTimers();
  EXPECT_GT(timers.ShutdownTimer()->remainingTime(), kMinuteMs * 45);
  EXPECT_LT(timers.PollTimer()->remainingTime(), kMinuteMs * 45);
}

TEST_F(TimersTest, AnIdleShutdownWithUnsavedChangesLogsOffInsteadAndTheTimersStartAgain) {
  host.shutdown = 20;
  host.logoff = 10;
  timers.CreateInactivityTimers();

  host.dirty = true;
  // Calls the expiry directly instead of waiting. Unsaved changes are looked up at this moment,
  // which is why flipping host.dirty below is enough to get the real shutdown dialog.
  timers.IdleShutdownExpired();
  ASSERT_EQ(dialogs.size(), 1u);
  // The shutdown variant names the shutdown timeout, 20 minutes.
  EXPECT_NE(dialogs[0].find("logoff"), std::string::npos);
  EXPECT_NE(dialogs[0].find("20 minutes"), std::string::npos) << dialogs[0];
  EXPECT_FALSE(logoff_running_in_dialog);
  EXPECT_TRUE(open_dialog_seen);
  // The open dialog is known only while its runner is active; once that returns, the pointer must
  // be null again.
  EXPECT_EQ(timers.OpenLogoffDialog(), nullptr);
  EXPECT_EQ(host.disconnects, 1);
  EXPECT_TRUE(timers.ShutdownTimer()->isActive());
  EXPECT_TRUE(timers.LogoffTimer()->isActive());

  host.dirty = false;
  dialogs.clear();
  timers.IdleShutdownExpired();
  EXPECT_EQ(dialogs, std::vector<std::string>{"shutdown"});

  // The log-off timer's own dialog names the log-off timeout.
  dialogs.clear();
  timers.IdleLogoffExpired();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].find("10 minutes"), std::string::npos) << dialogs[0];
}

TEST_F(TimersTest, AKeyInTheWindowRestartsTheIdleTimers) {
  TRecordedBoxes boxes;
  TCommandWindow window;
  window.show();
  auto* edit = new QLineEdit(&window);
  window.setCentralWidget(edit);
  edit->setFocus();
  QApplication::setActiveWindow(&window);

  struct TInputHost : IInputWindowHost {
    TCommandWindow& w;
    explicit TInputHost(TCommandWindow& window) : w(window) {}
    TQvConfiguration* Session() const override { return &w.Configuration; }
    QWidget* Widget() override { return &w; }
    bool Destroying() const override { return false; }
    bool HasScriptEnvironment() const override { return true; }
    // Returning false leaves the key unhandled, so it goes on to the editor; the text expected at
    // the end depends on that.
    bool RunKeyPressCode(int, int, int) override { return false; }
  } input_host(window);
  InstallMainWindowInputFilter();
  TMainWindowInput input(input_host, *window.Commands, &timers);

  host.shutdown = 50;
  host.logoff = 50;
  timers.CreateInactivityTimers();
  Wait(kMinuteMs * 10);
  // The key goes to a child widget, not to the window itself, and must still restart both idle
  // countdowns without being swallowed.
  QTest::keyClick(edit, Qt::Key_A);
  EXPECT_GT(timers.ShutdownTimer()->remainingTime(), kMinuteMs * 45);
  EXPECT_GT(timers.LogoffTimer()->remainingTime(), kMinuteMs * 45);
  EXPECT_EQ(edit->text(), "a");
}

// --- The system shut-down window

double At(int hour, int minute) { return (hour * 60 + minute) / 1440.0; }

TEST(SystemShutdownTest, TheWindowWarnsBeforeItAndEndsTheFirstSessionInsideIt) {
  TSystemShutdownWindow window;
  double now = 0;
  std::vector<std::string> terminated;
  std::vector<std::pair<double, double>> warned;
  TSystemShutdownWindow::TServices services;
  services.title = "Quorvia";
  // Whole days are added to the time of day. The warning below still expects 21:50 alone, so the
  // check has to drop the date part.
  services.now = [&] { return 46000 + now; };
  services.terminate = [&](const std::string& text) { terminated.push_back(text); };
  services.warn = [&](double start, double current) { warned.emplace_back(start, current); };

  now = At(21, 50);
  EXPECT_TRUE(window.Check(At(22, 0), At(23, 0), services));
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NEAR(warned[0].first, At(22, 0), 1e-9);
  EXPECT_NEAR(warned[0].second, At(21, 50), 1e-9);
  EXPECT_TRUE(terminated.empty());

  now = At(22, 30);
  // Check returns false when it ends the session and true when the session may go on.
  EXPECT_FALSE(window.Check(At(22, 0), At(23, 0), services));
  EXPECT_EQ(terminated, std::vector<std::string>{"Quorvia is now unavailable and will be back online at 11:00 PM."});

  // Another session's check once termination has begun only feeds the warning.
  now = At(22, 31);
  warned.clear();
  // The same window object remembers that termination has begun, so although 22:31 is inside the
  // window, this call returns true and terminates nothing.
  EXPECT_TRUE(window.Check(At(22, 0), At(23, 0), services));
  EXPECT_EQ(terminated.size(), 1u);
  EXPECT_EQ(warned.size(), 1u);
}

TEST(SystemShutdownTest, AWindowNotSetReversedOrAcrossMidnightIsNeverEntered) {
  // In order: two times inside a window that would cross midnight, a start not set, an end not
  // set, and a window of zero length. A start must be set and lie before its end, or neither
  // callback runs.
  const struct {
    double start, end, now;
  } cases[] = {
      {At(23, 0), At(1, 0), At(23, 30)}, {At(23, 0), At(1, 0), At(0, 30)},  {0, At(23, 0), At(22, 30)},
      {At(22, 0), 0, At(22, 30)},        {At(22, 0), At(22, 0), At(22, 0)},
  };
  for (const auto& c : cases) {
    TSystemShutdownWindow window;
    int calls = 0;
    TSystemShutdownWindow::TServices services;
    services.now = [&] { return c.now; };
    services.terminate = [&](const std::string&) { ++calls; };
    services.warn = [&](double, double) { ++calls; };
    EXPECT_TRUE(window.Check(c.start, c.end, services));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(window.TerminationBegun());
  }
}

TEST(SystemShutdownTest, StoredTimesAreReadAsADateThenATime) {
  EXPECT_NEAR(ParseShutdownTime("10:00 PM"), At(22, 0), 1e-9);
  EXPECT_NEAR(ParseShutdownTime("22:15"), At(22, 15), 1e-9);
  EXPECT_GT(ParseShutdownTime("12/27/2026"), 46000);
  // Unreadable and empty text both give 0, the value that counts as not set, so such a time leaves
  // the window switched off.
  EXPECT_EQ(ParseShutdownTime("tonight"), 0);
  EXPECT_EQ(ParseShutdownTime(""), 0);
  // The hour after midnight is written as 12 AM and noon as 12 PM; in the last case the whole days
  // are ignored.
  EXPECT_EQ(ShutdownTimeText(At(0, 5)), "12:05 AM");
  EXPECT_EQ(ShutdownTimeText(At(12, 0)), "12:00 PM");
  EXPECT_EQ(ShutdownTimeText(46000 + At(23, 0)), "11:00 PM");
}

}  // namespace
}  // namespace qv
