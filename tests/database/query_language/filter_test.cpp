/*
 * Checks the filter language from text to visible rows. SetFilterInput parses a text against the
 * columns of the filter's data set and builds a tree, and FilterRowVisible then evaluates that
 * tree for one row at a time, so bad names, types and constants show up while parsing and not
 * while rows are read. The data set has to be assigned first, and a failed parse leaves the
 * earlier tree in force. Most tests share the same four rows and compare the row numbers that
 * pass.
 */
#include "database/query_language/filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbengine/field_type.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "tests/database/query_language/query_test_support.h"

namespace qv {
namespace {

// Holds four rows that the tests know by index. Rows 0 and 2 share the code 7, rows 0 and 1 differ
// in the case of their names, and rows 2 and 3 carry the nulls, so a wrong rule for case or null
// changes the list of visible rows.
class FilterTest : public ::testing::Test {
protected:
  FilterTest() {
    rows_.SessionOf = &session_;
    // The values of each row below follow this column order, and a column's index is also what the
    // parsed tree stores for its name.
    rows_.Columns = {{"Name", ftString}, {"Amount", ftFloat},     {"Code", ftInteger}, {"Active", ftBoolean},
                     {"Opened", ftDate}, {"Status", ftFixedChar}, {"Photo", ftBlob}};
    const Variant null = Variant::Null();
    rows_.Rows = {
        {Variant("Smith"), Variant(25.0), Variant(7), Variant(true), Variant::FromDate(EncodeDate(2004, 1, 15)),
         Variant("X"), null},
        {Variant("smithers"), Variant(15.0), Variant(8), Variant(false), Variant::FromDate(EncodeDate(2004, 2, 1)),
         Variant("Y"), null},
        {Variant("Jones"), Variant(30.0), Variant(7), Variant(true), null, null, null},
        {null, Variant(5.0), Variant(0), Variant(false), Variant::FromDate(EncodeDate(2004, 3, 1)), Variant("X"), null},
    };
  }

  std::vector<int> Visible(const TFilterObject& filter) const {
    std::vector<int> out;
    for (int row = 0; row < static_cast<int>(rows_.Rows.size()); ++row) {
      if (FilterRowVisible(&filter, row)) out.push_back(row);
    }
    return out;
  }

  // Parses into a new filter each time, so no text can be affected by the one before it.
  std::vector<int> Visible(const std::string& text) {
    TFilterObject filter;
    filter.DataSet = &rows_;
    filter.SetFilterInput(text);
    return Visible(filter);
  }

  // Gives the parser's message, or "no error" when the text is accepted, so a filter that wrongly
  // parses shows up as a plain mismatch.
  std::string ErrorOf(const std::string& text) {
    TFilterObject filter;
    filter.DataSet = &rows_;
    try {
      filter.SetFilterInput(text);
    } catch (const EParseException& e) {
      return e.Message();
    }
    return "no error";
  }

