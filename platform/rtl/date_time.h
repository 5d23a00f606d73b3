#pragma once
// The system's date-time: a double of days since 1899-12-30 00:00 (the OLE date). The integer
// part counts days, the fraction is the time of day. Before day 0 the integer part still counts
// days backwards while the fraction still runs forwards: -1.25 is 1899-12-29 06:00.

#include <cstdint>

namespace qv {

using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
// 0001-01-01 and 9999-12-31, the range that can be encoded.
constexpr TDateTime kMinDateTime = -693593.0;
constexpr TDateTime kMaxDateTime = 2958465.99999999;

struct TDateParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};

struct TTimeParts {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int MSec = 0;
};

bool IsLeapYear(int year);
// Days in the given month of the given year; 0 for a month outside 1..12.
int DaysInAMonth(int year, int month);

// False for a date outside 0001-01-01 .. 9999-12-31 or a day the month does not have.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Raises EConvertError ("Invalid argument to date encode") where TryEncodeDate fails.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// Raises EConvertError ("Invalid argument to time encode") where TryEncodeTime fails.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// Puts a date and a time of day together, keeping the forward-running fraction of dates before day 0.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Splits a date-time into its parts, rounded to the millisecond (a time that rounds to
// midnight belongs to the next day). Raises EConvertError outside the encodable range.
void DecodeDateTime(TDateTime value, TDateParts& date, TTimeParts& time);
TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// The date part (days only) and the time part (fraction only, never negative).
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Local wall-clock time.
TDateTime Now();
TDateTime Date();

// Conversions to and from Unix time in seconds (UTC, no zone applied).
TDateTime UnixToDateTime(std::int64_t unix_seconds);
std::int64_t DateTimeToUnix(TDateTime value);

}  // namespace qv
