/*
 * Wraps the running of a query in preview, tracing and error handling, while the caller supplies
 * the actual open or execute step as a function. The dialogs sit in one process-wide slot, and the
 * trace service and the session's options are looked up on each run; a step whose helper is absent
 * is skipped. Failures are recorded in the trace section before they travel on.
 */
#include "database/connection/query_support.h"

#include "database/connection/configuration_session.h"
#include "database/connection/qv_query.h"
#include "foundation/trace_service.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Returns a reference to the slot so that SetQueryDialogs can assign through it; the pointer is
// not owned.
IQueryDialogs*& InstalledDialogs() {
  static IQueryDialogs* dialogs = nullptr;
  return dialogs;
}

}  // namespace

IQueryDialogs* QueryDialogs() { return InstalledDialogs(); }

IQueryDialogs* SetQueryDialogs(IQueryDialogs* dialogs) {
  IQueryDialogs* before = InstalledDialogs();
  InstalledDialogs() = dialogs;
  return before;
}

std::vector<std::string> SqlLines(const TStrings& sql) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(sql.Count()));
  for (int i = 0; i < sql.Count(); ++i) lines.push_back(sql.Strings(i));
  return lines;
}

IConnectionOptions* ConnectionOptionsOf(IConfigurationSession* session) {
  return session ? session->SystemComponent() : nullptr;
}

int ShowQueryPreview(const TStrings& sql) {
  IQueryDialogs* dialogs = QueryDialogs();
  return dialogs ? dialogs->ShowPreview(sql) : 1;
}

void CheckQueryPreview(IConfigurationSession* session, bool preview_sql, const std::function<int()>& show_preview) {
  IConnectionOptions* options = ConnectionOptionsOf(session);
  if (!options) return;
  IQueryDialogs* dialogs = QueryDialogs();
  const bool show = preview_sql || options->PreviewSql() || (dialogs && dialogs->PreviewKeysHeld());
  if (show && show_preview() == kPreviewAbort) throw EQueryAbort();
}

void TracedOpen(const TTracedQuery& run, const std::function<void()>& prepare, const std::function<void()>& open,
                const std::string& separator) {
  ITraceService* trace = Debugging();
  IConnectionOptions* options = ConnectionOptionsOf(run.configuration);
  const std::vector<std::string> lines = SqlLines(run.sql);
  // Only the first six characters of the first line are tested, so "SELECT *" is listed but a
  // select behind a blank or a comment is not.
  if (trace && options && options->ShowSelects() && !lines.empty() && LowerCase(lines.front().substr(0, 6)) == "select")
    trace->AddSelect(lines);
  TTraceSection section("Executing SQL on %1", {TTraceArg(run.database_name)});
  if (trace) trace->AddTimerSQL(lines);
  try {
    // Runs outside the inner try: an engine error raised here is recorded but never reaches the
    // error dialog.
    if (prepare) prepare();
    try {
      open();
    } catch (const EDBEngineError& e) {
      IQueryDialogs* dialogs = QueryDialogs();
      if (!run.handle_errors || !dialogs || !dialogs->ShowEngineError(run.query, e, false)) throw;
      // The user corrected and re-ran the statement in the dialog: open it as it now stands.
      open();
    }
  } catch (const std::exception& e) {
    section.Fail(std::string(e.what()) + separator + run.sql.Text());
    throw;
  }
}

void TracedExec(const TTracedQuery& run, const std::function<void()>& execute) {
  ITraceService* trace = Debugging();
  IConnectionOptions* options = ConnectionOptionsOf(run.configuration);
  const std::vector<std::string> lines = SqlLines(run.sql);
  try {
    // The section lives inside the outer try, so it has ended before the error dialog opens and
    // the user's time there is not counted.
    TTraceSection section("Executing SQL on %1 ...", {TTraceArg(run.database_name)});
    if (trace) {
      trace->AddDebugSQL(lines);
      if (options && options->ShowDML()) trace->AddDML(lines);
      trace->AddTimerSQL(lines);
    }
    try {
      execute();
    } catch (const std::exception& e) {
      section.Fail(std::string(e.what()) + "\r\n" + run.sql.Text());
      throw;
    }
    // Reached only when `execute` succeeded; a statement that the dialog dealt with is not listed
    // here.
    if (trace && options && options->ShowSelects()) trace->AddSelect(lines);
  } catch (const EDBEngineError& e) {
    IQueryDialogs* dialogs = QueryDialogs();
    if (!run.handle_errors || !dialogs || !dialogs->ShowEngineError(run.query, e, true)) throw;
  }
}

}  // namespace qv