  // Dates in the filter texts are written month first, so the tests fix the US format instead of
  // taking the machine's.
  TFormatSettingsOverride locale_{TFormatSettings::UsEnglish()};
  TTestSystem system_;
  TTestSession session_{&system_};
  TTestRows rows_;
};

// Several rules show in these cases. Among clauses separated by semicolons the last one decides,
// and a clause of dashes hides every row. LIKE and ~ ignore case while = and < don't, so Name <
// 'T' leaves out "smithers". A comparison with a null value is false, and NOT turns that into
// true, which is why row 2 with its null Status passes NOT (Status = 'X').
TEST_F(FilterTest, RowsThatPass) {
  // Some cases worked out: 10 DIV 3 * 2 + 1 is 3 * 2 + 1 = 7, NOT (-9) flips the bits and gives 8,
  // and (1 < 2) + 6 counts the true comparison as 1 and gives 7. AND binds tighter than OR. The
  // constant 7.9 is cut to 7 because Code is an integer column.
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"Name = 'Smith'", {0}},
      {"Name ~ 'sm%'", {0, 1}},
      {"Name LIKE '%S'", {1, 2}},
      {"Name like '%MIT%'", {0, 1}},
      {"Name ~ 'smith'", {0}},
      {"Name < 'T'", {0, 2}},
      {"Amount > 10 * 2", {0, 2}},
      {"Amount >= 2 * (5 + 5) - -5", {0, 2}},
      {"Code = 7.9", {0, 2}},
      {"Code = 10 DIV 3 * 2 + 1", {0, 2}},
      {"Code = 10 MOD 3 + 7", {1}},
      {"Code = 10 % 3 + 7", {1}},
      {"Code = 6 | 1", {0, 2}},
      {"Code = 15 & 7", {0, 2}},
      {"Code = NOT (-9)", {1}},
      {"Code = (1 < 2) + 6", {0, 2}},
      {"Name = 'Smith' ; Code = 8", {1}},
      {"; Code = 8", {1}},
      {"--", {}},
      {"Code = 7 ; ---", {}},
      {"NOT (Status = 'X')", {1, 2}},
      {"Code = 7 AND Amount > 26 OR Name = 'smithers'", {1, 2}},
      {"Code = 7 && Amount < 26 || Code = 0", {0, 3}},
      {"Name IS NULL", {3}},
      {"Name IS NOT NULL", {0, 1, 2}},
      {"Opened <> NULL", {0, 1, 3}},
      {"Opened > 1/31/2004", {1, 3}},
      {"Opened = 1/15/2004", {0}},
      {"Opened < 1-20-04", {0}},
      {"Active", {0, 2}},
      {"Active = TRUE", {0, 2}},
      {"Active <> false", {0, 2}},
      {"Active = 0", {1, 3}},
      {"Name = 'smith' + 'ers'", {1}},
      {"Name = 'Jones' - 'nes'", {2}},
      // 13 is no month: this is 13 / 1 / 2004.
      {"Amount > 13/1/2004 * 2004 * 2", {2}},
      {"@user_id = 12", {0, 1, 2, 3}},
      {"@user_id = 13", {}},
      {"@group_id <> 5", {}},
      {"@login = 'clerk1'", {0, 1, 2, 3}},
      {"@dbalias = 'Main' AND @server = 'db1' AND @dbname = 'firm'", {0, 1, 2, 3}},
      {"MEMBER OF 5", {0, 1, 2, 3}},
      {"member of 6", {}},
      {"(* a note *) Code = 8", {1}},
      {"{ a note\n over two lines *) Code = 8", {1}},
      {"Code\n=\n8", {1}},
  };
  for (const auto& [text, rows] : cases) {
    // The exception is caught for each case, so one text that fails to parse is reported with its
    // message and the others still run.
    try {
      EXPECT_EQ(Visible(text), rows) << text;
    } catch (const EParseException& e) {
      ADD_FAILURE() << text << ": " << e.Message();
    }
  }
}

TEST_F(FilterTest, AFilterOfOnlyBlanksAndCommentsShowsEveryRow) {
  const std::vector<int> every{0, 1, 2, 3};
  for (const std::string text : {"   ", "\t\r\n", "(* a note *)", "{ a note *)", " (* one *)\n{ two\n *) "})
    EXPECT_EQ(Visible(text), every) << text;
  // No filter object at all also means that every row is shown.
  EXPECT_TRUE(FilterRowVisible(nullptr, 0));
  // Dashes are a clause that hides every row, also after a blank filter was in force.
  TFilterObject filter;
  // One object is used for the whole sequence, since the point is how each new text replaces, or
  // fails to replace, the one before.
  filter.DataSet = &rows_;
  filter.SetFilterInput(" (* nothing *) ");
  EXPECT_EQ(Visible(filter), every);
  filter.SetFilterInput("(* hide *) --");
  EXPECT_EQ(Visible(filter), std::vector<int>{});
  // An unclosed comment is still an error and keeps the filter in force.
  EXPECT_THROW(filter.SetFilterInput("{ open"), EParseException);
  EXPECT_EQ(Visible(filter), std::vector<int>{});
}

