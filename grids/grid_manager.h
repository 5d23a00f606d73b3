#pragma once
// TGridManager: the data grid. One control shows the rows of one data set component as a
// table (tabular display) or one record at a time (detail display), built entirely from its
// grid component: the column components are its display columns, the table-update-order
// components its save order, the menu-item components its configured menu items.
//
// Coordinates: grid column = display column + IndicatorOffset (column 0 is the indicator
// column); grid row = record + TitleOffset (row 0 is the title row); the last grid row is the
// trailing new row, which has no record. -1 as a record means none.
//
// Everything outside the grid reads and changes its rows through the cell and record
// operations here; the grid translates display columns to data set fields, keeps its row count
// in step with the data set, keeps the current record and tracks unsaved changes. It tells its
// owner what happens through the grid events and the configuration through the event hooks of
// its grid and column components (grid_notify.cpp).

#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "config/column_editor.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/gui/named_graphics.h"
#include "database/data_server/retrieval_services.h"
#include "database/data_server/save_types.h"
#include "foundation/quiet_exceptions.h"
#include "foundation/var_rec.h"
#include "grids/base/custom_grid.h"
#include "grids/grid_editor.h"
#include "grids/grid_hooks.h"
#include "grids/notebook_link.h"
#include "platform/messages/messages.h"
#include "platform/reflect/published.h"
#include "platform/reflect/reflected_strings.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "script/host/ovra_environment.h"

class QAction;
class QMimeData;
class QLabel;

namespace qv {

class TSymbolTable;

QV_DECLARE_EXCEPTION(EGridManagerError, Exception);

// The component type of menu-item components.
inline constexpr int kMenuItemTypeKey = 8;

// The grid's state (published State and Mode).
enum TGMState { gmUninitialized = 0, gmInsert = 1, gmBrowse = 2, gmQuery = 3 };
using TGMDisplayMode = TGridDisplayMode;

// Record status bits.
enum : int {
  rsGridStored = 0x0001,
  rsGridModified = 0x0002,
  rsGridDeleted = 0x0004,
  rsGridPseudo = 0x0008,
};

// The five fonts of a grid, resolved from its grid component's font IDs.
struct TGridFonts {
  TQvFont LabelFont, DataFont, ReadOnlyFont, DeletedFont, PseudoFont;
};
// Resolves the fonts in their order: data, label, read-only, deleted, pseudo.
TGridFonts ResolveGridFonts(TGridComponent& component);

class TGridManager;

// Record status bits scripts set and read.
enum : int { rsGridBookmarked = 0x0080, rsGridFlag100 = 0x0100 };

// The private message that refreshes a grid after permission changes (posted, coalesced).
constexpr std::uint32_t PM_GRIDREFRESH = 0x4422;

// The connector of a query row as the indicator column shows it: its code, what it means and
// whether it is drawn right-aligned.
struct TQueryRowCode {
  std::string Code;
  std::string Description;
  bool RightAligned = false;
};

// One identity of a commit: the table whose new records need a key, the key's name (the first
// identity column's target column) and the data set columns that receive it.
struct TIdentityEntry {
  std::string Table;
  std::string KeyName;
  std::vector<int> Columns;
};
// The identities, sorted by table name without regard to case.
using TIdentityMap = std::vector<TIdentityEntry>;

// The effective permission set of a grid.
enum : int { gpFind = 1, gpUpdate = 2, gpDelete = 4, gpAdd = 8 };

// The option bits of the Find and Replace dialogs as the grid's search reads them.
enum TSearchOption : int {
  soDown = 0x0001,
  soFindNext = 0x0002,
  soMatchCase = 0x0020,
  soReplaceAll = 0x0400,
  soWholeWord = 0x0800,
};

// Searches `text` for `pattern` from the selection `start`, `length` (start -1: the whole
// text) down or up (soDown), wrapping at the text's ends; on a match `start` and `length` give
// it. Without a text (null or empty) the text, pattern and options searched last are searched
// again; any other search remembers them (one memory for the whole process). With soWholeWord
// the nearest match must stand between delimiters (the text's ends, a blank and
// "'(),.:;<>[]{}) or nothing is found.
bool SearchControlText(const char* text, const std::string& pattern, int& start, int& length, int options);

// One display column: the column component's place among the grid component's children and
// its data set field (-1 when it has none). It is also the column as scripts see it.
class TColumnIndex : public IScriptColumn {
public:
  TColumnIndex(TGridManager* grid, int child_index, TColumnComponent* column)
      : ChildIndex(child_index), Column(column), grid_(grid) {}
  IScriptGrid* ParentGrid() const override;
  TReflected* ProgramObject() const override;

