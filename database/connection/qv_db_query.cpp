/*
 * Runs SQL text through the database engine as a dataset that callers can also hold through an
 * interface. NewQuery chooses the query class by the connection's transport and binds the new
 * query to a session and a database. Opening and executing pass the preview check, then run inside
 * the tracing wrappers. Transaction calls go to the connection that the query's database name
 * resolves to, so they act on that whole connection, not on one query.
 */
#include "database/connection/qv_db_query.h"

#include <cassert>

#include "database/connection/configuration_session.h"
#include "database/connection/field_defs_cache.h"
#include "database/connection/middle_tier_client.h"
#include "database/connection/open_database.h"
#include "database/connection/query_support.h"
#include "database/connection/qv_database.h"
#include "foundation/sql_text.h"
#include "foundation/trace_service.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/exceptions.h"

namespace qv {

const char* const kDatabaseNotOpen = "Database not open";
const char* const kInvalidDatabaseName = "Invalid database name";

TQvDBQuery::TQvDBQuery(TQvDatabase* database) : TQvQueryFace<TQuery>(database) {}

TQvDBQuery::~TQvDBQuery() {
  // Freed by its owner while referenced: a caller still holds an interface to freed memory.
  assert(References() == 0 && "a query was freed while interface references to it remained");
  // An exception leaving a destructor would end the program, so a failed close must not get out.
  IgnoreFailure("a query being freed closes as far as it can", [&] { TDataSet::Close(); });
}

// With a null session the engine session and database name stay as they were, and error handling
// is switched on.
void TQvDBQuery::SetConfiguration(IConfigurationSession* session) {
  configuration_ = session;
  // The session's databases are found in its own engine session, never in the current one.
  if (session) SetSessionName(session->BDESession().SessionName());
  IConnectionOptions* options = ConnectionOptionsOf(session);
  handle_errors_ = options ? options->ExpertMode() : true;
  if (session && session->ActiveDatabase()) TDBDataSet::SetDatabaseName(session->ActiveDatabase()->DatabaseName());
}

int TQvDBQuery::ShowPreviewDialog() { return ShowQueryPreview(SQL()); }

void TQvDBQuery::PreviewCheck() {
  CheckQueryPreview(configuration_, preview_sql_, [this] { return ShowPreviewDialog(); });
}

// Covers opening only; ExecSQL makes the same check itself.
void TQvDBQuery::DoBeforeOpen() {
  TQuery::DoBeforeOpen();
  PreviewCheck();
}

TTracedQuery TQvDBQuery::AsTraced() { return {*this, configuration_, DatabaseName(), SQL(), handle_errors_}; }

void TQvDBQuery::OpenCursor(bool info_query) {
  // The failure is recorded with the SQL text right after the message, without a line break.
  TracedOpen(
      AsTraced(), nullptr, [&] { TQuery::OpenCursor(info_query); }, "");
}

void TQvDBQuery::ExecSQL() {
  PreviewCheck();
  TracedExec(AsTraced(), [&] { TQuery::ExecSQL(); });
}

ComPtr<IQvQuery> TQvDBQuery::OpenSQL() {
  TDataSet::Open();
  return ComPtr<IQvQuery>(static_cast<IQvQuery*>(this));
}

// Only select statements use the cache. The key joins database name and statement skeleton, as in
// "D1|" plus the skeleton, so equal skeletons on different databases stay apart.
void TQvDBQuery::InitFieldDefs() {
  if (Active()) return;
  const std::string key = DatabaseName() + "|" + GetSelectSkeleton(SQL().Text());
  TFieldDefsCache* cache = configuration_ && IsSelectStatement(SQL()) ? &configuration_->FieldDefsCache() : nullptr;
  if (cache) {
    if (const TFieldDefs* defs = cache->Find(key)) {
      FieldDefs().Assign(*defs);
      return;
    }
  }
  Traced("Field Definitions for %1", {TTraceArg(key)}, [&] { TDataSet::InitFieldDefs(); });
  if (cache) cache->Store(key, FieldDefs());
}

// An unknown name and a database of another class both leave the cast null and raise the same
// error.
TQvDatabase& NamedDatabase(const TDBDataSet& data_set, IConfigurationSession* configuration) {
  TSession& session = configuration ? configuration->BDESession() : data_set.DBSession();
  auto* database = dynamic_cast<TQvDatabase*>(session.FindDatabase(data_set.DatabaseName()));
  if (!database) throw EDatabaseError(kInvalidDatabaseName);
  return *database;
}

bool TQvDBQuery::CommitTransaction(const Variant& raise) {
  return NamedDatabase(*this, configuration_).CommitTransaction(raise);
}
bool TQvDBQuery::RollbackTransaction(const Variant& raise) {
  return NamedDatabase(*this, configuration_).RollbackTransaction(raise);
}
bool TQvDBQuery::BeginTransaction(const Variant& raise) {
  return NamedDatabase(*this, configuration_).BeginTransaction(raise);
}

ComPtr<IQvQuery> NewQuery(IConfigurationSession& session, const std::string& database_name) {
  TQvDatabase* database = OpenDatabase(session, database_name);
  if (!database) throw EDatabaseError(kDatabaseNotOpen);
  ComPtr<IQvQuery> query;
  if (database->MIDASType() != midasNone)
    query = RequireMiddleTierClient().NewQuery(&session, *database);
  else
    query = ComPtr<IQvQuery>(static_cast<IQvQuery*>(new TQvDBQuery(database)));
  // Must come before SetDatabaseName: on a TQvDBQuery it selects the session's active database.
  // With "D1" active and "D2" requested, the reverse order would leave the query on "D1".
  query->SetConfiguration(&session);
  query->SetDatabaseName(database->DatabaseName());
  return query;
}

}  // namespace qv
