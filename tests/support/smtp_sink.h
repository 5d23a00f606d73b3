#pragma once
// The SMTP sink of the mail tests (smtp_sink.py), started on 127.0.0.1 at a port the system
// picks and stopped when the object goes. Each message it takes is a file of its folder.
// Needs aiosmtpd (python3-aiosmtpd) in the system's Python: Available() is false without it.
// The test target defines QV_SYSTEM_PYTHON (that Python) and QV_SMTP_SINK (the script's path).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

extern char** environ;

namespace qv::testing_support {

struct TSmtpSinkOptions {
  std::vector<std::string> refused;  // recipients answered 550
  std::string cert_file, key_file;   // STARTTLS offered and required
  std::string user, password;        // this login required
};

class TSmtpSink {
public:
  explicit TSmtpSink(const TSmtpSinkOptions& options = {}) {
    int to_child[2], from_child[2];
    if (folder_.Path().empty() || ::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {QV_SYSTEM_PYTHON, QV_SMTP_SINK, "--folder", folder_.Path()};
    for (const std::string& address : options.refused) args.insert(args.end(), {"--refuse", address});
    if (!options.cert_file.empty()) args.insert(args.end(), {"--cert", options.cert_file, "--key", options.key_file});
    if (!options.user.empty()) args.insert(args.end(), {"--user", options.user, "--password", options.password});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    const int spawned = posix_spawn(&pid_, QV_SYSTEM_PYTHON, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    if (spawned != 0) {
      pid_ = -1;
      ::close(from_child[0]);
      return;
    }
    std::string line;
    pollfd waiting{from_child[0], POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && ::poll(&waiting, 1, 15000) > 0 && ::read(from_child[0], &c, 1) == 1)
      line += c;
    ::close(from_child[0]);
    if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
  }
  ~TSmtpSink() {
    if (stdin_ >= 0) ::close(stdin_);  // the sink ends when its input closes
    if (pid_ > 0) {
      for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TSmtpSink(const TSmtpSink&) = delete;
  TSmtpSink& operator=(const TSmtpSink&) = delete;

  bool Available() const { return port_ != 0; }
  std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // The messages taken so far, oldest first.
  std::vector<std::string> Messages() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path(), ignored))
      if (entry.path().extension() == ".eml") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::vector<std::string> messages;
    for (const std::string& name : names) messages.push_back(FileBytes(folder_.Path() + "/" + name));
    return messages;
  }

private:
  TScratchFolder folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace qv::testing_support
