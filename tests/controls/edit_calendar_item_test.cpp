// Calendar items: continuation chains and how they are rebuilt and freed, filing into the
// month grid's cells and the refusals, the range, and the owner's look-ups.

#include "controls/edit_calendar_item.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/controls/calendar_fixture.h"

namespace qv {
namespace {

using testing_support::At;
using testing_support::CalendarFixture;
using testing_support::Day;
using testing_support::MakeItem;

std::vector<TDateTime> ChainStarts(const TEditCalendarItem& item) {
  std::vector<TDateTime> starts;
  for (const TEditCalendarItem* c = item.ChainNext; c; c = c->ChainNext) starts.push_back(c->StartDate);
  return starts;
}

// The items of a cell in list order.
std::vector<const TEditCalendarItem*> CellList(const TEditCalendarPart& grid, TDateTime date) {
  std::vector<const TEditCalendarItem*> items;
  for (const TEditCalendarItem* i = grid.CellItems(grid.CellOfDate(date)); i; i = i->Next) items.push_back(i);
  return items;
}

TEST(EditCalendarItemTest, ContinuationsOnePerFurtherDayLatestFirst) {
  struct Case {
    const char* name;
    TDateTime start;
    TDateTime end;
    std::vector<TDateTime> continuations;
  } cases[] = {
      {"Monday 9:00 to Wednesday 10:00", At(9, 9), At(11, 10), {At(11, 9), At(10, 9)}},
      {"Monday 9:00 to Tuesday 17:00", At(9, 9), At(10, 17), {}},
      // A day and a half rounds to two days (the even one), two and a half to two as well.
      {"one and a half days", At(9, 0), At(10, 12), {At(11, 0), At(10, 0)}},
      {"two and a half days", At(9, 0), At(11, 12), {At(11, 0), At(10, 0)}},
      {"end before start", At(11, 9), At(9, 9), {}},
  };
  for (const Case& c : cases) {
    auto item = MakeItem(c.start, c.end);
    EXPECT_EQ(ChainStarts(*item), c.continuations) << c.name;
    EXPECT_EQ(item->Master, c.continuations.empty() ? nullptr : item.get()) << c.name;
    for (const TEditCalendarItem* k = item->ChainNext; k; k = k->ChainNext) {
      EXPECT_EQ(k->Master, item.get()) << c.name;
      EXPECT_FALSE(k->HasEndDate) << c.name;
      EXPECT_EQ(k->ShownCaption(), "Event") << c.name;
    }
  }
}

TEST(EditCalendarItemTest, NewItemAndCopy) {
  TEditCalendarItem fresh;
  EXPECT_EQ(fresh.CellIndex, -1);
  EXPECT_EQ(fresh.Record, -1);
  EXPECT_EQ(fresh.Calendar, nullptr);
  EXPECT_FALSE(fresh.HasEndDate);
  EXPECT_FALSE(fresh.Holiday);
  EXPECT_EQ(fresh.FontColor, ItemFontColor(0));

  auto source = MakeItem(At(9, 9), At(11, 10), 0x00FF00, 7, "Hearing");
  source->SetHint("Court 3");
  std::unique_ptr<TEditCalendarItem> copy(TEditCalendarItem::CreateCopy(*source));
  EXPECT_EQ(copy->Caption, "Hearing");
  EXPECT_EQ(copy->Hint, "Court 3");
  EXPECT_EQ(copy->Color, 0x00FF00);
  EXPECT_EQ(copy->Record, 7);
  EXPECT_EQ(copy->StartDate, At(9, 9));
  EXPECT_TRUE(copy->HasEndDate);
  EXPECT_EQ(copy->EndDate, At(11, 10));
  EXPECT_EQ(copy->CellIndex, -1);
  EXPECT_EQ(ChainStarts(*copy).size(), 2u);

  TEditCalendarItem holiday;
  holiday.MarkHoliday("Founders' Day");
  EXPECT_TRUE(holiday.IsHoliday());
  EXPECT_EQ(holiday.HolidayCaption(), "Founders' Day");
  holiday.SetCaption("Meeting");
  EXPECT_FALSE(holiday.IsHoliday());
  EXPECT_EQ(holiday.HolidayCaption(), "");
  holiday.SetStartDate(At(11, 9));
  EXPECT_EQ(holiday.DayOfWeek(), 4);  // Wednesday
}

TEST_F(CalendarFixture, FilingPutsTheNewestItemFirstAndRefilesOnEveryChange) {
  TEditCalendarItem* first = File(MakeItem(At(11, 9), At(11, 10)));
  TEditCalendarItem* second = File(MakeItem(At(11, 14), At(11, 15)));
  EXPECT_EQ(CellList(*Grid(), Day(11)), (std::vector<const TEditCalendarItem*>{second, first}));
  EXPECT_EQ(first->Calendar, calendar_.get());

  first->SetStartDate(At(12, 9));
  EXPECT_EQ(CellList(*Grid(), Day(11)), (std::vector<const TEditCalendarItem*>{second}));
  EXPECT_EQ(CellList(*Grid(), Day(12)), (std::vector<const TEditCalendarItem*>{first}));

  // A locked item keeps its cell until it is filed again.
  EXPECT_FALSE(first->SetUpdateLock(true));
  first->SetStartDate(At(13, 9));
  EXPECT_EQ(first->CellIndex, Grid()->CellOfDate(Day(12)));
  EXPECT_TRUE(first->SetUpdateLock(false));
  EXPECT_TRUE(calendar_->UpdateItem(first));
  EXPECT_EQ(first->CellIndex, Grid()->CellOfDate(Day(13)));

  // Setting the end date files the new continuations with their master.
  first->SetEndDate(At(15, 10));
  EXPECT_EQ(CellList(*Grid(), Day(14)).size(), 1u);
  EXPECT_EQ(CellList(*Grid(), Day(15)).size(), 1u);
  EXPECT_EQ(CellList(*Grid(), Day(14))[0]->Master, first);
  // Shortening it frees them and empties their cells.
  first->SetEndDate(At(13, 17));
  EXPECT_TRUE(CellList(*Grid(), Day(14)).empty());
  EXPECT_TRUE(CellList(*Grid(), Day(15)).empty());
  EXPECT_EQ(first->ChainNext, nullptr);
}

TEST_F(CalendarFixture, FreeingMastersAndContinuationsLeavesNoCellPointingAtThem) {
  // Freeing the master frees its continuations.
  delete File(MakeItem(At(9, 9), At(11, 10)));
  for (int day : {9, 10, 11}) EXPECT_TRUE(CellList(*Grid(), Day(day)).empty()) << day;

  // Freeing a continuation frees the other ones; the master stays filed with its dates.
  TEditCalendarItem* master = File(MakeItem(At(9, 9), At(12, 10)));
  ASSERT_EQ(ChainStarts(*master).size(), 3u);
  TEditCalendarItem* middle = master->ChainNext->ChainNext;
  EXPECT_EQ(middle->StartDate, At(11, 9));
  delete middle;
  EXPECT_EQ(master->ChainNext, nullptr);
  EXPECT_EQ(master->Master, nullptr);
  EXPECT_EQ(master->EndDate, At(12, 10));
  EXPECT_EQ(CellList(*Grid(), Day(9)), (std::vector<const TEditCalendarItem*>{master}));
  for (int day : {10, 11, 12}) EXPECT_TRUE(CellList(*Grid(), Day(day)).empty()) << day;
  delete master;
  EXPECT_TRUE(CellList(*Grid(), Day(9)).empty());

  // An item in the middle of a cell's list is unlinked without losing its neighbours.
  TEditCalendarItem* a = File(MakeItem(At(11, 9), At(11, 10)));
  TEditCalendarItem* b = File(MakeItem(At(11, 11), At(11, 12)));
  TEditCalendarItem* c = File(MakeItem(At(11, 13), At(11, 14)));
  delete b;
  EXPECT_EQ(CellList(*Grid(), Day(11)), (std::vector<const TEditCalendarItem*>{c, a}));
}

TEST_F(CalendarFixture, RefusedItemsStayUnfiled) {
  TEditCalendar other;
  auto foreign = MakeItem(At(11, 9), At(11, 10));
  ASSERT_TRUE(other.AddItems(foreign.get()));
  EXPECT_FALSE(calendar_->AddItems(foreign.get()));
  EXPECT_EQ(foreign->Calendar, &other);
  EXPECT_TRUE(CellList(*Grid(), Day(11)).empty());
  other.MonthGrid()->UnfileItem(foreign.get());
  foreign->Calendar = nullptr;

  auto before = MakeItem(calendar_->BeginDate() - 1);
  EXPECT_FALSE(calendar_->AddItems(before.get()));
  EXPECT_EQ(before->CellIndex, -1);
  EXPECT_EQ(before->Calendar, nullptr);
  auto after = MakeItem(calendar_->BeginDate() + Grid()->CellCount());
  EXPECT_FALSE(calendar_->AddItems(after.get()));
  EXPECT_EQ(after->CellIndex, -1);

  // A filed item moved outside the range leaves its cell and the calendar.
  TEditCalendarItem* moved = File(MakeItem(At(11, 9)));
  moved->SetStartDate(calendar_->BeginDate() - 3);
  EXPECT_EQ(moved->CellIndex, -1);
  EXPECT_EQ(moved->Calendar, nullptr);
  EXPECT_TRUE(CellList(*Grid(), Day(11)).empty());
  delete moved;
}

TEST_F(CalendarFixture, RangeSnapsToWholeWeeksAndFreesEveryItem) {
  // The default range runs from today - 7320 to today + 7280 days.
  const TDateTime today = Day(11);
  EXPECT_EQ(calendar_->BeginDate(), today - 7320 - (DayOfWeek(today - 7320) - 1));
  EXPECT_EQ(DayOfWeek(calendar_->EndDate()), 7);
  EXPECT_GE(calendar_->EndDate(), today + 7280);
  EXPECT_EQ(Grid()->SelectedDate, today);

  File(MakeItem(At(11, 9), At(13, 10), 0x0000FF, 5));
  File(MakeItem(At(12, 9), 0, 0x0000FF, 6));
  calendar_->SetBeginDate(Day(4));  // a Wednesday
  EXPECT_EQ(calendar_->BeginDate(), Day(1));
  EXPECT_EQ(DayOfWeek(calendar_->BeginDate()), 1);
  EXPECT_EQ(calendar_->FindItem(5), nullptr);
  EXPECT_EQ(calendar_->FindItem(6), nullptr);

  calendar_->SetEndDate(Day(25));  // a Wednesday: the range ends on Saturday the 28th
  EXPECT_EQ(calendar_->EndDate(), Day(28));
  // Four weeks: the header row and five week rows.
  EXPECT_EQ(Grid()->RowCount(), 6);
  EXPECT_EQ(Grid()->CellCount(), 42);
}

TEST_F(CalendarFixture, FindAndClearItems) {
  TEditCalendarItem* hearing = File(MakeItem(At(11, 9), At(11, 10), 0x0000FF, 12));
  File(MakeItem(At(10, 9), At(10, 10), 0x0000FF, 12));
  TEditCalendarItem* holiday = File(MakeItem(Day(12)));
  holiday->MarkHoliday("Founders' Day");
  // The first in cell order: Tuesday's comes before Wednesday's.
  EXPECT_EQ(calendar_->FindItem(12)->StartDate, At(10, 9));
  EXPECT_EQ(calendar_->FindItem(-1), nullptr);
  EXPECT_EQ(calendar_->FindItem(99), nullptr);

  calendar_->ClearHolidays();
  EXPECT_TRUE(CellList(*Grid(), Day(12)).empty());
  EXPECT_EQ(CellList(*Grid(), Day(11)), (std::vector<const TEditCalendarItem*>{hearing}));
  calendar_->ClearEvents();
  EXPECT_EQ(calendar_->FindItem(12), nullptr);

  // A list handed back by the owner is freed whole.
  auto* list = new TEditCalendarItem;
  list->Next = new TEditCalendarItem;
  TEditCalendar::FreeCalendarItems(list);
}

}  // namespace
}  // namespace qv
