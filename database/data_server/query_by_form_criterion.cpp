/*
 * Turns the text of a query cell into a criterion that keeps its parsed object, and leads from the
 * general criterion interface back to that object, or to null for another kind.
 */
#include "database/data_server/query_by_form_criterion.h"

#include "database/data_server/data_server_session.h"
#include "database/query_language/query_session.h"

namespace qv {

std::unique_ptr<IQueryCriterion> TQueryByFormCriterionParser::Parse(IDataServerSession* session,
                                                                    const TCriterionColumn& column,
                                                                    std::string_view text) {
  const auto* query_session = dynamic_cast<const IQuerySession*>(session);
  auto criterion = std::make_unique<TQueryByFormCriterion>(query_session);
  // The column's type and traits go into the object first, since Parse works on the text alone.
  TQueryByFormObject& object = criterion->Object();
  object.ColumnType = column.DataType;
  object.PercentColumn = column.Percent;
  object.TimeColumn = column.Time;
  object.Parse(std::string(text));
  return criterion;
}

const TQueryByFormObject* QueryByFormObjectOf(const IQueryCriterion* criterion) {
  const auto* parsed = dynamic_cast<const TQueryByFormCriterion*>(criterion);
  return parsed ? &parsed->Object() : nullptr;
}

}  // namespace qv
