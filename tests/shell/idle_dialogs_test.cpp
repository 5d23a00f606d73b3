/*
 * Exercises the logoff prompt, the shutdown countdown and the shutdown warning without waiting for
 * real time: the tests call TimerTick, WarningTimerFired and Schedule themselves. The first two
 * dialogs read their limits and password from a session and act on its main window, both replaced
 * here by doubles whose recorded messages the tests compare. Each countdown lasts fifteen ticks
 * and acts on the sixteenth. The warning dialog needs no session; it works from a current time and
 * a shutdown time set on it.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <string>

#include "foundation/modal_message.h"
#include "shell/app_shutdown_dlg.h"
#include "shell/login_timeout_dlg.h"
#include "shell/shutdown_warning_dlg.h"
#include "tests/shell/main_window_doubles.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

using testing_support::AnswerNextModal;
using testing_support::TModalAnswer;
using testing_support::TTestMainWindow;

// Plain fields stand behind the overrides, so a test changes a setting by assignment. The texts
// depend on these values, so the tests assign them before they build the dialog.
struct TTestIdleSession : IIdleDialogSession {
  int login_minutes = 10;
  int shutdown_minutes = 20;
  int max_failed = 0;
  std::string password = "s3cret";
  bool auto_started = false;
  IModalMainWindow* window = nullptr;

  int IdleTimeoutLogin() const override { return login_minutes; }
  int IdleTimeoutShutdown() const override { return shutdown_minutes; }
  int MaxFailedAttempts() const override { return max_failed; }
  std::string Password() const override { return password; }
  bool OpenConfigurationAutoStarted() override { return auto_started; }
  IModalMainWindow* MainWindow() const override { return window; }
};

constexpr std::uint32_t kMinimizeNotebooks = kMsgPrivateBase + kSessionMinimizeNotebooks;
constexpr std::uint32_t kRestoreNotebooks = kMsgPrivateBase + kSessionRestoreNotebooks;

class IdleDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testing_support::GuiApplication(); }
  void SetUp() override {
    testing_support::GuiApplication();
    // The dialog texts contain the application's display name, so it has to be set before a dialog
    // is built.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvia"));
    list.Windows = {&window};
    window.show();
    session.window = &window;
    // Only checks made for this fixture's session are counted. The hook captures the fixture,
    // which is why the former one is kept here and put back in TearDown.
    before_check = SetSystemShutdownCheck([this](IIdleDialogSession& checked) {
      if (&checked == &session) ++shutdown_checks;
    });
  }
  void TearDown() override { SetSystemShutdownCheck(before_check); }

  // The posted messages the window has received so far.
  std::vector<std::uint32_t> Posted() {
    QCoreApplication::processEvents();
    return window.Posted;
  }

  testing_support::TTestMainWindowList list;
  TTestMainWindow window;
  TTestIdleSession session;
  int shutdown_checks = 0;
  TSystemShutdownCheck before_check;
};

TEST_F(IdleDialogTest, TheTextsNameTheTimeoutInMinutes) {
  // 1 takes the singular, 0 and 10 the plural. The shutdown variant counts with the other limit:
  // login 10 and shutdown 1 give "1 minute". A session that logged itself in is asked for the okay
  // button, not for a password.
  const struct {
    int login, shutdown;
    bool shutdown_variant, auto_started;
    const char* info_period;
    const char* logon_tail;
  } cases[] = {
      {1, 20, false, false, "period of 1 minute unless",
       "1 minute. Please enter your password to continue using Quorvia or press Quit"},
      {10, 20, false, true, "period of 10 minutes unless",
       "10 minutes. Please press the okay button to continue using Quorvia"},
      {10, 1, true, false, "period of 1 minute unless", "1 minute. Please enter your password"},
      {10, 0, true, false, "period of 0 minutes unless", "0 minutes. Please enter"},
  };
  for (const auto& c : cases) {
    session.login_minutes = c.login;
    session.shutdown_minutes = c.shutdown;
    session.auto_started = c.auto_started;
    TLoginTimeoutDlg dialog(session);
    if (c.shutdown_variant) dialog.SetShutdownVariant();
    EXPECT_TRUE(dialog.InfoLabel->text().contains(QLatin1String(c.info_period)))
        << dialog.InfoLabel->text().toStdString();
    EXPECT_TRUE(dialog.LogonLabel->text().contains(QLatin1String(c.logon_tail)))
        << dialog.LogonLabel->text().toStdString();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About to logoff"));
  }
  session.shutdown_minutes = 1;
  EXPECT_TRUE(TAppShutdownDlg(session).InfoLabel->text().contains(QLatin1String("period of 1 minute. You have 15")));
  session.shutdown_minutes = 30;
  EXPECT_TRUE(TAppShutdownDlg(session).InfoLabel->text().contains(QLatin1String("period of 30 minutes. You have 15")));
}

TEST_F(IdleDialogTest, TheLogonPageComesOnTheSixteenthTickAndMinimisesTheNotebooks) {
  TLoginTimeoutDlg dialog(session);
  // The timer really runs, but the loop below processes no events, so no tick of its own gets
  // between the ones made by hand.
  dialog.Timer().start();
  for (int tick = 1; tick <= 15; ++tick) dialog.TimerTick();
  EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.tsAboutToClose);
  // Nothing has reached the main window during the fifteen ticks. The notebooks are minimised only
  // when the page changes.
  EXPECT_TRUE(window.Sent.empty());
  dialog.TimerTick();
  EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.tsLogonPlease);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Please logon..."));
  EXPECT_FALSE(dialog.Timer().isActive());
  EXPECT_EQ(window.Sent, std::vector<std::uint32_t>{kMinimizeNotebooks});
  EXPECT_FALSE(dialog.ePassword->isHidden());
}

TEST_F(IdleDialogTest, WrongPasswordsCountUpAndLockTheDialogAtTheLimit) {
  // 0 stands for a limit of 5: four attempts leave the dialog open and the fifth locks it. A
  // positive number is the limit itself, so 3 locks on the third. With -1 even eight attempts do
  // not lock.
  const struct {
    int max_failed;
    int attempts;
    bool locked;
  } cases[] = {{0, 4, false}, {0, 5, true}, {3, 3, true}, {-1, 8, false}, {1, 1, true}};
  for (const auto& c : cases) {
    session.max_failed = c.max_failed;
    TLoginTimeoutDlg dialog(session);
    dialog.ShowLogonPage();
    for (int i = 0; i < c.attempts; ++i) {
      // Differs from the session's password only in letter case, so each attempt also shows that
      // the comparison is case-sensitive.
      dialog.ePassword->setText(QStringLiteral("S3CRET"));
      dialog.OkayBtnClick();
    }
    const std::string error = dialog.ErrorLabel->text().toStdString();
    const std::string count = "(" + std::to_string(c.attempts) + ")";
    EXPECT_EQ(dialog.Locked(), c.locked) << c.max_failed;
    EXPECT_EQ(dialog.FailedAttempts(), c.attempts);
    if (c.locked) {
      EXPECT_EQ(error,
                "There have been excessive attempts to log on again. Please press quit to terminate Quorvia. " + count);
      EXPECT_TRUE(dialog.OkayBtn->isHidden());
      EXPECT_FALSE(dialog.ePassword->isEnabled());
      EXPECT_FALSE(dialog.lPassword->isEnabled());
      // Even the right password does nothing now.
      dialog.ePassword->setText(QStringLiteral("s3cret"));
      // The button is hidden by now, so the handler is called directly to show that the lock does
      // not rest on the button alone.
      dialog.OkayBtnClick();
      EXPECT_NE(dialog.result(), mrOk);
    } else {
      EXPECT_EQ(error, "The password you have entered was incorrect. " + count);
    }
    // Failed attempts never lead to the check for a system shutdown.
    EXPECT_EQ(shutdown_checks, 0);
  }
}

TEST_F(IdleDialogTest, ALockedDialogCentresQuit) {
  session.max_failed = 1;
  TLoginTimeoutDlg dialog(session);
  dialog.ShowLogonPage();
  dialog.show();
  // With a limit of 1, this single click on an empty field is enough to lock the dialog and hide
  // the okay button.
  dialog.OkayBtnClick();
  QCoreApplication::processEvents();
  // Hiding the button only marks the layouts as out of date. Activating them, the outer one first,
  // computes the positions read below.
  dialog.layout()->activate();
  dialog.tsLogonPlease->layout()->activate();
  const int quit_centre = dialog.QuitBtn->geometry().center().x();
  // Two pixels of tolerance allow for rounding when an odd width is halved.
  EXPECT_NEAR(quit_centre, dialog.tsLogonPlease->rect().center().x(), 2);
}

TEST_F(IdleDialogTest, TheRightPasswordRestoresTheNotebooksAndChecksTheShutdown) {
  TLoginTimeoutDlg dialog(session);
  dialog.ShowLogonPage();
  dialog.show();
  QTest::keyClicks(dialog.ePassword, QStringLiteral("s3cret"));
  // Return in the password field acts as the okay button, so the keyboard alone completes the
  // logon.
  QTest::keyClick(dialog.ePassword, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), mrOk);
  // The order matters: the logon page minimises the notebooks first, and the accepted password
  // restores them.
  EXPECT_EQ(window.Sent, (std::vector<std::uint32_t>{kMinimizeNotebooks, kRestoreNotebooks}));
  EXPECT_EQ(shutdown_checks, 1);
  EXPECT_FALSE(window.Quitting());
}

TEST_F(IdleDialogTest, AnEmptyEntryNeverMatchesAnEmptyPassword) {
  // Both sides are empty here and would compare equal, but an empty entry is refused and counted
  // as a failed attempt.
  session.password.clear();
  TLoginTimeoutDlg dialog(session);
  dialog.ShowLogonPage();
  dialog.OkayBtnClick();
  EXPECT_NE(dialog.result(), mrOk);
  EXPECT_EQ(dialog.FailedAttempts(), 1);
  EXPECT_EQ(shutdown_checks, 0);
}

TEST_F(IdleDialogTest, ASelfLoggedInConfigurationNeedsNoPassword) {
  session.auto_started = true;
  TLoginTimeoutDlg dialog(session);
  EXPECT_TRUE(dialog.NoPasswordNeeded());
  dialog.ShowLogonPage();
  EXPECT_TRUE(dialog.ePassword->isHidden());
  EXPECT_TRUE(dialog.lPassword->isHidden());
  dialog.OkayBtnClick();
  EXPECT_EQ(dialog.result(), mrOk);
  // The list also holds the earlier minimise message, so only its last entry is compared.
  EXPECT_EQ(window.Sent.back(), kRestoreNotebooks);
  // Here the okay button skips the shutdown check that follows a typed password.
  EXPECT_EQ(shutdown_checks, 0);
}

TEST_F(IdleDialogTest, EscIsCancelOnTheInformationPageAndQuitOnTheLogonPage) {
  for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
    // A new dialog for each key, because the result of the first would still be set when the
    // second is pressed.
    TLoginTimeoutDlg dialog(session);
    dialog.show();
    QTest::keyClick(&dialog, static_cast<Qt::Key>(key));
    EXPECT_EQ(dialog.result(), mrCancel);
    EXPECT_FALSE(window.Quitting());
  }
  // Cancelling must not have queued a message to quit either, and running the event queue proves
  // it.
  EXPECT_TRUE(Posted().empty());

  TLoginTimeoutDlg dialog(session);
  dialog.ShowLogonPage();
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(window.Quitting());
  // The same key now quits: the window is marked as quitting and the terminate message is posted,
  // not sent.
  EXPECT_EQ(Posted(), std::vector<std::uint32_t>{kMsgTerminateApplication});
}

TEST_F(IdleDialogTest, ExecuteRunsInsideTheModalState) {
  bool disabled = false;
  // Queued before Execute, which blocks until the dialog closes. The function runs while it is
  // open, the only time the window can be seen disabled.
  AnswerNextModal(TModalAnswer{"CancelBtn", [&](QWidget*) { disabled = !window.isEnabled(); }});
  TLoginTimeoutDlg logoff(session);
  EXPECT_EQ(logoff.Execute(), mrCancel);
  EXPECT_FALSE(logoff.Timer().isActive());
  // The earlier value is combined with the new one, so the flag ends up true only if both dialogs
  // disabled the window.
  AnswerNextModal(TModalAnswer{"CancelBtn", [&](QWidget*) { disabled = disabled && !window.isEnabled(); }});
  TAppShutdownDlg shutdown(session);
  EXPECT_EQ(shutdown.Execute(), mrCancel);
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(window.isEnabled());
  EXPECT_FALSE(window.Quitting());
}

TEST_F(IdleDialogTest, TheShutdownDialogQuitsOnTheSixteenthTick) {
  TAppShutdownDlg dialog(session);
  dialog.Timer().start();
  for (int tick = 1; tick <= 15; ++tick) dialog.TimerTick();
  EXPECT_FALSE(window.Quitting());
  // The timer is still running after the fifteenth tick. The next one stops it and quits, so there
  // is one terminate message.
  EXPECT_TRUE(dialog.Timer().isActive());
  dialog.TimerTick();
  EXPECT_TRUE(window.Quitting());
  EXPECT_FALSE(dialog.Timer().isActive());
  EXPECT_EQ(Posted(), std::vector<std::uint32_t>{kMsgTerminateApplication});
}

TEST_F(IdleDialogTest, WithCancelHiddenOnlyTheCountdownEndsTheShutdownDialog) {
  TAppShutdownDlg dialog(session);
  dialog.HideCancel();
  dialog.SetText("Quorvia is now unavailable and will be back online at 6:00 AM.");
  dialog.show();
  // Escape and closing the window are both tried, since either could get round the hidden button.
  // The dialog has to stay visible after both.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  dialog.close();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.CancelBtn->isHidden());
  EXPECT_EQ(dialog.InfoLabel->text(), QStringLiteral("Quorvia is now unavailable and will be back online at 6:00 AM."));
  dialog.CancelBtnClick();  // what Cancel would do
  EXPECT_FALSE(window.Quitting());
}

// A date-time `seconds` after an arbitrary day's `hour`.
double At(int hour, double seconds = 0) { return 46000 + (hour * 3600.0 + seconds) / 86400.0; }

TEST(ShutdownWarning, TheFirstWarningIsTheLargestThatStillFits) {
  testing_support::GuiApplication();
  // The largest of 15, 5 and 1 minutes that is not longer than the time left is chosen, and the
  // interval is the rest. Seven minutes left give the 5 minute warning after 2 minutes. Exactly
  // fifteen give 15 at once, 14:59 only 5 after 9:59. Under one minute nothing is scheduled. A
  // start at 10:00 seen from 10:05 lies 23:55 ahead, which less 15 minutes is 24 hours less 20
  // minutes.
  const struct {
    double current, start;
    int minutes;  // 0: nothing scheduled
    int interval_ms;
  } cases[] = {
      {At(10), At(12), 15, (2 * 3600 - 15 * 60) * 1000},
      {At(10), At(10, 7 * 60), 5, 2 * 60 * 1000},
      {At(10), At(10, 3 * 60 + 30), 1, (2 * 60 + 30) * 1000},
      {At(10), At(10, 15 * 60), 15, 0},
      {At(10), At(10, 15 * 60 + 30), 15, 30 * 1000},
      {At(10), At(10, 14 * 60 + 59), 5, (9 * 60 + 59) * 1000},
      {At(10), At(10, 59), 0, 0},
      {At(10), At(10), 0, 0},
      // Earlier in the day than now: tomorrow's.
      {At(18), At(6), 15, (12 * 3600 - 15 * 60) * 1000},
      {At(10, 5 * 60), At(10), 15, (24 * 3600 - 20 * 60) * 1000},
  };
  for (const auto& c : cases) {
    TShutdownWarningDlg dialog;
    // Both times are set by hand, so the result does not depend on the clock.
    dialog.CurrentTime = c.current;
    dialog.ShutdownStart = c.start;
    dialog.Schedule();
    EXPECT_EQ(dialog.WarningTimerRunning(), c.minutes != 0) << c.minutes << " " << c.interval_ms;
    // With nothing scheduled, the values below have no expected result.
    if (c.minutes == 0) continue;
    EXPECT_EQ(dialog.Minutes, c.minutes);
    // Times are fractions of a day, and most seconds have no exact value as such, so the interval
    // must be rounded to the whole millisecond to match.
    EXPECT_EQ(dialog.WarningInterval(), c.interval_ms);
  }
}

TEST(ShutdownWarning, WarningsFollowAtFifteenFiveAndOneMinutesAndThenNoMore) {
  testing_support::GuiApplication();
  TShutdownWarningDlg dialog;
  dialog.CurrentTime = At(10);
  dialog.ShutdownStart = At(12);
  dialog.Schedule();
  // The next interval is the gap between two warnings: 15 to 5 minutes is 600000 ms, 5 to 1 is
  // 240000 ms. Nothing follows the last one, so its interval keeps the former value.
  const struct {
    int shown;
    int next_interval;
  } steps[] = {{15, 600000}, {5, 240000}, {1, 240000}};
  for (const auto& step : steps) {
    dialog.WarningTimerFired();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Minutes, step.shown);
    EXPECT_TRUE(dialog.lWarning->text().startsWith(
        QStringLiteral("The system is going down in %1 minutes! Please save your work").arg(step.shown)));
    EXPECT_EQ(dialog.WarningInterval(), step.next_interval);
    // A poll meanwhile changes nothing.
    dialog.CurrentTime = At(11, 58 * 60);
    dialog.Schedule();
    EXPECT_EQ(dialog.Minutes, step.shown);
    // Stops the test if the timer is missing. It exists only while the warning is shown, and is
    // gone again after the sixteenth tick.
    ASSERT_TRUE(dialog.ShowTimer());
    for (int tick = 1; tick <= 15; ++tick) dialog.TimerTick();
    EXPECT_TRUE(dialog.isVisible());
    dialog.TimerTick();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ShowTimer(), nullptr);
  }
  // Hiding moves Minutes on to the next warning, 15 to 5 to 1 and at last to 0, which means that
  // none is left.
  EXPECT_EQ(dialog.Minutes, 0);
  EXPECT_TRUE(dialog.WarningTimerRunning());
  // The bar still stands at 15 from the last showing: it advances by one for each of the fifteen
  // ticks and the sixteenth only hides.
  EXPECT_EQ(dialog.ProgressBar->value(), 15);
}

TEST(ShutdownWarning, TheCloseButtonHidesAndOneWindowServesTheProcess) {
  testing_support::GuiApplication();
  TShutdownWarningDlg& dialog = GetShutdownWarningDlg();
  EXPECT_EQ(&dialog, &GetShutdownWarningDlg());
  // The one window is shared by the whole process and may carry values from earlier use, so the
  // number is set here explicitly.
  dialog.SetMinutes(5);
  dialog.show();
  EXPECT_EQ(dialog.ProgressBar->value(), 0);
  dialog.CloseBtn->click();
  EXPECT_FALSE(dialog.isVisible());
  // Closing by hand moves on to the next warning just as running out does, here from 5 to 1.
  EXPECT_EQ(dialog.Minutes, 1);
}

}  // namespace
}  // namespace qv
