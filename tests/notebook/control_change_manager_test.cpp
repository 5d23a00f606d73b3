// The deferred focus: the queue and its held target, the entry of a queued field editor once
// the timer fires, the refused field that gets the focus back, and the guard against nesting.

#include "notebook/control_change_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "tests/notebook/notebook_doubles.h"

namespace qv {
namespace {

using testing_support::TDeferredEditor;
using testing_support::TTestForm;

// The tests queue controls on the form's TControlChangeManager and then either wait for its timer
// or call ProcessQueue themselves. The form holds a plain line edit and a TDeferredEditor, whose
// counters record when it was given the focus and when it was entered. Processing enters a queued
// field editor, empties the queue and stops the timer; a queue that holds only plain controls
// stays. The manager belongs to the form, so every test works on a fresh one.
class DeferredFocus : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    form = std::make_unique<TTestForm>();
    auto* layout = new QVBoxLayout(form.get());
    plain = new QLineEdit(form.get());
    editor = new TDeferredEditor(form.get());
    layout->addWidget(plain);
    layout->addWidget(editor);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The focus starts outside the editor, so that its arrival there is the manager's doing.
    plain->setFocus();
    manager = form->FocusManager();
  }
  std::unique_ptr<TTestForm> form;
  QLineEdit* plain = nullptr;
  TDeferredEditor* editor = nullptr;
  TControlChangeManager* manager = nullptr;
};

TEST_F(DeferredFocus, TheQueueRunsOnTheTimerOnlyWhileWorkIsQueued) {
  EXPECT_FALSE(manager->isActive()) << "created disabled";
  EXPECT_EQ(manager->interval(), 1);
  // A null control is not queued and does not start the timer.
  manager->QueueFocus(nullptr);
  EXPECT_FALSE(manager->isActive());
  QWidget other;
  manager->HoldFocusTarget(plain);
  manager->HoldFocusTarget(&other);
  EXPECT_EQ(manager->HeldControl(), plain) << "the first target is kept";
  manager->QueueFocus(plain);
  manager->QueueFocus(editor->Inner);
  EXPECT_EQ(manager->Queue(), (std::vector<QWidget*>{editor->Inner, plain})) << "newest first";
  ASSERT_TRUE(manager->isActive());
  // Runs the event loop until the timer has processed the queue. The editor was at the front; the
  // plain control behind it is dropped with the rest, and the held target is released.
  QTRY_VERIFY(!manager->isActive());
  EXPECT_EQ(editor->focused_first, 1);
  EXPECT_EQ(QApplication::focusWidget(), editor->Inner);
  EXPECT_EQ(editor->entered_from, std::vector<QWidget*>{editor->Inner});
  EXPECT_TRUE(manager->Queue().empty());
  EXPECT_EQ(manager->HeldControl(), nullptr);
}

TEST_F(DeferredFocus, AQueueWithoutFieldEditorsIsKeptForALaterCall) {
  manager->QueueFocus(plain);
  manager->ProcessQueue();
  EXPECT_EQ(manager->Queue(), std::vector<QWidget*>{plain});
  EXPECT_TRUE(manager->isActive()) << "the timer keeps firing while something is queued";
  manager->ClearQueue();
  // On an empty queue the call switches the timer off.
  manager->ProcessQueue();
  EXPECT_FALSE(manager->isActive());
}

TEST_F(DeferredFocus, ARefusedFieldGetsTheFocusBackEvenFromAnotherActiveWindow) {
  QWidget box;
  box.show();
  box.activateWindow();
  // The box now has the window activation, yet the form still counts as the active managed form.
  // The two queueing calls below differ in just this state.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  ASSERT_EQ(ActiveManagedForm(), form.get()) << "the form is still the application's active form";

  manager->QueueFocus(editor->Inner);
  manager->ProcessQueue();
  EXPECT_EQ(editor->focused_first, 0) << "a plain queued focus does not reach into an inactive form";
  EXPECT_EQ(editor->entered_from.size(), 1u) << "the editor is entered all the same";

  // A refused field must get the focus back even here, so the focus is moved into the inactive
  // form. The mark survives the processing until it is cleared explicitly.
  manager->QueueRefusedField(editor->Inner, nullptr);
  EXPECT_TRUE(manager->FieldRefused());
  manager->ProcessQueue();
  EXPECT_TRUE(manager->FieldRefused()) << "the editor clears the mark after it validated";
  EXPECT_EQ(editor->focused_first, 1);
  manager->ClearFieldRefused();
  EXPECT_FALSE(manager->FieldRefused());
}

TEST_F(DeferredFocus, ANestedProcessQueueReturnsAtOnce) {
  // The -1 would show that the nested call was never reached.
  int nested_queue_size = -1;
  // Runs a callback from within EnteredFrom, which is while the outer ProcessQueue is still at
  // work.
  struct TNesting : TDeferredEditor {
    using TDeferredEditor::TDeferredEditor;
    std::function<void()> on_enter;
    void EnteredFrom(QWidget* control) override {
      TDeferredEditor::EnteredFrom(control);
      if (on_enter) on_enter();
    }
  };
  auto* nesting = new TNesting(form.get());
  form->layout()->addWidget(nesting);
  nesting->on_enter = [&] {
    EXPECT_FALSE(manager->Idle());
    // The outer call has already taken its own entry out of the queue, so the count of 1 below is
    // this control alone.
    manager->QueueFocus(editor->Inner);
    manager->ProcessQueue();
    nested_queue_size = static_cast<int>(manager->Queue().size());
  };
  manager->QueueFocus(nesting->Inner);
  manager->ProcessQueue();
  EXPECT_EQ(nested_queue_size, 1) << "the nested call left the queue alone";
  EXPECT_TRUE(editor->entered_from.empty());
  EXPECT_TRUE(manager->Idle());
  EXPECT_TRUE(manager->isActive()) << "what the nested call queued runs on the timer";
  // The outer call does not pick up the new entry; the editor is entered once, by the next timer
  // tick.
  QTRY_COMPARE(editor->entered_from.size(), 1u);
}

}  // namespace
}  // namespace qv
