/*
 * Wraps one cell or one record of a grid as an object for scripts and other clients. A wrapper
 * holds the grid and plain record and column numbers, not the data, so each call asks the grid
 * manager afresh. The shared base counts a reference on the grid and refuses access once the grid
 * is gone; AttachGrid must therefore come before other use. Nested face classes implement the
 * interfaces and forward to their owner, and a row also offers the grid's columns as members that
 * yield Cell objects. InstallRowCellObjects hooks the makers into the object model and the grid
 * code.
 */
#include "automation/row_cell_objects.h"

#include <cstdio>

#include "automation/auto_object_view.h"
#include "automation/column_members.h"
#include "automation/column_object.h"
#include "automation/component_object.h"
#include "automation/dispatch_rules.h"
#include "automation/member_values.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "database/data_server/draw_cell_info.h"
#include "foundation/fixed_format.h"
#include "foundation/string_utils.h"
#include "grids/grid_manager.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"

namespace qv {

// ---------------------------------------------------------------- the shared part

TQvGridItem::~TQvGridItem() {
  // Gives back the reference taken in AttachGrid. After Detach the pointer is already null, so the
  // grid is not released twice.
  if (TGridManager* grid = grid_.data()) static_cast<IGridManager&>(*grid).Release();
}

// The members reach the grid through here or Manager(), so a wrapper that has lost its grid, or
// never got one, raises an error instead of following a null pointer.
TGridManager& TQvGridItem::Grid() const {
  if (!grid_) throw Exception(std::string(Kind()) + " object: its grid no longer exists.");
  return *grid_;
}

IGridManager& TQvGridItem::Manager() const { return Grid(); }

ComPtr<IDispatch> TQvGridItem::GridObject() const {
  // Called only for its check: without it a wrapper kept in grid_wrapper_ would still be handed
  // out after its grid has gone.
  Grid();
  return grid_wrapper_;
}

// Call it once per object, right after making it: a second call would overwrite grid_ without
// releasing the first grid. The AddRef is paired with the Release in Detach or, failing that, in
// the destructor.
void TQvGridItem::AttachGrid(TGridManager& grid) {
  grid_ = &grid;
  static_cast<IGridManager&>(grid).AddRef();
  grid_wrapper_ = ObjectToDispatch(&grid);
}

bool TQvGridItem::RefersTo(const TReflected* object) const {
  // Both Create methods pass null instead of a wrapped object, so the base knows nothing of the
  // grid and it has to be compared here.
  return TQvAutoObject::RefersTo(object) || (grid_ && object == grid_.data());
}

void TQvGridItem::Detach() {
  if (TGridManager* grid = grid_.data()) static_cast<IGridManager&>(*grid).Release();
  // Must follow the Release and precede destruction, since the destructor releases whatever grid_
  // still points to.
  grid_.clear();
  grid_wrapper_.Reset();
  TQvAutoObject::Detach();
}

std::string TQvGridItem::OpenDescription() const {
  std::string text = TQvAutoObject::GetClassName();
  // Drops the closing bracket so that the derived classes can append their own details and close
  // it again: "X(A)" becomes "X(A", then for instance "X(A,Row=3,Grid=G,Pseudo=False)".
  if (!text.empty() && text.back() == ')') text.pop_back();
  return text;
}

// Builds the text in two steps: first the stored value as plain text, then, if the column's editor
// formats values, the editor's version of that text. A date goes in as its day number with a
// decimal dot, so noon on 1 January 1900 is 2.5; without a formatting editor that number is also
// what the caller gets.
std::string CellDisplayValue(TGridManager& grid, int column, int record) {
  const Variant value = grid.GetCellValue(column, record);
  std::string text;
  if (value.IsEmpty() || value.IsNull())
    text.clear();
  else if (value.vt() == VT_DATE)
    text = FloatToStrDot(value.date());
  else
    text = value.ToString();
  TColumnComponent* component = grid.GetColumnComponent(column);
  // A column may have no component and a component no editor; in both cases the plain text is the
  // result.
  IColumnEditor* editor = component ? component->Editor() : nullptr;
  if (editor && editor->FormatsValues()) {
    try {
      text = editor->GetDisplayValue(text);
    } catch (const std::exception&) {
      // The stored text stands when the editor cannot format it.
    }
  }
  return text;
}

// ---------------------------------------------------------------- Cell

class TQvCell::TFace final : public TAutoObjectView<qv98::ICell, TQvGridItem> {
public:
  // The face keeps a bare reference to its owner, which is sound because the owner holds the face
  // in face_ and so outlives it. Members run their bodies inside Safe or Out, because reaching the
  // grid can throw and a COM method has to answer with an HRESULT.
  explicit TFace(TQvCell& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_CellValue(Variant* value) override {
    return Safe([&] { *value = o_.Value(); });
  }
  HRESULT put_CellValue(const Variant& value) override {
    return Safe([&] { o_.SetValue(value); });
  }
  HRESULT get_Updated(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetCellUpdated(o_.Column(), o_.Record())); });
  }
  HRESULT get_Modified(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetCellModified(o_.Column(), o_.Record())); });
  }
  HRESULT put_Modified(VARIANT_BOOL value) override {
    // VARIANT_TRUE is -1, but clients may pass 1 or another non-zero value; comparing with
    // VARIANT_FALSE takes them all as true.
    return Safe([&] { M().SetCellModified(o_.Column(), o_.Record(), value != VARIANT_FALSE); });
  }
  HRESULT get_Stored(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetCellStored(o_.Column(), o_.Record())); });
  }
  HRESULT get_NotStored(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetCellNotStored(o_.Column(), o_.Record())); });
  }
  HRESULT get_Deleted(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetCellDeleted(o_.Column(), o_.Record())); });
  }
  HRESULT get_Grid(IDispatch** value) override {
    return Out(value, [&] { return o_.GridObject(); });
  }
  HRESULT get_CellBackgroundColor(std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellBackgroundColor(o_.Column(), o_.Record()); });
  }
  HRESULT put_CellBackgroundColor(std::int32_t value) override {
    return Safe([&] { M().SetCellBackgroundColor(o_.Column(), o_.Record(), value); });
  }
  HRESULT get_CellForegroundColor(std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellForegroundColor(o_.Column(), o_.Record()); });
  }
  HRESULT put_CellForegroundColor(std::int32_t value) override {
    return Safe([&] { M().SetCellForegroundColor(o_.Column(), o_.Record(), value); });
  }
  HRESULT get_DisplayValue(BStr* value) override {
    return Safe([&] { *value = BStr(CellDisplayValue(o_.Grid(), o_.Column(), o_.Record())); });
  }
  HRESULT get_CellRequired(Variant* value) override {
    // The grid keeps this setting as a three-way number; the Cell object shows it as a Variant and
    // converts it back on writing. The Row object passes the same number through unconverted.
    return Safe([&] { *value = TriStateValue(M().GetCellRequired(o_.Column(), o_.Record())); });
  }
  HRESULT put_CellRequired(const Variant& value) override {
    return Safe([&] { M().SetCellRequired(o_.Column(), o_.Record(), VariantToTriState(Resolved(value))); });
  }
  HRESULT get_CellOptional(Variant* value) override {
    return Safe([&] { *value = TriStateValue(M().GetCellOptional(o_.Column(), o_.Record())); });
  }
  HRESULT put_CellOptional(const Variant& value) override {
    return Safe([&] { M().SetCellOptional(o_.Column(), o_.Record(), VariantToTriState(Resolved(value))); });
  }
  HRESULT get_CellReadOnly(Variant* value) override {
    return Safe([&] { *value = TriStateValue(M().GetCellReadOnly(o_.Column(), o_.Record())); });
  }
  HRESULT put_CellReadOnly(const Variant& value) override {
    return Safe([&] { M().SetCellReadOnly(o_.Column(), o_.Record(), VariantToTriState(Resolved(value))); });
  }
  HRESULT get_CellVisible(Variant* value) override {
    return Safe([&] { *value = TriStateValue(M().GetCellVisible(o_.Column(), o_.Record())); });
  }
  HRESULT put_CellVisible(const Variant& value) override {
    return Safe([&] { M().SetCellVisible(o_.Column(), o_.Record(), VariantToTriState(Resolved(value))); });
  }
  HRESULT get_ParentRecord(IDispatch** value) override {
    // Asked of the grid as a whole: the cell's own column and record play no part.
    return Out(value, [&] { return M().GetParentRecord(); });
  }
  HRESULT get_WholeDataSet(IDispatch** value) override {
    return Out(value, [&] { return M().GetWholeDataSet(); });
  }

