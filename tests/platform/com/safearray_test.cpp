#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include "platform/com/variant.h"
#include "variant_test_util.h"

namespace qv {
namespace {

using testing::Describe;

TEST(SafeArray, BoundsOfEveryDimension) {
  auto a = SafeArray::Create(VT_VARIANT, {{3, 1}, {2, -1}, {4, 0}});
  ASSERT_EQ(a->Dims(), 3u);
  EXPECT_EQ(a->ElementCount(), 24u);
  const LONG expected[3][2] = {{1, 3}, {-1, 0}, {0, 3}};
  for (unsigned d = 1; d <= 3; ++d) {
    EXPECT_EQ(a->LBound(d), expected[d - 1][0]) << d;
    EXPECT_EQ(a->UBound(d), expected[d - 1][1]) << d;
  }
  LONG bound = 0;
  EXPECT_EQ(a->GetLBound(0, bound), DISP_E_BADINDEX);
  EXPECT_EQ(a->GetUBound(4, bound), DISP_E_BADINDEX);
  EXPECT_THROW(a->LBound(4), EVariantError);

  // An empty dimension, as for an array with bounds 0..-1.
  auto empty = SafeArray::CreateVector(VT_VARIANT, 0, 0);
  EXPECT_EQ(empty->UBound(1), -1);
  EXPECT_EQ(empty->ElementCount(), 0u);
}

TEST(SafeArray, CreateRefusesWhatItCannotHold) {
  std::unique_ptr<SafeArray> a;
  const SAFEARRAYBOUND one[] = {{1, 0}};
  EXPECT_EQ(SafeArray::Create(VT_NULL, one, a), DISP_E_BADVARTYPE);
  EXPECT_EQ(SafeArray::Create(VT_STRING, one, a), DISP_E_BADVARTYPE);
  EXPECT_EQ(SafeArray::Create(VT_I4, std::span<const SAFEARRAYBOUND>(), a), E_INVALIDARG);
  const SAFEARRAYBOUND huge[] = {{0xFFFFFFFF, INT32_MIN}, {0xFFFFFFFF, INT32_MIN}, {0xFFFFFFFF, INT32_MIN}};
  EXPECT_EQ(SafeArray::Create(VT_VARIANT, huge, a), E_OUTOFMEMORY);
  const SAFEARRAYBOUND past_the_index_range[] = {{10, INT32_MAX - 5}};
  EXPECT_EQ(SafeArray::Create(VT_I4, past_the_index_range, a), E_INVALIDARG);
  EXPECT_EQ(a, nullptr);
}

TEST(SafeArray, ElementsByIndexVectorWithBoundsErrors) {
  auto a = SafeArray::Create(VT_I4, {{3, 1}, {2, -1}});
  for (LONG i = 1; i <= 3; ++i)
    for (LONG j = -1; j <= 0; ++j) a->Put({i, j}, Variant(static_cast<int>(i * 10 + j)));
  EXPECT_EQ(Describe(a->Get({2, -1})), "I4 19");
  EXPECT_EQ(Describe(a->Get({3, 0})), "I4 30");
  // The first dimension varies fastest.
  EXPECT_EQ(static_cast<const std::int32_t*>(a->Data())[1], 19);

  Variant v;
  const LONG below[] = {0, 0}, above[] = {1, 1}, too_few[] = {1}, too_many[] = {1, 0, 0};
  EXPECT_EQ(a->GetElement(below, v), DISP_E_BADINDEX);
  EXPECT_EQ(a->GetElement(above, v), DISP_E_BADINDEX);
  EXPECT_EQ(a->GetElement(too_few, v), DISP_E_BADINDEX);
  EXPECT_EQ(a->PutElement(too_many, Variant(1)), DISP_E_BADINDEX);
  EXPECT_THROW(a->Get({4, 0}), EVariantError);

  // Elements convert to the element kind; a value that cannot leaves the element as it was.
  const LONG first[] = {1, -1};
  EXPECT_EQ(a->PutElement(first, Variant("12")), S_OK);
  EXPECT_EQ(a->PutElement(first, Variant("twelve")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(a->PutElement(first, Variant(1e10)), DISP_E_OVERFLOW);
  EXPECT_EQ(Describe(a->Get({1, -1})), "I4 12");
}

TEST(SafeArray, FourDimensionsRefuseThreeIndexes) {
  auto a = SafeArray::Create(VT_VARIANT, {{2, 0}, {2, 0}, {2, 0}, {2, 0}});
  EXPECT_THROW(a->Get({0, 0, 0}), EVariantError);
  EXPECT_EQ(Describe(a->Get({1, 1, 1, 1})), "EMPTY");
}

TEST(SafeArray, RedimOfTheLastDimensionKeepsTheData) {
  auto a = SafeArray::Create(VT_VARIANT, {{2, 1}, {2, 1}});
  a->Put({1, 1}, Variant("a"));
  a->Put({2, 1}, Variant("b"));
  a->Put({1, 2}, Variant("c"));
  a->Put({2, 2}, Variant("d"));

  ASSERT_EQ(a->Redim({4, 1}), S_OK);
  EXPECT_EQ(a->UBound(2), 4);
  EXPECT_EQ(a->UBound(1), 2);
  EXPECT_EQ(Describe(a->Get({1, 1})), "BSTR 'a'");
  EXPECT_EQ(Describe(a->Get({2, 2})), "BSTR 'd'");
  EXPECT_EQ(Describe(a->Get({2, 4})), "EMPTY");

  ASSERT_EQ(a->Redim({1, 1}), S_OK);
  EXPECT_EQ(a->ElementCount(), 2u);
  EXPECT_EQ(Describe(a->Get({2, 1})), "BSTR 'b'");
  EXPECT_THROW(a->Get({1, 2}), EVariantError);

  a->Lock();
  EXPECT_EQ(a->Redim({3, 1}), DISP_E_ARRAYISLOCKED);
  a->Unlock();
  EXPECT_EQ(a->Redim({3, 1}), S_OK);

  auto bytes = SafeArray::CreateVector(VT_UI1, 0, 2);
  bytes->Put({1}, Variant(7));
  ASSERT_EQ(bytes->Redim({5, 0}), S_OK);
  EXPECT_EQ(Describe(bytes->Get({1})), "UI1 7");
  EXPECT_EQ(Describe(bytes->Get({4})), "UI1 0");
}

TEST(SafeArray, CopiesAreDeep) {
  testing::DefaultValueObject object(Variant(1));
  {
    auto a = SafeArray::CreateVector(VT_VARIANT, 0, 3);
    a->Put({0}, Variant("text"));
    a->Put({1}, Variant(static_cast<IDispatch*>(&object)));
    Variant original = Variant::FromArray(std::move(a));
    Variant copy = original;
    EXPECT_NE(copy.parray(), original.parray());
    copy.parray()->Put({0}, Variant(5));
    EXPECT_EQ(Describe(original.parray()->Get({0})), "BSTR 'text'");
    EXPECT_EQ(object.refs(), 2u);  // one reference per copy of the array
    EXPECT_EQ(copy.vt(), VT_ARRAY | VT_VARIANT);
  }
  EXPECT_EQ(object.refs(), 0u);
}

}  // namespace
}  // namespace qv
