#include "javabridge/core/debug_out.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

constexpr const char* kSettingsKey = "\\Software\\Quorvia, Inc.";
constexpr const char* kModeValue = "Debug Out";
constexpr int kLastLogNumber = 1000;

int ReadMode() {
  int mode = 0;
  IgnoreFailure("a setting that cannot be read leaves the debug output off", [&] {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(kSettingsKey) && registry.GetDataType(kModeValue) == rdInteger)
      mode = registry.ReadInteger(kModeValue);
  });
  return mode;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// Makes `path` and its missing parents (mode 0700); false when that fails.
bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens the first free log file of the folder, or the last one when every number is taken.
std::FILE* OpenLog() {
  const std::string folder = DebugLogFolder();
  if (folder.empty() || !MakeFolders(folder)) return nullptr;
  for (int number = 0; number <= kLastLogNumber; ++number) {
    const std::string path = folder + "/Debug_" + std::to_string(number) + ".log";
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    flags |= number < kLastLogNumber ? O_EXCL : O_TRUNC;
    const int fd = open(path.c_str(), flags, 0600);
    if (fd >= 0) {
      if (std::FILE* file = fdopen(fd, "w")) return file;
      close(fd);
      return nullptr;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string DebugLogFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/quorvia";
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/state/quorvia";
}

TDebugOut::~TDebugOut() {
  if (log_) std::fclose(log_);
}

int TDebugOut::Mode() {
  std::lock_guard lock(mutex_);
  if (!mode_) mode_ = ReadMode();
  return *mode_;
}

void TDebugOut::Write(std::string_view text) {
  const int mode = Mode();
  if (mode != 1 && mode != 2) return;
  char id[16];
  std::snprintf(id, sizeof id, "%08X ", static_cast<unsigned>(gettid()));
  std::string line = id;
  line.append(text);
  line += '\n';
  std::lock_guard lock(mutex_);
  std::FILE* out = stderr;
  if (mode == 2) {
    if (!log_) log_ = OpenLog();
    if (!log_) return;
    out = log_;
  }
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

void DebugOut(std::string_view text) {
  static TDebugOut out;
  out.Write(text);
}

}  // namespace qv
