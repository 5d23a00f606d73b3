// The signals that end the program: taken over by the event loop at the first, the end at once
// at the second, and the open modal windows closed before the program's exit runs.

#include "shell/app/end_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "tests/support/gui_application.h"

namespace qv::app {
namespace {

// Runs the event loop until `done` or two seconds have passed.
template <class Done>
void ProcessEventsUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(EndSignals, EachSignalIsTakenOverByTheEventLoop) {
  testing_support::GuiApplication();
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    int ends = 0;
    InstallEndSignals([&] { ++ends; });
    ASSERT_EQ(::raise(number), 0);
    EXPECT_EQ(ends, 0) << "never inside the signal handler";
    ProcessEventsUntil([&] { return ends > 0; });
    EXPECT_EQ(ends, 1);
    RemoveEndSignals();
  }
}

TEST(EndSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing_support::GuiApplication();
        InstallEndSignals([] {});
        ::raise(SIGTERM);  // taken over, nobody has run the event loop yet
        ::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST(EndSignals, TheModalWindowsCloseBeforeTheExitRuns) {
  testing_support::GuiApplication();
  int exits = 0, inner_result = -1, outer_result = -1;
  bool modal_open_at_exit = true;
  QDialog outer;
  QTimer::singleShot(0, &outer, [&] {
    QDialog inner(&outer);
    QTimer::singleShot(0, &inner, [&] {
      EndAsFileExit([&] {
        ++exits;
        modal_open_at_exit = QApplication::activeModalWidget() != nullptr;
      });
    });
    inner_result = inner.exec();
  });
  QTimer::singleShot(5000, &outer, [&] { outer.done(42); });  // bounded, should the end not come
  outer_result = outer.exec();
  ProcessEventsUntil([&] { return exits > 0; });
  EXPECT_EQ(inner_result, QDialog::Rejected);
  EXPECT_EQ(outer_result, QDialog::Rejected);
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(modal_open_at_exit) << "no modal window is left when the exit runs";
}

// The exit asks its own question ("There is altered information which is about to be lost…"):
// at a signal it is cancelled like the windows open before, and the event loop ends although
// the exit was refused.
TEST(EndSignals, AQuestionTheExitRaisesIsCancelledAndTheEventLoopEnds) {
  testing_support::GuiApplication();
  int asked = 0, answer = -1;
  QTimer::singleShot(0, [&] {
    EndAsFileExit([&] {
      ++asked;
      QDialog question;
      QTimer::singleShot(5000, &question, [&] { question.done(42); });  // bounded, should nobody cancel it
      answer = question.exec();
    });
  });
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  bound.start(10000);
  EXPECT_EQ(QCoreApplication::exec(), 0) << "the loop ends with the usual status";
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(answer, QDialog::Rejected);
}

}  // namespace
}  // namespace qv::app
