// Mails composed by scripts and sent through the default profile.
#include "servers/postlink/email.h"

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/aes_text_cipher.h"
#include "servers/postlink/msg_on_stg.h"

namespace qv {
namespace {

constexpr char kSource[] = "Postlink.EMail.1";

// Lets a unique_ptr own a buffer from the MAPI allocator. Row sets are not for this type: they
// consist of several buffers and are released with FreeProws.
struct TMapiFree {
  void operator()(void* p) const { MAPIFreeBuffer(p); }
};

// The description of the error info the last failing call left, or `fallback`.
std::string LastErrorText(const std::string& fallback) {
  ComPtr<IErrorInfo> info;
  // Reading the error info also clears it for the thread, so a second call for the same failure
  // would get only the fallback. Calls made in between may replace it, hence it should be read
  // right after the failing call.
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return fallback;
  std::string text;
  if (FAILED(info->GetDescription(&text)) || text.empty()) return fallback;
  return text;
}

// Stored profile passwords are enciphered as the program's other stored passwords.
const bool password_decoder = [] {
  // The initialiser runs for its side effect, once during static initialisation; the Boolean only
  // gives the constructor something to refer to.
  SetProfilePasswordDecoder([](const std::string& stored) {
    // The prefix "aes:" marks an enciphered password and is cut off before decryption. A stored
    // text without it is returned unchanged.
    return stored.rfind("aes:", 0) == 0 ? DecryptTextAES(stored.substr(4), {}) : stored;
  });
  return true;
}();

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Optional arguments of a script call arrive as a "missing" marker, Empty or Null; all three
// become an empty text. The conversion of other values may throw, so AddRecipient calls this
// inside its try block.
std::string OptionalText(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsMissing() || v.IsEmpty() || v.IsNull()) return {};
  return v.ToString();
}

}  // namespace

// Walks from the session to the default store and on to its outbox, where messages are created. A
// failure on that way throws, while a failure to create the first message only leaves message_
// null, which Send and AddAttachment test for.
CEMail::CEMail() {
  (void)password_decoder;
  props_.SetErrorSource(kSource, qvpostlink::IEMail::kIID);
  // Uses the default profile without naming one, and asks for a session of its own, which the
  // destructor can log off without ending one shared with others.
  HRESULT hr = MAPILogonEx(0, nullptr, nullptr,
                           MAPI_EXTENDED | MAPI_USE_DEFAULT | MAPI_NEW_SESSION | MAPI_TIMEOUT_SHORT, session_.Put());
  if (FAILED(hr)) throw EOleException("MAPI Logon failed, unable to create message", hr, kSource);

  ComPtr<IMAPITable> stores;
  if (FAILED(hr = session_->GetMsgStoresTable(0, stores.Put())))
    throw EOleException(LastErrorText("The mail profile's stores cannot be listed."), hr, kSource);
  // Filters the store table down to the row whose default-store flag is true, so the first row
  // returned is the one wanted.
  SPropValue is_default{};
  is_default.ulPropTag = PR_DEFAULT_STORE;
  is_default.Value.b = 1;
  const SRestriction restriction{RES_PROPERTY, RELOP_EQ, PR_DEFAULT_STORE, &is_default};
  SPropTagArray* columns = nullptr;
  if (FAILED(hr = AllocateTagArray(1, &columns))) throw EOleException("Out of memory", hr, kSource);
  columns->aulPropTag[0] = PR_ENTRYID;
  SRowSet* rows = nullptr;
  hr = HrQueryAllRows(stores.Get(), columns, &restriction, nullptr, 0, &rows);
  MAPIFreeBuffer(columns);
  if (FAILED(hr)) throw EOleException(LastErrorText("The mail profile's stores cannot be listed."), hr, kSource);
  // MAPI returns a requested column it cannot supply with a different property tag, so the tag has
  // to be checked before the binary value is read.
  const bool found = rows->cRows > 0 && rows->aRow[0].lpProps[0].ulPropTag == PR_ENTRYID;
  // The entry id is copied out because its bytes belong to the row set, which is freed before the
  // store is opened.
  std::string store_entry;
  if (found)
    store_entry.assign(reinterpret_cast<const char*>(rows->aRow[0].lpProps[0].Value.bin.lpb),
                       rows->aRow[0].lpProps[0].Value.bin.cb);
  FreeProws(rows);
  if (!found) throw EOleException("The mail profile has no default message store.", MAPI_E_NOT_FOUND, kSource);

  ComPtr<IMsgStore> store;
  if (FAILED(hr = session_->OpenMsgStore(0, static_cast<ULONG>(store_entry.size()),
                                         reinterpret_cast<const std::uint8_t*>(store_entry.data()), nullptr, MDB_WRITE,
                                         store.Put())))
    throw EOleException(LastErrorText("The default message store cannot be opened."), hr, kSource);
  SPropValue* outbox_entry = nullptr;
  ComPtr<IUnknown> folder;
  hr = HrGetOneProp(store.Get(), PR_IPM_OUTBOX_ENTRYID, &outbox_entry);
  // Takes ownership at once, so the property is freed on each way out. It has to live until
  // OpenEntry has used the id inside it.
  std::unique_ptr<SPropValue, TMapiFree> hold(outbox_entry);
  // Each step runs only if the one before succeeded, so one check at the end covers reading the
  // id, opening the folder and asking for its interface.
  if (SUCCEEDED(hr))
    hr = store->OpenEntry(outbox_entry->Value.bin.cb, outbox_entry->Value.bin.lpb, nullptr, MAPI_MODIFY, nullptr,
                          folder.Put());
  if (SUCCEEDED(hr)) hr = folder->QueryInterface(IMAPIFolder::kIID, outbox_.PutVoid());
  if (FAILED(hr)) throw EOleException("Could not open outgoing message folder to create a new message", hr, kSource);
  NewMessage();
}

