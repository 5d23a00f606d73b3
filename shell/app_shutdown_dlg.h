#pragma once
// TAppShutdownDlg: counts 15 seconds down and then ends the application, unless the user
// presses Cancel (which HideCancel can take away).

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <string>

#include "shell/idle_dialog_session.h"

namespace qv {

class TAppShutdownDlg : public QDialog {
public:
  // The idle-shutdown text with the session's IdleTimeoutShutdown.
  explicit TAppShutdownDlg(IIdleDialogSession& session);

  // Starts the countdown, beeps, and shows the dialog modally inside the modal state of the
  // session's main window; the modal result.
  int Execute();
  // Hides Cancel: the countdown can no longer be stopped.
  void HideCancel();
  // Replaces the whole information text.
  void SetText(const std::string& text);

  // One second of the countdown; on the tick after the bar is full, QuitBtnClick.
  void TimerTick();
  // Ends the application: quitting mark and kMsgTerminateApplication to the main window.
  void QuitBtnClick();
  void CancelBtnClick();

  QTimer& Timer() { return timer_; }

  QLabel* InfoLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* CancelBtn = nullptr;

protected:
  // Enter and Esc press Cancel while it is offered.
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

private:
  IIdleDialogSession& session_;
  QTimer timer_;
};

}  // namespace qv
