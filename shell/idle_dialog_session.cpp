/*
 * Keeps one program-wide shutdown check that can be replaced at run time, and ends the application
 * by marking the session's window and posting it a message, so that termination waits for the
 * event loop.
 */
#include "shell/idle_dialog_session.h"

#include "platform/rtl/installed_hook.h"
#include "shell/modal_state.h"
#include "shell/window_message.h"

namespace qv {

namespace {

TInstalledHook<TSystemShutdownCheck>& ShutdownCheck() {
  static TInstalledHook<TSystemShutdownCheck> check;
  return check;
}

}  // namespace

TSystemShutdownCheck SetSystemShutdownCheck(TSystemShutdownCheck check) {
  return ShutdownCheck().Set(std::move(check));
}

void CheckSystemShutdown(IIdleDialogSession& session) {
  if (TSystemShutdownCheck check = ShutdownCheck().Get()) check(session);
}

void QuitFromSessionWindow(IModalMainWindow* window) {
  if (!window) return;
  // The mark is set before posting, so it already stands when the message is handled.
  window->SetQuitting(true);
  PostWindowMessage(window->Widget(), new TWindowMessageEvent(kMsgTerminateApplication));
}

std::string MinutesPhrase(int n) { return std::to_string(n) + (n == 1 ? " minute" : " minutes"); }

}  // namespace qv
