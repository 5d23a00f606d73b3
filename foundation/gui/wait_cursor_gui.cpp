#include "foundation/gui/wait_cursor_gui.h"

#include <QApplication>
#include <QCursor>

#include "foundation/wait_cursor.h"

namespace qv {

namespace {

bool HasGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

void InstallWaitCursor() {
  TWaitCursorHandlers handlers;
  // Every scope pushes one override cursor and pops only its own, so a scope that began
  // without a GUI takes nothing off another's stack.
  handlers.Show = [](TWaitCursorKind kind) -> std::function<void()> {
    if (!HasGui()) return {};
    QApplication::setOverrideCursor(QCursor(kind == TWaitCursorKind::SQLWait ? Qt::BusyCursor : Qt::WaitCursor));
    return [] {
      if (HasGui() && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    };
  };
  SetWaitCursorHandlers(std::move(handlers));
}

}  // namespace qv