private:
  IGridManager& M() { return o_.Manager(); }
  TQvCell& o_;
};

TQvCell::TQvCell(TAutoObjectFactory* factory) : TQvGridItem(factory), face_(std::make_unique<TFace>(*this)) {}

// Defined here and not in the class because face_ can only be destroyed where TFace is a complete
// type.
TQvCell::~TQvCell() = default;

// Takes the record before the column, while the grid's cell methods take the column first. Both
// are int, so the compiler does not notice a swap.
ComPtr<TQvCell> TQvCell::Create(TGridManager& grid, int record, int column) {
  ComPtr<TQvCell> cell = MakeObjectModelWrapper<TQvCell>("Cell", nullptr);
  cell->AttachGrid(grid);
  cell->record_ = record;
  cell->column_ = column;
  return cell;
}

HRESULT TQvCell::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // The interface lives on the face, a separate object, but the reference is counted on the cell.
  // That keeps the cell alive, and the face with it, for as long as a client holds the interface.
  if (iid == qv98::ICell::kIID || iid == qv98::DICell::kIID) {
    *object = static_cast<qv98::ICell*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvGridItem::ObjQueryInterface(iid, object);
}

std::string TQvCell::GetClassName() const {
  std::string column_name;
  std::string grid_name;
  // A description must also work for a detached cell, where Grid() would throw; the column and
  // grid names then stay empty and only the row number is shown.
  if (Attached()) {
    if (TColumnComponent* column = Grid().GetColumnComponent(column_)) column_name = column->SourceColumnName();
    grid_name = Grid().GetGridComponentName();
  }
  // Large enough for any int: ",Row=-2147483648,Col=" takes 21 characters and the terminator.
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, ",Row=%d,Col=", record_);
  return OpenDescription() + numbers + column_name + ",Grid=" + grid_name + ")";
}

