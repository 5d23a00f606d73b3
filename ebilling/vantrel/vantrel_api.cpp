/*
 * Carries out the script's calls on the exchange service and the key store, and turns exceptions
 * into an HRESULT at each method's edge. Connect sets up the proxy, the two credentials and the
 * current key that other calls rely on. Submissions and attachments are handed out as objects that
 * receive a counted pointer to this one. Changing the key takes two steps: GenerateKey only
 * returns a key text, and UpdateKey registers its public half and makes it current.
 */
#include "ebilling/vantrel/vantrel_api.h"

#include "ebilling/vantrel/vantrel_objects.h"
#include "foundation/base64.h"
#include "platform/com/error_info.h"

namespace qv::vantrel {

namespace {

constexpr const char* kNotConnected = "Not connected: call Connect first.";

// Holds a secret text for as long as it is needed, and wipes it after.
struct TSecret {
  std::string bytes;
  ~TSecret() { WipeSecret(bytes); }
};

}  // namespace

// The store opens during construction, so a container that is refused or damaged makes the
// creation of the object fail.
TVantrelApi::TVantrelApi(TAutoObjectFactory* factory)
    : TAutoObject(factory), key_store_(TCrypto::Create(kExchangeKeyContainer)) {}

TVantrelApi::~TVantrelApi() = default;

// Takes no exception as an argument and is called only inside catch blocks, while the exception is
// still the current one.
HRESULT TVantrelApi::Fail() { return HandleSafeCallException(kVantrelApiProgID, ::vantrel_tlb::IVantrelApi::kIID); }

IYnd_LK_ServicePortType& TVantrelApi::Service() const {
  if (!proxy_) throw EOleSysError(kNotConnected, E_UNEXPECTED);
  return *proxy_;
}

// An RSA key also replaces the exchange pair of `store` on disk, so the choice of store matters.
// The decoded blob is wiped even when the import raises.
std::unique_ptr<TCryptoKeys> TVantrelApi::ImportKeyText(TCrypto& store, std::string_view key_text) {
  TSecret blob;
  blob.bytes = Base64TextToBytes(key_text);
  return store.ImportKey(blob.bytes);
}

HRESULT TVantrelApi::Connect(const BStr& Url, const BStr& ClientGUID, const BStr& KeyGUID, const BStr& Key) {
  try {
    proxy_ = GetServicePortType(false, Url.str(), nullptr, ReadExchangeSettings());
    // Asked before the credentials and the key are replaced, so a service that does not answer
    // leaves those as they were.
    proxy_->checkAlive();
    client_guid_ = ClientGUID.str();
    key_guid_ = KeyGUID.str();
    current_key_ = ImportKeyText(*key_store_, Key.view());
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TVantrelApi::GetNextSubmission(::vantrel_tlb::IVantrelSubmission** Submission) {
  if (!Submission) return E_POINTER;
  *Submission = nullptr;
  try {
    SubmissionInfo next = Service().getNextSubmission(client_guid_, key_guid_);
    // An id of 0 means nothing is waiting: the script gets success and a null object, so it must
    // test the object and not the result.
    if (next.id == 0) return S_OK;
    // Copied out first, so that the call below does not read `next` while also moving from it.
    const std::int32_t id = next.id;
    *Submission = MakeComObject<TVantrelSubmission>(ComPtr<TVantrelApi>(this), std::move(next), id).Detach();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TVantrelApi::GetSubmissionProxy(std::int32_t SubmissionId,
                                        ::vantrel_tlb::IVantrelSubmission** SubmissionProxy) {
  if (!SubmissionProxy) return E_POINTER;
  // No request to the service is made here; the object gets the id and an empty optional in place
  // of the submission's data.
  try {
    *SubmissionProxy =
        MakeComObject<TVantrelSubmission>(ComPtr<TVantrelApi>(this), std::nullopt, SubmissionId).Detach();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TVantrelApi::GetNextAttachment(::vantrel_tlb::IVantrelAttachment** Attachment) {
  if (!Attachment) return E_POINTER;
  *Attachment = nullptr;
  try {
    InvoiceAttachmentInfo next = Service().getNextPendingInvoiceAttachment(client_guid_, key_guid_);
    if (next.id == 0) return S_OK;
    *Attachment = MakeComObject<TVantrelAttachment>(ComPtr<TVantrelApi>(this), nullptr, std::move(next)).Detach();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TVantrelApi::GenerateKey(BStr* Key) {
  if (!Key) return E_POINTER;
  try {
    // Moves the store to the container "Larkspire". The CreateKey below then replaces the exchange
    // pair just made, so the returned text and that container hold the same key. The current key
    // is not touched and goes on serving downloads until UpdateKey.
    key_store_->Regenerate();
    const std::unique_ptr<TCryptoKeys> made = key_store_->CreateKey(ckRSAKeyExchange);
    TSecret blob;
    blob.bytes = made->ExportPrivateKey();
    TSecret text;
    text.bytes = BytesToBase64Text(blob.bytes);
    *Key = BStr(text.bytes);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TVantrelApi::UpdateKey(const BStr& NewKey) {
  try {
    // Fetched first, so that an unconnected call fails before any key is imported.
    IYnd_LK_ServicePortType& service = Service();
    std::string public_key;
    {
      // The new key is tried in a container apart, so the main store keeps its exchange pair if
      // the import or the service call fails. A symmetric key raises at the export, before the
      // service is called.
      const std::unique_ptr<TCrypto> temporary = TCrypto::Create(kTemporaryKeyContainer);
      public_key = ImportKeyText(*temporary, NewKey.view())->ExportPublicKeyInfo();
    }
    service.updateCorporationKey(client_guid_, key_guid_, public_key);
    // Runs only after the service has accepted the public half, so the current key does not get
    // ahead of the one registered.
    current_key_ = ImportKeyText(*key_store_, NewKey.view());
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TVantrelApi::AddCorporation(const BStr& UserName, const BStr& Password, const BStr& EMailAddress,
                                    const BStr& Name) {
  try {
    // Tests for itself instead of through Service because the error code differs and empty
    // credentials count as not connected too.
    if (client_guid_.empty() || key_guid_.empty() || !proxy_) throw EOleSysError(kNotConnected, E_INVALIDARG);
    proxy_->addCorporation(client_guid_, key_guid_, UserName.str(), Password.str(), EMailAddress.str(), Name.str());
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TVantrelApi::AddLawFirm(const BStr& FirmName, const BStr& FirmTaxID, const BStr& FirmTempID, BStr* Name) {
  if (!Name) return E_POINTER;
  try {
    *Name = BStr(Service().addLawFirm(client_guid_, key_guid_, FirmName.str(), FirmTaxID.str(), FirmTempID.str()));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TVantrelApi::CheckAlive(BStr* IsAlive) {
  if (!IsAlive) return E_POINTER;
  try {
    *IsAlive = BStr(Service().checkAlive());
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

TAutoObjectFactory& VantrelApiFactory() {
  // The initialiser runs once, so the factory is registered with the server a single time however
  // often this is called.
  static TAutoObjectFactory* factory = [] {
    auto made = MakeComObject<TAutoObjectFactory>(
        ::vantrel_tlb::CLSID_VantrelApi, kVantrelApiProgID, kVantrelApiProgID,
        [](TAutoObjectFactory& f) {
          ComPtr<TVantrelApi> object = MakeComObject<TVantrelApi>(&f);
          return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<::vantrel_tlb::IVantrelApi*>(object.Get())));
        },
        ciMultiInstance, ::vantrel_tlb::vantrelTypeInfo(::vantrel_tlb::CLSID_VantrelApi), tmNeutral);
    // Taken before the move, which leaves `made` without the factory. The server's reference keeps
    // the object behind this pointer alive.
    TAutoObjectFactory* raw = made.Get();
    ComServer().AddFactory(std::move(made));
    return raw;
  }();
  return *factory;
}

}  // namespace qv::vantrel
