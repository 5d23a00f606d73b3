// The sparse containers: sections made on demand, shifting lists, texts with objects.

#include "grids/base/sparse_list.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Exercises three containers that build on the idea of storage made on demand. The pointer array
// is tested first, with its directory, sections, cached read and upper index limit. The list then
// adds a count and shifting items, and the string list adds texts, objects and change notices.
// Each test makes its own container and runs one sequence of calls on it, so an expectation
// depends on the writes above it. Items are addresses of local variables, compared by identity.
int Marker(int i) { return i; }
void* P(int& value) { return &value; }

// A small section holds 16 items, so index 1000 falls in slot 1000 / 16 = 62 and the directory
// grows to 63 slots. Slots 0 to 61 stay without a section, and reading 999, in the same section as
// 1000, gives null.
TEST(SparsePointerArray, SectionsExistOnlyWhereWritten) {
  TSparsePointerArray small(TSPAQuantum::SPASmall);
  int item = 1;
  small.PutAt(1000, P(item));
  EXPECT_EQ(small.SlotsInDirectory(), 63);
  for (int slot = 0; slot < 62; ++slot) EXPECT_FALSE(small.HasSection(slot)) << slot;
  EXPECT_TRUE(small.HasSection(62));
  EXPECT_EQ(small.GetAt(1000), P(item));
  EXPECT_EQ(small.GetAt(999), nullptr);
  EXPECT_EQ(small.GetAt(-3), nullptr);
  EXPECT_EQ(small.HighBound(), 1000);

  // Four slots mean that index 1000 lies in slot 3, so a large section holds at least 251 items.
  TSparsePointerArray large(TSPAQuantum::SPALarge);
  large.PutAt(1000, P(item));
  EXPECT_EQ(large.SlotsInDirectory(), 4);
  // Storing null into an empty slot makes nothing.
  large.PutAt(5000, nullptr);
  EXPECT_EQ(large.SlotsInDirectory(), 4);
}

TEST(SparsePointerArray, HighBoundAndCacheFollowWrites) {
  TSparsePointerArray array(TSPAQuantum::SPASmall);
  int a = 1, b = 2;
  array.PutAt(3, P(a));
  array.PutAt(40, P(b));
  EXPECT_EQ(array.GetAt(40), P(b));
  array.PutAt(40, P(a));  // a write behind the cached read
  EXPECT_EQ(array.GetAt(40), P(a));
  // Nulling the top item makes the high bound fall back to the next item in use, from 40 to 3,
  // across the empty sections between.
  array.PutAt(40, nullptr);
  EXPECT_EQ(array.HighBound(), 3);
  EXPECT_EQ(array.GetAt(40), nullptr);
  std::vector<int> seen;
  array.PutAt(17, P(b));
  // The visit runs in ascending index order, not in the order of writing, and skips the nulled
  // item 40.
  EXPECT_EQ(array.ForAll([&](int index, void*) {
    seen.push_back(index);
    return 0;
  }),
            0);
  EXPECT_EQ(seen, (std::vector<int>{3, 17}));
  // A non-zero result from the callback becomes the result of ForAll itself.
  EXPECT_EQ(array.ForAll([](int index, void*) { return index == 17 ? 9 : 0; }), 9);
}

TEST(SparsePointerArray, IndexesBeyondTheDirectoryAreRefused) {
  // The directory counts its sections in 16 bits.
  TSparsePointerArray small(TSPAQuantum::SPASmall);
  int item = 1;
  // With 65535 sections of 16 items the last index is 1048559, so 1048560 is the first one
  // refused.
  EXPECT_EQ(small.MaxIndex(), 65535 * 16 - 1);
  small.PutAt(small.MaxIndex(), P(item));
  EXPECT_EQ(small.GetAt(small.MaxIndex()), P(item));
  try {
    small.PutAt(65535 * 16, P(item));
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1048560)");
  }
  // The refused write must leave the array as it was, including its high bound.
  EXPECT_EQ(small.HighBound(), small.MaxIndex());
  TSparsePointerArray large(TSPAQuantum::SPALarge);
  // The limit depends on the section size: the index just refused fits here because larger
  // sections need fewer directory slots.
  large.PutAt(65535 * 16, P(item));
  EXPECT_EQ(large.GetAt(65535 * 16), P(item));
}

