/*
 * Exposes a grid to scripts and to the report engine as one automation object with two dispatch
 * views. Both views are thin: they turn COM arguments into grid calls and share the owner's
 * lookups for columns and records, so the same column or row argument means the same thing in
 * nearly every member. The grid is looked up anew for each call, and the only state built up
 * between calls is an index from record query text to record number, guarded by a stamp. The
 * makers at the end attach a wrapper to a live grid and register the classes, which has to run
 * before scripts can reach a grid.
 */
#include "automation/gui/grid_object.h"

#include <cstdio>

#include "automation/column_members.h"
#include "automation/column_object.h"
#include "automation/dispatch_rules.h"
#include "automation/gui/notebook_object.h"
#include "automation/gui/report_grid.h"
#include "automation/member_values.h"
#include "automation/row_cell_objects.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "database/data_server/db_server.h"
#include "database/data_server/draw_cell_info.h"
#include "foundation/query_list.h"
#include "grids/data_grid.h"
#include "grids/grid_manager.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"

namespace qv {

namespace {

// Only these three signed types count as an index. A double takes the name path in ColumnOf and is
// refused by Item, so the choice made here decides how an argument is read.
bool IsIntegerArgument(const Variant& value) {
  return value.vt() == VT_I2 || value.vt() == VT_I4 || value.vt() == VT_I8;
}

// Goes through IAutoObject so that the result is the IDispatch belonging to that interface. The
// cast adds no reference: callers pass the pointer of a temporary ComPtr, which lives until the
// end of the full expression, so the outer ComPtr is built while the object is still held.
IDispatch* AsDispatch(TQvAutoObject* object) {
  return static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(object));
}

}  // namespace

// ---------------------------------------------------------------- IGrid

class TQvGridManager::TFace final : public TNavigatableView<qv98::IGrid> {
public:
  explicit TFace(TQvGridManager& owner) : TNavigatableView(owner), o_(owner) {}

