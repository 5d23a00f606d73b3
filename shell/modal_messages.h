#pragma once
// The program's message boxes. Code anywhere calls qv::ModalMessageDlg and qv::ModalShowMessage
// (foundation/modal_message.h); the start-up installs the shell's boxes below behind them, and
// the shell's prompt and modal state behind foundation/modal_prompt.h.

#include <string>

#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"

namespace qv::shell {

// The box of CreateCustomMessageDialog without extra buttons, inside the modal state of the
// active session's main window; the result of the button pressed. Without a GUI the text goes
// to standard error and the box answers its default button.
int ModalMessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int help_context);
// A box of type mtCustom (the application's name as caption) with an OK button.
void ModalShowMessage(const std::string& text);
// The file-open dialog (the toolkit's own, not the desktop's), inside the modal state of the
// active session's main window; the chosen file, or empty when cancelled or without a GUI.
std::string ChooseOpenFile(const TOpenFileOptions& options);

}  // namespace qv::shell

namespace qv {

// Installs the shell's boxes behind ModalMessageDlg and ModalShowMessage, and behind
// foundation/modal_prompt.h its prompts, its file-open dialog, the help router and its modal
// state; the program's main calls it once at start-up.
void InstallModalMessages();

}  // namespace qv
