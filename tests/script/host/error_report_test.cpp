/*
 * Checks where an error text ends up once the error report is installed. With a GUI application,
 * texts reported on the main thread become lines of the one TDebugLog window; a worker thread or a
 * process without an application gets them on standard error. A text passed with `true` goes
 * through the trace first, and inside a trace section it appears when that section ends. The
 * window, the installed report, the session query and the application object are shared by the
 * whole process, so each fixture installs in SetUp and undoes it in TearDown.
 */
#include "script/host/error_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/gui/debug_log.h"
#include "foundation/program_errors.h"
#include "shell/debugging.h"
#include "tests/support/gui_application.h"
#include "tests/support/scratch_folder.h"

namespace qv {

// Defined in qv itself, outside the unnamed namespace, so that it is the very type
// ReportConfigurationError and the closing query take.
class TQvConfiguration {
public:
  // Read by the query that ErrorReportGuiTest installs; true makes the session count as quitting.
  bool closing = false;
};

namespace {

// Gives an empty list both when no window exists and when the window has no lines, so tests that
// must tell these apart look at TDebugLog::Instance() as well.
std::vector<std::string> WindowLines() {
  TDebugLog* log = TDebugLog::Instance();
  return log ? log->Lines() : std::vector<std::string>{};
}

// A GUI process with the error report installed and a main window that has the focus.
class ErrorReportGuiTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    InstallErrorReport();
    // The report learns through this query whether a session is quitting.
    SetSessionClosingQuery([](TQvConfiguration* session) { return session->closing; });
    main_ = std::make_unique<QWidget>();
    main_->setWindowTitle("Main");
    auto* layout = new QVBoxLayout(main_.get());
    edit_ = new QLineEdit(main_.get());
    layout->addWidget(edit_);
    main_->show();
    main_->activateWindow();
    edit_->setFocus();
    // The focus checks compare against this window, so a test must not start before the window
    // system has really made it active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  }
  // Takes back the process-wide settings before the widgets go. Several tests start by expecting
  // TDebugLog::Instance() to be null, so a window left over from an earlier test would fail them.
  void TearDown() override {
    SetSessionClosingQuery(nullptr);
    UninstallErrorReport();
    main_.reset();
  }

  std::unique_ptr<QWidget> main_;
  // Owned by main_ through its Qt parent, so the pointer is dead once TearDown resets main_.
  QLineEdit* edit_ = nullptr;
};

TEST_F(ErrorReportGuiTest, TwoErrorsGiveTwoLinesAndOneFlashWithoutTakingTheFocus) {
  ASSERT_EQ(TDebugLog::Instance(), nullptr);
  ShowProgramError("TDBServer.Accessible: Record index is too big.");
  ShowProgramError("TDataSetComponent.GetAsString: FDBServer is not active.");
  // Lets queued show and activation events arrive first; a stolen focus could otherwise go
  // unnoticed by the checks below.
  QCoreApplication::processEvents();

  TDebugLog* log = TDebugLog::Instance();
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isVisible());
  EXPECT_EQ(WindowLines(), (std::vector<std::string>{"TDBServer.Accessible: Record index is too big.",
                                                     "TDataSetComponent.GetAsString: FDBServer is not active."}));
  EXPECT_TRUE(log->Flashed());
  // Flash returns false here because the first error has used up the one flash; the second error
  // added its line without another.
  EXPECT_FALSE(log->Flash());  // already flashed once
  EXPECT_EQ(QApplication::activeWindow(), main_.get());
  EXPECT_EQ(QApplication::focusWidget(), edit_);
  // Without a parent the window does not belong to the main window and is not deleted along with
  // it.
  EXPECT_EQ(log->parentWidget(), nullptr);
}

// The option suppresses both the showing and the line: "dropped" is not kept for later, yet the
// instance exists.
TEST_F(ErrorReportGuiTest, HiddenByTheUsersOptionsTheWindowIsMadeButStaysEmpty) {
  TDebugging trace;
  trace.SetDontShowDebugLog(true);
  ShowProgramError("dropped");
  TDebugLog* log = TDebugLog::Instance();
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(log->isVisible());
  EXPECT_TRUE(log->Lines().empty());
}

