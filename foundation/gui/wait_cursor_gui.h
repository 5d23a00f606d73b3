#pragma once
// The Qt side of the busy cursor (foundation/wait_cursor.h): an override cursor of the
// application for every scope, taken off again when the scope ends.

namespace qv {

// Installs the override cursors behind TWaitCursor: the wait cursor for the hourglass, the
// busy cursor (arrow and wait sign) for a running statement. Nothing happens in a process
// without a GUI application.
void InstallWaitCursor();

}  // namespace qv
