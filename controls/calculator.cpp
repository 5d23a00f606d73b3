/*
 * Does desk-calculator arithmetic in a popup window and mirrors its value into a formatted amount
 * edit, which a grid field editor wraps. Buttons and keys both end in ButtonClick, which works on
 * the display text and hands operators to Evaluate; SetValue then reports through OnValueChange,
 * and the edit formats the number into its text. Closing the popup runs through hideEvent and
 * Deactivated, which enters the pending calculation unless it was cancelled and gives the focus
 * back. The popup reads and writes numbers with ".", the edit reads the user's separator, and
 * TqvCalculator converts between the two.
 */
#include "controls/calculator.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "foundation/fixed_format.h"
#include "foundation/modal_message.h"
#include "foundation/standard_helpers.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "script/host/standard_unit.h"

namespace qv {

namespace {

constexpr int kButtonSide = 21;
// A button is 21 pixels wide on a 24-pixel grid, so neighbours are 3 pixels apart.
constexpr int kButtonPitch = 24;
constexpr int kButtonsLeft = 15;
constexpr int kButtonsTop = 47;

enum class TCalcColor { Black, Blue, Red };

// The buttons: code, caption, row and column (from 1), columns spanned, caption colour.
struct TCalcButton {
  int code;
  const char* caption;
  int row, column, span;
  TCalcColor color;
};

// TCalculatorPopup's constructor builds the buttons from this table and stores them by code, so a
// new code also needs a slot in buttons_ and a higher limit in Button.
constexpr TCalcButton kButtons[] = {
    {1, "0", 5, 2, 1, TCalcColor::Blue},
    {2, "1", 4, 2, 1, TCalcColor::Blue},
    {3, "2", 4, 3, 1, TCalcColor::Blue},
    {4, "3", 4, 4, 1, TCalcColor::Blue},
    {5, "4", 3, 2, 1, TCalcColor::Blue},
    {6, "5", 3, 3, 1, TCalcColor::Blue},
    {7, "6", 3, 4, 1, TCalcColor::Blue},
    {8, "7", 2, 2, 1, TCalcColor::Blue},
    {9, "8", 2, 3, 1, TCalcColor::Blue},
    {10, "9", 2, 4, 1, TCalcColor::Blue},
    {kCalcCancel, "X", 6, 1, 1, TCalcColor::Red},
    {kCalcClear, "C", 1, 5, 1, TCalcColor::Black},
    {kCalcDecimal, ".", 5, 4, 1, TCalcColor::Blue},
    {kCalcDivide, "/", 2, 5, 1, TCalcColor::Black},
    {kCalcEnter, "=   Enter", 6, 3, 3, TCalcColor::Black},
    {kCalcErase, "<-", 1, 3, 1, TCalcColor::Black},
    {kCalcMemClear, "MC", 5, 1, 1, TCalcColor::Black},
    {kCalcMemMinus, "M-", 3, 1, 1, TCalcColor::Black},
    {kCalcMemPlus, "M+", 2, 1, 1, TCalcColor::Black},
    {kCalcMemRecall, "MR", 4, 1, 1, TCalcColor::Black},
    {kCalcMinus, "-", 4, 5, 1, TCalcColor::Black},
    {kCalcPercent, "%", 6, 2, 1, TCalcColor::Blue},
    {kCalcPlus, "+", 5, 5, 1, TCalcColor::Black},
    {kCalcPlusMinus, "\u00B1", 5, 3, 1, TCalcColor::Blue},
    {kCalcSqrt, "sqrt", 1, 1, 1, TCalcColor::Black},
    {kCalcTimes, "*", 3, 5, 1, TCalcColor::Black},
    {kCalcReciprocal, "1/x", 1, 2, 1, TCalcColor::Black},
    {kCalcClearEntry, "CE", 1, 4, 1, TCalcColor::Black},
};

// "=" counts as an operator: it finishes the pending operation along the same path as "+" does.
bool IsOperator(int code) {
  return code == kCalcDivide || code == kCalcEnter || code == kCalcMinus || code == kCalcPlus || code == kCalcTimes;
}

const char* OperatorText(int code) {
  switch (code) {
    case kCalcDivide: return "/";
    case kCalcMinus: return "-";
    case kCalcPlus: return "+";
    case kCalcTimes: return "*";
    default: return "";
  }
}

// The errors of a button: division by zero, and every other arithmetic failure.
struct TZeroDivide {};
// These two types are thrown and caught within this unit. ButtonClick turns them into messages,
// while other exceptions pass on to its callers.
struct TInvalidOperation {};

// Turns an overflow to infinity or a NaN into an error before it can reach the value, the memory
// or the display.
double Checked(double value) {
  if (!std::isfinite(value)) throw TInvalidOperation{};
  return value;
}

// Zero is tested before dividing, so 0 / 0 is reported as a division by zero and not as an invalid
// operation.
double Divide(double a, double b) {
  if (b == 0) throw TZeroDivide{};
  return Checked(a / b);
}

}  // namespace

double CalcTextToFloat(const std::string& text, char separator) {
  bool empty = false;
  const double value = TextToFloat(text, std::string(1, separator), empty, false);
  return empty ? 0 : value;
}

// --- TCalculatorPopup ---------------------------------------------------------------------------

TCalculatorPopup::TCalculatorPopup(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint) {
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::StrongFocus);
  memory_label_ = new QLabel(this);
  memory_label_->setGeometry(kButtonsLeft, 2, kWidth - 2 * kButtonsLeft, 14);
  operation_label_ = new QLabel(this);
  QFont bold = operation_label_->font();
  bold.setBold(true);
  operation_label_->setFont(bold);
  operation_label_->setGeometry(2, 18, kButtonsLeft - 3, 22);
  display_ = new QLabel(this);
  display_->setGeometry(kButtonsLeft, 18, 4 * kButtonPitch + kButtonSide, 22);
  display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  display_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  display_->setAutoFillBackground(true);
  display_->setBackgroundRole(QPalette::Base);
  for (const TCalcButton& entry : kButtons) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(entry.caption));
    // Without focus on the buttons, a click leaves the keyboard with the popup, whose
    // keyPressEvent reads the keys.
    button->setFocusPolicy(Qt::NoFocus);
    // The wide Enter button, at row 6, column 3 and spanning 3, starts at x = 15 + 2 * 24 = 63 and
    // y = 47 + 5 * 24 = 167. It is 21 + 2 * 24 = 69 wide and so ends at 132, level with the right
    // edge of the display.
    button->setGeometry(kButtonsLeft + (entry.column - 1) * kButtonPitch, kButtonsTop + (entry.row - 1) * kButtonPitch,
                        kButtonSide + (entry.span - 1) * kButtonPitch, kButtonSide);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, entry.color == TCalcColor::Blue  ? QColor(Qt::blue)
                                           : entry.color == TCalcColor::Red ? QColor(Qt::red)
                                                                            : QColor(Qt::black));
    button->setPalette(palette);
    const int code = entry.code;
    // Exceptions are caught here because Qt does not support them passing from a slot through its
    // event loop.
    QObject::connect(button, &QToolButton::clicked, this, [this, code] {
      try {
        ButtonClick(code);
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    });
    buttons_[static_cast<std::size_t>(code)] = button;
  }
  Reset();
}

