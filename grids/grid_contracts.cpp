// The editor contract's ancestor search, the live-grid table and the installable hooks.

#include <QWidget>
#include <map>

#include "grids/grid_editor.h"
#include "grids/grid_hooks.h"
#include "grids/live_grids.h"
#include "platform/rtl/installed_hook.h"

namespace qv {

// Keeps program-wide state that links grids to the rest of the program: a table of live grids by
// id, and replaceable callbacks. Each Set function puts its callback into a function-local static
// holder, and the matching Make or Notify function reads it back at call time, so callbacks may be
// installed before or after a grid exists. With nothing installed, Make functions return null and
// Notify functions do nothing. The ancestor search stands apart: it starts at the control itself,
// so an editor that has a parent finds itself, while a control without a parent gives null.
IGridEditor* FindParentQvControl(QWidget* control) {
  if (!control || !control->parentWidget()) return nullptr;
  for (QWidget* widget = control; widget; widget = widget->parentWidget())
    if (auto* editor = dynamic_cast<IGridEditor*>(widget)) return editor;
  return nullptr;
}

namespace live_grids {
namespace {
struct TTable {
  // Ids climb from 1 and are not handed out again after Unregister, so a stale id finds nothing
  // instead of a newer grid.
  std::uint64_t next = 1;
  // These pointers own nothing. A grid must be unregistered before it is destroyed, or Find would
  // hand out a dangling pointer.
  std::map<std::uint64_t, TGridManager*> grids;
};
TTable& Table() {
  static TTable table;
  return table;
}
}  // namespace

std::uint64_t Register(TGridManager* grid) {
  TTable& table = Table();
  const std::uint64_t id = table.next++;
  table.grids.emplace(id, grid);
  return id;
}
// Erasing an id that is not in the table does nothing, so a second call is harmless.
void Unregister(std::uint64_t id) { Table().grids.erase(id); }
TGridManager* Find(std::uint64_t id) {
  const auto it = Table().grids.find(id);
  return it == Table().grids.end() ? nullptr : it->second;
}
int Count() { return static_cast<int>(Table().grids.size()); }
}  // namespace live_grids

namespace {
TInstalledHook<TGridRowObjectMaker>& RowMaker() {
  static TInstalledHook<TGridRowObjectMaker> hook;
  return hook;
}
TInstalledHook<TGridDataSetObjectMaker>& DataSetMaker() {
  static TInstalledHook<TGridDataSetObjectMaker> hook;
  return hook;
}
TInstalledHook<TGridDropObjectMaker>& DropObjectMaker() {
  static TInstalledHook<TGridDropObjectMaker> hook;
  return hook;
}
TInstalledHook<TGridDragObjectMaker>& DragObjectMaker() {
  static TInstalledHook<TGridDragObjectMaker> hook;
  return hook;
}
TInstalledHook<TGridAccessibility>& Accessibility() {
  static TInstalledHook<TGridAccessibility> hook;
  return hook;
}
}  // namespace

TGridRowObjectMaker SetGridRowObjectMaker(TGridRowObjectMaker maker) { return RowMaker().Set(std::move(maker)); }
TGridDataSetObjectMaker SetGridDataSetObjectMaker(TGridDataSetObjectMaker maker) {
  return DataSetMaker().Set(std::move(maker));
}
TGridAccessibility SetGridAccessibility(TGridAccessibility accessibility) {
  return Accessibility().Set(std::move(accessibility));
}

TGridDropObjectMaker SetGridDropObjectMaker(TGridDropObjectMaker maker) {
  return DropObjectMaker().Set(std::move(maker));
}
std::unique_ptr<IGridDropObject> MakeGridDropObject(TGridManager& grid) {
  // The callback is read once into a local, so the test and the call use the same one.
  const TGridDropObjectMaker maker = DropObjectMaker().Get();
  return maker ? maker(grid) : nullptr;
}
namespace {
TInstalledHook<TGridRecordMoveHook>& RecordMoveHook() {
  static TInstalledHook<TGridRecordMoveHook> hook;
  return hook;
}
}  // namespace
TGridRecordMoveHook SetGridRecordMoveHook(TGridRecordMoveHook hook) { return RecordMoveHook().Set(std::move(hook)); }
void NotifyGridRecordMoved(TGridManager& grid) {
  if (const TGridRecordMoveHook hook = RecordMoveHook().Get()) hook(grid);
}

TGridDragObjectMaker SetGridDragObjectMaker(TGridDragObjectMaker maker) {
  return DragObjectMaker().Set(std::move(maker));
}
std::unique_ptr<IGridDragObject> MakeGridDragObject(TGridManager& grid) {
  const TGridDragObjectMaker maker = DragObjectMaker().Get();
  return maker ? maker(grid) : nullptr;
}

ComPtr<IDispatch> MakeGridRowObject(TGridManager& grid, bool pseudo, int record) {
  const TGridRowObjectMaker maker = RowMaker().Get();
  return maker ? maker(grid, pseudo, record) : ComPtr<IDispatch>();
}
ComPtr<IDispatch> MakeGridDataSetObject(TDataSetComponent& data_set) {
  const TGridDataSetObjectMaker maker = DataSetMaker().Get();
  return maker ? maker(data_set) : ComPtr<IDispatch>();
}
bool GridHasAccessibleObject(TGridManager& grid) {
  const TGridAccessibility hooks = Accessibility().Get();
  // Without a has_object callback the answer is false here, whereas the Notify functions below
  // take its absence as leave to go ahead.
  return hooks.has_object && hooks.has_object(grid);
}
void NotifyGridAccessible(TGridManager& grid, int event) {
  const TGridAccessibility hooks = Accessibility().Get();
  if (hooks.notify && (!hooks.has_object || hooks.has_object(grid))) hooks.notify(grid, event);
}
void NotifyGridCellValueChanged(TGridManager& grid, int col, int row) {
  const TGridAccessibility hooks = Accessibility().Get();
  if (hooks.cell_value_changed && (!hooks.has_object || hooks.has_object(grid)))
    hooks.cell_value_changed(grid, col, row);
}
bool NotifyGridCellAccessible(TGridManager& grid, int col, int row, int event) {
  const TGridAccessibility hooks = Accessibility().Get();
  // False here means the event was not passed on. Otherwise the caller gets the callback's own
  // answer.
  if (!hooks.cell_event || (hooks.has_object && !hooks.has_object(grid))) return false;
  return hooks.cell_event(grid, col, row, event);
}

}  // namespace qv
