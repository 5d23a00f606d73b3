/*
 * Runs a dataset on a driver statement and turns its record changes into INSERT, UPDATE and DELETE
 * statements. AcquireDatabase takes a counted hold on a session's database; once a statement has
 * been set and executed, AttachCursor derives the fields from it and decides whether the result is
 * live. FetchRecord then reads rows by the types gathered there, and DoApplyUpdates writes changes
 * back while the live state lasts, which CloseCursor ends. The type, column and key lists run
 * parallel, indexed by result column. The statement has to go before the hold on its database is
 * given up.
 */
#include "platform/dbengine/db_dataset.h"

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Used when the caller already has a transaction open, so that a failed batch undoes only its own
// work and leaves the caller's earlier changes in place.
constexpr const char* kApplySavepoint = "qv_apply_updates";

}  // namespace

TDBDataSet::TDBDataSet(TComponent* owner) : TDataSet(owner) {}

// The statement goes first because it must not outlive the connection that made it, and giving up
// the database may close that connection.
TDBDataSet::~TDBDataSet() {
  statement_.reset();
  ReleaseDatabase();
}

void TDBDataSet::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  CheckInactive();
  // A prepared dataset can be inactive and still hold a statement or database found under the old
  // name, so being closed is not enough to allow the change.
  if (statement_ || database_) DatabaseError("Cannot change the database of a prepared dataset", Name());
  database_name_ = name;
}

void TDBDataSet::SetSessionName(const std::string& name) {
  if (name == session_name_) return;
  CheckInactive();
  if (statement_ || database_) DatabaseError("Cannot change the session of a prepared dataset", Name());
  session_name_ = name;
}

TSession& TDBDataSet::DBSession() const {
  if (session_name_.empty()) return Sessions().CurrentSession();
  TSession* session = Sessions().FindSession(session_name_);
  if (!session) DatabaseError("Session '" + session_name_ + "' not found", Name());
  return *session;
}

// A second call takes no further use: it only makes sure that the database already held is
// connected. When OpenDatabase raises, nothing has been stored or registered yet, so there is
// nothing to release.
TDatabase& TDBDataSet::AcquireDatabase() {
  if (database_) {
    database_->SetConnected(true);
    return *database_;
  }
  if (database_name_.empty()) DatabaseError("Database name missing", Name());
  TDatabase& database = DBSession().OpenDatabase(database_name_);
  database_ = &database;
  database.RegisterClient(this);
  return database;
}

void TDBDataSet::ReleaseDatabase() {
  if (!database_) return;
  TDatabase* database = database_;
  // Cleared before the calls below, so that a nested call to ReleaseDatabase returns at once and
  // the use is not given back twice.
  database_ = nullptr;
  database->UnRegisterClient(this);
  if (TSession* session = database->Session())
    session->CloseDatabase(*database);
  else if (database->uses_ > 0)
    --database->uses_;
}

// Close comes first because closing the cursor still resets the statement. The use count is then
// lowered directly instead of through the session's CloseDatabase, as the database is already on
// its way down.
void TDBDataSet::DatabaseClosing() {
  Close();
  statement_.reset();
  if (database_) {
    TDatabase* database = database_;
    database_ = nullptr;
    database->UnRegisterClient(this);
    if (database->uses_ > 0) --database->uses_;
  }
}

std::string TDBDataSet::StatementText() const { return statement_ ? statement_->SQL() : std::string(); }

