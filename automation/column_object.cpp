/*
 * Carries out the script-facing Column and Control objects, the report interface of a column, and
 * the enumerator over a grid's columns. A column object has two faces, which turn interface calls
 * into safe calls on it and share its reference count. Cell members pass the script's row argument
 * through ResolveCell to get a grid, column index and record; a column on a tab gets a small grid
 * of its own that refuses cell work. File and blob members choose their record through BlobRecord
 * instead. InstallColumnObjects registers the makers and wrapper mappings that lead to these
 * classes.
 */
#include "automation/column_object.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "automation/dispatch_rules.h"
#include "automation/member_values.h"
#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "controls/base_control.h"
#include "database/data_server/draw_cell_info.h"
#include "foundation/fixed_format.h"
#include "grids/grid_manager.h"
#include "platform/com/stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "script/engine/late_binding.h"
#include "script/engine/type_lib_list.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_classes.h"
#include "script/host/temp_file_names.h"

namespace qv {

namespace {

const char* const kBeyondGrid = "This cell is not accessible (it is located beyond the grid size.)";
const char* const kOnNewRow = "This cell is not accessible (it is located on the new empty row.)";
const char* const kNoGridAttached = "There is no GridComponent attached to this column component.";
const char* const kNotForTab = "This is not supported for a tab.";
// The member ids of the report interface: 0x800 + vtable slot.
constexpr DISPID kReportFirstId = 0x807;
// IUnknown and IDispatch fill vtable slots 0 to 6, so the report interface starts at slot 7. The
// last id is slot 0x2E, or 46, which makes 40 members. A member added there needs this bound
// raised, or Invoke passes its id to the base class.
constexpr DISPID kReportLastId = 0x82E;
// The widest caption the report measures.
constexpr int kMaxCaptionWidth = 9000;

bool Missing(const Variant& value) { return value.Deref().IsMissing(); }

// A value as plain text: empty for Empty and Null.
std::string PlainText(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsEmpty() || v.IsNull()) return {};
  return v.ToString();
}

std::mutex& CellMakerLock() {
  static std::mutex lock;
  return lock;
}
TCellObjectMaker& CellMaker() {
  static TCellObjectMaker maker;
  return maker;
}

ComPtr<IDispatch> MakeCellObject(IGridManager& grid, int column, int record) {
  TCellObjectMaker maker;
  {
    // The maker is copied under the lock and called after its release. The mutex is not recursive,
    // so a maker that itself called SetCellObjectMaker would otherwise deadlock; the copy also
    // keeps the function alive when another thread replaces it.
    std::lock_guard<std::mutex> hold(CellMakerLock());
    maker = CellMaker();
  }
  if (!maker) throw Exception("The Cell object of this cell cannot be made: no Cell class is installed.");
  return maker(grid, column, record);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + path + "\". No such file or directory");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EReadError("Cannot read file \"" + path + "\".");
  return bytes;
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw EFCreateError("Cannot create file \"" + path + "\".");
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffered bytes, so a full disk may show only here. Testing the stream
  // before the close would report a truncated file as written.
  out.close();
  if (!out) throw EWriteError("Cannot write file \"" + path + "\".");
}

}  // namespace

// Hands back the previous maker so that a caller can restore it. Both moves happen under one lock,
// so MakeCellObject cannot see the moved-from state in between. An empty maker uninstalls the
// class, and MakeCellObject then raises.
TCellObjectMaker SetCellObjectMaker(TCellObjectMaker maker) {
  std::lock_guard<std::mutex> hold(CellMakerLock());
  TCellObjectMaker before = std::move(CellMaker());
  CellMaker() = std::move(maker);
  return before;
}

// ---------------------------------------------------------------- the tab's grid face

// The columns placed on a tab, seen as a grid: it knows its columns and refuses every cell and
// record operation.
class TQvColumnComponent::TTabGrid final : public IGridManager {
public:
  explicit TTabGrid(TTabComponent& tab) : tab_(tab) {}
  // Being noreturn, it lets overrides with a result type consist of this one call, without a
  // made-up return value.
  [[noreturn]] static void Refuse() { throw Exception(kNotForTab); }

