#include "platform/rtl/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

// Days from 0001-01-01 to 1899-12-30.
constexpr std::int64_t kDateDelta = 693594;

// Days since 0001-01-01 (day 1) for a proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, int month, int day) {
  std::int64_t y = year - 1;
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInAMonth(year, m);
  return days + day;
}

TDateParts CivilFromDays(std::int64_t days) {  // days since 0001-01-01, day 1
  // 400-year cycles have 146097 days; 100-year 36524; 4-year 1461.
  std::int64_t d = days - 1;
  int year = 1;
  year += static_cast<int>(d / 146097) * 400;
  d %= 146097;
  std::int64_t c = d / 36524;
  if (c == 4) c = 3;
  year += static_cast<int>(c) * 100;
  d -= c * 36524;
  year += static_cast<int>(d / 1461) * 4;
  d %= 1461;
  std::int64_t y = d / 365;
  if (y == 4) y = 3;
  year += static_cast<int>(y);
  d -= y * 365;
  int month = 1;
  while (d >= DaysInAMonth(year, month)) {
    d -= DaysInAMonth(year, month);
    ++month;
  }
  return TDateParts{year, month, static_cast<int>(d) + 1};
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
  result = static_cast<double>(DaysFromCivil(year, month, day) - kDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, msec, result)) throw EConvertError("Invalid argument to time encode");
  return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  const double day = std::trunc(date);
  const double frac = std::fabs(time - std::trunc(time));
  return day < 0 ? day - frac : day + frac;
}

void DecodeDateTime(TDateTime value, TDateParts& date, TTimeParts& time) {
  if (!std::isfinite(value) || value < kMinDateTime - 1 || value >= kMaxDateTime + 1)
    throw EConvertError("Invalid argument to date decode");
  double day = std::trunc(value);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - day) * kMSecsPerDay));
  if (ms >= static_cast<std::int64_t>(kMSecsPerDay)) {
    // Rounded up to midnight: the moment belongs to the following calendar day.
    ms = 0;
    day += 1;
  }
  const std::int64_t days = static_cast<std::int64_t>(day) + kDateDelta;
  if (days < 1 || days > DaysFromCivil(9999, 12, 31)) throw EConvertError("Invalid argument to date decode");
  date = CivilFromDays(days);
  time.Hour = static_cast<int>(ms / 3600000);
  time.Minute = static_cast<int>(ms / 60000 % 60);
  time.Second = static_cast<int>(ms / 1000 % 60);
  time.MSec = static_cast<int>(ms % 1000);
}

TDateParts DecodeDate(TDateTime value) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(value, d, t);
  return d;
}

TTimeParts DecodeTime(TDateTime value) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(value, d, t);
  return t;
}

int DayOfWeek(TDateTime value) {
  const TDateParts d = DecodeDate(value);
  // 0001-01-01 was a Monday.
  const std::int64_t days = DaysFromCivil(d.Year, d.Month, d.Day);
  return static_cast<int>(days % 7) + 1;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

TDateTime Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return ComposeDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms)));
}

TDateTime Date() { return DateOf(Now()); }

TDateTime UnixToDateTime(std::int64_t unix_seconds) {
  constexpr std::int64_t kUnixEpoch = 25569;  // 1970-01-01
  std::int64_t days = unix_seconds / 86400;
  std::int64_t seconds_of_day = unix_seconds % 86400;
  if (seconds_of_day < 0) {
    seconds_of_day += 86400;
    days -= 1;
  }
  return ComposeDateTime(static_cast<double>(kUnixEpoch + days), static_cast<double>(seconds_of_day) / 86400.0);
}

std::int64_t DateTimeToUnix(TDateTime value) {
  constexpr std::int64_t kUnixEpoch = 25569;
  const double day = std::trunc(value);
  const auto seconds_of_day = std::llround(std::fabs(value - day) * 86400.0);
  return (static_cast<std::int64_t>(day) - kUnixEpoch) * 86400 + seconds_of_day;
}

}  // namespace qv
