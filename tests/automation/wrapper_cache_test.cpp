// The wrapper cache: one wrapper per program object, wrappers cut loose when their objects
// (wrapped or related) are destroyed, the mapping rows, and Variants that carry objects only as
// handles.

#include "automation/wrapper_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "automation/ovra_strings.h"
#include "tests/automation/automation_fixture.h"

namespace qv {
namespace {

using test::TFoo;

class WrapperCacheTest : public ::testing::Test, public test::TAutomationTest {};

TEST_F(WrapperCacheTest, SameObjectGivesTheSameDispatch) {
  TFoo foo;
  ComPtr<IDispatch> first = ObjectToDispatch(&foo);
  ComPtr<IDispatch> second = ObjectToDispatch(&foo);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(AutoObjectOfDispatch(first.Get())->Object(), &foo);
  EXPECT_EQ(ObjectToDispatch(nullptr).Get(), nullptr);
}

TEST_F(WrapperCacheTest, DestructionDetachesWrappersAndANewObjectThereGetsANewOne) {
  alignas(TFoo) unsigned char storage[sizeof(TFoo)];
  TFoo* first = new (storage) TFoo;
  TFoo related;
  ComPtr<IDispatch> old_dispatch = ObjectToDispatch(first);
  TQvAutoObject* old_wrapper = AutoObjectOfDispatch(old_dispatch.Get());
  // A second wrapper that sees the object only as a related one.
  ComPtr<TQvAutoObject> viewer = TQvAutoObject::Create(&related);
  viewer->AddRelated(first);

  first->~TFoo();
  EXPECT_EQ(old_wrapper->Object(), nullptr);
  EXPECT_TRUE(viewer->RelatedObjects().empty());
  EXPECT_EQ(viewer->Object(), nullptr);

  TFoo* second = new (storage) TFoo;
  ComPtr<IDispatch> new_dispatch = ObjectToDispatch(second);
  EXPECT_NE(new_dispatch.Get(), old_dispatch.Get());
  EXPECT_EQ(AutoObjectOfDispatch(new_dispatch.Get())->Object(), second);
  second->~TFoo();
}

// What the cache knows of an object changes as wrappers and a handle come and go, in every
// order; the object keeps its one canonical wrapper throughout, and its destruction cuts every
// wrapper loose and leaves nothing registered.
TEST_F(WrapperCacheTest, WrappersAndAHandleComeAndGoInAnyOrder) {
  enum TStep { kViewer, kDropViewer, kHandle, kDropCanonical };
  const std::vector<std::vector<TStep>> orders = {
      {},
      {kViewer},
      {kHandle},
      {kViewer, kHandle},
      {kHandle, kViewer, kDropViewer},
      {kViewer, kDropViewer, kHandle},
      {kDropCanonical, kViewer},
      {kViewer, kDropCanonical, kHandle},
  };
  const std::size_t cached = CachedWrapperCount();
  const std::size_t registered = RegisteredWrapperCount();
  for (std::size_t n = 0; n < orders.size(); ++n) {
    SCOPED_TRACE("order " + std::to_string(n));
    auto foo = std::make_unique<TFoo>();
    TFoo other;
    ComPtr<IDispatch> dispatch = ObjectToDispatch(foo.get());
    ComPtr<TQvAutoObject> canonical(AutoObjectOfDispatch(dispatch.Get()));
    ComPtr<TQvAutoObject> viewer;
    std::int32_t handle = 0;
    for (TStep step : orders[n]) {
      switch (step) {
        case kViewer:
          viewer = TQvAutoObject::Create(&other);
          viewer->AddRelated(foo.get());
          break;
        case kDropViewer:
          viewer->Detach();
          viewer = nullptr;
          break;
        case kHandle: handle = ObjectHandle(foo.get()); break;
        case kDropCanonical:
          dispatch = nullptr;
          canonical->Detach();
          canonical = nullptr;
          break;
      }
      if (canonical) {
        EXPECT_EQ(FindWrapper(foo.get()), canonical.Get());
      }
      if (handle != 0) {
        EXPECT_EQ(ObjectOfHandle(handle), foo.get());
      }
    }
    if (!canonical) {
      // A new wrapper is made for the object, and it is the object's from then on.
      dispatch = ObjectToDispatch(foo.get());
      canonical = ComPtr<TQvAutoObject>(AutoObjectOfDispatch(dispatch.Get()));
      EXPECT_EQ(FindWrapper(foo.get()), canonical.Get());
      EXPECT_EQ(ObjectToDispatch(foo.get()).Get(), dispatch.Get());
    }
    foo.reset();
    EXPECT_EQ(canonical->Object(), nullptr);
    if (viewer) {
      EXPECT_TRUE(viewer->RelatedObjects().empty());
    }
    if (handle != 0) {
      EXPECT_EQ(ObjectOfHandle(handle), nullptr);
    }
    if (viewer) viewer->Detach();
    viewer = nullptr;
    dispatch = nullptr;
    canonical = nullptr;
    EXPECT_EQ(FindWrapper(&other), nullptr);
    ReleaseDeferredAutoObjects(true);
    EXPECT_EQ(CachedWrapperCount(), cached);
    EXPECT_EQ(RegisteredWrapperCount(), registered);
  }
}

TEST_F(WrapperCacheTest, VariantsCarryObjectsOnlyAsHandles) {
  TFoo foo;
  const auto address = reinterpret_cast<std::uintptr_t>(&foo);
  struct TCase {
    Variant value;
    bool is_object;
  };
  const TCase cases[] = {
      // Integers that hold the live object's address are no object.
      {Variant(static_cast<long long>(address)), false},
      {Variant(static_cast<int>(static_cast<std::uint32_t>(address))), false},
      {Variant(0), false},
      {Variant(12345), false},
      {Variant("text"), false},
      {Variant(ObjectHandle(&foo)), true},
  };
  for (const TCase& c : cases) {
    Variant value = c.value;
    EXPECT_EQ(ObjectVariantToDispatch(value), c.is_object) << c.value.ToString();
    if (c.is_object) {
      ASSERT_EQ(value.vt(), VT_DISPATCH);
      EXPECT_EQ(AutoObjectOfDispatch(value.pdispVal())->Object(), &foo);
      // A dispatch stays as it is.
      EXPECT_TRUE(ObjectVariantToDispatch(value));
      EXPECT_EQ(value.vt(), VT_DISPATCH);
    } else {
      EXPECT_EQ(value.vt(), c.value.vt());
      EXPECT_EQ(value.ToString(), c.value.ToString());
    }
  }
  EXPECT_EQ(ObjectHandle(&foo), ObjectHandle(&foo));
}

TEST_F(WrapperCacheTest, HandleOfADestroyedObjectIsNoObject) {
  std::int32_t handle = 0;
  {
    TFoo foo;
    handle = ObjectHandle(&foo);
    EXPECT_EQ(ObjectOfHandle(handle), &foo);
  }
  Variant value(handle);
  EXPECT_FALSE(ObjectVariantToDispatch(value));
  EXPECT_EQ(value.vt(), VT_I4);
  EXPECT_EQ(ObjectOfHandle(handle), nullptr);
}

TEST_F(WrapperCacheTest, MappingRows) {
  // An automation object is itself.
  TFoo foo;
  ComPtr<TQvAutoObject> wrapper = TQvAutoObject::Create(&foo);
  EXPECT_EQ(AutoObjectOfDispatch(ObjectToDispatch(wrapper.Get()).Get()), wrapper.Get());
  // A string list is its adapter, the same every time, and no wrapper is made for it.
  TReflectedStringList list;
  const std::size_t wrappers = RegisteredWrapperCount();
  ComPtr<IDispatch> adapter = ObjectToDispatch(&list);
  ASSERT_TRUE(adapter);
  EXPECT_EQ(AutoObjectOfDispatch(adapter.Get()), nullptr);
  EXPECT_EQ(ObjectToDispatch(&list).Get(), adapter.Get());
  EXPECT_EQ(RegisteredWrapperCount(), wrappers);
  // Anything else: a plain wrapper.
  TFoo other;
  EXPECT_EQ(AutoObjectOfDispatch(ObjectToDispatch(&other).Get())->GetClassName(), "AutoObj(TFoo)");
  // The rows are tested in order, the catch-all last.
  const auto rows = WrapperMappings();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().row, 1);
  EXPECT_EQ(rows.back().row, 21);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].row, rows[i].row);
}

}  // namespace
}  // namespace qv
