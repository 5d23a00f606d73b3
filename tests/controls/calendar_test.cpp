// Date parts, the sectioned date and time edit, the drop-down month and the calendar field
// editor: the parts and the key processing as tables on a pinned clock, locale and cut-off;
// the month popup and the field editor driven by keys and the mouse in an active window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <functional>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "controls/calendar_edit.h"
#include "controls/calendar_sections.h"
#include "controls/qv_calendar.h"
#include "controls/qv_date_time.h"
#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"
#include "platform/reflect/published.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;

TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }
// A TDateTime counts days from 30 December 1899 with the time of day as the fraction, so a date
// and a time add up to one value: At(1899, 12, 30, 9, 0) is 0 + 0.375.
TDateTime At(int y, int m, int d, int h, int n) { return EncodeDate(y, m, d) + EncodeTime(h, n, 0, 0); }

// US settings with a month/day/four-digit-year short date and a 12-hour clock.
TFormatSettings UsSettings() {
  // The four formats are written out here because the expected texts below are spelled by them.
  // Tests that need another locale copy these settings, change one format and put their own
  // override over the fixture's.
  TFormatSettings settings = TFormatSettings::UsEnglish();
  settings.ShortDateFormat = "m/d/yyyy";
  settings.LongDateFormat = "dddd, mmmm d, yyyy";
  settings.ShortTimeFormat = "h:nn ampm";
  settings.LongTimeFormat = "h:nn:ss ampm";
  return settings;
}

// Stands in for the error window. AcceptsReport says yes for whatever configuration it is given,
// so a report goes on to Display and lands in `shown`, in the order raised. Tests that look more
// than once clear the list in between.
class TErrors : public IProgramErrorSink {
public:
  std::vector<std::string> shown;
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { shown.push_back(message); }
};

// The pinned world: US settings, 15 March 2024 10:20:30, a session whose system component
// has the cut-off 2030, and the error window recorded.
class CalendarTest : public ::testing::Test {
protected:
  // The system component must be adopted before SetCutoff, which goes through the session's
  // component pointer. The sink that was installed before is kept for TearDown.
  void SetUp() override {
    testing_support::GuiApplication();
    previous_sink_ = SetProgramErrorSink(&errors_);
    session_.AdoptSystemComponent(std::make_unique<TSystemComponent>());
    SetCutoff(2030);
  }
  // The installed sink is a member of this fixture, so it has to be taken out before the fixture
  // dies; otherwise the program would keep a pointer to a destroyed object.
  void TearDown() override { SetProgramErrorSink(previous_sink_); }
  void SetCutoff(int cutoff) { session_.SystemComponentObject()->SetCenturyCutoff(cutoff); }
  // Sections of `code`, focused (edit format) and loaded with `value` (0: empty).
  std::unique_ptr<TCalendarSections> Sections(const std::string& code, TDateTime value = 0) {
    // The order matters: the format decides the sections, the value is loaded into them, and focus
    // then switches the text to the edit format. A value of 0 loads nothing, so midnight of 30
    // December 1899 cannot be asked for through this helper. The value travels as text with a dot,
    // whatever decimal separator the locale has.
    auto sections = std::make_unique<TCalendarSections>(&session_);
    sections->SetFormat(code);
    if (value != 0) sections->SetValueText(FloatToStrDot(value));
    sections->FocusChanged(true);
    return sections;
  }
  static void Type(TCalendarSections& sections, const std::string& keys) {
    for (const char key : keys) {
      // StartSection is set afresh for each key, so a key counts as beginning where the one before
      // it left off, as with separate key strokes. An exception from a refused key ends the loop,
      // and the keys after it are not sent.
      sections.StartSection = sections.CurrentSection;
      // The cast keeps a character above 127 from turning into a negative key code.
      sections.ProcessKey(static_cast<unsigned char>(key));
    }
  }
  static void Press(TCalendarSections& sections, int key) {
    // For keys that are codes rather than characters, such as ckLeft, ckUp or 8 for Backspace.
    sections.StartSection = sections.CurrentSection;
    sections.ProcessKey(key);
  }
  // Meant for a field that holds a value; tests of an empty one ask IsNull or compare GetValueText
  // with an empty string.
  static TDateTime ValueOf(const TCalendarSections& sections) { return StrToFloatDot(sections.GetValueText()); }
  static std::string Selected(const TCalendarSections& sections) {
    // SelStart counts from 0, as QString::mid expects, whereas the Start and Finish of a section
    // count from 1.
    return sections.Text().mid(sections.SelStart(), sections.SelLength()).toStdString();
  }

  // The overrides are declared before the session, so they are in force while it is built and are
  // still there when it is destroyed, members being destroyed in reverse order.
  TFormatSettingsOverride settings_{UsSettings()};
  TClockOverride clock_{At(2024, 3, 15, 10, 20) + EncodeTime(0, 0, 30, 0)};
  TErrors errors_;
  IProgramErrorSink* previous_sink_ = nullptr;
  TQvConfiguration session_;
};

// --- Date parts ---------------------------------------------------------------------------------