  std::int32_t ChildIndex = 0;
  std::int32_t DataIndex = -1;
  TColumnComponent* Column = nullptr;
  // The column was given a calculated field because its source column is not in the data set.
  bool Calculated = false;
  // Its Visible value as configured.
  bool ConfiguredVisible = true;
  // Its fonts, resolved on first use.
  std::unique_ptr<TQvFont> DataFont, LabelFont;
  // Its ColumnDataChangedCode is running.
  bool HookRunning = false;
  // Detail display: the editor's place (computed once), whether the place was defaulted
  // because none is configured, whether it is laid out, and its caption label.
  TRect DetailRect{0, 0, 0, 0};
  bool DefaultPlacement = false;
  bool ShownInDetail = false;
  QPointer<QLabel> DetailLabel;
  // A paste runs this column's value through its field events again (a RESTART command): the
  // in-place editor stays hidden and refusals are not shown.
  bool PasteRestart = false;

private:
  TGridManager* grid_;
};

// The primary-key values of a record, held as copies.
class TPrimaryKeyValuesList {
public:
  // Stores a copy: texts are duplicated, 8-byte numbers copied into storage of the list's own.
  void AddValue(const TVarRec& value);
  int Count() const { return static_cast<int>(entries_.size()); }
  const TVarRec& Value(int index) const { return entries_.at(static_cast<std::size_t>(index))->record; }

private:
  struct TEntry {
    TVarRec record;
    std::string text;
    double number = 0;
    std::uint8_t bytes[8] = {};
  };
  std::vector<std::unique_ptr<TEntry>> entries_;
};

// The container of the detail display. The editors are placed on its content widget. The
// first time it shows after a switch to detail display it loads the current record.
class TNoFlickerScrollBox : public QScrollArea {
public:
  explicit TNoFlickerScrollBox(TGridManager* grid);
  TGridManager* Grid() const { return grid_; }
  QWidget* Content() const { return widget(); }
  bool FirstShowDone() const { return first_show_done_; }
  void ClearFirstShow() { first_show_done_ = false; }

protected:
  void showEvent(QShowEvent* event) override;
  // The wheel scrolls neither the form nor the records.
  void wheelEvent(QWheelEvent* event) override;

private:
  TGridManager* grid_;
  bool first_show_done_ = false;
};

// The caption label of a detail editor: its mnemonic activates the editor, a left press goes
// on to the container.
class TFocusLabel : public QLabel {
public:
  TFocusLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
  void SetFocusControl(IGridEditor* editor);
  IGridEditor* FocusControl() const { return focus_control_; }
  TColumnComponent* Tag = nullptr;

protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  IGridEditor* focus_control_ = nullptr;
};

class TGridManager : public TDrawGrid,
                     public TReflected,
                     public IGridManager,
                     public ICommitGrid,
                     public IServerGrid,
                     public IScriptGrid,
                     public IMessageTarget {
  QV_PUBLISHED(TGridManager, TReflected)

public:
  using TNotifyEvent = std::function<void(TGridManager& sender)>;
  using TRecordEvent = std::function<void(TGridManager& sender, int record)>;

  // Builds the grid for `component`, which it owns from now on: fonts, lists, the column setup
  // (GridSetup), menus. A grid kind derives and adds its own setup in its constructor.
  explicit TGridManager(std::unique_ptr<TGridComponent> component);
  ~TGridManager() override;
  TGridManager(const TGridManager&) = delete;
  TGridManager& operator=(const TGridManager&) = delete;

  // --- Identity.
  std::uint64_t SerialId() const { return serial_id_; }
  TGridComponent* GridComponent() const { return grid_component_.get(); }
  std::string GridName() const;
  std::int32_t ObjectKind() const { return grid_component_ ? grid_component_->ObjectKind() : 0; }
  bool IsHeaderGrid() const override;
  TQvConfiguration* Session() const { return grid_component_ ? grid_component_->Session() : nullptr; }
  const TGridFonts& Fonts() const { return fonts_; }
  const QFont& DataFont() const { return fonts_.DataFont.font; }

  // --- Setup.
  // Builds the column lists, the table-update order and the configured menu items.
  virtual void GridSetup();
  // Creates the main data set of `key` ("ShareData=", "InstanceID=" overrides).
  void SetDatasetKey(std::int32_t key);
  std::int32_t DatasetKey() const { return dataset_key_; }
  std::int32_t InstanceID = 0;
  // Opens the data set, maps the columns and sets the first state.
  void ActivateDataset(TGMState state);
  void MapColumnsToFields();
  // Applies the grid component's SortColumns to the data set.
  void Sort();
  // The change event of the grid component's SortColumns.
  void SortColumnsChanged();
  // Raises "You can't change database properties while the grid is active." while active.
  bool CheckInactive();
  bool IsDatasetActive() const;
  TDataSetComponent* Dataset() const { return dataset_.get(); }
  void SetDatasetFilter(const std::string& filter);
  virtual void AddDatasetListeners();
  void SetLinkObject(std::unique_ptr<TObject> link);
  TObject* LinkObject() const { return link_object_; }
  void SetDataSection(TObject* section) { data_section_ = section; }
  TObject* GetDataSection() const { return data_section_; }
  void SetTabComponent(TObject* tab) { tab_component_ = tab; }
  TObject* TabComponent() const { return tab_component_; }
  void SetParentControl(QWidget* parent);
  QWidget* GetParentControl() const { return parentWidget(); }
  // The notebook the grid is shown in; without one the notebook operations raise.
  void SetNotebookLink(INotebookLink* link) { notebook_ = link; }
  INotebookLink* NotebookLink() const { return notebook_; }
  QWidget* GetNotebookWindow();
  // Run once by the notebook after the grid was activated.
  virtual void InitialShow();
  virtual void SetDesignMode(bool on);
  // Sends the layout message to the column (every column when null) while column states may
  // be updated.
  virtual void UpdateColumnStates(TColumnComponent* column);
  void SetColumnStatesEnabled(bool on) { column_states_enabled_ = on; }
  // The display name of a record.
  std::string GetRecordName(int record);
  std::string GetNameColumn();

  // --- The display columns.
  int DisplayColumnListCount() const { return static_cast<int>(display_columns_.size()); }
  TColumnIndex& DisplayColumnEntry(int col) { return *display_columns_.at(static_cast<std::size_t>(col)); }
  // The source column names shown in tabular display, in display order. A change made to the
  // list from outside (a script) reorders and hides the columns as SetDisplayColumns does.
  const TStringList& DisplayColumns() const { return display_column_names_; }
  TReflectedStringList* DisplayColumnsList() { return &display_column_names_; }
  // Replaces the shown columns and their order (unknown and invisible names are reported and
  // dropped; when none is left every column not hidden in tabular display is shown).
  void SetDisplayColumns(const std::vector<std::string>& names);
  const TStringList& SourceColumns() const { return source_columns_; }
  const TStringList& PrimaryKeyColumns() const { return primary_key_columns_; }
  const TUpdateColumns& TargetColumns() const { return target_columns_; }
  const TUpdateOrder& TableUpdateOrder() const { return table_update_order_; }
  bool UsesRecordVariables() const { return uses_record_variables_; }
  const std::vector<QAction*>& ConfiguredMenuItems() const { return configured_menu_items_; }
  QMenu* TitleMenu() const { return title_menu_; }
  QMenu* CellMenu() const { return cell_menu_; }
  TNoFlickerScrollBox* InternalScroll() const { return internal_scroll_.get(); }
  TSymbolTable* CustomProps() const { return custom_props_.get(); }

  std::uint8_t TitleOffset = 1;
  std::uint8_t IndicatorOffset = 1;
  bool RecordConsistency = false;
  // True while a paste runs through an editor (write it through SetPasting).
  bool Pasting = false;
  // True while an import writes its rows into the grid and saves them.
  bool Importing = false;

  // --- State and display.
  TGMState State() const { return state_; }
  // Changes the state: between insert and browse on a grid that may add and update only State
  // changes; entering or leaving query state switches the data set's mode, the indicator width
  // and the display, then the state notification runs (grid_query.cpp).
  virtual void SetState(TGMState state);
  TGMState GetMode() const;
  bool InQueryMode() const { return state_ == gmQuery; }
  TGMDisplayMode GetDisplayMode() override { return display_mode_deferred_ ? pending_display_mode_ : display_mode_; }
  void SetDisplayModeValue(TGMDisplayMode mode) { display_mode_ = mode; }
  bool CanAdd = false, CanUpdate = false, CanFind = false, CanDelete = false;
  virtual void UpdatePermissions() {}
  // Stores CanAdd; every writer of CanAdd should go through it so that a grid kind may react.
  virtual void SetInsertAllowed(bool on) { CanAdd = on; }

  // --- Columns.
  TColumnComponent* GetColumnComponent(int col) override;
  TColumnComponent* GetColumnByName(const std::string& name);
  int GetColumnIndex(const std::string& name) override;
  int GetDataIndex(int col);
  int GetColumnOfDataIndex(int field);
  int GetFieldIndex(const std::string& name);
  int GetColumnCount() override { return DisplayColumnListCount(); }
  TColumnComponent* GetCurrentColComponent() override { return current_column_; }
  void SetCurrentColComponent(TColumnComponent* column) { current_column_ = column; }
  // The display column of a column component matched by its ComponentKey; -1 when this grid
  // does not show it. GetColumnIndexOfKey is the same for a bare key.
  int GetColumnIndexOfKey(std::int32_t key);
  void InvalidateComponentColumn(const TColumnComponent& column);

  // --- Current record and counts.
  int GetCurrentRecord() override;
  void SetCurrentRecord(int record) override;
  int GetRecordCount() override;
  // Moves the current row by `delta` rows (clamped to the grid's rows); every record
  // navigation goes through it.
  virtual void MoveBy(int delta);

  // --- Reading cells.
  std::string GetCellText(int col, int record) override;
  std::string GetCellTextFetched(int col, int record);
  std::string GetCellTextByName(const std::string& name, int record);
  std::string GetCellDisplayValue(int grid_col, int grid_row);
  std::string GetAsString(int col, int record) override;
  std::int32_t GetAsInteger(int col, int record);
  Variant GetAsVariant(int col, int record) override;
  Variant GetCellValue(int col, int record) override;
  int GetCellQueryMode(int col, int record);
  // A value as cell text by field type; `blank` for a null value.
  std::string FormatValue(const TVarRec& value, int field_type, bool blank);

  // --- Writing cells.
  // The write primitive: a text, or a stream for blob fields.
  void SetCell(int col, int record, const char* value, std::unique_ptr<TMemoryStream> stream = nullptr);
  void SetCellByName(const std::string& name, int record, const char* value);
  void SetAsString(int col, int record, const std::string& text);
  void SetAsInteger(int col, int record, std::int32_t value);
  void SetAsVariant(int col, int record, const Variant& value) override;
  void SetCellValue(int col, int record, const Variant& value) override;
  void SetCellQueryMode(int col, int record, int kind) override;
  void CellChanged(int col, int record);
  void RecalculateCell(int col, int record);
  void CalculateCell(int col, int record) override { RecalculateCell(col, record); }

  // --- Records.
  bool GetRecordStored(int record) override;
  void SetRecordStored(int record, bool on) override;
  bool GetRecordModified(int record) override;
  void SetRecordModified(int record, bool on) override;
  bool GetRecordDeleted(int record) override;
  void SetRecordDeleted(int record, bool on) override;
  bool GetRecordNew(int record) override;
  void SetRecordNew(int record, bool on) override;
  bool GetRecordUpdated(int record) override;
  void SetRecordUpdated(int record, bool on) override;
  bool GetRecordPseudo(int record) override;
  void SetRecordPseudo(int record, bool on) override;
  void MarkRecordPseudo(int record);
  // Appends a record with the values (parallel arrays) and answers nothing; the record is the
  // last one.
  void InsertRow(const std::vector<const char*>& fields, const std::vector<const char*>& values);
  void AddRow(const std::vector<const char*>& fields = {nullptr}, const std::vector<const char*>& values = {nullptr});
  int AddEmptyRow();
  void RequestNewRow() { new_row_requested_ = true; }
  void AppendNewRecordRow();
  void RemoveRecordRow(int record);
  void DeleteRecord(int record);
  void UndeleteRecord(int record);
  bool RefreshRecord(int record);
  // The person's refresh of one record: the record as stored now, with what was typed into it
  // since the last save kept (a save refused because someone else changed the row stores it
  // after this refresh).
  bool RefreshRecordKeepingEdits(int record);
  // A new list of the primary-key values of the record of `grid_row` (the caller owns it).
  std::unique_ptr<TPrimaryKeyValuesList> GetPrimaryKeyValues(int grid_row);
  int FindRecordByKey(const TPrimaryKeyValuesList& list);

  // --- Modified state.
  virtual bool GetModified();
  void SetModified(bool on);
  void SetModifiedFlag(bool on);
  void ClearModified();
  bool DetailUpdating() override { return detail_updating_; }
  void SetDetailUpdating(bool on) { detail_updating_ = on; }
  // Modified := whether any record is modified or deleted; `force` fires the notification
  // even when the value is unchanged.
  void UpdateModifiedFromRecords(bool force);

  // --- Synchronisation.
  void ResetDisplay(int row);
  bool CheckRecordCount();
  bool TakeDataChanged();
  void InvalidateTotalCell(int col, int total_row);
  void InvalidateTitleCell(int col);
  void InvalidateRowOfRecord(int record);
  int SeenChangeCount() const { return seen_change_count_; }

  // --- Notifications and hooks (grid_notify.cpp).
  virtual void RecordCountChanged();
  virtual void GridStored();
  virtual void GridModified();
  virtual void StateChanged();
  virtual void BeforeEdit() {}
  virtual void CurrentRecordChanged();
  virtual void RecordChanged();
  virtual void ActivateGrid();
  void RunClearToAddCode();
  void RecordCalculation(int record);
  // The data set's notifications.
  void DataChanged();
  void CellChangedNotification(int field, int record);
  bool EventsEnabled() const { return events_enabled_; }
  bool BypassEditors() const { return bypass_editors_; }
  void SetNotificationsSuspended(bool on) { notifications_suspended_ = on; }
  // Runs a hook procedure of `self` protected (reported and dropped) or not; answers the
  // script's result.
  Variant RunHook(TOvraProc* hook, TQvComponent* self, const std::string& label, const std::string& event_name,
                  TColumnIndex* column = nullptr, std::vector<Variant> args = {}, bool protect = true);
  // The veto rule of BeforeDeleteRecordCode: only a result that converts to false vetoes.
  static bool DeleteVetoed(const Variant& result);
  // The veto rule of BeforeCommitCode and DuringTransactionCode: a result whose negation
  // converts to true vetoes.
  static bool CommitVetoed(const Variant& result);

  TNotifyEvent OnRecordCountChanged, OnGridModified, OnGridStored, OnStateChanged;
  TRecordEvent OnRecordChanged;
  TNotifyEvent OnExitFirst, OnExitLast;

  // --- The automation and accessibility hooks.
  ComPtr<IDispatch> RowObject(int record, bool pseudo = false);
  ComPtr<IDispatch> DataSetObject();

  // --- Later operations with their base behaviour.
  virtual void RefreshAfterReload() {}
  // Clears the user's filter outside query state (nothing here; the notebooks' grid has one).
  virtual void ClearUserFilter() {}

  // --- Query state, find and required fields (grid_query.cpp).
  // The notebook's Find command: into query state with the first editable column focused.
  void EnterQueryMode();
  // Back to browse state without searching.
  virtual void ExitQueryMode();
  // Clears the criteria in query state (only the current row's with `row_only`), else the user
  // filter; answers 0.
  int ClearFindCriteria(bool row_only);
  // Searches with the query rows' criteria; false without CanFind, when the open edit refuses
  // or nothing was found. The server's find script, context and committing grid are restored on
  // every path.
  virtual bool Find();
  // Whether a cell holds nothing: null (empty) or, trimmed, an empty text (blank); with
  // `use_editor` the visible editor of the current record is read instead.
  bool IsCellEmpty(int col, int record, bool use_editor);
  bool IsCellBlank(int col, int record, bool use_editor);
  // The problem-report lines of missing required and important values (null when none).
  std::unique_ptr<TStringList> GetMissingFields(int record);
  std::unique_ptr<TStringList> GetCurrentMissingFields();
  std::unique_ptr<TStringList> GetMissingRecords(bool include_important);
  // Reports the missing fields `names` of `record`: raises EMissingColException to keep the
  // user on the record, or answers true once the user cleared a new record.
  virtual bool ReportMissingRequiredFields(int record, int col, const std::string& names);
  // The words of one criterion cell ("is ...", "has no value", ...).
  std::string GetCriterionDescription(int grid_col, int grid_row);
  // The connector of query row `record` (grid_query.cpp).
  TQueryRowCode GetQueryRowCode(int record);
  // The indicator column's hint for a grid row (empty: no hint).
  std::string IndicatorHint(int grid_row);
  // The grid's query in words, each new line starting with `prefix`.
  std::string GetSearchCriteriaDescription(const std::string& prefix);
  // The criterion texts of code 1 of a display column, one per query row that has one.
  void GetColumnQueryValues(int col, TStringList& list);

  // --- Record defaults, preparation and commit (grid_commit.cpp).
  // Defaults, initialisation scripts and calculations of a new record or query row.
  void SetRecordDefaults(int record);
  // Writes the update stamps (Initial 7 and 8) of a stored record that is saved again.
  void ApplyUpdateStamps(int record);
  // The identities of the columns the commit writes.
  TIdentityMap MassageRecord();
  // Keys of a new record, update stamps of a changed one, then the add or update calculations;
  // false when an error was recorded as the record's message.
  virtual bool PrepareRecordForCommit(int record, const TIdentityMap& tables);
  // Saves the grid's changes in one transaction around the commit scripts; false when nothing
  // was saved (every change kept).
  bool Commit(bool header_commit);
  // ICommitGrid: the scripts the data server runs around its transaction.
  Variant DuringTransaction() override;
  void AfterCommit() override;
  void BeforeFind() override;
  void SetBrowseState() override;

  // --- Attributes, marks and permissions (grid_attributes.cpp).
  std::int32_t GetCellBackgroundColor(int col, int record) override;
  std::int32_t GetCellForegroundColor(int col, int record) override;
  void SetCellBackgroundColor(int col, int record, std::int32_t color) override;
  void SetCellForegroundColor(int col, int record, std::int32_t color) override;
  int GetCellRequired(int col, int record) override;
  void SetCellRequired(int col, int record, int value) override;
  int GetCellOptional(int col, int record) override;
  void SetCellOptional(int col, int record, int value) override;
  int GetCellReadOnly(int col, int record) override;
  void SetCellReadOnly(int col, int record, int value) override;
  int GetCellVisible(int col, int record) override;
  void SetCellVisible(int col, int record, int value) override;
  bool IsCellReadOnly(int col, int record);
  bool IsCellVisible(int col, int record);
  bool GetRecordBookmarked(int record) override;
  void SetRecordBookmarked(int record, bool on) override;
  bool HasBookmarks();
  bool GetRecordFlag100(int record) override;
  void SetRecordFlag100(int record, bool on) override;
  bool GetCellStored(int col, int record) override;
  bool GetCellUpdated(int col, int record) override;
  bool GetCellModified(int col, int record) override;
  void SetCellModified(int col, int record, bool on) override;
  bool GetCellNotStored(int col, int record) override;
  bool GetCellDeleted(int col, int record) override;
  int GetRecordPermissions(int record) override;
  void SetRecordPermissions(int record, int bits) override;
  // Whether a stored record's permissions lack write (the read-only verdict of painting and
  // editing).
  bool RecordLacksWrite(int record);
  int GetPermissionSet();
  bool CanEditRecord(int record);
  virtual bool CanCopySelection();
  virtual bool CanModifySelection();
  std::string GetGridComponentName() override { return GridName(); }
  TReflected* GetGridSelf() override { return this; }
  ComPtr<IDispatch> GetParentRecord() override;
  ComPtr<IDispatch> GetWholeDataSet() override;
  // Nulls every display column of the record (empty texts in query state).
  void ClearRecord(int record);
  // The current column's hint in the main window's status line.
  void ShowColumnHint();
  // Whether the notebook's section set or the grid itself suppresses events.
  bool IsUpdating() { return updating_ || (notebook_ && notebook_->Updating()); }
  void SetUpdating(bool on) { updating_ = on; }

  // --- Detail display (grid_detail.cpp): one record at a time, its column editors laid out
  // as a form on the scroll box with a caption label before each.
  // Switches the display; raises ECancelActive when the active editor refuses to be left.
  void SetDisplayMode(TGMDisplayMode mode);
  virtual void ToggleDisplayMode();
  // While deferred, DisplayMode reads and writes PendingDisplayMode only; ending the deferral
  // applies it.
  void SetDisplayModeDeferred(bool on);
  bool DisplayModeDeferred() const { return display_mode_deferred_; }
  TGMDisplayMode PendingDisplayMode() const { return pending_display_mode_; }
  bool DetailShown() const { return detail_shown_; }
  bool IsVisibleInDisplay();
  bool GetDetailUpdating() { return display_mode_ == dmDetail && detail_updating_; }
  virtual void ShowDetail(TGMDisplayMode previous);
  virtual void HideDetail();
  // A null container means the scroll box.
  virtual void SetupDetailLayout(QWidget* container);
  virtual void PlaceDetailControls(QWidget* container);
  virtual void CreateDetailLabels(QWidget* container);
  // Loads the current record into the editors (every column when `column` is null).
  virtual void PopulateDetail(int record, TColumnComponent* column);
  // Writes modified editors into the current record; false when the active editor refuses.
  virtual bool StoreDetailEdits(TColumnComponent* column, bool use_previous, bool quiet);
  virtual void ClearDetailControls();
  virtual void FlushDetailControls();
  virtual void FocusDetailControl(bool force);
  virtual void ShowDetailLayout();
  virtual bool DetailAvailable() { return true; }
  virtual void RealignDetail();
  // Lays the detail form out on `panel` (the scroll box when null) and answers its extent.
  void RenderDetailInto(QWidget* panel, TRect& extent);
  void StyleCellEditor(int col, int record);
  void RefreshDetailControl(TColumnComponent& column);
  void FocusNextControl(bool forward);
  int IndexOfFocusedDetailControl();
  static bool IsFocusWithin(const QWidget* control);
  QWidget* DetailContainer() const { return detail_container_; }
  // Tab position -> column, in order.
  const std::multimap<int, TColumnComponent*>& DetailTabOrder() const { return detail_tab_order_; }
  bool DetailStyling() const { return styling_; }

  // --- Painting, keys, mouse and scrolling (grid_view.cpp).
  // Whether a cell in `state` is drawn highlighted (selected, with goDrawFocusSelected or
  // goRowSelect).
  virtual bool IsCellHighlighted(int col, int row, TGridDrawState state);
  // Draws `text` clipped to `rect`, filling it: mode 0 left at rect.Left + x_offset, mode 2
  // right-aligned 3 pixels inside the right edge; both at rect.Top + y_offset. Nothing for a
  // null text or another mode.
  void DrawCellText(QPainter& canvas, const TRect& rect, int x_offset, int mode, const char* text, int y_offset);
  // The data or label font of a display column (the grid's when the column names none).
  const TQvFont& ColumnFont(TColumnIndex& entry, bool label);
  // The indicator glyph `index` (0 arrow, 1 edit, 2 insert, 3 deleted, 4 problem).
  const QImage& IndicatorImage(int index) const;
  // The display column and record being drawn (-1, -1 outside drawing); column editors read
  // it while they paint.
  int DrawingColumn() const { return drawing_col_; }
  int DrawingRecord() const { return drawing_record_; }
  bool Drawing() const { return drawing_; }

  // Record navigation; everything ends in MoveBy.
  void First();
  void Last();
  void Next();
  void Previous();
  // Onto the trailing row, then the first editable column.
  void New();
  // The row to enter from `row` going forward or backward: records that may not be entered
  // (deleted, or the trailing row without the right to add or find) are stepped over.
  virtual int NextSelectableRow(int row, bool forward);
  // Whether the record may be entered.
  virtual bool CanSelectRecord(int record);
  // Whether the current record may be left: a modified record must have its required fields.
  virtual bool CanLeaveRecord(int record);
  // Called by what leaving a record runs before it may change the rows (the prompt for missing
  // required fields, the notebook's save prompt): while a move asks CanLeaveRecord, the key
  // values of the record it moves to are taken now, so that the move finds that record again.
  void KeepLeaveTargetKeys();
  // The check of a modified record's required fields; false keeps the cursor on the record
  // (grid_query.cpp).
  virtual bool CheckRequiredFields(int record);
  // Fits the width of grid column `grid_col` to its caption and the texts of its cells.
  void AutoSizeColumn(int grid_col);
  // Sorts by grid column `grid_col` (with `add` after the sort columns there are), keeping the
  // current record.
  void Sort(int grid_col, bool add, bool ascending);
  // Makes grid column `grid_col` current (clamped); false when the pending edit refuses.
  bool SelectColumn(int grid_col);
  // Tab and Shift+Tab in tabular display.
  void MoveInNavigationOrder(bool forward);
  void FocusNextField(bool forward);
  virtual void FocusFirstEditable(bool force);
  // Whether a click may take the focus; takes it when it may.
  bool CanFocusOnClick();
  void DoExitFirst();
  void DoExitLast();
  // The grid became the active grid of its notebook, or stopped being it.
  void GridActivated();
  virtual void GridDeactivated();
  // The column and row of the last right click on a title or an indicator cell.
  int MenuColumn = -1;
  int MenuRow = -1;
  // Tab moves around inside the grid instead of leaving it.
  bool TabWrap = true;
  // When off, cell contents and the focus rectangle are not drawn.
  bool ContentDrawing = true;
  // A click takes the focus.
  bool FocusOnClick = true;
  // The columns in data-entry order (empty: Tab follows the display columns).
  std::vector<TColumnComponent*> DataEntryOrder;

  // --- In-place editing in tabular display (grid_edit.cpp).
  // An in-place editor is open over EditedColumn / EditedRecord (-1, -1 when none).
  bool Editing() const { return editing_; }
  int EditedColumn() const { return edited_col_; }
  int EditedRecord() const { return edited_record_; }
  // Opens the current column's editor over the current cell.
  void ShowCellEditor();
  // Opens the editor and hands it the typed character, or the click at client (x, y).
  void ShowEditorWithKey(char key);
  // F2: opens the editor over the current cell with the caret after its text, nothing selected.
  void ShowEditorWithCaretAtEnd();
  void ShowEditorWithMouse(int x, int y, bool double_click);
  // The notebook's focus-change manager processes its queued focus changes now.
  void ProcessFocusQueue();
  // Offers a click to the widgets a column's editor draws in its cells: 0 not handled, 1
  // handled, 2 handled and the editor should open.
  int ClickCellWidget(int x, int y, bool double_click, int record, int col);
  // Closes the editor, storing (post) or dropping its value; false when its field refuses to
  // be left.
  bool EndCellEdit(bool post, bool refocus);
  virtual bool PostCellEdit();
  bool CancelCellEdit();
  // Ends an open edit before the record changes; false keeps the record.
  virtual bool PostPendingEdit();
  // Writes the editor's value of `column` into its cell; the one write path of editors.
  void StoreEditorValue(TColumnComponent& column, bool keep_editing, bool quiet, bool use_previous);
  // Makes the active field give up the focus; false when it refuses.
  virtual bool ExitActiveControl(bool force);
  // Selects the column and record, and opens the editor there when asked.
  void GotoCell(int col, int record, bool show_editor);
  // When set, a stored editor value is followed by CellChanged.
  bool StoreRefresh = false;

  // --- Clipboard (grid_clipboard.cpp). The selection travels in three layouts at once: the
  // internal one ("Qv Grid": raw values, cells ended by byte $FE and rows by byte $FF, which
  // UTF-8 text never holds), CSV ("CSV") and tab-separated text; pasted text goes through the
  // cells' editors and field events, like typing.
  // Copies the selection: raw values with Ctrl unless `key` is C or X (so Ctrl+Insert copies raw
  // values and Ctrl+C display values), a title line unless Shift or for a single column.
  virtual void CopyToClipboard(Qt::KeyboardModifiers modifiers = Qt::NoModifier, int key = 0);
  virtual void CutToClipboard(Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Pastes the internal layout when the clipboard has it, else its text, from the selection's
  // top-left cell.
  virtual void PasteFromClipboard();
  // Pastes an empty text into every selected cell of a record, without the refusal box.
  virtual void ClearSelection();
  virtual void SelectAll();
  void CopyRecord(int record, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void PasteRecord(int record);
  // The selected cells in a layout (the internal one, else CSV or tab-separated text) with raw
  // or display values and an optional title line; none when the selection lies below the
  // records.
  std::optional<std::string> BuildClipText(bool internal, bool csv, bool raw, bool titles);
  // A cell's value as copied raw: binary fields as "<__binary>" hex "</__binary>", dates as
  // fixed-format numbers, else the value's text.
  std::string GetRawCellText(int col, int record);
  // A cell's value as the column's editor shows it (empty when formatting fails).
  std::string GetDisplayCellText(int col, int record);
  // Pastes a block from display column `start_col` of `first_record` on: internal layout, or
  // TAB and CR / LF separated text. Rows past the records are added while adding is allowed.
  void PasteBlock(const std::string& text, int start_col, bool internal, int first_record);
  // Pastes `text` into one cell through its editor; true when the editor took the value. A
  // refusal is shown once ("Not all values were pasted") unless the selection is being cleared.
  bool PasteCell(int col, int record, const std::string& text);
  // Sets Pasting; the current column is marked to run its value through its field events while
  // it lasts.
  void SetPasting(bool on);

  // --- Text search and replace (grid_search.cpp). The Find and Replace dialogs hand over their
  // texts and option bits (TSearchOption).
  // Find: searches the cells (tabular display) or the current column's editor (detail display).
  void FindDialogFind(const std::string& pattern, int options);
  // Replace and Replace all.
  void ReplaceDialogReplace(const std::string& pattern, const std::string& replacement, int options);
  // Searches `control` (an edit or combo box; any other control, the grid among them, has no
  // text) or, for the grid itself, the cells; selects the match. "Text not found: " in find mode.
  bool FindInControl(QWidget* control, const std::string& pattern, bool replace_mode, int options);
  // Searches the cells after (Down) or before the current cell, never the current cell, without
  // wrapping; the match becomes the current cell.
  bool SearchGrid(const std::string& pattern, int options);

  // --- Menus and sorting from the titles (grid_menus.cpp). The title menu acts on MenuColumn,
  // the cell menu on MenuRow (a grid row).
  // The menus' OnPopup: the items' enabled and checked states.
  virtual void TitleMenuPopup();
  virtual void CellMenuPopup();
  // The cell menu's item at `index` (separators count).
  QAction* CellMenuItem(int index) const;
  // Copies grid column `grid_col` from the first record row to the last row.
  void CopyColumn(int grid_col);
  // A title click: ascending by display column `col` alone, then descending, then nothing.
  void ToggleSortByColumn(int col);
  // The cell menu's commands.
  virtual void MenuBookmark();
  virtual void MenuCut();
  virtual void MenuCopy();
  virtual void MenuPaste();
  virtual void MenuClear();
  virtual void MenuDelete();
  virtual void MenuUndelete();
  virtual void MenuRefreshData();
  virtual void MenuShowErrors();
  virtual void MenuShowDetail();
  virtual void LaunchNotebook() {}
  virtual void LaunchRelationNotebook() {}
  // The query-row operators of the menu row (a new query row on the trailing row).
  virtual void SetAndCriteria();
  virtual void SetOrCriteria();
  virtual void SetNotCriteria();
  virtual void SetNoRecordsCriteria();
  virtual void StartNewExpression();
  virtual void SetFilterCriteria();
  virtual void SetFilterAndFindCriteria();
  // A configured menu item's action: its Code, else its MessageNumber, else its FileKey.
  void RunConfiguredMenuItem(TCustomMenuItemComponent& item);
  // Command `tag` + $47E7 to the session's main window, now; nothing for a tag of 0 or less.
  void RunMenuItemCommand(int tag);
  void RunMenuItemCode(TOvraProc* code);
  // Runs the private copy of file component `key`'s local file, without a shell; a failure is
  // the configuration error "TGridManager.ExecuteFile: Improperly configured menu item with key ".
  void ExecuteFile(int key);

  // --- Drops (grid_drop.cpp). The grid and its detail container take drags: drop scripts may
  // accept and perform them (DropQuery, DropExecute); rows of another grid of this process
  // ("Qv Grid Ref"), blocks of text pasted into the cells, and files dropped onto a notebook,
  // which go to its import wizard as names (nothing dropped is run).
  // One step of a drag: kind 0 enter, 1 over, 2 leave, 3 drop; answers the effect (0 none,
  // 1 copy, 2 move, 4 link).
  virtual int HandleDrop(int kind, const QMimeData* data, int effect, const QPoint& global, Qt::KeyboardModifiers keys);
  // The grid kind's own drop handling (none here).
  virtual int HandleOleDrop(int, const QMimeData*, int, const QPoint&, Qt::KeyboardModifiers) { return 0; }
  // Rows of `source` over and onto a cell (the notebooks' grid takes them).
  virtual bool DragOver(TGridManager&, TGridCoord) { return false; }
  virtual void DropGridRows(TGridManager&, TGridCoord) {}
  virtual QWidget* GetDetailContainer() { return internal_scroll_.get(); }
  // Forwards `target`'s drags to HandleDrop as the viewport's are (a kind's own detail widget).
  void AddDropTarget(QWidget* target);
  // The "Qv Grid Ref" data naming this grid: the process id (4 bytes), the grid's serial id
  // (8 bytes, both little-endian) and its notebook's identifier; empty without a notebook.
  QByteArray GridReference();
  // The live grid `data` names when this process wrote it for a notebook that is still open;
  // null for any other data.
  TGridManager* ReferencedGrid(const QByteArray& data);
  // The same for a reader outside the grids: `notebooks` (null: the source grid's own link)
  // tells whether the named notebook is still open.
  static TGridManager* GridOfReference(const QByteArray& data, INotebookLink* notebooks = nullptr);
  // Dropped text as a block in the internal layout ($FE between fields, $FF between records)
  // with its record count and largest field count; false when it holds no field.
  static bool NormaliseDroppedText(const std::string& text, bool csv, bool internal, std::string& block, int& records,
                                   int& fields);
  // The drop highlight: the target cells and whether they are shown.
  const TGridRect& DropHighlight() const { return drop_rect_; }
  bool DropHighlighted() const { return drop_highlighted_; }
  // The kind of the drag in progress.
  bool GridRowsDrop = false, FilesDrop = false, TextBlockDrop = false, OleDropAccepted = false;

  // --- Relation setup and the detail image (grid_relations.cpp).
  // Adds the rows the relation-type table asks of a relation grid for header objects of type
  // `object_type_key` (relation rules, then object rules whose keys no record holds; one empty
  // row for generic rules), marked required or important, then runs RelationSetupCode.
  void RelationSetupByObjectType(std::int32_t object_type_key);
  // Shows the grid again after relation setup added rows.
  void AfterRelationSetup();
  // Saves a picture of the detail display (the file suffix's format, else BMP); raises "Grid
  // must be in detail mode" in tabular display.
  void WriteDetailImage(const std::string& file_name);
  // The detail image in place of the live detail view while the notebook is inactive, and back.
  void SnapshotDetail();
  void ShowLiveDetail();

  // --- Focus, data-entry order and window handling (grid_focus.cpp).
  // Whether the focus is in the grid or its detail container.
  bool ContainsFocus();
  // Focuses the first field (the first entry of DataEntryOrder when there is one).
  void SetFocus();
  // Focuses the last field.
  virtual void FocusLastField();
  bool HasDataEntryOrder() const { return !DataEntryOrder.empty(); }
  // Makes the run of this grid's columns nearest the end of the navigation list `keys` (the
  // list's last entry, the worksheet's key, left out) its data-entry order and the only
  // editable columns; a list that names none of them leaves every column read-only.
  void RestrictEditToColumns(const std::vector<std::int32_t>& keys);
  // The grid base's cell selection: the column becomes current; accessibility hears of it.
  void GridSelectCell(int col, int row);
  // Raises the accessibility focus and selection events of a display column's cell in the
  // current record.
  void NotifyCellFocus(int col);
  void InvalidateRecordRow(int record) { InvalidateRowOfRecord(record); }
  // Updates the please-wait window while the notebook runs over records in bulk.
  void ShowBulkProgress();
  // The data server's flags that keep it from calling its cell listeners and from marking
  // changed cells (false and nothing without data set or server).
  bool GetDataServerQuiet();
  void SetDataServerQuiet(bool on);
  void SetDataServerNoChangeMarks(bool on);

  // Keys a field editor hands on to the grid (Tab, Enter, Escape, ...): the grid's key-down
  // and key-press handling; a key the grid takes becomes 0.
  void EditorKeyDown(int& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); }
  void EditorKeyPress(char& key) { KeyPress(key); }

  // --- IMessageTarget: the grid's private messages, delivered now or posted.
  void Dispatch(TMessage& message) override;
  void Post(const TMessage& message) override;

  // --- IGridManager (the rest).
  int GetColumnIndexOfComponent(const TColumnComponent& column) override;
  void InvalidateCell(int col, int row) override;
  void FocusColumnComponent(TColumnComponent& column) override;
  bool IsNewRecord(int record) override;
  bool IsEditingColumn(const TColumnComponent& column) override;
  bool InQueryState() override { return state_ == gmQuery; }
  bool AllowFind() override { return grid_component_ && grid_component_->AllowFind(); }
  bool AllowAdd() override { return grid_component_ && grid_component_->AllowAdd(); }
  bool AllowUpdate() override { return grid_component_ && grid_component_->AllowUpdate(); }
  bool RetrievesDetailImmediately() override { return grid_component_ && grid_component_->RetrieveDetailImmediately(); }
  // Columns not shown (the invisible ones, listed last) have no width.
  int GetColWidth(int col) override;
  void SetColWidth(int col, int width) override;
  void RefreshColumnTitle(int col) override { InvalidateTitleCell(col); }
  void CheckColumnLayout() override {}
  void FocusNextControl() override { FocusNextControl(true); }
  void ColumnChanged(TColumnComponent&) override {}
  TDataSetComponent* DataSet() override { return dataset_.get(); }
  IGridManager* GetHeaderGrid() override;
  int AddRef() override { return ++ref_count_; }
  int Release() override { return --ref_count_; }
  int RefCount() const { return ref_count_; }

  // --- IServerGrid.
  bool GetIsHeaderGrid() const override { return IsHeaderGrid(); }
  bool FindScriptRunning() const override { return find_script_running_; }
  void SetFindScriptRunning(bool running) override { find_script_running_ = running; }
  bool HasSectionSet() const override { return notebook_ != nullptr; }
  bool GuaranteeAllFinds() const override { return notebook_ && notebook_->GuaranteeAllFinds(); }
  TQvDatabase* DefaultDB() const override { return notebook_ ? notebook_->DefaultDB() : nullptr; }
  void SetDefaultDB(TQvDatabase* database) override {
    if (notebook_) notebook_->SetDefaultDB(database);
  }

  // --- IScriptGrid.
  TReflected* ProgramObject() const override { return const_cast<TGridManager*>(this); }
  const void* DataSection() const override { return data_section_; }
  IScriptSectionSet* DataSectionSet() const override { return notebook_ ? notebook_->ScriptSectionSet() : nullptr; }

protected:
  void SetCol(int value) override;
  void SetRow(int value) override;
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
  void KeyPress(char& key) override;
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool double_click) override;
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The menus of a right click are the grid's own (mousePressEvent): the context menu request
  // that follows it ends here, so no window around the grid shows its menu instead.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void ScrollBarAction(Qt::Orientation bar, int action, int thumb = -1) override;
  bool CanEditShow() override;
  bool event(QEvent* event) override;
  void ColumnMoved(int from_index, int to_index) override;
  void ColWidthsChanged() override;
  bool SelectCell(int col, int row) override;
  void Paint() override;
  void resizeEvent(QResizeEvent* event) override;
  void TimedScroll(TGridScrollDirections direction) override;
  void wheelEvent(QWheelEvent* event) override;
  bool EndColumnDrag(bool moved, int& origin, int& destination, const QPoint& point) override;

private:
  friend class TColumnIndex;
  // After a record was read again: the modified mark, its row or the detail form shown anew.
  void ShowRefreshedRecord(int record);
  void BuildMenus();
  void ConnectMenus();
  friend class TGridDropTarget;
  void RegisterDropTargets();
  // The cell a drop point (global) stands for, and the drop scripts' answer for it.
  TGridCoord DropCell(const QPoint& global);
  int RunDropScript(TOvraProc* script, TGridCoord cell);
  bool IsDataCell(TGridCoord cell) const;
  void SetDropRect(TGridCoord cell, int width, int height);
  // The query-row operators' steps: the row's record (a new query row for the trailing row),
  // its flags, and writing them with the record status (-1: unchanged).
  int PrepareQueryRowOperator();
  int QueryRowFlags(int record);
  void ApplyQueryRowFlags(int record, int flags, int status);
  // A menu action built from a menu-item component.
  QAction* MakeMenuAction(TQvComponent& child);
  void DisplayColumnListChanged();
  // A change of display_column_names_ made from outside the grid.
  void DisplayColumnNamesChanged();
  // Marks the grid's own fill of display_column_names_ for its lifetime.
  class TDisplayNamesFill {
  public:
    explicit TDisplayNamesFill(TGridManager& grid);
    ~TDisplayNamesFill();
    TDisplayNamesFill(const TDisplayNamesFill&) = delete;
    TDisplayNamesFill& operator=(const TDisplayNamesFill&) = delete;

  private:
    TGridManager& grid_;
    bool was_;
  };
  void ApplyColumnWidths();
  bool QueryModesAgree() const;
  bool Live() const { return events_enabled_; }
  void RunColumnDataChanged(TColumnIndex& entry);
  TDBServer* Server() const { return dataset_ ? dataset_->Server() : nullptr; }
  void UpdateSeenChangeCount();
  void MarkRecordModified(int record);
  // `scroll` false: the row becomes current where it is, the view stays (a move made while the
  // grid paints must not scroll the rows being painted).
  void MoveToRowQuietly(int row, bool scroll = true);
  // The grid's own part of a computed key move: the target and top-left cells.
  void FinishKeyMove(TGridCoord target, TGridCoord top_left, bool shift);
  void DrawIndicatorCell(QPainter& canvas, int row, const TRect& rect);
  void DrawDataCell(QPainter& canvas, int c, int r, const TRect& rect, TGridDrawState state);
  bool IsRequiredHighlight(TColumnIndex& entry, int record, bool required);
  void ShowColumnHint(TColumnComponent* column);
  void PopupTitleMenu(int col, const QPoint& global);
  void HandleGridMessage(std::uint32_t msg);
  // The attribute object of a cell for writing; raises `refusal` where none can be.
  IDrawCellInfo& CellInfoForUpdate(int col, int record, const char* refusal);
  IDrawCellInfo* CellInfoForRead(int col, int record);
  // False when CellInfoForRead answers null for every column of the record (and the record).
  bool RecordHasCellInfo(int record);
  void AttributeChanged(int col, int record, bool colour);
  int CellStatus(int col, int record);
  void PrepareRecords(int from, const TIdentityMap& tables, bool& ok);
  void RunAfterFind();
  std::string RowDescription(int record);
  // The grid component's key as the trace texts show it.
  std::string GridKeyText() const;

  std::unique_ptr<TGridComponent> grid_component_;
  std::unique_ptr<TDataSetComponent> dataset_;
  std::uint64_t serial_id_ = 0;
  TGridFonts fonts_;
  std::int32_t dataset_key_ = 0;
  TObject* link_object_ = nullptr;
  std::unique_ptr<TObject> owned_link_;
  TObject* data_section_ = nullptr;
  TObject* tab_component_ = nullptr;
  INotebookLink* notebook_ = nullptr;
  TGMState state_ = gmUninitialized;
  TGMDisplayMode display_mode_ = dmTabular;
  std::vector<std::unique_ptr<TColumnIndex>> display_columns_;
  TReflectedStringList display_column_names_;
  // Set while the grid fills display_column_names_ itself.
  bool filling_display_names_ = false;
  TStringList source_columns_;
  TStringList primary_key_columns_;
  TUpdateColumns target_columns_;
  TUpdateOrder table_update_order_;
  std::vector<QAction*> configured_menu_items_;
  QMenu* title_menu_ = nullptr;
  QMenu* cell_menu_ = nullptr;
  std::unique_ptr<TNoFlickerScrollBox> internal_scroll_;
  std::unique_ptr<QLabel> detail_image_;
  std::unique_ptr<TSymbolTable> custom_props_;
  TColumnComponent* current_column_ = nullptr;
  bool modified_ = false;
  int seen_change_count_ = 0;
  bool uses_record_variables_ = false;
  int column_update_depth_ = 0;
  bool initial_show_done_ = false;
  int ref_count_ = 0;
  TDataSetComponent::TCookie data_cookie_ = 0, refresh_cookie_ = 0, record_cookie_ = 0;
  const void* count_cookie_ = nullptr;
  bool data_changed_ = false;
  bool new_row_requested_ = false;
  bool populating_ = false;
  bool in_data_change_ = false;
  bool notifications_suspended_ = false;
  bool events_enabled_ = false;
  bool bypass_editors_ = false;
  bool detail_updating_ = false;
  bool column_states_enabled_ = true;
  // True while the column states follow a change of the current record (RecordChanged): in
  // tabular display the columns then lay out only what depends on the record.
  bool record_states_ = false;
  // While MoveBy asks CanLeaveRecord: the row it moves to (-1: none) and, once KeepLeaveTargetKeys
  // took them, the key values of its record.
  int leave_target_row_ = -1;
  std::unique_ptr<TPrimaryKeyValuesList> leave_target_keys_;
  // UpdateColumnStates's list of the pass's columns and, for each, whether an earlier entry
  // shows it too; kept for the next pass.
  std::vector<TColumnComponent*> pass_columns_;
  std::vector<char> pass_repeated_;
  bool pass_columns_busy_ = false;
  bool internal_move_ = false;
  bool find_script_running_ = false;
  bool updating_ = false;
  // The key block size of the records being prepared for a commit (-1: the session's).
  int key_batch_ = -1;
  // The commit scripts the data server runs while this grid commits.
  TOvraProc* during_transaction_code_ = nullptr;
  TOvraProc* after_commit_code_ = nullptr;
  bool design_mode_ = false;
  bool drawing_ = false;
  int drawing_col_ = -1;
  int drawing_record_ = -1;
  std::vector<QAction*> column_menu_items_;
  bool editing_ = false;
  int edited_col_ = -1;
  int edited_record_ = -1;
  bool post_edit_ = false;
  // Set while ClearSelection pastes: refusals show no box.
  bool quiet_paste_ = false;
  // The column Pasting marked, and the bytes a binary paste hands to the cell with the editor's
  // value.
  TColumnIndex* pasting_entry_ = nullptr;
  std::unique_ptr<TMemoryStream> paste_stream_;
  // The drag in progress: the drop object, the source grid of rows, the text block, the files.
  std::unique_ptr<IGridDropObject> drop_object_;
  QPointer<TGridManager> drag_source_;
  std::string drop_block_;
  int drop_records_ = 0, drop_fields_ = 0;
  std::vector<std::string> dropped_files_;
  TGridRect drop_rect_;
  bool drop_highlighted_ = false;
  std::unique_ptr<QObject> drop_target_;
  // Off while the grid base handles mouse, focus and selection, so it starts no edit.
  bool cell_editor_allowed_ = true;
  // While a key or a press is handed to the cell editor: what the editor leaves unused comes
  // back to the grid through Qt's propagation and ends there, instead of being handed on again.
  bool handing_to_editor_ = false;
  IGridEditor* EditorOfColumn(TColumnComponent* column) const;
  TGMDisplayMode pending_display_mode_ = dmDetail;
  bool display_mode_deferred_ = false;
  bool detail_shown_ = false;
  bool styling_ = false;
  bool detail_labels_created_ = false;
  QWidget* detail_container_ = nullptr;
  std::multimap<int, TColumnComponent*> detail_tab_order_;
  QWidget* DetailTarget(QWidget* container) const;
  void RestoreTabular();
  // Writes a modified editor of the current record into its cell.
  void StoreDetailCell(TColumnIndex& entry, int col, int record, bool use_previous, bool quiet);
  bool DetailEditorRefuses();
  // PopulateDetail's work inside its trace section.
  void LoadDetailControls(TColumnComponent* only);
  IGridEditor* EditedEditor() const;
};

}  // namespace qv
