#pragma once
// TDataSetComponent: the configured data set, the one way grids, sections, scripts and reports
// read and change rows. It is a facade over a data server (TDBServer): activating the component
// creates or shares a server through the server factory, and every row, cell and status
// operation goes to that server after the component's visible row index has been applied. The
// component adds what the server does not know: which rows are visible (the filter, hidden
// pseudo and deleted rows, the sort order), the stored procedure's arguments and their binding
// from another data set's record, descriptions of the search and the sort, listeners for grids
// and views, and the commit script of script-backed data sets.
//
// Without a server an operation reports "TDataSetComponent.<operation>: FDBServer is not
// active." through the session's configuration error report and answers a neutral result. A
// visible row outside the index raises "Accessing dataset with %d records at record %d.".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "database/connection/connection_kinds.h"
#include "database/data_server/db_server.h"
#include "database/data_server/retrieval_services.h"
#include "database/query_language/filter.h"
#include "foundation/method_list.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/dbengine/params.h"

namespace qv {

class TColumnComponent;
class TSortKeys;
class TDataSetComponent;

// A DataSet automation object fixed on one record, as the automation layer makes it: its
// dispatch (the reference that keeps it) and the object itself.
struct TFixedRecordObject {
  ComPtr<IDispatch> dispatch;
  TReflected* object = nullptr;
};
// The automation layer's maker of a DataSet object over `data_set` fixed on `record`: the
// parent record of another data set's arguments, and the row a find script runs on. While
// none is installed no object is made.
using TFixedRecordObjectMaker = TFixedRecordObject (*)(TDataSetComponent& data_set, int record);
TFixedRecordObjectMaker SetFixedRecordObjectMaker(TFixedRecordObjectMaker maker);

class TDataSetComponent : public TCustomDataSetComponent {
  QV_PUBLISHED(TDataSetComponent, TCustomDataSetComponent)

public:
  using TDataListener = std::function<void(TDataSetComponent&, int column, int row)>;
  using TRefreshListener = std::function<void(TDataSetComponent&)>;
  using TRecordListener = std::function<void(TDataSetComponent&, int row)>;
  using TCookie = std::uint64_t;

  TDataSetComponent();
  ~TDataSetComponent() override;

