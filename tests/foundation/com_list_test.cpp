#include "foundation/com_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/com_object.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

struct IFirst : IUnknown {
  static constexpr GUID kIID = MakeGuid("{6E0B3C51-52D4-4C1B-9E44-0A6B2C8F1001}");
  using Inherited = IUnknown;
  virtual int Tag() = 0;

protected:
  ~IFirst() = default;
};

struct ISecond : IUnknown {
  static constexpr GUID kIID = MakeGuid("{6E0B3C51-52D4-4C1B-9E44-0A6B2C8F1002}");
  using Inherited = IUnknown;
  virtual int Other() = 0;

protected:
  ~ISecond() = default;
};

// An object with two interfaces that reports its reference count and its end.
class TProbe : public TComObject<IFirst, ISecond> {
public:
  explicit TProbe(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~TProbe() override {
    if (destroyed_) *destroyed_ = true;
  }
  int Tag() override { return 1; }
  int Other() override { return 2; }
  ULONG Refs() const { return RefCount(); }

private:
  bool* destroyed_;
};

TEST(ComList, IdentityIsTheObjectWhicheverInterfaceIsGiven) {
  ComPtr<TProbe> object = MakeComObject<TProbe>();
  ComPtr<TProbe> other = MakeComObject<TProbe>();
  TComList list;
  list.Add(static_cast<IFirst*>(other.Get()));
  list.Add(static_cast<IFirst*>(object.Get()));
  list.Add(static_cast<ISecond*>(object.Get()));
  EXPECT_EQ(list.IndexOf(static_cast<IFirst*>(object.Get())), 1);
  EXPECT_EQ(list.IndexOf(static_cast<ISecond*>(object.Get())), 1);
  EXPECT_EQ(object->Refs(), 3u);

  list.Remove(static_cast<ISecond*>(object.Get()));  // removes the first entry of the object
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf(static_cast<IFirst*>(object.Get())), 1);
  EXPECT_EQ(object->Refs(), 2u);

  ComPtr<TProbe> stranger = MakeComObject<TProbe>();
  list.Remove(static_cast<IFirst*>(stranger.Get()));  // not in the list: nothing happens
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf(static_cast<IFirst*>(stranger.Get())), -1);
}

