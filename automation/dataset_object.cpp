#include "automation/dataset_object.h"

#include "automation/column_members.h"
#include "automation/dispatch_rules.h"
#include "automation/member_values.h"
#include "automation/wrapper_cache.h"
#include "config/dataset_component.h"
#include "database/data_server/db_server.h"
#include "foundation/string_utils.h"
#include "foundation/var_rec.h"
#include "grids/grid_hooks.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"

namespace qv {

namespace {

const char* const kNoDataSet = "DataSetComponent object is not initialize (call LinkToComponent.)";

}  // namespace

// IDataSet (with IComponent before it): each member a safe call on the object.
class TQvDataSetComponent::TFace final : public TComponentView<qv98::IDataSet> {
public:
  explicit TFace(TQvDataSetComponent& owner) : TComponentView(owner), o_(owner) {}

  HRESULT get_Item(const Variant& col, const Variant& row, Variant* value) override {
    return Safe([&] {
      const int record = o_.RecordOf(row);
      *value = o_.CellValue(o_.ColumnOf(col), record);
    });
  }
  HRESULT put_Item(const Variant& col, const Variant& row, const Variant& value) override {
    return Safe([&] {
      const int record = o_.RecordOf(row);
      o_.SetCellValue(o_.ColumnOf(col), record, value);
    });
  }
  HRESULT get_filter(BStr* value) override {
    return Safe([&] { *value = BStr(o_.DataSet().GetFilter()); });
  }
  HRESULT put_filter(const BStr& value) override {
    return Safe([&] { o_.DataSet().SetFilter(value.str()); });
  }
  HRESULT get_RecordCount(std::int32_t* value) override {
    return Safe([&] { *value = o_.DataSet().GetRecordCount(); });
  }
  HRESULT put_RecordCount(std::int32_t value) override {
    return Safe([&] { o_.DataSet().SetRecordCount(value); });
  }
  HRESULT get_ColumnCount(std::int32_t* value) override {
    return Safe([&] { *value = o_.DataSet().GetColumnCount(); });
  }
  HRESULT get_ColumnIndex(const BStr& name, std::int32_t* value) override {
    return Safe([&] { *value = o_.DataSet().GetColumnIndex(name.str()); });
  }
  HRESULT ColumnName(std::int32_t col, BStr* value) override {
    return Safe([&] { *value = BStr(o_.DataSet().GetColumnName(col)); });
  }
  HRESULT ColumnDataType(const Variant& col, std::int32_t* value) override {
    return Safe([&] { *value = static_cast<std::int32_t>(o_.DataSet().GetColumnType(o_.ColumnOf(col))) & 0x7F; });
  }
  HRESULT ColumnSize(const Variant& col, std::int32_t* value) override {
    return Safe([&] { *value = o_.DataSet().GetColumnSize(o_.ColumnOf(col)); });
  }
  HRESULT get_QueryMode(const Variant& col, const Variant& record, std::int32_t* value) override {
    return Safe([&] { *value = o_.DataSet().GetQueryMode(o_.ColumnOf(col), QueryRecord(record)); });
  }
  HRESULT put_QueryMode(const Variant& col, const Variant& record, std::int32_t value) override {
    return Safe([&] { StoreQueryMode(o_.ColumnOf(col), QueryRecord(record), value); });
  }
  HRESULT CommitDataset(const BStr& key, const Variant& timestamp, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.Commit(key.str(), timestamp, false)); });
  }
  HRESULT get_Updated(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return CellStatus(col, row, value, [](int status) { return (status & 3) == 3; });
  }
  HRESULT put_Updated(const Variant& col, const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] {
      const int record = o_.RecordOf(row);
      o_.SetUpdated(o_.ColumnOf(col), record, value != VARIANT_FALSE);
    });
  }
  HRESULT get_Modified(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return CellStatus(col, row, value, [](int status) { return (status & csModified) != 0; });
  }
  HRESULT put_Modified(const Variant& col, const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] {
      const int record = o_.RecordOf(row);
      o_.DataSet().SetCellModified(o_.ColumnOf(col), record, value != VARIANT_FALSE);
    });
  }
  HRESULT get_Stored(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return CellStatus(col, row, value, [](int status) { return (status & 1) != 0; });
  }
  HRESULT get_NotStored(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return CellStatus(col, row, value, [](int status) { return (status & 7) == 2; });
  }
  HRESULT get_Deleted(const Variant& col, const Variant& row, VARIANT_BOOL* value) override {
    return CellStatus(col, row, value, [](int status) { return (status & 5) == 5; });
  }
  HRESULT put_Deleted(const Variant& col, const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] {
      const int record = o_.RecordOf(row);
      o_.SetDeleted(o_.ColumnOf(col), record, value != VARIANT_FALSE);
    });
  }
  HRESULT get_RecordStored(const Variant& row, VARIANT_BOOL* value) override {
    return RecordStatus(row, value, [](int status) { return (status & rsStored) != 0; });
  }
  HRESULT put_RecordStored(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { o_.SetRecordFlag(o_.RecordOf(row), rsStored, value != VARIANT_FALSE); });
  }
  HRESULT get_RecordModified(const Variant& row, VARIANT_BOOL* value) override {
    return RecordStatus(row, value, [](int status) { return (status & rsModified) != 0; });
  }
  HRESULT put_RecordModified(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { o_.SetRecordModified(o_.RecordOf(row), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordDeleted(const Variant& row, VARIANT_BOOL* value) override {
    return RecordStatus(row, value, [](int status) { return (status & 5) == 5; });
  }
  HRESULT put_RecordDeleted(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { o_.SetRecordFlag(o_.RecordOf(row), rsDeleted, value != VARIANT_FALSE); });
  }
  HRESULT get_RecordNew(const Variant& row, VARIANT_BOOL* value) override {
    return RecordStatus(row, value, [](int status) { return (status & 3) == 2; });
  }
  HRESULT put_RecordNew(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { o_.SetRecordNew(o_.RecordOf(row), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordUpdated(const Variant& row, VARIANT_BOOL* value) override {
    return RecordStatus(row, value, [](int status) { return (status & 3) == 3; });
  }
  HRESULT put_RecordUpdated(const Variant& row, VARIANT_BOOL value) override {
    return Safe([&] { o_.SetRecordUpdated(o_.RecordOf(row), value != VARIANT_FALSE); });
  }
  HRESULT get_RecordQueryMode(const Variant& row, std::int32_t* value) override {
    return Safe([&] { *value = o_.DataSet().GetQueryMode(-1, QueryRecord(row)); });
  }
  HRESULT put_RecordQueryMode(const Variant& row, std::int32_t value) override {
    return Safe([&] { StoreQueryMode(-1, QueryRecord(row), value); });
  }
  HRESULT get_RecordPermissions(const Variant& row, std::int32_t* value) override {
    return Safe([&] { *value = o_.RecordPermissions(o_.RecordOf(row)); });
  }
  HRESULT put_RecordPermissions(const Variant& row, std::int32_t value) override {
    return Safe([&] { o_.SetRecordPermissions(o_.RecordOf(row), value); });
  }
  HRESULT ExecuteSQL(const BStr& key, const Variant& timestamp, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.Commit(key.str(), timestamp, true)); });
  }
  HRESULT get_ParentRecord(IDispatch** value) override {
    return Out(value, [&] { return o_.ParentRecord(); });
  }
  HRESULT get_WholeDataSet(IDispatch** value) override {
    return Out(value, [&] { return o_.WholeDataSet(); });
  }

private:
  // QueryMode's record: an omitted one is the fixed record (0 when none), never refused.
  int QueryRecord(const Variant& record) const {
    const Variant& value = record.Deref();
    if (value.IsMissing()) return o_.HasFixedRecord() ? o_.FixedRecord() : 0;
    return Resolved(value).ToInt();
  }
  // A script sets the kinds of query rows it has just added (the criteria a notebook writes of
  // itself do): the cell gets an information object of its own to keep the kind. Rows past the
  // query rows still fail as the data set says.
  void StoreQueryMode(int column, int row, std::int32_t kind) {
    o_.DataSet().GetCellInfoForUpdate(column, row);
    o_.DataSet().SetQueryMode(column, row, kind);
  }
  template <class Test>
  HRESULT CellStatus(const Variant& col, const Variant& row, VARIANT_BOOL* value, Test test) {
    return Safe([&] {
      const int record = o_.RecordOf(row);
      *value = AsBool(test(o_.DataSet().GetCellStatus(o_.ColumnOf(col), record)));
    });
  }
  template <class Test>
  HRESULT RecordStatus(const Variant& row, VARIANT_BOOL* value, Test test) {
    return Safe([&] { *value = AsBool(test(o_.DataSet().GetRecordStatus(o_.RecordOf(row)))); });
  }

  TQvDataSetComponent& o_;
};

TQvDataSetComponent::TQvDataSetComponent(TAutoObjectFactory* factory)
    : TQvIComponent(factory), face_(std::make_unique<TFace>(*this)) {}

TQvDataSetComponent::~TQvDataSetComponent() = default;

HRESULT TQvDataSetComponent::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IDataSet::kIID || iid == qv98::DIDataSet::kIID || iid == qv98::IComponent::kIID ||
      iid == qv98::DIComponent::kIID) {
    *object = static_cast<qv98::IDataSet*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvIComponent::ObjQueryInterface(iid, object);
}

