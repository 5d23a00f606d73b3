/*
 * Gives "spin" columns an integer edit with two step buttons, and a plain edit in its place for
 * typing query criteria. CreateControl makes both edits together; the base's inner_ points to the
 * one in use, and SetValidate exchanges them in the same place. Buttons and arrow keys step the
 * number through SetValue, which holds it in the range that SetLimit read from the column's rule.
 * Typed text is left alone until the focus goes, when a number outside the range is pulled back
 * into it.
 */
#include "controls/qv_spin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Used for the button geometry and for the text margin in resizeEvent; the two must agree or text
// runs under the buttons.
constexpr int kButtonWidth = 15;

// The integer of a limit side; an empty or malformed side raises the conversion error.
std::int32_t LimitNumber(const std::string& text) {
  // SetLimit's filter looks at one character at a time, so a wrong order such as "5-3" or a second
  // bar is left for this conversion to refuse.
  std::int32_t value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

}  // namespace

// --- TVdSpinEdit --------------------------------------------------------------------------------

TVdSpinEdit::TVdSpinEdit(QWidget* parent) : QLineEdit(parent) {
  setText("0");
  setFrame(false);
  // With an ignored size hint and no minimum, the edit can shrink to a cell lower than a normal
  // line edit.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setMinimumSize(0, 0);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  for (QToolButton* button : {up_, down_}) {
    // Without NoFocus a press on a button could take the focus from the text and set off the range
    // check in focusOutEvent; auto-repeat keeps stepping while the button is held down.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->resize(kButtonWidth, 17 / 2);
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  QObject::connect(up_, &QToolButton::clicked, this, [this] { UpClick(); });
  QObject::connect(down_, &QToolButton::clicked, this, [this] { DownClick(); });
}

// The stored limit is the cleaned text: "+20 | 5" is kept as "20|5" and gives 5..20, the sides in
// either order. A single "-5" gives -5..0. "0" leaves both bounds 0, which CheckValue takes as no
// limit. The text in the edit is not touched here.
void TVdSpinEdit::SetLimit(const std::string& text) {
  if (text == limit_) return;
  std::string limit;
  for (const char ch : text) {
    if (ch == '-' || ch == '|' || (ch >= '0' && ch <= '9')) {
      limit += ch;
    } else if (ch != ' ' && ch != '+') {
      // Raised before limit_ is written, so a refused character leaves the former limit and range
      // in force.
      throw Exception("ERROR: The format for the numeric limit is not valid.");
    }
  }
  limit_ = limit;
  if (limit.empty()) {
    MinValue = MaxValue = 0;
    return;
  }
  const auto bar = limit.find('|');
  if (bar == std::string::npos) {
    const std::int32_t n = LimitNumber(limit);
    MinValue = std::min(0, n);
    MaxValue = std::max(0, n);
    return;
  }
  const std::int32_t a = LimitNumber(limit.substr(0, bar));
  const std::int32_t b = LimitNumber(limit.substr(bar + 1));
  MinValue = std::min(a, b);
  MaxValue = std::max(a, b);
}

std::int32_t TVdSpinEdit::Value() const {
  std::int32_t value = 0;
  if (!TryStrToInt(Trim(text().toStdString()), value)) return MinValue;
  return value;
}

// setText clears the modified flag, so the flag has to be set after it.
void TVdSpinEdit::SetValue(std::int32_t value) {
  setText(QString::number(CheckValue(value)));
  setModified(true);
}

// With the range 5..20, 25 becomes 20 and 2 becomes 5.
std::int32_t TVdSpinEdit::CheckValue(std::int32_t value) const {
  if (MinValue == 0 && MaxValue == 0) return value;
  return std::min(std::max(value, MinValue), MaxValue);
}

void TVdSpinEdit::Beep() {
  ++beeps_;
  QApplication::beep();
}

void TVdSpinEdit::UpClick() {
  if (isReadOnly()) {
    Beep();
    return;
  }
  // The step starts from the text as typed and is limited afterwards: with 0..10, a typed 100
  // stepped down gives 99 and is written as 10.
  SetValue(Value() + Increment);
}

void TVdSpinEdit::DownClick() {
  if (isReadOnly()) {
    Beep();
    return;
  }
  SetValue(Value() - Increment);
}

bool TVdSpinEdit::IsValidChar(QChar ch) const {
  const QString separator = QLocale().decimalPoint();
  bool valid = ch == '+' || ch == '-' || ch.isDigit() || (!separator.isEmpty() && ch == separator.front()) ||
               (ch.unicode() < 32 && ch != '\r');
  // 8 is Backspace. Control codes other than that one stay valid with EditorEnabled off.
  if (!EditorEnabled && (ch.unicode() == 8 || ch.unicode() >= 32)) valid = false;
  return valid;
}

