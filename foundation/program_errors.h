#pragma once
// The only way configuration and script problems reach the user: as lines of the process's
// "Program and Configuration Errors" window, or as entries of the trace's exception trail.
// Callers call these from exception handlers and go on with their work; they never raise.
//
// Layering rule: every layer calls the two functions below. Where the texts are shown is
// decided by the sink that the script host installs at start-up (SetProgramErrorSink): the
// error window in a GUI process. Until one is installed, and in processes without a GUI, a
// shown text is written to standard error. Routing into the trace's exception trail is done
// here, below every sink, so that it behaves the same in every process.
//
// Main thread only, as the window is a GUI object; a sink answers other threads on
// standard error.

#include <string>

namespace qv {

class TQvConfiguration;

// Reports a configuration problem of a session. Does nothing for a null session or when the
// sink refuses reports for the session (program ending, the session's main window closing);
// otherwise the same as ShowProgramError.
void ReportConfigurationError(TQvConfiguration* session, const std::string& message, bool route_to_trace = false);

// Reports an error a script logged on purpose: as ReportConfigurationError routed to the
// trace, but kept when the trail is cleared after a run that ends well.
void ReportLoggedError(TQvConfiguration* session, const std::string& message);

// Shows a program error. With route_to_trace and a trace service, "Error: " + message joins
// the trace's exception trail instead (shown at once outside any timed section, else when the
// outermost section ends); otherwise the sink shows the message as one more line.
void ShowProgramError(const std::string& message, bool route_to_trace = false);

// Where shown program errors go.
class IProgramErrorSink {
public:
  virtual ~IProgramErrorSink() = default;
  // False silences the reports of a (non-null) session.
  virtual bool AcceptsReport(TQvConfiguration* session) = 0;
  // Shows one message; never raises.
  virtual void Display(const std::string& message) = 0;
};

// Installs (or, with null, removes) the sink; returns the one before.
IProgramErrorSink* SetProgramErrorSink(IProgramErrorSink* sink);

// The default display: the message on standard error, one line per line of the text.
void WriteProgramErrorToStderr(const std::string& message);

}  // namespace qv