  HRESULT get_Item(const Variant& col, const Variant& row, Variant* value) override {
    return Safe([&] {
      // An empty result becomes an empty Variant, not a dispatch value holding null.
      ComPtr<IDispatch> item = o_.Item(col, row);
      *value = item ? Variant(item.Get()) : Variant();
    });
  }
  HRESULT put_Item(const Variant& col, const Variant& row, const Variant& value) override {
    return Safe([&] { o_.SetItem(col, row, value); });
  }
  // A failed lookup gives a negative index and so False. Scripts can test a name here first,
  // whereas ColumnOf throws for an unknown one.
  HRESULT get_ColExists(const BStr& name, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(G().GetColumnIndex(name.str()) >= 0); });
  }
  HRESULT RemoveProblems(const Variant& row) override {
    return Safe([&] { o_.RemoveProblems(row); });
  }
  HRESULT get__NewEnum(IUnknown** value) override {
    // The pointer is tested and cleared before the guarded part, so a throw further down leaves
    // the caller with null instead of an undefined pointer.
    if (!value) return E_POINTER;
    *value = nullptr;
    return Safe([&] { *value = MakeEnumColumns(o_.Grid()).Detach(); });
  }
  HRESULT get_Problems(const Variant& row, BStr* value) override {
    return Safe([&] { *value = BStr(o_.Problems(row)); });
  }
  // Assigning does not replace: the text goes through AddProblem to the record's messages, and
  // RemoveProblems is the member that clears them.
  HRESULT put_Problems(const Variant& row, const BStr& value) override {
    return Safe([&] { o_.AddProblem(row, value.str()); });
  }
  HRESULT get_Updated(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return Cell(col, row, value, [](IGridManager& g, int c, int r) { return g.GetCellUpdated(c, r); });
  }
  // Does not use the Cell helper, because omitting both arguments asks about the grid as a whole
  // and record -1 has its own answer.
  HRESULT get_Modified(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.Modified(col, row)); });
  }
  HRESULT put_Modified(const Variant& col, const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { o_.SetModified(col, row, value != VARIANT_FALSE); });
  }
  HRESULT get_Stored(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return Cell(col, row, value, [](IGridManager& g, int c, int r) { return g.GetCellStored(c, r); });
  }
  HRESULT get_NotStored(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return Cell(col, row, value, [](IGridManager& g, int c, int r) { return g.GetCellNotStored(c, r); });
  }
  HRESULT get_Deleted(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return Cell(col, row, value, [](IGridManager& g, int c, int r) { return g.GetCellDeleted(c, r); });
  }
  HRESULT get_RecordStored(const Variant& row, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordStored(o_.RecordOf(row))); });
  }
  // Comparing with VARIANT_FALSE accepts every nonzero value as true, so both -1 (VARIANT_TRUE)
  // and a plain 1 switch the flag on. The other boolean setters do the same.
  HRESULT put_RecordStored(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordStored(o_.RecordOf(row), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordModified(const Variant& row, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordModified(o_.RecordOf(row))); });
  }
  HRESULT put_RecordModified(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordModified(o_.RecordOf(row), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordDeleted(const Variant& row, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordDeleted(o_.RecordOf(row))); });
  }
  HRESULT put_RecordDeleted(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordDeleted(o_.RecordOf(row), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordNew(const Variant& row, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordNew(o_.RecordOf(row))); });
  }
  HRESULT put_RecordNew(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordNew(o_.RecordOf(row), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordUpdated(const Variant& row, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordUpdated(o_.RecordOf(row))); });
  }
  HRESULT put_RecordUpdated(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordUpdated(o_.RecordOf(row), value != VARIANT_FALSE); });
  }
  HRESULT get_IndexedColumn(std::int32_t index, IDispatch** value) override {
    return Out(value, [&] { return o_.IndexedColumn(index); });
  }
  HRESULT get_CellBackgroundColor(const Variant& col, const Variant& row, std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellBackgroundColor(o_.ColumnOf(col), o_.RecordOf(row)); });
  }
  HRESULT put_CellBackgroundColor(const Variant& col, const Variant& row, std::int32_t value) override {
    return Safe([&] { M().SetCellBackgroundColor(o_.ColumnOf(col), o_.RecordOf(row), value); });
  }
  HRESULT get_CellForegroundColor(const Variant& col, const Variant& row, std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellForegroundColor(o_.ColumnOf(col), o_.RecordOf(row)); });
  }
  HRESULT put_CellForegroundColor(const Variant& col, const Variant& row, std::int32_t value) override {
    return Safe([&] { M().SetCellForegroundColor(o_.ColumnOf(col), o_.RecordOf(row), value); });
  }
  HRESULT get_RecordPseudo(const Variant& row, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordPseudo(o_.RecordOf(row))); });
  }
  HRESULT put_RecordPseudo(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { M().SetRecordPseudo(o_.RecordOf(row), value != VARIANT_FALSE); });
  }
  // Differs from NewRow only in the flag, which selects AddRow instead of InsertRow and is passed
  // on to the row wrapper.
  HRESULT NewPseudoRow(IDispatch** value) override {
    return Out(value, [&] { return o_.NewRow(true); });
  }
  HRESULT get_Tab(IDispatch** value) override {
    return Out(value, [&] { return TabOfGrid(o_.Grid()); });
  }
  // Column -1 stands for the record as a whole in the colour calls. ColumnOf refuses negative
  // numbers, so a script cannot reach this setting by passing -1 to the cell colour members.
  HRESULT get_RecordBackgroundColor(const Variant& row, std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellBackgroundColor(-1, o_.RecordOf(row)); });
  }
  HRESULT put_RecordBackgroundColor(const Variant& row, std::int32_t value) override {
    return Safe([&] { M().SetCellBackgroundColor(-1, o_.RecordOf(row), value); });
  }
  HRESULT get_RecordForegroundColor(const Variant& row, std::int32_t* value) override {
    return Safe([&] { *value = M().GetCellForegroundColor(-1, o_.RecordOf(row)); });
  }
  HRESULT put_RecordForegroundColor(const Variant& row, std::int32_t value) override {
    return Safe([&] { M().SetCellForegroundColor(-1, o_.RecordOf(row), value); });
  }
  HRESULT get_DisplayValue(const Variant& col, const Variant& row, BStr* value) override {
    return Safe([&] {
      // Resolving the column in its own statement fixes the order: with both arguments bad, the
      // column error is the one raised. C++ leaves the order open when both lookups are arguments
      // of the same call.
      const int column = o_.ColumnOf(col);
      *value = BStr(CellDisplayValue(G(), column, o_.RecordOf(row)));
    });
  }
  HRESULT NewRow(IDispatch** value) override {
    return Out(value, [&] { return o_.NewRow(false); });
  }
  HRESULT get_Column(const Variant& index, IDispatch** value) override {
    return Out(value, [&] { return o_.ColumnByVariant(index); });
  }
  HRESULT get_ColumnCount(std::int32_t* value) override {
    return Safe([&] { *value = G().GetColumnCount(); });
  }
  HRESULT get_RecordPermissions(const Variant& row, std::int32_t* value) override {
    return Safe([&] { *value = M().GetRecordPermissions(o_.RecordOf(row)); });
  }
  HRESULT put_RecordPermissions(const Variant& row, std::int32_t value) override {
    return Safe([&] {
      M().SetRecordPermissions(o_.RecordOf(row), value);
      // Requests a redraw of the whole grid after the new permissions are in place; the setter
      // above it works on the record's data alone.
      G().update();
    });
  }
  // The four cell settings below are tri-state, so they travel as a Variant instead of a
  // VARIANT_BOOL, which could not carry the third state. Setters convert with VariantToTriState,
  // getters with TriStateValue, and the two must stay a matching pair.
  HRESULT get_CellRequired(const Variant& col, const Variant& row, Variant* value) override {
    return Safe([&] { *value = TriStateValue(M().GetCellRequired(o_.ColumnOf(col), o_.RecordOf(row))); });
  }
  HRESULT put_CellRequired(const Variant& col, const Variant& row, const Variant& value) override {
    return Safe([&] { M().SetCellRequired(o_.ColumnOf(col), o_.RecordOf(row), VariantToTriState(Resolved(value))); });
  }
  HRESULT get_CellOptional(const Variant& col, const Variant& row, Variant* value) override {
    return Safe([&] { *value = TriStateValue(M().GetCellOptional(o_.ColumnOf(col), o_.RecordOf(row))); });
  }
  HRESULT put_CellOptional(const Variant& col, const Variant& row, const Variant& value) override {
    return Safe([&] { M().SetCellOptional(o_.ColumnOf(col), o_.RecordOf(row), VariantToTriState(Resolved(value))); });
  }
  HRESULT get_CellReadOnly(const Variant& col, const Variant& row, Variant* value) override {
    return Safe([&] { *value = TriStateValue(M().GetCellReadOnly(o_.ColumnOf(col), o_.RecordOf(row))); });
  }
  HRESULT put_CellReadOnly(const Variant& col, const Variant& row, const Variant& value) override {
    return Safe([&] { M().SetCellReadOnly(o_.ColumnOf(col), o_.RecordOf(row), VariantToTriState(Resolved(value))); });
  }
  HRESULT get_CellVisible(const Variant& col, const Variant& row, Variant* value) override {
    return Safe([&] { *value = TriStateValue(M().GetCellVisible(o_.ColumnOf(col), o_.RecordOf(row))); });
  }
  HRESULT put_CellVisible(const Variant& col, const Variant& row, const Variant& value) override {
    return Safe([&] { M().SetCellVisible(o_.ColumnOf(col), o_.RecordOf(row), VariantToTriState(Resolved(value))); });
  }
  HRESULT get_RecordBookmarked(const Variant& row, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(M().GetRecordBookmarked(o_.RecordOf(row))); });
  }
  HRESULT put_RecordBookmarked(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] {
      // Resolved once and used for both calls, so that with an omitted row the record that is
      // marked is also the one redrawn.
      const int record = o_.RecordOf(row);
      M().SetRecordBookmarked(record, value != VARIANT_FALSE);
      G().InvalidateCell(-1, record);
    });
  }
  HRESULT get_ParentRecord(IDispatch** value) override {
    return Out(value, [&] { return M().GetParentRecord(); });
  }
  HRESULT get_InInsertMode(const Variant& row, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.InInsertMode(row)); });
  }

