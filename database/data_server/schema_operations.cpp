// The schema and ad-hoc SQL operations of a data server: statements without rows and their
// result codes, single values and rows for scripts, existence tests, savepoints, work tables,
// views, keys, and copies of rows between tables. Dialects replace what their database writes
// differently; everything here is standard SQL.

#include <cmath>

#include "database/connection/configuration_session.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/data_server/db_server.h"
#include "foundation/clock.h"
#include "foundation/standard_helpers.h"
#include "platform/dbengine/engine_error.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// CopyNewKeysToTable sends its INSERT statements in groups of this many, so that no batch grows
// with the row count. 250 keys go out as batches of 101, 101 and 48.
constexpr std::size_t kKeysPerBatch = 101;
// Counts the plain name as the first attempt: for a work table K the names tried are K, K1, and so
// on up to K9.
constexpr int kWorkTableAttempts = 10;

// All select helpers below read their fields through this function, so a database null reaches
// scripts as a Null variant and never as an empty text or a zero.
Variant FieldValue(TField& field) {
  if (field.IsNull()) return Variant::Null();
  Variant value = field.AsVariant();
  // Scripts get currency values as plain floats.
  if (value.BaseType() == VT_CY) return Variant(field.AsFloat());
  return value;
}

}  // namespace

// --- Queries.

ComPtr<IQvQuery> TDBServer::MakeQuery(const std::string& sql, bool handle_errors, bool param_check) {
  // The session supplies the connection, so without one there is nothing to run on. This raises,
  // whereas ExecSQL turns the same condition into a result code and QueryHasRows answers false.
  if (!session_) throw ESQLException("TDBServer: the server has no session to run SQL in.");
  ComPtr<IQvQuery> query = NewQuery(session_->Connection(), database_name_);
  query->SetHandleErrors(handle_errors);
  query->SetParamCheck(param_check);
  query->GetSQL().SetText(sql);
  return query;
}

void TDBServer::RunSQL(const std::string& sql, bool handle_errors) {
  ComPtr<IQvQuery> query = MakeQuery(sql, handle_errors, false);
  query->ExecSQL();
}

// Reports through its result instead of raising: 0 for an empty list, otherwise the affected rows,
// or a negative code with the cause kept for the caller. The codes are -1 for an engine error, -2
// for another database error, -99 for an abort and -98 for the rest. The handlers are tried from
// top to bottom, so the special exception types must stay above the general ones, or their codes
// would be lost.
int TDBServer::ExecSQL(const std::string& database, const std::vector<std::string>& statements) {
  if (statements.empty()) return 0;
  try {
    // Raised inside the try block on purpose of the contract: a missing session also comes back as
    // a negative code with its text in last_error_.
    if (!session_) throw ESQLException("TDBServer.ExecSQL: the server has no session to run SQL in.");
    ComPtr<IQvQuery> query = NewQuery(session_->Connection(), database);
    query->SetHandleErrors(query_flag_);
    query->SetParamCheck(false);
    TStrings& sql = query->GetSQL();
    sql.Clear();
    for (const std::string& line : statements) sql.Add(line);
    query->ExecSQL();
    return static_cast<int>(query->GetRowsAffected());
  } catch (const EAbort&) {
    last_error_ = "The command was aborted by the user.";
    return -99;
  } catch (const EDBEngineError& error) {
    CollectEngineErrors(error);
    return -1;
  } catch (const EDatabaseError& error) {
    last_error_ = error.what();
    return -2;
  } catch (const std::exception& error) {
    last_error_ = error.what();
    return -98;
  } catch (...) {
    last_error_ = "An unknown problem occurred.";
    return -98;
  }
}

// The frame lines and the statements travel as one command text through ExecSQL, so the statements
// run together and one failure makes the whole result false. A dialect whose BatchBegin or
// BatchEnd is empty adds no line for it.
bool TDBServer::ExecBatch(const std::string& database, const std::vector<std::string>& statements) {
  std::vector<std::string> lines;
  lines.reserve(statements.size() + 2);
  if (std::string begin = BatchBegin(); !begin.empty()) lines.push_back(begin);
  lines.insert(lines.end(), statements.begin(), statements.end());
  if (std::string end = BatchEnd(); !end.empty()) lines.push_back(end);
  return ExecSQL(database, lines) >= 0;
}

