#pragma once
// TQvCalendar: the field editor of date and time columns ("calendar" EditControl). Its inner
// control is the sectioned date and time edit (calendar_edit.h); it stores the date serial
// number written with "." (only the time fraction for a column whose Format is "T"), shows
// stored texts through the column's format code ("D" when the column has none), checks the
// date limits when the field is left and draws grid cells with the time part at a tab stop.
//
// EditValidate options: "D" followed by a time (the default time, "D9:30"), "R" (changing a
// date part resets the time to the default time), "S" (a blank in an empty field gives the
// default time instead of the current time).

#include <string>

#include "controls/edit_with_btn.h"

namespace qv {

class TCalendarEdit;

// The lowest and the highest value a calendar field accepts (1 January 100; 31 December 9999
// 23:59:59.999).
inline constexpr double kCalendarLowest = -657434.0;
inline constexpr double kCalendarHighest = 2958465.99999;

class TQvCalendar : public TQvEditWithBtn {
public:
  TQvCalendar(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  void SetFormat(const std::string& code) override;
  void SetValidate(bool validate) override;
  std::string FormatDisplayValue(const std::string& text) override;
  // The Variant as text; for a column that is not time-only a text that reads as a date gives
  // the display text of its day, without the time half.
  std::string VariantToText(const Variant& value) override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) override;
  // The default section, where other editors select all their text.
  void SelectAllText() override;

  // The inner edit (null before it is made).
  TCalendarEdit* CalendarEdit() const;
  // The value text last loaded from the data (Esc puts it back).
  const std::string& LoadedText() const { return loaded_text_; }

protected:
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  bool GetInnerModified() override;
  void SetInnerModified(bool modified) override;
  // Values below kCalendarLowest or above kCalendarHighest are clamped and refuse the exit
  // with "Invalid date value: Date too low" or "Invalid date value: Date too High".
  void ExitField(QWidget* sender) override;
  TOurEdit* MakeEdit() override;

private:
  // The column's EditValidate options on the inner edit.
  void ApplyEditValidate(TCalendarEdit& edit);

  std::string loaded_text_;
};

}  // namespace qv