// The arrows come first, so the value can still be stepped when EditorEnabled is off. Characters
// below 32 skip the check and go to QLineEdit.
void TVdSpinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) {
    UpClick();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Down) {
    DownClick();
    event->accept();
    return;
  }
  const QString typed = event->text();
  if (event->key() == Qt::Key_Backspace && !EditorEnabled) {
    Beep();
    event->accept();
    return;
  }
  if (typed.size() == 1 && typed[0].unicode() >= 32 && !IsValidChar(typed[0])) {
    Beep();
    event->accept();
    return;
  }
  // Paste and cut change the text without passing the character check, so they need a test of
  // their own; they are swallowed without a beep, while copy still reaches QLineEdit.
  if ((event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) && (!EditorEnabled || isReadOnly())) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TVdSpinEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A pressed left button means that a click brought the focus, and its caret position is to stay.
  if (AutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

void TVdSpinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  const std::int32_t value = Value();
  // Typing cannot be limited key by key: in 5..20 the "1" of "15" is below the range. Writing just
  // when the number differs keeps a mere visit from marking the edit modified.
  if (CheckValue(value) != value) SetValue(value);
}

void TVdSpinEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  const int h = height();
  up_->setGeometry(width() - kButtonWidth, 0, kButtonWidth, h / 2);
  // The lower button takes the odd pixel: a height of 17 is split into 8 and 9.
  down_->setGeometry(width() - kButtonWidth, h / 2, kButtonWidth, h - h / 2);
  setTextMargins(0, 0, kButtonWidth + 2, 0);
}

// --- TQvSpin --------------------------------------------------------------------------------------

TQvSpin::TQvSpin(TColumnComponent* column, TQvConfiguration* configuration) : TQvEdit(column, configuration) {
  filter_keys_ = true;
}

// The edit not in use has no Qt parent, because SetValidate detaches it, so nothing else would
// free it.
TQvSpin::~TQvSpin() {
  // The base frees the current inner control with the editor; the other one goes here.
  if (spin_edit_ && inner_ != spin_edit_) delete spin_edit_;
  if (query_edit_ && inner_ != query_edit_) delete query_edit_;
}

bool TQvSpin::CreateControl() {
  SetUpdating(true);
  // Ends the updating state on every way out, also when the limit text raises.
  struct TRestore {
    TQvSpin& editor;
    ~TRestore() { editor.SetUpdating(false); }
  } restore{*this};
  if (!spin_edit_) {
    spin_edit_ = new TVdSpinEdit(nullptr);
    query_edit_ = new TOurEdit(this);
    for (QLineEdit* edit : {static_cast<QLineEdit*>(spin_edit_), static_cast<QLineEdit*>(query_edit_)}) {
      edit->setAutoFillBackground(true);
      QObject::connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        // Qt does not support exceptions that pass through a signal, so they are reported here.
        try {
          InnerChanged(edit);
        } catch (...) {
          ReportMessageException(nullptr, std::current_exception());
        }
      });
    }
    if (ColumnComponent()) spin_edit_->SetLimit(ColumnComponent()->ValidationRule());
    inner_ = Validate() ? static_cast<QWidget*>(spin_edit_) : static_cast<QWidget*>(query_edit_);
  }
  return TQvEdit::CreateControl();
}

void TQvSpin::SetValueText(const char* text) {
  if (inner_ && inner_ == spin_edit_ && (!text || !*text)) {
    SetUpdating(true);
    // An empty value shows as 0 brought into the range, so 5 with the range 5..20.
    spin_edit_->SetValue(0);
    SetUpdating(false);
  } else {
    TQvEdit::SetValueText(text);
  }
  // SetValue marks the edit modified, but a loaded value is no user change; the flag is cleared
  // last.
  if (QLineEdit* edit = InnerEdit()) edit->setModified(false);
}

// Before CreateControl has made the pair there is nothing to exchange. The base runs first because
// Validate() decides which edit is wanted. The text is not carried over here.
void TQvSpin::SetValidate(bool validate) {
  TQvEdit::SetValidate(validate);
  if (!inner_ || !spin_edit_) return;
  QWidget* wanted = Validate() ? static_cast<QWidget*>(spin_edit_) : static_cast<QWidget*>(query_edit_);
  if (inner_ == wanted) return;
  QWidget* old = inner_;
  // Focus and visibility must be read before hide() and setParent(), which lose both.
  const bool had_focus = old->hasFocus();
  const bool visible = !old->isHidden();
  const QRect bounds = old->geometry();
  QWidget* parent = old->parentWidget();
  // Removed first, so that the hide and focus events of the outgoing edit do not reach this
  // editor's filter.
  old->removeEventFilter(this);
  old->hide();
  old->setParent(nullptr);
  wanted->setParent(parent);
  wanted->setGeometry(bounds);
  inner_ = wanted;
  TQvBaseControl::CreateControl();
  // setParent hides a widget, so the visibility is put back afterwards; the focus comes last, as a
  // hidden widget cannot take it at once.
  wanted->setVisible(visible);
  wanted->raise();
  if (had_focus) wanted->setFocus(Qt::OtherFocusReason);
}

void TQvSpin::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  // Up and Down spin the value.
  SendGridKey(sender, key, shift, true, false);
}

}  // namespace qv
