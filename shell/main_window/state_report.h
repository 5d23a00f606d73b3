#pragma once
// The state report: after the first main window's first show the program can write what it
// shows to a file, for the end-to-end tests and the start-up benchmark. QV_STATE_REPORT names
// the file; it is inert when unset. With QV_STATE_REPORT_EXIT set as well, the window then
// posts its own Exit command (the application's termination message), so the process ends by
// itself.
//
// The report is JSON: the login state (alias, user, whether logged in; never a password), the
// menu tree, the toolbars, the side-bar items and the start-up script's mark (the global
// "StartupMark" it left, null when it left none).

#include <nlohmann/json.hpp>
#include <string>

namespace qv {

class TEmbedding;

inline constexpr const char* kStateReportVariable = "QV_STATE_REPORT";
inline constexpr const char* kStateReportExitVariable = "QV_STATE_REPORT_EXIT";

// What the window shows now.
nlohmann::json StateReportOf(TEmbedding& window);

// Writes the report to `path` (through a temporary file in the same folder, renamed into place,
// so a reader never sees half a report). False when it cannot be written.
bool WriteStateReport(TEmbedding& window, const std::string& path);

// Hooks the report to every main window's first show when QV_STATE_REPORT is set; does nothing
// otherwise.
void InstallStateReport();

}  // namespace qv
