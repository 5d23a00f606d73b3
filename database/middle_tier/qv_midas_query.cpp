/*
 * Runs SQL through the application server while presenting itself as a client dataset. Changing
 * the SQL rebuilds the parameters; opening or executing first finds the connection by name, binds
 * its remote server and sets the command text. Fetching, executing and applying updates all pass
 * through ProviderCall, which sends the session array along, reads back the affected rows and
 * decides whether a failed call may be repeated. Elements 6 and 7 of that array are shared with
 * the connection, so they are set just before a call.
 */
#include "database/middle_tier/qv_midas_query.h"

#include <cassert>
#include <vector>

#include "database/connection/configuration_session.h"
#include "database/connection/field_defs_cache.h"
#include "database/connection/query_support.h"
#include "database/connection/qv_database.h"
#include "database/middle_tier/midas_client.h"
#include "foundation/sql_text.h"
#include "foundation/trace_service.h"
#include "foundation/wait_cursor.h"
#include "platform/dbengine/session.h"
#include "platform/midas/data_packet.h"
#include "platform/midas/remote_server.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kDatabaseConnectionNotFound = "Database connection not found!";
const char* const kNoOpenSQL = "Unable to call opensql directly on this object.";

namespace {

// The SQL lines as one text without the line break after the last one.
std::string StatementOf(const TStrings& sql) {
  // All trailing line breaks go, so "select 1" followed by two empty lines still gives "select 1".
  std::string text = sql.Text();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TQvMIDASQuery::TQvMIDASQuery(TQvDatabase* database) : TQvQueryFace<TClientDataSet>(database) {
  SetFetchOnDemand(false);
  SetProviderName("QueryProvider");
  // The callback holds this object's address, which is why the destructor removes it before
  // anything else is torn down.
  sql_.OnChange = [this](TObject*) { SQLChanged(); };
}

TQvMIDASQuery::~TQvMIDASQuery() {
  assert(References() == 0 && "a query was freed while interface references to it remained");
  sql_.OnChange = nullptr;
  // An exception must not leave a destructor, so a failing close is swallowed.
  IgnoreFailure("a query being freed closes as far as it can", [&] { TDataSet::Close(); });
}

void TQvMIDASQuery::SetConfiguration(IConfigurationSession* session) {
  configuration_ = session;
  IConnectionOptions* options = ConnectionOptionsOf(session);
  // Without connection options, errors are handled as in expert mode. The database name below
  // changes only if the session has an active database; otherwise the earlier name stays.
  handle_errors_ = options ? options->ExpertMode() : true;
  if (session && session->ActiveDatabase()) database_name_ = session->ActiveDatabase()->DatabaseName();
}

void TQvMIDASQuery::SQLChanged() {
  // With parameter checking off the text is not parsed, and each change of the SQL also drops
  // parameters that were set before.
  if (!param_check_) {
    Params().Clear();
    return;
  }
  // Rebuilds the list from the markers; parameters whose names stay keep their values.
  Params().ParseSQL(sql_.Text(), true);
}

int TQvMIDASQuery::ShowPreviewDialog() { return ShowQueryPreview(sql_); }

void TQvMIDASQuery::PreviewCheck() {
  CheckQueryPreview(configuration_, preview_sql_, [this] { return ShowPreviewDialog(); });
}

void TQvMIDASQuery::DoBeforeOpen() {
  TClientDataSet::DoBeforeOpen();
  PreviewCheck();
}

// Looks the connection up by name each time, so a changed name takes effect at the next open or
// execute. A database of another type fails the cast and gives the same error as a missing one.
TQvDatabase& TQvMIDASQuery::FindDatabase() {
  TQvDatabase* found = nullptr;
  if (configuration_) found = dynamic_cast<TQvDatabase*>(configuration_->BDESession().FindDatabase(database_name_));
  if (!found) throw EDatabaseError(kDatabaseConnectionNotFound);
  database_ = found;
  // A connection not yet made has no server to bind, so it is opened first and the server taken
  // afterwards.
  SetRemoteServer(found->Connection() ? &RemoteServerOf(*found) : nullptr);
  if (!RemoteServer()) {
    found->Open();
    SetRemoteServer(&RemoteServerOf(*found));
  }
  return *found;
}

TTracedQuery TQvMIDASQuery::AsTraced() { return {*this, configuration_, database_name_, sql_, handle_errors_}; }

void TQvMIDASQuery::OpenCursor(bool info_query) {
  TWaitCursor sql_wait(TWaitCursorKind::SQLWait);
  // The binding is handed to TracedOpen as a step of its own, separate from opening the cursor,
  // and must come first because the cursor needs the server and command text.
  const auto bind = [this] {
    FindDatabase();
    const std::string text = StatementOf(sql_);
    if (!SameText(Trim(text), CommandText())) SetCommandText(text);
  };
  TracedOpen(
      AsTraced(), bind, [&] { TClientDataSet::OpenCursor(info_query); }, "\r\n");
}

void TQvMIDASQuery::ExecSQL() {
  // Executing does not pass through DoBeforeOpen, so the preview check is made here.
  PreviewCheck();
  TWaitCursor sql_wait(TWaitCursorKind::SQLWait);
  TracedExec(AsTraced(), [this] {
    FindDatabase();
    SetCommandText(StatementOf(sql_));
    Execute();
  });
}

ComPtr<IQvQuery> TQvMIDASQuery::OpenSQL() { throw EDatabaseError(kNoOpenSQL); }

void TQvMIDASQuery::InitFieldDefs() {
  if (Active()) return;
  // The cache belongs to the configuration and is keyed by the select's skeleton, so without a
  // configuration, or for other statements, the definitions are fetched without it.
  if (!configuration_ || !IsSelectStatement(sql_)) {
    TDataSet::InitFieldDefs();
    return;
  }
  // The database name is part of the key because the same select can have different fields in
  // another database.
  const std::string key = database_name_ + "|" + GetSelectSkeleton(sql_.Text());
  TFieldDefsCache& cache = configuration_->FieldDefsCache();
  if (const TFieldDefs* defs = cache.Find(key)) {
    FieldDefs().Assign(*defs);
    return;
  }
  Traced("Field Definitions for %1", {TTraceArg(key)}, [&] { TDataSet::InitFieldDefs(); });
  // Reached only when the fetch succeeded, so a failure is not cached.
  cache.Store(key, FieldDefs());
}

void TQvMIDASQuery::Post() {
  TDataSet::Post();
  // Sends the change to the server at once instead of leaving it in the local change log; -1 sets
  // no limit on the number of errors.
  TClientDataSet::ApplyUpdates(-1);
}

void TQvMIDASQuery::Delete() { TDataSet::Delete(); }

void TQvMIDASQuery::InsertRecord(const std::vector<Variant>& values) {
  TDataSet::InsertRecord(values);
  TClientDataSet::ApplyUpdates(-1);
}

// Unlike FindDatabase, this neither opens the connection nor binds a server, and it keeps a
// database found earlier.
TQvDatabase& TQvMIDASQuery::TransactionDatabase() {
  if (!database_ && configuration_)
    database_ = dynamic_cast<TQvDatabase*>(configuration_->BDESession().FindDatabase(database_name_));
  if (!database_) throw EDatabaseError(kInvalidDatabaseName);
  return *database_;
}

bool TQvMIDASQuery::CommitTransaction(const Variant& raise) { return TransactionDatabase().CommitTransaction(raise); }
bool TQvMIDASQuery::RollbackTransaction(const Variant& raise) {
  return TransactionDatabase().RollbackTransaction(raise);
}
bool TQvMIDASQuery::BeginTransaction(const Variant& raise) { return TransactionDatabase().BeginTransaction(raise); }

// Tells a broken connection from a rejected statement by running a trivial select through the same
// provider. The answer is thrown away; what counts is whether the call raises.
bool TQvMIDASQuery::Probe() {
  TCustomRemoteServer* server = RemoteServer();
  if (!server || !database_) return false;
  try {
    Variant sent(0), params;
    // Oracle needs a table in every select, hence dual.
    const char* text = database_->DatabaseType() == dbtOracle ? "select 0 from dual" : "select 0";
    server->AppServerCall("AS_GetRecords",
                          {TCallArg(ProviderName()), TCallArg(1), TCallArg::Ref(sent), TCallArg(0), TCallArg(text),
                           TCallArg::Ref(params), TCallArg::Ref(database_->SessionArray())});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A read is tried at most twice and a write once. For example, a read that finds the server dead
// closes it and runs again, and a second failure is raised.
template <class F>
void TQvMIDASQuery::ProviderCall(TCallKind kind, F&& call) {
  TQvDatabase& db = database_ ? *database_ : FindDatabase();
  // Stays -1 unless the call succeeds and element 6 gives the number.
  rows_affected_ = -1;
  SetSessionElement(db, 6, Variant(1));
  for (int attempt = 1;; ++attempt) {
    try {
      call(db.SessionArray());
      rows_affected_ = SessionElement(db, 6).ToInt();
      return;
    } catch (const std::exception&) {
      TCustomRemoteServer* server = RemoteServer();
      // The server answers and the probe works, so the error belongs to the statement itself and
      // repeating it would not help.
      if (server && server->ServerAlive() && Probe()) throw;
      if (db.InTransaction()) {
        // The server's transaction went with the connection: nothing of it can be finished,
        // and a new connection must not carry on as if it could.
        if (db.Connected()) {
          db.Close();
        } else {
          // Close is not called on this path, so the transaction records and the session's element
          // 1 are reset by hand.
          db.RemoteTransactions().Clear();
          db.SetRemoteInTransaction(false);
          SetSessionElement(db, 1, Variant(db.MIDASAlias()));
        }
        SetRemoteServer(nullptr);
        throw;
      }
      if (server) server->Close();
      // A write may have been carried out with only its answer lost: never send it twice.
      if (attempt >= 2 || kind == TCallKind::Write) throw;
    }
  }
}

Variant TQvMIDASQuery::DoGetRecords(int count, int& records_sent, int options) {
  // A reset request is answered with an empty packet, without a server call.
  if (options & grReset) return Variant();
  TWaitCursor sql_wait(TWaitCursorKind::SQLWait);
  Variant packet;
  ProviderCall(TCallKind::Read,
               [&](Variant& session) { packet = CallGetRecords(count, records_sent, options, session); });
  return packet;
}

void TQvMIDASQuery::DoExecute() {
  TWaitCursor sql_wait(TWaitCursorKind::SQLWait);
  // Binds again even if the database is known, because ProviderCall drops the remote server after
  // losing a transaction and does not look it up while database_ is set.
  FindDatabase();
  ProviderCall(TCallKind::Write, [&](Variant& session) { CallExecute(session); });
}

Variant TQvMIDASQuery::DoApplyUpdates(const Variant& delta, int max_errors, int& error_count) {
  TWaitCursor sql_wait(TWaitCursorKind::SQLWait);
  TQvDatabase& db = database_ ? *database_ : FindDatabase();
  // Element 7 carries the statement during this call only; the failure path and the normal path
  // both set it back to Null, so later calls on the same session do not send it.
  SetSessionElement(db, 7, Variant(StatementOf(sql_)));
  Variant result;
  try {
    ProviderCall(TCallKind::Write,
                 [&](Variant& session) { result = CallApplyUpdates(delta, max_errors, error_count, session); });
  } catch (...) {
    if (database_) SetSessionElement(*database_, 7, Variant::Null());
    throw;
  }
  SetSessionElement(db, 7, Variant::Null());
  return result;
}

}  // namespace qv
