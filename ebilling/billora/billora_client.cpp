/*
 * Carries the calls scripts make on the COM object over to the Java bridge and turns the outcome
 * into an HRESULT and a VARIANT_BOOL. Forwarding members pass a small lambda to Answer, which
 * checks the result pointer, fetches the current bridge and keeps C++ exceptions from crossing the
 * COM boundary. The bridges live in one process-wide list behind a mutex; constructing a client
 * appends to it, and the last entry serves all clients. The class factory at the end is built once
 * and handed to the module's COM server.
 */
#include "ebilling/billora/billora_client.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/error_info.h"

namespace qv::billora {

namespace {

// Every bridge of the process: kept until the process ends, the latest the current one.
struct TBridges {
  // Guards the list only. It is not held while a bridge runs a Java call, so a slow call does not
  // block other threads from finding their bridge.
  std::mutex lock;
  // Held by pointer, so growth of the vector moves the pointers and not the bridges. References
  // given out by CurrentBridge stay valid, also after a newer bridge has been added, because no
  // entry is removed.
  std::vector<std::unique_ptr<TJavaBridgeClient>> made;
};

TBridges& Bridges() {
  // Never destroyed: a bridge outlives the objects that made it, up to the process's end.
  static TBridges* const bridges = new TBridges;
  return *bridges;
}

void MakeCurrentBridge() {
  // Built before the lock is taken, since the constructor may have to start a Java VM. Until the
  // new bridge is appended, other threads go on with the previous one.
  auto bridge = std::make_unique<TJavaBridgeClient>();
  TBridges& bridges = Bridges();
  const std::lock_guard<std::mutex> guard(bridges.lock);
  bridges.made.push_back(std::move(bridge));
}

// What the members without a Java method answer.
HRESULT AnswerFalse(VARIANT_BOOL* result) {
  // A null result pointer is refused before it is written to, as in Answer.
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return S_OK;
}

}  // namespace

TJavaBridgeClient& CurrentBridge() {
  TBridges& bridges = Bridges();
  {
    // The inner scope releases the mutex before MakeCurrentBridge, which locks the same
    // non-recursive mutex and would otherwise deadlock.
    const std::lock_guard<std::mutex> guard(bridges.lock);
    if (!bridges.made.empty()) return *bridges.made.back();
  }
  MakeCurrentBridge();
  // Two threads may both have seen an empty list and each have added a bridge. Reading the last
  // entry again under the lock, instead of assuming one's own, gives whichever is current by now.
  const std::lock_guard<std::mutex> guard(bridges.lock);
  return *bridges.made.back();
}

// The bridge logs a failure to start the VM or to make the manager instead of throwing it. The
// script therefore still gets its object, and the members that forward to Java then answer false.
TBilloraClient::TBilloraClient(TAutoObjectFactory* factory) : TAutoObject(factory) { MakeCurrentBridge(); }

HRESULT TBilloraClient::Fail() {
  // Called from the catch block in Answer, while the exception is still the current one. The
  // program ID and interface ID name the source of the error.
  return HandleSafeCallException(kBilloraClientProgID, ::billora_tlb::IBilloraClient::kIID);
}

template <class Call>
HRESULT TBilloraClient::Answer(VARIANT_BOOL* result, Call&& call) {
  // Tested before the call, so that no Java method runs when its answer could not be delivered.
  if (!result) return E_POINTER;
  try {
    *result = call(CurrentBridge()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    // Failures inside a Java call have already become false in the bridge. What arrives here arose
    // around it, for example while the first bridge was allocated or the arguments were prepared.
    return Fail();
  }
}

HRESULT TBilloraClient::testConnection(VARIANT_BOOL* result) {
  // The lambda is run before Answer returns. That is why the members with parameters can capture
  // them by reference.
  return Answer(result, [](TJavaBridgeClient& bridge) { return bridge.testConnection(); });
}
HRESULT TBilloraClient::getFeatures(VARIANT_BOOL* result) {
  return Answer(result, [](TJavaBridgeClient& bridge) { return bridge.getFeatures(); });
}
HRESULT TBilloraClient::getMatters(VARIANT_BOOL* result) {
  return Answer(result, [](TJavaBridgeClient& bridge) { return bridge.getMatters(); });
}
// The arguments are left unnamed because they are not used; only the result pointer matters.
HRESULT TBilloraClient::addMatter(std::int32_t, VARIANT_BOOL* result) { return AnswerFalse(result); }
HRESULT TBilloraClient::getMatter(const BStr& matterId, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.getMatter(matterId); });
}
HRESULT TBilloraClient::updateMatter(const BStr& matterKey, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.updateMatter(matterKey); });
}
HRESULT TBilloraClient::deleteMatter(const BStr& matterId, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.deleteMatter(matterId); });
}
HRESULT TBilloraClient::getDocument(const BStr&, VARIANT_BOOL, VARIANT_BOOL* result) { return AnswerFalse(result); }
HRESULT TBilloraClient::deleteDocument(const BStr&, VARIANT_BOOL* result) { return AnswerFalse(result); }
HRESULT TBilloraClient::getClientCodes(VARIANT_BOOL* result) { return AnswerFalse(result); }
HRESULT TBilloraClient::getClientCode(const BStr&, const BStr&, VARIANT_BOOL* result) { return AnswerFalse(result); }
HRESULT TBilloraClient::getSubmissions(const BStr& status, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.getSubmissions(status); });
}
// There is no result pointer to check or fill, so AnswerFalse does not apply.
HRESULT TBilloraClient::getInvoice(const BStr&) { return S_OK; }
HRESULT TBilloraClient::updateInvoice(const BStr& invoiceId, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.updateInvoice(invoiceId); });
}
HRESULT TBilloraClient::updateVendor(const BStr& vendorId, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.updateVendor(vendorId); });
}
HRESULT TBilloraClient::updateTimekeeper(const BStr& timekeeperId, VARIANT_BOOL* result) {
  // The Java side has a different name for this method, as it has for getTimekeepers below.
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.updateCTKeeper(timekeeperId); });
}
HRESULT TBilloraClient::addClientCode(const BStr& codeId, std::int32_t codeType, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.addClientCode(codeId, codeType); });
}