  // --- Activation.
  bool GetActive() const { return server_ != nullptr; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDBServer* Server() const { return server_; }
  bool GetShareData() const { return share_data_; }
  void SetShareData(bool value) { share_data_ = value; }
  std::int32_t GetInstanceID() const { return instance_id_; }
  void SetInstanceID(std::int32_t value) { instance_id_ = value; }
  void SetDatabase(const std::string& value) override;
  void SetRetrieveAllData(bool value) override;
  bool GetHandleErrors() const;
  void SetHandleErrors(bool value);
  std::string GetLastDBError() const { return server_ ? server_->LastError() : std::string(); }
  TqvDBError GetLastDBErrorCode() const { return server_ ? server_->LastErrorCode() : qvdbNoError; }
  void SetColumns(const std::vector<const IColumnSearchName*>* columns);
  void SetPrimaryKeys(const std::vector<std::string>& keys);
  const std::vector<std::string>& PrimaryKeys() const { return primary_keys_; }
  std::vector<std::string>& PreSQL() { return pre_sql_; }
  void SetUserFilter(const std::string& filter);
  std::string GetUserFilter() const { return user_filter_; }
  TParams& Arguments() { return arguments_; }
  bool interactive_ = false;
  bool retrieveAfterCommit_ = true;
  bool applyCriteria_ = false;
  bool hidePseudoRows_ = false;
  bool hideDeletedRows_ = false;

  // --- Mode.
  TDBServerMode GetMode() const { return server_ ? server_->Mode() : stored_mode_; }
  void SetMode(TDBServerMode mode);
  void SetModeOverride(TDBServerMode mode);

  // --- Cells (visible rows).
  bool GetIsNull(int column, int row);
  void SetIsNull(int column, int row, bool value);
  bool GetPseudo(int column, int row);
  void SetPseudo(int column, int row, bool value);
  bool GetNeedsCalculation(int column, int row);
  void SetNeedsCalculation(int column, int row, bool value);
  void GetVarRec(int column, int row, TVarRec& record);
  void GetVarRecForceRetrieve(int column, int row, TVarRec& record);
  std::string GetAsString(int column, int row);
  std::int32_t GetAsInteger(int column, int row);
  void SetAsInteger(int column, int row, std::int32_t value);
  double GetAsFloat(int column, int row);
  TMemoryStream* GetAsStream(int column, int row);
  const char* GetAsPChar(int column, int row);
  void SetAsStream(int column, int row, std::unique_ptr<TMemoryStream> stream);
  void SetAsPChar(int column, int row, const char* text);
  void SetAsVariant(int column, int row, const Variant& value);
  int GetCellStatus(int column, int row);
  void SetCellStatus(int column, int row, int flags);
  void SetCellModified(int column, int row, bool on);

  // --- Columns.
  void AddCalculatedColumn(const std::string& name);
  bool IsCalculatedColumn(int column);
  int GetColumnCount() const { return server_ ? server_->ColumnCount() : 0; }
  TFieldType GetColumnType(int column);
  std::string GetColumnName(int column);
  int GetColumnSize(int column);
  const TFieldDefs* GetColumnDefs();
  TFieldType ColumnDataType(int column);
  // -1 without server or for an unknown name (no report).
  int GetColumnIndex(const std::string& name) const;
  std::string ResolveColumnAlias(const std::string& name);
  // How a column's values are shown: Unix times, percentages, currency, times of day (the
  // server's column traits; false without server).
  void SetUnixMode(int column, bool on);
  bool GetUnixMode(int column);
  void SetIsPercentColumn(int column, bool on);
  bool GetIsPercentColumn(int column);
  void SetIsCurrency(int column, bool on);
  bool GetIsCurrency(int column);
  void SetIsTime(int column, bool on);
  bool GetIsTime(int column);

  // --- Records and status.
  int GetRecordStatus(int row);
  void SetRecordStatus(int row, int flags);
  int GetPermissions(int row);
  void SetPermissions(int row, int level);
  void ClearRecordStatus(int row);
  void AppendRecord();
  void DeleteRecord(int row);
  void UndeleteRecord(int row);
  void RemoveUnstoredRecord(int row);
  void RemoveQueryRecord(int row);
  bool RefreshRecord(int row);
  // Reads a stored row again as the database holds it now and puts the cells changed since the
  // last save back on top (still changed, so the next save writes them over the fresh row).
  // False when the row is no longer there.
  bool RefreshRecordKeepingChanges(int row);

  // --- Rows.
  int GetRecordCount() const;
  void SetRecordCount(int count);
  void SetRawRecordCount(int count);
  int GetBrowseRecordCount() const;
  int GetRejectedRecordCount() const;
  // The server's record of a visible row.
  int GetRawIndex(int row) const;
  void SetRowTranslation(int row, int raw);
  int GetVisibleIndex(int raw) const;
  // Rebuilds the visible rows: the filter, hidden pseudo and deleted rows, then the sort.
  void ApplyFilter();
  void ClearActiveBuffer();
  const std::string& GetFilter() const { return filter_text_; }
  // A filter that does not parse raises its parse error and leaves the old one in force.
  void SetFilter(const std::string& text);
  bool Dirty();
  bool Empty();
  // Whether no record (outside the deleted, never-stored ones) has a cell that counts among the
  // columns `accepts` takes by name (every column when it is empty): outside query mode a cell
  // with a status that is not both pseudo and null, in query mode a non-null cell, and in either
  // mode any cell of a record whose only row flag beside bqOr and bqAnd is bqNoRecords.
  using TColumnFilter = std::function<bool(const std::string& column_name)>;
  bool AllColumnsEmpty(const TColumnFilter& accepts = {});
  bool AllEmpty() { return AllColumnsEmpty(); }

  // --- Sorting.
  void AddToSort(TColumnComponent* column_component, int column, bool ascending);
  void ClearSort() { sort_.clear(); }
  bool HasSort() const { return !sort_.empty(); }
  int SortCount() const { return static_cast<int>(sort_.size()); }
  void Sort();
  // Reads into `keys` what Sort compares of `column` for every visible record, once; false
  // where the values must be computed during the comparison (calculated columns).
  bool ReadSortKeys(TColumnComponent* column_component, int column, TSortKeys& keys);
  // The order of row B relative to row A: negative when B comes first.
  int CompareRecords(TColumnComponent* column_component, int column, int row_a, int row_b);
  std::string GetSortDescription();

  // --- Find and save.
  bool Find(const std::vector<const IColumnSearchName*>* columns = nullptr);
  bool Commit(const TUpdateOrder& update_order, const TUpdateColumns& update_columns);
  // Fills the arguments from `row` of `source` (no record when `source` is not browsing) and
  // keeps a DataSet object over `source` fixed on that record as the parent record.
  void BindArguments(TDataSetComponent* source, int row);
  // Fills Arguments with the parameters of StoredProc (of the SQL when it has none): inputs
  // only, named by the call text's ":" markers. Runs nothing.
  void PrepareArguments();
  // The parent record BindArguments kept (null when none).
  ComPtr<IDispatch> ParentRecordObject() const { return parent_record_.dispatch; }
  // The data set component `server` works for, or null.
  static TDataSetComponent* OfServer(TDBServer& server);
  static bool IsDigits(const std::string& text);
  std::string SearchCriteriaDescription();
  int GetQueryMode(int column, int row);
  void SetQueryMode(int column, int row, int kind);

  // The criterion texts of `column` in the query rows whose query kind is bqEqual.
  std::vector<std::string> GetQueryValues(int column);
  // The cell's attributes: the shared empty (not assignable) object when the cell has none.
  IDrawCellInfo* GetCellInfo(int column, int row);
  // False when no cell of the row has an attribute object (GetCellInfo answers the empty one
  // for every column of it).
  bool HasCellInfo(int row);
  // The same, made for the cells of rows 0 to RecordCount - 1.
  IDrawCellInfo* GetCellInfoForUpdate(int column, int row);
  void SetRecordMark1(int row, bool on);
  void SetRecordMark2(int row, bool on);
  std::string GetRecordMessages(int row);
  void AddRecordMessage(int row, const std::string& text);
  void ClearRecordMessages(int row);
  // The next key of `field_name` from the server's key allocation, reserving blocks of `count`
  // keys (-1: the session's block size).
  std::int32_t GetNextKey(const std::string& field_name, std::int32_t count = -1);
  // The quiet switch: while on, the data set calls none of its cell and refresh listeners.
  bool GetQuiet() const { return quiet_; }
  void SetQuiet(bool on) { quiet_ = on; }
  // The query rows as script text for the data set object of scripts (the server's dump).
  void DumpState(TMemoryStream& stream, unsigned options);
  // The connection kind of the component's database among the session's open databases
  // (dbtNone when it is not open).
  TDBType GetDatabaseType() const;
  // A cell's graphic as a new picture object (an empty picture for a null cell or without
  // server), and a picture's graphic stored into a cell (a null picture stores an empty one).
  // Anything but a picture object raises.
  ComPtr<IDispatch> GetPicture(int column, int row);
  void SetPicture(int column, int row, ComPtr<IDispatch> picture);
  // Tables joined into the statement by Find, with their key fields.
  void AddJoinedTable(const std::string& table, const TFieldDefs& key_fields);
  void ClearJoinedTables() { joined_tables_.clear(); }
  // Conditions added to the where clause (and the union parts) of the next Find; kept until
  // activation when there is no server yet.
  TStringList& AdditionalCriteria() { return server_ ? server_->AdditionalCriteria() : pending_additional_; }
  TStringList& UnionCriteria() { return server_ ? server_->UnionCriteria() : pending_union_; }
  // A grid's Boolean that the server sets when the record count changes; the cookie is the
  // data set itself. A cookie of another data set raises "Invalid cookie in
  // UnRegisterGridRecordCountChangedVar".
  const void* SetRecordCountChangedVar(bool* variable);
  void UnRegisterGridRecordCountChangedVar(const void* cookie);

  // --- Listeners.
  TCookie AddDataListener(TDataListener handler);
  void RemoveDataListener(TCookie cookie);
  TCookie AddRefreshListener(TRefreshListener handler);
  void RemoveRefreshListener(TCookie cookie);
  TCookie AddRecordListener(TRecordListener handler);
  void RemoveRecordListener(TCookie cookie);
  void NotifyDataListeners(int column, int row);
  void NotifyRefreshListeners();
  void NotifyRecordListeners(int row);

  // The like test of filters: '%' at either end lets the match begin or end anywhere; no other
  // wildcard; case-insensitive. An empty pattern matches only an empty text.
  static bool MatchesLike(const std::string& text, const std::string& pattern);
  // The value of a filter variable (FILTER_USER_ID ...); Unassigned for another token.
  bool GetSpecialValue(int token, Variant& value) const;

  // The value of a cell of a raw row as a Variant (Null for none).
  Variant CellValue(std::int32_t raw_row, std::int32_t column) const;
  // The data set as its filter and its server see it.
  const IFilterDataSet& FilterFace() const;
  IServerDataSet& ServerFace();

protected:
  void SetDefaults() override;
  void AfterCreate() override;

private:
  struct TSortEntry {
    TColumnComponent* column_component;
    int column;
    bool ascending;
  };
  template <class Handler>
  struct TListeners {
    std::vector<std::pair<TCookie, Handler>> entries;
  };

  // Reports the not-active message of `operation` and answers false when there is no server.
  bool CheckActive(const char* operation) const;
  TQvConfiguration* Configuration() const { return TQvComponent::Session(); }
  bool InServerQueryMode() const;
  // Sizes the visible row index to `count` rows outside query mode.
  void SizeVisibleIndex(int count);
  // CompareRecords of two raw records.
  int CompareRaw(TColumnComponent* component, int column, int raw_a, int raw_b);
  // CompareRaw of two raw records through the entry's keys where it has them.
  int CompareSorted(const TSortEntry& entry, const TSortKeys* keys, int raw_a, int raw_b);
  bool QuickSortRows(const TSortEntry& entry, const TSortKeys* keys, int last, int first);
  void SortRun(std::size_t entry, const std::vector<const TSortKeys*>& keys, int first, int last, bool& moved);
  void RebuildSortFromColumns();
  void OnServerCell(int column, int raw);
  void OnServerRecord(int raw);

  TDBServerMode stored_mode_ = smBrowse;
  std::vector<std::int32_t> visible_;  // raw index per visible row
  bool has_index_ = false;
  int visible_count_ = 0;
  std::vector<TSortEntry> sort_;
  TDBServer* server_ = nullptr;
  std::unique_ptr<TFilterObject> filter_;
  std::string filter_text_;
  bool share_data_ = false;
  std::int32_t instance_id_ = 0;
  bool handle_errors_ = true;
  std::vector<std::string> primary_keys_;
  std::vector<std::string> pre_sql_;
  std::string user_filter_;
  TParams arguments_;
  std::vector<std::string> calculated_;
  const std::vector<const IColumnSearchName*>* columns_ = nullptr;
  TDBServer::THandle cell_handle_{}, record_handle_{};
  TListeners<TDataListener> data_listeners_;
  TListeners<TRefreshListener> refresh_listeners_;
  TListeners<TRecordListener> record_listeners_;
  TCookie next_cookie_ = 1;
  bool busy_ = false;
  bool quiet_ = false;
  std::vector<std::pair<std::string, TFieldDefs>> joined_tables_;
  TStringList pending_additional_, pending_union_;
  bool* count_changed_var_ = nullptr;
  std::string picture_;  // the graphic of the last picture read or stored
  // Gives the server the find script face when the data set has an OnFindCode.
  void AttachFindScript(TRetrievalSetup& setup);

  TFixedRecordObject parent_record_;
  struct TFilterFace;
  struct TServerFace;
  struct TDumpFace;
  struct TFindFace;
  std::unique_ptr<TFindFace> find_face_;
  std::unique_ptr<TFilterFace> filter_face_;
  std::unique_ptr<TServerFace> server_face_;
  std::unique_ptr<TDumpFace> dump_face_;
};

}  // namespace qv
