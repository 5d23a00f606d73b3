#include "shell/main_window/inactivity_timers.h"

#include <QCoreApplication>
#include <climits>

#include "shell/app_shutdown_dlg.h"
#include "shell/login_timeout_dlg.h"

namespace qv {

TInactivityTimers::TInactivityTimers(IInactivityTimersHost& host) : host_(host) {}

TInactivityTimers::~TInactivityTimers() = default;

void TInactivityTimers::Arm(QTimer& timer, int minutes) {
  timer.stop();
  if (minutes <= 0) return;
  const long long ms = static_cast<long long>(minutes) * minute_ms_;
  timer.setInterval(static_cast<int>(ms > INT_MAX ? INT_MAX : ms));
  timer.start();
}

void TInactivityTimers::CreateInactivityTimers() {
  if (host_.Destroying()) return;
  struct TSlot {
    std::unique_ptr<QTimer>& timer;
    int minutes;
    std::function<void()> handler;
  };
  TSlot entries[] = {
      {shutdown_, host_.IdleTimeoutShutdown(), [this] { IdleShutdownExpired(); }},
      {logoff_, host_.IdleTimeoutLogin(), [this] { IdleLogoffExpired(false); }},
      {poll_, host_.PollInterval(), [this] { host_.PostSessionPoll(); }},
  };
  for (TSlot& slot : entries) {
    try {
      if (!slot.timer) {
        slot.timer = std::make_unique<QTimer>();
        QObject::connect(slot.timer.get(), &QTimer::timeout, slot.timer.get(), slot.handler);
      }
      Arm(*slot.timer, slot.minutes);
    } catch (...) {
      // The window works on without this timer.
      slot.timer.reset();
    }
  }
}

void TInactivityTimers::StartInactivityTimers() {
  if (!host_.HasSystemComponent() || host_.Destroying()) return;
  if (shutdown_) Arm(*shutdown_, host_.IdleTimeoutShutdown());
  if (logoff_) Arm(*logoff_, host_.IdleTimeoutLogin());
  if (poll_) Arm(*poll_, host_.PollInterval());
}

void TInactivityTimers::StopInactivityTimers() {
  for (QTimer* timer : {shutdown_.get(), logoff_.get(), poll_.get()})
    if (timer) timer->stop();
}

void TInactivityTimers::RestartIdleTimers() {
  // A running timer started again counts its whole interval anew; a stopped one (length 0,
  // or its dialog open) stays stopped.
  if (shutdown_ && shutdown_->isActive()) shutdown_->start();
  if (logoff_ && logoff_->isActive()) logoff_->start();
}

void TInactivityTimers::IdleShutdownExpired() {
  if (TLoginTimeoutDlg* dialog = logoff_dialog_.data()) {
    logoff_dialog_.clear();
    dialog->hide();
    dialog->done(QDialog::Rejected);
  }
  if (shutdown_) shutdown_->stop();
  if (host_.AnyNotebookDirty()) {
    IdleLogoffExpired(true);
  } else if (run_shutdown_) {
    run_shutdown_(host_.DialogSession());
  } else {
    TAppShutdownDlg dialog(host_.DialogSession());
    dialog.Execute();
  }
  if (shutdown_ && !QCoreApplication::closingDown()) Arm(*shutdown_, host_.IdleTimeoutShutdown());
}

void TInactivityTimers::IdleLogoffExpired(bool shutdown_variant) {
  if (logoff_) logoff_->stop();
  host_.DisconnectDefaultSession();
  {
    TLoginTimeoutDlg dialog(host_.DialogSession());
    logoff_dialog_ = &dialog;
    if (shutdown_variant) dialog.SetShutdownVariant();
    if (run_logoff_)
      run_logoff_(dialog);
    else
      dialog.Execute();
    logoff_dialog_.clear();
  }
  if (logoff_ && !QCoreApplication::closingDown()) Arm(*logoff_, host_.IdleTimeoutLogin());
}

}  // namespace qv
