#include "platform/midas/web_connection.h"

#include <curl/curl.h>

#include "platform/midas/midas_wire.h"
#include "platform/net/curl_setup.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The answer of one call, collected while it arrives. Its header tells how long the frame is;
// the transfer stops as soon as more arrives than that or than any frame may hold, instead of
// holding an answer of any size in memory.
struct TAnswer {
  CURL* handle = nullptr;
  std::string bytes;
  std::size_t limit = midas_wire::kHeaderSize + midas_wire::kMaxBody;
  bool header_read = false;
  bool too_large = false;
  std::string refused;      // why an answer of status 200 cannot be a frame
  std::string status_text;  // the reason phrase of the last status line
};

long StatusOf(const TAnswer& answer) {
  long status = 0;
  curl_easy_getinfo(answer.handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Keeps the reason phrase of each status line ("HTTP/1.1 503 Service Unavailable").
std::size_t Header(char* data, std::size_t size, std::size_t count, void* target) {
  TAnswer& answer = *static_cast<TAnswer*>(target);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line.size() > 5 && line.substr(0, 5) == "HTTP/") {
    const std::size_t code = line.find(' ');
    const std::size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
    answer.status_text.clear();
    if (text != std::string_view::npos) {
      // Outside text in a message: printable characters only, and not many.
      for (char c : Trim(line.substr(text + 1).substr(0, 200)))
        if (c >= ' ' && c < 0x7f) answer.status_text.push_back(c);
    }
  }
  return length;
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
  TAnswer& answer = *static_cast<TAnswer*>(target);
  const std::size_t length = size * count;
  // Another status than 200 carries a page, not a frame: it is not read, and the status
  // reports itself.
  if (StatusOf(answer) != 200) return 0;
  if (length > answer.limit - answer.bytes.size()) {
    answer.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  answer.bytes.append(data, length);
  if (!answer.header_read && answer.bytes.size() >= midas_wire::kHeaderSize) {
    answer.header_read = true;
    try {
      answer.limit = midas_wire::kHeaderSize + midas_wire::DecodeHeader(answer.bytes).body_length;
    } catch (const EMidasProtocolError& e) {
      // An answer that does not begin with a frame's header (or announces one above the
      // limit) is read no further.
      answer.refused = e.Message();
      return 0;
    }
    if (answer.bytes.size() > answer.limit) {
      answer.too_large = true;
      return 0;
    }
  }
  return length;
}

bool StartsWithText(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The no-proxy list in curl's form: commas between the hosts.
std::string NoProxyList(std::string bypass) {
  for (char& c : bypass)
    if (c == ';') c = ',';
  return bypass;
}

}  // namespace

struct TWebConnection::TCurl {
  CURL* handle = nullptr;
  ~TCurl() {
    if (handle) curl_easy_cleanup(handle);
  }
};

TWebConnection::TWebConnection(TComponent* owner) : TCustomRemoteServer(owner) { InitCurl(); }

TWebConnection::~TWebConnection() { Close(); }

bool TWebConnection::ServerVerified() const {
  return Connected() && !allow_bad_cert_ && StartsWithText(url_, "https://");
}

void TWebConnection::ConnectTransport() {
  if (!StartsWithText(url_, "http://") && !StartsWithText(url_, "https://"))
    throw EMidasConnectionError("TWebConnection.Open: the URL must begin with http:// or https://.");
  std::string_view rest = std::string_view(url_).substr(url_.find("//") + 2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos)
    throw EMidasConnectionError("TWebConnection.Open: the URL must not hold a user name or password.");
  curl_ = std::make_unique<TCurl>();
  curl_->handle = curl_easy_init();
  if (!curl_->handle) throw EMidasConnectionError("TWebConnection.Open: cannot start the HTTP client.");
}

void TWebConnection::DisconnectTransport() { curl_.reset(); }

std::string TWebConnection::RoundTrip(const std::string& frame) {
  if (!curl_) throw EMidasConnectionError("TWebConnection: not connected.");
  CURL* c = curl_->handle;
  curl_easy_reset(c);
  TAnswer answer;
  answer.handle = c;
  char error[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-quorvia-midas");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, frame.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(frame.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(answer.limit));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeout_));
  TUrlRequestOptions security;
  security.allow_bad_certificate = allow_bad_cert_;
  security.certificate_authorities = ca_file_;
  ApplyTransferSecurity(c, security);
  if (!proxy_.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXY, proxy_.c_str());
    if (!proxy_bypass_.empty()) curl_easy_setopt(c, CURLOPT_NOPROXY, NoProxyList(proxy_bypass_).c_str());
    if (!proxy_user_.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy_user_.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy_password_.c_str());
    }
  } else {
    // Without a proxy of its own the connection goes direct, whatever the environment says.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  }
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  // The status comes first: a refused call is the server's status, whatever its page or its
  // length would have been.
  if (status != 0 && status != 200) {
    const std::string text = answer.status_text.empty() ? std::string() : " " + answer.status_text;
    throw EMidasConnectionError("TWebConnection: the server answered with HTTP status " + std::to_string(status) +
                                text + ".");
  }
  if (!answer.refused.empty()) throw EMidasConnectionError(answer.refused);
  if (answer.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    throw EMidasConnectionError("TWebConnection: the server's answer is larger than its frame allows.");
  if (rc != CURLE_OK) {
    std::string text = error[0] ? error : curl_easy_strerror(rc);
    throw EMidasConnectionError("TWebConnection: " + text);
  }
  if (status != 200)
    throw EMidasConnectionError("TWebConnection: the server answered with HTTP status " + std::to_string(status) + ".");
  return std::move(answer.bytes);
}

}  // namespace qv
