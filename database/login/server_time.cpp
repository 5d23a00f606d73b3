#include "database/login/server_time.h"

#include <memory>

#include "foundation/clock.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

TServerTimeSource& Source() {
  static TServerTimeSource source;
  return source;
}

TDateTime QueryTime(TDatabase& database, const std::string& sql) {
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
  const std::string driver = database.ResolvedDriverName();
  // SQLite's julian day less that of 1899-12-30 is the date-time number itself.
  if (SameText(driver, "STANDARD")) return QueryTime(database, "select julianday('now', 'localtime') - 2415018.5");
  if (SameText(driver, "INTRBASE")) return QueryTime(database, "select current_timestamp from rdb$database");
  return ClockNow();
}

TServerTimeSource SetServerTimeSource(TServerTimeSource source) {
  TServerTimeSource previous = std::move(Source());
  Source() = std::move(source);
  return previous;
}

}  // namespace qv