TEST_F(CalendarTest, PartSettersFollowTheCalendarAndReportWhatTheyReplace) {
  const std::string day_report = "TQvDateTime.SetDay: The day is not in the valid range of days for the current month.";
  // One row is a start value, one change and the value after it. An empty `report` means that the
  // error sink must stay silent, not that the report goes unchecked.
  struct Case {
    const char* name;
    TDateTime start;
    std::function<void(TQvDateTime&)> change;
    TDateTime expected;
    std::string report;
  };
  // Out-of-range parts differ in how they are settled. Day 31 in April falls to the 1st and is
  // reported, while day 29 in a short February becomes the 28th silently. Month 13 wraps to 1 and
  // month 0 to 12 within the same year. Quarter 5 gives the first quarter and hour 25 gives hour
  // 1, both with a report.
  const Case cases[] = {
      {"day 31 in April", Day(2024, 4, 15), [](TQvDateTime& t) { t.SetDay(31); }, Day(2024, 4, 1), day_report},
      {"day 29 in February 2023", Day(2023, 2, 10), [](TQvDateTime& t) { t.SetDay(29); }, Day(2023, 2, 28), ""},
      {"then a leap year", Day(2023, 2, 10),
       [](TQvDateTime& t) {
         // The value reads 28 February after this call, but the 29 asked for is remembered: once
         // the year becomes 2024, a leap year, the date moves to the 29th.
         t.SetDay(29);
         t.SetYear(24);
       },
       Day(2024, 2, 29), ""},
      {"month 13 wraps to January", Day(2024, 1, 31), [](TQvDateTime& t) { t.SetMonth(13); }, Day(2024, 1, 31), ""},
      {"month 0 is December", Day(2024, 3, 15), [](TQvDateTime& t) { t.SetMonth(0); }, Day(2024, 12, 15), ""},
      {"February cuts the day", Day(2024, 1, 31), [](TQvDateTime& t) { t.SetMonth(2); }, Day(2024, 2, 29), ""},
      {"year 29 below the cut-off", Day(2024, 6, 1), [](TQvDateTime& t) { t.SetYear(29); }, Day(2029, 6, 1), ""},
      {"year 30 at the cut-off", Day(2024, 6, 1), [](TQvDateTime& t) { t.SetYear(30); }, Day(1930, 6, 1), ""},
      {"century then year", Day(1990, 6, 1),
       [](TQvDateTime& t) {
         // A century that was set outranks the cut-off. Year 45 lies above the cut-off's 30 and
         // would otherwise belong to the 1900s, like the row with year 30.
         t.SetCentury(20);
         t.SetYear(45);
       },
       Day(2045, 6, 1), ""},
      {"quarter 3 drops the time", At(2024, 8, 15, 14, 30), [](TQvDateTime& t) { t.SetQuarter(3); }, Day(2024, 7, 1),
       ""},
      {"quarter 5", At(2024, 8, 15, 14, 30), [](TQvDateTime& t) { t.SetQuarter(5); }, Day(2024, 1, 1),
       "TQvDateTime.SetQuarter: The quarter must be a value between 1 and 4."},
      {"hour 25", At(2024, 8, 15, 14, 30), [](TQvDateTime& t) { t.SetHour(25); }, At(2024, 8, 15, 1, 30),
       "TQvDateTime.SetHour: The hour is not in the range."},
      {"one month on", Day(2024, 1, 31), [](TQvDateTime& t) { t.IncPart(1, dpMonth); }, Day(2024, 2, 29), ""},
      {"one quarter back", Day(2024, 5, 15), [](TQvDateTime& t) { t.IncPart(-1, dpQuarter); }, Day(2024, 1, 1), ""},
      {"PM at 09:15", At(2024, 5, 15, 9, 15), [](TQvDateTime& t) { t.SetAmPm(1); }, At(2024, 5, 15, 21, 15), ""},
      {"PM at 21:15", At(2024, 5, 15, 21, 15), [](TQvDateTime& t) { t.SetAmPm(1); }, At(2024, 5, 15, 21, 15), ""},
      {"Saturday of the week", Day(2024, 5, 15), [](TQvDateTime& t) { t.SetDayOfWeek(6); }, Day(2024, 5, 18), ""},
      {"a century of years", Day(2024, 5, 15), [](TQvDateTime& t) { t.IncPart(100, dpCentury); }, Day(2124, 5, 15), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a report from one row would be counted against the next.
    errors_.shown.clear();
    TQvDateTime time(&session_);
    time.SetValue(c.start);
    c.change(time);
    // Times are binary fractions of a day and sums of them round. The tolerance of 1e-9 day is
    // under a tenth of a millisecond, far less than the smallest step tested.
    EXPECT_NEAR(time.GetValue(), c.expected, 1e-9);
    if (c.report.empty())
      EXPECT_TRUE(errors_.shown.empty());
    else
      EXPECT_EQ(errors_.shown, std::vector<std::string>{c.report});
  }
}

TEST_F(CalendarTest, TheCutOffOfTheSystemComponentPlacesTwoDigitYears) {
  // The cut-off is the first year that no longer belongs to the window of a hundred years. With
  // 2020 the window is 1920 to 2019, so 19 gives 2019 and 24 gives 1924; with 2030 it is 1930 to
  // 2029, so 24 gives 2024.
  for (const auto& [cutoff, year, expected] : {std::tuple{2030, 24, 2024}, {2020, 24, 1924}, {2020, 19, 2019}}) {
    SetCutoff(cutoff);
    TQvDateTime time(&session_);
    // The start lies in the 2000s, so the 1924 expected in the second row can't come from keeping
    // the century already held.
    time.SetValue(Day(2000, 6, 1));
    time.SetYear(year);
    EXPECT_EQ(time.GetYear(), expected) << cutoff << " " << year;
  }
}

TEST_F(CalendarTest, ATimeOnlyFieldKeepsTheFractionAndNullReadsZero) {
  TQvDateTime time(&session_);
  // With time parts and no date parts, SetValue drops the whole days: 45000.75 is held as 0.75,
  // which is 18:00.
  time.HasTimeParts = true;
  time.SetValue(45000.75);
  EXPECT_DOUBLE_EQ(time.GetValue(), 0.75);
  time.SetNull(true);
  EXPECT_TRUE(time.IsNull);
  EXPECT_EQ(time.GetValue(), 0);
  // Setting null stores the value held until then, already cut to its fraction, as OldValue.
  // GetValue reads 0 for null, which is also midnight, so callers must ask IsNull to tell the two
  // apart.
  EXPECT_DOUBLE_EQ(time.OldValue, 0.75);
}

TEST_F(CalendarTest, FormatCodesTranslateIntoDateAndTimeHalves) {
  struct Case {
    const char* code;
    const char* edit_format;
    const char* edit_date_format;
  };
  // A tab divides the date half from the time half of an edit format, and EditDateFormat is the
  // half before it, empty for a code with time alone. In a code with a bar, the right side governs
  // editing.
  const Case cases[] = {
      {"DTW", "ddd m/d/yy\th:nn ampm", "ddd m/d/yy"}, {"DCT", "m/d/yyyy\th:nn ampm", "m/d/yyyy"},
      {"ST", "m/d/yyyy\th:nn:ss ampm", "m/d/yyyy"},   {"QC", "qq yyyy", "qq yyyy"},
      {"ET", "m/d/yyyy\th:nn ampm", "m/d/yyyy"},      {"T", "h:nn ampm", ""},
      {"D|DT", "m/d/yy\th:nn ampm", "m/d/yy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TQvDateTime time(&session_);
    time.SetFormat(c.code);
    EXPECT_EQ(time.Formats.EditFormat, c.edit_format);
    EXPECT_EQ(time.Formats.EditDateFormat, c.edit_date_format);
    EXPECT_EQ(time.Formats.CenturyFormat, "m/d/yyyy");
  }
  TQvDateTime split(&session_);
  split.SetFormat("D|DT");
  // The left side of the bar governs display: the field shows the date alone and edits date and
  // time.
  EXPECT_EQ(split.Formats.DisplayFormat, "m/d/yy");
  EXPECT_EQ(split.Formats.YearFormat, "");
  TFormatSettings iso = UsSettings();
  iso.ShortDateFormat = "yyyy-mm-dd";
  const TFormatSettingsOverride year_first(iso);
  // The formats follow the settings in force when the object is made, so this one is built after
  // the override and needs no SetFormat. A short date that begins with its year yields a
  // YearFormat, while the month-first one above leaves it empty.
  EXPECT_EQ(TQvDateTime(&session_).Formats.YearFormat, "y");
}

TEST_F(CalendarTest, DisplayTextIsEmptyForNoDateAndQuartersComeFromTheCellsValue) {
  TQvDateTime time(&session_);
  time.HasDateParts = true;
  EXPECT_EQ(time.DisplayText("m/d/yy", 0), "");
  // A year far out of range counts as no date, just as 0 does, and gives an empty text rather than
  // a formatted one.
  EXPECT_EQ(time.DisplayText("m/d/yy", Day(9950, 1, 1)), "");
  EXPECT_EQ(time.DisplayText("m/d/yy", Day(2024, 12, 25)), "12/25/24");
  // The editor holds a value of the first quarter of 2023; the cell's value is August 2024.
  time.SetValue(Day(2023, 2, 1));
  time.SetFormat("Q");
  // Quarters are worked out from the value passed in: August is in the third quarter. The held
  // February 2023 would have given Q1 '23.
  EXPECT_EQ(time.DisplayText(time.Formats.DisplayFormat, Day(2024, 8, 15)), "Q3 '24");
  time.SetFormat("QC");
  EXPECT_EQ(time.DisplayText(time.Formats.DisplayFormat, Day(2024, 8, 15)), "Q3 2024");
}

// --- Sections and keys --------------------------------------------------------------------------

TEST_F(CalendarTest, DigitsFillMonthDayAndYearByTheCutOff) {
  for (const auto& [cutoff, year] : {std::pair{2030, 2024}, {2020, 1924}}) {
    SetCutoff(cutoff);
    auto sections = Sections("D");
    ASSERT_EQ(sections->Sections().size(), 3u);
    // Month and day are each complete at their second digit, so six digits fill three sections
    // without a separator. The text is 12/25/24 under both cut-offs, which is why the value has to
    // be compared as well.
    Type(*sections, "122524");
    EXPECT_EQ(ValueOf(*sections), Day(year, 12, 25)) << cutoff;
    EXPECT_EQ(sections->Text().toStdString(), "12/25/24");
    EXPECT_EQ(sections->CurrentSection, 2);
  }
}

TEST_F(CalendarTest, AYearTypedWithFourDigitsIsKeptAndOnlyShorterYearsFollowTheCutOff) {
  SetCutoff(2020);
  struct Case {
    const char* keys;
    int year;
  };
  // Up to two digits go by the cut-off of 2020: 5 and 19 give 2005 and 2019, 20 and 24 give 1920
  // and 1924. Three or four digits are the year as written, so 202 and 0024 are the years 202 and
  // 24. A fifth digit starts the year again: in 20245 the last 5 alone counts and gives 2005.
  const Case cases[] = {
      {"3/4/5", 2005},    {"3/4/19", 2019},   {"3/4/20", 1920}, {"3/4/24", 1924}, {"3/4/1924", 1924},
      {"3/4/2024", 2024}, {"3/4/2099", 2099}, {"3/4/0024", 24}, {"3/4/202", 202}, {"3/4/20245", 2005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto sections = Sections("D");
    // A 3 completes the month by itself, as no month has 3 as its first of two digits. The slash
    // typed after it must then leave the day section current instead of skipping it.
    Type(*sections, c.keys);
    EXPECT_EQ(ValueOf(*sections), Day(c.year, 3, 4));
    EXPECT_EQ(sections->CurrentSection, 2);
  }
  // A year of zeros is refused and leaves the three digits before it.
  auto zeros = Sections("D");
  // Three zeros are still accepted, so they are typed outside the EXPECT_THROW and just the fourth
  // has to raise. What remains is 2000, since 00 lies below the cut-off's 20.
  Type(*zeros, "3/4/000");
  EXPECT_THROW(Type(*zeros, "0"), Exception);
  EXPECT_EQ(ValueOf(*zeros), Day(2000, 3, 4));
  // Where a section follows the year, the year ends at its fourth digit or at a blank or a
  // separator before it; one or two digits still follow the cut-off.
  const struct {
    const char* code;
    const char* keys;
    // The row 3/4/2024930 has no separator after the year: the fourth digit ends it, 9 completes
    // the hour, as no hour starts with 9 and has two digits, and 30 fills the minutes.
    int year;
  } with_time[] = {
      {"DT", "3/4/2024 9:30", 2024},  {"DT", "3/4/2024930", 2024}, {"DT", "3/4/24 9:30", 1924},
      {"DT", "3/4/19 9:30", 2019},    {"DT", "3/4/5 9:30", 2005},  {"DT", "3/4/24:9:30", 1924},
      {"DCT", "3/4/2024 9:30", 2024},
  };
  for (const auto& c : with_time) {
    SCOPED_TRACE(std::string(c.code) + " " + c.keys);
    auto sections = Sections(c.code);
    Type(*sections, c.keys);
    // The 30 seconds of the pinned clock must not slip into the typed time. They would put it
    // about 0.00035 day off, well beyond the tolerance.
    EXPECT_NEAR(ValueOf(*sections), At(c.year, 3, 4, 9, 30), 1e-9);
  }
  // A four-digit year whose century advancing skips takes the four digits; a century that is
  // typed leaves the year its last two.
  for (const char* code : {"DC", "D4"}) {
    SCOPED_TRACE(code);
    auto four = Sections(code);
    // The cut-off is still 2020 here, so 24 alone would be read as 1924; 2024 shows that the first
    // two digits reached the century.
    Type(*four, "3/4/2024");
    EXPECT_EQ(ValueOf(*four), Day(2024, 3, 4));
  }
}

TEST_F(CalendarTest, AdvancingSkipsTheCenturyWhichTheArrowsStillVisit) {
  // A four-digit year is split in two sections, c for the first two digits and y for the last two,
  // so the year is section 3 here and not 2.
  auto sections = Sections("DC", Day(2024, 4, 10));
  std::vector<std::string> letters;
  for (const auto& s : sections->Sections()) letters.push_back(s->Letters);
  EXPECT_EQ(letters, (std::vector<std::string>{"m", "d", "c", "y"}));
  Type(*sections, "3");
  EXPECT_EQ(sections->CurrentSection, 1);
  // With 15 the day is complete, and the move onwards passes section 2, the century, and stops at
  // the year.
  Type(*sections, "15");
  EXPECT_EQ(sections->CurrentSection, 3);
  EXPECT_EQ(Selected(*sections), "24");
  Press(*sections, ckLeft);
  EXPECT_EQ(sections->CurrentSection, 2);
  EXPECT_EQ(Selected(*sections), "20");
  // One step on the century is a hundred years, 2024 to 2124; month and day stay.
  Press(*sections, ckUp);
  EXPECT_EQ(ValueOf(*sections), Day(2124, 3, 15));
  Press(*sections, ckRight);
  EXPECT_EQ(sections->CurrentSection, 3);
}

TEST_F(CalendarTest, AnInvalidSecondDigitMovesOnToTheNextSection) {
  auto april = Sections("D", Day(2024, 4, 10));
  Press(*april, ckRight);
  // The 3 is taken as the day and waits for a second digit. April has no 31st, so the 1 goes to
  // the year instead and the result is 3 April 2001.
  Type(*april, "31");
  EXPECT_EQ(ValueOf(*april), Day(2001, 4, 3));
  EXPECT_EQ(april->CurrentSection, 2);
  auto february = Sections("D", Day(2023, 2, 10));
  Press(*february, ckRight);
  // Here 29 is accepted although 2023 has no such day, because the year may still be changed. The
  // value shows the 28th meanwhile, and no report is made.
  Type(*february, "29");
  EXPECT_EQ(ValueOf(*february), Day(2023, 2, 28));
  EXPECT_TRUE(errors_.shown.empty());
}

TEST_F(CalendarTest, ADigitThatFitsNoSectionRaisesAndLeavesTheValue) {
  auto quarter = Sections("Q");
  ASSERT_EQ(quarter->Sections().size(), 1u);
  try {
    Type(*quarter, "5");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid date input");
  }
  // The refused digit must leave nothing behind: the field was empty and has to stay null, without
  // today's date being filled in on the way.
  EXPECT_TRUE(quarter->IsNull());
  EXPECT_EQ(quarter->Text().toStdString(), "");
  Type(*quarter, "3");
  // An accepted digit in an empty field takes the year from the pinned clock and the first day of
  // the quarter: 3 gives 1 July 2024.
  EXPECT_EQ(ValueOf(*quarter), Day(2024, 7, 1));
  EXPECT_EQ(quarter->Text().toStdString(), "Q3 '24");
}

TEST_F(CalendarTest, TheLetterCheckRefusesTheCodeAndKeepsTheFormat) {
  auto sections = Sections("D");
  try {
    sections->SetFormat("DX");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The letter X is not valid in the format for a calendar.");
  }
  // The code is checked before it is taken over, so after the exception the sections still work
  // with the former format.
  EXPECT_EQ(sections->Time().Formats.Code, "D");
  // The system component's override takes the place of the date letters.
  SetPropValue(*session_.SystemComponentObject(), "DateFormatOverride", Variant("DC"));
  // These sections are made after the override is set, because the helper calls SetFormat at once
  // and the override is applied there: DC replaces the D of DT and the time letter stays.
  auto overridden = Sections("DT");
  EXPECT_EQ(overridden->Time().Formats.Code, "DCT");
  EXPECT_EQ(overridden->Time().Formats.EditFormat, "m/d/yyyy\th:nn ampm");
}

TEST_F(CalendarTest, AOneLetterDaySectionCoversItsFullStop) {
  TFormatSettings settings = UsSettings();
  settings.ShortDateFormat = "d. mmmm yyyy";
  const TFormatSettingsOverride day_first(settings);
  auto sections = Sections("S", Day(2024, 5, 5));
  EXPECT_EQ(sections->Text().toStdString(), "5. May 2024");
  const auto& parts = sections->Sections();
  ASSERT_GE(parts.size(), 2u);
  EXPECT_EQ(parts[0]->Separator.toStdString(), " ");
  // Start and Finish count characters from 1, both ends included, in the text shown and not in the
  // format: "5." is 1 to 2 and "May" is 4 to 6, though the format has four letters for the month.
  // The separator is then the blank alone.
  EXPECT_EQ(std::pair(parts[0]->Start, parts[0]->Finish), std::pair(1, 2));
  EXPECT_EQ(std::pair(parts[1]->Start, parts[1]->Finish), std::pair(4, 6));
}

// A click selects the section under the caret, its separator included; the last section's
// area reaches one character past the text, where a click after its end puts the caret.
TEST_F(CalendarTest, AClickSelectsTheSectionUnderTheCaret) {
  struct Case {
    const char* code;
    int caret;
    const char* selected;
  };
  // Click counts positions from 1. In 12/25/24 the month owns 1 to 3 with its slash, the day 4 to
  // 6 and the year 7 to 9, where 9 is one past the text. With a time, 9 is the tab and still
  // belongs to the year, the hour begins at 10, and AM covers 16 to 18.
  const Case cases[] = {
      {"D", 1, "12"}, {"D", 3, "12"},  {"D", 4, "25"},   {"D", 6, "25"},   {"D", 7, "24"},
      {"D", 9, "24"}, {"DT", 9, "24"}, {"DT", 10, "10"}, {"DT", 16, "AM"}, {"DT", 18, "AM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.caret));
    auto sections = Sections(c.code, At(2024, 12, 25, 10, 20));
    // Starting on the day makes a click that does nothing visible in the rows that expect another
    // section.
    sections->SelectSection(1);
    sections->Click(c.caret);
    EXPECT_EQ(Selected(*sections), c.selected) << sections->Text().toStdString();
  }
  // Beyond that area the current section stays.
  auto sections = Sections("D", Day(2024, 12, 25));
  sections->SelectSection(1);
  sections->Click(10);
  EXPECT_EQ(Selected(*sections), "25");
}

TEST_F(CalendarTest, TimeSectionsCompleteEarlyAndSpinByTheirSteps) {
  // Nine o'clock on day zero is 0.375, a value without a date. It is not 0, so the helper does
  // load it.
  auto sections = Sections("T", At(1899, 12, 30, 9, 0));
  std::vector<int> kinds;
  for (const auto& s : sections->Sections()) kinds.push_back(s->Kind);
  EXPECT_EQ(kinds, (std::vector<int>{dpHour, dpMinute, dpAmPm}));
  Press(*sections, ckRight);
  // No minute from 00 to 59 starts with 7 and has two digits, so the section is complete after one
  // key and the next becomes current.
  Type(*sections, "7");
  EXPECT_EQ(sections->CurrentSection, 2);
  EXPECT_EQ(sections->Text().toStdString(), "9:07 AM");
  Press(*sections, ckLeft);
  // Minutes spin by a quarter of an hour from where they stand, 7 to 22, and are not rounded to a
  // multiple of 15.
  Press(*sections, ckUp);
  EXPECT_EQ(sections->Text().toStdString(), "9:22 AM");
  Press(*sections, ckRight);
  // The letter p adds twelve hours to the morning time, so 9:22 is stored as 21:22.
  Type(*sections, "p");
  EXPECT_EQ(sections->Text().toStdString(), "9:22 PM");
  EXPECT_EQ(sections->GetValueText(), FloatToStrDot(EncodeTime(21, 22, 0, 0)));
}

TEST_F(CalendarTest, MinutesAfterAnHourInTheSystemTimeNeverChangeTheMonth) {
  TFormatSettings settings = UsSettings();
  // The letters mm stand for the month in a date but for minutes after an hour. If the section
  // were taken for a month, the 45 typed below would alter the date.
  settings.LongTimeFormat = "hh:mm:ss";
  const TFormatSettingsOverride clock24(settings);
  auto sections = Sections("ST", At(2024, 5, 15, 9, 0));
  EXPECT_EQ(sections->Text().toStdString(), "5/15/2024\t09:00:00");
  // End goes to the last section, the seconds; one step left reaches the minutes.
  Press(*sections, ckEnd);
  Press(*sections, ckLeft);
  EXPECT_EQ(sections->Sections()[sections->CurrentSection]->Kind, dpMinute);
  Type(*sections, "45");
  EXPECT_EQ(ValueOf(*sections), At(2024, 5, 15, 9, 45));
}

TEST_F(CalendarTest, TheSameInitialCyclesThroughTheMonthNames) {
  TFormatSettings settings = UsSettings();
  settings.ShortDateFormat = "mmmm d, yyyy";
  const TFormatSettingsOverride long_month(settings);
  auto sections = Sections("S", Day(2024, 12, 5));
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    // The search starts behind the month shown and wraps round the year: December gives January,
    // then June, then July. Day and year are left alone.
    Type(*sections, "j");
    shown.push_back(sections->Text().toStdString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"January 5, 2024", "June 5, 2024", "July 5, 2024"}));
  Type(*sections, "\"");
  EXPECT_EQ(sections->Text().toStdString(), "August 5, 2024");
  // A separator typed in a names section moves on.
  Type(*sections, " ");
  EXPECT_EQ(sections->CurrentSection, 1);
}

TEST_F(CalendarTest, BackspaceEmptiesAndTheNextDigitFillsTodayFirst) {
  auto sections = Sections("D", Day(2020, 1, 1));
  // Backspace empties the whole field, not just the current section.
  Press(*sections, 8);
  EXPECT_TRUE(sections->IsNull());
  EXPECT_EQ(sections->GetValueText(), "");
  // Clearing an empty field again is no step of its own: undo still gives the value back.
  Press(*sections, 8);
  EXPECT_DOUBLE_EQ(sections->Time().OldValue, Day(2020, 1, 1));
  // An empty field is first filled with the pinned today, 15 March 2024, and the digit then
  // replaces the month, giving 15 May.
  Type(*sections, "5");
  EXPECT_EQ(ValueOf(*sections), Day(2024, 5, 15));
  EXPECT_EQ(sections->CurrentSection, 1);
  // One key is one step of undo: the field is empty again.
  sections->Undo();
  EXPECT_TRUE(sections->IsNull());
  EXPECT_EQ(sections->Text().toStdString(), "");
  EXPECT_FALSE(sections->CanUndo);
}

TEST_F(CalendarTest, ACopiedDatePastesBackAsTheSameDateWhateverTheCutOff) {
  SetCutoff(2020);
  auto sections = Sections("DT", At(2024, 12, 25, 14, 30));
  const std::string copied = sections->CopyText();
  // The copy carries a four-digit year although the field shows two. Pasted as 24, the year would
  // be read as 1924 under this cut-off.
  EXPECT_EQ(copied, "12/25/2024 2:30:00 pm");
  auto other = Sections("DT");
  ASSERT_TRUE(other->Paste(copied));
  EXPECT_NEAR(ValueOf(*other), At(2024, 12, 25, 14, 30), 1e-9);
  // A text that can't be read returns false and leaves the former value in place, so the caller
  // can decide what else to do with it.
  EXPECT_FALSE(other->Paste("no date at all"));
  EXPECT_NEAR(ValueOf(*other), At(2024, 12, 25, 14, 30), 1e-9);
}

TEST_F(CalendarTest, SectionDiagnosticsGoToTheErrorWindowAndTheKeyGoesOn) {
  auto sections = Sections("D", Day(2024, 4, 10));
  // The D format has three sections, so index 7 is refused. This goes to the error sink and isn't
  // raised as an exception.
  sections->SelectSection(7);
  EXPECT_EQ(errors_.shown,
            std::vector<std::string>{"TCalendarEdit.SetCurrentSection: The current section is out of range."});
  EXPECT_EQ(sections->CurrentSection, 0);
  errors_.shown.clear();
  // The field is written directly, past the check in SelectSection, to bring ProcessKey into a
  // state it has to recover from. It reports the state, goes on with the first section, and the 6
  // becomes the month.
  sections->CurrentSection = -1;
  Type(*sections, "6");
  EXPECT_EQ(errors_.shown, std::vector<std::string>{"TCalendarEdit.ProcessKey: The FCurrentSection is set to -1."});
  EXPECT_EQ(ValueOf(*sections), Day(2024, 6, 10));
  EXPECT_EQ(sections->CurrentSection, 1);
}

TEST_F(CalendarTest, NoKeyLeavesTheCurrentSectionOutOfRange) {
  const std::vector<std::string> codes = {"D", "DC", "DT", "Q", "QC", "T", "LT", "W", "D|DT"};
  const int keys[] = {ckEnd, ckHome, ckLeft, ckRight, ckUp, ckDown, '1', '9', '0', ' ', '/', 'a', 'p', 8, '3'};
  for (const std::string& code : codes) {
    auto sections = Sections(code);
    // The sections are not rebuilt between rounds, so the same keys meet the states that earlier
    // keys left, empty, filled or half typed.
    for (int round = 0; round < 3; ++round) {
      for (const int key : keys) {
        // A key may be refused with an exception, which is a valid outcome here. The section index
        // is checked afterwards in either case.
        try {
          Press(*sections, key);
        } catch (const Exception&) {}
        ASSERT_GE(sections->CurrentSection, 0) << code;
        // A format without sections has no upper bound to compare with; index 0 is then accepted.
        if (sections->Sections().empty()) continue;
        ASSERT_LT(sections->CurrentSection, static_cast<int>(sections->Sections().size())) << code;
      }
    }
  }
}

// --- The month popup ----------------------------------------------------------------------------

class MonthPopupTest : public CalendarTest {
protected:
  void SetUp() override {
    // The base runs first, because the edit is built on the session and its system component. As a
    // member of the derived class, the edit is also destroyed before that session.
    CalendarTest::SetUp();
    edit_ = std::make_unique<TCalendarEdit>(nullptr, &session_);
    edit_->SetFormat("D");
  }
  std::unique_ptr<TfrmCalPop> Popup(TDateTime value) {
    // The value is set before the popup is built, since the popup already has its selected date
    // when the constructor returns. It keeps working on the edit, so the edit must outlive it.
    if (value != 0)
      edit_->SetValueText(FloatToStrDot(value));
    else
      edit_->ClearValue();
    return std::make_unique<TfrmCalPop>(edit_.get());
  }
  static TDateTime Key(TfrmCalPop& popup, Qt::Key key) {
    // The key goes straight to the popup, which need not be shown for this.
    QTest::keyClick(&popup, key);
    return popup.SelectedDate;
  }
  std::unique_ptr<TCalendarEdit> edit_;
};

// An edit made on its own is read-only (and so, following its state, disabled): a paste that is
// no date leaves text and value alone, whether pressed or asked for, while a date still pastes.
TEST_F(MonthPopupTest, ABareEditIsReadOnlyAndAPasteOfNoDateChangesNothing) {
  EXPECT_TRUE(edit_->isReadOnly());
  edit_->SetValueText(FloatToStrDot(Day(2024, 12, 25)));
  const QString shown = edit_->text();
  // Guards the comparisons below: two empty texts would also be equal.
  ASSERT_FALSE(shown.isEmpty());
  QGuiApplication::clipboard()->setText("abc");
  QTest::keyClick(edit_.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit_->text(), shown);
  edit_->PasteFromClipboard();
  EXPECT_EQ(edit_->text(), shown);
  EXPECT_EQ(StrToFloatDot(edit_->GetValueText()), Day(2024, 12, 25));
  QGuiApplication::clipboard()->setText("7/4/2024");
  edit_->PasteFromClipboard();
  EXPECT_EQ(StrToFloatDot(edit_->GetValueText()), Day(2024, 7, 4));
}

TEST_F(MonthPopupTest, AMonthBeginningOnSaturdayNeedsTheSixthRow) {
  // 1 March 2025 is a Saturday, the seventh column, so the 31st is at index 6 + 30 = 36, in the
  // row of indices 35 to 41. Days counts from 0 and SelectedCell from 1: the 10th is at index 15
  // and is cell 16.
  auto popup = Popup(Day(2025, 3, 10));
  EXPECT_EQ(popup->Days[5].trimmed().toStdString(), "");
  EXPECT_EQ(popup->Days[6].toStdString(), "1");
  EXPECT_EQ(popup->Days[36].toStdString(), "31");
  EXPECT_EQ(popup->Days[37].trimmed().toStdString(), "");
  EXPECT_EQ(popup->SelectedCell, 16);
  EXPECT_EQ(popup->width(), 21 * popup->CellWidth + 8);
  EXPECT_EQ(popup->height(), 8 * popup->RowHeight + 2);
}

TEST_F(MonthPopupTest, PageAndYearKeysKeepTheDayInTheTargetMonth) {
  struct Case {
    TDateTime start;
    Qt::Key key;
    TDateTime expected;
  };
  // Home goes a year forward and End a year back. From 29 February 2024, Home lands on 1 March
  // 2025, as 2025 has no such day. Up is a week back, and Right may cross into the next month.
  const Case cases[] = {
      {Day(2024, 5, 31), Qt::Key_PageUp, Day(2024, 5, 1)},    {Day(2024, 3, 31), Qt::Key_PageUp, Day(2024, 2, 29)},
      {Day(2023, 1, 31), Qt::Key_PageDown, Day(2023, 2, 28)}, {Day(2024, 2, 29), Qt::Key_Home, Day(2025, 3, 1)},
      {Day(2024, 6, 10), Qt::Key_End, Day(2023, 6, 10)},      {Day(2024, 6, 10), Qt::Key_Up, Day(2024, 6, 3)},
      {Day(2024, 6, 30), Qt::Key_Right, Day(2024, 7, 1)},
  };
  for (const Case& c : cases) {
    auto popup = Popup(c.start);
    EXPECT_EQ(Key(*popup, c.key), c.expected) << FormatDateTimeFixed("m/d/yyyy", c.start) << " key " << c.key;
  }
}

TEST_F(MonthPopupTest, AnEmptyFieldOpensOnTodayAndABlankCellSelectsNothing) {
  auto popup = Popup(0);
  // Today is taken without its time; the 10:20:30 of the pinned clock is dropped.
  EXPECT_EQ(popup->SelectedDate, Day(2024, 3, 15));
  popup->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.get()));
  // March 2024 begins on a Friday: cell 1 is blank.
  QTest::mouseClick(popup.get(), Qt::LeftButton, Qt::NoModifier, popup->CellRect(1).center());
  EXPECT_TRUE(popup->isVisible());
  EXPECT_FALSE(popup->Chosen());
  EXPECT_EQ(popup->SelectedDate, Day(2024, 3, 15));
  const QImage shot = popup->grab().toImage();
  EXPECT_EQ(shot.size(), popup->size());
  // The selected cell is drawn in a frame of its own.
  const QRect selected = popup->CellRect(popup->SelectedCell);
  // The second point lies a full cell height below the centre, so it falls in the cell of 22
  // March, which is not selected, and gives the colour to tell the frame from.
  EXPECT_NE(shot.pixelColor(selected.topLeft()), shot.pixelColor(selected.center() + QPoint(0, selected.height())));
  popup->close();
}

