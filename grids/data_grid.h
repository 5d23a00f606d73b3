#pragma once
// TDataGrid: the grid notebooks show, for the header and for every binder tab. On top of the
// grid manager it knows which entity model its rows follow (objects, relations, primary
// relations), how a binder grid follows the header record, the after-find step that runs once
// per find, and the permissions the header record passes down to the binder grids. It reaches
// its section set and data section only through its notebook link. GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grids/grid_manager.h"
#include "platform/dbengine/fields.h"

namespace qv {

class TTabComponent;

// Posted to a grid: runs the numbered grid script procedure "Grid Proc n" (wParam's low word)
// with lParam as its argument.
constexpr std::uint32_t PM_GRIDSCRIPTPROC = 0x4418;

class TDataGrid : public TGridManager {
  QV_PUBLISHED(TDataGrid, TGridManager)

public:
  // Builds the grid (columns included), then classifies it by its columns.
  explicit TDataGrid(std::unique_ptr<TGridComponent> component);
  ~TDataGrid() override;

  // Rows are objects: the grid has object_key and object_kind, or object1_key and
  // object1_kind.
  bool ObjectGrid() const { return object_grid_; }
  // Rows are relations: all four of object1/object2 key and kind, or primary_relation_key and
  // primary_relation_kind.
  bool RelationGrid() const { return relation_grid_; }
  bool PrimaryRelationGrid() const { return primary_relation_grid_; }

  // The grid must be reloaded the next time the header record is shown. Kept in the data
  // server; the last value written answers when the grid has none.
  bool GetNeedsRefresh() const;
  void SetNeedsRefresh(bool on);

  // Reloads the grid for record `record` of the header grid when it needs a refresh, else only
  // re-applies its data set's filter.
  virtual void RefreshForHeaderRecord(TGridManager& header, int record);
  // Runs AfterFindCode unless it already ran for the current find.
  void FireAfterFind();
  bool AfterFindDone() const { return after_find_done_; }
  // The rows changed since the last relation setup.
  bool RelationSetupDue() const { return relation_setup_due_; }
  // Runs DoRelationSetup when the rows changed since its last run. The first call starts
  // following the data set's changes (and counts as a change).
  void CheckRelationSetup();
  // Relation setup: an object grid under an object header record not in query state sets up
  // by the header object's type; any other grid runs only its RelationSetupCode.
  void DoRelationSetup();

  // The find wrapped in BeforeFindCode and AfterFindCode / AfterFindCanceledCode.
  bool Find() override;
  void ExitQueryMode() override;

  // The header grid computes the header permissions and hands them to every binder grid; a
  // binder grid applies them to itself. Only while events are enabled.
  void UpdatePermissions() override;
  // Applies the header permissions to a binder grid; answers true (a ForEachGrid visitor).
  bool ApplyHeaderPermissions(TGridManager& grid);
  // The integer value of the named column in the current record; -1 when the column is
  // missing or there is no current record.
  std::int32_t GetIntegerOfCurrentRecord(const std::string& name);

  // Gives the new records of `binder` the header record's values of the columns their
  // LinkColumn names, and binds the binder's arguments to the header record.
  static void CopyHeaderLinkValues(TGridManager& binder, TGridManager& header);
  // A header grid (RecordConsistency) also asks the notebook's save prompt.
  bool CanLeaveRecord(int record) override;
  // The save prompt appeared while the grid left its record.
  bool DialogAppeared = false;

  // --- Dragging rows out and dropping rows in (data_grid_drag.cpp).
  // The records of the selection's rows that exist, in order.
  std::vector<int> SelectedRecords();
  // Script arrays of the selected record indexes and display-column indexes: bounds the first
  // and last selected one, element i holding i.
  Variant SelectedRows();
  Variant SelectedColumns();
  // Rows of `source` are taken over `cell`: from another grid, or onto the trailing empty row
  // of this one; while this grid may find (query state) or add (or has no records yet); from
  // a source with a current record; of the same GridName, or from an object or relation grid
  // into a relation grid of the same ObjectKind.
  bool DragOver(TGridManager& source, TGridCoord cell) override;
  // Copies every selected row of `source` (its current record alone when one row is
  // selected) into a new record: same GridName by column name, else the object's key and kind
  // into a relation grid's object2 columns (a primary relation grid copies same-named columns
  // except its primary_relation_key and _kind).
  void DropGridRows(TGridManager& source, TGridCoord cell) override;
  // Drags the selected rows as a left press on the selection starts it, with the keys held
  // then: the DragAddData script runs with the drop object, SelectedRows and SelectedColumns
  // (0: no drag; 1, empty or Null: the grid adds "Qv Grid", "CSV", plain text and "Qv Grid
  // Ref", each rendered when a drop target asks; other: only what the script added). Answers
  // the drop's effect, -1 when no drag started. Raises "This grid is not linked to a
  // notebook." for a grid outside a notebook.
  int DragSelectedRows(Qt::KeyboardModifiers keys);
  // Chosen as a drag starts: raw values with Ctrl; a caption line without Shift for a
  // selection wider than one column.
  bool DragRawValues = false;
  bool DragWithCaptions = false;