// Unlike the operations that pass query_flag_, this one turns the query's own error handling off
// whatever the server's flag says.
void TDBServer::ExecStatement(const std::string& sql) { RunSQL(sql, false); }

// Gives the first column of the first row. Null stands both for a result without rows and for a
// null in that column, so a caller who must tell them apart needs another test such as
// QueryHasRows.
Variant TDBServer::SelectValue(const std::string& sql) {
  ComPtr<IQvQuery> query = MakeQuery(sql, query_flag_, false);
  query->Open();
  Variant value = query->GetEOF() || query->GetFieldCount() == 0 ? Variant::Null() : FieldValue(query->GetField(0));
  query->Close();
  return value;
}

// Reads the first column only, one value per row in the order the query delivers them. Nulls keep
// their place, so the length of the result equals the number of rows.
std::vector<Variant> TDBServer::SelectColumn(const std::string& sql) {
  ComPtr<IQvQuery> query = MakeQuery(sql, query_flag_, false);
  query->Open();
  std::vector<Variant> values;
  for (; !query->GetEOF(); query->Next()) values.push_back(FieldValue(query->GetField(0)));
  query->Close();
  return values;
}

std::vector<std::vector<Variant>> TDBServer::SelectRows(const std::string& sql) {
  ComPtr<IQvQuery> query = MakeQuery(sql, query_flag_, false);
  query->Open();
  std::vector<std::vector<Variant>> rows;
  for (; !query->GetEOF(); query->Next()) {
    std::vector<Variant>& row = rows.emplace_back();
    for (int i = 0; i < query->GetFieldCount(); ++i) row.push_back(FieldValue(query->GetField(i)));
  }
  query->Close();
  return rows;
}

// --- Server time.

void TDBServer::SetServerTimeBase(TDateTime base) {
  // The base and the local clock reading form a pair and must be set together, since GetServerTime
  // adds the local time elapsed since that reading to the base.
  server_time_base_ = base;
  server_time_taken_at_ = ClockNow();
  server_time_known_ = true;
}

TDateTime TDBServer::RefreshServerTime() {
  // The base taken here is the local clock itself, so the time that GetServerTime returns
  // afterwards runs level with the local clock.
  SetServerTimeBase(ClockNow());
  return server_time_base_;
}

TDateTime TDBServer::GetServerTime() {
  if (!server_time_known_) return RefreshServerTime();
  // With a base of 10:00:00 taken when the local clock showed 09:58:00, a call at local 09:59:30
  // returns 10:01:30. No statement is sent for it.
  return server_time_base_ + (ClockNow() - server_time_taken_at_);
}

// --- Existence tests.

std::string TDBServer::KeyCondition(int row, const std::vector<std::string>& key_columns) {
  std::string condition;
  for (const std::string& key : key_columns) {
    const int column = ColumnIndex(key);
    // A key name that is no column of this server adds no condition. When no name matches, the
    // text stays empty, which RowsExist takes as its sign to answer false.
    if (column < 0) continue;
    const std::string literal = GetAsSQLString(column, row);
    if (!condition.empty()) condition += " and ";
    // In SQL a comparison with null is never true, so a null key needs "is null". Keys ID with 7
    // and REGION with null give "ID = 7 and REGION is null".
    condition += key + (SameText(literal, "null") ? " is null" : " = " + literal);
  }
  return condition;
}

bool TDBServer::RowsExist(int row, const std::string& table, const std::vector<std::string>& key_columns) {
  const std::string condition = KeyCondition(row, key_columns);
  // An empty condition would leave a "where" with nothing after it, so no query is sent.
  if (condition.empty()) return false;
  // The outer select has no table and yields one row or none, however many rows match, so testing
  // for the end of the result is enough.
  return QueryHasRows("select 'yes' RowsExist where exists (select * from " + table + " where " + condition + ")");
}

bool TDBServer::TableHasRows(const std::string& table) {
  return QueryHasRows("select 'yes' RowsExist where exists (select * from " + table + ")");
}

bool TDBServer::QueryHasRows(const std::string& sql) {
  if (!session_) return false;
  ComPtr<IQvQuery> query = MakeQuery(sql, query_flag_, false);
  query->Open();
  const bool rows = !query->GetEOF();
  query->Close();
  return rows;
}

