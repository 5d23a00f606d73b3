// The report engine's start per session and the report runs, on the demo configuration with the
// test report library: once per session, again after a failure, the logo written for every
// session, reporting usable as the library answers, and a run's record moves feeding the
// progress form with Cancel reaching the library while the main windows are modal.

#include "reports/gui/reporting_engine.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/auto_object.h"
#include "automation/automation_unit.h"
#include "automation/gui/application_object.h"
#include "automation/gui/notebook_object.h"
#include "config/components_config.h"
#include "config/gui/named_graphics.h"
#include "config/qv_configuration.h"
#include "foundation/trace_service.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/notebook_wizards.h"
#include "notebook/worksheet.h"
#include "reports/gui/please_wait_form.h"
#include "reports/report_library.h"
#include "script/engine/type_lib_list.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/saved_reports_window.h"
#include "tests/notebook/configured_properties.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Turns the outcome of a call into one comparable string. A call that throws nothing yields "(no
// failure)", so a missing exception shows up as a plain text mismatch. Only types derived from
// std::exception are caught; anything else passes through to the test runner.
std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// The test library's own controls.
struct TStub {
  const char* (*log)() = nullptr;
  // The arguments are the text the engine start fails with, the text the logo is refused with, and
  // whether the engine answers as available. A null text means that step succeeds, so (nullptr,
  // nullptr, 1) is the normal case.
  void (*reset)(const char*, const char*, int) = nullptr;
  TStub() {
    // RTLD_NOLOAD gives a handle only if the library is already in the process. A TStub made
    // before the library is loaded therefore keeps both pointers null and has to be made again
    // afterwards.
    void* handle = dlopen(QV_REPORT_LIBRARY_FULL "/libqvsuiteReport.so", RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return;
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "StubReportLog"));
    reset = reinterpret_cast<void (*)(const char*, const char*, int)>(dlsym(handle, "StubReportReset"));
    // This drops only the reference taken by the dlopen above. The two pointers stay callable just
    // as long as something else keeps the library loaded.
    dlclose(handle);
  }
  // The calls of that name recorded so far.
  std::vector<std::string> Calls(const std::string& name) const {
    // Splits the log into lines and keeps those that begin with the name, so "moves" finds "moves
    // 1 cancelled" with its details. The log pointer must have been resolved before this is
    // called.
    std::vector<std::string> found;
    std::string text = log();
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (line.rfind(name, 0) == 0) found.push_back(line);
      // A last line without a newline gives npos: substr then takes the rest of the text, and the
      // position moves to the end so that the loop stops.
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return found;
  }
};

// The trail of the trace, as far as the engine start writes it.
class TTrail : public ITraceService {
public:
  int NewTimer(std::string_view format, TTraceArgs) override {
    // Keeps the format string as passed, without its arguments filled in, so tests compare against
    // the bare section name.
    sections.emplace_back(format);
    return 0;
  }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string& message) override { messages.push_back(message); }
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
  std::vector<std::string> sections;
  std::vector<std::string> messages;
};

// Counts the progress forms shown, with the text each showed.
class TFormsShown : public QObject {
public:
  // A filter on the application object sees the events of every widget, so forms created deep
  // inside an engine start are noticed without the test holding a pointer to them.
  TFormsShown() { qApp->installEventFilter(this); }
  ~TFormsShown() override { qApp->removeEventFilter(this); }
  std::vector<std::string> texts;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The label is read at the moment of showing, so an entry holds the text set before show(),
    // followed by the height, as in "Initializing reporting engine... / 123". A form shown twice
    // counts twice.
    if (event->type() == QEvent::Show)
      if (auto* form = dynamic_cast<TPleaseWaitForm*>(watched))
        texts.push_back(form->Label1->text().toStdString() + " / " + std::to_string(form->height()));
    // False lets the event go on to its widget; the filter only watches.
    return false;
  }
};

