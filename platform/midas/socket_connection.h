#pragma once
// TSocketConnection: the middle tier over a plain TCP stream, one connection kept open for
// the session; frames follow each other on it (midas_wire.h).

#include <string>

#include "platform/midas/remote_server.h"

namespace qv {

class TSocketConnection : public TCustomRemoteServer {
public:
  explicit TSocketConnection(TComponent* owner = nullptr) : TCustomRemoteServer(owner) {}
  ~TSocketConnection() override;

  // The server's host name; Address, when set, is used instead (a numeric address).
  const std::string& Host() const { return host_; }
  void SetHost(std::string host) { host_ = std::move(host); }
  const std::string& Address() const { return address_; }
  void SetAddress(std::string address) { address_ = std::move(address); }
  // The server's port (211 unless set).
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  // Seconds a call may wait for its answer before the connection counts as dropped.
  int Timeout() const { return timeout_; }
  void SetTimeout(int seconds) { timeout_ = seconds; }

  // True while connected to a loopback address: nothing outside this machine can answer.
  bool ServerVerified() const override { return fd_ >= 0 && loopback_; }

protected:
  std::string RoundTrip(const std::string& frame) override;
  void ConnectTransport() override;
  void DisconnectTransport() override;

private:
  std::string host_;
  std::string address_;
  int port_ = 211;
  int timeout_ = 60;
  int fd_ = -1;
  bool loopback_ = false;
};

}  // namespace qv
