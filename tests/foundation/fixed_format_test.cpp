// The fixed-format conversions: they must give the same texts and values on every workstation,
// whatever its locale, and the two-digit-year window must place years exactly.

#include "foundation/fixed_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "foundation/clock.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

// 5 March 2026 (a Thursday) at the given time.
TDateTime March5(int hour = 0, int minute = 0, int second = 0, int msec = 0) {
  return ComposeDateTime(EncodeDate(2026, 3, 5), EncodeTime(hour, minute, second, msec));
}

// "Now" is 15 June 2026 in every test of this file unless a test says otherwise.
class FixedFormatTest : public ::testing::Test {
protected:
  TClockOverride clock_{ComposeDateTime(EncodeDate(2026, 6, 15), EncodeTime(10, 0, 0, 0))};
};

struct FormatCase {
  const char* format;
  TDateTime value;
  const char* expected;
};

TEST_F(FixedFormatTest, FormatsByPicture) {
  const FormatCase cases[] = {
      {"", March5(), "3/5/26"},
      {"", March5(14, 7, 9), "3/5/26 2:07:09 pm"},
      {"", March5(0, 0, 0, 400), "3/5/26"},  // milliseconds alone do not show the time
      {"c", March5(9, 5), "3/5/26 9:05:00 am"},
      {"hh:mm", March5(9, 5), "09:05"},  // mm after an hour is minutes
      {"h:m", March5(14, 7), "14:7"},
      {"mm/dd/yyyy hh:nn:ss.zzz", March5(14, 7, 9, 7), "03/05/2026 14:07:09.007"},
      {"yyyy-mm-dd", EncodeDate(5, 1, 2), "0005-01-02"},
      {"yy y yyy", March5(), "26 26 2026"},
      {"YYYY MMMM D", March5(), "2026 March 5"},
      {"Dd", March5(), "05"},  // a run of one letter in either case is one specifier
      {"h AM/PM", March5(0, 30), "12 AM"},
      {"h am/pm", March5(13, 30), "1 pm"},
      {"hh Am/Pm", March5(12, 0), "12 Pm"},  // the letters as the format writes them
      {"h a/p", March5(23, 0), "11 p"},
      {"h:nn ampm", March5(0, 5), "12:05 am"},
      {"ampm h", March5(14, 0), "pm 2"},         // an earlier marker sets the 12-hour clock too
      {"h 'h' ampm", March5(14, 0), "14 h pm"},  // the look-ahead stops at the next h
      {"h 'am' hh", March5(14, 0), "14 am 14"},  // a quoted "a" is no marker
      {"hhh:nnn:sss zzzz", March5(3, 4, 5, 6), "03:04:05 006"},
      {"dddd, mmmm d, yyyy", March5(), "Thursday, March 5, 2026"},
      {"ddd mmm yy", March5(), "Thu Mar 26"},
      {"aaaa aaa", March5(), "Thursday Thu"},
      {"ddddd", March5(), "3/5/26"},
      {"dddddd", March5(), "March 5, 2026"},
      {"t", March5(14, 7, 9), "2:07 pm"},
      {"tt", March5(14, 7, 9), "2:07:09 pm"},
      {"'d' \"m\" d", March5(), "d m 5"},
      {"'unclosed", March5(), "unclosed"},
      {"d\xc2\xb7m", March5(),
       "5\xc2\xb7"
       "3"},  // a character beyond ASCII is copied whole
      {"x-q", March5(), "x-q"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatDateTimeFixed(c.format, c.value), c.expected) << c.format;
}

TEST_F(FixedFormatTest, FormattingIgnoresTheUsersSettings) {
  TFormatSettings german = TFormatSettings::UsEnglish();
  german.DateSeparator = '.';
  german.TimeSeparator = '-';
  german.ShortDateFormat = "dd.mm.yyyy";
  german.LongMonthNames[2] = "M\xc3\xa4rz";
  german.TimeAMString = "vorm.";
  TFormatSettingsOverride locale(german);
  EXPECT_EQ(FormatDateTimeFixed("", March5(9, 5)), "3/5/26 9:05:00 am");
  EXPECT_EQ(FormatDateTimeFixed("mmmm d/h:nn", March5(9, 5)), "March 5/9:05");
  std::string out = "old";
  DateTimeToStringFixed(out, "", March5());
  EXPECT_EQ(out, "3/5/26");
}

TEST_F(FixedFormatTest, ValuesOutsideTheCalendarFailOnlyWhenShown) {
  EXPECT_THROW(FormatDateTimeFixed("yyyy", NAN), EConvertError);
  EXPECT_THROW(FormatDateTimeFixed("", 3e6), EConvertError);
  EXPECT_EQ(FormatDateTimeFixed("'fixed'", NAN), "fixed");
}

struct DateCase {
  const char* text;
  int year, month, day;  // year 0: not a date
};

TEST_F(FixedFormatTest, ParsesDatesWithTheYearWindow) {
  const DateCase cases[] = {
      {"3/5/75", 2075, 3, 5},  // below the base 1976: the next century
      {"3/5/76", 1976, 3, 5},  // the base itself
      {"3/5/00", 2000, 3, 5},
      {"3/5/26", 2026, 3, 5},
      {"3/5/026", 26, 3, 5},  // three digits: taken as written
      {"3/5/2026", 2026, 3, 5},
      {"3/5/0001", 1, 3, 5},
      {"3/5", 2026, 3, 5},  // the current year
      {"3/5/2026/", 2026, 3, 5},
      {" 3 / 5 / 26 ", 2026, 3, 5},
      {"\t03/05/26\t", 2026, 3, 5},
      {"2/29/2024", 2024, 2, 29},
      {"2/29/2026", 0, 0, 0},
      {"13/1/26", 0, 0, 0},
      {"0/1/26", 0, 0, 0},
      {"3/0/26", 0, 0, 0},
      {"3/5/26 x", 0, 0, 0},
      {"3/5/12345", 0, 0, 0},  // the fifth digit is left over
      {"3/5/", 0, 0, 0},
      {"3/5//", 0, 0, 0},
      {"3-5-26", 0, 0, 0},
      {"3", 0, 0, 0},
      {"", 0, 0, 0},
      {"3/5/0", 2000, 3, 5},
  };
  for (const DateCase& c : cases) {
    TDateTime value = -1;
    const bool ok = TryStrToDateFixed(c.text, value);
    EXPECT_EQ(ok, c.year != 0) << c.text;
    if (ok && c.year != 0) {
      EXPECT_EQ(value, EncodeDate(c.year, c.month, c.day)) << c.text;
    }
    if (!ok) {
      EXPECT_EQ(value, -1) << c.text;
    }
  }
}

TEST(FixedFormatWindow, MovesWithTheClockAndHoldsAtItsEdges) {
  struct Case {
    int now_year;
    const char* text;
    int year;
  };
  const Case cases[] = {
      {2026, "1/1/75", 2075}, {2026, "1/1/76", 1976}, {2026, "12/31/99", 1999}, {2000, "1/1/49", 2049},
      {2000, "1/1/50", 1950}, {2000, "1/1/99", 1999}, {2000, "1/1/0", 2000},    {2049, "1/1/98", 2098},
      {2049, "1/1/99", 1999}, {2050, "1/1/99", 2099}, {2050, "1/1/00", 2000},
  };
  for (const Case& c : cases) {
    TClockOverride clock(EncodeDate(c.now_year, 7, 1));
    EXPECT_EQ(YearOfDate(StrToDateFixed(c.text)), c.year) << c.now_year << " " << c.text;
  }
}

struct TimeCase {
  const char* text;
  int hour, minute, second, msec;  // hour -1: not a time
};

TEST_F(FixedFormatTest, ParsesTimesWithMarkers) {
  const TimeCase cases[] = {
      {"14:07", 14, 7, 0, 0},        {"2:07 pm", 14, 7, 0, 0},
      {"pm 2:07", 14, 7, 0, 0},      {"2:07PM", 14, 7, 0, 0},
      {"AM 1:00", 1, 0, 0, 0},       {"12:00 am", 0, 0, 0, 0},
      {"12:00 pm", 12, 0, 0, 0},     {"11:59:59 pm", 23, 59, 59, 0},
      {" 14:07:09 ", 14, 7, 9, 0},   {"14:07:09.123", 14, 7, 9, 123},
      {"14:07:09.5", 14, 7, 9, 500},  // a fraction of the second, not 5 ms
      {"14:07:09.05", 14, 7, 9, 50}, {"14:07:09.1234", -1, 0, 0, 0},
      {"0:30 pm", -1, 0, 0, 0},      {"13:00 am", -1, 0, 0, 0},
      {"pm 2:07 am", -1, 0, 0, 0},   {"24:00", -1, 0, 0, 0},
      {"23:60", -1, 0, 0, 0},        {"23:59:60", -1, 0, 0, 0},
      {"14", -1, 0, 0, 0},  // the minutes are required
      {"14:", -1, 0, 0, 0},          {"14:07:", -1, 0, 0, 0},
      {"14:07:09.", -1, 0, 0, 0},    {"14:07 x", -1, 0, 0, 0},
      {"1:30 p.m.", -1, 0, 0, 0},    {"", -1, 0, 0, 0},
  };
  for (const TimeCase& c : cases) {
    TDateTime value = -1;
    const bool ok = TryStrToTimeFixed(c.text, value);
    EXPECT_EQ(ok, c.hour >= 0) << c.text;
    if (ok && c.hour >= 0) {
      EXPECT_EQ(value, EncodeTime(c.hour, c.minute, c.second, c.msec)) << c.text;
    }
  }
}

TEST_F(FixedFormatTest, ParsesDateTimesAndTimesAlone) {
  struct Case {
    const char* text;
    std::optional<TDateTime> expected;
  };
  const Case cases[] = {
      {"3/5/26 2:07 pm", March5(14, 7)},
      {"3/5/26 14:07:09", March5(14, 7, 9)},
      {"3/5/26", March5()},
      {"14:07", EncodeTime(14, 7, 0, 0)},  // on 30 December 1899
      {"12/29/1899 6:00", -1.25},          // before day 0 the time still runs forward
      {"1/1/1800 12:00 pm", EncodeDate(1800, 1, 1) - 0.5},
      {"3/5/26 1:30 p.m.", std::nullopt},  // a marker it cannot read refuses the text
      {"3/5/26 14:07 x", std::nullopt},
      {"3/5/26 x", std::nullopt},
      {"x", std::nullopt},
  };
  for (const Case& c : cases) {
    TDateTime value = 0;
    const bool ok = TryStrToDateTimeFixed(c.text, value);
    EXPECT_EQ(ok, c.expected.has_value()) << c.text;
    if (ok && c.expected) {
      EXPECT_DOUBLE_EQ(value, *c.expected) << c.text;
    }
  }
}

TEST_F(FixedFormatTest, RaisingParsersNameTheText) {
  auto message = [](auto parse) -> std::string {
    try {
      parse();
    } catch (const EConvertError& e) {
      return e.Message();
    }
    return "no error";
  };
  EXPECT_EQ(message([] { StrToDateFixed("3/5/26 x"); }), "'3/5/26 x' is not a valid date");
  EXPECT_EQ(message([] { StrToTimeFixed("25:00"); }), "'25:00' is not a valid time");
  EXPECT_EQ(message([] { StrToDateTimeFixed("soon"); }), "'soon' is not a valid date and time");
  EXPECT_EQ(StrToDateFixed("3/5/26"), March5());
  EXPECT_EQ(StrToTimeFixed("2:07 pm"), EncodeTime(14, 7, 0, 0));
  EXPECT_EQ(StrToDateTimeFixed("3/5/26 2:07 pm"), March5(14, 7));
}

TEST(FixedFormatQuarters, QuartersOfDatesAndTheirBounds) {
  EXPECT_EQ(QuarterOfDate(EncodeDate(2026, 1, 1)), 1);
  EXPECT_EQ(QuarterOfDate(EncodeDate(2026, 3, 31)), 1);
  EXPECT_EQ(QuarterOfDate(EncodeDate(2026, 4, 1)), 2);
  EXPECT_EQ(QuarterOfDate(EncodeDate(2026, 9, 30)), 3);
  EXPECT_EQ(QuarterOfDate(EncodeDate(2026, 12, 31)), 4);
  EXPECT_EQ(YearOfDate(March5(23, 59)), 2026);

  struct Case {
    int quarter, year;
    TDateTime start, end;
  };
  const Case cases[] = {
      {1, 2026, EncodeDate(2026, 1, 1), EncodeDate(2026, 3, 31)},
      {2, 2026, EncodeDate(2026, 4, 1), EncodeDate(2026, 6, 30)},
      {4, 2026, EncodeDate(2026, 10, 1), EncodeDate(2026, 12, 31)},
      {1, 25, EncodeDate(2025, 1, 1), EncodeDate(2025, 3, 31)},    // below 26: this century
      {4, 25, EncodeDate(2025, 10, 1), EncodeDate(2025, 12, 31)},  // the next year stays 2026
      {1, 26, EncodeDate(1926, 1, 1), EncodeDate(1926, 3, 31)},    // from 26 up: the century before
      {3, 99, EncodeDate(1999, 7, 1), EncodeDate(1999, 9, 30)},
      {1, 0, EncodeDate(2000, 1, 1), EncodeDate(2000, 3, 31)},
      {2, 100, EncodeDate(100, 4, 1), EncodeDate(100, 6, 30)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuarterStartDate(2026, c.quarter, c.year), c.start) << c.quarter << "/" << c.year;
    EXPECT_EQ(QuarterEndDate(2026, c.quarter, c.year), c.end) << c.quarter << "/" << c.year;
  }
  EXPECT_EQ(QuarterEndDate(2026, 7, 2026), EncodeDate(2026, 12, 31));  // from 4 up: quarter 4
  EXPECT_EQ(QuarterEndDate(2026, 0, 2026), EncodeDate(2025, 12, 31));
  EXPECT_THROW(QuarterEndDate(2026, -1, 2026), EConvertError);
  EXPECT_THROW(QuarterStartDate(2026, 0, 2026), EConvertError);
  EXPECT_THROW(QuarterStartDate(2026, 5, 2026), EConvertError);

  EXPECT_EQ(NextQuarterStartDate(2026, EncodeDate(2026, 2, 15)), EncodeDate(2026, 4, 1));
  EXPECT_EQ(NextQuarterStartDate(2026, EncodeDate(2026, 11, 30)), EncodeDate(2027, 1, 1));
  EXPECT_EQ(PreviousQuarterStartDate(2026, EncodeDate(2026, 2, 15)), EncodeDate(2025, 10, 1));
  EXPECT_EQ(PreviousQuarterStartDate(2026, EncodeDate(2026, 5, 1)), EncodeDate(2026, 1, 1));
}

struct LenientCase {
  const char* text;
  const char* separator;
  double value;
  bool failed;
};

TEST(FixedFormatNumbers, LenientNumbersSkipWhatIsNoNumber) {
  const LenientCase cases[] = {
      {"(1,234.50)", ".", -1234.5, false},
      {"-12", ".", -12, false},
      {"12-", ".", 12, false},  // a later minus is skipped
      {"(5", ".", -5, false},
      {"5)", ".", -5, false},
      {"$12", ".", 12, false},
      {"+5", ".", 5, false},
      {"1 234", ".", 1234, false},
      {"\xe2\x82\xac 12", ".", 12, false},
      {"1e-3", ".", 0.001, false},
      {"2.5E+2", ".", 250, false},
      {"1,5", ",", 1.5, false},
      {"1.234,5", ",", 1234.5, false},
      {"1,5", ".", 15, false},
      {"  7.  ", ".", 7, false},
      {".5", ".", 0.5, false},
      {"1.2.3", ".", 0, true},
      {"", ".", 0, true},
      {"  \t", ".", 0, true},
      {"abc", ".", 0, true},
      {"-", ".", 0, true},
      {"1e", ".", 0, true},
      {"(1e3)", ".", 0, true},  // the exponent takes the rest of the text
      {"1e999", ".", 0, true},
  };
  for (const LenientCase& c : cases) {
    bool failed = !c.failed;
    const double value = StrToFloatLenient(c.text, failed, c.separator, false);
    EXPECT_EQ(failed, c.failed) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
}

TEST(FixedFormatNumbers, StrictModeNamesTheCharacter) {
  auto message = [](const char* text) -> std::string {
    bool failed = false;
    try {
      StrToFloatLenient(text, failed, ".", true);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  };
  EXPECT_EQ(message("1.2.3"), "Bad numberic value at . (multiple decimal seperators)");
  EXPECT_EQ(message("$12"), "Bad numberic value at $");
  EXPECT_EQ(message("12-"), "Bad numberic value at -");
  EXPECT_EQ(message("1,234"), "Bad numberic value at ,");
  EXPECT_EQ(message("\xe2\x82\xac"
                    "1"),
            "Bad numberic value at \xe2\x82\xac");
  EXPECT_EQ(message("(12.5)"), "no error");
  bool failed = true;
  EXPECT_DOUBLE_EQ(StrToFloatLenient("(12.5)", failed, ".", true), -12.5);
  EXPECT_FALSE(failed);
}

TEST(FixedFormatNumbers, EmptySeparatorMeansTheUsersOwn) {
  for (char separator : {'.', ','}) {
    TFormatSettings settings = TFormatSettings::UsEnglish();
    settings.DecimalSeparator = separator;
    settings.ThousandSeparator = separator == '.' ? ',' : '.';
    TFormatSettingsOverride locale(settings);
    bool failed = true;
    EXPECT_DOUBLE_EQ(StrToFloatSep("1,5", failed, ""), separator == ',' ? 1.5 : 15) << separator;
    EXPECT_DOUBLE_EQ(StrToFloatLenient("2.5", failed, "", false, settings), separator == '.' ? 2.5 : 25) << separator;
    // The dot forms never depend on the user's settings.
    EXPECT_DOUBLE_EQ(StrToFloatDot("1.5"), 1.5) << separator;
    EXPECT_DOUBLE_EQ(StrToFloatDot("x"), 0) << separator;
    EXPECT_EQ(FloatToStrDot(1.5), "1.5") << separator;
    EXPECT_EQ(FloatToStrDot(-1234.25), "-1234.25") << separator;
  }
}

TEST(FixedFormatNumbers, FloatToStrDotIsTheShortestForm) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {0.1 + 0.2, "0.3"},
      {100, "100"},
      {1e20, "1E+20"},
      {1.5e-7, "1.5E-07"},
      {0.0001, "0.0001"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {46086.5, "46086.5"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatToStrDot(value), text) << value;
}

}  // namespace
}  // namespace qv
