#pragma once
// TDBServer: the in-memory record store behind every data set. It holds the rows of one
// statement as cells in two row sets (the browse rows that were retrieved or added, and the
// query rows a user types criteria into), four flags per cell, a 16-bit status word per record
// and the permission level of each record; it converts cells between texts, Variants, streams,
// argument records and SQL literals, and fills the special parameters of every query.
//
// Cells are one machine word each (TCell): small integers and Booleans inline, everything else
// behind one pointer that the server owns (texts, 8-byte numbers and date-times, streams, the
// Variants of calculated columns, the criteria of query cells).
//
// Misuse (bad indexes, an inactive server, unsupported byte sizes) is reported through the
// session's configuration error report with a text that begins "TDBServer." and the operation's
// name, and the operation goes on with a neutral result.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/data_server/cell_values.h"
#include "database/data_server/data_server_session.h"
#include "database/data_server/draw_cell_info.h"
#include "database/data_server/open_array.h"
#include "database/data_server/retrieval_services.h"
#include "database/data_server/save_types.h"
#include "foundation/integer_list.h"
#include "foundation/method_list.h"
#include "foundation/var_rec.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/dbengine/fields.h"
#include "platform/dbengine/params.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace qv {

// The exception class of the data server unit.
class ESQLException : public Exception {
public:
  using Exception::Exception;
};

// Record status flags as GetRecordStatus gives them and SetRecordStatus takes them.
enum : int {
  rsStored = 1,
  rsModified = 2,
  rsDeleted = 4,
  rsPseudo = 8,
  rsMark1 = 16,
  rsMark2 = 32,
  rsError = 64,
  rsMark3 = 128,
  rsMark4 = 256,
};

// Cell status flags (GetCellStatus).
enum : int { csStored = 1, csModified = 2, csPseudo = 8, csExtraMark = 64 };

// The permission level (1 read, 2 update, 4 delete) of a record with `owner_key` and `group_key`
// under the nine-bit `mask`, for the user of `session` (null: level 0).
int PermissionLevel(const IDataServerSession* session, int mask, int owner_key, int group_key);

// Fills every parameter of `query` (the special names from the session's identity, the others
// from `params` by name, Null when missing) and prepares it. Raises what preparing raises.
void ApplyQueryParameters(IDataServerSession* session, IQvQuery& query, const TParams* params);

// Fills `params` with the parameters of the stored procedure the call text names (options: 1
// takes the names from the call's ":name" markers, 2 drops the result and 4 the output
// parameters, 8 clears the unknown-direction ones, which always become inputs) or, without a
// call text, with those of the SQL text.
void PrepareArgList(IDataServerSession* session, TParams& params, const std::string& call_text, unsigned options,
                    const std::string& database_name, const std::string& sql_text);

// What a column component tells the server about a column (its search expression).
class IColumnSearchName {
public:
  virtual ~IColumnSearchName() = default;
  // The column's data column name and its FindColumnName (empty when none).
  virtual std::string ColumnName() const = 0;
  virtual std::string FindColumnName() const = 0;
  // How the column is searched: at all, by exact value, by the full-text function.
  virtual bool UseInSearch() const = 0;
  virtual bool ExactMatching() const = 0;
  virtual bool FullTextSearch() const = 0;
};

// What the state dump needs of the data set component it writes for.
class IDumpComponent {
public:
  virtual ~IDumpComponent() = default;
  // The name of the column in the component's column definitions.
  virtual std::string ColumnDefinitionName(int column) const = 0;
};

class TQvDatabase;
class TSaveObject;
class TDBServer;

// The query of a data set whose rows come from its select script, made for `server` (the
// script host installs the maker; `info_only`: the server only wants its columns). Null when
// the server's data set has no select script.
using TScriptQueryMaker = ComPtr<IQvQuery> (*)(TDBServer& server, bool info_only);
TScriptQueryMaker SetScriptQueryMaker(TScriptQueryMaker maker);
TScriptQueryMaker ScriptQueryMaker();

// What the data set component sets up for the retrievals of its server.
struct TRetrievalSetup {
  std::string StoredProc;                   // a stored-procedure call; the rows come from it when set
  std::string OwnersSql, GroupsSql;         // queries granting extra owner and group rights per row
  int MaxRecords = 0, MaxRecordsLimit = 0;  // the data set's soft and hard limits (0: the system's)
  bool RetrieveAllData = false;             // every row, without the soft limit
  bool ApplyCriteria = true;                // whether Find builds criteria from the query rows
  IServerDataSet* DataSet = nullptr;        // the owning component (may be null)
  IServerGrid* Grid = nullptr;              // the grid that shows the rows (may be null)
  IFindScript* FindScript = nullptr;        // the data set's find script (may be null)
  bool ScriptRows = false;                  // the rows come from the data set's select script
};

class TDBServer : public TObject {
public:
  using TCellListener = std::function<void(int column, int row)>;
  using TRecordListener = std::function<void(int row)>;
  using TRefreshListener = std::function<void()>;
  using THandle = TMethodList<TCellListener>::THandle;

  // Slot 30, the constructor: a server of `session` (which may be null for ad-hoc servers).
  explicit TDBServer(IDataServerSession* session);
  ~TDBServer() override;
  TDBServer(const TDBServer&) = delete;
  TDBServer& operator=(const TDBServer&) = delete;

