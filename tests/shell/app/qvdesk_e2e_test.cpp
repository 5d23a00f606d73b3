// The real program from end to end, in the scratch home the test runs in: the demo's set-up step
// (database, alias, login defaults, registration), then qvdesk started offscreen to a logged-in
// main window, once by a plain start whose login is silent and once as an automation server that
// this test logs in through the running object table. The program writes its state report after
// the first show and ends itself; the test reads the report and the exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "automation/qv98.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/option_value.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/enum_variant.h"
#include "platform/com/moniker.h"
#include "platform/com/remote_objects.h"
#include "platform/registry/registry.h"
#include "platform/shell/program_runner.h"
#include "shell/app/connection_app.h"
#include "shell/app/demo_setup.h"
#include "shell/app/qvdesk_shell.h"
#include "shell/app/startup_screens.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/support/leak_check_children.h"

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
    log_ = Env("TMPDIR") + "/keys.log";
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
    // The Tip of the Day would wait for its reader at every start: these runs switch it off.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kTipOfTheDayKey, true));
    registry.WriteBool("ShowTips", false);
  }

  // The program itself reads the real clock: a run is not started near the demo's daily
  // shut-down window (3:00 to 3:01 AM), which would end its session.
  static void WaitOutTheDemoShutdownWindow() {
    for (;;) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      ::localtime_r(&now, &local);
      const int second_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
      const int from = 3 * 3600 - kWaitSeconds - 30;
      const int to = 3 * 3600 + 90;
      if (second_of_day < from || second_of_day >= to) return;
      std::this_thread::sleep_for(std::chrono::seconds(to - second_of_day));
    }
  }

  // What a child process gets in its environment besides the test's own.
  struct TChildEnvironment {
    std::vector<std::string> set;    // NAME=value
    std::vector<std::string> unset;  // names left out
    std::string output;              // a file for standard output and error; empty: the test's
  };

  // Starts `arguments[0]` with the test's environment changed as `environment` says.
  pid_t Spawn(std::vector<std::string> arguments, TChildEnvironment environment) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text(*entry);
      const std::string name = text.substr(0, text.find('='));
      bool keep = true;
      for (const std::string& unset : environment.unset) keep = keep && name != unset;
      for (const std::string& set : environment.set) keep = keep && name != set.substr(0, set.find('='));
      if (keep) envp.push_back(*entry);
    }
    for (std::string& variable : environment.set) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!environment.output.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, environment.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    started_.push_back(pid);
    return pid;
  }

  // Starts a server that names itself on a pipe (`fd_option` followed by the pipe's number);
  // the first line it writes there is left in server_line_.
  pid_t StartServer(std::vector<std::string> arguments, const std::string& fd_option) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    const std::string fd = std::to_string(pipe_fds[1]);
    if (fd_option.back() == '=') {
      arguments.push_back(fd_option + fd);
    } else {
      arguments.push_back(fd_option);
      arguments.push_back(fd);
    }
    const pid_t server = Spawn(std::move(arguments), {{}, {}, Env("TMPDIR") + "/server.txt"});
    ::close(pipe_fds[1]);
    server_line_.clear();
    char c = 0;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') server_line_ += c;
    ::close(pipe_fds[0]);
    return server;
  }
  // Starts qvdesk with the state report asked for and, with `exit_after_report`, its own exit
  // after it.
  pid_t Start(std::vector<std::string> arguments, TChildEnvironment environment = {}, bool exit_after_report = true) {
    WaitOutTheDemoShutdownWindow();
    arguments.insert(arguments.begin(), kQvdesk);
    environment.unset.push_back("QV_STATE_REPORT_EXIT");
    environment.set.push_back("QV_STATE_REPORT=" + report_);
    if (exit_after_report) environment.set.push_back("QV_STATE_REPORT_EXIT=1");
    return Spawn(std::move(arguments), std::move(environment));
  }

  // The environment of qvdesk on the X server `display` ("DISPLAY=:n"), with `more` besides.
  static TChildEnvironment OnXServer(const std::string& display, std::vector<std::string> more = {}) {
    TChildEnvironment environment{{display, "QT_QPA_PLATFORM=xcb"}, {}, {}};
    environment.set.insert(environment.set.end(), more.begin(), more.end());
    for (std::string& variable : qv::testing_support::KeepGlDriverVariables(Env("LD_PRELOAD")))
      environment.set.push_back(std::move(variable));
    return environment;
  }

  // The environment that has qvdesk type the script's steps, logged to log_.
  TChildEnvironment KeyScript(const std::vector<std::string>& steps) {
    const std::string script = Env("TMPDIR") + "/keys.txt";
    std::ofstream file(script, std::ios::trunc);
    for (const std::string& step : steps) file << step << "\n";
    std::filesystem::remove(log_);
    return {{"QV_KEY_SCRIPT=" + script, "QV_KEY_SCRIPT_LOG=" + log_}, {}, {}};
  }

  // Runs `arguments` to its end (bounded) with its output in a file; the exit status and the
  // output.
  std::pair<int, std::string> RunCaptured(std::vector<std::string> arguments, TChildEnvironment environment = {}) {
    environment.output = Env("TMPDIR") + "/child-output.txt";
    const std::string output = environment.output;
    const int status = WaitForExit(Spawn(std::move(arguments), std::move(environment)));
    return {status, ReadText(output)};
  }

  // The exit status of `pid`; -1 when it still runs after the bounded wait (TearDown kills it).
  int WaitForExit(pid_t pid, int seconds = kWaitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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

  // Waits, bounded, until the program `pid` has written its state report of a logged-in main
  // window; fails when it ends first or never gets there.
  void WaitUntilLoggedIn(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (!fs::exists(report_) && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      ASSERT_NE(::waitpid(pid, &status, WNOHANG), pid) << "ended early with " << status;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(report_)) << "never logged in";
  }

  // The report of a logged-in main window on the demo configuration.
  void ExpectLoggedInReport(const std::string& user = kDemoUser, const std::string& password = kDemoPassword) {
    const std::string text = ReadText(report_);
    ASSERT_FALSE(text.empty()) << "no state report at " << report_;
    EXPECT_EQ(text.find(password), std::string::npos) << "the report holds no password";
    const json report = json::parse(text);
    EXPECT_TRUE(report["login"]["logged_in"].get<bool>()) << text;
    EXPECT_EQ(report["login"]["user"], user);
    // A clean first window: no error reported, every button of every bar showing, a picture
    // for every favourite.
    EXPECT_FALSE(report["errors_window"]["visible"].get<bool>());
    EXPECT_TRUE(report["errors_window"]["lines"].empty()) << report["errors_window"].dump(1);
    for (const json& row : report["toolbar_rows"])
      EXPECT_EQ(row["clipped_buttons"], 0) << row.dump() << " in a window " << report["window_width"] << " wide";
    ASSERT_FALSE(report["side_bar_pictures"].empty());
    for (const json& item : report["side_bar_pictures"]) EXPECT_TRUE(item["picture"].get<bool>()) << item.dump();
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
  std::string log_;
  std::vector<pid_t> started_;
  std::string server_line_;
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
  // The database holds the demo users' stored password texts: it and its folder are private.
  const auto mode = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(folder), fs::perms::owner_all);
  EXPECT_EQ(mode(folder + "/quorvia.db"), fs::perms::owner_read | fs::perms::owner_write);
  // A second run keeps the user's database (even when the script is gone now), and makes one an
  // earlier set-up left readable to others private.
  fs::permissions(folder + "/quorvia.db", fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  EXPECT_EQ(RunTool({kSetup, Env("TMPDIR") + "/no-such-script.sql"}).exit_code, 0);
  EXPECT_EQ(fs::last_write_time(folder + "/quorvia.db"), made);
  EXPECT_EQ(mode(folder + "/quorvia.db"), fs::perms::owner_read | fs::perms::owner_write);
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

// A second process takes the session's Application object from the object table and drives the
// program through it: a notebook shown with a saved search, the Notebooks collection walked, record
// links executed (a hostile one stays a criterion), a script refused the program's key in the
// sandbox, then Quit ends the program and its entry leaves the table.
TEST_F(Qvdesk, AnotherProcessDrivesTheSessionThroughItsApplicationObject) {
  using test::Call;
  constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
  const CLSID application_class = MakeGuid("{B6D2200B-F0A2-11D1-BC8D-00104B226CE4}");
  SetUpDemo(true);
  if (HasFatalFailure()) return;
  const auto count_matters = [&] {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open((Env("XDG_DATA_HOME") + "/quorvia/demo/quorvia.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_stmt* rows = nullptr;
      if (sqlite3_prepare_v2(db, "select count(*) from matter", -1, &rows, nullptr) == SQLITE_OK &&
          sqlite3_step(rows) == SQLITE_ROW)
        count = sqlite3_column_int(rows, 0);
      sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return count;
  };
  const int matters = count_matters();
  ASSERT_GT(matters, 0);
  const pid_t pid = Start({}, {}, false);
  // A call that never comes back (a box waiting for an answer) ends the program, so that the
  // test fails instead of hanging.
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 4 * kWaitSeconds * 10 && !finished; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!finished) ::kill(pid, SIGKILL);
  });
  struct TJoin {
    std::atomic<bool>& finished;
    std::thread& thread;
    ~TJoin() {
      finished = true;
      thread.join();
    }
  } join{finished, watchdog};
  ComPtr<IUnknown> found;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  while (std::chrono::steady_clock::now() < deadline &&
         FAILED(GetActiveObject(application_class, nullptr, found.Put()))) {
    int status = 0;
    ASSERT_NE(::waitpid(pid, &status, WNOHANG), pid) << "the program ended with " << status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(found) << "the Application object never entered the running object table";
  {
    ComPtr<IDispatch> app;
    ASSERT_EQ(found->QueryInterface(IDispatch::kIID, app.PutVoid()), S_OK);
    found = nullptr;
    const auto count = [&] {
      const test::TCall notebooks = Call(app.Get(), "Notebooks", kGet);
      EXPECT_EQ(notebooks.hr, S_OK) << notebooks.description;
      return Call(notebooks.result.pdispVal(), "Count", kGet).result.ToInt();
    };
    EXPECT_EQ(count(), 0);

    // Matters with a header criterion and one on query row 2, and one of its Parties tab.
    const test::TCall shown =
        Call(app.Get(), "ShowNotebook", DISPATCH_METHOD,
             {Variant("Matters"), Variant(), Variant("matter_key=2,matter_key[2]=4,Parties Tab.party_role=Client")});
    ASSERT_EQ(shown.hr, S_OK) << shown.description;
    EXPECT_EQ(shown.result.vt(), VT_DISPATCH);
    EXPECT_EQ(count(), 1);

    // A link made by the object, and a hostile one: its text is only compared with (the first
    // query row finds a matter, so that no box waits for an answer).
    const test::TCall link =
        Call(app.Get(), "EncodeURI", DISPATCH_METHOD, {Variant(1100), Variant(), Variant("matter_key=3")});
    ASSERT_EQ(link.hr, S_OK) << link.description;
    const std::string text = Call(link.result.pdispVal(), "URI", kGet).result.ToString();
    EXPECT_EQ(Call(app.Get(), "ExecuteURI", DISPATCH_METHOD, {Variant(text)}).hr, S_OK);
    const test::TCall hostile =
        Call(app.Get(), "EncodeURI", DISPATCH_METHOD,
             {Variant(1100), Variant(), Variant("matter_key=2,matter_name[1]=\"x'; drop table matter; --\"")});
    ASSERT_EQ(hostile.hr, S_OK) << hostile.description;
    const std::string hostile_text = Call(hostile.result.pdispVal(), "URI", kGet).result.ToString();
    EXPECT_EQ(Call(app.Get(), "ExecuteURI", DISPATCH_METHOD, {Variant(hostile_text)}).hr, S_OK);
    EXPECT_EQ(count(), 3);

    // The notebooks one by one, and Item by kind name and by key. (The remote layer carries
    // IDispatch only, so the walk goes through Item rather than the enumerator.)
    const test::TCall notebooks = Call(app.Get(), "Notebooks", kGet);
    IDispatch* list = notebooks.result.pdispVal();
    int walked = 0;
    for (int i = 0; i < Call(list, "Count", kGet).result.ToInt(); ++i)
      walked += Call(list, "Item", kGet, {Variant(i)}).result.vt() == VT_DISPATCH ? 1 : 0;
    EXPECT_EQ(walked, 3);
    EXPECT_EQ(Call(list, "Item", kGet, {Variant(2), Variant("Matters")}).result.vt(), VT_DISPATCH);
    EXPECT_EQ(Call(list, "Item", kGet, {Variant(0), Variant(1100)}).result.vt(), VT_DISPATCH);
    const test::TCall none = Call(list, "Item", kGet, {Variant(0), Variant("Nope")});
    EXPECT_TRUE(none.result.vt() != VT_DISPATCH || none.result.pdispVal() == nullptr);

    // Code from outside runs in the sandbox: the program's own key is refused to it.
    const test::TCall sum =
        Call(app.Get(), "ExecuteScript", DISPATCH_METHOD, {Variant("Result := @1 * @2"), Variant(6), Variant(7)});
    ASSERT_EQ(sum.hr, S_OK) << sum.description;
    EXPECT_EQ(sum.result.ToInt(), 42);
    const test::TCall refused =
        Call(app.Get(), "ExecuteScript", DISPATCH_METHOD, {Variant("Result := EncryptDES('abc')")});
    EXPECT_EQ(refused.hr, S_OK) << refused.description;
    EXPECT_EQ(refused.result.ToString(), "") << "sandboxed code used the program's key";

    EXPECT_EQ(Call(app.Get(), "Quit", DISPATCH_METHOD).hr, S_OK);
  }
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_EQ(GetActiveObject(application_class, nullptr, found.Put()), MK_E_UNAVAILABLE) << "the entry left the table";

  EXPECT_EQ(count_matters(), matters) << "the matters are all there";
}

// The README's users, each typed into the login dialog as a person does: the remembered user
// name is gone, so the focus starts in the user name box; Tab, the password, Enter.
TEST_F(Qvdesk, EachDemoUserLogsInByTypingIntoTheDialog) {
  SetUpDemo(false);
  if (HasFatalFailure()) return;
  const std::pair<const char*, const char*> users[] = {
      {"admin", "Admin#2026"}, {"mharlow", "Brief$Case7"}, {"JOkafor", "Motion!Filed9"}, {"tbennett", "Docket&Day4"}};
  for (const auto& [user, password] : users) {
    SCOPED_TRACE(user);
    {
      TRegistry alias;
      ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\" + kDemoAlias, false));
      alias.DeleteValue("Username");
    }
    std::filesystem::remove(report_);
    const pid_t pid = Start({}, KeyScript({"wait Login", std::string("type ") + user, "key Tab",
                                           std::string("type ") + password, "key Return", "gone Login"}));
    EXPECT_EQ(WaitForExit(pid), 0);
    const std::string log = ReadText(log_);
    EXPECT_NE(log.find("window Login focus=UserName"), std::string::npos) << log;
    ExpectLoggedInReport(user, password);
  }
}

// A wrong password: the refusal's text in a box, Enter closes it, the dialog is still there with
// the focus in the emptied password box, and the right password then logs in. Escape at the
// dialog ends the program normally and leaves the registry as it was.
TEST_F(Qvdesk, AWrongPasswordKeepsTheDialogAndEscapeEndsTheProgram) {
  SetUpDemo(false);
  if (HasFatalFailure()) return;
  const pid_t pid =
      Start({}, KeyScript({"wait Login", "type not-the-password", "key Return", "wait Error", "key Return",
                           "wait Login", std::string("type ") + kDemoPassword, "key Return", "gone Login"}));
  EXPECT_EQ(WaitForExit(pid), 0);
  const std::string log = ReadText(log_);
  const std::size_t box = log.find("window Error focus=OK\ntext: Invalid login credentials. Unable to log in. (19)");
  EXPECT_NE(box, std::string::npos) << log;
  EXPECT_NE(log.find("window Login focus=Password", box), std::string::npos) << "the dialog after the box\n" << log;
  EXPECT_EQ(log.find("timeout"), std::string::npos) << log;
  ExpectLoggedInReport();

  std::filesystem::remove(report_);
  const std::string hive = Env("QUORVIA_REGISTRY_DIR") + "/user.reg";
  const std::string before = ReadText(hive);
  ASSERT_FALSE(before.empty()) << hive;
  const pid_t cancelled = Start({}, KeyScript({"wait Login", "key Escape"}));
  EXPECT_EQ(WaitForExit(cancelled), 0);
  EXPECT_NE(ReadText(log_).find("window Login focus=Password"), std::string::npos) << ReadText(log_);
  EXPECT_FALSE(fs::exists(report_)) << "no main window was shown";
  EXPECT_EQ(ReadText(hive), before) << "Escape writes nothing";
}

// "Remember Password" and "Auto Start" of the expert layout, ticked with the keyboard, work for
// the embedded database: the next start logs in without the dialog.
TEST_F(Qvdesk, TheDialogRemembersTheLoginForTheNextStart) {
  SetUpDemo(false);
  if (HasFatalFailure()) return;
  {
    TRegistry options;
    ASSERT_TRUE(options.OpenKey(kOptionsRegistryKey, false));
    options.WriteInteger("LoginExpertMode", 1);
  }
  // From the password box: Tab to "Remember Password", Space, Tab (past the disabled "Use
  // Local Config") to "Auto Start", Space, Enter.
  const pid_t pid = Start({}, KeyScript({"wait Login", std::string("type ") + kDemoPassword, "key Tab", "type  ",
                                         "key Tab", "type  ", "key Return", "gone Login"}));
  EXPECT_EQ(WaitForExit(pid), 0);
  ExpectLoggedInReport();

  fs::remove(report_);
  const pid_t again = Start({}, KeyScript({"wait Login"}));
  EXPECT_EQ(WaitForExit(again), 0);
  EXPECT_EQ(ReadText(log_).find("window Login"), std::string::npos) << "no dialog at the automatic start";
  ExpectLoggedInReport();
}

// The same login under a real X server (Xvfb), the keys sent through the window system by
// xdotool, so that activation and focus are the window system's.
TEST_F(Qvdesk, ALoginTypedUnderAnXServer) {
  const auto found = [](const char* program) {
    return RunTool({"/bin/sh", "-c", std::string("command -v ") + program + " >/dev/null"}).exit_code == 0;
  };
  if (!found("Xvfb") || !found("xdotool")) GTEST_SKIP() << "Xvfb and xdotool (scripts/packages.txt) are not installed";
  SetUpDemo(false);
  if (HasFatalFailure()) return;
  const pid_t server = StartServer({"/usr/bin/Xvfb", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, "-displayfd");
  const std::string number = server_line_;
  ASSERT_FALSE(number.empty()) << ReadText(Env("TMPDIR") + "/server.txt");
  const std::string display = "DISPLAY=:" + number;
  const pid_t pid = Start({}, OnXServer(display));
  const auto xdotool = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    return RunCaptured(std::move(arguments), {{display}, {}, {}});
  };
  const auto [searched, windows] = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Login$"});
  EXPECT_EQ(searched, 0) << windows;
  const auto [asked, focused] = xdotool({"getwindowfocus", "getwindowname"});
  EXPECT_EQ(focused, "Login\n") << "the dialog has the keyboard";
  EXPECT_EQ(xdotool({"type", "--delay", "20", kDemoPassword}).first, 0);
  EXPECT_EQ(xdotool({"key", "Return"}).first, 0);
  EXPECT_EQ(WaitForExit(pid), 0);
  ::kill(server, SIGTERM);
  WaitForExit(server, 10);
  ExpectLoggedInReport();
}

// A screen reader's view: qvdesk under a real X server with Qt's accessibility bridge on a
// session bus of the test's own; after a login by keys the main window's tree reads over
// AT-SPI, Help > About runs through its object's action, and Escape closes the box.
TEST_F(Qvdesk, TheMainWindowsTreeReadsOverTheAccessibilityBus) {
  const auto found = [](const std::string& command) {
    return RunTool({"/bin/sh", "-c", command + " >/dev/null 2>&1"}).exit_code == 0;
  };
  if (!found("command -v Xvfb") || !found("command -v xdotool") || !found("command -v dbus-daemon") ||
      !found("command -v dbus-send") || !found("test -x /usr/libexec/at-spi-bus-launcher") ||
      !found("/usr/bin/python3 -c 'import pyatspi'"))
    GTEST_SKIP() << "Xvfb, xdotool, dbus-daemon, dbus-bin, at-spi2-core and python3-pyatspi (scripts/packages.txt) "
                    "are not installed";
  SetUpDemo(false);
  if (HasFatalFailure()) return;
  const pid_t x_server =
      StartServer({"/usr/bin/Xvfb", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, "-displayfd");
  const std::string display = "DISPLAY=:" + server_line_;
  ASSERT_NE(display, "DISPLAY=:") << ReadText(Env("TMPDIR") + "/server.txt");
  const pid_t bus_server = StartServer(
      {"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=unix:tmpdir=" + Env("TMPDIR")}, "--print-address=");
  const std::string bus = "DBUS_SESSION_BUS_ADDRESS=" + server_line_;
  ASSERT_NE(bus, "DBUS_SESSION_BUS_ADDRESS=") << ReadText(Env("TMPDIR") + "/server.txt");
  const TChildEnvironment session{{display, bus}, {}, {}};
  const auto run = [&](std::vector<std::string> arguments) { return RunCaptured(std::move(arguments), session); };
  // Turning the status on starts the accessibility bus by activation; Qt's bridge follows it.
  const auto [enabled, enabling] = run({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                        "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                                        "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"});
  ASSERT_EQ(enabled, 0) << enabling;

  Start({}, OnXServer(display, {bus}), false);
  EXPECT_EQ(run({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^Login$"}).first, 0);
  const std::string probe = QV_SOURCE_DIR "/tests/shell/app/atspi_probe.py";
  EXPECT_EQ(run({"/usr/bin/xdotool", "type", "--delay", "20", kDemoPassword}).first, 0);
  // The login dialog reads as its own object: its fields, the typed password without text.
  const auto [login_read, login] = run({"/usr/bin/python3", probe, "tree", "Login screen"});
  EXPECT_EQ(login_read, 0) << login;
  for (const char* line : {"frame|Login screen|", "  list item|DB Type:|", "  text|User Name:|",
                           "  password text|Password:|", "  push button|Connect|", "  check box|Auto Start|"})
    EXPECT_NE(("\n" + login).find(std::string("\n") + line), std::string::npos) << line << "\n" << login;
  const auto [password_read, password] = run({"/usr/bin/python3", probe, "text", "Password:", "Login screen"});
  EXPECT_EQ(password_read, 0) << password;
  EXPECT_EQ(password, "\n") << "a password is never read out";
  const auto [user_read, user] = run({"/usr/bin/python3", probe, "text", "User Name:", "Login screen"});
  EXPECT_EQ(user_read, 0) << user;
  EXPECT_EQ(user, std::string(kDemoUser) + "\n") << "the user name's value";
  EXPECT_EQ(run({"/usr/bin/xdotool", "key", "Return"}).first, 0);
  EXPECT_EQ(run({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quorvia$"}).first, 0);

  const auto [read, tree] = run({"/usr/bin/python3", probe, "tree"});
  ASSERT_EQ(read, 0) << tree;
  for (const char* line : {"frame|Quorvia|", "  menu bar|Menu bar|", "    menu item|File menu item|",
                           "      menu item|About Quorvia menu item|", "  tool bar|Side Bar|", "  tool bar|Help|",
                           "    push button|Quorvia Help button|", "  status bar|Status bar|",
                           "    label|The modified flag panel|", "    label|The hint panel|"})
    EXPECT_NE(("\n" + tree).find(std::string("\n") + line), std::string::npos) << line << "\n" << tree;

  // Tab moves the focus; a screen reader hears where it went. Without a window manager the
  // main window gets the keyboard only when given it.
  EXPECT_EQ(run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Quorvia$", "windowfocus", "--sync"}).first,
            0);
  const auto [listened, focused] = run({"/usr/bin/python3", probe, "focus", "Tab", "Tab"});
  EXPECT_EQ(listened, 0) << "no focus event: " << focused;
  EXPECT_NE(focused.find('|'), std::string::npos) << focused;

  const auto [acted, action] = run({"/usr/bin/python3", probe, "action", "About Quorvia menu item"});
  EXPECT_EQ(acted, 0) << action;
  EXPECT_NE(action.find("Click this menu item"), std::string::npos) << action;
  EXPECT_EQ(run({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^About Quorvia$"}).first, 0);
  EXPECT_EQ(run({"/usr/bin/xdotool", "key", "Escape"}).first, 0);
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    closed = run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^About Quorvia$"}).first != 0;
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(closed) << "Escape closes the box";

  // A notebook opened from its favourite lists its grids, rows and cells; moving the current
  // cell with the arrow keys is heard as focus on cell objects, whose values read as text.
  const auto [opened, opening] = run({"/usr/bin/python3", probe, "action", "Matters"});
  EXPECT_EQ(opened, 0) << opening;
  std::string notebook;
  for (int i = 0; i < 50 && notebook.find("notebook header grid") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    notebook = run({"/usr/bin/python3", probe, "tree"}).second;
  }
  EXPECT_NE(notebook.find("|Matters notebook header grid|"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("|Header row|"), std::string::npos) << notebook;
  EXPECT_EQ(run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Quorvia$", "windowfocus", "--sync"}).first,
            0);
  const auto [moved, cells] = run({"/usr/bin/python3", probe, "focus", "Tab", "Down", "Down", "Right"});
  EXPECT_EQ(moved, 0) << cells;
  EXPECT_NE(cells.find("table cell|"), std::string::npos) << cells << "\n" << notebook;
  // The cell the focus reached last answers its value (the find row's: empty) as text.
  const std::size_t last = cells.rfind("table cell|");
  if (last != std::string::npos) {
    const std::string name = cells.substr(last + 11, cells.find('\n', last) - last - 11);
    const auto [read_cell, value] = run({"/usr/bin/python3", probe, "text", name});
    EXPECT_EQ(read_cell, 0) << name << ": " << value;
  }
  ::kill(bus_server, SIGTERM);
  ::kill(x_server, SIGTERM);
}

// SIGTERM ends a logged-in program as File > Exit does: status 0, soon, and a registry that
// reads back whole.
TEST_F(Qvdesk, SigtermEndsALoggedInProgramAsExitDoes) {
  SetUpDemo(true);
  if (HasFatalFailure()) return;
  const pid_t pid = Start({}, {}, false);
  WaitUntilLoggedIn(pid);
  if (HasFatalFailure()) return;
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(pid, 10), 0);
  TRegistry alias;
  ASSERT_TRUE(alias.OpenKeyReadOnly(LocalAliasListKey() + "\\" + kDemoAlias));
  EXPECT_FALSE(alias.ReadString("Username").empty());
  EXPECT_FALSE(alias.ReadString("Password").empty());
  TRegistry options;
  ASSERT_TRUE(options.OpenKeyReadOnly(kOptionsRegistryKey));
  EXPECT_EQ(options.ReadInteger("AutoStart"), 1);
}

// The web browser and the PDF viewer are modules loaded at their first use: a start to the
// logged-in main window maps neither them nor the Qt libraries they bring, nor the metafile and
// compound file libraries before a metafile is drawn or a compound file opened.
TEST_F(Qvdesk, AStartToTheFirstWindowLoadsNeitherTheBrowserNorThePdfViewer) {
  SetUpDemo(true);
  if (HasFatalFailure()) return;
  const pid_t pid = Start({}, {}, false);
  WaitUntilLoggedIn(pid);
  if (HasFatalFailure()) return;
  const std::string maps = ReadText("/proc/" + std::to_string(pid) + "/maps");
  ASSERT_NE(maps.find("libQt6Widgets"), std::string::npos) << "the map of the running program";
  for (const char* library :
       {"libqvwebbrowser.so", "libqvpdfviewer.so", "libQt6WebEngineCore", "libQt6Pdf", "libwmf", "libgsf"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded at start";
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(pid, 10), 0);
}

// With the Tip of the Day on, the start ends by itself where it is asked to, and a first SIGTERM
// ends it while the tip waits for its reader: the tip never holds the end.
TEST_F(Qvdesk, TheTipOfTheDayAtStartHoldsNeitherTheReportsExitNorAFirstSigterm) {
  SetUpDemo(true);
  if (HasFatalFailure()) return;
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kTipOfTheDayKey, true));
    registry.WriteBool("ShowTips", true);
  }
  struct TRow {
    const char* name;
    bool exit_after_report;  // else a SIGTERM once the first show is reported
  } rows[] = {{"the state report's exit", true}, {"a first SIGTERM", false}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(report_);
    const pid_t pid = Start({}, {}, row.exit_after_report);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    int status = 0;
    bool ended = false;
    while (!fs::exists(report_) && std::chrono::steady_clock::now() < deadline && !ended) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended) std::erase(started_, pid);
    ASSERT_TRUE(fs::exists(report_)) << "never showed its first window";
    if (!row.exit_after_report) {
      ASSERT_FALSE(ended) << "ended with " << status << " before the signal";
      // The tip shows once the first show is done: give it the time to open.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      ASSERT_EQ(::kill(pid, SIGTERM), 0);
    }
    if (ended) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_EQ(WaitForExit(pid, 15), 0) << "-1: still running, held by the tip";
    }
  }
}

// --help, --version and an unknown switch answer at once, never write the registry, and end
// with 0, 0 and 2.
TEST_F(Qvdesk, HelpVersionAndAnUnknownSwitchAnswerWithoutTheRegistry) {
  const std::string home = Env("TMPDIR") + "/untouched";
  fs::create_directories(home + "/config");
  fs::create_directories(home + "/registry");
  const TChildEnvironment fresh{{"XDG_CONFIG_HOME=" + home + "/config", "QUORVIA_REGISTRY_DIR=" + home + "/registry"},
                                {"DISPLAY", "QT_QPA_PLATFORM"},
                                {}};
  struct TRow {
    const char* argument;
    int status;
    const char* output;
  } rows[] = {
      {"--help", 0, "Usage: qvdesk"},
      {"-h", 0, "/regserver"},
      {"--version", 0, "qvdesk (Quorvia desk) 1."},
      {"--frobnicate", 2, "qvdesk: unknown switch --frobnicate\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.argument);
    const auto [status, output] = RunCaptured({kQvdesk, row.argument}, fresh);
    EXPECT_EQ(status, row.status);
    EXPECT_NE(output.find(row.output), std::string::npos) << output;
  }
  const auto [status, usage] = RunCaptured({kQvdesk, "--help"}, fresh);
  for (const char* part : {"/unregserver", "/automation", "/embedding", "/standalone", "qvi://", "qvid://",
                           "QV_STATE_REPORT", "QV_STATE_REPORT_EXIT", "XDG_DATA_HOME"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  EXPECT_TRUE(fs::is_empty(home + "/config"));
  EXPECT_TRUE(fs::is_empty(home + "/registry"));
}

// Without a display (neither DISPLAY nor QT_QPA_PLATFORM, as over ssh) the set-up step and the
// registration succeed, and a start that needs a window says so in one line and ends with 1.
TEST_F(Qvdesk, WithoutADisplayRegistrationRunsAndAStartEndsWithOneLine) {
  const TChildEnvironment no_display{{}, {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}, {}};
  const auto [made, made_output] = RunCaptured({kSetup, kScript}, no_display);
  EXPECT_EQ(made, 0) << made_output;
  const auto [registered, registered_output] = RunCaptured({kQvdesk, "/regserver"}, no_display);
  EXPECT_EQ(registered, 0) << registered_output;
  EXPECT_TRUE(fs::exists(Env("XDG_DATA_HOME") + "/quorvia/typelib"));
  const auto [started, line] = RunCaptured({kQvdesk}, no_display);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_NE(line.find("DISPLAY"), std::string::npos) << line;
  const auto [unregistered, unregistered_output] = RunCaptured({kQvdesk, "/unregserver"}, no_display);
  EXPECT_EQ(unregistered, 0) << unregistered_output;
}

// A configuration that names a font it does not hold still has it reported in the errors
// window.
TEST_F(Qvdesk, AMissingFontOfTheConfigurationIsReported) {
  SetUpDemo(true);
  if (HasFatalFailure()) return;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((Env("XDG_DATA_HOME") + "/quorvia/demo/quorvia.db").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "delete from propertyfont where font_name = 'FIND MODE FONT'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(WaitForExit(Start({})), 0);
  const json report = json::parse(ReadText(report_));
  EXPECT_EQ(report["errors_window"]["lines"],
            json::array({"TQvComponent.GetFontProperty: Font not found: Find Mode Font"}));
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
          Start(*start.mode ? std::vector<std::string>{start.mode} : std::vector<std::string>{}, {{}, {}, errors});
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
  const pid_t killed = Start({}, {}, false);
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
