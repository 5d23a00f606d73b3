#include "platform/rtl/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qv {

std::size_t WriteFully(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // Bounded chunks: a single write of more than SSIZE_MAX bytes is not defined.
    const std::size_t chunk = std::min<std::size_t>(size - done, std::size_t{1} << 30);
    const ssize_t n = ::write(fd, bytes + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool WriteAll(int fd, std::string_view data) { return WriteFully(fd, data.data(), data.size()) == data.size(); }

int MakeFolders(const std::string& path, mode_t mode) {
  // Every parent first, from the top; one that exists already is passed.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (::mkdir(parent.c_str(), mode) != 0 && errno != EEXIST) return errno;
  }
  if (::mkdir(path.c_str(), mode) == 0) return 0;
  if (errno != EEXIST) return errno;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

}  // namespace qv