  // --- Virtual operations in slot order (dialects override them).
  // 1: lets a row through by the world, group or owner read bits of its permissions column.
  virtual void AddPermissionCriteria(TStrings& sql, const std::string& permissions_column,
                                     const std::string& owner_condition, const std::string& group_condition);
  // 2: "a & b".
  virtual std::string BitAndExpression(const std::string& a, const std::string& b);
  // 3: stores the name and opens the database; reports one that cannot be opened.
  virtual void SetDatabaseName(const std::string& name);
  // 4-7: literals in fixed forms. A value without days but with a time is a time literal; the
  // value 0 (a date or date-time cell holding 0) is the date 1899-12-30, never a bare time.
  virtual std::string FloatToSQL(double value);
  virtual std::string DateToSQL(TDateTime value);
  virtual std::string TimeToSQL(TDateTime value);
  virtual std::string DateTimeToSQL(TDateTime value);
  // 8: the expression of a column's date part (unchanged here).
  virtual std::string DatePartExpression(const std::string& column);
  // 9: "Upper(column)" when the session compares case-insensitively.
  virtual std::string CaseInsensitiveExpression(const std::string& column);
  // 10: the right-hand side of the condition on `column` for one criterion text (`value` with
  // its quotes already doubled; null for none): `result` is what follows "like " when
  // `uses_like` comes back true, else what follows "= ". `positive` chooses " = " / " like "
  // over " <> " / " not like "; a sound-alike text changes `column` to its Soundex.
  virtual void BuildCriteria(const char* value, std::string& column, std::string& result, bool positive,
                             bool& uses_like, int column_size, TFieldType type, bool single_character,
                             bool no_wildcard);
  // 11: column + " like '%text%'".
  virtual std::string ContainsExpression(const std::string& column, const std::string& text);
  // 12: a dialect's row limit (nothing here).
  virtual void ApplyRowLimit(TStrings& sql, int limit);
  // 13: the cell as an SQL literal ("null" for a null cell); a date or date-time cell holding 0
  // is written as the date 1899-12-30.
  virtual std::string GetAsSQLString(int column, int row);
  // 14: an 8-byte cell as "0x" and 16 lower-case hex digits; empty for none.
  virtual std::string BytesToSQL(int column, int row);
  // 15: called at each activation that retrieves; every dialect provides it.
  virtual void BeforeOpen() = 0;
  // 16: adds a condition that no row meets.
  virtual void AddFalseClause(TStrings& sql);
  // 17, 18: the database time (the local clock here).
  virtual TDateTime RefreshServerTime();
  virtual TDateTime GetServerTime();
  // 19: whether the table has a row with the key of `row`.
  virtual bool RowsExist(int row, const std::string& table, const std::vector<std::string>& key_columns);
  // 20: the messages of an engine error joined with CR LF into the last error.
  virtual void CollectEngineErrors(const std::exception& error);
  // 21-24: names and identity columns of the dialect.
  virtual std::string ParameterName(const std::string& name);
  virtual std::string ProcedureName(const std::string& name);
  virtual std::string GetIdentityColumn(const std::string& table);
  virtual std::string GetIdentitySelect();
  // The clause an INSERT ends with to hand back the value the database gave its key column
  // `column` ("RETURNING column"); empty where the dialect has none.
  virtual std::string GetInsertedKeyClause(const std::string& column);
  // 25-29: savepoints and middle-tier transactions.
  // Savepoints on `database` (a database name of the session): true when the statement ran.
  virtual bool SaveTransaction(const std::string& database, const std::string& name);
  virtual bool RollbackTransaction(const std::string& database, const std::string& name);
  // The dialect's middle-tier transaction statements (an empty one is not sent).
  virtual bool BeginMiddleTierTransaction(const std::string& database);
  virtual bool CommitMiddleTierTransaction(const std::string& database);
  virtual bool RollbackMiddleTierTransaction(const std::string& database);
  // 31: reserves a block of keys; returns the first one.
  virtual int GetNextNNumbers(const std::string& field_name, int& reserved, int count);
  // 32: creates a table; every dialect provides it.
  virtual void CreateTable(const std::string& name, const TFieldDefs& defs, std::string& created, int flag) = 0;
  // 33-35: schema statements.
  virtual void AddPrimaryKey(const std::string& table, const std::string& columns);
  virtual void AddForeignKey(const std::string& table, const std::string& referenced_table,
                             const std::string& referenced_columns, const std::string& columns);
  virtual void CreateView(const std::string& name, const std::string& select, std::string& created);
  // 36: creates a temporary table; every dialect provides it.
  virtual void CreateTempTable(const std::string& name, const TFieldDefs& defs, std::string& created) = 0;
  // 37: CreateTable with flag 1.
  virtual void CreateWorkTable(const std::string& name, const TFieldDefs& defs, std::string& created);
  // 38: inserts into `target` from a select over joined tables.
  virtual void InsertJoinedRows(const std::string& target, const std::vector<std::string>& tables,
                                const std::vector<std::string>& key_fields);
  // 39: drops the tables.
  virtual void DropTables(const std::vector<std::string>& names);
  // 40: the name of a table in the dialect (unchanged here).
  virtual std::string TableName(const std::string& name);
  // A stored procedure of the server's database (the main one when it names none), its name
  // qualified by TableName; it binds by number. The caller holds the only reference.
  ComPtr<IQvQuery> NewStoredProc(const std::string& name);
  // A stored procedure's parameter name in the dialect: unchanged, in upper case on Oracle.
  virtual std::string ParamName(const std::string& name);
  // 41, 42: whether a table or a statement has a row.
  virtual bool TableHasRows(const std::string& table);
  virtual bool QueryHasRows(const std::string& sql);
  // 43: whether the lines (the statement when null) hold a select.
  virtual bool IsSelect(const TStrings* sql = nullptr);
  // 44: a work table with the primary-key values of every stored record.
  virtual void CopyNewKeysToTable(const std::string& name, const TFieldDefs& defs, std::string& created);
  // 45-47: statement batching (nothing here).
  virtual std::string BatchBegin();
  virtual std::string BatchEnd();
  virtual std::string StatementTerminator();
  // 48: "is null" or "is not null".
  virtual std::string NullTest(bool is_null, const std::string& column, TFieldType type);
  // 49, 50: release one cell of a row set.
  virtual void ReleaseQueryCell(int column, int row, bool release_info);
  virtual void ReleaseBrowseCell(int column, int row, bool set_null, bool release_info, bool mark_modified);
  // 51, 52: raise "Not Implemented" here.
  // One row per key column of every foreign key that refers to `table`: the referring table,
  // its column, the referenced table, the referenced column, the key's name and the column's
  // position in the key (the dialect's catalogue decides the order of a key's rows).
  virtual void GetForeignKeys(const std::string& table, std::vector<std::vector<Variant>>& keys);
  virtual void RenameObject(const std::string& old_name, const std::string& new_name);
  // 53: INSERT INTO target (columns) SELECT columns from source.
  virtual void InsertSelect(const std::string& target, const std::string& source, const std::string& columns);
  // 54: re-creates the foreign keys that refer to `source` on `target`.
  virtual void CopyForeignKeys(const std::string& source, const std::string& target);
  // 55: raises "Not Implemented" here.
  virtual void GetPrimaryKeyColumns(const std::string& table, std::vector<std::string>& columns);

