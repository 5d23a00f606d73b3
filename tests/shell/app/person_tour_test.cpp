// A person's tour of the demo: the built qvdesk on an X server of its own (Xvfb) with a window
// manager (openbox), worked only through X events sent by xdotool at the places the program's
// state report names. The program is never called in process: the tour reads the report (asked
// for again with SIGUSR1 after each action) and the demo database (with SQLite). Each step of
// the table leaves a screenshot in the build folder for a person to look at.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "shell/app/demo_setup.h"
#include "shell/app/startup_screens.h"
#include "tests/shell/app/x_screen.h"
#include "tests/support/leak_check_children.h"

extern char** environ;

namespace qv::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kQvdesk = QV_QVDESK_PATH;
constexpr const char* kSetup = QV_DEMO_SETUP_PATH;
constexpr const char* kScript = QV_DEMO_DATA_DIR "/demo_config_sqlite.sql";
constexpr const char* kShots = QV_TOUR_SHOT_DIR;
constexpr const char* kRegsvr = QV_REGSVR_PATH;
constexpr const char* kServerLibraries = QV_SERVER_LIBRARIES;
constexpr const char* kReportLibrary = QV_REPORT_LIBRARY_FULL;
constexpr const char* kReportLibraryFile = "libqvsuiteReport.so";
constexpr auto kPatience = std::chrono::seconds(30);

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

bool Installed(const char* program) {
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (::access((std::string(folder) + program).c_str(), X_OK) == 0) return true;
  return false;
}

// The middle of a report's rectangle.
std::pair<int, int> Middle(const json& rect) {
  return {rect["x"].get<int>() + rect["width"].get<int>() / 2, rect["y"].get<int>() + rect["height"].get<int>() / 2};
}