  // The count is a constant because the lifetime belongs to the column object's tab_grid_ pointer;
  // a Release must not delete the grid.
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  // The list is rebuilt at each call, so an index holds only until the columns on the tab change.
  // An index outside the list gives null, not an exception.
  TColumnComponent* GetColumnComponent(int column) override {
    std::vector<TColumnComponent*> columns = Columns();
    return column >= 0 && column < static_cast<int>(columns.size()) ? columns[static_cast<std::size_t>(column)]
                                                                    : nullptr;
  }
  int GetColumnIndexOfComponent(const TColumnComponent& column) override {
    std::vector<TColumnComponent*> columns = Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == &column) return static_cast<int>(i);
    return -1;
  }
  int GetColumnCount() override { return static_cast<int>(Columns().size()); }
  int GetColumnIndex(const std::string& source_column_name) override {
    std::vector<TColumnComponent*> columns = Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (SameText(columns[i]->SourceColumnName(), source_column_name)) return static_cast<int>(i);
    return -1;
  }
  std::string GetGridComponentName() override { return tab_.ComponentName(); }
  TReflected* GetGridSelf() override { return &tab_; }
  // From here to GetHeaderGrid the answer is a neutral false or null, so code that merely probes a
  // grid works on a tab too.
  bool InQueryState() override { return false; }
  TDataSetComponent* DataSet() override { return nullptr; }
  IGridManager* GetHeaderGrid() override { return nullptr; }
  std::int32_t GetCellBackgroundColor(int, int) override { Refuse(); }
  std::int32_t GetCellForegroundColor(int, int) override { Refuse(); }
  void SetCellBackgroundColor(int, int, std::int32_t) override { Refuse(); }
  void SetCellForegroundColor(int, int, std::int32_t) override { Refuse(); }
  int GetCellRequired(int, int) override { Refuse(); }
  void SetCellRequired(int, int, int) override { Refuse(); }
  int GetCellOptional(int, int) override { Refuse(); }
  void SetCellOptional(int, int, int) override { Refuse(); }
  int GetCellReadOnly(int, int) override { Refuse(); }
  void SetCellReadOnly(int, int, int) override { Refuse(); }
  int GetCellVisible(int, int) override { Refuse(); }
  void SetCellVisible(int, int, int) override { Refuse(); }
  bool GetRecordBookmarked(int) override { Refuse(); }
  void SetRecordBookmarked(int, bool) override { Refuse(); }
  bool GetRecordFlag100(int) override { Refuse(); }
  void SetRecordFlag100(int, bool) override { Refuse(); }
  Variant GetCellValue(int, int) override { Refuse(); }
  void SetCellValue(int, int, const Variant&) override { Refuse(); }
  bool GetCellStored(int, int) override { Refuse(); }
  bool GetCellUpdated(int, int) override { Refuse(); }
  bool GetCellModified(int, int) override { Refuse(); }
  void SetCellModified(int, int, bool) override { Refuse(); }
  bool GetCellNotStored(int, int) override { Refuse(); }
  bool GetCellDeleted(int, int) override { Refuse(); }
  bool GetRecordStored(int) override { Refuse(); }
  void SetRecordStored(int, bool) override { Refuse(); }
  bool GetRecordModified(int) override { Refuse(); }
  void SetRecordModified(int, bool) override { Refuse(); }
  bool GetRecordDeleted(int) override { Refuse(); }
  void SetRecordDeleted(int, bool) override { Refuse(); }
  bool GetRecordNew(int) override { Refuse(); }
  void SetRecordNew(int, bool) override { Refuse(); }
  bool GetRecordUpdated(int) override { Refuse(); }
  void SetRecordUpdated(int, bool) override { Refuse(); }
  bool GetRecordPseudo(int) override { Refuse(); }
  void SetRecordPseudo(int, bool) override { Refuse(); }
  int GetRecordPermissions(int) override { Refuse(); }
  void SetRecordPermissions(int, int) override { Refuse(); }
  bool IsNewRecord(int) override { Refuse(); }
  int GetCurrentRecord() override { Refuse(); }
  void SetCurrentRecord(int) override { Refuse(); }
  TColumnComponent* GetCurrentColComponent() override { Refuse(); }
  int GetRecordCount() override { Refuse(); }
  ComPtr<IDispatch> GetParentRecord() override { Refuse(); }
  ComPtr<IDispatch> GetWholeDataSet() override { Refuse(); }
  Variant GetAsVariant(int, int) override { Refuse(); }
  void SetAsVariant(int, int, const Variant&) override { Refuse(); }
  std::string GetAsString(int, int) override { Refuse(); }
  std::string GetCellText(int, int) override { Refuse(); }
  void SetCellQueryMode(int, int, int) override { Refuse(); }
  void InvalidateCell(int, int) override { Refuse(); }
  void FocusColumnComponent(TColumnComponent&) override { Refuse(); }
  TGridDisplayMode GetDisplayMode() override { Refuse(); }
  bool IsEditingColumn(const TColumnComponent&) override { Refuse(); }
  bool AllowFind() override { Refuse(); }
  bool AllowAdd() override { Refuse(); }
  bool AllowUpdate() override { Refuse(); }
  bool DetailUpdating() override { Refuse(); }
  bool RetrievesDetailImmediately() override { Refuse(); }
  int GetColWidth(int) override { Refuse(); }
  void SetColWidth(int, int) override { Refuse(); }
  void RefreshColumnTitle(int) override { Refuse(); }
  void CheckColumnLayout() override { Refuse(); }
  void FocusNextControl() override { Refuse(); }
  void ColumnChanged(TColumnComponent&) override { Refuse(); }
  void CalculateCell(int, int) override { Refuse(); }

private:
  // Related objects that are not columns are dropped before counting: a label, column A and column
  // B in sorted order give A index 0 and B index 1.
  std::vector<TColumnComponent*> Columns() {
    std::vector<TColumnComponent*> columns;
    for (int i = 0; i < tab_.GetRelatedCount(); ++i)
      if (auto* column = dynamic_cast<TColumnComponent*>(tab_.GetSortedRelated(i))) columns.push_back(column);
    return columns;
  }
  TTabComponent& tab_;
};

// ---------------------------------------------------------------- IColumn

class TQvColumnComponent::TFace final : public TComponentView<qv98::IColumn> {
public:
  // The face holds no state besides the owner reference; it converts between COM and C++ types and
  // leaves the work to the owner, which keeps the face in face_ and so outlives it.
  explicit TFace(TQvColumnComponent& owner) : TComponentView(owner), o_(owner) {}

  HRESULT get_value(const Variant& row, Variant* value) override {
    return Safe([&] { *value = o_.Value(row); });
  }
  HRESULT put_value(const Variant& row, const Variant& value) override {
    return Safe([&] { o_.SetValue(row, value); });
  }
  HRESULT get_Updated(const Variant& row, VARIANT_BOOL* value) override {
    return CellTest(row, value, [](IGridManager& g, int c, int r) { return g.GetCellUpdated(c, r); });
  }
  HRESULT get_Modified(const Variant& row, VARIANT_BOOL* value) override {
    return CellTest(row, value, [](IGridManager& g, int c, int r) { return g.GetCellModified(c, r); });
  }
  HRESULT put_Modified(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] {
      const TColumnCell cell = o_.ResolveCell(row);
      o_.RequireGrid(cell).SetCellModified(cell.column, cell.record, value != VARIANT_FALSE);
    });
  }
  HRESULT get_Stored(const Variant& row, VARIANT_BOOL* value) override {
    return CellTest(row, value, [](IGridManager& g, int c, int r) { return g.GetCellStored(c, r); });
  }
  HRESULT get_NotStored(const Variant& row, VARIANT_BOOL* value) override {
    return CellTest(row, value, [](IGridManager& g, int c, int r) { return g.GetCellNotStored(c, r); });
  }
  HRESULT get_Deleted(const Variant& row, VARIANT_BOOL* value) override {
    return CellTest(row, value, [](IGridManager& g, int c, int r) { return g.GetCellDeleted(c, r); });
  }
  HRESULT get_Grid(IDispatch** value) override {
    return Out(value, [&] { return o_.GridObject(); });
  }
  HRESULT get_Changed(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.Column().GetValueChanged()); });
  }
  HRESULT get_Old(Variant* value) override {
    return Safe([&] { *value = o_.Column().GetPreviousValue(); });
  }
  HRESULT get_CellBackgroundColor(const Variant& row, std::int32_t* value) override {
    return Safe([&] {
      // Unlike the yes-or-no cell members, a colour read without a grid is not an error but
      // answers clNone. A column on a tab does resolve, so there the call reaches the tab's grid
      // and fails with its refusal.
      const TColumnCell cell = o_.ResolveCell(row);
      *value = cell.Resolved() ? cell.grid->GetCellBackgroundColor(cell.column, cell.record) : clNone;
    });
  }
  HRESULT put_CellBackgroundColor(const Variant& row, std::int32_t value) override {
    return Safe([&] {
      const TColumnCell cell = o_.ResolveCell(row);
      if (cell.Resolved()) cell.grid->SetCellBackgroundColor(cell.column, cell.record, value);
    });
  }
  HRESULT get_CellForegroundColor(const Variant& row, std::int32_t* value) override {
    return Safe([&] {
      const TColumnCell cell = o_.ResolveCell(row);
      *value = cell.Resolved() ? cell.grid->GetCellForegroundColor(cell.column, cell.record) : clNone;
    });
  }
  HRESULT put_CellForegroundColor(const Variant& row, std::int32_t value) override {
    return Safe([&] {
      const TColumnCell cell = o_.ResolveCell(row);
      if (cell.Resolved()) cell.grid->SetCellForegroundColor(cell.column, cell.record, value);
    });
  }
  HRESULT get_DisplayValue(const Variant& row, BStr* value) override {
    return Safe([&] { *value = BStr(o_.DisplayValue(row)); });
  }
  HRESULT SaveToFile(const Variant& record, const Variant& file, BStr* value) override {
    return Safe([&] { *value = BStr(o_.SaveToFile(record, file)); });
  }
  HRESULT LoadFromFile(const Variant& record, const Variant& file) override {
    return Safe([&] { o_.LoadFromFile(record, file); });
  }
  HRESULT ObjectFromData(const Variant& record, const Variant& class_id, IDispatch** value) override {
    return Out(value, [&] { return o_.ObjectFromData(record, class_id); });
  }
  HRESULT BlobHasData(const Variant& record, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.BlobHasData(record)); });
  }
  HRESULT CompareToFile(const Variant& record, const Variant& file, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.CompareToFile(record, file)); });
  }
  HRESULT get_ParentRecord(IDispatch** value) override {
    return Out(value, [&] { return o_.ParentRecord(); });
  }
  HRESULT get_Alignment(std::int32_t* value) override {
    return Safe([&] { *value = o_.Alignment(); });
  }
  HRESULT put_Alignment(std::int32_t value) override {
    return Safe([&] { o_.SetAlignment(value); });
  }
  HRESULT get_Format(BStr* value) override {
    return Safe([&] { *value = BStr(o_.Column().GetFormat()); });
  }
  HRESULT put_Format(const BStr& value) override {
    return Safe([&] { o_.SetFormat(value.str()); });
  }

