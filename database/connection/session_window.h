#pragma once
// What the connection layer needs of the main window of a session. The main window itself
// (TEmbedding) implements this; code below the shell sees only this face of it.

#include <functional>
#include <string>

#include "platform/messages/messages.h"

namespace qv {

class IConfigurationSession;

class ISessionWindow {
public:
  virtual ~ISessionWindow() = default;
  // The caption of the checked item of the window's "Databases" menu category; empty when
  // none is checked.
  virtual std::string GetCheckedDatabaseName() const = 0;
  // Whether the window is hosted inside another program's control (it has a client site);
  // a window that cannot be hosted answers false.
  virtual bool HostedInControl() const { return false; }
  // Navigates the browser that hosts the window to `url`. False when the navigation cannot
  // start (a window that is not hosted cannot navigate); a navigation that started and fails
  // later calls `failed` once.
  virtual bool NavigateHost(const std::string& url, std::function<void()> failed) {
    (void)url;
    (void)failed;
    return false;
  }
  // Delivers a private message with a status text synchronously (the handler has run when
  // this returns); never raises.
  virtual void SendStatusMessage(unsigned message, const std::string& status_text) = 0;

  // --- What the configuration session needs of the window that shows it.
  // The session the window shows; null until it is told one.
  virtual IConfigurationSession* Session() const = 0;
  // Tells the window its session (and the window's automation object).
  virtual void SetSession(IConfigurationSession* session) = 0;
  // Whether a login for the window shows the splash window and the login dialog; they take the
  // place of the login's own arguments.
  virtual bool ShowSplash() const = 0;
  virtual bool ShowDialog() const = 0;
  // Runs the window's start-up once its session has logged in.
  virtual void LoginComplete() = 0;
  // Shows a text in the status bar.
  virtual void SetStatusHint(const std::string& text) = 0;
  // Whether the user asked the find in progress to stop.
  virtual bool StopRequested() const = 0;
  // Delivers a session message (`message`, `parameter`) to the window and its components.
  virtual void DispatchSessionMessage(int message, int parameter) = 0;
  // Clears the window's event handlers before the process closes it.
  virtual void DetachEvents() = 0;
  // Closes the window when it is shown and lets its waiting messages through; a window that
  // closes releases its session and stops showing it.
  virtual void CloseWindow() = 0;
  // Its session is being freed: a stand-alone top-level window frees itself, a hosted one only
  // forgets the session.
  virtual void SessionFreed() = 0;
  // (Re)starts the window's inactivity timers from the system component's IdleTimeoutShutdown,
  // IdleTimeoutLogin and PollInterval.
  virtual void StartInactivityTimers() = 0;

  // --- What scripts ask of the window.
  // Shows `text` in a box once the work in progress has finished (posted as $441B).
  virtual void PostShowText(const std::string& text) = 0;
  // Dispatches the coded command $47E7 + EncodeMessageOffset(group, item) to the window, the
  // message its menu item with that tag sends (in group 4 an item above 1 counts as 1).
  virtual void DispatchCodedCommand(int group, int item) = 0;
  // Rebuilds the window's menus, toolbars and side bar from the configuration.
  virtual void RebuildMenus() = 0;
};

}  // namespace qv
