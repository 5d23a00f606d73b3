#pragma once
// The set-up every libcurl transfer of the program shares: the library started once, only
// http and https spoken, and server certificates verified (chain and host name) against the
// system's authorities or a CA file of the caller's, unless the caller allows a bad one.

#include <curl/curl.h>

#include "platform/net/url_request.h"

namespace qv {

// Loads and starts libcurl once per process; safe to call from any thread, any number of times.
// Throws Exception when the library cannot be loaded.
void InitCurl();

// Applies the shared transport rules above to an easy handle.
void ApplyTransferSecurity(CURL* easy, const TUrlRequestOptions& options);

}  // namespace qv