private:
  // G and M return the same grid, once as the concrete class and once through the IGridManager
  // interface. Neither caches the pointer, so each call sees the object the owner is attached to
  // at that moment.
  TGridManager& G() { return o_.Grid(); }
  IGridManager& M() { return o_.Grid(); }
  template <class Test>
  HRESULT Cell(const Variant& col, const Variant& row, VARIANT_BOOL* value, Test test) {
    // The lookups run inside Safe because ColumnOf throws for an unknown column, while a COM
    // method has to answer with an HRESULT.
    return Safe([&] {
      const int column = o_.ColumnOf(col);
      *value = AsBool(test(M(), column, o_.RecordOf(row)));
    });
  }

  // The owner holds this view through face_, so the reference stays valid for as long as the view
  // exists.
  TQvGridManager& o_;
};

// ---------------------------------------------------------------- IQvReportGrid

class TQvGridManager::TReportFace final : public TDispatchView<IQvReportGrid, TQvGridManager> {
public:
  // A second view on the same owner. It keeps nothing but the reference, so a record selected
  // through one interface is at once the current record for the other.
  explicit TReportFace(TQvGridManager& owner) : TDispatchView(owner), o_(owner) {}

  HRESULT get_columns(const Variant& column, IDispatch** value) override {
    return ReportColumn(value, [&] { return o_.ColumnByVariant(column); });
  }
  HRESULT get_RecordCount(std::int32_t* value) override {
    return Safe([&] {
      TDataSetComponent* data_set = G().Dataset();
      *value = data_set ? data_set->GetRecordCount() : 0;
    });
  }
  HRESULT get_CurrentRecord(std::int32_t* value) override {
    return Safe([&] { *value = G().GetCurrentRecord(); });
  }
  HRESULT put_CurrentRecord(std::int32_t value) override {
    return Safe([&] { G().SetCurrentRecord(value); });
  }
  HRESULT get_DetailBackgroundColor(std::int32_t* value) override {
    return Safe([&] { *value = G().GridComponent() ? G().GridComponent()->GetDetailBackgroundColor() : 0; });
  }
  HRESULT get_DataFontName(BStr* value) override {
    return Safe([&] { *value = BStr(G().Fonts().DataFont.font.family().toStdString()); });
  }
  HRESULT get_ReadOnlyFontName(BStr* value) override {
    return Safe([&] { *value = BStr(G().Fonts().ReadOnlyFont.font.family().toStdString()); });
  }
  HRESULT get_LabelFontName(BStr* value) override {
    return Safe([&] { *value = BStr(G().Fonts().LabelFont.font.family().toStdString()); });
  }
  HRESULT get_DisplayMode(std::int32_t* value) override {
    // The low byte only, as the engine's callers have always read it.
    return Safe([&] {
      *value = static_cast<std::int32_t>((static_cast<std::uint32_t>(*value) & ~0xFFu) |
                                         static_cast<std::uint8_t>(G().GetDisplayMode()));
    });
  }
  // Answers False whatever the grid holds; report code that loops while more records are available
  // ends straight away.
  HRESULT get_MoreRecordsAvailable(VARIANT_BOOL* value) override {
    return Safe([&] { *value = VARIANT_FALSE; });
  }
  // The two flags are part of the interface signature but unnamed and ignored: the text depends on
  // the record alone.
  HRESULT get_RecordQueryString(std::int32_t record, VARIANT_BOOL, VARIANT_BOOL, BStr* value) override {
    return Safe([&] { *value = BStr(o_.RecordQueryString(record)); });
  }
  HRESULT get_CurrentRecordQueryString(VARIANT_BOOL, VARIANT_BOOL, BStr* value) override {
    return Safe([&] { *value = BStr(o_.RecordQueryString(G().GetCurrentRecord())); });
  }
  HRESULT get_ColCount(std::int32_t* value) override {
    return Safe([&] { *value = G().GetColumnCount(); });
  }
  // The qualified name binds straight to the TQvNavigatable version and bypasses virtual dispatch.
  // It also keeps the call from looking like a recursion into this method of the same name.
  HRESULT Next() override {
    return Safe([&] { o_.TQvNavigatable::Next(); });
  }
  HRESULT Previous() override {
    return Safe([&] { o_.TQvNavigatable::Previous(); });
  }
  HRESULT First() override {
    return Safe([&] { o_.TQvNavigatable::First(); });
  }
  HRESULT Last() override {
    return Safe([&] { o_.TQvNavigatable::Last(); });
  }
  HRESULT get_IsHeaderGrid(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(G().IsHeaderGrid()); });
  }
  HRESULT get_ReportNotebook(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return Safe([&] { *value = ReportNotebookOfGrid(G()).Detach(); });
  }
  HRESULT get_tabName(BStr* value) override {
    return Safe([&] {
      ComPtr<IDispatch> tab = TabOfGrid(G());
      // Goes from the dispatch pointer back to the C++ object to read the caption. A grid without
      // a tab, or a tab object of another class, yields an empty string instead of an error. The
      // local tab pointer keeps the object alive until the caption is read.
      auto* object = tab ? dynamic_cast<TQvTab*>(AutoObjectOfDispatch(tab.Get())) : nullptr;
      *value = BStr(object ? object->Caption() : std::string());
    });
  }
  HRESULT FocusOnRecordQuery(const BStr& query, VARIANT_BOOL, VARIANT_BOOL) override {
    return Safe([&] { o_.FocusOnRecordQuery(query.str()); });
  }
  HRESULT get_PrimaryKeyCount(std::int32_t* value) override {
    return Safe([&] {
      TDataSetComponent* data_set = G().Dataset();
      *value = data_set ? static_cast<std::int32_t>(data_set->PrimaryKeys().size()) : 0;
    });
  }
  // The index is zero-based: with two key columns, 0 and 1 are valid and 2 throws. The key's name
  // is then looked up on the grid, so a key of the data set that has no grid column also ends in
  // "Invalid column index."
  HRESULT get_PrimaryKey(std::int32_t index, IDispatch** value) override {
    return ReportColumn(value, [&]() -> ComPtr<IDispatch> {
      TDataSetComponent* data_set = G().Dataset();
      // The sign is checked before the cast to size_t below; -1 would otherwise turn into a huge
      // unsigned index.
      if (!data_set || index < 0 || index >= static_cast<std::int32_t>(data_set->PrimaryKeys().size()))
        throw Exception("Invalid column index.");
      return o_.ColumnByVariant(Variant(data_set->PrimaryKeys()[static_cast<std::size_t>(index)]));
    });
  }
  HRESULT get_DatasetDataType(const BStr& name, std::int32_t* value) override {
    return Safe([&] {
      TDataSetComponent* data_set = G().Dataset();
      // Throws where the neighbouring getters fall back to 0 or an empty string, because no number
      // here could say that there is no type.
      if (!data_set) throw Exception("The grid has no data set.");
      const int column = data_set->GetColumnIndex(name.str());
      // The returned type keeps only the low seven bits: a stored value of 0x85 is reported as
      // 0x05.
      if (column < 0) throw Exception("The column '" + name.str() + "' does not exist in this data set.");
      *value = static_cast<std::int32_t>(data_set->GetColumnType(column)) & 0x7F;
    });
  }
  HRESULT get_ReportSortDescription(BStr* value) override {
    return Safe([&] {
      TDataSetComponent* data_set = G().Dataset();
      *value = BStr(data_set ? data_set->GetSortDescription() : std::string());
    });
  }
  HRESULT get_RecordBookmarked(const Variant& record, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(G().GetRecordBookmarked(ReportRecord(record))); });
  }
  HRESULT put_RecordBookmarked(const Variant& record, VARIANT_BOOL value) override {
    return Safe([&] {
      const int record_index = ReportRecord(record);
      G().SetRecordBookmarked(record_index, value != VARIANT_FALSE);
      G().InvalidateCell(-1, record_index);
    });
  }
  HRESULT get_HasBookmarks(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(G().HasBookmarks()); });
  }
  HRESULT get_OnInsertRow(VARIANT_BOOL* value) override {
    // Passing a missing argument makes RecordOf choose the current record, so this is the report
    // form of InInsertMode without a row.
    return Safe([&] { *value = AsBool(o_.InInsertMode(Variant::Missing())); });
  }
  HRESULT get_CurrentGroupByUri(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Success with a null object: the caller gets Nothing to test for, not a runtime error.
    // GetGroupByUri's indexed form below behaves the same for every index.
    return S_OK;
  }
  HRESULT get_GroupByUri(std::int32_t, IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return S_OK;
  }

