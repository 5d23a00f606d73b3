#pragma once
// TQvColumnComponent, the Column object: one column component as scripts and the report
// engine see it. Scripts read and write the column's cells in any record of its grid, move
// blob contents between cells and files and make COM objects from blob contents (IColumn);
// the report engine reads the column's layout, fonts, colours and current value
// (IQvReportColumn, called from the engine's threads through the main-thread forwarder).
//
// TQvControl, the Control object, wraps a field editor and hands out the Column object of
// its column. TEnumColumns walks the Column objects of a grid.
//
// InstallColumnObjects enters the classes, their makers and their wrapper-cache rows; the
// program calls it once at start, before StartAutomation.

#include <functional>
#include <memory>
#include <string>

#include "automation/component_object.h"
#include "automation/report_column.h"
#include "platform/com/enum_variant.h"
#include "platform/rtl/date_time.h"

namespace qv {

class IGridManager;
class TColumnComponent;
class TQvBaseControl;

// One cell as a member that takes a row addresses it: the grid (null: not resolved), the
// display column and the record.
struct TColumnCell {
  IGridManager* grid = nullptr;
  int column = -1;
  int record = -1;
  bool Resolved() const { return grid != nullptr; }
};

// The Cell object of a cell of a grid, made by the unit that builds Cell objects; while none
// is installed the Column object's value of a resolved cell fails.
using TCellObjectMaker = std::function<ComPtr<IDispatch>(IGridManager& grid, int column, int record)>;
// Installs (or with an empty value removes) the maker; answers the one before.
TCellObjectMaker SetCellObjectMaker(TCellObjectMaker maker);

class TQvColumnComponent : public TQvIComponent {
public:
  explicit TQvColumnComponent(TAutoObjectFactory* factory);
  ~TQvColumnComponent() override;

  // The column; raises the cast failure for 'TColumnComponent'.
  TColumnComponent& Column() const;
  // The cell `row` addresses (its default value first): in the grid of a parent grid
  // component (missing: the current record, or the trailing new row when there is none), in a
  // parent tab (missing fails), else not resolved.
  TColumnCell ResolveCell(const Variant& row);
  // The record of the blob members: `record`, or for a missing one the current record of the
  // parent grid (the trailing new row when there is none); fails without a grid.
  int BlobRecord(const Variant& record) const;

  // The members of IColumn, raising the program's exceptions.
  Variant Value(const Variant& row);
  void SetValue(const Variant& row, const Variant& value);
  IGridManager& RequireGrid(const TColumnCell& cell) const;
  ComPtr<IDispatch> GridObject() const;
  std::string DisplayValue(const Variant& row);
  // The file's name when the contents went to a new temporary file, else "".
  std::string SaveToFile(const Variant& record, const Variant& file);
  void LoadFromFile(const Variant& record, const Variant& file);
  ComPtr<IDispatch> ObjectFromData(const Variant& record, const Variant& class_id);
  bool BlobHasData(const Variant& record);
  bool CompareToFile(const Variant& record, const Variant& file);
  ComPtr<IDispatch> ParentRecord() const;
  int Alignment() const;
  void SetAlignment(int alignment);
  void SetFormat(const std::string& format);

  // What the report engine reads. The value is the cell of the grid's current record (the
  // column's own value when the column is in no grid).
  Variant ReportValue();
  // Where a caption ending in ":" must start to end at CaptionLeft (0 outside a grid).
  int CaptionLeftCoordinate() const;
  bool OriginalVisible() const;
  bool ActualVisible(const Variant& row);
  std::string FormatValue(const Variant& value) const;
  std::string FormatGroupValue(const Variant& value) const;

  std::string GetClassName() const override;
  const char* MemberSource() const override { return "Column"; }

  // The report interface's members run through its own type information.
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  class TReportFace;
  class TTabGrid;
  TQvBaseControl* BaseControl() const;
  Variant CellValueOf(IGridManager* grid, int record);
  std::unique_ptr<TFace> face_;
  std::unique_ptr<TReportFace> report_face_;
  std::unique_ptr<TTabGrid> tab_grid_;
};

class TQvControl : public TQvAutoObject {
public:
  explicit TQvControl(TAutoObjectFactory* factory);
  ~TQvControl() override;

  // The Column object of the editor's column; null when it has none.
  ComPtr<IDispatch> ColumnObject() const;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

// The report engine's text of a value: Null "NULL" with the date flag (quoted when asked),
// else "null"; a date "MM/dd/YYYY" with the flag, else its ISO text; any other value its text
// with line breaks, backslashes and (when quoted) double quotes escaped, an OLE string
// enclosed in double quotes when quoted.
std::string VariantToReportText(const Variant& value, bool date_flag, bool quoted);
// "2026-01-15T09:30:00.000+01:00": date and time with the local zone's offset in force then
// ("Z" for none); a date alone without time and offset; a time alone "T09:30:00.000"; "" for
// zero.
std::string FormatIsoDateTime(TDateTime value);

// The for-each walk of a grid's columns: the Column object of each display column. Next
// serves one item at a time (any other count answers S_FALSE and fetches nothing), the count
// is read anew at each Next, Skip moves without a bound test, Clone starts again at the first
// column; a walk whose grid went ends.
class TEnumColumns : public TComObject<IEnumVARIANT> {
public:
  explicit TEnumColumns(IGridManager& grid);
  // A walk over the grid an ObjectHandle stands for.
  explicit TEnumColumns(std::int32_t grid_handle) : grid_handle_(grid_handle) {}
  HRESULT Next(ULONG count, Variant* items, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumVARIANT** enumerator) override;

private:
  IGridManager* Grid() const;
  std::int32_t grid_handle_ = 0;
  ULONG position_ = 0;
};
// A new walk over the columns of `grid`.
ComPtr<IEnumVARIANT> MakeEnumColumns(IGridManager& grid);

// The makers of the object model's Column and Control rows, and the wrappers of the cache's
// rows 3 (a column component) and 9 (a field editor).
ComPtr<IUnknown> MakeColumnObject(TAutoObjectFactory& factory);
ComPtr<IUnknown> MakeControlObject(TAutoObjectFactory& factory);
ComPtr<TQvAutoObject> ColumnWrapper(TReflected& object);
ComPtr<TQvAutoObject> ControlWrapper(TReflected& object);

// Enters the Column and Control classes: the field editor as a wrapped class, the makers and
// the wrapper-cache rows. Once, before StartAutomation.
void InstallColumnObjects();

}  // namespace qv
