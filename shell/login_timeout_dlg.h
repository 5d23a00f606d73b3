#pragma once
// TLoginTimeoutDlg: the log-off dialog of an idle session. It counts 15 seconds down on its
// information page (Cancel keeps the session), then logs the session off: the notebook windows
// are minimised and the log-on page asks for the password again, or lets the user quit the
// application. Too many wrong passwords lock it so that only Quit remains.

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include "shell/idle_dialog_session.h"

namespace qv {

class TLoginTimeoutDlg : public QDialog {
public:
  // Shows the information page with the log-off texts and asks the session whether its
  // configuration database logged itself in (then no password is asked).
  explicit TLoginTimeoutDlg(IIdleDialogSession& session);

  // Switches the texts to the variant that replaces an idle shutdown (before Execute).
  void SetShutdownVariant();
  // Starts the countdown, beeps, and shows the dialog modally inside the modal state of the
  // session's main window; the modal result.
  int Execute();

  // Composes the information and log-on texts; `shutdown_variant` takes the shutdown timeout.
  void UpdateTexts(bool shutdown_variant);
  // One second of the countdown: advances the bar, and shows the log-on page once it is full.
  void TimerTick();
  // Stops the countdown, shows the log-on page (without the password field when none is
  // needed) and minimises the session's notebook windows.
  void ShowLogonPage();

  void CancelBtnClick();
  // Ends the application: quitting mark and kMsgTerminateApplication to the main window.
  void QuitBtnClick();
  // Checks the password: a match (never an empty entry) restores the notebook windows and runs
  // the system shutdown check; a mismatch counts, and locks the dialog at the limit.
  void OkayBtnClick();

  bool NoPasswordNeeded() const { return no_password_needed_; }
  int FailedAttempts() const { return failed_attempts_; }
  bool Locked() const { return locked_; }
  QTimer& Timer() { return timer_; }

  QStackedWidget* PageControl = nullptr;
  QWidget* tsAboutToClose = nullptr;
  QWidget* tsLogonPlease = nullptr;
  QLabel* InfoLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* CancelBtn = nullptr;
  QLabel* LogonLabel = nullptr;
  QLabel* lPassword = nullptr;
  QLineEdit* ePassword = nullptr;
  QPushButton* OkayBtn = nullptr;
  QPushButton* QuitBtn = nullptr;
  QLabel* ErrorLabel = nullptr;

protected:
  // Enter presses the page's default button, Esc its cancel button (Cancel, then Quit).
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

private:
  QPushButton* PageDefaultButton() const;
  QPushButton* PageCancelButton() const;

  IIdleDialogSession& session_;
  bool no_password_needed_ = false;
  int failed_attempts_ = 0;
  bool locked_ = false;
  QTimer timer_;
  QHBoxLayout* logon_buttons_ = nullptr;
};

}  // namespace qv
