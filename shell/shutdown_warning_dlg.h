#pragma once
// TShutdownWarningDlg: the process's one warning that the system-wide shutdown time is near.
// The system shutdown check sets ShutdownStart and CurrentTime and calls Schedule on each poll;
// the first warning comes 15, 5 or 1 minutes before the start (whichever still fits), then the
// smaller ones follow, each shown (not modal) for up to 16 seconds.

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace qv {

class TShutdownWarningDlg : public QDialog {
public:
  TShutdownWarningDlg();

  // The warning the text shows: 15, 5, 1 or 0 minutes.
  int Minutes = 0;
  // Date-times (days since 1899-12-30) the caller sets before Schedule.
  double ShutdownStart = 0;
  double CurrentTime = 0;

  // Plans the first warning from ShutdownStart and CurrentTime (a start earlier in the day
  // than now is taken on the next day). Nothing while a warning is planned, and nothing with
  // less than a minute left.
  void Schedule();
  // Sets Minutes and the warning text.
  void SetMinutes(int minutes);
  // The warning timer fired: plans the next, smaller warning (none after the 1-minute one) and
  // shows the window.
  void WarningTimerFired();
  // One second of a shown warning; hides the window on the tick after the bar is full.
  void TimerTick();
  void CloseBtnClick();

  // Whether a warning is planned (stays true after the last one: no further warning comes).
  bool WarningTimerRunning() const { return warning_running_; }
  // The warning timer's interval in milliseconds; 0 before the first schedule.
  int WarningInterval() const { return warning_timer_ ? warning_timer_->interval() : 0; }
  // The one-second timer of the shown warning; null while hidden.
  QTimer* ShowTimer() const { return show_timer_.get(); }

  QLabel* lWarning = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* CloseBtn = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  std::unique_ptr<QTimer> warning_timer_;
  bool warning_running_ = false;
  std::unique_ptr<QTimer> show_timer_;
};

// The process's warning window, created on first use without owner and freed when the
// application object goes.
TShutdownWarningDlg& GetShutdownWarningDlg();

}  // namespace qv
