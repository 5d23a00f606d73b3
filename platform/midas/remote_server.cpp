#include "platform/midas/remote_server.h"

#include "platform/rtl/exceptions.h"

namespace qv {

// Derived classes close the connection in their own destructors, while their transport exists.
TCustomRemoteServer::~TCustomRemoteServer() = default;

void TCustomRemoteServer::SetConnected(bool connected) {
  if (connected == connected_ || connecting_) return;
  if (connected) {
    ConnectTransport();
    connected_ = true;
    alive_ = true;
    if (AfterConnect) {
      // AfterConnect calls the server itself; the flag keeps those calls from reconnecting.
      connecting_ = true;
      try {
        AfterConnect(*this);
      } catch (...) {
        connecting_ = false;
        connected_ = false;
        DisconnectTransport();
        throw;
      }
      connecting_ = false;
    }
    return;
  }
  if (BeforeDisconnect && alive_) {
    connecting_ = true;
    IgnoreFailure("the session is ending either way; a server that cannot be told forgets it by itself",
                  [this] { BeforeDisconnect(*this); });
    connecting_ = false;
  }
  connected_ = false;
  DisconnectTransport();
}

Variant TCustomRemoteServer::AppServerCall(std::string_view member, std::vector<TCallArg> args) {
  if (!connected_) Open();
  midas_wire::TCall call;
  call.member = std::string(member);
  for (TCallArg& arg : args) {
    call.args.push_back(arg.ref ? *arg.ref : std::move(arg.value));
    call.by_ref.push_back(arg.ref != nullptr);
  }
  std::string answer;
  try {
    answer = RoundTrip(midas_wire::EncodeCall(call));
  } catch (const EMidasConnectionError&) {
    alive_ = false;
    // No answer: the server's side of the session is gone or unreachable, so there is no
    // one to tell that it ends.
    if (!connecting_) SetConnected(false);
    throw;
  }
  midas_wire::TReply reply;
  midas_wire::TFault fault;
  bool ok;
  try {
    ok = midas_wire::DecodeAnswer(answer, reply, fault);
  } catch (const EMidasProtocolError& e) {
    alive_ = false;
    if (!connecting_) SetConnected(false);
    throw EMidasConnectionError(e.Message());
  }
  alive_ = true;
  if (!ok) throw EMidasServerError(fault.code, fault.message);
  for (auto& [index, value] : reply.by_ref) {
    if (index < args.size() && args[index].ref) *args[index].ref = std::move(value);
  }
  return std::move(reply.result);
}

}  // namespace qv
