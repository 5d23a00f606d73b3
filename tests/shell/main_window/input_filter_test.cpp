/*
 * Sends synthesized key, mouse and wheel events to two edits in a fake notebook and checks which
 * of them the main window's input filter lets through. The fixture is itself the filter's host: it
 * supplies the session and the window, and it stands in for the key script by recording key codes
 * and swallowing one on request. What the filter drops shows in event counters on the edits, and
 * what it turns into a command shows in the messages the notebook receives. The last test checks
 * the key and shift-state conversions alone, without a window.
 */
#include "shell/main_window/input_filter.h"

#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include "tests/shell/main_window/command_doubles.h"

namespace qv {
namespace {

using testing_support::TCommandWindow;
using testing_support::TFakeFormSource;
using testing_support::TFakeNotebook;
using testing_support::TRecordedBoxes;

// Counts the events of one type its widget receives (of one key only, when given).
class TEventCount : public QObject {
public:
  TEventCount(QWidget* widget, QEvent::Type type, int key = 0) : type_(type), key_(key) {
    widget->installEventFilter(this);
  }
  int Count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != type_) return false;
    // The cast is unchecked, so a key may be given only with a key event type. With key 0 the test
    // is skipped, which lets mouse and wheel events be counted too.
    if (key_ && static_cast<QKeyEvent*>(event)->key() != key_) return false;
    ++Count;
    // False passes the event on, so counting never changes what the widget gets.
    return false;
  }

private:
  QEvent::Type type_;
  int key_;
};

// A control that sends the focus back where it came from (a refused focus change).
class TRefusingEdit : public QLineEdit {
public:
  using QLineEdit::QLineEdit;
  // Null until a test sets it, and until then the control keeps the focus like a plain edit.
  QPointer<QWidget> back;

protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    // Runs inside the focus-in event, so whoever called setFocus finds the focus elsewhere on
    // return.
    if (back) back->setFocus();
  }
};

class InputFilterTest : public ::testing::Test, public IInputWindowHost {
protected:
  void SetUp() override {
    InstallMainWindowInputFilter();
    notebook.FormSession = &window.Configuration;
    auto* layout = new QVBoxLayout(&notebook);
    first = new QLineEdit(&notebook);
    second = new QLineEdit(&notebook);
    layout->addWidget(first);
    layout->addWidget(second);
    notebook.show();
    // Qt gives the focus only within the active window; without this the hasFocus checks would
    // fail.
    QApplication::setActiveWindow(&notebook);
    first->setFocus();
    source.Active = &notebook;
  }

  TQvConfiguration* Session() const override { return const_cast<TQvConfiguration*>(&window.Configuration); }
  QWidget* Widget() override { return &window; }
  bool Destroying() const override { return false; }
  bool HasScriptEnvironment() const override { return true; }
  bool RunKeyPressCode(int virtual_key, int, int shift_state) override {
    // Recorded before the comparison, so a swallowed key appears in the list as well.
    key_codes.emplace_back(virtual_key, shift_state);
    return virtual_key == swallowed_key;
  }

  TRecordedBoxes boxes;
  TCommandWindow window;
  TFakeNotebook notebook;
  TFakeFormSource source;
  QLineEdit* first = nullptr;
  QLineEdit* second = nullptr;
  std::vector<std::pair<int, int>> key_codes;
  // No virtual key is -1, so nothing is swallowed unless a test sets this.
  int swallowed_key = -1;
  // Declared last because its initializer dereferences window.Commands: members are built in
  // declaration order and destroyed in reverse.
  TMainWindowInput input{*this, *window.Commands, nullptr};
};

TEST_F(InputFilterTest, TabMovesBetweenSectionsOfTheNotebook) {
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    // Offset from kMsgPrivateBase: going backward adds 1 and Ctrl adds 2, so Ctrl+Shift+Tab gives
    // 3.
    std::intptr_t n;
  } cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, 0},
      {Qt::Key_Backtab, Qt::ShiftModifier, 1},
      {Qt::Key_Tab, Qt::ControlModifier, 2},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    notebook.Received.clear();
    QTest::keyClick(first, c.key, c.mods);
    ASSERT_EQ(notebook.Received.size(), 1u);
    EXPECT_EQ(notebook.Received[0], kMsgPrivateBase + static_cast<std::uint32_t>(c.n));
    // The key itself is gone: the focus stays.
    EXPECT_TRUE(first->hasFocus());
  }
}

