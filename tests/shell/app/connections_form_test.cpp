// The connections window over sessions of the session list: its rows, tray tip and buttons,
// the idle countdown of its timer (ticked directly) and the automatic exit, the shut-down with
// a main window that refuses to close, and the application-wide exception handler.

#include "shell/app/connections_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <stdexcept>

#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "config/session_services.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/connection_kinds.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "database/query_language/parse_node.h"
#include "foundation/quiet_exceptions.h"
#include "platform/com/moniker.h"
#include "platform/com/start_mode.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"
#include "shell/app/connection_app.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/login/login_test_support.h"
#include "tests/shell/app/app_doubles.h"
#include "tests/support/gui_application.h"

namespace qv::app {
namespace {

using testing_support::TTestWindow;

// The system component of sessions that never log in.
class TNoLoginSystem final : public ISessionSystem {
public:
  // With a component present but an identity list that nothing fills and null options, a session
  // given this system stays at "not logged in" while still behaving as one that has a system.
  bool HasSystemComponent() const override { return true; }
  void LoadSystemComponent(TQvConfiguration&) override {}
  const std::vector<TAccessEntry>& LoginIdentity() const override { return identity_; }
  IConnectionOptions* Options() const override { return nullptr; }
  std::string DynamicVariable(const std::string&) override { return {}; }
  std::string StaticVariable(const std::string&) override { return {}; }

private:
  std::vector<TAccessEntry> identity_;
};

// The keep-time test writes "Config Timeout" below this key. TearDown deletes the key again,
// because a value left behind would set the keep time of the next window made.
const std::string kOptions = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";

// A null switch passes an argument count of 1, so the null second entry of argv stays outside the
// counted range. The stand-alone flag is forced off only after the start mode is read, so whatever
// that reading decided about it does not reach the tests.
void SetMode(const char* switch_text) {
  const char* argv[] = {"qvdesk", switch_text};
  ReadStartMode(switch_text ? 2 : 1, argv);
  SetStandaloneStart(false);
}

// A fresh window per test over an empty session list, with doubles for what it reaches outside
// the sessions: the terminate hook, the count of live objects and of running scripts, and the
// modal state of the active form.
class ConnectionsWindow : public ::testing::Test {
protected:
  // The session list, the keep time, the terminating flag and the service hooks belong to the
  // process and not to the fixture, so each test has to put them back before it builds a window.
  void SetUp() override {
    testing_support::GuiApplication();
    SetMode(nullptr);
    SetApplicationTerminating(false);
    // A session released with keep time clears the kept-open flag of an earlier test.
    SetSessionKeepTime(0);
    // A throwaway session is created only to be released with keep time. The sweep then has to
    // remove it, and the created flag has to be cleared last: Create arms the automatic exit, and
    // a tick in the next test could otherwise end the process.
    TQvConfiguration::Release(TQvConfiguration::Create(), true);
    SweepSessions(false);
    ClearSessionEverCreated();
    TConnectionsServices& services = ConnectionsServices();
    // The hooks capture this fixture and read its fields at the time of the call, so a test can
    // change live_objects, scripts or modal between two steps without installing anything again.
    // TearDown empties the services because the captured pointer dies with the fixture.
    services.Terminate = [this] { ++terminated; };
    services.LiveObjectCount = [this] { return live_objects; };
    services.ScriptsRunning = [this] { return scripts; };
    services.ActiveFormModal = [this] { return modal; };
    services.MainWindowBlocksExit = [this] { return blocking_window; };
    services.ShowExceptionBox = [this](const std::string& text) { boxes.push_back(text); };
    // Three outcomes can be played: a throw for a script that fails, false for no script, and true
    // for an exception the script has dealt with. The throw is tested first, so script_raises wins
    // even while has_script is set.
    services.RunExceptionCode = [this](TQvConfiguration*, const std::string& name, const std::string& text) {
      if (script_raises) throw std::runtime_error("the script engine is gone");
      if (!has_script) return false;
      scripts_run.push_back(name + ": " + text);
      return true;
    };
  }
  void TearDown() override {
    // The window goes while the hooks are still installed, since its end may call them. If it has
    // already released itself, the QPointer is null and the delete does nothing.
    delete form;  // frees what is left of the sessions
    // No event loop runs in these tests, so objects handed to deleteLater stay alive until their
    // deferred deletion is delivered by hand. The tests use the same call before they ask whether
    // the window is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ConnectionsServices() = {};
    RevokeConnectionApp();
    TRegistry().DeleteKey(kOptions);
    SetSessionKeepTime(0);
    SetApplicationTerminating(false);
    ClearSessionEverCreated();
    SetProgramArguments({});
    ResetStandaloneStart();
  }
  // The keep time is read while the window is being built, so a test that wants another value sets
  // it after this call.
  void MakeForm() { form = new TConnectionsForm; }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int i = 0; i < form->Connections->topLevelItemCount(); ++i)
      texts.push_back(form->Connections->topLevelItem(i)->text(column).toStdString());
    return texts;
  }

