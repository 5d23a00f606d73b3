/*
 * Keeps the data of a calendar item and the chain of extra items that stand for its further days.
 * The first item is the master and owns the continuations, linked through ChainNext and pointing
 * back through Master. Setters store the value, rebuild the chain when a date changed, and then
 * have the calendar file the chain again.
 */
#include "controls/edit_calendar_item.h"

#include "controls/calendar_grid_base.h"
#include "controls/edit_calendar.h"

namespace qv {

std::int32_t ItemFontColor(std::int32_t color) { return color; }

TEditCalendarItem::TEditCalendarItem() : FontColor(ItemFontColor(0)) {}

TEditCalendarItem* TEditCalendarItem::CreateCopy(const TEditCalendarItem& source) {
  auto* copy = new TEditCalendarItem;  // the caller owns the copy
  copy->Caption = source.Caption;
  copy->Hint = source.Hint;
  copy->Color = source.Color;
  copy->FontColor = source.FontColor;
  copy->Record = source.Record;
  copy->Holiday = source.Holiday;
  // The dates go through the setters, so the copy builds continuations of its own and shares none
  // with the source.
  copy->SetStartDate(source.StartDate);
  if (source.HasEndDate) copy->SetEndDate(source.EndDate);
  return copy;
}

TEditCalendarItem::~TEditCalendarItem() {
  if (Calendar) Calendar->ItemFreed(this);
  if (Master == this) {
    FreeContinuations(nullptr);
  } else if (Master) {
    TEditCalendarItem* master = Master;
    Master = nullptr;
    // Freeing one continuation dissolves the whole chain: its siblings are deleted and the master
    // stays as a single item. Passing this keeps the item already being destroyed from being
    // deleted twice.
    master->FreeContinuations(this);
  }
}

void TEditCalendarItem::FreeContinuations(const TEditCalendarItem* keep) {
  if (Master != this) return;
  TEditCalendarItem* item = ChainNext;
  ChainNext = nullptr;
  Master = nullptr;
  while (item) {
    TEditCalendarItem* next = item->ChainNext;
    item->ChainNext = nullptr;
    // Cleared before the delete, or the destructor would call back into the master for each
    // continuation.
    item->Master = nullptr;
    if (item != keep) delete item;  // owned by this chain
    item = next;
  }
}

void TEditCalendarItem::RebuildContinuations() {
  if (IsContinuation()) return;  // a continuation carries only its start date
  FreeContinuations(nullptr);
  if (!HasEndDate) return;
  const int days = RoundToEven(EndDate - StartDate);
  if (days < 2) return;
  Master = this;
  TEditCalendarItem* last = this;
  // A difference of 3 days links continuations at +3, +2 and +1, the latest first. A difference of
  // 1 builds none, because of the test above.
  for (int day = days; day >= 1; --day) {
    auto* continuation = new TEditCalendarItem;  // owned by this chain
    continuation->StartDate = StartDate + day;
    continuation->Master = this;
    last->ChainNext = continuation;
    last = continuation;
  }
}

void TEditCalendarItem::SetStartDate(TDateTime value) {
  StartDate = value;
  // Must precede Refile, which files the chain as it stands at that moment.
  RebuildContinuations();
  Refile();
}

void TEditCalendarItem::SetEndDate(TDateTime value) {
  EndDate = value;
  HasEndDate = true;
  RebuildContinuations();
  Refile();
}

void TEditCalendarItem::SetCaption(const std::string& caption) {
  Caption = caption;
  // A plain caption turns a holiday back into an event, so ClearEvents will then free it;
  // MarkHoliday does the reverse.
  Holiday = false;
  Refile();
}

void TEditCalendarItem::MarkHoliday(const std::string& caption) {
  Caption = caption;
  Holiday = true;
  Refile();
}

void TEditCalendarItem::SetHoliday(bool holiday) {
  Holiday = holiday;
  Refile();
}

void TEditCalendarItem::SetHint(const std::string& hint) {
  Hint = hint;
  Refile();
}

void TEditCalendarItem::SetColor(std::int32_t color) {
  Color = color;
  Refile();
}

void TEditCalendarItem::SetFontColor(std::int32_t color) {
  FontColor = color;
  Refile();
}

// Returns the former value so that nested callers can restore it. Unlocking does not file the
// item; the next setter does.
bool TEditCalendarItem::SetUpdateLock(bool lock) {
  const bool previous = UpdateLock;
  UpdateLock = lock;
  return previous;
}

int TEditCalendarItem::DayOfWeek() const { return ::qv::DayOfWeek(StartDate); }

// An item that starts exactly at midnight does not count as timed, even with an end date.
bool TEditCalendarItem::IsTimed() const { return HasEndDate && TimeOf(StartDate) != 0; }

void TEditCalendarItem::Refile() {
  if (Calendar && !UpdateLock) Calendar->UpdateItem(this);
}

}  // namespace qv
