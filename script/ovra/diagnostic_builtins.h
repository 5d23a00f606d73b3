#pragma once
// The diagnostic built-ins of the host object: LogError (to the session's error report through
// the trace's exception trail), Print (a line of the error window), Trace (the script
// debugger's output), DebugStop (a break at the next statement) and DebugEval (the display
// text of any value). Trace and DebugStop do nothing when script debugging never started.

#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The rows of this group, in dispatch-id order.
std::span<const TOvraBuiltin> DiagnosticBuiltins();

}  // namespace qv::ovra
