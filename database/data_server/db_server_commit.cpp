// The single-table commit of scripts: every changed row of a data server written into the one
// table of its statement, by key columns and optional row-version columns that the caller
// names, inside at most one transaction: new rows in batches of SQL text, changed and deleted
// stored rows one statement each, so that one meeting no row fails the commit. The whole commit
// is written or nothing is.

#include <map>
#include <memory>

#include "database/connection/configuration_session.h"
#include "database/connection/qv_database.h"
#include "database/data_server/db_server.h"
#include "database/data_server/key_allocation.h"
#include "foundation/sql_text.h"
#include "platform/dbengine/field_type.h"
#include "platform/dbengine/field_values.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr std::size_t kBatchFlushSize = 10000;
constexpr std::size_t kTableWordLimit = 60;
constexpr std::size_t kColumnNameLimit = 60;

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The word after "from" in the statement; empty when there is none.
std::string TableWord(const std::string& sql) {
  const std::size_t from = FindFromClause(sql);
  if (from == kSqlNotFound) return {};
  std::size_t at = from + 5;
  while (at < sql.size() && IsBlank(sql[at])) ++at;
  std::size_t end = at;
  while (end < sql.size() && !IsBlank(sql[end])) ++end;
  return sql.substr(at, std::min(end - at, kTableWordLimit));
}

constexpr const char* kMoreThanOneRecord = "More than one record would have been changed; nothing was saved.";

bool IsCommitBlobType(TFieldType type) {
  return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftOraBlob || type == ftOraClob;
}

}  // namespace

struct TCommitWriter {
  TDBServer& s;
  std::string table;                          // in the dialect
  std::string alias;                          // lower case
  std::map<std::string, TFieldType> columns;  // lower-case table.field -> type
  ComPtr<IQvQuery> aux;
  std::vector<std::string> batch;
  std::size_t batch_size = 0;
  // Rows whose blob columns are written after their batch, each with its server columns.
  std::vector<std::pair<int, std::vector<int>>> blobs;

  bool Takes(int column, int row) {
    if (!s.GetCellModified(column, row) && !s.GetPseudo(column, row)) return false;
    return columns.count(alias + "." + LowerCase(s.field_defs_[column].Name)) > 0;
  }

  std::string Name(int column) { return LowerCase(s.field_defs_[column].Name); }

  // A changed value that no statement can carry fails the commit: it is never left out.
  std::string unwritable;
  void Unwritable(int column) {
    if (unwritable.empty()) unwritable = s.UnwritableValueText(column);
  }

  // Runs one statement of a single row by itself, without the batch frame, so that the rows it
  // met can be counted. The rows affected, or -1 (the error in the server's last error).
  int RunAlone(std::vector<std::string> lines) {
    if (!lines.empty() && lines.back() == s.StatementTerminator()) lines.pop_back();
    try {
      ComPtr<IQvQuery> query = NewQuery(s.session_->Connection(), s.database_name_);
      query->SetHandleErrors(s.query_flag_);
      query->SetParamCheck(aux->GetParams().Count() > 0);
      TStrings& sql = query->GetSQL();
      sql.Clear();
      for (const std::string& line : lines) sql.Add(line);
      for (int i = 0; i < aux->GetParams().Count(); ++i) {
        TParam& param = query->ParamByName(aux->GetParams()[i].Name());
        param.SetValue(aux->GetParams()[i].Value());
      }
      query->ExecSQL();
      return static_cast<int>(query->GetRowsAffected());
    } catch (const std::exception& error) {
      s.last_error_ = error.what();
      return -1;
    }
  }

  // Whether the table still has a row meeting the key condition; a failed look counts as yes.
  bool RowExists(const std::string& key) { return RowsMeeting(key) != 0; }

  // How many rows of the table meet `condition`; -1 when the look fails.
  int RowsMeeting(const std::string& condition) {
    try {
      ComPtr<IQvQuery> query = NewQuery(s.session_->Connection(), s.database_name_);
      query->SetHandleErrors(s.query_flag_);
      query->SetParamCheck(false);
      query->GetSQL().Clear();
      query->GetSQL().Add("select count(*) from " + table);
      query->GetSQL().Add("where " + condition);
      query->Open();
      const int found = query->GetEOF() ? -1 : query->GetField(0).AsInteger();
      query->Close();
      return found;
    } catch (const std::exception&) {
      return -1;
    }
  }

