#pragma once
// The objects of a notebook's data grids: a table object per grid (the header grid, or the grid
// of one tab), whose children are its rows (row 0 the column-header row), whose children are
// its cells (cell 0 the row's header cell).
//
// Numbering, the one mapping every read, write, move, rectangle and hit test goes through: row
// r >= 1 is record r - 1 (grid row r - 1 + TitleOffset), row 0 the title row; cell c >= 1 is
// display column c - 1 (grid column c - 1 + IndicatorOffset), cell 0 the indicator column.
//
// Rows and cells are made when first asked for (a child, navigation, a hit test, a grid event)
// under the numbers an all-at-once build would give them; BuildChildren drops and detaches
// them, so a client still holding a dropped row hears that it is gone.

#include <QPointer>
#include <map>
#include <string>

#include "accessibility/acc_controls.h"

namespace qv {

class TColumnComponent;
class TDataSection;
class TGridManager;

class TAccGridRow;
class TAccGridCell;

// The grid of a notebook section: ChildId 0 the header section's grid, n the grid of tab n.
class TAccGrid : public TAccIDControl {
public:
  // `section`: the notebook section (a TDataSection) showing the grid; `name`: the notebook's
  // title (header) or the tab's caption (a tab), '&' still in it.
  TAccGrid(QWidget* section, std::int32_t tab, TAccComponent* parent, const std::string& name);

  // Binds the object to `grid` (null: none); the grid enters the table under this object.
  void SetGrid(QWidget* grid) override;
  TGridManager* Grid() const;
  TDataSection* Section() const;
  // The cell `cell` of row `row` (-1: the last row), made when first asked; S_FALSE when either
  // is outside the grid, RPC_E_DISCONNECTED once detached.
  HRESULT GetCellObject(int cell, int row, IDispatch** object);
  // The cell object itself, null when there is none.
  TAccGridCell* CellObject(int cell, int row);
  // Row `row` (0 the header row), made when first asked; null outside the grid.
  TAccGridRow* RowObject(int row);
  // The rows of the grid (the header row included); 0 without a grid.
  int RowCount() const;
  // The cells of a row (its header cell included); 0 without a grid.
  int CellCount() const;
  // The object of the grid's current cell, null when it has no current column.
  TAccGridCell* FocusedCell();

  // Drops (and detaches) the rows made so far, then CREATE; nothing without a grid.
  void BuildChildren() override;
  void Detach() override;
  QWidget* GetWindow(bool use_parent) override;

  HRESULT OnGetChildCount(std::int32_t* count) override;
  HRESULT OnGetChild(const Variant& child, IDispatch** object) override;
  HRESULT OnNavigate(std::int32_t direction, const Variant& start, Variant* end) override;
  HRESULT OnGetFocus(Variant* child) override;
  HRESULT OnDoDefaultAction(const Variant& child) override;
  HRESULT OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                     const Variant& child) override;
  HRESULT OnHitTest(std::int32_t x, std::int32_t y, Variant* child) override;
  HRESULT OnGetState(const Variant& child, Variant* state) override;
  HRESULT OnGetDefaultAction(const Variant& child, BStr* text) override;
  HRESULT OnGetHelp(const Variant& child, BStr* text) override;
  HRESULT OnGetHelpTopic(BStr* help_file, const Variant& child, std::int32_t* topic) override;

private:
  // Whether this is a tab grid whose tab is not the notebook's current one.
  bool TabNotCurrent() const;
  void DropRows();

  QPointer<QWidget> grid_;
  std::map<int, ComPtr<TAccGridRow>> rows_;
};

// Row `ChildId` of a grid object (its parent).
class TAccGridRow : public TAccIDComponent {
public:
  TAccGridRow(TAccGrid& grid, std::int32_t row);

  TAccGrid* GridObject() const;
  // Whether the row is the grid's current record.
  bool IsCurrentRow() const;
  // Cell `cell` (0 the header cell), made when first asked; null outside the row.
  TAccGridCell* CellObject(int cell);

  void Detach() override;
  HRESULT OnGetChildCount(std::int32_t* count) override;
  HRESULT OnGetChild(const Variant& child, IDispatch** object) override;
  HRESULT OnNavigate(std::int32_t direction, const Variant& start, Variant* end) override;
  HRESULT OnGetFocus(Variant* child) override;
  HRESULT OnDoDefaultAction(const Variant& child) override;
  HRESULT OnGetState(const Variant& child, Variant* state) override;

private:
  std::map<int, ComPtr<TAccGridCell>> cells_;
};

// Cell `ChildId` of a row object (its parent).
class TAccGridCell : public TAccIDComponent {
public:
  TAccGridCell(TAccGridRow& row, std::int32_t cell);

  TAccGridRow* RowObject() const;
  bool IsButtonCell() const { return is_button_cell_; }
  bool HasValue() const { return has_value_; }
  // The column of the cell, null for cell 0 and for a column that went.
  TColumnComponent* Column() const;
  // Whether the cell is on the screen now.
  bool IsShown();
  // The grid wrote the cell: VALUECHANGE.
  void ValueChanged();

  HRESULT OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                     const Variant& child) override;
  HRESULT OnGetFocus(Variant* child) override;
  HRESULT OnGetValue(const Variant& child, BStr* text) override;
  HRESULT OnPutValue(const Variant& child, const BStr& text) override;
  HRESULT OnDoDefaultAction(const Variant& child) override;
  HRESULT OnGetState(const Variant& child, Variant* state) override;
  HRESULT OnNavigate(std::int32_t direction, const Variant& start, Variant* end) override;

private:
  TGridManager* Grid() const;
  std::int32_t RowNumber() const;
  // The cell's rectangle on the screen; empty when it has none.
  QRect ScreenRect();

  bool is_button_cell_ = false;
  bool has_value_ = false;
  int value_events_ = 0;
};

// Lets the data grids raise their focus, selection, value and state events on these objects.
void InstallGridAccessibility();

}  // namespace qv
