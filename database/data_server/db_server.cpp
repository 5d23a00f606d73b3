/*
 * Keeps a statement's rows in two row sets, browse_ for result rows and query_ for search
 * criteria, and lets the mode decide which is current. Opening is counted: the first Open starts
 * the retrieval and the last Close empties both sets. Cell access by the current set passes
 * through Accessible to a value array and a flag array, where the flags of column c stand at c + 1
 * because flag column 0 belongs to the whole row. Changes end in MarkCellChanged or SetStatusFlag,
 * which raise change_count_ and call the listeners. The SQL-building methods give default forms
 * that a server of another dialect can replace.
 */
#include "database/data_server/db_server.h"

#include <algorithm>
#include <cstring>

#include "database/connection/configuration_session.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_stored_proc.h"
#include "database/data_server/cell_values.h"
#include "database/data_server/key_allocation.h"
#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"
#include "foundation/sql_text.h"
#include "foundation/standard_helpers.h"
#include "platform/com/safearray.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// EnsureRows adds rows in multiples of these steps, so result rows grow in larger blocks than
// criteria rows.
constexpr int kBrowseStep = 64;
constexpr int kQueryStep = 4;
constexpr int kResultRing = 5;

// Stored bits of the status word.
constexpr int kStoredBit = 3;
// Bits 0 to 2 of the same word hold the row's permission level, which is why the flags start at
// bit 3. Bits 8 and 9 carry rsMark3 and rsMark4.
constexpr int kDeletedBit = 4;
constexpr int kMark1Bit = 5;
constexpr int kMark2Bit = 6;
constexpr int kErrorBit = 7;

bool Bit(std::uint16_t word, int bit) { return (word >> bit) & 1u; }

}  // namespace

// Turns a nine-bit mask into a level of 1 (read), 2 (update) and 4 (delete), added together. The
// first class that fits decides alone: an owner is not given what only the group or world bits
// allow. With mask 416 (256 + 128 + 32) the owner gets 3, a member of the group 1 and others 0.
int PermissionLevel(const IDataServerSession* session, int mask, int owner_key, int group_key) {
  if (!session || !session->HasSystemComponent()) return 0;
  if (session->MemberOf(session->AdminGroupKey())) return 7;
  const auto level = [mask](int read, int update, int remove) {
    return ((mask & read) ? 1 : 0) | ((mask & update) ? 2 : 0) | ((mask & remove) ? 4 : 0);
  };
  // A key of 0 means no owner or no group, so a caller that passes zeros is judged by the world
  // bits. NewRecordLevel relies on this.
  if (owner_key > 0 && owner_key == session->UserKey()) return level(256, 128, 64);
  if (group_key > 0 && session->MemberOf(group_key)) return level(32, 16, 8);
  return level(4, 2, 1);
}

TDBServer::TDBServer(IDataServerSession* session) : session_(session), result_texts_(kResultRing) {
  browse_.step = kBrowseStep;
  query_.step = kQueryStep;
  // The select list and the prepared field definitions are derived from the statement text, so any
  // edit of it makes them stale.
  sql_.OnChange = [this](TObject*) {
    select_list_valid_ = false;
    select_list_.clear();
    field_defs_prepared_ = false;
  };
}

TDBServer::~TDBServer() {
  // Set before the Close calls below, so that the last of them does not choose and announce a
  // current set for an object that is going away.
  destroying_ = true;
  count_changed_vars_.clear();
  cell_listeners_.Clear();
  record_listeners_.Clear();
  refresh_listeners_.Clear();
  while (open_count_ > 0) Close();
  // Cells of a server that was never opened (or whose rows were set directly) are freed here.
  ClearRows(browse_, false);
  // The flag tells ClearRows that these cells hold query criteria and not column values, as in
  // Close and SetFieldDefs.
  ClearRows(query_, true);
}

void TDBServer::Report(const std::string& message) const {
  if (session_)
    session_->ReportConfigurationError(message);
  else
    ShowProgramError(message);
}

// --- Virtual operations.

// A row is visible when everybody may read it, when a group of the user may read it and the
// group condition holds, or when its owner may read it and the owner condition holds. An empty
// group or owner condition leaves out its alternative (the user has no group, the statement no
// owner column).
void TDBServer::AddPermissionCriteria(TStrings& sql, const std::string& permissions_column,
                                      const std::string& owner_condition, const std::string& group_condition) {
  // Without a permissions column there is nothing to test, and the statement stays as it is.
  if (permissions_column.empty()) return;
  const auto bit_set = [&](const char* bit) {
    return "(" + BitAndExpression(permissions_column, bit) + " = " + std::string(bit) + ")";
  };
  // For column p, group condition g and owner condition o the result is (p & 4 = 4) or ((p & 32 =
  // 32) and (g)) or ((p & 256 = 256) and (o)).
  std::string condition = bit_set("4");
  if (!group_condition.empty()) condition += " or (" + bit_set("32") + " and (" + group_condition + "))";
  if (!owner_condition.empty()) condition += " or (" + bit_set("256") + " and (" + owner_condition + "))";
  AddWhereCondition(sql, condition, true, false);
}

std::string TDBServer::BitAndExpression(const std::string& a, const std::string& b) { return a + " & " + b; }

// The new name is kept even when the database cannot be opened, and setting the same name again
// returns at once without another attempt. Without a session only the name is stored.
void TDBServer::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  database_name_ = name;
  if (!session_) return;
  if (!OpenDatabase(session_->Connection(), name)) Report("Cannot open database " + name + ".");
}