CEMail::~CEMail() {
  // Released from the inside out: properties, message, folder, and the session last, because the
  // objects were opened through it.
  props_.Detach();
  message_.Reset();
  outbox_.Reset();
  if (session_) session_->Logoff(0, 0, 0);
}

// Returns the code it was given, so a method can record the error text and return in one
// statement.
HRESULT CEMail::Fail(HRESULT code, const std::string& text) const {
  return SetComError(code, kSource, text, qvpostlink::IEMail::kIID);
}

void CEMail::NewMessage() {
  // The property helper lets go of the old message before that is released; both are then tied to
  // the new one.
  props_.Detach();
  message_.Reset();
  HRESULT hr = outbox_->CreateMessage(nullptr, 0, message_.Put());
  if (FAILED(hr)) {
    // On failure message_ is left null. The function has no result, so that null is what later
    // calls go by.
    message_.Reset();
    Fail(hr, "CreateMessage failed");
    return;
  }
  if (FAILED(hr = props_.Attach(message_.Get()))) {
    message_.Reset();
    Fail(hr, "CreateMessage failed");
    return;
  }
  // Asks MAPI to delete the message once it has been submitted, so no sent copy is left behind.
  props_.PutProperty(static_cast<std::int32_t>(PR_DELETE_AFTER_SUBMIT), Variant(true));
}

HRESULT CEMail::Open(IUnknown*) { return E_NOTIMPL; }
HRESULT CEMail::Close() { return E_NOTIMPL; }

HRESULT CEMail::get_AttachCount(std::int32_t* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}

HRESULT CEMail::get_Attachment(std::int32_t, qvpostlink::IQvAttachment** value) {
  if (value) *value = nullptr;
  return E_FAIL;
}

HRESULT CEMail::AddRecipient(const BStr& address_arg, const Variant& address_type, const Variant& recipient_type,
                             const Variant& display_name) {
  const std::string address(address_arg.view());
  TRecipient entry;
  // The conversions throw on values they cannot handle. The exception is turned into an error code
  // here, since it must not leave a COM method.
  try {
    entry.address = address;
    entry.address_type = OptionalText(address_type);
    entry.display_name = OptionalText(display_name);
    const Variant& type = recipient_type.Deref();
    entry.type = type.IsMissing() || type.IsEmpty() ? MAPI_TO : type.ToInt();
  } catch (const std::exception& e) {
    return Fail(E_INVALIDARG, e.what());
  }
  // Line breaks would let a text run into the headers of the mail.
  if (address.empty() || HasLineBreak(address) || HasLineBreak(entry.address_type) || HasLineBreak(entry.display_name))
    return Fail(E_INVALIDARG, "Invalid email address");
  // Recipients are keyed by address, so adding the same address again replaces its type and
  // display name and does not send the mail twice.
  recipients_[address] = std::move(entry);
  return S_OK;
}

HRESULT CEMail::AddRecipientList(const BStr& recipients) {
  const std::string_view text = recipients.view();
  std::size_t start = 0;
  // The position after the last item is size + 1, which ends the loop; an empty text takes one
  // pass and adds nothing. Empty items, as in "a,,b", are skipped. The result of a single
  // AddRecipient is dropped, so a refused entry does not stop those after it.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start)
      (void)AddRecipient(BStr(std::string(text.substr(start, end - start))), Variant("SMTP"), Variant(MAPI_TO),
                         Variant::Missing());
    start = end + 1;
  }
  return S_OK;
}

