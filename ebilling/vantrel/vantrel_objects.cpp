/*
 * Each member runs its body under a guard that turns an exception into an HRESULT with error
 * information, after a null output pointer has already been answered with E_POINTER. Members that
 * describe an object read its stored record, while status, log and accept calls pass the owner's
 * client and key ids plus the object's own id to the service. The download members of a submission
 * or attachment all go through its Content(), which keeps the plain bytes for the next one.
 * References run upward, from attachment to invoice to submission to owner, and an invoice's
 * record pointer relies on that chain.
 */
#include "ebilling/vantrel/vantrel_objects.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ebilling/vantrel/content_text.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/rtl/text.h"

namespace qv::vantrel {

namespace {

using namespace ::vantrel_tlb;

constexpr const char* kSubmissionSource = "TVantrelSubmission";
constexpr const char* kInvoiceSource = "TVantrelInvoice";
constexpr const char* kAttachmentSource = "TVantrelAttachment";
constexpr const char* kNoRecord = "This object stands for an id only: the exchange's record is not known.";

// Throws in every case, so Record() can go on to dereference its record after the test. The code
// is a parameter because get_Date reports a missing record differently from the other members.
[[noreturn]] void NoRecord(HRESULT code = E_UNEXPECTED) { throw EOleSysError(kNoRecord, code); }

// The deciphered bytes of downloaded content: the log type as it came, all else through the
// owner's current key.
std::string Deciphered(TVantrelApi& owner, const std::string& mime_type, std::string bytes) {
  // The log type is tested before the key is looked up, so log content is returned even when the
  // owner has no current key. Any other type without a key is an error, and enciphered bytes are
  // not passed on as if they were plain.
  if (SameText(mime_type, kLogMimeType)) return bytes;
  const TCryptoKeys* key = owner.CurrentKey();
  if (!key) throw EOleSysError("Not connected: call Connect first.", E_UNEXPECTED);
  return owner.KeyStore().Decrypt(*key, bytes, true);
}

// Creates or replaces the file. Truncation happens at opening, so an error during writing leaves a
// partial file behind under this name.
void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RaiseLastOSError(errno, "Cannot create file \"" + path + "\"");
  std::size_t done = 0;
  // A single write may take only part of the buffer. With 10 bytes to write and 4 taken, done
  // becomes 4 and the next turn offers the remaining 6. Empty content skips the loop and leaves an
  // empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that interrupts the call before anything was written is no failure, so the same
    // range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error number is saved first because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      RaiseLastOSError(error, "Cannot write file \"" + path + "\"");
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a delayed write error only at close, so its result counts as part of
  // the write.
  if (::close(fd) != 0) RaiseLastOSError(errno, "Cannot write file \"" + path + "\"");
}

// Builds a one-dimensional array of unsigned bytes with lower bound 0, so 5 bytes give the bounds
// 0 to 4. Empty content gives an array of no elements, and the copy is skipped because there may
// be no data pointer to copy to.
Variant ByteArray(const std::string& bytes) {
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return Variant::FromArray(std::move(array));
}

// The stream is made from a copy of the bytes, so reading or writing it does not touch the cached
// content. On success the one reference passes to the caller. On failure *stream is not written,
// which is why the callers set it to null beforehand.
HRESULT NewStream(const std::string& bytes, IUnknown** stream) {
  ComPtr<IStream> made;
  const HRESULT hr = CreateMemoryStream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), made.Put());
  if (FAILED(hr)) return hr;
  *stream = static_cast<IUnknown*>(made.Detach());
  return S_OK;
}

// Indexes count from 0. The negative test comes before the cast, which would turn -1 into a huge
// unsigned number. With a count of 3, the indexes 0 to 2 pass and 3 raises; with a count of 0
// every index raises.
void CheckIndex(std::int32_t index, std::size_t count) {
  if (index < 0 || static_cast<std::size_t>(index) >= count)
    throw EOleSysError("Index " + std::to_string(index) + " is outside 0 to " + std::to_string(count) + " - 1.",
                       E_INVALIDARG);
}

}  // namespace

// Deref comes first so that a variable passed by reference is judged by the value it refers to.
// Empty is tested ahead of the array check to get its own message.
ArrayOfString LogLines(const Variant& log) {
  const Variant& value = log.Deref();
  if (value.vt() == VT_EMPTY) throw Exception("Log not specified.");
  if (!value.IsArray() || !value.parray() || value.parray()->Dims() != 1) throw Exception("Log must be an array.");
  const SafeArray& array = *value.parray();
  ArrayOfString lines;
  // The loop uses the array's own bounds, since a caller's array need not start at 0: bounds 1 to
  // 3 give three lines. An array without elements has an upper bound below its lower one and gives
  // an empty list, not an error.
  for (LONG i = array.LBound(1); i <= array.UBound(1); ++i) lines.push_back(array.Get({i}).ToString());
  return lines;
}

