/*
 * Checks the conversion between calendar parts and TDateTime, a day count whose fraction is the
 * time of day. Known serials are encoded and decoded again, and impossible dates and times have to
 * be refused. TryEncodeDate reports a refusal by returning false, while EncodeDate, EncodeTime and
 * DecodeDate raise EConvertError. The remaining tests cover times before day zero, rounding across
 * midnight, weekdays and Unix time.
 */
#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

struct DateCase {
  int year, month, day;
  double serial;
};

TEST(DateTime, EncodesAndDecodesKnownDays) {
  // Day zero is 1899-12-30. February 28 and March 1 of 1900 are neighbours at 60 and 61 because
  // that year has no leap day.
  const DateCase cases[] = {
      {1899, 12, 30, 0},  {1899, 12, 31, 1},       {1899, 12, 29, -1},     {1900, 1, 1, 2},
      {1900, 2, 28, 60},  {1900, 3, 1, 61},        {2000, 2, 29, 36585},   {2000, 3, 1, 36586},
      {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1600, 2, 29, -109512}, {2004, 12, 31, 38352},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.serial);
    const TDateParts d = DecodeDate(c.serial);
    EXPECT_EQ(d.Year, c.year);
    EXPECT_EQ(d.Month, c.month);
    EXPECT_EQ(d.Day, c.day);
  }
}

TEST(DateTime, RejectsDaysTheCalendarDoesNotHave) {
  TDateTime out = 0;
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, out));  // not a leap year
  EXPECT_FALSE(TryEncodeDate(2001, 2, 29, out));
  EXPECT_TRUE(TryEncodeDate(2400, 2, 29, out));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, out));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, out));
  EXPECT_FALSE(TryEncodeDate(2020, 13, 1, out));
  EXPECT_FALSE(TryEncodeDate(2020, 4, 31, out));
  EXPECT_THROW(EncodeDate(2020, 0, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // The last day of the year 9999 is 2958465, so this serial is far out of range.
  EXPECT_THROW(DecodeDate(1e12), EConvertError);
}

TEST(DateTime, TimeBeforeDayZeroRunsForward) {
  // -1.25 is 1899-12-29 06:00: the fraction is a time of day, not a step back.
  const TDateTime value = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0));
  // The date is -1 and the time 0.25. Adding them would give -0.75, so before day zero the time
  // has to be subtracted.
  EXPECT_DOUBLE_EQ(value, -1.25);
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(-1.25, d, t);
  EXPECT_EQ(d.Day, 29);
  EXPECT_EQ(t.Hour, 6);
  EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
  EXPECT_DOUBLE_EQ(DateOf(-1.25), -1.0);
}

TEST(DateTime, TimeRoundsToTheMillisecondAndCarriesIntoTheNextDay) {
  TDateParts d;
  TTimeParts t;
  // The fraction is about 9 microseconds short of midnight. Rounded to milliseconds it is a full
  // day, which carries through day, month and year.
  DecodeDateTime(EncodeDate(2004, 12, 31) + 0.9999999999, d, t);
  EXPECT_EQ(d.Year, 2005);
  EXPECT_EQ(d.Month, 1);
  EXPECT_EQ(d.Day, 1);
  EXPECT_EQ(t.Hour, 0);
  DecodeDateTime(EncodeTime(23, 59, 59, 999), d, t);
  EXPECT_EQ(t.Hour, 23);
  EXPECT_EQ(t.Minute, 59);
  EXPECT_EQ(t.Second, 59);
  EXPECT_EQ(t.MSec, 999);
}

TEST(DateTime, DayOfWeekAndUnixTime) {
  // Weekdays run from 1 for Sunday to 7 for Saturday.
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 21)), 2);  // a Monday
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
  // 30000 days and one hour before 1970 also lies before day zero, so the round trip covers
  // negative serials with a time. The LL suffix is needed because the product exceeds a 32-bit
  // int.
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(-86400 * 30000LL - 3600)), -86400 * 30000LL - 3600);
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1798000000)), 1798000000);
}

}  // namespace
}  // namespace qv
