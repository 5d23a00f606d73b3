#pragma once
// The one Qt application of a benchmark process: made on first use, on the offscreen platform
// unless QT_QPA_PLATFORM names another, and kept until the process exits (Qt cannot be torn
// down during static destruction). TApplication is QGuiApplication or QApplication.

#include <QCoreApplication>
#include <QtGlobal>

namespace qv::testing_support {

template <class TApplication>
TApplication& OffscreenApplication() {
  static TApplication* app = [] {
    if (auto* running = qobject_cast<TApplication*>(QCoreApplication::instance())) return running;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qv-bench";
    static char* argv[] = {name, nullptr};
    return new TApplication(argc, argv);
  }();
  return *app;
}

}  // namespace qv::testing_support
