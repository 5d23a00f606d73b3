#include "foundation/gui/window_utils.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/gui/debug_log.h"
#include "tests/support/gui_application.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

bool WaitForFile(const std::string& path) {
  struct stat info;
  for (int i = 0; i < 200; ++i) {
    if (::stat(path.c_str(), &info) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ActivateOrRun, ActivatesOurOwnWindowByClassAndTitle) {
  testing_support::GuiApplication();
  QWidget other;
  other.setWindowTitle("Main");
  other.show();
  TDebugLog* log = TDebugLog::CreateInstance();
  log->showMinimized();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

  EXPECT_TRUE(ActivateOrRun("tdebuglog", "program and configuration errors", "false"));
  EXPECT_TRUE(QTest::qWaitForWindowActive(log));
  EXPECT_FALSE(log->isMinimized());

  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_TRUE(ActivateOrRun("", "Program and Configuration Errors", "false"));  // any class
  EXPECT_TRUE(QTest::qWaitForWindowActive(log));
  TDebugLog::DestroyInstance();
}

// The processes whose parent is this process, running or ended and not yet waited for.
int ChildProcesses() {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return -1;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream rest(line.substr(name_end + 1));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == ::getpid()) ++count;
  }
  ::closedir(proc);
  return count;
}

bool WaitForNoChildProcesses() {
  for (int i = 0; i < 200; ++i) {
    if (ChildProcesses() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ActivateOrRun, RunsTheCommandWhenNoWindowMatchesAndLeavesNoEndedProcessBehind) {
  testing_support::GuiApplication();
  const testing_support::TScratchFolder scratch;
  const std::string started = scratch.Path() + "/started";
  EXPECT_TRUE(ActivateOrRun("TNoSuchForm", "", "touch " + started));
  EXPECT_TRUE(WaitForFile(started));
  EXPECT_TRUE(WaitForNoChildProcesses());  // the ended program was waited for, not left a zombie
  EXPECT_FALSE(ActivateOrRun("TNoSuchForm", "", "/nonexistent/program"));
}

}  // namespace
}  // namespace qv
