#include "foundation/record_link.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "tests/foundation/cipher_test_support.h"

namespace qv {
namespace {

class RecordLink : public testing_support::TMachineSettingsTest {
protected:
  void SetUp() override {
    TMachineSettingsTest::SetUp();
    SetMachineValue(csRecordLinkKeyWord, "Testkey");
  }
};

std::string Grids(const TRecordLinkParts& parts) {
  if (!parts.GridList) return parts.GridID;
  std::string text = "[";
  for (const std::string& grid : parts.GridIDs) text += grid + ";";
  return text + "]";
}

TEST_F(RecordLink, PlainLinksParseToTheirFields) {
  struct Case {
    const char* link;
    const char* key;
    const char* grids;
    const char* query;
    const char* suffix;
  } cases[] = {
      {"qvid://Z|1|Matters|0|", "Matters", "0", "", ""},
      {"qvid://z|1|Matters|0|a=1|b=2", "Matters", "0", "a=1|b=2", ""},
      {"qvid://Z|1|Matters|0|a=1/", "Matters", "0", "a=1", ""},
      {"qvid://Z|1|Matters|0|a=1/extra", "Matters", "0", "a=1", "extra"},
      {"qvid://Z|1|Matters|0|a=x/y/extra/", "Matters", "0", "a=x/y", "extra"},
      {"qvid://Z|1|Matters", "Matters", "", "", ""},
      {"qvid://Z|1", "", "", "", ""},
      {"qvid://Z|2|Matters|0|a=1", "Matters", "[]", "a=1", ""},
      {"qvid://Z|2|Matters|3|T1|T2|T3|a=1", "Matters", "[T1;T2;T3;]", "a=1", ""},
      {"qvid://Z|2|Matters|2|T1|T2", "Matters", "[T1;T2;]", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const TRecordLinkParts parts = ParseRecordLink(c.link);
    EXPECT_EQ(parts.NotebookKey, c.key);
    EXPECT_EQ(Grids(parts), c.grids);
    EXPECT_EQ(parts.Query, c.query);
    EXPECT_EQ(parts.Suffix, c.suffix);
  }
}

TEST_F(RecordLink, DamagedLinksFailWithTheirText) {
  struct Case {
    const char* link;
    const char* message;
  } cases[] = {
      {"QVID://Z|1|Matters|0|", "Invalid URI (qvid:// missing)"},
      {"mailto:x", "Invalid URI (qvid:// missing)"},
      {"qvid://", "Invalid URI (empty after decode)"},
      {"qvid://Z|", "Invalid URI (empty after decode)"},
      {"qvid://not-hex", "Invalid URI (empty after decode)"},
      {"qvid://Z|3|Matters", "Invalid URI version"},
      {"qvid://Z|v|Matters", "'v' is not a valid integer value"},
      // A count from outside asks for no more grid ids than follow.
      {"qvid://Z|2|Matters|2147483647|T1", "Invalid URI (grid count out of range)"},
      {"qvid://Z|2|Matters|3|T1|T2", "Invalid URI (grid count out of range)"},
      {"qvid://Z|2|Matters|-1|T1", "Invalid URI (grid count out of range)"},
      {"qvid://Z|2|Matters", "'' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    try {
      ParseRecordLink(c.link);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(RecordLink, BuiltLinksAreEncipheredUnderTheKeyWordAndCarryANormalisedQuery) {
  TRecordLinkParts parts;
  parts.NotebookKey = "Matters";
  parts.GridID = "Tab1";
  parts.Query = "|a=1,2|^Name|b=3";
  parts.Suffix = "open";
  const std::string link = BuildRecordLink(parts, 0);
  ASSERT_EQ(link.rfind("qvid://", 0), 0u);
  EXPECT_EQ(link.find("Matters"), std::string::npos);
  EXPECT_EQ(link.substr(link.size() - 5), "/open");
  const TRecordLinkParts back = ParseRecordLink(link);
  EXPECT_EQ(back.NotebookKey, "Matters");
  EXPECT_EQ(Grids(back), "Tab1");
  EXPECT_EQ(back.Query, "a='1,2',^Name,b=3");
  EXPECT_EQ(back.Suffix, "open");

  parts.GridList = true;
  parts.GridIDs = {"T1", "T2"};
  parts.Suffix.clear();
  const std::string list_link = BuildRecordLink(parts, 1);
  EXPECT_EQ(Grids(ParseRecordLink(list_link)), "[T1;T2;]");
  EXPECT_EQ(ParseRecordLink(list_link).Query, "|a=1,2|^Name|b=3");

  // Another installation's key word reads nothing.
  SetMachineValue(csRecordLinkKeyWord, "Otherky");
  EXPECT_THROW(ParseRecordLink(link), Exception);

  parts.Query = "Name(3=x";
  EXPECT_THROW(BuildRecordLink(parts, 0), Exception);
}

}  // namespace
}  // namespace qv