  // The guarded pointer turns null when the window is destroyed from elsewhere. That makes
  // isNull() the check for "the window released itself" and lets TearDown delete a window that a
  // test has already deleted.
  QPointer<TConnectionsForm> form;
  int terminated = 0;
  long live_objects = 0;
  int scripts = 0;
  bool modal = false;
  bool blocking_window = false;
  bool has_script = false;
  bool script_raises = false;
  std::vector<std::string> boxes;
  std::vector<std::string> scripts_run;
};

// Zero is written as a word, one takes the singular and other counts the plural.
TEST(TrayTip, CountsTheSessionsAndNamesAStandAloneProcess) {
  struct Case {
    int sessions;
    bool standalone;
    const char* tip;
  } cases[] = {{0, false, "Quorvia: zero connections"},
               {1, false, "Quorvia: 1 connection"},
               {3, false, "Quorvia: 3 connections"},
               {0, true, "Quorvia (Standalone): zero connections"},
               {2, true, "Quorvia (Standalone): 2 connections"}};
  for (const Case& c : cases) EXPECT_EQ(TrayTipText(c.sessions, c.standalone), c.tip) << c.sessions;
  // The largest int gives "Quorvia (Standalone): 2147483647 connections", which is 44 characters,
  // so even the longest count stays well inside the limit.
  EXPECT_LE(TrayTipText(2147483647, true).size(), 62u);
}

TEST_F(ConnectionsWindow, TheWindowWorksWithoutATrayAndItsTipFollowsTheSessions) {
  MakeForm();
  EXPECT_EQ(form->windowTitle().toStdString(), "Quorvia Connections");
  EXPECT_EQ(form->TrayIcon, nullptr) << "offscreen there is no tray";
  EXPECT_EQ(form->TrayTip(), "Quorvia: zero connections");
  EXPECT_FALSE(form->TrayIconActive());
  // Nothing refreshes the list by hand here: the rows, the tip and the icon state have to follow
  // from the sessions being created.
  for (int i = 0; i < 3; ++i) TQvConfiguration::Create();
  EXPECT_EQ(form->TrayTip(), "Quorvia: 3 connections");
  EXPECT_TRUE(form->TrayIconActive());
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Untitled", "Untitled", "Untitled"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Used (1conns)", "Used (1conns)", "Used (1conns)"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"not logged in", "not logged in", "not logged in"}));
  form->close();
  EXPECT_FALSE(form->isVisible()) << "closing hides the window";
  ASSERT_FALSE(form.isNull()) << "and never frees it";
}

TEST_F(ConnectionsWindow, AnUnusedSessionCountsDownRowByRowAndItsRowGoes) {
  MakeForm();
  // Set after the window exists, because building it replaces the keep time with the one from the
  // registry.
  SetSessionKeepTime(12);
  TQvConfiguration* counting = TQvConfiguration::Create();
  TQvConfiguration* kept = TQvConfiguration::Create();
  counting->SetURL("https://config.example.test/firm.qvi");
  // The second argument decides the countdown. With true the session starts at the keep time, 12,
  // and loses one per tick; with false it stays unused without a number and no tick removes it.
  TQvConfiguration::Release(counting, true);
  TQvConfiguration::Release(kept, false);
  form->RefreshList();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"https://config.example.test/firm.qvi", "Untitled"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Unused (12sec)", "Unused"}));
  // The loop makes eleven ticks, so 12 - 11 = 1 second is left. The session is still listed at
  // that point, and only the tick after the loop removes it.
  for (int tick = 1; tick < 12; ++tick) form->Timer1Timer();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Unused (1sec)", "Unused"}));
  form->Timer1Timer();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Unused"})) << "the twelfth tick frees it";
  EXPECT_EQ(SessionList().Count(), 1);
  EXPECT_EQ(terminated, 0) << "a session kept open keeps the process";
}