// Runs after Execute, since columns can be described only then. Any early return below leaves the
// result readable but not live; the column lists may then be partly filled, which does no harm
// because updates are refused unless live_ is set.
void TDBDataSet::AttachCursor(bool want_live) {
  IDriverStatement& statement = *statement_;
  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  types_.clear();
  int columns = statement.ColumnCount();
  for (int i = 0; i < columns; ++i) {
    TFieldDef def;
    statement.DescribeColumn(i, def);
    if (def.Name.empty()) def.Name = "COLUMN" + std::to_string(i + 1);
    // Two columns of one name: the later ones get "_1", "_2", ... as the class library names them.
    std::string base = def.Name;
    // The suffix is always added to the base name: three columns named ID become ID, ID_1 and
    // ID_2, not ID_1_1.
    for (int n = 1; defs.IndexOf(def.Name) >= 0; ++n) def.Name = base + "_" + std::to_string(n);
    types_.push_back(def.DataType);
    defs.Add(std::move(def));
  }
  live_ = false;
  live_table_.clear();
  live_columns_.clear();
  key_columns_.clear();
  // The table count is needed besides the origin checks below: in a table joined to itself each
  // column names the same table, yet a row does not stand for one record.
  if (!want_live || columns == 0 || !database_ || !database_->DriverFacts() || statement.SourceTableCount() != 1)
    return;
  char quote = database_->DriverFacts()->identifier_quote;
  std::string database_part, table;
  for (int i = 0; i < columns; ++i) {
    TColumnOrigin origin = statement.ColumnOrigin(i);
    // One computed column is enough to make the whole result read-only.
    if (origin.table.empty() || origin.column.empty()) return;
    if (i == 0) {
      database_part = origin.database;
      table = origin.table;
    } else if (!SameText(origin.table, table) || !SameText(origin.database, database_part)) {
      return;
    }
    live_columns_.push_back(QuoteIdentifier(origin.column, quote));
    key_columns_.push_back(origin.primary_key);
  }
  live_table_ = database_part.empty() || SameText(database_part, "main")
                    ? QuoteIdentifier(table, quote)
                    : QuoteIdentifier(database_part, quote) + "." + QuoteIdentifier(table, quote);
  live_ = true;
}

void TDBDataSet::CloseCursor() {
  if (statement_) {
    // The statement is only reset, not released, so a prepared dataset can execute it again.
    IgnoreFailure("resetting repeats the failure of the last step, which was reported already",
                  [&] { statement_->Reset(); });
  }
  live_ = false;
  types_.clear();
}

bool TDBDataSet::FetchRecord(Variant* values) {
  try {
    return statement_->Fetch(values, types_.data());
  } catch (EDBEngineError& e) {
    // Puts the caller's SQL in place of the driver's text; the exception is caught by reference,
    // so the rethrow carries the change.
    e.SetSQL(StatementText());
    throw;
  }
}

// Executes the same statement again with its bindings and keeps types_, so the fields need no new
// description. False means that the rows cannot be read again this way.
bool TDBDataSet::RewindCursor() {
  if (!statement_ || !statement_->CanRewind()) return false;
  try {
    statement_->Execute();
  } catch (EDBEngineError& e) {
    e.SetSQL(StatementText());
    throw;
  }
  return true;
}

// Key columns are used in every mode. With upWhereChanged a deletion passes no new values, so it
// is left with the key columns alone. Parameters are appended to the caller's list, so numbering
// continues: after two SET values the first numbered marker here is ?3.
std::string TDBDataSet::WhereClause(const std::vector<Variant>& old_values, const std::vector<Variant>* new_values,
                                    TParams& params) const {
  std::string where;
  bool has_key = false;
  TMarkerStyle style = database_->DriverFacts()->markers;
  for (std::size_t i = 0; i < live_columns_.size(); ++i) {
    TFieldType type = types_[i];
    bool use = false;
    if (key_columns_[i]) {
      use = true;
      has_key = true;
    } else if (UpdateMode() == upWhereAll) {
      use = !IsBlobType(type);
    } else if (UpdateMode() == upWhereChanged) {
      use = !IsBlobType(type) && new_values && !SameFieldValue((*new_values)[i], old_values[i]);
    }
    if (!use) continue;
    if (!where.empty()) where += " AND ";
    const Variant& old = old_values[i];
    // In SQL a comparison with NULL is never true, so a null old value is tested with IS NULL and
    // takes no parameter.
    if (old.IsNull() || old.IsEmpty()) {
      where += live_columns_[i] + " IS NULL";
    } else {
      TParam& param = params.CreateParam(type, "", ptInput);
      param.SetValue(old);
      where += live_columns_[i] + " = ?" + (style == TMarkerStyle::Numbered ? std::to_string(params.Count()) : "");
    }
  }
  if ((UpdateMode() == upWhereKeyOnly && !has_key) || where.empty())
    RaiseEngineError(DBIERR_NOTSUPPORTED, "The records of " + live_table_ +
                                              " cannot be found again: the result holds no primary key column.");
  return where;
}

