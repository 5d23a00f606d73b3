#include "script/host/dialog_box.h"

#include <QApplication>
#include <QString>
#include <QThread>

#include "foundation/program_errors.h"
#include "script/engine/ovra_engine_core.h"
#include "script/host/field_script_depth.h"
#include "shell/message_form.h"

namespace qv {

void ShowDialogBox(const std::string& text) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app != nullptr && QThread::currentThread() == app->thread()) {
    // Inside a field script the box waits until the field's entry or exit has finished, so
    // that it takes no focus from the field while the field is being entered or left.
    if (ScriptMessagesDeferred()) {
      QMetaObject::invokeMethod(
          app, [text] { CustomMessageDlg(text, mtCustom, MsgDlgButton(mbOK), 0); }, Qt::QueuedConnection);
      return;
    }
    // The program's own box: it wraps a long text and keeps within the screen.
    CustomMessageDlg(text, mtCustom, MsgDlgButton(mbOK), 0);
    return;
  }
  WriteProgramErrorToStderr(text);
}

void InstallDialogBox() { SetOvraDialogHandler(ShowDialogBox); }

}  // namespace qv
