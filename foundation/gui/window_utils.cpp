#include "foundation/gui/window_utils.h"

#include <sys/wait.h>

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <thread>

#include "foundation/system_utils.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

std::string UnqualifiedClassName(const QWidget* widget) {
  std::string name = widget->metaObject()->className();
  const std::size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

QWidget* FindOwnWindow(const std::string& window_class, const std::string& window_title) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isWindow()) continue;
    if (!window_class.empty() && !SameText(UnqualifiedClassName(widget), window_class)) continue;
    if (!window_title.empty() && !SameText(widget->windowTitle().toStdString(), window_title)) continue;
    return widget;
  }
  return nullptr;
}

}  // namespace

bool ActivateOrRun(const std::string& window_class, const std::string& window_title, const std::string& command_line) {
  if (QWidget* window = FindOwnWindow(window_class, window_title)) {
    if (window->isMinimized())
      window->showNormal();
    else
      window->show();
    window->raise();
    window->activateWindow();
    return true;
  }
  const pid_t pid = RunProgram(command_line);
  if (pid == 0) return false;
  // Nobody here waits for the program; without a wait its ended process would stay behind
  // as a zombie for the rest of our run.
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  }).detach();
  return true;
}

}  // namespace qv
