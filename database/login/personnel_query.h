#pragma once
// Queries of the login units on a given database: the SQL text is fixed by the caller and
// every value from outside (login names, passwords) is a bound parameter. On a program
// connection (TQvDatabase) they run as the program's query objects, in the trace's timed
// "Executing SQL" sections with failures in its exception trail; on a bare engine database
// as engine queries.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/connection/qv_query.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/dbengine/query.h"

namespace qv {

class TDatabase;

using TQueryArgs = std::vector<std::pair<std::string, Variant>>;

// One query; reach it with -> as a TQuery.
class TPersonnelQuery {
public:
  // A query on `database` (found by its session and name) with `sql` and its parameters bound.
  TPersonnelQuery(TDatabase& database, const std::string& sql, const TQueryArgs& args = {});
  TQuery* operator->() const { return query_; }
  TQuery& operator*() const { return *query_; }

private:
  ComPtr<IQvQuery> program_query_;
  std::unique_ptr<TQuery> engine_query_;
  TQuery* query_ = nullptr;
};

inline TPersonnelQuery PersonnelQuery(TDatabase& database, const std::string& sql, const TQueryArgs& args = {}) {
  return TPersonnelQuery(database, sql, args);
}
// Runs a statement that returns no rows; the number of rows it changed.
std::int64_t PersonnelExec(TDatabase& database, const std::string& sql, const TQueryArgs& args = {});

}  // namespace qv
