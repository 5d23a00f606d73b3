#pragma once
// TQvRow and TQvCell: one record and one cell of a data grid for scripts, outside programs and
// the report engine. Both are thin views over the grid's cell and record operations: they hold
// the grid, its automation object (so the Grid wrapper lives as long as they do) and fixed
// coordinates; they follow no insertion or deletion. Neither is entered in the wrapper cache:
// every request makes a fresh object. When the grid goes they are detached from it, and every
// later call fails naming the detached object.
//
// A Row also offers every display column as a run-time member (dispatch id 0x600000 + display
// index) named after the column's source column name: reading one without arguments gives the
// Cell, a put or a call with arguments goes to that Cell's value.

#include <QPointer>
#include <memory>
#include <string>

#include "automation/auto_object.h"

namespace qv {

class IGridManager;
class TColumnComponent;
class TGridManager;

// What a Row and a Cell share: the grid they view, held until it goes.
class TQvGridItem : public TQvAutoObject {
public:
  using TQvAutoObject::TQvAutoObject;
  ~TQvGridItem() override;

  // The grid; raises "<kind> object: its grid no longer exists." once detached.
  TGridManager& Grid() const;
  IGridManager& Manager() const;
  bool Attached() const { return !grid_.isNull(); }
  // The grid's automation object (null once detached).
  IDispatch* GridDispatch() const { return grid_wrapper_.Get(); }
  // The grid's Grid object as IGrid.
  ComPtr<IDispatch> GridObject() const;

  bool RefersTo(const TReflected* object) const override;
  void Detach() override;

  // "Row" or "Cell", for failure texts.
  virtual const char* Kind() const = 0;
  const char* MemberSource() const { return Kind(); }

protected:
  void AttachGrid(TGridManager& grid);
  // The base description without its closing parenthesis.
  std::string OpenDescription() const;

private:
  // Follows the grid's life: a gone grid leaves it null. Rows and Cells are made by the thousand
  // in script loops; watching the grid this way keeps them out of the wrapper register.
  QPointer<TGridManager> grid_;
  ComPtr<IDispatch> grid_wrapper_;
};

class TQvCell : public TQvGridItem {
public:
  explicit TQvCell(TAutoObjectFactory* factory);
  ~TQvCell() override;

  // A new Cell of display column `column` and `record` of `grid`.
  static ComPtr<TQvCell> Create(TGridManager& grid, int record, int column);

  int Record() const { return record_; }
  int Column() const { return column_; }
  const char* Kind() const override { return "Cell"; }
  std::string GetClassName() const override;

  Variant Value() const;
  void SetValue(const Variant& value);

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
  int column_ = 0;
  int record_ = 0;
};

class TQvRow : public TQvGridItem {
public:
  explicit TQvRow(TAutoObjectFactory* factory);
  ~TQvRow() override;

  // A new Row of `record` of `grid` (a pseudo row keeps its record pseudo when written).
  static ComPtr<TQvRow> Create(TGridManager& grid, bool pseudo, int record);

  int Record() const { return record_; }
  bool Pseudo() const { return pseudo_; }
  const char* Kind() const override { return "Row"; }
  std::string GetClassName() const override;

  // The display column an argument names: omitted, the grid's current column; anything else
  // by its text as a source column name (a number is a name).
  int ColumnOf(const Variant& column) const;
  // Writes a cell of the record, keeping a pseudo row's mark.
  void SetCellValue(int column, const Variant& value);
  // Marks the record pseudo again after a write through a pseudo row.
  void KeepPseudo();

  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  void AddDynamicMembers() override;
  bool IsDynamicNameFree(const std::string& name) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
  int record_ = 0;
  bool pseudo_ = false;
};

// The display text of a cell: empty for Empty or Null, a date as its day number with "." as
// decimal separator, else the value's text; then the column editor's display form when the
// editor formats its values.
std::string CellDisplayValue(TGridManager& grid, int column, int record);

// The makers of the object model's Cell and Row rows (objects over no grid), and the grid's
// maker of its Row objects; the program installs them once at start.
void InstallRowCellObjects();

}  // namespace qv
