/*
 * Works out the start mode from the command line and keeps it, with the arguments, for the whole
 * process. ReadStartMode collects argv and hands it to SetProgramArguments, which stores the mode
 * in an atomic, readable without a lock, and the list under a mutex.
 */
#include "platform/com/start_mode.h"

#include <atomic>
#include <mutex>

namespace qv {

namespace {
std::atomic<TStartMode> g_start_mode{TStartMode::kNormal};
std::mutex g_arguments_lock;
// The caller must hold g_arguments_lock for as long as it uses the reference.
std::vector<std::string>& KeptArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool IsCommandSwitch(std::string_view argument, std::string_view name) {
  // The length test comes first and proves there is at least one character, so front() is valid
  // even when an empty argument was passed.
  if (argument.size() != name.size() + 1 || (argument.front() != '-' && argument.front() != '/')) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (AsciiLower(argument[i + 1]) != AsciiLower(name[i])) return false;
  return true;
}

TStartMode StartModeOf(const std::vector<std::string>& arguments) {
  bool reg = false, unreg = false, automation = false;
  // All arguments are looked at before the choice, so their order does not matter.
  for (const std::string& argument : arguments) {
    reg = reg || IsCommandSwitch(argument, "regserver");
    unreg = unreg || IsCommandSwitch(argument, "unregserver");
    automation = automation || IsCommandSwitch(argument, "automation") || IsCommandSwitch(argument, "embedding");
  }
  if (reg) return TStartMode::kRegister;
  if (unreg) return TStartMode::kUnregister;
  return automation ? TStartMode::kAutomation : TStartMode::kNormal;
}

TStartMode StartMode() noexcept { return g_start_mode.load(std::memory_order_relaxed); }

void ReadStartMode(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    if (argv[i]) arguments.emplace_back(argv[i]);
  SetProgramArguments(std::move(arguments));
}

std::vector<std::string> ProgramArguments() {
  std::lock_guard<std::mutex> lock(g_arguments_lock);
  // The copy is made while the lock is still held.
  return KeptArguments();
}

void SetProgramArguments(std::vector<std::string> arguments) {
  g_start_mode.store(StartModeOf(arguments), std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(g_arguments_lock);
  KeptArguments() = std::move(arguments);
}

}  // namespace qv