TEST_F(MonthPopupTest, ADragSelectsTheDaysPassedAndTheReleaseChooses) {
  auto popup = Popup(Day(2024, 3, 15));
  popup->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.get()));
  // Finds a cell by the day it shows, counted from 1 as CellRect expects, or 0 if no cell has that
  // text. In this month the 4th is cell 9 and the 12th is cell 17.
  auto cell_of = [&](const char* day) {
    for (int k = 1; k <= 42; ++k)
      if (popup->Days[k - 1] == day) return k;
    return 0;
  };
  // Pressing selects the day at once but doesn't choose it; the popup stays open until the button
  // is released.
  QTest::mousePress(popup.get(), Qt::LeftButton, Qt::NoModifier, popup->CellRect(cell_of("4")).center());
  EXPECT_TRUE(popup->Dragging);
  EXPECT_EQ(popup->SelectedDate, Day(2024, 3, 4));
  QTest::mouseMove(popup.get(), popup->CellRect(cell_of("12")).center());
  EXPECT_EQ(popup->SelectedDate, Day(2024, 3, 12));
  QTest::mouseRelease(popup.get(), Qt::LeftButton, Qt::NoModifier, popup->CellRect(cell_of("12")).center());
  EXPECT_TRUE(popup->Chosen());
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(StrToFloatDot(edit_->GetValueText()), Day(2024, 3, 12));
}

