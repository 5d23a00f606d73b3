#pragma once
// TDataSectionSet: the content of a notebook window. Section 0 is the header section with the
// header grid; every further section is a binder with one page per tab of the worksheet, the
// set's tab set switching the page of the active binder (with the tabs' LeaveTabCode and
// EnterTabCode). The set is the notebook its grids are linked to (INotebookLink), the open
// notebook its worksheet component asks (IWorksheetSectionSet) and the section set its
// scripts run in (IScriptSectionSet). A change of header record reloads the binders after
// 250 ms, at once while the window is not the active one or GuaranteeAllFinds is set.
// GUI thread only.

#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "grids/notebook_link.h"
#include "notebook/data_section.h"
#include "notebook/section_set.h"
#include "platform/com/variant.h"
#include "platform/reflect/reflected_strings.h"
#include "script/host/ovra_environment.h"

namespace qv {

class IImportWizard;
class INotebookReportWizard;
class TDataGrid;
class TDataSection;
class TDataSetComponent;
class TDBServer;
class TMemoryStream;
class TQueryList;
class TURIInfo;

class EDataSectionSetException : public Exception {
public:
  using Exception::Exception;
};

// The tab object of a tab that has a tab component: its visibility and colour are the
// component's.
class TTabComponentObject : public ITabObject {
public:
  explicit TTabComponentObject(TTabComponent& tab) : tab_(tab) {}
  bool GetVisible() const override { return tab_.IsVisible(); }
  void SetVisible(bool visible) override { tab_.SetVisible(visible); }
  std::int32_t GetTabColor() const override { return tab_.TabColor(); }
  void SetTabColor(std::int32_t color) override;
  TTabComponent& Tab() const { return tab_; }

private:
  TTabComponent& tab_;
};

class TDataSectionSet : public TSectionSet,
                        public TReflected,
                        public INotebookLink,
                        public IWorksheetSectionSet,
                        public IScriptSectionSet {
  QV_PUBLISHED(TDataSectionSet, TReflected)

public:
  // The base set in `window` for `session`; empty until CreateSections.
  TDataSectionSet(QWidget* window, TQvConfiguration& session);
  ~TDataSectionSet() override;

  // --- Construction, one per opening mode. Each answers the set shown in `window`, or raises
  // and leaves nothing behind.
  static TDataSectionSet* CreateNormal(QWidget* window, TWorksheetComponent& worksheet);
  static TDataSectionSet* CreateFind(QWidget* window, TWorksheetComponent& worksheet);
  static TDataSectionSet* CreateForObject(QWidget* window, TWorksheetComponent& worksheet, std::int32_t kind,
                                          std::int32_t key);
  static TDataSectionSet* CreateForRelation(QWidget* window, TWorksheetComponent& worksheet, std::int32_t key);
  // No binders; the new header record gets `name` in the header grid's name column.
  static TDataSectionSet* CreateAddObject(QWidget* window, TWorksheetComponent& worksheet, const std::string& name);
  // The data-entry modes: CreateNormal or CreateAddObject, then the navigation list (the
  // data-entry component's child keys), which the set keeps.
  static TDataSectionSet* CreateWithNavigation(QWidget* window, TWorksheetComponent& worksheet,
                                               std::vector<std::int32_t> navigation);
  static TDataSectionSet* CreateAddObjectWithNavigation(QWidget* window, TWorksheetComponent& worksheet,
                                                        const std::string& name, std::vector<std::int32_t> navigation);
  // The common body: tabs, header section and grid, the binders.
  void CreateSections(bool find_start, TWorksheetComponent& worksheet);

  TQvConfiguration& Configuration() const { return session_; }
  TDataSection* HeaderSection() const { return header_section_; }
  TDataGrid* GetHeaderGrid() const;
  TDataGrid* GetActiveGrid() const;
  std::uint32_t UniqueID() const { return unique_id_; }
  const std::string& CaptionText() const { return caption_text_; }
  TSymbolTable* CustomProps() const { return custom_props_.get(); }
  TQvAutoObject* AutomationObject() const { return automation_.Get(); }
  TQvAutoObject* NotebookAutomation() const { return notebook_automation_.Get(); }
  // Frees the automation object and makes a new one bound to the notebook's.
  void SetWorksheetAlias(TQvAutoObject* notebook);
  bool FindMode() const;
  // True while the set is being destroyed.
  bool Destroying() const { return destroying_; }
  bool GetDetailMode() const;
  void SetDetailMode(bool on);
  bool AutoUpdate = false;
  bool RefocusOnActiveControl = true;
  void SetGuaranteeAllFinds(bool on) { guarantee_all_finds_ = on; }
  std::int32_t WorksheetKey() const { return worksheet_ ? worksheet_->ComponentKey() : 0; }
  // The worksheet component's CommitImmediately; false and nothing without a worksheet.
  bool GetCommitImmediately() const { return worksheet_ && worksheet_->GetCommitImmediately(); }
  void SetCommitImmediately(bool on);
  // True outside find mode; in find mode whether the active grid's query criteria parse (true
  // when there is no active grid or data server).
  bool GetQueryCriteriaValid();
  // The whole search of the notebook as readable text: the header grid's criteria, then those
  // of every made tab grid of every binder.
  std::string GetSearchCriteriaDescription();
  // The notebook window's size.
  int GetWindowWidth() const;
  void SetWindowWidth(int width);
  int GetWindowHeight() const;
  void SetWindowHeight(int height);
  // The tab set's multi-line mode; false and nothing without a tab set.
  bool GetMultiRowTabs() const;
  void SetMultiRowTabs(bool on);
  // GetRawTabList as a list scripts can read: the set's own list, refilled at every read.
  TReflectedStringList* RawTabList();
  // The active section as the notebook section it is; a section of another set is refused.
  TDataSection* GetActiveDataSection() const { return dynamic_cast<TDataSection*>(ActiveSection()); }
  void SetActiveDataSection(TDataSection* section);
  // The Tag of the notebook window, which the window gives its set.
  void SetNotebookTag(int tag) { notebook_tag_ = tag; }
  bool SwitchingToDataEntry() const { return switching_to_data_entry_; }
  void SetSwitchingToDataEntry(bool on) { switching_to_data_entry_ = on; }
  // True while the binders choose their first visible tab for data entry.
  bool ChoosingFirstTab() const { return choosing_first_tab_; }

  // --- Binders.
  int GetBinderCount() const { return GetNumberSections() - 1; }
  void SetBinderCount(int count);
  TDataSection* OpenBinders(int count, int tab);
  // Opens another binder loaded for the current header record; answers its section.
  TDataSection* NewBinder();
  void CloseBinder(int n);
  void ShowBinder();
  void ActivateHeaderSection();
  void ActivateGrids();
  void DeactivateGrids();
  void ScaleGrids(int percent);
  void RealignSections();
  // Every binder on its explorer page lists the explorer anew for the current header record
  // (what an automation client that drives the notebook calls once it is done).
  void ConfigureExplorer();
  void ReleaseBinderData();
  void DestroyUnusedTabs() { DestroyUnusedTabsExcept(-1); }
  void DestroyUnusedTabsExcept(int n);
  // Runs when the window becomes visible: the first tab whose EnterTabCode accepts it.
  void EnterFirstTab();
  // The binders (sections 1 and up) in order.
  std::vector<TDataSection*> Binders() const;

  // --- Tab access (the first binder is section 1).
  int GetTabNumber() const;
  void SetTabNumber(int n);
  std::string GetTabName();
  void SetTabName(const std::string& name);
  int GetTabIndex(const std::string& name);
  std::string GetIndTabName(int n);
  std::string GetIndTabCaption(int n);
  TDataSetComponent* GetIndTabDataset(int n);
  TTabComponent* GetTabComponent(int n);
  std::int32_t GetTabComponentKey(int n);
  bool GetTabVisibleAt(int n) { return GetTabVisible(n); }
  void SetTabVisible(int n, bool visible);
  std::int32_t GetTabColor(int n);
  void SetTabColor(int n, std::int32_t color);
  std::string GetTabHint(int n);
  void SetTabHint(int n, const std::string& text);
  int GetTabCount();
  std::vector<std::string> GetRawTabList();
  TDataGrid* GetTabByName(const std::string& name);
  TDataGrid* GetTabByNumber(int n) { return GetTabByNumberParams(n, kTabCheckRelationSetup); }
  TDataGrid* GetTabByNumberParams(int n, int flags);
  TDataGrid* GetGridByNumber(int n) { return GetTabByNumberParams(n, 0); }
  TDataGrid* GetTabGrid(int n);
  TOvraProc* GetTabLeaveTabProc(int n);
  TOvraProc* GetTabEnterTabProc(int n);
  TOvraProc* GetTabLaunchNotebookProc(int n);
  TOvraProc* GetTabLaunchRelationNotebookProc(int n);
  // Automated methods 2 to 4: the value of tab n of the first binder; -1 with no binder.
  std::int32_t TabKey(int n);
  std::int32_t Worksheet2(int n);
  std::int32_t RelationWorksheet(int n);

  // --- Header criteria and the find.
  void SetHeaderObjectKey(std::int32_t key, std::int32_t kind);
  void SetHeaderObjectKeys(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& kinds);
  void SetHeaderRelationKey(std::int32_t key);
  // A two-dimensional array: along the second dimension the query rows, along the first the
  // column name (index 0) and the value (index 1). A three-dimensional array (name / value,
  // column, query row) puts several columns into each query row.
  void SetHeaderCriteria(const Variant& criteria);
  // Every section's active grid posts its pending edit; false at the first refusal.
  bool ValidateGrids();

  // --- What the notebook tells of itself (data_section_set_script.cpp).
  // A script that opens a new notebook of the worksheet and puts it into this state (every
  // line ending CR LF); `flags` go to the criteria writers ($40 added for a grid in detail
  // display). The Variant form resolves an object to its default property; absent gives 16.
  std::string CreateScript(unsigned flags);
  std::string CreateScript(const Variant& flags);
  void WriteSectionsScript(TMemoryStream& stream, unsigned flags);
  void WriteSectionScript(TDataSection& section, TMemoryStream& stream, unsigned flags);
  void WriteGridScript(TMemoryStream& stream, TDataGrid& grid);
  // The record link of the search: the worksheet's name, the header's and the made tab grids'
  // sorts and criteria, the active grid's simplified name ("0" without one). Raises with more
  // than one binder.
  ComPtr<TURIInfo> GetURI();
  void AddGridQueryItems(TDataGrid& grid, TQueryList& list);
  // A picture of the set as it shows now, filled with the button face first; the file's
  // extension chooses the format (an unknown one raises).
  void WriteNotebookImage(const std::string& file_name);
  // A dropped mail item: its type library joins the session's list, then the worksheet's
  // OutlookAddCode runs protected with the item.
  void OutlookAdd(IDispatch* item);
  // Automated method 10: outside find mode and once every grid posted its pending edit, a new
  // report wizard of the notebook titled after it, attached quietly and shown when `show` is
  // true; its automation object is answered (null when refused). Raises without a report unit.
  ComPtr<IDispatch> StartNBReport(const Variant& show);
  // A new report wizard of the notebook titled after it and attached quietly, not shown, for a
  // saved report design; the set keeps it. Raises without a report unit.
  INotebookReportWizard& StartDesignReport();
  // Command 401: under the same conditions the report wizard runs on the set, the focused
  // window getting the focus back afterwards.
  void ReportsNotebookReport();
  // Automated method 11: the import wizard of the active grid, else the header grid; run
  // modally when `show` is true (nothing answered), else its automation object is answered.
  // Raises without an import unit.
  ComPtr<IDispatch> StartImport(const Variant& show);

  // --- Dirty state, binder refresh, data entry.
  bool GetDirty();
  bool GetFooterSectionsDirty();
  void NotifyDirtyChanged();
  void HeaderGridRecordChanged(TGridManager& grid, int record);
  void HeaderRecordChanged(TGridManager& grid, int record);
  bool BinderRefreshPending() const { return refresh_timer_.isActive(); }
  void BinderRefreshTimer();
  // Automated method 9: every binder marks its tab grids for reload.
  void SetRefresh();
  // Command 203: a new header record, the binders on their first visible tab.
  void RecordsDataEntry();
  bool InFind() const { return find_in_progress_; }
  // A find or a global search runs, or a grid's data server is fetching.
  bool CurrentlyFinding();
  void SetSearchInProgress(bool on) { find_in_progress_ = on; }

  // --- Record commands and the find (notebook_commands.cpp, notebook_find.cpp).
  // Command 201: find mode, or the find when in it; failures are shown in message boxes.
  void RecordsFind();
  // The same for automation, without boxes; true when the other state was reached.
  bool ToggleFindMode();
  // The save prompt, then the header grid and every made tab grid into query state; false
  // when the prompt refused.
  bool EnterFindMode();
  // The find over the header criteria and the binders' footer criteria. Raises
  // ENoRecordsFound (and returns to find mode) when nothing matched, EParseException for
  // invalid criteria.
  void ExecuteFind();
  // Copies a key table from `source`'s database into `destination`'s as `name` (the created
  // name on return), dropping the source table; false when it could not be copied.
  static bool MoveKeyTable(TDBServer& source, TDBServer& destination, const TFieldDefs& keys, std::string& name,
                           const std::string& source_table);
  // Command 202: the header's retrieval stops, else the active section's.
  void RecordsStopFinding();
  // The header's active grid and every made tab grid clear their criteria.
  void ClearAllFindCriteria(bool row_only);
  // Commands 205 and 206 (Ctrl held: only the current row).
  void RecordsClearFindCriteria();
  void RecordsClearAllFindCriteria();
  // Command 208: a binder's active grid reloads; on the header the find runs again and comes
  // back to the record by its key.
  void RecordsRefreshGrid();
  // $4414, $4415: the binders reload for the header record (after re-reading it).
  void RefreshBinders();
  void RefreshHeaderRecordAndBinders();
  // Whether the notebook's form editor is open on the set (the window then stays open).
  // The header grid or any created tab grid is in design mode (or the flag below is set).
  bool IsBeingDesigned() const;
  void SetBeingDesigned(bool on) { being_designed_ = on; }
  bool InCommit() const { return committing_; }
  void SetCommitting(bool on) { committing_ = on; }

  // --- Saving (data_section_set_save.cpp).
  // Saves the header grid, then every binder's grids with the header record's key values;
  // true on success. A failure keeps every change, the notebook dirty and the focus.
  bool Commit();
  // Command 207: Commit, and a warning when a data server kept records it could not save.
  void RecordsCommit();
  // Whether a grid's data server still holds records whose save failed.
  bool SaveIncomplete();
  // The header record's required fields, then every record of the first binder's tab grids;
  // true, or raises EMissingColException with the failing tab and record shown.
  bool CheckRequiredFields();
  // The save prompt before changes could be lost: reason 0 leaving a record or starting data
  // entry, 1 closing, finding, refreshing or closing a binder, 2 switching tabs. True when the
  // operation may go on.
  bool CheckSaveChanges(int reason) override;
  // Whether the save prompt was shown since the last read; the read clears it.
  bool GetDialogAppeared() override;
  // The header record the prompt was last answered No for (-1 none, -2 after a header change).
  int AnsweredRecord() const { return answered_record_; }
  // Command 905: data entry from the header or in find mode, else a new record in the active
  // section's grid.
  void EditGotoNew();
  // Commands 111 and 112: the header grid's display mode, and the binder's.
  void EditToggleMainView();
  void EditToggleBinderView();
  // Data-entry navigation: the data-entry component's child keys (read from the end: the
  // worksheet, the header's columns, each tab followed by its columns).
  void SetNavigationList(std::vector<std::int32_t> list);
  const std::vector<std::int32_t>& NavigationList() const { return navigation_list_; }
  // Restricts a grid to the navigation list's columns and sends its exits through it.
  void ApplyNavigation(TDataGrid& grid);
  // Moves from the grid's current field to the next (or previous) part of the entry order.
  void NavigateDataEntry(bool forward, TGridManager& grid);
  // Command 507: what is missing in the current record and in every tab, in a dialog.
  void ShowOptionalFields();
  // Automated method 5: ShowOptionalFields.
  void CheckNotebook() { ShowOptionalFields(); }
  // The notebook window refreshes its caption (set by the window).
  std::function<void()> OnRefreshCaption;
  // Runs after every commit that saved the whole notebook.
  std::function<void()> OnCommitted;

  // --- INotebookLink
  QWidget* NotebookWindow() override { return window(); }
  std::string NotebookIdentifier() override;
  TGridManager* HeaderGrid() override;
  TGridManager* ActiveGrid() override;
  std::string CurrentTabName() override { return GetTabName(); }
  bool Updating() override { return updating_; }
  void SetUpdating(bool on) override { updating_ = on; }
  void BulkProgress(TGridManager&) override {}
  IControlChangeManager* FocusChangeManager() override;
  ComPtr<IDispatch> StartImport(TGridManager& grid) override;
  // The section set of the open notebook window with that identifier.
  INotebookLink* FindNotebook(const std::string& identifier) override;
  bool GuaranteeAllFinds() override { return guarantee_all_finds_; }
  TQvDatabase* DefaultDB() override { return default_db_; }
  void SetDefaultDB(TQvDatabase* database) override { default_db_ = database; }
  IScriptSectionSet* ScriptSectionSet() override { return this; }
  bool SwitchingForDataEntry() override { return choosing_first_tab_; }
  TWorksheetComponent* Worksheet() override { return worksheet_; }
  THeaderPermissions& HeaderPermissions() override { return header_permissions_; }
  void ForEachGrid(bool with_header, const std::function<bool(TGridManager&)>& visit) override;
  void FlushBinderRefresh() override;
  std::vector<TTabComponent*> VisibleTabComponents() override;
  TGridManager* TabGridOf(TGridManager& grid, TTabComponent& tab) override;
  void RefreshBinderGrids() override;
  std::string FillHeaderKeyTable(const std::string& base, const TFieldDefs& keys) override;
  void SetSectionTitleInfo(TGridManager& grid, const std::string& text) override;
  void RefreshGrid(TGridManager& grid) override;
  // The worksheets of lookup fields (data_section_set_links.cpp): notebook windows of their own
  // (the add modes hidden until shown as the add dialog), or through the main window.
  IObjectNotebook* CreateForObject(std::int32_t object_key, std::int32_t worksheet_key) override;
  IObjectNotebook* CreateAddObject(const std::string& name, std::int32_t worksheet_key) override;
  IObjectNotebook* CreateDataEntryNamed(const std::string& name, std::int32_t data_entry_key) override;
  void OpenWorksheet(std::int32_t worksheet_key, int mode) override;
  void OpenDataEntry(std::int32_t data_entry_key) override;
  // The File menu's Recent Items of the notebook's main window (nothing outside one).
  void AddHistory(const std::string& caption, const std::string& script) override;
  // The notebooks a grid's row opens (data_section_set_links.cpp): the grid's page in its
  // binder gives the tab and its worksheet keys; the windows open shown.
  TTabComponent* TabOfGrid(TGridManager& grid) override;
  std::int32_t TabWorksheetKey(TGridManager& grid, bool relation) override;
  ComPtr<IDispatch> OpenObjectNotebook(std::int32_t worksheet_key, std::int32_t object_kind,
                                       std::int32_t object_key) override;
  ComPtr<IDispatch> OpenRelationNotebook(std::int32_t worksheet_key, std::int32_t relation_key) override;

  // --- IWorksheetSectionSet
  void UpdateHeaderPermissions() override;
  int FindTab(const TQvComponent* tab) override;
  bool GetTabOriginalVisible(int index) override;
  ComPtr<IDispatch> HeaderRecordRow() override;

  // --- IScriptSectionSet
  TReflected* ProgramObject() const override { return const_cast<TDataSectionSet*>(this); }
  IScriptGrid* ActiveScriptGrid() const override;
  int NotebookTag() const override;
  TQvDatabase* DefaultDB() const override { return default_db_; }

  // --- Overrides of the base set.
  void TabSetHint(TSpecTabSet& sender, int index) override;
  void TabSetOnChange(TSpecTabSet& sender, int new_index, bool& allow) override;
  TPagedSection* AddPagedSection(const std::string& title) override;
  void ActivateSectionLook() override;
  void CloseSection(TSection* section) override;

protected:
  // The saving, data-entry and toggle commands the set carries out itself.
  bool HandleMessage(TMessage& message) override;

private:
  // The record commands of the set; false for other messages.
  bool HandleRecordCommand(TMessage& message);
  // A command for the active section's grid, else the header section's.
  void ForwardToActiveSection(TMessage& message);
  void SendFindModeIndicator(bool on);
  TDataSection* FirstBinder() const;
  // The binder the tab operations use from the header section; raises with `what` when there
  // is none.
  TDataSection* BinderForTabs(const std::string& error);
  TDataSection* ActiveBinder() const;
  // Runs a tab's LeaveTabCode / EnterTabCode; true when its answer allows the change.
  bool RunTabCode(TOvraProc* code, TTabComponent* tab, TDataGrid* grid, int page, int tab_index, const char* property);
  // The base page switch after an accepted tab change.
  void ShowTabPage(TDataSection& binder, int tab, TDataGrid* grid);
  void EnterHeaderQuery(TDataGrid& header);
  void RunHeaderFind(TDataGrid& header);
  // The save prompt's question and the work after its answer (data_section_set_save.cpp).
  bool AskToSave(int reason, int record);
  void RefreshCaption();
  // Selects tab n of `binder` without the tab scripts and the save rules.
  void SelectTabQuietly(TDataSection& binder, int n);
  void FocusNavigationTarget(bool forward, std::int32_t tab_key);

  TQvConfiguration& session_;
  TWorksheetComponent* worksheet_ = nullptr;
  TDataSection* header_section_ = nullptr;
  TQvDatabase* default_db_ = nullptr;
  std::string caption_text_;
  std::int32_t top_section_height_ = 0;
  std::uint32_t unique_id_ = 0;
  bool guarantee_all_finds_ = false;
  bool updating_ = false;
  bool find_in_progress_ = false;
  std::string header_keys_table_;
  bool committing_ = false;
  bool switching_to_data_entry_ = false;
  bool choosing_first_tab_ = false;
  bool header_changed_during_commit_ = false;
  int answered_record_ = -1;
  bool answered_result_ = true;
  bool dialog_appeared_ = false;
  std::vector<std::int32_t> navigation_list_;
  bool destroying_ = false;
  bool being_designed_ = false;
  int notebook_tag_ = 0;
  THeaderPermissions header_permissions_;
  std::unique_ptr<TSymbolTable> custom_props_;
  ComPtr<TQvAutoObject> automation_;
  // The last wizards started; their automation objects may keep them longer.
  std::shared_ptr<INotebookReportWizard> report_wizard_;
  std::shared_ptr<IImportWizard> import_wizard_;
  ComPtr<TQvAutoObject> notebook_automation_;
  QTimer refresh_timer_;
  QPointer<TGridManager> pending_refresh_grid_;
  int pending_refresh_record_ = -1;
  std::vector<std::unique_ptr<TTabComponentObject>> tab_objects_;
  std::unique_ptr<TReflectedStringList> raw_tab_list_;
};

// The next number of a section set, unique in the process: 1 first; 0 and -1 (as a 32-bit
// number) are skipped when the count wraps.
std::uint32_t NextSectionSetID();

}  // namespace qv
