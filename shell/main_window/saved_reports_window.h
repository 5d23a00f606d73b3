#pragma once
// The saved reports of a main window: the window's answers to what its saved-report lists ask
// (session, Ctrl key, where a click's failure goes) and the reporting check at its first show.
//
// Reporting is usable while the session's engine has not been started, afterwards while the
// process's report library answers that its engine is available. A report that needs the
// Application object's report side or the notebook report wizard is refused with "The
// reporting system is not available." until those are given to the window.

#include <QObject>
#include <exception>
#include <memory>

#include "shell/bars/report_services.h"
#include "shell/bars/saved_reports.h"

namespace qv {

class TEmbedding;

class TMainWindowSavedReports : public QObject, public ISavedReportsWindow {
public:
  // Watches `window` for its first show.
  explicit TMainWindowSavedReports(TEmbedding& window);
  ~TMainWindowSavedReports() override;

  TSavedReports& Reports() { return reports_; }

  // --- ISavedReportsWindow
  TQvConfiguration* Session() override;
  // The session's engine-started flag, kept by the window.
  bool ReportEngineStarted() override;
  IReportingLibrary* ReportingLibrary() override { return ProcessReportingLibrary(); }
  // The session's Application object's report side, else one that cannot start reporting.
  IReportApplication& ReportApplication() override;
  std::unique_ptr<INBReportWizard> NewNBReportWizard() override;
  bool ControlKeyDown() override { return QtControlKeyDown(); }
  void HandleException(std::exception_ptr error) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The report side of a window without one: reporting cannot start.
  class TNoReportApplication : public IReportApplication {
  public:
    void StartReporting() override;
    void StopReporting() override {}
    TReportNotebook ReportNotebook(const std::string&, const std::string&, int) override { return {}; }
  };

  TEmbedding& window_;
  TNoReportApplication no_application_;
  TSavedReports reports_{*this};
  bool shown_ = false;
};

}  // namespace qv
