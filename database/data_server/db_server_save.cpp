// Saving the changed browse rows of a data server: one transaction per database of the grid's
// update order, INSERT, UPDATE and DELETE per table in the order of the update order (inserts
// parent first, updates and deletes child first), primary keys in the WHERE clause and row
// versions guarding against another user's changes, large values written after their row through
// a live query (or as parameters through the middle tier), failures kept per row.

#include <algorithm>
#include <memory>

#include "database/connection/configuration_session.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/data_server/db_server.h"
#include "database/data_server/key_allocation.h"
#include "foundation/string_object.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_type.h"
#include "platform/dbengine/field_values.h"
#include "platform/rtl/text.h"

namespace qv {

// Lower-cases the source table and target column into one key, so table "Orders" with column "Id"
// gives "orders.id". The same key sorts the column list and decides what counts as a duplicate.
std::string UpdateColumnKey(const TUpdateColumn& column) {
  return LowerCase(column.SourceTableName + "." + column.TargetColumnName);
}

// Keeps the list sorted by key through a binary search, so the list passed in must already be in
// that order. A second column with the same key is refused with false and the list stays as it
// was. An insertion shifts the later elements, so a TColumnCache filled by Match, which holds
// positions in this list, must not outlive it.
bool AddUpdateColumn(TUpdateColumns& columns, TUpdateColumn column) {
  const std::string key = UpdateColumnKey(column);
  auto at = std::lower_bound(columns.begin(), columns.end(), key,
                             [](const TUpdateColumn& c, const std::string& k) { return UpdateColumnKey(c) < k; });
  if (at != columns.end() && UpdateColumnKey(*at) == key) return false;
  columns.insert(at, std::move(column));
  return true;
}

namespace {

constexpr const char* kNotFoundPrefix =
    "TDBServer.MakeChange: The following table.column were not found during "
    "Update/Insert: ";
constexpr std::size_t kColumnNameLimit = 60;
constexpr std::size_t kVersionLiteralLimit = 40;

bool IsSaveBlobType(TFieldType type) {
  return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftOraBlob || type == ftOraClob;
}

// The value of a stream cell as a parameter value of its column type.
Variant StreamValue(TMemoryStream* stream, TFieldType type) {
  std::string bytes;
  // A missing or zero-length stream gives an empty value, not a null one; AddBlobParam decides
  // about null before it calls here.
  if (stream && stream->Size() > 0)
    bytes.assign(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size()));
  return IsTextBlobType(type) ? Variant(BStr(bytes)) : BytesToVariant(bytes);
}

// Drops a carriage return only when a line feed follows it: "a\r\nb" becomes "a\nb", while the
// lone return in "a\rb" stays. SaveBlobs applies it to text columns only, since removing bytes
// would damage binary data.
std::string WithoutCarriageReturns(std::string text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result += text[i];
  return result;
}

}  // namespace

// The statement writers of a save; a friend of TDBServer.
struct TSaveWriter {
  TDBServer& s;

  // --- Running statements.

  // Runs the query: executes it, or with `identity` opens it and stores the new identity into
  // `identity_column` of the row. Returns the rows affected or the negative codes of ExecSQL.
  int Run(IQvQuery& query, bool identity, int identity_column, int row) {
    // The codes keep the causes apart for the callers: -99 for an abort, -1 for an engine error,
    // -2 for another database error, -98 for the rest. Handlers are tried from top to bottom, so a
    // general type moved above a specific one would take its errors and change the code returned.
    try {
      if (!identity) {
        query.ExecSQL();
        return static_cast<int>(query.GetRowsAffected());
      }
      query.Open();
      int affected = 0;
      // The first field of the result is the new key and the second, if there is one, the number
      // of rows inserted. With a single field, a returned row counts as 1. An empty result leaves
      // 0, which Insert treats as a failure.
      if (!query.GetEOF() && query.GetFieldCount() > 0) {
        if (identity_column >= 0) s.RetrieveColumnData(&query.GetField(0), identity_column, true, row);
        affected = query.GetFieldCount() > 1 ? query.GetField(1).AsInteger() : 1;
      }
      query.Close();
      return affected;
    } catch (const EAbort&) {
      s.last_error_ = "The command was aborted by the user.";
      return -99;
    } catch (const EDBEngineError& error) {
      s.CollectEngineErrors(error);
      return -1;
    } catch (const EDatabaseError& error) {
      s.last_error_ = error.what();
      return -2;
    } catch (const std::exception& error) {
      s.last_error_ = error.what();
      return -98;
    } catch (...) {
      s.last_error_ = "An unknown problem occurred.";
      return -98;
    }
  }

  // Makes a fresh query that is independent of the shared ones of StatementQuery, so a lookup in
  // the middle of a save does not disturb the statement being built. It throws without a session;
  // Insert, Update, Delete and SaveBlobs turn that into an error on the row.
  ComPtr<IQvQuery> NewQueryOn(const std::string& database, bool param_check) {
    if (!s.session_) throw ESQLException("TDBServer: the server has no session to run SQL in.");
    ComPtr<IQvQuery> query = NewQuery(s.session_->Connection(), database);
    query->SetHandleErrors(s.query_flag_);
    query->SetParamCheck(param_check);
    query->GetSQL().Clear();
    return query;
  }

  // The query of an insert or update on `database`. Within a save one query object per
  // database serves every row: making a query object costs more than running its statement.
  ComPtr<IQvQuery> StatementQuery(const std::string& database) {
    // Queries are shared only between BeginCommit and the end of the save, when the map is
    // emptied. Outside a save there would be nobody to release them, so the caller gets one of its
    // own.
    if (!s.save_.databases_built) return NewQueryOn(database, false);
    ComPtr<IQvQuery>& query = s.save_.statement_queries[LowerCase(database)];
    if (!query) {
      query = NewQueryOn(database, false);
    } else {
      // A reused query still carries the parameters and text of the row before. AddBlobParam looks
      // parameters up by name, so leftovers have to go before the new statement is built.
      query->GetParams().Clear();
      query->SetHandleErrors(s.query_flag_);
      query->SetParamCheck(false);
      query->GetSQL().Clear();
    }
    return query;
  }

