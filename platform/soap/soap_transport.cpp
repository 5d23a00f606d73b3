/*
 * Sends SOAP envelopes and fetches documents through one libcurl handle that lives as long as the
 * transport object. Post and Get both go through Transfer, which checks the URL, sets the options
 * afresh, runs the call and gathers the answer in memory up to a limit; the two callers then judge
 * the HTTP status. Calls on one object share the handle, so they must not overlap.
 */
#include "platform/soap/soap_transport.h"

#include <curl/curl.h>

#include "platform/net/curl_setup.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

bool IsLoopbackHost(std::string host) {
  host = LowerCase(host);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 in dotted form only.
  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    std::size_t dot = host.find('.', start);
    if (dot == std::string::npos) dot = host.size();
    const std::string part = host.substr(start, dot - start);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::stoi(part) > 255 || (parts == 0 && part != "127")) return false;
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

struct TCollected {
  std::string body;
  std::size_t limit = 0;
  bool too_large = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
  auto& collected = *static_cast<TCollected*>(target);
  const std::size_t length = size * count;
  // The body never grows past the limit, so the subtraction cannot wrap. Returning 0 for a
  // non-empty piece makes libcurl stop the transfer, and the flag tells this stop from other write
  // errors.
  if (length > collected.limit - collected.body.size()) {
    collected.too_large = true;
    return 0;
  }
  collected.body.append(data, length);
  return length;
}

}  // namespace

void CheckSoapEndpoint(const std::string& url) {
  TUrlParts parts;
  if (!CrackUrl(url, parts) || (parts.scheme != "http" && parts.scheme != "https") || parts.host.empty())
    throw ESoapError("The exchange address is not an http or https URL: \"" + url + "\".");
  const std::string_view rest = std::string_view(url).substr(url.find("//") + 2);
  if (rest.substr(0, rest.find_first_of("/?#")).find('@') != std::string_view::npos)
    throw ESoapError("The exchange address must not hold a user name or password.");
  if (parts.scheme == "http" && !IsLoopbackHost(parts.host))
    throw ESoapError("The exchange address must be an https URL; plain http is allowed only to this computer: \"" +
                     url + "\".");
}

TSoapTransport::TSoapTransport(TSoapTransportOptions options) : options_(std::move(options)) {
  InitCurl();
  curl_ = curl_easy_init();
  if (!curl_) throw ESoapError("TSoapTransport: cannot start the HTTP client.");
}

TSoapTransport::~TSoapTransport() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

TSoapHttpAnswer TSoapTransport::Post(const std::string& url, const std::string& envelope,
                                     const std::string& operation) {
  TSoapHttpAnswer answer = Transfer(url, &envelope, operation);
  // SOAP over HTTP answers a fault with status 500, so that body has to reach the caller too.
  if (answer.status != 200 && answer.status != 500)
    throw ESoapError(operation + ": the exchange answered with HTTP status " + std::to_string(answer.status) + ".");
  return answer;
}

std::string TSoapTransport::Get(const std::string& url) {
  TSoapHttpAnswer answer = Transfer(url, nullptr, "WSDL");
  if (answer.status != 200)
    throw ESoapError("WSDL: the exchange answered with HTTP status " + std::to_string(answer.status) + ".");
  return std::move(answer.body);
}

TSoapHttpAnswer TSoapTransport::Transfer(const std::string& url, const std::string* post_body,
                                         const std::string& what) {
  CheckSoapEndpoint(url);
  CURL* c = static_cast<CURL*>(curl_);
  // Drops the options of the previous call, among them pointers to data that is gone by now, but
  // keeps open connections for reuse. The certificate rules go as well, so ApplyTransferSecurity
  // has to run after this line.
  curl_easy_reset(c);
  TCollected collected;
  collected.limit = options_.max_answer;
  char error[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  ApplyTransferSecurity(c, options_.security);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &collected);
  // Ends a transfer whose announced length is too large; Collect catches an answer that announces
  // no length.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_answer));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, options_.timeout_seconds);
  if (post_body) {
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: \"\"");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl copies neither this body nor the header list, so both must live until
    // curl_easy_perform returns. The explicit size lets the body hold zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, post_body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  }
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  // The buffer points at this frame's array; the handle must not keep it.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  // Tested before the general failure: a stop by Collect also yields an error code, and its text
  // would speak of a failed write instead of the size.
  if (collected.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    throw ESoapError(what + ": the exchange's answer is larger than " + std::to_string(options_.max_answer) +
                     " bytes.");
  if (rc != CURLE_OK) {
    const std::string text = error[0] ? error : curl_easy_strerror(rc);
    throw ESoapError(what + ": cannot reach the exchange at \"" + url + "\": " + text);
  }
  return {status, std::move(collected.body)};
}

}  // namespace qv
