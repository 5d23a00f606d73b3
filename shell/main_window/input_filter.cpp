/*
 * Lets each live main window look at application input before Qt hands it to the receiver.
 * Constructing a window's watcher installs the one application filter and adds the watcher to a
 * list shared by the process; the filter offers an event to the watchers in turn until one returns
 * true, which ends delivery. PreTranslateInput first restarts the idle timers, then routes the
 * event by type to the key, click or wheel handling along with the active form. The list and the
 * click-focus function are statics without a lock, so they belong to the GUI thread.
 */
#include "shell/main_window/input_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

#include "platform/messages/messages.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/inactivity_timers.h"
#include "shell/main_window/main_window_commands.h"
#include "shell/main_window/routed_form.h"

namespace qv {

namespace {

// Watchers stand in the order of their construction, which is also the order in which they are
// offered an event.
std::vector<TMainWindowInput*>& InputWindows() {
  static std::vector<TMainWindowInput*> windows;
  return windows;
}

// One focus mover serves all main windows; while it is empty, Click falls back to
// QWidget::setFocus.
TMainWindowInput::TClickFocus& ClickFocus() {
  static TMainWindowInput::TClickFocus focus;
  return focus;
}

class TInputFilter : public QObject {
protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A copy: a window's handling may end another window.
    const std::vector<TMainWindowInput*> windows = InputWindows();
    for (TMainWindowInput* window : windows) {
      // The live list is read again for each window because the copy may hold a pointer to a
      // watcher destroyed by an earlier window's handling. The search compares addresses and does
      // not touch the object.
      const auto& live = InputWindows();
      if (std::find(live.begin(), live.end(), window) == live.end()) continue;
      if (window->PreTranslateInput(watched, event)) return true;
    }
    return false;
  }
};

// Reads the Qt property by name, so line edits, text edits and the like need no cast. A widget
// without the property gives an invalid QVariant and counts as editable.
bool IsReadOnly(const QWidget* widget) {
  const QVariant read_only = widget->property("readOnly");
  return read_only.isValid() && read_only.toBool();
}

}  // namespace

bool IsActivityEvent(const QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyPress:
    // F4 alone counts as activity; with Alt held the same key carries AltModifier and does not.
    case QEvent::KeyRelease: return !(static_cast<const QKeyEvent&>(event).modifiers() & Qt::AltModifier);
    case QEvent::Close:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut: return true;
    default: return false;
  }
}

int VirtualKeyOf(int key) {
  // Qt's codes for these keys equal their ASCII characters, so Key_A is returned unchanged as
  // 0x41.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  // Both numberings are consecutive: F5 gives 0x70 + 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    // Qt reports Shift+Tab as Key_Backtab; both give one code, and Shift shows up in ShiftStateOf
    // instead.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
  }
}

int ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  // Ctrl+Shift gives 4 | 1 = 5.
  return ((modifiers & Qt::ShiftModifier) ? 1 : 0) | ((modifiers & Qt::AltModifier) ? 2 : 0) |
         ((modifiers & Qt::ControlModifier) ? 4 : 0);
}

void InstallMainWindowInputFilter() {
  static QPointer<QObject> installed;
  // Windowless runs (/regserver, the embedding's helper processes) have a core application
  // only: there are no windows whose input to watch.
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The QPointer becomes null when the application deletes its filter, so a later application
  // object would get a new one.
  if (installed || !application) return;
  auto* filter = new TInputFilter;
  filter->setParent(application);
  application->installEventFilter(filter);
  installed = filter;
}

TMainWindowInput::TMainWindowInput(IInputWindowHost& host, TMainWindowCommands& commands, TInactivityTimers* timers)
    : host_(host), commands_(commands), timers_(timers) {
  InstallMainWindowInputFilter();
  // Registered last, when the references the filter will use through this object are already set.
  InputWindows().push_back(this);
}

