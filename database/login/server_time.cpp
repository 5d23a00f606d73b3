#include "database/login/server_time.h"

#include <memory>

#include "database/connection/qv_database.h"
#include "database/data_server/connection_server_session.h"
#include "database/data_server/server_factory.h"
#include "foundation/clock.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/session.h"

namespace qv {
namespace {

TServerTimeSource& Source() {
  static TServerTimeSource source;
  return source;
}

// The dialect's clock statement on a connection that belongs to no configuration session.
TDateTime QueryTime(TDatabase& database, const std::string& sql) {
  if (sql.empty()) return ClockNow();
  TQuery query;
  query.SetSessionName(database.Session()->SessionName());
  query.SetDatabaseName(database.DatabaseName());
  query.SQL().SetText(sql);
  query.Open();
  TDateTime result = query.Fields()[0].IsNull() ? ClockNow() : query.Fields()[0].AsDateTime();
  query.Close();
  return result;
}

}  // namespace

TDateTime DatabaseServerTime(TDatabase& database) {
  if (Source()) return Source()(database);
  if (!database.Connected()) database.Open();
  auto* connection = dynamic_cast<TQvDatabase*>(&database);
  if (connection && connection->Configuration()) {
    // A browse server of the connection's database reads the clock in the database's dialect.
    TConnectionServerSession session(*connection->Configuration());
    std::unique_ptr<TDBServer> server = NewBrowseServer(&session, connection->DatabaseName(), "");
    return server->GetServerTime();
  }
  const TDatabaseServerType type =
      connection ? DatabaseServerTypeOf(*connection) : ServerTypeOfDriverName(database.ResolvedDriverName(), "");
  return QueryTime(database, ServerTimeStatement(type));
}

TServerTimeSource SetServerTimeSource(TServerTimeSource source) {
  TServerTimeSource previous = std::move(Source());
  Source() = std::move(source);
  return previous;
}

}  // namespace qv
