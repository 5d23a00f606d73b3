// The main window: its size rule, a desktop login on the demo database through login completion
// in step order, the failure paths (missing application component, refused login), the first
// show with the start-up script and the pending program arguments, the embedded first-tick
// login, closing (refused, pending in a modal state, completed with the session released with
// its countdown) and the private copy a configured file item runs.

#include "shell/main_window/embedding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/configuration_start.h"
#include "config/ovra_proc.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/connection_kinds.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"
#include "shell/clipboard_formats.h"
#include "shell/debugging.h"
#include "shell/main_window/main_window_services.h"
#include "shell/main_window/state_report.h"
#include "shell/modal_state.h"
#include "shell/private_program.h"
#include "shell/shell_main_windows.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/login/login_test_support.h"
#include "tests/shell/main_window/recording_steps.h"
#include "tests/support/gui_application.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing_support::TRecordingStepsFactory;

// Tests both write and read this registry key, and TearDown deletes it, so an option set by one
// test does not reach the next.
const std::string kOptions = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";

// Delivers the pending deferred deletions at once. Qt carries out deleteLater from the event loop,
// which these tests mostly do not run, so a check that a window is gone must come after this call.
void DeleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Every text the session's error report shows.
class TErrors : public IProgramErrorSink {
public:
  // Messages in the order they were displayed. Tests clear it after the login when they want to
  // see just what a later step reported.
  std::vector<std::string> shown;
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { shown.push_back(message); }
  // Counts the messages that begin with the prefix: rfind with position 0 can match at the start
  // and nowhere else. A message that merely contains the text further on is not counted, while
  // extra detail after the prefix does no harm.
  int CountPrefix(const std::string& prefix) const {
    return static_cast<int>(
        std::count_if(shown.begin(), shown.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }
};

// The cases pin the limits of the rule. A screen must exceed 800 in width and 600 in height, so
// 801x601 gives a normal 800x600 window, while 800x1024 and 1280x600 are maximised because one
// side falls short. The height becomes 700 on a screen 700 high, but stays 600 on one of 650.
TEST(InitialWindowSize, FollowsTheScreen) {
  struct TCase {
    QSize screen;
    bool maximised;
    QSize size;
  };
  const TCase cases[] = {
      {{1024, 768}, false, {800, 700}}, {{1024, 650}, false, {800, 600}}, {{1024, 700}, false, {800, 700}},
      {{801, 601}, false, {800, 600}},  {{800, 600}, true, {}},           {{1280, 600}, true, {}},
      {{800, 1024}, true, {}},
  };
  for (const TCase& c : cases) {
    const TInitialWindowSize size = InitialWindowSize(c.screen);
    EXPECT_EQ(size.maximised, c.maximised) << c.screen.width() << "x" << c.screen.height();
    // A maximised case has no size to expect; its empty QSize in the table is a filler and is not
    // compared.
    if (!c.maximised) {
      EXPECT_EQ(size.size, c.size) << c.screen.width() << "x" << c.screen.height();
    }
  }
}

TEST(EmbeddingWindow, ANewWindowTakesItsSizeAndJoinsTheMainWindowList) {
  testing_support::GuiApplication();
  InstallMainWindows();
  // Must stand before the windows: their construction already logs FormCreated, and as locals are
  // destroyed in reverse order the factory also outlives them.
  TRecordingStepsFactory steps;
  {
    // 800x600 does not exceed the limits, so this window starts maximised, while the one on
    // 1024x650 gets 800x600. The inner block ends the life of both, so that the list can be
    // checked as empty afterwards.
    TEmbedding small(QSize(800, 600));
    TEmbedding large(QSize(1024, 650));
    EXPECT_TRUE(small.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(large.size(), QSize(800, 600));
    EXPECT_EQ(large.windowTitle(), "Quorvia");
    EXPECT_EQ(EmbeddingWindows(), (std::vector<TEmbedding*>{&small, &large}));
    ASSERT_NE(MainWindowList(), nullptr);
    // The modal-state code sees the same windows through its own interface, in order of creation.
    EXPECT_EQ(MainWindowList()->MainWindows(), (std::vector<IModalMainWindow*>{&small, &large}));
    EXPECT_FALSE(large.Timer1->isActive());
    EXPECT_EQ(steps.Only({"FormCreated", "EnableExitItem"}),
              (std::vector<std::string>{"FormCreated", "EnableExitItem 0", "FormCreated", "EnableExitItem 0"}))
        << "a window is not a desktop window until it is made one";
  }
  EXPECT_TRUE(EmbeddingWindows().empty());
  UninstallMainWindows();
}

TEST(EmbeddingWindow, MessagesItDoesNotHandleGoToItsSteps) {
  testing_support::GuiApplication();
  TRecordingStepsFactory steps;
  TEmbedding window(QSize(1024, 768));
  // Drops the entries logged while the window was constructed, so that the comparison below starts
  // with the first message sent.
  steps.log.clear();
  window.SendStatusMessage(testing_support::TRecordingSteps::kStatusMessage, "3 of 7");
  // Session message 4 reaches the steps as 17412, which is hex 4404, that is 4 added to hex 4400.
  window.DispatchSessionMessage(4, 0);
  // Post only queues the message, and the next line delivers it. Hex 4423 is 17443, the same
  // number as the window's own deferred menu update, which is why the log ends with that number
  // twice.
  window.Post(TMessage{0x4423});
  QCoreApplication::sendPostedEvents(&window);
  EXPECT_EQ(window.GetCheckedDatabaseName(), "checked");
  EXPECT_EQ(steps.log, (std::vector<std::string>{"HandleMessage 17414 3 of 7", "HandleMessage 17412",
                                                 "HandleMessage 17443", "HandleMessage 17443"}))
      << "the form's own deferred menu update comes first";
}

// Forms of the window list: a name beginning with "search" is a global search results window,
// any other a notebook window.
class TListedForms : public ISessionChildWindows {
public:
  QWidget* OpenWorksheet(TEmbedding&, int, int) override { return nullptr; }
  QWidget* OpenDataEntry(TEmbedding&, int) override { return nullptr; }
  std::vector<ISessionChildWindow*> NotebookWindows(TQvConfiguration&) override { return {}; }
  std::vector<ISessionChildWindow*> ReportWindows(TQvConfiguration&) override { return {}; }
  void FreeNotebookWindows(TQvConfiguration&) override {}
  // The suffix shows which kind of request produced a caption: a text ending in "(refreshed)" was
  // asked for with refresh set.
  std::string Caption(QWidget* form, bool refresh) override {
    return form->windowTitle().toStdString() + (refresh ? " (refreshed)" : "");
  }
  bool IsNotebookWindow(QWidget* form) override { return !form->objectName().startsWith("search"); }
};

TEST(EmbeddingWindow, TheWindowListGivesNotebooksSideBarItemsAndTheTitleShowsTheFirst) {
  testing_support::GuiApplication();
  TListedForms forms;
  // The services hold a plain pointer to this local object, so the test empties them at its end.
  MainWindowServices().ChildWindows = &forms;
  TRecordingStepsFactory steps;
  TEmbedding window(QSize(1024, 768));
  window.AutoLogin = false;
  window.show();
  QWidget matters, search, clients;
  matters.setObjectName("matters");
  matters.setWindowTitle("Matters");
  search.setObjectName("search");
  search.setWindowTitle("Search results");
  clients.setObjectName("clients");
  clients.setWindowTitle("Clients");
  // The close button flag is off for the first three additions and on for the last. The log
  // therefore shows ShowCloseButton 0 with the first notebook and 1 with the second.
  window.ShowFlags = sfAll & ~sfCloseButton;
  steps.log.clear();
  window.AddWindow(&search);
  window.AddWindow(&matters);
  // Added a second time on purpose: the log has one side-bar item for this form and the list ends
  // with three entries, not four.
  window.AddWindow(&matters);
  window.ShowFlags = sfAll;
  window.AddWindow(&clients);
  EXPECT_EQ(steps.log,
            (std::vector<std::string>{"AddNotebookItem matters", "RefreshSidebarImages", "ShowCloseButton 0",
                                      "AddNotebookItem clients", "RefreshSidebarImages", "ShowCloseButton 1"}))
      << "a search window has no side-bar item; a form is listed once";
  ASSERT_EQ(window.WindowList().size(), 3u);
  // The search window was added first, yet the title names the first notebook window in the list.
  EXPECT_EQ(window.NotebookTitleLabel->text(), "Matters");

  matters.setWindowTitle("Matters 2019");
  // Renaming reads the caption without a refresh, so the entry has no suffix. Index 1 is this form
  // because the search window holds index 0.
  window.RenameWindowListEntry(&matters);
  EXPECT_EQ(window.WindowList()[1].caption, "Matters 2019");
  // This path asks for refreshed captions and also brings the title label up to date.
  window.RefreshWindowCaptions();
  EXPECT_EQ(window.NotebookTitleLabel->text(), "Matters 2019 (refreshed)");

  steps.log.clear();
  // With the first notebook gone the title moves on to the next one. Removing the search window
  // logs no side-bar removal, and the close button is hidden just once, when the last notebook
  // goes.
  window.RemoveWindow(&matters);
  window.RemoveWindow(&search);
  EXPECT_EQ(window.NotebookTitleLabel->text(), "Clients (refreshed)");
  window.RemoveWindow(&clients);
  EXPECT_EQ(steps.log, (std::vector<std::string>{"RemoveNotebookItem matters", "PostUpdateMenus",
                                                 "RefreshSidebarImages", "RemoveNotebookItem clients",
                                                 "ShowCloseButton 0", "PostUpdateMenus", "RefreshSidebarImages"}));
  EXPECT_TRUE(window.WindowList().empty());
  EXPECT_EQ(window.NotebookTitleLabel->text(), "");
  MainWindowServices() = {};
}

// A desktop window on the demo configuration, logged in silently through the local alias
// "demo", with recording steps, a recording trace, error sink and message boxes.
class EmbeddingLogin : public testing_support::DemoDatabaseTest {
protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    // A skip or a fatal failure inside the base SetUp only returns from that function, so it has
    // to be tested here before anything is built on the database. The same holds for the alias
    // written below.
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    InstallMainWindows();
    WriteDemoLocalAlias();
    if (HasFatalFailure()) return;
    // Each setter returns what was installed before. These values are kept so that TearDown can
    // put them back.
    previous_sink_ = SetProgramErrorSink(&errors_);
    previous_trace_ = SetDebugging(&trace_);
    previous_boxes_ = SetModalMessageHandlers({{}, [this](const std::string& text) { boxes_.push_back(text); }});
    MainWindowServices().StartupScreens = &screens_;
    MainWindowServices().Application = &application_;
    // Set last, so that TearDown restores the previous handlers only when they have really been
    // saved.
    installed_ = true;
  }
  void TearDown() override {
    if (installed_) {
      // Walks a copy of the list, because a window leaves EmbeddingWindows() when it is destroyed
      // and would change the list under the loop.
      for (TEmbedding* window : std::vector<TEmbedding*>(EmbeddingWindows())) delete window;
      // Windows that were closed or whose login failed may still wait for their deferred deletion.
      // They go before the sessions are swept and before the services and sinks they might use are
      // taken away.
      DeleteLaterNow();
      IgnoreFailure("a failed test may leave a session", [] { SweepSessions(true); });
      MainWindowServices() = {};
      SetModalMessageHandlers(previous_boxes_);
      SetDebugging(previous_trace_);
      SetProgramErrorSink(previous_sink_);
      UninstallMainWindows();
      // The alias and the options live in the registry and the two settings after them in the
      // process, so none of them would end with the test object.
      TRegistry registry;
      registry.DeleteKey(TypeKey("Local Alias"));
      registry.DeleteKey(kOptions);
      SetSessionKeepTime(0);
      ResetStandaloneStart();
    }
    DemoDatabaseTest::TearDown();
  }

  // The window's login values: the demo user, silent.
  static void Credentials(TEmbedding& window, const std::string& password = "Brief$Case7") {
    window.Database = "demo";
    window.userName = "MHarlow";
    window.password = password;
    window.SetShowDialog(false);
    window.SetShowSplash(false);
  }

  // Ticks the window's timer once, as its interval would.
  static void Tick(TEmbedding& window) { window.Timer1Timer(); }

  int TraceCount(const std::string& call) const { return trace_.Count(call); }
  bool TraceHas(const std::string& part) const {
    return std::any_of(trace_.calls.begin(), trace_.calls.end(),
                       [&](const std::string& call) { return call.find(part) != std::string::npos; });
  }

  class TScreens : public IStartupScreens {
  public:
    std::vector<std::string> shown;
    void ShowProgress(const std::string& text) override { shown.push_back("progress " + text); }
    void CloseSplash() override { shown.push_back("close splash"); }
    void ShowTipOfTheDay(TQvConfiguration&) override { shown.push_back("tips"); }
  };
  class TApplication : public IApplicationObject {
  public:
    // Null means that calls are not recorded. A test points it at the log of its recording steps,
    // so that application calls and window steps stand in one list and their relative order can be
    // compared.
    std::vector<std::string>* log = nullptr;
    void SetUpApplication(TQvConfiguration&) override {
      if (log) log->push_back("application set up");
    }
    void ExecuteURI(TQvConfiguration&, const std::string& uri) override {
      if (log) log->push_back("uri " + uri);
    }
  };

  testing_support::TRecordingTrace trace_;
  TErrors errors_;
  std::vector<std::string> boxes_;
  TScreens screens_;
  TApplication application_;
  TFormatSettingsOverride keep_settings_{FormatSettings()};
  testing_support::TServerTimeOverride clock_{46000.5};

private:
  // What SetUp replaced, given back by TearDown in reverse order.
  IProgramErrorSink* previous_sink_ = nullptr;
  ITraceService* previous_trace_ = nullptr;
  TModalMessageHandlers previous_boxes_;
  bool installed_ = false;
};

TEST_F(EmbeddingLogin, ADesktopLoginCompletesInStepOrder) {
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  application_.log = &steps.log;
  // With no session and no link given, the window opens its own session from the values the
  // factory callback set. A null result means the login did not complete, and the boxes are then
  // printed to tell why.
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr) << ::testing::PrintToString(boxes_);
  TQvConfiguration* session = window->Configuration();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->MainWindow(), window);
  // The exit item is first disabled by construction and then enabled when the window becomes a
  // desktop window. Menus, side bar, application object and database menu follow in that order.
  EXPECT_EQ(steps.log,
            (std::vector<std::string>{"FormCreated", "EnableExitItem 0", "ShowDesktopItems 1", "EnableExitItem 1",
                                      "RememberFixedItems", "ClearConfiguredMenus", "BuildNotebooksMenu Quorvia Desk",
                                      "BuildReportsMenu", "BuildCustomMenus", "SetupSidebar", "application set up",
                                      "RebuildDatabasesMenu", "HandleMessage 17412"}))
      << "the session's own message $4404 follows login completion";
  EXPECT_EQ(screens_.shown, (std::vector<std::string>{
                                "progress Initializing messaging routines...", "progress Opening quorvia database...",
                                "progress Setting up menus...", "progress Initializing data sets...",
                                "progress Setting up database menu...", "progress Windows registration..."}));
  // One "new" and one "stop" for each section show that it was entered once and also closed again;
  // a section left open would lack its "stop".
  for (const char* section : {"Setting up messaging tags", "Setting up menus", "Worksheet menu", "Reports menu",
                              "Custom menu", "Setting up application object", "Setting up database menu"}) {
    EXPECT_EQ(TraceCount(std::string("new ") + section), 1) << section;
    EXPECT_EQ(TraceCount(std::string("stop ") + section), 1) << section;
  }
  EXPECT_EQ(TraceCount("new Opening database"), 0) << "the login left the database connected";
  EXPECT_TRUE(window->LoginDone());
  // The state keeps the text of the last progress step after the login is done.
  EXPECT_EQ(window->LoginState(), "Windows registration...");
  EXPECT_EQ(window->ConfigName, session->GetRootName());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Desktop());
  EXPECT_TRUE(window->Timer1->isActive());
  EXPECT_TRUE(ClipboardFormatsRegistered());
  EXPECT_EQ(ClipboardFormatMimeType("qv grid"), "application/x-qv-grid");
  ASSERT_NE(window->ApplicationComponent(), nullptr);
  // The streamed front() is evaluated only if the expectation fails, that is when there is at
  // least one message, so an empty list is not read.
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
}