  // Whether `table` of `database` has a row meeting `condition`.
  bool RowExists(const std::string& database, const std::string& table, const std::string& condition) {
    // The condition passed in is the key alone, without the row version. That is how a statement
    // that met no row is explained: a row found here was changed by someone else, a row not found
    // was deleted.
    ComPtr<IQvQuery> query = NewQueryOn(database, false);
    query->GetSQL().Add("select count(*) from " + table);
    query->GetSQL().Add("where " + condition);
    query->Open();
    const bool found = !query->GetEOF() && query->GetField(0).AsInteger() > 0;
    query->Close();
    return found;
  }

  // The statement as one text; parameters are looked for only when it has some.
  static void SetText(IQvQuery& query, const std::vector<std::string>& lines, bool with_params) {
    std::string text;
    for (const std::string& line : lines) {
      if (!text.empty()) text += '\n';
      text += line;
    }
    // The flag is set before the text, so that it already holds when the query receives the
    // statement.
    query.SetParamCheck(with_params);
    query.GetSQL().SetText(text);
  }

  // Keeps the message on the row and the code on the save as a whole, so the code tells about the
  // latest failure only.
  void Fail(int row, const std::string& text, TqvDBError code) {
    s.AddRecordError(row, text);
    s.save_.last_error_code = code;
  }

  // --- Columns.

  // The update column of server column `column` for alias `alias`; null when none.
  TUpdateColumn* Match(const std::string& alias, int column, TColumnCache& cache, TUpdateColumns& columns) {
    // Looks the column up by its source name, whereas the list is sorted by target name, hence the
    // search from the start. The cache stores the position found, or -1 for a miss, so that later
    // rows repeat neither kind of search.
    const std::string key = alias + "." + LowerCase(s.field_defs_[column].Name);
    auto hit = cache.find(key);
    if (hit == cache.end()) {
      int found = -1;
      for (std::size_t i = 0; i < columns.size(); ++i)
        if (SameText(columns[i].SourceTableName + "." + columns[i].SourceColumnName, key)) {
          found = static_cast<int>(i);
          break;
        }
      hit = cache.emplace(key, found).first;
    }
    if (hit->second < 0) return nullptr;
    TUpdateColumn& match = columns[static_cast<std::size_t>(hit->second)];
    // Marks the column as found in the grid's columns, whether or not its cell has changed.
    // MakeChange reports the columns that are still unmarked after the first row written.
    match.Written = true;
    return &match;
  }

  // A pseudo cell counts as changed too, so its value is written although the cell is not flagged
  // as modified.
  bool Changed(int column, int row) { return s.GetCellModified(column, row) || s.GetPseudo(column, row); }

  // A blob column's value as the input parameter `name` of the query, whose text names it.
  void AddBlobParam(IQvQuery& query, const std::string& name, int column, int row) {
    const TFieldType type = s.field_defs_[column].DataType;
    // The query may have created the parameter already from the name in its text; otherwise it is
    // created here. Type and direction are set in both cases, so a null value also goes out with
    // the column's type.
    TParam* found = query.GetParams().FindParam(name);
    TParam& param = found ? *found : query.GetParams().CreateParam(type, name, ptInput);
    param.SetDataType(type);
    param.SetParamType(ptInput);
    if (s.GetIsNull(column, row))
      param.SetValue(Variant::Null());
    else
      param.SetValue(StreamValue(s.GetAsStream(column, row), type));
  }

  // --- The three statements.

  struct TTable {
    std::string database;
    std::string alias;  // lower-case source table
    std::string table;  // the target table in the dialect
  };

