#pragma once
// The day schedule of the calendar editor: a time column and one column per day selected in the
// month grid, one row per time slot from the begin hour to the end hour included. The items of
// each day are drawn side by side as bars over the slots they cover; the user picks, clicks,
// double-clicks and drags them, and its menu offers "New Event...", "Edit Event..." and
// "Delete Event" or "Undelete Event", all answered by the editor's item events.

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>

#include "controls/calendar_grid_base.h"
#include "platform/rtl/date_time.h"

class QAction;
class QMenu;

namespace qv {

class TEditCalendar;
class TEditCalendarItem;

class TEditSchedulePart : public TCalendarGridBase {
public:
  explicit TEditSchedulePart(TEditCalendar* calendar, QWidget* parent = nullptr);
  ~TEditSchedulePart() override;

  // The month grid's selected days: the date and the item list of the n-th, and their number.
  std::function<TDateTime(int)> DateAt;
  std::function<TEditCalendarItem*(int)> ItemsAt;
  std::function<int()> DayCount;

  int BeginHour() const { return begin_hour_; }
  int EndHour() const { return end_hour_; }
  int DivisionsPerHour() const { return divisions_; }
  // Stores the hours (an end of 0 meaning 24) and the slots per hour (at least 1) and rebuilds.
  void SetHours(int begin, int end, int divisions);
  // Forgets the current item and sets the rows, columns and their sizes again.
  void Rebuild();
  // Repaints one day column (by its index among the selected days).
  void InvalidateColumn(int day);

  TEditCalendarItem* CurrentItem() const { return current_item_; }
  int CurrentColumn() const { return current_column_; }
  TEditCalendarItem* DragCopy() const { return drag_copy_; }
  TEditCalendar* Calendar = nullptr;

  // The popup menu and its three entries.
  QMenu* Menu() const { return menu_; }
  QAction* NewItem() const { return new_item_; }
  QAction* EditItem() const { return edit_item_; }
  QAction* DeleteItem() const { return delete_item_; }

  // Where an item lies in the day column of `day` (viewport coordinates, before cutting to the
  // visible slots): its horizontal span and the slots it covers.
  QRect ItemRect(int day, const TEditCalendarItem& item) const;
  // The item under a viewport point, holidays excluded, or none; `day` receives its day index.
  TEditCalendarItem* ItemAt(const QPoint& point, int& day) const;

  // The commands of the menu.
  void NewEventCommand();
  void EditEventCommand();
  void DeleteEventCommand();
  void UndeleteEventCommand();

  // Called when an item is freed, so that the schedule never keeps it.
  void ForgetItem(const TEditCalendarItem* item);

protected:
  void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool selected) override;
  void PaintOver(QPainter& painter) override;
  void SizeChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int SlotCount() const;
  int Days() const;
  // The slot row span of an item: first and last slot (0-based) and whether it is timed.
  void ItemSlots(const TEditCalendarItem& item, int& first, int& last, bool& timed) const;
  bool ItemSelected(int day, const TEditCalendarItem& item) const;
  void PaintItem(QPainter& painter, int day, const TEditCalendarItem& item, const QRect& area);
  void ForgetCurrent();
  void PrepareMenu();
  void EndDrag();

  int begin_hour_ = 9;
  int end_hour_ = 17;
  int divisions_ = 4;
  QMenu* menu_ = nullptr;
  QAction* new_item_ = nullptr;
  QAction* edit_item_ = nullptr;
  QAction* delete_item_ = nullptr;
  bool delete_undeletes_ = false;
  TEditCalendarItem* current_item_ = nullptr;
  int current_column_ = -1;
  QPoint pick_point_;
  // A press on an item that may still become a drag.
  bool drag_pending_ = false;
  TEditCalendarItem* drag_copy_ = nullptr;
  int time_text_width_ = 0;
};

}  // namespace qv