TEST_F(EmbeddingLogin, AGivenLoggedInSessionCompletesItsLoginInTheNewWindowOnce) {
  TRecordingStepsFactory steps;
  TQvConfiguration* session = OpenSession(nullptr, "", "demo", nullptr, "MHarlow", "Brief$Case7", false, false);
  ASSERT_NE(session, nullptr);
  std::vector<bool> creating;
  std::vector<TQvConfiguration*> pending;
  // Setting an empty factory returns the installed one, which is the only way used here to get
  // hold of it. The wrapper below notes the creation state and then calls the recording factory,
  // so the steps are still logged.
  TMainWindowStepsFactory recording = SetMainWindowStepsFactory({});
  SetMainWindowStepsFactory([&](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> {
    // Both values exist just during creation, so they are read from inside the factory call. The
    // one-element vectors expected below also prove that the factory ran once.
    creating.push_back(CreatingEmbeddingWindow());
    pending.push_back(PendingSession());
    return recording(window);
  });
  TEmbedding* window = CreateEmbeddingWindow(session, std::nullopt, QSize(1024, 768));
  // Puts the recording factory back, as the wrapper refers to locals of this test and to the
  // factory that is being moved out of them.
  SetMainWindowStepsFactory(std::move(recording));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(creating, std::vector<bool>{true});
  EXPECT_EQ(pending, std::vector<TQvConfiguration*>{session});
  EXPECT_FALSE(CreatingEmbeddingWindow()) << "the creation lock is given back";
  EXPECT_EQ(PendingSession(), nullptr);
  EXPECT_EQ(window->Configuration(), session);
  EXPECT_EQ(session->MainWindow(), window);
  // One entry of each step: completing the login of a session that was already logged in does not
  // run the steps twice.
  EXPECT_EQ(steps.Only({"RememberFixedItems", "RebuildDatabasesMenu"}),
            (std::vector<std::string>{"RememberFixedItems", "RebuildDatabasesMenu"}));
  EXPECT_TRUE(window->LoginDone());

  // The idle dialogs' face of the window reads the session's system component.
  TSystemComponent* system = session->SystemComponentObject();
  ASSERT_NE(system, nullptr);
  // An arbitrary value written to the component and read back through the window, which shows that
  // both look at the same setting.
  system->SetIdleTimeoutLogin(7);
  EXPECT_EQ(window->IdleDialogSession().IdleTimeoutLogin(), 7);
  EXPECT_EQ(window->IdleDialogSession().MainWindow(), window);
  EXPECT_FALSE(window->IdleDialogSession().OpenConfigurationAutoStarted()) << "the user logged in";
  // Restarting the timers reaches every window of the system component.
  steps.log.clear();
  TMessage restart{0x4416};
  window->Dispatch(restart);
  EXPECT_EQ(steps.log, std::vector<std::string>{"StartInactivityTimers"});
}

TEST_F(EmbeddingLogin, AMissingApplicationComponentIsShownReportedAndReleasesTheWindow) {
  // Gives the component of type 12 another type, so that the login itself succeeds but its
  // completion finds no application component.
  Exec("update Component set component_type_key = 99 where component_type_key = 12");
  TRegistry options;
  ASSERT_TRUE(options.OpenKey(kOptions, true));
  // Starts with the option on, because the expected 0 could otherwise not be told from an option
  // that was never written.
  options.WriteInteger("AutoStart", 1);
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  EXPECT_EQ(CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768)), nullptr);
  EXPECT_FALSE(CreatingEmbeddingWindow());
  // The failure shows up in two places, once as a message box and once in the error report.
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Cannot find the application component!"}));
  EXPECT_EQ(errors_.CountPrefix("Cannot find the application component!"), 1)
      << ::testing::PrintToString(errors_.shown);
  TRegistry after;
  ASSERT_TRUE(after.OpenKeyReadOnly(kOptions));
  EXPECT_EQ(after.ReadInteger("AutoStart"), 0);
  // Neither menu step was reached, so completion stopped at the failure instead of carrying on
  // with the rest.
  EXPECT_EQ(steps.Only({"BuildNotebooksMenu", "RebuildDatabasesMenu"}), std::vector<std::string>{});
  DeleteLaterNow();
  EXPECT_TRUE(EmbeddingWindows().empty()) << "the window was released";
  // A session may stay in the list after this failure. What matters is that it neither refers to
  // the released window nor counts as used.
  for (int i = 0; i < SessionList().Count(); ++i) {
    EXPECT_EQ(SessionList().Session(i)->MainWindow(), nullptr);
    EXPECT_EQ(SessionList().Session(i)->UseCount(), 0);
  }
}