  // Collects the changed cells that are not null, writes them in one INSERT and then hands the
  // large values to SaveBlobs. A null cell is left out of the column list, which lets the database
  // apply its default. False means the reason has been recorded on the row, and Walk stops there.
  bool Insert(int row, const TTable& t, TColumnCache& cache, TUpdateColumns& columns) {
    try {
      const std::string identity = s.IdentityColumn(t.table);
      int identity_column = -1;
      bool with_identity = false;
      if (!identity.empty()) {
        const std::string key = LowerCase(t.table + "." + identity);
        // The identity is read back only if the update columns hold an entry for it, because
        // otherwise there is no cell to receive it. If the server has no such column the index is
        // negative, and Run then counts the row without storing a key.
        for (const TUpdateColumn& c : columns)
          if (UpdateColumnKey(c) == key) {
            with_identity = true;
            identity_column = s.ColumnIndex(c.SourceColumnName);
          }
      }
      s.save_.last_error_code = qvdbNoError;
      ComPtr<IQvQuery> query = StatementQuery(t.database);
      const bool middle_tier = query->IsMiddleTier();
      // A key column the row leaves empty is filled by the database (SQLite's rowid, a
      // trigger): the insert reads the key back, so that the row can be changed and deleted.
      std::string key_clause;
      if (!with_identity && !middle_tier) {
        for (const TUpdateColumn& c : columns) {
          if (!c.PrimaryKey || !SameText(c.SourceTableName, t.alias)) continue;
          const int column = s.ColumnIndex(c.SourceColumnName);
          if (column < 0 || !s.GetIsNull(column, row)) continue;
          // An empty clause means the key cannot be read back this way, and the insert runs as a
          // plain statement. The key cell then stays null, and KeyMissing refuses a later update
          // or delete of the row until its key is known.
          key_clause = s.GetInsertedKeyClause(c.TargetColumnName);
          if (key_clause.empty()) break;
          with_identity = true;
          identity_column = column;
          break;
        }
      }
      std::vector<std::string> names, values;
      std::vector<std::pair<int, const TUpdateColumn*>> blobs;
      std::vector<std::pair<std::string, int>> params;  // blob parameters of a middle-tier query
      for (int column = 0; column < s.DataColumnCount(); ++column) {
        // Match comes before the tests on the cell because it also marks the column as found.
        // Tested the other way round, a column that is merely unchanged in this row would be
        // reported as missing.
        TUpdateColumn* target = Match(t.alias, column, cache, columns);
        if (!target || !Changed(column, row) || s.GetIsNull(column, row)) continue;
        const std::string value = s.GetAsSQLString(column, row);
        // An empty text means the value has no literal form. Large values then take another way: a
        // parameter in the same statement through the middle tier, or SaveBlobs after the row
        // exists. For other types the row fails here, before any statement has run for this table.
        if (!value.empty()) {
          names.push_back("\t" + target->TargetColumnName + ",");
          values.push_back("\t" + value + ",");
        } else if (IsSaveBlobType(s.field_defs_[column].DataType)) {
          if (middle_tier) {
            const std::string name = s.NextBlobParamName();
            names.push_back("\t" + target->TargetColumnName + ",");
            values.push_back("\t:" + name + ",");
            params.emplace_back(name, column);
          } else {
            blobs.emplace_back(column, target);
          }
        } else {
          Fail(row, "Could not insert this record.\r\n" + s.UnwritableValueText(column), qvdbInsertProblem);
          return false;
        }
      }
      if (names.empty()) return true;
      // Each line was built with a trailing comma, and the last one must not have it. The test
      // above ensures that there is a last line to trim.
      names.back().pop_back();
      values.back().pop_back();
      std::vector<std::string> sql = {"INSERT INTO " + t.table + " ("};
      sql.insert(sql.end(), names.begin(), names.end());
      sql.push_back(") VALUES (");
      sql.insert(sql.end(), values.begin(), values.end());
      sql.push_back(")");
      // The read-back belongs to the same text as the insert, so both run in one Open and the
      // result holds the key of this row.
      if (with_identity) sql.push_back(key_clause.empty() ? s.GetIdentitySelect() : key_clause);
      SetText(*query, sql, !params.empty());
      for (const auto& [name, column] : params) AddBlobParam(*query, name, column, row);
      const int n = Run(*query, with_identity, identity_column, row);
      // One row must produce exactly one affected row. 0 also stands for a read-back that returned
      // no row, so it is handled like an engine error.
      switch (n) {
        case 1: break;
        case -1:
        case 0: Fail(row, "Could not insert this record.\r\n" + s.last_error_, qvdbInsertProblem); return false;
        case -99: Fail(row, s.last_error_, qvdbAborted); return false;
        case -98: Fail(row, s.last_error_, qvdbInsertProblem); return false;
        default:
          Fail(row, "Could not insert this record [" + std::to_string(n) + " rows affected].", qvdbInsertProblem);
          return false;
      }
      // Runs only after the insert succeeded, because SaveBlobs finds the row through its key,
      // including a key that Run has just read back.
      if (!blobs.empty()) return s.SaveBlobs(row, blobs, t.table, t.alias, t.database);
      return true;
    } catch (...) {
      Fail(row, "There was an unknown problem during insertion of record.", qvdbInsertProblem);
      return false;
    }
  }

  // The row is gone from the database: it becomes a new row again, so that undeleting it and
  // saving inserts it anew.
  void TurnIntoNewRow(int row) {
    // Sets bit 4 and clears bit 3 while the other bits stay: a word of 0x0009 becomes 0x0011.
    std::uint16_t& word = s.Current().status[static_cast<std::size_t>(row)];
    word = static_cast<std::uint16_t>((word | (1u << 4)) & ~(1u << 3));
    // Insert writes only cells flagged as changed. Without these flags the new INSERT would carry
    // just the cells the user had edited and lose the rest of the row. The flags count columns
    // from 1, hence the added one.
    for (int column = 0; column < s.DataColumnCount(); ++column)
      if (!s.GetIsNull(column, row)) s.Current().flags->SetModified(column + 1, row, true);
    s.SetCountChanged();
  }