private:
  TGridManager& G() { return o_.Grid(); }
  // The engine names the current record by an error value (an omitted argument), else an index.
  int ReportRecord(const Variant& record) {
    const Variant value = Resolved(record);
    if (value.vt() == VT_ERROR) return G().GetCurrentRecord();
    return value.ToInt();
  }
  // A Column object asked for its report interface (an interface-cast failure when it has none).
  template <class F>
  HRESULT ReportColumn(IDispatch** value, F&& column) {
    // Shared by get_columns and get_PrimaryKey. The lookup is passed in as a callable so that it
    // runs inside Safe, after the out pointer has been cleared.
    if (!value) return E_POINTER;
    *value = nullptr;
    return Safe([&] {
      ComPtr<IDispatch> found = column();
      // An empty lookup, such as an omitted column argument, returns success and leaves the null
      // in place.
      if (!found) return;
      void* report = nullptr;
      // QueryInterface adds the reference that is handed to the caller with the pointer; found
      // releases only its own when the lambda ends.
      OleCheck(found->QueryInterface(report::IQvReportColumn::kIID, &report));
      *value = static_cast<IDispatch*>(report);
    });
  }

  TQvGridManager& o_;
};

// ---------------------------------------------------------------- the object

TQvGridManager::TQvGridManager(TAutoObjectFactory* factory)
    : TQvNavigatable(factory),
      face_(std::make_unique<TFace>(*this)),
      report_face_(std::make_unique<TReportFace>(*this)) {}

