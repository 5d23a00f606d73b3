#pragma once
// What a data grid asks of the notebook it is shown in. The notebooks are built above the
// grids and implement this face; a grid without one is not linked to a notebook.

#include <cstdint>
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
class TFieldDefs;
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

// A notebook window opened for the object of a lookup field: to show an object or to add one.
class IObjectNotebook {
public:
  virtual ~IObjectNotebook() = default;
  // The window, detached from any parent before it is shown modal.
  virtual QWidget* Window() = 0;
  // Shows the window modal; its modal result (mrOk, mrCancel, or 0 when it closed without
  // one).
  virtual int ShowModal() = 0;
  // The key of the header object (0 when there is none).
  virtual std::int32_t HeaderObjectKey() = 0;
  // The section set as automation object (null when none).
  virtual ComPtr<IDispatch> SectionSetObject() = 0;
  // Closes the window; the notebook is freed with it.
  virtual void Close() = 0;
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
  // The running find's table of every header key matching the header criteria (made on the
  // first call, named `base` + "_full"); '' outside a notebook.
  virtual std::string FillHeaderKeyTable(const std::string& /*base*/, const TFieldDefs& /*keys*/) { return {}; }
  // The title info of the grid's section (" (Filtered)" or '').
  virtual void SetSectionTitleInfo(TGridManager& /*grid*/, const std::string& /*text*/) {}
  // Reloads the grid for the header record and returns to its row.
  virtual void RefreshGrid(TGridManager& /*grid*/) {}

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

  // --- Worksheets of lookup fields. The notebook windows answered belong to the window layer
  // (the caller closes them through Close). A notebook that opens no worksheets answers null.
  // A notebook window for the object `object_key` in the worksheet `worksheet_key`, shown.
  virtual IObjectNotebook* CreateForObject(std::int32_t, std::int32_t) { return nullptr; }
  // A notebook window that adds an object named `name`, and its data-entry form, not shown yet.
  virtual IObjectNotebook* CreateAddObject(const std::string&, std::int32_t) { return nullptr; }
  virtual IObjectNotebook* CreateDataEntryNamed(const std::string&, std::int32_t) { return nullptr; }
  // The main window opens a worksheet as a notebook (`mode` 0: its normal mode) or a data-entry
  // notebook.
  virtual void OpenWorksheet(std::int32_t, int) {}
  virtual void OpenDataEntry(std::int32_t) {}
  // An entry in the main window's recent items.
  virtual void AddHistory(const std::string&, const std::string&) {}

  // --- Opening the notebook of a grid's row (the cell menu's Open Notebook and Open Relation
  // Notebook). The tab component of the binder page that shows `grid` (null for the header
  // grid and outside a binder).
  virtual TTabComponent* TabOfGrid(TGridManager& /*grid*/) { return nullptr; }
  // That page's Worksheet2 (with `relation`: RelationWorksheet) as a worksheet key: 0 when
  // empty; a text beginning with "!" runs the stored script it names. A text that is no number
  // raises its conversion error.
  virtual std::int32_t TabWorksheetKey(TGridManager& /*grid*/, bool /*relation*/) { return 0; }
  // Opens a notebook window of the worksheet on an object or on a relation and answers its
  // section set's automation object (null when none opened).
  virtual ComPtr<IDispatch> OpenObjectNotebook(std::int32_t /*worksheet_key*/, std::int32_t /*object_kind*/,
                                               std::int32_t /*object_key*/) {
    return {};
  }
  virtual ComPtr<IDispatch> OpenRelationNotebook(std::int32_t /*worksheet_key*/, std::int32_t /*relation_key*/) {
    return {};
  }
};

// Adds the notebook `opened` (its automation object, asked late-bound for CreateScript and
// HeaderSection.ActiveName) to the main window's recent items through `link`. The notebook is
// open already: any failure here is dropped.
void AddNotebookToRecentItems(INotebookLink& link, IDispatch* opened);

}  // namespace qv
