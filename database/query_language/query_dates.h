#pragma once
// Reading the dates, months and times that users type into query cells and filters, in the
// user's locale, with two-digit years placed by the session's century cut-off.

#include <cstdint>
#include <string_view>

#include "platform/rtl/date_time.h"

namespace qv {

// The day number ParseDateText gives for a text it cannot read.
constexpr TDateTime kInvalidDateText = -191293.0;

enum class TDateTextKind {
  Date,         // day, month and year in the order of the locale's short date format
  MonthOfYear,  // month and year split at the locale's date separator, in the locale's order: the
                // first day of that month
  Time,         // hours, minutes and seconds with an optional AM or PM designator
  DateAndTime,  // a date, a tab or blank, and a time
};

// A year below 100 placed by `cutoff`: in the cut-off's century when below its last two
// digits, else in the century before. Other years are returned as they are.
std::int32_t ExpandYear(std::int32_t year, std::int32_t cutoff);

// The day number of `text` read as `kind`; kInvalidDateText when the text is not one.
TDateTime ParseDateText(TDateTextKind kind, std::string_view text, std::int32_t cutoff);

}  // namespace qv
