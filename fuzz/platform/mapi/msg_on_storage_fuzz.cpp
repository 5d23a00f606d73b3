// Opens arbitrary bytes as a compound storage and a message on it: every property of the list
// is read (large texts through their streams), every attachment opened and its data streamed,
// then the message is saved and opened again. Bytes that are no message must be refused with a
// failure code; what was saved must open again with the same number of properties.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/mapi/message_on_storage.h"

namespace {

using namespace qv;

void ReadStreamToEnd(IUnknown* opened) {
  ComPtr<IStream> stream;
  if (FAILED(opened->QueryInterface(IStream::kIID, stream.PutVoid()))) return;
  std::uint8_t piece[4096];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(piece, sizeof piece, &read)) && read > 0) {}
}

// Reads every property of `object`; the number of properties in its list.
ULONG ReadAll(IMAPIProp* object) {
  SPropTagArray* list = nullptr;
  if (FAILED(object->GetPropList(0, &list)) || !list) return 0;
  const ULONG count = list->cValues;
  for (ULONG i = 0; i < count; ++i) {
    SPropTagArray* one = nullptr;
    if (FAILED(AllocateTagArray(1, &one))) break;
    one->aulPropTag[0] = list->aulPropTag[i];
    ULONG n = 0;
    SPropValue* values = nullptr;
    const HRESULT hr = object->GetProps(one, 0, &n, &values);
    qv::fuzz::Check(FAILED(hr) || n == 1, "GetProps answers one value per tag");
    if (hr == MAPI_W_ERRORS_RETURNED) {
      ComPtr<IUnknown> opened;
      if (SUCCEEDED(object->OpenProperty(list->aulPropTag[i], &IStream::kIID, 0, 0, opened.Put())))
        ReadStreamToEnd(opened.Get());
    }
    MAPIFreeBuffer(values);
    MAPIFreeBuffer(one);
  }
  MAPIFreeBuffer(list);
  SPropTagArray* tags = nullptr;
  ULONG names = 0;
  MAPINAMEID** entries = nullptr;
  if (SUCCEEDED(object->GetNamesFromIDs(&tags, nullptr, 0, &names, &entries))) {
    MAPIFreeBuffer(tags);
    MAPIFreeBuffer(entries);
  }
  return count;
}

void ReadAttachments(IMessage* message) {
  ComPtr<IMAPITable> table;
  if (FAILED(message->GetAttachmentTable(0, table.Put()))) return;
  SRowSet* rows = nullptr;
  if (FAILED(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 0, &rows)) || !rows) return;
  for (ULONG r = 0; r < rows->cRows; ++r) {
    const SRow& row = rows->aRow[r];
    if (row.cValues < 1 || row.lpProps[0].ulPropTag != PR_ATTACH_NUM) continue;
    ComPtr<IAttach> attach;
    if (FAILED(message->OpenAttach(static_cast<ULONG>(row.lpProps[0].Value.l), nullptr, 0, attach.Put()))) continue;
    ReadAll(attach.Get());
    ComPtr<IUnknown> data;
    if (SUCCEEDED(attach->OpenProperty(PR_ATTACH_DATA_BIN, &IStream::kIID, 0, 0, data.Put())))
      ReadStreamToEnd(data.Get());
    ComPtr<IUnknown> object;
    (void)attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IStorage::kIID, 0, 0, object.Put());
  }
  FreeProws(rows);
}

// Opens the message in `stream`; null when it is refused.
ComPtr<IMessage> OpenMessage(IStream* stream, LPMSGSESS session, ComPtr<IStorage>& storage) {
  if (FAILED(StgOpenStorageOnStream(stream, STGM_READWRITE, storage.Put()))) return {};
  ComPtr<IMessage> message;
  if (FAILED(OpenIMsgOnIStg(session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, nullptr,
                            storage.Get(), nullptr, 0, 0, message.Put())))
    return {};
  return message;
}

}  // namespace

// libgsf leaks the directory entries of some damaged files it refuses, inside
// gsf_infile_msole_new; that outside library's leak is not a finding of this target. The
// suppression needs whole stacks: glib has no frame pointers for the fast unwinder.
extern "C" const char* __lsan_default_suppressions() { return "leak:gsf_infile_msole_new\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ComPtr<IStream> stream;
  if (FAILED(CreateMemoryStream(std::vector<std::uint8_t>(data, data + size), stream.Put()))) return 0;
  LPMSGSESS session = nullptr;
  if (FAILED(OpenIMsgSession(nullptr, 0, &session))) return 0;
  {
    ComPtr<IStorage> storage;
    ComPtr<IMessage> message = OpenMessage(stream.Get(), session, storage);
    if (message) {
      const ULONG count = ReadAll(message.Get());
      ReadAttachments(message.Get());
      if (SUCCEEDED(message->SaveChanges(KEEP_OPEN_READWRITE))) {
        ComPtr<IStorage> saved;
        ComPtr<IMessage> again = OpenMessage(stream.Get(), session, saved);
        qv::fuzz::Check(static_cast<bool>(again), "a saved message opens again");
        qv::fuzz::Check(ReadAll(again.Get()) == count, "a saved message keeps its properties");
      }
    }
  }
  CloseIMsgSession(session);
  return 0;
}