// ---------------------------------------------------------------- TVantrelSubmission

TVantrelSubmission::TVantrelSubmission(ComPtr<TVantrelApi> owner, std::optional<SubmissionInfo> record, std::int32_t id)
    : owner_(std::move(owner)), record_(std::move(record)), id_(record_ ? record_->id : id) {}

// The gate for the members that need the service's record. It raises for a proxy, so call it only
// inside a guarded body.
const SubmissionInfo& TVantrelSubmission::Record() const {
  if (!record_) NoRecord();
  return *record_;
}

// The cache is filled only after both download and deciphering have succeeded, so a failed attempt
// leaves it unset and the next call asks the service again. The returned reference points into
// this object and lasts no longer than it.
const std::string& TVantrelSubmission::Content() {
  if (content_) return *content_;
  // A proxy is turned away before any request is made, because deciphering needs the record's MIME
  // type.
  if (!record_) NoRecord();
  TVantrelApi& owner = *owner_;
  SubmissionInfoDownload download = owner.Service().downloadSubmission(owner.ClientGUID(), owner.KeyGUID(), id_);
  content_ = Deciphered(owner, record_->mimeType, std::move(download.content));
  return *content_;
}

// The error guard of a member: the body's exception becomes the member's HRESULT.
#define QV_GUARDED(source, iid, ...)             \
  try {                                          \
    __VA_ARGS__;                                 \
    return S_OK;                                 \
  } catch (...) {                                \
    return HandleSafeCallException(source, iid); \
  }

HRESULT TVantrelSubmission::get_ID(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = id_;
  return S_OK;
}
// Record() is evaluated before the assignment takes place, so for a proxy the caller's variable
// keeps its old value. The same holds for the other simple record members.
HRESULT TVantrelSubmission::get_Size(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, *Value = Record().size)
}
HRESULT TVantrelSubmission::get_MimeType(BStr* Value) {
  if (!Value) return E_POINTER;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, *Value = BStr(Record().mimeType))
}
HRESULT TVantrelSubmission::get_CharacterEncoding(BStr* Value) {
  if (!Value) return E_POINTER;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, *Value = BStr(Record().characterEncoding))
}
HRESULT TVantrelSubmission::get_Status(SubmissionStatus* Value) {
  if (!Value) return E_POINTER;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, *Value = static_cast<SubmissionStatus>(Record().status))
}
HRESULT TVantrelSubmission::get_Date(DATE* Value) {
  if (!Value) return E_POINTER;
  // Tests record_ itself because Record() would raise with the default code, E_UNEXPECTED.
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, if (!record_) NoRecord(E_INVALIDARG); *Value = record_->date)
}
HRESULT TVantrelSubmission::get_FileName(BStr* Value) {
  if (!Value) return E_POINTER;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, *Value = BStr(Record().fileName))
}
HRESULT TVantrelSubmission::UpdateStatus(SubmissionStatus Status){
    // Needs only the id, so it works on a proxy too. The stored record is not changed: get_Status
    // goes on giving the status the record was made with.
    QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID,
               owner_->Service().updateSubmission(owner_->ClientGUID(), owner_->KeyGUID(), id_,
                                                  Status))} HRESULT TVantrelSubmission::Download(const BStr& FilePath){
    // Content() is evaluated before WriteFile starts, so a failed download or deciphering leaves
    // an existing file at this path as it was.
    QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID,
               WriteFile(FilePath.str(), Content()))} HRESULT TVantrelSubmission::Accept(){
    QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID,
               owner_->Service().acceptSubmission(owner_->ClientGUID(), owner_->KeyGUID(), id_))} HRESULT
    TVantrelSubmission::get_SubmissionType(SubmissionType* Value) {
  if (!Value) return E_POINTER;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, *Value = static_cast<SubmissionType>(Record().type_))
}
// A proxy raises here and does not answer 0, so a caller can tell an unknown record from a
// submission without invoices.
HRESULT TVantrelSubmission::get_InvoiceCount(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, *Value = static_cast<std::int32_t>(Record().invoices.size()))
}
HRESULT TVantrelSubmission::get_Invoice(std::int32_t Index, IVantrelInvoice** Value) {
  if (!Value) return E_POINTER;
  *Value = nullptr;
  // The argument of CheckIndex calls Record(), so a proxy fails there before record_ is
  // dereferenced. The new invoice borrows a pointer into record_->invoices and holds a reference
  // to this submission, which keeps that pointer valid. The list must therefore not be changed
  // once invoices have been handed out. Each call makes a new invoice object.
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, {
    CheckIndex(Index, Record().invoices.size());
    const InvoiceItemInfo& item = record_->invoices[static_cast<std::size_t>(Index)];
    *Value = MakeComObject<TVantrelInvoice>(ComPtr<TVantrelSubmission>(this), &item, item.id).Detach();
  })
}
HRESULT TVantrelSubmission::DownloadStream(Variant* Stream) {
  if (!Stream) return E_POINTER;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, *Stream = ByteArray(Content()))
}
HRESULT TVantrelSubmission::DownloadString(BStr* Value) {
  if (!Value) return E_POINTER;
  // Content() must come first: it raises for a proxy, so record_ is known to be set when its
  // encoding is read. DetectEncoding sets mark to the number of leading bytes to leave out; if it
  // gives 3, decoding starts at byte 3.
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, {
    const std::string& bytes = Content();
    std::size_t mark = 0;
    const TContentEncoding encoding = DetectEncoding(record_->characterEncoding, bytes, mark);
    *Value = BStr(ContentText(encoding, std::string_view(bytes).substr(mark)));
  })
}
HRESULT TVantrelSubmission::DownloadIStream(IUnknown** aStream) {
  if (!aStream) return E_POINTER;
  *aStream = nullptr;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, OleCheck(NewStream(Content(), aStream)))
}
// Works on a submission proxy as well, since no record is read. The id is not compared with the
// submission's invoices, so an unknown one shows up only when the service is called with it.
HRESULT TVantrelSubmission::GetInvoiceProxy(std::int32_t InvoiceId, IVantrelInvoice** InvoiceProxy) {
  if (!InvoiceProxy) return E_POINTER;
  QV_GUARDED(
      kSubmissionSource, IVantrelSubmission::kIID,
      *InvoiceProxy = MakeComObject<TVantrelInvoice>(ComPtr<TVantrelSubmission>(this), nullptr, InvoiceId).Detach())
}
HRESULT TVantrelSubmission::GetContentStream(IUnknown** Stream) {
  if (!Stream) return E_POINTER;
  *Stream = nullptr;
  QV_GUARDED(kSubmissionSource, IVantrelSubmission::kIID, OleCheck(NewStream(Content(), Stream)))
}

