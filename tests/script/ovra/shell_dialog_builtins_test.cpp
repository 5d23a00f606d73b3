// The desktop, program, moniker and help members, and the dialog members answered as a person
// answers them: text typed into the focused field, Enter, Escape.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "builtin_test_support.h"
#include "config/qv_configuration.h"
#include "foundation/modal_prompt.h"
#include "foundation/system_utils.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/moniker.h"
#include "platform/rtl/exceptions.h"
#include "script/host/field_script_depth.h"
#include "script/ovra/dialog_builtins.h"
#include "script/ovra/middle_tier_builtins.h"
#include "script/ovra/shell_builtins.h"
#include "shell/get_dialog.h"
#include "shell/modal_messages.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/platform/com/own_registry.h"
#include "tests/platform/shell/recording_opener.h"
#include "tests/support/child_processes.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"

namespace qv::ovra::test {
namespace {

using testing_support::TTestWindow;

// Turns a call that should raise into the text of its exception, so that a test can compare the
// exact message. A call that returns normally gives an empty string, which is why a test that
// accepts any error checks for a result other than "".
std::string Failure(std::span<const TOvraBuiltin> rows, std::string_view name, std::vector<Variant> args,
                    IOvraBuiltinHost& host) {
  try {
    CallRow(rows, name, std::move(args), host);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(ShellDialogMiddleTierRows, TablesAreWellFormed) {
  CheckTable(ShellBuiltins());
  CheckTable(DialogBuiltins());
  CheckTable(MiddleTierBuiltins());
}

// --- Desktop, programs, monikers, help

TEST(ShellBuiltins, OpenAndRedirectGoToTheDesktop) {
  testing_support::TRecordingOpener opener;
  THostDouble host;
  CallRow(ShellBuiltins(), "ShellOpen", {Variant("www.example.com")}, host);
  // The parameter string is split with its quotes honoured: -v 'a b' must arrive as the two
  // arguments [-v] and [a b], not as three.
  CallRow(ShellBuiltins(), "ShellOpen",
          {Variant("/bin/true"), Variant(1), Variant("open"), Variant("-v 'a b'"), Variant("/tmp")}, host);
  CallRow(ShellBuiltins(), "RedirectToURL", {Variant("ftp.example.com"), Variant(true)}, host);
  EXPECT_EQ(opener.requests,
            (std::vector<std::string>{"open http://www.example.com", "start /bin/true [-v] [a b] in /tmp",
                                      "open ftp://ftp.example.com"}));
  // An action other than opening raises, and the message names the action asked for; the document
  // is not quietly opened instead.
  EXPECT_EQ(Failure(ShellBuiltins(), "ShellOpen", {Variant("x.doc"), Variant(1), Variant("edit")}, host),
            "The desktop has no action \"edit\" for documents: they can only be opened.");
}

TEST(ShellBuiltins, ExecuteAnswersTheProcessIdAndLeavesNoZombie) {
  THostDouble host;
  const Variant pid = CallRow(ShellBuiltins(), "Execute", {Variant("true")}, host);
  ASSERT_EQ(pid.vt(), VT_I4);
  EXPECT_GT(pid.lVal(), 0);
  // A finished child keeps its process id until its parent waits for it, so the id can disappear
  // only if the exit status is collected.
  EXPECT_TRUE(testing_support::ProcessGoneWithin(pid.lVal(), 5000));

  // No shell: the line is a program and its arguments, nothing is expanded.
  EXPECT_EQ(Failure(ShellBuiltins(), "Execute", {Variant("no-such-program-qv $HOME")}, host),
            "Error executing: no-such-program-qv $HOME\r\n" + ShellErrorTextOf(2));
}

// The smallest object BindFile can return in both parts of its test: IDispatch lets it travel in a
// VT_DISPATCH variant, and IPersistFile lets it be loaded from a path. Its dispatch side knows no
// member names, because the tests look at identity and at the loaded path.
class TBoundThing final : public TComObject<IDispatch, IPersistFile> {
public:
  static constexpr CLSID kClsid = MakeGuid("{4F1C2B3A-5D6E-4F70-8192-A3B4C5D6E7F8}");
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = kClsid;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  // Records the path without opening anything, so the files named in the test need not exist.
  // GetCurFile hands the same text back, which is how the test learns what was loaded.
  HRESULT Load(std::string_view file, DWORD) override {
    loaded = std::string(file);
    return S_OK;
  }
  HRESULT Save(std::string_view, bool) override { return E_NOTIMPL; }
  HRESULT SaveCompleted(std::string_view) override { return S_OK; }
  HRESULT GetCurFile(std::string* file) override {
    *file = loaded;
    return S_OK;
  }
  std::string loaded;
};

class TBoundThingFactory final : public TComObject<IClassFactory> {
public:
  // The new object is held by a temporary pointer until the end of the statement. QueryInterface
  // takes the caller's own reference before that, so the object outlives the temporary on success
  // and is freed with it when the interface is not supported.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return MakeComObject<TBoundThing>()->QueryInterface(iid, object);
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

TEST(ShellBuiltins, BindFileBindsRunningObjectsAndFilesOfRegisteredClasses) {
  // Comes before anything touches the registry, since the test writes an extension key further
  // down.
  testing_support::UseOwnRegistry();
  THostDouble host;
  // A running object, by its name in the running object table.
  const ComPtr<TBoundThing> running = MakeComObject<TBoundThing>();
  ComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, table.Put()), S_OK);
  ComPtr<IMoniker> name;
  // Delimiter and item together make the display name !Qv.BindFileTest, the very string that
  // BindFile is given below.
  ASSERT_EQ(CreateItemMoniker("!", "Qv.BindFileTest", name.Put()), S_OK);
  DWORD cookie = 0;
  // The cast picks one of the object's two interface bases, since the conversion to IUnknown would
  // otherwise be ambiguous. The comparison after the call uses the same cast, so equal pointers
  // mean the running object itself came back.
  ASSERT_EQ(table->Register(0, static_cast<IDispatch*>(running.Get()), name.Get(), &cookie), S_OK);
  const Variant bound = CallRow(ShellBuiltins(), "BindFile", {Variant("!Qv.BindFileTest")}, host);
  ASSERT_EQ(bound.vt(), VT_DISPATCH);
  EXPECT_EQ(bound.pdispVal(), static_cast<IDispatch*>(running.Get()));
  table->Revoke(cookie);

  // A file of a class registered for its extension: a new object loaded from the file.
  DWORD class_cookie = 0;
  // The factory is registered within this process, so the class id needs no server entry in the
  // registry; the extension key written next is enough to lead from the path to this factory.
  ASSERT_EQ(CoRegisterClassObject(TBoundThing::kClsid, MakeComObject<TBoundThingFactory>().Get(), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &class_cookie),
            S_OK);
  class_registry::WriteValue(".qvbound", "", GuidToString(TBoundThing::kClsid));
  const Variant file = CallRow(ShellBuiltins(), "BindFile", {Variant("/matters/lease.qvbound")}, host);
  ASSERT_EQ(file.vt(), VT_DISPATCH);
  ComPtr<IPersistFile> persist;
  // Asking the returned object for its file proves that the binding went through Load with the
  // full path, and did not merely create an instance.
  ASSERT_EQ(file.pdispVal()->QueryInterface(IPersistFile::kIID, persist.PutVoid()), S_OK);
  std::string loaded;
  persist->GetCurFile(&loaded);
  EXPECT_EQ(loaded, "/matters/lease.qvbound");
  CoRevokeClassObject(class_cookie);

  // Anything else is no display name; a file of no registered class does not bind.
  EXPECT_NE(Failure(ShellBuiltins(), "BindFile", {Variant("relative/name.qvbound")}, host), "");
  EXPECT_NE(Failure(ShellBuiltins(), "BindFile", {Variant("/matters/notes.unknownext")}, host), "");
}

TEST(ShellBuiltins, ShowHelpAndGetPathAskTheShell) {
  std::vector<std::string> asked;
  TOpenFileOptions options;
  // The handlers capture locals of this test by reference, so the previous set must be back in
  // place before the test returns. The checks in between are EXPECT_ and not ASSERT_ for that
  // reason: an early return would leave dangling references installed.
  const TModalDialogHandlers before = SetModalDialogHandlers(
      {{},
       [&](const TOpenFileOptions& given) {
         options = given;
         return std::string();
       },
       [&](const std::string& file, int context) { asked.push_back(file + " " + std::to_string(context)); }});
  THostDouble host;
  // The context is given as the string '12' and reaches the handler as the integer 12.
  CallRow(ShellBuiltins(), "ShowHelp", {Variant("guide.html"), Variant("12")}, host);
  EXPECT_EQ(asked, std::vector<std::string>{"guide.html 12"});

  // Arguments left out must stay unset in the options and not turn into empty strings, so that the
  // dialog can tell "no filter" from "an empty filter". The handler's empty answer stands for a
  // cancelled dialog and comes back as an empty string.
  const Variant cancelled = CallRow(DialogBuiltins(), "GetPath",
                                    {Variant("Pick"), Variant::Missing(), Variant("txt"), Variant::Missing()}, host);
  EXPECT_EQ(Describe(cancelled), "''");
  EXPECT_EQ(options.title, std::optional<std::string>("Pick"));
  EXPECT_FALSE(options.filter.has_value());
  EXPECT_EQ(options.default_ext, std::optional<std::string>("txt"));
  EXPECT_FALSE(options.initial_dir.has_value());
  SetModalDialogHandlers(before);
}

// --- Dialogs, answered through the real boxes and prompt

class DialogBuiltinsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    InstallModalMessages();
    session_.SetMainWindow(&window_);
    host_.session = &session_;
  }
  // The handlers are global, so each set is emptied here; otherwise the next test would start with
  // this one's boxes. The session also lets go of the window, which is a member of the fixture.
  void TearDown() override {
    session_.SetMainWindow(nullptr);
    SetModalMessageHandlers({});
    SetModalPromptHandlers({});
    SetModalDialogHandlers({});
  }

