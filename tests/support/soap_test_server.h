#pragma once
// The local SOAP server of the e-billing tests (soap_test_server.py), started on a loopback
// address and a port the system picks, and stopped when the object goes. Answers are queued
// per operation through the server's input; the requests it saw are read back from its log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/scratch_folder.h"

extern char** environ;

namespace qv::testing_support {

struct TSoapTestServerOptions {
  std::string namespace_uri = "urn:vantrel:exchange";
  std::string client_guid = "{11111111-2222-3333-4444-555555555555}";
  std::string key_guid = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  const TTestCertificate* certificate = nullptr;  // none: plain HTTP
};

class TSoapTestServer {
public:
  explicit TSoapTestServer(TSoapTestServerOptions options = {}) : options_(std::move(options)) {
    int to_child[2], from_child[2];
    if (folder_.Path().empty() || ::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "cannot prepare the SOAP test server";
      return;
    }
    std::vector<std::string> args = {"python3",     QV_SOAP_TEST_SERVER,    "--log",    LogPath(),
                                     "--namespace", options_.namespace_uri, "--client", options_.client_guid,
                                     "--key",       options_.key_guid};
    if (options_.certificate)
      args.insert(args.end(),
                  {"--cert", options_.certificate->CertFile(), "--keyfile", options_.certificate->KeyFile()});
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
    stdout_ = from_child[0];
    if (spawned != 0) {
      pid_ = -1;
      ADD_FAILURE() << "cannot start python3";
      return;
    }
    const std::string line = ReadLine();
    if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
    if (port_ == 0) ADD_FAILURE() << "the SOAP test server did not start: " << line;
  }

  ~TSoapTestServer() {
    if (stdin_ >= 0) ::close(stdin_);  // the server ends when its input closes
    if (stdout_ >= 0) ::close(stdout_);
    if (pid_ > 0) {
      for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TSoapTestServer(const TSoapTestServer&) = delete;
  TSoapTestServer& operator=(const TSoapTestServer&) = delete;

  const TSoapTestServerOptions& Options() const { return options_; }
  // "http://127.0.0.1:<port>/services/IYnd_LK_Service" (or https).
  std::string Url() const {
    return std::string(options_.certificate ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           "/services/IYnd_LK_Service";
  }
  int Port() const { return port_; }

  // Queues the next answer of `operation` (see soap_test_server.py for the JSON forms).
  void Queue(const std::string& operation, std::string json) {
    for (char& c : json)
      if (c == '\n' || c == '\r') c = ' ';  // one command a line
    Command("QUEUE " + operation + " " + json);
  }
  void Clear() { Command("CLEAR"); }

  // The requests served so far, one JSON line each.
  std::vector<std::string> Requests() const {
    std::ifstream in(LogPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string LastRequest() const {
    const std::vector<std::string> lines = Requests();
    return lines.empty() ? std::string() : lines.back();
  }

private:
  std::string LogPath() const { return folder_.Path() + "/requests.log"; }

  std::string ReadLine() {
    std::string line;
    pollfd waiting{stdout_, POLLIN, 0};
    char c;
    while (::poll(&waiting, 1, 15000) > 0 && ::read(stdout_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  void Command(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ReadLine() != "OK")
      ADD_FAILURE() << "the SOAP test server did not take: " << line;
  }

  TSoapTestServerOptions options_;
  TScratchFolder folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int port_ = 0;
};

}  // namespace qv::testing_support