// Defined here, where TFace and TReportFace are complete types: a unique_ptr needs the full type
// to delete what it holds.
TQvGridManager::~TQvGridManager() = default;

// Offers the two views as further interfaces of this object and leaves all other ids to the base
// class.
HRESULT TQvGridManager::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Both ids are answered with the same pointer.
  if (iid == qv98::IGrid::kIID || iid == qv98::DIGrid::kIID) {
    *object = static_cast<qv98::IGrid*>(face_.get());
    // The reference is counted on this object, not on the view, since the views are members and
    // live exactly as long as their owner.
    AddRef();
    return S_OK;
  }
  if (iid == IQvReportGrid::kIID) {
    *object = static_cast<IQvReportGrid*>(report_face_.get());
    AddRef();
    return S_OK;
  }
  return TQvNavigatable::ObjQueryInterface(iid, object);
}

// Returns a reference, so it has no way to report a missing grid. Members that must also work
// without one, such as GetClassName and GetIDsOfNames, do their own dynamic_cast and cope with
// null.
TGridManager& TQvGridManager::Grid() const { return CastRelatedObject<TGridManager>(Object(), "TGridManager"); }

// Turns a script's column argument into a grid column index: an integer is the index itself, an
// omitted argument is the current column, and anything else is converted to text and looked up as
// a name.
int TQvGridManager::ColumnOf(const Variant& column) const {
  TGridManager& grid = Grid();
  const Variant value = Resolved(column);
  if (IsIntegerArgument(value)) {
    // The range is checked in 64 bits before narrowing. A VT_I8 of 4294967296 would become 0 if
    // cast to int first and silently address the first column.
    const long long index = value.ToInt64();
    if (index < 0 || index >= grid.GetColumnCount())
      throw Exception("The column " + std::to_string(index) + " is out of range for this grid.");
    return static_cast<int>(index);
  }
  // Col() counts the indicator columns too, so the offset is taken off: with an offset of 1, Col()
  // 3 means column 2.
  if (value.IsMissing()) return grid.Col() - grid.IndicatorOffset;
  const std::string name = value.ToString();
  const int index = grid.GetColumnIndex(name);
  if (index < 0) throw Exception("The column '" + name + "' does not exist on this grid.");
  return index;
}

// Turns a record argument into a record number, the current record when omitted. The number is not
// checked against the record count, and -1 can come back. Each caller gives -1 its own meaning:
// SetItem appends, Modified answers false, SetModified throws and AddProblem uses record 0.
int TQvGridManager::RecordOf(const Variant& record) const {
  const Variant value = Resolved(record);
  if (value.IsMissing()) return Grid().GetCurrentRecord();
  return value.ToInt();
}

