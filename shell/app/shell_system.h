#pragma once
// The program's shell service "ShellSystem": the desktop's open commands for the program's file
// types and links, sent by "qvdesk --shell-open ARGS" to the instance that runs, as a macro text
// of commands [name "argument" "argument" ...]. Every instance offers it, stand-alone ones too,
// as the active object of class ShellSystem (reached only by processes of the same user).

#include <string>
#include <vector>

#include "platform/com/hresult.h"

namespace qv::app {

struct TShellCommand {
  std::string name;
  std::vector<std::string> arguments;
  friend bool operator==(const TShellCommand&, const TShellCommand&) = default;
};

struct TShellMacro {
  std::vector<TShellCommand> commands;  // the complete commands, in order
  bool valid = false;                   // false when the last command is incomplete or none began
};

// Splits a macro text into its commands.
TShellMacro ParseShellMacro(const std::string& macro);

// Runs the commands of `macro` in the first logged-in main window (ExecuteShellCommand); a
// syntax error or a failing command is shown as "Unable to execute explorer command. ...".
void ShellSystemExecuteMacro(const std::string& macro);

// The macro that opens `arguments`: [open "argument"] for each.
std::string OpenMacroOf(const std::vector<std::string>& arguments);
// Whether `argument` can travel inside a macro (it holds no '"' and no ']').
bool FitsInMacro(const std::string& argument);

// Publishes this process's ShellSystem service; withdrawn by RevokeShellSystem.
HRESULT RegisterShellSystem();
void RevokeShellSystem();
// Sends `macro` to the ShellSystem service of the newest other instance of the user; S_OK when
// one ran it, else the failure (MK_E_UNAVAILABLE when no instance offers the service).
HRESULT SendShellMacro(const std::string& macro);

}  // namespace qv::app
