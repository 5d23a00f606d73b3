#include "controls/qv_edit.h"

#include <QKeyEvent>
#include <QValidator>

#include "grids/grid_manager.h"
#include "platform/messages/messages.h"

namespace qv {

namespace {

// Converts what is typed or pasted into the edit's character case.
class TCharCaseValidator : public QValidator {
public:
  TCharCaseValidator(QObject* parent, int char_case) : QValidator(parent), char_case_(char_case) {}
  State validate(QString& input, int&) const override {
    if (char_case_ == 1) input = input.toUpper();
    if (char_case_ == 2) input = input.toLower();
    return Acceptable;
  }

private:
  int char_case_;
};

// The keys the edit hands on to the grid.
bool IsGridKey(int key) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    default: return false;
  }
}

// The character a grid key carries, as the grid's key-press handling reads it.
char KeyCharacter(int key) {
  switch (key) {
    case Qt::Key_Tab: return '\t';
    case Qt::Key_Return:
    case Qt::Key_Enter: return '\r';
    case Qt::Key_Escape: return 27;
    default: return 0;
  }
}

}  // namespace

TOurEdit::TOurEdit(TQvBaseControl* owner) : QLineEdit(nullptr), owner_(owner) {
  setFrame(false);
  // The edit takes whatever height the editor gives it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setMinimumSize(0, 0);
}

void TOurEdit::SetCharCase(int char_case) {
  char_case_ = char_case;
  // An edit with a filter of its own (the digits of a radix edit) keeps it.
  if (validator() && !dynamic_cast<const TCharCaseValidator*>(validator())) return;
  setValidator(char_case == 0 ? nullptr : new TCharCaseValidator(this, char_case));
}

bool TabBelongsToGrid(TQvBaseControl* owner, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
  TGridManager* grid = owner ? owner->GetGridManager() : nullptr;
  return tab && grid && grid->GetDisplayMode() == dmTabular &&
         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool RouteEditKey(TQvBaseControl* owner, QObject* sender, QKeyEvent* event, int& pending_key) {
  int key = event->key();
  Qt::KeyboardModifiers shift = event->modifiers();
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    shift |= Qt::ShiftModifier;
  }
  pending_key = IsGridKey(key) ? key : 0;
  if (!owner) return false;
  // The editor's kind decides first; a key it hands to the grid is done with.
  owner->InternalOnKeyDown(sender, key, shift);
  if (key == 0) {
    pending_key = 0;
    event->accept();
    return true;
  }
  if (pending_key != 0) {
    // The remaining navigation keys go to the grid; their character is not the edit's (so
    // Enter never reaches the edit).
    int pending = pending_key;
    pending_key = 0;
    owner->SendKeyDownToParent(sender, pending, shift);
    char ch = KeyCharacter(key);
    if (pending != 0 && ch != 0) owner->SendKeyPressToParent(sender, ch);
    event->accept();
    return true;
  }
  const QString text = event->text();
  if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 256) {
    char ch = static_cast<char>(text[0].unicode());
    owner->InternalOnKeyPress(sender, ch);
    if (ch == 0) {
      event->accept();
      return true;
    }
  }
  return false;
}

bool TOurEdit::event(QEvent* event) {
  // In tabular display Tab belongs to the grid, not to the form's focus chain.
  if (TabBelongsToGrid(owner_, event)) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QLineEdit::event(event);
}

void TOurEdit::keyPressEvent(QKeyEvent* event) {
  if (RouteEditKey(owner_, this, event, PendingKey)) return;
  QLineEdit::keyPressEvent(event);
  if (owner_) event->accept();
}

void TOurEdit::keyReleaseEvent(QKeyEvent* event) {
  PendingKey = 0;
  QLineEdit::keyReleaseEvent(event);
}

void TOurEdit::focusOutEvent(QFocusEvent* event) {
  PendingKey = 0;
  QLineEdit::focusOutEvent(event);
}

// --- TQvEdit ------------------------------------------------------------------------------------

bool TQvEdit::CreateControl() {
  if (!inner_) {
    TOurEdit* edit = MakeEdit();
    inner_ = edit;
    edit->setReadOnly(ReadOnly());
    edit->SetCharCase(GetCharCase());
    QObject::connect(edit, &QLineEdit::textChanged, this, [this, edit] {
      try {
        InnerChanged(edit);
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    });
    edit->setAutoFillBackground(true);
  }
  return TQvBaseControl::CreateControl();
}

void TQvEdit::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
    SendKeyDownToParent(sender, key, shift);
}

void TQvEdit::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  TQvBaseControl::PlaceInCell(parent, cell_rect, text);
  if (inner_) inner_->setFont(font());
}

void TQvEdit::SetCharCase(int char_case) {
  TQvBaseControl::SetCharCase(char_case);
  if (auto* edit = dynamic_cast<TOurEdit*>(InnerEdit())) edit->SetCharCase(char_case);
}

bool TQvEdit::GetInnerModified() {
  auto* edit = InnerEdit();
  return edit && edit->isModified();
}

void TQvEdit::SetInnerModified(bool modified) {
  if (auto* edit = InnerEdit()) edit->setModified(modified);
}

std::string TQvEdit::GetValueText() {
  auto* edit = InnerEdit();
  return edit ? edit->text().toStdString() : std::string();
}

void TQvEdit::SetInnerReadOnly(bool read_only) {
  TQvBaseControl::SetInnerReadOnly(read_only);
  if (auto* edit = InnerEdit()) edit->setReadOnly(read_only);
}

}  // namespace qv
