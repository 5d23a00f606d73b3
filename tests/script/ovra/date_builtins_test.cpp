// The date and time built-ins, under a fixed locale and clock.

#include "script/ovra/date_builtins.h"

#include <gtest/gtest.h>

#include "builtin_test_support.h"
#include "foundation/clock.h"
#include "platform/rtl/format_settings.h"

namespace qv::ovra::test {
namespace {

// Checks the date and time members by calling them through their table and comparing a text form
// of the result or failure. A helper builds the date arguments, and rows of cases are run by loops
// that name the failing call or format. Format settings and clock are replaced by override objects
// held as locals, since texts, names and left-out dates depend on them. German settings then show
// which members follow the locale and which keep fixed formats.
Variant D(int y, int m, int d, int h = 0, int n = 0) {
  return Variant::FromDate(EncodeDate(y, m, d) + EncodeTime(h, n, 0, 0));
}

TEST(DateBuiltins, TableAndDatePartConstants) {
  CheckTable(DateBuiltins());
  EXPECT_EQ(DateBuiltins().size(), 9u);
  const auto parts = DatePartConstants();
  ASSERT_EQ(parts.size(), 12u);
  // Codes equal positions, 0 to 11, so the list can be indexed by a code, as the next checks do,
  // and 12 is the first code above the range that DatePart accepts.
  for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].value, static_cast<int>(i));
  EXPECT_STREQ(parts[dpQuarter].name, "dpQuarter");
  EXPECT_STREQ(parts[dpYear2].name, "dpYear2");
}

TEST(DateBuiltins, CallsInScriptOrder) {
  const TFormatSettingsOverride locale(TFormatSettings::UsEnglish());
  // Members called without a date use this moment: 27 December 2026 is day 361, and (361 - 1) / 7
  // + 1 gives week 52.
  const TClockOverride clock(EncodeDate(2026, 12, 27) + EncodeTime(9, 15, 30, 0));
  const Variant missing = Variant::Missing();
  // Weeks count in sevens from 1 January, whatever the weekday: 7 January 2004 is in week 1, 8
  // January in week 2, and day 366 gives 365 / 7 + 1 = 53.
  const struct {
    const char* name;
    // A missing argument means now, Empty gives 0 where a number is answered, and Null fails in
    // DayOfYear but passes through DateTime unchanged.
    std::vector<Variant> args;
    // Type and value in one text, so an I4 is told from a Date; text results stand in quotes, and
    // a failure is its message after an exclamation mark.
    const char* expected;
  } cases[] = {
      {"DayOfYear", {D(2000, 3, 1)}, "I4 61"},
      {"DayOfYear", {D(2004, 3, 1)}, "I4 61"},
      {"DayOfYear", {D(1900, 3, 1)}, "I4 60"},
      {"DayOfYear", {D(2003, 3, 1)}, "I4 60"},
      {"DayOfYear", {Variant("1/1/2004")}, "I4 1"},
      {"DayOfYear", {Variant::Null()}, "! Could not convert variant of type (Null) into type (Date)"},
      {"WeekOfYear", {D(2004, 1, 7)}, "I4 1"},
      {"WeekOfYear", {D(2004, 1, 8)}, "I4 2"},
      {"WeekOfYear", {D(2004, 12, 31)}, "I4 53"},
      {"WeekOfYear", {Variant()}, "I4 0"},
      {"WeekOfYear", {}, "I4 52"},
      {"DatePart", {D(2004, 6, 30), Variant(dpQuarter)}, "I4 2"},
      {"DatePart", {D(2004, 7, 1), Variant(dpQuarter)}, "I4 3"},
      {"DatePart", {D(2004, 1, 4), Variant(dpWeekDay)}, "I4 1"},
      {"DatePart", {D(2004, 1, 10), Variant(dpWeekDay)}, "I4 7"},
      {"DatePart", {D(2004, 1, 5, 14, 30), Variant(dpHour)}, "I4 14"},
      {"DatePart", {D(2004, 1, 5, 14, 30), Variant(dpMinute)}, "I4 30"},
      {"DatePart", {D(2004, 1, 5), Variant(dpYear2)}, "I4 4"},
      {"DatePart", {D(2004, 3, 1), Variant(dpDayOfYear)}, "I4 61"},
      {"DatePart", {D(2004, 1, 5), Variant(12)}, "! Invalid date part code."},
      {"DatePart", {D(2004, 1, 5), Variant(-1)}, "! Invalid date part code."},
      {"DatePart", {Variant(), Variant(dpYear)}, "I4 0"},
      {"DatePart", {missing, Variant(dpYear)}, "I4 2026"},
      {"Date", {D(2004, 1, 5, 14, 30)}, "Date 2004-01-05 00:00:00"},
      {"Time", {D(2004, 1, 5, 14, 30)}, "Date 1899-12-30 14:30:00"},
      {"Date", {}, "Date 2026-12-27 00:00:00"},
      {"DateTime", {}, "Date 2026-12-27 09:15:30"},
      {"DateTime", {Variant::Null()}, "Null"},
      {"DateTime", {Variant()}, "Empty"},
      {"DateTime", {Variant(38000.25)}, "Date 2004-01-14 06:00:00"},
      {"DateTime", {Variant("1/14/2004 6:00 AM")}, "Date 2004-01-14 06:00:00"},
      {"DateTime", {Variant("no date")}, "! Could not convert variant of type (OleStr) into type (Date)"},
      {"FormatDateTime",
       {Variant("dddd d mmmm yyyy hh:nn ampm"), D(2004, 1, 5, 14, 30)},
       "'Monday 5 January 2004 02:30 PM'"},
      {"NRFormatDateTime", {Variant("m/d/yy"), D(2004, 1, 5)}, "'1/5/04'"},
      {"NRStrToDate", {Variant("1/5/2004 2:30 pm")}, "Date 2004-01-05 14:30:00"},
      {"NRStrToDate", {Variant("5.1.2004")}, "! '5.1.2004' is not a valid date and time"},
  };
  for (const auto& c : cases) {
    std::string shown = c.name;
    for (const Variant& a : c.args) shown += " " + Describe(a);
    EXPECT_EQ(Outcome(DateBuiltins(), c.name, c.args), c.expected) << shown;
  }
}

