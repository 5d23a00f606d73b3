/*
 * Runs the program's body inside a last set of exception handlers and turns what escapes into a
 * text on stderr, a message box where a display exists, and the exit status 1. The box may need an
 * application object of its own, because the failure can come before one was made or after it is
 * gone.
 */
#include "shell/app/start_guard.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace qv::app {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void ShowFailureBox(int argc, char** argv, const std::string& text) {
  std::unique_ptr<QApplication> own;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // A second application object cannot be made beside this one, so the text on stderr has to do.
    if (QCoreApplication::instance()) return;  // a process without widgets
    // Static, since QApplication keeps referring to argc and argv for as long as it lives.
    static int own_argc = 1;
    static char name[] = "qvdesk";
    static char* own_argv[] = {argc > 0 && argv && argv[0] ? argv[0] : name, nullptr};
    own = std::make_unique<QApplication>(own_argc, own_argv);
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorvia"), QString::fromStdString(text), QMessageBox::Ok);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

}  // namespace

bool CanShowWindows() {
  const std::string platform = Env("QT_QPA_PLATFORM");
  // Compared as a prefix, because parameters may follow the platform's name after a colon.
  for (std::string_view headless : {"offscreen", "minimal"})
    if (platform.rfind(headless, 0) == 0) return false;
  return !Env("DISPLAY").empty() || !Env("WAYLAND_DISPLAY").empty();
}

void ReportFatalFailure(int argc, char** argv, const std::string& text) {
  // Written and flushed first, so the text is out even if the box cannot be made.
  std::fprintf(stderr, "qvdesk: %s\n", text.c_str());
  std::fflush(stderr);
  if (!CanShowWindows()) return;
  try {
    ShowFailureBox(argc, argv, text);
  } catch (...) {
    // The text is on stderr already.
  }
}

int RunReportingFailures(int argc, char** argv, const std::function<int()>& body) {
  std::string text;
  try {
    return body();
  } catch (const EAbort&) {
    return 1;  // the silent exception: whoever raised it has told the user
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "The program stopped at an unknown error.";
  }
  ReportFatalFailure(argc, argv, text.empty() ? std::string("The program stopped at an error.") : text);
  return 1;
}

}  // namespace qv::app