// --- Savepoints and middle-tier transactions.

namespace {

// Runs `run` with the server's error handling off; true when nothing raised.
template <class F>
bool WithoutErrorHandling(TDBServer& server, F run) {
  // ExecSQL hands this flag to its query, so it has to be off before `run` starts. Every exception
  // is caught and becomes false, which means the restoring line below is always reached.
  const bool saved = server.QueryFlag();
  server.SetQueryFlag(false);
  bool ok = false;
  try {
    ok = run();
  } catch (...) {
    ok = false;
  }
  server.SetQueryFlag(saved);
  return ok;
}

}  // namespace

bool TDBServer::SaveTransaction(const std::string& database, const std::string& name) {
  return WithoutErrorHandling(*this, [&] { return ExecSQL(database, {"Save Transaction " + name}) >= 0; });
}

bool TDBServer::RollbackTransaction(const std::string& database, const std::string& name) {
  return WithoutErrorHandling(*this, [&] { return ExecSQL(database, {"Rollback Transaction " + name}) >= 0; });
}

namespace {

constexpr const char* kNotMiddleTier = "No need to call this for non-midas";

// The connection of a database name of the server's session (the main one for an empty name).
TQvDatabase& ConnectionOf(IDataServerSession* session, const std::string& database) {
  if (!session) throw ESQLException("TDBServer: the server has no session to run SQL in.");
  TQvDatabase* connection = OpenDatabase(session->Connection(), database);
  if (!connection) throw ESQLException("Cannot open database for " + database + ".");
  return *connection;
}

}  // namespace

bool TDBServer::BeginMiddleTierTransaction(const std::string& database) {
  TQvDatabase& connection = ConnectionOf(session_, database);
  // The connection's own transaction starts outside the guard, so a failure here reaches the
  // caller. Inside the guard, the exception for a connection that is not middle tier only becomes
  // a false result.
  connection.BeginTransaction(Variant(true));
  return WithoutErrorHandling(*this, [&] {
    if (connection.MIDASType() == midasNone) throw ESQLException(kNotMiddleTier);
    // A connection whose own steps send the statements has sent it already.
    if (!begin_text_.empty() && !connection.StepsSendDialectStatements()) ExecSQL(database, {begin_text_});
    return true;
  });
}

namespace {

// Runs the dialect's end text on a middle-tier connection, then ends the connection's own
// transaction in every case; a connection that is not middle tier raises after that.
template <class End>
bool EndMiddleTierTransaction(TDBServer& server, TQvDatabase& connection, const std::string& database,
                              const std::string& text, End end) {
  const bool saved = server.QueryFlag();
  server.SetQueryFlag(false);
  // Stays true when there is no text to send, so a dialect without an end text, or a connection
  // that sends it itself, counts as success.
  bool ok = true;
  const bool middle_tier = connection.MIDASType() != midasNone;
  if (middle_tier && !text.empty() && !connection.StepsSendDialectStatements())
    ok = server.ExecSQL(database, {text}) >= 0;
  // ExecSQL turns its failures into codes, so this line is also reached when the dialect's text
  // failed. Restoring before end() keeps the server's flag right even if end() raises.
  server.SetQueryFlag(saved);
  end();
  if (!middle_tier) throw ESQLException(kNotMiddleTier);
  return ok;
}

}  // namespace

bool TDBServer::CommitMiddleTierTransaction(const std::string& database) {
  TQvDatabase& connection = ConnectionOf(session_, database);
  // A false result means that the dialect's commit text failed; the connection's CommitTransaction
  // has been called all the same. A failure of that call raises instead.
  return EndMiddleTierTransaction(*this, connection, database, commit_text_,
                                  [&] { connection.CommitTransaction(Variant(false)); });
}

bool TDBServer::RollbackMiddleTierTransaction(const std::string& database) {
  TQvDatabase& connection = ConnectionOf(session_, database);
  return EndMiddleTierTransaction(*this, connection, database, rollback_text_,
                                  [&] { connection.RollbackTransaction(Variant(false)); });
}

// --- Schema.

void TDBServer::AddPrimaryKey(const std::string& table, const std::string& columns) {
  RunSQL("ALTER TABLE " + table + " ADD PRIMARY KEY (" + columns + ")", query_flag_);
}

