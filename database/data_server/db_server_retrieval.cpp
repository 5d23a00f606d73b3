// Retrieval: filling the browse rows of a data server from its statement or stored procedure,
// with the user's special parameters, the record permissions (pushed into the SQL where they
// may be, computed for every row), the owner and group queries, the record limits and the
// too-many-records question, the find script, progress and the stop button.

#include <atomic>
#include <cctype>
#include <cstring>

#include "database/connection/configuration_session.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_stored_proc.h"
#include "database/connection/session_window.h"
#include "database/data_server/db_server.h"
#include "database/data_server/server_factory.h"
#include "foundation/sql_text.h"
#include "foundation/trace_service.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

IRetrievalDialogs* g_dialogs = nullptr;

constexpr int kStoredBit = 3;
constexpr int kMaxBrowseRows = 134217727;

void TraceComment(const std::string& text) {
  if (ITraceService* trace = Debugging()) trace->AddComment(text);
}

// The first word of a call text (up to the first blank).
std::string FirstWord(const std::string& text) {
  const std::string trimmed = Trim(text);
  const std::size_t blank = trimmed.find_first_of(" \t\r\n");
  return blank == std::string::npos ? trimmed : trimmed.substr(0, blank);
}

// The names a call text gives with ":" (each up to a separator).
std::vector<std::string> CallTextNames(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t i = text.find(':'); i != std::string::npos; i = text.find(':', i)) {
    const std::size_t end = text.find_first_of("\t\n\r ,:;", i + 1);
    names.push_back(text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
    if (end == std::string::npos) break;
    i = end;
  }
  return names;
}

}  // namespace

IRetrievalDialogs* RetrievalDialogs() { return g_dialogs; }

IRetrievalDialogs* SetRetrievalDialogs(IRetrievalDialogs* dialogs) {
  IRetrievalDialogs* before = g_dialogs;
  g_dialogs = dialogs;
  return before;
}

std::string CountRecordsStatement(const std::string& select) {
  std::string body = select;
  // The keyword finder needs whitespace before and after a keyword; blanks around the text let
  // it see one at the very start or end.
  const std::string padded = " " + body + " ";
  // A statement that limits its own rows counts what it brings, so its order stays with it.
  bool limits_itself = false;
  for (const char* keyword : {"limit", "rows", "top", "first"})
    limits_itself = limits_itself || FindSQLKeyword(padded, keyword) != kSqlNotFound;
  if (const std::size_t order = FindSQLKeyword(padded, "order by"); order != kSqlNotFound && !limits_itself)
    body.resize(order - 1);
  // Blanks, semicolons and comments at the end go; a comment after the semicolon would
  // otherwise keep the semicolon inside the parentheses.
  const std::string blanked = BlankComments(body);
  std::size_t end = blanked.size();
  while (end > 0 && (std::isspace(static_cast<unsigned char>(blanked[end - 1])) || blanked[end - 1] == ';')) --end;
  body.resize(end);
  // The parenthesis stands on a line of its own, so a comment on the last line cannot swallow it.
  return "select count(*) from (\r\n" + body + "\r\n) t";
}

void PrepareArgList(IDataServerSession* session, TParams& params, const std::string& call_text, unsigned options,
                    const std::string& database_name, const std::string& sql_text) {
  if (!session) throw ESQLException("PrepareArgList: there is no session.");
  IConfigurationSession& connection = session->Connection();
  if (call_text.empty()) {
    ComPtr<IQvQuery> query = NewQuery(connection, database_name);
    query->GetSQL().SetText(sql_text);
    params.Assign(query->GetParams());
    return;
  }
  std::string database = database_name;
  if (database.empty() && connection.ActiveDatabase()) database = connection.ActiveDatabase()->DatabaseName();
  auto* procedure = new TqvStoredProc(nullptr, &connection);
  ComPtr<IQvQuery> held(static_cast<IQvQuery*>(procedure));
  procedure->SetDatabaseName(database);
  procedure->SetStoredProcName(QualifyTableName(session, FirstWord(call_text), database_name));
  procedure->SetParamBindMode(pbByName);
  procedure->Prepare();
  TParams found = procedure->Params();
  for (int i = found.Count() - 1; i >= 0; --i) {
    TParam& param = found[i];
    if (param.ParamType() == ptUnknown) {
      param.SetParamType(ptInput);
      if (options & 8) param.Clear();
    } else if ((param.ParamType() == ptOutput && (options & 4)) || (param.ParamType() == ptResult && (options & 2))) {
      found.Delete(i);
    }
  }
  if (options & 1) {
    const std::vector<std::string> names = CallTextNames(call_text);
    for (std::size_t n = 0; n < names.size(); ++n) {
      if (static_cast<int>(n) >= found.Count()) {
        session->ReportConfigurationError(
            "PrepareArgList: Number of parameters in stored procedure call do not match parameters of stored "
            "procedure.");
        break;
      }
      found[static_cast<int>(n)].SetName(names[n]);
    }
  }
  params.Assign(found);
}