Variant TQvCell::Value() const { return Manager().GetCellValue(column_, record_); }

void TQvCell::SetValue(const Variant& value) { Manager().SetCellValue(column_, record_, Resolved(value)); }

// ---------------------------------------------------------------- Row

class TQvRow::TFace final : public TAutoObjectView<qv98::IRow, TQvGridItem> {
public:
  explicit TFace(TQvRow& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_CellValue(const Variant& col, Variant* value) override {
    return Safe([&] { *value = M().GetCellValue(o_.ColumnOf(col), o_.Record()); });
  }
  HRESULT put_CellValue(const Variant& col, const Variant& value) override {
    // Goes through the row and not straight to the grid manager, so that a pseudo record gets its
    // mark back after the write.
    return Safe([&] { o_.SetCellValue(o_.ColumnOf(col), value); });
  }
  HRESULT get_RecordStored(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordStored(o_.Record())); });
  }
  HRESULT put_RecordStored(VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordStored(o_.Record(), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordModified(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordModified(o_.Record())); });
  }
  HRESULT put_RecordModified(VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordModified(o_.Record(), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordDeleted(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordDeleted(o_.Record())); });
  }
  HRESULT put_RecordDeleted(VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordDeleted(o_.Record(), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordNew(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordNew(o_.Record())); });
  }
  HRESULT put_RecordNew(VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordNew(o_.Record(), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordUpdated(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordUpdated(o_.Record())); });
  }
  HRESULT put_RecordUpdated(VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordUpdated(o_.Record(), value != VARIANT_FALSE); });
  }
  HRESULT get_Grid(IDispatch** value) override {
    return Out(value, [&] { return o_.GridObject(); });
  }
  HRESULT get_RecordPseudo(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordPseudo(o_.Record())); });
  }
  HRESULT put_RecordPseudo(VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordPseudo(o_.Record(), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordBackgroundColor(std::int32_t* value) override {
    // Column -1 addresses the record as a whole; the other three record colour members use it the
    // same way.
    return Safe([&] { *value = M().GetCellBackgroundColor(-1, o_.Record()); });
  }
  HRESULT put_RecordBackgroundColor(std::int32_t value) override {
    return Safe([&] { M().SetCellBackgroundColor(-1, o_.Record(), value); });
  }
  HRESULT get_RecordForegroundColor(std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellForegroundColor(-1, o_.Record()); });
  }
  HRESULT put_RecordForegroundColor(std::int32_t value) override {
    return Safe([&] { M().SetCellForegroundColor(-1, o_.Record(), value); });
  }
  HRESULT get_DisplayValue(const Variant& col, BStr* value) override {
    return Safe([&] { *value = BStr(CellDisplayValue(o_.Grid(), o_.ColumnOf(col), o_.Record())); });
  }
  HRESULT get_RecordNumber(std::int32_t* value) override {
    return Safe([&] { *value = o_.Record(); });
  }
  HRESULT MakeCurrent() override {
    return Safe([&] { M().SetCurrentRecord(o_.Record()); });
  }
  HRESULT get_RecordPermissions(std::int32_t* value) override {
    return Safe([&] { *value = M().GetRecordPermissions(o_.Record()); });
  }
  HRESULT put_RecordPermissions(std::int32_t value) override {
    return Safe([&] { M().SetRecordPermissions(o_.Record(), value); });
  }
  HRESULT get_RecordBookmarked(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordBookmarked(o_.Record())); });
  }
  HRESULT put_RecordBookmarked(VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordBookmarked(o_.Record(), value != VARIANT_FALSE); });
  }
  HRESULT get_ParentRecord(IDispatch** value) override {
    return Out(value, [&] { return M().GetParentRecord(); });
  }
  HRESULT get_WholeDataSet(IDispatch** value) override {
    return Out(value, [&] { return M().GetWholeDataSet(); });
  }
  HRESULT get_CellRequired(const Variant& col, std::int32_t* value) override {
    // Handed over as the grid's raw number, unlike in the Cell object, where it passes through
    // TriStateValue.
    return Safe([&] { *value = M().GetCellRequired(o_.ColumnOf(col), o_.Record()); });
  }
  HRESULT put_CellRequired(const Variant& col, std::int32_t value) override {
    return Safe([&] { M().SetCellRequired(o_.ColumnOf(col), o_.Record(), value); });
  }
  HRESULT get_CellOptional(const Variant& col, std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellOptional(o_.ColumnOf(col), o_.Record()); });
  }
  HRESULT put_CellOptional(const Variant& col, std::int32_t value) override {
    return Safe([&] { M().SetCellOptional(o_.ColumnOf(col), o_.Record(), value); });
  }
  HRESULT get_CellReadOnly(const Variant& col, std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellReadOnly(o_.ColumnOf(col), o_.Record()); });
  }
  HRESULT put_CellReadOnly(const Variant& col, std::int32_t value) override {
    return Safe([&] { M().SetCellReadOnly(o_.ColumnOf(col), o_.Record(), value); });
  }
  HRESULT get_CellVisible(const Variant& col, std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellVisible(o_.ColumnOf(col), o_.Record()); });
  }
  HRESULT put_CellVisible(const Variant& col, std::int32_t value) override {
    return Safe([&] { M().SetCellVisible(o_.ColumnOf(col), o_.Record(), value); });
  }