void TDBServer::AddForeignKey(const std::string& table, const std::string& referenced_table,
                              const std::string& referenced_columns, const std::string& columns) {
  std::string sql = "ALTER TABLE " + table + " ADD FOREIGN KEY ( " + columns + ") REFERENCES  " + referenced_table;
  // Without a column list the constraint refers to the primary key of the referenced table, as
  // standard SQL defines it.
  if (!referenced_columns.empty()) sql += "(" + referenced_columns + ")";
  RunSQL(sql, query_flag_);
}

void TDBServer::CreateView(const std::string& name, const std::string& select, std::string& created) {
  // Set before the statement runs, so the caller has the name even when the creation raises; it is
  // no proof that the view exists.
  created = name;
  RunSQL("CREATE VIEW " + name + " as " + select, query_flag_);
}

void TDBServer::CreateWorkTable(const std::string& name, const TFieldDefs& defs, std::string& created) {
  CreateTable(name, defs, created, 1);
}

void TDBServer::InsertJoinedRows(const std::string& target, const std::vector<std::string>& tables,
                                 const std::vector<std::string>& key_fields) {
  // The join needs a first table and at least one other to match it against; with fewer nothing is
  // inserted.
  if (tables.size() < 2) return;
  // Tables A, B and C with key ID give "select jt.* from A jt, B jt1, C jt2 where (jt.ID = jt1.ID)
  // and (jt.ID = jt2.ID)". Only rows of the first table whose keys occur in all the others are
  // inserted, and a key that occurs twice in another table inserts its row twice. At least one key
  // field is required to form the conditions.
  std::string sql = "insert into " + target + "\r\nselect jt.*\r\nfrom " + tables[0] + " jt,";
  for (std::size_t i = 1; i < tables.size(); ++i)
    sql += "\r\n     " + tables[i] + " jt" + std::to_string(i) + (i + 1 < tables.size() ? "," : "");
  sql += "\r\nwhere";
  for (std::size_t i = 1; i < tables.size(); ++i) {
    std::string join;
    for (const std::string& field : key_fields) {
      if (!join.empty()) join += " and ";
      join += "(jt." + field + " = jt" + std::to_string(i) + "." + field + ")";
    }
    sql += "\r\n    " + join + (i + 1 < tables.size() ? " and" : "");
  }
  RunSQL(sql, query_flag_);
}

void TDBServer::DropTables(const std::vector<std::string>& names) {
  if (names.empty()) return;
  // A single drop needs neither the batch frame nor a terminator and is sent as a plain statement.
  if (names.size() == 1) {
    RunSQL("drop table " + names.front(), query_flag_);
    return;
  }
  std::string batch = BatchBegin();
  for (const std::string& name : names) {
    if (!batch.empty()) batch += "\r\n";
    batch += "drop table " + name + "\r\n" + StatementTerminator();
  }
  if (std::string end = BatchEnd(); !end.empty()) batch += "\r\n" + end;
  RunSQL(batch, query_flag_);
}

