#pragma once
// The daily shut-down window of the system: between a start and an end time of day the
// program is unavailable. Before the window the process's warning dialog counts down to the
// start; inside it the session is ended after a short countdown whose text says when the system
// is back. The first session ended this way ends the check for the process: later checks only
// feed the warning dialog.

#include <functional>
#include <string>

namespace qv {

class IIdleDialogSession;
class TQvConfiguration;

// A stored shut-down time: the text as a fixed-format date, else as a time; 0 when neither
// parses (0 is "not set").
double ParseShutdownTime(const std::string& text);
// A time of day as "h:nn AM/PM" ("11:00 PM").
std::string ShutdownTimeText(double time);

class TSystemShutdownWindow {
public:
  struct TServices {
    // The date-time to compare with (the database server's, else the workstation's).
    std::function<double()> now;
    // Ends the session: the termination dialog without Cancel and with `text`, run to its end.
    std::function<void(const std::string& text)> terminate;
    // Hands the start time and now (times of day) to the warning dialog, which plans its notices.
    std::function<void(double start, double now)> warn;
    // The application's title in the termination text.
    std::string title;
  };

  // True when the session may go on, false when it is being ended. Start and end are compared
  // by their time of day; a window that is not set (0), empty, reversed or crossing midnight
  // is never entered.
  bool Check(double start, double end, const TServices& services);
  bool TerminationBegun() const { return termination_begun_; }

private:
  bool termination_begun_ = false;
};

// The process's window check.
TSystemShutdownWindow& ProcessShutdownWindow();

// The check for `session`: the times from its system component, else the registry values
// "ShutdownStartTime" and "ShutdownEndTime" of the "DaSystem" properties; now from the main
// database's server when it is connected, else the clock; the dialogs for `dialogs`' window.
// Failures of the server time reach the caller.
bool CheckSystemShutdown(TQvConfiguration& session, IIdleDialogSession& dialogs);

// Makes a confirmed log-on of the log-off dialog run the check for its session.
void InstallSystemShutdownCheck();

}  // namespace qv
