#pragma once
// What the exchange delivers, as scripts walk it: a submission (one LEDES file of a law firm),
// its invoices, and their attachments. The objects show the service's record, fetch and
// decipher their file once on first use (with the owning client's current key at that time),
// hand the bytes out as a file, a byte array, a string, a stream or a COM stream, and report
// status and logs back. None is creatable by ProgID.
//
// An object made for an id alone (a proxy) answers ID and the status and log members; the
// submission's Date fails with E_INVALIDARG, every other record member with E_UNEXPECTED.

#include <cstdint>
#include <optional>
#include <string>

#include "ebilling/vantrel/vantrel_api.h"
#include "platform/com/typelib/dual_dispatch.h"

namespace qv::vantrel {

inline constexpr const char* kLogMimeType = "application/veltrane-log";

class TVantrelSubmission : public TDualDispatch<::vantrel_tlb::IVantrelSubmission, ::vantrel_tlb::ISubmissionContent> {
public:
  // A submission over the service's record, or a proxy for `id` (no record).
  TVantrelSubmission(ComPtr<TVantrelApi> owner, std::optional<SubmissionInfo> record, std::int32_t id);

  HRESULT get_ID(std::int32_t* Value) override;
  HRESULT get_Size(std::int32_t* Value) override;
  HRESULT get_MimeType(BStr* Value) override;
  HRESULT get_CharacterEncoding(BStr* Value) override;
  HRESULT get_Status(::vantrel_tlb::SubmissionStatus* Value) override;
  HRESULT get_Date(DATE* Value) override;
  HRESULT get_FileName(BStr* Value) override;
  HRESULT UpdateStatus(::vantrel_tlb::SubmissionStatus Status) override;
  HRESULT Download(const BStr& FilePath) override;
  HRESULT Accept() override;
  HRESULT get_SubmissionType(::vantrel_tlb::SubmissionType* Value) override;
  HRESULT get_InvoiceCount(std::int32_t* Value) override;
  HRESULT get_Invoice(std::int32_t Index, ::vantrel_tlb::IVantrelInvoice** Value) override;
  HRESULT DownloadStream(Variant* Stream) override;
  HRESULT DownloadString(BStr* Value) override;
  HRESULT DownloadIStream(IUnknown** aStream) override;
  HRESULT GetInvoiceProxy(std::int32_t InvoiceId, ::vantrel_tlb::IVantrelInvoice** InvoiceProxy) override;
  HRESULT GetContentStream(IUnknown** Stream) override;

  TVantrelApi& Owner() const { return *owner_; }
  std::int32_t Id() const { return id_; }

private:
  const SubmissionInfo& Record() const;
  const std::string& Content();

  ComPtr<TVantrelApi> owner_;
  std::optional<SubmissionInfo> record_;
  std::int32_t id_;
  std::optional<std::string> content_;
};

class TVantrelInvoice : public TDualDispatch<::vantrel_tlb::IVantrelInvoice> {
public:
  // An invoice of `submission` over its record `record` (borrowed from the submission's), or a
  // proxy for `id` (null record).
  TVantrelInvoice(ComPtr<TVantrelSubmission> submission, const InvoiceItemInfo* record, std::int32_t id);

  HRESULT get_ID(std::int32_t* Value) override;
  HRESULT get_Number(BStr* Value) override;
  HRESULT UpdateStatus(::vantrel_tlb::InvoiceStatus Status) override;
  HRESULT UpdateStatusAndAmount(::vantrel_tlb::InvoiceStatus Status, double Amount) override;
  HRESULT AppendLog(VARIANT_BOOL ClearFirst, const Variant& Log) override;
  HRESULT get_Attachment(std::int32_t Index, ::vantrel_tlb::IVantrelAttachment** Value) override;
  HRESULT get_AttachmentCount(std::int32_t* Value) override;
  HRESULT UpdateStatusAndLog(::vantrel_tlb::InvoiceStatus Status, const Variant& Log) override;

private:
  const InvoiceItemInfo& Record() const;

  ComPtr<TVantrelSubmission> submission_;
  const InvoiceItemInfo* record_;
  std::int32_t id_;
};

class TVantrelAttachment : public TDualDispatch<::vantrel_tlb::IVantrelAttachment> {
public:
  // `invoice` is null for an attachment from GetNextAttachment.
  TVantrelAttachment(ComPtr<TVantrelApi> owner, ComPtr<TVantrelInvoice> invoice, InvoiceAttachmentInfo record);

  HRESULT get_ID(std::int32_t* Value) override;
  HRESULT get_FileName(BStr* Value) override;
  HRESULT get_InvoiceId(std::int32_t* Value) override;
  HRESULT get_InvoiceNumber(BStr* Value) override;
  HRESULT get_Size(std::int32_t* Value) override;
  HRESULT get_MimeType(BStr* Value) override;
  HRESULT get_CharacterEncoding(BStr* Value) override;
  HRESULT Download(const BStr& FilePath) override;
  HRESULT Accept() override;
  HRESULT DownloadStream(Variant* Stream) override;
  HRESULT DownloadString(BStr* Value) override;
  HRESULT DownloadIStream(IUnknown** aStream) override;

private:
  const std::string& Content();

  ComPtr<TVantrelApi> owner_;
  ComPtr<TVantrelInvoice> invoice_;
  InvoiceAttachmentInfo record_;
  std::optional<std::string> content_;
};

// The log lines of UpdateStatusAndLog's Log: "Log not specified." for Empty, "Log must be an
// array." for another value, else the elements' texts from the lower bound up.
ArrayOfString LogLines(const Variant& log);

}  // namespace qv::vantrel
