#pragma once
// The automation and accessibility objects a data grid hands out, made by the layers above it
// once they install their makers. Until then each hook is inert: no object is made and no
// event is raised.

#include <functional>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

class QMimeData;
class QWidget;

namespace qv {

class TDataSetComponent;
class TGridManager;

// The Row object of a record of the grid (pseudo: a pseudo row).
using TGridRowObjectMaker = std::function<ComPtr<IDispatch>(TGridManager& grid, bool pseudo, int record)>;
// The DataSet object over a data set component.
using TGridDataSetObjectMaker = std::function<ComPtr<IDispatch>(TDataSetComponent& data_set)>;

// What the grid tells the accessibility layer.
struct TGridAccessibility {
  // Whether the grid has an accessibility object.
  std::function<bool(TGridManager& grid)> has_object;
  // Raises a WinEvent code on the grid's object.
  std::function<void(TGridManager& grid, int event)> notify;
  // The cell (grid column, grid row) raises its value-change event.
  std::function<void(TGridManager& grid, int col, int row)> cell_value_changed;
  // Raises a WinEvent code on the object of the cell (grid column, grid row); false when the
  // grid has no object or the cell object cannot be had.
  std::function<bool(TGridManager& grid, int col, int row, int event)> cell_event;
};

// The drop object of a drag over a grid, as the grid's drop scripts see it.
class IGridDropObject {
public:
  virtual ~IGridDropObject() = default;
  // Hands it the drag's data; null releases the data it holds.
  virtual void SetDataObject(const QMimeData* data) = 0;
  virtual void Reset() = 0;
  // The effect a drop script's empty or Null answer stands for.
  virtual int DefaultEffect() = 0;
  // What the scripts receive.
  virtual IDispatch* ScriptObject() = 0;
  // The block of cells dropped on: first and last display column, first and last record.
  virtual void SetDropRect(int left, int top, int right, int bottom) = 0;
};
using TGridDropObjectMaker = std::function<std::unique_ptr<IGridDropObject>(TGridManager& grid)>;

// The drop object of a drag of rows out of a grid: the drag script fills it, the grid adds its
// own formats, rendered only when a drop target asks for them; then the drag runs.
class IGridDragObject {
public:
  virtual ~IGridDragObject() = default;
  // Empties it and allows the effects `effects` (1 copy, 2 move, 4 link).
  virtual void Begin(int effects) = 0;
  // What the drag script receives.
  virtual IDispatch* ScriptObject() = 0;
  // Adds format `name` (a name of the clipboard format table, or "CF_TEXT"), whose text
  // `render` gives when first asked.
  virtual void AddRenderedFormat(const std::string& name, std::function<std::string()> render) = 0;
  // Runs the drag from `source` with the effects allowed now (the script may have changed
  // them); answers the drop's effect (0: none). The data object is released after.
  virtual int RunDrag(QWidget* source) = 0;
};
using TGridDragObjectMaker = std::function<std::unique_ptr<IGridDragObject>(TGridManager& grid)>;

// Told of every change of a grid's current record (the report layer follows a report run's
// progress through it).
using TGridRecordMoveHook = std::function<void(TGridManager& grid)>;

// Install (or with an empty value remove) a maker; each answers the one before.
TGridRowObjectMaker SetGridRowObjectMaker(TGridRowObjectMaker maker);
TGridDataSetObjectMaker SetGridDataSetObjectMaker(TGridDataSetObjectMaker maker);
TGridAccessibility SetGridAccessibility(TGridAccessibility accessibility);
TGridDropObjectMaker SetGridDropObjectMaker(TGridDropObjectMaker maker);
TGridDragObjectMaker SetGridDragObjectMaker(TGridDragObjectMaker maker);
TGridRecordMoveHook SetGridRecordMoveHook(TGridRecordMoveHook hook);

// The objects; null while no maker is installed.
ComPtr<IDispatch> MakeGridRowObject(TGridManager& grid, bool pseudo, int record);
ComPtr<IDispatch> MakeGridDataSetObject(TDataSetComponent& data_set);
// The drop object of a grid; null while no maker is installed (the drop scripts then get none).
std::unique_ptr<IGridDropObject> MakeGridDropObject(TGridManager& grid);
// The drag object of a grid; null while no maker is installed (the grid then starts no drag).
std::unique_ptr<IGridDragObject> MakeGridDragObject(TGridManager& grid);
bool GridHasAccessibleObject(TGridManager& grid);
// Calls the installed record-move hook; nothing while none is installed.
void NotifyGridRecordMoved(TGridManager& grid);
void NotifyGridAccessible(TGridManager& grid, int event);
void NotifyGridCellValueChanged(TGridManager& grid, int col, int row);
// Raises `event` on a cell's object; false when there is none (no event then).
bool NotifyGridCellAccessible(TGridManager& grid, int col, int row, int event);

// WinEvent codes the grid raises.
constexpr int EVENT_OBJECT_FOCUS = 0x8005;
constexpr int EVENT_OBJECT_SELECTION = 0x8006;
constexpr int EVENT_OBJECT_STATECHANGE = 0x800A;

}  // namespace qv
