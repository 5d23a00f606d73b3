/*
 * Loads libcurl, runs its global initialisation once per process, and puts the protocol and
 * certificate rules on an easy handle.
 */
#include "platform/net/curl_setup.h"

#include <mutex>

#include "platform/net/curl_library.h"

namespace qv {

void InitCurl() {
  CurlLibrary().Require();
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyTransferSecurity(CURL* easy, const TUrlRequestOptions& options) {
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  const long verify = options.allow_bad_certificate ? 0L : 1L;
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verify);
  // This option takes 2, not 1, for a full host name check: 1 * 2 = 2 turns it on, 0 * 2 = 0 off.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verify * 2);
  if (!options.certificate_authorities.empty())
    curl_easy_setopt(easy, CURLOPT_CAINFO, options.certificate_authorities.c_str());
}

}  // namespace qv
