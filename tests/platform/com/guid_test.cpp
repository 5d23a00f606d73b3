#include "platform/com/guid.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Guid, ParsesAndFormatsTheRegistryForm) {
  constexpr GUID unknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(unknown.Data4[0], 0xC0);
  EXPECT_EQ(unknown.Data4[7], 0x46);
  const auto parsed = ParseGuid("{b6e22134-f0a2-11d1-bc8d-00104b226ce4}");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(GuidToString(*parsed), "{B6E22134-F0A2-11D1-BC8D-00104B226CE4}");
  EXPECT_EQ(parsed->Data1, 0xB6E22134u);
  EXPECT_EQ(parsed->Data2, 0xF0A2);
  EXPECT_FALSE(GuidHash{}(*parsed) == GuidHash{}(unknown));
}

TEST(Guid, RefusesMalformedText) {
  for (const char* text : {"", "{}", "B6E22134-F0A2-11D1-BC8D-00104B226CE4", "{B6E22134-F0A2-11D1-BC8D-00104B226CE}",
                           "{B6E22134-F0A2-11D1-BC8D-00104B226CEG}", "{B6E22134F-0A2-11D1-BC8D-00104B226CE4}",
                           "{B6E22134-F0A2-11D1-BC8D-00104B226CE4}x"})
    EXPECT_FALSE(ParseGuid(text)) << text;
}

TEST(Guid, NewGuidsAreVersionFourAndDistinct) {
  const GUID a = NewGuid(), b = NewGuid();
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

}  // namespace
}  // namespace qv