// Returns a row, a column or a cell depending on which arguments are given. With a row the result
// is a cell; without one, an integer names a row and a string names a column.
ComPtr<IDispatch> TQvGridManager::Item(const Variant& column, const Variant& record) const {
  TGridManager& grid = Grid();
  const Variant col = Resolved(column);
  const Variant row = Resolved(record);
  TColumnComponent* component = nullptr;
  if (IsIntegerArgument(col)) {
    // A lone integer is a record number, not a column: Item(3) is row 3, while Item("Name") is the
    // column of that name. Column indexes count only when a row is given too.
    if (row.IsMissing()) return ComPtr<IDispatch>(AsDispatch(TQvRow::Create(grid, false, col.ToInt()).Get()));
    // A Cell of a column the grid does not have would read past its columns.
    const int index = ColumnOf(col);
    return ComPtr<IDispatch>(AsDispatch(TQvCell::Create(grid, RecordOf(row), index).Get()));
  }
  if (col.IsString()) {
    const std::string name(col.StrView());
    const int index = grid.GetColumnIndex(name);
    if (index < 0) throw Exception("The column '" + name + "' does not exist on this grid.");
    component = grid.GetColumnComponent(index);
  } else if (col.IsMissing()) {
    // Without a column argument the current column is used, so Item() gives that column and Item(,
    // 2) its cell in record 2.
    component = grid.GetCurrentColComponent();
  } else {
    throw Exception("Invalid variable type for column component specification.");
  }
  // Reached when the chosen or current column has no component; get_Item passes this on as an
  // empty Variant.
  if (!component) return {};
  if (row.IsMissing()) return ObjectToDispatch(component);
  // The name and current-column paths meet here with only a component in hand, so the index is
  // worked out again from it.
  return ComPtr<IDispatch>(
      AsDispatch(TQvCell::Create(grid, RecordOf(row), grid.GetColumnIndexOfComponent(*component)).Get()));
}

void TQvGridManager::SetItem(const Variant& column, const Variant& record, const Variant& value) {
  TGridManager& grid = Grid();
  const int col = ColumnOf(column);
  int row = RecordOf(record);
  // Record -1 is redirected to one past the last record: with 5 records, numbered 0 to 4, the
  // value goes to row 5. The column was resolved first, so an unknown name throws before anything
  // is written.
  if (row == -1) row = grid.GetRecordCount();
  grid.SetCellValue(col, row, Resolved(value));
}

// The range check comes before the component lookup, so a bad index from a script raises an error
// here.
ComPtr<IDispatch> TQvGridManager::IndexedColumn(int index) const {
  TGridManager& grid = Grid();
  if (index < 0 || index >= grid.GetColumnCount()) throw Exception("Invalid column index.");
  return ObjectToDispatch(grid.GetColumnComponent(index));
}

// Unknown names and out-of-range numbers throw, but an argument of any other type, or an omitted
// one, gives an empty result without an error.
ComPtr<IDispatch> TQvGridManager::ColumnByVariant(const Variant& index) const {
  const Variant value = Resolved(index);
  if (IsIntegerArgument(value)) return IndexedColumn(value.ToInt());
  if (value.IsString()) {
    const int found = Grid().GetColumnIndex(std::string(value.StrView()));
    if (found < 0) throw Exception("Invalid column index.");
    return IndexedColumn(found);
  }
  return {};
}

// Adds a row to the grid and returns its wrapper. The grid receives a request for a new row both
// before and after the insertion.
ComPtr<IDispatch> TQvGridManager::NewRow(bool pseudo) {
  TGridManager& grid = Grid();
  grid.RequestNewRow();
  // One field without name and value: the grid's defaults fill the row.
  if (pseudo)
    grid.AddRow({nullptr}, {nullptr});
  else
    grid.InsertRow({nullptr}, {nullptr});
  grid.RequestNewRow();
  // The new row is taken to be the last record, so the count has to be read after the insertion:
  // going from 5 to 6 records gives row 5.
  return ComPtr<IDispatch>(AsDispatch(TQvRow::Create(grid, pseudo, grid.GetRecordCount() - 1).Get()));
}

bool TQvGridManager::Modified(const Variant& column, const Variant& record) const {
  TGridManager& grid = Grid();
  // Only when both are omitted is the whole grid meant. With just one omitted, that one falls back
  // to the current column or record.
  if (column.Deref().IsMissing() && record.Deref().IsMissing()) return grid.GetModified();
  const int row = RecordOf(record);
  // Tested before the column is resolved, so without a record the answer is false even for a
  // column name the grid does not have.
  if (row == -1) return false;
  return grid.GetCellModified(ColumnOf(column), row);
}

void TQvGridManager::SetModified(const Variant& column, const Variant& record, bool on) {
  TGridManager& grid = Grid();
  if (column.Deref().IsMissing() && record.Deref().IsMissing()) {
    grid.SetModified(on);
    return;
  }
  const int row = RecordOf(record);
  // Reading can answer false when there is no record, but a write has no cell to put the flag on,
  // so it fails loudly.
  if (row == -1) throw Exception("Invalid row in <put value> Modified.");
  const int col = ColumnOf(column);
  grid.SetCellModified(col, row, on);
  // The column's editor holds a modified flag of its own, which is set along with the cell's so
  // the two agree. A column may have no component, and a component no editor.
  if (TColumnComponent* component = grid.GetColumnComponent(col))
    if (IColumnEditor* editor = component->Editor()) editor->SetModified(on);
}

