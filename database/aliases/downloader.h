#pragma once
// TDownloader: fetches a file from an http or https URL into memory, asynchronously, and
// reports the outcome through a callback. Used for alias files and for documents the main
// window opens. A server that asks for credentials gets those the callback supplies, else the
// downloader's, else those the user types into the "Login Required" prompt (installed by the
// GUI library, see SetDefaultCredentialPrompt).
//
// Downloads move on only while the thread that started them dispatches its messages: a timer
// of the running Qt application does that, and callers that wait call ProcessMessages. Every
// callback arrives on that thread.
//
// Credentials are answered only to the host and port of the URL that was asked for: a
// challenge from a host that a redirect led to ends the download instead. Over plain HTTP a
// server that offers only Basic authentication (the password in clear) gets no answer either.

#include <functional>
#include <memory>
#include <string>

#include "platform/com/hresult.h"
#include "platform/net/url_request.h"
#include "platform/rtl/streams.h"

class QWidget;

namespace qv {

// The events of a download's callback, by their numbers.
enum TDownloadEvent : int {
  deStarted = 0,                   // the transfer began
  deFinished = 1,                  // always the last event; text: the message of 3 or 4, else empty
  deDataComplete = 2,              // every byte is in the sink's stream
  deCancelled = 3,                 // text: the message
  deFailed = 4,                    // text: the message
  deCredentialsWanted = 5,         // the callback may fill user name and password
  deCredentialsRemembered = 6,     // the user typed credentials with "Remember password" checked
  deCredentialsNotRemembered = 7,  // the same with it cleared
};

// One download as its starter sees it.
class IDownloadSink {
public:
  // The bytes received so far (all of them once deDataComplete was reported).
  virtual TMemoryStream& GetStream() = 0;
  // Stops the download when it still runs; it then reports deCancelled and deFinished.
  virtual void Abort() = 0;

protected:
  ~IDownloadSink() = default;
};

// (sink, event, in/out password, in/out user name, in/out text).
using TDownloadCallback = std::function<void(IDownloadSink& sink, int event, std::string& password,
                                             std::string& user_name, std::string& text)>;

// What the user typed into the credentials prompt.
struct TCredentialAnswer {
  std::string user_name;
  std::string password;
  bool remember = true;
};
// Asks the user for credentials for a server; false when the user cancelled.
using TCredentialPrompt = std::function<bool(QWidget* window, TCredentialAnswer& answer)>;

// The prompt of every downloader that was given none of its own (SetPrompt). This library has
// no GUI: until the GUI library installs the "Login Required" form (InstallPasswordPrompt in
// database/aliases/gui/password_dlg_form.h) there is none, and a server's request for
// credentials the callback and the downloader cannot answer counts as cancelled. Installing an
// empty prompt removes it again. Returns the one before.
TCredentialPrompt SetDefaultCredentialPrompt(TCredentialPrompt prompt);

// The message of a failure code: the fixed text of a known code ("Canceled download",
// "Cannot connect", ...), else "Unknown error " and the code in eight lower-case hexadecimal
// digits.
std::string DownloadErrorText(HRESULT code);

class TDownloader {
public:
  // `window` parents the credentials prompt (may be null). Server certificates that fail
  // verification are refused unless an administrator set the option "AllowBadCert" in the
  // machine hive (a value in the user's hive is not read).
  TDownloader(QWidget* window, const std::string& user_name, const std::string& password);
  // Downloads still running are dropped without further events.
  ~TDownloader();
  TDownloader(const TDownloader&) = delete;
  TDownloader& operator=(const TDownloader&) = delete;

  // The credentials offered to servers that ask.
  const std::string& UserName() const;
  void SetUserName(const std::string& user_name);
  const std::string& Password() const;
  void SetPassword(const std::string& password);
  // The credentials were typed for the server (host and port) of `url`: from now on they are
  // offered to that server only. An empty text offers them to every server that asks again
  // (credentials an administrator configured); so does a new downloader.
  void SetCredentialsServer(const std::string& url);
  // Whether the credentials may be offered to the server of `url`.
  bool OffersCredentialsTo(const std::string& url) const;

  // Certificate checks of the downloads started from now on, in place of those the option
  // "AllowBadCert" chose.
  void SetRequestOptions(const TUrlRequestOptions& options);
  // Replaces the default prompt (SetDefaultCredentialPrompt) for this downloader: a test's
  // double, or none (an empty prompt cancels).
  void SetPrompt(TCredentialPrompt prompt);

  // Starts a download of `url`; true when it is under way, `url` then holding the URL's normal
  // form and `sink` the download (deStarted has been reported). False for a URL that is not an
  // http or https URL: `sink` is then empty and nothing is reported.
  bool Download(std::string& url, std::shared_ptr<IDownloadSink>& sink, TDownloadCallback callback);

  // Moves the running downloads on, waiting up to wait_ms for the network, and reports what
  // happened through their callbacks. Does nothing when called from inside a callback.
  void ProcessMessages(int wait_ms);
  // Whether any download is still running.
  bool Busy() const;
  // Whether a callback of this downloader is running now (downloads cannot move on then).
  bool InCallback() const;

  struct Core;  // shared with the downloads, which outlive it when their starter holds them

private:
  std::shared_ptr<Core> core_;
};

}  // namespace qv