TEST_F(EmbeddingLogin, ARefusedLoginFreesItsWindowAndSession) {
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window, "wrong"); });
  EXPECT_EQ(CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768)), nullptr);
  DeleteLaterNow();
  EXPECT_TRUE(EmbeddingWindows().empty());
  // Unlike after a failed completion, no session at all may remain here, since the login was not
  // accepted.
  EXPECT_EQ(SessionList().Count(), 0);
  EXPECT_EQ(steps.Only({"RememberFixedItems"}), std::vector<std::string>{}) << "no login completion";
}

// Records the alias link and connection name the window has when it is made a desktop window.
struct TCaptureLink : TNoMainWindowSteps {
  TCaptureLink(TEmbedding& window, std::vector<std::string>& seen) : window(window), seen(seen) {}
  // With the automatic login off, creation makes the window a desktop window and then gives up,
  // which is enough to see the values set on the way.
  void FormCreated() override { window.AutoLogin = false; }
  // Overwrites the earlier values, so the second creation in the test is seen on its own.
  void ShowDesktopItems(bool) override { seen = {window.url, window.Database}; }
  TEmbedding& window;
  std::vector<std::string>& seen;
};

TEST_F(EmbeddingLogin, AnAliasLinkIsTheWindowsUrlUnderTheCommandLineConnection) {
  std::vector<std::string> seen;
  TMainWindowStepsFactory before =
      SetMainWindowStepsFactory([&](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> {
        return std::make_unique<TCaptureLink>(window, seen);
      });
  EXPECT_EQ(CreateEmbeddingWindow(nullptr, std::string("qvi://server/demo.qvi"), QSize(1024, 768)), nullptr)
      << "a window that did not log in";
  EXPECT_EQ(seen, (std::vector<std::string>{"qvi://server/demo.qvi", "<commandline>"}));
  // Without a link both values are empty: the command line connection name is set only together
  // with a link.
  EXPECT_EQ(CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768)), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"", ""})) << "no link given";
  SetMainWindowStepsFactory(std::move(before));
  DeleteLaterNow();
  EXPECT_TRUE(EmbeddingWindows().empty());
}