  void RegisterBlob(int row, int column) {
    if (blobs.empty() || blobs.back().first != row) blobs.emplace_back(row, std::vector<int>());
    blobs.back().second.push_back(column);
  }

  // The value text of a blob column written as a parameter of the batch (middle tier).
  std::string BlobParam(int column, int row) {
    const std::string name = s.NextBlobParamName();
    const TFieldType type = s.field_defs_[column].DataType;
    TParam& param = aux->GetParams().CreateParam(type, name, ptInput);
    TMemoryStream* stream = s.GetIsNull(column, row) ? nullptr : s.GetAsStream(column, row);
    if (!stream) {
      param.SetValue(Variant::Null());
    } else {
      std::string bytes(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size()));
      param.SetValue(IsTextBlobType(type) ? Variant(BStr(bytes)) : BytesToVariant(bytes));
    }
    return ":" + name;
  }

  std::vector<std::string> Insert(int row) {
    std::vector<std::string> names, values;
    for (int column = 0; column < s.DataColumnCount(); ++column) {
      if (!Takes(column, row) || s.GetIsNull(column, row)) continue;
      const std::string value = s.GetAsSQLString(column, row);
      if (!value.empty()) {
        names.push_back("\t" + Name(column) + ",");
        values.push_back("\t" + value + ",");
      } else if (IsCommitBlobType(s.field_defs_[column].DataType)) {
        if (aux->IsMiddleTier()) {
          names.push_back("\t" + Name(column) + ",");
          values.push_back("\t" + BlobParam(column, row) + ",");
        } else {
          RegisterBlob(row, column);
        }
      } else {
        Unwritable(column);
      }
    }
    std::vector<std::string> lines;
    if (names.empty()) return lines;
    names.back().pop_back();
    values.back().pop_back();
    lines.push_back("INSERT INTO " + table + " (");
    lines.insert(lines.end(), names.begin(), names.end());
    lines.push_back(") VALUES (");
    lines.insert(lines.end(), values.begin(), values.end());
    lines.push_back(")");
    lines.push_back(s.StatementTerminator());
    return lines;
  }

  std::vector<std::string> Update(int row, const std::string& key, const std::string& version) {
    std::vector<std::string> sets;
    for (int column = 0; column < s.DataColumnCount(); ++column) {
      if (!Takes(column, row)) continue;
      const std::string name = Name(column).substr(0, kColumnNameLimit);
      const std::string value = s.GetAsSQLString(column, row);
      if (!value.empty()) {
        sets.push_back("\t" + name + " = " + value + ",");
      } else if (IsCommitBlobType(s.field_defs_[column].DataType)) {
        if (aux->IsMiddleTier())
          sets.push_back("\t" + name + " = " + BlobParam(column, row) + ",");
        else
          RegisterBlob(row, column);
      } else {
        Unwritable(column);
      }
    }
    std::vector<std::string> lines;
    if (sets.empty()) return lines;
    sets.back().pop_back();
    lines.push_back("UPDATE " + table);
    lines.push_back("SET");
    lines.insert(lines.end(), sets.begin(), sets.end());
    lines.push_back("WHERE");
    lines.push_back("      (" + key + ")");
    if (!version.empty()) lines.push_back("  and (" + version + ")");
    lines.push_back(s.StatementTerminator());
    return lines;
  }

  std::vector<std::string> Delete(const std::string& key, const std::string& version) {
    std::vector<std::string> lines = {"DELETE FROM " + table, "WHERE", "      (" + key + ")"};
    if (!version.empty()) lines.push_back("  and (" + version + ")");
    lines.push_back(s.StatementTerminator());
    return lines;
  }

  void Add(std::vector<std::string> lines) {
    for (std::string& line : lines) {
      batch_size += line.size() + 1;
      batch.push_back(std::move(line));
    }
  }

  // Sends the batch with the blob parameters collected so far, then the blobs of its rows.
  bool Flush(const std::vector<std::string>& key_names, const std::string& table_word) {
    bool ok = true;
    if (!batch.empty()) {
      try {
        ComPtr<IQvQuery> query = NewQuery(s.session_->Connection(), s.database_name_);
        query->SetHandleErrors(s.query_flag_);
        query->SetParamCheck(aux->GetParams().Count() > 0);
        TStrings& sql = query->GetSQL();
        sql.Clear();
        if (std::string begin = s.BatchBegin(); !begin.empty()) sql.Add(begin);
        for (const std::string& line : batch) sql.Add(line);
        if (std::string end = s.BatchEnd(); !end.empty()) sql.Add(end);
        for (int i = 0; i < aux->GetParams().Count(); ++i) {
          TParam& param = query->ParamByName(aux->GetParams()[i].Name());
          param.SetValue(aux->GetParams()[i].Value());
        }
        query->ExecSQL();
      } catch (const std::exception& error) {
        s.last_error_ = error.what();
        ok = false;
      }
    }
    batch.clear();
    batch_size = 0;
    aux->GetParams().Clear();
    if (ok) {
      for (const auto& [row, row_columns] : blobs) {
        std::vector<std::pair<int, const TUpdateColumn*>> pairs;
        for (int column : row_columns) pairs.emplace_back(column, nullptr);
        if (!s.SaveBlobs(row, pairs, table_word, LowerCase(table_word), s.database_name_, &key_names)) {
          ok = false;
          break;
        }
      }
    }
    blobs.clear();
    return ok;
  }
};

