#pragma once
// What a data grid asks of the notebook it is shown in. The notebooks are built above the
// grids and implement this face; a grid without one is not linked to a notebook.

#include <functional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

class QWidget;

namespace qv {

class IControlChangeManager;
class IScriptSectionSet;
class TGridManager;
class TObject;
class TQvDatabase;
class TTabComponent;
class TWorksheetComponent;

// The permissions of the current header record, which the header grid computes and the binder
// grids inherit.
struct THeaderPermissions {
  bool Add = false;
  bool Update = false;
  bool ConfiguredUpdate = false;
  bool Find = false;
  bool Delete = false;
};

class INotebookLink {
public:
  virtual ~INotebookLink() = default;
  // The notebook window and its identifier.
  virtual QWidget* NotebookWindow() = 0;
  virtual std::string NotebookIdentifier() = 0;
  // The header grid of the section set and the notebook's active grid (null when none).
  virtual TGridManager* HeaderGrid() = 0;
  virtual TGridManager* ActiveGrid() = 0;
  // The name of the tab the grid's section shows.
  virtual std::string CurrentTabName() = 0;
  // The notebook's updating flag: true while it suppresses events.
  virtual bool Updating() = 0;
  virtual void SetUpdating(bool on) = 0;
  // Updates the please-wait window during a bulk run over the grid's records.
  virtual void BulkProgress(TGridManager& grid) = 0;
  // The focus-change manager of the notebook's form (null when it has none).
  virtual IControlChangeManager* FocusChangeManager() = 0;
  // Opens the import wizard for the grid and answers its automation object (null when it has
  // none).
  virtual ComPtr<IDispatch> StartImport(TGridManager& grid) = 0;
  // The notebook of an open notebook window by its identifier (null when none).
  virtual INotebookLink* FindNotebook(const std::string& identifier) = 0;

  // --- The section set.
  virtual bool GuaranteeAllFinds() = 0;
  virtual TQvDatabase* DefaultDB() = 0;
  virtual void SetDefaultDB(TQvDatabase* database) = 0;
  // The section set as the script run context reads it.
  virtual IScriptSectionSet* ScriptSectionSet() = 0;
  // True while the section set turns its binders to their first visible tab for data entry;
  // the field editors run no AfterField meanwhile.
  virtual bool SwitchingForDataEntry() = 0;
  // The worksheet component of the notebook (null when none).
  virtual TWorksheetComponent* Worksheet() = 0;
  // The permissions of the current header record, written by the header grid.
  virtual THeaderPermissions& HeaderPermissions() = 0;
  // Calls `visit` with the header grid (when `with_header`), then every created tab grid of
  // every binder in order; stops at the first false answer.
  virtual void ForEachGrid(bool with_header, const std::function<bool(TGridManager&)>& visit) = 0;
  // Runs a pending deferred reload of the binders now.
  virtual void FlushBinderRefresh() = 0;

  // --- What grid kinds ask of their notebook (a notebook without tabs answers nothing).
  // The worksheet's visible tab components in SortOrder order: page n is entry n - 1.
  virtual std::vector<TTabComponent*> VisibleTabComponents() { return {}; }
  // The grid of `tab` in the data section of `grid`, made on first use; null when none.
  virtual TGridManager* TabGridOf(TGridManager& /*grid*/, TTabComponent& /*tab*/) { return nullptr; }
  // The active grid of every binder checks its relation setup again.
  virtual void RefreshBinderGrids() {}
  // The notebook's save prompt (reason 0: leaving a record); true when the grid may go on.
  virtual bool CheckSaveChanges(int /*reason*/) { return true; }
  // Whether the save prompt was shown since the last call.
  virtual bool GetDialogAppeared() { return false; }
};

}  // namespace qv
