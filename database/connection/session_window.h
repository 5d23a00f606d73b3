#pragma once
// What the connection layer needs of the main window of a session. The main window itself
// (TEmbedding) implements this; code below the shell sees only this face of it.

#include <string>

#include "platform/messages/messages.h"

namespace qv {

class ISessionWindow {
public:
  virtual ~ISessionWindow() = default;
  // The caption of the checked item of the window's "Databases" menu category; empty when
  // none is checked.
  virtual std::string GetCheckedDatabaseName() const = 0;
  // Delivers a private message with a status text synchronously (the handler has run when
  // this returns); never raises.
  virtual void SendStatusMessage(unsigned message, const std::string& status_text) = 0;
  // (Re)starts the window's inactivity timers from the system component's IdleTimeoutShutdown,
  // IdleTimeoutLogin and PollInterval.
  virtual void StartInactivityTimers() = 0;
};

}  // namespace qv
