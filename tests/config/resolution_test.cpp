// Inheritance and the resolution of property rows and child relations for a session's user.

#include <gtest/gtest.h>

#include "config/component_template_list.h"
#include "tests/config/config_test_support.h"

namespace qv {
namespace {

using testing_support::TRecordingErrors;
using testing_support::TTestSystem;

// A template list in memory for a session whose user is 10 in groups 300 and 200 (in that order).
class ResolutionTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = SetProgramErrorSink(&errors_);
    // Pairs of key and kind, the user first. Group 200 is entered with 101, yet rows naming it
    // with kind 100 are expected to hold.
    system_.identity = {{10, 1}, {300, 100}, {200, 101}};
    session_.SetSystem(&system_);
    list_ = std::make_unique<TQvComponentTemplateList>(session_);
    list_->AddPropertyName(1, "Caption");
    list_->AddPropertyName(2, "caption");  // the same property in another case
    list_->AddPropertyName(3, "Width");
  }
  // The sink is global and errors_ goes with the fixture, so the earlier one has to be put back.
  void TearDown() override { SetProgramErrorSink(previous_); }

  TQvComponentTemplate& Template(int key, int inherited = 0) {
    return *list_->AddTemplate(key, "C" + std::to_string(key), inherited, 1);
  }
  static void Row(TQvComponentTemplate& t, int property, const std::string& value, int object_key = 0,
                  int object_kind = 0) {
    t.OwnProperties().Add(new TQvPropertyTemplate(&t, property, value, object_key, object_kind, 0));
    // Rows go straight into the template's own list, so lists resolved earlier are dropped here;
    // the next lookup then resolves again and sees the new row.
    t.ClearResolved();
  }
  std::string Value(TQvComponentTemplate& t, const std::string& name = "Caption") {
    return t.GetPropertyValue(&session_, name);
  }

  TRecordingErrors errors_;
  IProgramErrorSink* previous_ = nullptr;
  TTestSystem system_;
  TQvConfiguration session_;
  // Declared last and so destroyed first, while the session and system it was built on still
  // exist.
  std::unique_ptr<TQvComponentTemplateList> list_;
};

TEST_F(ResolutionTest, TheNearestRowWins) {
  struct TRow {
    int on;  // 1: the component, 2: its ancestor
    int object_key, object_kind;
    const char* value;
  };
  struct TCase {
    const char* what;
    std::vector<TRow> rows;
    const char* expected;
  };
  // Rows are added in the order listed, and several cases put the loser first: group 200's row
  // comes before group 300's, but 300 wins because the identity names it earlier. Order of reading
  // decides the last case, whose two rows are alike in level, key and kind.
  const TCase cases[] = {
      {"depth before level: the component's row for everybody beats the ancestor's row for the user",
       {{2, 10, 1, "ancestor user"}, {1, 0, 0, "own everybody"}},
       "own everybody"},
      {"the ancestor's row when the component has none", {{2, 0, 0, "ancestor everybody"}}, "ancestor everybody"},
      {"user before group before everybody",
       {{1, 0, 0, "everybody"}, {1, 200, 100, "group"}, {1, 10, 1, "user"}},
       "user"},
      {"group before everybody", {{1, 0, 0, "everybody"}, {1, 200, 100, "group"}}, "group"},
      {"the group first in the identity wins",
       {{1, 200, 100, "second group"}, {1, 300, 100, "first group"}},
       "first group"},
      {"key 0 with a group kind holds for everybody", {{1, 0, 100, "everybody"}}, "everybody"},
      {"a user key with a group kind does not match the user",
       {{1, 0, 0, "everybody"}, {1, 10, 100, "not the user"}},
       "everybody"},
      {"another user's row does not hold", {{1, 11, 1, "someone else"}}, ""},
      {"two rows alike: the first read wins", {{1, 0, 0, "first"}, {1, 0, 0, "second"}}, "first"},
  };
  // Runs on through the cases because they share one list: the first uses keys 1 and 2, the second
  // 3 and 4.
  int key = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TQvComponentTemplate& ancestor = Template(key++);
    TQvComponentTemplate& component = Template(key++, ancestor.ComponentKey());
    for (const TRow& r : c.rows) Row(r.on == 1 ? component : ancestor, 1, r.value, r.object_key, r.object_kind);
    EXPECT_EQ(Value(component), c.expected);
  }
}