  // --- Column lookups of the criteria (`columns`: the grid's column components, null when
  // unknown; a component matches by its column name equal to the lower-case field name).
  bool GetUseInSearch(int column, const std::vector<const IColumnSearchName*>* columns) const;
  bool GetExactMatching(int column, const std::vector<const IColumnSearchName*>* columns) const;
  bool GetFullTextSearch(int column, const std::vector<const IColumnSearchName*>* columns) const;
  // The component's FindColumnName, else the column's source expression in the statement.
  void GetSearchColumnExpression(int column, const std::vector<const IColumnSearchName*>* columns,
                                 std::string& expression);
  static bool IsSoundsLike(std::string_view text) { return !text.empty() && text[0] == '~'; }
  // 0 for blob-like columns, else the definition's size (a size of 1 is a single character).
  static int GetCharacterSize(const TFieldDef& def);
  // The SQL literal of a criterion value for the column's type.
  std::string GetCriterionLiteral(const std::string& text, int column);

  // --- Modes and query criteria.
  // Changes the mode and the current row set, marks the record counts changed and counts the
  // change; the current mode is reported and changes nothing.
  void SetMode(TDBServerMode mode);
  // Releases the rows of the current mode and sets a retrieval pending.
  void ClearRows();
  // In query mode builds the criteria of query rows first_row..last_row (-1: the first, the
  // last); then retrieves. False when a criterion cannot be built or nothing was fetched.
  bool Find(const std::vector<const IColumnSearchName*>* columns, int first_row = -1, int last_row = -1);
  // One condition line per query row from the criteria typed into it (equality criteria become
  // parameters for a statement that is no select, unless `use_sql`); false when a criterion
  // tree holds a node or operator that cannot be written.
  bool BuildQueryCriteria(const std::vector<const IColumnSearchName*>* columns, int first_row, bool use_sql,
                          int last_row);
  // Adds the row, additional and union criteria to the WHERE of a select, then forgets them.
  void ApplyCriteria(TStrings& statement);
  // The field definitions of the statement, read once per statement without fetching rows.
  void PrepareFieldDefs();
  // Joins `table` into the statement on the key fields.
  void AddJoinedTable(const std::string& table, const TFieldDefs& key_fields);
  TStringList& Criteria() { return criteria_; }
  TParams& CriteriaParams() { return criteria_params_; }
  TStringList& AdditionalCriteria() { return additional_criteria_; }
  TStringList& UnionCriteria() { return union_criteria_; }
  // Makes `sql` the statement until RestoreSQL puts the saved one back.
  friend std::unique_ptr<TSaveObject> SwapSQL(TDBServer& server, const std::string& sql);
  friend void RestoreSQL(TDBServer& server, std::unique_ptr<TSaveObject> saved);