private:
  // Shared path of the yes-or-no cell members. ResolveCell may yield no grid, and RequireGrid
  // raises on that before the test can use the column and record.
  template <class Test>
  HRESULT CellTest(const Variant& row, VARIANT_BOOL* value, Test test) {
    return Safe([&] {
      const TColumnCell cell = o_.ResolveCell(row);
      *value = AsBool(test(o_.RequireGrid(cell), cell.column, cell.record));
    });
  }

  TQvColumnComponent& o_;
};

// ---------------------------------------------------------------- IQvReportColumn

class TQvColumnComponent::TReportFace final : public TDispatchView<report::IQvReportColumn, TQvColumnComponent> {
public:
  // Serves the report side of the same column object. Value members speak about the current
  // record, through ReportValue or a missing row passed to DisplayValue; layout and font members
  // read the column directly.
  explicit TReportFace(TQvColumnComponent& owner) : TDispatchView(owner), o_(owner) {}

  HRESULT ControlLeft(std::int32_t* r) override {
    return Get(r, [&] { return C().ControlLeft(); });
  }
  HRESULT ControlTop(std::int32_t* r) override {
    return Get(r, [&] { return C().ControlTop(); });
  }
  HRESULT ControlWidth(std::int32_t* r) override {
    return Get(r, [&] { return C().ControlWidth(); });
  }
  HRESULT ControlHeight(std::int32_t* r) override {
    return Get(r, [&] { return C().ControlHeight(); });
  }
  HRESULT CaptionLeft(std::int32_t* r) override {
    return Get(r, [&] { return C().CaptionLeft(); });
  }
  HRESULT CaptionTop(std::int32_t* r) override {
    return Get(r, [&] { return C().CaptionTop(); });
  }
  HRESULT DataSize(std::int32_t* r) override {
    return Get(r, [&] { return C().DataSize(); });
  }
  HRESULT DataType(BStr* r) override {
    return Text(r, [&] { return C().GetDataType(); });
  }
  HRESULT Scale(std::int32_t* r) override {
    // A constant, as are precision, IsNullable, LabelFontColor and the two total members: the
    // column is not consulted.
    return Get(r, [] { return 0; });
  }
  HRESULT precision(std::int32_t* r) override {
    return Get(r, [] { return 0; });
  }
  HRESULT IsNullable(VARIANT_BOOL* r) override {
    return Flag(r, [] { return true; });
  }
  HRESULT Caption(BStr* r) override {
    return Text(r, [&] { return C().GetCaption(); });
  }
  HRESULT asString(BStr* r) override {
    return Text(r, [&] { return PlainText(o_.ReportValue()); });
  }
  HRESULT asInt(std::int32_t* r) override {
    return Get(r, [&] { return Number(o_.ReportValue()).ToInt(); });
  }
  HRESULT asDouble(double* r) override {
    return Get(r, [&] { return Number(o_.ReportValue()).ToDouble(); });
  }
  HRESULT asDateTime(double* r) override {
    return Get(r, [&] { return Number(o_.ReportValue()).ToDouble(); });
  }
  HRESULT asBoolean(VARIANT_BOOL* r) override {
    // Null and Empty become 0 in Number and therefore read as false; IsNull is the member that
    // tells a Null from a real false.
    return Flag(r, [&] { return Number(o_.ReportValue()).ToBool(); });
  }
  HRESULT asDisplayValue(BStr* r) override {
    return Text(r, [&] { return o_.DisplayValue(Variant::Missing()); });
  }
  HRESULT CurrentDisplayValue(BStr* r) override {
    return Text(r, [&] { return o_.DisplayValue(Variant::Missing()); });
  }
  HRESULT SourceColumnName(BStr* r) override {
    return Text(r, [&] { return C().SourceColumnName(); });
  }
  HRESULT LabelFontID(BStr* r) override {
    return Text(r, [&] { return C().LabelFontID(); });
  }
  HRESULT LabelFontColor(std::int32_t* r) override {
    return Get(r, [] { return 0; });
  }
  HRESULT DataFontID(BStr* r) override {
    return Text(r, [&] { return C().DataFontID(); });
  }
  HRESULT ForegroundColor(std::int32_t* r) override {
    return Get(r, [&] { return C().GetForegroundColor(); });
  }
  HRESULT BackgroundColor(std::int32_t* r) override {
    return Get(r, [&] { return C().GetBackgroundColor(); });
  }
  HRESULT Visible(VARIANT_BOOL* r) override {
    return Flag(r, [&] { return C().IsVisible(); });
  }
  HRESULT TotalString(std::int32_t, BStr* r) override {
    return Text(r, [] { return std::string(); });
  }
  HRESULT TotalAlignment(std::int32_t, std::int32_t* r) override {
    return Get(r, [] { return 0; });
  }
  HRESULT IsNull(VARIANT_BOOL* r) override {
    return Flag(r, [&] { return o_.ReportValue().Deref().IsNull(); });
  }
  HRESULT ColumnWidth(std::int32_t* r) override {
    return Get(r, [&] { return C().ColumnWidth(); });
  }
  HRESULT EditControl(BStr* r) override {
    return Text(r, [&] { return C().EditControl(); });
  }
  HRESULT Timestamp(VARIANT_BOOL* r) override {
    return Flag(r, [&] { return C().Timestamp(); });
  }
  HRESULT CaptionLeftCoordinate(std::int32_t* r) override {
    return Get(r, [&] { return o_.CaptionLeftCoordinate(); });
  }
  HRESULT FormatValue(const Variant& value, VARIANT_BOOL, BStr* r) override {
    return Text(r, [&] { return o_.FormatValue(value); });
  }
  HRESULT CurrentValueAsString(VARIANT_BOOL flag, BStr* r) override {
    // The flag is handed on as date_flag, with quoted fixed to true: a Null value reads as the
    // quoted word NULL when the flag is set and as a bare null when it is not.
    return Text(r, [&] { return VariantToReportText(o_.ReportValue(), flag != VARIANT_FALSE, true); });
  }
  HRESULT OriginalVisible(VARIANT_BOOL* r) override {
    return Flag(r, [&] { return o_.OriginalVisible(); });
  }
  HRESULT ActualVisible(const Variant& row, VARIANT_BOOL* r) override {
    return Flag(r, [&] { return o_.ActualVisible(row); });
  }
  HRESULT SecurityField(VARIANT_BOOL* r) override {
    return Flag(r, [&] { return C().GetSecurityField(); });
  }
  HRESULT AuditField(VARIANT_BOOL* r) override {
    return Flag(r, [&] { return C().GetAuditField(); });
  }
  HRESULT FormatGroupValue(const Variant& value, BStr* r) override {
    return Text(r, [&] { return o_.FormatGroupValue(value); });
  }

private:
  TColumnComponent& C() const { return o_.Column(); }
  // Null and Empty count as 0 where a number is asked for.
  static Variant Number(const Variant& value) {
    const Variant& v = value.Deref();
    return v.IsNull() || v.IsEmpty() ? Variant(0) : v;
  }
  // Get, Flag and Text share one contract: a null result pointer is E_POINTER before the member
  // runs, and the result is written after the member has returned. When the member raises, the
  // caller's variable keeps its old content.
  template <class T, class F>
  HRESULT Get(T* result, F&& member) {
    if (!result) return E_POINTER;
    return Safe([&] { *result = static_cast<T>(member()); });
  }
  template <class F>
  HRESULT Flag(VARIANT_BOOL* result, F&& member) {
    if (!result) return E_POINTER;
    return Safe([&] { *result = AsBool(member()); });
  }
  template <class F>
  HRESULT Text(BStr* result, F&& member) {
    if (!result) return E_POINTER;
    return Safe([&] { *result = BStr(member()); });
  }

