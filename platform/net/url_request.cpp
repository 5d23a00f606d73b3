#include "platform/net/url_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/net/curl_setup.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// A URL part as text, or "" when the URL has none.
std::string UrlPart(CURLU* handle, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string result(text);
  curl_free(text);
  return result;
}

struct TCurlUrl {
  CURLU* handle = curl_url();
  ~TCurlUrl() { curl_url_cleanup(handle); }
};

bool ParseUrl(TCurlUrl& url, const std::string& text) {
  if (url.handle == nullptr) return false;
  return curl_url_set(url.handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

// The scheme names of one WWW-Authenticate value: its comma-separated parts whose first
// token carries no "=" (the rest are parameters of the scheme before them).
void AddChallenges(std::string_view value, std::vector<std::string>& schemes) {
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '"') quoted = !quoted;
    if (i < value.size() && (quoted || value[i] != ',')) continue;
    std::string_view part = value.substr(start, i - start);
    start = i + 1;
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
    std::size_t end = 0;
    while (end < part.size() && !std::isspace(static_cast<unsigned char>(part[end])) && part[end] != '=') ++end;
    if (end == 0 || (end < part.size() && part[end] == '=')) continue;
    schemes.push_back(LowerCase(part.substr(0, end)));
  }
}

HRESULT ResultOfStatus(long status) {
  if (status >= 200 && status < 300) return S_OK;
  if (status == 401 || status == 407) return INET_E_AUTHENTICATION_REQUIRED;
  if (status == 404 || status == 410) return INET_E_RESOURCE_NOT_FOUND;
  if (status >= 300 && status < 400) return INET_E_REDIRECT_FAILED;
  if (status >= 400) return HttpStatusResult(status);
  return INET_E_DOWNLOAD_FAILURE;
}

HRESULT ResultOfCurl(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return INET_E_UNKNOWN_PROTOCOL;
    case CURLE_URL_MALFORMAT: return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT: return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return INET_E_CONNECTION_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED: return INET_E_SECURITY_PROBLEM;
    case CURLE_TOO_MANY_REDIRECTS: return INET_E_REDIRECT_FAILED;
    case CURLE_LOGIN_DENIED: return INET_E_AUTHENTICATION_REQUIRED;
    case CURLE_OUT_OF_MEMORY: return E_OUTOFMEMORY;
    default: return INET_E_DOWNLOAD_FAILURE;
  }
}

}  // namespace

bool CrackUrl(const std::string& url, TUrlParts& parts) {
  InitCurl();
  TCurlUrl handle;
  if (!ParseUrl(handle, url)) return false;
  TUrlParts result;
  result.scheme = LowerCase(UrlPart(handle.handle, CURLUPART_SCHEME));
  result.host = UrlPart(handle.handle, CURLUPART_HOST);
  if (result.scheme.empty() || result.host.empty()) return false;
  const std::string port = UrlPart(handle.handle, CURLUPART_PORT);
  if (!port.empty()) {
    result.port = std::stoi(port);  // curl accepts only decimal ports up to 65535
  } else if (result.scheme == "http") {
    result.port = 80;
  } else if (result.scheme == "https") {
    result.port = 443;
  }
  result.path = UrlPart(handle.handle, CURLUPART_PATH);
  result.query = UrlPart(handle.handle, CURLUPART_QUERY);
  parts = std::move(result);
  return true;
}