std::string TDBServer::FloatToSQL(double value) { return FloatToStrDot(value); }

// Dates and times are written in the ISO form the SQLite driver stores them in, so that they
// compare as text there and read the same on every workstation and in every century.
std::string TDBServer::DateToSQL(TDateTime value) {
  // The whole part of a TDateTime counts days and the fraction is the time of day. A value with no
  // day but a fraction is therefore a pure time: 0.5 is written as noon, while exactly 0 is still
  // written as a date.
  if (DateOf(value) == 0 && value != 0) return TimeToSQL(value);
  return "'" + DateTimeToIsoText(value, ftDate) + "'";
}

std::string TDBServer::TimeToSQL(TDateTime value) { return "'" + DateTimeToIsoText(value, ftTime) + "'"; }

std::string TDBServer::DateTimeToSQL(TDateTime value) {
  // The same rule as in DateToSQL, so a bare time does not get the zero day written in front of
  // it.
  if (DateOf(value) == 0 && value != 0) return TimeToSQL(value);
  return "'" + DateTimeToIsoText(value, ftDateTime) + "'";
}

std::string TDBServer::DatePartExpression(const std::string& column) { return column; }

std::string TDBServer::CaseInsensitiveExpression(const std::string& column) {
  // The system component is asked for first, because the option has no meaning in a session that
  // does not have one yet.
  if (session_ && session_->HasSystemComponent() && session_->CaseInsensitive()) return "Upper(" + column + ")";
  return column;
}

// The text is what a user typed: its quotes are doubled so that it stays inside the literal.
std::string TDBServer::ContainsExpression(const std::string& column, const std::string& text) {
  // With column name and text O'Neil this gives name like '%O''Neil%'.
  return column + " like '%" + EscapeQuotes(text) + "%'";
}

// The default leaves the statement without a limit; a dialect that can limit rows in the statement
// overrides this.
void TDBServer::ApplyRowLimit(TStrings& /*sql*/, int /*limit*/) {}

// The condition holds for no row, so the statement remains valid and still describes its columns
// but returns nothing.
void TDBServer::AddFalseClause(TStrings& sql) { AddWhereCondition(sql, "1 = 0", true, false); }

// Replaces last_error_. An engine error can carry several messages, which are joined one to a
// line; any other exception gives its single text.
void TDBServer::CollectEngineErrors(const std::exception& error) {
  if (const auto* engine = dynamic_cast<const EDBEngineError*>(&error)) {
    last_error_.clear();
    for (int i = 0; i < engine->ErrorCount(); ++i) {
      if (i > 0) last_error_ += "\r\n";
      last_error_ += engine->Errors(i).Message;
    }
    return;
  }
  last_error_ = error.what();
}

std::string TDBServer::ParameterName(const std::string& name) { return name; }
std::string TDBServer::ProcedureName(const std::string& name) { return name; }
std::string TDBServer::GetIdentityColumn(const std::string& /*table*/) { return {}; }
std::string TDBServer::GetIdentitySelect() { return {}; }
std::string TDBServer::GetInsertedKeyClause(const std::string& /*column*/) { return {}; }

int TDBServer::GetNextNNumbers(const std::string& field_name, int& reserved, int count) {
  return CallGetNextNNumbers(*this, field_name, reserved, count, ptInputOutput);
}

std::string TDBServer::TableName(const std::string& name) { return name; }
std::string TDBServer::ParamName(const std::string& name) { return name; }

ComPtr<IQvQuery> TDBServer::NewStoredProc(const std::string& name) {
  // Raises where most methods here report and go on, since without a session there is no
  // connection to run a procedure on.
  if (!Session()) throw ESQLException("TDBServer.NewStoredProc: the server has no session.");
  IConfigurationSession& connection = Session()->Connection();
  // The procedure object finds its database by name: an empty name is the main database's.
  std::string database = DatabaseName();
  if (database.empty() && connection.ActiveDatabase()) database = connection.ActiveDatabase()->DatabaseName();
  auto* procedure = new TqvStoredProc(nullptr, &connection);
  // Held from here on, so that the object is released if one of the following calls raises.
  ComPtr<IQvQuery> held(static_cast<IQvQuery*>(procedure));
  procedure->SetDatabaseName(database);
  procedure->SetStoredProcName(TableName(name));
  procedure->SetParamBindMode(pbByNumber);
  return held;
}

// A null argument asks about the server's own statement.
bool TDBServer::IsSelect(const TStrings* sql) { return IsSelectStatement(sql ? *sql : sql_); }

std::string TDBServer::BatchBegin() { return {}; }
std::string TDBServer::BatchEnd() { return {}; }
std::string TDBServer::StatementTerminator() { return {}; }

// Gives only the predicate; the caller writes the column in front of it. This default needs
// neither the column nor its type.
std::string TDBServer::NullTest(bool is_null, const std::string& /*column*/, TFieldType /*type*/) {
  return is_null ? "is null" : "is not null";
}

// --- Lifecycle.

namespace {

// Parameters are compared by position, as text; their names and types play no part. The null flag
// is compared as well, because a null and an empty string can read alike as text.
bool SameParams(const TParams& a, const TParams& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a[i].AsString() != b[i].AsString() || a[i].IsNull() != b[i].IsNull()) return false;
  return true;
}

}  // namespace

