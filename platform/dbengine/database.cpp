#include "platform/dbengine/database.h"

#include <algorithm>

#include "platform/dbengine/db_dataset.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

// Sets name=value in `list`, replacing an entry of that name (any case), also with an empty value.
void SetParam(TStrings& list, const std::string& name, const std::string& value) {
  int index = list.IndexOfName(name);
  std::string line = name + "=" + value;
  if (index >= 0)
    list.SetStrings(index, line);
  else
    list.Add(line);
}

}  // namespace

void BindMarkers(IDriverStatement& statement, const TParsedSQL& parsed, const std::vector<std::string>& names,
                 TMarkerStyle style, const TParams& params, const std::string& owner) {
  int expected =
      style == TMarkerStyle::Numbered ? static_cast<int>(names.size()) : static_cast<int>(parsed.markers.size());
  int slots = statement.ParamCount();
  for (int slot = 0; slot < slots; ++slot) {
    if (slot >= expected) DatabaseError("No value for parameter " + std::to_string(slot + 1), owner);
    const std::string& name = names[static_cast<std::size_t>(
        style == TMarkerStyle::Numbered ? slot : parsed.markers[static_cast<std::size_t>(slot)])];
    const TParam* param = params.FindParam(name);
    if (!param || !param->Bound()) DatabaseError("No value for parameter '" + name + "'", owner);
    statement.Bind(slot, *param);
  }
}

TDatabase::TDatabase(TComponent* owner, TSession* session)
    : TComponent(owner), session_(session ? session : &Sessions().CurrentSession()) {
  session_->AddDatabase(this);
}

TDatabase::~TDatabase() {
  IgnoreFailure("a database being freed disconnects as far as it can", [&] { DoDisconnect(); });
  if (session_) session_->RemoveDatabase(this);
}

void TDatabase::CheckDisconnected() const {
  if (Connected()) DatabaseError("Cannot perform this operation on an open database", database_name_);
}

void TDatabase::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  CheckDisconnected();
  if (session_ && !name.empty()) {
    TDatabase* other = session_->FindDatabase(name);
    if (other && other != this) DatabaseError("Duplicate database name '" + name + "'");
  }
  database_name_ = name;
}

void TDatabase::SetAliasName(const std::string& name) {
  CheckDisconnected();
  alias_name_ = name;
  if (!name.empty()) driver_name_.clear();
}

void TDatabase::SetDriverName(const std::string& name) {
  CheckDisconnected();
  driver_name_ = name;
  if (!name.empty()) alias_name_.clear();
}

void TDatabase::SetReadOnly(bool read_only) {
  CheckDisconnected();
  read_only_ = read_only;
}

void TDatabase::SetConnected(bool connected) {
  if (connected == GetConnected()) return;
  if (connected)
    DoConnect();
  else
    DoDisconnect();
}

std::string TDatabase::ResolvedDriverName() const {
  if (!alias_name_.empty() && session_) return session_->GetAliasDriverName(alias_name_);
  return driver_name_;
}

void TDatabase::DoConnect() {
  if (connection_) return;
  if (!session_) DatabaseError("The database belongs to no session", database_name_);
  std::string driver_name = driver_name_;
  TStringList params;
  if (!alias_name_.empty()) {
    // One look-up: every alias query reads the registry hives again.
    TSession::TAlias alias;
    if (!session_->FindAlias(alias_name_, alias))
      RaiseEngineError(DBIERR_UNKNOWNDB, "Alias '" + alias_name_ + "' not found.");
    driver_name = alias.driver;
    for (const std::string& line : alias.params) params.Add(line);
  }
  for (int i = 0; i < params_.Count(); ++i) {
    std::string name = params_.Names(i);
    if (!name.empty()) SetParam(params, name, params_.ValueFromIndex(i));
  }
  if (driver_name.empty()) DatabaseError("No alias or driver name given", database_name_);
  IDBDriver* driver = FindDBDriver(driver_name);
  if (!driver) RaiseEngineError(DBIERR_UNKNOWNDRIVER, "Driver '" + driver_name + "' is not installed.");
  if (login_prompt_ && driver->Facts().needs_login && OnLogin) {
    TStringList login;
    SetParam(login, "USER NAME", params.Values("USER NAME"));
    SetParam(login, "PASSWORD", params.Values("PASSWORD"));
    OnLogin(*this, login);
    SetParam(params, "USER NAME", login.Values("USER NAME"));
    SetParam(params, "PASSWORD", login.Values("PASSWORD"));
  }
  connection_ = driver->Connect(params, read_only_);
  facts_ = &driver->Facts();
  for (TNativeProcedure& procedure : driver->NativeProcedures())
    if (!procedures_.count(procedure.info.name)) procedures_.emplace(procedure.info.name, std::move(procedure));
}

void TDatabase::DoDisconnect() {
  if (!connection_) return;
  CloseDataSets();
  if (connection_->InTransaction()) {
    IgnoreFailure("the connection is dropped next, which ends the transaction on the server",
                  [&] { connection_->Rollback(); });
  }
  connection_.reset();
  facts_ = nullptr;
}

void TDatabase::CloseDataSets() {
  std::vector<TDBDataSet*> clients = clients_;
  for (TDBDataSet* client : clients) client->DatabaseClosing();
}

void TDatabase::RegisterClient(TDBDataSet* client) {
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void TDatabase::UnRegisterClient(TDBDataSet* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

IDriverConnection& TDatabase::Connection() const {
  if (!connection_) DatabaseError("Database is not connected", database_name_);
  return *connection_;
}

bool TDatabase::InTransaction() const { return connection_ && connection_->InTransaction(); }

void TDatabase::StartTransaction() {
  SetConnected(true);
  Connection().StartTransaction(trans_isolation_);
}

void TDatabase::Commit() { Connection().Commit(); }

void TDatabase::Rollback() { Connection().Rollback(); }

std::int64_t TDatabase::Execute(const std::string& sql, TParams* params) {
  SetConnected(true);
  std::vector<std::string> names;
  TParsedSQL parsed = ParseSQLMarkers(sql, names);
  try {
    std::unique_ptr<IDriverStatement> statement = Connection().Prepare(parsed.Render(facts_->markers));
    TParams none;
    BindMarkers(*statement, parsed, names, facts_->markers, params ? *params : none, database_name_);
    statement->Execute();
    std::int64_t rows = statement->RowsAffected();
    statement->Reset();
    return rows;
  } catch (EDBEngineError& e) {
    e.SetSQL(sql);
    throw;
  }
}

void TDatabase::RegisterNativeProcedure(TNativeProcedure procedure) {
  std::string name = procedure.info.name;
  procedures_.erase(name);
  procedures_.emplace(name, std::move(procedure));
}

bool TDatabase::FindProcedure(const std::string& name, TProcedureInfo& info) {
  auto found = procedures_.find(name);
  if (found != procedures_.end()) {
    info = found->second.info;
    return true;
  }
  SetConnected(true);
  return Connection().DescribeProcedure(name, info);
}

std::unique_ptr<IDriverStatement> TDatabase::RunProcedure(const TProcedureInfo& info, TParams& params, bool want_rows) {
  SetConnected(true);
  auto found = procedures_.find(info.name);
  if (found != procedures_.end()) return found->second.body(*this, params, want_rows);
  return Connection().CallProcedure(info, params, want_rows);
}

}  // namespace qv