  // --- Retrieval.
  TRetrievalSetup& Setup() { return setup_; }
  // Fills the browse rows from the database unless the arguments are those of the last
  // retrieval; true when at least one row was fetched (stored or rejected).
  bool GetData();
  // The data set a retrieval reads: a stored procedure or a query with the criteria applied.
  void CreateDataset(bool info_only, bool& sql_based, ComPtr<IQvQuery>& query);
  bool ArgumentsChanged() const;
  bool NeedsRefresh() const { return retrieve_pending_ || refresh_pending_ || ArgumentsChanged(); }
  void SetRefreshPending(bool on) { refresh_pending_ = on; }
  void SetRetrievePending(bool on) { retrieve_pending_ = on; }
  int GetRawRecordCount() const { return browse_.count + rejected_count_; }
  // The last retrieval stopped (at its record limit) with rows still to read.
  bool MoreRowsLeft() const { return more_rows_; }
  int RejectedRecordCount() const { return rejected_count_; }
  bool Cancelled() const { return cancelled_; }
  // Copies the current row of `query` into browse row `row` (calculated columns are marked null).
  void StoreFetchedRow(IQvQuery& query, int row);

  // --- Ad-hoc SQL.
  // Runs the lines as one statement on `database` (a database name of the session); returns
  // the rows affected, 0 for no lines, or -99 (aborted by the user), -1 (an engine error: its
  // messages in LastError), -2 (another database error) or -98 (any other failure), with the
  // text in LastError.
  int ExecSQL(const std::string& database, const std::vector<std::string>& statements);
  // ExecSQL of the lines between BatchBegin and BatchEnd; true when nothing failed.
  bool ExecBatch(const std::string& database, const std::vector<std::string>& statements);
  // Runs the text once, with the server's error handling off; raises what the database raises.
  void ExecStatement(const std::string& sql);
  // The first field of the first row (a currency value as a float); Null for no row.
  Variant SelectValue(const std::string& sql);
  // Every row's first field; empty for no row.
  std::vector<Variant> SelectColumn(const std::string& sql);
  // The rows, each as its fields; empty for no row.
  std::vector<std::vector<Variant>> SelectRows(const std::string& sql);

  // --- Lifecycle.
  // One activation more: the first one (or one with changed parameters, or a pending
  // retrieval) retrieves in browse mode and prepares the query rows otherwise.
  void Open();
  // One activation less: the last one empties both row sets, the listeners and the columns.
  void Close();
  bool Active() const { return active_; }
  int OpenCount() const { return open_count_; }
  // The statement in quotes, naming the server in messages.
  std::string GetDescription() const;
  // What the first activation does: retrieve the rows (browse mode) or prepare query mode.
  // Without a step set, a server keeps the rows it is given.
  std::function<void(TDBServer&)> OnRetrieve;
  std::function<void(TDBServer&)> OnPrepareQuery;

  // --- Columns.
  TFieldDefs& FieldDefs() { return field_defs_; }
  const TFieldDefs& FieldDefs() const { return field_defs_; }
  // Takes the field definitions as the data columns (the calculated columns follow) and sizes
  // the arrays for them.
  void SetFieldDefs(const TFieldDefs& defs);
  std::string StripColumnPrefix(const std::string& name) const;
  // The prefix StripColumnPrefix removes ("F$").
  const std::string& HiddenColumnPrefix() const { return hidden_prefix_; }
  void AddCalculatedColumn(const std::string& name);
  bool IsCalculatedColumn(int column) const;
  int ColumnIndex(const std::string& name) const;
  TFieldType ColumnDataType(int column) const;
  int ColumnSize(int column) const;
  int ColumnCount() const { return column_count_; }
  void SetColumnCount(int count) { column_count_ = count; }
  bool GetUnixMode(int column) const;
  void SetUnixMode(int column, bool on);

  // --- Modes and records.
  TDBServerMode Mode() const { return mode_; }
  // Stores the mode and chooses the current row set, without checks or notifications.
  void SetModeOverride(TDBServerMode mode);
  bool ShowBrowseRows() const { return show_browse_rows_; }
  void SetShowBrowseRows(bool on);
  int GetRecordCount() const;
  void SetRecordCount(int count);
  void AppendRecord();
  void DeleteRecord(int row);
  void UndeleteRecord(int row);
  bool RefreshRecord(int row);
  void SetRecordMark1(int row, bool on);
  void SetRecordMark2(int row, bool on);
  // Sets or clears stored bit `bit` (0..15) of the row's status word in the current set.
  void SetRecordFlag(int bit, int row, bool on);

  // --- Cells.
  TCell GetCell(int column, int row) const;
  void SetCell(int column, int row, TCell value);
  TCell GetBrowseCell(int column, int row) const;
  void SetBrowseCell(int column, int row, bool mark, TCell value);
  TCell GetQueryCell(int column, int row) const;
  void SetQueryCell(int column, int row, TCell value);
  void MarkCellChanged(int column, int row);
  bool Accessible(int column, int row) const;
  bool GetIsNull(int column, int row) const;
  void SetIsNull(int column, int row, bool is_null);
  bool GetNeedsCalculation(int column, int row) const;
  void SetNeedsCalculation(int column, int row, bool value);
  bool GetPseudo(int column, int row) const;
  void SetPseudo(int column, int row, bool value);
  bool GetCellModified(int column, int row) const;
  void SetCellModified(int column, int row, bool value);
  // A query for exactly this record (by the primary keys); null when the server has no session
  // or the record cannot be identified by its whole key (reported).
  ComPtr<IQvQuery> GetRecordQuery(int row);
  bool GetQueryCriteriaValid();

