#include "database/login/personnel_query.h"

#include "platform/dbengine/database.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/session.h"

namespace qv {

std::unique_ptr<TQuery> PersonnelQuery(TDatabase& database, const std::string& sql, const TQueryArgs& args) {
  auto query = std::make_unique<TQuery>();
  query->SetSessionName(database.Session()->SessionName());
  query->SetDatabaseName(database.DatabaseName());
  query->SQL().SetText(sql);
  for (const auto& [name, value] : args) query->ParamByName(name).SetValue(value);
  return query;
}

std::int64_t PersonnelExec(TDatabase& database, const std::string& sql, const TQueryArgs& args) {
  auto query = PersonnelQuery(database, sql, args);
  query->ExecSQL();
  return query->RowsAffected();
}

}  // namespace qv