// ---------------------------------------------------------------- TVantrelInvoice

TVantrelInvoice::TVantrelInvoice(ComPtr<TVantrelSubmission> submission, const InvoiceItemInfo* record, std::int32_t id)
    : submission_(std::move(submission)), record_(record), id_(id) {}

// Returns the borrowed record, which lives inside the submission that submission_ holds.
const InvoiceItemInfo& TVantrelInvoice::Record() const {
  if (!record_) NoRecord();
  return *record_;
}

HRESULT TVantrelInvoice::get_ID(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = id_;
  return S_OK;
}
HRESULT TVantrelInvoice::get_Number(BStr* Value) {
  if (!Value) return E_POINTER;
  QV_GUARDED(kInvoiceSource, IVantrelInvoice::kIID, *Value = BStr(Record().number))
}
HRESULT TVantrelInvoice::UpdateStatus(InvoiceStatus Status) {
  TVantrelApi& owner = submission_->Owner();
  QV_GUARDED(kInvoiceSource, IVantrelInvoice::kIID,
             owner.Service().updateInvoice(owner.ClientGUID(), owner.KeyGUID(), id_, Status))
}
HRESULT TVantrelInvoice::UpdateStatusAndAmount(InvoiceStatus Status, double Amount) {
  TVantrelApi& owner = submission_->Owner();
  QV_GUARDED(kInvoiceSource, IVantrelInvoice::kIID,
             owner.Service().updateInvoiceAndAmount(owner.ClientGUID(), owner.KeyGUID(), id_, Status, Amount))
}
// The log is sent as a single text, unlike UpdateStatusAndLog, which sends a list of lines. This
// call also names the submission by its id. Any nonzero ClearFirst counts as true, so both -1 and
// 1 clear.
HRESULT TVantrelInvoice::AppendLog(VARIANT_BOOL ClearFirst, const Variant& Log) {
  TVantrelApi& owner = submission_->Owner();
  QV_GUARDED(kInvoiceSource, IVantrelInvoice::kIID,
             owner.Service().appendSubmissionLog(owner.ClientGUID(), owner.KeyGUID(), submission_->Id(), id_,
                                                 ClearFirst != VARIANT_FALSE, Log.Deref().ToString()))
}
HRESULT TVantrelInvoice::get_Attachment(std::int32_t Index, IVantrelAttachment** Value) {
  if (!Value) return E_POINTER;
  *Value = nullptr;
  // The attachment takes its own copy of the record, so unlike an invoice it borrows nothing from
  // its parent. An invoice proxy raises in Record() before the index is looked at.
  QV_GUARDED(kInvoiceSource, IVantrelInvoice::kIID, {
    CheckIndex(Index, Record().attachments.size());
    *Value =
        MakeComObject<TVantrelAttachment>(ComPtr<TVantrelApi>(&submission_->Owner()), ComPtr<TVantrelInvoice>(this),
                                          record_->attachments[static_cast<std::size_t>(Index)])
            .Detach();
  })
}
HRESULT TVantrelInvoice::get_AttachmentCount(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  QV_GUARDED(kInvoiceSource, IVantrelInvoice::kIID, *Value = static_cast<std::int32_t>(Record().attachments.size()))
}
// LogLines runs before the request is sent, so a log that is Empty or no array fails without
// changing the status at the service.
HRESULT TVantrelInvoice::UpdateStatusAndLog(InvoiceStatus Status, const Variant& Log) {
  TVantrelApi& owner = submission_->Owner();
  QV_GUARDED(kInvoiceSource, IVantrelInvoice::kIID,
             owner.Service().acceptInvoiceStatusLog(owner.ClientGUID(), owner.KeyGUID(), id_, Status, LogLines(Log)))
}

