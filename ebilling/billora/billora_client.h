#pragma once
// The e-billing network's client object that scripts create ("billora.BilloraClient"). Every
// member forwards to one Java method of the manager object through the process's current bridge
// and answers the manager's boolean; six members have no Java method and succeed with false
// (getInvoice has no answer at all). Creating an object makes a new bridge, with a new manager,
// the process's current one: every object of the process, old or new, calls it from then on.
// Bridge failures are logged by the bridge and reach the script as false with S_OK.

#include "ebilling/billora/billora.h"
#include "ebilling/billora/java_bridge_client.h"
#include "platform/com/auto_object.h"

namespace qv::billora {

inline constexpr const char* kBilloraClientProgID = "billora.BilloraClient";

class TBilloraClient : public TAutoObject<::billora_tlb::IBilloraClient> {
public:
  // Makes a new bridge the process's current one.
  explicit TBilloraClient(TAutoObjectFactory* factory);

  HRESULT testConnection(VARIANT_BOOL* result) override;
  HRESULT getFeatures(VARIANT_BOOL* result) override;
  HRESULT getMatters(VARIANT_BOOL* result) override;
  HRESULT addMatter(std::int32_t matterKey, VARIANT_BOOL* result) override;
  HRESULT getMatter(const BStr& matterId, VARIANT_BOOL* result) override;
  HRESULT updateMatter(const BStr& matterKey, VARIANT_BOOL* result) override;
  HRESULT deleteMatter(const BStr& matterId, VARIANT_BOOL* result) override;
  HRESULT getDocument(const BStr& documentId, VARIANT_BOOL includeContent, VARIANT_BOOL* result) override;
  HRESULT deleteDocument(const BStr& documentId, VARIANT_BOOL* result) override;
  HRESULT getClientCodes(VARIANT_BOOL* result) override;
  HRESULT getClientCode(const BStr& codeId, const BStr& codeType, VARIANT_BOOL* result) override;
  HRESULT getSubmissions(const BStr& status, VARIANT_BOOL* result) override;
  HRESULT getInvoice(const BStr& invoiceId) override;
  HRESULT updateInvoice(const BStr& invoiceId, VARIANT_BOOL* result) override;
  HRESULT updateVendor(const BStr& vendorId, VARIANT_BOOL* result) override;
  HRESULT updateTimekeeper(const BStr& timekeeperId, VARIANT_BOOL* result) override;
  HRESULT addClientCode(const BStr& codeId, std::int32_t codeType, VARIANT_BOOL* result) override;
  HRESULT applyConfiguration(const BStr& boraURL, const BStr& boraUserId, const BStr& boraPswd, const BStr& dbString,
                             const BStr& dbUser, const BStr& dbPassword, std::int32_t currentUserKey,
                             const BStr& boraLogFilePath, const BStr& logLevel, const BStr& borLogTable,
                             const BStr& automapTimekeeper, const BStr& automapTimekeeperField,
                             const BStr& billoraPaymentTable, const BStr& billoraPaymentAmountColumn,
                             const BStr& billoraPaymentCurrency, const BStr& billoraPaymentCurrencyColumn,
                             const BStr& billoraPaymentDateColumn, const BStr& billoraPaymentCheckNumberColumn,
                             const BStr& billoraPaymentPONumberColumn, VARIANT_BOOL* result) override;
  HRESULT getVendors(const BStr& status, VARIANT_BOOL* result) override;
  HRESULT syncAllMatters(VARIANT_BOOL* result) override;
  HRESULT getTimekeepers(const BStr& vendorId, VARIANT_BOOL* result) override;
  HRESULT logToBillora(const BStr& tableName, std::int32_t registerKey, const BStr& logMessage, const BStr& logLevel,
                       std::int32_t errorNumber, const BStr& errorDescription, VARIANT_BOOL* result) override;
  HRESULT updateClientCode(const BStr& codeId, std::int32_t codeType, VARIANT_BOOL* result) override;
  HRESULT loadInvoices(const BStr& status, VARIANT_BOOL* result) override;
  HRESULT updateFeatures(VARIANT_BOOL* result) override;
  HRESULT updateInvoiceSubmission(const BStr& invGuid, VARIANT_BOOL* result) override;

private:
  // Stores the current bridge's answer to `call` in `result`.
  template <class Call>
  HRESULT Answer(VARIANT_BOOL* result, Call&& call);
  HRESULT Fail();
};

// The class factory of "billora.BilloraClient" (multi-instance, apartment-threaded), added to
// this module's server on first use.
TAutoObjectFactory& BilloraClientFactory();

// The bridge every client object of the process calls (made by the first object).
TJavaBridgeClient& CurrentBridge();

}  // namespace qv::billora
