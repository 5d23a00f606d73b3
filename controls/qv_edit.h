#pragma once
// TQvEdit: the plain text field editor, the editor of every column whose EditControl names no
// other kind, and the base of the text-like kinds. Its inner control is a TOurEdit, a line edit
// that takes any height and hands the grid's keys (Tab, Enter, Escape, and Page Up, Page Down,
// Up and Down) on to the grid instead of handling them itself.
//
// Unit contract: the editor base's query state (controls/query_mode.cpp) makes a plain editor
// for the criterion text; see controls/base_control.h.

#include <QLineEdit>

class QKeyEvent;

#include "controls/base_control.h"

namespace qv {

// The key handling of a field editor's text edit `sender`: the kind decides first
// (InternalOnKeyDown), the navigation keys go to the grid, typed characters pass the kind's
// key-press step. True when the key was handled here and the edit must not see it; false when
// the edit handles it (always without an owner). `pending_key` is the edit's PendingKey.
bool RouteEditKey(TQvBaseControl* owner, QObject* sender, QKeyEvent* event, int& pending_key);
// Whether a key press is a Tab (without Control or Alt) that the grid of `owner` takes in
// tabular display instead of the form's focus chain.
bool TabBelongsToGrid(TQvBaseControl* owner, QEvent* event);

class TOurEdit : public QLineEdit {
public:
  explicit TOurEdit(TQvBaseControl* owner);
  // 0 normal, 1 upper case, 2 lower case: typed and pasted text is converted.
  void SetCharCase(int char_case);
  int CharCase() const { return char_case_; }
  // The navigation key seen last, handed on to the grid instead of the edit.
  int PendingKey = 0;

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  TQvBaseControl* owner_;
  int char_case_ = 0;
};

class TQvEdit : public TQvBaseControl {
public:
  TQvEdit(TColumnComponent* column, TQvConfiguration* configuration) : TQvBaseControl(column, configuration) {}

  bool CreateControl() override;
  bool IsPlainTextEditor() const override { return true; }
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  void SetCharCase(int char_case) override;

protected:
  bool GetInnerModified() override;
  void SetInnerModified(bool modified) override;
  std::string GetValueText() override;
  void SetInnerReadOnly(bool read_only) override;
  // The inner edit of a new inner control; the kinds with an edit of their own override it.
  virtual TOurEdit* MakeEdit() { return new TOurEdit(this); }
};

}  // namespace qv