// Codes index the array directly, so slot 0 stays empty and a code outside 1 to 28 gives null.
QToolButton* TCalculatorPopup::Button(int code) const {
  return code >= 1 && code <= kCalcClearEntry ? buttons_[static_cast<std::size_t>(code)] : nullptr;
}

std::string TCalculatorPopup::ValueStr() const { return display_->text().toStdString(); }

void TCalculatorPopup::ShowNumber(double value) { display_->setText(QString::fromStdString(FloatToStrDot(value))); }

// Leaves value_, the memory, pending_op_ and last_key_ alone. TCalculatorEdit::keyPressEvent
// depends on this: it makes an operation pending and then calls DropDown, which resets again.
void TCalculatorPopup::Reset() {
  display_->setText("0");
  value_taken_ = false;
  new_entry_ = true;
}

// After the first value the display is left alone, so a caller that wants a later value shown
// calls ShowNumber itself, as Evaluate does.
void TCalculatorPopup::SetValue(double value) {
  if (!value_taken_) {
    initial_value_ = value;
    value_taken_ = true;
    ShowNumber(value);
  }
  value_ = value;
  if (OnValueChange) OnValueChange(value);
}

void TCalculatorPopup::SetInitialValue(double value) {
  Reset();
  SetValue(value);
}

// Zero stands for an unused memory: adding 5 and then subtracting 5 clears the label just as MC
// does.
void TCalculatorPopup::SetMemory(double value) {
  memory_used_ = value != 0;
  memory_ = value;
  memory_label_->setText(value != 0 ? QString::fromStdString("M " + FloatToStrDot(value)) : QString());
}