  // Builds one UPDATE from the changed cells, runs it and then saves the large values. The key
  // condition and the version condition are kept as two texts, because the key alone is needed
  // again to find out why no row was met.
  bool Update(int row, const TTable& t, TColumnCache& cache, TUpdateColumns& columns) {
    try {
      ComPtr<IQvQuery> query = StatementQuery(t.database);
      const bool middle_tier = query->IsMiddleTier();
      std::vector<std::string> lines;
      std::vector<std::pair<int, const TUpdateColumn*>> blobs;
      std::vector<std::pair<std::string, int>> params;  // blob parameters of a middle-tier query
      for (int column = 0; column < s.DataColumnCount(); ++column) {
        TUpdateColumn* target = Match(t.alias, column, cache, columns);
        if (!target || !Changed(column, row)) continue;
        // The WHERE clause takes its key from the same cell, so a changed key would look for a row
        // under its new value. The column is left out with an error on the row, and the loop goes
        // on with the other columns.
        if (target->PrimaryKey) {
          s.Report("TDBServer.MakeChange: The primary key field (" + target->TargetColumnName +
                   ") cannot be modified. (" + target->SourceColumnName + ", " + target->ComponentName + "(" +
                   target->ComponentKey + "))");
          s.AddRecordError(row, "The primary key field cannot be modified.");
          continue;
        }
        const std::string name = target->TargetColumnName.substr(0, kColumnNameLimit);
        std::string value = s.GetAsSQLString(column, row);
        // A column can name a replacement for null: with a NullValue of 0, an emptied cell QTY is
        // written as "QTY = 0" instead of "QTY = null".
        if (s.GetIsNull(column, row) && !target->NullValue.empty()) value = target->NullValue;
        if (!value.empty()) {
          lines.push_back("\t" + name + " = " + value + ",");
        } else if (IsSaveBlobType(s.field_defs_[column].DataType)) {
          if (middle_tier) {
            const std::string param = s.NextBlobParamName();
            lines.push_back("\t" + name + " = :" + param + ",");
            params.emplace_back(param, column);
          } else {
            blobs.emplace_back(column, target);
          }
        } else {
          Fail(row, "Could not update this record.\r\n" + s.UnwritableValueText(column), qvdbUpdateProblem);
          return false;
        }
      }
      // With only large values changed there is no SET list, so no UPDATE is run and the work
      // passes straight to SaveBlobs.
      if (!lines.empty()) {
        lines.back().pop_back();
        // KeyValueCondition turns a null key into "is null", which would address some other row or
        // none. The update is refused before such a statement can be built.
        if (KeyMissing(row, t.alias, columns)) {
          Fail(row, "Could not update this record.\r\nThe record's key is not known.", qvdbUpdateProblem);
          return false;
        }
        const std::string key = s.PrimaryKeyCondition(row, t.alias, columns);
        const std::string version = s.CheckAnotherModified(row, t.alias, columns);
        std::vector<std::string> sql = {"UPDATE " + t.table, "SET"};
        sql.insert(sql.end(), lines.begin(), lines.end());
        sql.push_back("WHERE");
        sql.push_back("      (" + key + ")");
        // For key ID 5 and a version column VER the clause reads (ID = 5) and (VER = ...). If
        // another user has saved the row meanwhile, its version differs and the statement meets no
        // row. The second part is left out when no version is known.
        if (!version.empty()) sql.push_back("  and (" + version + ")");
        SetText(*query, sql, !params.empty());
        for (const auto& [param, column] : params) AddBlobParam(*query, param, column, row);
        const int n = Run(*query, false, -1, row);
        switch (n) {
          case 1: break;
          case -1: Fail(row, "Could not update this record.\r\n" + s.last_error_, qvdbUpdateProblem); return false;
          case -99: Fail(row, s.last_error_, qvdbAborted); return false;
          case -98: Fail(row, s.last_error_, qvdbUpdateProblem); return false;
          // No row was met, so either the version no longer fits or the row is gone. The key
          // without the version tells the two apart.
          case 0:
            // The row is looked for in the table written, not under its source alias.
            if (RowExists(t.database, t.table, key)) {
              Fail(row, "Someone else has modified this record.", qvdbSomeoneElseUpdatedRecord);
            } else {
              Fail(row, "This record has been deleted.", qvdbRecordDeleted);
              TurnIntoNewRow(row);
            }
            return false;
          default:
            Fail(row, "Could not update this record [" + std::to_string(n) + " rows affected].", qvdbUpdateProblem);
            return false;
        }
      }
      if (!blobs.empty()) return s.SaveBlobs(row, blobs, t.table, t.alias, t.database);
      return true;
    } catch (...) {
      Fail(row, "There was an unknown problem during updating of record.", qvdbUpdateProblem);
      return false;
    }
  }

  // Needs neither the column cache nor Match, as it writes no columns. The statement goes through
  // ExecSQL of the server, whose negative codes are the ones Run uses.
  bool Delete(int row, const TTable& t, TUpdateColumns& columns) {
    try {
      // Without its key the statement would meet no row and look done.
      if (KeyMissing(row, t.alias, columns)) {
        Fail(row, "Could not delete this record.\r\nThe record's key is not known.", qvdbDeleteProblem);
        return false;
      }
      const std::string key = s.PrimaryKeyCondition(row, t.alias, columns);
      const std::string version = s.CheckAnotherModified(row, t.alias, columns);
      std::vector<std::string> lines = {"DELETE FROM " + t.table, "WHERE", "      (" + key + ")"};
      if (!version.empty()) lines.push_back("  and (" + version + ")");
      const int n = s.ExecSQL(t.database, lines);
      switch (n) {
        case 1: return true;
        case -1: Fail(row, "Could not delete this record.\r\n" + s.last_error_, qvdbDeleteProblem); return false;
        case -99: Fail(row, s.last_error_, qvdbAborted); return false;
        case -98: Fail(row, s.last_error_, qvdbDeleteProblem); return false;
        // A row still found by its key has been changed by someone else and is kept. A row already
        // gone is what the delete wanted, so the result is true and the save goes on; only in
        // expert mode does the user get a message about it.
        case 0:
          if (RowExists(t.database, t.table, key)) {
            Fail(row, "Someone else has modified this record.", qvdbSomeoneElseUpdatedRecord);
            return false;
          }
          if (ExpertMode()) {
            s.AddRecordError(row, "This record has already been deleted.");
            s.SetRecordFlag(7, row, false);
            s.save_.last_error_code = qvdbRecordDeleted;
          }
          return true;
        default:
          Fail(row, "Could not delete this record [" + std::to_string(n) + " rows affected].", qvdbDeleteProblem);
          return false;
      }
    } catch (...) {
      Fail(row, "There was an unknown problem during deletion of record.", qvdbDeleteProblem);
      return false;
    }
  }

