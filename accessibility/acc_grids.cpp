/*
 * Serves a notebook's data grids to accessibility clients as a tree of table, row and cell
 * objects. A client's question enters through an On... method, which checks the connection first,
 * then the numbers, then reads the live grid. Rows sit in the table's map and cells in their row's
 * map, made on first request and kept until a rebuild or detach drops them. Focus questions travel
 * upward from cell to row to table, where the current cell is worked out. Grid events arrive the
 * other way, through the hooks installed at the end, which find the table object from the grid and
 * then the cell under it.
 */
#include "accessibility/acc_grids.h"

#include <QApplication>
#include <algorithm>

#include "controls/base_control.h"
#include "controls/qv_full_button.h"
#include "foundation/gui/control_hash.h"
#include "foundation/standard_helpers.h"
#include "grids/data_grid.h"
#include "grids/grid_editor.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"

namespace qv {

namespace {

// These are the role and event numbers of the Microsoft Active Accessibility standard, which
// clients interpret themselves, so they cannot be renumbered. The cell code also branches on the
// role it was given, so a role here decides behaviour as well as what is announced.
constexpr std::int32_t kRoleTable = 24;
constexpr std::int32_t kRoleColumnHeader = 25;
constexpr std::int32_t kRoleRowHeader = 26;
constexpr std::int32_t kRoleRow = 28;
constexpr std::int32_t kRoleCell = 29;
constexpr std::int32_t kEventReorder = 0x8004;

// The display columns a row shows: those the grid has columns for.
int DisplayColumns(TGridManager& grid) {
  // The smaller count wins, so a cell number never maps past the grid's real columns. With 7
  // listed columns, ColCount 6 and IndicatorOffset 1 the result is 5; with ColCount 0 the
  // difference is -1 and is raised to 0.
  return std::max(0, std::min(grid.DisplayColumnListCount(), grid.ColCount() - grid.IndicatorOffset));
}

// The child for a VT_I4 number among `count` children made by `make`; the forms of the base's
// answer (0 the object itself, a dispatch the object it names).
template <class Make>
HRESULT LazyChild(TAccComponent& self, const Variant& child, IDispatch** object, int count, Make make) {
  *object = nullptr;
  if (!self.Connected()) return RPC_E_DISCONNECTED;
  if (child.IsEmpty()) return E_INVALIDARG;
  const Variant& value = child.Deref();
  // Child numbers start at 1 while rows and cells are numbered from 0, so child 1 is row 0, the
  // header row, and child 4 is row 3. A number past the count answers S_FALSE and makes nothing.
  if (value.vt() == VT_I4 && value.lVal() >= 1) {
    if (value.lVal() > count) return S_FALSE;
    TAccComponent* made = make(value.lVal() - 1);
    if (!made) return S_FALSE;
    *object = made->Dispatch();
    (*object)->AddRef();
    return S_OK;
  }
  // The qualified call bypasses virtual dispatch. A plain OnGetChild would land in the override
  // that called this helper and recurse without end.
  return self.TAccComponent::OnGetChild(child, object);
}

// FIRSTCHILD and LASTCHILD among lazily made children; other directions are the caller's.
template <class Make>
bool LazyEnds(std::int32_t direction, int count, Make make, Variant* end) {
  // An empty parent leaves the answer null, so the caller learns from false that there is no end
  // child and can choose its own reply.
  TAccComponent* answer = nullptr;
  if (direction == acc::NAVDIR_FIRSTCHILD && count > 0) answer = make(0);
  if (direction == acc::NAVDIR_LASTCHILD && count > 0) answer = make(count - 1);
  if (answer) *end = Variant(answer->Dispatch());
  return answer != nullptr;
}

// The sibling `number` +/- 1 by direction among `count` siblings numbered from 0.
template <class Make>
HRESULT LazySibling(std::int32_t direction, int number, int count, Make make, Variant* end) {
  // The value -1 stands for no sibling. An unsupported direction keeps it and stepping back from
  // number 0 produces it, so the one range check below covers both, as well as stepping past the
  // last sibling.
  int next = -1;
  switch (direction) {
    case acc::NAVDIR_DOWN:
    case acc::NAVDIR_RIGHT:
    case acc::NAVDIR_NEXT: next = number + 1; break;
    case acc::NAVDIR_UP:
    case acc::NAVDIR_LEFT:
    case acc::NAVDIR_PREVIOUS: next = number - 1; break;
    default: break;
  }
  TAccComponent* answer = next >= 0 && next < count ? make(next) : nullptr;
  if (!answer) return S_FALSE;
  *end = Variant(answer->Dispatch());
  return S_OK;
}

QRect ToScreen(QWidget* widget, const QRect& rect) { return rect.translated(widget->mapToGlobal(QPoint(0, 0))); }

QWidget* EditorWidgetOf(TColumnComponent* column) {
  // The cast goes from the column's editor to the interface, so a column without an editor, or
  // with one of another kind, gives null; callers treat that as a cell with no place on the
  // screen.
  auto* editor = column ? dynamic_cast<IGridEditor*>(column->Editor()) : nullptr;
  return editor ? editor->EditorWidget() : nullptr;
}

}  // namespace

// ---- The grid object

TAccGrid::TAccGrid(QWidget* section, std::int32_t tab, TAccComponent* parent, const std::string& name)
    : TAccIDControl(section, tab, parent) {
  // Tab 0 is the notebook's header grid, other numbers are tab grids. The name is composed here
  // once, so a notebook titled "&Orders" reads "Orders notebook header grid".
  SetTexts(kRoleTable, StripAmpersands(name) + (tab == 0 ? " notebook header grid" : " footer grid"), "A data grid",
           "Activate this grid");
}

// The grid is held as a QPointer and cast on each call, so the result becomes null when the widget
// is destroyed. Callers fetch it anew and test it rather than keep it.
TGridManager* TAccGrid::Grid() const { return dynamic_cast<TGridManager*>(grid_.data()); }

TDataSection* TAccGrid::Section() const { return dynamic_cast<TDataSection*>(Described()); }

void TAccGrid::SetGrid(QWidget* widget) {
  // A widget that is not a TGridManager counts as no grid, so the object is then unbound instead
  // of holding something its methods cannot read.
  QWidget* grid = dynamic_cast<TGridManager*>(widget) ? widget : nullptr;
  // Binding the same grid again stops here, which spares it leaving and re-entering the table. On
  // a real change the old grid leaves before the member is overwritten, since its pointer is
  // needed for that.
  if (grid == grid_.data()) return;
  LeaveTable(grid_.data());
  grid_ = grid;
  if (grid) EnterTable(grid);
}

int TAccGrid::RowCount() const {
  TGridManager* grid = Grid();
  // The added 1 is the header row, which is counted even when the grid has no title row. With 11
  // grid rows and TitleOffset 1 the answer is 11: the header and 10 more; with 10 grid rows and
  // TitleOffset 0 it is also 11.
  return grid ? std::max(1, grid->RowCount() - grid->TitleOffset + 1) : 0;
}

int TAccGrid::CellCount() const {
  TGridManager* grid = Grid();
  return grid ? DisplayColumns(*grid) + 1 : 0;
}

TAccGridRow* TAccGrid::RowObject(int row) {
  // The bounds are checked before the map is touched, because indexing it inserts an entry.
  // Out-of-range requests therefore leave no empty slots behind.
  if (!Connected() || !Grid() || row < 0 || row >= RowCount()) return nullptr;
  // The reference into the map stays valid while other rows are added, and the map's ComPtr owns
  // the row. The returned pointer is borrowed and lasts until the rows are dropped, unless the
  // caller takes a reference.
  ComPtr<TAccGridRow>& held = rows_[row];
  if (!held) held = MakeAccObject<TAccGridRow>(*this, row);
  return held.Get();
}

TAccGridCell* TAccGrid::CellObject(int cell, int row) {
  // Without a grid RowCount is 0, so -1 stays -1 here and RowObject refuses it.
  if (row == -1) row = RowCount() - 1;
  TAccGridRow* object = RowObject(row);
  return object ? object->CellObject(cell) : nullptr;
}

// The caller receives its own reference and must release it. The disconnected check comes before
// the others so that a client holding a detached object gets that answer and not a plain S_FALSE.
HRESULT TAccGrid::GetCellObject(int cell, int row, IDispatch** object) {
  *object = nullptr;
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive() || !Grid()) return S_FALSE;
  TAccGridCell* found = CellObject(cell, row);
  if (!found) return S_FALSE;
  *object = found->Dispatch();
  (*object)->AddRef();
  return S_OK;
}

