#pragma once
// What the direct query and the middle-tier query share around running SQL: the GUI's query
// dialogs, the preview before a statement runs, and the timed trace section with the error
// dialog around every open and execution. Each query class brings its own way of opening and
// executing; these functions put the common steps around it in the same order for both.

#include <functional>
#include <string>
#include <vector>

#include "platform/dbengine/engine_error.h"
#include "platform/rtl/strings.h"

namespace qv {

class IConfigurationSession;
class IConnectionOptions;
struct IQvQuery;

// The modal result of the preview dialog that aborts the operation.
constexpr int kPreviewAbort = 3;

// What the query asks of the GUI; the dialogs of the retrieval issue implement it. Without
// one installed no preview is shown and engine errors are raised.
class IQueryDialogs {
public:
  virtual ~IQueryDialogs() = default;
  // Shows the SQL between BeginModalState and EndModalState; the modal result.
  virtual int ShowPreview(const TStrings& sql) = 0;
  // Whether the keyboard asks for a preview: the application is active, Scroll Lock is on
  // and Ctrl is held, with no other key (or Tab) held.
  virtual bool PreviewKeysHeld() = 0;
  // The error dialog for an engine error of `query` (open mode or execute mode). True when
  // the user ended it with OK after a successful re-run of the query.
  virtual bool ShowEngineError(IQvQuery& query, const EDBEngineError& error, bool execute_mode) = 0;
};

// The installed dialogs; null when the program has none.
IQueryDialogs* QueryDialogs();
// Installs (or, with null, removes) the dialogs; returns the ones before.
IQueryDialogs* SetQueryDialogs(IQueryDialogs* dialogs);

// The SQL as the list of its lines, the form the trace service takes.
std::vector<std::string> SqlLines(const TStrings& sql);

// The session's system component; null without a session or without a component.
IConnectionOptions* ConnectionOptionsOf(IConfigurationSession* session);

// The installed dialogs' preview of `sql`: its modal result, 1 (go on) without dialogs.
int ShowQueryPreview(const TStrings& sql);

// Nothing without a system component in `session`. Otherwise, when `preview_sql`, the
// component's PreviewSql or the preview keys ask for it, calls `show_preview` and raises
// EQueryAbort when it answers kPreviewAbort.
void CheckQueryPreview(IConfigurationSession* session, bool preview_sql, const std::function<int()>& show_preview);

// What a traced open or execution needs to know of its query. `sql` is read again when a
// failure is recorded, so a statement the error dialog changed is recorded as it now stands.
struct TTracedQuery {
  IQvQuery& query;
  IConfigurationSession* configuration;
  std::string database_name;
  const TStrings& sql;
  bool handle_errors;
};

// Hands a select to the selects window (ShowSelects), then runs `prepare` (may be empty) and
// `open` in the timed section "Executing SQL on %1". An engine error of `open` goes to the
// error dialog in open mode when HandleErrors is on; OK there runs `open` once more. Any error
// that goes on is recorded in the exception trail as its message, `separator` and the SQL
// text, then raised again.
void TracedOpen(const TTracedQuery& run, const std::function<void()>& prepare, const std::function<void()>& open,
                const std::string& separator);

// Runs `execute` in the timed section "Executing SQL on %1 ..." with the SQL handed to the
// debug, DML (ShowDML) and section windows first and to the selects window (ShowSelects) after.
// A failure is recorded as its message, CR LF and the SQL text, then raised; an engine error
// with HandleErrors on goes to the error dialog in execute mode, where OK drops it.
void TracedExec(const TTracedQuery& run, const std::function<void()>& execute);

}  // namespace qv
