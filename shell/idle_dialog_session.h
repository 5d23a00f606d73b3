#pragma once
// What the log-off and shut-down dialogs need of the session they were opened for: the system
// component's idle timeouts, its login password and attempt limit, whether the configuration
// database logged itself in, and the session's main window. The configuration session
// implements it for the main window that opens the dialogs.

#include <functional>
#include <string>

namespace qv {

class IModalMainWindow;

class IIdleDialogSession {
public:
  virtual ~IIdleDialogSession() = default;
  // The system component's IdleTimeoutLogin and IdleTimeoutShutdown, in minutes.
  virtual int IdleTimeoutLogin() const = 0;
  virtual int IdleTimeoutShutdown() const = 0;
  // The system component's MaxFailedAttempts: 0 means 5, -1 no limit.
  virtual int MaxFailedAttempts() const = 0;
  // The system component's Password (the logged-in user's).
  virtual std::string Password() const = 0;
  // Opens the configuration database (the system component's ConfigurationDB) and answers
  // whether it logged itself in from its alias settings, without a user (AutoStarted).
  virtual bool OpenConfigurationAutoStarted() = 0;
  // The session's main window; null when it has none.
  virtual IModalMainWindow* MainWindow() const = 0;
};

// The system shutdown check a confirmed log-on runs for its session (its result is not used).
// Installed by the session poll; none: nothing is checked.
using TSystemShutdownCheck = std::function<void(IIdleDialogSession& session)>;
TSystemShutdownCheck SetSystemShutdownCheck(TSystemShutdownCheck check);
// Runs the installed check for `session`.
void CheckSystemShutdown(IIdleDialogSession& session);

// Ends the application from a dialog of `window`'s session: sets the window's quitting mark
// and posts kMsgTerminateApplication to it (nothing without a window).
void QuitFromSessionWindow(IModalMainWindow* window);
// n + " minute", with "s" added unless n is 1.
std::string MinutesPhrase(int n);

}  // namespace qv