// Applies the operation waiting in pending_op_ to value_ and the displayed number, then makes `op`
// the waiting one. For 5 * 3 Enter, "*" finds nothing pending and takes 5 as the value; Enter
// finds "*" pending, computes 5 * 3 = 15 and becomes pending itself.
void TCalculatorPopup::Evaluate(int op) {
  operation_label_->setText(OperatorText(op));
  if (op == kCalcEnter && pending_op_ == kCalcEnter) return;
  const double x = CalcTextToFloat(ValueStr(), '.');
  // Set before the arithmetic, so that after a refused division the next digit still starts a new
  // number.
  new_entry_ = true;
  // A pending kCalcEnter also passes this test; the switch then takes its default and the
  // displayed number becomes the value unchanged.
  if (IsOperator(pending_op_)) {
    double result = x;
    switch (pending_op_) {
      case kCalcDivide: result = Divide(value_, x); break;
      case kCalcMinus: result = Checked(value_ - x); break;
      case kCalcPlus: result = Checked(value_ + x); break;
      case kCalcTimes: result = Checked(value_ * x); break;
      default: break;
    }
    SetValue(result);
    ShowNumber(value_);
  } else {
    SetValue(x);
  }
  pending_op_ = op;
}

// Reads the display once at the start; `x` and `display` keep that state while the cases write the
// new text. An arithmetic error is thrown before the new number is shown or stored, so the display
// stays as it was.
void TCalculatorPopup::ButtonClick(int code) {
  const double x = CalcTextToFloat(ValueStr(), '.');
  QString display = display_->text();
  try {
    if (code >= kCalcDigit0 && code < kCalcDigit0 + 10) {
      const QChar digit('0' + (code - kCalcDigit0));
      // A lone "0" is replaced, not extended: 0 then 7 gives "7", while 1 then 0 gives "10".
      if (!new_entry_ && display != "0") {
        display_->setText(display + digit);
      } else {
        display_->setText(digit);
        new_entry_ = false;
      }
    } else {
      switch (code) {
        case kCalcCancel:
          // Must be set before close(), because Deactivated runs inside it and skips Enter on
          // seeing this code. SetValue hands the initial value back to the edit.
          pending_op_ = kCalcCancel;
          SetValue(initial_value_);
          last_key_ = code;
          close();
          return;
        case kCalcClear:
          display_->setText("0");
          SetValue(0);
          pending_op_ = 0;
          operation_label_->clear();
          break;
        case kCalcDecimal:
          // A second point within one number is ignored; at the start of a new number the point
          // gives "0.".
          if (!new_entry_ && display.contains('.')) break;
          if (!new_entry_ && !display.isEmpty()) {
            display_->setText(display + '.');
          } else {
            display_->setText("0.");
            new_entry_ = false;
          }
          break;
        case kCalcErase:
          // A finished result cannot be shortened, just a number being typed. Erasing its last
          // digit leaves an empty text, which becomes "0" further down.
          if (!new_entry_) display_->setText(display.left(display.size() - 1));
          break;
        case kCalcMemClear: SetMemory(0); break;
        case kCalcMemMinus: SetMemory(Checked(memory_ - x)); break;
        case kCalcMemPlus: SetMemory(Checked(memory_ + x)); break;
        case kCalcMemRecall: ShowNumber(memory_); break;
        case kCalcPercent: ShowNumber(x / 100); break;
        case kCalcPlusMinus: ShowNumber(-x); break;
        case kCalcSqrt:
          if (x < 0) throw TInvalidOperation{};
          ShowNumber(std::sqrt(x));
          break;
        case kCalcReciprocal: ShowNumber(Divide(1, x)); break;
        case kCalcClearEntry: display_->setText("0"); break;
        default:
          if (!IsOperator(code)) break;
          // Covers the operator that TCalculatorEdit sends, too: last_key_ may still be the Enter
          // that closed the calculator earlier, and SetInitialValue has already put the amount
          // into value_, so setting the pending operation is enough.
          if (IsOperator(last_key_)) {
            // A second operator changes the pending one; "=" after an operator computes nothing.
            pending_op_ = code;
            operation_label_->setText(OperatorText(code));
          } else {
            Evaluate(code);
          }
          break;
      }
    }
  } catch (const TZeroDivide&) {
    // While the flag is up, Deactivated returns at once, so a popup hidden by the message does not
    // press Enter.
    showing_message_ = true;
    ModalShowMessage("Cannot divide by zero.");
    showing_message_ = false;
  } catch (const TInvalidOperation&) {
    showing_message_ = true;
    ModalShowMessage("That was an invalid operation.");
    showing_message_ = false;
  }
  if (display_->text().isEmpty()) display_->setText("0");
  // Has to come before close(): Deactivated presses Enter again from within it, and with last_key_
  // already an operator that second Enter computes nothing.
  last_key_ = code;
  if (code == kCalcEnter) close();
}