class ReportingEngineTest : public testing_support::ConfiguredProperties<testing_support::MainWindowFixture> {
protected:
  bool Desktop() const override { return true; }
  void InstallMore() override {
    InstallNotebookAutomation();
    InstallApplicationAutomation();
    InstallProgramTypeLib();
    InstallNamedGraphics();
    LoadReportingLibrary(QV_REPORT_LIBRARY_FULL);
    ASSERT_TRUE(ReportingLibraryLoaded());
    // The member built along with the fixture predates the load above and may hold null pointers,
    // so the lookup is repeated now that the library is resident.
    stub_ = TStub();
    ASSERT_TRUE(stub_.reset);
    stub_.reset(nullptr, nullptr, 1);
    SetProcessReportingLibrary(&library_);
    InstallReportProgressHook();
    // The trace service that was active is kept so that UninstallMore can put it back before
    // trail_ is destroyed.
    previous_trace_ = SetDebugging(&trail_);
  }
  void WindowsClosed() override { ReleaseDeferredAutoObjects(true); }
  // Undoes InstallMore while the fixture still lives: the process-wide pointers to trail_ and
  // library_ must be withdrawn before those members go. The wizard's report handler is emptied
  // too, since one test installs it.
  void UninstallMore() override {
    SetDebugging(previous_trace_);
    NotebookWizards().report = {};
    InstallReportProgressHook(false);
    SetProcessReportingLibrary(nullptr);
    FreeReportingLibrary();
    InstallOwnTypeLib({});
  }
  TQvConfiguration& Session() const { return *window_->Configuration(); }
  // Builds a fresh saved-reports object on each call, so the answer reflects the window's state at
  // that moment.
  static bool Usable(TEmbedding& window) {
    TMainWindowSavedReports reports(window);
    return reports.Reports().ReportingAvailable();
  }
  // Gives the session a "ReportCustomLogo" picture of that size.
  static void AddLogo(TQvConfiguration& session, int width, int height) {
    HasBitmap(session, "any");  // the configured pictures are read first
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "BMP"));
    session.ComponentsConfig().Graphics()->AddBitmap("REPORTCUSTOMLOGO", std::string_view(bytes.data(), bytes.size()));
    // The picture goes in under an upper-case name and is looked up by the constant; this checks
    // that the two meet. A failed assertion here leaves only AddLogo, and the calling test runs
    // on.
    ASSERT_TRUE(HasBitmap(session, kReportCustomLogo));
  }
  TEmbedding* SecondWindow() {
    TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1280, 1024));
    testing_support::FlushEvents();
    // Null stands for no window, no configuration, or a configuration shared with the first
    // window. A non-null result thus guarantees a session of its own, which the per-session counts
    // depend on.
    return window && window->Configuration() && window->Configuration() != window_->Configuration() ? window : nullptr;
  }

  TStub stub_;
  TTrail trail_;
  ITraceService* previous_trace_ = nullptr;
  TReportingLibrary library_{fs::temp_directory_path().string() + "/"};
};

