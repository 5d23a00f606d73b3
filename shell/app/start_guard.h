#pragma once
// The outermost frame of the program: whatever the start, the event loop's set-up or the
// shut-down raises and nothing below catches (a damaged registry hive read by the first form,
// a failure of the shut-down) is reported and ends the process with exit status 1 instead of
// reaching std::terminate. The report goes to stderr, and into a message box when a window can
// be shown to the user.

#include <functional>
#include <string>

namespace qv::app {

// Runs `body` and answers its exit status; an exception that escapes it is reported (its own
// text) and answers 1.
int RunReportingFailures(int argc, char** argv, const std::function<int()>& body);

// Whether the process can show a window a person sees: a display of X11 or Wayland, and no
// Qt platform without one ("offscreen", "minimal") chosen by QT_QPA_PLATFORM.
bool CanShowWindows();

// The report of a failure that ends the program: "qvdesk: <text>" on stderr, and a message box
// with `text` when CanShowWindows() (an application object is made for it when there is none).
void ReportFatalFailure(int argc, char** argv, const std::string& text);

}  // namespace qv::app