TEST_F(EmbeddingLogin, TheFirstShowRunsTheStartupScriptOnceAndOpensThePendingArgumentsOfTheFirstWindowOnly) {
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  application_.log = &steps.log;
  // The upper-case ending is deliberate; the script must be recognised whatever the case of its
  // extension.
  const std::string script = folder_.Path() + "/Start.QVS";
  const std::string text = folder_.Path() + "/notes.qvs.txt";
  std::ofstream(script) << "Result := 1\n";
  std::ofstream(text) << "not a script\n";
  // One argument of each kind: a script that exists, a script that does not, a link for the
  // application object, and a text file whose last extension is not that of a script. Only the
  // first and the third have a visible effect, and the missing one raises no message box.
  std::vector<std::string> pending = {script, folder_.Path() + "/missing.qvs", "qvid://matter/1", text};
  int takes = 0;
  MainWindowServices().TakePendingArguments = [&] {
    ++takes;
    // Hands the list over and leaves it empty, so a later call gets nothing although it is still
    // counted.
    return std::exchange(pending, {});
  };
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr);
  TSystemComponent* system = window->Configuration()->SystemComponentObject();
  ASSERT_NE(system, nullptr);
  // A script that raises an error shows that a failing start-up script holds up neither the
  // pending arguments nor the end of the first show.
  system->SetStartupCode(new TOvraProc("StartupCode", "Raise 'started'", nullptr));
  steps.log.clear();
  trace_.calls.clear();
  Tick(*window);
  // The second tick proves that the script, the timers and the arguments belong to the first show
  // alone. Of the steps compared below, just RunPendingMenuUpdate appears twice.
  Tick(*window);
  EXPECT_EQ(TraceCount("new Executing Ovra 'startup code'"), 1) << ::testing::PrintToString(trace_.calls);
  EXPECT_EQ(takes, 1);
  EXPECT_TRUE(TraceHas("Executing '" + script + "'")) << ::testing::PrintToString(trace_.calls);
  EXPECT_FALSE(TraceHas("notes.qvs.txt")) << "only the text after the last dot counts";
  EXPECT_EQ(steps.Only({"CreateInactivityTimers", "PostSessionPoll", "RunPendingMenuUpdate", "uri"}),
            (std::vector<std::string>{"CreateInactivityTimers", "PostSessionPoll", "RunPendingMenuUpdate",
                                      "uri qvid://matter/1", "RunPendingMenuUpdate"}));
  // The tip shows once the first show is done, from the event loop.
  EXPECT_TRUE(window->FirstShowDone());
  QCoreApplication::processEvents();
  ASSERT_GE(screens_.shown.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(screens_.shown.end() - 2, screens_.shown.end()),
            (std::vector<std::string>{"close splash", "tips"}));
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();

  // A second window of the process finds the arguments taken.
  TEmbedding* second = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(second, nullptr);
  steps.log.clear();
  Tick(*second);
  // The second window does ask for the arguments, which makes two calls, but receives an empty
  // list and so does not open the link again.
  EXPECT_EQ(takes, 2);
  EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "uri qvid://matter/1"), 0);
}