TEST_F(FilterTest, BadFiltersRaiseWithTheirTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Nmae = 'x'", "Bad filter: 'Nmae = 'x'' error at 'Nmae'"},
      {"Photo IS NULL", "Bad filter: 'Photo IS NULL' error at 'Photo'"},
      {"@nobody = 1", "Bad filter: '@nobody = 1' error at '@nobody'"},
      {"Code = 1 DIV 0", "Bad filter: 'Code = 1 DIV 0' error at '0'"},
      {"Active > TRUE", "Bad filter: 'Active > TRUE' error at 'TRUE'"},
      {"Name = 5", "Bad filter: 'Name = 5' error at '5'"},
      {"Code = 'x'", "Bad filter: 'Code = 'x'' error at ''x''"},
      {"Code = 7 AND", "Bad filter: 'Code = 7 AND' error at ''"},
      {"Code = 1e999", "Bad filter: 'Code = 1e999' error at '1e999'"},
      {"Opened = 2/30/2004", "Bad filter: 'Opened = 2/30/2004' error at '2/30/2004'"},
      {"Name = 'Smith';", "Bad filter: 'Name = 'Smith';' error at ''"},
      {"Code = [7]", "Bad filter: 'Code = [7]' error at '['"},
      {"Code = 7 (* never closed", "Unexpected EOF inside comment at line 0"},
      {"Code = 7\n(* never\n closed", "Unexpected EOF inside comment at line 2"},
      {"{ open *", "Unexpected EOF inside comment at line 0"},
      {std::string(600, '(') + "Code = 7", "yyparse stack overflow"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(ErrorOf(text), message) << text;
  // A very long string is still one string.
  EXPECT_EQ(Visible("Name = '" + std::string(100000, 'x') + "'"), std::vector<int>{});
}

TEST_F(FilterTest, ALongChainOfConditionsDoesNotExhaustTheStack) {
  // A script may build a filter of many thousand alternatives, e.g. from a list of keys.
  std::string any = "Code = 1";
  std::string all = "Amount > 0";
  // Neither parsing nor evaluation may recurse once per condition, as that would go 200000 levels
  // deep here.
  for (int i = 0; i < 200000; ++i) {
    any += " OR Code = 1";
    all += " AND Amount > 0";
  }
  // No row has the code 1, so the whole chain has to be walked before its last alternative lets
  // row 1 through.
  EXPECT_EQ(Visible(any + " OR Code = 8"), std::vector<int>{1});
  EXPECT_EQ(Visible(all + " AND Code = 7"), (std::vector<int>{0, 2}));
  // Every amount is above 0, so the long AND chain is true for all four rows.
  EXPECT_EQ(Visible("Code = 8 OR " + all), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(FilterTest, AFailedParseKeepsThePreviousFilter) {
  TFilterObject filter;
  filter.DataSet = &rows_;
  filter.SetFilterInput("Code = 8");
  // The first text fails on an unknown column and the next inside a comment, so both the parser's
  // and the scanner's errors are covered.
  EXPECT_THROW(filter.SetFilterInput("Nmae = 'Smith'"), EParseException);
  EXPECT_THROW(filter.SetFilterInput("Code = 7 (*"), EParseException);
  EXPECT_EQ(Visible(filter), std::vector<int>{1});
}

TEST_F(FilterTest, ADataSetMustBeSetFirst) {
  TFilterObject filter;
  try {
    filter.SetFilterInput("Code = 8");
    FAIL() << "no exception";
  } catch (const EParseException& e) {
    EXPECT_EQ(e.Message(), "Must set DataSet before setting FilterInput!");
  }
}

TEST_F(FilterTest, TheTreeHoldsComputedConstants) {
  TFilterObject filter;
  filter.DataSet = &rows_;
  filter.SetFilterInput("Code = 7.9 ; Amount > 10 * 2");
  ASSERT_NE(filter.Root, nullptr);
  // Root belongs to the second clause, the one that decides.
  EXPECT_EQ(filter.Root->Kind, 10);
  EXPECT_EQ(filter.Root->Op, FILTER_GREATER);
  EXPECT_EQ(filter.Root->Children[0]->Kind, 4);
  // Amount is the second column, so the node holds the index 1.
  EXPECT_EQ(filter.Root->Children[0]->Value.ToInt(), 1);
  EXPECT_EQ(filter.Root->Children[1]->Op, NODE_CONST_NUMBER);
  // 10 * 2 has become a single constant, so it isn't computed again for each row.
  EXPECT_EQ(filter.Root->Children[1]->Value.ToDouble(), 20.0);
  // The first clause is still on the chain, with its constant cut to an integer.
  bool found = false;
  // Walks the chain of all nodes, because the first clause can't be reached from Root.
  for (const TYaccNode* n = filter.NodeChain; n != nullptr; n = n->Next) {
    if (n->Kind == 6 && n->Op == NODE_CONST_INTEGER && n->Value.ToInt() == 7) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(FilterTest, TwoDigitYearsFollowTheSessionsCutoff) {
  // With the cutoff at 2000 the year 04 isn't read as 2004 and no row matches; with 2010 it is,
  // and row 0 passes. The text is parsed anew each time, so the changed setting takes effect.
  system_.Cutoff = 2000;
  EXPECT_EQ(Visible("Opened = 1/15/04"), std::vector<int>{});
  system_.Cutoff = 2010;
  EXPECT_EQ(Visible("Opened = 1/15/04"), std::vector<int>{0});
}

TEST(FilterLikeTest, Patterns) {
  // A percent sign counts as a wildcard at the start or the end of the pattern. The last two cases
  // watch the comparison at the end of the text: "%bab" must match the final three letters of
  // "abab", and a pattern longer than the text must simply fail.
  const struct {
    const char* Text;
    const char* Pattern;
    bool Match;
  } cases[] = {
      {"abc", "abc", true},
      {"abcd", "abc", false},
      {"abcd", "ABC%", true},
      {"xabc", "%abc", true},
      {"xabcx", "%abc%", true},
      {"xabx", "%abc%", false},
      {"", "", true},
      {"a", "", false},
      {"ab", "%", true},
      {"", "%", true},
      {"a", "%%", true},
      {"ab", "abc%", false},
      // Only a to z fold; a "%" inside the pattern is a plain character.
      {"xAB", "%ab%", true},
      {"\xC3\x89"
       "cole",
       "\xC3\xA9"
       "cole%",
       false},
      {"a%b", "a%b", true},
      {"axb", "a%b", false},
      {"abab", "%bab", true},
      {"ab", "%abc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterLike(c.Text, c.Pattern), c.Match) << c.Text << " ~ " << c.Pattern;
}

TEST_F(FilterTest, ParsesOnTwoThreadsDoNotMix) {
  // Atomic because both threads add to it. They count mismatches here, and the one check is made
  // after both have ended.
  std::atomic<int> wrong{0};
  auto run = [&](const std::string& text, const std::vector<int>& expected) {
    for (int i = 0; i < 300; ++i) {
      // Each round has a filter of its own and the rows are just read, so a wrong result would
      // point to state shared inside the parser.
      TFilterObject filter;
      filter.DataSet = &rows_;
      filter.SetFilterInput(text);
      if (Visible(filter) != expected) ++wrong;
    }
  };
  std::thread a(run, "Name ~ 'sm%'", std::vector<int>{0, 1});
  std::thread b(run, "Code = 10 MOD 3 + 7", std::vector<int>{1});
  // Both threads use locals of this test by reference, so they have to end before the count is
  // read and the test returns.
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace qv
