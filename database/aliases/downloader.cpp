#include "database/aliases/downloader.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "database/connection/option_value.h"
#include "platform/com/variant.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

struct TErrorText {
  HRESULT code;
  const char* text;
};

constexpr TErrorText kErrorTexts[] = {
    {E_ABORT, "Canceled download"},
    {INET_E_INVALID_URL, "Invalid URL"},
    {INET_E_NO_SESSION, "No session"},
    {INET_E_CANNOT_CONNECT, "Cannot connect"},
    {INET_E_RESOURCE_NOT_FOUND, "Resource not found"},
    {INET_E_OBJECT_NOT_FOUND, "Object not found"},
    {INET_E_DATA_NOT_AVAILABLE, "Data is not available"},
    {INET_E_DOWNLOAD_FAILURE, "Download failure"},
    {INET_E_AUTHENTICATION_REQUIRED, "Authentication required"},
    {INET_E_NO_VALID_MEDIA, "No valid media"},
    {INET_E_CONNECTION_TIMEOUT, "Connection timeout"},
    {INET_E_INVALID_REQUEST, "Invalid request"},
    {INET_E_UNKNOWN_PROTOCOL, "Unknown protocol"},
    {INET_E_SECURITY_PROBLEM, "Security problem"},
    {INET_E_CANNOT_LOAD_DATA, "Cannot load data"},
    {INET_E_CANNOT_INSTANTIATE_OBJECT, "Cannot instantiate object"},
    {INET_E_REDIRECT_FAILED, "Redirect failed"},
    {INET_E_REDIRECT_TO_DIR, "Redirected to directory"},
    {INET_E_CANNOT_LOCK_REQUEST, "Cannot lock request"},
};

}  // namespace

std::string DownloadErrorText(HRESULT code) {
  for (const TErrorText& entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(code));
  return std::string("Unknown error ") + digits;
}

namespace {

class TDownloadSink final : public IDownloadSink {
public:
  TMemoryStream& GetStream() override { return stream; }
  void Abort() override;

  TMemoryStream stream;
  TDownloadCallback callback;
  std::unique_ptr<TUrlRequest> request;
  std::weak_ptr<TDownloader::Core> core;
  std::string host;  // the host and port credentials may be answered to
  int port = 0;
  std::string user_name, password;  // last handed to the server
  std::vector<std::pair<std::string, std::string>> tried;
  std::string refusal;  // why a challenge was not answered
  bool aborted = false;
  bool finished = false;

  void Report(int event, std::string& password_io, std::string& user_io, std::string& text) {
    if (callback) callback(*this, event, password_io, user_io, text);
  }
  bool Tried(const std::string& user, const std::string& pass) const {
    return std::find(tried.begin(), tried.end(), std::make_pair(user, pass)) != tried.end();
  }
};

TInstalledHook<TCredentialPrompt>& DefaultPrompt() {
  static TInstalledHook<TCredentialPrompt> prompt;
  return prompt;
}

}  // namespace

TCredentialPrompt SetDefaultCredentialPrompt(TCredentialPrompt prompt) {
  return DefaultPrompt().Set(std::move(prompt));
}

struct TDownloader::Core : std::enable_shared_from_this<TDownloader::Core> {
  QWidget* window = nullptr;
  std::string user_name, password;
  bool credentials_limited = false;  // offered only to the server below
  std::string credentials_host;
  int credentials_port = 0;
  TUrlRequestOptions options;
  std::optional<TCredentialPrompt> prompt;  // unset: the default prompt, looked up when asking
  TUrlRequestQueue queue;
  std::map<TUrlRequest*, std::shared_ptr<TDownloadSink>> running;
  bool processing = false;
  std::unique_ptr<QTimer> timer;