TEST_F(EmbeddingLogin, TheDemoStartupScriptRunsCleanAndAFailingOneIsReportedAsEveryScriptErrorIs) {
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  // The program's own trace service, with its exception trail, and the end of the start-up
  // timing as the program wires it.
  TDebugging debugging;
  MainWindowServices().EndStartupTiming = [] { EndStartupTiming(); };
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr);
  // Leaves out anything reported during the login, so that the list speaks for the start-up script
  // alone.
  errors_.shown.clear();
  Tick(*window);
  Tick(*window);
  ASSERT_TRUE(window->StartupScriptDone());
  EXPECT_EQ(StateReportOf(*window)["startup_mark"], "Demo start-up code ran");
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
  EXPECT_EQ(debugging.Trail(), "");

  // A start-up script that fails reaches the error log window through the trace, as every
  // protected script run does, and leaves no trail behind.
  TEmbedding* second = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(second, nullptr);
  TSystemComponent* system = second->Configuration()->SystemComponentObject();
  ASSERT_NE(system, nullptr);
  // Replaces the demo script on the second window's system component before its first tick, when
  // the script is run.
  system->SetStartupCode(new TOvraProc("StartupCode", "Raise 'the start-up went wrong'", nullptr));
  errors_.shown.clear();
  Tick(*second);
  Tick(*second);
  EXPECT_TRUE(second->FirstShowDone());
  // Exactly one report: the error is neither lost nor shown again by the second tick.
  ASSERT_EQ(errors_.shown.size(), 1u) << debugging.Depth() << "\n" << debugging.Trail();
  EXPECT_NE(errors_.shown[0].find("the start-up went wrong"), std::string::npos) << errors_.shown[0];
  // The report names the trace section that was open when the script failed.
  EXPECT_NE(errors_.shown[0].find("Occurred in Executing Ovra 'startup code'"), std::string::npos) << errors_.shown[0];
  EXPECT_EQ(debugging.Trail(), "");
  // The section was closed in spite of the exception. A depth above 0 would mean that later errors
  // were reported under a section that had long ended.
  EXPECT_EQ(debugging.Depth(), 0);
  // Brings the fixture's trace back while the local service still exists, as TearDown deletes the
  // windows after that local has gone.
  SetDebugging(&trace_);
}