void TDBServer::CopyNewKeysToTable(const std::string& name, const TFieldDefs& defs, std::string& created) {
  const bool saved = query_flag_;
  // A failed creation is an expected outcome while names are being tried, so error handling is off
  // for the loop. The catch-all inside it guarantees that the flag is restored below.
  query_flag_ = false;
  std::string table;
  for (int attempt = 0; attempt < kWorkTableAttempts && table.empty(); ++attempt) {
    const std::string candidate = attempt == 0 ? name : name + std::to_string(attempt);
    try {
      CreateWorkTable(candidate, defs, table);
    } catch (...) {
      // The creation may have filled in the name before it raised. The loop takes a non-empty name
      // as success, so it has to be emptied for the next attempt.
      table.clear();
    }
  }
  query_flag_ = saved;
  // After ten failures `created` gets a name that was not tried, such as K10, and the function
  // returns without copying a key.
  created = table.empty() ? name + std::to_string(kWorkTableAttempts) : table;
  if (table.empty()) return;

  // Runs parallel to primary_keys_: position i here belongs to name i there. Names without a
  // column therefore keep their -1 and are skipped later, since dropping them would shift the
  // rest. Without primary keys the list is empty and the new table gets no rows.
  std::vector<int> key_columns;
  if (primary_keys_)
    for (const std::string& key : *primary_keys_) key_columns.push_back(ColumnIndex(key));
  std::vector<std::string> batch;
  const auto flush = [&] {
    if (batch.empty()) return;
    // ExecBatch only answers false, so the stored error text is raised here. Batches sent before
    // the failing one are not undone by this function.
    if (!ExecBatch(database_name_, batch)) throw ESQLException(last_error_);
    batch.clear();
  };
  for (int row = 0; row < GetRecordCount(); ++row) {
    if (!(GetRecordStatus(row) & rsStored)) continue;
    std::string names, values;
    for (std::size_t i = 0; i < key_columns.size(); ++i) {
      if (key_columns[i] < 0) continue;
      // A null key part is left out of both lists, so the work table's column takes its default. A
      // row left with no part at all is skipped below, as an INSERT needs at least one column.
      if (GetIsNull(key_columns[i], row)) continue;
      const std::string literal = GetAsSQLString(key_columns[i], row);
      if (literal.empty()) continue;
      names += (names.empty() ? "" : ",") + (*primary_keys_)[i];
      values += (values.empty() ? "" : ",") + literal;
    }
    if (names.empty()) continue;
    batch.push_back("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")" + StatementTerminator());
    if (batch.size() == kKeysPerBatch) flush();
  }
  // Sends the remainder that did not fill a whole batch.
  flush();
}

void TDBServer::GetForeignKeys(const std::string& /*table*/, std::vector<std::vector<Variant>>& /*keys*/) {
  // CopyForeignKeys depends on this method, so it works only with a dialect that replaces it.
  throw Exception("Not Implemented");
}

void TDBServer::RenameObject(const std::string& /*old_name*/, const std::string& /*new_name*/) {
  throw Exception("Not Implemented");
}

void TDBServer::GetPrimaryKeyColumns(const std::string& /*table*/, std::vector<std::string>& /*columns*/) {
  throw Exception("Not Implemented");
}

void TDBServer::InsertSelect(const std::string& target, const std::string& source, const std::string& columns) {
  // The same list names the target columns and the selected ones, so both tables must have columns
  // of these names. Failures raise.
  ExecStatement("INSERT INTO " + target + "(" + columns + ") SELECT " + columns + " from " + source);
}

// Recreates on `target` the foreign keys that refer to `source`. In each key row, cell 0 is the
// table that holds the key, 1 the referenced column, 3 the referring column and 5 the number of
// columns in the key. A missing or null cell reads as an empty text, or as 0 where a number is
// expected.
void TDBServer::CopyForeignKeys(const std::string& source, const std::string& target) {
  std::vector<std::vector<Variant>> keys;
  GetForeignKeys(source, keys);
  const auto text = [](const std::vector<Variant>& row, std::size_t i) {
    return i < row.size() && !row[i].IsNull() ? row[i].ToString() : std::string();
  };
  const auto number = [&](const std::vector<Variant>& row, std::size_t i) {
    int value = 0;
    return TryStrToInt(text(row, i), value) ? value : 0;
  };
  // Goes backwards because a key of several columns is recognised at its last row, whose count
  // tells how far back the key reaches.
  for (int i = static_cast<int>(keys.size()) - 1; i >= 0; --i) {
    const std::vector<Variant>& row = keys[static_cast<std::size_t>(i)];
    const int count = number(row, 5);
    if (text(row, 4) != "-1" && count == 1) {
      AddForeignKey(text(row, 0), target, text(row, 1), text(row, 3));
      continue;
    }
    // The row ends a key of several columns: its `count` rows stand before it.
    const int first = std::max(0, i - std::max(count, 1) + 1);
    std::string columns, referenced;
    for (int k = first; k <= i; ++k) {
      const std::vector<Variant>& part = keys[static_cast<std::size_t>(k)];
      columns += (columns.empty() ? "" : ",") + text(part, 3);
      referenced += (referenced.empty() ? "" : ",") + text(part, 1);
    }
    AddForeignKey(text(row, 0), target, referenced, columns);
    // With the last row at 5 and a count of 3, rows 3 to 5 form one key and i becomes 3. The
    // loop's own decrement then continues at row 2, so no row is used twice.
    i = first;
  }
}

}  // namespace qv
