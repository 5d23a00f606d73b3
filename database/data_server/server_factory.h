#pragma once
// Which SQL dialect a database speaks, the data server of that dialect for a data set, the
// sharing of one server among data sets that ask for the same shared data, and freeing servers.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/connection/connection_kinds.h"
#include "database/data_server/db_server.h"
#include "platform/rtl/text.h"

namespace qv {

class TQvDatabase;

// Where a session's servers live: shared servers by their share key, and the servers of data
// sets that are not shared. The tables own their servers: what is left is freed with them.
class TDataServerTables {
public:
  TDataServerTables() = default;
  ~TDataServerTables();
  TDataServerTables(const TDataServerTables&) = delete;
  TDataServerTables& operator=(const TDataServerTables&) = delete;

  // The shared server of `key`; null when none.
  TDBServer* FindShared(const std::string& key) const;
  // Adds a shared server; raises ESQLException for a key already taken.
  void AddShared(const std::string& key, TDBServer* server);
  void AddUnshared(TDBServer* server);
  // Takes the server out of whichever table holds it; false when neither does.
  bool Remove(TDBServer* server);
  bool HoldsShared(const TDBServer* server) const;
  bool HoldsUnshared(const TDBServer* server) const;
  int SharedCount() const { return static_cast<int>(shared_.size()); }
  int UnsharedCount() const { return static_cast<int>(unshared_.size()); }

private:
  std::map<std::string, TDBServer*, TextLess> shared_;
  std::vector<TDBServer*> unshared_;
};

// The share keys: "12__Main" for global shared data (instance -1), "12_3_Main" for instance 3.
std::string GlobalShareKey(int component_key, const std::string& database);
std::string FormShareKey(int component_key, int instance_id, const std::string& database);

// The server for a data set: an existing shared one (`shared` true) or a new server of the
// database's dialect, registered by the rules of sharing. The names that stand for a connection
// of the session ("<config>", "<data>", "<user>", any case, and "?") give a server on that
// connection, named as it is. Raises ESQLException when the database cannot be opened or has no
// dialect.
TDBServer* NewDBServer(IDataServerSession* session, int component_key, const std::string& database,
                       const std::string& sql, int instance_id, bool share_data, bool& shared);
// A new unshared server in browse mode on the main database or on a named one; the caller owns it.
std::unique_ptr<TDBServer> NewBrowseServerDefault(IDataServerSession* session, const std::string& sql);
std::unique_ptr<TDBServer> NewBrowseServer(IDataServerSession* session, const std::string& database,
                                           const std::string& sql);
// Takes the server out of the session's tables and frees it (also when it is in neither).
void FreeDBServer(IDataServerSession* session, TDBServer* server);

// The dialect of a database of the session: its connection's cached type, else the driver's.
TDatabaseServerType GetDatabaseServerType(IDataServerSession* session, const std::string& database);
// The dialect by an engine driver name (an ODBC driver by its data source `server_name`).
TDatabaseServerType ServerTypeOfDriverName(const std::string& driver, const std::string& odbc_data_source);
// The dialect of a connection: its cached type, else its driver's (which is then cached).
TDatabaseServerType DatabaseServerTypeOf(TQvDatabase& database);
// The dialect behind an ODBC alias of the engine session (its "ODBC DSN" data source).
TDatabaseServerType GetODBCServerType(IDataServerSession* session, const std::string& alias);
// The dialect of an ODBC driver library by its file name (any folder, any case).
TDatabaseServerType ServerTypeOfDriverFile(const std::string& driver_file);
std::string GetAliasDriverName(IDataServerSession* session, const std::string& alias);
std::string GetAliasServerName(IDataServerSession* session, const std::string& alias);
// Lets TQvDatabase::Mark and RollbackToMark run their statements in the connection's dialect:
// on a browse server of the connection's database when it belongs to a configuration session,
// else on the connection itself.
void InstallDialectSavepoints();
// Installs the transaction steps of middle-tier connections without EndTransaction2, which send
// the dialect's start, commit and rollback statements with the remote calls.
void InstallDialectMiddleTierTransactions();
// "dbo." + the table name on SQL Server and Sybase when the name has no owner; else the name.
std::string QualifyTableName(IDataServerSession* session, const std::string& table, const std::string& database);

}  // namespace qv
