#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include "platform/com/safearray.h"

namespace qv {
namespace {

TEST(VariantCore, KindsOfConstructors) {
  EXPECT_EQ(Variant().vt(), VT_EMPTY);
  EXPECT_EQ(Variant::Null().vt(), VT_NULL);
  EXPECT_EQ(Variant(true).boolVal(), VARIANT_TRUE);
  EXPECT_EQ(Variant(short{3}).vt(), VT_I2);
  EXPECT_EQ(Variant(3).vt(), VT_I4);
  EXPECT_EQ(Variant(std::int64_t{3}).vt(), VT_I8);
  EXPECT_EQ(Variant(2.5).vt(), VT_R8);
  EXPECT_EQ(Variant("x").vt(), VT_BSTR);
  EXPECT_EQ(Variant::FromNativeString("x").vt(), VT_STRING);
  EXPECT_EQ(Variant::FromDate(1.5).vt(), VT_DATE);
  EXPECT_TRUE(Variant::Missing().IsMissing());
  EXPECT_EQ(Variant::Missing().scode(), DISP_E_PARAMNOTFOUND);
}

}  // namespace
}  // namespace qv