// Looks at the Qt key first, then at the typed character. Keys without a single character of text,
// such as the arrows, give 0. The letter X clears the entry, although the button captioned "X"
// cancels; cancelling by key is Escape.
int TCalculatorPopup::KeyCode(int key, const QString& text) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kCalcEnter;
    case Qt::Key_Escape: return kCalcCancel;
    case Qt::Key_Backspace: return kCalcErase;
    case Qt::Key_Delete: return kCalcClearEntry;
    default: break;
  }
  if (text.size() != 1) return 0;
  const char16_t c = text[0].unicode();
  if (c >= '0' && c <= '9') return kCalcDigit0 + (c - '0');
  switch (c) {
    case 'C':
    case 'c': return kCalcClear;
    case '.': return kCalcDecimal;
    case '/': return kCalcDivide;
    case '=': return kCalcEnter;
    case 'M':
    case 'm': return kCalcMemRecall;
    case '-': return kCalcMinus;
    case '%': return kCalcPercent;
    case '+': return kCalcPlus;
    case '*': return kCalcTimes;
    case 'X':
    case 'x':
    case 127: return kCalcClearEntry;
    default: return 0;
  }
}

void TCalculatorPopup::keyPressEvent(QKeyEvent* event) {
  // Every key is the calculator's; the ones it does not know do nothing.
  event->accept();
  const int code = KeyCode(event->key(), event->text());
  if (code == 0) return;
  try {
    ButtonClick(code);
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
}

// Runs however the popup goes away: by Enter, by Escape or by a click outside it.
void TCalculatorPopup::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  try {
    Deactivated();
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
}

void TCalculatorPopup::Deactivated() {
  // The ButtonClick below calls close() itself, so deactivating_ keeps a nested hide from running
  // this again.
  if (deactivating_ || showing_message_) return;
  deactivating_ = true;
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{deactivating_};
  // Clicking away with 5 + 3 entered therefore still puts 8 into the edit.
  if (pending_op_ != kCalcCancel) ButtonClick(kCalcEnter);
  pending_op_ = 0;
  operation_label_->clear();
  if (OnClosed) OnClosed();
}

// --- TCalculatorEdit ----------------------------------------------------------------------------

TCalculatorEdit::TCalculatorEdit(TQvBaseControl* owner, TQvConfiguration* configuration)
    : TEditWithBtn(owner, configuration), popup_(new TCalculatorPopup(this)) {
  SetIcon("CALCULATOR");
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  popup_->OnValueChange = [this](double value) { ValueChanged(value); };
  popup_->OnClosed = [this] {
    if (isVisible()) setFocus(Qt::PopupFocusReason);
  };
}

TCalculatorEdit::~TCalculatorEdit() {
  // The calculator's window goes first.
  delete popup_;
}

double TCalculatorEdit::Amount() const {
  return CalcTextToFloat(text().toStdString(), FormatSettings().DecimalSeparator);
}

// When the format fails, the current text comes back, so ValueChanged finds nothing different and
// leaves the edit untouched.
std::string TCalculatorEdit::FormatAmount(double value) const {
  try {
    return FormatFloat(value, format_);
  } catch (const std::exception&) {
    return text().toStdString();
  }
}

// An empty text stays empty and does not become a zero amount. With the default format, a typed
// 1234.5 becomes "$1,234.50".
void TCalculatorEdit::Reformat() {
  if (text().isEmpty()) return;
  const std::string formatted = FormatAmount(Amount());
  if (formatted == text().toStdString()) return;
  setText(QString::fromStdString(formatted));
  // Comes after setText, which clears the modified mark of a QLineEdit.
  setModified(true);
}

void TCalculatorEdit::SetFormat(const std::string& format) {
  if (format == format_) return;
  format_ = format;
  // The amount is read back from the shown text, so digits the former format rounded away do not
  // return. Query text is left as typed.
  if (validate_) Reformat();
}

void TCalculatorEdit::SetValueStr(const std::string& value) {
  // An equal text returns early, which keeps the cursor position and the modified mark.
  if (value == text().toStdString()) return;
  setText(QString::fromStdString(value));
  setModified(true);
}

void TCalculatorEdit::SetValidate(bool validate) {
  validate_ = validate;
  setAlignment((validate ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void TCalculatorEdit::ValueChanged(double value) { SetValueStr(FormatAmount(value)); }

void TCalculatorEdit::DropDown(const QPoint& screen_point) {
  try {
    int screen_width = 0, screen_height = 0;
    GetScreenSize(screen_width, screen_height);
    QPoint at = screen_point;
    // `screen_point` is the edit's lower left corner, so moving up by both heights sets the popup
    // on top of the edit. With a 20-pixel edit, y = 1020 and a screen height of 1080, 1020 + 194
    // is too low, and the popup goes to 1020 - 194 - 20 = 806, ending at 1000 where the edit
    // begins.
    if (screen_height > 0 && at.y() + popup_->height() > screen_height) at.ry() -= popup_->height() + height();
    // Lines up the right edges of the popup and the edit. A screen size of 0 skips the adjustment.
    if (screen_width > 0 && at.x() + popup_->width() > screen_width) at.rx() += width() - popup_->width();
    popup_->SetInitialValue(Amount());
    popup_->move(at);
    popup_->show();
    popup_->setFocus(Qt::PopupFocusReason);
  } catch (const std::exception&) {
    // A calculator that cannot open leaves the amount as it is.
  }
}

// Judges the character by its place in the text, which keeps the order "(", "$", digits, ")".
// There is no case for "-": a negative amount is typed in parentheses, and keyPressEvent gives "-"
// to the calculator.
bool TCalculatorEdit::AcceptsChar(const std::string& text, int start, int length, char ch) {
  const int size = static_cast<int>(text.size());
  const auto at = [&text, size](int index) {
    return index >= 0 && index < size ? text[static_cast<std::size_t>(index)] : '\0';
  };
  const bool begins_with_sign = at(0) == '$' || at(0) == '(';
  switch (ch) {
    case '\b': return true;
    case '$':
      if (size == 0) return true;
      // After a leading "(" the dollar sign may follow, so "(5" with the cursor at 1 can become
      // "($5", but a "$" already there is not doubled.
      if (at(0) == '(' && start == 1) return !(length <= 1 && at(1) == '$');
      return start == 0 && (length >= 1 || !begins_with_sign);
    case '(':
      if (size == 0) return true;
      return start == 0 && (length >= 1 || at(0) != '(');
    case ')': return start + length == size && (length > 0 || at(size - 1) != ')');
    // A comma needs a digit directly before it and no decimal point anywhere before it: "1234"
    // takes one at 1, "1.5" takes none at 3.
    case ',':
      return start >= 1 && at(start - 1) >= '0' && at(start - 1) <= '9' &&
             text.substr(0, static_cast<std::size_t>(start)).find('.') == std::string::npos;
    case '.': return text.find('.') == std::string::npos;
    default: break;
  }
  if (ch >= '0' && ch <= '9') {
    // From index 2 on, the longest opening, "($", is already passed. The cases below are a cursor
    // at 0, a selected first character and a cursor at 1; they refuse a digit that would land
    // before a "$" or "(", as in "1$5" or "(1$5".
    if (size == 0 || start + length >= 2) return true;
    if (start == 0 && length == 0) return !begins_with_sign;
    if (start == 0) return size == 1 || at(1) != '$';
    if (start == 1 && length == 0) return !(size > 1 && at(1) == '$');
    return false;
  }
  // Letters and other ASCII characters are refused.
  return static_cast<unsigned char>(ch) >= 128;
}

// Filters printable characters typed without Ctrl or Alt, so shortcuts and editing keys go
// straight to the base class. A read-only edit or one in query mode is not filtered.
void TCalculatorEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool character = typed.size() == 1 && typed[0].unicode() >= 32 && typed[0].unicode() != 127 &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (character && validate_ && !isReadOnly()) {
    const char16_t code = typed[0].unicode();
    if (code == '%' || code == '*' || code == '+' || code == '-' || code == '/') {
      // An operator opens the calculator on the amount with the operation pending.
      event->accept();
      // For 12 * 3 Enter: the amount 12 becomes the calculator's value, the sent "*" becomes
      // pending, and DropDown shows 12 again without losing it. The 3 then starts a new number and
      // Enter writes "$36.00" here.
      popup_->SetInitialValue(Amount());
      QKeyEvent key(QEvent::KeyPress, event->key(), event->modifiers(), typed);
      QApplication::sendEvent(popup_, &key);
      DropDown(mapToGlobal(QPoint(0, height())));
      return;
    }
    if (code < 128) {
      const int start = hasSelectedText() ? selectionStart() : cursorPosition();
      const int length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
      if (!AcceptsChar(text().toStdString(), start, length, static_cast<char>(code))) {
        event->accept();
        return;
      }
    }
  }
  TEditWithBtn::keyPressEvent(event);
}

void TCalculatorEdit::focusInEvent(QFocusEvent* event) {
  TEditWithBtn::focusInEvent(event);
  // Coming back from the calculator keeps the enter_text_ of the first entry, so focusOutEvent
  // still notices what the calculator changed.
  if (event->reason() == Qt::PopupFocusReason) return;
  enter_text_ = text().toStdString();
  if (validate_) Reformat();
  selectAll();
}

void TCalculatorEdit::focusOutEvent(QFocusEvent* event) {
  if (event->reason() != Qt::PopupFocusReason && validate_) {
    // Compared before Reformat, so the mark follows the text as the user left it. Going to the
    // calculator skips this, since the entry is not finished yet.
    const bool changed = text().toStdString() != enter_text_;
    Reformat();
    if (changed) setModified(true);
  }
  TEditWithBtn::focusOutEvent(event);
}

// --- TqvCalculator ------------------------------------------------------------------------------

TqvCalculator::TqvCalculator(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvEditWithBtn(column, configuration) {
  formats_display_ = true;
  SetAlignment(kAlignRight);
}

TOurEdit* TqvCalculator::MakeEdit() { return new TCalculatorEdit(this, Configuration()); }

// Null before the control is made or when inner_ is of another kind, so callers test the result.
TCalculatorEdit* TqvCalculator::CalculatorEdit() const { return dynamic_cast<TCalculatorEdit*>(inner_.data()); }

bool TqvCalculator::CreateControl() {
  SetUpdating(true);
  // Ends the updating state even when creating the control throws.
  struct TRestore {
    TqvCalculator& editor;
    ~TRestore() { editor.SetUpdating(false); }
  } restore{*this};
  const bool made = TQvEditWithBtn::CreateControl();
  if (TCalculatorEdit* edit = CalculatorEdit()) {
    edit->setReadOnly(ReadOnly());
    // A column without a format of its own keeps the edit's dollar format.
    if (ColumnComponent() && !ColumnComponent()->GetFormat().empty()) edit->SetFormat(ColumnComponent()->GetFormat());
    edit->SetValidate(Validate());
  }
  return made;
}

bool TqvCalculator::ShowsAmounts() const {
  TGridManager* grid = GetGridManager();
  return Validate() && !(grid && grid->InQueryState());
}

// In data mode the shown amount is turned into the stored form, "($1,234.50)" into -1234.5, and an
// empty edit stays empty instead of giving 0. Query text is returned as typed.
std::string TqvCalculator::GetValueText() {
  TCalculatorEdit* edit = CalculatorEdit();
  if (!edit) return {};
  const std::string text = edit->text().toStdString();
  if (!Validate()) return text;
  bool empty = false;
  const double value = TextToFloat(text, std::string(1, FormatSettings().DecimalSeparator), empty, false);
  return empty ? std::string() : FloatToStrDot(value);
}

void TqvCalculator::SetValueText(const char* text) {
  TQvEditWithBtn::SetValueText(text);
  if (TCalculatorEdit* edit = CalculatorEdit()) {
    const std::string value = text ? text : "";
    edit->SetValueStr(Validate() && !value.empty() ? edit->FormatAmount(StrToFloatDot(value)) : value);
    // SetValueStr marks the edit modified when the text changes; a loaded value is not a user's
    // change, so the mark is taken back.
    edit->setModified(false);
  }
  SetModified(false);
}

// Painting a cell needs the edit's format, so the control is created here if there is none yet. A
// text that fails to convert is shown as it is.
std::string TqvCalculator::FormatDisplayValue(const std::string& text) {
  if (!ShowsAmounts()) return text;
  if (!inner_) CreateControl();
  TCalculatorEdit* edit = CalculatorEdit();
  if (!edit) return text;
  try {
    return FormatFloat(StrToFloatDot(text), edit->Format());
  } catch (const std::exception&) {
    return text;
  }
}

void TqvCalculator::SetFormat(const std::string& format) {
  // The format is kept in the edit, so the edit has to exist before it can be set.
  if (!inner_) CreateControl();
  if (TCalculatorEdit* edit = CalculatorEdit()) edit->SetFormat(format);
}

void TqvCalculator::SetValidate(bool validate) {
  TQvEditWithBtn::SetValidate(validate);
  // Without an edit nothing is lost: CreateControl passes Validate() on when it makes one.
  if (TCalculatorEdit* edit = CalculatorEdit()) edit->SetValidate(validate);
}

void TqvCalculator::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  SendGridKey(sender, key, shift, false);
}

void TqvCalculator::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  TQvEditWithBtn::PlaceInCell(parent, cell_rect, text);
  // Moving the editor into a cell must not count as a change to its value.
  if (TCalculatorEdit* edit = CalculatorEdit()) edit->setModified(false);
}

void TqvCalculator::DrawCellText(QPainter& canvas, const TRect& rect, int dx, int dy, const std::string& text,
                                 int alignment_flags) {
  // Query criteria are drawn as typed, left-aligned.
  TQvEditWithBtn::DrawCellText(canvas, rect, dx, dy, text, ShowsAmounts() ? alignment_flags : 0);
}

}  // namespace qv