// --- The calendar field editor ------------------------------------------------------------------

class CalendarFieldTest : public FieldEditorFixture {
protected:
  void SetUp() override {
    FieldEditorFixture::SetUp();
    // A skip or a fatal failure in the base's SetUp returns from that function alone, so it has to
    // be tested here before the session is used.
    if (IsSkipped() || HasFatalFailure()) return;
    Session().AdoptSystemComponent(std::make_unique<TSystemComponent>());
    Session().SystemComponentObject()->SetCenturyCutoff(2030);
  }
  // The open-date column of the Matters grid.
  static int OpenDateColumn(TGridManager& grid) {
    // The column is found by its source name, so the test does not depend on the display order.
    // Callers must check for -1 before they use the result.
    for (int col = 0; col < grid.GetColumnCount(); ++col)
      if (grid.DisplayColumnEntry(col).Column->SourceColumnName() == "open_date") return col;
    return -1;
  }
  TFormatSettingsOverride settings_{UsSettings()};
  TClockOverride clock_{At(2024, 3, 15, 10, 20)};
};

TEST_F(CalendarFieldTest, TheOpenDateButtonDropsTheMonthAndTheChosenDayComesBack) {
  TGridManager& grid = ShownGrid();
  const int col = OpenDateColumn(grid);
  ASSERT_GE(col, 0);
  auto* editor = dynamic_cast<TQvCalendar*>(EditorAt(grid, col));
  ASSERT_NE(editor, nullptr) << "the open date has no calendar editor";
  grid.GotoCell(col, grid.GetCurrentRecord(), true);
  // Pending events are handled here so that the editor is in place and visible before it is asked
  // for.
  QApplication::processEvents();
  auto* edit = editor->CalendarEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->isVisible());
  edit->setFocus();
  QApplication::processEvents();
  edit->SetDateValue(Day(2024, 5, 31), false);

  // Keys into the popup: Page Up, then Enter takes 1 May.
  bool seen = false;
  // The click below returns after the popup has closed, so the keys must be queued beforehand. The
  // zero timer fires in the event loop that runs while the popup is open.
  QTimer::singleShot(0, [&] {
    auto* popup = dynamic_cast<TfrmCalPop*>(QApplication::activePopupWidget());
    // Without a popup the keys are not sent and `seen` stays false, so the test fails with a clear
    // check and not on a null pointer.
    if (!popup) return;
    seen = true;
    QTest::keyClick(popup, Qt::Key_PageUp);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_EQ(StrToFloatDot(edit->GetValueText()), Day(2024, 5, 1));
  // The window is active again once the popup has gone.
  ASSERT_TRUE(QTest::qWaitForWindowActive(edit->window()));
  EXPECT_TRUE(edit->hasFocus());

  // A day clicked: 20 May.
  QTimer::singleShot(0, [&] {
    auto* popup = dynamic_cast<TfrmCalPop*>(QApplication::activePopupWidget());
    if (!popup) return;
    int cell = 0;
    for (int k = 1; k <= 42; ++k)
      if (popup->Days[k - 1] == "20") cell = k;
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->CellRect(cell).center());
  });
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_EQ(StrToFloatDot(edit->GetValueText()), Day(2024, 5, 20));
  ASSERT_TRUE(QTest::qWaitForWindowActive(edit->window()));

  // Escape closes without a change.
  QTimer::singleShot(0, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      // The selection moves to 21 May first. The 20 May expected afterwards then proves that
      // Escape discards a selection, not merely that none was made.
      QTest::keyClick(popup, Qt::Key_Right);
      QTest::keyClick(popup, Qt::Key_Escape);
    }
  });
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_EQ(StrToFloatDot(edit->GetValueText()), Day(2024, 5, 20));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(edit->window()));
  EXPECT_TRUE(edit->hasFocus());

  // Typed into the field: the month section, then the day.
  QTest::keyClick(edit, Qt::Key_Home);
  // No month has 7 as the first of two digits, so the month is complete and the 4 typed next goes
  // to the day. The year 2024 remains from the date chosen before.
  QTest::keyClicks(edit, "7");
  QTest::keyClicks(edit, "4");
  EXPECT_EQ(StrToFloatDot(edit->GetValueText()), Day(2024, 7, 4));
  EXPECT_EQ(edit->text().toStdString(), "7/4/24");

  // Cut, then paste it back; a text that is no date is pasted as plain text.
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  // The clipboard receives the year with four digits while the field showed 7/4/24.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "7/4/2024");
  EXPECT_EQ(edit->GetValueText(), "");
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(StrToFloatDot(edit->GetValueText()), Day(2024, 7, 4));
  EXPECT_TRUE(editor->GetModified());
  // The paste is one step of undo, so the field goes back to the empty state that the cut left.
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->GetValueText(), "");
}

