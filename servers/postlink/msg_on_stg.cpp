// Messages on storage and their attachments.
#include "servers/postlink/msg_on_stg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/com/activation.h"
#include "platform/com/moniker.h"
#include "platform/registry/registry.h"
#include "script/engine/temp_files.h"

namespace qv {
namespace {

constexpr char kAttachmentSource[] = "Postlink.Attachment.1";
constexpr char kMessageSource[] = "Postlink.MsgOnStg.2";
// Tries of SaveFile for a free name: the plain name, then 20 numbered ones.
constexpr int kNameTries = 21;

// The file name part of an attachment's name: no folders, no "..", no control characters.
std::string SafeBaseName(const std::string& name) {
  std::string base = name;
  const std::size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  std::string clean;
  for (const char c : base)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  if (clean == "." || clean == "..") clean.clear();
  return clean;
}

// Whether the machine lists `clsid` under "Object Classes".
bool ObjectClassAllowed(const CLSID& clsid) {
  try {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(kPostlinkKey) || !registry.ValueExists("Object Classes")) return false;
    const std::string list = registry.ReadString("Object Classes");
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      std::string item = list.substr(start, end - start);
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      while (!item.empty() && item.back() == ' ') item.pop_back();
      CLSID listed;
      if (!item.empty() && (SUCCEEDED(CLSIDFromString(item, &listed)) || SUCCEEDED(CLSIDFromProgID(item, &listed))) &&
          listed == clsid)
        return true;
      start = end + 1;
    }
  } catch (const std::exception&) {
    return false;
  }
  return false;
}

HRESULT ObjectRefused(const CLSID& clsid) {
  return SetComError(
      E_ACCESSDENIED, kAttachmentSource,
      "The attachment's class " + GuidToString(clsid) + " is not listed under \"Object Classes\"; it is not started.",
      qvpostlink::IQvAttachment::kIID);
}

HRESULT ByReferenceRefused() {
  return SetComError(E_ACCESSDENIED, kAttachmentSource,
                     "The attachment is a reference to a file the sender chose; it is not opened.",
                     qvpostlink::IQvAttachment::kIID);
}

std::uint16_t TickLow16() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint16_t>(ms.count() & 0xFFFF);
}

// Creates `path` only when no file has that name (0600); true when made.
bool CreateNewFile(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = errno;
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- CAttachment

CAttachment::CAttachment() { props_.SetErrorSource(kAttachmentSource, qvpostlink::IQvAttachment::kIID); }

HRESULT CAttachment::AttachTo(IAttach* attach) { return props_.Attach(attach); }

HRESULT CAttachment::Method(LONG& method) {
  Variant value;
  const HRESULT hr = props_.GetProperty(static_cast<std::int32_t>(PR_ATTACH_METHOD), &value);
  if (FAILED(hr)) return hr;
  method = value.vt() == VT_I4 ? value.lVal() : NO_ATTACHMENT;
  return S_OK;
}

HRESULT CAttachment::OpenStream(bool allow_write, ComPtr<IStream>& stream) {
  LONG method = 0;
  HRESULT hr = Method(method);
  if (FAILED(hr)) return hr;
  if (method == ATTACH_BY_REF_ONLY) return ByReferenceRefused();
  if (method != ATTACH_BY_VALUE) return E_FAIL;
  ComPtr<IUnknown> opened;
  hr = props_.Object()->OpenProperty(PR_ATTACH_DATA_BIN, &IStream::kIID,
                                     allow_write ? (STGM_CREATE | STGM_READWRITE) : STGM_READ,
                                     allow_write ? (MAPI_CREATE | MAPI_MODIFY) : 0, opened.Put());
  if (FAILED(hr)) return hr;
  return opened->QueryInterface(IStream::kIID, stream.PutVoid());
}

HRESULT CAttachment::get_Stream(VARIANT_BOOL allow_write, IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!props_.Attached()) return E_FAIL;
  ComPtr<IStream> stream;
  const HRESULT hr = OpenStream(allow_write != VARIANT_FALSE, stream);
  if (FAILED(hr)) return hr;
  *value = stream.Detach();
  return S_OK;
}