private:
  IGridManager& M() { return o_.Manager(); }
  TQvRow& o_;
};

TQvRow::TQvRow(TAutoObjectFactory* factory) : TQvGridItem(factory), face_(std::make_unique<TFace>(*this)) {}

TQvRow::~TQvRow() = default;

// The pseudo flag is remembered as given here; KeepPseudo relies on it, not on the grid's present
// state.
ComPtr<TQvRow> TQvRow::Create(TGridManager& grid, bool pseudo, int record) {
  ComPtr<TQvRow> row = MakeObjectModelWrapper<TQvRow>("Row", nullptr);
  row->AttachGrid(grid);
  row->record_ = record;
  row->pseudo_ = pseudo;
  return row;
}

HRESULT TQvRow::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IRow::kIID || iid == qv98::DIRow::kIID) {
    *object = static_cast<qv98::IRow*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvGridItem::ObjQueryInterface(iid, object);
}

std::string TQvRow::GetClassName() const {
  char numbers[32];
  // The row number needs no grid, so a detached row still shows it, with an empty grid name:
  // ",Row=7,Grid=,Pseudo=False)".
  std::snprintf(numbers, sizeof numbers, ",Row=%d,Grid=", record_);
  return OpenDescription() + numbers + (Attached() ? Grid().GetGridComponentName() : std::string()) +
         ",Pseudo=" + (pseudo_ ? "True" : "False") + ")";
}

