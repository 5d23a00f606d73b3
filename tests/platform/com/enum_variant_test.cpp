// The enumerator contract of every collection.

#include "platform/com/enum_variant.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A collection that can grow while it is walked and can fail on one item.
struct TGrowingSource {
  std::shared_ptr<std::vector<int>> items;
  ULONG Count() const { return static_cast<ULONG>(items->size()); }
  Variant Item(ULONG index) const {
    if ((*items)[index] < 0) throw EInvalidArgument("Item " + std::to_string(index) + " cannot be read");
    return (*items)[index];
  }
};

TEST(EnumVariant, NextFetchesWhatRemainsAndAnswersSFalse) {
  ComPtr<IEnumVARIANT> e = MakeVariantListEnumerator({1, 2, 3});
  Variant items[2];
  ULONG fetched = 99;
  ASSERT_EQ(e->Next(2, items, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(items[0].lVal(), 1);
  EXPECT_EQ(items[1].lVal(), 2);
  ASSERT_EQ(e->Next(2, items, &fetched), S_FALSE);  // only one remained
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(items[0].lVal(), 3);
  EXPECT_EQ(e->Next(1, items, nullptr), S_FALSE);  // at the end
  EXPECT_EQ(e->Next(2, items, nullptr), E_INVALIDARG);
  EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
}

TEST(EnumVariant, SkipResetAndClone) {
  ComPtr<IEnumVARIANT> e = MakeVariantListEnumerator({"a", "b", "c"});
  EXPECT_EQ(e->Skip(1), S_OK);
  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(e->Clone(clone.Put()), S_OK);
  Variant item;
  ASSERT_EQ(clone->Next(1, &item, nullptr), S_OK);
  EXPECT_EQ(item.StrView(), "b");  // the clone starts where the original stood
  EXPECT_EQ(e->Skip(10), S_FALSE);
  EXPECT_EQ(e->Next(1, &item, nullptr), S_FALSE);
  ASSERT_EQ(clone->Next(1, &item, nullptr), S_OK);  // the clone walks on its own
  EXPECT_EQ(item.StrView(), "c");
  ASSERT_EQ(e->Reset(), S_OK);
  ASSERT_EQ(e->Next(1, &item, nullptr), S_OK);
  EXPECT_EQ(item.StrView(), "a");
}

TEST(EnumVariant, CountIsReadAtEveryCallAndFailuresCarryErrorInfo) {
  auto items = std::make_shared<std::vector<int>>(std::vector<int>{10});
  auto e = MakeComObject<TVariantEnumerator<TGrowingSource>>(TGrowingSource{items});
  Variant item[3];
  ULONG fetched = 0;
  ASSERT_EQ(e->Next(1, item, &fetched), S_OK);
  items->push_back(20);
  items->push_back(-1);
  ASSERT_EQ(e->Next(1, item, &fetched), S_OK);
  EXPECT_EQ(item[0].lVal(), 20);
  EXPECT_EQ(e->Next(1, item, &fetched), E_FAIL);
  EXPECT_EQ(fetched, 0u);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string text;
  info->GetDescription(&text);
  EXPECT_EQ(text, "Item 2 cannot be read");
}

}  // namespace
}  // namespace qv
