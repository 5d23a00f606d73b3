/*
 * Answers the questions of the window's saved-report lists from the session, the hidden wizard
 * maker and the main window services, looking each of them up again at every call. Where the
 * report side is absent, a caller gets an exception or the fallback object whose start throws,
 * never a null.
 */
#include "shell/main_window/saved_reports_window.h"

#include <QEvent>

#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "shell/bars/report_services.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"

namespace qv {

TMainWindowSavedReports::TMainWindowSavedReports(TEmbedding& window) : window_(window) {
  window_.installEventFilter(this);
}

TMainWindowSavedReports::~TMainWindowSavedReports() = default;

TQvConfiguration* TMainWindowSavedReports::Session() { return window_.Configuration(); }
bool TMainWindowSavedReports::ReportEngineStarted() { return window_.ReportEngineStarted(); }

std::unique_ptr<INBReportWizard> TMainWindowSavedReports::NewNBReportWizard() {
  TQvConfiguration* session = Session();
  const TNBReportWizardMaker& make = HiddenNBReportWizardMaker();
  // No session, an empty maker and a maker that returns null all end in the same exception.
  std::unique_ptr<INBReportWizard> wizard = session && make ? make(*session) : nullptr;
  if (!wizard) throw Exception(kReportingNotAvailable);
  return wizard;
}

IReportApplication& TMainWindowSavedReports::ReportApplication() {
  TQvConfiguration* session = Session();
  IApplicationObject* application = MainWindowServices().Application;
  IReportApplication* reporting = session && application ? application->ReportApplication(*session) : nullptr;
  return reporting ? *reporting : no_application_;
}

void TMainWindowSavedReports::HandleException(std::exception_ptr error) { ReportMessageException(&window_, error); }

bool TMainWindowSavedReports::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Show && !shown_) {
    // Set before the check, so that a show event arriving while the check runs does not start it
    // again.
    shown_ = true;
    reports_.CheckReportingOnShow();
  }
  return QObject::eventFilter(watched, event);
}

void TMainWindowSavedReports::TNoReportApplication::StartReporting() { throw Exception(kReportingNotAvailable); }

}  // namespace qv