TAccGridCell* TAccGrid::FocusedCell() {
  TGridManager* grid = Grid();
  TColumnComponent* column = grid ? grid->GetCurrentColComponent() : nullptr;
  if (!column) return nullptr;
  // The current column is turned into its display position, then shifted by one for the header
  // cell: display column 2 on record 4 gives cell 3 of row 5. A column that is not displayed has a
  // negative index and gives no cell.
  const int display = grid->GetColumnIndexOfComponent(*column);
  if (display < 0) return nullptr;
  return CellObject(display + 1, grid->GetCurrentRecord() + 1);
}

void TAccGrid::DropRows() {
  std::map<int, ComPtr<TAccGridRow>> dropped;
  // Swapping into a local empties the member first, so a lookup made while the rows detach cannot
  // find one that is on its way out. The local keeps them alive until the loop is done.
  dropped.swap(rows_);
  for (auto& [number, row] : dropped) row->Detach();
}

void TAccGrid::BuildChildren() {
  if (!IsAlive() || !Grid()) return;
  // The old rows must go before the rebuild, because their names, roles and value flags were set
  // when they were made and may no longer match the grid's columns and records.
  DropRows();
  TAccIDControl::BuildChildren();
}

void TAccGrid::Detach() {
  // The base detaches first, so that RowObject refuses to make new rows while the old ones are
  // dropped. The grid leaves the table last.
  TAccIDControl::Detach();
  DropRows();
  SetGrid(nullptr);
}

