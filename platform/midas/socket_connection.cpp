/*
 * Carries the base class's call frames over one TCP socket, one frame out and one back per call.
 * SetConnected drives ConnectTransport and DisconnectTransport, and AppServerCall drives
 * RoundTrip. They share fd_, where -1 means no socket, and loopback_, which describes the peer of
 * that socket.
 */
#include "platform/midas/socket_connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "platform/midas/frame_socket.h"

namespace qv {

namespace {

bool IsLoopback(const sockaddr* address) {
  // The address is stored in network byte order: 0x7F000001 after ntohl, shifted right by 24 bits,
  // leaves 127, so the whole 127 block counts.
  if (address->sa_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
  if (address->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a);
  }
  return false;
}

}  // namespace

TSocketConnection::~TSocketConnection() { Close(); }

void TSocketConnection::ConnectTransport() {
  const std::string& host = address_.empty() ? host_ : address_;
  if (host.empty()) throw EMidasConnectionError("TSocketConnection.Open: no host or address is given.");
  if (port_ <= 0 || port_ > 65535)
    throw EMidasConnectionError("TSocketConnection.Open: invalid port " + std::to_string(port_) + ".");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), std::to_string(port_).c_str(), &hints, &found);
  if (rc != 0)
    throw EMidasConnectionError("TSocketConnection.Open: cannot find host " + host + ": " + gai_strerror(rc));
  std::string error = "no address";
  // Addresses are tried in the resolver's order and the first that connects wins; if none does,
  // the last recorded error is reported.
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      timeval tv{timeout_, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      fd_ = fd;
      loopback_ = IsLoopback(a->ai_addr);
      break;
    }
    // Copied before close, which may overwrite errno.
    error = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (fd_ < 0)
    throw EMidasConnectionError("TSocketConnection.Open: cannot connect to " + host + ":" + std::to_string(port_) +
                                ": " + error);
}

void TSocketConnection::DisconnectTransport() {
  if (fd_ >= 0) ::close(fd_);
  // ConnectTransport tells success by fd_ no longer being -1, so it must be reset here.
  fd_ = -1;
  loopback_ = false;
}

// A failure at either step throws, and AppServerCall then closes the connection unless a connect
// or disconnect handler is running.
std::string TSocketConnection::RoundTrip(const std::string& frame) {
  if (fd_ < 0) throw EMidasConnectionError("TSocketConnection: not connected.");
  if (!midas_socket::WriteAll(fd_, frame)) throw EMidasConnectionError("The connection to the middle tier was closed.");
  std::string answer;
  if (!midas_socket::ReadFrame(fd_, answer))
    throw EMidasConnectionError("The connection to the middle tier was closed.");
  return answer;
}

}  // namespace qv
