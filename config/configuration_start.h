#pragma once
// The start of a session's configuration once its configuration database has logged in
// (TQvConfiguration::InitializeConfigurationDB): the database engine prepared once per
// process, the configuration's properties read, the templates loaded, a local copy of the
// configuration compared with the server's and updated or refused, the main database chosen
// and the password's age checked. Also the process's start-up timing, which the first main
// window's login completion ends.

#include <string>

namespace qv {

class TQvConfiguration;

// The splash window as the configuration start uses it; the shell's splash implements it.
class IStartupSplash {
public:
  virtual ~IStartupSplash() = default;
  // Whether the splash window is shown now.
  virtual bool Shown() const = 0;
  // The splash's configuration line, as plain text (an "&" is shown as it is).
  virtual void SetConfigurationText(const std::string& text) = 0;
  // Paints the splash now, while the login keeps the event loop waiting.
  virtual void Repaint() = 0;
};

// The installed splash; null while the program has none.
IStartupSplash* StartupSplash();
// Installs (or, with null, removes) the splash; returns the one before.
IStartupSplash* SetStartupSplash(IStartupSplash* splash);

// The properties of the system component the configuration start reads.
constexpr int kConfigurationVersionPropertyKey = 9014;

// Opens the trace section "Quorvia startup time." the first time it is called in the process.
void BeginStartupTiming();
// Closes that section when it is open and forgets it: it is closed once.
void EndStartupTiming();

// Prepares the database engine, once per process (later calls do nothing): the user's
// temporary folder (TMPDIR, else "/tmp") becomes the folder of the default engine session's
// private files. A folder that is missing or cannot be used marks the engine unavailable
// (SetDatabaseEngineAvailable(false)); nothing is raised for it.
void PrepareDatabaseEngine();
// Forgets that the engine was prepared, so the next call prepares it again (tests).
void ResetDatabaseEnginePreparation();

// Reads the properties of the system component's rows (user and group rows left out) on the
// session's main database and answers the local configuration mode (0 without a row): the
// configuration version goes to the splash when it is shown, the mode switches the local
// files off as it says. When the rows cannot be read the user is told "This is not a valid
// configuration database for " and the application title, and the failure is raised.
int ReadConfigurationProperties(TQvConfiguration& session);

}  // namespace qv
