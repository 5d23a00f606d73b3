// Text search and replace: the control search with its wrap, reversal and whole words; the
// search over the cells; replace once and all in both displays.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::OnEveryBackend;
using testing_support::TShownMessages;

// Checks text search on two levels: SearchControlText on a plain string, and the grid's find and
// replace over cells or inside a detail editor. SearchControlText takes the selection in `start`
// and `length` and leaves the match there, so one call can go on from the last. The grid tests
// begin with GridWithNames, which writes known texts and sets the current cell the search starts
// from. A TShownMessages object collects the message boxes, which tells a quiet success from a
// reported "Text not found".
TEST(SearchControlText, WrapsReversesUpwardsAndTakesOnlyTheNearestWholeWord) {
  struct TCase {
    const char* name;
    const char* text;
    const char* pattern;
    int start, length, options;
    bool found;
    int start_after, length_after;
  };
  // In "an plan an" the matches lie at 0, 5 and 8. Down starts behind the selection: 0 + 2 = 2, so
  // 5 is next. Up takes a match before `start`: from 8 that is 5, and from 0 it wraps to 8. In
  // "plan an" the nearest match, at 2, is inside a word, and the search gives up without trying
  // the one at 5.
  const TCase cases[] = {
      {"down from the selection", "an plan an", "an", 0, 2, soDown, true, 5, 2},
      {"down from the end wraps", "an plan an", "an", 10, 0, soDown, true, 0, 2},
      {"up from the start wraps", "an plan an", "an", 0, 0, 0, true, 8, 2},
      {"up ends before the start", "an plan an", "an", 8, 0, 0, true, 5, 2},
      {"case folded", "An Plan", "PLAN", 0, 0, soDown, true, 3, 4},
      {"match case", "An Plan", "plan", 0, 0, soDown | soMatchCase, false, 0, 0},
      {"the whole text from -1", "xyz an", "AN", -1, -1, soDown, true, 4, 2},
      {"inside a word", "a plan,", "an", 0, 0, soDown | soWholeWord, false, 0, 0},
      {"between parentheses", "a (an)", "an", 0, 0, soDown | soWholeWord, true, 3, 2},
      {"the nearest is inside a word", "plan an", "an", 0, 0, soDown | soWholeWord, false, 0, 0},
      {"a tab is no delimiter", "a\tan", "an", 0, 0, soDown | soWholeWord, false, 0, 0},
      {"not found keeps the wrapped start", "abc", "x", 3, 0, soDown, false, 0, 0},
  };
  for (const TCase& test : cases) {
    int start = test.start, length = test.length;
    EXPECT_EQ(SearchControlText(test.text, test.pattern, start, length, test.options), test.found) << test.name;
    EXPECT_EQ(start, test.start_after) << test.name;
    EXPECT_EQ(length, test.length_after) << test.name;
  }
  // Without a text the text, pattern and options searched last are searched again.
  int start = 0, length = 0;
  // This call leaves the text, pattern and options that the null call below depends on. "ignored"
  // does not occur in that text, so a match there proves the remembered pattern was used.
  ASSERT_TRUE(SearchControlText("one two one", "one", start, length, soDown));
  EXPECT_EQ(start, 0);
  EXPECT_TRUE(SearchControlText(nullptr, "ignored", start, length, 0));
  EXPECT_EQ(start, 8) << "down, from the match just found";
}

class GridSearchTest : public OnEveryBackend<GridFixture> {
protected:
  // The Matters grid with matter_name texts for the first records, on record 0's name cell.
  TGridManager& GridWithNames(const std::vector<std::string>& names) {
    // The data set needs at least as many records as there are names; records beyond the list keep
    // their demo texts.
    TGridManager& grid = OpenGrid();
    name_ = grid.GetColumnIndex("matter_name");
    for (std::size_t i = 0; i < names.size(); ++i) grid.SetAsString(name_, static_cast<int>(i), names[i]);
    grid.SetCurrentRecord(0);
    // SelectColumn counts the indicator column and name_ does not, hence the offset.
    grid.SelectColumn(name_ + grid.IndicatorOffset);
    return grid;
  }
  // Index of matter_name in the display column list, without the indicator; -1 until GridWithNames
  // has run.
  int name_ = -1;
};
INSTANTIATE_TEST_SUITE_P(Demo, GridSearchTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridSearchTest, FindPassesTheCurrentCellAndWholeWordMatchesWholeCellsOnly) {
  TShownMessages messages;
  TGridManager& grid = GridWithNames({"smith", "Smithson", "J. Smith", "smith"});
  // In the grid, whole word means the whole cell: "J. Smith" is refused although Smith stands
  // there as a word of its own. Case is folded, so "smith" in record 3 matches.
  const int options = soDown | soFindNext | soWholeWord;
  grid.FindDialogFind("Smith", options);
  EXPECT_EQ(grid.GetCurrentRecord(), 3) << "not the current cell, nor Smithson or J. Smith";
  EXPECT_EQ(grid.Col(), name_ + grid.IndicatorOffset);
  EXPECT_TRUE(messages.texts.empty());
  grid.FindDialogFind("Smith", soFindNext | soWholeWord);
  EXPECT_EQ(grid.GetCurrentRecord(), 0) << "upwards";
  grid.FindDialogFind("Smith", soDown | soFindNext);
  EXPECT_EQ(grid.GetCurrentRecord(), 1) << "without Whole word Smithson holds it";
  // No wrap: up from the first record's first column finds nothing and stays.
  grid.SetCurrentRecord(0);
  // Smithson stands in record 1, below the start, so an upward search could reach it only by
  // wrapping.
  grid.SelectColumn(grid.IndicatorOffset);
  grid.FindDialogFind("Smithson", soFindNext);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Text not found: Smithson"});
  EXPECT_EQ(grid.GetCurrentRecord(), 0);
  EXPECT_EQ(grid.Col(), grid.IndicatorOffset);
}

