/*
 * Drives the connection application object, from logins and main windows to the running object
 * table and the class factory, and then the macros that carry files to a running program. A login
 * given a loader is queued and the call returns at once; the event loop or ProcessQueuedLogins
 * later runs it through the session opener, and the outcome goes to the loader's "_LoginComplete".
 * A login without a loader runs inside the call, and its failure is the call's result. The opener,
 * the application object and the program arguments are shared by the whole process, so the fixture
 * resets them after each test.
 */
#include "shell/app/connection_app.h"

#include <gtest/gtest.h>

#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "platform/com/activation.h"
#include "platform/com/auto_object.h"
#include "platform/com/error_info.h"
#include "platform/com/moniker.h"
#include "platform/com/start_mode.h"
#include "platform/rtl/exceptions.h"
#include "shell/app/shell_system.h"
#include "tests/shell/app/app_doubles.h"
#include "tests/support/gui_application.h"

namespace qv::app {
namespace {

using testing_support::TBoxRecorder;
using testing_support::TLoaderDouble;
using testing_support::TRecordingWindows;

// The text stays empty when the thread has no error info, so a comparison with an expected message
// then fails.
std::string ErrorText() {
  ComPtr<IErrorInfo> info;
  std::string text;
  if (GetErrorInfo(0, info.Put()) == S_OK) info->GetDescription(&text);
  return text;
}

// Each test starts without connection application object and with the real session opener.
class ConnectionApp : public ::testing::Test {
protected:
  // Queued logins are delivered as posted events, which need an application object.
  void SetUp() override { testing_support::GuiApplication(); }
  void TearDown() override {
    // Whatever is still queued runs while the test's opener is in place; were the opener reset
    // first, a leftover login would go to the real one.
    ProcessQueuedLogins();
    SetLoginSessionOpener(nullptr);
    RevokeConnectionApp();
    // The arguments are cleared before the stand-alone state is reset, so that the next test
    // decides it from its own arguments.
    SetProgramArguments({});
    ResetStandaloneStart();
  }
  static ComPtr<IConnections> Connections() {
    ComPtr<IConnections> connections;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_EQ(GetConnectionApp()->get_Connections(connections.Put()), S_OK);
    return connections;
  }
};

TEST_F(ConnectionApp, AQueuedLoginThatFailsBeforeReachingTheLoaderStillTellsIt) {
  int opened = 0;
  // This opener throws without ever calling the requester, so the report that reaches the loader
  // has to come from the code that runs the queue.
  SetLoginSessionOpener([&](ILoginRequester*, const std::string& url, const std::string&, const std::string&,
                            const std::string&) -> TQvConfiguration* {
    ++opened;
    throw Exception("Unable to read configuration " + url);
  });
  ComPtr<TLoaderDouble> loader = MakeComObject<TLoaderDouble>();
  // S_OK says only that the login was accepted; its failure can no longer be this call's result.
  ASSERT_EQ(
      GetConnectionApp()->Login(loader.Get(), nullptr, BStr("/cfg/a.qvc"), BStr("alias"), BStr("user"), BStr("secret")),
      S_OK);
  EXPECT_EQ(opened, 0) << "the login runs from the event loop, after the call returned";
  EXPECT_EQ(QueuedLoginCount(), 1u);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(QueuedLoginCount(), 0u);
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(loader->calls.size(), 1u);
  // The loader receives the code as a signed 32-bit number, so it is cast back to compare it with
  // E_FAIL's usual hexadecimal form.
  EXPECT_EQ(static_cast<std::uint32_t>(loader->calls[0].first), 0x80004005u);
  EXPECT_EQ(loader->calls[0].second, "Unable to read configuration /cfg/a.qvc");
}

TEST_F(ConnectionApp, ALoginThroughDispatchTakesTheLoaderAsAnObject) {
  std::string seen_url;
  // The opener reports success itself and then returns no session; the single recorded call below
  // shows that the null result is not reported as well.
  SetLoginSessionOpener([&](ILoginRequester* requester, const std::string& url, const std::string&, const std::string&,
                            const std::string&) -> TQvConfiguration* {
    seen_url = url;
    requester->LoginComplete(0, "Root");
    return nullptr;
  });
  ComPtr<TLoaderDouble> loader = MakeComObject<TLoaderDouble>();
  ComPtr<IDispatch> app;
  ASSERT_EQ(GetConnectionApp()->QueryInterface(IDispatch::kIID, app.PutVoid()), S_OK);
  const std::string name = "Login";
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(app->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  // The number is part of the interface, as a caller may have bound to it instead of the name.
  EXPECT_EQ(id, 2);
  // Last argument first.
  Variant args[] = {Variant("pw"),
                    Variant("user"),
                    Variant("alias"),
                    Variant("/cfg/b.qvc"),
                    Variant(static_cast<IUnknown*>(nullptr)),
                    Variant(static_cast<IDispatch*>(loader.Get()))};
  // Six arguments and no named ones. In this reversed order the loader is the last element, index
  // 5, and the password is index 0.
  DISPPARAMS params{args, nullptr, 6, 0};
  Variant result;
  ASSERT_EQ(app->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  ProcessPendingMessages();
  EXPECT_EQ(seen_url, "/cfg/b.qvc");
  ASSERT_EQ(loader->calls.size(), 1u);
  EXPECT_EQ(loader->calls[0], (std::pair<std::int32_t, std::string>{0, "Root"}));
}

TEST_F(ConnectionApp, AFailureAfterTheLoginReportedItIsNotReportedTwice) {
  // The opener both reports the failure and throws it. The queue must notice that the requester
  // was already told, or the loader would hear of one failed login twice.
  SetLoginSessionOpener([](ILoginRequester* requester, const std::string&, const std::string&, const std::string&,
                           const std::string&) -> TQvConfiguration* {
    requester->LoginComplete(static_cast<std::int32_t>(0x80004005),
                             "Invalid login credentials. Unable to log in. (20)");
    throw Exception("Invalid login credentials. Unable to log in. (20)");
  });
  ComPtr<TLoaderDouble> loader = MakeComObject<TLoaderDouble>();
  ASSERT_EQ(
      GetConnectionApp()->LoginEx(loader.Get(), nullptr, BStr("u"), BStr("a"), BStr("n"), BStr("p"), VARIANT_TRUE),
      S_OK);
  // Runs the queue directly, without going through the event loop.
  ProcessQueuedLogins();
  ASSERT_EQ(loader->calls.size(), 1u);
  EXPECT_EQ(loader->calls[0].second, "Invalid login credentials. Unable to log in. (20)");
}

TEST_F(ConnectionApp, ALoginWithoutLoaderRunsAtOnceAndItsFailureIsTheCallsResult) {
  std::vector<std::string> seen;
  // With no loader there is nobody to report to, so the opener gets a null requester and must not
  // call it unchecked.
  SetLoginSessionOpener([&](ILoginRequester* requester, const std::string& url, const std::string& alias,
                            const std::string& user, const std::string& password) -> TQvConfiguration* {
    EXPECT_EQ(requester, nullptr);
    seen = {url, alias, user, password};
    if (user == "nobody") throw Exception("Invalid login credentials. Unable to log in. (20)");
    return nullptr;
  });
  ComPtr<IConnectionApp> app = GetConnectionApp();
  EXPECT_EQ(app->Login(nullptr, nullptr, BStr("url"), BStr("alias"), BStr("user"), BStr("pw")), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"url", "alias", "user", "pw"}));
  // The opener has already run when the call returns, and nothing is left for the event loop.
  EXPECT_EQ(QueuedLoginCount(), 0u);
  // The opener's exception turns into a failed result, with its text as the error description.
  EXPECT_TRUE(
      FAILED(app->LoginEx(nullptr, nullptr, BStr("url"), BStr("alias"), BStr("nobody"), BStr("pw"), VARIANT_FALSE)));
  EXPECT_EQ(ErrorText(), "Invalid login credentials. Unable to log in. (20)");
}

TEST_F(ConnectionApp, SendParamsGoesToTheFirstWindowThatTakesThem) {
  TRecordingWindows windows(3);
  // Window 0 records the request and then throws, so the next one is tried. Window 1 takes the
  // values and the search ends: of the three windows, index 2 is never asked. The failure is shown
  // in a box, while SendParams itself still succeeds.
  windows.failing = 0;
  TBoxRecorder boxes;
  ASSERT_EQ(Connections()->SendParams(ArrayOfArguments({"/home/u/t.qvs", "qvid://r/1"})), S_OK);
  const std::vector<std::string> values = {"/home/u/t.qvs", "qvid://r/1"};
  const std::vector<std::pair<std::size_t, std::vector<std::string>>> expected = {{0, values}, {1, values}};
  EXPECT_EQ(windows.opened, expected);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Error: the window is busy"});

  // From here on this recorder replaces the first one as the shell's main windows. With no window
  // to ask, the call succeeds and opens nothing.
  TRecordingWindows none(0);
  EXPECT_EQ(Connections()->SendParams(ArrayOfArguments({"t.qvs"})), S_OK);
  EXPECT_TRUE(none.opened.empty());
}

TEST_F(ConnectionApp, NewOpensAMainWindowWithTheAliasWhenOneIsGiven) {
  TRecordingWindows windows;
  ComPtr<IDispatch> result;
  // An omitted argument counts as an empty alias, not as an error.
  EXPECT_EQ(Connections()->New(Variant::Missing(), result.Put()), S_OK);
  EXPECT_EQ(Connections()->New(Variant("qvi://server/alias"), result.Put()), S_OK);
  ASSERT_EQ(windows.created.size(), 2u);
  EXPECT_EQ(windows.created[0].second, "");
  EXPECT_EQ(windows.created[1].second, "qvi://server/alias");
}

TEST_F(ConnectionApp, CountAndConnectionFollowTheSessionList) {
  std::int32_t count = -1;
  // Valid indexes run from 0 to the count less one, so the count itself and -1 must both be
  // refused below.
  ASSERT_EQ(Connections()->get_Count(&count), S_OK);
  EXPECT_EQ(count, SessionList().Count());
  ComPtr<IDispatch> connection;
  EXPECT_TRUE(FAILED(Connections()->get_Connection(count, connection.Put())));
  EXPECT_TRUE(FAILED(Connections()->get_Connection(-1, connection.Put())));
  // Each call makes a new embedding control.
  ComPtr<IUnknown> control, other;
  ASSERT_EQ(GetConnectionApp()->CreateControl(0, nullptr, control.Put()), S_OK);
  ASSERT_EQ(GetConnectionApp()->CreateControl(0, nullptr, other.Put()), S_OK);
  EXPECT_NE(control.Get(), other.Get());
}

TEST_F(ConnectionApp, OnlyAProcessThatIsNotStandAloneIsInTheRunningObjectTable) {
  ComPtr<IUnknown> found;
  // Started with "-Embedding" the process counts as stand-alone: its object exists but is not
  // entered in the table.
  SetProgramArguments({"-Embedding"});
  ResetStandaloneStart();
  GetConnectionApp();
  EXPECT_EQ(GetActiveObject(CLSID_ConnectionApp, nullptr, found.Put()), MK_E_UNAVAILABLE);
  // The object has to go before the arguments change, so that the next GetConnectionApp makes a
  // new one and decides again whether to enter it.
  RevokeConnectionApp();

  SetProgramArguments({"/automation"});
  ResetStandaloneStart();
  ComPtr<IConnectionApp> app = GetConnectionApp();
  ASSERT_EQ(GetActiveObject(CLSID_ConnectionApp, nullptr, found.Put()), S_OK);
  // The table hands out an IUnknown, so the same interface is asked for on both sides before the
  // pointers are compared.
  ComPtr<IConnectionApp> same;
  ASSERT_EQ(found->QueryInterface(IConnectionApp::kIID, same.PutVoid()), S_OK);
  EXPECT_EQ(same.Get(), app.Get());
  RevokeConnectionApp();
  // `app` and `same` still hold the object, so its absence from the table comes from the
  // revocation and not from its end.
  found = nullptr;
  EXPECT_EQ(GetActiveObject(CLSID_ConnectionApp, nullptr, found.Put()), MK_E_UNAVAILABLE);
}

TEST_F(ConnectionApp, TheClassFactoryHandsOutTheOneObject) {
  // The factories must be added before one can be looked up by its class.
  AddConnectionFactories();
  TAutoObjectFactory* factory = FindAutoObjectFactory(CLSID_ConnectionApp);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetProgID(), "qvdesk.ConnectionsApp");
  EXPECT_EQ(factory->Instancing(), ciSingleInstance);
  ComPtr<IConnectionApp> created;
  ASSERT_EQ(factory->CreateInstance(nullptr, IConnectionApp::kIID, created.PutVoid()), S_OK);
  // A single-instance factory creates nothing new here: it answers with the object that
  // GetConnectionApp returns.
  EXPECT_EQ(created.Get(), GetConnectionApp().Get());
  // It is an automation object of the object model: its IAutoObject members answer through
  // its own interface too.
  BStr name;
  ASSERT_EQ(created->get_ClassName(&name), S_OK);
  // Looking backwards from position 0 is a test of the beginning; what follows the bracket is left
  // open.
  EXPECT_EQ(name.str().rfind("ConnectionsApp(", 0), 0u) << name.str();
  // COM requires that an object answer the same IUnknown pointer through whichever interface it is
  // asked. Equal pointers therefore prove that the marker interface belongs to this very object
  // and not to a helper.
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(created->QueryInterface(IUnknown::kIID, a.PutVoid()), S_OK);
  ComPtr<IGlobalApp> marker;
  ASSERT_EQ(created->QueryInterface(IGlobalApp::kIID, marker.PutVoid()), S_OK);
  ASSERT_EQ(marker->QueryInterface(IUnknown::kIID, b.PutVoid()), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(ConnectionApp, ArgumentArraysTakeTextsAndVariantsOfOneDimension) {
  // An empty text in the middle is kept as an argument. A plain text counts as a list of one, and
  // an empty variant as no arguments.
  EXPECT_EQ(ArgumentsOfArray(ArrayOfArguments({"a", "", "c"})), (std::vector<std::string>{"a", "", "c"}));
  EXPECT_EQ(ArgumentsOfArray(Variant("single")), std::vector<std::string>{"single"});
  EXPECT_TRUE(ArgumentsOfArray(Variant()).empty());
}

// `commands` holds what was complete before the parser stopped, so it can be filled even when
// `valid` is false.
struct TMacroCase {
  const char* macro;
  std::vector<TShellCommand> commands;
  bool valid;
};

TEST(ShellMacro, CommandsArgumentsAndSyntaxErrors) {
  // Text after a closed command is ignored, so "junk" does no harm, but an opened command that
  // never closes makes the macro invalid, as does one with no command at all. In the "a]" case the
  // "]" closes the first argument, the next quote opens "x", and the last "]" closes the command.
  const TMacroCase cases[] = {
      {"[open \"/a/t.qvs\"][open \"/b/u.ocf\"]", {{"open", {"/a/t.qvs"}}, {"open", {"/b/u.ocf"}}}, true},
      {"[SHELLNOOP]", {{"SHELLNOOP", {}}}, true},
      {"[open \"a\" \"b\"] junk", {{"open", {"a", "b"}}}, true},
      // A "]" that ends an argument does not end the command.
      {"[open \"a]\"x\"]", {{"open", {"a", "x"}}}, true},
      {"[open \"a\"][open \"b\"", {{"open", {"a"}}}, false},
      {"[open \"a", {}, false},
      {"[open", {}, false},
      {"open \"a\"", {}, false},
      {"", {}, false},
      {"[print \"a\"]", {{"print", {"a"}}}, true},
  };
  for (const TMacroCase& c : cases) {
    const TShellMacro parsed = ParseShellMacro(c.macro);
    EXPECT_EQ(parsed.commands, c.commands) << c.macro;
    EXPECT_EQ(parsed.valid, c.valid) << c.macro;
  }
}

TEST(ShellMacro, TheCompleteCommandsRunAndABadMacroIsShown) {
  TRecordingWindows windows;
  TBoxRecorder boxes;
  // The second command lacks its closing bracket. The first one still runs, and the box reports
  // the rest.
  ShellSystemExecuteMacro("[open \"/a/t.qvs\"][open \"/b/u.ocf\"");
  ASSERT_EQ(windows.commands.size(), 1u);
  EXPECT_EQ(windows.commands[0].first, "open");
  EXPECT_EQ(windows.commands[0].second, std::vector<std::string>{"/a/t.qvs"});
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Unable to execute explorer command. Invalid Syntax."});
}

TEST(ShellMacro, OpenMacrosCarryOnlyArgumentsThatFit) {
  // Each argument gets a command of its own, and the quotes keep the blank in "a b.qvs" from
  // splitting it.
  EXPECT_EQ(OpenMacroOf({"a b.qvs", "c"}), "[open \"a b.qvs\"][open \"c\"]");
  EXPECT_TRUE(FitsInMacro("/home/u/a b.qvs"));
  // A quote or a "]" inside a name would end the argument early when the macro is parsed, so such
  // names do not fit.
  EXPECT_FALSE(FitsInMacro("say \"hi\".qvs"));
  EXPECT_FALSE(FitsInMacro("x].qvs"));
}

}  // namespace
}  // namespace qv::app
