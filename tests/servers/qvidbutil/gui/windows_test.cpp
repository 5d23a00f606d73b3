// The windows of the Database object, driven by keys: the testing dialog, the counters window and
// the connection dialog of Connect.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "foundation/program_errors.h"
#include "platform/com/activation.h"
#include "platform/com/safearray.h"
#include "script/engine/late_binding.h"
#include "servers/qvidbutil/gui/database_windows.h"
#include "tests/servers/qvidbutil/idbutil_fixture.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"

namespace qv::qvidbutil::testing {
namespace {

class TErrorRecorder final : public IProgramErrorSink {
public:
  std::vector<std::string> messages;
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { messages.push_back(message); }
};

// Runs the event loop until `done` or two seconds passed.
template <class F>
bool WaitFor(F done) {
  for (int i = 0; i < 200 && !done(); ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
  return done();
}

class IdbutilWindowsTest : public IdbutilTest {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    IdbutilTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto windows = std::make_unique<TDatabaseWindows>();
    windows_ = windows.get();
    object_ = MakeComObject<TDatabase>(std::move(windows));
    previous_sink_ = SetProgramErrorSink(&errors_);
  }
  void TearDown() override {
    SetProgramErrorSink(previous_sink_);
    if (windows_ && windows_->CountersForm()) windows_->CountersForm()->close();
    QApplication::processEvents();
    IdbutilTest::TearDown();
  }

  void Continue(std::initializer_list<const char*> captions, IDispatch* ovra) {
    auto choices = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(captions.size()));
    LONG i = 0;
    for (const char* caption : captions) choices->Put({i++}, Variant(caption));
    const Variant missing = Variant::Missing();
    ASSERT_EQ(object_->DialogContinue(BStr("Does the matter list show?"), Variant::FromArray(std::move(choices)), ovra,
                                      BStr("Test utility step"), Variant("d"), Variant(5), missing, missing, missing),
              S_OK)
        << LastError();
  }

  TDatabaseWindows* windows_ = nullptr;
  TErrorRecorder errors_;
  IProgramErrorSink* previous_sink_ = nullptr;
};

TEST_F(IdbutilWindowsTest, TheTestingDialogRefusesToCloseUntilAButtonCallsLoad) {
  auto ovra = MakeComObject<TFakeOvra>();
  Continue({"Pass", "Fail"}, ovra.Get());
  QPointer<TTestDialog> dialog = windows_->TestDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Testing Dialog");
  EXPECT_EQ(dialog->size(), QSize(339, 234));
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(dialog->Button(0)->isVisible());
  EXPECT_TRUE(dialog->Button(1)->isVisible());
  EXPECT_FALSE(dialog->Button(2)->isVisible());
  EXPECT_EQ(dialog->Button(1)->text(), "Fail");

  dialog->activateWindow();
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog->close());
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(ovra->calls.empty());

