/*
 * Forwards a grid request by late binding to the query object made at construction, then hands the
 * answer on as text or as a TData cursor. TData owns a data set whose current row is shared state:
 * First, Last and Next move it, and get_Column reads from wherever it stands. Column names and
 * types belong to the whole set and do not depend on the row. Errors raised in the forwarding and
 * cursor members become HRESULTs in Guarded.
 */
#include "embedding/empty_proxy.h"

#include "embedding/plug_shared.h"
#include "platform/com/activation.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/dbengine/engine_error.h"

namespace qv::plug {
namespace {

// A null output pointer is raised inside the body here, so it passes through the same handler as
// other errors. TData's errors also carry the EmptyProxy ProgID as their source.
template <class Body>
HRESULT Guarded(REFIID iid, Body&& body) {
  try {
    body();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(kEmptyProxyProgID, iid);
  }
}

}  // namespace

// The bounds are inclusive and come from the array itself. An array without elements, such as 0 to
// -1, gives an empty text. Each element is narrowed back to one byte without decoding, so 195
// becomes the byte 0xC3.
std::string XmlTextOf(const Variant& value) {
  const Variant& v = value.Deref();
  LONG low = 0, high = -1;
  if (v.vt() != (VT_ARRAY | VT_UI1) || !v.parray() || v.parray()->Dims() != 1 ||
      FAILED(v.parray()->GetLBound(1, low)) || FAILED(v.parray()->GetUBound(1, high)))
    throw EOleSysError("TEmptyProxy.GetGridData: the middle tier answered no XML byte array", E_FAIL);
  std::string text;
  for (LONG i = low; i <= high; ++i) text.push_back(static_cast<char>(v.parray()->Get({i}).ToInt()));
  return text;
}

// A failure here ends the construction, so the members can use query_ without a null test.
TEmptyProxy::TEmptyProxy() { query_ = CreateOleObject("Empty.mtQuery"); }

HRESULT TEmptyProxy::get_Empty(IDispatch** Value) {
  return Guarded(IEmptyProxy::kIID, [&] {
    // The temporary ComPtr supplies the reference the caller receives, and query_ keeps its own.
    if (!Value) OleCheck(E_POINTER);
    *Value = ComPtr<IDispatch>(query_).Detach();
  });
}

// DataOut is written only after the answer has been read in full, so a failed call leaves the
// caller's value as it was.
HRESULT TEmptyProxy::get_GetGridData(std::int32_t Cookie, std::int32_t NotebookID, std::int32_t GridID,
                                     const Variant& SearchCriteria, VARIANT_BOOL DataXML, Variant* DataOut) {
  return Guarded(IEmptyProxy::kIID, [&] {
    if (!DataOut) OleCheck(E_POINTER);
    const std::string name = "GetGridData";
    DISPID id = DISPID_UNKNOWN;
    OleCheck(query_->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id));
    // By reference, in DISPPARAMS order (last first).
    Variant cookie(Cookie), notebook(NotebookID), grid(GridID), criteria(SearchCriteria.Deref());
    Variant xml(DataXML != VARIANT_FALSE);
    // The arguments point at the local variants above, which must live until Invoke has returned.
    // Cookie, the first parameter, therefore sits in args[4] and DataXML in args[0]. The criteria
    // were dereferenced earlier so that no reference points at another reference.
    Variant args[5] = {Variant::ByRef(&xml), Variant::ByRef(&criteria), Variant::ByRef(&grid),
                       Variant::ByRef(&notebook), Variant::ByRef(&cookie)};
    DISPPARAMS params{args, nullptr, 5, 0};
    Variant result;
    EXCEPINFO excep;
    const HRESULT hr = query_->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep, nullptr);
    // The callee's own description and source are kept only on this path. An scode of 0 would read
    // as success, so E_FAIL takes its place.
    if (hr == DISP_E_EXCEPTION)
      throw EOleException(excep.bstrDescription.str(), excep.scode ? excep.scode : E_FAIL, excep.bstrSource.str());
    OleCheck(hr);
    // The flag sent with the request also decides how the answer is read: a byte array of XML, or
    // a data packet that TData loads.
    if (DataXML != VARIANT_FALSE) {
      *DataOut = Variant(XmlTextOf(result));
      return;
    }
    ComPtr<TData> data = MakeComObject<TData>(result);
    *DataOut = Variant(static_cast<IDispatch*>(static_cast<qvdeskplug_tlb::IqvData*>(data.Get())));
  });
}