HRESULT TBilloraClient::applyConfiguration(
    const BStr& boraURL, const BStr& boraUserId, const BStr& boraPswd, const BStr& dbString, const BStr& dbUser,
    const BStr& dbPassword, std::int32_t currentUserKey, const BStr& boraLogFilePath, const BStr& logLevel,
    const BStr& borLogTable, const BStr& automapTimekeeper, const BStr& automapTimekeeperField,
    const BStr& billoraPaymentTable, const BStr& billoraPaymentAmountColumn, const BStr& billoraPaymentCurrency,
    const BStr& billoraPaymentCurrencyColumn, const BStr& billoraPaymentDateColumn,
    const BStr& billoraPaymentCheckNumberColumn, const BStr& billoraPaymentPONumberColumn, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) {
    // The arguments are passed by position, and all but currentUserKey are strings. Two strings
    // exchanged by mistake would still compile and reach Java as the wrong settings, so the order
    // must match the bridge's declaration.
    return bridge.applyConfiguration(boraURL, boraUserId, boraPswd, dbString, dbUser, dbPassword, currentUserKey,
                                     boraLogFilePath, logLevel, borLogTable, automapTimekeeper, automapTimekeeperField,
                                     billoraPaymentTable, billoraPaymentAmountColumn, billoraPaymentCurrency,
                                     billoraPaymentCurrencyColumn, billoraPaymentDateColumn,
                                     billoraPaymentCheckNumberColumn, billoraPaymentPONumberColumn);
  });
}

HRESULT TBilloraClient::getVendors(const BStr& status, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.getVendors(status); });
}
HRESULT TBilloraClient::syncAllMatters(VARIANT_BOOL* result) {
  return Answer(result, [](TJavaBridgeClient& bridge) { return bridge.syncAllMatters(); });
}
HRESULT TBilloraClient::getTimekeepers(const BStr& vendorId, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.getCTKeepers(vendorId); });
}
HRESULT TBilloraClient::logToBillora(const BStr& tableName, std::int32_t registerKey, const BStr& logMessage,
                                     const BStr& logLevel, std::int32_t errorNumber, const BStr& errorDescription,
                                     VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) {
    // Here too the order counts: registerKey and errorNumber are both integers, and the four
    // strings are interchangeable to the compiler.
    return bridge.logToBillora(tableName, registerKey, logMessage, logLevel, errorNumber, errorDescription);
  });
}
HRESULT TBilloraClient::updateClientCode(const BStr& codeId, std::int32_t codeType, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.updateClientCode(codeId, codeType); });
}
HRESULT TBilloraClient::loadInvoices(const BStr& status, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.loadInvoices(status); });
}
HRESULT TBilloraClient::updateFeatures(VARIANT_BOOL* result) {
  return Answer(result, [](TJavaBridgeClient& bridge) { return bridge.updateFeatures(); });
}
HRESULT TBilloraClient::updateInvoiceSubmission(const BStr& invGuid, VARIANT_BOOL* result) {
  return Answer(result, [&](TJavaBridgeClient& bridge) { return bridge.updateInvoiceSubmission(invGuid); });
}

TAutoObjectFactory& BilloraClientFactory() {
  // The initialiser of a function-local static runs once, even when several threads arrive
  // together, so the factory is added to the server a single time.
  static TAutoObjectFactory* factory = [] {
    auto made = MakeComObject<TAutoObjectFactory>(
        ::billora_tlb::CLSID_BilloraClient, kBilloraClientProgID, kBilloraClientProgID,
        [](TAutoObjectFactory& f) {
          // Each request makes a fresh client, and with it a new current bridge for the whole
          // process.
          ComPtr<TBilloraClient> object = MakeComObject<TBilloraClient>(&f);
          // The cast goes by way of IBilloraClient to name the one IUnknown base that is meant.
          return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<::billora_tlb::IBilloraClient*>(object.Get())));
        },
        ciMultiInstance, ::billora_tlb::billoraTypeInfo(::billora_tlb::CLSID_BilloraClient), tmApartment);
    // Taken before the move below, which empties `made`. The server's reference then keeps the
    // factory alive behind this raw pointer.
    TAutoObjectFactory* raw = made.Get();
    ComServer().AddFactory(std::move(made));
    return raw;
  }();
  return *factory;
}

}  // namespace qv::billora