// Turns a client's column argument into a grid index and never returns a negative one: whatever
// cannot be found raises an error. That matters because -1 means the whole record to the colour
// methods.
int TQvRow::ColumnOf(const Variant& column) const {
  IGridManager& grid = Manager();
  const Variant value = Resolved(column);
  // Leaving the argument out means the grid's current column.
  if (value.IsMissing()) {
    TColumnComponent* current = grid.GetCurrentColComponent();
    if (!current) throw Exception("The is no current column defined in this grid.");
    const int index = grid.GetColumnIndexOfComponent(*current);
    if (index < 0) throw Exception("The current column component of the grid was not found in this grid.");
    return index;
  }
  // Columns are looked up by name only. A number is turned into text as well, so 3 asks for a
  // column called "3", not for the one at index 3.
  const std::string name = value.ToString();
  const int index = grid.GetColumnIndex(name);
  if (index < 0) throw Exception("Column '" + name + "' not found in this grid.");
  return index;
}

void TQvRow::SetCellValue(int column, const Variant& value) {
  // The write comes first and the mark is restored after it; the other way round, a change of the
  // record's state by the write would stand.
  Manager().SetCellValue(column, record_, Resolved(value));
  KeepPseudo();
}

void TQvRow::KeepPseudo() {
  // Does nothing for ordinary rows. For a row created as pseudo it sets the grid's mark again,
  // even if the mark was cleared in between.
  if (pseudo_) Manager().SetRecordPseudo(record_, true);
}

HRESULT TQvRow::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  // Column names and the row's fixed members share one name space. The lambda lets the helper ask
  // the base class about a single name at a time, so both kinds can be resolved; a detached row
  // passes null for the grid.
  return ColumnMemberIds(
      Attached() ? &Grid() : nullptr, iid, names, count, ids,
      [&](const std::string& name, DISPID* id) { return TQvGridItem::GetIDsOfNames(iid, &name, 1, lcid, id); });
}

HRESULT TQvRow::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                       EXCEPINFO* excep_info, UINT* arg_err) {
  // Ids outside the range of the column members belong to the fixed members and go to the base
  // class unchanged.
  if (!IsColumnMemberId(id)) return TQvGridItem::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  return InvokeColumnMember(
      id, iid, lcid, flags, params, result, excep_info, arg_err, Kind(),
      [&](int column) {
        // A column member stands for a Cell of this row's record, made anew whenever the helper
        // asks for it.
        ComPtr<TQvCell> cell = TQvCell::Create(Grid(), record_, column);
        return ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(cell.Get())));
      },
      [&] { KeepPseudo(); });
}

void TQvRow::AddDynamicMembers() {
  // The columns come from the grid, so a detached row has none to list.
  if (!Attached()) return;
  AddColumnMembers(Grid(),
                   [&](const std::string& name, DISPID id) { AddDynamicProperty(name, id, false, VT_DISPATCH); });
}

bool TQvRow::IsDynamicNameFree(const std::string& name) {
  return IsFreeOfColumnMembers(Attached() ? &Grid() : nullptr, name);
}

// ---------------------------------------------------------------- makers

void InstallRowCellObjects() {
  SetObjectModelMaker("Cell", [](TAutoObjectFactory& factory) -> ComPtr<IUnknown> {
    // An object made through the factory has no grid yet: until AttachGrid is called, members that
    // need the grid raise the error from Grid(). The same holds for Row below.
    ComPtr<TQvCell> object = TQvAutoObject::Make<TQvCell>(&factory, nullptr);
    return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
  });
  SetObjectModelMaker("Row", [](TAutoObjectFactory& factory) -> ComPtr<IUnknown> {
    ComPtr<TQvRow> object = TQvAutoObject::Make<TQvRow>(&factory, nullptr);
    return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
  });
  SetCellObjectMaker([](IGridManager& grid, int column, int record) -> ComPtr<IDispatch> {
    // AttachGrid needs a TGridManager, so another implementation of the interface is turned down
    // here with an error.
    auto* manager = dynamic_cast<TGridManager*>(grid.GetGridSelf());
    if (!manager) throw Exception("The Cell object of this cell cannot be made: its grid is not a data grid.");
    // This callback receives the column first, Create wants the record first; the swap is
    // intended.
    ComPtr<TQvCell> cell = TQvCell::Create(*manager, record, column);
    return ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(cell.Get())));
  });
  SetGridRowObjectMaker([](TGridManager& grid, bool pseudo, int record) {
    ComPtr<TQvRow> row = TQvRow::Create(grid, pseudo, record);
    // The cast by way of IAutoObject settles which IDispatch of the object is handed out.
    return ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(row.Get())));
  });
}

}  // namespace qv