HRESULT TEmptyProxy::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IEmptyProxy::kIID ? S_OK : S_FALSE; }

TData::TData(const Variant& packet) : data_set_(std::make_unique<TClientDataSet>()) {
  data_set_->SetData(packet.Deref());
}

HRESULT TData::get_ColumnCount(std::int32_t* Value) {
  return Guarded(IqvData::kIID, [&] {
    if (!Value) OleCheck(E_POINTER);
    *Value = data_set_->FieldCount();
  });
}

HRESULT TData::get_Column(const Variant& Column, Variant* Value) {
  return Guarded(IqvData::kIID, [&] {
    if (!Value) OleCheck(E_POINTER);
    const Variant& column = Column.Deref();
    // The type of the argument decides its meaning: an integer is a position and a string is a
    // field name, so the string "2" looks for a field called 2. Floating-point and other types are
    // refused.
    switch (column.vt()) {
      case VT_I1:
      case VT_I2:
      case VT_I4:
      case VT_UI1:
      case VT_UI2:
      case VT_UI4:
      case VT_INT:
      case VT_UINT: {
        const int index = column.ToInt();
        // Positions count from 0: with 4 fields, 0 to 3 pass, while -1 and 4 raise.
        if (index < 0 || index >= data_set_->FieldCount()) DatabaseError("Field index out of range", data_set_->Name());
        *Value = data_set_->Fields()[index].Value();
        return;
      }
      case VT_BSTR: *Value = data_set_->FieldByName(column.ToString()).Value(); return;
      default: throw EOleSysError("TData.Column: a column is named by its position or its name", E_INVALIDARG);
    }
  });
}

HRESULT TData::First() {
  return Guarded(IqvData::kIID, [&] { data_set_->First(); });
}
HRESULT TData::Last() {
  return Guarded(IqvData::kIID, [&] { data_set_->Last(); });
}
HRESULT TData::Next() {
  return Guarded(IqvData::kIID, [&] { data_set_->Next(); });
}
// VARIANT_TRUE is -1, which scripts with a bitwise Not depend on: Not -1 is 0, but Not 1 would be
// -2 and still count as true.
HRESULT TData::get_EOF(VARIANT_BOOL* Value) {
  return Guarded(IqvData::kIID, [&] {
    if (!Value) OleCheck(E_POINTER);
    *Value = data_set_->Eof() ? VARIANT_TRUE : VARIANT_FALSE;
  });
}
HRESULT TData::get_ColumnName(std::int32_t aIndex, BStr* Value) {
  return Guarded(IqvData::kIID, [&] {
    if (!Value) OleCheck(E_POINTER);
    if (aIndex < 0 || aIndex >= data_set_->FieldCount()) DatabaseError("Field index out of range", data_set_->Name());
    *Value = BStr(data_set_->Fields()[aIndex].FieldName());
  });
}
// Unlike get_Column, this converts its argument to an integer, so the string "2" means position 2
// and a field name that is no number fails in the conversion.
HRESULT TData::get_ColumnType(const Variant& Column, std::int32_t* Value) {
  return Guarded(IqvData::kIID, [&] {
    if (!Value) OleCheck(E_POINTER);
    Variant position;
    OleCheck(VariantChangeType(position, Column.Deref(), 0, VT_I4));
    const int index = position.ToInt();
    // The limit is taken from FieldDefs, the same list the type is read from.
    if (index < 0 || index >= data_set_->FieldDefs().Count())
      DatabaseError("Field index out of range", data_set_->Name());
    *Value = static_cast<std::int32_t>(data_set_->FieldDefs()[index].DataType);
  });
}
// S_OK tells a caller that error information left by a failed IqvData call may be used; other
// interfaces get S_FALSE.
HRESULT TData::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IqvData::kIID ? S_OK : S_FALSE; }

}  // namespace qv::plug
