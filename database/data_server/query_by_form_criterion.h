#pragma once
// The criterion parser of query cells: a criterion typed into a query cell is parsed by the
// query-by-form language, and the cell keeps the parsed object (its tree builds the criteria).

#include <memory>
#include <string>
#include <string_view>

#include "database/data_server/draw_cell_info.h"
#include "database/query_language/qbf.h"

namespace qv {

// One parsed query cell: the query-by-form object with its tree.
class TQueryByFormCriterion : public IQueryCriterion {
public:
  explicit TQueryByFormCriterion(const IQuerySession* session) : object_(session) {}
  const std::string& Text() const override { return object_.GetCriteriaText(); }
  bool Valid() const override { return object_.ParseResult == 0; }
  TQueryByFormObject& Object() { return object_; }
  const TQueryByFormObject& Object() const { return object_; }

private:
  TQueryByFormObject object_;
};

// Parses with the query-by-form language for the column's type and traits. The session gives the
// century cut-off and fiscal year when it is also a query session; otherwise the defaults apply.
class TQueryByFormCriterionParser : public ICriterionParser {
public:
  std::unique_ptr<IQueryCriterion> Parse(IDataServerSession* session, const TCriterionColumn& column,
                                         std::string_view text) override;
};

// The parsed object of a criterion made by the query-by-form parser; null for another kind.
const TQueryByFormObject* QueryByFormObjectOf(const IQueryCriterion* criterion);

}  // namespace qv
