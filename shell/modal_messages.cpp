#include "shell/modal_messages.h"

#include <QApplication>
#include <cstdio>

#include "foundation/modal_prompt.h"
#include "shell/get_dialog.h"
#include "shell/message_form.h"
#include "shell/modal_state.h"

namespace qv::shell {

namespace {

bool HasGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

int ModalMessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int help_context) {
  if (!HasGui()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return ModalResultOf(DefaultButtonOf(buttons));
  }
  return CustomMessageDlg(text, type, buttons, help_context);
}

void ModalShowMessage(const std::string& text) { shell::ModalMessageDlg(text, mtCustom, MsgDlgButton(mbOK), 0); }

}  // namespace qv::shell

namespace qv {

void InstallModalMessages() {
  SetModalMessageHandlers({shell::ModalMessageDlg, shell::ModalShowMessage});
  SetModalPromptHandlers(
      {shell::InputPrompt, [] { BeginModalState(ActiveSessionMainWindow()); }, EndModalStateOrReport});
}

}  // namespace qv
