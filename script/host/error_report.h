#pragma once
// The script host's error report: the sink behind ReportConfigurationError and
// ShowProgramError (foundation/program_errors.h) that collects the texts in the process's
// "Program and Configuration Errors" window (TDebugLog).
//
// In a GUI process the window is made on the first shown text, even when the user's options
// (the trace service's DontShowDebugLog) keep it hidden; it comes to the screen without
// taking the focus, adds the text as one more line and flashes its caption the first time.
// Without a QApplication, or from another thread than the GUI thread, texts go to standard
// error. Once the application object has gone, session reports are silent.

#include <functional>

namespace qv {

class TQvConfiguration;

// Makes the error report the process's program error sink (at start-up).
void InstallErrorReport();
// Removes it again and frees the window; later texts go to standard error.
void UninstallErrorReport();

// Tells whether a session's main window is closing (its quitting flag); a closing session's
// reports are dropped. Set by the owner of the sessions; without one no session is closing.
void SetSessionClosingQuery(std::function<bool(TQvConfiguration* session)> query);

}  // namespace qv