// Every call needs its own Close. A further Open only raises the count, unless the parameters have
// changed or a retrieval is still pending, in which case BeforeOpen runs again. The retrieval step
// itself belongs to the first Open.
void TDBServer::Open() {
  ++open_count_;
  if (open_count_ == 1 || !SameParams(params_, last_params_) || retrieve_pending_) {
    active_ = true;
    BeforeOpen();
    if (open_count_ == 1) {
      retrieve_pending_ = true;
      // A handler set for the current mode takes the place of the built-in retrieval: neither
      // GetData nor PrepareFieldDefs is called here when one is present.
      const auto& step = mode_ == smBrowse ? OnRetrieve : OnPrepareQuery;
      if (step) {
        step(*this);
      } else if (sql_.Count() == 0 && setup_.StoredProc.empty() && !setup_.ScriptRows) {
        // A server without a statement keeps the rows it is given.
        retrieve_pending_ = false;
        // Remembered so that a nested Open with the same parameters finds no difference.
        last_params_ = params_;
      } else if (mode_ == smBrowse) {
        GetData();
      } else {
        PrepareFieldDefs();
      }
    }
  }
}

// The cleanup runs while the count is still 1, and only then is it lowered. A Close without a
// matching Open does nothing, as the count never drops below zero here.
void TDBServer::Close() {
  if (open_count_ == 1) {
    count_changed_vars_.clear();
    cell_listeners_.Clear();
    record_listeners_.Clear();
    refresh_listeners_.Clear();
    ClearRows(browse_, false);
    ClearRows(query_, true);
    found_criteria_.reset();
    active_ = false;
    // Reset only after both sets are cleared, since freeing a cell needs the type of its column.
    column_count_ = 0;
    field_defs_.Clear();
    if (!destroying_) ChooseCurrentSet();
  }
  if (open_count_ > 0) --open_count_;
}

std::string TDBServer::GetDescription() const { return "'" + sql_.Text() + "'"; }

// --- Columns.

void TDBServer::SetFieldDefs(const TFieldDefs& defs) {
  // Cells are read and freed by their column's type: rows of other columns cannot stay.
  ClearRows(browse_, false);
  ClearRows(query_, true);
  field_defs_.Assign(defs);
  // Calculated columns go behind the data columns. IsCalculatedColumn tells them apart by position
  // alone, so this order must hold.
  for (const std::string& name : calculated_columns_) AddCalculatedDef(name);
  column_count_ = field_defs_.Count();
  ResizeArrays(browse_);
  ResizeArrays(query_);
  ChooseCurrentSet();
}

std::string TDBServer::StripColumnPrefix(const std::string& name) const {
  // The match is case-sensitive and only at the start: with the prefix h_ the name h_code becomes
  // code, and code stays as it is.
  if (!hidden_prefix_.empty() && name.compare(0, hidden_prefix_.size(), hidden_prefix_) == 0)
    return name.substr(hidden_prefix_.size());
  return name;
}

// The name is remembered so that SetFieldDefs can append the column again whenever the definitions
// are replaced. Before there are any definitions that is all that happens; afterwards the existing
// rows are widened at once.
void TDBServer::AddCalculatedColumn(const std::string& name) {
  calculated_columns_.push_back(name);
  if (field_defs_.Count() == 0) return;
  AddCalculatedDef(name);
  column_count_ = field_defs_.Count();
  ResizeArrays(browse_);
  ResizeArrays(query_);
}

// A calculated column's definition: the lower-cased name, no type, room for 1024 characters.
void TDBServer::AddCalculatedDef(const std::string& name) {
  TFieldDef def;
  def.Name = LowerCase(name);
  def.DataType = ftUnknown;
  def.Size = 1024;
  field_defs_.Add(def);
}

bool TDBServer::IsCalculatedColumn(int column) const {
  // With 6 columns and a CalculatedCount of 2, columns 4 and 5 are calculated and 0 to 3 hold
  // data.
  return column >= 0 && column < column_count_ && column >= column_count_ - CalculatedCount();
}

int TDBServer::ColumnIndex(const std::string& name) const {
  // Row -1 names no row, so this works for an empty row set too. An inactive server reports and
  // answers -1, the same as for an unknown name.
  if (!Accessible(0, -1)) return -1;
  return field_defs_.IndexOf(name);
}

TFieldType TDBServer::ColumnDataType(int column) const {
  // An unusable column answers ftInteger, a type that cell_values keeps inline, so a caller does
  // not take the cell for a pointer.
  if (!Accessible(column, -1) || column < 0 || column >= field_defs_.Count()) return ftInteger;
  return field_defs_[column].DataType;
}

int TDBServer::ColumnSize(int column) const {
  if (!Accessible(column, -1) || column < 0 || column >= field_defs_.Count()) return 0;
  return field_defs_[column].Size;
}

bool TDBServer::GetUnixMode(int column) const { return HasTrait(unix_mode_columns_, column); }
void TDBServer::SetUnixMode(int column, bool on) { SetTrait(unix_mode_columns_, column, on); }

bool TDBServer::HasTrait(const std::unique_ptr<TIntegerList>& list, int column) {
  int index = 0;
  return list && list->Find(column, index);
}

// The list exists only while some column has the trait: the first one creates it and removing the
// last one drops it. It is made sorted before anything is added, and the lookup before each Add
// keeps out duplicates.
void TDBServer::SetTrait(std::unique_ptr<TIntegerList>& list, int column, bool on) {
  int index = 0;
  if (on) {
    if (!list) {
      list = std::make_unique<TIntegerList>();
      list->SetSorted(true);
    }
    if (!list->Find(column, index)) list->Add(column);
    return;
  }
  if (!list || !list->Find(column, index)) return;
  list->Delete(index);
  if (list->GetCount() == 0) list.reset();
}

