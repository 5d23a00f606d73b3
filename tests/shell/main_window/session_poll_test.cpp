#include "shell/main_window/session_poll.h"

#include <gtest/gtest.h>

#include "shell/idle_dialog_session.h"
#include "shell/main_window/system_shutdown.h"
#include "tests/config/config_test_support.h"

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
  Session().SystemComponentObject()->shutdownStartTime_ = 0.5;
  ReadShutdownWindow(Session());
  EXPECT_EQ(Start(), 0);
  EXPECT_NEAR(End(), 23.0 / 24.0, 1e-9);

  // A date is read as a date.
  Exec("update ComponentProperty set property_value = '12/31/2026' where component_property_key = 1");
  ReadShutdownWindow(Session());
  EXPECT_GT(Start(), 46000);
}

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