TEST_F(InputFilterTest, TheKeyScriptSeesReleasedKeysAndItsTrueResultSwallowsThem) {
  TEventCount b_releases(first, QEvent::KeyRelease, Qt::Key_B);
  QTest::keyClick(first, Qt::Key_B, Qt::ShiftModifier | Qt::ControlModifier);
  // Searched for, not expected last, because QTest also sends releases for the modifier keys.
  // Shift is 1 and Ctrl is 4, so the state is 5.
  EXPECT_NE(std::find(key_codes.begin(), key_codes.end(), std::make_pair(0x42, 1 | 4)), key_codes.end());
  EXPECT_EQ(b_releases.Count, 1);

  // 0x70 is the virtual key of F1.
  swallowed_key = 0x70;
  TEventCount f1_releases(first, QEvent::KeyRelease, Qt::Key_F1);
  QTest::keyClick(first, Qt::Key_F1);
  EXPECT_EQ(key_codes.back().first, 0x70);
  EXPECT_EQ(f1_releases.Count, 0);
}

TEST_F(InputFilterTest, AClickMovesTheFocusAndIsDroppedWhenTheFocusDoesNotArrive) {
  QTest::mouseClick(second, Qt::LeftButton);
  EXPECT_TRUE(second->hasFocus());

  // A control that refuses the focus does not get the click either.
  auto* refusing = new TRefusingEdit(&notebook);
  notebook.layout()->addWidget(refusing);
  refusing->show();
  first->setFocus();
  refusing->back = first;
  TEventCount presses(refusing, QEvent::MouseButtonPress);
  QTest::mouseClick(refusing, Qt::LeftButton);
  EXPECT_TRUE(first->hasFocus());
  EXPECT_EQ(presses.Count, 0);

  // A read-only control is left to itself.
  second->setReadOnly(true);
  // The focus goes back to the first edit, so a click on the second would need a move if it were
  // not read-only.
  first->setFocus();
  int moves = 0;
  auto before = TMainWindowInput::SetClickFocus([&](QWidget*) { ++moves; });
  QTest::mouseClick(second, Qt::LeftButton);
  // The hook is static and its lambda refers to a local, so the old one must return before the
  // test ends.
  TMainWindowInput::SetClickFocus(before);
  EXPECT_EQ(moves, 0);
}

TEST_F(InputFilterTest, TheWheelGoesToTheNotebooksGrid) {
  TEventCount wheels(first, QEvent::Wheel);
  notebook.WheelTaken = true;
  QWheelEvent wheel(QPointF(5, 5), first->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // As the window system delivers it (sendEvent would make it a program's own event).
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  qApp->notify(first, &wheel);
  EXPECT_EQ(wheels.Count, 0);
  notebook.WheelTaken = false;
  // Set again so that the second delivery does not depend on what the first left in the event.
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  qApp->notify(first, &wheel);
  EXPECT_EQ(wheels.Count, 1);
}

TEST(InputKeysTest, VirtualKeysAndShiftStates) {
  const struct {
    int qt;
    int vk;
  } keys[] = {{Qt::Key_A, 0x41},      {Qt::Key_7, 0x37},    {Qt::Key_F12, 0x7B}, {Qt::Key_Delete, 0x2E},
              {Qt::Key_Return, 0x0D}, {Qt::Key_Down, 0x28}, {Qt::Key_Eacute, 0}};
  // Key_Eacute shows the fallback: a key without a mapping gives 0.
  for (const auto& k : keys) EXPECT_EQ(VirtualKeyOf(k.qt), k.vk) << k.qt;
  EXPECT_EQ(ShiftStateOf(Qt::AltModifier), 2);
  EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier), 7);
}

}  // namespace
}  // namespace qv
