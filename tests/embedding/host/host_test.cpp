// qvdeskplug-host --loader on an X server of its own, worked only through X events: the alias, a
// demo user and the password typed, Enter, and the loader's events in the host's log; with
// "Show desktop" checked the program's main window appears; Escape closes the host. With --web
// the program's main window is reparented under the host's, the demo logs in from the host's
// fields, and Escape shuts the program's window down with the host.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/remote_objects.h"
#include "platform/registry/registry.h"
#include "tests/embedding/host/window_manager.h"

extern char** environ;

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class QvdeskplugHost : public ::testing::Test {
protected:
  void TearDown() override {
    // The programs the host started as local servers, then what this test started.
    for (int pid : remote_objects::ServingProcesses())
      if (pid != ::getpid()) ::kill(pid, SIGKILL);
    for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
      ::kill(*it, SIGKILL);
      ::waitpid(*it, nullptr, 0);
    }
  }

  pid_t Spawn(std::vector<std::string> arguments, const std::vector<std::string>& set, const std::string& output) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = set;
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text(*entry);
      const std::string name = text.substr(0, text.find('=') + 1);
      bool keep = name != "QT_QPA_PLATFORM=" && name != "DISPLAY=";
      for (const std::string& variable : set) keep = keep && variable.rfind(name, 0) != 0;
      if (keep) envp.push_back(*entry);
    }
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) started_.push_back(pid);
    return pid;
  }
  // The status of a started program once it ended (-1: not within the patience).
  int Wait(pid_t pid) {
    int code = -1;
    WaitUntil([&] {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) != pid) return false;
      std::erase(started_, pid);
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    });
    return code;
  }
  // Runs `arguments` and answers what it wrote.
  std::string Output(const std::vector<std::string>& arguments) {
    const std::string path = Env("TMPDIR") + "/output.txt";
    Wait(Spawn(arguments, {"DISPLAY=" + display_}, path));
    return ReadText(path);
  }
  int Run(const std::vector<std::string>& arguments) {
    return Wait(Spawn(arguments, {}, Env("TMPDIR") + "/tool-output.txt"));
  }
  int Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    return Wait(Spawn(arguments, {"DISPLAY=" + display_}, Env("TMPDIR") + "/xdotool.txt"));
  }

  // The names of the visible windows, one a line.
  std::string Windows() {
    Xdotool({"search", "--onlyvisible", "--name", ".", "getwindowname", "%@"});
    return ReadText(Env("TMPDIR") + "/xdotool.txt");
  }

  bool StartDisplay() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return false;
    const pid_t server = Spawn(
        {"/usr/bin/Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-nolisten", "tcp", "-screen", "0", "1400x900x24"},
        {}, Env("TMPDIR") + "/xvfb.txt");
    ::close(pipe_fds[1]);
    std::string number;
    char c = 0;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe_fds[0]);
    if (number.empty() || server <= 0) return false;
    display_ = ":" + number;
    Spawn({"/usr/bin/openbox", "--sm-disable"}, {"DISPLAY=" + display_}, Env("TMPDIR") + "/openbox.txt");
    return WaitUntil([&] { return testing_support::WindowManagerRunning(display_); });
  }

  // The display, the demo set-up, the program's and the library's registration.
  void Prepare() {
    ASSERT_TRUE(StartDisplay());
    ASSERT_EQ(Run({QV_DEMO_SETUP_PATH, QV_DEMO_DATA_DIR "/demo_config_sqlite.sql"}), 0);
    ASSERT_EQ(Run({QV_QVDESK_PATH, "/regserver"}), 0);
    ASSERT_EQ(Run({QV_REGSVR_PATH, QV_PLUG_PATH}), 0) << ReadText(Env("TMPDIR") + "/tool-output.txt");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Tip of the Day", true));
    registry.WriteBool("ShowTips", false);
  }
  // Whether the X tools are installed (else `why` says which is missing).
  bool CanRun(std::string* why) {
    for (const char* program : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/xwininfo"})
      if (::access(program, X_OK) != 0) return *why = std::string(program) + " is not installed", false;
    return true;
  }

  std::string display_;
  std::vector<pid_t> started_;
};

