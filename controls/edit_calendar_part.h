#pragma once
// The month grid of the calendar editor: a header row with the day names and one row per week
// from BeginDate (a Sunday) on, seven day cells each holding the items filed for that day.
// Cells are coloured for weekends, holidays and alternate months; every event item of a day
// gets a small bar showing the part of the editor's hours it covers. While the vertical scroll
// thumb is dragged, a date tip shows the week the thumb points at.

#include <QFrame>
#include <functional>
#include <string>
#include <vector>

#include "controls/calendar_grid_base.h"
#include "platform/rtl/date_time.h"

class QLabel;
class QMenu;
class QAction;

namespace qv {

class TEditCalendar;
class TEditCalendarItem;
class TEditSchedulePart;

// The date tip beside the month grid's scroll bar: "mm/dd/yyyy" in a thin frame.
class TEditCalendarPopup : public QFrame {
public:
  explicit TEditCalendarPopup(QWidget* parent);
  // Shows the date with the tip's right edge `right` pixels and its top at `y` (screen).
  void ShowDate(TDateTime date, int right, int y);
  std::string Text() const;

private:
  QLabel* label_;
};

class TEditCalendarPart : public TCalendarGridBase {
public:
  explicit TEditCalendarPart(TEditCalendar* calendar, QWidget* parent = nullptr);
  ~TEditCalendarPart() override;

  // True while the grid may repaint and notify; false while it is destroyed.
  bool Active = true;
  TEditCalendar* Calendar = nullptr;
  // Today when created.
  TDateTime SelectedDate = 0;
  // Copies of the schedule's hours, for drawing the bars.
  int BeginHour = 9;
  int EndHour = 17;
  std::function<void()> OnChange;
  std::function<void()> OnSelect;
  std::function<void()> OnHeaderUpdate;
  // Repaints the schedule column of a selected day (its index among the selected days).
  std::function<void(int)> ItemChanged;
  bool ReadOnly = false;
  bool Scrolling = false;
  bool UseCurrentDate = true;
  TEditSchedulePart* Schedule = nullptr;

  TDateTime BeginDate() const { return begin_date_; }
  TDateTime EndDate() const { return end_date_; }
  // The range from the Sunday of `start` to the Saturday of `end`; frees every filed item.
  void SetRange(TDateTime end, TDateTime start);
  int CellCount() const { return static_cast<int>(cells_.size()); }
  // The head of a cell's item list (none outside the cells).
  TEditCalendarItem* CellItems(int cell) const;
  // The day cell of a date, or -1 outside the cells.
  int CellOfDate(TDateTime date) const;

  // Files one item (not its chain): false for another calendar's item or a start outside the
  // cells (the item is then left unfiled).
  bool FileItem(TEditCalendarItem* item);
  // Takes a filed item out of its cell and repaints it.
  void UnfileItem(TEditCalendarItem* item);
  // Frees every filed item for which `which` answers true.
  void FreeItems(const std::function<bool(const TEditCalendarItem&)>& which);

  // The selected cells, counted row by row from the selection's top-left corner.
  int SelectedCount() const;
  TDateTime SelectedDateAt(int n) const;
  TEditCalendarItem* SelectedItemsAt(int n) const;
  TDateTime SelectionStartDate() const;
  TDateTime SelectionEndDate() const;
  int SelectionLeftColumn() const { return Selection().Left; }
  int SelectionRightColumn() const { return Selection().Right; }

  // With `select`, selects the cell of SelectedDate and makes the week of the first of its month
  // the top row; then repaints.
  virtual void ScrollToDate(bool select);

  // The grid's popup menu and its "New Schedule..." entry.
  QMenu* Menu() const { return menu_; }
  QAction* NewScheduleItem() const { return new_schedule_item_; }
  TEditCalendarPopup* DateTip() const { return date_tip_; }
  // The Sunday of the row the vertical scroll thumb points at.
  TDateTime DateAtThumb(int position) const;

  // Repaints the day cell and, when it is selected, its schedule column.
  void InvalidateDay(int cell);

protected:
  void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool selected) override;
  void SizeChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // The events of every click: OnChange, OnSelect, OnHeaderUpdate.
  void Clicked();
  void NewScheduleCommand();
  bool IsHolidayCell(int cell) const;
  // The position of a selected cell among the selected cells, or -1.
  int SelectedIndexOfCell(int cell) const;
  void DrawDayText(QPainter& painter, const QRect& rect, TDateTime day) const;
  void DrawBars(QPainter& painter, const QRect& rect, int top, int cell) const;
  void ThumbMoved(int position);

  TDateTime begin_date_ = 0;
  TDateTime end_date_ = 0;
  std::vector<TEditCalendarItem*> cells_;
  QMenu* menu_ = nullptr;
  QAction* new_schedule_item_ = nullptr;
  TEditCalendarPopup* date_tip_ = nullptr;  // a child window of the grid
};

}  // namespace qv