std::string TQvGridManager::Problems(const Variant& record) const {
  TGridManager& grid = Grid();
  const int row = RecordOf(record);
  TDataSetComponent* data_set = grid.Dataset();
  return data_set ? data_set->GetRecordMessages(row) : std::string();
}

void TQvGridManager::AddProblem(const Variant& record, const std::string& text) {
  TGridManager& grid = Grid();
  int row = RecordOf(record);
  TDataSetComponent* data_set = grid.Dataset();
  // Without a data set or any records the text is dropped without an error, as there is no record
  // to attach it to.
  if (!data_set || grid.GetRecordCount() <= 0) return;
  // With no current record the message goes to the first one. Record 0 is known to exist because
  // the count was checked just above.
  if (row == -1) row = 0;
  data_set->AddRecordMessage(row, text);
}

void TQvGridManager::RemoveProblems(const Variant& record) {
  TGridManager& grid = Grid();
  const int row = RecordOf(record);
  if (TDataSetComponent* data_set = grid.Dataset()) data_set->ClearRecordMessages(row);
}

bool TQvGridManager::InInsertMode(const Variant& record) const {
  TGridManager& grid = Grid();
  const int row = RecordOf(record);
  // Being a new record is not enough: in any state other than insert or browse the answer is
  // false.
  return (grid.State() == gmInsert || grid.State() == gmBrowse) && grid.IsNewRecord(row);
}

// ---------------------------------------------------------------- record query text

namespace {

// Adds one item for each primary key column, in key order, holding the record's value as text. The
// column index comes from the data set, not the grid, so keys that are not shown are included as
// well.
void AddKeyItems(TQueryList& list, TDataSetComponent& data_set, int record, const std::string& grid_id) {
  for (const std::string& key : data_set.PrimaryKeys()) {
    TQueryItem& item = list.Add();
    item.Grid = grid_id;
    item.SetQualifiedName(key);
    item.Value = data_set.GetAsString(data_set.GetColumnIndex(key), record);
    item.Row = 0;
  }
}

TGridManager* HeaderGridOf(TGridManager& grid) {
  // A header grid has no header above it, and a grid outside a notebook has none either. The
  // notebook's own answer can also be null, so callers test the result.
  if (grid.IsHeaderGrid() || !grid.NotebookLink()) return nullptr;
  return grid.NotebookLink()->HeaderGrid();
}

}  // namespace

// Builds the text that identifies a record: first the keys of the header's current record, then an
// item for this tab, then the record's own keys. The text therefore changes when the header moves,
// even if this grid's data does not.
std::string TQvGridManager::RecordQueryString(int record) const {
  TGridManager& grid = Grid();
  TQueryList list;
  std::string grid_id;
  auto* tab = dynamic_cast<TQvComponent*>(grid.TabComponent());
  TGridManager* header = HeaderGridOf(grid);
  if (tab && header && header->Dataset() && header->GetCurrentRecord() != -1) {
    // The header's keys are added while grid_id is still empty. It is set only afterwards, so the
    // item below and this grid's own keys carry the tab's name.
    AddKeyItems(list, *header->Dataset(), header->GetCurrentRecord(), grid_id);
    grid_id = tab->GetSimplifiedComponentName();
    TQueryItem& item = list.Add();
    item.Grid = grid_id;
    item.Row = 0;
    item.QueryMode = 128;
  }
  // Without a usable header this is the only part, and its items have an empty grid id.
  if (TDataSetComponent* data_set = grid.Dataset()) AddKeyItems(list, *data_set, record, grid_id);
  return list.GetText(1);
}

namespace {

TDBServer* ServerOf(TGridManager& grid) { return grid.Dataset() ? grid.Dataset()->Server() : nullptr; }

}  // namespace

// Collects what the query texts depend on: the servers and their change counts, the number of
// records and the header's current record. Anything new that RecordQueryString comes to read needs
// a field here, or FocusOnRecordQuery would go on using stale texts.
TQvGridManager::TIndexStamp TQvGridManager::CurrentStamp() const {
  TGridManager& grid = Grid();
  TIndexStamp stamp;
  TDBServer* server = ServerOf(grid);
  stamp.server = server;
  // -1 marks the absence of a server.
  stamp.changes = server ? server->ChangeCount() : -1;
  stamp.records = grid.GetRecordCount();
  if (TGridManager* header = HeaderGridOf(grid)) {
    TDBServer* header_server = ServerOf(*header);
    stamp.header_server = header_server;
    stamp.header_changes = header_server ? header_server->ChangeCount() : -1;
    // The header's keys are part of every text, so moving the header from record 1 to 2 has to
    // make the index outdated.
    stamp.header_record = header->GetCurrentRecord();
  }
  return stamp;
}