bool TDBServer::Commit(const std::vector<std::string>& args, bool own_transaction) {
  ClearRecordErrors();
  if (!IsDirty()) return true;
  const std::string table_word = TableWord(sql_.Text());
  if (table_word.empty()) {
    Report("TDBServer.Commit: Could not find table in sql statement");
    return false;
  }
  if (!session_) throw ESQLException("TDBServer.Commit: the server has no session to run SQL in.");
  TCommitWriter writer{*this, TableName(table_word), LowerCase(table_word), {}, {}, {}, 0, {}, {}};
  writer.aux = NewQuery(session_->Connection(), database_name_);
  writer.aux->SetHandleErrors(query_flag_);
  writer.aux->SetParamCheck(false);
  writer.aux->GetSQL().SetText(sql_.Text());
  AddFalseClause(writer.aux->GetSQL());
  writer.aux->InitFieldDefs();
  // The field definitions of the table's statement stand for the server's own meanwhile.
  struct TRestore {
    TFieldDefs& defs;
    TFieldDefs saved;
    ~TRestore() { defs.Assign(saved); }
  } restore{field_defs_, field_defs_};
  field_defs_.Assign(writer.aux->GetFieldDefs());
  for (int i = 0; i < field_defs_.Count(); ++i)
    writer.columns[writer.alias + "." + LowerCase(field_defs_[i].Name)] = field_defs_[i].DataType;

  std::size_t at = 0;
  std::vector<std::string> versions, keys;
  while (at + 1 < args.size() && args[at] == "True") {
    versions.push_back(args[at + 1]);
    at += 2;
  }
  for (; at < args.size(); ++at) keys.push_back(args[at]);
  if (args.empty() || keys.empty()) {
    Report("TDBServer.Commit: wrong number of arguments to Commit");
    return false;
  }

  TQvDatabase& connection = ServerDatabase(*this);
  IConnectionOptions* options = session_->Connection().SystemComponent();
  const bool own = own_transaction && !connection.InTransaction() && !(options && options->TransactionLessSQLExec());
  if (own && !connection.BeginTransaction(Variant(false))) throw ESQLException("Unable to begin transaction");
  auto rollback = [&] {
    if (own) connection.RollbackTransaction(Variant(false));
  };
  // A row's failure stays with the row and ends the commit.
  auto fail = [&](int row, const std::string& text, TqvDBError code) {
    last_error_ = text;
    AddRecordError(row, text);
    save_.last_error_code = code;
    rollback();
    return false;
  };

  const int count = browse_.count;
  for (int row = 0; row < count; ++row) {
    const int status = GetRecordStatus(row);
    if ((status & 5) == 4) continue;
    std::string key;
    for (const std::string& name : keys) {
      const int column = ColumnIndex(name);
      if (column < 0) {
        Report("TDBServer.Commit: Column not found in dataset!");
        continue;
      }
      if (!key.empty()) key += " and ";
      key += name + " " + KeyValueCondition(column, row);
    }
    std::string version;
    for (const std::string& name : versions) {
      const int column = ColumnIndex(name);
      if (column < 0) {
        Report("TDBServer.CheckAnotherModified: Could not find column " + name + " in DBServer list!");
        continue;
      }
      const std::string literal = BytesToSQL(column, row);
      if (literal.empty() || literal == "0") continue;
      if (!version.empty()) version += " and ";
      version += name + " = " + literal;
    }
    const bool deletes = (status & 5) == 5;
    const bool updates = !(status & rsDeleted) && (status & rsModified) && (status & rsStored);
    if (deletes || updates) {
      // A changed or deleted stored row is written by itself: a statement that meets no row (a
      // version changed or the row gone meanwhile) must fail the commit, and a batch cannot
      // tell which of its statements met nothing. What is batched so far goes first.
      if (!writer.Flush(keys, table_word)) {
        rollback();
        return false;
      }
      std::vector<std::string> lines = deletes ? writer.Delete(key, version) : writer.Update(row, key, version);
      if (!writer.unwritable.empty()) return fail(row, writer.unwritable, qvdbUpdateProblem);
      if (!lines.empty()) {
        const TqvDBError problem = deletes ? qvdbDeleteProblem : qvdbUpdateProblem;
        // A key that is not unique in the table would change other records too. Without a
        // transaction of its own the commit cannot take such a statement back, so it looks first.
        if (!own) {
          const std::string condition = version.empty() ? key : "(" + key + ") and (" + version + ")";
          if (writer.RowsMeeting(condition) > 1) return fail(row, kMoreThanOneRecord, problem);
        }
        const int n = writer.RunAlone(std::move(lines));
        if (n < 0) return fail(row, last_error_, problem);
        if (n > 1) return fail(row, kMoreThanOneRecord, problem);
        // A row already deleted by somebody else counts as deleted.
        if (n == 0 && !(deletes && !writer.RowExists(key)))
          return fail(row, "Someone else has modified this record.", qvdbSomeoneElseUpdatedRecord);
      }
      // The row's blobs follow its statement.
      if (!writer.Flush(keys, table_word)) {
        rollback();
        return false;
      }
    } else if (!(status & rsDeleted) && (status & rsModified)) {
      writer.Add(writer.Insert(row));
      if (!writer.unwritable.empty()) return fail(row, writer.unwritable, qvdbInsertProblem);
    }
    if (GetPermissions(row) == 0)
      SetPermissions(row, PermissionLevel(session_, session_->PermissionsMask(), session_->UserKey(), 0));
    if (writer.batch_size > kBatchFlushSize && !writer.Flush(keys, table_word)) {
      rollback();
      return false;
    }
  }
  bool ok = writer.Flush(keys, table_word);
  // A commit that did not go through leaves every row as it was.
  if (ok && own) ok = connection.CommitTransaction(Variant(false));
  if (!ok) {
    rollback();
    return false;
  }
  for (int row = count - 1; row >= 0; --row) {
    if (GetRecordStatus(row) & rsDeleted) {
      DeleteRecord(row);
      continue;
    }
    SetRecordStatus(row, rsStored);
    for (int column = 0; column < DataColumnCount(); ++column) {
      browse_.flags->SetModified(column + 1, row, false);
      browse_.flags->SetPseudo(column + 1, row, false);
      browse_.flags->SetExtraMark(column + 1, row, false);
    }
    NotifyRecordChanged(row);
  }
  return true;
}

}  // namespace qv
