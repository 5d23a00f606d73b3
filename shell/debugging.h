#pragma once
// TDebugging: the process-wide trace service. Every subsystem brackets its operations in
// timed sections (foundation/trace_service.h); while an exception travels out of them the
// service builds a trail, one "Exception has occurred at" block per distinct message and one
// indented "Occurred in" line per section left, and when the outermost section ends it shows
// the trail through ShowProgramError and appends it, with the support information, to the
// exception log "qvsuite.log". The trace outputs (debug lines, SQL texts, comments, actions)
// and the trace windows are left empty: nothing in this build shows them.
//
// One instance per process, created at start-up; it installs itself as the process's trace
// service and removes itself when freed. It needs no GUI.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/trace_service.h"
#include "platform/rtl/date_time.h"

namespace qv {

class TSystemComponent;

class TDebugging : public ITraceService {
public:
  // Installs the new service as the process's trace service, with a system component of its
  // own (without session) that holds the user's local overrides of "DaSystem".
  TDebugging();
  // Removes it again (when it is still the installed one).
  ~TDebugging() override;
  TDebugging(const TDebugging&) = delete;
  TDebugging& operator=(const TDebugging&) = delete;

  // The installed TDebugging, null when none exists.
  static TDebugging* Instance();

  // Raises the depth by one; the identifier is always 0.
  int NewTimer(std::string_view format, TTraceArgs args) override;
  // Lowers the depth; adds the section's "Occurred in" line to a pending trail; at depth 0
  // shows and logs a pending trail and forgets it.
  void StopTimer(int timer_id, std::string_view format, TTraceArgs args) override;
  // "Restart Editor" is ignored; outside any section the message is shown at once as
  // "Exception: " + message; otherwise a message that differs from the last one opens a new
  // block of the trail.
  void AddException(const std::string& message) override;
  void AddLoggedError(const std::string& message) override;
  void ClearException() override;
  bool ExceptionPending() const override;

  // The user's option that hides the error window: DontShowDebugLog of the service's own system
  // component (the options dialog sets it).
  bool DontShowDebugLog() const override;
  void SetDontShowDebugLog(bool value);
  // The service's own system component (the options dialog's).
  TSystemComponent& SystemComponent() const { return *system_; }

  // Replaces "%" + digit n by argument n (1-based); an n outside the arguments gives
  // "<badparam>". Without arguments the text is returned unchanged.
  static std::string FormatMessage(std::string_view format, TTraceArgs args);

  // The current nesting depth and the pending trail (for diagnosis and tests).
  int Depth() const;
  std::string Trail() const;

private:
  mutable std::mutex mutex_;
  int depth_ = 0;
  std::string trail_;
  std::string last_message_;
  int trail_mark_ = 0;
  // The trail as it stood after the last error logged on purpose, and that error: what
  // ClearException goes back to until the outermost section ends.
  std::string kept_trail_;
  std::string kept_message_;
  std::unique_ptr<TSystemComponent> system_;
};

// The date and time as the trace and the log write them: the user's short date and long
// time format.
std::string TraceDateTimeText(TDateTime value);

// The per-user application-data folder ($XDG_DATA_HOME, else ~/.local/share); empty when
// there is none.
std::string ApplicationDataPath();
// The full path of the exception log ("Quorvia/qvsuite.log" in the application-data
// folder), creating its folder when missing; empty when there is no application-data folder.
std::string ExceptionLogFile();
// Appends one record with the trail and the support information to the exception log. The
// file is created readable by its owner only; every failure is ignored.
void AppendExceptionLog(const std::string& trail);

}  // namespace qv