INSTANTIATE_TEST_SUITE_P(Demo, ReportingEngineTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

// Runs a failed start, a good one, a repeated one and then a second session. The failure must
// leave the session unstarted so that the next call tries again, while a success makes later calls
// do nothing.
TEST_P(ReportingEngineTest, TheEngineStartsOncePerSessionAndAgainAfterAFailure) {
  TFormsShown shown;
  trail_.sections.clear();
  stub_.reset("No Java runtime found", nullptr, 1);
  EXPECT_EQ(FailureOf([&] { StartReportEngine(Session()); }),
            "Could not initialize the report engine: No Java runtime found");
  EXPECT_FALSE(window_->ReportEngineStarted());
  EXPECT_TRUE(Usable(*window_)) << "not started: a start will still be tried";
  // The trace receives the library's bare text; the "Could not initialize the report engine: "
  // prefix is found only in the exception.
  EXPECT_EQ(trail_.messages, std::vector<std::string>{"No Java runtime found"});
  EXPECT_EQ(std::count(trail_.sections.begin(), trail_.sections.end(), "Initializing reporting engine"), 1);

  stub_.reset(nullptr, nullptr, 1);
  StartReportEngine(Session());
  StartReportEngine(Session());
  EXPECT_TRUE(window_->ReportEngineStarted());
  EXPECT_TRUE(Usable(*window_));
  EXPECT_EQ(stub_.Calls("SetQvReportingTypeLib"), std::vector<std::string>{"SetQvReportingTypeLib lib"});
  EXPECT_EQ(stub_.Calls("InitReporting").size(), 1u);
  EXPECT_TRUE(stub_.Calls("SetLogoInfo").empty()) << "no logo picture, no logo";
  // The failed start and the first good one showed the form; the second start showed none.
  EXPECT_EQ(shown.texts, (std::vector<std::string>(2, "Initializing reporting engine... / 123")));
  // Neither the failed nor the successful start may leave its progress form or a wait cursor
  // behind.
  EXPECT_EQ(TPleaseWaitForm::Current(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A second session starts its own engine once.
  TEmbedding* second = SecondWindow();
  ASSERT_NE(second, nullptr);
  StartReportEngine(*second->Configuration());
  StartReportEngine(*second->Configuration());
  // One call from the first session and one from the second; the repeated start of each adds none.
  EXPECT_EQ(stub_.Calls("InitReporting").size(), 2u);
  EXPECT_TRUE(second->ReportEngineStarted());
}

// Being unavailable is an answer, not a failure: nothing is thrown and the session counts as
// started, so the second call doesn't ask the library again. The logo is added first to show that
// it isn't handed over in this case even though a picture exists.
TEST_P(ReportingEngineTest, AnEngineThatIsNotAvailableStartsOnceAndMakesReportingUnusable) {
  AddLogo(Session(), 20, 10);
  stub_.reset(nullptr, nullptr, 0);
  StartReportEngine(Session());
  EXPECT_TRUE(window_->ReportEngineStarted());
  EXPECT_FALSE(Usable(*window_));
  EXPECT_TRUE(stub_.Calls("SetLogoInfo").empty());
  StartReportEngine(Session());
  EXPECT_EQ(stub_.Calls("InitReporting").size(), 1u);
}

TEST_P(ReportingEngineTest, TheLogoIsWrittenForEverySessionWhileAnEarlierOneHoldsIt) {
  AddLogo(Session(), 37, 21);
  StartReportEngine(Session());
  const std::string file = library_.LogoFile();
  EXPECT_EQ(stub_.Calls("SetLogoInfo"), std::vector<std::string>{"SetLogoInfo " + file + " 37x21"});
  // The picture was stored as BMP and is read back here strictly as GIF, so a file merely copied
  // through would give a null image and the wrong size.
  QImage written(QString::fromStdString(file), "GIF");
  EXPECT_EQ(written.size(), QSize(37, 21));

  TEmbedding* second = SecondWindow();
  ASSERT_NE(second, nullptr);
  // A different size from the first logo's 37x21 tells a rewritten file from the old one left in
  // place.
  AddLogo(*second->Configuration(), 40, 30);
  StartReportEngine(*second->Configuration());
  EXPECT_TRUE(second->ReportEngineStarted());
  EXPECT_EQ(stub_.Calls("SetLogoInfo").size(), 2u);
  EXPECT_EQ(QImage(QString::fromStdString(file), "GIF").size(), QSize(40, 30));
  // No temporary file is left beside it.
  int files = 0;
  // Each regular file directly in the logo's folder adds one, so a total of 1 means the logo is
  // there alone.
  for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Unlike an unavailable engine, a refused logo raises an error with the same prefix as a failed
// engine start, and the session stays unstarted.
TEST_P(ReportingEngineTest, ALogoTheLibraryRefusesLeavesTheSessionUnstarted) {
  AddLogo(Session(), 8, 8);
  stub_.reset(nullptr, "The logo is too small", 1);
  EXPECT_EQ(FailureOf([&] { StartReportEngine(Session()); }),
            "Could not initialize the report engine: The logo is too small");
  EXPECT_FALSE(window_->ReportEngineStarted());
}

TEST_P(ReportingEngineTest, WithoutTheLibraryEveryReportSaysSo) {
  FreeReportingLibrary();
  const std::string expected = "Could not initialize the report engine: Reporting library not available";
  EXPECT_EQ(FailureOf([&] { StartReportEngine(Session()); }), expected);
  // Checked after the first attempt and before the automation call below, so exactly one message
  // belongs to one start.
  EXPECT_EQ(trail_.messages, std::vector<std::string>{"Reporting library not available"});
  TQvApplication* app = AppConfigOf(Session())->GetApplication();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(FailureOf([&] { app->StartReporting(); }), expected);
  EXPECT_FALSE(window_->ReportEngineStarted());
  // A start that failed for want of the library doesn't mark reporting as unusable; only the
  // library's own answer of "not available" does that.
  EXPECT_TRUE(Usable(*window_));
}

TEST_P(ReportingEngineTest, ANotebooksReportCommandStartsTheEngineFirst) {
  // With the library gone the start must fail, which makes it visible that the command reaches the
  // engine start before the wizard.
  FreeReportingLibrary();
  InstallReportEngineStartForWizard();
  window_->OpenWorksheet(testing_support::kMattersWorksheet, 0);
  testing_support::FlushEvents();
  ASSERT_FALSE(OpenNotebooks().empty());
  TDataSectionSet& set = *OpenNotebooks().front()->SectionSet();
  set.ExecuteFind();
  EXPECT_EQ(FailureOf([&] { set.ReportsNotebookReport(); }),
            "Could not initialize the report engine: Reporting library not available");
  // With the library the engine starts; the wizard itself is not there yet.
  LoadReportingLibrary(QV_REPORT_LIBRARY_FULL);
  // The message is now the wizard's instead of the engine's, so control got past the start.
  EXPECT_EQ(FailureOf([&] { set.ReportsNotebookReport(); }), "Notebook reports are not available.");
  EXPECT_TRUE(window_->ReportEngineStarted());
}

class ReportRunTest : public ReportingEngineTest {
protected:
  void SetUp() override {
    ReportingEngineTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function. Without this
    // check the lines below would use a window that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    app_ = AppConfigOf(Session())->GetApplication();
    ASSERT_NE(app_, nullptr);
    output_ = (fs::temp_directory_path() / "report.pdf").string();
    // As the wizard does before it makes its progress form.
    StartReportEngine(Session());
  }
  // A progress form whose Cancel asks the library to stop, noting whether the main window was
  // modal at the click.
  std::unique_ptr<TPleaseWaitForm> ProgressForm() {
    auto form = std::make_unique<TPleaseWaitForm>(nullptr, true);
    // The handler captures the fixture, so the form must not outlive it; the tests hold the form
    // in a local variable. The window state is noted before the cancel request is passed on.
    form->OnCancel = [this] {
      window_enabled_at_cancel_ = window_->isEnabled();
      library_.CancelReport();
    };
    form->show();
    // Gives the bar a known starting point; the run test expects it to end above 50.
    form->SetPosition(50);
    return form;
  }
  TQvApplication* app_ = nullptr;
  std::string output_;
  // Starts as true so that the cancel test also fails if the click never arrives.
  bool window_enabled_at_cancel_ = true;
};

INSTANTIATE_TEST_SUITE_P(Demo, ReportRunTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

TEST_P(ReportRunTest, TheRecordMovesOfARunRaiseTheBar) {
  const std::unique_ptr<TPleaseWaitForm> form = ProgressForm();
  library_.GenerateDesignAndRunReport("Matters|", *app_, output_, "PDF", "MHarlow");
  const std::vector<std::string> runs = stub_.Calls("moves");
  ASSERT_EQ(runs.size(), 1u);
  // Skips the six characters of "moves ", so "moves 12" gives 12. More than one move shows that
  // progress was reported repeatedly.
  EXPECT_GT(std::stoi(runs.front().substr(6)), 1);
  EXPECT_GT(form->Progress->value(), 50);
  EXPECT_THAT(form->Label1->text().toStdString(),
              ::testing::MatchesRegex("Generating Report: Record [0-9]+ of [0-9]+"));
  EXPECT_TRUE(fs::exists(output_));
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_FALSE(app_->Reporting());
}

TEST_P(ReportRunTest, ACancelClickedDuringTheRunStopsTheLibraryAtTheNextRecord) {
  const std::unique_ptr<TPleaseWaitForm> form = ProgressForm();
  // The click waits in the queue; the first record move lets it run, nested in the call.
  QMetaObject::invokeMethod(form->Cancel, &QPushButton::click, Qt::QueuedConnection);
  // The library answers a cancelled run as a failure with its text.
  EXPECT_EQ(FailureOf([&] { library_.GenerateDesignAndRunReport("Matters|", *app_, output_, "PDF", "MHarlow"); }),
            "The report was cancelled.");
  EXPECT_EQ(stub_.Calls("CancelReport").size(), 1u);
  // Opening the notebook or the first record move lets the click run; the walk stops there.
  const std::vector<std::string> runs = stub_.Calls("moves");
  ASSERT_EQ(runs.size(), 1u);
  // The number is how many records were moved: 0 if the click ran while the notebook was being
  // opened, 1 if it ran at the first move.
  EXPECT_THAT(runs.front(), ::testing::MatchesRegex("moves [01] cancelled"));
  EXPECT_FALSE(window_enabled_at_cancel_) << "the main windows are modal while the library runs";
  EXPECT_TRUE(window_->isEnabled());
}

// The test library fails the run with whatever follows "fail:". The text arrives without the
// engine-start prefix, and the main window must be enabled again even though the call threw.
TEST_P(ReportRunTest, AFailureOfTheRunIsRaisedWithItsText) {
  EXPECT_EQ(FailureOf([&] { library_.GenerateReport("fail:The report has no columns", *app_, output_, "PDF", "me"); }),
            "The report has no columns");
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_EQ(stub_.Calls("GenerateReport"), std::vector<std::string>{"GenerateReport PDF me"});
}

}  // namespace
}  // namespace qv