HRESULT CAttachment::SaveToFile(std::string& path) {
  ComPtr<IStream> data;
  HRESULT hr = OpenStream(false, data);
  if (FAILED(hr)) return hr;
  ComPtr<IStream> file;
  if (!path.empty()) {
    hr = OpenStreamOnFile(MAPIAllocateBuffer, MAPIFreeBuffer, STGM_CREATE | STGM_READWRITE, path, nullptr, file.Put());
    if (FAILED(hr)) return hr;
  } else {
    std::string folder;
    try {
      folder = UserTempFolder();
    } catch (const std::exception& e) {
      return SetComError(STG_E_ACCESSDENIED, kAttachmentSource, e.what(), qvpostlink::IQvAttachment::kIID);
    }
    Variant name;
    std::string base;
    if (SUCCEEDED(props_.GetProperty(static_cast<std::int32_t>(PR_ATTACH_FILENAME), &name)) && name.IsString())
      base = SafeBaseName(std::string(name.StrView()));
    if (base.empty()) base = "att.att";
    const std::size_t dot = base.rfind('.');
    const std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : base.substr(dot);
    const std::uint16_t tick = TickLow16();
    std::string made;
    int error = 0;
    for (int i = 0; i < kNameTries && made.empty(); ++i) {
      std::string candidate = folder + "/" + base;
      if (i > 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(static_cast<std::uint16_t>(tick + i)));
        candidate = folder + "/" + stem + digits + extension;
      }
      if (CreateNewFile(candidate, error))
        made = candidate;
      else if (error != EEXIST)
        break;
    }
    if (made.empty())
      return SetComError(STG_E_FILEALREADYEXISTS, kAttachmentSource,
                         error == EEXIST ? "No free name for the attachment " + base + " in " + folder + "."
                                         : "The attachment cannot be saved in " + folder + ": " + std::strerror(error),
                         qvpostlink::IQvAttachment::kIID);
    hr = OpenStreamOnFile(MAPIAllocateBuffer, MAPIFreeBuffer, STGM_READWRITE, made, nullptr, file.Put());
    if (FAILED(hr)) return hr;
    path = made;
  }
  STATSTG stat;
  hr = data->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  return data->CopyTo(file.Get(), stat.cbSize, nullptr, nullptr);
}

HRESULT CAttachment::SaveFile(BStr* path) {
  if (!path) return E_POINTER;
  if (!props_.Attached()) return E_FAIL;
  std::string target(path->view());
  const HRESULT hr = SaveToFile(target);
  if (SUCCEEDED(hr)) *path = BStr(target);
  return hr;
}

HRESULT CAttachment::get_Content(BStr* value) {
  if (!value) return E_POINTER;
  *value = BStr();
  if (!props_.Attached()) return E_FAIL;
  ComPtr<IStream> stream;
  const HRESULT hr = OpenStream(false, stream);
  if (FAILED(hr)) return hr;
  STATSTG stat;
  return stream->Stat(&stat, STATFLAG_NONAME);
}

HRESULT CAttachment::put_Content(const BStr&) { return S_OK; }

HRESULT CAttachment::get_Object(IDispatch** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!props_.Attached()) return E_FAIL;
  LONG method = 0;
  HRESULT hr = Method(method);
  if (FAILED(hr)) return hr;
  if (method == ATTACH_BY_REF_ONLY) return ByReferenceRefused();
  if (method == ATTACH_BY_VALUE) {
    std::string path;
    if (FAILED(hr = SaveToFile(path))) return hr;
    CLSID clsid = GUID_NULL;
    if (FAILED(GetClassFile(path, &clsid)) || !ObjectClassAllowed(clsid)) {
      std::remove(path.c_str());
      return ObjectRefused(clsid);
    }
    ComPtr<IBindCtx> context;
    if (FAILED(hr = CreateBindCtx(0, context.Put()))) return hr;
    ComPtr<IMoniker> moniker;
    ULONG eaten = 0;
    if (FAILED(hr = MkParseDisplayName(context.Get(), path, &eaten, moniker.Put()))) return hr;
    return moniker->BindToObject(context.Get(), nullptr, IDispatch::kIID, reinterpret_cast<void**>(value));
  }
  if (method != ATTACH_OLE) return E_FAIL;
  IMAPIProp* object = props_.Object();
  ComPtr<IUnknown> opened;
  ComPtr<IStorage> storage;
  hr = object->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IStreamDocfile, 0, 0, opened.Put());
  if (FAILED(hr)) hr = object->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStreamDocfile, 0, 0, opened.Put());
  if (SUCCEEDED(hr)) {
    hr = HrIStorageFromStream(opened.Get(), &IID_IStreamDocfile, 0, storage.Put());
  } else {
    hr = object->OpenProperty(PR_ATTACH_DATA_OBJ, &IStorage::kIID, 0, 0, opened.Put());
    if (SUCCEEDED(hr)) hr = opened->QueryInterface(IStorage::kIID, storage.PutVoid());
  }
  if (FAILED(hr)) return hr;
  STATSTG stat;
  if (FAILED(hr = storage->Stat(&stat, STATFLAG_NONAME))) return hr;
  if (!ObjectClassAllowed(stat.clsid)) return ObjectRefused(stat.clsid);
  return CoGetInstanceFromIStorage(nullptr, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, storage.Get(),
                                   IDispatch::kIID, reinterpret_cast<void**>(value));
}