  // Whether a key column of `alias` is empty in the row: the program does not know its key.
  bool KeyMissing(int row, const std::string& alias, const TUpdateColumns& columns) {
    for (const TUpdateColumn& c : columns) {
      if (!c.PrimaryKey || !SameText(c.SourceTableName, alias)) continue;
      const int column = s.ColumnIndex(c.SourceColumnName);
      // A key column that the server's list does not contain is passed over here; FindPrimaryKeys
      // reports it when it builds the condition.
      if (column >= 0 && s.GetIsNull(column, row)) return true;
    }
    return false;
  }

  // Without a session or its options component the mode counts as off.
  bool ExpertMode() {
    IConnectionOptions* options = s.session_ ? s.session_->Connection().SystemComponent() : nullptr;
    return options && options->ExpertMode();
  }

  // --- Walking the tables.

  enum class TKind { Insert, Update, Delete };

  // Takes the databases in the name order set by BeginCommit and, within each, the tables in the
  // order the kind of statement needs. The first failure ends the walk; statements already run for
  // earlier tables stay in the open transaction until it is committed or rolled back. If
  // BeginCommit has not filled the list of databases, nothing is written and the result is true.
  bool Walk(int row, TKind kind, const TUpdateOrder& order, TColumnCache& cache, TUpdateColumns& columns) {
    for (const auto& [database, connection] : s.save_.update_databases) {
      std::vector<const TUpdateOrderEntry*> entries;
      for (const TUpdateOrderEntry& entry : order)
        if (LowerCase(entry.Database) == database) entries.push_back(&entry);
      // With Customers before Orders in the update order, an insert writes Customers first, while
      // updates and deletes start with Orders. A parent deleted first could break the foreign keys
      // of its children.
      if (kind != TKind::Insert) std::reverse(entries.begin(), entries.end());
      for (const TUpdateOrderEntry* entry : entries) {
        const TTable t{entry->Database, LowerCase(entry->SourceTableName), s.TableName(entry->TargetTableName)};
        bool ok = false;
        switch (kind) {
          case TKind::Insert: ok = Insert(row, t, cache, columns); break;
          case TKind::Update: ok = Update(row, t, cache, columns); break;
          case TKind::Delete: ok = Delete(row, t, columns); break;
        }
        if (!ok) return false;
      }
    }
    return true;
  }

  // The key columns (list form) or the key condition of a row (condition form) for an alias.
  std::string FindPrimaryKeys(int row, const std::string& alias, bool list_form, const TUpdateColumns& columns) {
    std::string text;
    for (const TUpdateColumn& c : columns) {
      if (!c.PrimaryKey || !SameText(c.SourceTableName, alias)) continue;
      std::string part;
      if (list_form) {
        part = s.TableName(c.TargetColumnName);
      } else {
        const int column = s.ColumnIndex(c.SourceColumnName);
        if (column < 0 || row < 0) {
          s.Report("TDBServer.FindPrimaryKeys: Could not find column " + c.SourceColumnName + " in DBServer list!");
          continue;
        }
        part = s.TableName(c.TargetColumnName) + " " + s.KeyValueCondition(column, row);
      }
      if (!text.empty()) text += list_form ? ", " : " and ";
      text += part;
    }
    // An empty result is reported but still returned. In Update and Delete it ends up as empty
    // parentheses after WHERE, which SQL rejects, so the statement does not run over the whole
    // table.
    if (text.empty())
      s.Report(
          "TDBServer.FindPrimaryKeys: Either there is no column marked as PrimaryKey=Y in the grid or the primary "
          "key column(s) don't have a SourceTableName.");
    return text;
  }
};

// --- The operations.

bool TDBServer::BeginCommit(const TUpdateOrder& update_order, TUpdateColumns& update_columns) {
  if (InQueryMode()) {
    Report("TDBServer.BuildUpdateDatabases: You cannot build update databases in Query mode.");
    return false;
  }
  // A second start would mix its databases and transactions with those of the save in progress;
  // FinishCommit or RollbackCommit has to end that one first.
  if (save_.databases_built) {
    Report("TDBServer.BuildUpdateDatabases: You cannot build update databases now because they are already built.");
    return false;
  }
  // Only the addresses are kept, so the caller's order and columns must live until the save has
  // ended. ReadBackTimestamps and SaveBlobs read them from here.
  save_.update_order = &update_order;
  save_.update_columns = &update_columns;
  try {
    for (const TUpdateOrderEntry& entry : update_order) {
      // Collects each database once, in lower case and sorted: entries for Main, main and Archive
      // give archive and main. The null connection means that no transaction has been begun there
      // yet.
      const std::string name = LowerCase(entry.Database);
      auto at = std::lower_bound(save_.update_databases.begin(), save_.update_databases.end(), name,
                                 [](const auto& e, const std::string& n) { return e.first < n; });
      if (at != save_.update_databases.end() && at->first == name) continue;
      save_.update_databases.insert(at, {name, nullptr});
    }
    // Set before the transactions begin, so after a false result from the loop below the state
    // still counts as built. RollbackCommit then undoes the transactions already begun and clears
    // it.
    save_.databases_built = true;
    for (auto& [name, connection] : save_.update_databases) {
      if (!session_) return false;
      // Only a transaction the save began is the save's to commit or roll back: a database
      // already in a transaction of its caller keeps it.
      auto* opened = OpenDatabase(session_->Connection(), name);
      if (!opened || !opened->BeginTransaction(Variant(false))) return false;
      // Stored only after the transaction has begun: FinishCommit and RollbackCommit skip a null
      // connection and so leave that database alone.
      connection = opened;
    }
  } catch (...) {
    save_.statement_queries.clear();
    save_.update_databases.clear();
    save_.databases_built = false;
    throw;
  }
  return true;
}

