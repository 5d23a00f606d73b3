// Method lists: handles identify registrations for removal, and order is kept.

#include "foundation/method_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv {
namespace {

using TTestMethods = TMethodList<std::function<std::string()>>;

std::string Calls(const TTestMethods& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += list.GetItem(i)();
  return out;
}

TEST(MethodList, HandlesCountFromOneAndRemovalKeepsOrder) {
  TTestMethods list;
  TTestMethods::THandle first = list.Add([] { return std::string("a"); });
  TTestMethods::THandle second = list.Add([] { return std::string("b"); });
  TTestMethods::THandle third = list.Add([] { return std::string("c"); });
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(third, 3u);
  EXPECT_EQ(Calls(list), "abc");

  list.Remove(first);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(Calls(list), "bc");
  EXPECT_EQ(list.GetHandle(0), 2u);

  TTestMethods::THandle none = 0;
  list.Remove(none);  // handle 0: nothing
  TTestMethods::THandle unknown = 99;
  list.Remove(unknown);  // not in the list: nothing, the variable keeps its value
  EXPECT_EQ(unknown, 99u);
  EXPECT_EQ(list.Count(), 2);

  // Handles are not reused after a removal.
  EXPECT_EQ(list.Add([] { return std::string("d"); }), 4u);
  EXPECT_EQ(Calls(list), "bcd");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace qv