// ---------------------------------------------------------------- CMsgOnStg

CMsgOnStg::CMsgOnStg() { props_.SetErrorSource(kMessageSource, qvpostlink::IMsgOnStg::kIID); }

CMsgOnStg::~CMsgOnStg() { CloseMessage(); }

void CMsgOnStg::CloseMessage() {
  props_.Detach();
  FreeProws(rows_);
  rows_ = nullptr;
  table_.Reset();
  message_.Reset();
  allocator_.Reset();
  if (session_) CloseIMsgSession(session_);
  session_ = nullptr;
}

HRESULT CMsgOnStg::Open(IUnknown* object) {
  if (!object) return E_POINTER;
  ComPtr<IStorage> storage;
  HRESULT hr = object->QueryInterface(IStorage::kIID, storage.PutVoid());
  if (FAILED(hr))
    return SetComError(hr, kMessageSource, "The object handed to Open is no storage.", qvpostlink::IMsgOnStg::kIID);
  // Nothing of an earlier message stays, whatever happens below.
  CloseMessage();
  attach_count_ = 0;
  if (FAILED(hr = CoGetMalloc(MEMCTX_TASK, allocator_.Put()))) return hr;
  auto fail = [&](HRESULT code) {
    CloseMessage();
    return code;
  };
  if (FAILED(hr = OpenIMsgSession(allocator_.Get(), 0, &session_))) return fail(hr);
  hr = OpenIMsgOnIStg(session_, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, allocator_.Get(), nullptr,
                      storage.Get(), nullptr, 0, 0, message_.Put());
  if (FAILED(hr)) return fail(hr);
  if (FAILED(hr = props_.Attach(message_.Get()))) return fail(hr);
  Variant has_attachments;
  if (SUCCEEDED(props_.GetProperty(static_cast<std::int32_t>(PR_HASATTACH), &has_attachments)) &&
      !has_attachments.IsNull() && !has_attachments.IsEmpty()) {
    bool yes = false;
    try {
      yes = has_attachments.ToBool();
    } catch (const std::exception&) {
      yes = false;
    }
    if (yes) {
      if (FAILED(hr = message_->GetAttachmentTable(0, table_.Put()))) return fail(hr);
      SPropTagArray* columns = nullptr;
      if (FAILED(hr = AllocateTagArray(1, &columns))) return fail(hr);
      columns->aulPropTag[0] = PR_ATTACH_NUM;
      hr = HrQueryAllRows(table_.Get(), columns, nullptr, nullptr, 0x7FFFFFFF, &rows_);
      MAPIFreeBuffer(columns);
      if (FAILED(hr)) return fail(hr);
      attach_count_ = rows_ ? static_cast<std::int32_t>(rows_->cRows) : 0;
    }
  }
  return S_OK;
}

HRESULT CMsgOnStg::Close() {
  CloseMessage();
  return S_OK;
}

HRESULT CMsgOnStg::get_AttachCount(std::int32_t* value) {
  if (!value) return E_POINTER;
  *value = attach_count_;
  return S_OK;
}

HRESULT CMsgOnStg::get_Attachment(std::int32_t index, qvpostlink::IQvAttachment** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (index < 0 || index >= attach_count_) return E_FAIL;
  if (!message_ || !rows_ || static_cast<ULONG>(index) >= rows_->cRows) return E_POINTER;
  const SRow& row = rows_->aRow[index];
  if (row.cValues < 1 || row.lpProps[0].ulPropTag != PR_ATTACH_NUM) return S_OK;
  ComPtr<IAttach> attach;
  if (FAILED(message_->OpenAttach(static_cast<ULONG>(row.lpProps[0].Value.l), nullptr, 0, attach.Put()))) return S_OK;
  ComPtr<CAttachment> made = MakeComObject<CAttachment>();
  const HRESULT hr = made->AttachTo(attach.Get());
  if (FAILED(hr)) return hr;
  return made->QueryInterface(qvpostlink::IQvAttachment::kIID, reinterpret_cast<void**>(value));
}

}  // namespace qv
