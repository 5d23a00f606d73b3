#pragma once
// The header panel of the calendar editor: the month grid below a row of navigation tools
// (previous year, previous month, the month and year boxes, next month, next year). The boxes
// list the months and years of the grid's range; choosing one, or a button, moves the grid's
// selected date there.

#include <QPixmap>
#include <QWidget>

#include "platform/rtl/date_time.h"

class QComboBox;
class QToolButton;

namespace qv {

class TEditCalendar;
class TEditCalendarPart;

class TCalendarPanel : public QWidget {
public:
  TCalendarPanel(TEditCalendar* calendar, QWidget* parent);

  TEditCalendarPart* MonthGrid() const { return month_grid_; }
  QToolButton* PreviousYearButton() const { return buttons_[0]; }
  QToolButton* PreviousMonthButton() const { return buttons_[1]; }
  QToolButton* NextMonthButton() const { return buttons_[2]; }
  QToolButton* NextYearButton() const { return buttons_[3]; }
  QComboBox* MonthBox() const { return month_box_; }
  QComboBox* YearBox() const { return year_box_; }
  // The first month and year the boxes list.
  int MonthBase() const { return month_base_; }
  int YearBase() const { return year_base_; }

  // Lays the tools and the grid out for the panel's size (once per size).
  void LayoutPanel();
  // Fills and selects the boxes and enables the buttons for the first selected day.
  void UpdateHeader();
  // Gives the buttons the tool images.
  void AssignImages();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // The date the header shows: the first selected day, else the grid's selected date.
  TDateTime CurrentDate() const;
  bool InRange(TDateTime date) const;
  // Moves the selected date by months (keeping the day where the month has it).
  void MoveBy(int months);
  void BoxChosen();
  void GoTo(TDateTime date);

  TEditCalendarPart* month_grid_ = nullptr;
  QWidget* tool_bars_[2] = {nullptr, nullptr};
  QToolButton* buttons_[4] = {nullptr, nullptr, nullptr, nullptr};
  QComboBox* month_box_ = nullptr;
  QComboBox* year_box_ = nullptr;
  int month_base_ = 1;
  int year_base_ = 0;
  int last_width_ = -1;
  int last_height_ = -1;
  bool updating_ = false;
};

// The four images of the "TOOLBAR" strip (previous year, previous month, next month, next year),
// drawn on white with white (0xFFFFFF) as the mask colour.
QPixmap CalendarToolbarImage(int index);

}  // namespace qv
