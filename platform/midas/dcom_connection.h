#pragma once
// TDCOMConnection: the middle tier reached through distributed COM, which this platform does
// not have. The kind keeps its settings so that connections of that kind load and show, but
// opening one fails with a clear error.

#include <string>

#include "platform/midas/remote_server.h"

namespace qv {

class TDCOMConnection : public TCustomRemoteServer {
public:
  explicit TDCOMConnection(TComponent* owner = nullptr) : TCustomRemoteServer(owner) {}
  ~TDCOMConnection() override { Close(); }

  const std::string& ComputerName() const { return computer_name_; }
  void SetComputerName(std::string name) { computer_name_ = std::move(name); }

protected:
  // Raises EMidasConnectionError "DCOM connection not available on this platform.".
  void ConnectTransport() override;
  void DisconnectTransport() override {}
  std::string RoundTrip(const std::string& frame) override;

private:
  std::string computer_name_;
};

}  // namespace qv
