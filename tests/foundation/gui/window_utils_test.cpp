#include "foundation/gui/window_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTest>

#include <chrono>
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

TEST(ActivateOrRun, RunsTheCommandWhenNoWindowMatches) {
  testing_support::GuiApplication();
  const testing_support::TScratchFolder scratch;
  const std::string started = scratch.Path() + "/started";
  EXPECT_TRUE(ActivateOrRun("TNoSuchForm", "", "touch " + started));
  EXPECT_TRUE(WaitForFile(started));
  EXPECT_FALSE(ActivateOrRun("TNoSuchForm", "", "/nonexistent/program"));
}

}  // namespace
}  // namespace qv
