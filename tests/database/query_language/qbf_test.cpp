/*
 * Checks how the text typed into a search field becomes a tree of parse nodes, depending on the
 * type of the column. The fixture fixes the clock, the locale and the system settings, on which
 * the meaning of many texts depends. A test sets the column traits on a TQueryByFormObject, calls
 * Parse, and compares the tree under Root after Print has flattened it to text. In that text an
 * operator is followed by its children, with "_" for a missing one. Refused texts must raise
 * EParseException and leave the object without a tree.
 */
#include "database/query_language/qbf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "tests/database/query_language/query_test_support.h"

namespace qv {
namespace {

// Days print as 2004-01-31, times as 15:15:00, numbers as n:1.5, texts in quotes.
std::string Print(const TYaccNode* node) {
  // Null has to be tested before the node is read, and the marker is recognised by its address.
  // The two print differently because they carry meaning: "NULL" gives (284 _ _) and "!NULL" gives
  // (284 marker _).
  if (node == nullptr) return "_";
  if (node == MarkerNode()) return "marker";
  if (node->Kind == 6) {
    switch (node->Op) {
      case NODE_CONST_TEXT: return "'" + node->Value.ToString() + "'";
      case NODE_CONST_DATE: {
        // The whole part of the value is the day and the fraction is the time. 0.635416... has day
        // 0 and prints as 15:15:00. The whole-number test comes first, so a midnight of exactly 0
        // would print as a date.
        const double day = node->Value.ToDouble();
        if (day == std::floor(day)) return FormatDateTimeFixed("yyyy-mm-dd", day);
        if (std::floor(day) == 0) return FormatDateTimeFixed("hh:nn:ss", day);
        return FormatDateTimeFixed("yyyy-mm-dd hh:nn:ss", day);
      }
      default: return "n:" + ConstNodeToString(node);
    }
  }
  std::string out = "(" + std::to_string(node->Op);
  // Count is the limit because Children can hold a spare slot beyond it.
  for (std::size_t i = 0; i < node->Count; ++i) out += " " + Print(node->Children[i]);
  return out + ")";
}

// Expected text for date arithmetic in braces, which yields a number constant and not a date
// constant. The dot format keeps it independent of the locale in force.
std::string Day(int y, int m, int d) { return "n:" + FloatToStrDot(EncodeDate(y, m, d)); }

struct TCase {
  TFieldType Type;
  std::string Text;
  std::string Tree;
};

class QueryByFormTest : public ::testing::Test {
protected:
  // Parses in a fresh object, as the data server does for every cell.
  std::string Tree(TFieldType type, const std::string& text, bool percent = false, bool time = false) {
    // The column traits steer the parse, so they are set before Parse is called.
    TQueryByFormObject qbf(&session_);
    qbf.ColumnType = type;
    qbf.PercentColumn = percent;
    qbf.TimeColumn = time;
    qbf.Parse(text);
    // The object must give back the text exactly as typed, including blanks and quotes.
    EXPECT_EQ(qbf.GetCriteriaText(), text);
    // The tree becomes text while qbf is still alive, so no node pointer leaves this helper.
    return Print(qbf.Root);
  }
  void ExpectTrees(const std::vector<TCase>& cases) {
    for (const TCase& c : cases) {
      // The exception is caught per case, so one refused text is reported with its column type and
      // the remaining cases still run.
      try {
        EXPECT_EQ(Tree(c.Type, c.Text), c.Tree) << FieldTypeName(c.Type) << " " << c.Text;
      } catch (const EParseException& e) {
        ADD_FAILURE() << FieldTypeName(c.Type) << " " << c.Text << ": " << e.Message();
      }
    }
  }