void TDBDataSet::ApplyUpdate(IDriverConnection& connection, const TRecordUpdate& update) {
  TParams params;
  TMarkerStyle style = database_->DriverFacts()->markers;
  // Call it only after CreateParam: the number is the count including the new parameter, so the
  // first one gives ?1. Positional drivers get a bare ?, which makes the order of creation the
  // order of the markers.
  auto marker = [&]() {
    return "?" + (style == TMarkerStyle::Numbered ? std::to_string(params.Count()) : std::string());
  };
  std::string sql;
  if (update.kind == usModified) {
    std::string set;
    for (std::size_t i = 0; i < live_columns_.size(); ++i) {
      if (SameFieldValue((*update.values)[i], (*update.old_values)[i])) continue;
      TParam& param = params.CreateParam(types_[i], "", ptInput);
      param.SetValue((*update.values)[i]);
      if (!set.empty()) set += ", ";
      set += live_columns_[i] + " = " + marker();
    }
    // A record whose values all equal the old ones needs no statement, and an empty SET list would
    // not be valid SQL.
    if (set.empty()) return;
    sql = "UPDATE " + live_table_ + " SET " + set + " WHERE " + WhereClause(*update.old_values, update.values, params);
  } else if (update.kind == usDeleted) {
    sql = "DELETE FROM " + live_table_ + " WHERE " + WhereClause(*update.old_values, nullptr, params);
  } else {
    std::string columns, values;
    for (std::size_t i = 0; i < live_columns_.size(); ++i) {
      const Variant& value = (*update.values)[i];
      // Null fields are left out of the column list, so the table's own defaults apply to them.
      if (value.IsNull() || value.IsEmpty()) continue;
      TParam& param = params.CreateParam(types_[i], "", ptInput);
      param.SetValue(value);
      if (!columns.empty()) {
        columns += ", ";
        values += ", ";
      }
      columns += live_columns_[i];
      values += marker();
    }
    sql = columns.empty() ? "INSERT INTO " + live_table_ + " DEFAULT VALUES"
                          : "INSERT INTO " + live_table_ + " (" + columns + ") VALUES (" + values + ")";
  }
  std::unique_ptr<IDriverStatement> statement = connection.Prepare(sql);
  for (int slot = 0; slot < statement->ParamCount() && slot < params.Count(); ++slot)
    statement->Bind(slot, params[slot]);
  statement->Execute();
  // Read before Reset, while the count still belongs to this run.
  std::int64_t rows = statement->RowsAffected();
  statement->Reset();
  // Exactly one record must be affected. With 0, someone else changed or deleted it; with 3, the
  // condition was not unique. Raising here makes RunAtomically undo those changes and the earlier
  // ones of the batch.
  if (rows != 1) {
    if (update.kind == usInserted) RaiseEngineError(DBIERR_UNKNOWNSQL, "The new record was not stored.", 0, sql);
    RaiseEngineError(DBIERR_OPTRECLOCKFAILED,
                     rows == 0 ? "The record is no longer there with the values it was read with."
                               : "The record's values match " + std::to_string(rows) + " records.",
                     0, sql);
  }
}

void TDBDataSet::DoApplyUpdates(const std::vector<TRecordUpdate>& updates) {
  if (!live_ || !database_) DatabaseError("Cannot modify a read-only dataset", Name());
  IDriverConnection& connection = database_->Connection();
  // The updates run in the order given, and one failure undoes them all.
  RunAtomically(connection, database_->TransIsolation(), kApplySavepoint, [&] {
    for (const TRecordUpdate& update : updates) ApplyUpdate(connection, update);
  });
}

}  // namespace qv
