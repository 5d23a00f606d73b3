#pragma once
// The session poll: reads the system-wide shut-down window from the configuration database into
// the system component and checks it, so that the administrators can close every desktop at a
// set time.

namespace qv {

class IIdleDialogSession;
class TQvConfiguration;

// The component key and property keys of the shut-down window's rows.
constexpr int kShutdownComponentKey = 900000;
constexpr int kShutdownStartKey = 9026;
constexpr int kShutdownEndKey = 9027;

// Reads rows 9026 (ShutdownStartTime) and 9027 (ShutdownEndTime) on the session's main database
// (an unreadable value becomes 0) and runs the system shut-down check. Nothing without a system
// component. A failure is traced and passed on.
void PollSession(TQvConfiguration& session, IIdleDialogSession& dialogs);
// The reading alone.
void ReadShutdownWindow(TQvConfiguration& session);

}  // namespace qv
