#include "database/connection/qv_db_query.h"

#include <cassert>
#include <vector>

#include "config/configuration_session.h"
#include "database/connection/field_defs_cache.h"
#include "database/connection/middle_tier_client.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "foundation/sql_text.h"
#include "foundation/trace_service.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kDatabaseNotOpen = "Database not open";
const char* const kInvalidDatabaseName = "Invalid database name";

namespace {

IQueryDialogs*& InstalledDialogs() {
  static IQueryDialogs* dialogs = nullptr;
  return dialogs;
}

std::vector<std::string> Lines(const TStrings& sql) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(sql.Count()));
  for (int i = 0; i < sql.Count(); ++i) lines.push_back(sql.Strings(i));
  return lines;
}

IConnectionOptions* OptionsOf(IConfigurationSession* session) { return session ? session->SystemComponent() : nullptr; }

}  // namespace

IQueryDialogs* QueryDialogs() { return InstalledDialogs(); }

IQueryDialogs* SetQueryDialogs(IQueryDialogs* dialogs) {
  IQueryDialogs* before = InstalledDialogs();
  InstalledDialogs() = dialogs;
  return before;
}

TQvDBQuery::TQvDBQuery(TQvDatabase* database) : TQuery(database) {}

TQvDBQuery::~TQvDBQuery() {
  // Freed by its owner while referenced: a caller still holds an interface to freed memory.
  assert(refs_.load() == 0 && "a query was freed while interface references to it remained");
  try {
    TDataSet::Close();
  } catch (...) {
  }
}

HRESULT TQvDBQuery::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IUnknown::kIID) {
    *object = static_cast<IUnknown*>(static_cast<IQvQuery*>(this));
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG TQvDBQuery::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG TQvDBQuery::Release() {
  const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

void TQvDBQuery::SetConfiguration(IConfigurationSession* session) {
  configuration_ = session;
  // The session's databases are found in its own engine session, never in the current one.
  if (session) SetSessionName(session->BDESession().SessionName());
  IConnectionOptions* options = OptionsOf(session);
  handle_errors_ = options ? options->ExpertMode() : true;
  if (session && session->ActiveDatabase()) TDBDataSet::SetDatabaseName(session->ActiveDatabase()->DatabaseName());
}

int TQvDBQuery::ShowPreviewDialog() {
  IQueryDialogs* dialogs = QueryDialogs();
  return dialogs ? dialogs->ShowPreview(SQL()) : 1;
}

void TQvDBQuery::PreviewCheck() {
  IConnectionOptions* options = OptionsOf(configuration_);
  if (!options) return;
  IQueryDialogs* dialogs = QueryDialogs();
  const bool show = preview_sql_ || options->PreviewSql() || (dialogs && dialogs->PreviewKeysHeld());
  if (show && ShowPreviewDialog() == kPreviewAbort) throw EQueryAbort();
}

void TQvDBQuery::DoBeforeOpen() {
  TQuery::DoBeforeOpen();
  PreviewCheck();
}

void TQvDBQuery::OpenCursor(bool info_query) {
  ITraceService* trace = Debugging();
  IConnectionOptions* options = OptionsOf(configuration_);
  const std::vector<std::string> lines = Lines(SQL());
  if (trace && options && options->ShowSelects() && !lines.empty() && LowerCase(lines.front().substr(0, 6)) == "select")
    trace->AddSelect(lines);
  TTraceSection section("Executing SQL on %1", {TTraceArg(DatabaseName())});
  if (trace) trace->AddTimerSQL(lines);
  try {
    try {
      TQuery::OpenCursor(info_query);
    } catch (const EDBEngineError& e) {
      IQueryDialogs* dialogs = QueryDialogs();
      if (!handle_errors_ || !dialogs || !dialogs->ShowEngineError(*this, e, false)) throw;
      // The user corrected and re-ran the statement in the dialog: open it as it now stands.
      TQuery::OpenCursor(info_query);
    }
  } catch (const std::exception& e) {
    section.Fail(std::string(e.what()) + SQL().Text());
    throw;
  }
}

void TQvDBQuery::ExecSQL() {
  PreviewCheck();
  ITraceService* trace = Debugging();
  IConnectionOptions* options = OptionsOf(configuration_);
  const std::vector<std::string> lines = Lines(SQL());
  try {
    TTraceSection section("Executing SQL on %1 ...", {TTraceArg(DatabaseName())});
    if (trace) {
      trace->AddDebugSQL(lines);
      if (options && options->ShowDML()) trace->AddDML(lines);
      trace->AddTimerSQL(lines);
    }
    try {
      TQuery::ExecSQL();
    } catch (const std::exception& e) {
      section.Fail(std::string(e.what()) + "\r\n" + SQL().Text());
      throw;
    }
    if (trace && options && options->ShowSelects()) trace->AddSelect(lines);
  } catch (const EDBEngineError& e) {
    IQueryDialogs* dialogs = QueryDialogs();
    if (!handle_errors_ || !dialogs || !dialogs->ShowEngineError(*this, e, true)) throw;
  }
}

ComPtr<IQvQuery> TQvDBQuery::OpenSQL() {
  TDataSet::Open();
  return ComPtr<IQvQuery>(static_cast<IQvQuery*>(this));
}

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

TQvDatabase& NamedDatabase(const TDBDataSet& data_set, IConfigurationSession* configuration) {
  TSession& session = configuration ? configuration->BDESession() : data_set.DBSession();
  auto* database = dynamic_cast<TQvDatabase*>(session.FindDatabase(data_set.DatabaseName()));
  if (!database) throw EDatabaseError(kInvalidDatabaseName);
  return *database;
}

bool TQvDBQuery::CommitTransaction(const Variant& raise) { return NamedDatabase(*this, configuration_).CommitTransaction(raise); }
bool TQvDBQuery::RollbackTransaction(const Variant& raise) {
  return NamedDatabase(*this, configuration_).RollbackTransaction(raise);
}
bool TQvDBQuery::BeginTransaction(const Variant& raise) { return NamedDatabase(*this, configuration_).BeginTransaction(raise); }

ComPtr<IQvQuery> NewQuery(IConfigurationSession& session, const std::string& database_name) {
  TQvDatabase* database = OpenDatabase(session, database_name);
  if (!database) throw EDatabaseError(kDatabaseNotOpen);
  ComPtr<IQvQuery> query;
  if (database->MIDASType() != midasNone)
    query = RequireMiddleTierClient().NewQuery(&session, *database);
  else
    query = ComPtr<IQvQuery>(static_cast<IQvQuery*>(new TQvDBQuery(database)));
  query->SetConfiguration(&session);
  query->SetDatabaseName(database->DatabaseName());
  return query;
}

}  // namespace qv