// Writes one row within the transactions of BeginCommit, choosing the statement by the row's
// status. The caller passes the same `first` and cache for all rows of a save; `first` turns false
// after the first insert or update that succeeds.
bool TDBServer::MakeChange(int row, const TUpdateOrder& update_order, bool& first, TColumnCache& column_cache,
                           TUpdateColumns& update_columns) {
  if (save_.on_save_progress) save_.on_save_progress(1, row);
  const int status = GetRecordStatus(row);
  // Every save judges the row afresh. A deleted row that was never stored writes nothing; the
  // error an earlier save left on it (the row deleted elsewhere) goes too, so that the save
  // ends with it as with any deleted new row instead of keeping it, silently, as unsaved.
  ClearRecordError(row);
  if ((status & 5) == 4) return true;
  // Removes the marks of an earlier save. As long as no row has been written, each further row
  // starts with cleared marks again.
  if (first)
    for (TUpdateColumn& column : update_columns) column.Written = false;
  TSaveWriter writer{*this};
  bool ok = true;
  // A delete leaves this false. It does not call Match, so a check after it would find columns
  // unmarked and report them as missing.
  bool wrote = false;
  // As the tests show, 1 stands for a stored row, 2 for a changed one and 4 for a deleted one. So
  // 5 and 7 delete, 3 updates and 2 inserts, while 0 and 1 write nothing and return true.
  if ((status & 5) == 5) {
    ok = writer.Walk(row, TSaveWriter::TKind::Delete, update_order, column_cache, update_columns);
  } else if ((status & 7) == 3) {
    ok = writer.Walk(row, TSaveWriter::TKind::Update, update_order, column_cache, update_columns);
    wrote = true;
  } else if ((status & 7) == 2) {
    ok = writer.Walk(row, TSaveWriter::TKind::Insert, update_order, column_cache, update_columns);
    wrote = true;
  }
  // The check of the columns runs on the first row written; a failed row wrote nothing.
  if (ok && wrote && first) {
    first = false;
    for (const TUpdateColumn& column : update_columns)
      if (!column.TargetColumnName.empty() && !column.Written)
        Report(kNotFoundPrefix + column.SourceTableName + "." + column.TargetColumnName);
  }
  return ok;
}

// Lets the grid act inside the transaction, commits, and only then refreshes the rows. On false
// the state of the save is still in place, so RollbackCommit can follow.
bool TDBServer::FinishCommit(bool refetch) {
  if (!save_.grid) return false;
  try {
    const Variant cancel = save_.grid->DuringTransaction();
    // An empty or null answer lets the commit go on; only a value that converts to true cancels
    // it. An exception from the grid counts as a cancel as well.
    if (!cancel.IsEmpty() && !cancel.IsNull() && cancel.ToBool()) return false;
  } catch (...) {
    return false;
  }
  bool ok = true;
  for (auto& [name, connection] : save_.update_databases) {
    if (!connection) continue;
    if (!connection->CommitTransaction(Variant(false))) {
      ok = false;
      break;
    }
  }
  if (!ok) return false;
  // The inputs of the save go when it ends, also on an exception; the refresh still reads the
  // row versions back through them.
  struct TFree {
    TSaveState& state;
    ~TFree() {
      state.statement_queries.clear();
      state.update_databases.clear();
      state.databases_built = false;
      state.update_order = nullptr;
      state.update_columns = nullptr;
    }
  } free{save_};
  save_.grid->AfterCommit();
  if (!save_.grid->IsHeaderGrid()) save_.grid->BeforeFind();
  AfterCommitRefresh(refetch);
  return true;
}

// Carries on after a failed rollback, so that the other databases are still rolled back. The state
// is cleared whatever the result, which lets BeginCommit start a new save.
bool TDBServer::RollbackCommit() {
  bool ok = true;
  for (auto& [name, connection] : save_.update_databases)
    if (connection && !connection->RollbackTransaction(Variant(false))) ok = false;
  save_.statement_queries.clear();
  save_.update_databases.clear();
  save_.databases_built = false;
  save_.update_order = nullptr;
  save_.update_columns = nullptr;
  return ok;
}

// Either reads all rows anew and is done, or goes through the rows kept and marks them as saved
// one by one. The second way is also the fallback when the new read fails.
void TDBServer::AfterCommitRefresh(bool refetch) {
  reread_rows_.clear();
  bool reread_failed = false;
  if (refetch) {
    retrieve_pending_ = true;
    // The save is committed whatever the new read meets: a failed read leaves the rows it kept
    // to be marked saved below, with a warning and a refresh asked for, so that saving again
    // does not repeat the inserts.
    try {
      GetData();
      return;
    } catch (const std::exception& error) {
      reread_failed = true;
      Report("TDBServer.AfterCommitRefresh: The records were saved but could not be read again (" +
             std::string(error.what()) + ")");
    }
  }
  for (int column = 0; column < DataColumnCount(); ++column) {
    if (!cell_values::IsBinaryBlob(field_defs_[column].DataType)) continue;
    for (int row = browse_.count - 1; row >= 0; --row)
      if (browse_.flags->GetModified(column + 1, row)) FreeCellValue(browse_, false, column, row);
  }
  bool versions_stale = false;
  // Runs from the last row to the first, because removing a row moves the ones after it; the rows
  // still to be visited keep their numbers.
  for (int row = browse_.count - 1; row >= 0; --row) {
    if (save_.on_save_progress) save_.on_save_progress(2, browse_.count - row - 1);
    const int status = GetRecordStatus(row);
    // A row with an error keeps its flags and values, so its changes are not taken for saved.
    if (status & rsError) continue;
    if ((status & rsPseudo) && !(status & rsModified)) continue;
    if (status & rsDeleted) {
      RemoveBrowseRow(row);
      // The rows listed so far lie after it and move up by one.
      for (int& listed : reread_rows_)
        if (listed > row) --listed;
      continue;
    }
    // The rows are in the database whatever the read-back meets: they are marked saved, and a
    // version that could not be read back asks for a new read before the next change.
    if (status & rsModified) {
      try {
        ReadBackTimestamps(row);
      } catch (const std::exception& error) {
        versions_stale = true;
        reread_rows_.push_back(row);
        Report("TDBServer.ReadBackTimestamps: The saved record's timestamps could not be read back (" +
               std::string(error.what()) + ")");
      } catch (...) {
        versions_stale = true;
        reread_rows_.push_back(row);
        Report("TDBServer.ReadBackTimestamps: The saved record's timestamps could not be read back");
      }
    }
    SetStatusFlag(browse_.status, row, true, 3);
    for (int column = 0; column < column_count_; ++column) {
      // Both flags must go, since Changed accepts either of them. A flag left behind would make
      // the next update write the cell again.
      browse_.flags->SetModified(column + 1, row, false);
      browse_.flags->SetPseudo(column + 1, row, false);
    }
    NotifyRecordChanged(row);
  }
  if (params_.Count() > 0) last_params_.Assign(params_);
  // Asks for a refresh if a version could not be read back or the new read failed. With an
  // outdated version, the next change to that row would look like a conflict with another user.
  refresh_pending_ = versions_stale || reread_failed;
  retrieve_pending_ = false;
}

