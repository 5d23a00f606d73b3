#pragma once
// The forwarders of vtable-only interfaces that the proxies of MakeMainThreadDispatch hand
// out: an interface without type information cannot be forwarded through Invoke, so the layer
// that owns it registers a maker of its main-thread forwarder.

#include "platform/com/dispatch.h"

namespace qv {

// A maker of the main-thread forwarder of a vtable-only interface, given the target's own
// interface pointer (asked on the main thread); answers the forwarder with one reference.
using TMainThreadForwarderMaker = IUnknown* (*)(IUnknown* target);
// Lets the proxies answer `iid` with the forwarder `maker` makes over the target's interface.
// The newest registration wins; null removes it.
void RegisterMainThreadForwarder(REFIID iid, TMainThreadForwarderMaker maker);

}  // namespace qv
