#pragma once
// TDataSection: one section of a notebook's section set. The header section holds the header
// grid on its page "Corporate"; a binder is a paged section whose page 0 is the data explorer
// and whose pages 1 and up belong to the worksheet's tab components. A binder keeps one
// TGridInfo per tab and makes the tab's grid only when the tab is first shown or asked for.
// Every grid of a notebook is made here (AddGrid), its class chosen by the grid component's
// GridStyle (notebook/grid_styles.h). GUI thread only.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "notebook/find_dialogs.h"
#include "notebook/section.h"
#include "platform/com/com_ptr.h"
#include "platform/reflect/published.h"
#include "platform/rtl/object.h"

namespace qv {

class TDataExplorer;
class TDataGrid;
class TDataSectionSet;
class TGridManager;
class TQvAutoObject;
class TQvComponent;
class TQvConfiguration;
class TSymbolTable;
class TTabComponent;
class TWorksheetComponent;

class EDataSectionException : public Exception {
public:
  using Exception::Exception;
};

// One tab of a binder, filled from its tab component.
struct TGridInfo {
  TDataGrid* Grid = nullptr;  // owned; null until made
  std::int32_t TabKey = 0;
  std::int32_t FooterDataSet = 0;
  std::string FooterDataSetFilter;
  std::string FooterFindSQL;
  std::int32_t FooterGrid = 0;
  std::int32_t ObjectKind = 0;
  std::string Worksheet2;
  std::string RelationWorksheet;
  std::string Caption;
  std::string Name;
  TTabComponent* TabComponent = nullptr;
  std::string Hint;
  bool Visible = false;
  bool OriginalVisible = false;
};

// The flags of GetTabByNumberParams.
constexpr int kTabCheckRelationSetup = 1;
constexpr int kTabNoReload = 2;
constexpr int kTabNoCreate = 4;

class TDataSection : public TPagedSection, public TObject, public TReflected {
  QV_PUBLISHED(TDataSection, TReflected)

public:
  // A section of `set` (the header section when `header`).
  TDataSection(TDataSectionSet& set, bool header);
  ~TDataSection() override;

  TDataSectionSet& DataSectionSet() const { return set_; }
  TQvConfiguration* Configuration() const;
  bool IsHeaderSection() const { return is_header_; }
  bool IsBinder() const override { return !is_header_; }
  TDataGrid* ActiveGrid() const { return active_grid_; }
  void SetActiveGrid(TDataGrid* grid) { active_grid_ = grid; }
  TDataGrid* HeaderGrid() const { return header_grid_; }
  // The binder's data explorer on page 0 (null in the header section).
  TDataExplorer* Explorer() const { return explorer_; }
  void SetHeaderGrid(TDataGrid* grid) { header_grid_ = grid; }
  std::int32_t HeaderGridKey() const { return header_grid_key_; }
  std::int32_t HeaderWorksheetKey() const { return header_worksheet_key_; }
  std::int32_t HeaderObjectKind() const { return header_object_kind_; }
  void SetHeaderObjectKind(std::int32_t kind) { header_object_kind_ = kind; }
  TSymbolTable* CustomProps() const { return custom_props_.get(); }
  TQvAutoObject* AutomationObject() const { return automation_.Get(); }
  // Frees the section's automation object and makes a new one bound to `notebook`.
  void SetWorksheetAlias(TQvAutoObject* notebook);

  // --- Tabs (binders).
  // The pages are the set's tab list; one TGridInfo per tab component of the worksheet (in
  // SortOrder order), entry 0 empty for the explorer.
  void LoadTabs(TWorksheetComponent& worksheet);
  int TabCount() const { return static_cast<int>(tabs_.size()); }
  // The entry of tab n; null for 0 and outside the list.
  TGridInfo* TabInfo(int n);
  // Makes the grid of tab n when it has none; raises "Cannot find grid [-1]." for -1, null
  // for 0.
  TDataGrid* EnsureTabGrid(int n);
  // The grid of tab n loaded for the header record (flags: kTab...).
  TDataGrid* GetTabByNumberParams(int n, int flags);
  TDataGrid* GetTabByNumber(int n) { return GetTabByNumberParams(n, kTabCheckRelationSetup); }
  TDataGrid* GetTabByName(const std::string& name);
  int FindTab(const TQvComponent* component) const;
  // The tab whose grid `grid` is; -1 for none.
  int PageOfGrid(const TGridManager& grid) const;
  std::string GetTabHint(int n) const;
  void SetTabHint(int n, const std::string& text);
  std::vector<std::string> GetRawTabList() const;
  std::int32_t TabKey(int n) const;
  TDataGrid* GetTabGrid(int n) const;
  // The tab's worksheet keys: -1 for no entry, 0 for an empty text, a "!name" text runs the
  // stored script of that name for its integer result.
  std::int32_t Worksheet2(int n);
  std::int32_t RelationWorksheet(int n);