// Clicked with the mouse in the grid's open-date field: after the end of the text the year is
// selected, in the text the section clicked.
TEST_F(CalendarFieldTest, AClickAfterTheTextSelectsTheLastSection) {
  TGridManager& grid = ShownGrid();
  const int col = OpenDateColumn(grid);
  ASSERT_GE(col, 0);
  auto* editor = dynamic_cast<TQvCalendar*>(EditorAt(grid, col));
  ASSERT_NE(editor, nullptr);
  grid.GotoCell(col, grid.GetCurrentRecord(), true);
  QApplication::processEvents();
  TCalendarEdit* edit = editor->CalendarEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->isVisible());
  edit->setFocus();
  QApplication::processEvents();
  edit->SetDateValue(Day(2024, 12, 25), false);
  ASSERT_EQ(edit->text().toStdString(), "12/25/24");
  const int y = edit->height() / 2;
  // The first x at which a click puts the caret at `position`.
  const auto x_of = [&](int position) {
    // Asks the edit itself for the caret position at each pixel, so the test holds for whatever
    // font and margins are in use.
    for (int x = 0; x < edit->width(); ++x)
      if (edit->cursorPositionAt(QPoint(x, y)) == position) return x;
    return -1;
  };
  struct Case {
    int x;
    const char* selected;
  };
  // Position 8 is the end of the eight characters, and four pixels more put the click clearly
  // behind the text. Positions 1 and 4 lie inside the month and the day.
  const Case cases[] = {
      {x_of(8) + 4, "24"},
      {x_of(1), "12"},
      {x_of(4), "25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    ASSERT_GT(c.x, 0);
    // A click on the button would open the popup instead of placing the caret.
    ASSERT_LT(c.x, edit->Button()->geometry().left());
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, y));
    EXPECT_EQ(edit->selectedText().toStdString(), c.selected);
  }
}

