// The real program from end to end, in the scratch home the test runs in: the demo's set-up step
// (database, alias, login defaults, registration), then qvdesk started offscreen to a logged-in
// main window, once by a plain start whose login is silent and once as an automation server that
// this test logs in through the running object table. The program writes its state report after
// the first show and ends itself; the test reads the report and the exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/moniker.h"
#include "platform/com/remote_objects.h"
#include "platform/shell/program_runner.h"
#include "shell/app/connection_app.h"
#include "shell/app/qvdesk_shell.h"

extern char** environ;

namespace qv::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kQvdesk = QV_QVDESK_PATH;
constexpr const char* kSetup = QV_DEMO_SETUP_PATH;
constexpr const char* kScript = QV_DEMO_DATA_DIR "/demo_config_sqlite.sql";
constexpr int kWaitSeconds = 60;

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

desktop::TRunResult RunTool(const std::vector<std::string>& arguments) {
  return desktop::SystemProgramRunner().Run(arguments, kWaitSeconds);
}

class Qvdesk : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(Env("HOME").find("qvtest."), std::string::npos) << "runs only in the scratch home of cmake/run-test";
    report_ = Env("TMPDIR") + "/state-report.json";
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // The README command's set-up step, as scripts/demo-setup runs it.
  void SetUpDemo(bool auto_start) {
    std::vector<std::string> setup = {kSetup, kScript};
    if (auto_start) setup.push_back("--auto-start");
    const desktop::TRunResult made = RunTool(setup);
    ASSERT_EQ(made.outcome, desktop::TRunOutcome::kExited);
    ASSERT_EQ(made.exit_code, 0);
    const desktop::TRunResult registered = RunTool({kQvdesk, "/regserver"});
    ASSERT_EQ(registered.outcome, desktop::TRunOutcome::kExited);
    ASSERT_EQ(registered.exit_code, 0);
  }

  // Starts qvdesk with the state report asked for and (unless `ends_itself` is false) its own
  // exit after it; with `errors` its stderr goes to that file.
  pid_t Start(std::vector<std::string> arguments, bool ends_itself = true, const std::string& errors = {}) {
    arguments.insert(arguments.begin(), kQvdesk);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {"QV_STATE_REPORT=" + report_};
    if (ends_itself) variables.push_back("QV_STATE_REPORT_EXIT=1");
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry)
      if (std::string(*entry).rfind("QV_STATE_REPORT", 0) != 0) envp.push_back(*entry);
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, kQvdesk, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    started_.push_back(pid);
    return pid;
  }

  // The exit status of `pid`; -1 when it still runs after the bounded wait (TearDown kills it).
  int WaitForExit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(started_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // The report of a logged-in main window on the demo configuration.
  void ExpectLoggedInReport() {
    const std::string text = ReadText(report_);
    ASSERT_FALSE(text.empty()) << "no state report at " << report_;
    EXPECT_EQ(text.find("Brief$Case7"), std::string::npos) << "the report holds no password";
    const json report = json::parse(text);
    EXPECT_TRUE(report["login"]["logged_in"].get<bool>()) << text;
    EXPECT_TRUE(report["login"]["done"].get<bool>());
    EXPECT_TRUE(report["login"]["desktop"].get<bool>());
    EXPECT_EQ(report["login"]["alias"], "demo");
    EXPECT_TRUE(report["first_show_done"].get<bool>());
    EXPECT_EQ(report["startup_mark"], "Demo start-up code ran");
    // The fixed menus, the configured File item that changes a built-in one, and a configured
    // Tools item that sends a message number.
    const json& menus = report["menu_tree"];
    const auto has = [](const json& lines, const std::string& part) {
      for (const json& line : lines)
        if (line.get<std::string>().find(part) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(has(menus, "FileMenu '&File'")) << menus.dump(1);
    EXPECT_TRUE(has(menus, "FileExitItem 'E&xit'"));
    EXPECT_TRUE(has(menus, "RecordsMenu '&Records'"));
    ASSERT_TRUE(report["toolbars"].is_array());
    EXPECT_FALSE(report["toolbars"].empty());
    std::vector<std::string> groups;
    for (const json& group : report["side_bar"]) groups.push_back(group["group"].get<std::string>());
    EXPECT_EQ(groups, (std::vector<std::string>{"Favorites", "Active Notebooks"}));
    EXPECT_FALSE(report["side_bar"][0]["items"].empty()) << "the configured favourites";
  }

  std::string report_;
  std::vector<pid_t> started_;
};

TEST_F(Qvdesk, TheSetUpStepMakesTheDemoDatabaseOnceAndRefusesAMissingScript) {
  const std::string folder = Env("XDG_DATA_HOME") + "/quorvia/demo";
  const desktop::TRunResult missing = RunTool({kSetup, Env("TMPDIR") + "/no-such-script.sql"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_FALSE(fs::exists(folder + "/quorvia.db"));

  ASSERT_EQ(RunTool({kSetup, kScript}).exit_code, 0);
  ASSERT_TRUE(fs::exists(folder + "/quorvia.db"));
  EXPECT_FALSE(fs::exists(folder + "/quorvia.db.partial"));
  const auto made = fs::last_write_time(folder + "/quorvia.db");
  // A second run keeps the user's database (even when the script is gone now).
  EXPECT_EQ(RunTool({kSetup, Env("TMPDIR") + "/no-such-script.sql"}).exit_code, 0);
  EXPECT_EQ(fs::last_write_time(folder + "/quorvia.db"), made);
}

TEST_F(Qvdesk, APlainStartLogsInSilentlyAndReportsTheLoggedInWindow) {
  SetUpDemo(true);
  if (HasFatalFailure()) return;
  const pid_t pid = Start({});
  EXPECT_EQ(WaitForExit(pid), 0);
  ExpectLoggedInReport();
}

TEST_F(Qvdesk, AnAutomationServerLoggedInThroughTheObjectTableShowsTheDesktop) {
  SetUpDemo(false);
  if (HasFatalFailure()) return;
  const pid_t pid = Start({"/automation"});
  ComPtr<IUnknown> found;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  while (std::chrono::steady_clock::now() < deadline &&
         FAILED(GetActiveObject(CLSID_ConnectionApp, nullptr, found.Put()))) {
    int status = 0;
    ASSERT_NE(::waitpid(pid, &status, WNOHANG), pid) << "the server ended with " << status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(found) << "the server never entered the running object table";
  {
    ComPtr<IConnectionApp> app;
    ASSERT_EQ(found->QueryInterface(IConnectionApp::kIID, app.PutVoid()), S_OK);
    found = nullptr;
    EXPECT_EQ(
        app->LoginEx(nullptr, nullptr, BStr(""), BStr("demo"), BStr("MHarlow"), BStr("Brief$Case7"), VARIANT_TRUE),
        S_OK);
  }
  EXPECT_EQ(WaitForExit(pid), 0);
  ExpectLoggedInReport();
}

// A damaged hive, the user's or the machine's, ends the start with the hive's own text (file
// and line) and exit status 1, and leaves the file as it was.
TEST_F(Qvdesk, ADamagedHiveEndsTheStartWithItsTextAndStaysAsItWas) {
  std::string deep = "[k";
  for (int i = 1; i <= 256; ++i) deep += "\\k";
  deep += "]\n";
  struct TDamage {
    const char* kind;
    std::string text;
    int line;
    const char* problem;
  };
  const TDamage damages[] = {
      {"garbage", std::string("\x01\x02 no hive at all \xff\n", 20), 1, "expected [key]"},
      {"one bad line", "; settings\n[Software\\Quorvia]\n\"Name\"=\"x\"\n\"Count\"=dword:\n", 4, "dword needs"},
      {"truncated", "[Software\\Quorvia]\n\"Name\"=\"cut in the mid", 2, "not closed"},
      {"too deep", deep, 1, "more than 256 names"},
  };
  const std::string folder = Env("QUORVIA_REGISTRY_DIR");
  ASSERT_FALSE(folder.empty());
  struct TStart {
    const char* hive;
    const char* mode;  // the switch of the start, none for a plain one
    const TDamage& damage;
  };
  std::vector<TStart> starts;
  for (const char* hive : {"user.reg", "machine.reg"}) {
    for (const auto& damage : damages) starts.push_back({hive, "", damage});
    // The registration and the automation server meet the damage on other ways.
    for (const char* mode : {"/regserver", "/unregserver", "/automation"}) starts.push_back({hive, mode, damages[1]});
  }
  for (const TStart& start : starts) {
    const char* hive = start.hive;
    const auto& damage = start.damage;
    {
      SCOPED_TRACE(std::string(hive) + " " + start.mode + ": " + damage.kind);
      fs::remove_all(folder);
      fs::create_directories(folder);
      const std::string path = folder + "/" + hive;
      { std::ofstream(path, std::ios::binary) << damage.text; }
      const auto written = fs::last_write_time(path);
      const std::string errors = Env("TMPDIR") + "/errors.txt";
      const pid_t pid =
          Start(*start.mode ? std::vector<std::string>{start.mode} : std::vector<std::string>{}, true, errors);
      EXPECT_EQ(WaitForExit(pid), 1);
      const std::string message = ReadText(errors);
      EXPECT_NE(message.find("Registry file \"" + path + "\" is damaged at line " + std::to_string(damage.line) + ":"),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(damage.problem), std::string::npos) << message;
      EXPECT_EQ(message.find("terminate"), std::string::npos) << message;
      EXPECT_EQ(ReadText(path), damage.text);
      EXPECT_EQ(fs::last_write_time(path), written);
    }
  }
}

// The files a start makes only for its own run: its socket for other processes and the name of
// its type library.
struct TLeftovers {
  int sockets = 0;
  int type_libraries = 0;
};
TLeftovers CountLeftovers() {
  TLeftovers count;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(Env("XDG_RUNTIME_DIR") + "/quorvia/com", error))
    if (entry.is_socket()) ++count.sockets;
  const std::string temporary = Env("TMPDIR") + "/quorvia-" + std::to_string(::getuid());
  for (const auto& entry : fs::directory_iterator(temporary, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("qvsuiteTLB", 0) == 0 && name.ends_with(".tlb")) ++count.type_libraries;
  }
  return count;
}

TEST_F(Qvdesk, StartsLeaveNothingBehindAndAStartClearsWhatAKilledOneLeft) {
  SetUpDemo(true);
  if (HasFatalFailure()) return;
  EXPECT_EQ(CountLeftovers().sockets, 0) << "the registration run";

  const pid_t first = Start({});
  EXPECT_EQ(WaitForExit(first), 0);
  TLeftovers after = CountLeftovers();
  EXPECT_EQ(after.sockets, 0);
  EXPECT_EQ(after.type_libraries, 0);

  // A start killed once it serves and holds its library's name.
  const pid_t killed = Start({}, false);
  const std::string socket = Env("XDG_RUNTIME_DIR") + "/quorvia/com/" + std::to_string(killed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  while (std::chrono::steady_clock::now() < deadline &&
         !(fs::exists(socket) && CountLeftovers().type_libraries == 1 && fs::exists(report_)))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(socket));
  ::kill(killed, SIGKILL);
  EXPECT_EQ(WaitForExit(killed), 128 + SIGKILL);
  after = CountLeftovers();
  EXPECT_EQ(after.sockets, 1);
  EXPECT_EQ(after.type_libraries, 1);
  fs::remove(report_);

  const pid_t third = Start({});
  EXPECT_EQ(WaitForExit(third), 0);
  ExpectLoggedInReport();
  after = CountLeftovers();
  EXPECT_EQ(after.sockets, 0);
  EXPECT_EQ(after.type_libraries, 0);
}

}  // namespace
}  // namespace qv::app
