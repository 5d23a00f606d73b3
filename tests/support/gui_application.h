#pragma once
// The QApplication of a GUI test process: made on first use and destroyed when the tests
// have run, before main returns (Qt cannot be torn down during static destruction).
// Tests that need a process without one check HasGuiApplication() first.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace qv::testing_support {

class TGuiApplicationEnvironment : public ::testing::Environment {
public:
  QApplication& App() {
    if (!app_) app_ = std::make_unique<QApplication>(argc_, argv_);
    return *app_;
  }
  void TearDown() override { app_.reset(); }

private:
  int argc_ = 1;
  char name_[8] = "qv-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

inline QApplication& GuiApplication() {
  // The test framework owns the environment and tears it down after the last test.
  static TGuiApplicationEnvironment* environment =
      static_cast<TGuiApplicationEnvironment*>(::testing::AddGlobalTestEnvironment(new TGuiApplicationEnvironment));
  QApplication& app = environment->App();
  QApplication::setQuitOnLastWindowClosed(false);
  return app;
}

inline bool HasGuiApplication() { return QCoreApplication::instance() != nullptr; }

}  // namespace qv::testing_support
