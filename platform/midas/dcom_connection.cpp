/*
 * Connecting and exchanging a frame both raise EMidasConnectionError at once, so no call travels
 * over this transport.
 */
#include "platform/midas/dcom_connection.h"

namespace qv {

void TDCOMConnection::ConnectTransport() {
  throw EMidasConnectionError("DCOM connection not available on this platform.");
}

std::string TDCOMConnection::RoundTrip(const std::string&) {
  throw EMidasConnectionError("DCOM connection not available on this platform.");
}

}  // namespace qv
