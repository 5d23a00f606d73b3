#pragma once
// The QApplication of a GUI test process: made on first use, kept until the process ends.
// Tests that need a process without one check HasGuiApplication() first.

#include <QApplication>

#include <memory>

namespace qv::testing_support {

inline QApplication& GuiApplication() {
  static int argc = 1;
  static char name[] = "qv-test";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    QApplication::setQuitOnLastWindowClosed(false);
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

inline bool HasGuiApplication() { return QCoreApplication::instance() != nullptr; }

}  // namespace qv::testing_support
