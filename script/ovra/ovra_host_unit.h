#pragma once
// The start and stop of the script host's process-wide state.
//
// Start (counted; only the first call acts): registers the class factory of the coclass
// "Ovra" with the program's server (internal in a stand-alone start, multi-instance when the
// program was started for automation) and installs the environment's hook that makes each
// session's host object TOvraIntf. Stop (when the count returns to zero): deletes the
// temporary files flagged for deletion at the end and takes the hook out again.

namespace qv {

class TQvAutoObjectFactory;

void StartOvraHostUnit();
void StopOvraHostUnit();

// The factory of the coclass "Ovra" (made at the first start).
TQvAutoObjectFactory& OvraFactory();

}  // namespace qv
