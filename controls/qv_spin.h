#pragma once
// TVdSpinEdit: a single-line integer edit with an up/down button pair at its right edge,
// limited to MinValue..MaxValue (both 0: no limit) by a Limit text such as "10", "-5" or
// "20|5". TQvSpin: the field editor of "spin" columns on it (the limit from the column's
// ValidationRule); in query mode a plain edit takes its place so that a criterion can be typed.

#include <QLineEdit>
#include <QToolButton>
#include <string>

#include "controls/qv_edit.h"

namespace qv {

class TVdSpinEdit : public QLineEdit {
public:
  explicit TVdSpinEdit(QWidget* parent = nullptr);

  std::int32_t MinValue = 0;
  std::int32_t MaxValue = 0;
  std::int32_t Increment = 1;
  bool EditorEnabled = true;
  bool AutoSelect = true;

  const std::string& Limit() const { return limit_; }
  // Sets the range from a limit text: n gives 0..n (n..0 for a negative n), "a|b" the range
  // between a and b, empty no limit. Blanks and "+" are dropped; any character but digits, "-"
  // and "|" raises "ERROR: The format for the numeric limit is not valid.", an empty side a
  // conversion error.
  void SetLimit(const std::string& text);
  // The text as an integer; a text that is not one reads as MinValue.
  std::int32_t Value() const;
  // Writes the limited value as the text and marks the edit modified.
  void SetValue(std::int32_t value);
  // The value within the range (no limit when both bounds are 0).
  std::int32_t CheckValue(std::int32_t value) const;
  // One Increment up or down; a read-only edit beeps instead.
  void UpClick();
  void DownClick();
  // "+", "-", digits, the decimal separator and control characters but Enter; with
  // EditorEnabled off nothing from Backspace and the blank upwards.
  bool IsValidChar(QChar ch) const;
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }
  // The beeps given so far (read-only spins, characters refused).
  int Beeps() const { return beeps_; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void Beep();

  std::string limit_;
  QToolButton* up_;
  QToolButton* down_;
  int beeps_ = 0;
};

class TQvSpin : public TQvEdit {
public:
  TQvSpin(TColumnComponent* column, TQvConfiguration* configuration);
  ~TQvSpin() override;

  bool CreateControl() override;
  void SetValidate(bool validate) override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  TVdSpinEdit* SpinEdit() const { return spin_edit_; }
  QLineEdit* QueryEdit() const { return query_edit_; }

protected:
  void SetValueText(const char* text) override;

private:
  TVdSpinEdit* spin_edit_ = nullptr;
  TOurEdit* query_edit_ = nullptr;
};

}  // namespace qv
