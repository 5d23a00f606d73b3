#pragma once
// TControlChangeManager: the deferred focus of a form that hosts field editors (a notebook
// window or a report dialog). Editors, grids and section sets queue the control that is to get
// the focus; a 1 ms timer, running only while work is queued, carries the move out once the
// current message has been handled. It also records whether the field the user tried to leave
// refused (the editor queues itself back then), which callers read after ProcessQueue.
//
// The queued controls are looked up in their field editor (the nearest ancestor with the grid's
// editor contract, which carries the deferred entry); entries outside any editor are skipped.
// GUI thread only.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "grids/control_change_manager.h"

namespace qv {

class TGridManager;

class TControlChangeManager : public QTimer, public IControlChangeManager {
public:
  // A manager for `owner`, the form it serves; created with an empty queue and disabled.
  explicit TControlChangeManager(QWidget* owner);
  ~TControlChangeManager() override;
  TControlChangeManager(const TControlChangeManager&) = delete;
  TControlChangeManager& operator=(const TControlChangeManager&) = delete;

  // Puts `control` at the front of the queue and starts the timer; null is ignored.
  void QueueFocus(QWidget* control) override;
  // Records the control the focus is going to while a field validates; only the first one is
  // kept until the queue is cleared.
  void HoldFocusTarget(QWidget* control) override;
  // A field refused to give up the focus: marks the refusal, remembers its grid (may be null)
  // and queues the control first; the timer starts only when no focus target is held. Null is
  // ignored.
  void QueueRefusedField(QWidget* control, TGridManager* grid) override;
  // Empties the held target and the queue.
  void ClearQueue() override;
  // Processes the queue now; a nested call returns at once. Afterwards the timer runs exactly
  // when something is still queued.
  void ProcessQueue() override;
  void TimerTick() { ProcessQueue(); }

  bool FieldRefused() const override { return field_refused_; }
  TGridManager* RefusingGrid() const override { return refusing_grid_; }
  // Cleared by the field editor after a successful validation.
  void ClearFieldRefused() override { field_refused_ = false; }

  QWidget* HeldControl() const { return held_control_.data(); }
  // The queued controls, newest first (destroyed ones as null).
  std::vector<QWidget*> Queue() const;
  bool Idle() const { return idle_; }
  QWidget* Owner() const { return owner_.data(); }

private:
  QPointer<QWidget> owner_;
  QPointer<QWidget> held_control_;
  std::vector<QPointer<QWidget>> queue_;
  bool idle_ = true;
  bool field_refused_ = false;
  TGridManager* refusing_grid_ = nullptr;
};

// The application's active form among the forms with a focus-change manager: the one that
// last held the keyboard focus (null when none has, or it is gone).
QWidget* ActiveManagedForm();

}  // namespace qv
