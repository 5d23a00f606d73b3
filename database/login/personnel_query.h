#pragma once
// Queries of the login units on a given database: the SQL text is fixed by the caller and
// every value from outside (login names, passwords) is a bound parameter.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/variant.h"

namespace qv {

class TDatabase;
class TQuery;

using TQueryArgs = std::vector<std::pair<std::string, Variant>>;

// A query on `database` (found by its session and name) with `sql` and its parameters bound.
std::unique_ptr<TQuery> PersonnelQuery(TDatabase& database, const std::string& sql, const TQueryArgs& args = {});
// Runs a statement that returns no rows; the number of rows it changed.
std::int64_t PersonnelExec(TDatabase& database, const std::string& sql, const TQueryArgs& args = {});

}  // namespace qv
