#pragma once
// The date and time built-ins of the host object: DateTime, Date, Time, DatePart, DayOfYear,
// WeekOfYear, FormatDateTime and NRStrToDate / NRFormatDateTime (the fixed United States
// settings of machine texts). "Now" is the program's clock (foundation/clock.h).

#include <cstdint>
#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The parts DatePart takes, by the numbers of the type library's enumeration.
enum TDatePart : std::int32_t {
  dpDay = 0,
  dpDayOfYear = 1,
  dpHour = 2,
  dpMilliSecond = 3,
  dpMinute = 4,
  dpMonth = 5,
  dpQuarter = 6,
  dpSecond = 7,
  dpWeek = 8,
  dpWeekDay = 9,
  dpYear = 10,
  dpYear2 = 11,
};

// One named constant of an enumeration the type library declares.
struct TOvraConstant {
  const char* name;
  std::int32_t value;
};

// The date-part enumeration as the type library declares it ("dpDay" .. "dpYear2"), in order.
std::span<const TOvraConstant> DatePartConstants();

// The rows of this group, in dispatch-id order.
std::span<const TOvraBuiltin> DateBuiltins();

// The number of the day within its year (1 for 1 January).
int DayOfTheYear(TDateTime date);

}  // namespace qv::ovra
