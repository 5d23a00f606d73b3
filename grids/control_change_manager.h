#pragma once
// The deferred-focus manager of a form that hosts field editors (a notebook window or a report
// dialog), as the field editors and the grids use it. Focus moves go through its queue and are
// carried out by its timer once the current message has been handled; it also records whether
// the field the user tried to leave refused. The forms implement it.

class QWidget;

namespace qv {

class TGridManager;

class IControlChangeManager {
public:
  virtual ~IControlChangeManager() = default;
  // Puts the control at the front of the queue and starts the timer (null is ignored).
  virtual void QueueFocus(QWidget* control) = 0;
  // Records the control the focus is going to while a field is left; only the first is kept.
  virtual void HoldFocusTarget(QWidget* control) = 0;
  // A field refused to be left: marks the refusal, remembers its grid (may be null) and puts
  // the control at the front of the queue, so that the focus comes back to it.
  virtual void QueueRefusedField(QWidget* control, TGridManager* grid) = 0;
  virtual void ClearQueue() = 0;
  // Processes the queue now: the first queued control inside a field editor is entered.
  virtual void ProcessQueue() = 0;
  // Whether the last field refused to be left, and its grid.
  virtual bool FieldRefused() const = 0;
  virtual TGridManager* RefusingGrid() const = 0;
  // Cleared by the field editor after a successful exit.
  virtual void ClearFieldRefused() = 0;
};

}  // namespace qv
