#pragma once
// The calculator field editor of amount columns. TCalculatorPopup is a small borderless
// calculator that drops down below its edit; TCalculatorEdit shows the amount through a
// FormatFloat pattern (dollars with negative amounts in parentheses by default), takes only
// what an amount may hold, and opens the calculator with the amount entered and the operator
// pending when an operator key is typed, so that an amount, "*", a number and Enter compute
// in place. TqvCalculator is the field editor on it. Stored values are plain "." numbers.

#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "controls/edit_with_btn.h"

namespace qv {

// A text the calculator or its edit shows as a number: the lenient reading (a leading "(" or
// "-" or a trailing ")" makes it negative, other characters are skipped) with `separator` as
// decimal point; 0 for an empty or unreadable text.
double CalcTextToFloat(const std::string& text, char separator);

// The operation codes of the calculator's buttons.
enum TCalcCode : int {
  kCalcDigit0 = 1,  // digits d: code d + 1
  kCalcCancel = 11,
  kCalcClear = 12,
  kCalcDecimal = 13,
  kCalcDivide = 14,
  kCalcEnter = 15,
  kCalcErase = 16,
  kCalcMemClear = 17,
  kCalcMemMinus = 18,
  kCalcMemPlus = 19,
  kCalcMemRecall = 20,
  kCalcMinus = 21,
  kCalcPercent = 22,
  kCalcPlus = 23,
  kCalcPlusMinus = 24,
  kCalcSqrt = 25,
  kCalcTimes = 26,
  kCalcReciprocal = 27,
  kCalcClearEntry = 28,
};

class TCalculatorPopup : public QWidget {
public:
  static constexpr int kWidth = 148;
  static constexpr int kHeight = 194;

  // A popup window of `owner` (destroyed with it).
  explicit TCalculatorPopup(QWidget* owner);

  double Value() const { return value_; }
  double InitialValue() const { return initial_value_; }
  // The display text.
  std::string ValueStr() const;
  double Memory() const { return memory_; }
  int PendingOp() const { return pending_op_; }
  int LastKey() const { return last_key_; }
  bool MemoryUsed() const { return memory_used_; }
  QLabel* Display() const { return display_; }
  QLabel* MemoryLabel() const { return memory_label_; }
  QLabel* OperationLabel() const { return operation_label_; }
  // The button of a code (1 to 28).
  QToolButton* Button(int code) const;

  // Display "0", the next value taken as the initial one, the next digit a new number.
  void Reset();
  // The value becomes `value`; the first value after a reset is also the initial value and
  // shows. Tells OnValueChange.
  void SetValue(double value);
  // Reset, then SetValue.
  void SetInitialValue(double value);
  void SetMemory(double value);
  // What the button of `code` does (the handler of all buttons and keys).
  void ButtonClick(int code);
  // The code a typed key stands for; 0 for keys the calculator does not know.
  static int KeyCode(int key, const QString& text);

  std::function<void(double value)> OnValueChange;
  // After the calculator closed (the edit takes the focus back).
  std::function<void()> OnClosed;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void Evaluate(int op);
  void ShowNumber(double value);
  // Losing the calculator: Enter is pressed unless it was cancelled.
  void Deactivated();

  double value_ = 0;
  double initial_value_ = 0;
  double memory_ = 0;
  bool value_taken_ = false;
  bool new_entry_ = true;
  bool memory_used_ = false;
  int pending_op_ = 0;
  int last_key_ = 0;
  bool deactivating_ = false;
  // A message about an arithmetic error is showing: the calculator stays as it is.
  bool showing_message_ = false;
  QLabel* display_;
  QLabel* memory_label_;
  QLabel* operation_label_;
  std::array<QToolButton*, 29> buttons_{};
};

class TCalculatorEdit : public TEditWithBtn {
public:
  static constexpr const char* kDefaultFormat = "$###,###,###,##0.00;($###,###,###,##0.00)";

  TCalculatorEdit(TQvBaseControl* owner, TQvConfiguration* configuration);
  ~TCalculatorEdit() override;

  const std::string& Format() const { return format_; }
  // A different format is stored and the current text re-formatted.
  void SetFormat(const std::string& format);
  std::string ValueStr() const { return text().toStdString(); }
  // A different text is shown and marks the edit modified.
  void SetValueStr(const std::string& text);
  bool Validate() const { return validate_; }
  // Data mode (right-aligned, typing filtered) or query mode (anything but line ends).
  void SetValidate(bool validate);
  TCalculatorPopup* Popup() const { return popup_; }
  const std::string& EnterText() const { return enter_text_; }

  // The amount of the text, read with the user's decimal separator.
  double Amount() const;
  // `value` through the format (the text as it is when the format fails).
  std::string FormatAmount(double value) const;
  // The calculator follows: the amount formatted into the text.
  void ValueChanged(double value);
  // Opens the calculator at `screen_point` (moved to stay on the screen) on the amount.
  void DropDown(const QPoint& screen_point) override;
  // Whether data mode takes `ch` typed into `text` with the selection at `start` (from 0) of
  // `length` characters.
  static bool AcceptsChar(const std::string& text, int start, int length, char ch);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  // The text through the format again; marks the edit modified when that changes it.
  void Reformat();

  std::string format_ = kDefaultFormat;
  bool validate_ = true;
  std::string enter_text_;
  TCalculatorPopup* popup_;
};

class TqvCalculator : public TQvEditWithBtn {
public:
  TqvCalculator(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  TCalculatorEdit* CalculatorEdit() const;
  std::string FormatDisplayValue(const std::string& text) override;
  void SetFormat(const std::string& format) override;
  void SetValidate(bool validate) override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  void DrawCellText(QPainter& canvas, const TRect& rect, int dx, int dy, const std::string& text,
                    int alignment_flags) override;

protected:
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  TOurEdit* MakeEdit() override;

private:
  // Whether values show as amounts: data mode outside the grid's query state.
  bool ShowsAmounts() const;
};

}  // namespace qv
