#include "foundation/wait_cursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include "foundation/gui/wait_cursor_gui.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

Qt::CursorShape Shown() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::ArrowCursor;
}

TEST(WaitCursor, NestedScopesShowTheirKindAndPutTheOneBeforeBack) {
  testing_support::GuiApplication();
  InstallWaitCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  {
    TWaitCursor hourglass;
    EXPECT_EQ(Shown(), Qt::WaitCursor);
    {
      TWaitCursor sql(TWaitCursorKind::SQLWait);
      EXPECT_EQ(Shown(), Qt::BusyCursor);
    }
    EXPECT_EQ(Shown(), Qt::WaitCursor);
    try {
      TWaitCursor raised(TWaitCursorKind::SQLWait);
      throw std::runtime_error("fails inside");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(Shown(), Qt::WaitCursor) << "a scope left by an exception takes only its own cursor";
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  SetWaitCursorHandlers({});
  {
    TWaitCursor nothing_installed;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

}  // namespace
}  // namespace qv