TEST_F(EmbeddingLogin, APendingArgumentThatFailsIsShownWithItsMessage) {
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  MainWindowServices().TakePendingArguments = [] { return std::vector<std::string>{"qvid://x"}; };
  struct TFailing : IApplicationObject {
    void SetUpApplication(TQvConfiguration&) override {}
    void ExecuteURI(TQvConfiguration&, const std::string&) override { throw Exception("no such record"); }
  } failing;
  MainWindowServices().Application = &failing;
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr);
  // One tick is enough to reach the pending arguments. The exception stays inside the tick and its
  // message is appended to the fixed text of the box.
  Tick(*window);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Unable to process program arguments. no such record"}));
}

TEST_F(EmbeddingLogin, ShellCommandsOpenOnlyWithOpenInTheFirstLoggedInWindow) {
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  application_.log = &steps.log;
  TEmbedding idle(QSize(1024, 768));  // listed first, never logged in
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr);
  steps.log.clear();
  // The verb "print" is ignored, while "OPEN" works in capitals. The log therefore holds the
  // second link but not the first.
  ExecuteShellCommand("print", {"qvid://a"});
  ExecuteShellCommand("OPEN", {"qvid://b"});
  // An empty name, a link and a missing file are all passed over without an error, since this call
  // takes nothing but files that exist.
  OpenExistingFiles(*window, {"", "qvid://c", folder_.Path() + "/none.qvs"});
  EXPECT_EQ(steps.log, (std::vector<std::string>{"uri qvid://b"})) << "a link names no existing file";

  // The shell's face: the windows of the sessions in the session list.
  IShellMainWindows* shell = ShellMainWindows();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->WindowCount(), 1u) << "a window without a session is not counted";
  const std::string script = folder_.Path() + "/open.qvs";
  std::ofstream(script) << "Result := 1\n";
  trace_.calls.clear();
  // The index counts windows that have a session, so 0 is the logged-in window although the idle
  // one was created first.
  shell->OpenExistingFiles(0, {script});
  EXPECT_TRUE(TraceHas("Executing '" + script + "'")) << ::testing::PrintToString(trace_.calls);
  // Index 1 equals the window count and is the first one out of range.
  EXPECT_THROW(shell->OpenExistingFiles(1, {script}), Exception);
}

