/*
 * Test helpers that find places and items on a calendar's month grid: where a mouse event for a
 * day must land, and which holiday items its cells hold.
 */
#include "tests/grids/kinds/calendar_probe.h"

#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "controls/edit_calendar_part.h"

namespace qv::testing_support {

QWidget* MonthViewport(TEditCalendar& calendar) { return calendar.MonthGrid()->viewport(); }

QPoint DayCentre(TEditCalendar& calendar, TDateTime date) {
  TEditCalendarPart* month = calendar.MonthGrid();
  const int cell = month->CellOfDate(date);
  // Cells run seven to a row and grid rows start one lower: cell 9 is column 2, row 2.
  month->ScrollIntoView(cell % 7, cell / 7 + 1);
  return month->CellRect(cell % 7, cell / 7 + 1).center();
}

std::vector<TEditCalendarItem*> HolidayItems(TEditCalendar& calendar) {
  std::vector<TEditCalendarItem*> items;
  const TEditCalendarPart* month = calendar.MonthGrid();
  for (int cell = 0; cell < month->CellCount(); ++cell)
    for (TEditCalendarItem* item = month->CellItems(cell); item; item = item->Next)
      if (item->IsHoliday()) items.push_back(item);
  return items;
}

}  // namespace qv::testing_support
