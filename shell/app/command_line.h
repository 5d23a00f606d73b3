#pragma once
// The conventions of a Linux program that the command line asks of qvdesk before anything else
// runs: "--help" (or "-h") and "--version" answer on standard output and end the process, a
// switch that begins with "--" and is not the program's own is refused with the usage, and a
// start that has to show windows checks first that there is a display to show them on.
//
// Nothing here touches the registry or starts Qt.

#include <optional>
#include <string>
#include <vector>

#include "platform/com/start_mode.h"

namespace qv::app {

// What the command line asks for before the program starts.
enum class TCommandLineRequest {
  kStart,          // no request of its own: the program starts
  kHelp,           // "--help" or "-h"
  kVersion,        // "--version"
  kUnknownSwitch,  // an argument beginning with "--" that is none of the program's switches
};

struct TCommandLineCheck {
  TCommandLineRequest request = TCommandLineRequest::kStart;
  std::string argument;  // the unknown switch
};

// The request of `arguments` (without the program name). The first argument that asks for
// anything decides; "--shell-open" (the desktop's open command) is the program's own, and the
// arguments after it are files and links.
TCommandLineCheck CheckCommandLine(const std::vector<std::string>& arguments);

// The usage text: the switches, the file and link arguments and the environment variables.
std::string UsageText();
// "qvdesk (Quorvia desk) " and the program's version.
std::string VersionText();

// Whether a process of `mode` shows no window at all (registration and its removal): it runs
// as a core application, without a display.
bool RunsWithoutWindows(TStartMode mode);

// Why the windows of the program cannot be shown here, in one line; nullopt when they can: a
// platform is named by QT_QPA_PLATFORM, or a Wayland display is named, or the X display that
// DISPLAY names accepts a connection.
std::optional<std::string> MissingDisplayReason();

// Answers the command line's own requests: prints the usage or the version (exit status 0),
// refuses an unknown switch with a line and the usage on standard error (2), or refuses a start
// that needs windows without a display with one line (1). nullopt: the program starts.
std::optional<int> AnswerCommandLine(int argc, char** argv);

}  // namespace qv::app