  // --- Conversions.
  // The cell as a zero-terminated text: a stored text until the cell changes; a formatted one
  // (numbers, dates, hex, memo and calculated texts) in a ring of five per server, so a caller
  // holds at most five such results at once.
  const char* GetAsPChar(int column, int row);
  // Stores a text by the column's type; a nil text, or one empty after trimming, makes the cell
  // null. Texts trim blanks and control characters; blob, graphic and byte cells trim only
  // blanks and keep the bytes below the blank.
  void SetAsPChar(int column, int row, const char* text);
  // A memory stream given instead of a text (blob and memo columns), which the server takes.
  void SetAsPCharStream(int column, int row, std::unique_ptr<TMemoryStream> stream);
  void SetAsVariant(int column, int row, const Variant& value);
  TMemoryStream* GetAsStream(int column, int row);
  // Returns the stream when it stays with the caller (query mode), else null.
  std::unique_ptr<TMemoryStream> SetAsStream(int column, int row, std::unique_ptr<TMemoryStream> stream);
  std::string GetAsString(int column, int row);
  std::int32_t GetAsInteger(int column, int row);
  double GetAsFloat(int column, int row);
  void GetVarRec(int column, int row, TVarRec& record);
  void GetVarRecForceRetrieve(int column, int row, TVarRec& record);
  // Stores one value read from the database (`field` null: nothing) into a browse cell.
  void RetrieveColumnData(const TField* field, int column, bool force, int row);
  TMemoryStream* GetElementFromDatabase(int column, int row, bool force);
  void ReleaseDeferredBlobs(int row);

  // --- Status.
  int GetRecordStatus(int row) const;
  void SetRecordStatus(int row, int flags);
  void ClearRecordStatus(int row);
  int GetCellStatus(int column, int row) const;
  void SetCellStatus(int column, int row, int flags);
  int GetPermissions(int row) const;
  void SetPermissions(int row, int level);
  bool IsDirty() const;
  bool IsFetching() const { return fetch_depth_ > 0; }
  void StopFetching() { stop_fetching_ = true; }
  int ChangeCount() const { return change_count_; }
  static int VariantDataSize(const Variant& value);

  // --- Parameters, column names, dump.
  TStringList& SQL() { return sql_; }
  TParams& Params() { return params_; }
  const std::string& DatabaseName() const { return database_name_; }
  bool QueryFlag() const { return query_flag_; }
  void SetQueryFlag(bool on) { query_flag_ = on; }
  std::string QualifyColumnName(const std::string& name);
  void SetColumns(const std::vector<const IColumnSearchName*>* columns);
  // The grid's column list (null when none was given).
  const std::vector<const IColumnSearchName*>* Columns() const { return columns_; }
  // The column descriptions of a script-fed data set: made by its first opening, kept for the
  // server's life (empty until then).
  std::optional<std::vector<TScriptColumnInfo>>& ScriptColumnInfo() { return script_columns_; }
  void SetPrimaryKeys(const std::vector<std::string>* names);
  const std::vector<std::string>& PrimaryKeyExpressions() const { return primary_key_expressions_; }
  // Writes the criteria block of a reopening script: the query rows (option 32 leaves out
  // their row modes, 64 counts at least one row). Outside query mode, once the query rows are
  // gone, it writes the criteria the last find was made with, while the columns are the same.
  void DumpState(TMemoryStream& stream, unsigned options, const IDumpComponent* component);

  // --- Row store.
  void ClearBrowseRows();
  void ClearQueryRows();
  void RemoveBrowseRow(int row);
  void RemoveQueryRow(int row);
  void ReleaseCell(int column, int row, bool release_info, bool set_null, bool keep);

  // --- Row errors.
  void ClearRecordErrors();
  std::string GetRecordErrors(int row) const;
  void AddRecordError(int row, const std::string& text);
  bool HasRecordErrors() const { return !record_errors_.empty(); }
  void ClearRecordError(int row);

  // --- Cell information.
  IDrawCellInfo* GetCellInfo(int column, int row) const;
  IDrawCellInfo* GetOrCreateCellInfo(int column, int row);
  // Whether any cell of the row (or the row itself) was given an attribute object: when not,
  // GetCellInfo answers null for every column of the row.
  bool HasCellInfo(int row) const;

  // --- Listeners.
  void AddCountChangedVar(bool* variable);
  void RemoveCountChangedVar(bool* variable);
  THandle AddCellListener(TCellListener listener) { return cell_listeners_.Add(std::move(listener)); }
  THandle AddRecordListener(TRecordListener listener) { return record_listeners_.Add(std::move(listener)); }
  THandle AddRefreshListener(TRefreshListener listener) { return refresh_listeners_.Add(std::move(listener)); }
  void RemoveCellListener(THandle& handle) { cell_listeners_.Remove(handle); }
  void RemoveRecordListener(THandle& handle) { record_listeners_.Remove(handle); }
  void RemoveRefreshListener(THandle& handle) { refresh_listeners_.Remove(handle); }
  void NotifyCellChanged(int column, int row);
  void NotifyRecordChanged(int row);
  void NotifyRefresh();