QWidget* TAccGrid::GetWindow(bool) {
  TDataSection* section = Section();
  if (!section) return nullptr;
  return ChildId() == 0 ? section->HeaderGrid() : section->GetTabGrid(ChildId());
}

HRESULT TAccGrid::OnGetChildCount(std::int32_t* count) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return S_FALSE;
  *count = RowCount();
  return S_OK;
}

HRESULT TAccGrid::OnGetChild(const Variant& child, IDispatch** object) {
  return LazyChild(*this, child, object, RowCount(), [this](int n) { return RowObject(n); });
}

HRESULT TAccGrid::OnNavigate(std::int32_t direction, const Variant& start, Variant* end) {
  *end = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  // The ends are tried here because the rows are made lazily. When there are no rows, the next
  // check answers S_FALSE for these two directions; the remaining directions, which move among the
  // grid's own siblings, go to the base.
  if (IsAlive() && IsSelf(start) &&
      LazyEnds(
          direction, RowCount(), [this](int n) { return RowObject(n); }, end))
    return S_OK;
  if (IsSelf(start) && (direction == acc::NAVDIR_FIRSTCHILD || direction == acc::NAVDIR_LASTCHILD)) return S_FALSE;
  return TAccIDControl::OnNavigate(direction, start, end);
}

HRESULT TAccGrid::OnGetFocus(Variant* child) {
  *child = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  TDataSection* section = Section();
  TGridManager* grid = Grid();
  if (!grid || !section) return S_OK;
  // A notebook can hold several grids, each with a current cell. A grid answers only while its
  // section is the active one and it is that section's active grid; otherwise the reply stays
  // empty with S_OK.
  if (section->DataSectionSet().ActiveSection() != section || section->ActiveGrid() != grid) return S_OK;
  if (TAccGridCell* cell = FocusedCell())
    *child = Variant(cell->Dispatch());
  else
    *child = Variant(acc::CHILDID_SELF);
  return S_OK;
}

HRESULT TAccGrid::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return TAccIDControl::OnDoDefaultAction(child);
  // Activating the header grid moves the keyboard focus to it, while activating a tab grid
  // switches the notebook to that tab. A disabled section, or an object that refuses changes,
  // answers S_FALSE before either happens.
  TDataSection* section = Section();
  if (!section || !section->isEnabled() || RefusesChanges()) return S_FALSE;
  if (ChildId() == 0) {
    if (QWidget* header = section->HeaderGrid()) header->setFocus(Qt::OtherFocusReason);
  } else {
    section->DataSectionSet().SetTabNumber(ChildId());
  }
  return S_OK;
}

bool TAccGrid::TabNotCurrent() const {
  TDataSection* section = Section();
  // The header grid belongs to no tab, so number 0 is excluded and it is not reported as hidden
  // behind another tab.
  return ChildId() != 0 && section && section->DataSectionSet().GetTabNumber() != ChildId();
}

HRESULT TAccGrid::OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                             const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (IsSelf(child) && TabNotCurrent()) return S_FALSE;
  return TAccIDControl::OnLocation(left, top, width, height, child);
}

