#pragma once
// The HTTP side of SOAP calls: one POST of an envelope per call over libcurl, with the shared
// certificate rules of the program's other HTTPS (platform/net/curl_setup.h).
//
// Calls carry credentials, so an endpoint must be an https URL; plain http is accepted only
// to this computer (127.0.0.0/8, ::1, localhost). A URL holding a user name or password is
// refused. Redirects are not followed and no proxy of the environment is used.

#include <cstddef>
#include <string>

#include "platform/net/url_request.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// A failed SOAP call: no connection, an HTTP error, an answer that is no SOAP message.
QV_DECLARE_EXCEPTION(ESoapError, Exception);

// A SOAP fault the service answered; the message is its fault string.
class ESoapFault : public ESoapError {
public:
  ESoapFault(std::string fault_string, std::string fault_code)
      : ESoapError(std::move(fault_string)), fault_code_(std::move(fault_code)) {}
  const std::string& FaultCode() const noexcept { return fault_code_; }

private:
  std::string fault_code_;
};

// Raises ESoapError with a clear text unless `url` may carry a SOAP call (see above).
void CheckSoapEndpoint(const std::string& url);

struct TSoapTransportOptions {
  TUrlRequestOptions security;                  // certificate rules
  long timeout_seconds = 120;                   // of one whole call
  std::size_t max_answer = 256u * 1024 * 1024;  // answers larger than this are refused
};

// The answer of one POST: status 200, or 500 with a body (a fault).
struct TSoapHttpAnswer {
  long status = 0;
  std::string body;
};

class TSoapTransport {
public:
  explicit TSoapTransport(TSoapTransportOptions options = {});
  virtual ~TSoapTransport();
  TSoapTransport(const TSoapTransport&) = delete;
  TSoapTransport& operator=(const TSoapTransport&) = delete;

  const TSoapTransportOptions& Options() const { return options_; }

  // Posts `envelope` to `url` as "text/xml; charset=utf-8" with an empty SOAPAction. Raises
  // ESoapError for a refused URL, a failed connection, an answer above the size limit, or a
  // status other than 200 and 500 (`operation` names the call in the message).
  virtual TSoapHttpAnswer Post(const std::string& url, const std::string& envelope, const std::string& operation);
  // Reads a document (a WSDL) by GET with the same rules.
  std::string Get(const std::string& url);

private:
  TSoapHttpAnswer Transfer(const std::string& url, const std::string* post_body, const std::string& what);

  TSoapTransportOptions options_;
  void* curl_ = nullptr;
};

}  // namespace qv