TEST_F(CalendarFieldTest, EscapeGivesBackTheLoadedValueOnly) {
  TGridManager& grid = ShownGrid();
  const int col = OpenDateColumn(grid);
  ASSERT_GE(col, 0);
  auto* editor = dynamic_cast<TQvCalendar*>(EditorAt(grid, col));
  ASSERT_NE(editor, nullptr);
  // LoadValue sets the value that Escape returns to; the SetDateValue below changes the edit
  // without replacing it.
  editor->LoadValue(Variant(std::string_view(FloatToStrDot(Day(2020, 2, 2)))));
  TCalendarEdit* edit = editor->CalendarEdit();
  ASSERT_NE(edit, nullptr);
  edit->SetDateValue(Day(2021, 6, 6), false);
  // The key is passed by reference: the handler sets it to 0 to say that it has dealt with it,
  // hence a variable and not a constant.
  int key = Qt::Key_Escape;
  editor->InternalOnKeyDown(edit, key, Qt::NoModifier);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(editor->GetDataValue(), FloatToStrDot(Day(2020, 2, 2)));
}

TEST_F(CalendarFieldTest, EditValidateOptionsAndTheDateLimits) {
  auto component = NewGridComponent();
  TColumnComponent& column = AddColumn(*component, "open_date", 1);
  // The options are in place before the editor is built. As the checks below show, d9:30 becomes
  // the default time and r makes a change of the date reset the time.
  SetPropValue(column, "EditValidate", Variant("d9:30 r"));
  TQvCalendar editor(&column, &Session());
  EXPECT_EQ(column.GetFormat(), "D");
  SetPropValue(column, "Format", Variant("DT"));
  editor.SetFormat("DT");
  ASSERT_TRUE(editor.CreateControl());
  TCalendarEdit* edit = editor.CalendarEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_DOUBLE_EQ(edit->Sections().DefaultTime, EncodeTime(9, 30, 0, 0));
  EXPECT_TRUE(edit->Sections().ResetTimeOnDateChange);
  EXPECT_FALSE(edit->Sections().SpaceUsesDefaultTime);
  TCalendarSections& sections = edit->Sections();
  sections.FocusChanged(true);
  // The empty field takes the pinned date, 15 March 2024, with the default time in place of the
  // clock's 10:20. The 6 then sets the month.
  sections.ProcessKey('6');
  EXPECT_NEAR(StrToFloatDot(sections.GetValueText()), At(2024, 6, 15, 9, 30), 1e-9);
  sections.ProcessKey(ckEnd);
  sections.ProcessKey(ckUp);  // a quarter of an hour on
  sections.ProcessKey(ckHome);
  sections.ProcessKey(ckUp);  // a date part: the time goes back to 9:30
  // June became July and the time is 9:30 again, whatever the keys in between did to it.
  EXPECT_NEAR(StrToFloatDot(sections.GetValueText()), At(2024, 7, 15, 9, 30), 1e-9);
}

