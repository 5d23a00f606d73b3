#pragma once
// Where a person points on a calendar editor's month grid. Kept apart from the grid tests: the
// month grid's headers and the data grid's name their cell rectangles alike.

#include <QPoint>
#include <QWidget>
#include <vector>

#include "platform/rtl/date_time.h"

namespace qv {

class TEditCalendar;
class TEditCalendarItem;

namespace testing_support {

// The month grid's viewport, which takes the mouse.
QWidget* MonthViewport(TEditCalendar& calendar);
// The centre of a day's cell in the viewport, scrolled into view first.
QPoint DayCentre(TEditCalendar& calendar, TDateTime date);
// Every holiday item filed in the month grid, by caption and colour.
std::vector<TEditCalendarItem*> HolidayItems(TEditCalendar& calendar);

}  // namespace testing_support
}  // namespace qv
