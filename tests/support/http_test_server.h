#pragma once
// The local HTTP(S) server of the download tests (http_test_server.py), started on a
// loopback address and a port the system picks, and stopped when the object goes. A test
// certificate for 127.0.0.1 and 127.0.0.2, self-signed, made by the openssl tool.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

extern char** environ;

namespace qv::testing_support {

// A self-signed certificate with its key, in a folder of the test's own.
class TTestCertificate {
public:
  TTestCertificate() {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,IP:127.0.0.2"
        " -keyout '" +
        KeyFile() + "' -out '" + CertFile() + "' >/dev/null 2>&1";
    if (folder_.Path().empty() || std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot make: " << command;
  }
  std::string CertFile() const { return folder_.Path() + "/cert.pem"; }
  std::string KeyFile() const { return folder_.Path() + "/key.pem"; }

private:
  TScratchFolder folder_;
};

struct THttpTestServerOptions {
  std::string bind = "127.0.0.1";
  const TTestCertificate* certificate = nullptr;  // none: plain HTTP
  std::string user_name, password;                // of the /basic/ paths
};

class THttpTestServer {
public:
  explicit THttpTestServer(const THttpTestServerOptions& options = {}) : options_(options) {
    int to_child[2], from_child[2];
    if (folder_.Path().empty() || ::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "cannot prepare the test server";
      return;
    }
    std::vector<std::string> args = {"python3", QV_HTTP_TEST_SERVER,
                                     "--bind",  options.bind,
                                     "--root",  Root(),
                                     "--log",   folder_.Path() + "/requests.log"};
    if (options.certificate) {
      args.insert(args.end(), {"--cert", options.certificate->CertFile(), "--key", options.certificate->KeyFile()});
    }
    args.insert(args.end(), {"--user", options.user_name, "--password", options.password});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    if (spawned != 0) {
      pid_ = -1;
      ::close(from_child[0]);
      ADD_FAILURE() << "cannot start python3";
      return;
    }
    std::string line;
    pollfd waiting{from_child[0], POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && ::poll(&waiting, 1, 15000) > 0 && ::read(from_child[0], &c, 1) == 1)
      line += c;
    ::close(from_child[0]);
    if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
    if (port_ == 0) ADD_FAILURE() << "the test server did not start: " << line;
  }

  ~THttpTestServer() {
    if (stdin_ >= 0) ::close(stdin_);  // the server ends when its input closes
    if (pid_ > 0) {
      for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  THttpTestServer(const THttpTestServer&) = delete;
  THttpTestServer& operator=(const THttpTestServer&) = delete;

  // "http://127.0.0.1:<port>" (or https), without a closing "/".
  std::string Base() const {
    return std::string(options_.certificate ? "https" : "http") + "://" + options_.bind + ":" + std::to_string(port_);
  }
  std::string Url(const std::string& path) const { return Base() + path; }
  // Writes a file that /files/<name> and /basic/<name> serve.
  void AddFile(const std::string& name, const std::string& content) const {
    std::ofstream(Root() + "/" + name, std::ios::binary) << content;
  }
  // The requests served so far, one "<path> auth=<Authorization or ->" line each.
  std::string Log() const {
    std::ifstream in(folder_.Path() + "/requests.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  std::string Root() const { return folder_.Path(); }

  THttpTestServerOptions options_;
  TScratchFolder folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace qv::testing_support
