/*
 * Runs parameterised SQL on Personnel through the program's own query class when the database is a
 * TQvDatabase, and through a plain engine query otherwise; the later steps use one common pointer.
 */
#include "database/login/personnel_query.h"

#include "database/connection/qv_database.h"
#include "database/connection/qv_db_query.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/session.h"

namespace qv {

TPersonnelQuery::TPersonnelQuery(TDatabase& database, const std::string& sql, const TQueryArgs& args) {
  if (auto* program = dynamic_cast<TQvDatabase*>(&database)) {
    auto* query = new TQvDBQuery(program);
    // The owning member keeps the object alive; `query_` is a plain pointer to it.
    program_query_ = ComPtr<IQvQuery>(static_cast<IQvQuery*>(query));
    query_ = query;
  } else {
    engine_query_ = std::make_unique<TQuery>();
    query_ = engine_query_.get();
  }
  query_->SetSessionName(database.Session()->SessionName());
  query_->SetDatabaseName(database.DatabaseName());
  // The text goes first, since ParamByName looks up names it contains.
  query_->SQL().SetText(sql);
  for (const auto& [name, value] : args) query_->ParamByName(name).SetValue(value);
}

std::int64_t PersonnelExec(TDatabase& database, const std::string& sql, const TQueryArgs& args) {
  auto query = PersonnelQuery(database, sql, args);
  query->ExecSQL();
  return query->RowsAffected();
}

}  // namespace qv
