#pragma once
// TWebConnection: the middle tier over HTTP or HTTPS. Every call is one POST of a call frame
// to URL, answered by a reply or fault frame (midas_wire.h, README.md).
//
// Certificates of HTTPS servers are verified (chain and host name) unless AllowBadCert is
// set. Credentials never travel in the URL: a URL with a user name or password is refused;
// the program authenticates by a call instead.

#include <memory>
#include <string>

#include "platform/midas/remote_server.h"

namespace qv {

class TWebConnection : public TCustomRemoteServer {
public:
  explicit TWebConnection(TComponent* owner = nullptr);
  ~TWebConnection() override;

  const std::string& URL() const { return url_; }
  void SetURL(std::string url) { url_ = std::move(url); }
  // Accept a server certificate that fails validation (off by default).
  bool AllowBadCert() const { return allow_bad_cert_; }
  void SetAllowBadCert(bool allow) { allow_bad_cert_ = allow; }
  // A file of certificates to trust instead of the system's store; empty for the system's.
  const std::string& CAFile() const { return ca_file_; }
  void SetCAFile(std::string path) { ca_file_ = std::move(path); }
  // "host:port" of an HTTP proxy, empty for none; hosts that bypass it, separated by ";" or ",".
  const std::string& Proxy() const { return proxy_; }
  void SetProxy(std::string proxy) { proxy_ = std::move(proxy); }
  const std::string& ProxyByPass() const { return proxy_bypass_; }
  void SetProxyByPass(std::string bypass) { proxy_bypass_ = std::move(bypass); }
  void SetProxyUserName(std::string user) { proxy_user_ = std::move(user); }
  void SetProxyPassword(std::string password) { proxy_password_ = std::move(password); }
  // Seconds a call may take before it counts as dropped.
  int Timeout() const { return timeout_; }
  void SetTimeout(int seconds) { timeout_ = seconds; }

  // True for an https URL whose certificate was verified (AllowBadCert off).
  bool ServerVerified() const override;

protected:
  std::string RoundTrip(const std::string& frame) override;
  // Checks the URL: an http or https URL without credentials in it.
  void ConnectTransport() override;
  void DisconnectTransport() override;

private:
  struct TCurl;
  std::unique_ptr<TCurl> curl_;
  std::string url_;
  bool allow_bad_cert_ = false;
  std::string ca_file_;
  std::string proxy_;
  std::string proxy_bypass_;
  std::string proxy_user_;
  std::string proxy_password_;
  int timeout_ = 60;
};

}  // namespace qv
