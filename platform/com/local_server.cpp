#include "platform/com/local_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/com_object.h"
#include "platform/com/com_socket.h"
#include "platform/com/error_info.h"
#include "platform/com/remote_objects.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/text.h"

extern char** environ;

namespace qv::local_server {

namespace {

constexpr const char* kSource = "CoGetClassObject";
constexpr int kStepMs = 25;

// The local face of a class object of another process.
class TRemoteClassFactory final : public TComObject<IClassFactory> {
public:
  explicit TRemoteClassFactory(ComPtr<IUnknown> remote) : remote_(std::move(remote)) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<IUnknown> created;
    const HRESULT hr = remote_objects::CreateInstanceThrough(remote_.Get(), iid, created.Put());
    if (FAILED(hr)) return hr;
    return created->QueryInterface(iid, object);
  }
  HRESULT LockServer(bool) override { return S_OK; }

private:
  ComPtr<IUnknown> remote_;  // keeps the server's class object
};

HRESULT Answer(ComPtr<IUnknown> remote, REFIID iid, void** object) {
  if (iid == IClassFactory::kIID) {
    *object = static_cast<IClassFactory*>(MakeComObject<TRemoteClassFactory>(std::move(remote)).Detach());
    return S_OK;
  }
  return remote->QueryInterface(iid, object);
}

// The class object from the first serving process that has one; null when none has.
ComPtr<IUnknown> Joined(REFCLSID clsid, const std::vector<int>& pids) {
  for (int pid : pids) {
    ComPtr<IUnknown> remote;
    if (SUCCEEDED(remote_objects::GetClassObjectOf(pid, clsid, remote.Put())) && remote) return remote;
  }
  // Failures of processes that did not have the class are no failure of the activation.
  SetErrorInfo(0, nullptr);
  return nullptr;
}

// The start lock of one class, held while its server is started; released when destroyed.
class TStartLock {
public:
  TStartLock(const std::string& folder, const std::string& clsid_text) {
    fd_ = ::open((folder + "/start-" + clsid_text + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  ~TStartLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  TStartLock(const TStartLock&) = delete;
  TStartLock& operator=(const TStartLock&) = delete;
  // Waits (serving calls) until the lock is held, up to `seconds`.
  bool Take(int seconds) {
    if (fd_ < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() >= end) return false;
      remote_objects::ServeFor(kStepMs);
    }
    return true;
  }

private:
  int fd_ = -1;
};

// Servers this process started: reaped once they end, so that none stays behind as a zombie.
// Activations may run on several threads at once.
struct TStarted {
  std::mutex mutex;
  std::vector<pid_t> pids;
};
TStarted& Started() {
  static TStarted* started = new TStarted;
  return *started;
}
void NoteStarted(pid_t pid) {
  std::lock_guard lock(Started().mutex);
  Started().pids.push_back(pid);
}
void ReapEnded() {
  std::lock_guard lock(Started().mutex);
  std::erase_if(Started().pids, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

pid_t Start(std::vector<std::string> words, int* error) {
  words.emplace_back("-Embedding");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  *error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return *error == 0 ? pid : 0;
}

}  // namespace

bool IsLocalMachine(std::string_view name) {
  while (name.starts_with('\\')) name.remove_prefix(1);
  if (name.empty() || name == "." || name == "127.0.0.1" || name == "::1") return true;
  if (SameText(name, "localhost")) return true;
  char host[256] = {};
  return ::gethostname(host, sizeof host - 1) == 0 && SameText(name, host);
}

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const std::string clsid_text = GuidToString(clsid);
  if (ComPtr<IUnknown> remote = Joined(clsid, remote_objects::ServingProcesses())) return Answer(remote, iid, object);

  std::optional<std::string> command;
  try {
    command = class_registry::ReadDefault("CLSID\\" + clsid_text + "\\LocalServer32");
  } catch (const Exception& e) {
    return SetComError(REGDB_E_READREGDB, kSource, e.Message());
  }
  if (!command || command->empty())
    return SetComError(REGDB_E_CLASSNOTREG, kSource, "Class " + clsid_text + " has no local server");
  std::vector<std::string> words;
  try {
    words = SplitCommandLine(*command);
  } catch (const Exception&) {
    return SetComError(REGDB_E_INVALIDVALUE, kSource,
                       "The local server of class " + clsid_text + " is malformed: '" + *command + "'");
  }
  // Only absolute paths: a relative one would let the working folder or PATH choose the program.
  if (words.empty() || words.front().front() != '/')
    return SetComError(REGDB_E_INVALIDVALUE, kSource,
                       "The local server of class " + clsid_text + " is not an absolute path: '" + *command + "'");
  const std::string program = words.front();
  auto failure = [&](const std::string& why) {
    return SetComError(CO_E_SERVER_EXEC_FAILURE, kSource,
                       "The server program '" + program + "' of class " + clsid_text + " " + why);
  };

  std::string folder, error;
  if (const HRESULT hr = com_socket::PrivateFolder(&folder, &error); FAILED(hr)) return SetComError(hr, kSource, error);
  TStartLock lock(folder, clsid_text);
  if (!lock.Take(kStartSeconds)) return failure("was being started by another client for too long");
  // A server another client started while this one waited for the lock.
  if (ComPtr<IUnknown> remote = Joined(clsid, remote_objects::ServingProcesses())) return Answer(remote, iid, object);

  int start_error = 0;
  ReapEnded();
  const pid_t pid = Start(words, &start_error);
  if (pid == 0) return failure(std::string("cannot be started: ") + std::strerror(start_error));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return failure(WIFEXITED(status) ? "ended with exit code " + std::to_string(WEXITSTATUS(status)) +
                                             " before registering its class object"
                                       : std::string("was killed before registering its class object"));
    if (ComPtr<IUnknown> remote = Joined(clsid, {static_cast<int>(pid)})) {
      NoteStarted(pid);
      return Answer(remote, iid, object);
    }
    if (std::chrono::steady_clock::now() >= end) {
      NoteStarted(pid);
      return failure("registered no class object within " + std::to_string(kStartSeconds) + " s");
    }
    remote_objects::ServeFor(kStepMs);
  }
}

}  // namespace qv::local_server
