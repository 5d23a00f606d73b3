#pragma once
// The SQL dialects of the data server: one class per kind of database, each a TDBServer that
// writes literals, searches, row limits, savepoints, DDL, catalogue queries and batches the way
// its database reads them. What the dialects differ in is kept in one table of facts per
// dialect (dialects.cpp); the behaviour that reads those facts is written once, in
// TDialectServer, and the seven classes only choose their row of the table.

#include <string>
#include <vector>

#include "database/connection/connection_kinds.h"
#include "database/data_server/db_server.h"

namespace qv {

struct TDialectFacts;

// The facts of a dialect; null for dbsUnknown and dbsOther.
const TDialectFacts* DialectFactsOf(TDatabaseServerType type);

// The statements that set a savepoint and roll back to it on a database of `type` (empty for a
// type without a dialect).
std::string SavepointStatement(TDatabaseServerType type, const std::string& name);
std::string RollbackToSavepointStatement(TDatabaseServerType type, const std::string& name);

class TDialectServer : public TDBServer {
public:
  TDialectServer(IDataServerSession* session, TDatabaseServerType type);
  TDatabaseServerType ServerType() const;

  std::string BitAndExpression(const std::string& a, const std::string& b) override;
  void SetDatabaseName(const std::string& name) override;
  std::string FloatToSQL(double value) override;
  std::string DateToSQL(TDateTime value) override;
  std::string TimeToSQL(TDateTime value) override;
  std::string DateTimeToSQL(TDateTime value) override;
  std::string DatePartExpression(const std::string& column) override;
  void BuildCriteria(const char* value, std::string& column, std::string& result, bool positive, bool& uses_like,
                     int column_size, TFieldType type, bool single_character, bool no_wildcard) override;
  std::string ContainsExpression(const std::string& column, const std::string& text) override;
  void ApplyRowLimit(TStrings& sql, int limit) override;
  std::string GetAsSQLString(int column, int row) override;
  std::string BytesToSQL(int column, int row) override;
  void BeforeOpen() override {}
  TDateTime RefreshServerTime() override;
  bool RowsExist(int row, const std::string& table, const std::vector<std::string>& key_columns) override;
  void CollectEngineErrors(const std::exception& error) override;
  std::string ParameterName(const std::string& name) override;
  std::string ParamName(const std::string& name) override;
  std::string ProcedureName(const std::string& name) override;
  std::string GetIdentityColumn(const std::string& table) override;
  std::string GetIdentitySelect() override;
  std::string GetInsertedKeyClause(const std::string& column) override;
  bool SaveTransaction(const std::string& database, const std::string& name) override;
  bool RollbackTransaction(const std::string& database, const std::string& name) override;
  int GetNextNNumbers(const std::string& field_name, int& reserved, int count) override;
  void CreateTable(const std::string& name, const TFieldDefs& defs, std::string& created, int flag) override;
  void CreateTempTable(const std::string& name, const TFieldDefs& defs, std::string& created) override;
  void CreateWorkTable(const std::string& name, const TFieldDefs& defs, std::string& created) override;
  void DropTables(const std::vector<std::string>& names) override;
  std::string TableName(const std::string& name) override;
  bool TableHasRows(const std::string& table) override;
  std::string BatchBegin() override;
  std::string BatchEnd() override;
  std::string StatementTerminator() override;
  void GetForeignKeys(const std::string& table, std::vector<std::vector<Variant>>& keys) override;
  void RenameObject(const std::string& old_name, const std::string& new_name) override;
  void CopyForeignKeys(const std::string& source, const std::string& target) override;
  void GetPrimaryKeyColumns(const std::string& table, std::vector<std::string>& columns) override;

  // The statement CreateTable runs (one line per entry), for a table of the dialect.
  std::vector<std::string> CreateTableLines(const std::string& name, const TFieldDefs& defs, bool temporary);
  // The type text of a field in this dialect's DDL ("???" for a type it has none for).
  std::string FieldTypeText(const TFieldDef& def) const;
  // The user name the catalogue queries compare owners with (the connection's login name).
  std::string CatalogUser();

protected:
  const TDialectFacts& facts_;

private:
  // Runs a statement that returns rows and gives the first column of each row.
  std::vector<Variant> SelectFirstColumn(const std::string& sql, bool handle_errors);
  bool ExistsQuery(const std::string& inner);
};

class TSQLServer : public TDialectServer {
public:
  explicit TSQLServer(IDataServerSession* session) : TDialectServer(session, dbsMSSqlServer) {}
};
class TSybaseServer : public TDialectServer {
public:
  explicit TSybaseServer(IDataServerSession* session) : TDialectServer(session, dbsSybase) {}
};
class TOracleServer : public TDialectServer {
public:
  explicit TOracleServer(IDataServerSession* session) : TDialectServer(session, dbsOracle) {}
};
class TSqlAny50Server : public TDialectServer {
public:
  explicit TSqlAny50Server(IDataServerSession* session) : TDialectServer(session, dbsSqlAnywhere) {}
};
class TInterbaseServer : public TDialectServer {
public:
  explicit TInterbaseServer(IDataServerSession* session) : TDialectServer(session, dbsInterbase) {}
};
class TStandardServer : public TDialectServer {
public:
  explicit TStandardServer(IDataServerSession* session) : TDialectServer(session, dbsStandard) {}
};
class TDB2Server : public TDialectServer {
public:
  explicit TDB2Server(IDataServerSession* session) : TDialectServer(session, dbsDB2) {}
};

}  // namespace qv
