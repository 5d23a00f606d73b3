#include "foundation/integer_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

// Fault injection: armed by a test, the allocation after this many more fails.
thread_local int g_allocations_before_failure = -1;

}  // namespace
}  // namespace qv

// Out of line, so that the compiler does not pair these with the standard forms it knows.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (qv::g_allocations_before_failure >= 0 && qv::g_allocations_before_failure-- == 0) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace qv {
namespace {

std::vector<std::int32_t> Values(const TIntegerList& list) {
  std::vector<std::int32_t> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(list.Integers(i));
  return v;
}

// Records the notifications of a list as a text: "<" for OnChanging, ">" for OnChange. It
// takes its handlers off the list when it goes, so that a list that lives longer (and clears
// itself, notifying, when it goes in turn) never calls into a log that is gone; declare the
// log after its list.
class NotifyLog {
public:
  NotifyLog() = default;
  NotifyLog(const NotifyLog&) = delete;
  NotifyLog& operator=(const NotifyLog&) = delete;
  ~NotifyLog() {
    if (list_) {
      list_->SetOnChanging(nullptr);
      list_->SetOnChange(nullptr);
    }
  }
  void Attach(TIntegerList& list) {
    list.SetOnChanging([this](TObject*) { events += '<'; });
    list.SetOnChange([this](TObject*) { events += '>'; });
    list_ = &list;
  }

  std::string events;

private:
  TIntegerList* list_ = nullptr;
};

// An object that counts its destructions.
struct Counted : TObject {
  explicit Counted(int& destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++destroyed_; }
  int& destroyed_;
};

TEST(IntegerList, SortedAddFollowsTheDuplicatesRule) {
  struct Case {
    TDuplicates rule;
    int expected_index;
    std::vector<std::int32_t> expected;
    bool raises;
    std::string events;
  } const cases[] = {
      {dupIgnore, 1, {3, 5, 5, 7}, false, ""},
      {dupAccept, 1, {3, 5, 5, 5, 7}, false, "<>"},
      {dupError, -1, {3, 5, 5, 7}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    TIntegerList list;
    list.SetDuplicates(dupAccept);
    list.SetSorted(true);
    for (int v : {7, 5, 3, 5}) list.Add(v);
    list.SetDuplicates(c.rule);
    NotifyLog log;
    log.Attach(list);
    if (c.raises) {
      EXPECT_THROW(list.Add(5), EListError);
    } else {
      const int index = list.Add(5);
      // Ignore returns an equal entry; accept inserts in front of the equal entries.
      if (c.rule == dupIgnore)
        EXPECT_EQ(list.Integers(index), 5);
      else
        EXPECT_EQ(index, c.expected_index);
    }
    EXPECT_EQ(Values(list), c.expected);
    EXPECT_EQ(log.events, c.events);
  }
}

TEST(IntegerList, AcceptedDuplicateGoesBeforeTheEqualEntries) {
  int destroyed = 0;
  TIntegerList list;
  list.SetSorted(true);
  list.SetDuplicates(dupAccept);
  Counted first(destroyed), second(destroyed);
  list.AddObject(5, &first);
  list.Add(9);
  EXPECT_EQ(list.AddObject(5, &second), 0);
  EXPECT_EQ(list.Objects(0), &second);
  EXPECT_EQ(list.Objects(1), &first);
  int index = -1;
  EXPECT_TRUE(list.Find(5, index));
  EXPECT_EQ(index, 0);
}

TEST(IntegerList, FindGivesTheEntryOrTheInsertionPoint) {
  struct Case {
    std::vector<std::int32_t> entries;
    TDuplicates rule;
    std::int32_t value;
    bool found;
    int index;
  } const cases[] = {
      {{}, dupIgnore, 1, false, 0},
      {{10, 20}, dupIgnore, 15, false, 1},
      {{10, 20}, dupIgnore, 5, false, 0},
      {{10, 20}, dupIgnore, 25, false, 2},
      {{3, 5, 5, 7}, dupAccept, 5, true, 1},
      {{5, 5, 5, 5, 5}, dupAccept, 5, true, 0},
      {{INT_MIN, -1, 0, INT_MAX}, dupIgnore, INT_MIN, true, 0},
      {{INT_MIN, -1, 0, INT_MAX}, dupIgnore, INT_MAX, true, 3},
      {{INT_MIN, -1, 0, INT_MAX}, dupIgnore, 1, false, 3},
  };
  for (const Case& c : cases) {
    TIntegerList list;
    list.SetDuplicates(dupAccept);
    list.SetSorted(true);
    for (std::int32_t v : c.entries) list.Add(v);
    list.SetDuplicates(c.rule);
    int index = -1;
    EXPECT_EQ(list.Find(c.value, index), c.found) << c.value;
    EXPECT_EQ(index, c.index) << c.value;
  }
}

TEST(IntegerList, ExtremeValuesSortAndSearchInNumericOrder) {
  const std::vector<std::int32_t> input = {0, INT_MAX, -1, INT_MIN, 1, INT_MAX - 1, INT_MIN + 1};
  const std::vector<std::int32_t> sorted = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};

  TIntegerList by_add;
  by_add.SetSorted(true);
  for (std::int32_t v : input) by_add.Add(v);
  EXPECT_EQ(Values(by_add), sorted);

  TIntegerList by_sort;
  for (std::int32_t v : input) by_sort.Add(v);
  by_sort.SetSorted(true);
  EXPECT_EQ(Values(by_sort), sorted);
  for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(by_sort.IndexOf(sorted[i]), static_cast<int>(i));
}

TEST(IntegerList, SortSortsLargeInputsOfEveryShape) {
  std::vector<std::vector<std::int32_t>> inputs;
  std::vector<std::int32_t> ascending, descending, equal, organ, random;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 5000; ++i) {
    ascending.push_back(i);
    descending.push_back(5000 - i);
    equal.push_back(7);
    organ.push_back(i < 2500 ? i : 5000 - i);
    seed = seed * 1103515245u + 12345u;
    random.push_back(static_cast<std::int32_t>(seed));
  }
  for (const auto& input : {ascending, descending, equal, organ, random}) {
    TIntegerList list;
    for (std::int32_t v : input) list.Add(v);
    list.Sort();
    std::vector<std::int32_t> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Values(list), expected);
  }
}

