#include "platform/dbengine/params.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dbengine/engine_error.h"

namespace qv {
namespace {

struct MarkerCase {
  const char* sql;
  const char* numbered;  // the text as a numbered-marker driver gets it
  const char* names;     // the distinct names, joined by ","
};

class ParseSQLMarkersTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ParseSQLMarkersTest, FindsTheMarkersOutsideQuotesAndComments) {
  const MarkerCase& c = GetParam();
  std::vector<std::string> names;
  TParsedSQL parsed = ParseSQLMarkers(c.sql, names);
  EXPECT_EQ(parsed.Render(TMarkerStyle::Numbered), c.numbered);
  std::string joined;
  for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
  EXPECT_EQ(joined, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSQLMarkersTest,
    ::testing::Values(
        MarkerCase{"select * from t where a = :a and b = :b", "select * from t where a = ?1 and b = ?2", "a,b"},
        MarkerCase{"select ':x' from t where c = :c", "select ':x' from t where c = ?1", "c"},
        MarkerCase{"select 'it''s :x' , :y", "select 'it''s :x' , ?1", "y"},
        MarkerCase{"select \"col:x\" from t", "select \"col:x\" from t", ""},
        MarkerCase{"select [a:b] from t", "select [a:b] from t", ""},
        MarkerCase{"select 1 -- :ignored\nwhere a = :a", "select 1 -- :ignored\nwhere a = ?1", "a"},
        MarkerCase{"select /* :x */ :y", "select /* :x */ ?1", "y"},
        MarkerCase{"where a = :a or b = :A or c = :b", "where a = ?1 or b = ?1 or c = ?2", "a,b"},
        MarkerCase{"select '10::20', a::b", "select '10::20', a:b", ""},
        MarkerCase{"insert into t values (:\"my name\", :x1,:_y)", "insert into t values (?1, ?2,?3)", "my name,x1,_y"},
        MarkerCase{"where n = :näme", "where n = ?1", "näme"},
        MarkerCase{"select 'unterminated :x", "select 'unterminated :x", ""},
        MarkerCase{"select a: from t", "select a: from t", ""}));

TEST(ParsedSQL, PositionalStyleRepeatsTheMarkerPerOccurrence) {
  std::vector<std::string> names;
  TParsedSQL parsed = ParseSQLMarkers("a = :x or b = :y or c = :x", names);
  EXPECT_EQ(parsed.Render(TMarkerStyle::Positional), "a = ? or b = ? or c = ?");
  EXPECT_EQ(parsed.markers, (std::vector<int>{0, 1, 0}));
}

// A statement of very many distinct names (a hostile one, or one built by a script) parses in
// time proportional to its length: each marker costs one look-up, not one per name so far.
TEST(ParsedSQL, ManyDistinctNamesParseInLinearTime) {
  constexpr int kNames = 200000;
  std::string sql = "select 1 from t where a in (";
  for (int i = 0; i < kNames; ++i) sql += ":n" + std::to_string(i) + ",";
  sql += ":N0, :n199999)";
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names;
  TParsedSQL parsed = ParseSQLMarkers(sql, names);
  TParams params;
  params.ParseSQL(sql, true);
  params.ParseSQL(sql, true);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kNames));
  ASSERT_EQ(parsed.markers.size(), static_cast<std::size_t>(kNames + 2));
  EXPECT_EQ(parsed.markers[kNames], 0) << "names differ from each other without regard to case";
  EXPECT_EQ(parsed.markers[kNames + 1], kNames - 1);
  EXPECT_EQ(params.Count(), kNames);
  EXPECT_EQ(params[kNames - 1].Name(), "n199999");
  // Comparing each name with all before it takes minutes here.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 10);
}

TEST(Params, ParseKeepsTheValuesOfNamesThatStay) {
  TParams params;
  params.ParseSQL("where a = :a and b = :b", true);
  params.ParamByName("A").SetAsInteger(7);
  params.ParamByName("b").SetAsString("x");
  params.ParseSQL("where b = :B and c = :c", true);
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].Name(), "B");
  EXPECT_EQ(params[0].AsString(), "x");
  EXPECT_TRUE(params[0].Bound());
  EXPECT_EQ(params[1].Name(), "c");
  EXPECT_FALSE(params[1].Bound());
}

TEST(Params, NamesAreUniqueAndLookupsOfMissingNamesFail) {
  TParams params;
  params.CreateParam(ftInteger, "Key", ptInput);
  EXPECT_THROW(params.CreateParam(ftString, "KEY", ptInput), EDatabaseError);
  EXPECT_EQ(params.FindParam("nope"), nullptr);
  try {
    params.ParamByName("nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'nope' not found");
  }
}

TEST(Params, ValuesGiveTheirTypeToUntypedParameters) {
  TParam p("x");
  p.SetValue(Variant(3.5));
  EXPECT_EQ(p.DataType(), ftFloat);
  TParam q("y", ftInteger);
  q.SetValue(Variant("12"));
  EXPECT_EQ(q.DataType(), ftInteger);  // a declared type stays
  q.Clear();
  EXPECT_TRUE(q.IsNull());
  EXPECT_TRUE(q.Bound());
}

}  // namespace
}  // namespace qv
