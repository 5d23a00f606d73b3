#pragma once
// The e-billing exchange client that scripts create ("vantrel.VantrelApi"): the connection
// to the exchange (endpoint proxy and the two credentials), the RSA key that deciphers
// downloads, the corporation's key pair with the exchange, and the registration of
// corporations and law firms.
//
// Key texts (Connect's Key, GenerateKey's result, UpdateKey's NewKey) are the Base64 text of
// a private-key blob of an RSA exchange key, in lines of 76 characters. Members that call
// the service fail with E_UNEXPECTED "Not connected: call Connect first." before Connect
// (AddCorporation with E_INVALIDARG). Every failure reaches the script as the member's
// HRESULT with its text, the ProgID as source.

#include <memory>
#include <string>

#include "ebilling/vantrel/rsa_key_store.h"
#include "ebilling/vantrel/vantrel.h"
#include "platform/com/auto_object.h"
#include "platform/soap/exchange_service.h"

namespace qv::vantrel {

inline constexpr const char* kVantrelApiProgID = "vantrel.VantrelApi";
inline constexpr const char* kExchangeKeyContainer = "LKKeyPair";
inline constexpr const char* kTemporaryKeyContainer = "TemporaryKey";

class TVantrelApi : public TAutoObject<::vantrel_tlb::IVantrelApi> {
public:
  // Opens the key store on "LKKeyPair" (making the container when it is missing).
  explicit TVantrelApi(TAutoObjectFactory* factory);
  ~TVantrelApi() override;

  HRESULT Connect(const BStr& Url, const BStr& ClientGUID, const BStr& KeyGUID, const BStr& Key) override;
  HRESULT GetNextSubmission(::vantrel_tlb::IVantrelSubmission** Submission) override;
  HRESULT GetSubmissionProxy(std::int32_t SubmissionId, ::vantrel_tlb::IVantrelSubmission** SubmissionProxy) override;
  HRESULT GetNextAttachment(::vantrel_tlb::IVantrelAttachment** Attachment) override;
  HRESULT GenerateKey(BStr* Key) override;
  HRESULT UpdateKey(const BStr& NewKey) override;
  HRESULT AddCorporation(const BStr& UserName, const BStr& Password, const BStr& EMailAddress,
                         const BStr& Name) override;
  HRESULT AddLawFirm(const BStr& FirmName, const BStr& FirmTaxID, const BStr& FirmTempID, BStr* Name) override;
  HRESULT CheckAlive(BStr* IsAlive) override;

  // For the objects this one hands out: the proxy (raises "Not connected" before Connect),
  // the credentials and the current key (null before a key was imported).
  IYnd_LK_ServicePortType& Service() const;
  const std::string& ClientGUID() const { return client_guid_; }
  const std::string& KeyGUID() const { return key_guid_; }
  TCrypto& KeyStore() const { return *key_store_; }
  const TCryptoKeys* CurrentKey() const { return current_key_.get(); }

private:
  HRESULT Fail();
  // The key of a key text, imported into `store`.
  static std::unique_ptr<TCryptoKeys> ImportKeyText(TCrypto& store, std::string_view key_text);

  std::shared_ptr<IYnd_LK_ServicePortType> proxy_;
  std::string client_guid_;
  std::string key_guid_;
  std::unique_ptr<TCrypto> key_store_;
  std::unique_ptr<TCryptoKeys> current_key_;
};

// The class factory of "vantrel.VantrelApi" (multi-instance, neutral-threaded), added to this
// module's server on first use.
TAutoObjectFactory& VantrelApiFactory();

}  // namespace qv::vantrel