TEST_F(EmbeddingLogin, AnEmbeddedWindowAttachesTheNamedSessionOnItsFirstTick) {
  TRecordingStepsFactory steps;
  TQvConfiguration* session = OpenSession(nullptr, "", "demo", nullptr, "MHarlow", "Brief$Case7", false, false);
  ASSERT_NE(session, nullptr);
  // Gives up the test's use of the session. It stays in the list with a use count of 0, which is
  // the state in which the window is to find it.
  TQvConfiguration::Release(session, true);
  ASSERT_EQ(session->UseCount(), 0);
  TEmbedding window(QSize(1024, 768));
  window.SetShowDialog(false);
  // Names the session to attach. The window is constructed directly, so nothing logs it in before
  // its first tick.
  window.ConfigName = session->GetRootName();
  window.show();
  EXPECT_EQ(window.Timer1->interval(), 750);
  EXPECT_TRUE(window.Timer1->isActive());
  Tick(window);
  EXPECT_TRUE(window.LoginAttempted());
  EXPECT_EQ(window.Configuration(), session) << "the unused session is used again";
  EXPECT_TRUE(window.LoginDone());
  // Still one session: the window took over the existing one and did not open a second.
  EXPECT_EQ(SessionList().Count(), 1);
  EXPECT_GT(window.NotebookTitlePanel->height(), 0);
}

// Notebook windows of a session, the second of which refuses to close.
class TChildWindows : public ISessionChildWindows {
public:
  struct TChild : ISessionChildWindow {
    explicit TChild(std::string name, bool refuse = false) : name(std::move(name)), refuse(refuse) {}
    std::string name;
    bool refuse = false;
    std::vector<std::string>* log = nullptr;
    // Each question and each close is logged under the window's name, so tests can see how they
    // interleave.
    bool CloseQuery() override {
      log->push_back("ask " + name);
      return !refuse;
    }
    void Close() override { log->push_back("close " + name); }
  };
  std::vector<std::string> log;
  std::vector<TChild> notebooks;
  std::vector<TChild> reports;

  QWidget* OpenWorksheet(TEmbedding&, int, int) override { return nullptr; }
  QWidget* OpenDataEntry(TEmbedding&, int) override { return nullptr; }
  std::vector<ISessionChildWindow*> NotebookWindows(TQvConfiguration&) override { return Of(notebooks); }
  std::vector<ISessionChildWindow*> ReportWindows(TQvConfiguration&) override { return Of(reports); }
  void FreeNotebookWindows(TQvConfiguration&) override { log.push_back("free notebooks"); }
  std::string Caption(QWidget* form, bool) override { return form->windowTitle().toStdString(); }
  bool IsNotebookWindow(QWidget*) override { return true; }

private:
  // Sets the log pointer on every request, because tests assign the vectors after construction and
  // the copied children arrive without one. The returned pointers refer to the vector's elements,
  // so the vector must not be resized while they are in use.
  std::vector<ISessionChildWindow*> Of(std::vector<TChild>& children) {
    std::vector<ISessionChildWindow*> result;
    for (TChild& child : children) {
      child.log = &log;
      result.push_back(&child);
    }
    return result;
  }
};

TEST_F(EmbeddingLogin, ARefusedCloseKeepsTheWindowAndTheNotebooksClosedBeforeTheRefusal) {
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  TChildWindows children;
  // The refusing window stands in the middle, so the log shows both what was closed before the
  // refusal and what was not asked after it.
  children.notebooks = {TChildWindows::TChild("first"), TChildWindows::TChild("second", true),
                        TChildWindows::TChild("third")};
  children.reports = {TChildWindows::TChild("report")};
  MainWindowServices().ChildWindows = &children;
  // A QPointer turns null when its window is destroyed, which makes the later check a real test
  // that the window survived.
  QPointer<TEmbedding> window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr);
  TQvConfiguration* session = window->Configuration();
  EXPECT_FALSE(window->close());
  // Each window is asked and closed before the next is asked. The first is therefore gone by the
  // time the second refuses, and neither the third nor the report is asked.
  EXPECT_EQ(children.log, (std::vector<std::string>{"ask first", "close first", "ask second"}));
  // Carries out any deletion the refused close might have scheduled; without it the next check
  // would prove nothing.
  DeleteLaterNow();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Configuration(), session);
  EXPECT_EQ(session->MainWindow(), window.data());

  // In a modal state the close is left pending; the end of the state lets the session go.
  children.log.clear();
  // Now every notebook would agree, so that the modal state is the one thing that can hold the
  // close back.
  children.notebooks[1].refuse = false;
  BeginModalState(window);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->ClosePending());
  EXPECT_TRUE(children.log.empty()) << "nothing is asked while modal";
  EndModalState();
  EXPECT_TRUE(window->Detached());
  EXPECT_EQ(session->MainWindow(), nullptr);
  // The session is released without asking the notebooks again; they are simply freed.
  EXPECT_EQ(children.log, (std::vector<std::string>{"free notebooks"}));
  delete window.data();
}

