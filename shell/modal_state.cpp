#include "shell/modal_state.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/rtl/exceptions.h"
#include "shell/window_message.h"

namespace qv {

namespace {

struct TModalStateData {
  IMainWindowList* list = nullptr;
  IModalMainWindow* modal_form = nullptr;
  QPointer<QWidget> saved_focus;
};

TModalStateData& State() {
  static TModalStateData state;
  return state;
}

std::vector<IModalMainWindow*> Windows() {
  IMainWindowList* list = State().list;
  return list ? list->MainWindows() : std::vector<IModalMainWindow*>{};
}

bool StillListed(IModalMainWindow* window) {
  const std::vector<IModalMainWindow*> now = Windows();
  return std::find(now.begin(), now.end(), window) != now.end();
}

bool Inside(const QWidget* widget, const QWidget* window) {
  return widget && window && (widget == window || window->isAncestorOf(widget));
}

// The focus part of leaving the modal state for `window` (its count has reached 0).
void RestoreFocus(IModalMainWindow* window, QWidget* widget) {
  TModalStateData& state = State();
  QWidget* saved = state.saved_focus.data();
  if (!saved || !Inside(saved, widget)) return;
  QWidget* focused = QApplication::focusWidget();
  if (Inside(focused, widget)) {
    state.saved_focus.clear();
    return;
  }
  // Another window of the process is active: its focus stays where it is.
  QWidget* active = QApplication::activeWindow();
  if (active && !Inside(active, widget)) return;
  if (saved != focused) {
    if (focused) focused->clearFocus();
    PostWindowMessage(window->Widget(), new TWindowMessageEvent(kMsgModalFocus, 0, 0, saved));
  }
  state.saved_focus.clear();
}

bool AnyModalState() {
  for (IModalMainWindow* window : Windows())
    if (window->ModalCount() > 0) return true;
  return false;
}

// The modal window itself stays enabled: a dialog owned by a main window that the modal state
// disabled would be disabled with it (a window may be enabled under a disabled owner).
void KeepModalWindowEnabled(QWidget* window) {
  if (window && window->isWindow() && !window->isEnabled() && !window->testAttribute(Qt::WA_ForceDisabled))
    window->setEnabled(true);
}

// Enables each modal window as it shows while a modal state lasts.
class TModalWindowKeeper : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && widget->isModal() && AnyModalState()) KeepModalWindowEnabled(widget);
    }
    return false;
  }
};

void InstallModalWindowKeeper() {
  static TModalWindowKeeper* keeper = nullptr;
  if (keeper || !QCoreApplication::instance()) return;
  keeper = new TModalWindowKeeper;
  keeper->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(keeper);
}

}  // namespace

IMainWindowList* MainWindowList() { return State().list; }

IMainWindowList* SetMainWindowList(IMainWindowList* list) {
  IMainWindowList* before = State().list;
  State().list = list;
  return before;
}

TQvConfiguration* GetActiveSession() {
  auto* source = dynamic_cast<IActiveSessionSource*>(QApplication::activeWindow());
  return source ? source->ActiveSession() : nullptr;
}

IModalMainWindow* MainWindowOfSession(const TQvConfiguration* session) {
  if (!session) return nullptr;
  for (IModalMainWindow* window : Windows())
    if (window->ActiveSession() == session) return window;
  return nullptr;
}

IModalMainWindow* ActiveSessionMainWindow() { return MainWindowOfSession(GetActiveSession()); }

void BeginModalState(IModalMainWindow* form) {
  TModalStateData& state = State();
  state.modal_form = form;
  // Only the outermost state's focus is given back; an inner one would only see the dialog's.
  if (!state.saved_focus) state.saved_focus = QApplication::focusWidget();
  for (IModalMainWindow* window : Windows()) {
    window->SetModalCount(window->ModalCount() + 1);
    if (window->ModalCount() != 1) continue;
    if (QWidget* widget = window->Widget()) widget->setEnabled(false);
    IgnoreFailure("a host that refuses the foreground leaves the box behind it, nothing worse",
                  [&] { window->HostAllowSetForeground(QCoreApplication::applicationPid()); });
    window->HostEnableModeless(false);
  }
  InstallModalWindowKeeper();
  KeepModalWindowEnabled(QApplication::activeModalWidget());
}

void EndModalState() {
  TModalStateData& state = State();
  std::exception_ptr failure;
  for (IModalMainWindow* window : Windows()) {
    if (window->ModalCount() > 0) window->SetModalCount(window->ModalCount() - 1);
    if (window->ModalCount() > 0) continue;
    if (window->ClosePending()) {
      state.modal_form = nullptr;
      try {
        window->DetachSession();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      // Detaching may have ended the window.
      if (!StillListed(window)) continue;
    }
    window->HostEnableModeless(true);
    QWidget* widget = window->Widget();
    if (!widget) continue;
    widget->setEnabled(true);
    RestoreFocus(window, widget);
  }
  state.modal_form = nullptr;
  bool any_modal = false;
  for (IModalMainWindow* window : Windows()) any_modal = any_modal || window->ModalCount() > 0;
  if (!any_modal) state.saved_focus.clear();
  if (failure) std::rethrow_exception(failure);
}

void EndModalStateOrReport() noexcept {
  try {
    EndModalState();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "EndModalState: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "EndModalState: Unknown error.\n");
  }
}

IModalMainWindow* ModalForm() { return State().modal_form; }

void PlaceOverModalForm(QWidget* dialog) {
  IModalMainWindow* form = State().modal_form;
  QWidget* widget = form ? form->Widget() : nullptr;
  if (!dialog || !widget || !widget->isVisible()) return;
  const QRect over = widget->window()->frameGeometry();
  QRect placed = dialog->frameGeometry();
  placed.moveCenter(over.center());
  dialog->move(placed.topLeft());
}

void UseAsteriskPasswordCharacter(QWidget* line_edit) {
  line_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

void FocusThroughModalState(QWidget* control) {
  if (!control) return;
  for (IModalMainWindow* window : Windows()) {
    if (window->ModalCount() > 0 && Inside(control, window->Widget())) {
      // A disabled window cannot hold the focus: the end of the modal state gives it.
      State().saved_focus = control;
      return;
    }
  }
  control->setFocus(Qt::OtherFocusReason);
}

bool HandleModalFocusMessage(QWidget* main_window, QEvent* event) {
  TWindowMessageEvent* message = TWindowMessageEvent::Of(event);
  if (!message || message->Msg() != kMsgModalFocus) return false;
  QWidget* control = message->Widget();
  if (control && Inside(control, main_window)) FocusThroughModalState(control);
  return true;
}

}  // namespace qv
