#pragma once
// TFilterObject: a data set's filter text parsed into the condition that decides, row by row,
// which of the rows already in memory are shown. A filter never becomes SQL.
//
// Failures raise EParseException: "Must set DataSet before setting FilterInput!", "Bad
// filter: '<text>' error at '<token>'" for a text that does not parse (an unknown column or
// variable included), "Unexpected EOF inside comment at line <n>" and the parser's own
// "yyparse stack overflow". A failed parse frees its nodes and leaves the previous filter in
// force. Parses hold YaccLock() throughout.

#include <cstdint>
#include <string>
#include <string_view>

#include "database/query_language/parse_node.h"
#include "database/query_language/query_session.h"
#include "platform/com/variant.h"

namespace qv {

// Operator codes of filter trees.
constexpr std::int32_t FILTER_AND = 269;
constexpr std::int32_t FILTER_OR = 270;
constexpr std::int32_t FILTER_NOT = 271;
constexpr std::int32_t FILTER_EQUAL = 276;
constexpr std::int32_t FILTER_GREATER_EQUAL = 277;
constexpr std::int32_t FILTER_GREATER = 278;
constexpr std::int32_t FILTER_LESS_EQUAL = 279;
constexpr std::int32_t FILTER_LIKE = 280;
constexpr std::int32_t FILTER_LESS = 281;
constexpr std::int32_t FILTER_NOT_EQUAL = 282;
constexpr std::int32_t FILTER_IS = 285;
constexpr std::int32_t FILTER_DASHES = 293;
// Variable codes of "@user_id", "@group_id", "@login", "@dbalias", "@server" and "@dbname".
constexpr std::int32_t FILTER_USER_ID = 287;
constexpr std::int32_t FILTER_GROUP_ID = 288;
constexpr std::int32_t FILTER_LOGIN = 289;
constexpr std::int32_t FILTER_DBALIAS = 290;
constexpr std::int32_t FILTER_SERVER = 291;
constexpr std::int32_t FILTER_DBNAME = 292;

// The rows a filter is evaluated over, as the data set component gives them.
class IFilterDataSet {
public:
  virtual ~IFilterDataSet() = default;
  // The session whose system component gives the user, the groups and the century cut-off.
  virtual const IQuerySession* Session() const = 0;
  // The index and data type (the field type in the lower 7 bits) of the column `name`;
  // false when the data set has no such column.
  virtual bool GetColumnIndex(const std::string& name, std::int32_t& index, std::int32_t& data_type) const = 0;
  // The value of a cell; Null when the cell holds none.
  virtual Variant CellValue(std::int32_t row, std::int32_t column) const = 0;
  // The text CellValue would give for a cell that holds text, read in place (valid while the
  // rows are unchanged); false for any other cell, whose value CellValue then gives.
  virtual bool CellText(std::int32_t /*row*/, std::int32_t /*column*/, std::string_view& /*text*/) const {
    return false;
  }
  // The login name, the database (alias) name, the server and the database of the data set's
  // connection.
  virtual std::string LoginName() const = 0;
  virtual std::string DatabaseName() const = 0;
  virtual std::string Server() const = 0;
  virtual std::string Database() const = 0;
};

class TFilterObject {
public:
  TFilterObject() = default;
  ~TFilterObject();
  TFilterObject(const TFilterObject&) = delete;
  TFilterObject& operator=(const TFilterObject&) = delete;

  // Parses `text` against DataSet's columns; on success the new condition replaces the old.
  void SetFilterInput(const std::string& text);
  // Whether the row passes: true for every row when the text held no clause at all (only
  // blanks and comments), false for every row when its last clause is only dashes.
  bool RowVisible(std::int32_t row) const;

  std::int32_t ParseResult = 0;
  TYaccNode* Root = nullptr;       // the condition; nil when there is none
  std::int32_t RootToken = 0;      // FILTER_DASHES when the last clause is a run of dashes
  bool NoClause = false;           // the last parse read no clause: the filter passes every row
  TYaccNode* NodeChain = nullptr;  // every node of the parse, for freeing
  const IFilterDataSet* DataSet = nullptr;
};

// Whether `row` is shown under `filter`: every row when there is no filter object.
bool FilterRowVisible(const TFilterObject* filter, std::int32_t row);

// The like test of filters: `pattern` against `text` ignoring case; a "%" at the start lets
// the match begin anywhere, one at the end lets it stop anywhere.
bool FilterLike(std::string_view text, std::string_view pattern);

}  // namespace qv