// The program under the tour, its X server and window manager, and the ways a person reaches it.
class TTour {
public:
  ~TTour() {
    screen_.reset();
    for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
      ::kill(*it, SIGKILL);
      ::waitpid(*it, nullptr, 0);
    }
  }

  // Xvfb on a free display (it names it on a pipe) and openbox on it, ready when the manager
  // has announced itself on the root window.
  bool StartDisplay(const std::string& openbox_config = "") {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return false;
    const pid_t server = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-nolisten", "tcp",
                                "-screen", "0", "1600x1000x24"},
                               {}, Env("TMPDIR") + "/xvfb.txt");
    ::close(pipe_fds[1]);
    std::string number;
    char c = 0;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe_fds[0]);
    if (number.empty() || server <= 0) return false;
    display_ = ":" + number;
    screen_ = std::make_unique<testing_support::TXScreen>(display_);
    if (!screen_->Open()) return false;
    std::vector<std::string> openbox = {"/usr/bin/openbox", "--sm-disable"};
    if (!openbox_config.empty()) openbox.insert(openbox.end(), {"--config-file", openbox_config});
    Spawn(openbox, {"DISPLAY=" + display_}, Env("TMPDIR") + "/openbox.txt");
    return WaitUntil([&] { return screen_->WindowManagerRunning(); });
  }

  // The demo in the scratch home, as scripts/demo-setup makes it: the database, the program's
  // registration and that of the server libraries the demo's menu items create objects of.
  bool SetUpDemo() {
    if (Run({kSetup, kScript}) != 0 || Run({kQvdesk, "/regserver"}) != 0) return false;
    std::istringstream libraries(ReadText(kServerLibraries));
    for (std::string library; std::getline(libraries, library);)
      if (!library.empty() && Run({kRegsvr, library}) != 0) return false;
    TRegistry registry;
    if (!registry.OpenKey(kTipOfTheDayKey, true)) return false;
    registry.WriteBool("ShowTips", true);
    return true;
  }

  // The program runs from a folder of its own that holds the test report library where an
  // installation keeps its report library (everything else links to the build's files), so the
  // report wizard opens without the Java engine.
  static std::string ProgramWithReportLibrary() {
    const fs::path original(kQvdesk);
    const fs::path folder = fs::path(Env("TMPDIR")) / "program";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(original.parent_path())) {
      const fs::path name = entry.path().filename();
      if (name == original.filename() || name == kReportLibraryFile) continue;
      std::error_code exists;
      fs::create_symlink(entry.path(), folder / name, exists);
    }
    // A hard link (or a copy): the program finds its folder through its own path.
    const fs::path program = folder / original.filename();
    fs::remove(program);
    std::error_code linked;
    fs::create_hard_link(original, program, linked);
    if (linked) fs::copy_file(original, program);
    fs::copy_file(fs::path(kReportLibrary) / kReportLibraryFile, folder / kReportLibraryFile,
                  fs::copy_options::overwrite_existing);
    return program.string();
  }

  // `more` adds to (or replaces in) the program's environment; `folder` is its working folder
  // (the test's own when empty).
  // `program` is the build's program with its own report library when given.
  void StartProgram(const std::vector<std::string>& more = {}, const std::string& folder = "",
                    const std::string& program = "") {
    report_ = Env("TMPDIR") + "/tour-report.json";
    fs::remove(report_);
    serial_ = 0;
    ended_.reset();
    std::vector<std::string> set = {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "QV_STATE_REPORT=" + report_};
    const std::vector<std::string> kept = testing_support::KeepGlDriverVariables(Env("LD_PRELOAD"));
    set.insert(set.end(), kept.begin(), kept.end());
    set.insert(set.end(), more.begin(), more.end());
    program_ = Spawn({program.empty() ? ProgramWithReportLibrary() : program}, set,
                     Env("TMPDIR") + "/qvdesk-output.txt", folder);
  }
  pid_t ProgramPid() const { return program_; }
  // Waits for the report the program writes when its main window first shows, without asking
  // (the program ends at the signal that asks until it has set up its answer).
  bool WaitForFirstReport() {
    return WaitUntil([&] { return ReadReport().is_object() || !Alive(); }) && Alive();
  }
  const std::string& Display() const { return display_; }

  // Whether the program still runs; its end status is kept.
  bool Alive() {
    if (ended_) return false;
    int status = 0;
    if (::waitpid(program_, &status, WNOHANG) != program_) return true;
    ended_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::erase(started_, program_);
    return false;
  }
  std::optional<int> EndStatus() const { return ended_; }
  std::string ProgramOutput() const { return ReadText(Env("TMPDIR") + "/qvdesk-output.txt"); }

  // A fresh report of the running program; empty when it does not answer.
  json Report() {
    if (!Alive()) return json();
    const int before = serial_;
    ::kill(program_, SIGUSR1);
    json fresh;
    WaitUntil([&] {
      json read = ReadReport();
      if (read.is_object() && read.value("serial", 0) > before) fresh = std::move(read);
      return !fresh.is_null() || !Alive();
    });
    if (fresh.is_object()) serial_ = fresh["serial"].get<int>();
    return fresh;
  }

  // Asks for reports until `holds` is true of one; that report, or the last one read.
  json WaitForReport(const std::function<bool(const json&)>& holds) {
    json last;
    WaitUntil([&] {
      last = Report();
      return last.is_null() || holds(last);
    });
    return last;
  }

  // Keys, text and clicks through the X server.
  void Click(int x, int y, int times, int button) {
    Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    Xdotool({"click", "--repeat", std::to_string(times), "--delay", "80", std::to_string(button)});
  }
  void Key(const std::string& keys) { Xdotool({"key", "--clearmodifiers", keys}); }
  void Type(const std::string& text) { Xdotool({"type", "--delay", "30", text}); }
  void Click(int x, int y, int times = 1) {
    Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    Xdotool({"click", "--repeat", std::to_string(times), "--delay", "80", "1"});
  }
  // Asks the window manager to close the visible window named `name` (openbox's Alt+F4, as the
  // title bar's close button does).
  void CloseWindow(const std::string& name) {
    Xdotool({"search", "--onlyvisible", "--name", "^" + name + "$", "windowactivate", "--sync"});
    Key("alt+F4");
  }
  // A click with `modifiers` ("ctrl+shift") held down.
  void ClickWith(const std::string& modifiers, int x, int y, int times = 1) {
    Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    Xdotool({"keydown", modifiers});
    Xdotool({"click", "--repeat", std::to_string(times), "--delay", "80", "1"});
    Xdotool({"keyup", modifiers});
  }
  void Click(const json& rect, int times = 1) {
    const auto [x, y] = Middle(rect);
    Click(x, y, times);
  }
  // Whether a visible window of this name is on the screen (within the patience).
  bool WaitForWindow(const std::string& name) {
    return WaitUntil([&] { return Xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"}) == 0; });
  }
  // Gives the keyboard to the visible window of this name; false when there is none.
  bool ActivateWindow(const std::string& name) {
    return Xdotool({"search", "--onlyvisible", "--name", "^" + name + "$", "windowactivate", "--sync"}) == 0;
  }
  std::string FocusedWindowName() {
    const std::string out = Env("TMPDIR") + "/xdotool.txt";
    Spawned(Spawn({"/usr/bin/xdotool", "getwindowfocus", "getwindowname"}, {"DISPLAY=" + display_}, out));
    std::string name = ReadText(out);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

  // The whole screen as a PNG in the build folder's tour folder.
  void Screenshot(const std::string& name) {
    fs::create_directories(kShots);
    EXPECT_TRUE(screen_->SaveScreenshot(std::string(kShots) + "/" + name + ".png")) << name;
  }

  // What the screen shows in a report's rectangle now (null when it could not be read).
  QImage Picture(const json& rect) {
    const std::string path = Env("TMPDIR") + "/picture.png";
    if (!screen_->SaveScreenshot(path)) return QImage();
    return QImage(QString::fromStdString(path))
        .copy(rect["x"].get<int>(), rect["y"].get<int>(), rect["width"].get<int>(), rect["height"].get<int>());
  }

  // One value of the demo database, read with SQLite; empty for none.
  static std::string Query(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2((Env("XDG_DATA_HOME") + "/quorvia/demo/quorvia.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
      sqlite3_stmt* rows = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr) == SQLITE_OK && sqlite3_step(rows) == SQLITE_ROW &&
          sqlite3_column_text(rows, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
      sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return value;
  }

  // True once `done` is; false after the patience.
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The status of a program run to its end (-1: it did not end in time).
  int Run(const std::vector<std::string>& arguments) {
    return Spawned(Spawn(arguments, {}, Env("TMPDIR") + "/tool-output.txt"));
  }
  // Its output too.
  int Run(const std::vector<std::string>& arguments, std::string& output) {
    const std::string file = Env("TMPDIR") + "/tool-output.txt";
    const int status = Run(arguments);
    output = ReadText(file);
    return status;
  }

private:
  json ReadReport() const {
    const std::string text = ReadText(report_);
    if (text.empty()) return json();
    try {
      return json::parse(text);
    } catch (const json::exception&) {
      return json();
    }
  }

  int Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    return Spawned(Spawn(arguments, {"DISPLAY=" + display_}, Env("TMPDIR") + "/xdotool.txt"));
  }

  int Spawned(pid_t pid) {
    if (pid <= 0) return -1;
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(started_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  pid_t Spawn(std::vector<std::string> arguments, const std::vector<std::string>& set, const std::string& output,
              const std::string& folder = "") {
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
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

  std::string display_;
  std::unique_ptr<testing_support::TXScreen> screen_;
  std::string report_;
  pid_t program_ = -1;
  std::optional<int> ended_;
  int serial_ = 0;
  std::vector<pid_t> started_;
};

// --- What the steps look for in a report -----------------------------------------------------

const json* MenuItem(const json& report, const std::string& path) {
  for (const json& item : report["menu_items"])
    if (item["item"] == path) return &item;
  return nullptr;
}

const json* ActiveNotebook(const json& report) {
  if (!report.contains("mdi") || report["mdi"].is_null()) return nullptr;
  for (const json& window : report["mdi"]["windows"])
    if (window["active"].get<bool>() && window.contains("notebook") && window["notebook"].is_object())
      return &window["notebook"];
  return nullptr;
}

std::string ActiveTitle(const json& report) {
  if (!report.contains("mdi") || report["mdi"].is_null()) return "";
  for (const json& window : report["mdi"]["windows"])
    if (window["active"].get<bool>()) return window["title"].get<std::string>();
  return "";
}

// A report window named `viewer` closes by Escape, its report dialog `dialog` takes the focus
// back, and Escape closes the dialog.
void CloseReportWindowThenDialog(TTour& tour, const std::string& viewer, const std::string& dialog) {
  ASSERT_TRUE(tour.ActivateWindow(viewer));
  tour.Key("Escape");
  EXPECT_TRUE(TTour::WaitUntil([&] { return !tour.ActivateWindow(viewer); })) << "the report window stays";
  const json back =
      tour.WaitForReport([&](const json& r) { return ActiveTitle(r) == dialog && r["focus"].is_object(); });
  ASSERT_EQ(ActiveTitle(back), dialog) << back["mdi"].dump();
  tour.Key("Escape");
  const json closed = tour.WaitForReport([&](const json& r) {
    for (const json& window : r["mdi"]["windows"])
      if (window["title"] == dialog) return false;
    return true;
  });
  for (const json& window : closed["mdi"]["windows"]) EXPECT_NE(window["title"], dialog) << "Escape closes the dialog";
}

const json* Column(const json& grid, const std::string& name) {
  for (const json& column : grid["columns"])
    if (column["name"] == name) return &column;
  return nullptr;
}

// Whether `inner` lies within `outer` and is at least a few pixels high.
bool Shows(const json& inner, const json& outer) {
  if (!inner.is_object() || !outer.is_object()) return false;
  const int x = inner["x"], y = inner["y"], w = inner["width"], h = inner["height"];
  const int ox = outer["x"], oy = outer["y"], ow = outer["width"], oh = outer["height"];
  return h >= 8 && w >= 8 && x >= ox && y >= oy && x + w <= ox + ow && y + h <= oy + oh;
}

// The favourites of the side bar (the first group) that show, by caption.
std::vector<std::string> Favourites(const json& report) {
  std::vector<std::string> names;
  for (const json& item : report["side_bar_pictures"])
    if (item["group"] == 0 && item["rect"].is_object()) names.push_back(item["item"]);
  return names;
}

// Opens the menu item `path` names ("Menu|Sub-menu|Item"): the menu's title clicked, then each
// item on the way.
void ChooseMenuItem(TTour& tour, const std::string& path) {
  const std::string menu = path.substr(0, path.find('|'));
  const json before = tour.Report();
  const json* title = MenuItem(before, menu);
  ASSERT_TRUE(title && (*title)["rect"].is_object()) << "no menu " << menu;
  tour.Click((*title)["rect"]);
  for (std::size_t bar = path.find('|'); bar != std::string::npos;) {
    const std::size_t next = path.find('|', bar + 1);
    const std::string step = path.substr(0, next);
    const json open = tour.WaitForReport([&](const json& report) {
      const json* item = MenuItem(report, step);
      return item && (*item)["rect"].is_object();
    });
    const json* item = MenuItem(open, step);
    ASSERT_TRUE(item && (*item)["rect"].is_object()) << "no item " << step;
    EXPECT_TRUE((*item)["enabled"].get<bool>()) << step << " is disabled";
    tour.Click((*item)["rect"]);
    bar = next;
  }
}

void CloseActiveNotebook(TTour& tour) {
  const json before = tour.Report();
  const std::size_t windows = before["mdi"]["windows"].size();
  ChooseMenuItem(tour, "File|Close");
  const json after = tour.WaitForReport(
      [&](const json& report) { return report["mdi"]["windows"].size() < windows || report["modal"].is_string(); });
  ASSERT_LT(after["mdi"]["windows"].size(), windows) << "the notebook did not close: " << after["modal"];
}

// The leaf items under `menu`.
std::vector<std::string> MenuLeaves(const json& report, const std::string& menu) {
  std::vector<std::string> leaves;
  const json& items = report["menu_items"];
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = items[i]["item"];
    if (item.rfind(menu + "|", 0) != 0) continue;
    const bool parent = i + 1 < items.size() && items[i + 1]["item"].get<std::string>().rfind(item + "|", 0) == 0;
    if (!parent) leaves.push_back(item);
  }
  return leaves;
}

// The grid of section `section` of the active notebook that has the column `name`; null when
// none.
const json* GridWith(const json& report, int section, const std::string& name) {
  const json* notebook = ActiveNotebook(report);
  if (!notebook) return nullptr;
  for (const json& grid : (*notebook)["grids"])
    if (grid["section"] == section && Column(grid, name)) return &grid;
  return nullptr;
}

// Answers the message box that shows with Enter; its text.
// The part of a screen rectangle inside another (the area that shows it); the rectangle itself
// when they do not meet or either is missing.
json VisiblePart(const json& rect, const json& area) {
  if (!rect.is_object() || !area.is_object()) return rect;
  const int left = std::max(rect["x"].get<int>(), area["x"].get<int>());
  const int top = std::max(rect["y"].get<int>(), area["y"].get<int>());
  const int right =
      std::min(rect["x"].get<int>() + rect["width"].get<int>(), area["x"].get<int>() + area["width"].get<int>());
  const int bottom =
      std::min(rect["y"].get<int>() + rect["height"].get<int>(), area["y"].get<int>() + area["height"].get<int>());
  if (right <= left || bottom <= top) return rect;
  return {{"x", left}, {"y", top}, {"width", right - left}, {"height", bottom - top}};
}

std::string AnswerBox(TTour& tour) {
  const json shown = tour.WaitForReport([](const json& r) { return r["modal"].is_string(); });
  std::string text;
  if (shown["dialog"].is_object())
    for (const json& control : shown["dialog"]["controls"])
      if (control["class"] == "QLabel" && control["text"].is_string()) text += control["text"].get<std::string>();
  tour.Key("Return");
  tour.WaitForReport([](const json& r) { return r["modal"].is_null(); });
  return text;
}

// Waits until the active notebook window is `title` and shows its header grid.
json WaitForNotebook(TTour& tour, const std::string& title) {
  return tour.WaitForReport([&](const json& report) {
    const json* notebook = ActiveNotebook(report);
    return ActiveTitle(report).find(title) != std::string::npos && notebook && !(*notebook)["grids"].empty();
  });
}

// What the desktop's opener was asked to open during the tour, one path a line: the program's
// PATH starts with a folder whose xdg-open only records its argument.
std::string OpenedRecord() { return Env("TMPDIR") + "/desktop-opened.txt"; }

std::string RecordingOpenerFolder() {
  const fs::path folder = fs::path(Env("TMPDIR")) / "tour-bin";
  fs::create_directories(folder);
  const fs::path opener = folder / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << OpenedRecord() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  return folder.string();
}

// --- The tour -----------------------------------------------------------------------------------

struct TStep {
  const char* name;  // also the screenshot's file name
  std::function<void(TTour&)> run;
  bool ends = false;  // the program ends in this step
};

const std::vector<TStep>& Steps() {
  static const std::vector<TStep> steps = {
      {"01-login",
       [](TTour& tour) {
         ASSERT_TRUE(tour.WaitForWindow("Login")) << "no login window";
         EXPECT_EQ(tour.FocusedWindowName(), "Login");
         tour.Type(kDemoPassword);
         tour.Key("Return");
         const json report = tour.WaitForReport([](const json& report) {
           return report.contains("login") && report["login"]["logged_in"].get<bool>() &&
                  report["first_show_done"].get<bool>();
         });
         ASSERT_TRUE(report.contains("login")) << "no report of a logged-in window";
         EXPECT_EQ(report["login"]["user"], kDemoUser);
       }},
      {"02-tip-of-the-day",
       [](TTour& tour) {
         const json shown = tour.WaitForReport([](const json& report) { return report["modal"] == "Tip Of The Day"; });
         ASSERT_EQ(shown["modal"], "Tip Of The Day");
         tour.Key("Escape");
         // Closed, and the main window has the keyboard again.
         const json closed = tour.WaitForReport([](const json& report) {
           bool main_active = false;
           for (const json& window : report["windows"])
             main_active = main_active || (window["title"] == "Quorvia" && window["active"].get<bool>());
           return report["modal"].is_null() && main_active;
         });
         EXPECT_TRUE(closed["modal"].is_null()) << closed["modal"];
         for (const json& window : closed["windows"])
           EXPECT_NE(window["title"], "Quorvia Connections") << "the tray window shows only on demand";
       }},
      {"03-favourites",
       [](TTour& tour) {
         const std::vector<std::string> favourites = Favourites(tour.Report());
         ASSERT_FALSE(favourites.empty());
         for (const std::string& name : favourites) {
           SCOPED_TRACE("favourite " + name);
           const json now = tour.Report();
           for (const json& item : now["side_bar_pictures"])
             if (item["item"] == name && item["group"] == 0) tour.Click(item["rect"]);
           const json opened = tour.WaitForReport(
               [&](const json& r) { return r["modal"].is_string() || ActiveNotebook(r) != nullptr; });
           if (opened["modal"].is_string()) {
             ADD_FAILURE() << "a box instead of " << name << ": " << opened["dialog"].dump();
             AnswerBox(tour);
             continue;
           }
           ASSERT_NE(ActiveNotebook(opened), nullptr) << name << " opened no notebook: " << opened["mdi"].dump();
           tour.Screenshot("03-favourite-" + name);
           CloseActiveNotebook(tour);
         }
       }},
      {"04-notebooks-menu",
       [](TTour& tour) {
         const std::vector<std::string> items = MenuLeaves(tour.Report(), "Notebooks");
         ASSERT_FALSE(items.empty());
         for (const std::string& path : items) {
           SCOPED_TRACE(path);
           ChooseMenuItem(tour, path);
           const json opened = tour.WaitForReport(
               [&](const json& r) { return r["modal"].is_string() || ActiveNotebook(r) != nullptr; });
           if (opened["modal"].is_string()) {
             ADD_FAILURE() << "a box instead of " << path << ": " << opened["dialog"].dump();
             AnswerBox(tour);
             continue;
           }
           ASSERT_NE(ActiveNotebook(opened), nullptr) << path << " opened no notebook";
           CloseActiveNotebook(tour);
         }
       }},
      {"05-matters-header",
       [](TTour& tour) {
         ChooseMenuItem(tour, "Notebooks|Practice|Matters");
         const json report = WaitForNotebook(tour, "Matters");
         const json* notebook = ActiveNotebook(report);
         ASSERT_TRUE(notebook) << report["mdi"].dump();
         const json& header = (*notebook)["sections"][0];
         EXPECT_GE(header["rect"]["height"].get<int>(), 60) << header.dump();
         const json* grid = GridWith(report, 0, "matter_number");
         ASSERT_TRUE(grid) << notebook->dump();
         EXPECT_TRUE(Shows((*Column(*grid, "matter_number"))["rect"], header["rect"])) << grid->dump();
         EXPECT_GE((*grid)["row_height"].get<int>(), (*grid)["line_spacing"].get<int>())
             << "a row holds a line of its font";
         // File > Open Database lists the aliases, not the value that names the default one.
         EXPECT_TRUE(MenuItem(report, "File|Open Database|" + std::string(kDemoAlias))) << report["menu_items"].dump();
         EXPECT_FALSE(MenuItem(report, "File|Open Database|DefaultServer"));
       }},
      {"06-find-by-typing",
       [](TTour& tour) {
         const json before = tour.Report();
         const json* grid = GridWith(before, 0, "matter_number");
         ASSERT_TRUE(grid);
         tour.Click((*Column(*grid, "matter_number"))["rect"]);
         tour.Type("M-2024-0002");
         tour.Key("F3");
         const json found = tour.WaitForReport([](const json& r) {
           const json* g = GridWith(r, 0, "matter_number");
           return g && !(*g)["find_mode"].get<bool>() && (*g)["record_count"] == 1;
         });
         const json* header = GridWith(found, 0, "matter_number");
         ASSERT_TRUE(header && !(*header)["find_mode"].get<bool>()) << "F3 found nothing";
         EXPECT_EQ((*Column(*header, "matter_number"))["text"], "M-2024-0002");
         // The found matter may be deleted: Records > Delete follows the current record.
         const json menus = tour.WaitForReport([](const json& r) {
           const json* remove = MenuItem(r, "Records|Delete");
           return remove && (*remove)["enabled"].get<bool>();
         });
         const json* remove = MenuItem(menus, "Records|Delete");
         EXPECT_TRUE(remove && (*remove)["enabled"].get<bool>()) << "Records > Delete is disabled";
         const json* stop = MenuItem(menus, "Records|Stop Finding");
         EXPECT_TRUE(stop && !(*stop)["enabled"].get<bool>()) << "Stop Finding is enabled while nothing is retrieved";
       }},
      {"07-combo-cell-clicked-twice",
       [](TTour& tour) {
         const json before = tour.Report();
         for (const json& tab : (*ActiveNotebook(before))["tabs"])
           if (tab["text"] == "Parties") tour.Click(tab["rect"]);
         const json report = tour.WaitForReport([](const json& r) { return GridWith(r, 1, "party_role") != nullptr; });
         const json* parties = GridWith(report, 1, "party_role");
         ASSERT_TRUE(parties) << ActiveNotebook(report)->dump();
         const json rect = (*Column(*parties, "party_role"))["rect"];
         ASSERT_TRUE(rect.is_object());
         for (int click = 1; click <= 2; ++click) {
           tour.Click(rect);
           tour.Report();
           ASSERT_TRUE(tour.Alive()) << "the program ended at click " << click;
         }
         tour.Key("Escape");
       }},
      {"08-f2-edits-a-text-cell",
       [](TTour& tour) {
         const json before = tour.Report();
         const json* grid = GridWith(before, 0, "matter_name");
         ASSERT_TRUE(grid);
         const json name = *Column(*grid, "matter_name");
         tour.Click(name["rect"]);
         tour.Key("Escape");
         tour.Key("F2");
         const json editing = tour.WaitForReport([](const json& r) { return r["focus"]["class"] == "QLineEdit"; });
         ASSERT_EQ(editing["focus"]["class"], "QLineEdit") << editing["focus"].dump();
         const std::string text = editing["focus"]["text"];
         EXPECT_EQ(text, name["text"]);
         EXPECT_EQ(editing["focus"]["cursor"], text.size()) << "F2 puts the caret after the text";
         EXPECT_EQ(editing["focus"]["selected"], "");
         tour.Key("ctrl+a");
         const json all = tour.WaitForReport([&](const json& r) { return r["focus"]["selected"] == text; });
         EXPECT_EQ(all["focus"]["selected"], text) << "Ctrl+A selects the editor's text";
         tour.Key("End");
         tour.Type(" (toured)");
         tour.Key("Return");
         ChooseMenuItem(tour, "Records|Save Data");
         tour.Report();
         EXPECT_TRUE(TTour::WaitUntil([&] {
           return TTour::Query("select matter_name from matter where matter_number = 'M-2024-0002'") ==
                  text + " (toured)";
         })) << TTour::Query("select matter_name from matter where matter_number = 'M-2024-0002'");
       }},
      {"09-options-by-keys",
       [](TTour& tour) {
         const auto open_options = [&] {
           ChooseMenuItem(tour, "Tools|Options...");
           return tour.WaitForReport([](const json& r) { return r["modal"].is_string(); });
         };
         const json shown = open_options();
         ASSERT_TRUE(shown["modal"].is_string()) << "no Options window";
         const json* box = nullptr;
         for (const json& control : shown["dialog"]["controls"]) {
           if (control["class"] == "QPushButton" && (control["text"] == "OK" || control["text"] == "Cancel")) {
             EXPECT_TRUE(control["enabled"].get<bool>()) << control.dump();
           }
           if (!box && control["class"] == "QCheckBox" && control["enabled"].get<bool>()) box = &control;
         }
         ASSERT_TRUE(box) << "no check box to change: " << shown["dialog"].dump();
         const std::string name = (*box)["text"];
         // A click gives the box the keyboard; Space then changes it.
         tour.Click((*box)["rect"]);
         const auto checked = [&](const json& report) {
           for (const json& control : report["dialog"]["controls"])
             if (control["text"] == name) return control["checked"].get<bool>();
           return false;
         };
         const bool before = checked(tour.Report());
         tour.Key("space");
         const json toggled = tour.WaitForReport([&](const json& r) { return checked(r) != before; });
         EXPECT_NE(checked(toggled), before) << "Space changes " << name;
         tour.Key("Return");
         EXPECT_TRUE(tour.WaitForReport([](const json& r) { return r["modal"].is_null(); })["modal"].is_null())
             << "OK closes the window";
         const json again = open_options();
         EXPECT_NE(checked(again), before) << name << " was not kept";
         tour.Key("Escape");
         EXPECT_TRUE(tour.WaitForReport([](const json& r) { return r["modal"].is_null(); })["modal"].is_null())
             << "Escape cancels";
       }},
      {"10-script-menu-items",
       [](TTour& tour) {
         struct TItem {
           const char* path;
           const char* says;
         } items[] = {{"Tools|About the demo", "Quorvia desk demo configuration"},
                      {"Tools|Program facts", "Quorvia desk"},
                      {"File|Check Conflicts", "No conflicts found"},
                      // No exchange is configured: the box tells why it cannot be checked.
                      {"Tools|E-billing exchange: check", "The e-billing exchange"}};
         for (const TItem& item : items) {
           SCOPED_TRACE(item.path);
           ChooseMenuItem(tour, item.path);
           const std::string text = AnswerBox(tour);
           EXPECT_NE(text.find(item.says), std::string::npos) << text;
         }
       }},
      {"10a-report-wizard",
       [](TTour& tour) {
         // The Matters notebook of step 05 is the active one; its Reports menu starts the wizard.
         ChooseMenuItem(tour, "Reports|Notebook Report Wizard...");
         const auto on_step = [&](int n, const std::string& page) {
           const std::string caption = "Step " + std::to_string(n) + " of ";
           const json report = tour.WaitForReport([&](const json& r) {
             if (!r["modal"].is_string()) return false;
             const std::string modal = r["modal"];
             return modal.find(caption) != std::string::npos && modal.find("(" + page + ")") != std::string::npos;
           });
           EXPECT_TRUE(report["modal"].is_string()) << "no step " << n << " (" << page << "): " << report["dialog"];
           return report;
         };
         const auto control = [](const json& report, const std::string& name) -> const json* {
           for (const json& c : report["dialog"]["controls"])
             if (c["name"] == name) return &c;
           return nullptr;
         };
         const json first = tour.WaitForReport([](const json& r) { return r["modal"].is_string(); });
         ASSERT_TRUE(first["modal"].is_string()) << "no wizard";
         ASSERT_EQ(first["modal"].get<std::string>().rfind("Notebook Report Wizard -- Step 1 of ", 0), 0u)
             << first["modal"] << " " << first["dialog"].dump();
         tour.Screenshot("10a-wizard-1-information");
         tour.Key("alt+n");
         on_step(2, "Report Title");
         tour.Key("alt+t");
         tour.Key("End");
         tour.Type(" by a person");
         const json titled = tour.WaitForReport([&](const json& r) {
           const json* title = control(r, "eTitle");
           return title && (*title)["text"].get<std::string>().find(" by a person") != std::string::npos;
         });
         ASSERT_TRUE(control(titled, "eTitle")) << titled["dialog"].dump();
         EXPECT_EQ((*control(titled, "eTitle"))["text"], "Matters Report by a person");
         tour.Screenshot("10a-wizard-2-title");
         tour.Key("alt+p");
         const json preview = tour.WaitForReport([&](const json& r) { return control(r, "bClosePreview") != nullptr; });
         EXPECT_TRUE(control(preview, "bClosePreview")) << "no title preview";
         tour.Screenshot("10a-wizard-2-title-preview");
         tour.Key("Escape");
         const json closed = tour.WaitForReport([&](const json& r) { return control(r, "bClosePreview") == nullptr; });
         EXPECT_TRUE(closed["modal"].is_string()) << "Escape closes the preview, not the wizard";
         tour.Key("alt+n");
         on_step(3, "Select Which Records");
         tour.Screenshot("10a-wizard-3-records");
         tour.Key("alt+n");
         on_step(4, "Main Columns");
         tour.Screenshot("10a-wizard-4-main-columns");
         tour.Key("alt+n");
         const json tabs = on_step(5, "Select Tabs");
         const json* box = control(tabs, "cb_Tab_0");
         ASSERT_TRUE(box) << tabs["dialog"].dump();
         const std::string tab = (*box)["text"];
         // On its square: a box is wider than its text, and beside the text a click does nothing.
         json square = (*box)["rect"];
         square["width"] = square["height"];
         tour.Click(square);
         const json checked = tour.WaitForReport([&](const json& r) {
           const json* b = control(r, "cb_Tab_0");
           return b && (*b)["checked"].get<bool>();
         });
         EXPECT_TRUE((*control(checked, "cb_Tab_0"))["checked"].get<bool>()) << "the click checks " << tab;
         tour.Screenshot("10a-wizard-5-tabs");
         // Alt+N would be "Select &None" as well on this step: Return presses the default, Next.
         tour.Key("Return");
         on_step(6, tab + " Tab Columns");
         tour.Screenshot("10a-wizard-6-tab-columns");
         tour.Key("alt+b");
         on_step(5, "Select Tabs");
         tour.Key("Escape");
         const json gone = tour.WaitForReport([](const json& r) { return r["modal"].is_null(); });
         EXPECT_TRUE(gone["modal"].is_null()) << "Escape closes the wizard";
       }},
      {"10b-report-form-and-viewer",
       [](TTour& tour) {
         // Billing's Matter Summary Report: the dialog opens with the focus in its first
         // criterion; Run (Enter) without the required status is refused, with it the report
         // window opens on the matter list; Escape closes the report window, then the dialog.
         ChooseMenuItem(tour, "Reports|Billing|Matter Summary Report");
         const json opened = tour.WaitForReport(
             [](const json& r) { return ActiveTitle(r) == "Matter Summary Report" && r["focus"].is_object(); });
         ASSERT_EQ(ActiveTitle(opened), "Matter Summary Report") << opened["mdi"].dump();
         EXPECT_NE(opened["focus"]["class"], "QComboBox") << "the focus starts in the status criterion";
         tour.Screenshot("10b-report-form-dialog");
         tour.Key("Return");
         EXPECT_EQ(AnswerBox(tour), "Report form missing required search criteria.");
         const json refused = tour.WaitForReport([](const json& r) {
           return ActiveTitle(r) == "Matter Summary Report" && r["focus"].is_object() && r["modal"].is_null();
         });
         ASSERT_EQ(ActiveTitle(refused), "Matter Summary Report")
             << "the dialog keeps the focus after the warning: " << refused["mdi"].dump() << refused["focus"].dump();
         tour.Type("Open");
         tour.Key("Return");
         ASSERT_TRUE(tour.WaitForWindow("Matters by status")) << "no report window";
         tour.Screenshot("10b-report-viewer");
         CloseReportWindowThenDialog(tour, "Matters by status", "Matter Summary Report");
       }},
      {"11-cascade-and-tile",
       [](TTour& tour) {
         ChooseMenuItem(tour, "Notebooks|Practice|Calendar");
         WaitForNotebook(tour, "Calendar");
         const auto rects = [](const json& r) {
           std::vector<json> out;
           for (const json& window : r["mdi"]["windows"]) out.push_back(window["rect"]);
           return out;
         };
         ChooseMenuItem(tour, "Window|Tile Vertically");
         const json tiled = tour.WaitForReport([&](const json& r) {
           const std::vector<json> all = rects(r);
           return all.size() >= 2 && all[0]["y"] == all[1]["y"] && all[0]["x"] != all[1]["x"];
         });
         const std::vector<json> side_by_side = rects(tiled);
         ASSERT_GE(side_by_side.size(), 2u);
         EXPECT_EQ(side_by_side[0]["y"], side_by_side[1]["y"]) << tiled["mdi"].dump();
         EXPECT_NE(side_by_side[0]["x"], side_by_side[1]["x"]);
         tour.Screenshot("11-tiled-vertically");
         ChooseMenuItem(tour, "Window|Cascade");
         const json cascaded = tour.WaitForReport([&](const json& r) {
           const std::vector<json> all = rects(r);
           return all.size() >= 2 && all[0]["y"] != all[1]["y"] && all[0]["x"] != all[1]["x"];
         });
         const std::vector<json> stepped = rects(cascaded);
         EXPECT_NE(stepped[0]["y"], stepped[1]["y"]) << cascaded["mdi"].dump();
       }},
      {"11b-database-test-utility",
       [](TTour& tour) {
         // The item starts a logged run on the demo database and shows the counters window and
         // the testing dialog; Pass runs the stored script that logs the answer and ends the run.
         ChooseMenuItem(tour, "Tools|Database test utility");
         ASSERT_TRUE(tour.WaitForWindow("Counters")) << "no counters window";
         ASSERT_TRUE(tour.WaitForWindow("Testing Dialog")) << "no testing dialog";
         EXPECT_EQ(TTour::Query("select success from TestLog"), "pending");
         tour.Screenshot("11b-testing-dialog-and-counters");
         ASSERT_TRUE(tour.ActivateWindow("Testing Dialog"));
         tour.Key("Escape");  // refused: the dialog waits for a choice
         EXPECT_TRUE(tour.WaitForWindow("Testing Dialog"));
         tour.Key("Tab");
         tour.Key("space");
         // The stored script's box opens while the testing dialog is still up: read the box's own labels.
         const json box = tour.WaitForReport([](const json& r) {
           return r["modal"].is_string() && r["dialog"].is_object() && r["dialog"]["title"] == r["modal"];
         });
         std::string said;
         if (box["dialog"].is_object())
           for (const json& control : box["dialog"]["controls"])
             if (control["class"] == "QLabel" && control["text"].is_string())
               said += control["text"].get<std::string>();
         EXPECT_NE(said.find("The test run ended: Pass"), std::string::npos) << said;
         tour.Key("Return");
         EXPECT_TRUE(tour.WaitForReport([](const json& r) { return r["modal"].is_null(); })["modal"].is_null());
         EXPECT_FALSE(tour.ActivateWindow("Testing Dialog")) << "the testing dialog stays after the choice";
         EXPECT_TRUE(TTour::WaitUntil([] { return TTour::Query("select success from TestLog") == "passed"; }))
             << TTour::Query("select success from TestLog");
         EXPECT_EQ(TTour::Query("select template from TestLogEntry"), "Pass");
         ASSERT_TRUE(tour.ActivateWindow("Counters"));
         tour.Key("alt+F4");
         EXPECT_TRUE(TTour::WaitUntil([&] { return !tour.ActivateWindow("Counters"); })) << "the counters window stays";
       }},
      {"12-about-box-falling-text",
       [](TTour& tour) {
         ChooseMenuItem(tour, "Help|About Quorvia");
         const json shown = tour.WaitForReport([](const json& r) { return r["modal"] == "About Quorvia"; });
         ASSERT_EQ(shown["modal"], "About Quorvia") << shown["windows"].dump();
         const json* logo = nullptr;
         for (const json& control : shown["dialog"]["controls"])
           if (control["name"] == "LogoImage") logo = &control;
         ASSERT_TRUE(logo) << shown["dialog"].dump();
         const json rect = (*logo)["rect"];
         const QImage still = tour.Picture(rect);
         // Ctrl+Shift and a double click on the logo: text falls over it until the box closes.
         const auto [x, y] = Middle(rect);
         tour.ClickWith("ctrl+shift", x, y, 2);
         QImage falling;
         EXPECT_TRUE(TTour::WaitUntil([&] {
           falling = tour.Picture(rect);
           return !falling.isNull() && falling != still;
         })) << "the logo did not change";
         EXPECT_TRUE(TTour::WaitUntil([&] { return tour.Picture(rect) != falling; })) << "the text does not move";
         tour.Screenshot("12-about-box-falling-text-running");
         tour.Key("Escape");
         EXPECT_TRUE(tour.WaitForReport([](const json& r) { return r["modal"].is_null(); })["modal"].is_null())
             << "Escape closes the box";
       }},
      {"12-import-wizard",
       [](TTour& tour) {
         // A tab-delimited file of two parties, the second with a rate that is no number.
         const std::string file = Env("TMPDIR") + "/toured_parties.txt";
         std::ofstream(file, std::ios::binary) << "Person\tRole\tHourly Rate\r\n14\tToured witness\t120\r\n"
                                                  "15\tToured counsel\t2x5\r\n";
         ChooseMenuItem(tour, "Notebooks|Practice|Matters");
         WaitForNotebook(tour, "Matters");
         const json opened = tour.Report();
         const json* header = GridWith(opened, 0, "matter_number");
         ASSERT_TRUE(header);
         tour.Click((*Column(*header, "matter_number"))["rect"]);
         tour.Type("M-2024-0003");
         tour.Key("F3");
         tour.WaitForReport([](const json& r) {
           const json* g = GridWith(r, 0, "matter_number");
           return g && !(*g)["find_mode"].get<bool>() && (*g)["record_count"] == 1;
         });
         const auto parties_tab = [](const json& r) -> const json* {
           const json* notebook = ActiveNotebook(r);
           if (notebook)
             for (const json& tab : (*notebook)["tabs"])
               if (tab["text"] == "Parties") return &tab;
           return nullptr;
         };
         const json tabs = tour.WaitForReport([&](const json& r) { return parties_tab(r) != nullptr; });
         ASSERT_TRUE(parties_tab(tabs)) << ActiveNotebook(tabs)->dump();
         // The tab as far as the MDI area shows it (the notebook may reach below the area).
         tour.Click(VisiblePart((*parties_tab(tabs))["rect"], tabs["mdi"]["rect"]));
         const json parties = tour.WaitForReport([](const json& r) { return GridWith(r, 1, "party_role") != nullptr; });
         ASSERT_TRUE(GridWith(parties, 1, "party_role")) << ActiveNotebook(parties)->dump();
         tour.Click((*Column(*GridWith(parties, 1, "party_role"), "party_role"))["rect"]);
         tour.Key("Escape");
         const auto wizard_step = [](const std::string& caption) {
           return [caption](const json& r) {
             return r["modal"].is_string() && r["modal"].get<std::string>().find(caption) != std::string::npos;
           };
         };
         ChooseMenuItem(tour, "File|Import...");
         const json first = tour.WaitForReport(wizard_step("Step 1 of 4  (Select File(s))"));
         ASSERT_TRUE(wizard_step("Import Wizard")(first)) << first["modal"];
         tour.Screenshot("12-import-wizard-files");
         const auto control = [](const json& r, const std::string& klass, const std::string& text) -> const json* {
           for (const json& c : r["dialog"]["controls"])
             if (c["class"] == klass && c["text"] == text) return &c;
           return nullptr;
         };
         // The "..." button's dialog, answered with the file's name.
         ASSERT_TRUE(control(first, "QPushButton", "..."));
         tour.Click((*control(first, "QPushButton", "..."))["rect"]);
         tour.WaitForReport(wizard_step("Select File(s)"));
         tour.WaitForReport([](const json& r) { return r["modal"] == "Select File(s)"; });
         tour.Type(file);
         tour.Key("Return");
         tour.WaitForReport(wizard_step("Import Wizard"));
         // An unknown name in the field delimiter is refused when the edit is left.
         const json files = tour.Report();
         const json* field = control(files, "QLineEdit", "|");
         ASSERT_TRUE(field) << files["dialog"].dump();
         tour.Click((*field)["rect"]);
         tour.Key("ctrl+a");
         tour.Type("<XX>");
         tour.Key("Tab");
         EXPECT_NE(AnswerBox(tour).find("Unable to understand <XX>."), std::string::npos);
         const json back = tour.WaitForReport([](const json& r) { return r["focus"]["text"] == "<XX>"; });
         EXPECT_EQ(back["focus"]["text"], "<XX>") << "the focus is back in the delimiter";
         tour.Key("ctrl+a");
         tour.Type("<TB>");
         tour.Key("Tab");
         // Through the pages by Alt+N: the grid, then the errors (one bad number), the review.
         tour.Key("alt+n");
         tour.WaitForReport(wizard_step("(Select Grid)"));
         tour.Key("alt+n");
         const json errors = tour.WaitForReport(wizard_step("(Errors)"));
         EXPECT_TRUE(wizard_step("Step 3 of 5  (Errors)")(errors)) << errors["modal"];
         tour.Key("alt+n");
         tour.WaitForReport(wizard_step("(Review Data)"));
         tour.Screenshot("12-import-wizard-review");
         tour.Key("alt+n");
         tour.WaitForReport(wizard_step("(Import)"));
         // Enter is Finish on the last page: the rows are written and saved.
         tour.Key("Return");
         const json done = tour.WaitForReport([](const json& r) { return r["modal"].is_null(); });
         EXPECT_TRUE(done["modal"].is_null()) << done["modal"];
         EXPECT_TRUE(TTour::WaitUntil([&] {
           return TTour::Query("select count(*) from matter_party where party_role like 'Toured %'") == "2";
         })) << TTour::Query("select count(*) from matter_party where party_role like 'Toured %'");
         tour.Screenshot("12-import-wizard-imported");
         // Escape cancels the wizard.
         ChooseMenuItem(tour, "File|Import...");
         tour.WaitForReport(wizard_step("Import Wizard"));
         tour.Key("Escape");
         EXPECT_TRUE(tour.WaitForReport([](const json& r) { return r["modal"].is_null(); })["modal"].is_null());
       }},
      // The demo's e-billing and mail Tools items: the sample invoice read with the LEDES
      // reader; the test mail without a mail profile says why it cannot be made; the e-billing
      // network's client, whose Java classes are not shipped, answers False.
      {"12-ledes-invoice-and-test-mail",
       [](TTour& tour) {
         struct TItem {
           const char* path;
           const char* says;
           const char* shot;  // the message box as it shows
         } items[] = {
             {"Tools|E-billing: sample LEDES invoice", "Invoice QV-2024-0317: 6 lines, total 1640.60",
              "12-ledes-invoice-box"},
             {"Tools|Mail: send a test message", "MAPI Logon failed, unable to create message", "12-test-mail-box"},
             {"Tools|E-billing network: test connection", "The e-billing network answers: False",
              "12-ebilling-network-box"}};
         for (const TItem& item : items) {
           SCOPED_TRACE(item.path);
           ChooseMenuItem(tour, item.path);
           tour.WaitForReport([](const json& r) { return r["modal"].is_string(); });
           tour.Screenshot(item.shot);
           const std::string says = AnswerBox(tour);
           EXPECT_NE(says.find(item.says), std::string::npos) << says;
         }
       }},
      // Tools > New matter in a dialog by keys: the Matters notebook as a modal window with its
      // OK/Cancel bar on the screen over a main window that takes no input; Escape closes it.
      {"12a-new-matter-dialog",
       [](TTour& tour) {
         tour.Key("alt+t");
         tour.Key("m");
         const json open = tour.WaitForReport([](const json& r) { return r["modal"].is_string(); });
         ASSERT_TRUE(open["modal"].is_string()) << "no dialog";
         const std::string name = open["modal"];
         EXPECT_NE(name.find("Matters"), std::string::npos) << name;
         EXPECT_TRUE(tour.WaitForWindow(name)) << name << " is not on the screen";
         json main_rect, dialog_rect;
         for (const json& window : open["windows"]) {
           if (window["title"] == "Quorvia") {
             EXPECT_FALSE(window["enabled"].get<bool>()) << "the main window takes input";
             main_rect = window["rect"];
           }
           if (window["modal"].get<bool>()) dialog_rect = window["rect"];
         }
         // It opens over the middle of the main window.
         ASSERT_TRUE(main_rect.is_object() && dialog_rect.is_object()) << open["windows"].dump();
         const auto middle = [](const json& rect, const char* at, const char* size) {
           return rect[at].get<int>() + rect[size].get<int>() / 2;
         };
         EXPECT_NEAR(middle(dialog_rect, "x", "width"), middle(main_rect, "x", "width"), 40) << open["windows"].dump();
         EXPECT_NEAR(middle(dialog_rect, "y", "height"), middle(main_rect, "y", "height"), 40)
             << open["windows"].dump();
         // The bar's buttons are drawn where the dialog says they are: not the bare screen.
         const auto drawn = [&tour](const json& rect) {
           const QImage picture = tour.Picture(rect);
           if (picture.isNull()) return false;
           for (int y = 0; y < picture.height(); ++y)
             for (int x = 0; x < picture.width(); ++x)
               if (picture.pixel(x, y) != picture.pixel(0, 0)) return true;
           return false;
         };
         for (const char* button : {"OKButton", "CancelButton"}) {
           json rect;
           for (const json& control : open["dialog"]["controls"])
             if (control["name"] == button) rect = control["rect"];
           ASSERT_TRUE(rect.is_object()) << "no " << button << " in " << open["dialog"].dump();
           EXPECT_TRUE(TTour::WaitUntil([&] { return drawn(rect); })) << button << " is not drawn at " << rect.dump();
         }
         // The step's own picture, taken when it ends, shows the main window after Escape.
         tour.Screenshot("12a-new-matter-dialog-open");
         tour.Key("Escape");
         const json closed = tour.WaitForReport([](const json& r) { return r["modal"].is_null(); });
         EXPECT_TRUE(closed["modal"].is_null()) << "Escape closes the dialog";
         for (const json& window : closed["windows"])
           if (window["title"] == "Quorvia") {
             EXPECT_TRUE(window["enabled"].get<bool>()) << "the main window stays off";
           }
       }},
      // Tools > Matter summary by script: the script opens Matter Summary Report with
      // Application.NewReport (its status filled in) and a viewer window with CreateCRViewer,
      // which the report follows; Escape closes the viewer, the dialog comes back, Escape
      // closes it.
      {"12b-report-by-script",
       [](TTour& tour) {
         tour.Key("alt+t");
         tour.Key("s");
         ASSERT_TRUE(tour.WaitForWindow("Crystal Reports Viewer")) << "no viewer window";
         const auto viewer_of = [](const json& r) {
           for (const json& window : r["windows"])
             if (window["title"] == "Crystal Reports Viewer") return window["rect"];
           return json(nullptr);
         };
         const auto dialog_in = [](const json& r) {
           for (const json& window : r["mdi"]["windows"])
             if (window["title"] == "Matter Summary Report") return true;
           return false;
         };
         const json shown = tour.WaitForReport([&](const json& r) { return dialog_in(r) && viewer_of(r).is_object(); });
         EXPECT_TRUE(dialog_in(shown)) << "no report dialog: " << shown["mdi"].dump();
         const json viewer = viewer_of(shown);
         ASSERT_TRUE(viewer.is_object()) << shown["windows"].dump();
         // The viewer's top-left corner (its tool bar) is drawn before the picture is taken.
         json corner = viewer;
         corner["width"] = std::min(200, viewer["width"].get<int>());
         corner["height"] = std::min(60, viewer["height"].get<int>());
         EXPECT_TRUE(TTour::WaitUntil([&] {
           const QImage picture = tour.Picture(corner);
           if (picture.isNull()) return false;
           for (int y = 0; y < picture.height(); ++y)
             for (int x = 0; x < picture.width(); ++x)
               if (picture.pixel(x, y) != picture.pixel(0, 0)) return true;
           return false;
         })) << "the viewer is not drawn at "
             << viewer.dump();
         tour.Screenshot("12b-report-by-script-viewer");
         CloseReportWindowThenDialog(tour, "Crystal Reports Viewer", "Matter Summary Report");
       }},
      // The Documents tab's Merge button on the first matter's "Engagement letter" (a Client
      // letter): the matter's merge data file is written and the letters to its recipients,
      // merged by the office, go to the desktop's opener (here one that records what it is given).
      {"12c-mail-merge-from-the-documents-tab",
       [](TTour& tour) {
         const fs::path templates = fs::path(Env("XDG_DATA_HOME")) / "quorvia" / "templates";
         fs::create_directories(templates);
         fs::copy_file(QV_TOUR_SOURCE_DIR "/data/templates/L1.fodt", templates / "L1.fodt",
                       fs::copy_options::overwrite_existing);
         const std::string opened = OpenedRecord();
         fs::remove(opened);
         // A new Matters notebook, maximised in the MDI area by a double click on its title bar,
         // so that its tabs show wherever the cascade placed it.
         ChooseMenuItem(tour, "Notebooks|Practice|Matters");
         const json fresh = WaitForNotebook(tour, "Matters");
         for (const json& window : fresh["mdi"]["windows"])
           if (window["active"].get<bool>()) {
             const json& rect = window["rect"];
             const json area = fresh["mdi"]["rect"];
             const int x = std::min(rect["x"].get<int>() + 80, area["x"].get<int>() + area["width"].get<int>() - 20);
             tour.Click(x, rect["y"].get<int>() + 10, 2);
           }
         const auto documents_tab = [](const json& r) -> const json* {
           if (const json* notebook = ActiveNotebook(r))
             for (const json& tab : (*notebook)["tabs"])
               if (tab["text"] == "Documents") return &tab;
           return nullptr;
         };
         const json placed = tour.WaitForReport([&](const json& r) {
           return documents_tab(r) &&
                  Shows(VisiblePart((*documents_tab(r))["rect"], r["mdi"]["rect"]), r["mdi"]["rect"]);
         });
         ASSERT_TRUE(documents_tab(placed) &&
                     Shows(VisiblePart((*documents_tab(placed))["rect"], placed["mdi"]["rect"]), placed["mdi"]["rect"]))
             << "the Documents tab is not on the screen: " << placed["mdi"].dump();
         // Found by its number in find mode (Records > Find first if the notebook browses).
         const json* header = GridWith(placed, 0, "matter_number");
         ASSERT_TRUE(header);
         if (!(*header)["find_mode"].get<bool>()) {
           ChooseMenuItem(tour, "Records|Find");
           tour.WaitForReport([](const json& r) {
             const json* g = GridWith(r, 0, "matter_number");
             return g && (*g)["find_mode"].get<bool>();
           });
         }
         const json finding = tour.Report();
         header = GridWith(finding, 0, "matter_number");
         ASSERT_TRUE(header && (*header)["find_mode"].get<bool>()) << "not in find mode";
         tour.Click((*Column(*header, "matter_number"))["rect"]);
         tour.Type("M-2024-0001");
         tour.Key("F3");
         const json found = tour.WaitForReport([](const json& r) {
           const json* g = GridWith(r, 0, "matter_number");
           return g && !(*g)["find_mode"].get<bool>() && (*g)["record_count"] == 1;
         });
         const json* matter = GridWith(found, 0, "matter_number");
         ASSERT_TRUE(matter && (*matter)["record_count"] == 1) << "M-2024-0001 was not found";
         EXPECT_EQ((*Column(*matter, "matter_number"))["text"], "M-2024-0001");
         tour.Click(VisiblePart((*documents_tab(found))["rect"], found["mdi"]["rect"]));
         const json documents =
             tour.WaitForReport([](const json& r) { return GridWith(r, 1, "merge_button") != nullptr; });
         const json* grid = GridWith(documents, 1, "merge_button");
         ASSERT_TRUE(grid) << ActiveNotebook(documents)->dump();
         // Down to the engagement letter's row, then its Merge cell pressed.
         json row = documents;
         for (int down = 0; down < 8; ++down) {
           const json* g = GridWith(row, 1, "merge_button");
           if (g && (*Column(*g, "document_name"))["text"] == "Engagement letter") break;
           if (down == 0) tour.Click((*Column(*g, "document_name"))["rect"]);
           tour.Key("Down");
           row = tour.Report();
         }
         grid = GridWith(row, 1, "merge_button");
         ASSERT_TRUE(grid && (*Column(*grid, "document_name"))["text"] == "Engagement letter") << grid->dump();
         // Tab along the row until the grid shows the Merge cell.
         tour.Click((*Column(*grid, "document_name"))["rect"]);
         for (int tab = 0; tab < 16; ++tab) {
           const json* g = GridWith(row, 1, "merge_button");
           if (g && Shows((*Column(*g, "merge_button"))["rect"], row["mdi"]["rect"])) break;
           tour.Key("Tab");
           row = tour.Report();
         }
         grid = GridWith(row, 1, "merge_button");
         ASSERT_TRUE(grid);
         const json rect = (*Column(*grid, "merge_button"))["rect"];
         ASSERT_TRUE(Shows(rect, row["mdi"]["rect"])) << "the Merge cell is not on the screen: " << grid->dump();
         const std::string data_file = Env("XDG_DATA_HOME") + "/quorvia/merge/kfd1.txt";
         fs::remove(data_file);
         // A click on the current cell presses its button; on another cell it makes the cell
         // current first, and the next click presses.
         const auto written = [&](std::chrono::milliseconds within) {
           const auto until = Clock::now() + within;
           while (Clock::now() < until) {
             if (fs::exists(data_file) || tour.Report()["modal"].is_string()) return true;
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
           }
           return false;
         };
         tour.Click(rect);
         if (!written(std::chrono::seconds(3))) {
           tour.Screenshot("12c-merge-cell-current");
           tour.Click(rect);
         }
         EXPECT_TRUE(TTour::WaitUntil([&] { return fs::exists(data_file) || tour.Report()["modal"].is_string(); }))
             << "no merge data file and no box; the program said:\n"
             << tour.ProgramOutput().substr(0, 6000);
         // The office's start and merge take a while on a busy machine.
         const bool office = Installed("soffice") && fs::exists("/usr/lib/python3/dist-packages/uno.py");
         bool done = false;
         for (int wait = 0; wait < 4 && !done; ++wait)
           done = TTour::WaitUntil([&] { return !ReadText(opened).empty() || tour.Report()["modal"].is_string(); });
         EXPECT_TRUE(done) << "neither letters nor a box";
         tour.Screenshot("12c-mail-merge-done");
         if (tour.Report()["modal"].is_string()) {
           const std::string box = AnswerBox(tour);
           // Without the office (scripts/packages.txt) the merge can only say why it failed.
           if (office) {
             ADD_FAILURE() << "a box instead of the letters: " << box;
           } else {
             std::cout << "12c: no office installed, the merge said: " << box << "\n";
           }
         }
         if (office) {
           std::string shown = ReadText(opened);
           while (!shown.empty() && shown.back() == '\n') shown.pop_back();
           EXPECT_NE(shown.find("/quorvia/merged/L1.odt"), std::string::npos) << shown;
           EXPECT_EQ(shown.find('\n'), std::string::npos) << "one document opened: " << shown;
           std::error_code error;
           EXPECT_GT(fs::file_size(shown, error), 0u) << "the merged letters are missing: " << shown;
           EXPECT_EQ(fs::status(shown, error).permissions() & (fs::perms::group_all | fs::perms::others_all),
                     fs::perms::none)
               << "the merged letters are the user's alone";
         }
         const std::string data = ReadText(data_file);
         EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 3) << "the header and two letters: " << data;
         ChooseMenuItem(tour, "File|Close");
         tour.Report();
       }},
      // Last before the exit: the notebook it opens moves the cascaded place of every notebook
      // opened after it.
      {"12z-people-data-entry-shows-the-header",
       [](TTour& tour) {
         std::string people;
         for (const std::string& item : MenuLeaves(tour.Report(), "Notebooks"))
           if (item.ends_with("|People")) people = item;
         ASSERT_FALSE(people.empty()) << "no People notebook on the Notebooks menu";
         ChooseMenuItem(tour, people);
         WaitForNotebook(tour, "People");
         ChooseMenuItem(tour, "Records|Data Entry");
         // The header's detail display: its fields show where the header section shows them.
         const auto header_field = [](const json& r, const std::string& name) -> json {
           const json* notebook = ActiveNotebook(r);
           const json* grid = GridWith(r, 0, name);
           if (!notebook || !grid || !(*grid)["detail"].get<bool>()) return json();
           const json rect = (*Column(*grid, name))["rect"];
           return Shows(rect, VisiblePart((*notebook)["sections"][0]["rect"], r["mdi"]["rect"])) ? rect : json();
         };
         const json entry = tour.WaitForReport([&](const json& r) {
           return header_field(r, "last_name").is_object() && header_field(r, "first_name").is_object();
         });
         EXPECT_TRUE(header_field(entry, "last_name").is_object() && header_field(entry, "first_name").is_object())
             << "the header shows no names after Data Entry: " << ActiveNotebook(entry)->dump();
         tour.Screenshot("12z-people-data-entry");
         // A new person typed there and saved, changed and saved again: one row, the change kept.
         const std::string saved = "select first_name from person where last_name = 'Tourist'";
         tour.Click(header_field(entry, "last_name"));
         tour.Type("Tourist");
         tour.Click(header_field(entry, "first_name"));
         tour.Type("Tina");
         ChooseMenuItem(tour, "Records|Save Data");
         EXPECT_TRUE(TTour::WaitUntil([&] { return TTour::Query(saved) == "Tina"; }))
             << "not saved: " << tour.Report()["modal"];
         tour.Click(header_field(tour.Report(), "first_name"));
         tour.Key("ctrl+a");
         tour.Type("Tanya");
         ChooseMenuItem(tour, "Records|Save Data");
         EXPECT_TRUE(TTour::WaitUntil([&] { return TTour::Query(saved) == "Tanya"; }))
             << "the change was not saved: " << tour.Report()["modal"];
         EXPECT_EQ(TTour::Query("select count(*) from person where last_name = 'Tourist'"), "1");
         // Deleted from there and saved: the row leaves the database.
         ChooseMenuItem(tour, "Records|Delete");
         // Save Data comes back once the binders have reloaded for the row the grid moved to.
         tour.WaitForReport([](const json& report) {
           const json* save = MenuItem(report, "Records|Save Data");
           return save && (*save)["enabled"].get<bool>();
         });
         ChooseMenuItem(tour, "Records|Save Data");
         EXPECT_TRUE(TTour::WaitUntil([&] {
           return TTour::Query("select count(*) from person where last_name = 'Tourist'") == "0";
         })) << "the person was not deleted: "
             << tour.Report()["modal"];
         tour.Screenshot("12z-people-deleted");
         CloseActiveNotebook(tour);
       }},
      {"13-exit",
       [](TTour& tour) {
         ChooseMenuItem(tour, "File|Exit");
         EXPECT_TRUE(TTour::WaitUntil([&] { return !tour.Alive(); })) << "the program still runs after Exit";
         EXPECT_EQ(tour.EndStatus().value_or(-1), 0);
       },
       true},
  };
  return steps;
}

TEST(PersonTour, APersonWorksTheDemo) {
  for (const char* program : {"Xvfb", "openbox", "xdotool"})
    if (!Installed(program)) GTEST_SKIP() << program << " (scripts/packages.txt) is not installed";
  ASSERT_NE(Env("HOME").find("qvtest."), std::string::npos) << "runs only in the scratch home of cmake/run-test";
  TTour tour;
  ASSERT_TRUE(tour.StartDisplay()) << ReadText(Env("TMPDIR") + "/xvfb.txt");
  ASSERT_TRUE(tour.SetUpDemo());
  // Its own screenshots only: other tests of the tour keep theirs in folders of their own.
  if (fs::is_directory(kShots))
    for (const auto& entry : fs::directory_iterator(kShots))
      if (entry.is_regular_file()) fs::remove(entry.path());
  tour.StartProgram({"PATH=" + RecordingOpenerFolder() + ":" + Env("PATH")});
  for (const TStep& step : Steps()) {
    SCOPED_TRACE(step.name);
    try {
      step.run(tour);
    } catch (const std::exception& error) {
      ADD_FAILURE() << "a report did not read as expected: " << error.what();
    }
    tour.Screenshot(step.name);
    if (step.ends) continue;
    ASSERT_TRUE(tour.Alive()) << "the program ended in " << step.name << " with " << tour.EndStatus().value_or(-1)
                              << "\n"
                              << tour.ProgramOutput();
    if (HasFatalFailure()) return;
  }
}

// Closing the program's only main window through the window manager (its title bar's close
// button) ends the program, as File > Exit does, when nothing else holds it.
TEST(PersonTour, ClosingTheLastMainWindowEndsTheProgram) {
  for (const char* program : {"Xvfb", "openbox", "xdotool"})
    if (!Installed(program)) GTEST_SKIP() << program << " (scripts/packages.txt) is not installed";
  ASSERT_NE(Env("HOME").find("qvtest."), std::string::npos) << "runs only in the scratch home of cmake/run-test";
  TTour tour;
  ASSERT_TRUE(tour.StartDisplay()) << ReadText(Env("TMPDIR") + "/xvfb.txt");
  ASSERT_TRUE(tour.SetUpDemo());
  tour.StartProgram();
  // Logged in, the Tip of the Day closed: the first two steps of the tour.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(Steps()[i].name);
    Steps()[i].run(tour);
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_TRUE(tour.Alive());
  tour.CloseWindow("Quorvia");
  EXPECT_TRUE(TTour::WaitUntil([&] { return !tour.Alive(); }))
      << "the program still runs without a window: " << tour.Report().dump();
  EXPECT_EQ(tour.EndStatus().value_or(-1), 0);
}

// --- Random input -------------------------------------------------------------------------------

// The seeded random run: the same seed gives the same actions, so a failure is replayed by
// setting QV_MONKEY_SEED to the seed it printed (QV_MONKEY_SECONDS and QV_MONKEY_ACTIONS make
// the run longer).
class TMonkey {
public:
  TMonkey(TTour& tour, std::uint32_t seed) : tour_(tour), random_(seed) {}

  // One random action into the program's own windows (the modal one when there is one); false
  // when the report names no window to act in.
  bool Act(const json& report) {
    const json* window = TargetWindow(report);
    if (!window) return false;
    const json& rect = (*window)["rect"];
    const int choice = Below(100);
    if (choice < 38) {
      // Clicks: left, double, right; a point a few pixels inside the window.
      const int width = std::max(rect["width"].get<int>() - 8, 1), height = std::max(rect["height"].get<int>() - 8, 1);
      const int x = rect["x"].get<int>() + 4 + Below(width), y = rect["y"].get<int>() + 4 + Below(height);
      const int kind = Below(10);
      const int times = kind < 2 ? 2 : 1;
      const int button = kind == 9 ? 3 : 1;
      Log((times == 2    ? "double click "
           : button == 3 ? "right click "
                         : "click ") +
          std::to_string(x) + "," + std::to_string(y) + " in '" + (*window)["title"].get<std::string>() + "'");
      tour_.Click(x, y, times, button);
    } else if (choice < 90) {
      static const std::vector<std::string> keys = {"Tab",  "Return", "Escape",    "F2",        "F3",
                                                    "Up",   "Down",   "Left",      "Right",     "Delete",
                                                    "Home", "End",    "BackSpace", "shift+Tab", "ctrl+a"};
      std::string key;
      const int kind = Below(10);
      if (kind < 4) {
        key = std::string(1, static_cast<char>('a' + Below(26)));
      } else if (kind < 5) {
        key = std::string(1, static_cast<char>('0' + Below(10)));
      } else if (kind < 6) {
        key = "alt+" + std::string(1, static_cast<char>('a' + Below(26)));
      } else {
        key = keys[Below(static_cast<int>(keys.size()))];
      }
      Log("key " + key);
      tour_.Key(key);
    } else {
      static const std::vector<std::string> words = {"Smith", "M-2024", "Open", "42", "1/2/2024", "x y", "Zz"};
      const std::string& word = words[Below(static_cast<int>(words.size()))];
      Log("type " + word);
      tour_.Type(word);
    }
    ++actions_;
    return true;
  }

  void Log(const std::string& action) {
    last_.push_back(std::to_string(actions_ + 1) + ": " + action);
    if (last_.size() > 40) last_.erase(last_.begin());
  }
  std::string LastActions() const {
    std::string text;
    for (const std::string& action : last_) text += "  " + action + "\n";
    return text;
  }
  int Actions() const { return actions_; }

private:
  // A number in [0, n) from the generator's own output (the same on every library).
  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

  static const json* TargetWindow(const json& report) {
    const json* target = nullptr;
    for (const json& window : report["windows"]) {
      if (!window["rect"].is_object() || window["rect"]["width"].get<int>() < 16) continue;
      if (window["modal"].get<bool>()) return &window;
      if (!target || window["active"].get<bool>()) target = &window;
    }
    return target;
  }

  TTour& tour_;
  std::mt19937 random_;
  int actions_ = 0;
  std::vector<std::string> last_;
};

int EnvNumber(const char* name, int otherwise) {
  const std::string text = Env(name);
  try {
    return text.empty() ? otherwise : std::stoi(text);
  } catch (const std::exception&) {
    return otherwise;
  }
}

// A window manager with no keys of its own (a random key never reaches outside the program)
// whose mouse only focuses and raises the window clicked.
std::string QuietOpenboxConfig() {
  const std::string path = Env("TMPDIR") + "/openbox-quiet.xml";
  std::string contexts;
  for (const char* context : {"Frame", "Client", "Titlebar", "Top", "Bottom", "Left", "Right"})
    contexts += std::string("<context name=\"") + context +
                "\"><mousebind button=\"Left\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/>"
                "</mousebind></context>";
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                         "<keyboard></keyboard><mouse>"
                      << contexts << "</mouse></openbox_config>\n";
  return path;
}

// Programs the run's program may start to show something on the desktop: each does nothing.
std::string DesktopStubs() {
  const fs::path folder = fs::path(Env("TMPDIR")) / "desktop-stubs";
  fs::create_directories(folder);
  for (const char* name : {"xdg-open", "x-www-browser", "sensible-browser", "xdg-email"}) {
    const fs::path stub = folder / name;
    std::ofstream(stub) << "#!/bin/sh\nexit 0\n";
    fs::permissions(stub, fs::perms::owner_all);
  }
  return folder.string();
}

// Chooses the menu item `path` ("Reports|Saved Reports|...") by keys: the menu bar's title is
// clicked, then Down walks each menu's enabled items, Right opens a sub-menu on its first item
// and Return chooses the last one.
void ChooseMenuItemByKeys(TTour& tour, const std::string& path) {
  const std::string menu = path.substr(0, path.find('|'));
  const json before = tour.Report();
  const json* title = MenuItem(before, menu);
  ASSERT_TRUE(title && (*title)["rect"].is_object()) << "no menu " << menu;
  tour.Click((*title)["rect"]);
  std::string parent = menu;
  for (std::size_t bar = path.find('|'); bar != std::string::npos;) {
    const std::size_t next = path.find('|', bar + 1);
    const std::string step = path.substr(0, next);
    const json open = tour.WaitForReport([&](const json& report) {
      const json* item = MenuItem(report, step);
      return item && (*item)["rect"].is_object();
    });
    const json* item = MenuItem(open, step);
    ASSERT_TRUE(item && (*item)["rect"].is_object()) << "no item " << step;
    ASSERT_TRUE((*item)["enabled"].get<bool>()) << step << " is disabled";
    // The enabled items before it in its own menu.
    int before_it = 0;
    for (const json& entry : open["menu_items"]) {
      const std::string name = entry["item"];
      if (name == step) break;
      if (name.rfind(parent + "|", 0) == 0 && name.find('|', parent.size() + 1) == std::string::npos &&
          entry["enabled"].get<bool>())
        ++before_it;
    }
    // The menu bar's menu opens with nothing current; a sub-menu opens on its first item.
    const int downs = parent == menu ? before_it + 1 : before_it;
    for (int down = 0; down < downs; ++down) tour.Key("Down");
    tour.Key(next == std::string::npos ? "Return" : "Right");
    parent = step;
    bar = next;
  }
}

// Reports > Saved Reports > Public Reports > "Open Matters by Number", chosen by keys, with the
// program's own report library and Java engine: the PDF it writes goes to the desktop's opener,
// here one that keeps a copy.
TEST(PersonTour, ASavedReportChosenByKeysBecomesAPdf) {
  for (const char* program : {"Xvfb", "openbox", "xdotool"})
    if (!Installed(program)) GTEST_SKIP() << program << " (scripts/packages.txt) is not installed";
  ASSERT_NE(Env("HOME").find("qvtest."), std::string::npos) << "runs only in the scratch home of cmake/run-test";
  TTour tour;
  ASSERT_TRUE(tour.StartDisplay()) << ReadText(Env("TMPDIR") + "/xvfb.txt");
  ASSERT_TRUE(tour.SetUpDemo());
  const std::string stubs = DesktopStubs();
  const std::string copy = Env("TMPDIR") + "/opened-report";
  const std::string opener = stubs + "/xdg-open";
  std::ofstream(opener) << "#!/bin/sh\ncp -- \"$1\" '" << copy << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  fs::remove(copy);
  tour.StartProgram({"PATH=" + stubs + ":" + Env("PATH"), "BROWSER=true"}, "", kQvdesk);
  // Logged in, the Tip of the Day closed: the first two steps of the tour.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(Steps()[i].name);
    Steps()[i].run(tour);
    ASSERT_FALSE(HasFatalFailure());
  }
  ChooseMenuItemByKeys(tour, "Reports|Saved Reports|Public Reports|Open Matters by Number");
  ASSERT_FALSE(HasFatalFailure());
  // The Java engine's start and the run take a while on a busy machine.
  bool written = false;
  for (int wait = 0; wait < 4 && !written; ++wait)
    written = TTour::WaitUntil([&] { return !ReadText(copy).empty() || tour.Report()["modal"].is_string(); });
  fs::create_directories(fs::path(kShots) / "saved-report");
  tour.Screenshot("saved-report/open-matters-by-keys");
  const json report = tour.Report();
  EXPECT_FALSE(report["modal"].is_string()) << "a box instead of the report: " << AnswerBox(tour);
  const std::string pdf = ReadText(copy);
  ASSERT_TRUE(written && !pdf.empty()) << "no report reached the opener; the program said:\n"
                                       << tour.ProgramOutput().substr(0, 6000);
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u) << "not a PDF: " << pdf.substr(0, 40);
  EXPECT_TRUE(tour.Alive());
  ChooseMenuItem(tour, "File|Exit");
  EXPECT_TRUE(TTour::WaitUntil([&] { return !tour.Alive(); })) << "the program does not end";
}

// Random clicks, keys and words into the demo for a bounded time, the program started again from
// a pristine copy of the demo whenever it ends by itself. Fails on a crash, on a hang (the event
// loop does not answer for the patience), on a sanitizer report; the failure names the seed and
// the last actions.
TEST(MonkeyRun, RandomInputNeitherCrashesNorHangsTheDemo) {
  for (const char* program : {"Xvfb", "openbox", "xdotool"})
    if (!Installed(program)) GTEST_SKIP() << program << " (scripts/packages.txt) is not installed";
  ASSERT_NE(Env("HOME").find("qvtest."), std::string::npos) << "runs only in the scratch home of cmake/run-test";
  const std::uint32_t seed = static_cast<std::uint32_t>(EnvNumber("QV_MONKEY_SEED", 113));
  const int seconds = EnvNumber("QV_MONKEY_SECONDS", 75);
  const int most_actions = EnvNumber("QV_MONKEY_ACTIONS", 400);
  std::cout << "MonkeyRun seed " << seed << " (QV_MONKEY_SEED), " << seconds << " s, at most " << most_actions
            << " actions\n";
  // A crash leaves a core in the program's folder for its backtrace.
  const rlimit core{RLIM_INFINITY, RLIM_INFINITY};
  ::setrlimit(RLIMIT_CORE, &core);

  TTour tour;
  ASSERT_TRUE(tour.StartDisplay(QuietOpenboxConfig())) << ReadText(Env("TMPDIR") + "/xvfb.txt");
  ASSERT_TRUE(tour.SetUpDemo());
  {
    // Logged in by the remembered password, no Tip of the Day.
    std::string output;
    ASSERT_EQ(tour.Run({kSetup, kScript, "--auto-start"}, output), 0) << output;
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kTipOfTheDayKey, true));
    registry.WriteBool("ShowTips", false);
  }
  const fs::path demo = fs::path(Env("XDG_DATA_HOME")) / "quorvia" / "demo";
  const fs::path pristine = fs::path(Env("TMPDIR")) / "pristine-demo";
  fs::remove_all(pristine);
  fs::copy(demo, pristine, fs::copy_options::recursive);
  const fs::path folder = fs::path(Env("TMPDIR")) / "monkey";
  fs::create_directories(folder);
  const std::vector<std::string> more = {"PATH=" + DesktopStubs() + ":" + Env("PATH"), "BROWSER=true"};

  TMonkey monkey(tour, seed);
  int starts = 0;
  const auto say = [&](const std::string& what) {
    return what + " (seed " + std::to_string(seed) + ", action " + std::to_string(monkey.Actions()) + ", start " +
           std::to_string(starts) + ", end status " + std::to_string(tour.EndStatus().value_or(-1)) +
           "); the last actions:\n" + monkey.LastActions() + "the program's output:\n" +
           tour.ProgramOutput().substr(0, 20000);
  };
  const auto backtrace = [&](const std::vector<std::string>& gdb_arguments) {
    std::string output;
    std::vector<std::string> arguments = {"/usr/bin/gdb", "-batch", "-nx"};
    arguments.insert(arguments.end(), gdb_arguments.begin(), gdb_arguments.end());
    if (::access("/usr/bin/gdb", X_OK) == 0) tour.Run(arguments, output);
    return output.substr(0, 30000);
  };
  const auto sanitizer = [&] {
    const std::string output = tour.ProgramOutput();
    return output.find("ERROR: AddressSanitizer") != std::string::npos ||
           output.find("runtime error:") != std::string::npos;
  };
  const auto start = [&] {
    fs::remove_all(demo);
    fs::copy(pristine, demo, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    tour.StartProgram(more, folder.string());
    ++starts;
    if (!tour.WaitForFirstReport()) return json();
    return tour.WaitForReport([](const json& r) {
      return r.contains("login") && r["login"]["logged_in"].get<bool>() && r["first_show_done"].get<bool>();
    });
  };
  json report = start();
  ASSERT_TRUE(report.is_object()) << say("the program did not start");
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline && monkey.Actions() < most_actions) {
    if (!monkey.Act(report)) monkey.Log("(no window to act in)");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    report = tour.Report();
    if (report.is_object()) {
      ASSERT_FALSE(sanitizer()) << say("a sanitizer report");
      continue;
    }
    if (tour.Alive()) {
      const std::string threads = backtrace(
          {"-p", std::to_string(tour.ProgramPid()), "-ex", "thread apply 1 bt 80", "-ex", "thread apply all bt 8"});
      FAIL() << say("the program does not answer (hung) for " + std::to_string(kPatience.count()) + " s") << "\n"
             << threads;
    }
    const int status = tour.EndStatus().value_or(-1);
    if (status != 0) {
      const std::string program = (fs::path(Env("TMPDIR")) / "program" / fs::path(kQvdesk).filename()).string();
      std::string trace = "(no core file)";
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("core", 0) == 0)
          trace = backtrace({program, entry.path().string(), "-ex", "bt 60"});
      FAIL() << say("the program ended with " + std::to_string(status)) << "\n" << trace;
    }
    ASSERT_FALSE(sanitizer()) << say("a sanitizer report");
    // It ended by itself (File > Exit, the last window closed): again from the pristine demo.
    monkey.Log("(the program ended by itself; started again)");
    report = start();
    ASSERT_TRUE(report.is_object()) << say("the program did not start again");
  }
  std::cout << "MonkeyRun: " << monkey.Actions() << " actions, " << starts << " starts\n";
  EXPECT_GT(monkey.Actions(), 0);
}

}  // namespace
}  // namespace qv::app
