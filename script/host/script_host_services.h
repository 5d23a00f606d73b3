#pragma once
// What the script host gives the layers below it: it runs the configuration's event hooks,
// the system component's ResolveLoginName script and the middle tier's authentication script,
// and it takes the script debugger out of a session whose system component turns it off.

namespace qv {

class TQvConfiguration;
class TOvraEnvironment;

// The session's script environment, made on first use (released by ReleaseScriptEnvironment).
TOvraEnvironment& ScriptEnvironmentOf(TQvConfiguration& session);
// Releases the session's environment when it has one.
void ReleaseScriptEnvironment(TQvConfiguration& session);

// Installs the host's runners and the authentication script host; Uninstall removes them.
void InstallScriptHostServices();
void UninstallScriptHostServices();

}  // namespace qv
