#pragma once
// The deferred entry of a field editor, as the focus-change manager of its host form carries it
// out once the message that moved the focus has been handled. The field editors implement it
// beside the grid's editor contract.

class QWidget;

namespace qv {

class IDeferredEntry {
public:
  virtual ~IDeferredEntry() = default;
  // Whether the focus is inside one of the editor's controls that can take it.
  virtual bool HasFocusInside() const = 0;
  // Gives the focus to the first of the editor's controls that can take it; nothing when none can.
  virtual void FocusFirst() = 0;
  // The focus came to the editor from `control`: the editor's entry runs.
  virtual void EnteredFrom(QWidget* control) = 0;
};

}  // namespace qv