HRESULT TAccGrid::OnHitTest(std::int32_t x, std::int32_t y, Variant* child) {
  *child = Variant::Missing();
  if (!Connected()) return RPC_E_DISCONNECTED;
  TGridManager* grid = Grid();
  if (!grid) return TAccIDControl::OnHitTest(x, y, child);
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  // The grid's own rectangle is asked first, so a grid on a tab that is not current, whose
  // location is refused, fails the hit test as well.
  if (OnLocation(&left, &top, &width, &height, Variant(acc::CHILDID_SELF)) != S_OK) return S_FALSE;
  if (x < left || x > left + width || y < top || y > top + height) return S_FALSE;
  int cell = -1, row = -1;
  // In tabular mode the point is converted to viewport coordinates and the grid names the column
  // and row. With both offsets 1, grid column 3 and grid row 5 become cell 3 of row 5, and grid
  // column 0 becomes cell 0, the row's header.
  if (grid->GetDisplayMode() == dmTabular) {
    const QPoint point = grid->viewport()->mapFromGlobal(QPoint(x, y));
    int col = -1, grid_row = -1;
    grid->MouseToCell(point.x(), point.y(), col, grid_row);
    if (col >= 0 && grid_row >= 0) {
      cell = col - grid->IndicatorOffset + 1;
      row = grid_row - grid->TitleOffset + 1;
    }
  } else if (IGridEditor* editor = FindParentQvControl(QApplication::widgetAt(x, y))) {
    // Outside tabular mode the fields are separate editor widgets, so the widget under the point
    // is traced to its column, and the row is that of the current record. A control with no
    // displayed column leaves both numbers at -1.
    auto* control = dynamic_cast<TQvBaseControl*>(editor);
    TColumnComponent* column = control ? control->ColumnComponent() : nullptr;
    const int display = column ? grid->GetColumnIndexOfComponent(*column) : -1;
    if (display >= 0) {
      cell = display + 1;
      row = grid->GetCurrentRecord() + 1;
    }
  }
  TAccGridCell* found = cell >= 0 && row >= 0 ? CellObject(cell, row) : nullptr;
  // A point inside the grid that meets no cell, or one that is not shown, is answered with the
  // grid itself rather than with a failure.
  if (found && !found->IsShown()) found = nullptr;
  *child = found ? Variant(found->Dispatch()) : Variant(acc::CHILDID_SELF);
  return S_OK;
}

HRESULT TAccGrid::OnGetState(const Variant& child, Variant* state) {
  const HRESULT result = TAccIDControl::OnGetState(child, state);
  // Bits are added only to a numeric answer about the grid itself; replies about children and
  // failures pass through as the base gave them.
  if (result != S_OK || !IsSelf(child) || state->vt() != VT_I4) return result;
  std::int32_t bits = state->lVal();
  TDataSection* section = Section();
  TGridManager* shown = nullptr;
  if (section)
    shown = ChildId() == 0 ? section->HeaderGrid()
                           : section->DataSectionSet().GetTabByNumberParams(ChildId(), kTabNoReload | kTabNoCreate);
  // The two bits are independent: a grid behind another tab is offscreen, and one that is missing
  // or not displayed is invisible, so a grid can carry both.
  if (TabNotCurrent()) bits |= acc::STATE_SYSTEM_OFFSCREEN;
  if (!shown || !shown->IsVisibleInDisplay()) bits |= acc::STATE_SYSTEM_INVISIBLE;
  *state = Variant(bits);
  return S_OK;
}

HRESULT TAccGrid::OnGetDefaultAction(const Variant& child, BStr* text) {
  *text = BStr();
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return TAccIDControl::OnGetDefaultAction(child, text);
  TDataSection* section = Section();
  if (!section) return S_FALSE;
  // A tab that is hidden in the notebook offers no action, so clients are not invited to activate
  // it. The header grid skips this test because it has no tab.
  if (ChildId() != 0 && !section->DataSectionSet().GetTabVisibleAt(ChildId())) return S_FALSE;
  *text = BStr(DefaultAction());
  return S_OK;
}

HRESULT TAccGrid::OnGetHelp(const Variant& child, BStr* text) {
  *text = BStr();
  if (!Connected()) return RPC_E_DISCONNECTED;
  TGridComponent* component = Grid() ? Grid()->GridComponent() : nullptr;
  if (!IsSelf(child) || !component) return TAccIDControl::OnGetHelp(child, text);
  *text = BStr(component->HintText());
  return S_OK;
}

HRESULT TAccGrid::OnGetHelpTopic(BStr* help_file, const Variant& child, std::int32_t* topic) {
  *help_file = BStr();
  *topic = 0;
  if (!Connected()) return RPC_E_DISCONNECTED;
  TGridComponent* component = Grid() ? Grid()->GridComponent() : nullptr;
  // Without a grid component, or for a child, the base answers. Otherwise the topic is read first,
  // because the help file is looked up from it.
  if (!IsSelf(child) || !component) return TAccIDControl::OnGetHelpTopic(help_file, child, topic);
  *topic = component->HelpContext();
  *help_file = BStr(AccHelpFile(*topic));
  return S_OK;
}

// ---- Rows

namespace {

std::string RowName(std::int32_t row) { return row == 0 ? "Header row" : "Row " + std::to_string(row); }

}  // namespace

TAccGridRow::TAccGridRow(TAccGrid& grid, std::int32_t row) : TAccIDComponent(grid.Grid(), row, &grid, false) {
  // Row 0 takes the column header role and no default action, which matches OnDoDefaultAction
  // refusing it; the other rows can be made current.
  SetRole(row == 0 ? kRoleColumnHeader : kRoleRow);
  SetName(RowName(row));
  SetDescription(row == 0 ? "A grid header row" : "A grid row");
  if (row != 0) SetDefaultAction("Go to this row");
}