TEST(SparseList, NegativeIndexesRaise) {
  TSparseList list(TSPAQuantum::SPASmall);
  int item = 1;
  const std::function<void()> actions[] = {
      [&] { list.Items(-1); },
      [&] { list.SetItems(-1, P(item)); },
      [&] { list.Insert(-1, P(item)); },
  };
  for (const auto& action : actions) {
    try {
      action();
      ADD_FAILURE();
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
    }
  }
  // The refused SetItems and Insert must not have changed the count.
  EXPECT_EQ(list.Count(), 0);
  list.Delete(-1);  // ignored
  list.Delete(0);
}

TEST(SparseList, ItemsShiftOnInsertDeleteAndMove) {
  TSparseList list(TSPAQuantum::SPASmall);
  int v[5] = {Marker(0), Marker(1), Marker(2), Marker(3), Marker(4)};
  list.SetItems(0, P(v[0]));
  list.SetItems(2, P(v[2]));
  EXPECT_EQ(list.Count(), 3);
  list.Insert(1, P(v[1]));
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Items(1), P(v[1]));
  EXPECT_EQ(list.Items(2), nullptr);
  EXPECT_EQ(list.Items(3), P(v[2]));
  // Inserting past the end stretches the list: the count becomes 10 + 1, with empty items between.
  // Deleting the empty item 2 then pulls v[2] from 3 to 2 and v[4] from 10 to 9.
  list.Insert(10, P(v[4]));
  EXPECT_EQ(list.Count(), 11);
  list.Delete(2);
  EXPECT_EQ(list.Items(2), P(v[2]));
  EXPECT_EQ(list.Items(9), P(v[4]));
  EXPECT_EQ(list.Count(), 10);
  // Move takes the item out and puts it back in at the target, so v[0], v[1], v[2] become v[1],
  // v[2], v[0]. Exchange below swaps two items and leaves the rest in place.
  list.Move(0, 2);
  EXPECT_EQ(list.Items(0), P(v[1]));
  EXPECT_EQ(list.Items(1), P(v[2]));
  EXPECT_EQ(list.Items(2), P(v[0]));
  list.Exchange(0, 9);
  EXPECT_EQ(list.Items(0), P(v[4]));
  EXPECT_EQ(list.Items(9), P(v[1]));
  // Storing null at the top shrinks the count to the highest item left.
  list.SetItems(9, nullptr);
  EXPECT_EQ(list.Count(), 3);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Items(0), nullptr);
}

class TMarker : public TObject {};

TEST(StringSparseList, EntriesLiveWhileTheyHoldTextOrAnObject) {
  TStringSparseList list(TSPAQuantum::SPASmall);
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  TMarker marker;
  list.SetStrings(4, "four");
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Strings(2), "");
  EXPECT_EQ(list.Objects(2), nullptr);
  list.SetObjects(4, &marker);
  list.SetStrings(4, "");  // the object keeps the entry
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Objects(4), &marker);
  list.SetObjects(4, nullptr);
  list.SetStrings(4, "");
  EXPECT_EQ(list.Count(), 0);
  list.SetObjects(7, nullptr);  // no entry made for nothing
  EXPECT_EQ(list.Count(), 0);
  list.SetObjects(7, &marker);
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(list.Strings(7), "");
  // Each of the seven setter calls above counts as a change, even the ones that leave nothing
  // stored.
  EXPECT_EQ(changes, 7);
  // The insert pushes the marker from 7 to 8. The move shifts only items 0 to 3, so the marker
  // stays at 8.
  list.Insert(0, "first");
  list.Move(0, 3);
  EXPECT_EQ(list.Strings(3), "first");
  EXPECT_EQ(list.Strings(0), "");
  EXPECT_EQ(list.Objects(8), &marker);
  // A delete lowers the count by one, whatever lies below.
  list.Delete(8);
  // The count goes from 9 to 8 although the highest entry left is at 3; clearing an entry by
  // storing null would have shrunk it further.
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(list.Objects(7), nullptr);
  EXPECT_THROW(list.Strings(-1), EListError);
}

}  // namespace
}  // namespace qv