// A save can give the row a new version in the database. Without reading it back, the next UPDATE
// would compare with the old one, meet no row and blame someone else for the user's own change.
// Errors pass to AfterCommitRefresh, which notes the row for a new read.
void TDBServer::ReadBackTimestamps(int row) {
  if (!save_.update_order || !save_.update_columns) return;
  for (const auto& [database, connection] : save_.update_databases) {
    for (const TUpdateOrderEntry& entry : *save_.update_order) {
      if (LowerCase(entry.Database) != database) continue;
      for (const TUpdateColumn& c : *save_.update_columns) {
        if (!c.Timestamp || !SameText(c.SourceTableName, entry.SourceTableName)) continue;
        const int column = ColumnIndex(c.SourceColumnName);
        if (column < 0) continue;
        TSaveWriter writer{*this};
        ComPtr<IQvQuery> query = writer.NewQueryOn(entry.Database, false);
        query->GetSQL().Add("select " + c.TargetColumnName);
        query->GetSQL().Add("from " + entry.TargetTableName);
        query->GetSQL().Add("where " +
                            PrimaryKeyCondition(row, LowerCase(entry.SourceTableName), *save_.update_columns));
        query->Open();
        // If the row is no longer found, the cell keeps the version it had.
        if (!query->GetEOF()) RetrieveColumnData(&query->GetField(0), column, true, row);
        query->Close();
      }
    }
  }
}

// Selects the large columns of one row through a live query, edits the fields and sends them back.
// The row must already exist in the database. The key comes from the update columns of the save
// or, if `key_names` is given, from the server columns of those names. A failure is recorded on
// the row, and the result is false.
bool TDBServer::SaveBlobs(int row, const std::vector<std::pair<int, const TUpdateColumn*>>& blob_columns,
                          const std::string& table, const std::string& alias, const std::string& database,
                          const std::vector<std::string>* key_names) {
  ComPtr<IQvQuery> query;
  try {
    TSaveWriter writer{*this};
    query = writer.NewQueryOn(database, false);
    // The edit is held in the query's cache until ApplyUpdates, and its own update finds the row
    // by key columns only. Comparing the other fields would mean comparing large values too.
    query->SetRequestLive(true);
    query->SetCachedUpdates(true);
    query->SetUpdateMode(upWhereKeyOnly);
    const bool with_columns = save_.update_columns != nullptr && key_names == nullptr;
    TStrings& sql = query->GetSQL();
    sql.Add("select ");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < blob_columns.size(); ++i) {
      const auto& [column, target] = blob_columns[i];
      // The same names serve the SELECT and the later FieldByName, so both must come from this
      // list. Without an update column the name of the server column is used.
      names.push_back(TableName(target ? target->TargetColumnName : field_defs_[column].Name));
      sql.Add("  " + names.back() + (i + 1 < blob_columns.size() ? "," : ""));
    }
    std::string keys, condition;
    if (with_columns) {
      keys = PrimaryKeyColumnList(alias, *save_.update_columns);
      condition = PrimaryKeyCondition(row, alias, *save_.update_columns);
    } else {
      for (const std::string& name : key_names ? *key_names : std::vector<std::string>()) {
        const int column = ColumnIndex(name);
        if (column < 0) continue;
        if (!keys.empty()) {
          keys += ", ";
          condition += " and ";
        }
        keys += TableName(name);
        condition += TableName(name) + " " + KeyValueCondition(column, row);
      }
      if (keys.empty()) throw ESQLException("Should have primary key columns");
    }
    // The key columns are selected as well because the live update needs them to find the row. The
    // comma leads here, since the last large column was written without one: "select PHOTO, ID
    // from ITEMS where ID = 5", apart from line breaks.
    sql.Add(", " + keys);
    sql.Add("from " + TableName(table));
    sql.Add("where " + condition);
    query->Open();
    // Without this test the edit would have no current row; the exception ends up as the blob
    // error of the row.
    if (query->GetEOF()) throw ESQLException("the record was not found");
    query->Edit();
    for (std::size_t i = 0; i < blob_columns.size(); ++i) {
      const int column = blob_columns[i].first;
      TField& field = query->FieldByName(names[i]);
      TMemoryStream* stream = GetIsNull(column, row) ? nullptr : GetAsStream(column, row);
      // A null cell and an empty stream are treated alike: the field becomes null in the database.
      if (!stream || stream->Size() == 0) {
        field.Clear();
        continue;
      }
      std::string bytes(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size()));
      if (IsTextBlobType(field_defs_[column].DataType)) {
        field.SetAsString(WithoutCarriageReturns(std::move(bytes)));
      } else {
        field.SetValue(BytesToVariant(bytes));
      }
    }
    // Post only puts the edit into the cache; the statement reaches the database with
    // ApplyUpdates.
    query->Post();
    query->ApplyUpdates();
    query->Close();
    return true;
  } catch (const std::exception& error) {
    // The query is null if making it failed, and then there is nothing to cancel. A failure of the
    // cancel itself must not replace the error being reported.
    if (query) IgnoreFailure("the blob's own failure is reported", [&] { query->Cancel(); });
    AddRecordError(row, "There was a problem saving the blob (" + std::string(error.what()) + ")");
  } catch (...) {
    if (query) IgnoreFailure("the blob's own failure is reported", [&] { query->Cancel(); });
    AddRecordError(row, "There was a problem saving the blob");
  }
  // Set here for both handlers, as Insert and Update return the result of this method directly,
  // without calling Fail.
  save_.last_error_code = qvdbBlobProblem;
  return false;
}