  // --- Grids.
  // Builds grid component `grid_key` (the tab's footer grid under `parent_grid`) and the grid
  // for it; a tab grid goes to entry `tab_index`. Raises on failure and leaves no grid behind.
  TDataGrid* AddGrid(std::int32_t grid_key, int tab_index, std::int32_t parent_object_kind, bool parent_is_query,
                     TDataGrid* parent_grid, const std::string& filter, std::int32_t data_set_key,
                     const std::string& page_name);
  // Binds the "@@column" variables of the grid's columns to the header record's values.
  void UpdateGridExtVars(TGridManager* grid);
  // The header record changed: every tab grid is marked for reload and the shown one loads.
  void LoadForHeaderRecord(std::int32_t worksheet_key, int record);
  // On the explorer page: the explorer lists anew for the header record.
  void ConfigureExplorer();
  void MarkGridsForRefresh();
  // Readies the section for data entry (display mode, new record, leaving query state).
  void PrepareDataEntry();
  // Closes the data sets of the tab grids.
  void ReleaseData();
  // The page-changed handler.
  void SectionPageChanged(int page);
  // The header object key of a header record: its "object_key", else its first primary-key
  // column; 0 without either.
  std::int32_t HeaderObjectKeyByRecord(int record);
  // The name of the active grid's current record; empty in query state or without a record.
  std::string ActiveName() const;
  // Frees every tab grid (the binder is closing).
  void FreeTabGrids();
  // The tab whose tab component has `key`; -1 when none.
  int FindTabByKey(std::int32_t key) const;

  // --- Saving.
  // Saves the section: the header grid as header, or a binder's tab grids as footers, the
  // shown one reloaded back to its row. False when a grid refuses or a required value is
  // missing; other failures raise.
  bool Commit();
  // Reloads `grid` for the header record and returns to its row by its key values.
  void RecordsRefreshAGrid(TDataGrid& grid);
  // A new record in the active grid (command 905 of a binder).
  void EditGotoNew();
  // The main window's menus follow; the set drops unused tab windows.
  void UpdateMenusAndTabs();
  // Realigns the section, the explorer (its splitter at a quarter of its width) and the detail
  // of the active grid and, when it is another one, of the header grid.
  void RealignGrids();

  // --- Commands for the active grid (notebook_commands.cpp); without one they raise
  // EDataSectionException.
  void RecordsStopFinding();
  void RecordsDelete();
  void RecordsClearFindCriteria();
  void RecordsRefreshGrid();
  void RecordsRefreshRow();
  void EditGotoFirst();
  void EditGotoLast();
  void EditGotoNext();
  void EditGotoPrevious();
  // The Find and Replace dialogs on the active grid (the Find dialog where it was last left).
  void EditFind();
  void EditReplace();
  TFindDialog* FindDialog() const { return find_dialog_; }

  void ShowActive() override;
  void ShowInactive() override;

protected:
  bool HandleMessage(TMessage& message) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  TDataGrid& CommandGrid(const char* action) const;
  std::int32_t WorksheetKeyOf(const std::string& text, int n, const char* label, const char* property);
  void ResolveAtVariables(TDataGrid& grid);
  // The instance under which this section's grids share their data servers: the set's for the
  // header and the first binder (whose tab rows the explorer shares), one of its own for every
  // further binder, so that two binders of one tab keep their own rows and criteria.
  std::int32_t GridInstanceID();

  TDataSectionSet& set_;
  bool is_header_;
  std::vector<TGridInfo> tabs_;
  TDataGrid* active_grid_ = nullptr;
  TDataGrid* header_grid_ = nullptr;
  TDataExplorer* explorer_ = nullptr;  // a child of page 0; freed first by the destructor
  std::unique_ptr<TDataGrid> own_header_grid_;
  std::int32_t header_grid_key_ = 0;
  std::int32_t header_worksheet_key_ = 0;
  std::int32_t header_object_kind_ = 0;
  std::unique_ptr<TSymbolTable> custom_props_;
  std::uint32_t own_instance_id_ = 0;
  ComPtr<TQvAutoObject> automation_;
  QPointer<TFindDialog> find_dialog_;
};

}  // namespace qv