TAccGrid* TAccGridRow::GridObject() const { return static_cast<TAccGrid*>(Parent()); }

bool TAccGridRow::IsCurrentRow() const {
  TGridManager* grid = GridObject()->Grid();
  // Row numbers run one ahead of records, so record 4 being current makes row 5 the current row.
  return grid && ChildId() == grid->GetCurrentRecord() + 1;
}

TAccGridCell* TAccGridRow::CellObject(int cell) {
  if (!Connected() || cell < 0 || cell >= GridObject()->CellCount()) return nullptr;
  ComPtr<TAccGridCell>& held = cells_[cell];
  if (!held) held = MakeAccObject<TAccGridCell>(*this, cell);
  return held.Get();
}

void TAccGridRow::Detach() {
  // The row is disconnected before its cells are dropped, because CellObject tests the connection
  // and so cannot refill the map in the meantime.
  TAccIDComponent::Detach();
  std::map<int, ComPtr<TAccGridCell>> dropped;
  dropped.swap(cells_);
  for (auto& [number, cell] : dropped) cell->Detach();
}

HRESULT TAccGridRow::OnGetChildCount(std::int32_t* count) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return S_FALSE;
  *count = GridObject()->CellCount();
  return S_OK;
}

HRESULT TAccGridRow::OnGetChild(const Variant& child, IDispatch** object) {
  return LazyChild(*this, child, object, GridObject()->CellCount(), [this](int n) { return CellObject(n); });
}

HRESULT TAccGridRow::OnNavigate(std::int32_t direction, const Variant& start, Variant* end) {
  *end = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return S_FALSE;
  if (!IsSelf(start)) return TAccIDComponent::OnNavigate(direction, start, end);
  const int cells = GridObject()->CellCount();
  // First and last child look among the row's cells; the other directions step between rows of the
  // parent grid. From row 3, next gives row 4 and previous row 2, and a step past either end
  // answers S_FALSE.
  if (direction == acc::NAVDIR_FIRSTCHILD || direction == acc::NAVDIR_LASTCHILD)
    return LazyEnds(
               direction, cells, [this](int n) { return CellObject(n); }, end)
               ? S_OK
               : S_FALSE;
  TAccGrid* grid = GridObject();
  return LazySibling(
      direction, ChildId(), grid->RowCount(), [grid](int n) { return grid->RowObject(n); }, end);
}

HRESULT TAccGridRow::OnGetFocus(Variant* child) {
  *child = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  const HRESULT result = GridObject()->OnGetFocus(child);
  // The grid answers CHILDID_SELF when it has focus but no current cell. Passed on unchanged, that
  // would claim the focus for this row, so it is cleared. A cell is passed on as it is, even when
  // it lies in another row.
  if (child->vt() == VT_I4 && child->lVal() == acc::CHILDID_SELF) *child = Variant();
  return result;
}

HRESULT TAccGridRow::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) {
    // An action on a child is handed to that child as an action on itself, so the cell's own rules
    // apply.
    TAccComponent* forwarded = ChildFor(child);
    return forwarded ? forwarded->OnDoDefaultAction(Variant(acc::CHILDID_SELF)) : S_FALSE;
  }
  TGridManager* grid = GridObject()->Grid();
  if (!IsAlive() || ChildId() == 0 || !grid || !grid->isEnabled()) return S_FALSE;
  // Going to row 5 makes record 4 current. The header row has no record and was refused above;
  // without that check it would ask for record -1.
  grid->SetCurrentRecord(ChildId() - 1);
  return S_OK;
}

HRESULT TAccGridRow::OnGetState(const Variant& child, Variant* state) {
  const HRESULT result = TAccIDComponent::OnGetState(child, state);
  if (!Connected() || !IsSelf(child)) return result;
  TGridManager* grid = GridObject()->Grid();
  if (!grid) return result;
  // The bits start from zero and replace the base's state, while the base's result code is kept.
  std::int32_t bits = 0;
  if (grid->GetDisplayMode() == dmTabular) {
    // The upper bound is inclusive, one row beyond the visible count. With TopRow 5 and 10 visible
    // rows, grid rows 5 to 15 count as on screen. The header row is exempt, since it does not
    // scroll with the records.
    const int grid_row = ChildId() - 1 + grid->TitleOffset;
    const bool on_screen =
        ChildId() == 0 || (grid_row >= grid->TopRow() && grid_row <= grid->TopRow() + grid->VisibleRowCount());
    if (!on_screen) bits |= acc::STATE_SYSTEM_OFFSCREEN;
  } else if (!IsCurrentRow()) {
    bits |= acc::STATE_SYSTEM_OFFSCREEN;
  }
  *state = Variant(bits);
  return result;
}