std::string TDBServer::PrimaryKeyCondition(int row, const std::string& alias, const TUpdateColumns& update_columns) {
  return TSaveWriter{*this}.FindPrimaryKeys(row, alias, false, update_columns);
}

// Row 0 is only a placeholder, because the list form reads no cell values.
std::string TDBServer::PrimaryKeyColumnList(const std::string& alias, const TUpdateColumns& update_columns) {
  return TSaveWriter{*this}.FindPrimaryKeys(0, alias, true, update_columns);
}

// Builds the comparison with the row versions last read, joined by "and" if the alias has several
// version columns. An empty result means there is nothing to compare, and Update and Delete then
// leave the clause out.
std::string TDBServer::CheckAnotherModified(int row, const std::string& alias, const TUpdateColumns& update_columns) {
  std::string text;
  if (row < 0) return text;
  for (const TUpdateColumn& c : update_columns) {
    if (!c.Timestamp || !SameText(c.SourceTableName, alias)) continue;
    const int column = ColumnIndex(c.SourceColumnName);
    if (column < 0) {
      Report("TDBServer.CheckAnotherModified: Could not find column " + c.SourceColumnName + " in DBServer list!");
      continue;
    }
    const std::string literal = BytesToSQL(column, row).substr(0, kVersionLiteralLimit);
    // An empty or zero literal means the row holds no version to compare with. Put into the
    // condition it would match no stored row and look like another user's change.
    if (literal.empty() || literal == "0") continue;
    if (!text.empty()) text += " and ";
    text += c.TargetColumnName + " = " + literal;
  }
  return text;
}

// In SQL a comparison "= null" does not match even a null column, so null needs its own form: a
// cell with 5 gives "= 5", an empty one "is null".
std::string TDBServer::KeyValueCondition(int column, int row) {
  const std::string literal = GetAsSQLString(column, row);
  return literal == "null" ? "is null" : "= " + literal;
}

std::string TDBServer::UnwritableValueText(int column) const {
  return "The value of column " + field_defs_[column].Name + " cannot be saved: its data type (" +
         std::string(FieldTypeName(field_defs_[column].DataType)) + ") has no SQL text.";
}

// The counter is not reset here, so names stay distinct within a statement and across rows: at 7
// it gives "blob7" and moves on to 8.
std::string TDBServer::NextBlobParamName() { return "blob" + std::to_string(save_.blob_counter++); }

std::string TDBServer::IdentityColumn(const std::string& table) {
  TQvDatabase& database = ServerDatabase(*this);
  TStringList& cache = database.IdentityCache();
  int index = -1;
  // A table without an identity column is cached too, with an empty name, so the database is asked
  // once per table in either case.
  if (cache.Find(table, index)) {
    const auto* name = dynamic_cast<const TStringObject*>(cache.Objects(index));
    return name ? name->Value : std::string();
  }
  std::string column = GetIdentityColumn(table);
  cache.AddObject(table, std::make_unique<TStringObject>(column));
  return column;
}

// Runs the configured statement for a step together with the matching call on the remote
// connection. The query flag is off meanwhile, and TRestore puts it back on return as well as on
// an exception.
void TDBServer::RunMiddleTierStep(TQvDatabase& connection, TMiddleTierStep step) {
  const std::string database = connection.DatabaseName();
  const bool saved = query_flag_;
  query_flag_ = false;
  struct TRestore {
    bool& flag;
    bool value;
    ~TRestore() { flag = value; }
  } restore{query_flag_, saved};
  switch (step) {
    case TMiddleTierStep::Begin:
      connection.BeginRemote();
      if (!begin_text_.empty() && ExecSQL(database, {begin_text_}) < 0) {
        // The message is copied first, because the rollback that follows could overwrite
        // last_error_.
        const std::string error = last_error_;
        IgnoreFailure("the statement's failure is the one to report", [&] { connection.RollbackRemote(); });
        throw EDatabaseError(error);
      }
      return;
    case TMiddleTierStep::Commit:
      // Nothing is reported as committed that the database refused to commit.
      if (!commit_text_.empty() && ExecSQL(database, {commit_text_}) < 0) {
        const std::string error = last_error_;
        IgnoreFailure("the statement's failure is the one to report", [&] { connection.RollbackRemote(); });
        throw EDatabaseError(error);
      }
      connection.CommitRemote();
      return;
    case TMiddleTierStep::Rollback:
      // The result of the statement is not looked at, so a negative code does not keep the remote
      // rollback from running.
      if (!rollback_text_.empty()) ExecSQL(database, {rollback_text_});
      connection.RollbackRemote();
      return;
  }
}

}  // namespace qv
