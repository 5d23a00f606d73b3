/*
 * Starts child processes with posix_spawn and polls for their end against a steady-clock deadline.
 * Run and RunForOutput both start through Spawn and finish in WaitUntil, which turns the child's
 * end into a TRunResult; RunForOutput drains a pipe in between. A child that outlives its deadline
 * is handed to ReapWhenDone.
 */
#include "platform/shell/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace qv::desktop {

namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Starts the child with standard input from /dev/null and, when `output_fd` is not -1, standard
// output into it; 0 when it could not be started.
pid_t Spawn(const std::vector<std::string>& arguments, int output_fd) {
  if (arguments.empty()) return 0;
  const std::string program = FindProgram(arguments.front());
  if (program.empty()) return 0;
  // posix_spawn wants writable char pointers, so argv points into these copies, which must live
  // until the call returns. argv[0] stays the name as given, not the path found.
  std::vector<std::string> copies(arguments);
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output_fd != -1) posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  // File actions run in the order added: closing from 3 upwards has to follow the dup2, or the
  // pipe would be gone before it became descriptor 1.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? 0 : pid;
}

// Waits for the child until `deadline`; a child still running then is reaped when it ends.
TRunResult WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  TRunResult result;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.outcome = TRunOutcome::kExited;
      // A child killed by signal 9 gives 128 + 9 = 137.
      result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return result;
    }
    // The deadline is tested after waitpid, so a child that has already ended counts as exited
    // even when no time is left.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ReapWhenDone(pid);
  result.outcome = TRunOutcome::kTimedOut;
  return result;
}

class TSystemProgramRunner final : public IProgramRunner {
public:
  TRunResult Run(const std::vector<std::string>& arguments, int timeout_seconds) override {
    const pid_t pid = Spawn(arguments, -1);
    if (pid == 0) return {};
    return WaitUntil(pid, std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds));
  }

  TRunResult RunForOutput(const std::vector<std::string>& arguments, int timeout_seconds,
                          std::string& output) override {
    output.clear();
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    // The parent's copy of the write end is closed right after the start; while it stayed open,
    // read would never see the end of the output.
    const pid_t pid = Spawn(arguments, pipe_fds[1]);
    ::close(pipe_fds[1]);
    if (pid == 0) {
      ::close(pipe_fds[0]);
      return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    char buffer[4096];
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd waiting{pipe_fds[0], POLLIN, 0};
      // Each wait lasts at most a second, which also keeps the value within an int; the loop then
      // looks at the deadline again.
      const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // With 65000 bytes held, room is 536, so a read of 4096 adds 536 and drops the rest. Reading
      // goes on past the limit because a full pipe would block the child.
      const std::size_t room = kMaxOutput - std::min(kMaxOutput, output.size());
      output.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(got)));
    }
    ::close(pipe_fds[0]);
    // The child may close its output and run on; the same deadline covers both phases, so the
    // timeout is not counted twice.
    return WaitUntil(pid, deadline);
  }
};

}  // namespace

IProgramRunner& SystemProgramRunner() {
  static TSystemProgramRunner runner;
  return runner;
}

void ReapWhenDone(int pid) {
  // For waitpid, 0 and negative numbers mean groups of children, which would take the exit status
  // of others.
  if (pid <= 0) return;
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  }).detach();
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    // Empty and relative folders are passed over, so /usr/bin::bin:/bin tries only /usr/bin and
    // /bin.
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = folder + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace qv::desktop