// Does not go through Accessible, so it can be asked of an inactive server without a report.
std::string TDBServer::ColumnDisplayName(int column) const {
  if (column >= 0 && column < field_defs_.Count()) return field_defs_[column].Name;
  return {};
}

// --- Row sets.

void TDBServer::ChooseCurrentSet() {
  // Browse rows can also be shown while the mode is another one; GetRecordCount makes the same
  // choice and must stay in step with this line.
  current_ = (mode_ == smBrowse || show_browse_rows_) ? &browse_ : &query_;
  // Each set remembers the count it last announced, so choosing the same set again with an
  // unchanged count raises no flags.
  if (current_->count != current_->last_announced) {
    SetCountChanged();
    ++change_count_;
    current_->last_announced = current_->count;
  }
}

void TDBServer::SetCountChanged() {
  for (bool* variable : count_changed_vars_) *variable = true;
}

int TDBServer::NewRecordLevel() const {
  if (!session_ || !session_->HasSystemComponent()) return 0;
  // Shifting by 6 moves the owner bits to the place of the world bits, which PermissionLevel reads
  // when both keys are 0. A mask of 384 (256 + 128) becomes 6 and gives level 3, read and update.
  // A member of the administrators' group gets 7 regardless.
  return PermissionLevel(session_, session_->PermissionsMask() >> 6, 0, 0);
}

// Covers rows from up to but not including to. The whole word is overwritten, so stored, deleted,
// error and mark bits are cleared along with the old level.
void TDBServer::InitNewRows(TRowSet& set, int from, int to) {
  const auto level = static_cast<std::uint16_t>(NewRecordLevel());
  for (int row = from; row < to; ++row) set.status[static_cast<std::size_t>(row)] = level;
}

void TDBServer::ResizeArrays(TRowSet& set) {
  // The first call builds the arrays with one status and one info entry. Later calls change only
  // the width and keep the rows.
  if (!set.values) {
    set.values =
        std::make_unique<TOpenArray>(static_cast<int>(sizeof(TCell)), std::initializer_list<int>{column_count_, 0});
    // One column more than the values: flag column 0 stands for the row as a whole, which callers
    // address as column -1.
    set.flags = std::make_unique<TCellInfoArray>(column_count_ + 1, 1);
    set.status.assign(1, static_cast<std::uint16_t>(NewRecordLevel()));
    set.info.resize(1);
    return;
  }
  set.values->SetColumnCount(column_count_);
  set.flags->SetColumnCount(column_count_ + 1);
  for (auto& row : set.info)
    if (row) row->resize(static_cast<std::size_t>(column_count_ + 1));
}

// Only grows. The values, flags, status words and info entries must gain the same number of rows,
// because one row index is used for all of them.
void TDBServer::EnsureRows(TRowSet& set, int needed) {
  if (!set.values) ResizeArrays(set);
  const int present = set.values->RowCount();
  if (needed <= present) return;
  // Rounds up to whole steps. With a step of 64, 1 row present and 100 needed, 99 / 64 + 1 gives 2
  // steps, so 128 rows are added. A shortfall of exactly one step adds two.
  const int add = set.step * ((needed - present) / set.step + 1);
  set.values->AddRows(add);
  set.flags->AddRows(add);
  const int before = static_cast<int>(set.status.size());
  set.status.resize(static_cast<std::size_t>(before + add));
  InitNewRows(set, before, before + add);
  set.info.resize(set.status.size());
}

int TDBServer::GetRecordCount() const {
  if (mode_ != smBrowse && !show_browse_rows_) return query_.count;
  return browse_.count;
}

// A negative count is taken as 0. Lowering the count keeps the allocated rows for later use and
// only empties them.
void TDBServer::SetRecordCount(int count) {
  if (count < 0) count = 0;
  const bool query_rows = mode_ != smBrowse;
  TRowSet& set = query_rows ? query_ : browse_;
  EnsureRows(set, count);
  if (count < set.count) {
    // Rows given up are emptied now, so that growing again shows no stale values.
    const bool suppressed = suppress_cell_events_;
    // Listeners should not hear of cells in rows that are being given up. The former setting is
    // restored afterwards, so an outer suppression stays in force.
    suppress_cell_events_ = true;
    for (int row = count; row < set.count; ++row) {
      for (int column = -1; column < column_count_; ++column) {
        if (column >= 0) FreeCellValue(set, query_rows, column, row);
        if (set.info[static_cast<std::size_t>(row)]) set.info[static_cast<std::size_t>(row)].reset();
      }
      // Cleared only after FreeCellValue has run for the row's cells: many cells hold the address
      // of their storage, and zeroing them first would lose it.
      if (unsigned char* block = set.values->RowBlock(row))
        std::memset(block, 0, static_cast<std::size_t>(set.values->RecordBytes()));
      if (unsigned char* block = set.flags->RowBlock(row))
        std::memset(block, 0, static_cast<std::size_t>(set.flags->RecordBytes()));
    }
    // Must come before set.count is changed, since the old count marks the end of the rows given
    // up.
    InitNewRows(set, count, set.count);
    suppress_cell_events_ = suppressed;
  }
  set.count = count;
  SetCountChanged();
  ChooseCurrentSet();
}