  // When the typed prompt shows: `act` runs on its focused answer field.
  static void WhenPromptShows(std::function<void(QDialog* prompt, QWidget* field)> act) {
    // Must be called before the row that opens the prompt, because that call blocks in the
    // prompt's own event loop until it is answered. The timer fires inside that loop, long after
    // this function has returned, hence the captures by value and the shared counter.
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, act] {
      auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // The name check keeps another modal box from being taken for the prompt, and the focus
      // check waits until there is a field to receive the keys.
      if (prompt && prompt->objectName() == QLatin1String("GetDialog") && prompt->focusWidget()) {
        // Stopped before `act` runs: a key press in `act` can open a message box with its own
        // event loop, where a live timer would tick again. The timer is deleted later because its
        // own signal is still being delivered.
        timer->stop();
        timer->deleteLater();
        prompt->activateWindow();
        act(prompt, prompt->focusWidget());
        return;
      }
      // Each tick adds 10, so the 500th tick reaches 5000 and reports the failure, nominally after
      // five seconds.
      if ((*waited += 10) < 5000) return;
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the prompt never showed";
    });
    timer->start(10);
  }

  // The text of the box shown next, answered with `button`.
  static void AnswerBox(const QString& button, std::string& shown) {
    // `shown` is filled while the box is up, so it must outlive the call that opens the box. It
    // keeps its former text if the box has no label named Message.
    testing_support::AnswerNextModal({button, [&shown](QWidget* box) {
                                        if (auto* label = box->findChild<QLabel*>(QStringLiteral("Message")))
                                          shown = label->text().toStdString();
                                      }});
  }

  TTestWindow window_;
  TQvConfiguration session_;
  THostDouble host_;
};