bool TDBServer::ArgumentsChanged() const {
  if (params_.Count() != last_params_.Count()) return true;
  for (int i = 0; i < params_.Count(); ++i)
    if (params_[i].AsString() != last_params_[i].AsString()) return true;
  return false;
}

std::string TDBServer::DataSetName() const {
  if (setup_.DataSet)
    return setup_.DataSet->ComponentName() + "(" + std::to_string(setup_.DataSet->ComponentKey()) + ")";
  return "'" + sql_.Text() + "'";
}

namespace {
std::atomic<TScriptQueryMaker> g_script_query_maker{nullptr};
}  // namespace

TScriptQueryMaker SetScriptQueryMaker(TScriptQueryMaker maker) { return g_script_query_maker.exchange(maker); }
TScriptQueryMaker ScriptQueryMaker() { return g_script_query_maker.load(); }

void TDBServer::CreateDataset(bool info_only, bool& sql_based, ComPtr<IQvQuery>& query) {
  if (!session_) throw ESQLException("TDBServer.CreateDataset: the server has no session.");
  IConfigurationSession& connection = session_->Connection();
  sql_based = false;
  if (TScriptQueryMaker maker = ScriptQueryMaker()) {
    if (ComPtr<IQvQuery> script = maker(*this, info_only)) {
      query = std::move(script);
      return;
    }
  }
  if (!setup_.StoredProc.empty()) {
    std::string database = database_name_;
    if (database.empty() && connection.ActiveDatabase()) database = connection.ActiveDatabase()->DatabaseName();
    auto* procedure = new TqvStoredProc(nullptr, &connection);
    query = ComPtr<IQvQuery>(static_cast<IQvQuery*>(procedure));
    procedure->SetDatabaseName(database);
    procedure->SetStoredProcName(TableName(FirstWord(setup_.StoredProc)));
    procedure->SetParamBindMode(pbByName);
    TParams& own = procedure->Params();
    PrepareArgList(session_, own, setup_.StoredProc, 14, database_name_, {});
    if (own.Count() > 0) {
      for (int i = 0; i < params_.Count(); ++i) {
        if (i >= own.Count()) {
          Report(
              "TDBServer.CreateDataset: Number of parameters in stored procedure call do not match parameters of "
              "stored procedure.");
          break;
        }
        own[i].SetValue(params_[i].Value());
      }
    }
    for (int i = 0; i < criteria_params_.Count(); ++i)
      if (TParam* target = own.FindParam(criteria_params_[i].Name())) target->SetValue(criteria_params_[i].Value());
    return;
  }
  query = NewQuery(connection, database_name_);
  query->SetHandleErrors(query_flag_);
  query->GetSQL().Assign(sql_);
  ApplyCriteria(query->GetSQL());
  sql_based = true;
  ApplyQueryParameters(session_, *query, &params_);
}

// The query field of each data column: the field of the same position when it has the column's
// name, else the field of that name (hidden columns of the statement shift the positions), else
// the field of the same position.
std::vector<TField*> TDBServer::FetchFields(IQvQuery& query) const {
  const int data_columns = DataColumnCount();
  const int fields = query.GetFieldCount();
  std::vector<TField*> result(static_cast<std::size_t>(std::max(data_columns, 0)), nullptr);
  for (int column = 0; column < data_columns; ++column) {
    TField* same_position = column < fields ? &query.GetField(column) : nullptr;
    TField* field = same_position;
    if (!same_position || !SameText(same_position->FieldName(), field_defs_[column].Name))
      if (TField* named = query.FindField(field_defs_[column].Name)) field = named;
    result[static_cast<std::size_t>(column)] = field;
  }
  return result;
}

