#pragma once
// The support information of a configuration session: its facts gathered for the report, and
// the hook through which the system component's SupportInformation property reaches the report.

#include "shell/support_information.h"

namespace qv {

class TQvConfiguration;

// What the report prints of the session: its databases (configuration, data, main), the
// logged-in user and the configuration version of its system component.
TSupportSession SupportSessionOf(TQvConfiguration& session);

// Installs the report as the system component's SupportInformation (its lines, one per line).
void InstallSystemSupportInformation();

}  // namespace qv