  dialog->Button(0)->setFocus();
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(dialog->focusWidget(), dialog->Button(1));
  QTest::keyClick(dialog->Button(1), Qt::Key_Space);
  ASSERT_EQ(ovra->calls.size(), 1u);
  const std::vector<Variant>& call = ovra->calls[0];
  ASSERT_EQ(call.size(), 9u);
  EXPECT_EQ(call[0].ToString(), "Test utility step");
  EXPECT_EQ(call[1].pdispVal(), static_cast<IDispatch*>(object_.Get()));
  EXPECT_EQ(call[2].ToInt(), 2);
  EXPECT_EQ(call[3].ToString(), "Fail");
  EXPECT_EQ(call[4].ToString(), "d");
  EXPECT_EQ(call[5].ToInt(), 5);
  EXPECT_TRUE(call[6].IsMissing());
  EXPECT_EQ(windows_->TestDialog(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
}

TEST_F(IdbutilWindowsTest, AFailingLoadIsShownAndTheDialogStaysForAnotherClick) {
  auto ovra = MakeComObject<TFakeOvra>();
  ovra->failure = "The stored script is missing";
  Continue({"Pass", "Fail", "Skip"}, ovra.Get());
  QPointer<TTestDialog> dialog = windows_->TestDialog();
  ASSERT_TRUE(dialog);
  dialog->Button(2)->click();
  ASSERT_EQ(ovra->calls.size(), 1u);
  EXPECT_EQ(ovra->calls[0][2].ToInt(), 3);
  EXPECT_EQ(ovra->calls[0][3].ToString(), "Skip");
  ASSERT_EQ(errors_.messages.size(), 1u);
  EXPECT_NE(errors_.messages[0].find("The stored script is missing"), std::string::npos);
  QApplication::processEvents();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->close());

  ovra->failure.clear();
  dialog->Button(0)->click();
  ASSERT_EQ(ovra->calls.size(), 2u);
  EXPECT_EQ(ovra->calls[1][4].ToString(), "d");  // the kept values went again
  EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
}

TEST_F(IdbutilWindowsTest, ANewDialogReplacesTheWaitingOne) {
  auto ovra = MakeComObject<TFakeOvra>();
  Continue({"One"}, ovra.Get());
  QPointer<TTestDialog> first = windows_->TestDialog();
  Continue({"A", "B", "C", "D", "E", "F"}, ovra.Get());
  TTestDialog* second = windows_->TestDialog();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first.data());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(second->Button(i)->isVisible()) << i;
  EXPECT_TRUE(WaitFor([&] { return first.isNull(); }));
  second->Button(3)->click();
  EXPECT_EQ(ovra->calls.back()[3].ToString(), "D");
}

TEST_F(IdbutilWindowsTest, WindowsFreedWhileTheyHoldTheLastReferencesTakeTheObjectAlong) {
  auto ovra = MakeComObject<TFakeOvra>();
  Continue({"Pass"}, ovra.Get());
  ASSERT_EQ(object_->IncCounter(BStr("Runs"), 1), S_OK);
  QPointer<TTestDialog> dialog = windows_->TestDialog();
  QPointer<TCountersForm> form = windows_->CountersForm();
  ASSERT_TRUE(dialog && form);
  // The script let go of the object; only its windows hold it now.
  object_ = nullptr;
  windows_ = nullptr;
  delete form.data();
  delete dialog.data();  // the last reference: the object goes, and frees neither window again
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(dialog.isNull());
  EXPECT_TRUE(ovra->calls.empty());
}

TEST_F(IdbutilWindowsTest, TheCountersWindowFollowsTheCountersUntilItIsClosed) {
  ASSERT_EQ(object_->IncCounter(BStr("Matters"), 2), S_OK) << LastError();
  TCountersForm* form = windows_->CountersForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->windowTitle(), "Counters");
  EXPECT_EQ(form->size(), QSize(304, 384));
  QTreeWidget* list = form->List();
  EXPECT_EQ(list->headerItem()->text(0), "Name");
  EXPECT_EQ(list->headerItem()->text(1), "Count");
  ASSERT_EQ(object_->IncCounter(BStr("alpha"), 1), S_OK);
  ASSERT_EQ(object_->IncCounter(BStr("MATTERS"), 3), S_OK);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "alpha");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "Matters");
  EXPECT_EQ(list->topLevelItem(1)->text(1), "5");

  QPointer<TCountersForm> closed = form;
  form->close();
  EXPECT_FALSE(windows_->CountersShown());
  EXPECT_TRUE(WaitFor([&] { return closed.isNull(); }));
  // Counting goes on without the window; the next one lists the counters that exist.
  ASSERT_EQ(object_->put_Counter(BStr("alpha"), 9), S_OK);
  ASSERT_TRUE(windows_->CountersForm());
  list = windows_->CountersForm()->List();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(1), "9");
}