TEST_F(EmbeddingLogin, ClosingRunsTheExitScriptAndReleasesTheSessionWithItsCountdown) {
  SetStandaloneStart(false);
  // A keep time above 0 lets the session outlive its window, and the same 30 is expected as the
  // idle countdown after the close.
  SetSessionKeepTime(30);
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  TChildWindows children;
  children.notebooks = {TChildWindows::TChild("matters")};
  MainWindowServices().ChildWindows = &children;
  int refreshed = 0;
  MainWindowServices().RefreshConnectionsButtons = [&] { ++refreshed; };
  QPointer<TEmbedding> window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr);
  TQvConfiguration* session = window->Configuration();
  // The exit script raises an error, yet the close still has to succeed and release the session.
  session->SystemComponentObject()->SetExitCode(new TOvraProc("ExitCode", "Raise 'leaving'", nullptr));
  // A duplicate of standard input serves as a real descriptor that the window may close without
  // touching the original.
  window->OpenFiles().push_back(::dup(0));
  steps.log.clear();
  trace_.calls.clear();
  EXPECT_TRUE(window->close());
  EXPECT_EQ(TraceCount("new Executing Ovra 'exit code'"), 1) << ::testing::PrintToString(trace_.calls);
  EXPECT_EQ(children.log, (std::vector<std::string>{"ask matters", "close matters", "free notebooks"}));
  EXPECT_EQ(steps.Only({"StopInactivityTimers", "TearDown"}),
            (std::vector<std::string>{"StopInactivityTimers", "TearDown"}));
  // At this point the window is closed and has let go of its session, but the object still exists;
  // it goes with the deferred deletion further down.
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->OpenFiles().empty());
  ASSERT_TRUE(session->IsOpen());
  EXPECT_EQ(session->MainWindow(), nullptr);
  EXPECT_EQ(session->UseCount(), 0);
  EXPECT_EQ(session->IdleCountdown(), 30) << "the session waits its keep time";
  DeleteLaterNow();
  EXPECT_FALSE(window) << "a desktop window is freed when it closes";
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(EmbeddingWindows().empty());
}

TEST_F(EmbeddingLogin, AFileItemThatIsNoFileComponentIsAConfigurationError) {
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr);
  errors_.shown.clear();
  window->ExecuteFile(0);
  EXPECT_TRUE(errors_.shown.empty()) << "an item without a key does nothing";
  window->ExecuteFile(1000);  // the application component
  EXPECT_EQ(errors_.CountPrefix("TQuorvia.ExecuteFile: Improperly configured menu item!"), 1)
      << ::testing::PrintToString(errors_.shown);
}

TEST_F(EmbeddingLogin, AFileItemRunsAPrivateCopyOfItsProgramWithoutAShell) {
  // A file component on the file server: a program whose name a shell would split and expand.
  const std::string name = "tool $(touch injected); x.sh";
  const std::string program = folder_.Path() + "/" + name;
  const std::string mark = folder_.Path() + "/ran";
  // The program writes the path it was started under into the mark file, which tells the test
  // which copy ran.
  std::ofstream(program) << "#!/bin/sh\necho \"$0\" > '" << mark << "'\n";
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  // The file component and its three properties are inserted before the login, so they are in the
  // database when the configuration is opened.
  Exec(
      "INSERT INTO Component (component_key, component_name, inherited_component_key, component_type_key) "
      "VALUES (5000, 'Tool File', 0, 16)");
  // Both counters start at 99101 and end one past 99103. The property key is advanced only in the
  // second insert, so the property and the component's value for it share one number.
  int property_key = 99101, row = 99101;
  for (const auto& [property, value] : std::vector<std::pair<std::string, std::string>>{
           {"FileType", "F"}, {"RemoteName", folder_.Path()}, {"FileName", name}}) {
    Exec("INSERT INTO Property (property_key, property_name) VALUES (" + std::to_string(property_key) + ", '" +
         property + "')");
    Exec(
        "INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value, "
        "object_key, object_kind) VALUES (" +
        std::to_string(row++) + ", 5000, " + std::to_string(property_key++) + ", '" + value + "', 0, 0)");
  }
  TRecordingStepsFactory steps([](TEmbedding& window) { Credentials(window); });
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr);
  errors_.shown.clear();
  window->ExecuteFile(5000);
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
  // The program runs on its own after ExecuteFile returns, so its mark is awaited in steps of 20
  // milliseconds, for up to 250 rounds or about 5 seconds.
  for (int waited = 0; waited < 5000 && !fs::exists(mark); waited += 20) ::usleep(20000);
  std::ifstream ran(mark);
  std::string started;
  std::getline(ran, started);
  EXPECT_EQ(started, PrivateProgramFolder() + "/" + name) << "the private copy ran, not the shared file";
  // Looks both in the scratch folder and in the current one, as the file would land wherever the
  // command happened to run.
  EXPECT_FALSE(fs::exists(folder_.Path() + "/injected"));
  EXPECT_FALSE(fs::exists("injected"));
  EXPECT_EQ(steps.Only({"SelectCheckedDatabase"}), std::vector<std::string>{"SelectCheckedDatabase"});
}

}  // namespace
}  // namespace qv