  // Monday 15 June 2026.
  TClockOverride clock_{ComposeDateTime(EncodeDate(2026, 6, 15), EncodeTime(10, 30, 0, 0))};
  // Month before day, a dot for decimals and a comma for thousands. Tests that need another locale
  // put a second override on top, which ends with their scope.
  TFormatSettingsOverride locale_{TFormatSettings::UsEnglish()};
  TTestSystem system_;
  // Holds a pointer to system_, so it must be declared after it. Settings that a test changes in
  // system_ reach the parses that follow.
  TTestSession session_{&system_};
};

// A comparison with a period puts the deciding edge first and the other edge second: "> 2004"
// starts from 2004-12-31, ">= 2004" from 2004-01-01. A comparison with a single value has "_"
// there. Reversed number bounds are swapped, so "10 - 5" runs from 5 to 10. Equal bounds collapse
// to one value, except under "<->".
TEST_F(QueryByFormTest, ValuesRangesAndComparisonsByColumnType) {
  // Thousands separators are dropped wherever they stand, so "12,5" is 125 in this locale. Quoted
  // text bounds are ordered without regard to case: 'a' - 'M' stays as typed, though by character
  // code 'M' comes before 'a', and 'm' - 'A' is swapped. NULL counts as a keyword when it is the
  // whole word, so "NULLS" remains a text. Blank input gives no tree and no error.
  ExpectTrees({
      {ftDate, "2004", "(276 2004-01-01 2004-12-31)"},
      {ftInteger, "2004", "n:2004"},
      {ftDate, "5/2004", "(276 2004-05-01 2004-05-31)"},
      {ftDate, "1/2004 - 3/2004", "(276 2004-01-01 2004-03-31)"},
      {ftDate, "Feb 2004", "(276 2004-02-01 2004-02-29)"},
      {ftDate, "'March, 2004'", "(276 2004-03-01 2004-03-31)"},
      {ftDate, "jan", "(276 2026-01-01 2026-01-31)"},
      {ftDate, "Q3 2004", "(276 2004-07-01 2004-09-30)"},
      {ftDate, "< 1/1/2004", "(271 2004-01-01 _)"},
      {ftDate, "after this week", "(269 2026-06-20 2026-06-14)"},
      {ftDate, "1/1/2004 - 12/31/2004", "(276 2004-01-01 2004-12-31)"},
      {ftDate, "1/1/2004 - 1/1/2004", "2004-01-01"},
      {ftDateTime, "12/31/2004 3:15 pm", "2004-12-31 15:15:00"},
      {ftDate, "!= 2004", "(275 2004-01-01 2004-12-31)"},
      {ftDate, "not this month", "(275 2026-06-01 2026-06-30)"},
      {ftDate, "> 2004", "(269 2004-12-31 2004-01-01)"},
      {ftDate, ">= 2004", "(268 2004-01-01 2004-12-31)"},
      {ftInteger, "10 - 5", "(276 n:5 n:10)"},
      {ftInteger, "5 - 5", "n:5"},
      {ftInteger, "-5 - 3", "(276 n:-5 n:3)"},
      {ftInteger, "10 <-> 5", "(275 n:5 n:10)"},
      // Outside a single value is every other value, not the value itself.
      {ftInteger, "5 <-> 5", "(275 n:5 n:5)"},
      {ftInteger, ">= 5", "(268 n:5 _)"},
      {ftInteger, "!== 5", "(273 n:5 _)"},
      {ftInteger, "! 5", "(272 n:5 _)"},
      {ftInteger, "{2 * {3 + 4}}", "n:14"},
      {ftInteger, "'12'", "n:12"},
      {ftFloat, "1,234.50", "n:1234.5"},
      {ftFloat, "12,5", "n:125"},
      {ftCurrency, "$1,000.00", "n:1000"},
      {ftCurrency, "(100)", "n:-100"},
      {ftCurrency, "> $5", "(269 n:5 _)"},
      {ftCurrency, "$100 - $2,000", "(276 n:100 n:2000)"},
      {ftCurrency, "'$1,000'", "n:1000"},
      // An amount ends before the operators of braces, which compute as in number columns.
      {ftCurrency, "{100 + 5}", "n:105"},
      {ftCurrency, "{$1,000.50 * 2}", "n:2001"},
      {ftCurrency, "{{$100 / 4} - 5}", "n:20"},
      {ftCurrency, "> {$100 + 5}", "(269 n:105 _)"},
      {ftString, "Smith & Sons, Ltd.", "'Smith & Sons, Ltd.'"},
      {ftString, "'a' - 'M'", "(276 'a' 'M')"},
      {ftString, "'m' - 'A'", "(276 'A' 'm')"},
      {ftString, "'O''Brien'", "'O'Brien'"},
      {ftString, "=~ sm%", "(266 'sm%' _)"},
      {ftString, "!=~ sm%", "(265 'sm%' _)"},
      {ftString, "NULL", "(284 _ _)"},
      {ftString, "NULLS", "'NULLS'"},
      {ftString, "!NULL", "(284 marker _)"},
      {ftString, "***", "(284 _ _)"},
      {ftAutoInc, "NULL", "(284 _ _)"},
      {ftLargeint, "**", "(284 _ _)"},
      {ftWideString, "! NULL", "(284 marker _)"},
      {ftString, "", "_"},
      {ftDate, "  \t ", "_"},
      {ftTime, "3:15 pm", "15:15:00"},
      {ftTime, "3pm", "15:00:00"},
      {ftTime, "11", "11:00:00"},
      {ftTime, "15:30:20", "15:30:20"},
  });
}

// Weeks run from Sunday to Saturday, so Monday 15 June lies in 14 to 20 June, and the last weekday
// before it is Friday the 12th. "now" keeps the time of day while "today" drops it. Arithmetic in
// braces counts days: {{today - 5} - 10} goes back 15 days to 31 May.
TEST_F(QueryByFormTest, PeriodsFollowTheClock) {
  ExpectTrees({
      {ftDate, "this month", "(276 2026-06-01 2026-06-30)"},
      {ftDate, "> this month", "(269 2026-06-30 2026-06-01)"},
      {ftDate, "< this month", "(271 2026-06-01 2026-06-30)"},
      {ftDate, "<= this month", "(270 2026-06-30 2026-06-01)"},
      {ftDate, "<> last month", "(275 2026-05-01 2026-05-31)"},
      {ftDate, "next month", "(276 2026-07-01 2026-07-31)"},
      {ftDate, "this week", "(276 2026-06-14 2026-06-20)"},
      {ftDate, "next week", "(276 2026-06-21 2026-06-27)"},
      {ftDate, "last week", "(276 2026-06-07 2026-06-13)"},
      {ftDate, "this weekend", "(276 2026-06-20 2026-06-21)"},
      {ftDate, "next weekend", "(276 2026-06-27 2026-06-28)"},
      {ftDate, "last weekend", "(276 2026-06-13 2026-06-14)"},
      {ftDate, "this quarter", "(276 2026-04-01 2026-06-30)"},
      {ftDate, "next quarter", "(276 2026-07-01 2026-09-30)"},
      {ftDate, "previous quarter", "(276 2026-01-01 2026-03-31)"},
      {ftDate, "LAST YEAR", "(276 2025-01-01 2025-12-31)"},
      {ftDate, "today", "2026-06-15"},
      {ftDate, "yesterday", "2026-06-14"},
      {ftDate, "next day", "2026-06-16"},
      {ftDate, "last weekday", "2026-06-12"},
      {ftDate, "next weekday", "2026-06-16"},
      {ftDate, "now", "2026-06-15 10:30:00"},
      {ftDate, "{today + 5}", Day(2026, 6, 20)},
      {ftDate, "{{today - 5} - 10}", Day(2026, 5, 31)},
      {ftDate, "> {today - 30}", "(269 " + Day(2026, 5, 16) + " _)"},
  });
}

TEST_F(QueryByFormTest, FiscalYearsStartWhereTheSystemSays) {
  // Fiscal years start on 1 July and are named after the year they end in.
  system_.FiscalMonth = 7;
  // With an offset of 1 the year begins in the calendar year before its name: FY2026 starts in
  // 2026 - 1 = 2025, on 1 July. The fixed clock, 15 June 2026, still falls into it. A range takes
  // the start of its first year and the end of its second.
  system_.FiscalOffset = 1;
  ExpectTrees({
      {ftDate, "FY2026", "(276 2025-07-01 2026-06-30)"},
      {ftDate, "fy 19", "(276 2018-07-01 2019-06-30)"},
      {ftDate, "FY2004 - FY2006", "(276 2003-07-01 2006-06-30)"},
      {ftDate, "this fiscal", "(276 2025-07-01 2026-06-30)"},
      {ftDate, "next fiscal", "(276 2026-07-01 2027-06-30)"},
      {ftDate, "last fy", "(276 2024-07-01 2025-06-30)"},
      {ftDate, "> this fiscal", "(269 2026-06-30 2025-07-01)"},
  });
}

TEST_F(QueryByFormTest, TwoDigitYearsFollowTheCenturyCutoff) {
  // The cutoff of 2020 is the first year that is not reached, so two digits cover 1920 to 2019: 19
  // gives 2019 and 20 gives 1920. In "15 - 25" the second year becomes 2025, although 25 alone
  // would be 1925 and would turn the range round.
  ExpectTrees({
      {ftDate, "19", "(276 2019-01-01 2019-12-31)"},
      {ftDate, "20", "(276 1920-01-01 1920-12-31)"},
      // A range of two two-digit years stays in the century of the first.
      {ftDate, "15 - 25", "(276 2015-01-01 2025-12-31)"},
      {ftDate, "98 - 02", "(276 1998-01-01 2002-12-31)"},
      {ftDate, "1/5/19", "2019-01-05"},
      {ftDate, "Q1 30", "(276 1930-01-01 1930-03-31)"},
  });
  // Moving the cutoff to 2050 shifts the window to 1950 to 2049, shown at its two edges.
  system_.Cutoff = 2050;
  ExpectTrees({{ftDate, "1/5/49", "2049-01-05"}, {ftDate, "1/5/50", "1950-01-05"}});
}

// The division by 100 happens with or without a percent sign, and applies to both bounds of a
// range: "10 - 20" becomes 0.1 to 0.2.
TEST_F(QueryByFormTest, PercentColumnsDivideTypedNumbers) {
  EXPECT_EQ(Tree(ftFloat, "50", true), "n:0.5");
  EXPECT_EQ(Tree(ftFloat, "5%", true), "n:0.05");
  EXPECT_EQ(Tree(ftFloat, "10 - 20", true), "(276 n:0.1 n:0.2)");
}

// The time trait makes the difference here: "12:30" in a date-time column without it is refused as
// an invalid criterion. A bare "9" reads as an hour.
TEST_F(QueryByFormTest, TimeColumnsReadDateShapedTextsAsTimes) {
  EXPECT_EQ(Tree(ftDateTime, "12:30", false, true), "12:30:00");
  EXPECT_EQ(Tree(ftDateTime, "9", false, true), "09:00:00");
  EXPECT_EQ(Tree(ftDateTime, "> 3 pm", false, true), "(269 15:00:00 _)");
}

TEST_F(QueryByFormTest, NumbersFollowTheLocaleDecimalSeparator) {
  TFormatSettings comma = TFormatSettings::UsEnglish();
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  TFormatSettingsOverride locale(comma);
  // The dot is now the thousands separator and is dropped, so "1,234.50" reads as 1,23450, that is
  // 1.2345.
  ExpectTrees({
      {ftFloat, "1,234.50", "n:1.2345"},
      {ftFloat, "12,5", "n:12.5"},
      {ftFloat, "1.2.3", "n:123"},
  });
  // The mirror image of "1.2.3" in the US locale: a second decimal separator makes the number
  // invalid.
  EXPECT_THROW(Tree(ftFloat, "1,2,3"), EParseException);
}

TEST_F(QueryByFormTest, DatesFollowTheLocaleOrder) {
  TFormatSettings european = TFormatSettings::UsEnglish();
  european.ShortDateFormat = "dd.mm.yyyy";
  european.DateSeparator = '.';
  TFormatSettingsOverride locale(european);
  // The day comes first, so "1.2.2004" is 1 February.
  ExpectTrees({
      {ftDate, "31.12.2004", "2004-12-31"},
      {ftDate, "1.2.2004 - 31.12.2004", "(276 2004-02-01 2004-12-31)"},
      {ftDate, "5.2004", "(276 2004-05-01 2004-05-31)"},
  });
  EXPECT_THROW(Tree(ftDate, "31/12/2004 - 1/1/2004"), EParseException);
  // A month of a year splits only at the locale's separator.
  EXPECT_THROW(Tree(ftDate, "5/2004"), EParseException);
}

TEST_F(QueryByFormTest, InvalidCriteriaRaiseAndLeaveNoTree) {
  // Unlike numbers, reversed date ranges are refused and not swapped. Calendar errors such as 30
  // February and a division by zero in braces come out as the same exception type as syntax
  // errors, so callers have one type to catch.
  const std::vector<std::pair<TFieldType, std::string>> cases = {
      {ftDate, "12/31/2004 - 1/1/2004"},  // a reversed date range
      {ftDate, "2005 - 2004"},
      {ftDate, "6/2004 - 5/2004"},
      {ftDate, "FY2006 - FY2004"},
      {ftDate, "before 1/1/2004"},  // a word with digits reads as a month name
      {ftDate, "after 1/1/2004"},
      {ftDate, "not 2004"},
      {ftDate, "2/30/2004"},
      {ftDate, "Smarch 2004"},
      {ftDate, "this day week"},
      {ftDate, "3pm"},
      {ftInteger, "1.2.3"},
      {ftInteger, "abc"},
      {ftInteger, "{5 / 0}"},
      {ftInteger, "5 -"},
      {ftInteger, "= NULL"},
      {ftAutoInc, "5"},
      {ftLargeint, "abc"},
      {ftWideString, "'x'"},
      {ftString, "-abc"},
      {ftString, "'a' -"},
      {ftTime, "25:00"},
      // A time in a date column without the time trait is no month of a year.
      {ftDate, "12:30"},
      {ftDateTime, "12:30"},
      {ftDate, "'12:30'"},
  };
  for (const auto& [type, text] : cases) {
    TQueryByFormObject qbf(&session_);
    qbf.ColumnType = type;
    // A successful parse comes first so that the object holds a tree. Without it, the null checks
    // below would pass even if a failed parse left the old tree in place.
    qbf.Parse(type == ftString ? "Smith" : "NULL");
    ASSERT_NE(qbf.Root, nullptr);
    EXPECT_THROW(qbf.Parse(text), EParseException) << FieldTypeName(type) << " " << text;
    EXPECT_EQ(qbf.Root, nullptr) << text;
    // Nodes built before the error must go too, so the object's chain is checked as well as its
    // root.
    EXPECT_EQ(qbf.NodeChain, nullptr) << text;
  }
}

TEST_F(QueryByFormTest, TheMessageNamesTheTextAndTheToken) {
  TQueryByFormObject qbf(nullptr);
  qbf.ColumnType = ftInteger;
  try {
    qbf.Parse("5 x");
    FAIL() << "no exception";
  } catch (const EParseException& e) {
    // The message quotes the whole criterion and then the token at which parsing stopped: 5 was
    // accepted and x was not.
    EXPECT_EQ(e.Message(), "Invalid Criteria: '5 x' at 'x'.");
  }
}

TEST_F(QueryByFormTest, DeepNestingEndsInAnInvalidCriterion) {
  TQueryByFormObject qbf(&session_);
  qbf.ColumnType = ftInteger;
  // The nesting has to end in an exception and not in an exhausted call stack. The same object is
  // then reused for another column type, so a failed parse must leave it usable.
  EXPECT_THROW(qbf.Parse(std::string(2000, '{') + "1"), EParseException);
  qbf.ColumnType = ftString;
  qbf.Parse(std::string(5000, 'x'));
  EXPECT_EQ(qbf.Root->Value.ToString().size(), 5000u);
  // Beyond the lexer's match stack a text is refused rather than cut.
  EXPECT_THROW(qbf.Parse(std::string(100000, 'x')), EParseException);
}

TEST_F(QueryByFormTest, WithoutASystemComponentTheCutoffIs2020) {
  TQueryByFormObject qbf(nullptr);
  qbf.ColumnType = ftDate;
  // In a range, 20 follows 2019 and becomes 2020. Alone, as in the second parse, it is at the
  // cutoff and becomes 1920.
  qbf.Parse("19 - 20");
  EXPECT_EQ(Print(qbf.Root), "(276 2019-01-01 2020-12-31)");
  qbf.Parse("20");
  EXPECT_EQ(Print(qbf.Root), "(276 1920-01-01 1920-12-31)");
}

TEST_F(QueryByFormTest, OnASaturdayThisWeekendIsTodays) {
  // On Saturday the current weekend has already begun, and it must still count as this one and not
  // as the last. The results equal those seen from Monday of the same week.
  TClockOverride saturday(EncodeDate(2026, 6, 20));
  ExpectTrees({
      {ftDate, "this weekend", "(276 2026-06-20 2026-06-21)"},
      {ftDate, "next weekend", "(276 2026-06-27 2026-06-28)"},
      {ftDate, "last weekend", "(276 2026-06-13 2026-06-14)"},
  });
}

TEST_F(QueryByFormTest, ParsesOnTwoThreadsDoNotMix) {
  // Both threads count into this variable, so it has to be atomic.
  std::atomic<int> wrong{0};
  auto run = [&](TFieldType type, const std::string& text, const std::string& expected) {
    for (int i = 0; i < 300; ++i) {
      // A parser object belongs to one thread, while the session is shared and merely read. Parser
      // state kept outside the object would mix the date and the text criteria and show up as
      // wrong trees.
      TQueryByFormObject qbf(&session_);
      qbf.ColumnType = type;
      qbf.Parse(text);
      if (Print(qbf.Root) != expected) ++wrong;
    }
  };
  std::thread a(run, ftDate, "1/2004 - 3/2004", "(276 2004-01-01 2004-03-31)");
  std::thread b(run, ftString, "'a' - 'm'", "(276 'a' 'm')");
  // Both threads use locals of this test by reference, so they must be joined before the count is
  // read and before the scope ends.
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace qv