HRESULT CEMail::GetText(ULONG tag, BStr* value) {
  if (!value) return E_POINTER;
  *value = BStr();
  Variant got;
  HRESULT hr = props_.GetProperty(static_cast<std::int32_t>(tag), &got);
  if (FAILED(hr)) return hr;
  // A property without a value is reported as a type mismatch, with the caller's text already set
  // to empty.
  if (got.IsNull()) return DISP_E_TYPEMISMATCH;
  *value = BStr(got.ToString());
  return S_OK;
}

HRESULT CEMail::get_Body(BStr* value) { return GetText(PR_BODY, value); }
HRESULT CEMail::get_Subject(BStr* value) { return GetText(PR_SUBJECT, value); }
HRESULT CEMail::put_Body(const BStr& value) {
  return props_.PutProperty(static_cast<std::int32_t>(PR_BODY), Variant(value));
}
HRESULT CEMail::put_Subject(const BStr& value) {
  return props_.PutProperty(static_cast<std::int32_t>(PR_SUBJECT), Variant(value));
}

HRESULT CEMail::AddAttachment(const BStr& file_path) {
  if (!message_) return E_FAIL;
  const std::string path(file_path.view());
  ComPtr<IAttach> attach;
  HRESULT hr = message_->CreateAttach(nullptr, MAPI_DEFERRED_ERRORS, nullptr, attach.Put());
  if (FAILED(hr)) return hr;
  ComPtr<CAttachment> attachment = MakeComObject<CAttachment>();
  if (FAILED(hr = attachment->AttachTo(attach.Get()))) return hr;
  // The method has to be set before the stream is opened, because it decides how the data of the
  // attachment is stored.
  if (FAILED(hr = attachment->put_Property(static_cast<std::int32_t>(PR_ATTACH_METHOD), Variant(ATTACH_BY_VALUE))))
    return hr;
  // Attached again, the new method is in the property list the stream is opened by.
  if (FAILED(hr = attachment->AttachTo(attach.Get()))) return hr;
  ComPtr<IUnknown> opened;
  if (FAILED(hr = attachment->get_Stream(VARIANT_TRUE, opened.Put()))) return hr;
  ComPtr<IStream> data;
  if (FAILED(hr = opened->QueryInterface(IStream::kIID, data.PutVoid()))) return hr;
  ComPtr<IStream> file;
  if (FAILED(OpenStreamOnFile(MAPIAllocateBuffer, MAPIFreeBuffer, STGM_READ, path, nullptr, file.Put())))
    return Fail(MAPI_E_NOT_FOUND, "File not found");
  // The size of the file tells CopyTo how much to copy; the name is not asked for, so there is
  // none to free.
  STATSTG stat;
  if (FAILED(hr = file->Stat(&stat, STATFLAG_NONAME))) return hr;
  const HRESULT copied = file->CopyTo(data.Get(), stat.cbSize, nullptr, nullptr);
  if (FAILED(copied)) return copied;
  if (FAILED(hr = data->Commit(STGC_DEFAULT))) return hr;
  // The attachment is shown under the bare file name. "C:/out/report.pdf" becomes
  // "C:\out\report.pdf", its last separator is at index 6, and cutting seven characters leaves
  // "report.pdf". A path without a separator is kept whole.
  std::string name = path;
  for (char& c : name)
    if (c == '/') c = '\\';
  const std::size_t separator = name.rfind('\\');
  if (separator != std::string::npos) name.erase(0, separator + 1);
  for (const ULONG tag : {PR_DISPLAY_NAME, PR_ATTACH_LONG_FILENAME})
    if (FAILED(hr = attachment->put_Property(static_cast<std::int32_t>(tag), Variant(name)))) return hr;
  // The attachment is saved first and the message second: MAPI keeps changes to an attachment only
  // once the message holding it is saved too.
  if (FAILED(hr = attachment->SaveChanges())) return hr;
  if (FAILED(hr = message_->SaveChanges(MAPI_DEFERRED_ERRORS))) return hr;
  return copied;
}