void TQvDataSetComponent::SetCurrentRecord(int record) {
  fixed_ = true;
  record_ = record;
}

TDataSetComponent& TQvDataSetComponent::DataSet() const {
  auto* data_set = dynamic_cast<TDataSetComponent*>(Object());
  if (!data_set) throw Exception(kNoDataSet);
  return *data_set;
}

int TQvDataSetComponent::RecordOf(const Variant& row) const {
  const Variant& value = row.Deref();
  if (fixed_) {
    if (!value.IsMissing()) throw EOleSysError(HResultText(DISP_E_BADPARAMCOUNT), DISP_E_BADPARAMCOUNT);
    return record_;
  }
  if (value.IsMissing()) return 0;
  return Resolved(value).ToInt();
}

int TQvDataSetComponent::ColumnOf(const Variant& column) const {
  const Variant value = Resolved(column);
  switch (value.vt()) {
    case VT_I2:
    case VT_I4:
    case VT_I8: return value.ToInt();
    default: break;
  }
  if (value.IsString()) {
    const std::string name(value.StrView());
    const int index = DataSet().GetColumnIndex(name);
    if (index < 0) throw Exception("The column '" + name + "' does not exist in this data set.");
    return index;
  }
  throw Exception("Invalid specification for column.");
}

Variant TQvDataSetComponent::CellValue(int column, int record) const {
  TVarRec value;
  DataSet().GetVarRecForceRetrieve(column, record, value);
  return VarRecToVariant(value);
}