  TQvColumnComponent& o_;
};

// ---------------------------------------------------------------- TQvColumnComponent

TQvColumnComponent::TQvColumnComponent(TAutoObjectFactory* factory)
    : TQvIComponent(factory),
      face_(std::make_unique<TFace>(*this)),
      report_face_(std::make_unique<TReportFace>(*this)) {}

TQvColumnComponent::~TQvColumnComponent() = default;

// One vtable serves IColumn, its base IComponent and both DI ids, so the same face answers for the
// four. The static_cast before storing matters, because the caller reads the void pointer as that
// interface. The reference added is the owner's: holding a face keeps the whole column object
// alive.
HRESULT TQvColumnComponent::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IColumn::kIID || iid == qv98::DIColumn::kIID || iid == qv98::IComponent::kIID ||
      iid == qv98::DIComponent::kIID) {
    *object = static_cast<qv98::IColumn*>(face_.get());
    AddRef();
    return S_OK;
  }
  if (iid == report::IQvReportColumn::kIID) {
    *object = static_cast<report::IQvReportColumn*>(report_face_.get());
    AddRef();
    return S_OK;
  }
  return TQvIComponent::ObjQueryInterface(iid, object);
}

// Late-bound calls are split by id: 0x807 to 0x82E go to the report face, anything else to the
// base class. The type information used for the report call must describe the same vtable as the
// pointer handed over with it, so the two have to stay a pair.
HRESULT TQvColumnComponent::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                   EXCEPINFO* excep_info, UINT* arg_err) {
  if (id < kReportFirstId || id > kReportLastId)
    return TQvIComponent::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  ComPtr<ITypeInfo> info = TDispatchTraits<report::IQvReportColumn>::TypeInfo();
  if (!info) return DISP_E_MEMBERNOTFOUND;
  return TypeInfoInvoke(info.Get(), static_cast<report::IQvReportColumn*>(report_face_.get()), id, flags, params,
                        result, excep_info, arg_err);
}

TColumnComponent& TQvColumnComponent::Column() const {
  return CastRelatedObject<TColumnComponent>(Object(), "TColumnComponent");
}

// Inserts the source name and editor before the closing bracket of the base text: X(a) with source
// ID and editor Text becomes X(a,Col=ID,Edit=Text). It casts Object() itself instead of calling
// Column(), so a wrapper without a column still gives a name, with both parts empty.
std::string TQvColumnComponent::GetClassName() const {
  std::string base = TQvIComponent::GetClassName();
  if (!base.empty() && base.back() == ')') base.pop_back();
  auto* column = dynamic_cast<TColumnComponent*>(Object());
  const std::string source = column ? column->SourceColumnName() : std::string();
  const std::string edit = column ? column->EditControl() : std::string();
  return base + ",Col=" + source + ",Edit=" + edit + ")";
}

// Finds the cell that a script's row argument means. The outcome is a cell on the parent grid, a
// cell on the tab's grid, or an unresolved cell when the parent is neither or its grid component
// has no manager. Callers must test Resolved() or use RequireGrid, since the unresolved case
// raises nothing. The record is not checked against the record count here.
TColumnCell TQvColumnComponent::ResolveCell(const Variant& row) {
  const Variant arg = Resolved(row);
  TColumnComponent& column = Column();
  TQvComponent* parent = column.ParentComponent();
  TColumnCell cell;
  if (auto* grid_component = dynamic_cast<TGridComponent*>(parent)) {
    IGridManager* grid = grid_component->GridManager();
    if (!grid) return cell;
    cell.column = grid->GetColumnIndexOfComponent(column);
    if (cell.column < 0) throw Exception("Invalid column component on parent grid.");
    if (arg.IsMissing()) {
      cell.record = grid->GetCurrentRecord();
      // With no current record the index one past the last is used. In a grid of 5 records that is
      // 5, which Value, DisplayValue and ReportValue refuse as beyond the grid, while SetValue
      // passes it on.
      if (cell.record < 0) cell.record = grid->GetRecordCount();
    } else {
      cell.record = arg.ToInt();
    }
    cell.grid = grid;
    return cell;
  }
  if (auto* tab = dynamic_cast<TTabComponent*>(parent)) {
    // Made on first need and kept, since the returned cell points to it after this method has
    // returned.
    if (!tab_grid_) tab_grid_ = std::make_unique<TTabGrid>(*tab);
    cell.column = tab_grid_->GetColumnIndexOfComponent(column);
    if (cell.column < 0) throw Exception("Invalid column component on parent grid.");
    if (arg.IsMissing()) throw Exception("There is no current record on the tab.");
    cell.record = arg.ToInt();
    cell.grid = tab_grid_.get();
    return cell;
  }
  return cell;
}

