#include "foundation/modal_message.h"

#include <cstdio>

#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {

TInstalledHook<TModalMessageHandlers>& Handlers() {
  static TInstalledHook<TModalMessageHandlers> handlers;
  return handlers;
}

}  // namespace

int ModalResultOf(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrNone;
  }
  return mrNone;
}

TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons) {
  for (TMsgDlgBtn preferred : {mbOK, mbYes, mbRetry})
    if (buttons & MsgDlgButton(preferred)) return preferred;
  for (int button = mbYes; button <= mbHelp; ++button)
    if (buttons & MsgDlgButton(static_cast<TMsgDlgBtn>(button))) return static_cast<TMsgDlgBtn>(button);
  return mbOK;
}

int ModalMessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int help_context) {
  TModalMessageHandlers handlers = Handlers().Get();
  if (handlers.MessageDlg) return handlers.MessageDlg(text, type, buttons, help_context);
  std::fprintf(stderr, "%s\n", text.c_str());
  return ModalResultOf(DefaultButtonOf(buttons));
}

void ModalShowMessage(const std::string& text) {
  TModalMessageHandlers handlers = Handlers().Get();
  if (handlers.ShowMessage)
    handlers.ShowMessage(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

TModalMessageHandlers SetModalMessageHandlers(TModalMessageHandlers handlers) {
  return Handlers().Set(std::move(handlers));
}

}  // namespace qv