TEST_F(ConnectionsWindow, ASharedSessionCountsButHasNoRow) {
  MakeForm();
  TNoLoginSystem system;
  TQvConfiguration* root = TQvConfiguration::Create();
  root->SetSystem(&system);
  // Acquire on a session in use hands out a second object instead of the same one. The list then
  // holds two sessions, but the shared one is folded into the row of its root, which reads
  // "2conns".
  ASSERT_NE(root->Acquire(), root) << "a used session is shared";
  EXPECT_EQ(SessionList().Count(), 2);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Used (2conns)"}));
  std::int32_t count = 0;
  ComPtr<IConnections> connections;
  // The automation collection and the tray tip count sessions, not rows, so both answer 2 where
  // the window shows a single line.
  ASSERT_EQ(GetConnectionApp()->get_Connections(connections.Put()), S_OK);
  ASSERT_EQ(connections->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(form->TrayTip(), "Quorvia: 2 connections");
  // TearDown runs after the locals of this body are destroyed. Leaving the deletion to it would
  // free root while root still points at a system that no longer exists.
  delete form;  // while the system double still exists
}

TEST_F(ConnectionsWindow, TheKeepTimeComesFromConfigTimeoutWhenTheWindowIsMade) {
  {
    // The inner scope ends the registry object before the window is made, so the value is written
    // and the key let go by the time the constructor reads it.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kOptions, true));
    registry.WriteInteger("Config Timeout", 0);
  }
  MakeForm();
  // A stored 0 does not mean "free at once": it is turned into -1, the keep time under which no
  // countdown runs. A missing value, tested further down, gives a keep time of 0 and frees on the
  // next tick.
  EXPECT_EQ(SessionKeepTime(), -1);
  TQvConfiguration::Release(TQvConfiguration::Create(), true);
  for (int tick = 0; tick < 40; ++tick) form->Timer1Timer();
  EXPECT_EQ(SessionList().Count(), 1) << "0 keeps unused sessions for ever";
  // The setting is read only while a window is built, so the second half needs a new window, and
  // the session that never expires has to be cleared out first.
  delete form;
  SweepSessions(true);

  TRegistry().DeleteKey(kOptions);
  MakeForm();
  EXPECT_EQ(SessionKeepTime(), 0);
  TQvConfiguration::Release(TQvConfiguration::Create(), true);
  // A keep time of 0 still leaves the row in place with "0sec" until a tick comes; the release by
  // itself does not free the session.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Unused (0sec)"}));
  form->Timer1Timer();
  EXPECT_EQ(SessionList().Count(), 0) << "without Options the next tick frees it";
  EXPECT_TRUE(Column(0).empty());
}

// The first row meets every condition for the exit. Each row that must not exit differs from it in
// a single condition, so a failure names the condition that was ignored. The automation row shows
// that this start mode does not hold the process back.
TEST_F(ConnectionsWindow, TheProcessEndsOnItsOwnOnlyWhenNothingIsLeft) {
  struct Case {
    const char* what;
    const char* mode;
    bool armed;
    bool session_left;
    long live;
    bool kept_open;
    bool exits;
  } cases[] = {
      {"everything holds", nullptr, true, false, 0, false, true},
      {"automation start", "/automation", true, false, 0, false, true},
      {"registering", "/regserver", true, false, 0, false, false},
      {"never armed", nullptr, false, false, 0, false, false},
      {"a session is left", nullptr, true, true, 0, false, false},
      {"an object is alive", nullptr, true, false, 1, false, false},
      {"a window-less login kept a session", nullptr, true, false, 0, true, false},
  };
  for (const Case& c : cases) {
    SetMode(c.mode);
    terminated = 0;
    live_objects = c.live;
    // Creating a session sets the created flag and deleting it leaves the list empty, which is the
    // state of a process whose last session has gone.
    delete TQvConfiguration::Create();  // arms the exit
    if (c.kept_open) {
      // Releasing without keep time sets the kept-open flag, and deleting the session directly
      // avoids the release that would clear it. The flag alone must then stop the exit, although
      // the list is empty.
      TQvConfiguration* kept = TQvConfiguration::Create();
      TQvConfiguration::Release(kept, false);
      delete kept;  // gone, but the flag stays until a session ends with keep time
    }
    if (c.session_left) TQvConfiguration::Create();
    // This has to follow every Create above, as each of them arms the exit again.
    if (!c.armed) ClearSessionEverCreated();
    MakeForm();
    form->Timer1Timer();
    // On an exit the window only schedules its own deletion, so without this delivery the null
    // check below would fail in the rows that exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(terminated > 0, c.exits) << c.what;
    EXPECT_EQ(form.isNull(), c.exits) << c.what;
    if (!c.exits) {
      EXPECT_TRUE(form->Timer1->isActive()) << c.what;
    }
    delete form;
    SweepSessions(true);
    // The kept-open flag outlives its session, so a session is released with keep time, as in
    // SetUp, to clear it. Without this, a row placed after the kept-open one would never exit.
    SetSessionKeepTime(0);
    TQvConfiguration::Release(TQvConfiguration::Create(), true);
    SweepSessions(false);
  }
}

TEST_F(ConnectionsWindow, ReleaseFreesTheSelectedUnusedSessionAndDisarmsTheExit) {
  MakeForm();
  // With -1 the released session is not counted down, so the button is what frees it and not a
  // tick.
  SetSessionKeepTime(-1);
  TQvConfiguration* session = TQvConfiguration::Create();
  ASSERT_TRUE(form->SelectSession(session));
  EXPECT_FALSE(form->ReleaseButton->isEnabled()) << "in use";
  TQvConfiguration::Release(session, true);
  form->UpdateButtons();
  EXPECT_TRUE(form->ReleaseButton->isEnabled());
  EXPECT_TRUE(form->FileRelease->isEnabled());
  form->ReleaseButtonClick();
  EXPECT_EQ(SessionList().Count(), 0);
  EXPECT_TRUE(Column(0).empty());
  // Freeing the last session by hand clears the created flag as well. The list is now empty, and
  // without that the tick below would find every condition for the automatic exit met.
  EXPECT_FALSE(SessionEverCreated());
  form->Timer1Timer();
  EXPECT_EQ(terminated, 0) << "after Release the process stays";
}

TEST_F(ConnectionsWindow, ButtonsFollowTheSelectedSessionAndExitFollowsCanClose) {
  MakeForm();
  TQvConfiguration* session = TQvConfiguration::Create();
  EXPECT_FALSE(form->Login->isEnabled()) << "nothing selected";
  EXPECT_FALSE(form->Desktop->isEnabled());
  EXPECT_FALSE(form->ReleaseButton->isEnabled());
  ASSERT_TRUE(form->SelectSession(session));
  EXPECT_TRUE(form->Login->isEnabled()) << "not logged in";
  EXPECT_TRUE(form->FileLogin->isEnabled());
  EXPECT_FALSE(form->Desktop->isEnabled()) << "not logged in";
  // An open login dialog blocks a second login for the same session even though the session is
  // still not logged in.
  session->SetLoginDialogOpen(true);
  form->UpdateButtons();
  EXPECT_FALSE(form->Login->isEnabled()) << "its login dialog is open";
  session->SetLoginDialogOpen(false);

  struct Case {
    const char* what;
    int scripts;
    bool modal;
    bool blocking;
    bool exit;
  } cases[] = {{"nothing in the way", 0, false, false, true},
               {"a script runs", 1, false, false, false},
               {"a modal dialog is open", 0, true, false, false},
               {"a main window is embedded or in design mode", 0, false, true, false}};
  // The button, the file menu and the tray menu have to agree with CanCloseApplication in every
  // row, as all of them lead to the same shut-down.
  for (const Case& c : cases) {
    scripts = c.scripts;
    modal = c.modal;
    blocking_window = c.blocking;
    form->UpdateButtons();
    EXPECT_EQ(form->ExitBtn->isEnabled(), c.exit) << c.what;
    EXPECT_EQ(form->FileExit->isEnabled(), c.exit) << c.what;
    EXPECT_EQ(form->PopupExit->isEnabled(), c.exit) << c.what;
    EXPECT_EQ(CanCloseApplication(), c.exit) << c.what;
    // The row without a blocker stops here, since a click would really shut down and take the
    // window away from the rows that follow.
    if (c.exit) continue;
    // The handler is called directly, past the disabled button, so it has to make the check
    // itself. A refusal must leave the timer running and the window alive.
    form->ExitBtnClick();  // from the button or the tray: refused
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(terminated, 0) << c.what;
    ASSERT_FALSE(form.isNull()) << c.what;
    EXPECT_TRUE(form->Timer1->isActive()) << c.what;
  }
  EXPECT_FALSE(form->About1->isEnabled()) << "no About box is built";
}

TEST_F(ConnectionsWindow, ExitClosesTheWindowsFreesTheSessionsAndEndsTheProcess) {
  SetMode("/automation");
  MakeForm();
  // Asks for the application object so that it is registered as active. Otherwise the lookup in
  // the Terminate hook would find nothing whether or not the shut-down revoked it.
  GetConnectionApp();
  TQvConfiguration* session = TQvConfiguration::Create();
  TTestWindow window;
  session->SetMainWindow(&window);
  // Taking itself off the session is how the double reports that it has closed. A window that
  // stays attached makes the shut-down count as refused, as the next test shows.
  window.on_close = [&] { session->SetMainWindow(nullptr); };
  bool debugger_stopped = false;
  // The checks on order sit inside the hooks because they must see the state at the moment of the
  // call; after ExitBtnClick returns, everything has already been stopped and freed.
  ConnectionsServices().ShutdownScriptDebugger = [&] {
    debugger_stopped = true;
    EXPECT_FALSE(form->Timer1->isActive()) << "the timer stops first";
  };
  ConnectionsServices().Terminate = [&] {
    ++terminated;
    EXPECT_EQ(SessionList().Count(), 0) << "the sessions are freed before";
    ComPtr<IUnknown> found;
    EXPECT_EQ(GetActiveObject(CLSID_ConnectionApp, nullptr, found.Put()), MK_E_UNAVAILABLE);
  };
  form->ExitBtnClick();
  EXPECT_TRUE(debugger_stopped);
  EXPECT_EQ(window.messages, (std::vector<std::string>{"detach", "close"}));
  EXPECT_EQ(terminated, 1);
  EXPECT_TRUE(form->Closing());
  // The window is still there at this point because its deletion is only posted, so a second click
  // can reach it. The closing flag has to stop that click from terminating twice.
  form->ExitBtnClick();
  EXPECT_EQ(terminated, 1) << "a second Exit while closing does nothing";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull()) << "the window is released";
}