TMainWindowInput::~TMainWindowInput() {
  auto& windows = InputWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

TMainWindowInput::TClickFocus TMainWindowInput::SetClickFocus(TClickFocus focus) {
  // The old function is handed back so that a caller can put it in place again later.
  TClickFocus before = std::move(ClickFocus());
  ClickFocus() = std::move(focus);
  return before;
}

IRoutedForm* TMainWindowInput::ActiveFormInWindow() const {
  IRoutedForm* form = commands_.ActiveForm();
  if (!form) return nullptr;
  QWidget* widget = form->Widget();
  QWidget* active = QApplication::activeWindow();
  if (!widget || !active) return nullptr;
  // A form counts only while its own top-level window is the active one. With a dialog in front
  // this gives null, so Tab and the wheel get no notebook handling.
  return (widget == active || active->isAncestorOf(widget)) ? form : nullptr;
}

bool TMainWindowInput::PreTranslateInput(QObject* receiver, QEvent* event) {
  // sending_ is set while SendDeleteTo delivers its keys; whatever arrives during that time passes
  // untouched.
  if (sending_ || host_.Destroying() || !host_.Session() || !host_.HasScriptEnvironment()) return false;
  // Only events from the window system go further; events the program sends itself neither restart
  // the timers nor reach the handlers.
  if (!event->spontaneous()) return false;
  // Restarted before the routing, so an event that is voided below still counts as activity.
  if (timers_ && IsActivityEvent(*event)) timers_->RestartIdleTimers();
  IRoutedForm* form = ActiveFormInWindow();
  switch (event->type()) {
    case QEvent::KeyPress: {
      // A key travels up the parents when its receiver ignores it; it is looked at once.
      if (receiver != QApplication::focusWidget() && QApplication::focusWidget()) return false;
      return KeyDown(receiver, static_cast<QKeyEvent&>(*event), form);
    }
    case QEvent::KeyRelease:
      if (receiver != QApplication::focusWidget() && QApplication::focusWidget()) return false;
      return KeyUp(static_cast<QKeyEvent&>(*event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto& mouse = static_cast<QMouseEvent&>(*event);
      if (mouse.button() != Qt::LeftButton && mouse.button() != Qt::RightButton) return false;
      return Click(receiver, form);
    }
    case QEvent::Wheel:
      if (form && form->Kind() == TRoutedFormKind::Notebook)
        return form->HandleWheel(static_cast<QWheelEvent&>(*event));
      return false;
    default: return false;
  }
}

void TMainWindowInput::SendDeleteTo(QWidget* control) {
  if (!control) return;
  sending_ = true;
  // The guard clears the flag on leaving the function, also when a control's handler throws; a
  // flag left set would switch the whole watch off.
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{sending_};
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(control, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(control, &release);
}

bool TMainWindowInput::KeyDown(QObject* /*receiver*/, QKeyEvent& key, IRoutedForm* form) {
  bool voided = false;
  const Qt::KeyboardModifiers mods = key.modifiers();
  QWidget* control = QApplication::focusWidget();
  const bool in_notebook = form && form->Kind() == TRoutedFormKind::Notebook;
  if (in_notebook && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) && !(mods & Qt::AltModifier)) {
    // Backtab counts as Shift even if the modifier is not reported. The codes sent are 0 for Tab,
    // 1 with Shift, 2 with Ctrl and 3 with both.
    const bool shift = key.key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    DispatchControlMessage(*form, (shift ? 1 : 0) + (ctrl ? 2 : 0));
    voided = true;
  } else if (key.key() == Qt::Key_Delete) {
    // The Edit menu is brought up to date first, since the enabled state of Clear decides below
    // where the key goes.
    commands_.UpdateEditMenu(false);
    const bool clear = commands_.Items().Enabled(cmd::EditClear);
    // In a notebook the direct delivery needs Clear enabled and a focused control. Elsewhere it is
    // the reverse: Clear must be disabled and the control must lie in the host's window. In the
    // remaining cases the key takes its normal way.
    if (in_notebook) {
      // The key goes to the focused control itself, never to the Clear command's shortcut.
      if ((clear || !control) && control) {
        SendDeleteTo(control);
        voided = true;
      }
    } else if (!clear && control && control->window() == host_.Widget()->window()) {
      SendDeleteTo(control);
      voided = true;
    }
  }
  commands_.SetStatusHint("");
  return voided;
}

bool TMainWindowInput::KeyUp(QKeyEvent& key) {
  // The script may run an event loop of its own, for example in a dialog; a key released meanwhile
  // must not start the script a second time.
  if (in_key_up_) return false;
  in_key_up_ = true;
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{in_key_up_};
  const int scan = static_cast<int>(key.nativeScanCode() & 0xFF);
  // Lays the value out as the lParam of a Windows key-up message: repeat count 1, the scan code in
  // bits 16 to 23, bits 30 and 31 set. Scan code 0x1E gives 0xC01E0001.
  const int key_data = static_cast<int>(0xC0000001u | (static_cast<unsigned>(scan) << 16));
  return host_.RunKeyPressCode(VirtualKeyOf(key.key()), key_data, ShiftStateOf(key.modifiers()));
}

bool TMainWindowInput::Click(QObject* receiver, IRoutedForm* form) {
  auto* widget = qobject_cast<QWidget*>(receiver);
  if (!widget) return false;
  // Only the controls of this session's windows are looked at.
  QWidget* main = host_.Widget();
  const bool in_main = main && widget->window() == main->window();
  const bool in_form = form && form->Widget() && widget->window() == form->Widget()->window();
  if (!in_main && !in_form) return false;
  QWidget* target = widget;
  // Climbs from the clicked widget to the nearest one that takes focus by click, so a label inside
  // a control leads to that control. Reaching the top-level window without finding one leaves the
  // click alone.
  while (target && !(target->focusPolicy() & Qt::ClickFocus)) {
    if (target->isWindow()) return false;
    target = target->parentWidget();
  }
  if (!target || !target->isEnabled() || IsReadOnly(target)) return false;
  if (in_form && form->Kind() == TRoutedFormKind::Notebook) {
    const TMenuInputs in = form->MenuInputs(false);
    if (in.designing || form->Minimized()) return false;
  }
  // Focus on a child also counts, since a compound control may pass it to an inner editor.
  auto arrived = [target] {
    const QWidget* now = QApplication::focusWidget();
    return now && (now == target || target->isAncestorOf(now));
  };
  // The application has given the focus by the control's policy before the press gets here;
  // where that did not hold, the program's own way of moving it gets a turn.
  if (!arrived()) {
    if (ClickFocus())
      ClickFocus()(target);
    else
      target->setFocus(Qt::MouseFocusReason);
  }
  // The focus stayed elsewhere, so the click is voided and the control under the mouse does not
  // act while another still holds the focus.
  if (!arrived()) return true;
  QWidget* focused = QApplication::focusWidget();
  // The status tip goes before the tool tip; with both empty the previous hint stays.
  const QString hint = focused->statusTip().isEmpty() ? focused->toolTip() : focused->statusTip();
  if (!hint.isEmpty()) commands_.SetStatusHint(hint.toStdString());
  return false;
}

}  // namespace qv