void TDBServer::AppendRecord() {
  SetRecordCount(GetRecordCount() + 1);
  // The appended row gets full rights in place of the level that InitNewRows gave it.
  if (mode_ == smBrowse) SetPermissions(GetRecordCount() - 1, 7);
}

// The one place that changes a single status bit: it raises the change count and notifies only
// when the word really changes. Row -1, which Accessible lets through, is refused here. Setting
// bit 4 on a word of 3 gives 19, and the permission level in the low bits stays 3.
void TDBServer::SetStatusFlag(std::vector<std::uint16_t>& status, int row, bool on, int bit) {
  if (bit < 0 || bit > 15 || row < 0 || row >= static_cast<int>(status.size())) return;
  std::uint16_t& word = status[static_cast<std::size_t>(row)];
  const std::uint16_t before = word;
  word = on ? static_cast<std::uint16_t>(word | (1u << bit)) : static_cast<std::uint16_t>(word & ~(1u << bit));
  if (word != before) {
    ++change_count_;
    NotifyRecordChanged(row);
  }
}

// The row is only marked and keeps its index and its values, which is what lets UndeleteRecord
// bring it back.
void TDBServer::DeleteRecord(int row) {
  if (!Accessible(-1, row)) return;
  SetStatusFlag(Current().status, row, true, kDeletedBit);
  SetCountChanged();
}

void TDBServer::UndeleteRecord(int row) {
  if (!Accessible(-1, row)) return;
  SetStatusFlag(Current().status, row, false, kDeletedBit);
  SetStatusFlag(Current().status, row, false, kErrorBit);
  SetCountChanged();
}

void TDBServer::SetRecordMark1(int row, bool on) {
  if (Accessible(-1, row)) SetStatusFlag(Current().status, row, on, kMark1Bit);
}

void TDBServer::SetRecordMark2(int row, bool on) {
  if (Accessible(-1, row)) SetStatusFlag(Current().status, row, on, kMark2Bit);
}

// The bit is a position in the status word, not one of the rs flags; bits 0 to 2 would alter the
// permission level.
void TDBServer::SetRecordFlag(int bit, int row, bool on) {
  if (Accessible(-1, row)) SetStatusFlag(Current().status, row, on, bit);
}

// Returns false only when the record was looked for and not found. Query mode, a row that is not
// stored and a record without a usable key all answer true with the row left alone.
bool TDBServer::RefreshRecord(int row) {
  if (InQueryMode()) {
    Report("TDBServer.RefreshRecord: Cannot refresh in Query mode.");
    return true;
  }
  if (!Accessible(-1, row) || !(GetRecordStatus(row) & rsStored)) return true;
  ComPtr<IQvQuery> query = GetRecordQuery(row);
  if (!query) return true;
  query->Open();
  bool found = !query->GetEOF();
  if (!found) {
    Report("TDBServer.RefreshRecord: That record is no longer there!");
  } else {
    for (int column = -1; column < column_count_; ++column) ReleaseCell(column, row, true, true, false);
    const bool suppressed = suppress_modified_;
    // Loading fresh values must not count as editing: MarkCellChanged does nothing while this is
    // set.
    suppress_modified_ = true;
    for (int column = 0; column < DataColumnCount(); ++column)
      RetrieveColumnData(query->FindField(field_defs_[column].Name), column, false, row);
    suppress_modified_ = suppressed;
  }
  query->Close();
  std::vector<std::uint16_t>& status = Current().status;
  SetStatusFlag(status, row, true, kStoredBit);
  SetStatusFlag(status, row, false, kDeletedBit);
  SetStatusFlag(status, row, false, kErrorBit);
  ClearRecordError(row);
  // Starts at -1 so that flag column 0, the one of the row itself, is cleared too.
  for (int column = -1; column < column_count_; ++column) {
    Current().flags->SetModified(column + 1, row, false);
    Current().flags->SetPseudo(column + 1, row, false);
  }
  return found;
}

// --- Cells.

bool TDBServer::Accessible(int column, int row) const {
  // Column -1 and row -1 pass, as they stand for no particular column or row. A caller that goes
  // on to index the arrays has to refuse negative values itself. Each index error is reported, so
  // this is not meant for silent probing.
  if (!active_) {
    Report("TDBServer.Accessible: The database server is inactive.");
    return false;
  }
  if (row < -1) {
    Report("TDBServer.Accessible: Record index is too small.");
    return false;
  }
  if (row >= GetRecordCount()) {
    Report("TDBServer.Accessible: Record index is too big.");
    return false;
  }
  if (column < -1) {
    Report("TDBServer.Accessible: Column index is too small.");
    return false;
  }
  if (column >= column_count_) {
    Report("TDBServer.Accessible: Column index is too big.");
    return false;
  }
  return Current().values != nullptr;
}

// Returns the raw cell, which by the column's type is either the value itself or the address of
// its storage. A 0 can be a real value as well as the answer for an unusable index.
TCell TDBServer::GetCell(int column, int row) const {
  if (!Accessible(column, row) || column < 0 || row < 0) return 0;
  return Current().values->GetData(column, row);
}

void TDBServer::SetCell(int column, int row, TCell value) {
  if (!Accessible(column, row) || column < 0 || row < 0) return;
  // An equal value ends the call with no mark, notification or change count. No storage is freed
  // in this method, so a caller that replaces an address must deal with the old one itself.
  if (Current().values->GetData(column, row) == value) return;
  Current().values->SetData(column, row, value);
  Current().flags->SetIsNull(column + 1, row, false);
  MarkCellChanged(column, row);
}