// Makes the record with this query text the current one. Building the index creates a text for
// each record, so it is kept and reused until the stamp changes; repeated calls on unchanged data
// cost one lookup.
void TQvGridManager::FocusOnRecordQuery(const std::string& query) {
  TGridManager& grid = Grid();
  const TIndexStamp stamp = CurrentStamp();
  if (!(stamp == index_stamp_)) {
    query_index_.clear();
    // try_emplace keeps the first entry for equal texts: if records 2 and 5 produce the same one,
    // record 2 is found.
    for (int record = 0; record < stamp.records; ++record) query_index_.try_emplace(RecordQueryString(record), record);
    // Stored only after the loop, so an exception halfway does not label a partial index with the
    // new stamp.
    index_stamp_ = stamp;
  }
  const auto found = query_index_.find(query);
  // A text that matches no record leaves the current record where it was and raises no error.
  if (found != query_index_.end()) grid.SetCurrentRecord(found->second);
}

// ---------------------------------------------------------------- names, members, description

std::string TQvGridManager::GetClassName() const {
  std::string text = TQvNavigatable::GetClassName();
  // Drops the closing bracket so the grid's name can be added inside it: "X(Y)" becomes
  // "X(Y,Comp=Name)".
  if (!text.empty() && text.back() == ')') text.pop_back();
  auto* grid = dynamic_cast<TGridManager*>(Object());
  return text + ",Comp=" + (grid ? grid->GridName() : std::string()) + ")";
}

// Lets scripts write a column's name as if it were a member of the grid. The lambda passes a
// single name to the base class, so one request can mix column names with ordinary members.
HRESULT TQvGridManager::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  return ColumnMemberIds(
      dynamic_cast<TGridManager*>(Object()), iid, names, count, ids,
      [&](const std::string& name, DISPID* id) { return TQvNavigatable::GetIDsOfNames(iid, &name, 1, lcid, id); });
}

HRESULT TQvGridManager::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                               EXCEPINFO* excep_info, UINT* arg_err) {
  // Ids are split by range test alone: those given out for columns are handled below, the others
  // belong to the base class. Both GetIDsOfNames and AddDynamicMembers must hand out column ids
  // that this test recognises.
  if (!IsColumnMemberId(id)) return TQvNavigatable::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  // The callback turns the column number behind the id into an object, with the range check of
  // IndexedColumn, so an id kept after columns were removed raises an error.
  return InvokeColumnMember(id, iid, lcid, flags, params, result, excep_info, arg_err, MemberSource(),
                            [&](int column) { return IndexedColumn(column); });
}

// Adds the columns to the dynamic members as dispatch-typed properties; without an attached grid
// nothing is added.
void TQvGridManager::AddDynamicMembers() {
  if (auto* grid = dynamic_cast<TGridManager*>(Object()))
    AddColumnMembers(*grid,
                     [&](const std::string& name, DISPID id) { AddDynamicProperty(name, id, false, VT_DISPATCH); });
}

// Checks a proposed dynamic name against the column members, which share one namespace with it.
bool TQvGridManager::IsDynamicNameFree(const std::string& name) {
  return IsFreeOfColumnMembers(dynamic_cast<TGridManager*>(Object()), name);
}

// ---------------------------------------------------------------- makers

ComPtr<TQvAutoObject> GridWrapper(TReflected& object) {
  ComPtr<TQvGridManager> wrapper = MakeObjectModelWrapper<TQvGridManager>("Grid", &object);
  // Relates the grid's configuration component to the same wrapper when there is one.
  if (auto* grid = dynamic_cast<TGridManager*>(&object))
    if (grid->GridComponent()) wrapper->AddRelated(grid->GridComponent());
  return ComPtr<TQvAutoObject>(wrapper.Get());
}

// Registers the grid classes, the maker for "Grid" and the mapping from live grids to wrappers.
void InstallGridAutomation() {
  static bool installed = false;
  // A second call returns at once, so nothing is registered twice. The flag is set before the work
  // starts, which also stops a nested call.
  if (installed) return;
  installed = true;
  RegisterWrappedClass("TDataGrid", &TDataGrid::StaticClassInfo);
  RegisterWrappedClass("TGridComponent", &TGridComponent::StaticClassInfo);
  SetObjectModelMaker("Grid", [](TAutoObjectFactory& factory) -> ComPtr<IUnknown> {
    // An object made by name starts with no grid passed in, unlike one from GridWrapper, which is
    // given its grid at creation.
    ComPtr<TQvGridManager> object = TQvAutoObject::Make<TQvGridManager>(&factory, nullptr);
    return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
  });
  // The test is a dynamic_cast, so classes derived from TGridManager are wrapped by GridWrapper as
  // well.
  AddWrapperMapping({4, "TGridManager",
                     [](TReflected& object) { return dynamic_cast<TGridManager*>(&object) != nullptr; }, &GridWrapper,
                     nullptr});
  InstallNavigationRows();
  InstallRowCellObjects();
}

}  // namespace qv
