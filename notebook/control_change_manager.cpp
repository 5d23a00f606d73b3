/*
 * Carries out queued focus moves for one form and keeps track of which managed form is active. A
 * request goes to the front of the queue and normally starts the timer; the tick runs
 * ProcessQueue, which picks the newest living entry that lies in a field editor, empties the queue
 * and passes the entry to that editor. The list of managers and the active form are shared by the
 * whole process: the constructor and destructor maintain the list, and the focus tracking walks
 * it. A queued move has effect only while its form is the active managed form.
 */
#include "notebook/control_change_manager.h"

#include <QApplication>
#include <algorithm>

#include "grids/grid_editor.h"
#include "platform/messages/messages.h"

namespace qv {

namespace {

std::vector<TControlChangeManager*>& Managers() {
  static std::vector<TControlChangeManager*> managers;
  return managers;
}

QPointer<QWidget>& LastManagedForm() {
  static QPointer<QWidget> form;
  return form;
}

// Follows the application's focus: the managed form that receives it becomes the active one;
// focus going elsewhere (a message box, another program) leaves it as it was.
void TrackFocus(QWidget*, QWidget* now) {
  for (QWidget* w = now; w; w = w->parentWidget()) {
    for (TControlChangeManager* manager : Managers())
      if (manager->Owner() == w) {
        LastManagedForm() = w;
        return;
      }
  }
}

// Without an application object nothing is connected and the flag stays false, so a later manager
// tries again.
void WatchFocusOnce() {
  static bool watching = false;
  if (watching || !qApp) return;
  watching = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, &TrackFocus);
}

bool Inside(const QWidget* widget, const QWidget* container) {
  return widget && container && (widget == container || container->isAncestorOf(widget));
}

}  // namespace

QWidget* ActiveManagedForm() { return LastManagedForm().data(); }

TControlChangeManager::TControlChangeManager(QWidget* owner) : QTimer(owner), owner_(owner) {
  setInterval(1);
  connect(this, &QTimer::timeout, this, [this] {
    try {
      TimerTick();
    } catch (...) {
      ReportMessageException(nullptr, std::current_exception());
    }
  });
  Managers().push_back(this);
  WatchFocusOnce();
  // The form may hold the focus already, in which case no focus change would announce it.
  if (owner && Inside(QApplication::focusWidget(), owner)) LastManagedForm() = owner;
}

TControlChangeManager::~TControlChangeManager() {
  auto& managers = Managers();
  managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

void TControlChangeManager::QueueFocus(QWidget* control) {
  if (!control) return;
  queue_.insert(queue_.begin(), control);
  start();
}

void TControlChangeManager::HoldFocusTarget(QWidget* control) {
  if (held_control_) return;
  held_control_ = control;
  start();
}

void TControlChangeManager::QueueRefusedField(QWidget* control, TGridManager* grid) {
  if (!control) return;
  field_refused_ = true;
  refusing_grid_ = grid;
  queue_.insert(queue_.begin(), control);
  if (!held_control_) start();
}

void TControlChangeManager::ClearQueue() {
  held_control_ = nullptr;
  queue_.clear();
}

std::vector<QWidget*> TControlChangeManager::Queue() const {
  std::vector<QWidget*> controls;
  for (const QPointer<QWidget>& control : queue_) controls.push_back(control.data());
  return controls;
}

void TControlChangeManager::ProcessQueue() {
  if (!idle_) return;
  idle_ = false;
  // Runs on every way out of ProcessQueue, also by exception, so idle_ is set back and later ticks
  // are not turned away.
  struct TIdleAgain {
    TControlChangeManager& manager;
    ~TIdleAgain() {
      manager.idle_ = true;
      if (manager.queue_.empty())
        manager.stop();
      else
        manager.start();
    }
  } idle_again{*this};

  stop();
  QWidget* entry = nullptr;
  IGridEditor* editor = nullptr;
  for (const QPointer<QWidget>& queued : queue_) {
    if (!queued) continue;
    if (IGridEditor* found = FindParentQvControl(queued.data())) {
      entry = queued.data();
      editor = found;
      break;
    }
  }
  if (!editor) return;

  QWidget* active_window = QApplication::activeWindow();
  QWidget* form = owner_.data();
  QPointer<QWidget> from = entry;
  // Cleared before the focus moves, so that whatever the move itself queues survives for the next
  // tick. A request for an inactive form is dropped here.
  ClearQueue();
  if (!form || ActiveManagedForm() != form) return;

  QWidget* widget = editor->EditorWidget();
  // After a refusal the focus may return to the field even when another window is active.
  const bool focus_allowed =
      active_window == form || (active_window && active_window->isAncestorOf(form)) || field_refused_;
  if (widget && widget->isVisible() && !editor->HasFocusInside() && widget->isEnabled() && !editor->HasFocus() &&
      focus_allowed)
    editor->FocusFirst();
  editor->EnteredFrom(from.data());
}

}  // namespace qv