TCell TDBServer::GetBrowseCell(int column, int row) const {
  // The limit is the number of allocated rows and not the record count, so rows can be filled
  // before the count is raised. Nothing is reported, and an inactive server can be used.
  if (!browse_.values || column < 0 || column >= column_count_ || row < 0 || row >= browse_.values->RowCount())
    return 0;
  return browse_.values->GetData(column, row);
}

void TDBServer::SetBrowseCell(int column, int row, bool mark, TCell value) {
  if (!browse_.values || column < 0 || column >= column_count_ || row < 0 || row >= browse_.values->RowCount()) return;
  browse_.values->SetData(column, row, value);
  // Without mark the value goes in silently, and its null flag is left to the caller.
  if (!mark) return;
  browse_.flags->SetIsNull(column + 1, row, false);
  if (IsDataColumn(column)) browse_.flags->SetModified(column + 1, row, true);
  NotifyCellChanged(column, row);
  ++change_count_;
}

TCell TDBServer::GetQueryCell(int column, int row) const {
  if (!query_.values || column < 0 || column >= column_count_ || row < 0 || row >= query_.values->RowCount()) return 0;
  return query_.values->GetData(column, row);
}

void TDBServer::SetQueryCell(int column, int row, TCell value) {
  if (!query_.values || column < 0 || column >= column_count_ || row < 0 || row >= query_.values->RowCount()) return;
  query_.values->SetData(column, row, value);
  query_.flags->SetIsNull(column + 1, row, false);
  // Calculated columns are marked as well; GetRecordStatus likewise looks at every column in query
  // mode.
  query_.flags->SetModified(column + 1, row, true);
  NotifyCellChanged(column, row);
}

void TDBServer::MarkCellChanged(int column, int row) {
  if (suppress_modified_) return;
  // Outside query mode a calculated value is shown but is no edit of the record, so listeners hear
  // of it while the modified flag stays off.
  if (IsCalculatedColumn(column) && !InQueryMode()) {
    NotifyCellChanged(column, row);
    return;
  }
  // The record's status is computed (a scan of its cells) only when someone listens for it.
  const bool listened = record_listeners_.Count() > 0;
  const int before = listened ? GetRecordStatus(row) : 0;
  Current().flags->SetModified(column + 1, row, true);
  NotifyCellChanged(column, row);
  ++change_count_;
  // The status is a summary of the cells, so the first edited cell of a record usually changes it
  // and further ones do not.
  if (listened && GetRecordStatus(row) != before) NotifyRecordChanged(row);
}

// Writes the flag alone, with no checks, events or change count; the caller must pass a valid cell
// of a set that has its arrays.
void TDBServer::SetNullMark(int column, int row, bool is_null) { Current().flags->SetIsNull(column + 1, row, is_null); }

bool TDBServer::GetIsNull(int column, int row) const {
  // Indexes past the end count as null without a report, whereas a negative row answers false.
  if (row >= GetRecordCount() || column >= column_count_) return true;
  if (!Accessible(column, row) || row < 0) return false;
  // Outside query mode the null flag of a calculated column means that it still needs calculation,
  // so it must not be read as a null value. In query mode it has its ordinary meaning.
  if (IsCalculatedColumn(column)) return InQueryMode() ? Current().flags->GetIsNull(column + 1, row) : false;
  if (!Current().flags) return true;
  return Current().flags->GetIsNull(column + 1, row);
}

void TDBServer::SetIsNull(int column, int row, bool is_null) {
  if (!Accessible(column, row) || row < 0) return;
  if (Current().flags->GetIsNull(column + 1, row) == is_null) return;
  // The old value is released while the cell still counts as filled; the flag itself is written at
  // the end.
  if (is_null) ReleaseCell(column, row, false, true, true);
  if (IsDataColumn(column)) {
    MarkCellChanged(column, row);
    if (session_) session_->DispatchSessionMessage(16);
  }
  Current().flags->SetIsNull(column + 1, row, is_null);
}

bool TDBServer::GetNeedsCalculation(int column, int row) const {
  if (row < 0 || row >= GetRecordCount() || column < -1 || column >= column_count_) return false;
  if (column != -1 && !IsCalculatedColumn(column)) return false;
  if (!Accessible(column, row)) return false;
  // Reads the same flag that means null for data columns. Column -1 reaches flag column 0 and so
  // asks about the row as a whole.
  return Current().flags->GetIsNull(column + 1, row);
}

void TDBServer::SetNeedsCalculation(int column, int row, bool value) {
  if (row < 0 || row >= GetRecordCount() || column < -1 || column >= column_count_) return;
  if (column != -1 && !IsCalculatedColumn(column)) return;
  if (!Accessible(column, row)) return;
  Current().flags->SetIsNull(column + 1, row, value);
}

bool TDBServer::GetPseudo(int column, int row) const {
  if (!Accessible(column, row) || row < 0) return false;
  return Current().flags->GetPseudo(column + 1, row);
}

void TDBServer::SetPseudo(int column, int row, bool value) {
  if (!Accessible(column, row) || row < 0) return;
  if (Current().flags->GetPseudo(column + 1, row) == value) return;
  Current().flags->SetPseudo(column + 1, row, value);
  ++change_count_;
}

bool TDBServer::GetCellModified(int column, int row) const {
  if (!Accessible(column, row) || row < 0) return false;
  return Current().flags->GetModified(column + 1, row);
}