TEST(DateBuiltins, FixedFormatsIgnoreTheLocale) {
  TFormatSettings german = TFormatSettings::FromLocale("de_DE.UTF-8");
  // The separator, pattern and month name that the expected texts need are set by hand, so they
  // hold whatever the locale data supplies.
  german.DateSeparator = '.';
  german.ShortDateFormat = "dd.mm.yyyy";
  german.LongMonthNames[0] = "Januar";
  const TFormatSettingsOverride locale(german);
  EXPECT_EQ(Outcome(DateBuiltins(), "NRFormatDateTime", {Variant("m/d/yy mmmm"), D(2004, 1, 5)}), "'1/5/04 January'");
  EXPECT_EQ(Outcome(DateBuiltins(), "NRFormatDateTime", {Variant("c"), D(2004, 1, 5, 14, 30)}), "'1/5/04 2:30:00 pm'");
  EXPECT_EQ(Outcome(DateBuiltins(), "FormatDateTime", {Variant("ddddd mmmm"), D(2004, 1, 5)}), "'05.01.2004 Januar'");
  // The month comes first here: 1/5/04 is 5 January 2004, where a day-first reading would give 1
  // May.
  EXPECT_EQ(Outcome(DateBuiltins(), "NRStrToDate", {Variant("1/5/04")}), "Date 2004-01-05 00:00:00");
}

TEST(DateBuiltins, RegionalNamedFormatsFollowTheLocale) {
  TFormatSettings german = TFormatSettings::FromLocale("de_DE.UTF-8");
  german.DateSeparator = '.';
  german.TimeSeparator = ':';
  german.ShortDateFormat = "dd.mm.yyyy";
  german.ShortTimeFormat = "hh:nn";
  german.LongTimeFormat = "hh:nn:ss";
  // Day names start with Sunday at index 0, so Monday, 5 January 2004, takes index 1.
  german.LongDayNames[1] = "Montag";
  const TFormatSettingsOverride locale(german);
  // With c the time is left out at midnight, so the same day gives one text with 14:30:00 and one
  // with the date alone.
  const struct {
    const char* format;
    Variant value;
    const char* expected;
  } cases[] = {
      {"t", D(2004, 1, 5, 14, 30), "'14:30'"},
      {"tt", D(2004, 1, 5, 14, 30), "'14:30:00'"},
      {"c", D(2004, 1, 5, 14, 30), "'05.01.2004 14:30:00'"},
      {"c", D(2004, 1, 5), "'05.01.2004'"},
      {"dddd t", D(2004, 1, 5, 9, 5), "'Montag 09:05'"},
      // Quoted letters stay text.
      {"'t c'", D(2004, 1, 5), "'t c'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Outcome(DateBuiltins(), "FormatDateTime", {Variant(c.format), c.value}), c.expected) << c.format;
}

}  // namespace
}  // namespace qv::ovra::test