TEST_P(GridSearchTest, ReplaceOncePassesAReadOnlyColumnAndReplaceAllChangesEveryCellQuietly) {
  TShownMessages messages;
  TGridManager& grid = GridWithNames({"first QQ", "QQ second", "third qq"});
  const int number = grid.GetColumnIndex("matter_number");
  grid.SetAsString(number, 1, "QQ-1");
  auto* number_editor = EditorOf(grid.GetColumnComponent(number));
  ASSERT_NE(number_editor, nullptr);
  // Editor and column are both marked, so the cell is read-only whichever of the two is asked.
  number_editor->read_only = true;
  grid.GetColumnComponent(number)->readOnly_ = true;
  // From record 0's name cell down: record 1's number cell is read-only and passed over.
  grid.ReplaceDialogReplace("QQ", "RR", soDown);
  EXPECT_EQ(grid.GetAsString(number, 1), "QQ-1");
  EXPECT_EQ(grid.GetAsString(name_, 1), "RR second");
  EXPECT_EQ(grid.GetAsString(name_, 0), "first QQ") << "the current cell is not searched";
  EXPECT_EQ(grid.GetAsString(name_, 2), "third qq") << "once";
  EXPECT_TRUE(messages.texts.empty());

  // Back to a cell before the name column, so that record 0's name, passed over above as the
  // current cell, is now searched too.
  grid.SetCurrentRecord(0);
  grid.SelectColumn(grid.IndicatorOffset);
  grid.ReplaceDialogReplace("qq", "ss", soDown | soReplaceAll);
  EXPECT_EQ(grid.GetAsString(name_, 0), "first ss");
  EXPECT_EQ(grid.GetAsString(name_, 2), "third ss");
  EXPECT_EQ(grid.GetAsString(number, 1), "QQ-1");
  EXPECT_TRUE(messages.texts.empty()) << "Replace all that replaced something shows no box";
  EXPECT_FALSE(grid.Pasting);
  grid.ReplaceDialogReplace("absent", "x", soDown | soReplaceAll);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Text not found: absent"});
}

TEST_P(GridSearchTest, DetailReplaceChangesTheFirstOrEveryOccurrenceAndWholeWordsOnly) {
  TShownMessages messages;
  TGridManager& grid = GridWithNames({});
  grid.SetDisplayModeValue(dmDetail);
  TColumnComponent* column = grid.GetColumnComponent(name_);
  grid.SetCurrentColComponent(column);
  auto* editor = EditorOf(column);
  ASSERT_NE(editor, nullptr);
  // The line edit is a child of the column's editor, which owns it; the replacement is expected to
  // work on its text.
  auto* inner = new QLineEdit(editor);
  struct TCase {
    const char* name;
    int options;
    const char* after;
  };
  // The matches are at 0, 5 and 8. Once changes the one at 0; all also turns "plan" into "plone";
  // whole words leave "plan" alone.
  const TCase cases[] = {
      {"once", soDown, "one plan an"},
      {"all", soDown | soReplaceAll, "one plone one"},
      {"all whole words", soDown | soReplaceAll | soWholeWord, "one plan one"},
      {"once whole word", soDown | soWholeWord, "one plan an"},
  };
  for (const TCase& test : cases) {
    inner->setText("an plan an");
    // setText puts the cursor at the end. From 0 the first match is found without relying on a
    // wrap.
    inner->setCursorPosition(0);
    grid.ReplaceDialogReplace("an", "one", test.options);
    EXPECT_EQ(inner->text().toStdString(), test.after) << test.name;
  }
  EXPECT_TRUE(messages.texts.empty());
  grid.SetDisplayModeValue(dmTabular);
}

}  // namespace
}  // namespace qv