HRESULT CEMail::Send() {
  if (!message_) return E_FAIL;
  // The recipients, in the order of their addresses.
  std::vector<std::unique_ptr<SPropValue, TMapiFree>> values;
  void* raw = nullptr;
  // Room is made for at least one entry, so the size is also valid with no recipients.
  HRESULT hr = MAPIAllocateBuffer(
      static_cast<ULONG>(sizeof(ADRLIST) + std::max<std::size_t>(1, recipients_.size()) * sizeof(ADRENTRY)), &raw);
  if (FAILED(hr)) return hr;
  std::unique_ptr<ADRLIST, TMapiFree> list(static_cast<ADRLIST*>(raw));
  list->cEntries = 0;
  for (auto& [address, r] : recipients_) {
    void* block = nullptr;
    if (FAILED(hr = MAPIAllocateBuffer(4 * sizeof(SPropValue), &block))) return hr;
    values.emplace_back(static_cast<SPropValue*>(block));
    auto* props = static_cast<SPropValue*>(block);
    std::memset(props, 0, 4 * sizeof(SPropValue));
    props[0].ulPropTag = PR_EMAIL_ADDRESS;
    // The list only points at the texts held in recipients_, so that map must stay unchanged until
    // ModifyRecipients has returned.
    props[0].Value.lpszA = r.address.data();
    props[1].ulPropTag = PR_RECIPIENT_TYPE;
    props[1].Value.l = r.type;
    props[2].ulPropTag = PR_DISPLAY_NAME;
    props[2].Value.lpszA = r.display_name.data();
    props[3].ulPropTag = PR_ADDRTYPE;
    props[3].Value.lpszA = r.address_type.data();
    list->aEntries[list->cEntries++] = ADRENTRY{0, 4, props};
  }
  // An empty list is not passed on. Submitting then reports the lack of recipients, which gets its
  // own message below.
  if (list->cEntries > 0 && FAILED(hr = message_->ModifyRecipients(MODRECIP_ADD, list.get()))) return hr;
  // From here on the recipients are stored in the message, and the next mail starts with an empty
  // list.
  recipients_.clear();
  values.clear();
  hr = message_->SaveChanges(KEEP_OPEN_READWRITE);
  if (hr != S_OK) return hr;
  HRESULT result = message_->SubmitMessage(FORCE_SUBMIT);
  std::string failure;
  if (SUCCEEDED(result)) {
    ComPtr<IMAPITable> status;
    SRowSet* rows = nullptr;
    SPropValue spooler{};
    // Submitting only places the message in the queue. To have it sent now, the spooler's row is
    // looked up in the session's status table and the spooler is told to flush.
    spooler.ulPropTag = PR_RESOURCE_TYPE;
    spooler.Value.l = MAPI_SPOOLER;
    const SRestriction restriction{RES_PROPERTY, RELOP_EQ, PR_RESOURCE_TYPE, &spooler};
    SPropTagArray* columns = nullptr;
    result = session_->GetStatusTable(0, status.Put());
    if (SUCCEEDED(result)) result = AllocateTagArray(2, &columns);
    if (SUCCEEDED(result)) {
      columns->aulPropTag[0] = PR_ENTRYID;
      columns->aulPropTag[1] = PR_RESOURCE_TYPE;
      result = HrQueryAllRows(status.Get(), columns, &restriction, nullptr, 0, &rows);
      MAPIFreeBuffer(columns);
    }
    if (SUCCEEDED(result) && (rows->cRows == 0 || rows->aRow[0].lpProps[0].ulPropTag != PR_ENTRYID)) {
      result = MAPI_E_NOT_FOUND;
      failure = "The mail profile has no spooler to send the message.";
    }
    if (SUCCEEDED(result)) {
      // This copies only a length and a pointer into the row set, so the rows may be freed only
      // after the flush.
      const SBinary entry = rows->aRow[0].lpProps[0].Value.bin;
      ComPtr<IUnknown> opened;
      ComPtr<IMAPIStatus> flusher;
      result = session_->OpenEntry(entry.cb, entry.lpb, &IID_IMAPIStatus, 0, nullptr, opened.Put());
      if (SUCCEEDED(result)) result = opened->QueryInterface(IMAPIStatus::kIID, flusher.PutVoid());
      if (SUCCEEDED(result)) {
        result = flusher->FlushQueues(0, entry.cb, entry.lpb, FLUSH_UPLOAD);
        // The text is fetched at once, before NewMessage makes further calls that could replace
        // the error info.
        if (FAILED(result)) failure = LastErrorText("The message could not be sent.");
      }
    }
    FreeProws(rows);
  } else {
    failure = result == MAPI_E_NO_RECIPIENTS ? "The message has no recipients." : LastErrorText("Submitting failed.");
  }
  // A fresh message is made whether or not sending worked, so the object can be used for another
  // mail. After a failure the text, subject and attachments have to be set again.
  NewMessage();
  if (FAILED(result)) return Fail(result, failure.empty() ? LastErrorText("Sending failed.") : failure);
  return result;
}

}  // namespace qv
