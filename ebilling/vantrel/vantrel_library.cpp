// The server library libvantrel.so: the in-process server of the e-billing exchange client.
// Loading it adds the class factories to the library's server; its exports hand them out and
// register them with the library's type library.

#include "ebilling/vantrel/vantrel_api.h"
#include "platform/com/com_server.h"

namespace {

// The factories exist from the library's start-up to its unload.
[[maybe_unused]] const bool kStarted = (qv::vantrel::VantrelApiFactory(), true);

}  // namespace

QV_COM_SERVER_EXPORTS()