void TDBServer::SetCellModified(int column, int row, bool value) {
  if (!Accessible(column, row) || row < 0) return;
  Current().flags->SetModified(column + 1, row, value);
  ++change_count_;
}

ComPtr<IQvQuery> TDBServer::GetRecordQuery(int row) {
  if (!session_) return nullptr;
  // Without its whole key the statement could find another record, or all of them: no query
  // is better than one that hands this row another record's values.
  if (!primary_keys_ || primary_keys_->empty()) {
    Report("TDBServer.GetRecordQuery: The record cannot be identified: the data set has no primary key columns.");
    return nullptr;
  }
  std::string conditions;
  bool whole_key = true;
  for (std::size_t i = 0; i < primary_keys_->size(); ++i) {
    const std::string& name = (*primary_keys_)[i];
    const int column = ColumnIndex(name);
    if (column < 0) {
      Report("TDBServer.GetRecordQuery: Could not find column " + name + " in primary key list!");
      // The loop goes on after a missing column so that each one is reported; the query is then
      // refused below.
      whole_key = false;
      continue;
    }
    const std::string literal = GetAsSQLString(column, row);
    // A null key needs its own test, since = null is never true in SQL. Keys id with 7 and code
    // with null give (id = 7) and (code is null).
    const std::string test = SameText(literal, "null") ? "is null" : "= " + literal;
    // The expressions run parallel to the key names and may be fewer; a key without one is tested
    // by its plain name.
    const std::string expression = i < primary_key_expressions_.size() ? primary_key_expressions_[i] : name;
    if (!conditions.empty()) conditions += " and";
    conditions += "      (" + expression + " " + test + ")";
  }
  if (!whole_key) return nullptr;
  ComPtr<IQvQuery> query = NewQuery(session_->Connection(), database_name_);
  query->SetHandleErrors(query_flag_);
  query->GetSQL().Assign(sql_);
  // Added to the query's copy of the text, so sql_ stays unchanged and its OnChange does not fire.
  AddWhereCondition(query->GetSQL(), conditions, true, false);
  ApplyQueryParameters(session_, *query, &params_);
  return query;
}

bool TDBServer::GetQueryCriteriaValid() {
  if (mode_ != smQuery) {
    Report("TDBServer.GetQueryCriteriaValid: Called when mode is not Query");
    return true;
  }
  for (int row = 0; row < query_.count; ++row)
    for (int column = 0; column < DataColumnCount(); ++column) {
      if (query_.flags->GetIsNull(column + 1, row)) continue;
      // In the query set a cell holds the address of a criterion whatever the type of its column.
      // An empty address counts as valid.
      const auto* criterion = reinterpret_cast<const IQueryCriterion*>(query_.values->GetData(column, row));
      if (criterion && !criterion->Valid()) return false;
    }
  return true;
}

// --- Status.

int TDBServer::GetRecordStatus(int row) const {
  const TRowSet& set = Current();
  // While rows are being fetched the answer is 0, as it is for a row without a status word.
  if (set.status.empty() || IsFetching() || row < 0 || row >= static_cast<int>(set.status.size())) return 0;
  const std::uint16_t word = set.status[static_cast<std::size_t>(row)];
  int flags = (Bit(word, kStoredBit) ? rsStored : 0) | (Bit(word, kDeletedBit) ? rsDeleted : 0) |
              (Bit(word, kMark1Bit) ? rsMark1 : 0) | (Bit(word, kMark2Bit) ? rsMark2 : 0) |
              (Bit(word, kErrorBit) ? rsError : 0) | (Bit(word, 8) ? rsMark3 : 0) | (Bit(word, 9) ? rsMark4 : 0);
  // A deleted record reports no modified or pseudo cells, which also saves the scan.
  if (flags & rsDeleted) return flags;
  if (!set.flags || row >= set.values->RowCount()) return flags;
  const int columns = InQueryMode() ? column_count_ : DataColumnCount();
  // Stops as soon as both flags are found, since further cells could add nothing.
  for (int column = 0; column < columns && (flags & (rsModified | rsPseudo)) != (rsModified | rsPseudo); ++column) {
    if (set.flags->GetModified(column + 1, row)) flags |= rsModified;
    if (set.flags->GetPseudo(column + 1, row)) flags |= rsPseudo;
  }
  return flags;
}

// Modified and pseudo flags passed in are ignored, because GetRecordStatus derives them from the
// cells. The permission level in bits 0 to 2 is kept, and record listeners are not called.
void TDBServer::SetRecordStatus(int row, int flags) {
  TRowSet& set = Current();
  if (set.status.empty() || IsFetching() || row < 0 || row >= static_cast<int>(set.status.size())) return;
  std::uint16_t& word = set.status[static_cast<std::size_t>(row)];
  const std::pair<int, int> map[] = {{rsStored, 3}, {rsDeleted, 4}, {rsMark1, 5}, {rsMark2, 6},
                                     {rsError, 7},  {rsMark3, 8},   {rsMark4, 9}};
  for (const auto& [flag, bit] : map)
    word = (flags & flag) ? static_cast<std::uint16_t>(word | (1u << bit))
                          : static_cast<std::uint16_t>(word & ~(1u << bit));
  ++change_count_;
}

