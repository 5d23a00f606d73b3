#pragma once
// The calendar and schedule editor: on the left a header panel with month and year navigation
// above the month grid, a splitter, and on the right the day schedule of the days selected in
// the month grid. The editor holds no data of its own: its owner creates the items, files them
// (AddItems, UpdateItem) and answers the item events; every command of the two menus ends in
// one of those events.

#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/rtl/date_time.h"

namespace qv {

class TCalendarPanel;
class TEditCalendarItem;
class TEditCalendarPart;
class TEditSchedulePart;
class TSplitter;

using TEditItemNotify = std::function<bool(TEditCalendarItem* item)>;
using TDeleteItemNotify = std::function<bool(TEditCalendarItem* item)>;
using TUndeleteItemNotify = std::function<bool(TEditCalendarItem* item)>;
// Gets the new items linked through Next; answering true hands them to the owner, false (or no
// handler) has them freed.
using TNewItemNotify =
    std::function<bool(TEditCalendarItem*& items, TDateTime from_date, TDateTime to_date, int from_day, int to_day)>;
using TClickItemNotify = std::function<void(TEditCalendarItem* item)>;
using TCanModifyNotify = std::function<bool()>;
using TIsDeletedNotify = std::function<bool(std::int32_t record)>;

class TEditCalendar : public QWidget {
public:
  explicit TEditCalendar(QWidget* parent = nullptr);
  // Frees every item still filed.
  ~TEditCalendar() override;

  TSplitter* Splitter() const { return splitter_; }
  TEditSchedulePart* Schedule() const { return schedule_; }
  TCalendarPanel* Panel() const { return panel_; }
  TEditCalendarPart* MonthGrid() const;

  TEditItemNotify OnEditItem;
  TEditItemNotify OnDragItem;
  TNewItemNotify OnNewItem;
  TDeleteItemNotify OnDeleteItem;
  TUndeleteItemNotify OnUndeleteItem;
  TClickItemNotify OnClickItem;
  TCanModifyNotify OnCanModify;
  TIsDeletedNotify OnIsDeleted;

  // Files the item and every item of its chain (ChainNext) into the month grid; true when at
  // least one was filed. An item of another calendar, or starting outside the grid's days, is
  // refused and left unfiled.
  bool UpdateItem(TEditCalendarItem* item);
  bool AddItems(TEditCalendarItem* item) { return UpdateItem(item); }
  // Free every holiday item, or every other item, and rebuild the schedule.
  void ClearHolidays();
  void ClearEvents();
  // The first item, in cell order, of the record; none for -1.
  TEditCalendarItem* FindItem(std::int32_t record) const;
  // Frees a list of items linked through Next.
  static void FreeCalendarItems(TEditCalendarItem* items);

  // The month grid's range; setting one frees every filed item.
  TDateTime BeginDate() const;
  TDateTime EndDate() const;
  void SetBeginDate(TDateTime value);
  void SetEndDate(TDateTime value);

  // The schedule's hours and slots per hour (an end hour of 0 means 24).
  int BeginHour() const;
  int EndHour() const;
  int DivisionsPerHour() const;
  void SetBeginHour(int value);
  void SetEndHour(int value);
  void SetDivisionsPerHour(int value);

  // Fired after every click in the month grid.
  void SetOnChange(std::function<void()> handler);

  // Kept for the owner; the editor itself does not consult them.
  bool ReadOnly = false;
  bool UseCurrentDate = true;

  // Whether an item's record is deleted for the owner (false without OnIsDeleted or record).
  bool IsRecordDeleted(std::int32_t record) const;
  // Whether the owner allows changes (false without OnCanModify).
  bool CanModify() const { return OnCanModify && OnCanModify(); }

  // Called by an item being freed: takes it out of its cell and out of the schedule.
  void ItemFreed(TEditCalendarItem* item);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void Layout();
  void PanelMoved();
  // Header update and schedule rebuild after the range or the selection changed.
  void Refresh();

  TSplitter* splitter_ = nullptr;
  TEditSchedulePart* schedule_ = nullptr;
  TCalendarPanel* panel_ = nullptr;
  int panel_width_ = 250;
  bool prepared_ = false;
  bool destroying_ = false;
};

}  // namespace qv
