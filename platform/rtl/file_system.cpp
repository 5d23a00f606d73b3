#include "platform/rtl/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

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

TFileIdentity FileIdentityOf(const std::string& path) {
  TFileIdentity identity;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return identity;
  identity.Exists = true;
  identity.Device = st.st_dev;
  identity.Inode = st.st_ino;
  return identity;
}

int ReplaceFileByPath(const std::string& path, const void* bytes, std::size_t size, mode_t mode,
                      const TFileIdentity* expected, TFileIdentity* written) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string temp = folder + "/." + base + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  struct stat st {};
  if (::fchmod(fd, mode) != 0 || WriteFully(fd, bytes, size) != size || ::fsync(fd) != 0 || ::fstat(fd, &st) != 0)
    error = errno != 0 ? errno : EIO;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && expected) {
    const TFileIdentity now = FileIdentityOf(path);
    if (!(now == *expected)) error = expected->Exists ? ESTALE : EEXIST;
  }
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  if (written) {
    written->Exists = true;
    written->Device = st.st_dev;
    written->Inode = st.st_ino;
  }
  return 0;
}

}  // namespace qv
