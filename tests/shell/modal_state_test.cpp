/*
 * Checks the modal state that surrounds a box or dialog: it disables and counts the listed main
 * windows, and the end of the outermost state enables them again, carries out closes refused in
 * the meantime and returns the focus. The fixture shows two windows with different sessions, so a
 * test can tell the owner from the other one. Each begin needs its end, since nested states are
 * counted. The focus comes back through a posted message and so needs a round of the event loop.
 * The tests at the end cover the message events themselves.
 */
#include "shell/modal_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"
#include "shell/modal_messages.h"
#include "shell/window_message.h"
#include "tests/shell/main_window_doubles.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

using testing_support::AnswerNextModal;
using testing_support::TModalAnswer;
using testing_support::TTestMainWindow;
using testing_support::TTestMainWindowList;

using testing_support::FakeSession;

class ModalStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    first = std::make_unique<TTestMainWindow>(FakeSession(0x100));
    second = std::make_unique<TTestMainWindow>(FakeSession(0x200));
    list.Windows = {first.get(), second.get()};
    first->show();
    second->show();
    InstallModalMessages();
  }
  // Events are processed while both windows still exist, so a message left over from one test is
  // dealt with here and not in the next.
  void TearDown() override {
    SetModalMessageHandlers({});
    SetModalPromptHandlers({});
    QCoreApplication::processEvents();
  }

  // Declared before the windows, so it is destroyed after them.
  TTestMainWindowList list;
  std::unique_ptr<TTestMainWindow> first, second;
};

TEST_F(ModalStateTest, ABoxDisablesEveryMainWindowAndEnablesThemAfterwards) {
  bool both_disabled = false;
  // The state is over by the time ModalMessageDlg returns, so it has to be observed from inside
  // the box.
  AnswerNextModal(TModalAnswer{"OK", [&](QWidget*) {
                                 both_disabled = !first->isEnabled() && !second->isEnabled() &&
                                                 first->ModalCount() == 1 && second->ModalCount() == 1;
                               }});
  EXPECT_EQ(ModalMessageDlg("Saved.", mtInformation, MsgDlgButton(mbOK)), mrOk);
  EXPECT_TRUE(both_disabled);
  for (TTestMainWindow* window : {first.get(), second.get()}) {
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->ModalCount(), 0);
    // The first two calls are made as the state begins and "modeless on" as it ends.
    EXPECT_EQ(window->HostCalls, (std::vector<std::string>{"foreground", "modeless off", "modeless on"}));
  }
}

// A dialog owned by a main window (Tools > Options...) stays enabled while the modal state
// disables its owner, whether it shows before the state begins or after, and Escape cancels it.
TEST_F(ModalStateTest, TheModalDialogOfADisabledMainWindowStaysEnabled) {
  for (const bool shown_first : {false, true}) {
    SCOPED_TRACE(shown_first ? "shown before the state" : "shown in the state");
    QDialog dialog(first.get());
    auto* edit = new QLineEdit(&dialog);
    dialog.setModal(true);
    if (shown_first) dialog.show();
    // The dialog is a child of the window being disabled, and Qt passes disabling on to children.
    // Both orders are tried because the dialog may already be visible at that moment or may appear
    // under an owner that is disabled already.
    BeginModalState(first.get());
    if (!shown_first) dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    dialog.activateWindow();
    edit->setFocus();
    // A line edit does not use Escape itself, so the key travels up to the dialog, which rejects.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible()) << "Escape cancels";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EndModalState();
    EXPECT_TRUE(first->isEnabled());
  }
}