namespace {

// One pass of the URL parser over `url`: its text as the parser writes it back, or empty when
// it is no http or https URL with a host.
std::string NormalizeOnce(const std::string& url) {
  TCurlUrl handle;
  if (!ParseUrl(handle, url)) return {};
  const std::string scheme = LowerCase(UrlPart(handle.handle, CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https") return {};
  if (UrlPart(handle.handle, CURLUPART_HOST).empty()) return {};
  return UrlPart(handle.handle, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

}  // namespace

bool NormalizeHttpUrl(const std::string& url, std::string& normalized) {
  InitCurl();
  // The parser's text is not always its own fixed point ("http://3/" first becomes
  // "http://0.0.0.3/", a decoded "%33" may read as another host the second time): pass until the
  // text stays as it is, so that the normal form of a normal form is itself. A text that keeps
  // changing is no URL this program will fetch.
  std::string text = NormalizeOnce(url);
  for (int pass = 0; pass < 4 && !text.empty(); ++pass) {
    std::string again = NormalizeOnce(text);
    if (again == text) {
      normalized = std::move(text);
      return true;
    }
    text = std::move(again);
  }
  return false;
}

struct TUrlRequest::State {
  CURL* easy = nullptr;
  std::string url;
  std::string host;
  int port = 0;
  bool https = false;
  std::string user_name, password;
  TUrlRequestOptions options;
  TUrlResult result;
  TUrlRequest* owner = nullptr;
  TUrlRequestQueue::State* queue = nullptr;  // while running
  bool cancelled = false;
  char error[CURL_ERROR_SIZE] = {};
};

struct TUrlRequestQueue::State {
  CURLM* multi = nullptr;
  std::vector<TUrlRequest*> running;
  std::vector<TUrlRequest*> ended;  // cancelled requests waiting to be reported
  bool in_perform = false;

  void Detach(TUrlRequest& request) {
    curl_multi_remove_handle(multi, request.state_->easy);
    request.state_->queue = nullptr;
    running.erase(std::remove(running.begin(), running.end(), &request), running.end());
  }
};

namespace {

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TUrlRequest::State*>(user);
  if (state->cancelled) return 0;  // ends the transfer; reported as cancelled
  long status = 0;
  curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status < 300 && state->owner->OnData) state->owner->OnData(std::string_view(data, size * count));
  return size * count;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TUrlRequest::State*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    state->result.challenges.clear();  // a new response begins
  } else if (line.size() > 17 && SameText(line.substr(0, 17), "www-authenticate:")) {
    AddChallenges(line.substr(17), state->result.challenges);
  }
  return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TUrlRequest::State*>(user)->cancelled ? 1 : 0;
}

}  // namespace

TUrlRequest::TUrlRequest(const std::string& url, const TUrlRequestOptions& options)
    : state_(std::make_unique<State>()) {
  InitCurl();
  TUrlParts parts;
  if (!NormalizeHttpUrl(url, state_->url) || !CrackUrl(state_->url, parts))
    throw EInvalidArgument("TUrlRequest.Create: not an http or https URL: " + url);
  state_->host = LowerCase(parts.host);
  state_->port = parts.port;
  state_->https = parts.scheme == "https";
  state_->options = options;
  state_->owner = this;
  state_->easy = curl_easy_init();
  if (state_->easy == nullptr) throw EOutOfMemory();
  CURL* easy = state_->easy;
  curl_easy_setopt(easy, CURLOPT_URL, state_->url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, state_.get());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  ApplyTransferSecurity(easy, options);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // Credentials stay with the host they were given for, whatever a redirect says.
  curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
  // A server that stops sending ends the transfer instead of holding its waiter for ever.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state_->error);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, state_.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, state_.get());
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, state_.get());
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

TUrlRequest::~TUrlRequest() {
  if (state_->queue != nullptr) curl_multi_remove_handle(state_->queue->multi, state_->easy);
  curl_easy_cleanup(state_->easy);
}

const std::string& TUrlRequest::Url() const { return state_->url; }

void TUrlRequest::SetCredentials(const std::string& user_name, const std::string& password) {
  state_->user_name = user_name;
  state_->password = password;
  CURL* easy = state_->easy;
  if (user_name.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(easy, CURLOPT_PASSWORD, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    return;
  }
  curl_easy_setopt(easy, CURLOPT_USERNAME, state_->user_name.c_str());
  curl_easy_setopt(easy, CURLOPT_PASSWORD, state_->password.c_str());
  // Over plain HTTP only schemes that never put the password on the wire in clear.
  unsigned long schemes = CURLAUTH_ANY;
  if (!state_->https) schemes &= ~CURLAUTH_BASIC;
  curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(schemes));
}

const TUrlResult& TUrlRequest::Result() const { return state_->result; }

// The transfer handle comes with the first request started: a queue that never starts one
// leaves libcurl unloaded (every session makes one at its start).
TUrlRequestQueue::TUrlRequestQueue() : state_(std::make_unique<State>()) {}

TUrlRequestQueue::~TUrlRequestQueue() {
  for (TUrlRequest* request : std::vector<TUrlRequest*>(state_->running)) state_->Detach(*request);
  if (state_->multi != nullptr) curl_multi_cleanup(state_->multi);
}

void TUrlRequestQueue::Start(TUrlRequest& request) {
  auto& r = *request.state_;
  if (r.queue != nullptr) r.queue->Detach(request);
  state_->ended.erase(std::remove(state_->ended.begin(), state_->ended.end(), &request), state_->ended.end());
  r.cancelled = false;
  r.result = TUrlResult{};
  r.error[0] = '\0';
  // The request itself has loaded libcurl by now.
  if (state_->multi == nullptr) state_->multi = curl_multi_init();
  if (state_->multi == nullptr || curl_multi_add_handle(state_->multi, r.easy) != CURLM_OK) {
    r.result.code = INET_E_NO_SESSION;
    state_->ended.push_back(&request);
    return;
  }
  r.queue = state_.get();
  state_->running.push_back(&request);
}

void TUrlRequestQueue::Cancel(TUrlRequest& request) {
  auto& r = *request.state_;
  if (r.queue != state_.get()) return;
  r.cancelled = true;
  if (state_->in_perform) return;  // the transfer's callbacks end it
  state_->Detach(request);
  r.result.code = E_ABORT;
  state_->ended.push_back(&request);
}

void TUrlRequestQueue::Forget(TUrlRequest& request) {
  if (request.state_->queue == state_.get()) state_->Detach(request);
  state_->ended.erase(std::remove(state_->ended.begin(), state_->ended.end(), &request), state_->ended.end());
}

std::vector<TUrlRequest*> TUrlRequestQueue::Pump(int wait_ms) {
  std::vector<TUrlRequest*> ended;
  ended.swap(state_->ended);
  auto perform = [&] {
    int still_running = 0;
    state_->in_perform = true;
    curl_multi_perform(state_->multi, &still_running);
    state_->in_perform = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(state_->multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      TUrlRequest::State* r = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
      const CURLcode code = message->data.result;
      TUrlRequest& request = *r->owner;
      curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &r->result.http_status);
      char* effective = nullptr;
      curl_easy_getinfo(r->easy, CURLINFO_EFFECTIVE_URL, &effective);
      r->result.effective_url = effective != nullptr ? effective : r->url;
      if (r->cancelled) {
        r->result.code = E_ABORT;
      } else if (code == CURLE_OK) {
        r->result.code = ResultOfStatus(r->result.http_status);
      } else {
        r->result.code = ResultOfCurl(code);
      }
      state_->Detach(request);
      ended.push_back(&request);
    }
  };
  if (!state_->running.empty()) {
    perform();
    if (ended.empty() && !state_->running.empty() && wait_ms > 0) {
      curl_multi_poll(state_->multi, nullptr, 0, wait_ms, nullptr);
      perform();
    }
  }
  return ended;
}

bool TUrlRequestQueue::Busy() const { return !state_->running.empty() || !state_->ended.empty(); }

}  // namespace qv