  // --- Display traits.
  bool GetPercentColumn(int column) const { return HasTrait(percent_columns_, column); }
  void SetPercentColumn(int column, bool on) { SetTrait(percent_columns_, column, on); }
  bool GetCurrencyColumn(int column) const { return HasTrait(currency_columns_, column); }
  void SetCurrencyColumn(int column, bool on) { SetTrait(currency_columns_, column, on); }
  bool GetTimeColumn(int column) const { return HasTrait(time_columns_, column); }
  void SetTimeColumn(int column, bool on) { SetTrait(time_columns_, column, on); }
  void SetInteractive(bool on) { interactive_ = on; }
  bool Interactive() const { return interactive_; }

  // --- Saving changes: one transaction per database of the update order, the rows written in
  // its order, failures kept per row (db_server_save.cpp); the single-table commit of scripts
  // (db_server_commit.cpp).
  // Begins a transaction on every database of the update order; false after the first failure.
  bool BeginCommit(const TUpdateOrder& update_order, TUpdateColumns& update_columns);
  // Writes one browse row: INSERT, UPDATE or DELETE per table; false when the row failed.
  bool MakeChange(int row, const TUpdateOrder& update_order, bool& first, TColumnCache& column_cache,
                  TUpdateColumns& update_columns);
  // The grid's during-transaction script, the commits, the after-commit scripts and the refresh.
  bool FinishCommit(bool refetch);
  // Rolls back every update database; false when one could not be rolled back.
  bool RollbackCommit();
  // After a commit: retrieves again (`refetch`), or marks the saved rows stored, removes deleted
  // ones and reads their row versions back. A read that fails after the commit never fails the
  // save: it is reported as a warning, the rows still held are marked saved and a refresh is
  // asked for (NeedsRefresh).
  void AfterCommitRefresh(bool refetch);
  void ReadBackTimestamps(int row);
  // Writes the blob columns of a row (pairs of server column and update column; with no update
  // columns the server column's own name and `key_names` give the statement) through a live
  // query; false, with the row's error, on failure.
  bool SaveBlobs(int row, const std::vector<std::pair<int, const TUpdateColumn*>>& blob_columns,
                 const std::string& table, const std::string& alias, const std::string& database,
                 const std::vector<std::string>* key_names = nullptr);
  std::string PrimaryKeyCondition(int row, const std::string& alias, const TUpdateColumns& update_columns);
  std::string PrimaryKeyColumnList(const std::string& alias, const TUpdateColumns& update_columns);
  std::string CheckAnotherModified(int row, const std::string& alias, const TUpdateColumns& update_columns);
  std::string KeyValueCondition(int column, int row);
  std::string NextBlobParamName();
  // Why a changed value of the column cannot go into a statement (a type with no SQL text that
  // is not written as a blob either): the save fails with it rather than leave the value out.
  std::string UnwritableValueText(int column) const;
  // The identity column of a table ("" for none), asked once per table and connection.
  std::string IdentityColumn(const std::string& table);
  // Writes every changed row into the table of the statement in batches (args: pairs "True",
  // row-version column, then the key columns); true when everything was written. A changed or
  // deleted row whose key and version meet more than one record of the table fails the commit
  // with "More than one record would have been changed; nothing was saved."; the rows stay dirty
  // and only a transaction the commit began itself is rolled back.
  bool Commit(const std::vector<std::string>& args, bool own_transaction);
  // A transaction step of a middle-tier connection whose server has no EndTransaction2: the
  // remote call with the dialect's statement (start: call first; commit: statement first, and a
  // refused statement rolls the remote transaction back and raises). Raises what fails.
  void RunMiddleTierStep(TQvDatabase& connection, TMiddleTierStep step);
  void SetGridManager(ICommitGrid* grid) { save_.grid = grid; }
  // What a grid sets on the server for the duration of its find or commit.
  struct TGridFlags {
    bool HeaderServer = false;  // the server is the header grid's
    bool Preparing = false;     // the committing grid prepares its records
    bool HeaderCommit = false;  // the header grid commits
    // Called by the committing grid with the record before it prepares the record (when set).
    std::function<void(int record)> PrepareRecord;
  };
  TGridFlags& GridFlags() { return grid_flags_; }
  // The quiet switch: while on, the server calls none of its cell-change listeners.
  bool Quiet() const { return suppress_cell_events_; }
  void SetQuiet(bool on) { suppress_cell_events_ = on; }
  // The no-change-marks switch: while on, changed cells are not marked and the change counter
  // does not grow.
  bool NoChangeMarks() const { return suppress_modified_; }
  void SetNoChangeMarks(bool on) { suppress_modified_ = on; }
  // The refresh-after-save flag: a save whose rows could not be read back asks for a new read
  // (pending work for the next commit).
  bool RefreshPending() const { return refresh_pending_; }
  // The browse rows whose row versions the last save could not read back, in no particular
  // order: the notebook that saved re-reads them and clears the list.
  const std::vector<int>& RereadRows() const { return reread_rows_; }
  void ClearRereadRows() { reread_rows_.clear(); }
  ICommitGrid* GridManager() const { return save_.grid; }
  void SetOnSaveProgress(std::function<void(int, int)> callback) { save_.on_save_progress = std::move(callback); }
  TqvDBError LastErrorCode() const { return save_.last_error_code; }

