/*
 * Checks how the shutdown times reach the code that acts on them, along two routes. With a system
 * component, ReadShutdownWindow parses its stored property rows into the component's start and end
 * times, and PollSession has to cope when there is no such component. Without one, the installed
 * check takes the times from the registry and hands the start to the shutdown warning dialog. That
 * last test depends on the current time, so it computes its times relative to now.
 */
#include "shell/main_window/session_poll.h"

#include <gtest/gtest.h>

#include <cmath>

#include "config/registry_properties.h"
#include "foundation/clock.h"
#include "platform/registry/registry.h"
#include "shell/idle_dialog_session.h"
#include "shell/main_window/system_shutdown.h"
#include "shell/shutdown_warning_dlg.h"
#include "tests/config/config_test_support.h"
#include "tests/shell/main_window/command_doubles.h"

namespace qv {
namespace {

class SessionPollTest : public testing_support::ConfigTest {
protected:
  double Start() { return Session().SystemComponentObject()->ShutdownStartTime(); }
  double End() { return Session().SystemComponentObject()->ShutdownEndTime(); }
};

TEST_F(SessionPollTest, TheShutdownWindowIsReadAndAnUnreadableTimeBecomesZero) {
  AddProperty(1, kShutdownComponentKey, kShutdownStartKey, "after lunch");
  AddProperty(2, kShutdownComponentKey, kShutdownEndKey, "11:00 PM");
  // Another component's rows with the same keys are not the system's.
  AddProperty(3, 900001, kShutdownStartKey, "9:00 PM");
  testing_support::AdoptWorldUser(Session());
  // A non-zero value is planted first, so the 0 expected below can only come from the read:
  // unreadable text replaces an old time instead of leaving it standing.
  Session().SystemComponentObject()->shutdownStartTime_ = 0.5;
  ReadShutdownWindow(Session());
  EXPECT_EQ(Start(), 0);
  EXPECT_NEAR(End(), 23.0 / 24.0, 1e-9);

  // A date is read as a date.
  Exec("update ComponentProperty set property_value = '12/31/2026' where component_property_key = 1");
  ReadShutdownWindow(Session());
  // A time alone is a fraction of a day, such as 0.958 for 11 PM, so a value this large shows that
  // the day number was kept.
  EXPECT_GT(Start(), 46000);
}

// AdoptWorldUser is left out here, so the stored row has no component to go to, and the poll must
// not create one.
TEST_F(SessionPollTest, APollWithoutASystemComponentReadsNothing) {
  AddProperty(1, kShutdownComponentKey, kShutdownStartKey, "10:00 PM");
  struct TNoDialogs : IIdleDialogSession {
    int IdleTimeoutLogin() const override { return 0; }
    int IdleTimeoutShutdown() const override { return 0; }
    int MaxFailedAttempts() const override { return 0; }
    std::string Password() const override { return {}; }
    bool OpenConfigurationAutoStarted() override { return true; }
    IModalMainWindow* MainWindow() const override { return nullptr; }
  } dialogs;
  EXPECT_NO_THROW(PollSession(Session(), dialogs));
  EXPECT_EQ(Session().SystemComponentObject(), nullptr);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A time of day `minutes` from now as "h:mm" text, and its fraction of the day.
std::pair<std::string, double> MinutesFromNow(int minutes) {
  // Counts whole minutes since midnight and does not wrap. At 22:50 with 30 minutes, 1370 + 30 =
  // 1400 gives "23:20" and 0.9722; at 23:45 the sum is 1455, a fraction above 1, which the caller
  // has to reject.
  const long long now = std::llround((ClockNow() - std::floor(ClockNow())) * 1440.0);
  const long long at = now + minutes;
  return {std::to_string(at / 60) + ":" + (at % 60 < 10 ? "0" : "") + std::to_string(at % 60), at / 1440.0};
}

TEST(SystemShutdownCheckTest, ASessionWithoutSystemComponentReadsTheRegistryAndTheLogonRunsTheCheck) {
  testing_support::GuiApplication();
  const auto start = MinutesFromNow(30);
  const auto end = MinutesFromNow(40);
  if (end.second >= 1.0) GTEST_SKIP() << "the window would cross midnight";
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(PropertiesRegistryKey("DaSystem"), true));
  registry.WriteString("ShutdownStartTime", start.first);
  registry.WriteString("ShutdownEndTime", end.first);

  // The session's main window answers the session to the log-off dialog's check.
  testing_support::TCommandWindow window(false);
  struct TDialogs : IIdleDialogSession {
    IModalMainWindow* window = nullptr;
    int IdleTimeoutLogin() const override { return 0; }
    int IdleTimeoutShutdown() const override { return 0; }
    int MaxFailedAttempts() const override { return 0; }
    std::string Password() const override { return {}; }
    bool OpenConfigurationAutoStarted() override { return true; }
    IModalMainWindow* MainWindow() const override { return window; }
  } dialogs;
  dialogs.window = &window;
  TSystemShutdownCheck before = SetSystemShutdownCheck({});
  InstallSystemShutdownCheck();
  TShutdownWarningDlg& warning = GetShutdownWarningDlg();
  // Cleared so that the start expected below must have been written by this check.
  warning.ShutdownStart = 0;
  qv::CheckSystemShutdown(static_cast<IIdleDialogSession&>(dialogs));
  SetSystemShutdownCheck(before);
  // Before the window: the warning dialog has the start, and plans its first notice.
  EXPECT_NEAR(warning.ShutdownStart, start.second, 1e-6);
  EXPECT_TRUE(warning.WarningTimerRunning());
}

}  // namespace
}  // namespace qv