TEST_F(ModalStateTest, NestedStatesRestoreOnlyWhenTheOutermostEnds) {
  BeginModalState(first.get());
  // An inner state without an owner counts on the windows as well. The count goes 2, 1, 0, and the
  // windows are enabled only at 0.
  BeginModalState(nullptr);
  EXPECT_EQ(first->ModalCount(), 2);
  EXPECT_EQ(first->HostCalls.size(), 2u);  // only the outermost state asks the host
  EndModalState();
  EXPECT_EQ(first->ModalCount(), 1);
  EXPECT_FALSE(first->isEnabled());
  EXPECT_FALSE(second->isEnabled());
  EndModalState();
  EXPECT_EQ(first->ModalCount(), 0);
  EXPECT_TRUE(first->isEnabled());
  EXPECT_TRUE(second->isEnabled());
  EXPECT_EQ(ModalForm(), nullptr);
}

TEST_F(ModalStateTest, TheBoxIsTheActiveSessionsAndWithoutOneStillDisablesEveryWindow) {
  // Starts as a real window, so finding null afterwards proves that the callback ran and that the
  // box had no owner.
  IModalMainWindow* form_during = first.get();
  AnswerNextModal(TModalAnswer{"OK", [&](QWidget*) { form_during = ModalForm(); }});
  ModalShowMessage("no session active");
  EXPECT_EQ(form_during, nullptr);
  EXPECT_TRUE(first->isEnabled());

  // Activating the second window makes its session the active one, and the next box then belongs
  // to that window.
  second->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(second.get()));
  EXPECT_EQ(GetActiveSession(), FakeSession(0x200));
  AnswerNextModal(TModalAnswer{"OK", [&](QWidget*) { form_during = ModalForm(); }});
  ModalShowMessage("second's session");
  EXPECT_EQ(form_during, second.get());
}

TEST_F(ModalStateTest, ACloseWhileModalIsRefusedAndDetachesWhenTheStateEnds) {
  BeginModalState(first.get());
  EXPECT_FALSE(first->RequestClose());
  EXPECT_EQ(first->Detached, 0);
  // The nested pair takes the count from 1 to 2 and back. The refused close is remembered through
  // this and carried out once, when the count reaches 0.
  BeginModalState(first.get());
  EndModalState();
  EXPECT_EQ(first->Detached, 0);  // still modal
  EndModalState();
  EXPECT_EQ(first->Detached, 1);
  EXPECT_EQ(second->Detached, 0);
  EXPECT_TRUE(first->isEnabled());
}

TEST_F(ModalStateTest, AWindowThatEndsWhileDetachingIsNotTouchedAgain) {
  // The window leaves the list before it is deleted, so the list holds no dangling pointer. This
  // happens in the middle of EndModalState, which must not use that window afterwards.
  first->OnDetach = [&] {
    list.Remove(first.get());
    first.reset();
  };
  BeginModalState(nullptr);
  first->RequestClose();
  EndModalState();
  EXPECT_EQ(first, nullptr);
  EXPECT_TRUE(second->isEnabled());
}

TEST_F(ModalStateTest, AFailingDetachStillRestoresEveryWindowAndIsRaised) {
  first->FailDetach = true;
  BeginModalState(nullptr);
  first->RequestClose();
  // The error reaches the caller only after the restoring is done; otherwise one failing window
  // would leave the others disabled.
  EXPECT_THROW(EndModalState(), std::runtime_error);
  EXPECT_TRUE(first->isEnabled());
  EXPECT_TRUE(second->isEnabled());
  EXPECT_EQ(second->ModalCount(), 0);
}

TEST_F(ModalStateTest, ARaisingDialogOrHostStillLeavesTheState) {
  first->FailForeground = true;
  EXPECT_THROW(
      {
        TModalStateGuard modal(first.get());
        EXPECT_FALSE(first->isEnabled());
        throw std::runtime_error("the dialog failed");
      },
      std::runtime_error);
  EXPECT_TRUE(first->isEnabled());
  EXPECT_TRUE(second->isEnabled());
  EXPECT_EQ(first->ModalCount(), 0);
}

