/*
 * Decides, before Qt exists, whether the process ends at once or goes on to start.
 * AnswerCommandLine collects the arguments and has CheckCommandLine classify them; only a plain
 * start goes on to the display check of MissingDisplayReason. The result is an exit status, or
 * nullopt to go on.
 */
#include "shell/app/command_line.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#ifndef QV_PROGRAM_VERSION
#error "QV_PROGRAM_VERSION is set by the build"
#endif

namespace qv::app {

namespace {

// A variable that is set but empty counts as not set, so DISPLAY="" is reported like a missing
// DISPLAY.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

// The order of the arguments matters: "-h --foo" asks for the help, while "--foo -h" is refused
// because of "--foo".
TCommandLineCheck CheckCommandLine(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") return {TCommandLineRequest::kHelp, {}};
    if (argument == "--version") return {TCommandLineRequest::kVersion, {}};
    // Leaving the loop gives kStart, so a file called "--help" after this switch is not taken for
    // a request.
    if (argument == "--shell-open") break;  // what follows are the desktop's files and links
    // The length test lets a bare "--" through; "-x" and "/x" pass as well, since they lack the
    // double dash.
    if (argument.size() > 2 && argument.compare(0, 2, "--") == 0)
      return {TCommandLineRequest::kUnknownSwitch, argument};
  }
  return {};
}

std::string UsageText() {
  return "Usage: qvdesk [switch...] [alias link] [file or record link...]\n"
         "\n"
         "Quorvia desk: logs in to a configuration database and opens its main window.\n"
         "\n"
         "Switches (begin with - or /, any case):\n"
         "  /regserver      register the program's classes, type libraries, file types and\n"
         "                  URL protocols for this user, then end (needs no display)\n"
         "  /unregserver    remove those registrations again, then end (needs no display)\n"
         "  /automation     start as the automation server of outside programs: no main window\n"
         "                  at start, and a running instance takes the start over\n"
         "  /embedding      start as an automation server of its own (stand-alone)\n"
         "  /standalone     never hand the arguments to a running instance\n"
         "  -h, --help      show this text and end\n"
         "  --version       show the program's name and version and end\n"
         "Other switches that begin with a single - or / are ignored.\n"
         "\n"
         "Arguments:\n"
         "  qvi://...       an alias link: as the first argument, the first main window logs in\n"
         "                  to that alias; elsewhere it is ignored\n"
         "  qvid://...      a record link: the first main window opens that record\n"
         "  FILE            a script file (.ocf, .qvs) or another file the first main window opens\n"
         "Without a switch, the arguments go to an instance that is already running, if any.\n"
         "\n"
         "Environment:\n"
         "  QV_STATE_REPORT       a file: the first main window writes a report (JSON) of what it\n"
         "                        shows there after its first show\n"
         "  QV_STATE_REPORT_EXIT  with QV_STATE_REPORT: the program ends after the report\n"
         "  XDG_DATA_HOME         the user's data folder (~/.local/share): the demo database, the\n"
         "                        registered type libraries and desktop files\n"
         "  XDG_CONFIG_HOME       the user's configuration folder (~/.config): the registry\n"
         "  DISPLAY, QT_QPA_PLATFORM  where the windows show; a start without either ends\n"
         "\n"
         "Exit status: 0 when the program ended normally, 1 when it could not start, 2 for an\n"
         "unknown switch. SIGTERM, SIGINT and SIGHUP end it as File > Exit does; a second signal\n"
         "ends it at once.\n";
}

std::string VersionText() { return std::string("qvdesk (Quorvia desk) ") + QV_PROGRAM_VERSION + "\n"; }

bool RunsWithoutWindows(TStartMode mode) { return mode == TStartMode::kRegister || mode == TStartMode::kUnregister; }

// A platform named for Qt or a Wayland display settles the question first, because an X server may
// then not be needed at all; DISPLAY is not even looked at.
std::optional<std::string> MissingDisplayReason() {
  if (IsSet("QT_QPA_PLATFORM") || IsSet("WAYLAND_DISPLAY")) return std::nullopt;
  if (!IsSet("DISPLAY"))
    return "qvdesk: no display to show the windows on (DISPLAY is not set); start it in a desktop session, or set "
           "QT_QPA_PLATFORM";
  // The X display must answer: Qt ends the process without a word when it does not.
  Display* display = XOpenDisplay(nullptr);
  // DISPLAY is known to be set here, so getenv does not return null for the string.
  if (!display)
    return std::string("qvdesk: the display ") + std::getenv("DISPLAY") +
           " does not answer; start it in a desktop session, or set QT_QPA_PLATFORM";
  // The connection was only a probe and none of it is kept, so it is closed before the program
  // goes on.
  XCloseDisplay(display);
  return std::nullopt;
}

std::optional<int> AnswerCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments;
  // Index 0 is the program name, which CheckCommandLine must not see.
  for (int i = 1; i < argc; ++i)
    if (argv[i]) arguments.emplace_back(argv[i]);
  const TCommandLineCheck check = CheckCommandLine(arguments);
  switch (check.request) {
    case TCommandLineRequest::kHelp: std::fputs(UsageText().c_str(), stdout); return 0;
    case TCommandLineRequest::kVersion: std::fputs(VersionText().c_str(), stdout); return 0;
    case TCommandLineRequest::kUnknownSwitch:
      // The usage goes to standard error here, so that a script reading standard output does not
      // take it for a result.
      std::fprintf(stderr, "qvdesk: unknown switch %s\n\n%s", check.argument.c_str(), UsageText().c_str());
      return 2;
    case TCommandLineRequest::kStart: break;
  }
  // Registration and its removal skip the display check, so they also work from a console or an
  // installer without a desktop session. This has to stand before the check, which would end them
  // with status 1.
  if (RunsWithoutWindows(StartModeOf(arguments))) return std::nullopt;
  if (const std::optional<std::string> reason = MissingDisplayReason()) {
    std::fprintf(stderr, "%s\n", reason->c_str());
    return 1;
  }
  return std::nullopt;
}

}  // namespace qv::app