IGridManager& TQvColumnComponent::RequireGrid(const TColumnCell& cell) const {
  if (!cell.Resolved()) throw Exception(kNoGridAttached);
  return *cell.grid;
}

// Picks the record whose blob is meant. An explicit record is taken as it is, even when the column
// has no grid; the grid is needed just for the default. There a current record of 7 gives 7, and a
// negative one gives the record count, as in ResolveCell.
int TQvColumnComponent::BlobRecord(const Variant& record) const {
  TColumnComponent& column = Column();
  IGridManager* grid = column.ParentGrid() ? column.ParentGrid()->GridManager() : nullptr;
  if (!Missing(record)) return Resolved(record).ToInt();
  if (!grid) throw Exception("The is no current record defined.");
  const int current = grid->GetCurrentRecord();
  return current < 0 ? grid->GetRecordCount() : current;
}

// Inside a grid the script gets a Cell object for the position, not the bare value; without a grid
// it gets the column's own value. MakeCellObject raises when no maker is installed, so the Cell
// class has to be set up before scripts read cells.
Variant TQvColumnComponent::Value(const Variant& row) {
  const TColumnCell cell = ResolveCell(row);
  if (!cell.Resolved()) return Column().GetVariantValue();
  if (cell.record >= cell.grid->GetRecordCount()) throw Exception(kBeyondGrid);
  return Variant(MakeCellObject(*cell.grid, cell.column, cell.record).Get());
}

void TQvColumnComponent::SetValue(const Variant& row, const Variant& value) {
  const Variant resolved = Resolved(value);
  const TColumnCell cell = ResolveCell(row);
  if (cell.Resolved())
    cell.grid->SetCellValue(cell.column, cell.record, resolved);
  else
    Column().SetVariantValue(resolved);
}

ComPtr<IDispatch> TQvColumnComponent::GridObject() const {
  TGridComponent* grid_component = dynamic_cast<TGridComponent*>(Column().ParentComponent());
  IGridManager* grid = grid_component ? grid_component->GridManager() : nullptr;
  return grid ? ObjectToDispatch(grid->GetGridSelf()) : ComPtr<IDispatch>();
}

ComPtr<IDispatch> TQvColumnComponent::ParentRecord() const {
  TGridComponent* grid_component = dynamic_cast<TGridComponent*>(Column().ParentComponent());
  IGridManager* grid = grid_component ? grid_component->GridManager() : nullptr;
  return grid ? grid->GetParentRecord() : ComPtr<IDispatch>();
}

// Gives the display text of a cell. The current record is read from the column itself, another one
// from the grid. On 5 records with record 2 current, row 4 comes from the grid, row 2 from the
// column, and row 5 raises the beyond-the-grid error.
std::string TQvColumnComponent::DisplayValue(const Variant& row) {
  const TColumnCell cell = ResolveCell(row);
  TColumnComponent& column = Column();
  Variant value;
  const int current = cell.Resolved() ? cell.grid->GetCurrentRecord() : -1;
  if (cell.Resolved() && cell.record != current) {
    if (cell.record >= cell.grid->GetRecordCount()) throw Exception(kBeyondGrid);
    value = cell.grid->GetCellValue(cell.column, cell.record);
  } else if (cell.Resolved() && current == -1) {
    throw Exception(kOnNewRow);
  } else {
    value = column.GetVariantValue();
  }
  std::string text;
  const Variant& v = value.Deref();
  switch (v.vt()) {
    case VT_EMPTY:
    case VT_NULL: break;
    // Floating-point, currency and date values reach the editor as number text, so a date arrives
    // as its serial number and the editor's formatting has to start from that.
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE: text = FloatToStrDot(v.ToDouble()); break;
    default: text = v.ToString(); break;
  }
  IColumnEditor* editor = column.Editor();
  if (editor && editor->FormatsValues()) text = editor->GetDisplayValue(text);
  return text;
}

// Without a grid the record is ignored and the column's own value answers, which is why SaveToFile
// and CompareToFile may pass a null grid along with an explicit record.
Variant TQvColumnComponent::CellValueOf(IGridManager* grid, int record) {
  if (!grid) return Column().GetVariantValue();
  TColumnComponent& column = Column();
  return grid->GetCellValue(grid->GetColumnIndexOfComponent(column), record);
}

// A single argument is the file: SaveToFile("a.dat") arrives with record "a.dat" and file missing,
// and is shifted to file "a.dat" for the current record. The type is not looked at, so a lone
// number is taken as a file name too. With no argument a temporary file is written and its path
// returned; a path given by the caller returns an empty text.
std::string TQvColumnComponent::SaveToFile(const Variant& record_arg, const Variant& file_arg) {
  Variant record = record_arg.Deref();
  Variant file = file_arg.Deref();
  if (file.IsMissing()) {
    file = record;
    record = Variant::Missing();
  }
  const int row = BlobRecord(record);
  std::string path;
  bool temporary = false;
  if (Missing(file)) {
    path = NewTempFileName("col", ".dat", true);
    temporary = true;
  } else {
    path = Resolved(file).ToString();
  }
  TColumnComponent& column = Column();
  if (TMemoryStream* stream = column.GetBlobStream(row)) {
    // Puts the blob back to its start when the block ends, also when WriteWholeFile throws, so the
    // next reader of the column's stream begins at the first byte.
    struct TRewind {
      TMemoryStream& s;
      ~TRewind() { s.Seek(0, soFromBeginning); }
    } rewind{*stream};
    WriteWholeFile(path, stream->Memory(), static_cast<std::size_t>(stream->Size()));
  } else {
    IGridManager* grid = column.ParentGrid() ? column.ParentGrid()->GridManager() : nullptr;
    // A column without a blob stream is saved as the text of its value; Null and Empty give a file
    // of zero bytes. CompareToFile builds the same text, so the two must change together.
    const std::string text = PlainText(CellValueOf(grid, row));
    WriteWholeFile(path, text.data(), text.size());
  }
  // The caller gets the name of a file it did not choose.
  return temporary ? path : std::string();
}