TEST_F(ErrorReportGuiTest, AClosedWindowComesBackWithItsEarlierLines) {
  ShowProgramError("one");
  // Closing must hide the window and not delete it: the next line still uses the instance, and
  // "one" has to be there when "two" arrives.
  TDebugLog::Instance()->close();
  EXPECT_FALSE(TDebugLog::Instance()->isVisible());
  ShowProgramError("two");
  EXPECT_TRUE(TDebugLog::Instance()->isVisible());
  EXPECT_EQ(WindowLines(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(ErrorReportGuiTest, AMinimisedWindowComesBackToTheScreenWithoutTheFocus) {
  ShowProgramError("one");
  TDebugLog* log = TDebugLog::Instance();
  log->showMinimized();
  // Minimising may move the activation, so the main window is made active again; the later checks
  // then show that restoring the log did not take the focus.
  main_->activateWindow();
  edit_->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  ShowProgramError("two");
  QCoreApplication::processEvents();
  EXPECT_TRUE(log->isVisible());
  EXPECT_FALSE(log->isMinimized());
  EXPECT_EQ(QApplication::activeWindow(), main_.get());
  EXPECT_EQ(QApplication::focusWidget(), edit_);
  EXPECT_EQ(WindowLines(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(ErrorReportGuiTest, SessionReportsNeedALiveSession) {
  TQvConfiguration session, closing;
  closing.closing = true;
  // Neither a null session nor a closing one may even create the window, which the null instance
  // below shows.
  ReportConfigurationError(nullptr, "no session");
  ReportConfigurationError(&closing, "main window is quitting");
  EXPECT_EQ(TDebugLog::Instance(), nullptr);
  ReportConfigurationError(&session, "TQvComponentsConfig.Load: missing template 12");
  EXPECT_EQ(WindowLines(), std::vector<std::string>{"TQvComponentsConfig.Load: missing template 12"});
}

TEST_F(ErrorReportGuiTest, RoutedErrorsWaitForTheOutermostTraceSection) {
  // Declared before the trace, so the folder outlives it: locals are destroyed in reverse order.
  testing_support::TScratchFolder scratch;
  ::setenv("XDG_DATA_HOME", scratch.Path().c_str(), 1);
  TDebugging trace;
  // With no section open there is nothing to wait for, so the text appears at once as a single
  // line with its prefix.
  ShowProgramError("routed without a section", true);
  EXPECT_EQ(WindowLines(), std::vector<std::string>{"Exception: Error: routed without a section"});
  {
    TTraceSection section("Loading templates of %1", {"qvconfig"});
    ShowProgramError("TQvComponent.SetProperty: bad value", true);
    // Still the one line from before: the text is held back until the section's destructor runs at
    // the closing brace.
    EXPECT_EQ(WindowLines().size(), 1u);
  }
  const std::vector<std::string> lines = WindowLines();
  // One earlier line plus four from the section: the heading, the error, the place with %1 filled
  // in as qvconfig, and an empty line that ends the entry.
  ASSERT_EQ(lines.size(), 5u);
  // rfind with position 0 tests for a prefix; the rest of the heading is left unchecked.
  EXPECT_EQ(lines[1].rfind("Exception has occurred at ", 0), 0u);
  EXPECT_EQ(lines[2], "Error: TQvComponent.SetProperty: bad value");
  EXPECT_EQ(lines[3], "Occurred in Loading templates of qvconfig");
  EXPECT_EQ(lines[4], "");
}

TEST_F(ErrorReportGuiTest, OtherThreadsAreAnsweredOnStandardError) {
  testing::internal::CaptureStderr();
  std::thread worker([] { ShowProgramError("from a worker"); });
  // The join makes sure the worker has written its text before the capture is read.
  worker.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "from a worker\n");
  EXPECT_EQ(TDebugLog::Instance(), nullptr);
}

TEST_F(ErrorReportGuiTest, ScreenshotOffscreen) {
  ShowProgramError("TQvComponentsConfig.LoadComponentTemplates: The template 'Matter' names the missing relation 412.");
  ShowProgramError("TDBServer.Accessible: Record index is too big.");
  TDebugLog* log = TDebugLog::Instance();
  ASSERT_NE(log, nullptr);
  // Renders the widget into a pixmap, so nothing depends on what the screen shows.
  const QPixmap shot = log->grab();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(614, 327));
  const QImage image = shot.toImage();
  // Every third pixel both ways is enough: 205 columns by 109 rows of the 614 x 327 picture, 22345
  // samples, which must hold at least four colours.
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 3u);  // text, background and scroll bars, not a blank area
  // Kept in the test's scratch home for a look by eye, never in the folder it runs from.
  shot.save(QDir::home().filePath("error_window.png"));
}

// Processes without a GUI: each of these runs where no application object exists.
class ErrorReportHeadlessTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping in SetUp also skips the test body, so a headless test does not run by mistake
    // beside an application made by an earlier test.
    if (testing_support::HasGuiApplication()) GTEST_SKIP() << "this process already has an application object";
    InstallErrorReport();
  }
  // GoogleTest calls TearDown after a skipped SetUp too, so this also runs when nothing was
  // installed.
  void TearDown() override { UninstallErrorReport(); }
};

TEST_F(ErrorReportHeadlessTest, TextsGoToStandardErrorAndNoWindowIsMade) {
  TQvConfiguration session;
  testing::internal::CaptureStderr();
  ShowProgramError("TDBServer.Accessible: Record index is too big.");
  // No closing query is set in this fixture; a live session's report still gets through, to
  // standard error.
  ReportConfigurationError(&session, "TQvComponent.SetProperty: unknown property 'Colour'");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TDBServer.Accessible: Record index is too big.\nTQvComponent.SetProperty: unknown property 'Colour'\n");
  EXPECT_EQ(TDebugLog::Instance(), nullptr);
}

TEST_F(ErrorReportHeadlessTest, TheTraceTrailIsShownOnStandardError) {
  testing_support::TScratchFolder scratch;
  ::setenv("XDG_DATA_HOME", scratch.Path().c_str(), 1);
  TDebugging trace;
  testing::internal::CaptureStderr();
  {
    // The inner block ends the section before the capture is read; the trail is written when the
    // section closes.
    TTraceSection section("Executing SQL on %1", {"main"});
    ShowProgramError("no such table", true);
  }
  const std::string text = testing::internal::GetCapturedStderr();
  // The search starts at the colon that ends the heading, so the varying part before it does not
  // matter, while the error and its place must follow directly.
  EXPECT_NE(text.find(":\nError: no such table\nOccurred in Executing SQL on main\n"), std::string::npos) << text;
}

TEST_F(ErrorReportHeadlessTest, SessionReportsAreSilentOnceTheApplicationHasGone) {
  TQvConfiguration session;
  {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // declared before it and outlive it.
    int argc = 1;
    char name[] = "qv-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ReportConfigurationError(&session, "while running");
    EXPECT_EQ(WindowLines(), std::vector<std::string>{"while running"});
  }
  EXPECT_EQ(TDebugLog::Instance(), nullptr);  // freed with the application
  testing::internal::CaptureStderr();
  // Silence is expected here although the same call writes to standard error in a process that had
  // no application at all: an application that has gone is a different case from one that was
  // never there.
  ReportConfigurationError(&session, "during shut-down");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace qv