void TQvDataSetComponent::SetCellValue(int column, int record, const Variant& value) {
  DataSet().SetAsVariant(column, record, Resolved(value));
}

void TQvDataSetComponent::SetDeleted(int /*column*/, int record, bool value) {
  const bool deleted = (DataSet().GetRecordStatus(record) & 5) == 5;
  if (value != deleted) throw Exception("Should delete record");
}

void TQvDataSetComponent::SetUpdated(int column, int record, bool value) {
  TDataSetComponent& data_set = DataSet();
  if (value && !(data_set.GetRecordStatus(record) & rsStored)) throw Exception("Record should be stored");
  data_set.SetCellModified(column, record, value);
}

void TQvDataSetComponent::SetRecordModified(int record, bool value) {
  TDataSetComponent& data_set = DataSet();
  TDBServer* server = data_set.Server();
  const int columns = server ? server->ColumnCount() : data_set.GetColumnCount();
  for (int column = 0; column < columns; ++column) data_set.SetCellModified(column, record, value);
}

void TQvDataSetComponent::SetRecordFlag(int record, int flag, bool value) {
  TDataSetComponent& data_set = DataSet();
  const int status = data_set.GetRecordStatus(record);
  data_set.SetRecordStatus(record, value ? (status | flag) : (status & ~flag));
}

void TQvDataSetComponent::SetRecordNew(int record, bool value) {
  if (value) {
    SetRecordFlag(record, rsDeleted | rsStored, false);
    SetRecordModified(record, true);
  } else {
    SetRecordFlag(record, rsStored, true);
  }
}

void TQvDataSetComponent::SetRecordUpdated(int record, bool value) {
  if (value && !(DataSet().GetRecordStatus(record) & rsStored)) throw Exception("Record should be stored");
  SetRecordModified(record, value);
}

int TQvDataSetComponent::RecordPermissions(int record) const {
  const int bits = DataSet().GetPermissions(record);
  return ((bits & 1) ? 4 : 0) | (bits & 2) | ((bits & 4) ? 1 : 0);
}

void TQvDataSetComponent::SetRecordPermissions(int record, int bits) {
  DataSet().SetPermissions(record, ((bits & 4) ? 1 : 0) | (bits & 2) | ((bits & 1) ? 4 : 0));
}

std::vector<std::string> TQvDataSetComponent::CommitList(const std::string& primary_key, const Variant& timestamp) {
  std::vector<std::string> list;
  const Variant& stamp = timestamp.Deref();
  if (!stamp.IsMissing() && !stamp.IsEmpty() && !stamp.IsNull()) {
    const std::string text = Resolved(stamp).ToString();
    if (!text.empty()) {
      std::unique_ptr<TStringList> parts = SplitBySeparators(text, {","});
      for (int i = 0; i < parts->Count(); ++i) {
        list.emplace_back("True");
        list.push_back(parts->Strings(i));
      }
    }
  }
  std::unique_ptr<TStringList> keys = SplitBySeparators(primary_key, {","});
  for (int i = 0; i < keys->Count(); ++i) list.push_back(keys->Strings(i));
  return list;
}

bool TQvDataSetComponent::Commit(const std::string& primary_key, const Variant& timestamp, bool own_transaction) {
  TDataSetComponent& data_set = DataSet();
  const std::vector<std::string> list = CommitList(primary_key, timestamp);
  TDBServer* server = data_set.Server();
  if (!server) return false;
  return server->Commit(list, own_transaction);
}