// Takes its arguments as SaveToFile does, but has no default file and raises when none is passed.
// The file is read completely before the column is touched, so an unreadable file leaves the
// stored data as it was.
void TQvColumnComponent::LoadFromFile(const Variant& record_arg, const Variant& file_arg) {
  Variant record = record_arg.Deref();
  Variant file = file_arg.Deref();
  if (file.IsMissing()) {
    file = record;
    record = Variant::Missing();
  }
  if (Missing(file)) throw Exception("You must specify a file path.");
  const int row = BlobRecord(record);
  const std::vector<std::uint8_t> bytes = ReadWholeFile(Resolved(file).ToString());
  auto stream = std::make_unique<TMemoryStream>();
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing left the position at the end; without the rewind, a reader that starts from the
  // current position would find nothing.
  stream->Seek(0, soFromBeginning);
  if (!Column().SetBlobStream(row, std::move(stream))) throw Exception("The data could not be stored in the column.");
}

// Creates an object of the given class and lets it load itself from the blob. A lone argument is a
// class ID when it is a string and a record otherwise: ObjectFromData("X.Y") means the current
// record, while ObjectFromData(3) keeps 3 as the record and raises for want of a class ID.
ComPtr<IDispatch> TQvColumnComponent::ObjectFromData(const Variant& record_arg, const Variant& class_arg) {
  Variant record = record_arg.Deref();
  Variant class_id = class_arg.Deref();
  if (class_id.IsMissing() && record.IsString()) {
    class_id = record;
    record = Variant::Missing();
  }
  if (class_id.IsMissing()) throw Exception("You must specify a class ID.");
  const int row = BlobRecord(record);
  const std::string name = Resolved(class_id).ToString();
  ComPtr<IDispatch> object = CreateScriptObject(name);
  TColumnComponent& column = Column();
  TMemoryStream* blob = column.GetBlobStream(row);
  if (!blob) throw Exception("Cannot connect to an empty blob (yet!)");
  ComPtr<qv98::IDropInitInstance> init;
  const HRESULT asked = object->QueryInterface(qv98::IDropInitInstance::kIID, init.PutVoid());
  const std::string incompatible = "The object " + name + " seems to be incompatible with this content.";
  if (FAILED(asked) || !init) throw Exception(incompatible);
  // The handler reads the blob through a stream of its own over the blob's bytes.
  const auto* begin = static_cast<const std::uint8_t*>(blob->Memory());
  // The vector copies the bytes, so the handler may keep its stream after the column's blob has
  // been replaced or freed, and what it writes there does not reach the column.
  ComPtr<IStream> stream;
  OleCheck(CreateMemoryStream(std::vector<std::uint8_t>(begin, begin + blob->Size()), stream.Put()));
  // Compound-file storages do not exist here: a stream the handler refuses is the end.
  if (FAILED(init->Open(stream.Get()))) throw Exception(incompatible);
  // Done once the object has accepted the data, so a refused object adds no type library. A
  // session without an environment skips this step and still gets the object.
  if (TOvraEnvironment* environment = EnvironmentOf(column.Session()))
    environment->TypeLibs().AddFromDispatch(object.Get());
  return object;
}

bool TQvColumnComponent::BlobHasData(const Variant& record) {
  const int row = BlobRecord(record);
  TMemoryStream* blob = Column().GetBlobStream(row);
  return blob && blob->Size() != 0;
}