TEST_F(ResolutionTest, ResolvedListsHoldOneRowPerNameInDescendingOrder) {
  TQvComponentTemplate& ancestor = Template(1);
  TQvComponentTemplate& component = Template(2, 1);
  Row(ancestor, 3, "80");
  Row(component, 2, "lower case");
  Row(ancestor, 1, "upper case");
  component.ResolveProperties(&session_);
  const TQvPropertyList& all = component.ResolvedProperties();
  // Three rows give two names: property keys 1 and 2 are one name in two cases, and the
  // component's row on key 2 hides the ancestor's on key 1.
  ASSERT_EQ(all.Count(), 2);
  EXPECT_EQ(all.Name(0), "Width");
  EXPECT_EQ(all.Name(1), "caption");
  EXPECT_EQ(all.Item(1)->value, "lower case");
  EXPECT_EQ(component.ResolvedOwnProperties().Count(), 1);
  EXPECT_EQ(component.GetOwnPropertyValue(&session_, "Width"), "");
  EXPECT_EQ(component.GetPropertyValue(&session_, "WIDTH"), "80");
}

TEST_F(ResolutionTest, WithoutASystemComponentEveryRowHolds) {
  system_.built = false;
  TQvComponentTemplate& t = Template(1);
  // With no system built there is no identity to compare with, so even the row of user 11 holds.
  Row(t, 1, "someone else's", 11, 1);
  EXPECT_EQ(Value(t), "someone else's");
  // Resolving for another session starts again.
  system_.built = true;
  TQvConfiguration other;
  other.SetSystem(&system_);
  // The row belongs to user 11 and the identity is user 10, so the answer is empty; reusing the
  // lists resolved for session_ would give the old value.
  EXPECT_EQ(t.GetPropertyValue(&other, "Caption"), "");
  EXPECT_EQ(t.ResolvingSession(), &other);
}

TEST_F(ResolutionTest, AnInheritanceLoopIsReportedOnceAndResolvesWhatWasFound) {
  TQvComponentTemplate& a = Template(1, 2);
  TQvComponentTemplate& b = Template(2, 1);
  Row(b, 3, "from b");
  Row(a, 1, "from a");
  EXPECT_EQ(a.GetInheritanceChain(), (std::vector<TQvComponentTemplate*>{&a, &b}));
  // Walking the chain may already have reported the loop; cleared so that the count below covers
  // the two lookups, of which the second finds the lists resolved and adds no message.
  errors_.shown.clear();
  EXPECT_EQ(Value(a, "Width"), "from b");
  EXPECT_EQ(Value(a, "Caption"), "from a");
  EXPECT_EQ(errors_.shown, std::vector<std::string>{"C1(1) has recursion at key 2"});
  // An unknown ancestor cannot be resolved.
  TQvComponentTemplate& orphan = Template(3, 99);
  EXPECT_EQ(testing_support::Raised([&] { orphan.ResolveProperties(&session_); }), "Invalid component key 99");
}

TEST_F(ResolutionTest, ChildrenAreVisibleByUserAndOrderedBySortOrderThenLevel) {
  TQvComponentTemplate& parent = Template(1);
  for (int key : {2, 3, 4, 5, 6}) Template(key);
  list_->AddRelation(4, 0, 0, 1, 2);      // everybody, sort 2
  list_->AddRelation(3, 0, 0, 1, 1);      // everybody, sort 1
  list_->AddRelation(2, 10, 1, 1, 1);     // the user, sort 1
  list_->AddRelation(5, 11, 1, 1, 0);     // another user
  list_->AddRelation(6, 200, 100, 1, 2);  // a group of the user, sort 2
  list_->AddRelation(77, 0, 0, 1, 3);     // no such child
  parent.ResolveChildren(&session_);
  std::vector<int> children;
  for (int i = 0; i < parent.ResolvedChildren().Count(); ++i)
    children.push_back(parent.ResolvedChildren().Item(i)->child_key);
  // Child 5 has the lowest sort but belongs to user 11, and 77 has no template. Of the rest, sort
  // 1 gives 2 (user) before 3 (everybody), sort 2 gives 6 (group) before 4 (everybody).
  EXPECT_EQ(children, (std::vector<int>{2, 3, 6, 4}));
  EXPECT_EQ(errors_.CountPrefix("Problems getting component template for 77 while allocating C1(1) "), 1);
}

}  // namespace
}  // namespace qv