ComPtr<IDispatch> TQvDataSetComponent::ParentRecord() const {
  auto* data_set = dynamic_cast<TDataSetComponent*>(Object());
  return data_set ? data_set->ParentRecordObject() : ComPtr<IDispatch>();
}

ComPtr<IDispatch> TQvDataSetComponent::WholeDataSet() const {
  auto* data_set = dynamic_cast<TDataSetComponent*>(Object());
  return data_set ? ObjectToDispatch(data_set) : ComPtr<IDispatch>();
}

// ---------------------------------------------------------------- column members

HRESULT TQvDataSetComponent::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  auto* data_set = dynamic_cast<TDataSetComponent*>(Object());
  return RunTimeMemberIds(
      kDataSetColumnBase, iid, names, count, ids,
      [data_set](const std::string& name) { return data_set ? data_set->GetColumnIndex(name) : -1; },
      [&](const std::string& name, DISPID* id) { return TQvIComponent::GetIDsOfNames(iid, &name, 1, lcid, id); });
}

HRESULT TQvDataSetComponent::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                    EXCEPINFO* excep_info, UINT* arg_err) {
  if (id < kDataSetColumnBase || id >= kDataSetColumnBase + kAutoRangeSize)
    return TQvIComponent::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  DISPPARAMS none{};
  DISPPARAMS& p = params ? *params : none;
  if ((p.cArgs && !p.rgvarg) || (p.cNamedArgs && !p.rgdispidNamedArgs) || p.cNamedArgs > p.cArgs) return E_POINTER;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // The value of a put is its named argument; it does not count.
  int value_at = -1;
  for (UINT i = 0; i < p.cNamedArgs; ++i)
    if (p.rgdispidNamedArgs[i] == DISPID_PROPERTYPUT) value_at = static_cast<int>(i);
  if (put && value_at < 0) {
    if (p.cArgs == 0) return DISP_E_PARAMNOTFOUND;
    value_at = 0;
  }
  const int count = static_cast<int>(p.cArgs) - (put ? 1 : 0);
  try {
    const int column = id - kDataSetColumnBase;
    int record = 0;
    if (fixed_) {
      if (count > 0) return DISP_E_BADPARAMCOUNT;
      record = record_;
    } else if (count == 1) {
      // The caller's first argument: the last one given, after a put's value.
      record = Resolved(p.rgvarg[p.cArgs - 1]).ToInt();
    }
    if (put) {
      SetCellValue(column, record, p.rgvarg[value_at]);
      if (result) result->Clear();
    } else {
      Variant value = CellValue(column, record);
      if (result) *result = std::move(value);
    }
    return S_OK;
  } catch (...) {
    return ExceptionToExcepInfo(MemberSource(), excep_info);
  }
}

void TQvDataSetComponent::AddDynamicMembers() {
  auto* data_set = dynamic_cast<TDataSetComponent*>(Object());
  if (!data_set || !data_set->Server()) return;
  const TFieldDefs* defs = data_set->GetColumnDefs();
  if (!defs) return;
  for (int column = 0; column < defs->Count(); ++column)
    AddDynamicProperty((*defs)[column].Name, kDataSetColumnBase + column, false, VT_DISPATCH);
}

bool TQvDataSetComponent::IsDynamicNameFree(const std::string& name) {
  auto* data_set = dynamic_cast<TDataSetComponent*>(Object());
  return !data_set || data_set->GetColumnIndex(name) < 0;
}

// ---------------------------------------------------------------- makers

ComPtr<IUnknown> MakeDataSetObject(TAutoObjectFactory& factory) {
  ComPtr<TQvDataSetComponent> object = TQvAutoObject::Make<TQvDataSetComponent>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

ComPtr<TQvAutoObject> DataSetWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(MakeObjectModelWrapper<TQvDataSetComponent>("DataSet", &object).Get());
}

ComPtr<TQvDataSetComponent> MakeFixedRecordDataSet(TDataSetComponent& data_set, int record) {
  ComPtr<TQvDataSetComponent> object = MakeObjectModelWrapper<TQvDataSetComponent>("DataSet", &data_set);
  object->SetCurrentRecord(record);
  return object;
}

void InstallDataSetObjectHooks() {
  SetFixedRecordObjectMaker([](TDataSetComponent& data_set, int record) {
    ComPtr<TQvDataSetComponent> object = MakeFixedRecordDataSet(data_set, record);
    TFixedRecordObject made;
    made.object = object.Get();
    made.dispatch = ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(object.Get())));
    return made;
  });
  // A grid's DataSet object is its data set's own, through the wrapper cache.
  SetGridDataSetObjectMaker([](TDataSetComponent& data_set) { return ObjectToDispatch(&data_set); });
}

}  // namespace qv