TEST_F(DialogBuiltinsTest, AskShowsTheAmpersandAndAnswersYesOnly) {
  std::string shown;
  AnswerBox("Yes", shown);
  EXPECT_EQ(Describe(CallRow(DialogBuiltins(), "Ask", {Variant("Bill R&D?")}, host_)), "True");
  // The ampersand must reach the label exactly once, neither dropped as a shortcut mark nor
  // doubled.
  EXPECT_EQ(shown, "Bill R&D?");
  AnswerBox("No", shown);
  EXPECT_EQ(Describe(CallRow(DialogBuiltins(), "Ask", {Variant("Again?"), Variant(true)}, host_)), "False");
}

TEST_F(DialogBuiltinsTest, GetTakesTheTypedValueKeepsThePromptOpenOnBadInputAndLeavesTheVariableOnCancel) {
  Variant variable(std::string("old"));
  // The row writes through this reference into `variable`; its own result only tells whether an
  // answer was accepted.
  Variant ref = Variant::ByRef(&variable);
  WhenPromptShows([](QDialog*, QWidget* field) {
    // Selects the text already in the field, so that the typing replaces it instead of being added
    // to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "typed text");
    QTest::keyClick(field, Qt::Key_Return);
  });
  EXPECT_EQ(Describe(CallRow(DialogBuiltins(), "Get", {Variant("Name?"), ref, Variant(0)}, host_)), "True");
  EXPECT_EQ(Describe(variable), "'typed text'");

  // An integer prompt refuses letters and stays open; Escape then cancels.
  std::string message;
  bool still_open = false;
  WhenPromptShows([&](QDialog* prompt, QWidget* field) {
    // Armed here and not before the call, because the next modal window would then be the prompt
    // itself. The box opens during the Return key press below, which comes back once the box is
    // answered.
    AnswerBox("OK", message);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_Return);
    still_open = prompt->isVisible();
    QTest::keyClick(prompt->focusWidget(), Qt::Key_Escape);
  });
  EXPECT_EQ(Describe(CallRow(DialogBuiltins(), "Get", {Variant("Count?"), ref, Variant(3)}, host_)), "False");
  EXPECT_EQ(message, kInvalidInputFormat);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(Describe(variable), "'typed text'");
}