TEST(ComList, EveryRemovalPathGivesItsReferenceBack) {
  bool destroyed[4] = {};
  {
    TComList list;
    for (bool& d : destroyed) {
      ComPtr<TProbe> object = MakeComObject<TProbe>(&d);
      list.Add(static_cast<IFirst*>(object.Get()));
    }
    list.Add(nullptr);  // null entries count nothing
    {
      ComPtr<IUnknown> item = list.GetItem(0);  // the caller's own reference
      list.Delete(0);
      EXPECT_FALSE(destroyed[0]);
    }
    EXPECT_TRUE(destroyed[0]);
    list.Remove(list.GetItem(0).Get());
    EXPECT_TRUE(destroyed[1]);
    EXPECT_THROW(list.GetItem(3), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    list.Clear();
    EXPECT_TRUE(destroyed[2]);
    EXPECT_TRUE(destroyed[3]);
    EXPECT_EQ(list.Count(), 0);
  }
  bool last = false;
  {
    TComList list;
    list.Add(static_cast<IFirst*>(MakeComObject<TProbe>(&last).Get()));
    EXPECT_FALSE(last);
  }
  EXPECT_TRUE(last);  // destruction releases
}

TEST(IntegerComList, UnsortedEntriesKeepInsertionOrder) {
  std::vector<ComPtr<TProbe>> children;
  TIntegerComList list;
  for (int key : {3, 1, 2}) {
    children.push_back(MakeComObject<TProbe>());
    list.AddObject(key, static_cast<IFirst*>(children.back().Get()));
  }
  EXPECT_EQ(list.Get(0), 3);
  EXPECT_EQ(list.GetObject(0).Get(), static_cast<IUnknown*>(static_cast<IFirst*>(children[0].Get())));
  EXPECT_EQ(list.GetObject(list.Count() - 1).Get(), static_cast<IUnknown*>(static_cast<IFirst*>(children[2].Get())));
  EXPECT_EQ(list.IndexOfInterface(static_cast<ISecond*>(children[1].Get())), 1);
  EXPECT_EQ(list.IndexOfInterface(nullptr), -1);
}

TEST(IntegerComList, ReferencesFollowTheEntries) {
  ComPtr<TProbe> a = MakeComObject<TProbe>();
  ComPtr<TProbe> b = MakeComObject<TProbe>();
  IUnknown* ua = static_cast<IFirst*>(a.Get());
  IUnknown* ub = static_cast<IFirst*>(b.Get());
  {
    TIntegerComList list;
    list.SetSorted(true);
    list.AddObject(1, ua);
    list.AddObject(2, ua);
    list.AddObject(3, ua);
    EXPECT_EQ(a->Refs(), 4u);

    list.AddObject(2, ub);  // an ignored duplicate takes no reference
    EXPECT_EQ(b->Refs(), 1u);

    list.PutObject(0, ub);  // the new one gains, the old one loses
    EXPECT_EQ(a->Refs(), 3u);
    EXPECT_EQ(b->Refs(), 2u);

    list.SetSorted(false);
    list.Put(0, 10);  // same interface, new integer
    EXPECT_EQ(list.Get(0), 10);
    EXPECT_EQ(b->Refs(), 2u);

    list.Move(0, 2);
    EXPECT_EQ(list.Get(2), 10);
    EXPECT_EQ(b->Refs(), 2u);

    list.Delete(0);
    EXPECT_EQ(a->Refs(), 2u);

    std::string events;
    list.SetOnChange([&](TObject*) { events += '>'; });
    list.SetOnChanging([&](TObject*) { events += '<'; });
    list.Add(7);
  }
  // Destruction releases every entry's reference (and notifies nothing).
  EXPECT_EQ(a->Refs(), 1u);
  EXPECT_EQ(b->Refs(), 1u);
}

TEST(IntegerComList, SortedRulesMatchTheIntegerList) {
  ComPtr<TProbe> object = MakeComObject<TProbe>();
  struct Case {
    TDuplicates rule;
    int count_after;
    bool raises;
  } const cases[] = {{dupIgnore, 3, false}, {dupAccept, 4, false}, {dupError, 3, true}};
  for (const Case& c : cases) {
    TIntegerComList list;
    list.SetSorted(true);
    list.SetDuplicates(c.rule);
    for (int v : {7, 3, 5}) list.Add(v);
    if (c.raises)
      EXPECT_THROW(list.AddObject(5, static_cast<IFirst*>(object.Get())), EListError);
    else
      EXPECT_EQ(list.AddObject(5, static_cast<IFirst*>(object.Get())), 1);
    EXPECT_EQ(list.Count(), c.count_after);
    EXPECT_EQ(object->Refs(), c.rule == dupAccept ? 2u : 1u);
    EXPECT_EQ(list.Get(0), 3);
    EXPECT_THROW(list.Insert(0, 1), EListError);
    EXPECT_THROW(list.Put(0, 1), EListError);
  }
  EXPECT_EQ(object->Refs(), 1u);
}

TEST(IntegerComList, AssignSharesTheInterfaces) {
  ComPtr<TProbe> object = MakeComObject<TProbe>();
  TIntegerComList source, target;
  source.AddObject(1, static_cast<IFirst*>(object.Get()));
  source.Add(2);
  target.Add(9);
  target.Assign(source);
  EXPECT_EQ(target.Count(), 2);
  EXPECT_EQ(object->Refs(), 3u);
  EXPECT_EQ(target.IndexOfInterface(static_cast<ISecond*>(object.Get())), 0);
  TComList other;
  EXPECT_THROW(target.Assign(other), EConvertError);
}

}  // namespace
}  // namespace qv
