#pragma once
// The state report: after the first main window's first show the program can write what it
// shows to a file, for the end-to-end tests and the start-up benchmark. QV_STATE_REPORT names
// the file; it is inert when unset. With QV_STATE_REPORT_EXIT set as well, the window then
// posts its own Exit command (the application's termination message), so the process ends by
// itself.
//
// The report is JSON: the login state (alias, user, whether logged in; never a password), the
// menu tree, the toolbars, the side-bar items and the start-up script's mark (the global
// "StartupMark" it left, null when it left none). Beside them it holds what a person sees and
// where, in screen pixels: the top-level windows (the modal one named), the focused control,
// every menu item with its enabled state and shortcut, the notebook windows of the MDI area
// and, through the notebook reporter a later layer installs, the active notebook's sections
// and grids.
//
// While the program runs, SIGUSR1 asks for the report again: it is written anew (its "serial"
// one higher) from the event loop, also while a modal window is open and before any main
// window shows (then with the windows and the focus only).

#include <QRect>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

class QWidget;

namespace qv {

class TEmbedding;

inline constexpr const char* kStateReportVariable = "QV_STATE_REPORT";
inline constexpr const char* kStateReportExitVariable = "QV_STATE_REPORT_EXIT";

// What the window shows now.
nlohmann::json StateReportOf(TEmbedding& window);

// What the program's windows show now, without a main window's own parts.
nlohmann::json WindowsReport();

// The part of the report that describes a notebook window of the MDI area (`window` is the
// sub-window's widget); installed by the layer that knows notebooks. Null: none.
using TNotebookReporter = std::function<nlohmann::json(QWidget& window)>;
void SetNotebookReporter(TNotebookReporter reporter);

// A widget's rectangle on the screen as {"x", "y", "width", "height"}.
nlohmann::json ScreenRectOf(const QWidget& widget);
nlohmann::json ScreenRectOf(const QWidget& widget, const QRect& local);

// Writes the report to `path` (through a temporary file in the same folder, renamed into place,
// so a reader never sees half a report). False when it cannot be written.
bool WriteStateReport(TEmbedding& window, const std::string& path);

// Hooks the report to every main window's first show when QV_STATE_REPORT is set; does nothing
// otherwise.
void InstallStateReport();

}  // namespace qv