// Answers whether the file holds exactly the bytes of the column. The arguments shift for a string
// alone, so a lone record number raises the missing-path error. A file that cannot be opened
// compares as different, where LoadFromFile raises.
bool TQvColumnComponent::CompareToFile(const Variant& record_arg, const Variant& file_arg) {
  Variant record = record_arg.Deref();
  Variant file = file_arg.Deref();
  if (file.IsMissing() && record.IsString()) {
    file = record;
    record = Variant::Missing();
  }
  if (file.IsMissing()) throw Exception("File path must be supplied.");
  const int row = BlobRecord(record);
  std::ifstream in(Resolved(file).ToString(), std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TColumnComponent& column = Column();
  if (TMemoryStream* blob = column.GetBlobStream(row)) {
    if (static_cast<std::int64_t>(bytes.size()) != blob->Size()) return false;
    // Sizes are equal by now. The empty case answers first because data() of an empty vector may
    // be null, which memcmp does not accept even for length 0.
    return bytes.empty() || std::memcmp(bytes.data(), blob->Memory(), bytes.size()) == 0;
  }
  IGridManager* grid = column.ParentGrid() ? column.ParentGrid()->GridManager() : nullptr;
  const std::string text = PlainText(CellValueOf(grid, row));
  // Bytes are compared as unsigned values: where char is signed, 0xE9 is 233 in the file data but
  // -23 in the text, and a direct comparison would call equal contents different.
  return bytes.size() == text.size() &&
         std::equal(bytes.begin(), bytes.end(), text.begin(), text.end(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

TQvBaseControl* TQvColumnComponent::BaseControl() const {
  return dynamic_cast<TQvBaseControl*>(Column().GetInternalControl());
}

int TQvColumnComponent::Alignment() const {
  IColumnEditor* editor = Column().GetInternalControl();
  return editor ? editor->Alignment() : 0;
}

// The grid is told to focus the column even when there was no control to adjust. A column on a tab
// has no grid component as parent, so there that step is skipped.
void TQvColumnComponent::SetAlignment(int alignment) {
  if (TQvBaseControl* control = BaseControl()) control->SetAlignment(alignment);
  TColumnComponent& column = Column();
  if (TGridComponent* grid = dynamic_cast<TGridComponent*>(column.ParentComponent()))
    if (IGridManager* manager = grid->GridManager()) manager->FocusColumnComponent(column);
}

void TQvColumnComponent::SetFormat(const std::string& format) {
  TColumnComponent& column = Column();
  column.SetFormat(format);
  if (TGridComponent* grid = dynamic_cast<TGridComponent*>(column.ParentComponent()))
    if (IGridManager* manager = grid->GridManager()) manager->FocusColumnComponent(column);
}

// The value the report members work on: the current record's, or the column's own when there is no
// grid. With no current record ResolveCell yields the record count, so the range test raises. A
// column on a tab raises already in ResolveCell.
Variant TQvColumnComponent::ReportValue() {
  const TColumnCell cell = ResolveCell(Variant::Missing());
  if (!cell.Resolved()) return Column().GetVariantValue();
  if (cell.record >= cell.grid->GetRecordCount()) throw Exception(kBeyondGrid);
  // As the Cell object hands it out: the program's own text kind becomes an OLE string.
  Variant value = cell.grid->GetCellValue(cell.column, cell.record);
  // VariantToReportText puts quotation marks around VT_BSTR values alone, so without this
  // conversion a text cell would come out unquoted.
  if (value.vt() == VT_STRING) value = Variant(value.ToString());
  return value;
}

// Works out where a caption starts that ends at CaptionLeft, by subtracting the measured width of
// the caption plus colon. With CaptionLeft 200 and a width of 60 the result is 140. A width above
// 9000 counts as 9000, and a column outside a grid gives 0.
int TQvColumnComponent::CaptionLeftCoordinate() const {
  TColumnComponent& column = Column();
  auto* grid_component = dynamic_cast<TGridComponent*>(column.ParentComponent());
  if (!grid_component) return 0;
  const std::string text = column.GetCaption() + ":";
  int width = 0;
  {
    // Serializes font measuring; the lock is recursive, so code that already holds it on the same
    // thread can get here.
    std::lock_guard<std::recursive_mutex> hold(ColumnMeasureLock());
    auto* grid = grid_component->GridManager()
                     ? dynamic_cast<TGridManager*>(grid_component->GridManager()->GetGridSelf())
                     : nullptr;
    const QFont font = grid ? grid->Fonts().LabelFont.font : ResolveGridFonts(*grid_component).LabelFont.font;
    width = QFontMetrics(font).horizontalAdvance(QString::fromStdString(text));
  }
  if (width > kMaxCaptionWidth) width = kMaxCaptionWidth;
  return column.CaptionLeft() - width;
}

// Looks the column up by address in the grid's display list and returns the configured visibility
// recorded there. With no live grid, or a column missing from the list, the column's present
// visibility answers instead.
bool TQvColumnComponent::OriginalVisible() const {
  TColumnComponent& column = Column();
  auto* grid_component = dynamic_cast<TGridComponent*>(column.ParentComponent());
  IGridManager* manager = grid_component ? grid_component->GridManager() : nullptr;
  auto* grid = manager ? dynamic_cast<TGridManager*>(manager->GetGridSelf()) : nullptr;
  if (grid)
    for (int i = 0; i < grid->DisplayColumnListCount(); ++i)
      if (grid->DisplayColumnEntry(i).Column == &column) return grid->DisplayColumnEntry(i).ConfiguredVisible;
  return column.IsVisible();
}

// Answers for one record whether the column shows. Asking moves the grid: the record becomes its
// current one before the column's visibility is read, and stays so afterwards. Without a grid the
// row is ignored.
bool TQvColumnComponent::ActualVisible(const Variant& row) {
  TColumnComponent& column = Column();
  auto* grid_component = dynamic_cast<TGridComponent*>(column.ParentComponent());
  IGridManager* grid = grid_component ? grid_component->GridManager() : nullptr;
  if (!grid) return column.IsVisible();
  const int record = Missing(row) ? grid->GetCurrentRecord() : Resolved(row).ToInt();
  grid->SetCurrentRecord(record);
  if (!column.IsVisible()) return false;
  const int index = grid->GetColumnIndexOfComponent(column);
  // A cell setting of 2 hides the cell, another value shows it; a column the grid does not list
  // has no cell setting to ask for and counts as visible.
  return index < 0 || grid->GetCellVisible(index, record) != 2;
}

// A TQvBaseControl formats through its own two-argument method, another editor through the
// interface method, and without an editor the plain text is returned. The value comes from the
// caller, so no record is involved.
std::string TQvColumnComponent::FormatValue(const Variant& value) const {
  const std::string text = PlainText(value);
  IColumnEditor* editor = Column().GetInternalControl();
  if (TQvBaseControl* control = dynamic_cast<TQvBaseControl*>(editor))
    return control->GetDisplayValue(text.c_str(), true);
  return editor ? editor->GetDisplayValue(text) : text;
}

std::string TQvColumnComponent::FormatGroupValue(const Variant& value) const {
  if (TQvBaseControl* control = BaseControl()) return control->FormatGroupValue(value);
  return PlainText(value);
}

// ---------------------------------------------------------------- report texts

std::string FormatIsoDateTime(TDateTime value) {
  // Splits toward zero, since the fraction of a negative serial still counts forward as time of
  // day: -1.25 gives day -1 and fraction 0.25, that is 06:00. Plain floor would give -2 and 0.75.
  const double days = value < 0 ? std::ceil(value) : std::floor(value);
  const double fraction = std::fabs(value - days);
  // Zero gives an empty text; 0.5 has no day and gives T12:00:00.000; 2.0 has no time and gives
  // 1900-01-01 alone; a value with both parts gets date, time and zone offset.
  if (days == 0 && fraction == 0) return {};
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(value, date, time);
  char buffer[64];
  if (days == 0) {
    std::snprintf(buffer, sizeof buffer, "T%2.2d:%2.2d:%2.2d.%3.3d", time.Hour, time.Minute, time.Second, time.MSec);
    return buffer;
  }
  if (fraction == 0) {
    std::snprintf(buffer, sizeof buffer, "%4.4d-%2.2d-%2.2d", date.Year, date.Month, date.Day);
    return buffer;
  }
  // The offset of the local zone in force at that wall-clock time, daylight saving included.
  std::tm local{};
  local.tm_year = date.Year - 1900;
  local.tm_mon = date.Month - 1;
  local.tm_mday = date.Day;
  local.tm_hour = time.Hour;
  local.tm_min = time.Minute;
  local.tm_sec = time.Second;
  // A negative value makes mktime decide from the zone rules whether daylight saving applies; 0
  // would declare summer times to be standard time.
  local.tm_isdst = -1;
  long offset_seconds = 0;
  tzset();
  // A time mktime cannot represent keeps offset 0 and is therefore written with Z, as in a UTC
  // zone.
  if (std::mktime(&local) != static_cast<std::time_t>(-1)) offset_seconds = local.tm_gmtoff;
  std::string offset = "Z";
  if (offset_seconds != 0) {
    // The sign is taken off first, because division and remainder would carry it into both fields.
    // An offset of -12600 seconds becomes 210 minutes and prints as -03:30. The remainder by 6000
    // keeps the hours to two digits.
    const int minutes = static_cast<int>((offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60) % (100 * 60);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%2.2d:%2.2d", offset_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    offset = zone;
  }
  std::snprintf(buffer, sizeof buffer, "%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2d.%3.3d%s", date.Year, date.Month, date.Day,
                time.Hour, time.Minute, time.Second, time.MSec, offset.c_str());
  return buffer;
}

// Writes a value as report text: date_flag picks the style of dates and nulls, quoted decides on
// quotation marks and their escaping. With date_flag clear, a null stays a bare null even when
// quoted is set, which keeps it apart from the quoted text "null".
std::string VariantToReportText(const Variant& value, bool date_flag, bool quoted) {
  const Variant& v = value.Deref();
  if (v.IsEmpty() || v.IsNull()) {
    if (!date_flag) return "null";
    return quoted ? "\"NULL\"" : "NULL";
  }
  if (v.vt() == VT_DATE) {
    // The ISO form of a zero date is an empty text, so quoted then gives two quotation marks with
    // nothing between.
    const std::string text = date_flag ? FormatDateTimeFixed("MM/dd/YYYY", v.date()) : FormatIsoDateTime(v.date());
    return quoted ? "\"" + text + "\"" : text;
  }
  const std::string text = v.ToString();
  std::string escaped;
  escaped.reserve(text.size() + 2);
  for (char c : text) {
    switch (c) {
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\\': escaped += "\\\\"; break;
      // A quotation mark needs its backslash just when the result is wrapped in marks; line breaks
      // and backslashes are escaped either way. With quoted set, the text a"b\c becomes a\"b\\c
      // inside the marks.
      case '"':
        if (quoted) escaped += '\\';
        escaped += c;
        break;
      default: escaped += c; break;
    }
  }
  // Numbers stay bare even when quoted is set: the number 12 gives 12, the text 12 gives "12".
  if (quoted && v.vt() == VT_BSTR) return "\"" + escaped + "\"";
  return escaped;
}

// ---------------------------------------------------------------- TQvControl

class TQvControl::TFace final : public TAutoObjectView<qv98::IControl> {
public:
  explicit TFace(TQvControl& owner) : TAutoObjectView(owner), o_(owner) {}
  HRESULT get_Column(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Written out so that the error carries the fixed source name Control, where Safe would ask
    // the owner's MemberSource().
    try {
      *value = o_.ColumnObject().Detach();
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("Control", qv98::IControl::kIID);
    }
  }

private:
  TQvControl& o_;
};

TQvControl::TQvControl(TAutoObjectFactory* factory) : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}

TQvControl::~TQvControl() = default;

HRESULT TQvControl::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IControl::kIID || iid == qv98::DIControl::kIID) {
    *object = static_cast<qv98::IControl*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

// Null when the wrapped object is not a TQvBaseControl or the control belongs to no column; a
// script then gets no object and no error.
ComPtr<IDispatch> TQvControl::ColumnObject() const {
  auto* control = dynamic_cast<TQvBaseControl*>(Object());
  TColumnComponent* column = control ? control->ColumnComponent() : nullptr;
  return column ? ObjectToDispatch(column) : ComPtr<IDispatch>();
}

// ---------------------------------------------------------------- TEnumColumns

TEnumColumns::TEnumColumns(IGridManager& grid) : grid_handle_(ObjectHandle(grid.GetGridSelf())) {}

// The enumerator keeps a handle, not a pointer, because a script can hold it longer than the grid
// lives. The object is looked up again at each use, and Next treats a null result as a grid with
// no columns, so the loop just ends.
IGridManager* TEnumColumns::Grid() const { return dynamic_cast<IGridManager*>(ObjectOfHandle(grid_handle_)); }

HRESULT TEnumColumns::Next(ULONG count, Variant* items, ULONG* fetched) {
  if (fetched) *fetched = 0;
  // Items are handed out singly: a count other than 1 gets S_FALSE with fetched at 0 and nothing
  // written to items.
  if (count != 1) return S_FALSE;
  if (!items) return E_POINTER;
  try {
    IGridManager* grid = Grid();
    const int columns = grid ? grid->GetColumnCount() : 0;
    if (static_cast<std::int64_t>(position_) >= columns) return S_FALSE;
    TColumnComponent* column = grid->GetColumnComponent(static_cast<int>(position_));
    items[0] = Variant(ObjectToDispatch(column).Get());
    if (fetched) *fetched = 1;
    // Advanced once the item is stored; when making the column's object raises, the next call
    // tries the same position again.
    ++position_;
    return S_OK;
  } catch (...) {
    return HandleSafeCallException("TEnumColumns.Next", IEnumVARIANT::kIID);
  }
}

HRESULT TEnumColumns::Skip(ULONG count) {
  position_ += count;
  return S_OK;
}

HRESULT TEnumColumns::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TEnumColumns::Clone(IEnumVARIANT** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = MakeComObject<TEnumColumns>(grid_handle_).Detach();
  return S_OK;
}

ComPtr<IEnumVARIANT> MakeEnumColumns(IGridManager& grid) {
  return ComPtr<IEnumVARIANT>(MakeComObject<TEnumColumns>(grid));
}

// ---------------------------------------------------------------- makers and rows

ComPtr<IUnknown> MakeColumnObject(TAutoObjectFactory& factory) {
  ComPtr<TQvColumnComponent> object = TQvAutoObject::Make<TQvColumnComponent>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

ComPtr<IUnknown> MakeControlObject(TAutoObjectFactory& factory) {
  ComPtr<TQvControl> object = TQvAutoObject::Make<TQvControl>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

// Makes the wrapper for a live column and ties it to the column's editor as well. Getting the
// editor can fail; just Exception is caught, and anything else passes to the caller.
ComPtr<TQvAutoObject> ColumnWrapper(TReflected& object) {
  ComPtr<TQvColumnComponent> wrapper = MakeObjectModelWrapper<TQvColumnComponent>("Column", &object);
  // Destroying the editor cuts the wrapper loose too; a column whose editor cannot be made
  // is still a column.
  if (auto* column = dynamic_cast<TColumnComponent*>(&object)) {
    try {
      if (auto* editor = dynamic_cast<TReflected*>(column->GetInternalControl())) wrapper->AddRelated(editor);
    } catch (const Exception&) {
      // Reported by the column; the object works without the editor.
    }
  }
  return ComPtr<TQvAutoObject>(wrapper.Get());
}

ComPtr<TQvAutoObject> ControlWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(MakeObjectModelWrapper<TQvControl>("Control", &object).Get());
}

void InstallColumnObjects() {
  static std::once_flag once;
  // The makers build objects asked for by class name, the mappings wrap live program objects. The
  // mappings test with dynamic_cast, so descendants of the two classes match as well. call_once
  // keeps a second call from adding them twice.
  std::call_once(once, [] {
    RegisterWrappedClass("TQvBaseControl", &TQvBaseControl::StaticClassInfo);
    SetObjectModelMaker("Column", &MakeColumnObject);
    SetObjectModelMaker("Control", &MakeControlObject);
    AddWrapperMapping({3, "TColumnComponent",
                       [](TReflected& o) { return dynamic_cast<TColumnComponent*>(&o) != nullptr; }, &ColumnWrapper,
                       nullptr});
    AddWrapperMapping({9, "TQvBaseControl", [](TReflected& o) { return dynamic_cast<TQvBaseControl*>(&o) != nullptr; },
                       &ControlWrapper, nullptr});
  });
}

}  // namespace qv