TEST_F(ConnectionsWindow, ARefusedShutDownLeavesTheProcessRunningAsBefore) {
  SetMode("/automation");
  MakeForm();
  GetConnectionApp();
  TQvConfiguration* session = TQvConfiguration::Create();
  TTestWindow stubborn;  // stays open
  session->SetMainWindow(&stubborn);
  // The double gets its close message but stays attached to the session, so the shut-down has to
  // be taken back: closing flag off, timer on, application object registered and the session still
  // listed.
  form->ExitBtnClick();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(terminated, 0);
  ASSERT_FALSE(form.isNull());
  EXPECT_FALSE(form->Closing());
  EXPECT_TRUE(form->Timer1->isActive()) << "idle sessions are counted down again";
  ComPtr<IUnknown> found;
  EXPECT_EQ(GetActiveObject(CLSID_ConnectionApp, nullptr, found.Put()), S_OK) << "later starts find the process";
  EXPECT_EQ(SessionList().Count(), 1);
  // From here on the double lets go of its session when closed, so that deleting the window, which
  // frees the sessions, does not meet a refusal again.
  stubborn.on_close = [&] { session->SetMainWindow(nullptr); };
  delete form;  // while the window double still exists
}

TEST_F(ConnectionsWindow, UnhandledExceptionsAreDroppedScriptedOrShown) {
  const std::exception_ptr dropped[] = {
      std::make_exception_ptr(EFindCancelled("find cancelled")),
      std::make_exception_ptr(ECancelActive("cancel active")),
      std::make_exception_ptr(ECancel("cancel")),
      std::make_exception_ptr(EParseException("parse error")),
      std::make_exception_ptr(EMissingColException("missing column")),
  };
  // A script is made available on purpose: an exception that wrongly got past the drop list would
  // then leave a trace in scripts_run and not go unnoticed.
  has_script = true;
  for (const std::exception_ptr& exception : dropped) HandleApplicationException(exception);
  EXPECT_TRUE(scripts_run.empty());
  EXPECT_TRUE(boxes.empty());

  // The script comes before the box and receives the class name and the message. Once it reports
  // the exception as handled, no box appears.
  HandleApplicationException(std::make_exception_ptr(EConvertError("'x' is not a valid integer value")));
  EXPECT_EQ(scripts_run, (std::vector<std::string>{"EConvertError: 'x' is not a valid integer value"}));
  EXPECT_TRUE(boxes.empty());

  // When the script itself fails, the box shows the message of the exception that was being
  // handled, not the script's "the script engine is gone".
  script_raises = true;
  HandleApplicationException(std::make_exception_ptr(EListError("List index out of bounds (3)")));
  has_script = false;
  script_raises = false;
  HandleApplicationException(std::make_exception_ptr(std::runtime_error("disk full")));
  EXPECT_EQ(boxes, (std::vector<std::string>{"List index out of bounds (3)", "disk full"}));

  // The message layer's guarded routines lead here once the window exists.
  MakeForm();
  ReportMessageException(nullptr, std::make_exception_ptr(EInvalidOperation("Cannot focus a disabled window")));
  EXPECT_EQ(boxes.back(), "Cannot focus a disabled window");
  delete form;
  EXPECT_FALSE(HasMessageExceptionHandler()) << "the window's end takes its handler away";

  // Even a failing box must not let an exception out of the handler. There is nothing to compare:
  // the test passes if the call returns.
  ConnectionsServices().ShowExceptionBox = [](const std::string&) { throw std::runtime_error("no box"); };
  HandleApplicationException(std::make_exception_ptr(std::runtime_error("still no crash")));
}

