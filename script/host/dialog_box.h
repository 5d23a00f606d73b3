#pragma once
// The box of the script statement DIALOG: the script host's handler behind the engine's
// OvraDefaultShowDialog (script/engine/ovra_engine_core.h), which has no GUI of its own.

#include <string>

namespace qv {

// Shows the text modally in a message box captioned with the application's name, with one OK
// button, in a GUI process on its main thread; elsewhere writes it to standard error. While a
// field script runs (ScriptMessagesDeferred) the box is posted and shown afterwards.
void ShowDialogBox(const std::string& text);

// Makes ShowDialogBox the engine's DIALOG handler (at start-up).
void InstallDialogBox();

}  // namespace qv
