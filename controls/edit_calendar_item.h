#pragma once
// One event or holiday of the calendar and schedule editor. The owner creates items from its
// records and files them into a TEditCalendar; a filed item sits at the head of its day cell's
// list (linked through Next) and knows its calendar. An item that ends two days or more after
// it starts carries continuation items, one per further day, linked through ChainNext; they are
// drawn with the master's caption.
//
// Freeing an item first removes it from its cell. Freeing a master frees its continuations;
// freeing a continuation frees the master's other continuations and leaves the master without
// any (the master keeps its dates). The calendar frees the items filed in it when its range
// changes, when it clears them and when it is destroyed; the owner may free them earlier.

#include <cstdint>
#include <string>

#include "platform/rtl/date_time.h"

namespace qv {

class TEditCalendar;

// The colour an item's marks and lines are drawn in, for a colour number (red in the low byte).
std::int32_t ItemFontColor(std::int32_t color);

class TEditCalendarItem {
public:
  TEditCalendarItem();
  // A new, unfiled item with Source's caption, hint, colours, record, holiday flag, start
  // date and, when it has one, end date.
  static TEditCalendarItem* CreateCopy(const TEditCalendarItem& source);
  ~TEditCalendarItem();
  TEditCalendarItem(const TEditCalendarItem&) = delete;
  TEditCalendarItem& operator=(const TEditCalendarItem&) = delete;

  // The fields, in the order the editor keeps them.
  TEditCalendarItem* Next = nullptr;
  TEditCalendarItem* ChainNext = nullptr;
  TEditCalendarItem* Master = nullptr;
  std::int32_t CellIndex = -1;
  TEditCalendar* Calendar = nullptr;
  bool HasEndDate = false;
  std::int32_t Record = -1;
  bool Holiday = false;
  bool UpdateLock = false;
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  std::string Caption;
  std::string Hint;
  std::int32_t Color = 0;
  std::int32_t FontColor = 0;

  // Each stores the value and files the item again (see Refile). The date setters first
  // rebuild the continuations; SetEndDate also sets HasEndDate.
  void SetStartDate(TDateTime value);
  void SetEndDate(TDateTime value);
  // The caption of an event (the holiday flag is cleared).
  void SetCaption(const std::string& caption);
  // The caption of a holiday (the holiday flag is set).
  void MarkHoliday(const std::string& caption);
  void SetHoliday(bool holiday);
  void SetHint(const std::string& hint);
  void SetColor(std::int32_t color);
  void SetFontColor(std::int32_t color);
  // Sets UpdateLock and answers its previous value.
  bool SetUpdateLock(bool lock);

  bool IsHoliday() const { return Holiday; }
  // The caption of a holiday item, else empty.
  std::string HolidayCaption() const { return Holiday ? Caption : std::string(); }
  // The weekday of the start date, 1 Sunday .. 7 Saturday.
  int DayOfWeek() const;

  bool IsContinuation() const { return Master != nullptr && Master != this; }
  // The caption drawn for the item: a continuation shows its master's.
  const std::string& ShownCaption() const { return IsContinuation() ? Master->Caption : Caption; }
  // The record whose state the item's look follows: its own, or its master's for a continuation.
  std::int32_t ShownRecord() const { return IsContinuation() ? Master->Record : Record; }
  // The colours drawn for the item: a continuation is drawn in its master's.
  std::int32_t ShownColor() const { return IsContinuation() ? Master->Color : Color; }
  std::int32_t ShownFontColor() const { return IsContinuation() ? Master->FontColor : FontColor; }
  // Whether the start has a time of day and the item an end date (it covers a span of hours).
  bool IsTimed() const;

  // Files the item again in its calendar unless it has none or is locked.
  void Refile();

private:
  // Frees the continuations along ChainNext, except `keep` (being freed by its caller), and
  // leaves the item without any.
  void FreeContinuations(const TEditCalendarItem* keep);
  // Frees the old continuations and makes new ones for the current dates.
  void RebuildContinuations();
};

}  // namespace qv
