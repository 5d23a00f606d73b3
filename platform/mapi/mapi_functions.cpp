// The table, stream and storage helpers of the message layer.
#include <limits>

#include "platform/com/error_info.h"
#include "platform/mapi/mapi.h"

namespace qv {

HRESULT HrQueryAllRows(IMAPITable* table, const SPropTagArray* columns, const void* restriction, const void* sort,
                       LONG max_rows, SRowSet** rows) {
  if (!rows) return MAPI_E_INVALID_PARAMETER;
  *rows = nullptr;
  if (!table) return MAPI_E_INVALID_PARAMETER;
  if (restriction || sort) return MAPI_E_NO_SUPPORT;
  HRESULT hr = S_OK;
  if (columns && FAILED(hr = table->SetColumns(columns, 0))) return hr;
  if (FAILED(hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) return hr;
  ULONG count = 0;
  if (FAILED(hr = table->GetRowCount(0, &count))) return hr;
  if (max_rows > 0 && count > static_cast<ULONG>(max_rows)) return MAPI_E_NOT_ENOUGH_MEMORY;
  return table->QueryRows(static_cast<LONG>(std::min<ULONG>(count, std::numeric_limits<LONG>::max())), 0, rows);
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
  if (iid && !(*iid == IStream::kIID || *iid == IID_IStreamDocfile)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
  ComPtr<IStream> bytes;
  HRESULT hr = stream->QueryInterface(IStream::kIID, bytes.PutVoid());
  if (FAILED(hr)) return hr;
  return StgOpenStorageOnStream(bytes.Get(), (flags & MAPI_MODIFY) ? STGM_READWRITE : STGM_READ, storage);
}

}  // namespace qv
