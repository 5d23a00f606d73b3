/*
 * Reads the two shut-down times with one query into the session's system component, then runs the
 * shut-down check, both inside one trace step. The reading comes first so that the check sees the
 * values of this poll.
 */
#include "shell/main_window/session_poll.h"

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_query.h"
#include "foundation/trace_service.h"
#include "shell/main_window/system_shutdown.h"

namespace qv {

void ReadShutdownWindow(TQvConfiguration& session) {
  TSystemComponent* system = session.SystemComponentObject();
  if (!system) return;
  ComPtr<IQvQuery> query = NewQuery(session, "");
  query->GetSQL().Add("select property_value, property_key from ComponentProperty");
  query->GetSQL().Add("where component_key = " + std::to_string(kShutdownComponentKey) +
                      " and (property_key = " + std::to_string(kShutdownStartKey) +
                      " or property_key = " + std::to_string(kShutdownEndKey) + ")");
  query->Open();
  for (; !query->GetEOF(); query->Next()) {
    const int key = query->GetField(1).AsInteger();
    const double value = query->GetField(0).IsNull() ? 0 : ParseShutdownTime(query->GetField(0).AsString());
    // Only a row that comes back changes its field: a null value sets 0, while a key without a row
    // leaves the time already there.
    if (key == kShutdownStartKey) system->shutdownStartTime_ = value;
    if (key == kShutdownEndKey) system->shutdownEndTime_ = value;
  }
  query->Close();
}

void PollSession(TQvConfiguration& session, IIdleDialogSession& dialogs) {
  if (!session.SystemComponentObject()) return;
  Traced("Polling database for timeout values", {}, [&] {
    ReadShutdownWindow(session);
    CheckSystemShutdown(session, dialogs);
  });
}

}  // namespace qv
