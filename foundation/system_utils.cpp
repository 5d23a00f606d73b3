#include "foundation/system_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

#include "foundation/build_version.h"
#include "platform/rtl/text.h"

extern char** environ;

namespace qv {
namespace {

thread_local int t_last_start_error = 0;

// Windows-style start failure codes for the errno values that mean the same.
int StartErrorCode(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case ETXTBSY: return 5;
    case ENOMEM: return 8;
    case ENOEXEC: return 11;
    case ELIBBAD: return 20;
    default: return error;
  }
}

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

TFileVersion ProgramVersion() { return {QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_RELEASE, QV_VERSION_BUILD}; }
int GetVersionMajor() { return ProgramVersion().Major; }
int GetVersionMinor() { return ProgramVersion().Minor; }
int GetVersionRelease() { return ProgramVersion().Release; }
int GetVersionBuild() { return ProgramVersion().Build; }

std::string FormatVersionString(const TFileVersion& version, bool with_release) {
  std::string text = std::to_string(version.Major) + "." + std::to_string(version.Minor);
  if (version.Build != 0) text += " sp" + std::to_string(version.Build);
  if (with_release) text += " (" + std::to_string(version.Release) + ")";
  return text;
}

std::string GetVersionString(bool with_release) { return FormatVersionString(ProgramVersion(), with_release); }

std::string CompilationFlags() { return QV_COMPILATION_FLAGS; }

std::string Soundex(std::string_view text) {
  if (text.empty()) return "Z000";
  //                          ABCDEFGHIJKLMNOPQRSTUVWXYZ
  static constexpr char kDigits[] = "01230120022455012623010202";
  const std::string upper = UpperCase(text);
  std::string code;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    const char c = upper[i];
    if (c < 'A' || c > 'Z') continue;
    code += i == 0 ? c : kDigits[c - 'A'];
  }
  // From the end down to the second character: drop zeros and repeats of the character before.
  for (std::size_t i = code.size(); i-- > 1;)
    if (code[i] == '0' || code[i] == code[i - 1]) code.erase(i, 1);
  code += "000";
  return code.substr(0, 4);
}

void SetFileDateTime(const std::string& path, TDateTime value) {
  try {
    TDateParts date;
    TTimeParts time;
    DecodeDateTime(value, date, time);
    std::tm local{};
    local.tm_year = date.Year - 1900;
    local.tm_mon = date.Month - 1;
    local.tm_mday = date.Day;
    local.tm_hour = time.Hour;
    local.tm_min = time.Minute;
    local.tm_sec = time.Second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = static_cast<long>(time.MSec) * 1000000L;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  } catch (const Exception&) {
    // A date outside the encodable range leaves the file as it is.
  }
}

std::int64_t FileSizeOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat info;
  if (pattern.find_first_of("*?") == std::string::npos)
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::int64_t size = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MatchWildcard(pattern, name)) continue;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0) {
      size = info.st_size;
      break;
    }
  }
  ::closedir(dir);
  return size;
}

namespace {

pid_t SpawnWords(std::vector<std::string> words) {
  if (words.empty() || words.front().empty()) {
    t_last_start_error = ENOENT;
    return 0;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The new process inherits nothing of ours but the standard streams.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int result = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    t_last_start_error = result;
    return 0;
  }
  t_last_start_error = 0;
  return pid;
}

}  // namespace

pid_t RunProgram(std::string_view command_line) {
  std::vector<std::string> words;
  try {
    words = SplitCommandLine(command_line);
  } catch (const EConvertError&) {
    t_last_start_error = EINVAL;
    return 0;
  }
  return SpawnWords(std::move(words));
}

pid_t RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return SpawnWords(std::move(words));
}

std::string ShellErrorText() { return ShellErrorTextOf(StartErrorCode(t_last_start_error)); }

std::string ShellErrorTextOf(int code) {
  switch (code) {
    case 0: return "System was out of memory, executable file was corrupt, or relocations were invalid.";
    case 2: return "File was not found.";
    case 3: return "Path was not found.";
    case 5:
      return "Attempt was made to dynamically link to a task, or there was a sharing or network-protection error.";
    case 6: return "Library required separate data segments for each task.";
    case 8: return "There was insufficient memory to start the application.";
    case 10: return "Windows version was incorrect.";
    case 11:
      return "Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE "
             "image.";
    case 12: return "Application was designed for a different operating system.";
    case 13: return "Application was designed for MS-DOS 4.0.";
    case 14: return "Type of executable file was unknown.";
    case 15: return "Attempt was made to load a real-mode application (developed for an earlier version of Windows).";
    case 16:
      return "Attempt was made to load a second instance of an executable file containing multiple data segments that "
             "were not marked read-only.";
    case 19:
      return "Attempt was made to load a compressed executable file. The file must be decompressed before it can be "
             "loaded.";
    case 20:
      return "Dynamic-link library (DLL) file was invalid. One of the DLLs required to run this application was "
             "corrupt.";
    case 21: return "Application requires 32-bit extensions.";
    default: return "An error occurred.  The result code is " + std::to_string(code) + ".";
  }
}

std::string GetNetworkPath(const std::string& local_drive) {
  const bool is_drive =
      local_drive.size() == 2 && local_drive[1] == ':' &&
      ((local_drive[0] >= 'A' && local_drive[0] <= 'Z') || (local_drive[0] >= 'a' && local_drive[0] <= 'z'));
  if (!is_drive) throw Exception("The string pointed to by the lpszLocalName parameter is invalid.");
  return local_drive;
}

std::string UncToDriveLetter(const std::string& path) {
  if (path.size() < 2 || path[1] == ':') return path;
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const std::string drive{letter, ':'};
    if (SameText(GetNetworkPath(drive), path)) return drive;
  }
  return path;
}

}  // namespace qv