// ---- Cells

TAccGridCell::TAccGridCell(TAccGridRow& row, std::int32_t cell) : TAccIDComponent(row.Described(), cell, &row, false) {
  const std::int32_t r = row.ChildId();
  // Column works through the parent row, which the base constructor has already set. The role and
  // texts chosen below are fixed for the life of the object; a rebuild of the grid object replaces
  // it.
  TColumnComponent* column = Column();
  if (r == 0) {
    SetRole(kRoleColumnHeader);
    SetDescription("A grid column header");
    if (cell == 0 || !column) {
      SetName("Table corner header");
      SetDefaultAction("Toggle the grid's Display Mode");
    } else {
      SetName(column->GetCaption());
      SetDefaultAction("Sort by this column");
    }
  } else if (cell == 0) {
    SetRole(kRoleRowHeader);
    SetName("Row " + std::to_string(r) + " header");
    SetDescription("A grid row header");
    SetDefaultAction("Bookmark this row");
  } else if (column) {
    const std::string& control = column->EditControl();
    // The test looks at the last six characters and is case-sensitive: "fullbutton" matches and
    // "Button" does not. The size check keeps the subtraction from wrapping round on shorter
    // names.
    is_button_cell_ = control.size() >= 6 && control.compare(control.size() - 6, 6, "button") == 0;
    SetRole(kRoleCell);
    SetName(column->GetCaption() + " column row " + std::to_string(r));
    SetDescription("A grid cell");
    SetDefaultAction(is_button_cell_ ? "Push this button" : "Edit this cell");
    TGridManager* grid = Grid();
    // Row r shows record r - 1, so with 10 records row 10 has a value and row 11 has none. The
    // flag is taken once, here, and later reads and writes of the cell depend on it.
    has_value_ = grid && r - 1 < grid->GetRecordCount();
  }
}

TAccGridRow* TAccGridCell::RowObject() const { return static_cast<TAccGridRow*>(Parent()); }

TGridManager* TAccGridCell::Grid() const { return RowObject()->GridObject()->Grid(); }

std::int32_t TAccGridCell::RowNumber() const { return RowObject()->ChildId(); }

TColumnComponent* TAccGridCell::Column() const {
  TGridManager* grid = Grid();
  // The column count is checked again on each call, so a cell kept after columns were removed gets
  // null instead of reading beyond the list.
  if (!grid || ChildId() < 1 || ChildId() > DisplayColumns(*grid)) return nullptr;
  return grid->GetColumnComponent(ChildId() - 1);
}

bool TAccGridCell::IsShown() {
  TGridManager* grid = Grid();
  if (!grid) return false;
  if (grid->GetDisplayMode() == dmTabular) {
    if (RowNumber() != 0) {
      const int grid_row = RowNumber() - 1 + grid->TitleOffset;
      if (grid_row < grid->TopRow() || grid_row > grid->TopRow() + grid->VisibleRowCount()) return false;
    }
    if (ChildId() == 0) return true;
    TGridDrawInfo info;
    grid->CalcDrawInfo(info);
    const int col = ChildId() - 1 + grid->IndicatorOffset;
    // Only scrolled columns that fit completely count. With FirstGridCell 4 and
    // LastFullVisibleCell 8, grid column 9 is not shown even if part of it can be seen. The
    // indicator cell was answered above, as it lies outside this range.
    return col >= info.Horz.FirstGridCell && col <= info.Horz.LastFullVisibleCell;
  }
  QWidget* editor = EditorWidgetOf(Column());
  if (ChildId() == 0 || !editor) return false;
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  if (RowObject()->GridObject()->OnLocation(&left, &top, &width, &height, Variant(acc::CHILDID_SELF)) != S_OK)
    return false;
  // Outside tabular mode a cell counts as shown when its editor starts no lower than the grid's
  // bottom edge. For a grid at top 100 with height 400, an editor at 480 is shown and one at 520
  // is not.
  return top + height >= editor->mapToGlobal(QPoint(0, 0)).y();
}

QRect TAccGridCell::ScreenRect() {
  TGridManager* grid = Grid();
  if (!grid) return {};
  if (grid->GetDisplayMode() == dmTabular) {
    const int col = ChildId() - 1 + grid->IndicatorOffset;
    const int row = RowNumber() - 1 + grid->TitleOffset;
    // Without an indicator column or title row, cell 0 or row 0 maps to -1. Such a cell has no
    // place in the grid, so it gets an empty rectangle.
    if (col < 0 || row < 0) return {};
    return ToScreen(grid->viewport(), grid->CellRect(col, row).ToQRect());
  }
  QWidget* editor = EditorWidgetOf(Column());
  return editor ? ToScreen(editor, editor->rect()) : QRect();
}

