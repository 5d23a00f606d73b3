#include "native/shortcutclean/shortcut_clean.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/shell/desktop_registration.h"

namespace qv {
namespace {

// Closes a descriptor when it goes out of scope.
struct TFd {
  int fd = -1;
  explicit TFd(int value) : fd(value) {}
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

// The names inside the open folder `fd` but "." and "..", in name order; an error number on
// failure.
int ListNames(int fd, std::vector<std::string>& names) {
  const int copy = ::dup(fd);
  if (copy < 0) return errno;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    const int error = errno;
    ::close(copy);
    return error;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Only the folder itself and its parent: dot-named entries (".directory") go too.
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return error;
}

// Removes the folder `name` of the open folder `parent`, which the removal already lies in.
int RemoveTreeAt(int parent, const std::string& name) {
  TFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.fd < 0) return errno;
  struct stat status {};
  if (::fstat(folder.fd, &status) != 0) return errno;
  const mode_t needed = S_IWUSR | S_IXUSR;
  if ((status.st_mode & needed) != needed && ::fchmod(folder.fd, (status.st_mode & 07777) | needed) != 0) return errno;
  std::vector<std::string> names;
  if (const int error = ListNames(folder.fd, names)) return error;
  for (const std::string& entry : names) {
    struct stat kind {};
    if (::fstatat(folder.fd, entry.c_str(), &kind, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(kind.st_mode)) {
      if (const int error = RemoveTreeAt(folder.fd, entry)) return error;
    } else if (::unlinkat(folder.fd, entry.c_str(), 0) != 0) {
      return errno;
    }
  }
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return errno;
  return 0;
}

}  // namespace

std::vector<std::string> ProgramsFolders() {
  std::string shared = "/usr/local/share";
  if (const char* dirs = std::getenv("XDG_DATA_DIRS"); dirs && *dirs) {
    const std::string list = dirs;
    const std::string first = list.substr(0, list.find(':'));
    if (!first.empty()) shared = first;
  }
  return {shared + "/applications", desktop::DataHome() + "/applications"};
}

int DeleteFolderTree(const std::string& root, const std::string& name) {
  // A name is one entry of the root, never a path that could lead out of it.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return EINVAL;
  TFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return 0;  // no programs folder: nothing to do
  struct stat kind {};
  if (::fstatat(folder.fd, name.c_str(), &kind, AT_SYMLINK_NOFOLLOW) != 0) return 0;  // no old folder
  if (S_ISLNK(kind.st_mode)) return ::unlinkat(folder.fd, name.c_str(), 0) == 0 ? 0 : errno;
  if (!S_ISDIR(kind.st_mode)) return 0;  // not a folder: nothing to search
  return RemoveTreeAt(folder.fd, name);
}

}  // namespace qv

QV_SHORTCUTCLEAN_EXPORT std::int32_t DeleteOldShortcuts(std::int32_t) {
  for (const std::string& root : qv::ProgramsFolders()) {
    // A removal that stops is not the installer's failure: its error is dropped on purpose.
    (void)qv::DeleteFolderTree(root, qv::kOldMenuFolder);
  }
  return 0;
}
