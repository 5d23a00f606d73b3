/*
 * Turns a window's OCF URL into a running script in two message-driven steps. The download message
 * checks the URL's origin and starts the transfer; its events copy the text into the window and,
 * after a finish without failure, post the run message. Running is therefore a separate turn of
 * the window's message loop, not part of the download callback. Download state is kept per window
 * and goes with the window.
 */
#include "shell/app/ocf_script.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <map>
#include <memory>

#include "database/aliases/downloader.h"
#include "database/connection/option_value.h"
#include "foundation/modal_message.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"

namespace qv::app {
namespace {

constexpr const char* kDownloadFailed = "There was an error while downloading the OCF file";

TUrlRequestOptions& RequestOptions() {
  static TUrlRequestOptions options;
  return options;
}

// "https://host:port" of an HTTPS URL; empty for anything else.
std::string OriginOf(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  // A URL with user information is refused like one of another scheme, so an origin consists of
  // host and port alone.
  if (!url.isValid() || url.scheme().compare("https", Qt::CaseInsensitive) != 0 || url.host().isEmpty() ||
      !url.userInfo().isEmpty())
    return {};
  return "https://" + url.host().toLower().toStdString() + ":" + std::to_string(url.port(443));
}

class TOcfScripts final : public IOcfScripts {
public:
  void OcfScript(TEmbedding& window, std::uint32_t msg) override {
    if (msg == kMsgOcfDownload) Download(window);
    if (msg == kMsgOcfRun) Run(window);
  }

private:
  struct TDownload {
    std::unique_ptr<TDownloader> downloader;
    std::shared_ptr<IDownloadSink> sink;
    bool failed = false;
  };

  TDownload& StateOf(TEmbedding& window) {
    auto found = downloads_.find(&window);
    if (found != downloads_.end()) return found->second;
    // Connected once per window, as a known window returns above. The lambda uses the pointer only
    // as a key, and the erasure keeps a later window at the same address from finding old state.
    QObject::connect(&window, &QObject::destroyed, [this, key = &window] { downloads_.erase(key); });
    return downloads_[&window];
  }

  void Download(TEmbedding& window) {
    if (window.OCFDownloaded) return;
    TDownload& state = StateOf(window);
    // A repeated request gives up the transfer still held before it looks at the URL, even when
    // the URL is now empty or refused.
    if (state.sink) {
      state.sink->Abort();
      state.sink.reset();
    }
    std::string url = window.OCFURL;
    if (url.empty()) return;
    if (SameText(std::string_view(url).substr(0, 7), "qvid://")) {
      IApplicationObject* application = MainWindowServices().Application;
      if (application && window.Configuration()) application->ExecuteURI(*window.Configuration(), url);
      return;
    }
    if (!OcfUrlAllowed(url, AllowedOcfOrigins())) {
      ModalMessageDlg(kDownloadFailed, mtError, MsgDlgButton(mbOK));
      return;
    }
    if (!state.downloader) {
      // No credentials: the script's origin is trusted by the machine's setting, not by the
      // session's login.
      state.downloader = std::make_unique<TDownloader>(&window, std::string(), std::string());
      state.downloader->SetPrompt({});
    }
    state.downloader->SetRequestOptions(RequestOptions());
    state.failed = false;
    // The pointer becomes null when the window is destroyed, and Event then drops what still
    // arrives.
    QPointer<TEmbedding> target(&window);
    state.downloader->Download(
        url, state.sink, [this, target](IDownloadSink& sink, int event, std::string&, std::string&, std::string&) {
          Event(target, sink, event);
        });
  }

  void Event(const QPointer<TEmbedding>& target, IDownloadSink& sink, int event) {
    if (!target) return;
    TEmbedding& window = *target;
    TDownload& state = StateOf(window);
    switch (event) {
      case deCancelled:
      // A failure is only noted here; the message waits for deFinished, so several failure events
      // show one box.
      case deFailed: state.failed = true; break;
      case deDataComplete: {
        TMemoryStream& stream = sink.GetStream();
        window.OCFText.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
        break;
      }
      case deFinished:
        // Set after a failure too, so a later download message for this window returns at once.
        window.OCFDownloaded = true;
        if (state.failed)
          ModalMessageDlg(kDownloadFailed, mtError, MsgDlgButton(mbOK));
        else
          window.Post(TMessage{kMsgOcfRun});
        break;
      default: break;
    }
  }

  static void Run(TEmbedding& window) {
    if (window.OCFText.empty() || !window.Configuration()) return;
    // The run gets its own copy, which a change of the window's OCFText meanwhile does not touch.
    const std::string code = window.OCFText;
    RunScriptText(window, code, "code from ocf download", "code from ocf download");
  }

  std::map<TEmbedding*, TDownload> downloads_;
};

}  // namespace

std::vector<std::string> AllowedOcfOrigins() {
  std::vector<std::string> origins;
  IgnoreFailure("an unreadable machine hive allows no origin", [&] {
    const std::string listed = ReadMachineOptionValue(kOcfOriginsOption, Variant("")).ToString();
    std::string item;
    for (const char c : listed + " ") {
      if (c == ' ' || c == ',' || c == ';' || c == '\t') {
        if (const std::string origin = OriginOf(item); !origin.empty()) origins.push_back(origin);
        item.clear();
      } else {
        item += c;
      }
    }
  });
  return origins;
}

bool OcfUrlAllowed(const std::string& url, const std::vector<std::string>& origins) {
  const std::string origin = OriginOf(url);
  if (origin.empty()) return false;
  for (const std::string& allowed : origins)
    if (allowed == origin) return true;
  return false;
}

void SetOcfRequestOptions(const TUrlRequestOptions& options) { RequestOptions() = options; }

void InstallOcfScripts() {
  // Static, because the services keep a plain pointer to it.
  static TOcfScripts scripts;
  MainWindowServices().Ocf = &scripts;
}

}  // namespace qv::app