void TDBServer::ClearRecordStatus(int row) {
  TRowSet& set = Current();
  if (set.status.empty() || row < 0 || row >= static_cast<int>(set.status.size())) return;
  std::uint16_t& word = set.status[static_cast<std::size_t>(row)];
  const std::uint16_t before = word;
  // The mask covers bits 3 to 7: stored, deleted, marks 1 and 2, and error. The permission level
  // and bits 8 and 9 survive, so 0x01FB becomes 0x0103.
  word = static_cast<std::uint16_t>(word & ~0x00F8u);
  if (row < set.values->RowCount())
    for (int column = -1; column < column_count_; ++column) {
      set.flags->SetModified(column + 1, row, false);
      set.flags->SetExtraMark(column + 1, row, false);
    }
  if (word != before) NotifyRecordChanged(row);
}

int TDBServer::GetCellStatus(int column, int row) const {
  if (!Accessible(column, row) || row < 0) return 0;
  const int record = GetRecordStatus(row);
  // All cells of a deleted record give the same answer, whatever marks they carry themselves.
  if (record & rsDeleted) return (record & rsStored) ? 5 : 4;
  const TCellInfoArray& flags = *Current().flags;
  return ((record & rsStored) ? csStored : 0) | (flags.GetModified(column + 1, row) ? csModified : 0) |
         (flags.GetPseudo(column + 1, row) ? csPseudo : 0) | (flags.GetExtraMark(column + 1, row) ? csExtraMark : 0);
}

// The stored flag is ignored, as it belongs to the record. Record listeners are called only when
// the change of this cell alters the status of the whole record.
void TDBServer::SetCellStatus(int column, int row, int flags) {
  if (!Accessible(column, row) || row < 0) return;
  const int before = GetRecordStatus(row);
  TCellInfoArray& cell_flags = *Current().flags;
  cell_flags.SetModified(column + 1, row, (flags & csModified) != 0);
  cell_flags.SetPseudo(column + 1, row, (flags & csPseudo) != 0);
  cell_flags.SetExtraMark(column + 1, row, (flags & csExtraMark) != 0);
  ++change_count_;
  if (GetRecordStatus(row) != before) NotifyRecordChanged(row);
}

int TDBServer::GetPermissions(int row) const {
  const TRowSet& set = Current();
  // Levels apply to browse rows only; in any other mode each row answers 7.
  if (mode_ != smBrowse || set.status.empty() || row < 0 || row >= static_cast<int>(set.status.size())) return 7;
  return set.status[static_cast<std::size_t>(row)] & 7;
}

void TDBServer::SetPermissions(int row, int level) {
  if (mode_ != smBrowse) return;
  TRowSet& set = Current();
  if (row < 0 || row >= static_cast<int>(set.status.size())) return;
  std::uint16_t& word = set.status[static_cast<std::size_t>(row)];
  // Only the low three bits of the level are taken and the flags above them are kept: level 1
  // turns a word of 0x0B into 0x09.
  word = static_cast<std::uint16_t>((word & ~7u) | (static_cast<unsigned>(level) & 7u));
  ++change_count_;
}

// Ends at the first row that has something to save or an error. On a clean set it looks at the
// cells of every row, so its cost grows with rows times columns.
bool TDBServer::IsDirty() const {
  const int count = GetRecordCount();
  for (int row = 0; row < count; ++row) {
    const int status = GetRecordStatus(row);
    if ((status & (rsModified | rsError)) || (status & 5) == 5) return true;
  }
  return false;
}

// Gives -1 for null and for an empty string, the length in characters for other strings and a flat
// 16 for other single values. An array gives its upper bound plus one, so a zero-based array with
// upper bound 9 gives 10.
int TDBServer::VariantDataSize(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsNull()) return -1;
  if (v.IsArray()) {
    const SafeArray* array = v.parray();
    return array ? static_cast<int>(array->UBound(1)) + 1 : 0;
  }
  if (v.vt() != VT_BSTR) return 16;
  const int length = static_cast<int>(v.StrView().size());
  return length == 0 ? -1 : length;
}

// --- Listeners.

void TDBServer::AddCountChangedVar(bool* variable) {
  // Only the address is kept, and a second registration of the same variable is ignored. The
  // variable must stay alive until it is removed or the last Close drops the list.
  if (std::find(count_changed_vars_.begin(), count_changed_vars_.end(), variable) == count_changed_vars_.end())
    count_changed_vars_.push_back(variable);
}

void TDBServer::RemoveCountChangedVar(bool* variable) {
  count_changed_vars_.erase(std::remove(count_changed_vars_.begin(), count_changed_vars_.end(), variable),
                            count_changed_vars_.end());
}

// Each listener is called through a copy, so that one may remove itself (or others) while it runs.
void TDBServer::NotifyCellChanged(int column, int row) {
  if (suppress_cell_events_) return;
  // The count is read anew on each pass, because a listener may shorten the list while it runs.
  for (int i = 0; i < cell_listeners_.Count(); ++i) {
    const TCellListener listener = cell_listeners_.GetItem(i);
    listener(column, row);
  }
}

void TDBServer::NotifyRecordChanged(int row) {
  // Record listeners are called even while suppress_cell_events_ is set; that switch holds back
  // cell events only.
  for (int i = 0; i < record_listeners_.Count(); ++i) {
    const TRecordListener listener = record_listeners_.GetItem(i);
    listener(row);
  }
}

void TDBServer::NotifyRefresh() {
  for (int i = 0; i < refresh_listeners_.Count(); ++i) {
    const TRefreshListener listener = refresh_listeners_.GetItem(i);
    listener();
  }
}

}  // namespace qv
