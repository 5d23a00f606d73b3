#pragma once
// Transfers of files over HTTP and HTTPS on libcurl, standing where the original platform had
// URL monikers. Nothing here starts a thread: requests run on a queue that its owner drives
// by calling Pump, and every callback arrives on the thread that calls it.
//
// Credentials set on a request are only ever sent to the host and port of the request's own
// URL (never to a host a redirect leads to) and, over plain HTTP, never with the Basic
// scheme, which would send the password in clear. Server certificates are verified unless
// the request allows a bad one.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/hresult.h"

namespace qv {

// Failure codes of URL transfers, numbered as on the original platform.
inline constexpr HRESULT INET_E_INVALID_URL = MakeHResult(0x800C0002);
inline constexpr HRESULT INET_E_NO_SESSION = MakeHResult(0x800C0003);
inline constexpr HRESULT INET_E_CANNOT_CONNECT = MakeHResult(0x800C0004);
inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = MakeHResult(0x800C0005);
inline constexpr HRESULT INET_E_OBJECT_NOT_FOUND = MakeHResult(0x800C0006);
inline constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = MakeHResult(0x800C0007);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = MakeHResult(0x800C0008);
inline constexpr HRESULT INET_E_AUTHENTICATION_REQUIRED = MakeHResult(0x800C0009);
inline constexpr HRESULT INET_E_NO_VALID_MEDIA = MakeHResult(0x800C000A);
inline constexpr HRESULT INET_E_CONNECTION_TIMEOUT = MakeHResult(0x800C000B);
inline constexpr HRESULT INET_E_INVALID_REQUEST = MakeHResult(0x800C000C);
inline constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = MakeHResult(0x800C000D);
inline constexpr HRESULT INET_E_SECURITY_PROBLEM = MakeHResult(0x800C000E);
inline constexpr HRESULT INET_E_CANNOT_LOAD_DATA = MakeHResult(0x800C000F);
inline constexpr HRESULT INET_E_CANNOT_INSTANTIATE_OBJECT = MakeHResult(0x800C0010);
inline constexpr HRESULT INET_E_REDIRECT_FAILED = MakeHResult(0x800C0014);
inline constexpr HRESULT INET_E_REDIRECT_TO_DIR = MakeHResult(0x800C0015);
inline constexpr HRESULT INET_E_CANNOT_LOCK_REQUEST = MakeHResult(0x800C0016);

// The code of an HTTP error status that has no code of its own above (the HTTP facility's
// code of the status, 80190000 hexadecimal plus the status).
constexpr HRESULT HttpStatusResult(long status) {
  return MakeHResult(0x80190000u + static_cast<std::uint32_t>(status & 0xFFFF));
}

// The parts of an absolute URL. Port is the URL's own, else the scheme's default (80 for
// http, 443 for https, 0 for others). Path keeps its escapes; query is without its "?".
struct TUrlParts {
  std::string scheme;  // lower case
  std::string host;
  int port = 0;
  std::string path;
  std::string query;
};

// Splits an absolute URL of any scheme; false when the text is not one (no scheme, a bad
// port, characters a URL cannot hold).
bool CrackUrl(const std::string& url, TUrlParts& parts);

// The normal form of an http or https URL (scheme in lower case, the scheme's default port
// dropped, a path of at least "/"); false for any other scheme or a text that is no URL.
bool NormalizeHttpUrl(const std::string& url, std::string& normalized);

// Facts of a request's last transfer, valid once the queue reported it as ended.
struct TUrlResult {
  HRESULT code = S_OK;                  // S_OK, E_ABORT, an INET_E_ code or HttpStatusResult
  long http_status = 0;                 // the last response's status, 0 when none came
  std::string effective_url;            // the URL of the last response, after redirects
  std::vector<std::string> challenges;  // schemes a 401 offered, lower case ("basic", "digest")
};

struct TUrlRequestOptions {
  bool allow_bad_certificate = false;   // accept a server certificate that fails verification
  std::string certificate_authorities;  // a PEM file trusted instead of the system's; empty: the system's
};

class TUrlRequestQueue;

// One GET of a URL, restartable (for instance with credentials after a 401).
class TUrlRequest {
public:
  // `url` must be an http or https URL (see NormalizeHttpUrl); EInvalidArgument otherwise.
  TUrlRequest(const std::string& url, const TUrlRequestOptions& options);
  ~TUrlRequest();
  TUrlRequest(const TUrlRequest&) = delete;
  TUrlRequest& operator=(const TUrlRequest&) = delete;

  const std::string& Url() const;
  // Credentials for the following starts, answered only to the URL's own host; over http only
  // with schemes that do not send the password in clear. Empty user name: none.
  void SetCredentials(const std::string& user_name, const std::string& password);

  // Called during Pump with each piece of the body of a successful (2xx) response, in order;
  // bodies of error and redirect responses are not delivered.
  std::function<void(std::string_view bytes)> OnData;

  const TUrlResult& Result() const;

  struct State;  // the transfer's libcurl side

private:
  friend class TUrlRequestQueue;
  std::unique_ptr<State> state_;
};

// Runs any number of requests at a time.
class TUrlRequestQueue {
public:
  TUrlRequestQueue();
  ~TUrlRequestQueue();  // requests still running are dropped without a report
  TUrlRequestQueue(const TUrlRequestQueue&) = delete;
  TUrlRequestQueue& operator=(const TUrlRequestQueue&) = delete;

  // Starts (or restarts) the request; it must stay alive until reported as ended or cancelled.
  void Start(TUrlRequest& request);
  // Stops a running request; the next Pump reports it as ended with E_ABORT. Nothing happens
  // for a request that is not running.
  void Cancel(TUrlRequest& request);
  // Removes a request without a report (for a request about to be destroyed).
  void Forget(TUrlRequest& request);
  // Moves the transfers on, waiting up to wait_ms for network activity when none is ready;
  // returns the requests that ended, in the order they ended.
  std::vector<TUrlRequest*> Pump(int wait_ms);
  // Whether any request is running or waits to be reported.
  bool Busy() const;

  struct State;  // the libcurl side

private:
  std::unique_ptr<State> state_;
};

}  // namespace qv
