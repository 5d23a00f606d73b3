#pragma once
// Small operating-system helpers: facts about the platform, the program's version, Soundex
// codes, file helpers, starting programs and network-drive names.
//
// The error window of these helpers is TDebugLog (foundation/gui/debug_log.h) and window
// activation is ActivateOrRun (foundation/gui/window_utils.h); both need the GUI library.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/command_line.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// Facts about old Windows versions that callers still ask for. This platform is none of
// them: all three are false, and there is no wheel message of old mouse drivers (0; wheel
// events arrive through the GUI toolkit).
constexpr bool IsWindowsNT3() { return false; }
constexpr bool IsWindowsNT4() { return false; }
constexpr bool IsWindows95() { return false; }
constexpr unsigned MsWheelRollMsg() { return 0; }

// The four numbers of a file version: major.minor.release.build.
struct TFileVersion {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
};

// The program's own version, as the build stamped it.
TFileVersion ProgramVersion();
int GetVersionMajor();
int GetVersionMinor();
int GetVersionRelease();
int GetVersionBuild();
// "major.minor", then " sp" + build when the build number is not 0, then with_release
// " (" + release + ")": 7.2.1005.3 gives "7.2 sp3" or "7.2 sp3 (1005)".
std::string FormatVersionString(const TFileVersion& version, bool with_release);
// FormatVersionString of the program's version.
std::string GetVersionString(bool with_release);
// A fixed, comma-separated description of the build (platform, build kind, profiling).
std::string CompilationFlags();

// The four-character Soundex code of a text for sound-alike searches: the first letter, then
// the digits of the following letters with zeros and repeats dropped ("Robert" gives "R163");
// "Z000" for an empty text. Non-letters are dropped, so a text that begins with one gives
// digits only (" Smith" gives "2530").
std::string Soundex(std::string_view text);

// Sets the file's modification time (a local date-time); failures are silent.
void SetFileDateTime(const std::string& path, TDateTime value);
// The size of the first file matching the path, whose last part may hold the wildcards "*"
// and "?"; 0 when nothing matches.
std::int64_t FileSizeOf(const std::string& path);

// Starts the command line as a new process, without a shell (see SplitCommandLine), with the
// program looked up on PATH, this process's environment and folder, and no open files but
// standard input, output and error. The process id, or 0 when it could not be started
// (ShellErrorText then says why). The caller reaps the process (waitpid) when done with it.
pid_t RunProgram(std::string_view command_line);
// The same for a program and its arguments given apart: nothing is split or looked up in the
// words, so a path or an argument holding blanks or quotes reaches the program as it is.
pid_t RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// The text for the last failed start of RunProgram on this thread.
std::string ShellErrorText();
// The text for a start failure code (the codes of the original platform's table).
std::string ShellErrorTextOf(int code);

// The remote name that a local drive ("G:") is connected to. This platform has no drive
// letters, so no drive is connected: the local name comes back unchanged. Raises Exception
// with the bad-device text for anything that is not a letter and a colon.
std::string GetNetworkPath(const std::string& local_drive);
// The drive (D: to Z:) connected exactly to the path; the path unchanged when it is shorter
// than 2 characters, has a drive letter already, or no drive matches (always, here).
std::string UncToDriveLetter(const std::string& path);

}  // namespace qv
