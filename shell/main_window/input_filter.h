#pragma once
// The main windows' watch over the input of the GUI thread: one application event filter
// through which every main window sees each input event before its receiver does. Input
// restarts the window's idle timers; in a notebook Tab moves between sections and Delete
// reaches the focused control rather than the Clear command; the system component's
// OnKeyPressCode script sees each released key and may swallow it; a click moves the focus to
// the control under the mouse before the click is delivered; the wheel goes to the notebook's
// active grid.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace qv {

class IRoutedForm;
class TInactivityTimers;
class TMainWindowCommands;
class TQvConfiguration;

// What the input watch needs of its main window.
class IInputWindowHost {
public:
  virtual ~IInputWindowHost() = default;
  virtual TQvConfiguration* Session() const = 0;
  virtual QWidget* Widget() = 0;
  virtual bool Destroying() const = 0;
  // Whether the session has a script environment (the watch is off without one).
  virtual bool HasScriptEnvironment() const = 0;
  // Runs the system component's OnKeyPressCode with (virtual key, key data, shift state) and
  // this window as context; true when its result converts to true. False without the script.
  virtual bool RunKeyPressCode(int virtual_key, int key_data, int shift_state) = 0;
};

// One main window's part of the watch; registers itself with the application filter while it
// lives.
class TMainWindowInput {
public:
  TMainWindowInput(IInputWindowHost& host, TMainWindowCommands& commands, TInactivityTimers* timers);
  ~TMainWindowInput();
  TMainWindowInput(const TMainWindowInput&) = delete;
  TMainWindowInput& operator=(const TMainWindowInput&) = delete;

  // Looks at one event before its receiver: true voids it.
  bool PreTranslateInput(QObject* receiver, QEvent* event);

  // Moves the focus for a click (replaceable by the notebook layer, which goes through the
  // data-bound editor and its focus-change queue); the default focuses the widget.
  using TClickFocus = std::function<void(QWidget* target)>;
  static TClickFocus SetClickFocus(TClickFocus focus);

private:
  IRoutedForm* ActiveFormInWindow() const;
  bool KeyDown(QObject* receiver, QKeyEvent& key, IRoutedForm* form);
  bool KeyUp(QKeyEvent& key);
  bool Click(QObject* receiver, IRoutedForm* form);
  void SendDeleteTo(QWidget* control);

  IInputWindowHost& host_;
  TMainWindowCommands& commands_;
  TInactivityTimers* timers_;
  bool in_key_up_ = false;
  bool sending_ = false;
};

// Events that count as the user's activity: keys, clicks, the wheel, closing, help and menu
// input; mouse movement alone does not, nor keys pressed with Alt (system keys).
bool IsActivityEvent(const QEvent& event);
// The platform virtual-key code of a Qt key (letters and digits as their upper-case characters,
// F1 = 0x70, arrows 0x25..0x28, ...); 0 for a key without one.
int VirtualKeyOf(int qt_key);
// The shift state of a key for OnKeyPressCode: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
int ShiftStateOf(Qt::KeyboardModifiers modifiers);

// Installs the application event filter (once, on the running application).
void InstallMainWindowInputFilter();

}  // namespace qv
