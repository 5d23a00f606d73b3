#pragma once
// The support information of a configuration session: its facts gathered for the report, and
// the hook through which the system component's SupportInformation property reaches the report.

#include <functional>
#include <vector>

#include "shell/support_information.h"

namespace qv {

class TQvConfiguration;

// What the report prints of the session: its databases (configuration, data, main), the
// logged-in user and the configuration version of its system component.
TSupportSession SupportSessionOf(TQvConfiguration& session);

// The open notebooks of a session as the report lists them (installed by the notebook layer;
// none: the session lists no notebooks). Returns the one before.
using TSessionNotebooksHook = std::function<std::vector<TSupportNotebook>(TQvConfiguration& session)>;
TSessionNotebooksHook SetSessionNotebooksHook(TSessionNotebooksHook hook);

// Installs the report as the system component's SupportInformation (its lines, one per line).
void InstallSystemSupportInformation();

}  // namespace qv
