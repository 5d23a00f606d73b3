#pragma once
// How the program was started, read from its command line before anything else runs: normally,
// by another process for automation ("-Embedding" as the object layer starts a local server, or
// "/automation"), or to register or remove its classes and type library ("/regserver",
// "/unregserver"). A switch is an argument that begins with "-" or "/"; the rest is compared
// without regard to case and must match completely. When several are given, register wins over
// unregister, and both over automation.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class TStartMode { kNormal, kAutomation, kRegister, kUnregister };

// True when `argument` is the switch `name` ("-name" or "/name", any case).
bool IsCommandSwitch(std::string_view argument, std::string_view name);

// The start mode the arguments (without the program name) ask for.
TStartMode StartModeOf(const std::vector<std::string>& arguments);

// The process's start mode: kNormal until ReadStartMode has run.
TStartMode StartMode() noexcept;
// Reads the start mode from main's arguments and keeps them; called once at start-up.
void ReadStartMode(int argc, const char* const* argv);
// The program's arguments (without the program name) as ReadStartMode kept them; empty before.
std::vector<std::string> ProgramArguments();
// Replaces the kept arguments and the start mode they give (tests, and ReadStartMode).
void SetProgramArguments(std::vector<std::string> arguments);

}  // namespace qv
