#pragma once
// The bridge library's debug output. The machine's setting "Debug Out" (an integer under
// "Software\Quorvia, Inc." of HKEY_LOCAL_MACHINE) chooses where it goes: 0 nowhere, 1 standard
// error, 2 a log file "Debug_<n>.log" in the user's state folder ($XDG_STATE_HOME/quorvia, else
// ~/.local/state/quorvia), with the lowest free n from 0 to 1000 (1000 is written over when all
// exist). Each line is the calling thread's id in eight upper-case hexadecimal digits, a blank
// and the text. The setting is read once and never written; a missing or unreadable value
// leaves the output off.

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class TDebugOut {
public:
  TDebugOut() = default;
  ~TDebugOut();
  TDebugOut(const TDebugOut&) = delete;
  TDebugOut& operator=(const TDebugOut&) = delete;

  // Writes one line. Never fails its caller: a log file that cannot be made loses the line.
  void Write(std::string_view text);

  // The mode read from the setting (read on first use).
  int Mode();

private:
  std::mutex mutex_;
  std::optional<int> mode_;
  std::FILE* log_ = nullptr;
};

// Writes one line of the process's debug output.
void DebugOut(std::string_view text);

// The folder of the debug log files.
std::string DebugLogFolder();

}  // namespace qv
