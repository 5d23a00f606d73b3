#pragma once
// The saved reports of a main window. The Reports menu's "Saved Reports" sub-menu holds three
// lists, "Public Reports", "My Private Reports" and "My Group's Reports", each filled from the
// saved-report tables (QvReport, QvReportUser, QvReportGroup) of the session's current database
// when it opens. Choosing an entry runs the report by its type: "s" a script in the embedded
// language, "x" a report design in JSON text (report_designs.h), "b" a report-designer text for
// the notebook report wizard.
//
// All saved-report buttons of a window are held here, one list for all three menus: every fill
// frees the buttons of the fill before, so only the list opened last holds entries.
//
// The SQL of the lists and of a run is built from integer keys only (the user's key, the group
// keys, the report's key), so no text from outside reaches it.

#include <QAction>
#include <QPointer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class INBReportWizard;
class IReportApplication;
class IReportingLibrary;
class TQvConfiguration;

// One saved-report button as a list makes it.
struct TSavedReportButton {
  std::string Name;
  std::string Caption;
  std::string Hint;  // empty: none
  std::int32_t Tag = 0;
  bool Enabled = true;
  // The click (none for "<none>").
  std::function<void()> OnClick;
};

// A sub-menu that a list fills, with the bar manager that makes and frees its buttons.
class ISavedReportsMenu {
public:
  virtual ~ISavedReportsMenu() = default;
  // Removes every link of the sub-menu (the buttons themselves stay).
  virtual void ClearLinks() = 0;
  virtual bool HasLinks() const = 0;
  // A new button of the main window, linked at the end of the sub-menu without a group mark.
  virtual QAction* AddButton(const TSavedReportButton& button) = 0;
  // Frees a button that AddButton of any of the three lists made; its links go with it.
  virtual void FreeButton(QAction* button) = 0;
};

// What the saved reports need of their main window.
class ISavedReportsWindow {
public:
  virtual ~ISavedReportsWindow() = default;
  // The window's session; null when it has none.
  virtual TQvConfiguration* Session() = 0;
  // Whether the report engine has been started for this window.
  virtual bool ReportEngineStarted() = 0;
  // The process's report library; null when there is none.
  virtual IReportingLibrary* ReportingLibrary() = 0;
  // The report side of the session's Application object.
  virtual IReportApplication& ReportApplication() = 0;
  // A new notebook report wizard for the session, not shown.
  virtual std::unique_ptr<INBReportWizard> NewNBReportWizard() = 0;
  // Whether the Ctrl key is held down now.
  virtual bool ControlKeyDown() = 0;
  // What a saved-report button's click raised, for the application's exception handling.
  virtual void HandleException(std::exception_ptr error) = 0;
};

// Whether the keyboard's Ctrl key is down now, as the window system tells it.
bool QtControlKeyDown();

extern const char* const kReportingNotAvailable;   // "The reporting system is not available."
extern const char* const kCouldNotRetrieveReport;  // "Could not retrieve report script"
extern const char* const kReportingNotStarted;     // "Reporting system could not be started"
extern const char* const kNoSavedReportsCaption;   // "<none>"
// The label under which saved-report scripts run.
extern const char* const kSavedReportScriptLabel;  // "saved report menu click"

class TSavedReports {
public:
  explicit TSavedReports(ISavedReportsWindow& window);
  ~TSavedReports();
  TSavedReports(const TSavedReports&) = delete;
  TSavedReports& operator=(const TSavedReports&) = delete;

  // Fill `menu` ("ReportsPublicReportsMenu", "ReportsUserReportsMenu", "ReportsGroupReportsMenu")
  // anew: its links go, the buttons of the previous fill are freed, and one button per visible
  // report of the list follows in caption order; a list that cannot be read or has no report
  // shows the one entry "<none>". Never raise.
  void FillPublicReports(ISavedReportsMenu& menu);
  void FillPrivateReports(ISavedReportsMenu& menu);
  void FillGroupReports(ISavedReportsMenu& menu);

  // The click of a saved-report button: runs the report of key `key` (the button's Tag), whose
  // button is named `name`. With reporting unavailable only a message box shows. Raises
  // "Could not retrieve report script" for a report without text, and whatever the run raises.
  void RunSavedReport(std::int32_t key, const std::string& name);

  // True while the report engine has not been started for the window; afterwards only when
  // the report library is loaded and answers that reporting is available.
  bool ReportingAvailable();
  // When the window becomes showing: tells the user when reporting is not available.
  void CheckReportingOnShow();

  // The buttons of the last fill, in menu order.
  std::vector<QAction*> Buttons() const;

private:
  void Fill(ISavedReportsMenu& menu, const std::string& sql);
  void FreeButtons(ISavedReportsMenu& menu);
  void RunReportScript(TQvConfiguration& session, std::int32_t key, const std::string& name, const std::string& text,
                       bool ctrl_held);

  ISavedReportsWindow& window_;
  std::vector<QPointer<QAction>> buttons_;
};

}  // namespace qv