TEST(IntegerList, OrderChangesAreRefusedOnASortedList) {
  TIntegerList list;
  list.SetSorted(true);
  for (int v : {1, 2, 3}) list.Add(v);
  struct Case {
    const char* name;
    std::function<void()> action;
  } const cases[] = {
      {"Put", [&] { list.Put(0, 9); }},
      {"Insert", [&] { list.Insert(0, 9); }},
      {"InsertObject", [&] { list.InsertObject(0, 9, nullptr); }},
      {"Move", [&] { list.Move(0, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotifyLog log;
    log.Attach(list);
    try {
      c.action();
      ADD_FAILURE() << "no exception";
    } catch (const EListError& e) {
      EXPECT_NE(std::string(e.what()).find("sorted"), std::string::npos) << e.what();
    }
    // OnChanging has fired, OnChange does not follow, and nothing was lost.
    EXPECT_EQ(log.events, "<");
    EXPECT_EQ(Values(list), (std::vector<std::int32_t>{1, 2, 3}));
  }
}

TEST(IntegerList, BadIndexesRaiseListIndexOutOfBounds) {
  TIntegerList list;
  for (int v : {1, 2, 3}) list.Add(v);
  struct Case {
    std::function<void()> action;
    const char* message;
  } const cases[] = {
      {[&] { list.Get(3); }, "List index out of bounds (3)"},
      {[&] { list.Get(-1); }, "List index out of bounds (-1)"},
      {[&] { list.GetObject(3); }, "List index out of bounds (3)"},
      {[&] { list.Put(3, 0); }, "List index out of bounds (3)"},
      {[&] { list.PutObject(-1, nullptr); }, "List index out of bounds (-1)"},
      {[&] { list.Delete(3); }, "List index out of bounds (3)"},
      {[&] { list.Insert(4, 0); }, "List index out of bounds (4)"},
      {[&] { list.Exchange(0, 3); }, "List index out of bounds (3)"},
      {[&] { list.Move(0, 3); }, "List index out of bounds (3)"},
      {[&] { list.Move(5, 0); }, "List index out of bounds (5)"},
  };
  for (const Case& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(Values(list), (std::vector<std::int32_t>{1, 2, 3}));
  list.Insert(3, 4);  // Insert accepts the position after the last entry
  EXPECT_EQ(Values(list), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST(IntegerList, OwnedObjectsAreFreedExactlyOnce) {
  int destroyed = 0;
  {
    TIntegerList list;
    list.SetOwnsObjects(true);
    for (int i = 0; i < 4; ++i) list.AddObject(i, new Counted(destroyed));
    list.Delete(0);
    EXPECT_EQ(destroyed, 1);

    // PutObject never frees the object it replaces.
    Counted* replaced = static_cast<Counted*>(list.Objects(0));
    list.PutObject(0, new Counted(destroyed));
    EXPECT_EQ(destroyed, 1);
    delete replaced;
    EXPECT_EQ(destroyed, 2);

    // Move keeps the owned object alive.
    TObject* moved = list.Objects(0);
    list.Move(0, 2);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(list.Objects(2), moved);

    list.Clear();
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(list.Count(), 0);
    list.AddObject(9, new Counted(destroyed));
  }
  EXPECT_EQ(destroyed, 6);  // destruction frees the rest
}

TEST(IntegerList, ObjectsStayWithTheirEntries) {
  int destroyed = 0;
  Counted a(destroyed), b(destroyed);
  TIntegerList list;
  for (int v : {30, 10, 20}) list.Add(v);  // entries without objects at first
  EXPECT_EQ(list.Objects(1), nullptr);
  list.PutObject(1, &a);
  list.Insert(0, 40);
  list.AddObject(50, &b);
  list.Exchange(0, 4);
  list.Sort();
  EXPECT_EQ(Values(list), (std::vector<std::int32_t>{10, 20, 30, 40, 50}));
  const std::vector<TObject*> expected = {&a, nullptr, nullptr, nullptr, &b};
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Objects(i), expected[i]) << i;
  list.Delete(0);
  EXPECT_EQ(list.IndexOfObject(&b), 3);
  EXPECT_EQ(list.IndexOfObject(nullptr), 0);
}

TEST(IntegerList, RunningOutOfMemoryLeavesTheEntriesAsTheyWere) {
  int destroyed = 0;
  Counted object(destroyed);
  TIntegerList list;
  for (int v : {1, 2, 3}) list.Add(v);
  // Each entry with an object is added while every allocation it makes fails in turn.
  for (std::int32_t value = 10; value < 16; ++value) {
    for (int failing = 0;; ++failing) {
      const std::vector<std::int32_t> before = Values(list);
      std::vector<TObject*> objects;
      for (int i = 0; i < list.Count(); ++i) objects.push_back(list.Objects(i));
      g_allocations_before_failure = failing;
      try {
        list.AddObject(value, &object);
        g_allocations_before_failure = -1;
        break;
      } catch (const std::bad_alloc&) {
        g_allocations_before_failure = -1;
      }
      ASSERT_EQ(Values(list), before) << value << " failing allocation " << failing;
      for (int i = 0; i < list.Count(); ++i) ASSERT_EQ(list.Objects(i), objects[i]) << i;
    }
  }
  EXPECT_EQ(list.Count(), 9);
  EXPECT_EQ(list.Objects(2), nullptr);
  EXPECT_EQ(list.Objects(8), &object);
}

TEST(IntegerList, IgnoredDuplicateDoesNotTakeTheObject) {
  int destroyed = 0;
  Counted mine(destroyed);
  {
    TIntegerList list;
    list.SetOwnsObjects(true);
    list.SetSorted(true);
    list.AddObject(5, new Counted(destroyed));
    EXPECT_EQ(list.AddObject(5, &mine), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_NE(list.Objects(0), &mine);
  }
  EXPECT_EQ(destroyed, 1);  // only the list's own object
}

TEST(IntegerList, UpdatesBatchNotifications) {
  TIntegerList list;
  NotifyLog log;
  log.Attach(list);
  list.BeginUpdate();
  EXPECT_EQ(log.events, "<");
  for (int i = 0; i < 10; ++i) list.Add(i);
  list.BeginUpdate();
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(log.events, "<");
  list.EndUpdate();
  EXPECT_EQ(log.events, "<>");

  log.events.clear();
  list.Exchange(0, 1);
  list.Move(0, 3);  // PutObject, Delete and InsertObject (Insert, PutObject) each notify
  EXPECT_EQ(log.events,
            "<><><><>"
            "<>");

  log.events.clear();
  list.Move(2, 2);
  list.SetSorted(false);
  EXPECT_EQ(log.events, "");
  list.SetSorted(true);
  EXPECT_EQ(log.events, "<>");
  list.Sort();  // already sorted: nothing
  EXPECT_EQ(log.events, "<>");
}

TEST(IntegerList, SortedSwitchSortsOnceAndOffKeepsTheOrder) {
  TIntegerList list;
  for (int v : {3, 1, 2}) list.Add(v);
  list.SetSorted(true);
  EXPECT_EQ(Values(list), (std::vector<std::int32_t>{1, 2, 3}));
  list.SetSorted(false);
  list.Add(0);
  EXPECT_EQ(Values(list), (std::vector<std::int32_t>{1, 2, 3, 0}));
}

TEST(IntegerList, IndexOfFindsTheFirstEntry) {
  int destroyed = 0;
  Counted a(destroyed), b(destroyed);
  TIntegerList list;
  list.AddObject(4, &a);
  list.AddObject(2, &b);
  list.AddObject(4, &b);
  EXPECT_EQ(list.IndexOf(4), 0);
  EXPECT_EQ(list.IndexOf(3), -1);
  EXPECT_EQ(list.IndexOfObject(&b), 1);
  EXPECT_EQ(list.IndexOfObject(nullptr), -1);
}

TEST(IntegerList, AssignCopiesEntriesAndKeepsTheTargetsSettings) {
  int destroyed = 0;
  Counted a(destroyed);
  TIntegerList source;
  source.AddObject(5, &a);
  source.Add(1);
  source.Add(5);

  TIntegerList target;
  target.SetSorted(true);
  target.Add(99);
  NotifyLog log;
  log.Attach(target);
  target.Assign(source);
  EXPECT_TRUE(target.Sorted());
  EXPECT_EQ(Values(target), (std::vector<std::int32_t>{1, 5}));  // duplicates ignored by the target
  EXPECT_EQ(target.Objects(1), &a);                              // shared, not copied
  EXPECT_EQ(log.events, "<>");

  target.Assign(target);  // assigning a list to itself keeps its entries
  EXPECT_EQ(Values(target), (std::vector<std::int32_t>{1, 5}));

  TStringList strings;
  try {
    target.Assign(strings);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TStringList to a TIntegerList");
  }
}

TEST(IntegerList, AddIntegersAddsTheListToItselfOnce) {
  TIntegerList list;
  list.Add(2);
  list.Add(1);
  list.AddIntegers(list);
  EXPECT_EQ(Values(list), (std::vector<std::int32_t>{2, 1, 2, 1}));
}

// A subclass that orders by descending value, as subclasses may.
class TDescendingList : public TIntegerList {
protected:
  int Compare(const TIntegerEntry& a, const TIntegerEntry& b) const override { return TIntegerList::Compare(b, a); }
};

TEST(IntegerList, SubclassOrderDrivesSortAndSearch) {
  TDescendingList list;
  for (int v : {1, 3, 2}) list.Add(v);
  list.SetSorted(true);
  EXPECT_EQ(Values(list), (std::vector<std::int32_t>{3, 2, 1}));
  list.Add(5);
  EXPECT_EQ(list.IndexOf(5), 0);
  EXPECT_EQ(list.IndexOf(1), 3);
}

TEST(IntegerList, DestructionNotifiesLikeClear) {
  std::string events;
  {
    TIntegerList list;
    list.Add(1);
    list.SetOnChanging([&](TObject*) { events += '<'; });
    list.SetOnChange([&](TObject*) { events += '>'; });
  }
  EXPECT_EQ(events, "<>");
}

}  // namespace
}  // namespace qv