  // --- The notebook find (data_grid_find.cpp).
  // The header grid's link columns (LinkColumn an integer, in its order; a repeated position
  // is ignored) as the field definitions of their data set fields; empty for other grids.
  TFieldDefs GetLinkColumnDefs();
  // The key table of this binder grid's query rows for the header find. `result` names the
  // base on entry ("G" and a number) and the table added to `tables` on return ('' for none).
  // False when the grid's rows do not restrict the find. Every intermediate table is dropped,
  // also when it raises.
  virtual bool FooterFind(TTabComponent& tab, const TFieldDefs& keys, std::vector<std::string>& tables,
                          std::string& result);
  // One table of keys from the binders' results: a single one as it is, several united into
  // "FooterFindKeys" in the header's database. Raises when that table cannot be made.
  std::string CombineFooterKeys(const std::vector<std::string>& tables, const TFieldDefs& keys);
  // Find with the data set restricted to the keys in `table`; the restriction is lifted after.
  bool FindByKeyTable(const std::string& table, const TFieldDefs& keys);
  // The data set's user filter. Setting a new one asks the save prompt, reloads the grid
  // outside query state and marks the section " (Filtered)".
  std::string GetUserFilter() const;
  void SetUserFilter(const std::string& filter);
  void ClearUserFilter() override;
  // The sum of a display column over every record, or records first..last: texts that are
  // empty or no number count nothing.
  double TotalColumn(int col);
  double TotalColumnRange(int col, int first, int last);
  // Re-reads every modified or deleted record.
  void RefreshDirtyRecords();
  // Reloads a notebook grid for its header record, back on its row; nothing for other grids.
  static void RefreshDataGrid(TGridManager& grid);

  // --- Design mode (data_grid_design.cpp): the design-mode component notebook is open on this
  // grid. Switching on shows the detail display with the editors in design mode and opens the
  // notebook through the installed design-mode host; a failure is shown and leaves it off.
  bool GetNotebookDesignMode() const { return design_notebook_ != nullptr; }
  void SetNotebookDesignMode(bool on);
  QObject* DesignNotebook() const { return design_notebook_; }

  // --- Opening the notebook of a row (data_grid_launch.cpp). The cell menu shows Open Notebook
  // and Open Relation Notebook only where they can open something.
  void CellMenuPopup() override;
  // Opens the notebook of the menu row's object: the launch script of the worksheet (header
  // grid) or tab (binder grid) answers a worksheet key or the notebook it opened; without a
  // script the header grid opens its own worksheet, a binder grid its page's Worksheet2. The
  // notebook opened lands in the recent items.
  void LaunchNotebook() override;
  // The same for the row's relation (binder grids): OnLaunchRelationNotebook, else the page's
  // RelationWorksheet, opened on the row's relation_key.
  void LaunchRelationNotebook() override;

  void ActivateGrid() override;
  void SetupDetailLayout(QWidget* container) override;
  void CurrentRecordChanged() override;
  void BeforeEdit() override;
  bool SelectCell(int col, int row) override;
  void Dispatch(TMessage& message) override;

protected:
  // A plain left press on the selection's frame, on the indicator of a selectable row or on
  // the top-left cell of a browsing grid starts dragging rows; anything else as the base.
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool double_click) override;
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  bool event(QEvent* event) override;

private:
  bool HasColumn(const char* name);
  // The launch script of the worksheet (header grid) or of the grid's tab, and who runs it.
  TOvraProc* LaunchScript(bool relation, TQvComponent*& self);
  // Whether Open Notebook (Open Relation Notebook) can open something for this grid.
  bool CanLaunch(bool relation);
  // Runs a launch script with the menu's record; its integer answer is a worksheet key, its
  // object answer the notebook it opened (`opened`), anything else no key.
  std::int32_t RunLaunchScript(TOvraProc* script, TQvComponent* self, const std::string& label, const char* event_name,
                               ComPtr<IDispatch>& opened);
  bool SameTextGridName(TGridManager& source) const;
  TWorksheetComponent* Worksheet() const;
  void RunGridScriptProc(std::uint32_t wparam, std::intptr_t lparam);
  void SendMenuRefresh();
  void UnhookRelationSetup();

  bool object_grid_ = false;
  bool relation_grid_ = false;
  bool primary_relation_grid_ = false;
  bool needs_refresh_cache_ = false;
  bool relation_setup_due_ = false;
  bool after_find_done_ = false;
  QObject* design_notebook_ = nullptr;  // owned; freed through the design-mode host
  // The data set whose changes mark the relation setup due, and its listener.
  TDataSetComponent* relation_hooked_ = nullptr;
  std::uint64_t relation_cookie_ = 0;
};

}  // namespace qv