  IDataServerSession* Session() const { return session_; }
  bool ODBCConnection = false;
  // True while an import writes rows into the server's data set and saves them.
  bool Importing = false;
  bool AllowsDerivedTable = true;
  const std::string& LastError() const { return last_error_; }

protected:
  // Reports a misuse through the session (or the program's error window without one).
  void Report(const std::string& message) const;
  // A query on the server's database with the text, its error handling and parameter
  // recognition as given (not open yet).
  ComPtr<IQvQuery> MakeQuery(const std::string& sql, bool handle_errors, bool param_check);
  // Runs a statement without rows on the server's database.
  void RunSQL(const std::string& sql, bool handle_errors);
  // The key condition of `row` over the columns (each "name = literal" or "name is null",
  // joined by " and "); empty when none of the columns exists.
  std::string KeyCondition(int row, const std::vector<std::string>& key_columns);
  void SetServerTimeBase(TDateTime base);
  void SetLastError(std::string text) { last_error_ = std::move(text); }
  // Whether the server writes Oracle's SQL (the criteria search its memo columns as text).
  bool IsOracleDialect() const { return oracle_dialect_; }
  void SetOracleDialect(bool on) { oracle_dialect_ = on; }
  void SetMiddleTierTexts(std::string begin, std::string commit, std::string rollback) {
    begin_text_ = std::move(begin);
    commit_text_ = std::move(commit);
    rollback_text_ = std::move(rollback);
  }

private:
  // The statement writers of the saves (db_server_save.cpp, db_server_commit.cpp).
  friend struct TSaveWriter;
  friend struct TCommitWriter;

  // One row set: values, cell information (rows made on demand), flags, status words.
  struct TRowSet {
    std::unique_ptr<TOpenArray> values;
    std::vector<std::unique_ptr<std::vector<ComPtr<IDrawCellInfo>>>> info;
    std::unique_ptr<TCellInfoArray> flags;
    std::vector<std::uint16_t> status;
    int count = 0;
    int step = 1;
    int last_announced = -1;
  };

  TRowSet& Browse() { return browse_; }
  TRowSet& Current() { return *current_; }
  const TRowSet& Current() const { return *current_; }
  bool InQueryMode() const { return mode_ != smBrowse && !show_browse_rows_; }
  void ChooseCurrentSet();
  void SetCountChanged();
  void EnsureRows(TRowSet& set, int needed);
  void ResizeArrays(TRowSet& set);
  void InitNewRows(TRowSet& set, int from, int to);
  int NewRecordLevel() const;
  int CalculatedCount() const { return static_cast<int>(calculated_columns_.size()); }
  int DataColumnCount() const { return column_count_ - CalculatedCount(); }
  bool IsDataColumn(int column) const { return column >= 0 && column < DataColumnCount(); }
  void SetStatusFlag(std::vector<std::uint16_t>& status, int row, bool on, int bit);
  bool HasStatus() const { return !Current().status.empty(); }
  void FreeCellValue(const TRowSet& set, bool query_rows, int column, int row);
  void ClearRows(TRowSet& set, bool query_rows);
  void RemoveRow(TRowSet& set, bool query_rows, int row, const char* operation);
  void StoreBrowseValue(int column, int row, TCell value);
  void SetNullMark(int column, int row, bool is_null);
  std::string BytesMessage(const char* operation, int column) const;
  const char* FormatResult(std::string text);
  // The text a calculated cell (its Variant) or a query cell (its criterion) reads through; false
  // for a data cell outside query mode.
  bool ReadsThroughText(int column, TCell cell, std::string& text) const;
  void AddCalculatedDef(const std::string& name);
  void GetVarRecImpl(int column, int row, TVarRec& record, bool force);
  void StoreText(int column, int row, std::string_view text);
  void StoreWord8(int column, int row, const void* bytes);
  void ReplaceStream(int column, int row, std::unique_ptr<TMemoryStream> stream);
  void SetCalculatedValue(int column, int row, const Variant& value, bool keep_calc_mark);
  void SetCriterion(int column, int row, std::string_view text);
  void SetDataText(int column, int row, std::string_view text);
  void SetNullCell(int column, int row);
  void BuildSelectList();
  void ResolvePrimaryKeyExpressions();
  static bool HasTrait(const std::unique_ptr<TIntegerList>& list, int column);
  static void SetTrait(std::unique_ptr<TIntegerList>& list, int column, bool on);
  std::string ColumnDisplayName(int column) const;
  // The type and size of a column already checked as accessible.
  TFieldType TypeOf(int column) const {
    return column >= 0 && column < field_defs_.Count() ? field_defs_[column].DataType : ftUnknown;
  }
  int SizeOf(int column) const { return column >= 0 && column < field_defs_.Count() ? field_defs_[column].Size : 0; }