void TAccGridCell::ValueChanged() {
  // The counter lets OnPutValue see whether the grid already reported a write to this cell.
  ++value_events_;
  Notify(acc::EVENT_OBJECT_VALUECHANGE);
}

HRESULT TAccGridCell::OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                                 const Variant& child) {
  *left = *top = *width = *height = 0;
  if (!Connected()) return RPC_E_DISCONNECTED;
  // The location is refused for a cell that is not shown, so clients are not given a rectangle for
  // something scrolled away.
  if (!IsSelf(child) || !IsShown()) return S_FALSE;
  const QRect rect = ScreenRect();
  *left = rect.left();
  *top = rect.top();
  *width = rect.width();
  *height = rect.height();
  return S_OK;
}

HRESULT TAccGridCell::OnGetFocus(Variant* child) {
  *child = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  Variant focused;
  // The row passes the question on to the grid, so the reply may be another cell. This cell must
  // name itself as CHILDID_SELF, hence the comparison of the answer's component with this object;
  // any other cell is returned as an object.
  const HRESULT result = RowObject()->OnGetFocus(&focused);
  ComPtr<IDispatch> object;
  if (focused.vt() == VT_DISPATCH)
    object = ComPtr<IDispatch>(focused.pdispVal());
  else if (focused.vt() == VT_I4)
    RowObject()->OnGetChild(focused, object.Put());
  if (AccessibleComponent(object.Get()) == this)
    *child = Variant(acc::CHILDID_SELF);
  else if (object)
    *child = Variant(object.Get());
  return result;
}

HRESULT TAccGridCell::OnGetValue(const Variant& child, BStr* text) {
  *text = BStr();
  if (!Connected()) return RPC_E_DISCONNECTED;
  // Header cells never have the value flag set, so they answer S_FALSE here, as do cells of rows
  // beyond the records.
  if (!IsSelf(child) || !has_value_) return S_FALSE;
  TGridManager* grid = Grid();
  if (!grid) return S_OK;
  if (!Column()) return S_FALSE;
  *text = BStr(grid->GetCellDisplayValue(ChildId() - 1 + grid->IndicatorOffset, RowNumber() - 1 + grid->TitleOffset));
  return S_OK;
}

HRESULT TAccGridCell::OnPutValue(const Variant& child, const BStr& text) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  TGridManager* grid = Grid();
  if (!IsSelf(child) || !has_value_ || !grid || !Column() || !grid->isEnabled()) return S_FALSE;
  Variant state;
  // The write respects the state clients are shown: a cell reported as read-only or unavailable is
  // refused before the grid is asked.
  OnGetState(Variant(acc::CHILDID_SELF), &state);
  if (state.vt() == VT_I4 && (state.lVal() & (acc::STATE_SYSTEM_READONLY | acc::STATE_SYSTEM_UNAVAILABLE)))
    return S_FALSE;
  const int before = value_events_;
  // The grid's own write keeps its permission checks and raises the value change itself.
  grid->SetAsString(ChildId() - 1, RowNumber() - 1, text.str());
  // The grid's write can come back through the value hook and raise the count during the call. If
  // the count has not moved, nothing was announced for this cell and the event is raised here, so
  // clients hear of the change once and not twice.
  if (value_events_ == before) Notify(acc::EVENT_OBJECT_VALUECHANGE);
  return S_OK;
}

HRESULT TAccGridCell::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  TGridManager* grid = Grid();
  if (!IsSelf(child) || !grid) return S_FALSE;
  const int record = RowNumber() - 1;
  if (Role() == kRoleColumnHeader) {
    // The corner header switches the display mode and reports a state change; a column header
    // sorts and reports a reorder, because the rows may now stand in a different order.
    if (ChildId() == 0 || !Column()) {
      grid->ToggleDisplayMode();
      Notify(acc::EVENT_OBJECT_STATECHANGE);
    } else {
      grid->ToggleSortByColumn(ChildId() - 1);
      Notify(kEventReorder);
    }
    return S_FALSE;  // done, though the answer says otherwise
  }
  if (Role() == kRoleRowHeader) {
    grid->SetRecordBookmarked(record, !grid->GetRecordBookmarked(record));
    return S_OK;
  }
  TColumnComponent* column = Column();
  if (Role() != kRoleCell || !column || !grid->isEnabled()) return S_FALSE;
  if (grid->GetDisplayMode() == dmTabular) {
    // The action toggles in tabular mode: if this column is being edited the edit is ended,
    // otherwise the grid goes to the cell.
    if (grid->IsEditingColumn(*column))
      grid->EndCellEdit(true, true);
    else
      grid->GotoCell(ChildId() - 1, record, true);
    return S_OK;
  }
  // The record must be made current first, because outside tabular mode the editors stand for the
  // current record; pressing or activating one earlier would act on the record shown before.
  grid->SetCurrentRecord(record);
  auto* editor = dynamic_cast<IGridEditor*>(column->Editor());
  if (auto* button = dynamic_cast<TQvFullButton*>(editor); button && is_button_cell_)
    button->Pressed();
  else if (editor)
    editor->MakeActive();
  return S_OK;
}

