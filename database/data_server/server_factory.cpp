/*
 * Creates the data server that fits a database's dialect, shares it between callers and frees it
 * again. NewDBServer first looks for a shared server under a key; failing that it opens the
 * database, has the dialect detected, builds the matching server and enters it in the session's
 * tables. Detection goes from a connection or alias to its driver name and, for ODBC, on to the
 * driver file of the data source, and the answer is remembered on the connection. FreeDBServer
 * takes a server out of the tables before deleting it. The two install functions let connections
 * run savepoints and middle-tier steps through the same detection.
 */
#include "database/data_server/server_factory.h"

#include <algorithm>

#include "database/aliases/alias_registry.h"
#include "database/connection/configuration_session.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/data_server/connection_server_session.h"
#include "database/data_server/dialects.h"
#include "foundation/trace_service.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/odbc_driver.h"
#include "platform/dbengine/session.h"

namespace qv {

// --- Tables.

TDataServerTables::~TDataServerTables() {
  // The tables own whatever is still registered when they go. A server may therefore stand in one
  // table and under one key only, or it would be deleted twice.
  for (auto& [key, server] : shared_) delete server;
  for (TDBServer* server : unshared_) delete server;
}

TDBServer* TDataServerTables::FindShared(const std::string& key) const {
  const auto found = shared_.find(key);
  return found == shared_.end() ? nullptr : found->second;
}

void TDataServerTables::AddShared(const std::string& key, TDBServer* server) {
  // An existing entry is not replaced: emplace leaves it in place and the new server is refused,
  // still belonging to the caller.
  if (!shared_.emplace(key, server).second) throw ESQLException("Duplicate shared data server key " + key + ".");
}

void TDataServerTables::AddUnshared(TDBServer* server) { unshared_.push_back(server); }

// Only unregisters: the server is not deleted, and from here on the caller is responsible for it.
// The shared table is searched by pointer because the caller does not know the key; false means
// that neither table held the server.
bool TDataServerTables::Remove(TDBServer* server) {
  for (auto it = shared_.begin(); it != shared_.end(); ++it)
    if (it->second == server) {
      shared_.erase(it);
      return true;
    }
  const auto found = std::find(unshared_.begin(), unshared_.end(), server);
  if (found == unshared_.end()) return false;
  unshared_.erase(found);
  return true;
}

bool TDataServerTables::HoldsShared(const TDBServer* server) const {
  return std::any_of(shared_.begin(), shared_.end(), [server](const auto& entry) { return entry.second == server; });
}

bool TDataServerTables::HoldsUnshared(const TDBServer* server) const {
  return std::find(unshared_.begin(), unshared_.end(), server) != unshared_.end();
}

// Component 12 on Main gives "12__Main", while FormShareKey with instance 3 gives "12_3_Main". The
// instance number is never empty, so the two kinds of key cannot coincide in the one table they
// share.
std::string GlobalShareKey(int component_key, const std::string& database) {
  return std::to_string(component_key) + "__" + database;
}

std::string FormShareKey(int component_key, int instance_id, const std::string& database) {
  return std::to_string(component_key) + "_" + std::to_string(instance_id) + "_" + database;
}

// --- Creating and freeing.

namespace {

std::string MainDatabaseName(IDataServerSession* session) {
  TQvDatabase* main = session->Connection().ActiveDatabase();
  return main ? main->DatabaseName() : std::string();
}

// Maps each dialect to its server class. A database that was recognised as none of them raises
// here, so the caller never gets a null server.
std::unique_ptr<TDBServer> NewDialectServer(IDataServerSession* session, TDatabaseServerType type,
                                            const std::string& name) {
  switch (type) {
    case dbsMSSqlServer: return std::make_unique<TSQLServer>(session);
    case dbsSybase: return std::make_unique<TSybaseServer>(session);
    case dbsOracle: return std::make_unique<TOracleServer>(session);
    case dbsSqlAnywhere: return std::make_unique<TSqlAny50Server>(session);
    case dbsInterbase: return std::make_unique<TInterbaseServer>(session);
    case dbsStandard: return std::make_unique<TStandardServer>(session);
    case dbsDB2: return std::make_unique<TDB2Server>(session);
    case dbsOther: throw ESQLException("Cannot handle database type for " + name + ".");
    default: throw ESQLException("Unknown database type for database " + name + ".");
  }
}

// These names stand for a connection of the session and are not names that the alias lookup could
// resolve.
bool IsStandInDatabaseName(const std::string& name) {
  return name == "?" || SameText(name, "<config>") || SameText(name, "<data>") || SameText(name, "<user>");
}

}  // namespace

// With `shared` true the result is a server that an earlier call made and others may be using;
// with false it is new. The pointer is meant to be released through FreeDBServer, which keeps no
// count of users, so one holder's call ends a shared server for all of them.
TDBServer* NewDBServer(IDataServerSession* session, int component_key, const std::string& database,
                       const std::string& sql, int instance_id, bool share_data, bool& shared) {
  if (!session) throw ESQLException("NewDBServer: no session.");
  TDataServerTables* tables = session->ServerTables();
  // Replaced before the share keys are built, so an empty name and the explicit name of the active
  // database find the same shared server.
  const std::string name = database.empty() ? MainDatabaseName(session) : database;
  if (share_data && tables) {
    TDBServer* found = nullptr;
    // Instance -1 asks for the global server. Any other instance looks for its own form's server
    // first and falls back to the global one, which is then used despite the reported warning.
    if (instance_id == -1) {
      found = tables->FindShared(GlobalShareKey(component_key, name));
    } else {
      found = tables->FindShared(FormShareKey(component_key, instance_id, name));
      if (!found) {
        found = tables->FindShared(GlobalShareKey(component_key, name));
        if (found)
          session->ReportConfigurationError(
              "NewDBServer: Warning Global dataset shared into form specific shared dataset.");
      }
    }
    if (found) {
      shared = true;
      if (ITraceService* trace = Debugging()) {
        const TTraceArg args[] = {TTraceArg(component_key)};
        trace->AddAction("Sharing DBServer %1", args);
      }
      return found;
    }
  }
  shared = false;
  TTraceSection section("Creating DBServer %1", {TTraceArg(component_key)});
  try {
    TQvDatabase* opened = nullptr;
    try {
      opened = OpenDatabase(session->Connection(), name);
    } catch (const std::exception&) {
      // A raised error and a null result are treated alike, so both end in the one message below.
      opened = nullptr;
    }
    if (!opened) throw ESQLException("Cannot open database for " + name + ".");
    // "<config>" and the other names that stand for a connection of the session are no alias:
    // the server takes the connection's own name and dialect.
    const bool stands_for = IsStandInDatabaseName(name) && !opened->DatabaseName().empty();
    // The server works under the resolved name, while the share key keeps the name that was asked
    // for, because a later call searches with that one.
    const std::string resolved = stands_for ? opened->DatabaseName() : name;
    const TDatabaseServerType type =
        stands_for ? DatabaseServerTypeOf(*opened) : GetDatabaseServerType(session, resolved);
    std::unique_ptr<TDBServer> server = NewDialectServer(session, type, resolved);
    server->SetDatabaseName(resolved);
    if (!sql.empty()) server->SQL().Add(sql);
    if (ITraceService* trace = Debugging()) trace->AddComment(server->SQL().Text());
    if (tables && share_data) {
      try {
        tables->AddShared(
            instance_id == -1 ? GlobalShareKey(component_key, name) : FormShareKey(component_key, instance_id, name),
            server.get());
      } catch (const ESQLException&) {
        // The key is taken: the server stays unregistered, and FreeDBServer simply frees it.
      }
    } else if (tables && component_key != 0 && instance_id != 0) {
      // Servers with component key 0 or instance 0, such as those of NewBrowseServer, stay out of
      // the tables. Their caller holds them in a unique_ptr, and a registered pointer would be
      // left behind once that frees the server.
      tables->AddUnshared(server.get());
    }
    // Ownership is given up only after registration, so an exception before this point still frees
    // the server.
    return server.release();
  } catch (const std::exception& error) {
    section.Fail(error.what());
    throw;
  }
}

std::unique_ptr<TDBServer> NewBrowseServer(IDataServerSession* session, const std::string& database,
                                           const std::string& sql) {
  bool shared = false;
  // No sharing is asked for, so the server is always a new one and the unique_ptr can be its only
  // owner.
  std::unique_ptr<TDBServer> server(NewDBServer(session, 0, database, sql, 0, false, shared));
  server->SetModeOverride(smBrowse);
  return server;
}

std::unique_ptr<TDBServer> NewBrowseServerDefault(IDataServerSession* session, const std::string& sql) {
  return NewBrowseServer(session, std::string(), sql);
}

void FreeDBServer(IDataServerSession* session, TDBServer* server) {
  if (!server) return;
  // Taking ownership first frees the server on every path, also without a session. The deletion
  // happens when this variable goes out of scope, after Remove, so the tables do not keep a
  // pointer to a deleted server.
  std::unique_ptr<TDBServer> owned(server);
  if (!session) return;
  try {
    if (TDataServerTables* tables = session->ServerTables()) tables->Remove(server);
  } catch (...) {
    // The server is freed in every case.
  }
}

// --- Detection.

TDatabaseServerType ServerTypeOfDriverFile(const std::string& driver_file) {
  // Only the bare file name in lower case is compared, with either kind of slash accepted:
  // "C:\Windows\SQLSRV32.DLL" becomes "sqlsrv32.dll" and gives dbsMSSqlServer. An unlisted file
  // gives dbsOther, for which NewDialectServer raises.
  std::string file = driver_file;
  const std::size_t slash = file.find_last_of("/\\");
  if (slash != std::string::npos) file = file.substr(slash + 1);
  file = LowerCase(file);
  struct TDriverFile {
    const char* file;
    TDatabaseServerType type;
  };
  static constexpr TDriverFile kDriverFiles[] = {
      {"sqlsrvr.dll", dbsMSSqlServer},
      {"sqlsrv32.dll", dbsMSSqlServer},
      {"wod50w.dll", dbsSqlAnywhere},
      {"wod50t.dll", dbsSqlAnywhere},
      {"dbodbc6.dll", dbsSqlAnywhere},
      {"sysyb95.dll", dbsSybase},
      {"sysybnt.dll", dbsSybase},
      {"unknown", dbsUnknown},
      {"db2cli.dll", dbsDB2},
      {"libsqlite3odbc.so", dbsStandard},
      {"libtdsodbc.so", dbsMSSqlServer},
      {"libdb2.so", dbsDB2},
      {"libdb2o.so", dbsDB2},
  };
  for (const TDriverFile& entry : kDriverFiles)
    if (file == entry.file) return entry.type;
  return dbsOther;
}

namespace {

// The data source of "ODBC DSN=..." among engine parameters; empty when none.
std::string DataSourceOf(const TStrings& params) {
  for (int i = 0; i < params.Count(); ++i) {
    const std::string& line = params.Strings(i);
    // "ODBC DSN" fills positions 0 to 7 and the equals sign position 8, so "ODBC DSN=Sales" yields
    // "Sales" from position 9. The first such line decides, even when its value is empty.
    if (line.size() > 7 && line.compare(0, 8, "ODBC DSN") == 0) return line.size() > 9 ? line.substr(9) : "";
  }
  return {};
}

TDatabaseServerType ServerTypeOfDataSource(const std::string& data_source) {
  std::string file = data_source.empty() ? std::string() : OdbcDataSourceDriverFile(data_source);
  // A data source without a known driver file becomes dbsUnknown through the table's "unknown"
  // entry, not dbsOther. The difference matters to DetectServerType, which does not accept
  // dbsUnknown as a remembered answer and detects again next time.
  return ServerTypeOfDriverFile(file.empty() ? "unknown" : file);
}

bool StartsWithText(const std::string& text, const char* prefix) {
  const std::size_t n = std::char_traits<char>::length(prefix);
  // Ignores case, which the callers need: they compare an upper-case driver name with prefixes in
  // mixed case.
  return text.size() >= n && SameText(text.substr(0, n), prefix);
}

}  // namespace

TDatabaseServerType ServerTypeOfDriverName(const std::string& driver, const std::string& odbc_data_source) {
  const std::string name = UpperCase(driver);
  if (name == "SYBASE") return dbsSybase;
  if (name == "MSSQL" || name == "SQL SERVER") return dbsMSSqlServer;
  // Matches anywhere in the name and stands before the ODBC test, so a driver called "ODBC for
  // Oracle" is settled here without a look at its data source.
  if (name.find("ORACLE") != std::string::npos) return dbsOracle;
  if (name == "INTRBASE") return dbsInterbase;
  if (StartsWithText(name, "Sybase System")) return dbsSybase;
  if (StartsWithText(name, "Sybase SQL Anywhere")) return dbsSqlAnywhere;
  if (StartsWithText(name, "Adaptive Server Anywhere")) return dbsSqlAnywhere;
  if (name == "STANDARD") return dbsStandard;
  if (StartsWithText(name, "ODBC")) return ServerTypeOfDataSource(odbc_data_source);
  if (StartsWithText(name, "IBM DB2 ODBC DRIVER")) return dbsDB2;
  return dbsOther;
}

TDatabaseServerType GetODBCServerType(IDataServerSession* session, const std::string& alias) {
  TStringList params;
  // Without a session the parameters stay empty and the result is dbsUnknown.
  if (session) session->Connection().BDESession().GetAliasParams(alias, params);
  return ServerTypeOfDataSource(DataSourceOf(params));
}

namespace {

std::string AliasDriverName(TSession& engine, const std::string& alias) {
  // Aliases the engine knows take precedence; the alias registry is asked only for the others.
  // AliasServerName follows the same order, so driver and parameters come from the same source.
  if (engine.IsAlias(alias)) return engine.GetAliasDriverName(alias);
  return ReadAliasDriverName(alias);
}

std::string AliasServerName(TSession& engine, const std::string& alias) {
  if (engine.IsAlias(alias)) return alias;
  return ReadAliasServerName(alias);
}

// The dialect of the connection `found` (null: the alias `name`) of the engine session.
TDatabaseServerType DetectServerType(TSession& engine, TDatabase* found, const std::string& name) {
  // Null when there is no connection or when it is a plain engine database; then nothing can be
  // remembered and each call detects anew.
  auto* connection = dynamic_cast<TQvDatabase*>(found);
  if (connection && connection->RemoteServerType() != dbsUnknown) {
    // A remembered type is returned without detection, but the connection is opened first. The
    // detecting path below does not open it here.
    connection->SetConnected(true);
    return connection->RemoteServerType();
  }
  TDatabaseServerType type = dbsOther;
  if (found && found->AliasName().empty()) {
    // A connection made by driver and parameters: its own driver and data source decide.
    type = ServerTypeOfDriverName(found->ResolvedDriverName(), DataSourceOf(found->Params()));
  } else {
    const std::string alias = found ? found->AliasName() : name;
    const std::string driver = AliasDriverName(engine, alias);
    TStringList params;
    // The parameters serve only to find the data source, which ServerTypeOfDriverName uses for
    // ODBC drivers alone, so they are not fetched for others.
    if (StartsWithText(driver, "ODBC")) engine.GetAliasParams(AliasServerName(engine, alias), params);
    type = ServerTypeOfDriverName(driver, DataSourceOf(params));
  }
  if (connection) connection->SetRemoteServerType(type);
  return type;
}

}  // namespace

std::string GetAliasDriverName(IDataServerSession* session, const std::string& alias) {
  if (!session) return ReadAliasDriverName(alias);
  return AliasDriverName(session->Connection().BDESession(), alias);
}

std::string GetAliasServerName(IDataServerSession* session, const std::string& alias) {
  if (!session) return ReadAliasServerName(alias);
  return AliasServerName(session->Connection().BDESession(), alias);
}

TDatabaseServerType GetDatabaseServerType(IDataServerSession* session, const std::string& database) {
  if (!session) return dbsUnknown;
  TSession& engine = session->Connection().BDESession();
  // When the engine has no connection of this name, the null result makes the detection treat the
  // name as an alias.
  return DetectServerType(engine, engine.FindDatabase(database), database);
}

TDatabaseServerType DatabaseServerTypeOf(TQvDatabase& database) {
  // A connection without an engine session of its own is looked up in the current one.
  TSession* engine = database.Session() ? database.Session() : &Sessions().CurrentSession();
  return DetectServerType(*engine, &database, database.DatabaseName());
}

void InstallDialectSavepoints() {
  SetSavepointRunner([](TQvDatabase& database, bool set, const std::string& name) {
    if (IConfigurationSession* configuration = database.Configuration()) {
      // Declared before the server that uses it, so that it is destroyed after it.
      TConnectionServerSession session(*configuration);
      std::unique_ptr<TDBServer> server = NewBrowseServer(&session, database.DatabaseName(), "");
      return set ? server->SaveTransaction(database.DatabaseName(), name)
                 : server->RollbackTransaction(database.DatabaseName(), name);
    }
    const TDatabaseServerType type = DatabaseServerTypeOf(database);
    const std::string statement = set ? SavepointStatement(type, name) : RollbackToSavepointStatement(type, name);
    // An empty statement means there is nothing to send for this dialect, which is reported as a
    // savepoint that was not set or rolled back.
    if (statement.empty()) return false;
    try {
      database.Execute(statement);
    } catch (const EDatabaseError&) {
      return false;
    }
    return true;
  });
}

void InstallDialectMiddleTierTransactions() {
  SetMiddleTierStepRunner([](TQvDatabase& database, TMiddleTierStep step) {
    IConfigurationSession* configuration = database.Configuration();
    // Without a configuration no server can be built for the dialect, so the step goes straight to
    // the connection's own remote call.
    if (!configuration) {
      if (step == TMiddleTierStep::Begin) database.BeginRemote();
      if (step == TMiddleTierStep::Commit) database.CommitRemote();
      if (step == TMiddleTierStep::Rollback) database.RollbackRemote();
      return;
    }
    TConnectionServerSession session(*configuration);
    std::unique_ptr<TDBServer> server = NewBrowseServer(&session, database.DatabaseName(), "");
    server->RunMiddleTierStep(database, step);
  });
}

std::string QualifyTableName(IDataServerSession* session, const std::string& table, const std::string& database) {
  // A name with a dot already carries its owner and is returned unchanged.
  if (table.find('.') != std::string::npos) return table;
  const TDatabaseServerType type =
      GetDatabaseServerType(session, database.empty() && session ? MainDatabaseName(session) : database);
  // "Orders" becomes "dbo.Orders" for these two dialects and stays "Orders" for the rest. Without
  // a session the type is dbsUnknown, so the name is not changed either.
  return type == dbsMSSqlServer || type == dbsSybase ? "dbo." + table : table;
}

}  // namespace qv