// A cell holds a value the way its column's type says. Where the open result gives a column a
// type of another storage than the definitions read before (an expression of SQLite, typed by
// its value), the column takes the result's type, so that its cells are read and freed as they
// were stored. The rows are empty when this runs.
void TDBServer::AdoptFieldTypes(const std::vector<TField*>& fields) {
  using cell_values::KindOf;
  for (std::size_t column = 0; column < fields.size() && static_cast<int>(column) < field_defs_.Count(); ++column) {
    const TField* field = fields[column];
    if (!field || field->DataType() == ftUnknown) continue;
    TFieldDef& def = field_defs_.Items(static_cast<int>(column));
    const bool text_blob = def.DataType == ftString && cell_values::IsBinaryBlob(field->DataType());
    const bool memo_text = def.DataType == ftString && (field->DataType() == ftMemo || field->DataType() == ftOraClob);
    if (text_blob || memo_text || KindOf(def.DataType) == KindOf(field->DataType())) continue;
    def.DataType = field->DataType();
    def.Size = field->Size();
  }
}

void TDBServer::StoreRow(const std::vector<TField*>& fields, int row) {
  const int data_columns = DataColumnCount();
  for (int column = 0; column < data_columns; ++column)
    RetrieveColumnData(fields[static_cast<std::size_t>(column)], column, false, row);
  // A null calculated cell is calculated when it is read.
  for (int column = data_columns; column < column_count_; ++column) browse_.flags->SetIsNull(column + 1, row, true);
}

void TDBServer::StoreFetchedRow(IQvQuery& query, int row) { StoreRow(FetchFields(query), row); }

// --- GetData.

// The state of one retrieval.
struct TDBServer::TFetch {
  int soft = 0, hard = 0;  // S and H
  bool all = false;        // A: every row
  bool unlimited = true;   // U: the soft limit does not end the loop
  bool sql_limit = true;   // L: limits may be written into the SQL
  bool interactive = false;
  bool sql_based = false;
  bool script_fed = false;  // rows from a select script: the record-limit question is not asked
  bool abandoned = false;
  bool finished = false;   // the user stopped at the record limit
  int read = 0;            // i
  ComPtr<IQvQuery> query;  // the data set as created
  ComPtr<IQvQuery> rows;   // the open result
  std::string sql_copy;
  ComPtr<IQvQuery> owner_query, group_query;
  TField *owner_field = nullptr, *group_field = nullptr, *permissions_field = nullptr;
  std::vector<TField*> fields;       // the query field of each data column
  std::vector<TColumnStore> stores;  // how each data column is stored (planned from `fields`)
  std::string owner_column, group_column, permissions_column;
  ISessionWindow* window = nullptr;

  void Message(int message, int parameter) const {
    if (window) window->DispatchSessionMessage(message, parameter);
  }
};

void TDBServer::FindPermissionFields(TFetch& fetch, IQvQuery& query) {
  if (setup_.DataSet) {
    fetch.owner_column = setup_.DataSet->OwnerKeyColumn();
    fetch.group_column = setup_.DataSet->GroupKeyColumn();
    fetch.permissions_column = setup_.DataSet->PermissionsColumn();
    fetch.sql_limit = !setup_.DataSet->DisableSQLRecordLimit();
  } else {
    fetch.owner_column = "owner_key";
    fetch.group_column = "group_key";
    fetch.permissions_column = "permissions";
    fetch.sql_limit = true;
  }
  const auto find = [&query](const std::string& name) { return name.empty() ? nullptr : query.FindField(name); };
  fetch.owner_field = find(fetch.owner_column);
  fetch.group_field = find(fetch.group_column);
  fetch.permissions_field = find(fetch.permissions_column);
  if (query.GetFieldCount() > 0) fetch.fields = FetchFields(query);
  fetch.stores.clear();
}