TEST_F(ModalStateTest, TheFocusGoesBackToTheEditorThroughThePostedMessage) {
  first->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(first.get()));
  first->Editor->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), first->Editor);

  // Begun while the editor has the focus, as this is the widget to return to.
  BeginModalState(first.get());
  // The dialog takes the focus; when it has gone the focus is nowhere in the main window.
  auto dialog = std::make_unique<QLineEdit>();
  dialog->show();
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  dialog->setFocus();
  dialog.reset();
  first->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(first.get()));
  // Qt may restore a window's last focus when it is activated. Clearing it makes sure that the
  // editor gets the focus back from the modal state alone.
  first->Editor->clearFocus();
  EndModalState();

  // EndModalState only posts the request; the focus moves when the message is delivered, and only
  // the window that had it gets one.
  EXPECT_NE(QApplication::focusWidget(), first->Editor);
  QCoreApplication::processEvents();
  EXPECT_EQ(first->Posted, std::vector<std::uint32_t>{kMsgModalFocus});
  EXPECT_EQ(QApplication::focusWidget(), first->Editor);
  EXPECT_TRUE(second->Posted.empty());
}

TEST_F(ModalStateTest, AFocusAskedForWhileModalArrivesWhenTheStateEnds) {
  first->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(first.get()));
  BeginModalState(first.get());
  // The request is kept for later and does not enable the windows early.
  FocusThroughModalState(first->Editor);
  EXPECT_FALSE(first->isEnabled());
  EXPECT_FALSE(second->isEnabled());
  EndModalState();
  QCoreApplication::processEvents();
  // The window's own focusWidget() is asked, which answers even when the window is not the active
  // one.
  EXPECT_EQ(first->focusWidget(), first->Editor);

  // Outside a modal state the focus goes there at once.
  QLineEdit* other = new QLineEdit(first.get());
  other->show();
  FocusThroughModalState(other);
  EXPECT_EQ(first->focusWidget(), other);
}

// Counts the window messages it receives.
class TMessageCounter : public QObject {
public:
  explicit TMessageCounter(int& count) : count_(count) {}
  bool event(QEvent* event) override {
    if (TWindowMessageEvent::Of(event)) {
      ++count_;
      return true;
    }
    return QObject::event(event);
  }

private:
  // A reference to the caller's variable, so the count can still be read after the counter has
  // been destroyed.
  int& count_;
};

TEST(WindowMessage, PostedCopiesCoalesceAndADestroyedTargetDropsItsMessages) {
  testing_support::GuiApplication();
  int delivered = 0;
  TMessageCounter target(delivered);
  // Fifty posts of the same message leave one waiting in the queue; with the different one posted
  // below, two are delivered.
  for (int i = 0; i < 50; ++i) PostWindowMessageOnce(&target, new TWindowMessageEvent(kMsgPrivateBase + 0x22));
  PostWindowMessage(&target, new TWindowMessageEvent(kMsgPrivateBase + 0x23));
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 2);

  int to_gone = 0;
  auto gone = std::make_unique<TMessageCounter>(to_gone);
  PostWindowMessage(gone.get(), new TWindowMessageEvent(kMsgModalFocus));
  // Qt drops the events still queued for an object when that object is destroyed, so nothing is
  // delivered to it.
  gone.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(to_gone, 0);
  PostWindowMessage(nullptr, new TWindowMessageEvent(kMsgModalFocus));  // freed, not delivered
}

TEST(WindowMessage, AWidgetArgumentThatIsGoneArrivesAsNull) {
  testing_support::GuiApplication();
  auto widget = std::make_unique<QWidget>();
  TWindowMessageEvent message(kMsgModalFocus, 1, 2, widget.get(), "text");
  EXPECT_EQ(message.Widget(), widget.get());
  // The event does not own the widget but notices its deletion, so a late receiver gets null and
  // not a dangling pointer.
  widget.reset();
  EXPECT_EQ(message.Widget(), nullptr);
  // The message number is added to QEvent::User, so the sum has to stay within Qt's range for user
  // events.
  EXPECT_EQ(message.type(), QEvent::User + static_cast<int>(kMsgModalFocus));
  EXPECT_EQ(message.Text(), "text");
}

}  // namespace
}  // namespace qv