TEST_F(IdbutilWindowsTest, TheConnectionDialogIsFilledByKeysAndEscapeCancelsConnect) {
  testing_support::AnswerNextModal({"Cancel",
                                    [](QWidget* dialog) {
                                      EXPECT_EQ(dialog->windowTitle(), "Connection Properties");
                                      QTest::keyClick(dialog, Qt::Key_Escape);
                                    },
                                    5000, false});
  EXPECT_NE(object_->Connect(BStr("Typed")), S_OK);
  EXPECT_EQ(LastError(), "The connection was cancelled.");

  const std::string file = DatabaseFile();
  testing_support::AnswerNextModal({"OK",
                                    [&](QWidget* dialog) {
                                      auto* source = dialog->findChild<QLineEdit*>("DataSource");
                                      ASSERT_TRUE(source);
                                      source->setFocus();
                                      QTest::keyClicks(source, QString::fromStdString(file));
                                      QTest::keyClick(source, Qt::Key_Tab);  // to the database
                                      QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
                                      QTest::keyClicks(dialog->focusWidget(), "tester");
                                      QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
                                      QTest::keyClicks(dialog->focusWidget(), "se|cret");
                                      QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
                                    },
                                    5000, false});
  ASSERT_EQ(object_->Connect(BStr("Typed")), S_OK) << LastError();
  EXPECT_TRUE(object_->Connected());
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKeyReadOnly(std::string(kConnectionsKey) + "\\Typed"));
  EXPECT_EQ(registry.ReadString("Connection"), "Provider=SQLite;Data Source=" + file);
  EXPECT_EQ(DecipherText(registry.ReadString("Username"), kUserKeyName), "tester");
  EXPECT_EQ(DecipherText(registry.ReadString("Password"), std::string("tester") + kUserKeyName), "se|cret");
}

}  // namespace
}  // namespace qv::qvidbutil::testing

namespace qv::qvidbutil::testing {
namespace {

// The server library as scripts reach it: registered, created by its ProgID, its members bound by
// name through the type library it carries.
TEST(IdbutilServerLibrary, ScriptsCreateTheObjectByProgIdAndCallItByName) {
  testing_support::GuiApplication();
  void* library = dlopen(QV_QVIDBUTIL_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(library) << dlerror();
  auto registration = reinterpret_cast<DllRegisterServerProc>(dlsym(library, "DllRegisterServer"));
  ASSERT_TRUE(registration);
  ASSERT_EQ(registration(), S_OK);

  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID("qvidbutil.Database", &clsid), S_OK);
  EXPECT_EQ(GuidToString(clsid), "{96E3683E-245F-449E-9885-D9AA81F2D15D}");
  ComPtr<IDispatch> object = CreateOleObject("qvidbutil.Database");
  ASSERT_TRUE(object);

  struct Case {
    const char* name;
    DISPID id;
  } ids[] = {{"Connect", 1},   {"SQLResult", 3}, {"DialogContinue", 4},   {"Load", 11},
             {"RunToken", 18}, {"Counter", 23},  {"ClearAllCounters", 27}};
  for (const Case& c : ids) {
    DISPID id = 0;
    ASSERT_TRUE(GetDispIdOfName(object.Get(), c.name, id)) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }

  // A counted name and the default count of 1; a member without a connection fails with its text.
  CallByName(object.Get(), "IncCounter", DISPATCH_METHOD, {Variant("Runs")});
  CallByName(object.Get(), "IncCounter", DISPATCH_METHOD, {Variant("runs"), Variant(4)});
  EXPECT_EQ(CallByName(object.Get(), "Counter", DISPATCH_PROPERTYGET, {Variant("RUNS")}).ToInt(), 5);
  try {
    CallByName(object.Get(), "SQLValue", DISPATCH_METHOD, {Variant("select 1")});
    ADD_FAILURE() << "SQLValue ran without a connection";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("You must first connect before firing SQL"), std::string::npos) << e.Message();
  }
  // The counters window the counting opened keeps its own reference; closing it lets go.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->windowTitle() == "Counters") window->close();
  QApplication::processEvents();
}

}  // namespace
}  // namespace qv::qvidbutil::testing