// The owner query (or with `groups` the group query) of the current row: read, write and
// delete granted to the user, or to one of the user's groups, by the rows it returns.
void TDBServer::RunOwnerQuery(TFetch& fetch, bool groups, int& level) {
  IQvQuery& side = groups ? *fetch.group_query : *fetch.owner_query;
  TTraceSection section(groups ? "Firing Group Query" : "Firing Owner Query");
  TParams& params = side.GetParams();
  for (int i = 0; i < params.Count(); ++i) {
    TField* field = fetch.rows->FindField(params[i].Name());
    if (!field)
      throw ESQLException("Cannot find " + params[i].Name() +
                          (groups ? " value for multiple Groups sql" : " value for multiple owners sql"));
    params[i].SetValue(field->Value());
  }
  try {
    side.Open();
    TField* key = side.FindField("object_key");
    if (!key && side.GetFieldCount() > 0) key = &side.GetField(0);
    TField* kind = side.FindField("object_kind");
    if (!kind && side.GetFieldCount() == 2) kind = &side.GetField(1);
    const int wanted_kind = groups ? 100 : 1;
    for (; key && !side.GetEOF(); side.Next()) {
      if (kind && kind->AsInteger() != wanted_kind) continue;
      const int value = key->AsInteger();
      const bool matches = groups ? session_->MemberOf(value) : value == session_->UserKey();
      if (!matches) continue;
      const int mask = fetch.permissions_field ? fetch.permissions_field->AsInteger() : 511;
      if (mask & (groups ? 0x20 : 0x100)) level |= 1;
      if (mask & (groups ? 0x10 : 0x80)) level |= 2;
      if (mask & (groups ? 0x08 : 0x40)) level |= 4;
    }
  } catch (const std::exception& e) {
    side.Close();
    section.Fail(e.what());
    throw;
  }
  side.Close();
}

// The session's second connection to the server's database, made when it has none: the owner and
// group queries and the find script's own queries run there while the main cursor stays open.
TQvDatabase& TDBServer::SecondaryDatabase() {
  IConfigurationSession& connection = session_->Connection();
  std::string database = database_name_;
  if (database.empty() && connection.ActiveDatabase()) database = connection.ActiveDatabase()->DatabaseName();
  if (auto* found = dynamic_cast<TQvDatabase*>(connection.BDESession().FindDatabase(QueryObjectName(database))))
    return *found;
  TTraceSection reopen("Reopening DB connection");
  secondary_database_ = TQvDatabase::ReopenDatabase(connection.BDESession(), database, &connection);
  return *secondary_database_;
}