TEST_F(DialogBuiltinsTest, DialogWaitsForTheFieldScriptsThenShowsAtOnce) {
  // Either counter above zero makes the dialog a message to the main window instead of a box, so
  // these calls return without an answer being armed. Each counter is set back to 0 before the
  // next step, so that the two conditions are tested apart and neither leaks into other tests.
  BeforeFieldDepth = 1;
  CallRow(DialogBuiltins(), "Dialog", {Variant("Later")}, host_);
  BeforeFieldDepth = 0;
  DropDownScriptCount = 1;
  CallRow(DialogBuiltins(), "Dialog", {Variant("After the lookup")}, host_);
  DropDownScriptCount = 0;
  EXPECT_EQ(window_.messages, (std::vector<std::string>{"show text Later", "show text After the lookup"}));

  std::string shown;
  AnswerBox("OK", shown);
  CallRow(DialogBuiltins(), "Dialog", {Variant("Now")}, host_);
  EXPECT_EQ(shown, "Now");
  // Still the two earlier messages: the third text went straight to a box.
  EXPECT_EQ(window_.messages.size(), 2u);
}

TEST_F(DialogBuiltinsTest, GetUsingResponderRunsTheResponderWithTheAnswer) {
  testing_support::AnswerNextModal(QStringLiteral("No"));
  CallRow(DialogBuiltins(), "GetUsingResponder",
          {Variant("Close?"), Variant(true), Variant(11), Variant("Respond"), Variant("p")}, host_);
  // The responder gets the answer first and the caller's own parameter after it.
  EXPECT_EQ(host_.code_runs, std::vector<std::string>{"Respond False 'p'"});

  WhenPromptShows([](QDialog*, QWidget* field) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "42");
    QTest::keyClick(field, Qt::Key_Enter);
  });
  const Variant result = CallRow(DialogBuiltins(), "GetUsingResponder",
                                 {Variant("How many?"), Variant(7), Variant(3), Variant("Count"), Variant(1)}, host_);
  EXPECT_TRUE(result.IsEmpty());
  WhenPromptShows([](QDialog*, QWidget* field) { QTest::keyClick(field, Qt::Key_Escape); });
  CallRow(DialogBuiltins(), "GetUsingResponder",
          {Variant("How many?"), Variant(7), Variant(3), Variant("Count"), Variant(1)}, host_);
  // The typed 42 arrives converted to an integer, and the Escape that followed added no entry: a
  // cancelled prompt does not run the responder.
  EXPECT_EQ(host_.code_runs, (std::vector<std::string>{"Respond False 'p'", "Count I4 42 I4 1"}));
}

}  // namespace
}  // namespace qv::ovra::test
