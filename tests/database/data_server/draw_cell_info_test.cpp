// The attribute object of a cell and the tri-state conversions.

#include "database/data_server/draw_cell_info.h"

#include <gtest/gtest.h>

#include "platform/com/com_ptr.h"

namespace qv {
namespace {

// Pins the attributes of a cell's drawing object and the conversion of three-state values to and
// from variants. The flag given at creation decides whether the object takes new values or raises
// on its setters; attributes never set read alike in both kinds. A state is 0 for not set, 1 for
// true and 2 for false.
TEST(DrawCellInfo, NewOwnObjectHoldsNothingSet) {
  ComPtr<IDrawCellInfo> info(MakeComObject<TDrawCellInfoObject>(true));
  EXPECT_TRUE(info->GetExists());
  EXPECT_EQ(info->GetForegroundColor(), 0x1FFFFFFF);
  EXPECT_EQ(info->GetBackgroundColor(), 0x1FFFFFFF);
  EXPECT_EQ(info->GetCellTag(), 0);
  EXPECT_EQ(info->GetOptional(), 0);
  EXPECT_EQ(info->GetRequired(), 0);
  EXPECT_EQ(info->GetReadOnly(), 0);
  EXPECT_EQ(info->GetVisible(), 0);
  EXPECT_EQ(info->GetQueryMode(), 0);
  // What the data server reads of an object without a query setting.
  EXPECT_EQ(info->GetQueryKind(), bqEqual);
  EXPECT_EQ(info->GetQueryRowFlags(), bqOr);
  info->SetRequired(2);
  info->SetBackgroundColor(0xFF);
  // Setting the mode also changes what GetQueryKind returns and makes GetQuerySet true.
  info->SetQueryMode(bqIgnore);
  EXPECT_EQ(info->GetRequired(), 2);
  EXPECT_EQ(info->GetBackgroundColor(), 0xFF);
  EXPECT_EQ(info->GetQueryKind(), bqIgnore);
  EXPECT_TRUE(info->GetQuerySet());
}

TEST(DrawCellInfo, ReadOnlyObjectRefusesEverySetter) {
  ComPtr<IDrawCellInfo> info(MakeComObject<TDrawCellInfoObject>(false));
  const std::function<void()> setters[] = {
      [&] { info->SetForegroundColor(1); },   [&] { info->SetBackgroundColor(1); }, [&] { info->SetCellTag(1); },
      [&] { info->SetOptional(1); },          [&] { info->SetRequired(1); },        [&] { info->SetReadOnly(1); },
      [&] { info->SetVisible(1); },           [&] { info->SetQueryMode(3); },       [&] { info->SetQueryKind(3); },
      [&] { info->SetQueryRowFlags(bqAnd); },
  };
  for (const auto& setter : setters) {
    try {
      setter();
      // Reached only when a setter did not raise. ADD_FAILURE does not end the test, so the
      // remaining setters are still tried.
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Unable to assign");
    }
  }
  EXPECT_FALSE(info->GetExists());
  EXPECT_EQ(info->GetForegroundColor(), 0x1FFFFFFF);
  EXPECT_EQ(info->GetRequired(), 0);
  EXPECT_EQ(info->GetQueryMode(), 0);
  EXPECT_FALSE(info->GetQuerySet());
}

TEST(DrawCellInfo, TriStatesConvertToAndFromVariants) {
  // Empty and null mean not set, while the number 0 is a real false and gives 2.
  const std::pair<Variant, TriState> cases[] = {
      {Variant(), 0},  {Variant::Null(), 0}, {Variant(true), 1},   {Variant(false), 2},
      {Variant(0), 2}, {Variant(7), 1},      {Variant("True"), 1},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(VariantToTriState(value), expected) << value.ToString();
  EXPECT_THROW(VariantToTriState(Variant("maybe")), EVariantError);

  Variant result;
  // 3 writes an empty variant and 0 a null one, yet both read back as 0, so 3 does not survive a
  // round trip.
  TriStateToVariant(3, result);
  EXPECT_TRUE(result.IsEmpty());
  TriStateToVariant(0, result);
  EXPECT_TRUE(result.IsNull());
  TriStateToVariant(1, result);
  EXPECT_TRUE(result.ToBool());
  TriStateToVariant(2, result);
  // The type is checked as well, so a number 0 in place of a boolean would fail.
  EXPECT_EQ(result.vt(), VT_BOOL);
  EXPECT_FALSE(result.ToBool());
}

}  // namespace
}  // namespace qv