// Runs the find script on the stored row; false when the script rejects it.
bool TDBServer::RunFindScript(TFetch& fetch, int& level) {
  IConfigurationSession& connection = session_->Connection();
  IServerGrid* grid = setup_.Grid;
  TQvDatabase* main = connection.ActiveDatabase();
  TQvDatabase* grid_database = grid ? grid->DefaultDB() : nullptr;
  const bool swap = !fetch.query->IsMiddleTier();
  TQvDatabase* secondary = swap ? &SecondaryDatabase() : nullptr;
  const bool flag = grid ? grid->FindScriptRunning() : false;
  const bool show_browse = show_browse_rows_;
  const auto restore = [&] {
    if (swap) {
      connection.SetActiveDatabase(main);
      if (grid) grid->SetDefaultDB(grid_database);
    }
    if (grid) grid->SetFindScriptRunning(flag);
    show_browse_rows_ = show_browse;
    ChooseCurrentSet();
  };
  if (swap) {
    connection.SetActiveDatabase(secondary);
    if (grid) grid->SetDefaultDB(secondary);
  }
  if (grid) grid->SetFindScriptRunning(true);
  show_browse_rows_ = true;
  ChooseCurrentSet();
  Variant result;
  try {
    const int rights = ((level & 1) ? 4 : 0) + ((level & 2) ? 2 : 0) + ((level & 4) ? 1 : 0);
    result = setup_.FindScript->Run(rights, grid && grid->GetIsHeaderGrid(), grid);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // An answer that is not a number of rights keeps the rights the row has: a row the user may
  // not read stays out unless the script grants reading.
  if (result.vt() == VT_BOOL && !result.ToBool()) return false;
  if (!IsIntegerVarType(result.vt())) return (level & 1) != 0;
  const std::int64_t value = result.ToInt64();
  if (value < 4 || !(value & 4)) return false;
  level = 1 | ((value & 2) ? 2 : 0) | ((value & 1) ? 4 : 0);
  return true;
}

// The too-many-records question at row i; false when the fetch ends here.
bool TDBServer::AskAtRecordLimit(TFetch& fetch) {
  fetch.Message(7, browse_.count);
  TRecordLimitRequest request;
  request.found = fetch.read;
  if (browse_.count != fetch.read) request.visible = "(" + std::to_string(browse_.count) + " visible)";
  request.third_choice_limit = fetch.read == fetch.hard ? -1 : (fetch.hard > 0 ? fetch.hard : 0);
  // The count button counts the whole result: the statement before the limits were written in.
  TStringList unlimited;
  unlimited.SetText(fetch.sql_based ? fetch.sql_copy : fetch.query->GetSQL().Text());
  request.sql = &unlimited;
  request.database_name = database_name_;
  request.query = fetch.query.Get();
  request.session = session_;
  fetch.rows->Close();
  IRetrievalDialogs* dialogs = RetrievalDialogs();
  const TRecordLimitChoice choice = dialogs ? dialogs->Ask(request) : TRecordLimitChoice::StopFinding;
  switch (choice) {
    case TRecordLimitChoice::AbortFind: fetch.abandoned = true; return false;
    case TRecordLimitChoice::StopFinding:
      fetch.unlimited = false;
      fetch.finished = true;
      return false;
    case TRecordLimitChoice::ContinueFinding: break;
  }
  ClearRecordErrors();
  ClearBrowseRows();
  rejected_count_ = 0;
  fetch.soft = fetch.hard;
  if (fetch.sql_based) {
    fetch.query->GetSQL().SetText(fetch.sql_copy);
    if (fetch.soft != 0 && fetch.sql_limit) ApplyRowLimit(fetch.query->GetSQL(), fetch.soft);
  }
  fetch.rows = fetch.query->OpenSQL();
  fetch.read = 0;
  FindPermissionFields(fetch, *fetch.rows);
  return true;
}

// The fetch loop; true when at least one row was handled.
bool TDBServer::FetchRows(TFetch& fetch) {
  IConfigurationSession& connection = session_->Connection();
  bool handled = false;
  const bool suppressed_events = suppress_cell_events_, suppressed_modified = suppress_modified_;
  suppress_cell_events_ = suppress_modified_ = true;
  const auto serve_stop = [&] {
    if (fetch.interactive && fetch.window && fetch.window->StopRequested()) stop_fetching_ = true;
  };
  // The limits count every row read, also one the user may not see: a rejected row at a limit
  // ends the fetch or asks, as a kept one does, or the fetch would run on past the limit.
  const auto at_row_end = [&] {
    const bool at_limit = fetch.read == fetch.soft || fetch.read == fetch.hard;
    if ((!fetch.interactive && at_limit) || (fetch.all && fetch.read == fetch.hard)) {
      fetch.unlimited = false;
      stop_fetching_ = true;
    } else if (!fetch.all && !fetch.script_fed && more_rows_ && at_limit) {
      AskAtRecordLimit(fetch);
    }
  };
  try {
    while (!fetch.finished && !fetch.abandoned && !connection.Destroying() && !fetch.rows->GetEOF() && IsFetching() &&
           !stop_fetching_ && browse_.count < kMaxBrowseRows &&
           (fetch.unlimited || fetch.soft <= 0 || fetch.read < fetch.soft)) {
      ++fetch.read;
      handled = true;
      const auto key_of = [](TField* field) { return field && !field->IsNull() ? field->AsInteger() : -1; };
      const int mask = fetch.permissions_field ? fetch.permissions_field->AsInteger() : 511;
      int level = PermissionLevel(session_, mask, key_of(fetch.owner_field), key_of(fetch.group_field));
      if (fetch.owner_query) RunOwnerQuery(fetch, false, level);
      if (fetch.group_query) RunOwnerQuery(fetch, true, level);
      if (!setup_.FindScript && !(level & 1)) {
        fetch.rows->Next();
        more_rows_ = !fetch.rows->GetEOF();
        ++rejected_count_;
        serve_stop();
        at_row_end();
        continue;
      }
      const int row = browse_.count;
      EnsureRows(browse_, row + 1);
      ++browse_.count;
      // Planned at the first row: the column types are adopted from the result by then.
      if (fetch.stores.empty() && !fetch.fields.empty()) fetch.stores = PlanColumnStores(fetch.fields);
      StoreRowByPlan(fetch.stores, row);
      if (setup_.FindScript && !RunFindScript(fetch, level)) {
        RemoveBrowseRow(row);
        ++rejected_count_;
        fetch.rows->Next();
        more_rows_ = !fetch.rows->GetEOF();
        at_row_end();
        continue;
      }
      browse_.status[static_cast<std::size_t>(row)] = static_cast<std::uint16_t>((level & 7) | (1u << kStoredBit));
      serve_stop();
      const int raw = GetRawRecordCount();
      if (fetch.interactive && raw > 0 && raw % 10 == 0) fetch.Message(7, browse_.count);
      fetch.rows->Next();
      more_rows_ = !fetch.rows->GetEOF();
      at_row_end();
    }
  } catch (...) {
    suppress_cell_events_ = suppressed_events;
    suppress_modified_ = suppressed_modified;
    throw;
  }
  suppress_cell_events_ = suppressed_events;
  suppress_modified_ = suppressed_modified;
  return handled;
}

bool TDBServer::GetData() {
  cancelled_ = false;
  ClearRecordErrors();
  if (!retrieve_pending_ && params_.Count() > 0 && !ArgumentsChanged()) {
    for (int row = browse_.count - 1; row >= 0; --row)
      if (!(browse_.status[static_cast<std::size_t>(row)] & (1u << kStoredBit))) RemoveBrowseRow(row);
    TraceComment("GetData -- same as last so ignoring.");
    NotifyRefresh();
    return false;
  }
  if (!session_) throw ESQLException("TDBServer.GetData: the server has no session.");
  IConfigurationSession& connection = session_->Connection();
  TTraceSection section("GetData for %1 columns for dataset %2", {column_count_, DataSetName()});

  TFetch fetch;
  fetch.window = connection.MainWindow();
  // Limits: the system's, the section set's guarantee of every row, the data set's own.
  fetch.soft = session_->MaxRecords();
  fetch.hard = session_->MaxRecordsLimit();
  IServerGrid* grid = setup_.Grid;
  if (grid && grid->HasSectionSet()) {
    fetch.all = grid->GuaranteeAllFinds();
    fetch.interactive = interactive_;
  } else {
    fetch.all = setup_.RetrieveAllData;
    fetch.interactive = false;
  }
  if (fetch.all) fetch.soft = fetch.hard = -1;
  if (setup_.MaxRecords != 0) fetch.soft = setup_.MaxRecords;
  if (setup_.MaxRecordsLimit != 0) fetch.hard = setup_.MaxRecordsLimit;
  if (fetch.all) fetch.soft = -1;

  for (int i = 0; i < params_.Count(); ++i) {
    const TParam& param = params_[i];
    if (param.DataType() != ftUnknown)
      TraceComment("Parameter " + std::to_string(i + 1) + ":" + param.Name() + ":" + param.AsString());
    else
      TraceComment("Ignoring parameter " + std::to_string(i + 1));
  }

  bool handled = false;
  const auto side_query = [&](const std::string& sql) {
    ComPtr<IQvQuery> side = NewQuery(connection, SecondaryDatabase().DatabaseName());
    side->SetHandleErrors(query_flag_);
    side->GetSQL().SetText(sql);
    side->Prepare();
    for (int i = 0; i < side->GetParams().Count(); ++i) side->GetParams()[i].SetParamType(ptInput);
    return side;
  };
  const auto finish = [&] {
    fetch_depth_ = 0;
    stop_fetching_ = false;
    fetch.owner_query = nullptr;
    fetch.group_query = nullptr;
    if (fetch.interactive) fetch.Message(18, 0);
  };
  try {
    CreateDataset(false, fetch.sql_based, fetch.query);
    fetch.script_fed = static_cast<bool>(fetch.query.As<IOvraDataset>());
    ++fetch_depth_;
    if (params_.Count() > 0) last_params_ = params_;
    if (!setup_.OwnersSql.empty()) fetch.owner_query = side_query(setup_.OwnersSql);
    if (!setup_.GroupsSql.empty()) fetch.group_query = side_query(setup_.GroupsSql);
    try {
      TTraceSection init("Initializing Query Mode");
      PrepareFieldDefs();
    } catch (const std::exception& e) {
      TraceException(fetch.sql_based ? std::string(e.what()) + "\r\n" + fetch.query->GetSQL().Text()
                                     : std::string(e.what()));
      throw;
    }
    FindPermissionFields(fetch, *fetch.query);
    const auto present = [this](TField* field, const std::string& name) {
      return field || (!name.empty() && field_defs_.IndexOf(name) >= 0);
    };
    const bool owner = present(fetch.owner_field, fetch.owner_column);
    const bool group = present(fetch.group_field, fetch.group_column);
    const bool permissions = present(fetch.permissions_field, fetch.permissions_column);
    if (fetch.sql_based && !(setup_.DataSet && setup_.DataSet->CountRejectedRecords()) &&
        (owner || group || permissions) && !session_->IsAdministrator()) {
      TTraceSection permissions_section("Setting up Permissions Query");
      std::string owner_condition, group_condition;
      if (!setup_.OwnersSql.empty())
        owner_condition = "1=1";
      else if (owner)
        owner_condition = QualifyColumnName(fetch.owner_column) + " = " +
                          std::to_string(session_->AccessCount() > 0 ? session_->AccessKeys(0) : session_->UserKey());
      if (!setup_.GroupsSql.empty()) {
        group_condition = "1=1";
      } else if (group && session_->AccessCount() > 1) {
        std::string keys;
        for (int i = 1; i < session_->AccessCount(); ++i)
          keys += (keys.empty() ? "" : ", ") + std::to_string(session_->AccessKeys(i));
        group_condition = QualifyColumnName(fetch.group_column) + " in (" + keys + ")";
      }
      if (permissions)
        AddPermissionCriteria(fetch.query->GetSQL(), QualifyColumnName(fetch.permissions_column), owner_condition,
                              group_condition);
    }
    if (fetch.sql_based) {
      ApplyQueryParameters(session_, *fetch.query, &params_);
      fetch.sql_copy = fetch.query->GetSQL().Text();
      if ((fetch.soft > 0 || fetch.hard > 0) && fetch.sql_limit) {
        TTraceSection limits("Applying Record Limits");
        int limit = fetch.hard > 0 ? fetch.hard : -1;
        if (fetch.soft > 0 && fetch.soft < limit) limit = fetch.soft;
        ApplyRowLimit(fetch.query->GetSQL(), limit);
      }
    }
    fetch.rows = fetch.query->OpenSQL();
    ClearBrowseRows();
    FindPermissionFields(fetch, *fetch.rows);
    AdoptFieldTypes(fetch.fields);
    rejected_count_ = 0;
    more_rows_ = false;
    if (fetch.interactive) fetch.Message(18, 1);
    handled = FetchRows(fetch);
    if (fetch.rows) fetch.rows->Close();
  } catch (...) {
    finish();
    throw;
  }
  finish();

  if (fetch.abandoned) {
    ClearBrowseRows();
    handled = false;
  } else if (fetch.interactive && fetch.unlimited && browse_.count == kMaxBrowseRows && more_rows_) {
    if (IRetrievalDialogs* dialogs = RetrievalDialogs())
      dialogs->Inform("Could not find all records.  There are more available.  Try limiting your search.");
  }
  refresh_pending_ = false;
  retrieve_pending_ = false;
  cancelled_ = fetch.abandoned;
  if (!fetch.abandoned) NotifyRefresh();
  fetch.Message(14, 0);
  TraceComment("GetData -- " + std::to_string(browse_.count) + " rows of " + std::to_string(column_count_) +
               " columns for dataset " + DataSetName());
  return handled && !fetch.abandoned;
}

}  // namespace qv
