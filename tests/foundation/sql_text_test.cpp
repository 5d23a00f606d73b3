// The SQL text helpers rewrite the statements of configurations and scripts: the keyword
// finder must not be fooled by quotes, sub-selects and comments, and a WHERE condition must
// reach every part of a union without disturbing GROUP BY, HAVING and ORDER BY.

#include "foundation/sql_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/string_list.h"

namespace qv {
namespace {

std::vector<std::string> LinesOf(const TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

std::unique_ptr<TStringList> ListOf(const std::string& text) {
  auto list = std::make_unique<TStringList>();
  list->SetText(text);
  return list;
}

TEST(SqlText, FindsKeywordsOnlyWhereTheyAreKeywords) {
  const struct {
    const char* text;
    const char* keyword;
    std::size_t expected;
  } cases[] = {
      {"select a from t", "from", 9},
      {"select a FROM t", "from", 9},
      {"select a from(t)", "from", kSqlNotFound},  // no whitespace after it
      {"select a,b from\tt", "from", 11},
      {"select (select b from u) from t", "from", 25},  // the sub-select's is passed over
      {"select ' from ' x from t", "from", 18},         // as is a quoted one
      {"select \" from \" x from t", "from", 18},
      {"select 'it''s' from t", "from", 15},
      {"select \"a'b\" from t", "from", 13},  // a single quote in double quotes
      {"from a from", "from", kSqlNotFound},  // never at the very start or end
      {"select a from t order  by b", "order by", 16},
      {"select a from t order\r\nby b", "order by", 16},
      {"select a from t orderby b", "order by", kSqlNotFound},
      {"select a from t where x = 'group' group by a", "group by", 34},  // a partial match is retried
      {"select a from t group group by a", "group by", 22},
      {"select a ffrom t", "from", kSqlNotFound},
      {"select a -- from here\r\nfrom t", "from", 23},  // comments are whitespace
      {"select a /* from */ from t", "from", 20},
      {"select a -- the customer's name\r\nfrom t", "from", 33},  // an apostrophe in a comment
      {"select '--' from t", "from", 12},                         // no comment inside quotes
      {"select a from t) where b = 1", "where", kSqlNotFound},    // unbalanced: never at depth 0
      {"", "from", kSqlNotFound},
      {"select a from t", "", kSqlNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(FindSQLKeyword(c.text, c.keyword), c.expected) << c.text;
  EXPECT_EQ(FindFromClause("select a from t where b = 1"), 9u);
  EXPECT_EQ(FindWhereClause("select a from t where b = 1"), 16u);
  EXPECT_EQ(FindWhereClause("select a from t"), kSqlNotFound);
}

TEST(SqlText, TellsSelectStatements) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"select * from t", true},
      {"SELECT\r\n*\r\nFROM t", true},
      {"  select", true},
      {"select", true},
      {"update t set a = 1", false},
      {"selected from t", false},
      {"(select a from t)", false},
      {"xselect a from t", false},
      {"insert into t select * from u", true},
      {"-- select rows\r\nupdate t set a = 1", false},  // a word in a comment is no statement
      {"/* list */ select a from t", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSelectStatement(*ListOf(c.text)), c.expected) << c.text;
}

struct WhereCase {
  const char* what;
  std::string statement;
  std::string condition;
  bool and_join;
  bool replace;
  std::vector<std::string> expected;
};

TEST(SqlText, AddsWhereConditions) {
  const WhereCase cases[] = {
      {"and with an order tail",
       "select * from t where a = 1 order by b",
       "b = 2",
       true,
       false,
       {"select * from t", "where (a = 1) and (b = 2)", "order by b"}},
      {"or", "select * from t where a = 1", " b = 2 ", false, false, {"select * from t", "where (a = 1) or (b = 2)"}},
      {"no where yet",
       "select a, count(*) from t group by a having count(*) > 1 order by a",
       "a > 0",
       true,
       false,
       {"select a, count(*) from t", "where a > 0", "group by a having count(*) > 1 order by a"}},
      {"having alone",
       "select a from t having a > 1",
       "a < 9",
       true,
       false,
       {"select a from t", "where a < 9", "having a > 1"}},
      {"replace",
       "select * from t where a = 1 order by b",
       "1 = 0",
       true,
       true,
       {"select * from t", "where 1 = 0", "order by b"}},
      {"lines",
       "select *\r\nfrom t\r\nwhere a = 1\r\n",
       "b = 2",
       true,
       false,
       {"select *", "from t", "where (a = 1) and (b = 2)"}},
      {"sub-select keeps its where",
       "select a from t where a in (select b from u where c = 1) order by a",
       "d = 2",
       true,
       false,
       {"select a from t", "where (a in (select b from u where c = 1)) and (d = 2)", "order by a"}},
      {"quoted keywords",
       "select a from t where x = 'order by' order by a",
       "y = 1",
       true,
       false,
       {"select a from t", "where (x = 'order by') and (y = 1)", "order by a"}},
      {"keyword in a comment",
       "select a from t -- no where here\r\nwhere b = 1",
       "c = 2",
       true,
       false,
       {"select a from t -- no where here", "where (b = 1) and (c = 2)"}},
      {"line comment after the old condition",
       "select a from t where b = 1 -- active\r\norder by a",
       "c = 2",
       true,
       false,
       {"select a from t", "where (b = 1 -- active\r\n) and (c = 2)", "order by a"}},
      {"not a select", "update t set a = 1 where b = 2", "c = 3", true, false, {"update t set a = 1 where b = 2"}},
      {"empty", "", "c = 3", true, false, {}},
      {"union",
       "select a from t where x = 1 union select a from u order by a",
       "k = 5",
       true,
       false,
       {"select a from t", "where (x = 1) and (k = 5)", "union select a from u", "where k = 5", "order by a"}},
      {"union all and three parts",
       "select a from t\r\nunion all\r\nselect b from u where y = 2\r\nunion select c from v",
       "k = 5",
       false,
       false,
       {"select a from t", "where k = 5", "union all", "select b from u", "where (y = 2) or (k = 5)",
        "union select c from v", "where k = 5"}},
      {"union inside a sub-select",
       "select a from t where a in (select b from u union select c from v)",
       "k = 5",
       true,
       false,
       {"select a from t", "where (a in (select b from u union select c from v)) and (k = 5)"}},
  };
  for (const WhereCase& c : cases) {
    auto lines = ListOf(c.statement);
    AddWhereCondition(*lines, c.condition, c.and_join, c.replace);
    EXPECT_EQ(LinesOf(*lines), c.expected) << c.what;
  }
}

TEST(SqlText, SetWhereConditionReplacesTheClauseOfEveryPart) {
  auto lines = ListOf("select a from t where x = 1 union select a from u where y = 2");
  SetWhereCondition(*lines, "1 = 0");
  EXPECT_EQ(LinesOf(*lines),
            (std::vector<std::string>{"select a from t", "where 1 = 0", "union select a from u", "where 1 = 0"}));
}

TEST(SqlText, ReducesStatementsToTheirSkeleton) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"select  a,b from t where x=1 order by a", "select a,b from t"},
      {"SELECT a\r\n  FROM t\tgroup by a", "SELECT a FROM t"},
      {"select a from t order by a", "select a from t"},
      {"select a from t where a in (select b from u where c = 1)", "select a from t"},
      {"select a from t where x = 1 union select b from u where y = 2", "select a from t union select b from u"},
      {"select a from t union all select b from u order by 1", "select a from t union all select b from u"},
      {"select a from t intersect select a from u where z = 1", "select a from t intersect select a from u"},
      // Both tails are kept, in their order.
      {"select a from t intersect select a from u union select a from v",
       "select a from t intersect select a from u union select a from v"},
      {"select a from t where x = ' union ' and y = 1", "select a from t"},
      {"select a /* where */ from t where b = 1", "select a /* where */ from t"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetSelectSkeleton(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qv
