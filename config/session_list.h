#pragma once
// SessionList: the configuration sessions of the process, each filed under its key
// "URL;alias;login name" (keys compare without regard to case; the list is in the order the
// sessions were made and may hold a key twice). The tray window lists them (OnChange), the
// login finds an open session to reuse (OpenSession, FindSessionByName), and the tray window's
// timer frees the unused ones once their keep time has run out (SweepSessions).
//
// The list installs itself as the connection layer's session list, and the database login
// with a lookup from a session to its login face, when the unit initialises.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/connection/configuration_session.h"

namespace qv {

class ILoginRequester;
class INamedGraphics;
class IServerConfirmation;
class ISessionWindow;
class TQvConfiguration;

class TConfigurationSessionList : public IConfigurationSessionList {
public:
  // Leaves the connection layer when the process ends (connections freed later see none).
  ~TConfigurationSessionList() override;
  std::vector<IConfigurationSession*> OpenSessions() const override;

  int Count() const { return static_cast<int>(items_.size()); }
  TQvConfiguration* Session(int index) const { return items_.at(static_cast<std::size_t>(index)).second; }
  const std::string& Key(int index) const { return items_.at(static_cast<std::size_t>(index)).first; }
  int IndexOf(const TQvConfiguration* session) const;
  // The first session filed under `key` (without regard to case); -1 when none.
  int IndexOfKey(const std::string& key) const;

  // Called at every change of a key, of a use count or of the list (not when empty).
  std::function<void()> OnChange;
  void Changed() const;

private:
  friend class TQvConfiguration;
  void Add(const std::string& key, TQvConfiguration* session);
  void Remove(const TQvConfiguration* session);
  void SetKey(int index, const std::string& key) { items_.at(static_cast<std::size_t>(index)).first = key; }

  std::vector<std::pair<std::string, TQvConfiguration*>> items_;
};

// The process's session list.
TConfigurationSessionList& SessionList();

// Set by every construction of a session; the automatic exit waits for it.
bool SessionEverCreated();
// Clears it (the tray window's Release button): the process then no longer ends on its own.
void ClearSessionEverCreated();
// Set when a session's last use ended without keep time, cleared when one ended with it.
bool SessionKeptOpen();

// The ticks an unused session waits before it is freed (-1: till the process ends). The tray
// window sets it from ConfigTimeoutTicks when it is created; 0 until then.
int SessionKeepTime();
void SetSessionKeepTime(int ticks);
// The keep time the "Config Timeout" option gives: the value when it is above 0, -1 when it is
// 0 or less, 30 when the Options key has no such value, 0 when there is no Options key.
int ConfigTimeoutTicks();

// Whether the program was started on its own, not by an automation client. Worked out on the
// first call from the program's arguments (ProgramArguments): true unless one of them is the
// switch "automation"; then kept. "-Embedding" leaves the process stand-alone. A session
// released with keep time in a stand-alone start is freed at the next tick.
bool IsStandaloneStart();
// Fixes the flag (the start-up raises it for the switch "standalone").
void SetStandaloneStart(bool standalone);
// Forgets the kept flag, so the next IsStandaloneStart works it out again (tests).
void ResetStandaloneStart();

// What the sessions need of the program's start-up and shell; unset handlers do nothing.
struct TSessionHooks {
  // The picture and font caches of a new root session (none: no pictures or fonts are kept).
  std::function<std::unique_ptr<INamedGraphics>()> MakeGraphics;
  // Asks the user to confirm the server of an alias from outside (null: such aliases are
  // never connected).
  IServerConfirmation* ServerConfirmation = nullptr;
  // Shows the splash window for a session that asks for one.
  std::function<void(TQvConfiguration&)> ShowSplash;
  // Hides the main form (start by automation) or shows the splash, before the templates load.
  std::function<void(TQvConfiguration&)> PrepareConfigurationLoad;
  // Releases the automation objects whose grace time has run out (all of them at exit).
  std::function<void(bool at_exit)> ReleaseAutomationObjects;
  // The application is to end (a configuration that cannot start).
  std::function<void()> TerminateApplication;
  // The application title of the messages.
  std::string ApplicationTitle = "Quorvia";
};
TSessionHooks& SessionHooks();
// Whether TerminateApplication was called; a login in progress then gives up.
bool ApplicationTerminating();
void SetApplicationTerminating(bool terminating);

// The session for the configuration `url`, `alias` and `user_name`: the main window's own
// session when it has one; else an open session with that key (used again, or shared when it
// is in use) or a new root session; logged in by FinalizeConfig. Null after a failed login
// with `dialog`; raises its text without.
TQvConfiguration* OpenSession(ILoginRequester* requester, const std::string& url, const std::string& alias,
                              ISessionWindow* main_window, const std::string& user_name, const std::string& password,
                              bool splash, bool dialog);
// The first open session (no login dialog, not being freed) whose root is named `name` (case
// sensitive), acquired and logged in for `main_window`; null when none.
TQvConfiguration* FindSessionByName(const std::string& name, ISessionWindow* main_window);

// One tick of the tray window's timer (at_exit false): counts down the unused sessions and
// frees those whose time ran out. At process end (at_exit true): closes the main windows,
// frees the shared sessions, then the rest. Raises "Canceled by user" when a main window stays
// open.
void SweepSessions(bool at_exit);

}  // namespace qv
