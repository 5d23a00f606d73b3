#pragma once
// TCustomRemoteServer: the client end of a middle-tier connection. Its application server is
// reached by calling members by name (AppServerCall) with Variant arguments, some passed by
// reference; the transports (web_connection.h, socket_connection.h) carry the calls as the
// frames of midas_wire.h.
//
// Connecting runs AfterConnect (the program authenticates there); disconnecting runs
// BeforeDisconnect first (the program ends its server session there). A call on a closed
// connection opens it first, so a connection dropped by the network heals on the next call.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/variant.h"
#include "platform/midas/midas_wire.h"
#include "platform/reflect/component.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// A failure the application server reported for a call: its code and text.
class EMidasServerError : public Exception {
public:
  EMidasServerError(HRESULT code, std::string message) : Exception(std::move(message)), code_(code) {}
  HRESULT ErrorCode() const noexcept { return code_; }

private:
  HRESULT code_;
};

// The call never got an answer: the server could not be reached, the connection dropped, or a
// certificate was refused. The connection is closed when this is raised.
QV_DECLARE_EXCEPTION(EMidasConnectionError, Exception);

// One argument of a call: a value, or a Variant of the caller's that the server may change.
struct TCallArg {
  TCallArg(Variant v) : value(std::move(v)) {}
  TCallArg(const char* text) : value(text) {}
  TCallArg(const std::string& text) : value(text) {}
  TCallArg(int v) : value(v) {}
  TCallArg(bool v) : value(v) {}
  // The server's new value is stored in `target` when the call succeeds.
  static TCallArg Ref(Variant& target) {
    TCallArg arg(Variant{});
    arg.ref = &target;
    return arg;
  }
  Variant value;
  Variant* ref = nullptr;
};

class TCustomRemoteServer : public TComponent {
public:
  explicit TCustomRemoteServer(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TCustomRemoteServer() override;

  bool Connected() const { return connected_; }
  // Opening connects the transport and runs AfterConnect; when AfterConnect raises, the
  // connection is closed again and the error goes on. Closing runs BeforeDisconnect (its
  // errors are ignored) and then drops the transport.
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The class id of the server object the connection asks for; informational here.
  const std::string& ServerGUID() const { return server_guid_; }
  void SetServerGUID(std::string guid) { server_guid_ = std::move(guid); }

  // Calls the application server's member `member` (names compare without regard to case on
  // the server) and returns its result; by-reference arguments receive the server's values.
  // Opens the connection first when it is closed. Raises EMidasServerError for a failure the
  // server reports and EMidasConnectionError when no answer came (the connection is then
  // closed, so the next call reconnects).
  Variant AppServerCall(std::string_view member, std::vector<TCallArg> args);

  // Whether the server side of the connection answered the last exchange: false after a call
  // got no answer, true after any answer (a fault too). The middle tier's connection-state
  // question; a caller tells a dropped connection from a failed call with it.
  bool ServerAlive() const { return connected_ && alive_; }

  // Whether the server's identity was checked: a verified certificate (HTTPS) or a loopback
  // address (socket). Scripts the server sends are trusted only over such a connection.
  virtual bool ServerVerified() const { return false; }

  std::function<void(TCustomRemoteServer&)> AfterConnect;
  std::function<void(TCustomRemoteServer&)> BeforeDisconnect;

protected:
  // Sends one whole frame and returns the whole answer frame; raises EMidasConnectionError
  // when there is none.
  virtual std::string RoundTrip(const std::string& frame) = 0;
  // Makes the transport ready (a socket connects; HTTP only checks its settings).
  virtual void ConnectTransport() = 0;
  virtual void DisconnectTransport() = 0;

private:
  bool connected_ = false;
  bool connecting_ = false;
  bool alive_ = true;
  std::string server_guid_;
};

}  // namespace qv