  // Lets the running Qt application's loop move the downloads on.
  void EnsureTimer() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) return;
    if (!timer) {
      timer = std::make_unique<QTimer>();
      timer->setInterval(10);
      QObject::connect(timer.get(), &QTimer::timeout, [this] {
        IgnoreFailure("a callback's failure must not unwind through the event loop", [this] { Process(0); });
      });
    }
    if (!timer->isActive()) timer->start();
  }

  void Process(int wait_ms) {
    if (processing) return;
    auto keep = shared_from_this();
    processing = true;
    struct TReset {
      bool& flag;
      ~TReset() { flag = false; }
    } reset{processing};
    for (TUrlRequest* request : queue.Pump(wait_ms)) {
      auto found = running.find(request);
      if (found == running.end()) continue;
      std::shared_ptr<TDownloadSink> sink = found->second;
      HandleEnd(*sink);
    }
    if (running.empty() && timer) timer->stop();
  }

  void HandleEnd(TDownloadSink& sink) {
    const TUrlResult& result = sink.request->Result();
    HRESULT code = sink.aborted ? E_ABORT : result.code;
    if (code == INET_E_AUTHENTICATION_REQUIRED && result.http_status == 401 && Answer(sink)) {
      if (!sink.aborted) {
        queue.Start(*sink.request);
        return;
      }
      code = E_ABORT;
    }
    Finish(sink, code);
  }

  // Chooses the credentials for a 401 and sets them on the request; false when the challenge
  // stays unanswered.
  bool Answer(TDownloadSink& sink) {
    const TUrlResult& result = sink.request->Result();
    TUrlParts asker;
    if (!CrackUrl(result.effective_url, asker) || LowerCase(asker.host) != sink.host || asker.port != sink.port) {
      sink.refusal = "Authentication required: " + asker.host +
                     " asks for credentials after a redirect; they are only sent to " + sink.host;
      return false;
    }
    const bool clear_only = std::all_of(result.challenges.begin(), result.challenges.end(),
                                        [](const std::string& scheme) { return scheme == "basic"; });
    if (asker.scheme == "http" && clear_only) {
      sink.refusal =
          "Authentication required: the server asks for a password over an unencrypted connection "
          "(Basic authentication over http); it is not sent";
      return false;
    }
    std::string user, pass, text;
    sink.Report(deCredentialsWanted, pass, user, text);
    if (sink.aborted) return true;
    if (user.empty() || sink.Tried(user, pass)) {
      user.clear();
      pass.clear();
      if (OffersTo(sink.host, sink.port)) {
        user = user_name;
        pass = password;
      }
      if (user.empty() || sink.Tried(user, pass)) {
        TCredentialAnswer answer;
        const TCredentialPrompt ask = prompt ? *prompt : DefaultPrompt().Get();
        if (!ask || !ask(window, answer)) return false;  // access denied: the 401 stands
        if (sink.Tried(answer.user_name, answer.password)) return false;
        user = answer.user_name;
        pass = answer.password;
        std::string typed_user = user, typed_pass = pass, typed_text;
        sink.Report(answer.remember ? deCredentialsRemembered : deCredentialsNotRemembered, typed_pass, typed_user,
                    typed_text);
        if (sink.aborted) return true;
      }
    }
    sink.user_name = user;
    sink.password = pass;
    sink.tried.emplace_back(user, pass);
    sink.request->SetCredentials(user, pass);
    return true;
  }

  bool OffersTo(const std::string& host, int port) const {
    return !credentials_limited || (host == credentials_host && port == credentials_port);
  }

  void Finish(TDownloadSink& sink, HRESULT code) {
    auto keep = running[sink.request.get()];
    running.erase(sink.request.get());
    sink.finished = true;
    std::string pass, user, text;
    if (code == S_OK) {
      sink.Report(deDataComplete, pass, user, text);
    } else {
      text = sink.refusal.empty() ? DownloadErrorText(code) : sink.refusal;
      std::string message = text;
      sink.Report(code == E_ABORT ? deCancelled : deFailed, pass, user, message);
    }
    sink.Report(deFinished, pass, user, text);
  }

  void Shutdown() {
    for (auto& [request, sink] : running) {
      queue.Forget(*request);
      sink->finished = true;
    }
    running.clear();
    timer.reset();
  }
};

void TDownloadSink::Abort() {
  if (finished || aborted) return;
  aborted = true;
  if (auto owner = core.lock()) owner->queue.Cancel(*request);
}

TDownloader::TDownloader(QWidget* window, const std::string& user_name, const std::string& password)
    : core_(std::make_shared<Core>()) {
  core_->window = window;
  core_->user_name = user_name;
  core_->password = password;
  try {
    core_->options.allow_bad_certificate = ReadMachineOptionValue("AllowBadCert", Variant(0)).ToInt() != 0;
  } catch (const Exception&) {
    core_->options.allow_bad_certificate = false;  // an unreadable option leaves certificates checked
  }
}

TDownloader::~TDownloader() { core_->Shutdown(); }

const std::string& TDownloader::UserName() const { return core_->user_name; }
void TDownloader::SetUserName(const std::string& user_name) { core_->user_name = user_name; }
const std::string& TDownloader::Password() const { return core_->password; }
void TDownloader::SetPassword(const std::string& password) { core_->password = password; }
void TDownloader::SetCredentialsServer(const std::string& url) {
  core_->credentials_limited = !url.empty();
  core_->credentials_host.clear();
  core_->credentials_port = 0;
  TUrlParts parts;
  if (!url.empty() && CrackUrl(url, parts)) {
    core_->credentials_host = LowerCase(parts.host);
    core_->credentials_port = parts.port;
  }
}

bool TDownloader::OffersCredentialsTo(const std::string& url) const {
  if (!core_->credentials_limited) return true;
  TUrlParts parts;
  return CrackUrl(url, parts) && core_->OffersTo(LowerCase(parts.host), parts.port);
}

void TDownloader::SetRequestOptions(const TUrlRequestOptions& options) { core_->options = options; }
void TDownloader::SetPrompt(TCredentialPrompt prompt) { core_->prompt = std::move(prompt); }

bool TDownloader::Download(std::string& url, std::shared_ptr<IDownloadSink>& sink, TDownloadCallback callback) {
  sink.reset();
  std::string normalized;
  TUrlParts parts;
  if (!NormalizeHttpUrl(url, normalized) || !CrackUrl(normalized, parts)) return false;
  auto download = std::make_shared<TDownloadSink>();
  download->request = std::make_unique<TUrlRequest>(normalized, core_->options);
  download->callback = std::move(callback);
  download->core = core_;
  download->host = LowerCase(parts.host);
  download->port = parts.port;
  TDownloadSink* raw = download.get();
  download->request->OnData = [raw](std::string_view bytes) {
    raw->stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  };
  core_->queue.Start(*download->request);
  core_->running[download->request.get()] = download;
  core_->EnsureTimer();
  url = normalized;
  sink = download;
  std::string pass, user, text;
  download->Report(deStarted, pass, user, text);
  return true;
}

void TDownloader::ProcessMessages(int wait_ms) { core_->Process(wait_ms); }

bool TDownloader::Busy() const { return !core_->running.empty(); }

bool TDownloader::InCallback() const { return core_->processing; }

}  // namespace qv
