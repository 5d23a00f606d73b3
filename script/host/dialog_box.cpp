#include "script/host/dialog_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>

#include "foundation/program_errors.h"
#include "script/engine/ovra_engine_core.h"

namespace qv {

void ShowDialogBox(const std::string& text) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app != nullptr && QThread::currentThread() == app->thread()) {
    QMessageBox::information(nullptr, QCoreApplication::applicationName(), QString::fromStdString(text),
                             QMessageBox::Ok);
    return;
  }
  WriteProgramErrorToStderr(text);
}

void InstallDialogBox() { SetOvraDialogHandler(ShowDialogBox); }

}  // namespace qv