// A session logged in on the demo configuration through the local alias "demo".
class ConnectionsWindowLogin : public testing_support::DemoDatabaseTest {
protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    // A skip or fatal failure in the base set-up only leaves that function, so it has to be asked
    // about here before anything relies on the demo database.
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    SetMode(nullptr);
    ConnectionsServices().Terminate = [] {};
    WriteDemoLocalAlias();
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    // The window goes first, then sessions left by a failed test, and the base fixture last, as
    // the sessions use the database it provides.
    delete form;
    IgnoreFailure("a failed test may leave a session", [] { SweepSessions(true); });
    ConnectionsServices() = {};
    TRegistry().DeleteKey(TypeKey("Local Alias"));
    SetProgramArguments({});
    ResetStandaloneStart();
    DemoDatabaseTest::TearDown();
  }

  QPointer<TConnectionsForm> form;
  TFormatSettingsOverride keep_settings_{FormatSettings()};
  testing_support::TServerTimeOverride clock_{46000.5};
};

TEST_F(ConnectionsWindowLogin, ALoggedInSessionShowsItsDatabaseAndOpensADesktopOnANewUse) {
  form = new TConnectionsForm;
  testing_support::TRecordingWindows windows;
  TQvConfiguration* session = OpenSession(nullptr, "", "demo", nullptr, "MHarlow", "Brief$Case7", false, false);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(SessionLoggedIn(*session));
  ASSERT_EQ(form->Connections->topLevelItemCount(), 1);
  EXPECT_EQ(form->Connections->topLevelItem(0)->text(2).toStdString(), session->ActiveDatabase()->AliasName());
  EXPECT_NE(form->Connections->topLevelItem(0)->text(2).toStdString(), "not logged in");
  ASSERT_TRUE(form->SelectSession(session));
  EXPECT_FALSE(form->Login->isEnabled());
  EXPECT_TRUE(form->Desktop->isEnabled());
  EXPECT_TRUE(form->FileDesktop->isEnabled());
  // The session is in use, so the new window gets a shared child whose Parent is this session, and
  // the use count goes from 1 to 2.
  form->DesktopClick();
  ASSERT_EQ(windows.created.size(), 1u);
  ASSERT_NE(windows.created[0].first, nullptr);
  EXPECT_EQ(windows.created[0].first->Parent(), session) << "a session in use is shared for the new window";
  EXPECT_EQ(session->UseCount(), 2);
  session->SetLoginDialogOpen(true);
  form->UpdateButtons();
  EXPECT_FALSE(form->Desktop->isEnabled()) << "while its login dialog is open";
  // Called past the disabled button: the handler checks the open dialog itself, so the number of
  // created windows stays at 1.
  form->DesktopClick();
  EXPECT_EQ(windows.created.size(), 1u);
  session->SetLoginDialogOpen(false);
}

TEST(ShortcutWhileCaptured, TakesTheFunctionKeysOfTheMenuShortcuts) {
  // The codes are Windows virtual keys, from 112 for F1 to 123 for F12. The ones taken are
  // therefore F3, F4, F5, F8 and F9, and the other seven must be left alone.
  for (int key = 112; key <= 123; ++key)
    EXPECT_EQ(ShortcutWhileCaptured(key), key == 114 || key == 115 || key == 116 || key == 119 || key == 120) << key;
}

}  // namespace
}  // namespace qv::app
