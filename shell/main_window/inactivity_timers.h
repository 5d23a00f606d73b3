#pragma once
// The three minute timers of a main window: idle shutdown, idle log-off and the session poll.
// Their lengths are the system component's IdleTimeoutShutdown, IdleTimeoutLogin and
// PollInterval in minutes (0: the timer never fires). Input restarts the two idle timers; the
// poll is not restarted by input. An expired idle timer is stopped while its dialog runs and
// started again afterwards.

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "shell/login_timeout_dlg.h"

namespace qv {

class IIdleDialogSession;

// What the timers need of their window.
class IInactivityTimersHost {
public:
  virtual ~IInactivityTimersHost() = default;
  // Whether the session has a system component (without one the timers are not restarted).
  virtual bool HasSystemComponent() const = 0;
  // The three lengths in minutes.
  virtual int IdleTimeoutShutdown() const = 0;
  virtual int IdleTimeoutLogin() const = 0;
  virtual int PollInterval() const = 0;
  virtual bool Destroying() const = 0;
  // Whether any notebook window of the process has unsaved changes.
  virtual bool AnyNotebookDirty() const = 0;
  // Disconnects every database of the framework's default database session.
  virtual void DisconnectDefaultSession() = 0;
  // The session as the shutdown and log-off dialogs see it.
  virtual IIdleDialogSession& DialogSession() = 0;
  // Posts the session poll ($441D) to the window.
  virtual void PostSessionPoll() = 0;
};

class TInactivityTimers {
public:
  explicit TInactivityTimers(IInactivityTimersHost& host);
  ~TInactivityTimers();
  TInactivityTimers(const TInactivityTimers&) = delete;
  TInactivityTimers& operator=(const TInactivityTimers&) = delete;

  // Milliseconds in a minute (60000); tests shorten it. Applies to the next (re)start.
  void SetMinuteMs(int ms) { minute_ms_ = ms; }

  // Once from the first show: makes the three timers and starts them (a timer that cannot be
  // set up is dropped). The window polls the session once right after.
  void CreateInactivityTimers();
  // The lengths changed: every existing timer restarts with its current length.
  void StartInactivityTimers();
  // Stops every timer (the window lets its session go).
  void StopInactivityTimers();
  // Input: the two idle countdowns start again.
  void RestartIdleTimers();

  void IdleShutdownExpired();
  // `shutdown_variant`: the log-off dialog replaces an idle shutdown (its texts name the
  // shutdown timeout).
  void IdleLogoffExpired(bool shutdown_variant = false);

  // The dialogs the timers open, replaceable for tests: each runs its dialog modally.
  using TShutdownDialog = std::function<void(IIdleDialogSession&)>;
  using TLogoffDialog = std::function<void(TLoginTimeoutDlg&)>;
  void SetDialogRunners(TShutdownDialog shutdown, TLogoffDialog logoff) {
    run_shutdown_ = std::move(shutdown);
    run_logoff_ = std::move(logoff);
  }

  QTimer* ShutdownTimer() const { return shutdown_.get(); }
  QTimer* LogoffTimer() const { return logoff_.get(); }
  QTimer* PollTimer() const { return poll_.get(); }
  // The log-off dialog that is open; null for none.
  TLoginTimeoutDlg* OpenLogoffDialog() const { return logoff_dialog_.data(); }

private:
  // Sets the timer's interval from `minutes` and starts it; 0 minutes leave it stopped.
  void Arm(QTimer& timer, int minutes);

  IInactivityTimersHost& host_;
  int minute_ms_ = 60000;
  std::unique_ptr<QTimer> shutdown_;
  std::unique_ptr<QTimer> logoff_;
  std::unique_ptr<QTimer> poll_;
  QPointer<TLoginTimeoutDlg> logoff_dialog_;
  TShutdownDialog run_shutdown_;
  TLogoffDialog run_logoff_;
};

}  // namespace qv
