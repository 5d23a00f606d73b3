#pragma once
// The program's start-up: the registration of its shell types (file types and URL protocols, in
// HKEY_CLASSES_ROOT and in the user's desktop folders), the reading of its arguments, the check
// that its type library is registered, the hand-over to an instance that is already running, and
// the routing of help contexts to help files.
//
// Arguments: a switch begins with "-", or with "/" followed by one of the program's switch
// names (regserver, unregserver, automation, embedding, standalone; an absolute path is no
// switch), and is compared whole without regard to case; of the switches only "standalone" is
// read here (the start mode comes from the object layer), the others are ignored. An argument that begins with "qvi://"
// is an alias link: the first one names the alias of the first main window, others are ignored. Every other non-empty
// argument is a pending argument that the first main window opens (or that is handed to the running instance).
//
// Unit contract: the start-up, the connections window (connections_form.h), the connection
// application object (connection_app.h) and the embedded main window (embedding_ax.h) are the
// program's process life and call each other: the start-up makes the connections window and
// registers the connection application; the window traces through the start-up's service and
// reaches the connection application; the connection application makes the embedded controls,
// and an embedded control reaches its session through the connection application. They are one
// unit split for size.

#include <memory>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/start_mode.h"
#include "platform/shell/program_runner.h"

namespace qv {
class TDebugging;
}

namespace qv::app {

inline constexpr const char* kAliasLinkPrefix = "qvi://";
inline constexpr const char* kRecordLinkPrefix = "qvid://";

// What the arguments give.
struct TStartArguments {
  bool created = false;              // there was at least one argument: PendingArguments exists
  std::vector<std::string> pending;  // in command-line order
  bool standalone = false;           // the switch "standalone" was given
  std::string alias_link;            // the first argument when it is an alias link
};
TStartArguments ScanStartArguments(const std::vector<std::string>& arguments);

// Fixes the stand-alone flag, reads the program's arguments (ProgramArguments), raises the flag
// for "standalone" and creates the pending arguments when there was at least one argument.
TStartArguments ReadStartArguments();

// The pending arguments of the process; null when the program had no argument. The first main
// window takes them.
const std::vector<std::string>* PendingArguments();
std::unique_ptr<std::vector<std::string>> TakePendingArguments();
void SetPendingArguments(std::unique_ptr<std::vector<std::string>> arguments);

// In register and unregister mode: writes the default values of HKCR\.ocf and HKCR\.qvs
// ("OvraCodeFile"), the test that the process may write the user's classes; false when a write
// failed. True at once in the other modes.
bool RegisterScriptFileTypes(TStartMode mode);

// RegisterScriptFileTypes; when it fails, the box "You must be an administrator ..." with an
// Abort button, and false: the process is to end.
bool CheckRegistrationRights(TStartMode mode);

// Registers the shell types in normal and automation mode when one of them is missing, and in
// register mode; removes them in unregister mode. `program` is the program's full path.
// Registration runs in four groups (.qrp; .ocf and .qvs; qvi; qvid), each ending silently at its
// first failure; the desktop entry and MIME package then list the groups that were registered.
// The association tools run through `runner`; their failures are silent.
void RegisterShellTypes(TStartMode mode, const std::string& program, desktop::IProgramRunner& runner);

// Whether the program's type library is registered and loads.
bool ProgramTypeLibraryRegistered();
// Registers (or removes) the type libraries the program carries, with `help_dir` as their help
// folder, and the program's classes. Failure HRESULTs with error info.
HRESULT RegisterProgramServer(const std::string& program, const std::string& help_dir);
HRESULT UnregisterProgramServer();

// How long the registration run of the program is waited for.
constexpr int kRegistrationRunSeconds = 60;
// Runs "program /regserver" as a child and waits for it at most kRegistrationRunSeconds.
desktop::TRunResult RunRegistration(const std::string& program, desktop::IProgramRunner& runner);

// Hands the pending arguments to the newest running instance that answers IConnectionApp:
// IConnections.New without an alias when there are none, else IConnections.SendParams with them.
// False when no instance answers or a call fails.
bool ForwardToRunningInstance(const std::vector<std::string>* pending);

// What the start-up needs from outside; tests give doubles.
struct TStartServices {
  desktop::IProgramRunner* runner = nullptr;  // null: the real one
};

// The start-up sequence from the first form to the first main window (see the unit comment).
// Answers false when the process is to end at once (the arguments were handed over, or the
// start mode is register or unregister).
bool StartApplication(const TStartServices& services = {});

// The help files: contexts up to 999999 go to the main help file "qvdesk.chm"; from 1000000 to
// "qvCustom.chm" (else "qvCustom.hlp") when it exists. Both are looked for in the program's folder
// and then in <prefix>/share/quorvia/help.
struct THelpFiles {
  std::string main;
  std::string custom;  // empty when there is none
};
THelpFiles FindHelpFiles(const std::string& program_folder);
// The help file of `context`; empty when it has none.
std::string HelpFileOfContext(const THelpFiles& files, int context);

// Opens a help file (the desktop's viewer, a fake in tests).
class IHelpOpener {
public:
  virtual ~IHelpOpener() = default;
  virtual bool Open(const std::string& file, int context) = 0;
};
// The help set-up of the start-up: registers the shell types and, unless registering, finds the
// help files and routes the message boxes' Help button through `opener` (null: the desktop's).
void InitializeHelpAndShell(TStartMode mode, const std::string& program, desktop::IProgramRunner& runner,
                            IHelpOpener* opener = nullptr);
// Shows help context `context` through the installed router; false when no file answers it.
bool ShowHelpContext(int context);

// The process's trace service, made by StartApplication and freed by the shut-down.
std::unique_ptr<TDebugging>& TraceService();

// The program: main's body.
int RunProgram(int argc, char** argv);

}  // namespace qv::app