TEST_F(CalendarFieldTest, LeavingWithAValueBeyondTheLimitsClampsItAndStays) {
  TGridManager& grid = ShownGrid();
  const int col = OpenDateColumn(grid);
  ASSERT_GE(col, 0);
  auto* editor = dynamic_cast<TQvCalendar*>(EditorAt(grid, col));
  ASSERT_NE(editor, nullptr);
  grid.GotoCell(col, grid.GetCurrentRecord(), true);
  QApplication::processEvents();
  TCalendarEdit* edit = editor->CalendarEdit();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  QApplication::processEvents();
  testing_support::TShownMessages shown;
  // This lies below the lowest value allowed, -657434, which is 1 January of the year 100.
  edit->SetValueText("-700000");
  // Moving the focus away sets off the check on leaving. The value is brought to the limit and the
  // exit counts as failed, so the user sees the changed date before going on.
  other_->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(editor->ExitFailed());
  EXPECT_EQ(edit->GetValueText(), "-657434");
}

TEST_F(CalendarFieldTest, ReportFormsUseTheCrystalFormatAndVariantsGiveTheDateAlone) {
  TCustomReportFormComponent form;
  auto owned = std::make_unique<TColumnComponent>();
  // The reference is taken before the pointer is moved into the form, which owns the column from
  // then on. The form is declared before the editor and therefore outlives it.
  TColumnComponent& column = *owned;
  form.AddChild(std::move(owned));
  SetPropValue(*Session().SystemComponentObject(), "CrystalDateFormat", Variant("yyyy-mm-dd"));
  TQvCalendar editor(&column, &Session());
  // The column belongs to a report form, so the system component's Crystal format decides the
  // display and not the m/d/yy of the locale.
  EXPECT_EQ(editor.FormatDisplayValue(FloatToStrDot(Day(2024, 12, 25))), "2024-12-25");

  auto component = NewGridComponent();
  TColumnComponent& dated = AddColumn(*component, "open_date", 1);
  SetPropValue(dated, "Format", Variant("DT"));
  TQvCalendar grid_editor(&dated, &Session());
  // The time is left out although the column's format is DT, and the year is shortened to two
  // digits.
  EXPECT_EQ(grid_editor.VariantToText(Variant(std::string_view("12/25/2024 2:30:00 PM"))), "12/25/24");
}

}  // namespace
}  // namespace qv
