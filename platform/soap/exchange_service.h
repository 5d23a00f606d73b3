#pragma once
// The client side of the e-billing exchange's SOAP contract: the records the service
// exchanges, its port type IYnd_LK_ServicePortType with the eighteen operations, and the
// factory that binds a proxy to an endpoint.
//
// Every operation but checkAlive takes the client GUID (in0) and the key GUID (in1) first.
// Records travel as child elements in field order (the field `type_` as "type"), arrays as
// repeated child elements, byte contents as base64Binary and dates as xsd dateTime; a result
// is the response's "out" element. The operations and records are facts in tables that one
// serialiser reads (exchange_service.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/soap/soap_transport.h"

namespace qv {

using ArrayOfString = std::vector<std::string>;

struct InvoiceAttachmentInfo {
  std::string characterEncoding;
  std::string fileName;
  std::int32_t id = 0;  // 0: no attachment waiting
  std::int32_t invoiceId = 0;
  std::string invoiceNumber;
  std::string mimeType;
  std::int32_t size = 0;
};
using ArrayOfInvoiceAttachmentInfo = std::vector<InvoiceAttachmentInfo>;

struct InvoiceAttachmentDownload {
  std::string characterEncoding;
  std::string content;  // base64Binary
  std::string fileName;
  std::int32_t id = 0;
  std::int32_t invoiceId = 0;
  std::string invoiceNumber;
  std::string mimeType;
  std::int32_t size = 0;
};

struct InvoiceItemInfo {
  ArrayOfInvoiceAttachmentInfo attachments;
  std::int32_t id = 0;
  ArrayOfString log;
  std::string number;
};
using ArrayOfInvoiceItemInfo = std::vector<InvoiceItemInfo>;

// One submission waiting at the exchange.
struct SubmissionInfo {
  std::string characterEncoding;
  double date = 0;  // dateTime, as a date-time value
  std::string fileName;
  std::int32_t id = 0;  // 0: no submission waiting
  ArrayOfInvoiceItemInfo invoices;
  std::string lawFirmGUID;
  ArrayOfString log;
  std::string mimeType;
  std::int32_t size = 0;
  std::int32_t status = 0;
  std::int32_t type_ = 0;  // "type" on the wire
};

struct SubmissionInfoDownload {
  std::string characterEncoding;
  std::string content;  // base64Binary
  double date = 0;
  std::string fileName;
  std::int32_t id = 0;
  ArrayOfInvoiceItemInfo invoices;
  std::string lawFirmGUID;
  ArrayOfString log;
  std::string mimeType;
  std::int32_t size = 0;
  std::int32_t status = 0;
  std::int32_t type_ = 0;
};

// The service's port type. Transport errors and faults raise ESoapError (ESoapFault with the
// fault string); a malformed answer raises ESoapError naming the operation, and no record is
// handed out half filled.
class IYnd_LK_ServicePortType {
public:
  virtual ~IYnd_LK_ServicePortType() = default;
  using S = const std::string&;

  virtual void acceptSubmissionAndInvoiceStatusLogs(S in0, S in1, std::int32_t in2, std::int32_t in3, std::int32_t in4,
                                                    const ArrayOfString& in5) = 0;
  virtual void appendSubmissionLog(S in0, S in1, std::int32_t in2, std::int32_t in3, bool in4, S in5) = 0;
  virtual void acceptSubmissionStatusLog(S in0, S in1, std::int32_t in2, std::int32_t in3,
                                         const ArrayOfString& in4) = 0;
  virtual std::string addLawFirm(S in0, S in1, S in2, S in3, S in4) = 0;
  virtual void appendSubmissionLogs(S in0, S in1, std::int32_t in2, std::int32_t in3, bool in4,
                                    const ArrayOfString& in5) = 0;
  // in2: the public key's bytes (sent as base64Binary).
  virtual void updateCorporationKey(S in0, S in1, S in2) = 0;
  virtual InvoiceAttachmentDownload downloadInvoiceAttachment(S in0, S in1, std::int32_t in2) = 0;
  virtual void addCorporation(S in0, S in1, S in2, S in3, S in4, S in5) = 0;
  virtual SubmissionInfoDownload downloadSubmission(S in0, S in1, std::int32_t in2) = 0;
  virtual void updateSubmission(S in0, S in1, std::int32_t in2, std::int32_t in3) = 0;
  virtual void updateInvoiceAndAmount(S in0, S in1, std::int32_t in2, std::int32_t in3, double in4) = 0;
  virtual InvoiceAttachmentInfo getNextPendingInvoiceAttachment(S in0, S in1) = 0;
  virtual void acceptSubmission(S in0, S in1, std::int32_t in2) = 0;
  virtual void acceptInvoiceAttachment(S in0, S in1, std::int32_t in2) = 0;
  virtual SubmissionInfo getNextSubmission(S in0, S in1) = 0;
  virtual std::string checkAlive() = 0;
  virtual void acceptInvoiceStatusLog(S in0, S in1, std::int32_t in2, std::int32_t in3, const ArrayOfString& in4) = 0;
  virtual void updateInvoice(S in0, S in1, std::int32_t in2, std::int32_t in3) = 0;
};

// The exchange's configuration: machine-hive values under "Software\Quorvia, Inc.\vantrel"
// ("Namespace", "WSDL URL", "Endpoint URL", "CA File"), the defaults of the README where a
// value is missing or empty, and the program's "AllowBadCert" option of the machine hive.
struct TExchangeSettings {
  std::string namespace_uri;
  std::string wsdl_url;
  std::string endpoint_url;
  TSoapTransportOptions transport;
};

inline constexpr const char* kExchangeRegistryKey = "Software\\Quorvia, Inc.\\vantrel";
inline constexpr const char* kDefaultExchangeNamespace = "urn:vantrel:exchange";
inline constexpr const char* kDefaultExchangeWsdlUrl = "https://exchange.vantrel.invalid/services/IYnd_LK_Service?wsdl";
inline constexpr const char* kDefaultExchangeEndpointUrl = "https://exchange.vantrel.invalid/services/IYnd_LK_Service";

TExchangeSettings ReadExchangeSettings();

// A proxy of the port type. An empty `address` means the configured WSDL URL (use_wsdl) or
// endpoint URL. With use_wsdl the WSDL at `address` is read and the address of port
// "IYnd_LK_ServiceHttpPort" of service "IYnd_LK_Service" used. `transport` is an existing
// transport or null (a new one is made with the settings' options). Raises ESoapError for an
// address that may not carry calls (CheckSoapEndpoint) or a WSDL without that port.
std::shared_ptr<IYnd_LK_ServicePortType> GetServicePortType(bool use_wsdl, std::string address,
                                                            std::shared_ptr<TSoapTransport> transport,
                                                            const TExchangeSettings& settings);

// The endpoint address of port `port` of service `service` in a WSDL document; raises
// ESoapError when there is none.
std::string WsdlPortAddress(std::string_view wsdl, const std::string& service, const std::string& port);

}  // namespace qv
