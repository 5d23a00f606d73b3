#include "platform/com/com_socket.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace qv::com_socket {

namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Makes `path` a private folder of the user unless it is one; false with *error otherwise.
bool EnsurePrivate(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = Errno("cannot create '" + path + "'");
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    *error = Errno("cannot examine '" + path + "'");
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = "'" + path + "' is not a folder (a link or a file stands there)";
    return false;
  }
  if (st.st_uid != geteuid()) {
    *error = "'" + path + "' belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    *error = "'" + path + "' is open to other users (it must be mode 0700)";
    return false;
  }
  return true;
}

bool MakeAddress(const std::string& path, sockaddr_un* address, std::string* error) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address->sun_path) || path.find('\0') != std::string::npos) {
    *error = "the socket path '" + path + "' is empty or too long";
    return false;
  }
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

bool ProcessRuns(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Whether no one listens on the socket file `path`: a connection to it is refused. A socket
// that accepts, or one that cannot be asked (its queue full, the call failing for another
// reason), is taken as served.
bool RefusesConnections(const std::string& path) {
  sockaddr_un address;
  std::string error;
  if (!MakeAddress(path, &address, &error)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  int connected = -1;
  do {
    connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (connected != 0 && errno == EINTR);
  const bool refused = connected != 0 && errno == ECONNREFUSED;
  close(fd);
  return refused;
}

// The process id a file name of the private folder stands for ("<pid>", or "<pid>.new" while
// its socket is being bound), 0 for any other name.
int PidOfName(const std::string& name, bool* binding) {
  std::string digits = name;
  *binding = digits.size() > 4 && digits.compare(digits.size() - 4, 4, ".new") == 0;
  if (*binding) digits.resize(digits.size() - 4);
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::atoi(digits.c_str());
}

// Walks the sockets of the private folder: `visit` gets each one's process id and path and
// answers whether the file is to be removed.
template <class F>
void ForEachSocket(F&& visit) {
  std::string folder, error;
  if (FAILED(PrivateFolder(&folder, &error))) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    bool binding = false;
    const int pid = PidOfName(entry->d_name, &binding);
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (pid <= 0 || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    if (visit(pid, binding, path)) unlink(path.c_str());
  }
  closedir(dir);
}

}  // namespace

HRESULT PrivateFolder(std::string* folder, std::string* error) {
  folder->clear();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') {
    *error = "XDG_RUNTIME_DIR is not set to an absolute folder; objects are not served to other processes";
    return E_ACCESSDENIED;
  }
  std::string path = std::string(runtime) + "/quorvia";
  if (!EnsurePrivate(path, error)) return E_ACCESSDENIED;
  path += "/com";
  if (!EnsurePrivate(path, error)) return E_ACCESSDENIED;
  *folder = std::move(path);
  return S_OK;
}

bool PeerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials)) return false;
  return credentials.uid == geteuid();
}

int Listen(const std::string& path, std::string* error) {
  // The socket is bound under a name of its own and takes `path` only once it listens: a peer
  // that finds `path` never finds it refusing connections.
  const std::string binding = path + ".new";
  sockaddr_un address;
  if (!MakeAddress(path, &address, error) || !MakeAddress(binding, &address, error)) return -1;
  for (const std::string& name : {path, binding}) {
    struct stat st {};
    if (lstat(name.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
      *error = "'" + name + "' exists and is not a socket";
      return -1;
    }
  }
  unlink(binding.c_str());  // left by an earlier process with this id
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = Errno("cannot make a socket");
    return -1;
  }
  const mode_t old_mask = umask(0177);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  umask(old_mask);
  if (bound != 0 || listen(fd, 16) != 0) {
    *error = Errno("cannot listen on '" + path + "'");
    close(fd);
    unlink(binding.c_str());
    return -1;
  }
  // Replaces the stale socket of an earlier process with this id in one step.
  if (rename(binding.c_str(), path.c_str()) != 0) {
    *error = Errno("cannot listen on '" + path + "'");
    close(fd);
    unlink(binding.c_str());
    return -1;
  }
  return fd;
}

int ListenInPrivateFolder(std::string* path, std::string* error) {
  std::string folder;
  if (FAILED(PrivateFolder(&folder, error))) return -1;
  *path = folder + "/" + std::to_string(getpid());
  return Listen(*path, error);
}

int Accept(int listener, std::string* error) {
  int fd = -1;
  do {
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = Errno("cannot accept a connection");
    return -1;
  }
  if (!PeerIsSameUser(fd)) {
    close(fd);
    *error = "a connection from another user was refused";
    return -1;
  }
  return fd;
}

int Connect(const std::string& path, std::string* error) {
  sockaddr_un address;
  if (!MakeAddress(path, &address, error)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = Errno("cannot make a socket");
    return -1;
  }
  int connected = -1;
  do {
    connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) {
    *error = Errno("cannot connect to '" + path + "'");
    close(fd);
    return -1;
  }
  if (!PeerIsSameUser(fd)) {
    close(fd);
    *error = "'" + path + "' is served by another user";
    return -1;
  }
  return fd;
}

std::vector<int> LiveProcesses() {
  std::vector<int> live;
  ForEachSocket([&](int pid, bool binding, const std::string& path) {
    if (binding) return false;
    if (ProcessRuns(pid)) {
      live.push_back(pid);
      return false;
    }
    return RefusesConnections(path);
  });
  std::sort(live.begin(), live.end());
  return live;
}

int RemoveStaleSockets() {
  const int own = static_cast<int>(getpid());
  int removed = 0;
  ForEachSocket([&](int pid, bool binding, const std::string& path) {
    if (pid == own) return false;
    // A socket still being bound belongs to a process in the middle of Listen.
    const bool stale = binding ? !ProcessRuns(pid) : RefusesConnections(path);
    if (stale) ++removed;
    return stale;
  });
  return removed;
}

void StopListening(int fd, const std::string& path) {
  if (fd >= 0) close(fd);
  if (!path.empty()) unlink(path.c_str());
}

}  // namespace qv::com_socket
