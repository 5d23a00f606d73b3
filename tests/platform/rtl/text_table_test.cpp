#include "platform/rtl/text_table.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "platform/rtl/text.h"

namespace qv {
namespace {

// Against a map by lower-cased text, through many growths: texts in other cases find the entry
// listed first, the empty text is one entry, a missing text finds nothing, and a value assigned
// again replaces the old one.
TEST(TextTable, ListsEachTextOnceInAnyCaseThroughGrowth) {
  std::deque<std::string> texts;  // the table views them: they stay in place
  TTextTable<int> table;
  std::map<std::string, int> expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string& text = texts.emplace_back((i % 3 == 0 ? "Smith" : "jones") + std::to_string(i / 2));
    const auto [value, fresh] = table.TryEmplace(text, i);
    const bool expected_fresh = expected.emplace(LowerCase(text), i).second;
    ASSERT_EQ(fresh, expected_fresh) << text;
    ASSERT_EQ(*value, expected[LowerCase(text)]) << text;
  }
  EXPECT_EQ(table.Size(), expected.size());
  for (const auto& [lower, value] : expected) {
    const std::string upper = UpperCase(lower);
    ASSERT_NE(table.Find(upper), nullptr) << upper;
    EXPECT_EQ(*table.Find(upper), value) << upper;
  }
  EXPECT_FALSE(table.Contains("Smith1 "));
  EXPECT_FALSE(table.Contains(""));
  EXPECT_TRUE(table.TryEmplace(std::string_view(), 7).second);
  EXPECT_FALSE(table.TryEmplace("", 8).second);
  EXPECT_EQ(*table.Find(std::string_view()), 7);
  table.InsertOrAssign("SMITH0", 42);
  EXPECT_EQ(*table.Find("smith0"), 42);
  EXPECT_EQ(table.Size(), expected.size() + 1);
  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_FALSE(table.Contains("smith0"));
}

// After Reserve the value found stays where it is while the reserved room fills.
TEST(TextTable, ReservedRoomMovesNoValue) {
  std::deque<std::string> texts;
  TTextTable<int> table;
  table.TryEmplace(texts.emplace_back("first"), 1);
  table.Reserve(1000);
  int* first = table.Find("FIRST");
  for (int i = 1; i < 1000; ++i) table.TryEmplace(texts.emplace_back("text" + std::to_string(i)), i);
  EXPECT_EQ(table.Find("first"), first);
  EXPECT_EQ(*first, 1);
}

}  // namespace
}  // namespace qv