HRESULT TAccGridCell::OnGetState(const Variant& child, Variant* state) {
  *state = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  TGridManager* grid = Grid();
  if (!IsSelf(child) || !grid) return S_FALSE;
  std::int32_t bits = 0;
  TColumnComponent* column = Column();
  const int record = RowNumber() - 1;
  // The mode decides where the bits come from. In tabular mode column settings and per-cell
  // settings are combined, so either can make a cell read-only or invisible. Otherwise the editor
  // widget is asked, and a cell outside the current row is offscreen.
  if (grid->GetDisplayMode() == dmTabular) {
    if (!IsShown()) bits |= acc::STATE_SYSTEM_OFFSCREEN;
    if (Role() == kRoleCell && column) {
      if (column->ReadOnly() || grid->GetCellReadOnly(ChildId() - 1, record) == 1) bits |= acc::STATE_SYSTEM_READONLY;
      if (!column->IsVisible() || grid->GetCellVisible(ChildId() - 1, record) == 2) bits |= acc::STATE_SYSTEM_INVISIBLE;
    }
  } else if (column) {
    QWidget* editor = EditorWidgetOf(column);
    auto* field = dynamic_cast<IGridEditor*>(column->Editor());
    if (field && field->GetResolvedReadOnly()) bits |= acc::STATE_SYSTEM_READONLY;
    if (!editor || !editor->isVisible()) bits |= acc::STATE_SYSTEM_INVISIBLE;
    if (!RowObject()->IsCurrentRow()) bits |= acc::STATE_SYSTEM_OFFSCREEN;
  }
  *state = Variant(bits);
  return S_OK;
}

HRESULT TAccGridCell::OnNavigate(std::int32_t direction, const Variant& start, Variant* end) {
  *end = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive() || !IsSelf(start)) return S_FALSE;
  TAccGridRow* row = RowObject();
  // Movement stays within the row, with up and left both meaning the previous cell. From the last
  // cell, next answers S_FALSE and does not wrap to the following row.
  return LazySibling(
      direction, ChildId(), row->GridObject()->CellCount(), [row](int n) { return row->CellObject(n); }, end);
}

// ---- The grid's events

namespace {

TAccGrid* GridObjectOf(TGridManager& grid) {
  // A grid whose registered object is of another kind gives null, and the hooks then do nothing or
  // answer false.
  return dynamic_cast<TAccGrid*>(AccessibleComponent(LookupAccessible(&grid).Get()));
}

TAccGridCell* CellAt(TGridManager& grid, int col, int row) {
  TAccGrid* object = GridObjectOf(grid);
  // This is the inverse of the mapping the cells use: with both offsets 1, grid column 2 and grid
  // row 4 give cell 2 of row 4. It can make the cell, so an event reaches cells no client has
  // asked for yet.
  return object ? object->CellObject(col - grid.IndicatorOffset + 1, row - grid.TitleOffset + 1) : nullptr;
}

}  // namespace

void InstallGridAccessibility() {
  TGridAccessibility hooks;
  hooks.has_object = [](TGridManager& grid) { return GridObjectOf(grid) != nullptr; };
  hooks.notify = [](TGridManager& grid, int event) {
    TAccGrid* object = GridObjectOf(grid);
    if (!object) return;
    // Focus and selection name the current cell; the grid itself only when it has none.
    TAccComponent* target = object;
    if (event == EVENT_OBJECT_FOCUS || event == EVENT_OBJECT_SELECTION)
      if (TAccGridCell* cell = object->FocusedCell()) target = cell;
    // The reference keeps the target alive through the notification, during which a rebuild could
    // drop the row that owns the cell.
    const ComPtr<IDispatch> held(target->Dispatch());
    target->Notify(event);
  };
  hooks.cell_value_changed = [](TGridManager& grid, int col, int row) {
    if (TAccGridCell* cell = CellAt(grid, col, row)) cell->ValueChanged();
  };
  hooks.cell_event = [](TGridManager& grid, int col, int row, int event) {
    TAccGridCell* cell = CellAt(grid, col, row);
    // The false return tells the grid that no object took the event.
    if (!cell) return false;
    cell->Notify(event);
    return true;
  };
  SetGridAccessibility(std::move(hooks));
}

}  // namespace qv
