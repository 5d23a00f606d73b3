#pragma once
// TQueryByFormObject: the criterion a user typed into one cell of a query row, parsed into
// the tree that the criteria builder turns into SQL. How the text is read depends on the
// column's type: in a date column 2004 is the whole year, in a numeric column the number.
//
// A text that does not parse raises EParseException "Invalid Criteria: '<text>' at
// '<token>'." and leaves the object without a tree. Parses hold YaccLock() throughout, so
// two threads never parse at once.

#include <cstdint>
#include <string>

#include "database/query_language/parse_node.h"
#include "database/query_language/query_session.h"
#include "platform/dbengine/field_type.h"

namespace qv {

// Operator codes of query-by-form trees (the lexer's token codes).
constexpr std::int32_t QBF_NOT_LIKE = 265;
constexpr std::int32_t QBF_LIKE = 266;
constexpr std::int32_t QBF_EQUAL = 267;
constexpr std::int32_t QBF_GREATER_EQUAL = 268;
constexpr std::int32_t QBF_GREATER = 269;
constexpr std::int32_t QBF_LESS_EQUAL = 270;
constexpr std::int32_t QBF_LESS = 271;
constexpr std::int32_t QBF_NOT_EQUAL = 272;
constexpr std::int32_t QBF_NOT_EQUAL2 = 273;
constexpr std::int32_t QBF_OUTSIDE = 275;
constexpr std::int32_t QBF_RANGE = 276;
constexpr std::int32_t QBF_NULL = 284;

// How the lexer reads the texts of a column type.
enum class TQbfMode { General, Text, Number, Currency, Date, Time };
TQbfMode QbfModeOf(TFieldType type);

class TQueryByFormObject {
public:
  // `session` gives the century cut-off and the fiscal year; nil reads with the defaults.
  explicit TQueryByFormObject(const IQuerySession* session = nullptr);
  ~TQueryByFormObject();
  TQueryByFormObject(const TQueryByFormObject&) = delete;
  TQueryByFormObject& operator=(const TQueryByFormObject&) = delete;

  // Parses `text` in the mode of ColumnType: on success Root is the tree (nil for an empty or
  // blank text) and ParseResult 0; on failure raises EParseException with every node freed.
  void Parse(const std::string& text);
  // The text last given to Parse.
  const std::string& GetCriteriaText() const { return Text; }

  std::int32_t ParseResult = 0;
  TFieldType ColumnType = ftUnknown;
  TYaccNode* Root = nullptr;
  TYaccNode* NodeChain = nullptr;  // every node of the parse, for freeing
  std::string Text;
  const IQuerySession* Session;
  bool PercentColumn = false;  // typed numbers are divided by 100
  bool TimeColumn = false;     // date-shaped and number-shaped texts are times
};

}  // namespace qv
