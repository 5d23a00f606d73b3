#pragma once
// Changing SELECT statements that configurations and scripts wrote, without parsing SQL:
// finding a keyword, adding a condition to the WHERE clause of every part of a union, and
// reducing a statement to the key of its table part. All of it rests on one keyword finder
// that knows quotes, parentheses, comments and word boundaries and nothing else of SQL.
//
// Whitespace is TAB, LF, CR and blank. Comments ("--" to the end of the line, "/* ... */")
// outside quotes count as whitespace, so that a keyword or an apostrophe in a comment changes
// nothing. Statements given as lines are joined with CR LF (TStrings::Text).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/strings.h"

namespace qv {

// What the finders answer when the keyword is not there.
inline constexpr std::size_t kSqlNotFound = std::string_view::npos;

// The text with every comment outside quotes replaced by blanks, so that positions stay.
std::string BlankComments(std::string_view text);
// The index of the first occurrence of `keyword` in `text` (ASCII case ignored; a blank in the
// keyword matches any run of whitespace, so "order by" finds "ORDER\r\n  BY") that stands
// outside quotes and parentheses with whitespace right before and right after it; a keyword at
// the very start or end of the text therefore never counts. kSqlNotFound when there is none.
std::size_t FindSQLKeyword(std::string_view text, std::string_view keyword);
// FindSQLKeyword with "from" and with "where".
std::size_t FindFromClause(std::string_view text);
std::size_t FindWhereClause(std::string_view text);

// Whether the statement is a SELECT: the first "select" of the lower-cased text (whole word or
// not) stands at the start or after whitespace and is followed by whitespace or the end.
bool IsSelectStatement(const TStrings& lines);

// Adds `condition` to the WHERE clause of every SELECT part of the statement (the parts of a
// top-level UNION each on their own). GROUP BY, HAVING and ORDER BY stay after the clause.
// Without a WHERE clause, or with `replace`, the clause becomes "where " + condition;
// otherwise "where (" + old condition + ") and (" + condition + ")", or "or" for `and_join`
// false. The head before the clause, the clause and the tail after it are lines of their own.
// A statement that is no SELECT, and an empty list, stay as they are.
void AddWhereCondition(TStrings& lines, std::string_view condition, bool and_join, bool replace);
// AddWhereCondition replacing the clause.
void SetWhereCondition(TStrings& lines, std::string_view condition);

// The statement without its WHERE, ORDER BY and GROUP BY clauses, trimmed, each run of
// whitespace one blank, case kept; the INTERSECT and UNION parts that follow are reduced the
// same way and appended after a blank each, in their order.
std::string GetSelectSkeleton(std::string_view text);

// Whether `name` may stand in a statement as a table or column name: a plain identifier
// (letters, digits, "_", "$", "#", not starting with a digit), one qualified by a schema, or
// one in quotes "", [] or `` with no quote inside. Names built into SQL from outside input are
// checked with it before anything runs.
bool IsSafeIdentifier(std::string_view name);

}  // namespace qv
