// The server library libbillora.so: the in-process server of the e-billing network's client.
// Loading it adds the class factory to the library's server; its exports hand it out and
// register it with the library's type library.

#include "ebilling/billora/billora_client.h"
#include "platform/com/com_server.h"

namespace {

// The factory exists from the library's start-up to its unload.
[[maybe_unused]] const bool kStarted = (qv::billora::BilloraClientFactory(), true);

}  // namespace

QV_COM_SERVER_EXPORTS()
