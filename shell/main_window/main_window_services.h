#pragma once
// What the main window reaches outside itself, each through a narrow interface: the program's
// start-up and connections window (above this folder), and the parts that later units of the
// program provide (splash and tips, drop target, the Application automation object,
// accessibility, notebook and report windows, the embedding host). A member that is not
// installed does what its comment says "without one"; nothing here is installed by the window
// itself.

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/qv_component.h"
#include "platform/com/hresult.h"

class QWidget;

namespace qv {

struct IDispatch;
class IReportApplication;
class TEmbedding;
class TQvComponent;
class TQvConfiguration;

// The splash window and the Tip of the Day.
class IStartupScreens {
public:
  virtual ~IStartupScreens() = default;
  // Shows a progress text on the splash window when one is open.
  virtual void ShowProgress(const std::string& text) = 0;
  // Closes the splash window; nothing when none is open.
  virtual void CloseSplash() = 0;
  // Shows the Tip of the Day for `session`.
  virtual void ShowTipOfTheDay(TQvConfiguration& session) = 0;
};

// The window's drop target (made when the window first becomes visible, freed at detach).
class IMainDropTarget {
public:
  virtual ~IMainDropTarget() = default;
};
class IMainDropTargets {
public:
  virtual ~IMainDropTargets() = default;
  virtual std::unique_ptr<IMainDropTarget> CreateDropTarget(TEmbedding& window) = 0;
};

// The session's Application automation object.
class IApplicationObject {
public:
  virtual ~IApplicationObject() = default;
  // Sets the object up for the session once its menus are built.
  virtual void SetUpApplication(TQvConfiguration& session) = 0;
  // Opens the record link `uri` ("qvid://...").
  virtual void ExecuteURI(TQvConfiguration& session, const std::string& uri) = 0;
  // The session's Application object as a dispatch interface (no reference added); null when
  // the object has none yet.
  virtual IDispatch* ApplicationDispatch(TQvConfiguration& /*session*/) { return nullptr; }
  // The report side of the session's Application object; null when the object has none.
  virtual IReportApplication* ReportApplication(TQvConfiguration& /*session*/) { return nullptr; }
};

// The window's accessibility object.
class IAccessibilityObject {
public:
  virtual ~IAccessibilityObject() = default;
  // Rebuilds the children for the menu bar, side bar, toolbars and status bar.
  virtual void BuildChildren() = 0;
  // `form` joins the object (nothing unless the object lists forms).
  virtual void AddForm(QWidget* /*form*/) {}
  // `form` leaves the object.
  virtual void RemoveForm(QWidget* form) = 0;
  // While the report wizard `wizard` is shown, its object stands for the window; null ends it.
  virtual void SetReportWizard(QWidget* /*wizard*/) {}
  // While the login dialog `dialog` is shown, its object stands for the window; null ends it.
  virtual void SetLogin(QWidget* /*dialog*/) {}
  // The report wizard shows `page` now; made the page `sheet` for a tab; dropped it.
  virtual void SetReportWizardPage(QWidget* /*wizard*/, QWidget* /*page*/) {}
  virtual void AddReportWizardPage(QWidget* /*wizard*/, QWidget* /*sheet*/) {}
  virtual void RemoveReportWizardPage(QWidget* /*wizard*/, QWidget* /*sheet*/) {}
};
class IAccessibilityObjects {
public:
  virtual ~IAccessibilityObjects() = default;
  virtual std::unique_ptr<IAccessibilityObject> CreateAccessibilityObject(TEmbedding& window) = 0;
};

// A notebook or report window of a session, as closing sees it.
class ISessionChildWindow {
public:
  virtual ~ISessionChildWindow() = default;
  // Asks whether the window may close (it may ask the user to save).
  virtual bool CloseQuery() = 0;
  // Closes it.
  virtual void Close() = 0;
};

// The notebook and report windows of the sessions.
class ISessionChildWindows {
public:
  virtual ~ISessionChildWindows() = default;
  // Opens the notebook of worksheet `key` in `mode` (1: modal) for `window`; answers its form.
  virtual QWidget* OpenWorksheet(TEmbedding& window, int key, int mode) = 0;
  // Opens the data-entry notebook of `key`; answers its form.
  virtual QWidget* OpenDataEntry(TEmbedding& window, int key) = 0;
  // The open notebook windows, then the open report windows, of `session`, in their order.
  virtual std::vector<ISessionChildWindow*> NotebookWindows(TQvConfiguration& session) = 0;
  virtual std::vector<ISessionChildWindow*> ReportWindows(TQvConfiguration& session) = 0;
  // Takes the session's open notebook windows one by one from the front of its list, sets
  // each one's active state off and frees it.
  virtual void FreeNotebookWindows(TQvConfiguration& session) = 0;
  // The caption of a window-list form (a notebook window refreshes its caption first when
  // `refresh`).
  virtual std::string Caption(QWidget* form, bool refresh) = 0;
  // Whether `form` is a notebook window (else a global search results window).
  virtual bool IsNotebookWindow(QWidget* form) = 0;
  // A notebook window drops the windows of the tab pages it does not show (nothing for
  // another form).
  virtual void DestroyUnusedTabs(QWidget* /*form*/) {}
};

// The Search box's search and its results window.
class IGlobalSearch {
public:
  virtual ~IGlobalSearch() = default;
  // Searches the session of `window` for `text` and shows what was found.
  virtual void Search(TEmbedding& window, const std::string& text) = 0;
};

// The key table of the records a notebook found, for a report started from the notebook's
// Reports submenu.
class IReportKeyTables {
public:
  virtual ~IReportKeyTables() = default;
  // Creates and fills the table; answers its name.
  virtual std::string ProvideReportKeys() = 0;
  // The report is done: `caller` is the report component and `header_keys_table` the table it
  // was given (a report form's table is dropped; nothing else is).
  virtual void DropReportKeys(TQvComponent& caller, const std::string& header_keys_table) = 0;
};

// The dialogs of report components (a configured menu's report-form and report-script items).
// Each call takes the built component over: a report form's dialog outlives the call.
class IReportComponents {
public:
  virtual ~IReportComponents() = default;
  // Shows the dialog of a built report-form component.
  virtual void ShowReportFormDialog(std::unique_ptr<TQvComponent> report_form) = 0;
  // Runs a built report-script component's report.
  virtual void RunReportForm(std::unique_ptr<TQvComponent> report_script) = 0;
  // The same for a report started from a notebook: its records come from `keys`.
  virtual void ShowNotebookReportFormDialog(std::unique_ptr<TQvComponent> report_form, IReportKeyTables& /*keys*/) {
    ShowReportFormDialog(std::move(report_form));
  }
  virtual void RunNotebookReportForm(std::unique_ptr<TQvComponent> report_script, IReportKeyTables& /*keys*/) {
    RunReportForm(std::move(report_script));
  }
};

// The embedding host's event sink (an embedded window's host; a desktop window has none).
class IEmbeddingHostEvents {
public:
  virtual ~IEmbeddingHostEvents() = default;
  virtual void LoginState(const std::string& text, bool done) = 0;
  virtual void LoginSucceeded(const std::string& root_name) = 0;
  virtual void LoginFailed(const std::string& message) = 0;
  // A modal state began: the host may let process `pid` take the foreground (failures are the
  // host's; without a foreground sink nothing happens).
  virtual void AllowSetForeground(qint64 /*pid*/) {}
};

// The Help menu's commands 801 to 806 (help contents, keyword search, help on help, the Tip of
// the Day, the About box, the maker's web site) for a main window.
class IHelpCommands {
public:
  virtual ~IHelpCommands() = default;
  virtual void HelpCommand(int command, TQvConfiguration* session, QWidget* window) = 0;
};

// The OCF script of a window: its download ($4426) and its run ($4427).
class IOcfScripts {
public:
  virtual ~IOcfScripts() = default;
  virtual void OcfScript(TEmbedding& window, std::uint32_t msg) = 0;
};

// The process services the main window reaches; each pointer null and each function empty
// until installed.
struct TMainWindowServices {
  IStartupScreens* StartupScreens = nullptr;       // without: no splash, no tips
  IMainDropTargets* DropTargets = nullptr;         // without: windows take no drops
  IApplicationObject* Application = nullptr;       // without: record links do nothing
  IAccessibilityObjects* Accessibility = nullptr;  // without: no accessibility object
  ISessionChildWindows* ChildWindows = nullptr;    // without: no notebook or report windows
  IReportComponents* Reports = nullptr;            // without: report items do nothing
  IHelpCommands* Help = nullptr;                   // without: the Help items do nothing
  IOcfScripts* Ocf = nullptr;                      // without: no OCF script is fetched
  IGlobalSearch* GlobalSearch = nullptr;           // without: the Search box finds nothing
  // Whether the process may end now (without: it may).
  std::function<bool()> CanCloseApplication;
  // Opens a new main window for the alias link `url` through the process's connection
  // application object (without: nothing opens).
  std::function<void(const std::string& url)> NewConnection;
  // Takes the program arguments still waiting for a main window and clears them, so no later
  // window sees them (without: there are none).
  std::function<std::vector<std::string>()> TakePendingArguments;
  // The connections window refreshes its buttons / is shown (without: nothing).
  std::function<void()> RefreshConnectionsButtons;
  std::function<void()> ShowConnectionsWindow;
  // Whether the application has its main form yet (without: it has).
  std::function<bool()> ApplicationHasMainForm;
  // Closes the configuration's start-up timing section when it is open (without: nothing).
  std::function<void()> EndStartupTiming;
  // A window's first show has run to its end (without: nothing).
  std::function<void(TEmbedding& window)> FirstShowDone;
  // Ends the application the way its Exit does, when it may end (without: nothing).
  std::function<void()> TerminateApplication;
};
TMainWindowServices& MainWindowServices();

}  // namespace qv
