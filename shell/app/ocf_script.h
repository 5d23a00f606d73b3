#pragma once
// The OCF script of a main window: the host (or login completion) names a URL (OCFURL); the
// window downloads the script and runs it sandboxed, labelled "code from ocf download". A
// "qvid://" record link goes to the session's Application object instead.
//
// The script runs with the session's database rights, so only HTTPS URLs from origins that the
// machine's administrator listed in the machine-hive option "OCF Origins" (origins such as
// "https://intranet.example:8443", separated by blanks, commas or semicolons; none by default)
// are fetched, and no credentials are offered to the server.

#include <string>
#include <vector>

#include "platform/net/url_request.h"

namespace qv {
class TEmbedding;
}

namespace qv::app {

// The option naming the origins OCF scripts may come from.
inline constexpr const char* kOcfOriginsOption = "OCF Origins";

// The origins of the option, each "https://host:port" in lower case.
std::vector<std::string> AllowedOcfOrigins();
// Whether `url` is an HTTPS URL whose origin `origins` lists.
bool OcfUrlAllowed(const std::string& url, const std::vector<std::string>& origins);

// The certificate checks of OCF downloads (tests trust their own authority).
void SetOcfRequestOptions(const TUrlRequestOptions& options);

// Installs the download and run of OCF scripts for the main windows.
void InstallOcfScripts();

}  // namespace qv::app
