// The table, stream and storage helpers of the message layer.
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/mapi/mapi.h"

namespace qv {

namespace {

// Whether `value` equals the restriction's value (numbers and Booleans).
bool Matches(const SPropValue& value, const SRestriction& restriction) {
  if (PROP_ID(value.ulPropTag) != PROP_ID(restriction.ulPropTag) || !restriction.lpProp) return false;
  // The type of the row's value picks the union member to compare. Types without a case here, such
  // as text, never match, so a restriction on them leaves no rows.
  switch (PROP_TYPE(value.ulPropTag)) {
    case PT_BOOLEAN: return (value.Value.b != 0) == (restriction.lpProp->Value.b != 0);
    case PT_LONG: return value.Value.l == restriction.lpProp->Value.l;
    case PT_I2: return value.Value.i == restriction.lpProp->Value.i;
    default: return false;
  }
}

}  // namespace

// With a restriction, the rows are fetched first and filtered here, and matches beyond max_rows
// are dropped. Without one, a table longer than max_rows is refused rather than cut short. A
// max_rows of zero or less sets no limit.
HRESULT HrQueryAllRows(IMAPITable* table, const SPropTagArray* columns, const SRestriction* restriction,
                       const void* sort, LONG max_rows, SRowSet** rows) {
  if (!rows) return MAPI_E_INVALID_PARAMETER;
  *rows = nullptr;
  if (!table) return MAPI_E_INVALID_PARAMETER;
  if (sort) return MAPI_E_NO_SUPPORT;
  // Matches can only test one property for equality, so other restrictions are turned down before
  // the table is touched.
  if (restriction && (restriction->rt != RES_PROPERTY || restriction->relop != RELOP_EQ)) return MAPI_E_NO_SUPPORT;
  HRESULT hr = S_OK;
  // The restricted property is fetched as one more column when the caller did not ask for it.
  std::vector<ULONG> wanted;
  if (columns) wanted.assign(columns->aulPropTag, columns->aulPropTag + columns->cValues);
  if (restriction && columns && std::none_of(wanted.begin(), wanted.end(), [&](ULONG tag) {
        return PROP_ID(tag) == PROP_ID(restriction->ulPropTag);
      }))
    wanted.push_back(restriction->ulPropTag);
  // The list is empty when the caller names no columns, and the table then keeps its current
  // column set.
  if (!wanted.empty()) {
    SPropTagArray* list = nullptr;
    if (FAILED(hr = AllocateTagArray(static_cast<ULONG>(wanted.size()), &list))) return hr;
    std::copy(wanted.begin(), wanted.end(), list->aulPropTag);
    hr = table->SetColumns(list, 0);
    // Freed before the result is looked at, so that success and failure both release the list.
    MAPIFreeBuffer(list);
    if (FAILED(hr)) return hr;
  }
  // Reading starts at the table's cursor, so it must stand on the first row for the row count to
  // cover what is read.
  if (FAILED(hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) return hr;
  ULONG count = 0;
  if (FAILED(hr = table->GetRowCount(0, &count))) return hr;
  if (!restriction && max_rows > 0 && count > static_cast<ULONG>(max_rows)) return MAPI_E_NOT_ENOUGH_MEMORY;
  SRowSet* all = nullptr;
  hr = table->QueryRows(static_cast<LONG>(std::min<ULONG>(count, std::numeric_limits<LONG>::max())), 0, &all);
  if (FAILED(hr) || !restriction) {
    *rows = all;
    return hr;
  }
  // Keep the matching rows in place, freeing the others.
  ULONG kept = 0;
  // With rows 0, 1 and 2 of which 0 and 2 match, row 1 is freed, row 2 moves to slot 1 and cRows
  // becomes 2. Slots past cRows keep stale pointers and must not be read.
  for (ULONG r = 0; r < all->cRows; ++r) {
    const SRow& row = all->aRow[r];
    const bool match = std::any_of(row.lpProps, row.lpProps + row.cValues,
                                   [&](const SPropValue& value) { return Matches(value, *restriction); });
    if (match && (max_rows <= 0 || kept < static_cast<ULONG>(max_rows)))
      all->aRow[kept++] = row;
    else
      MAPIFreeBuffer(row.lpProps);
  }
  all->cRows = kept;
  *rows = all;
  return S_OK;
}

// On success the caller owns the value and releases it with MAPIFreeBuffer.
HRESULT HrGetOneProp(IMAPIProp* object, ULONG tag, SPropValue** value) {
  if (!value) return MAPI_E_INVALID_PARAMETER;
  *value = nullptr;
  if (!object) return MAPI_E_INVALID_PARAMETER;
  SPropTagArray* one = nullptr;
  HRESULT hr = AllocateTagArray(1, &one);
  if (FAILED(hr)) return hr;
  one->aulPropTag[0] = tag;
  ULONG count = 0;
  SPropValue* values = nullptr;
  hr = object->GetProps(one, 0, &count, &values);
  MAPIFreeBuffer(one);
  if (FAILED(hr)) return hr;
  // MAPI_W_ERRORS_RETURNED is a success code, so it passes the FAILED test above and has to be
  // checked apart.
  if (hr == MAPI_W_ERRORS_RETURNED || count != 1 || PROP_TYPE(values->ulPropTag) == PT_ERROR) {
    const HRESULT code = values && count == 1 ? values->Value.err : MAPI_E_NOT_FOUND;
    MAPIFreeBuffer(values);
    // Makes sure the caller sees a failure, since no value is returned on this path.
    return FAILED(code) ? code : MAPI_E_NOT_FOUND;
  }
  *value = values;
  return S_OK;
}

HRESULT OpenStreamOnFile(LPALLOCATEBUFFER, LPFREEBUFFER, ULONG flags, const std::string& path,
                         const std::string* prefix, IStream** stream) {
  if (!stream) return MAPI_E_INVALID_PARAMETER;
  *stream = nullptr;
  if (prefix) return MAPI_E_NO_SUPPORT;  // temporary files by prefix are not made here
  if (path.empty()) return MAPI_E_INVALID_PARAMETER;
  return CreateStreamOnFile(path, flags, stream);
}

HRESULT HrIStorageFromStream(IUnknown* stream, const GUID* iid, ULONG flags, IStorage** storage) {
  if (!storage) return MAPI_E_INVALID_PARAMETER;
  *storage = nullptr;
  if (!stream) return MAPI_E_INVALID_PARAMETER;
  // The identifier only has to name a stream kind; a null one is accepted, and the object is asked
  // for IStream either way.
  if (iid && !(*iid == IStream::kIID || *iid == IID_IStreamDocfile)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
  ComPtr<IStream> bytes;
  HRESULT hr = stream->QueryInterface(IStream::kIID, bytes.PutVoid());
  if (FAILED(hr)) return hr;
  // MAPI_MODIFY is the one flag that counts; without it the storage opens for reading.
  return StgOpenStorageOnStream(bytes.Get(), (flags & MAPI_MODIFY) ? STGM_READWRITE : STGM_READ, storage);
}

}  // namespace qv