  IDataServerSession* session_;
  cell_values::TWord8Pool word8_pool_;
  cell_values::TTextPool text_pool_;
  // The null flags of the row StoreRowByPlan stores, written in one pass.
  std::vector<TCellInfoArray::TNullState> null_states_;
  bool destroying_ = false;
  std::string database_name_;
  TStringList sql_;
  std::map<std::string, std::string, TextLess> select_list_;  // column name -> qualified expression
  bool select_list_valid_ = false;
  TRowSet browse_, query_;
  TRowSet* current_ = &query_;
  bool active_ = false;
  TDBServerMode mode_ = smUninitialized;
  TParams params_, last_params_;
  bool retrieve_pending_ = false;
  int column_count_ = 0;
  TFieldDefs field_defs_;
  std::vector<std::pair<int, std::string>> record_errors_;
  int open_count_ = 0;
  bool interactive_ = false;
  const std::vector<std::string>* primary_keys_ = nullptr;
  std::vector<std::string> primary_key_expressions_;
  const std::vector<const IColumnSearchName*>* columns_ = nullptr;
  int last_blob_row_ = -1;
  std::vector<bool*> count_changed_vars_;
  TMethodList<TCellListener> cell_listeners_;
  TMethodList<TRecordListener> record_listeners_;
  TMethodList<TRefreshListener> refresh_listeners_;
  int fetch_depth_ = 0;
  bool stop_fetching_ = false;
  std::vector<std::string> calculated_columns_;
  std::unique_ptr<TIntegerList> unix_mode_columns_, percent_columns_, currency_columns_, time_columns_;
  bool query_flag_ = true;
  bool suppress_cell_events_ = false;
  bool suppress_modified_ = false;
  bool show_browse_rows_ = false;
  int change_count_ = 0;
  std::string hidden_prefix_ = "F$";
  TDateTime server_time_base_ = 0, server_time_taken_at_ = 0;
  bool server_time_known_ = false;
  std::string last_error_;
  std::string begin_text_, commit_text_, rollback_text_;
  bool oracle_dialect_ = false;
  TSaveState save_;
  TGridFlags grid_flags_;
  std::vector<std::string> result_texts_;  // the texts GetAsPChar formatted, one per cell read
  std::size_t next_result_ = 0;

  // Modes, criteria and retrieval.
  struct TFetch;
  bool FetchRows(TFetch& fetch);
  void FindPermissionFields(TFetch& fetch, IQvQuery& query);
  std::vector<TField*> FetchFields(IQvQuery& query) const;
  void StoreRow(const std::vector<TField*>& fields, int row);
  // How a retrieval stores each data column: chosen once per result from the field's type, so
  // that a row's usual values (texts, integers, floats, date-times as the driver reads them) go
  // straight into their cells; any other value takes RetrieveColumnData's general way.
  enum class TColumnStoreKind : std::uint8_t { kGeneral, kText, kInteger, kFloat, kDateTime };
  struct TColumnStore {
    const TField* field = nullptr;
    TColumnStoreKind kind = TColumnStoreKind::kGeneral;
  };
  std::vector<TColumnStore> PlanColumnStores(const std::vector<TField*>& fields) const;
  // StoreRow for a row of a retrieval by the plan of its result.
  void StoreRowByPlan(const std::vector<TColumnStore>& plan, int row);
  // The data cells of StoreRowByPlan, in the row's value block; the null state of each cell
  // stored here is written to `states`.
  void StoreCellsByPlan(const std::vector<TColumnStore>& plan, int row, unsigned char* value_block,
                        TCellInfoArray::TNullState* states);
  void AdoptFieldTypes(const std::vector<TField*>& fields);
  TQvDatabase& SecondaryDatabase();
  bool AskAtRecordLimit(TFetch& fetch);
  void RunOwnerQuery(TFetch& fetch, bool groups, int& level);
  bool RunFindScript(TFetch& fetch, int& level);
  std::string BuildCellCriterion(int column, int row, const std::vector<const IColumnSearchName*>* columns,
                                 bool parameter_mode, bool& ok);
  std::string DataSetName() const;
  // The query rows as the state dump writes them (read as query mode shows them).
  struct TDumpCell {
    int kind = 0;
    bool is_null = true;
    std::string text;
  };
  struct TDumpRow {
    TQueryRowFlags flags = 0;
    std::vector<TDumpCell> cells;  // one per column
  };
  struct TFoundCriteria {
    std::vector<std::string> columns;  // the column names the rows were read under
    std::vector<TDumpRow> rows;
  };
  std::vector<TDumpRow> ReadDumpRows();
  std::vector<std::string> ColumnNames() const;
  TRetrievalSetup setup_;
  TStringList criteria_, additional_criteria_, union_criteria_;
  std::vector<int> criteria_rows_;  // the query row of each criteria line
  TParams criteria_params_;
  bool field_defs_prepared_ = false;
  // The query rows of the last find, for the state dump only: a find whose statement changed
  // prepares new columns and frees the query rows, yet the data set is still described by them.
  // A find or entering query mode drops them; the query rows themselves are never refilled.
  std::optional<TFoundCriteria> found_criteria_;
  std::optional<std::vector<TScriptColumnInfo>> script_columns_;
  bool refresh_pending_ = false;
  std::vector<int> reread_rows_;
  bool cancelled_ = false;
  bool more_rows_ = false;
  int rejected_count_ = 0;
  std::unique_ptr<TQvDatabase> secondary_database_;
};

// A statement put aside by SwapSQL: its parsed select list and its text.
class TSaveObject : public TObject {
public:
  std::map<std::string, std::string, TextLess> SelectList;
  bool SelectListValid = false;
  std::string Text;
};

std::unique_ptr<TSaveObject> SwapSQL(TDBServer& server, const std::string& sql);
void RestoreSQL(TDBServer& server, std::unique_ptr<TSaveObject> saved);

}  // namespace qv