TEST_F(QvdeskplugHost, APersonLogsTheDemoInThroughTheLoader) {
  std::string why;
  if (!CanRun(&why)) GTEST_SKIP() << why;
  ASSERT_NE(Env("HOME").find("qvtest."), std::string::npos) << "runs only in the scratch home of cmake/run-test";
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const std::string log = Env("TMPDIR") + "/host-output.txt";
  const pid_t host = Spawn({QV_HOST_PATH, "--loader"}, {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}, log);
  ASSERT_TRUE(WaitUntil([&] {
    return Xdotool({"search", "--onlyvisible", "--name", "^qvdeskplug host$"}) == 0;
  })) << ReadText(log);
  Xdotool({"search", "--onlyvisible", "--name", "^qvdeskplug host$", "windowactivate", "--sync"});
  // The focus starts in the alias box.
  Xdotool({"type", "--delay", "30", "demo"});
  Xdotool({"key", "--clearmodifiers", "Tab"});
  Xdotool({"type", "--delay", "30", "MHarlow"});
  Xdotool({"key", "--clearmodifiers", "Tab"});
  Xdotool({"type", "--delay", "30", "Brief$Case7"});
  Xdotool({"key", "--clearmodifiers", "Return"});
  ASSERT_TRUE(WaitUntil([&] { return ReadText(log).find("OnLoginSucceeded: ") != std::string::npos; }))
      << ReadText(log);
  const std::string text = ReadText(log);
  const std::size_t at = text.find("OnLoginSucceeded: ") + std::string("OnLoginSucceeded: ").size();
  EXPECT_NE(text.substr(at, text.find('\n', at) - at), "") << "the configuration's name";
  EXPECT_EQ(text.find("Brief$Case7"), std::string::npos) << "the log holds no password";

  // "Show desktop" (the box after the password), back to the password, Enter: a main window.
  Xdotool({"key", "--clearmodifiers", "Tab"});
  Xdotool({"key", "--clearmodifiers", "space"});
  Xdotool({"key", "--clearmodifiers", "shift+Tab"});
  Xdotool({"key", "--clearmodifiers", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return ReadText(log).find("Login requested, with the desktop") != std::string::npos; }))
      << ReadText(log);
  // A visible window of the program (the local server the loader reached).
  EXPECT_TRUE(WaitUntil([&] {
    for (int pid : remote_objects::ServingProcesses())
      if (pid != ::getpid() && pid != host && Xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}) == 0)
        return true;
    return false;
  })) << ReadText(log)
      << Windows();

  // Escape closes the host.
  Xdotool({"search", "--onlyvisible", "--name", "^qvdeskplug host$", "windowactivate", "--sync"});
  Xdotool({"key", "--clearmodifiers", "Escape"});
  EXPECT_EQ(Wait(host), 0) << ReadText(log);
}

TEST_F(QvdeskplugHost, TheWebControlShowsTheProgramsDesktopInsideTheHost) {
  std::string why;
  if (!CanRun(&why)) GTEST_SKIP() << why;
  ASSERT_NE(Env("HOME").find("qvtest."), std::string::npos) << "runs only in the scratch home of cmake/run-test";
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const std::string log = Env("TMPDIR") + "/host-output.txt";
  const pid_t host = Spawn({QV_HOST_PATH, "--web"}, {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}, log);
  // The lookup starts the program; its window is shown inside the host's (OnCreate follows).
  ASSERT_TRUE(WaitUntil([&] { return ReadText(log).find("OnCreate") != std::string::npos; })) << ReadText(log);
  int program = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (int pid : remote_objects::ServingProcesses())
      if (pid != ::getpid() && pid != host) program = pid;
    return program != 0;
  }));
  const std::string host_window = Output({"/usr/bin/xdotool", "search", "--name", "^qvdeskplug host$"});
  ASSERT_FALSE(host_window.empty()) << ReadText(log);
  const std::string program_windows = Output({"/usr/bin/xdotool", "search", "--pid", std::to_string(program)});
  ASSERT_FALSE(program_windows.empty()) << ReadText(log);
  // One of the program's windows is a descendant of the host's top-level window.
  EXPECT_TRUE(WaitUntil([&] {
    const std::string tree =
        Output({"/usr/bin/xwininfo", "-tree", "-id", host_window.substr(0, host_window.find('\n'))});
    std::istringstream ids(Output({"/usr/bin/xdotool", "search", "--pid", std::to_string(program)}));
    for (std::string id; std::getline(ids, id);) {
      if (id.empty()) continue;
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%lx ", std::stoul(id));
      if (tree.find(hex) != std::string::npos) return true;
    }
    return false;
  })) << ReadText(log);

  // A click into the Database field (the first of the row at the window's top left; the
  // program's window may have taken the focus when it was shown), then the demo's alias, a user
  // and the password, Enter.
  Xdotool({"search", "--onlyvisible", "--name", "^qvdeskplug host$", "windowactivate", "--sync"});
  const std::string host_id = host_window.substr(0, host_window.find('\n'));
  Xdotool({"mousemove", "--window", host_id, "150", "22", "click", "1"});
  Xdotool({"type", "--delay", "30", "demo"});
  Xdotool({"key", "--clearmodifiers", "Tab"});
  Xdotool({"type", "--delay", "30", "MHarlow"});
  Xdotool({"key", "--clearmodifiers", "Tab"});
  Xdotool({"type", "--delay", "30", "Brief$Case7"});
  Xdotool({"key", "--clearmodifiers", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return ReadText(log).find("OnLoginSucceeded") != std::string::npos; })) << ReadText(log);
  EXPECT_EQ(ReadText(log).find("Brief$Case7"), std::string::npos) << "the log holds no password";

  // Escape closes the host, and the web control shuts the program's window down with it.
  Xdotool({"search", "--onlyvisible", "--name", "^qvdeskplug host$", "windowactivate", "--sync"});
  Xdotool({"key", "--clearmodifiers", "Escape"});
  EXPECT_EQ(Wait(host), 0) << ReadText(log);
  EXPECT_TRUE(WaitUntil([&] {
    return Xdotool({"search", "--onlyvisible", "--pid", std::to_string(program)}) != 0;
  })) << ReadText(log)
      << Windows();
}

}  // namespace
}  // namespace qv