// ---------------------------------------------------------------- TVantrelAttachment

TVantrelAttachment::TVantrelAttachment(ComPtr<TVantrelApi> owner, ComPtr<TVantrelInvoice> invoice,
                                       InvoiceAttachmentInfo record)
    : owner_(std::move(owner)), invoice_(std::move(invoice)), record_(std::move(record)) {}

// Works like the submission's Content(), but needs no record test because an attachment is always
// made with its record. An attachment without an invoice can be downloaded too, since only owner_
// and record_ are used.
const std::string& TVantrelAttachment::Content() {
  if (content_) return *content_;
  InvoiceAttachmentDownload download =
      owner_->Service().downloadInvoiceAttachment(owner_->ClientGUID(), owner_->KeyGUID(), record_.id);
  content_ = Deciphered(*owner_, record_.mimeType, std::move(download.content));
  return *content_;
}

HRESULT TVantrelAttachment::get_ID(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = record_.id;
  return S_OK;
}
// Like the other record members of an attachment, this needs no guard for a missing record:
// record_ is held by value.
HRESULT TVantrelAttachment::get_FileName(BStr* Value) {
  if (!Value) return E_POINTER;
  *Value = BStr(record_.fileName);
  return S_OK;
}
HRESULT TVantrelAttachment::get_InvoiceId(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = record_.invoiceId;
  return S_OK;
}
HRESULT TVantrelAttachment::get_InvoiceNumber(BStr* Value) {
  if (!Value) return E_POINTER;
  *Value = BStr(record_.invoiceNumber);
  return S_OK;
}
HRESULT TVantrelAttachment::get_Size(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = record_.size;
  return S_OK;
}
HRESULT TVantrelAttachment::get_MimeType(BStr* Value) {
  if (!Value) return E_POINTER;
  *Value = BStr(record_.mimeType);
  return S_OK;
}
HRESULT TVantrelAttachment::get_CharacterEncoding(BStr* Value) {
  if (!Value) return E_POINTER;
  *Value = BStr(record_.characterEncoding);
  return S_OK;
}
HRESULT TVantrelAttachment::Download(const BStr& FilePath){
    QV_GUARDED(kAttachmentSource, IVantrelAttachment::kIID,
               WriteFile(FilePath.str(), Content()))} HRESULT TVantrelAttachment::Accept(){
    QV_GUARDED(kAttachmentSource, IVantrelAttachment::kIID,
               owner_->Service().acceptInvoiceAttachment(owner_->ClientGUID(), owner_->KeyGUID(), record_.id))} HRESULT
    TVantrelAttachment::DownloadStream(Variant* Stream) {
  if (!Stream) return E_POINTER;
  QV_GUARDED(kAttachmentSource, IVantrelAttachment::kIID, *Stream = ByteArray(Content()))
}
HRESULT TVantrelAttachment::DownloadString(BStr* Value) {
  if (!Value) return E_POINTER;
  // The bytes go through AnsiText whatever the record's characterEncoding says; only a
  // submission's DownloadString chooses a decoding.
  QV_GUARDED(kAttachmentSource, IVantrelAttachment::kIID, *Value = BStr(AnsiText(Content())))
}
HRESULT TVantrelAttachment::DownloadIStream(IUnknown** aStream) {
  if (!aStream) return E_POINTER;
  *aStream = nullptr;
  QV_GUARDED(kAttachmentSource, IVantrelAttachment::kIID, OleCheck(NewStream(Content(), aStream)))
}

#undef QV_GUARDED

}  // namespace qv::vantrel
