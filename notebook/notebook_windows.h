#pragma once
// The open notebook windows of the process, per session in their opening order, and each
// session's activated one. They are what the main windows reach as their child windows and
// active form, what scripts see as the active window and the first worksheet, what the support
// information lists and what grids find other notebooks by. GUI thread only.
//
// Unit contract: the windows listed here are routed forms (shell/main_window/routed_form.h);
// the main window reaches them only through that face and the active-window source this unit
// installs, so the two folders know each other in one direction only at compile time.

#include <functional>
#include <string>
#include <vector>

namespace qv {

class INotebookLink;
class ISessionChildWindow;
class TQvConfiguration;
class TWorksheet;

// Every open notebook window, in opening order.
const std::vector<TWorksheet*>& OpenNotebooks();
// Those of `session`.
std::vector<TWorksheet*> SessionNotebooks(const TQvConfiguration& session);
void AddOpenNotebook(TWorksheet* window);
void RemoveOpenNotebook(TWorksheet* window);
// The activated notebook of `session` while it is open; null when none was activated.
TWorksheet* ActiveNotebook(const TQvConfiguration& session);
void SetActiveNotebook(TWorksheet* window);
// The notebook (its section set) of the open window whose identifier is `identifier`.
INotebookLink* FindNotebookLink(const std::string& identifier);

// The open report windows of a session in their order, as the reports unit keeps them; the
// main windows close them after the notebooks. None are listed until a lister is installed.
using TReportWindowLister = std::function<std::vector<ISessionChildWindow*>(const TQvConfiguration&)>;
// Installs `lister` (empty: none) and returns the one before.
TReportWindowLister SetReportWindowLister(TReportWindowLister lister);

// Installs the notebook windows for the main windows (child windows, active form source,
// closing of the session's tabs), the scripts (active window, first worksheet), the support
// information and the wheel rule for combo boxes; UninstallNotebookWindows removes them.
void InstallNotebookWindows();
void UninstallNotebookWindows();

}  // namespace qv
