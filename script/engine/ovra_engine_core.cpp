#include "script/engine/ovra_engine_core.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>
#include <algorithm>

#include "foundation/program_errors.h"
#include "script/engine/ovra_eval.h"

namespace qv {

namespace {

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

void OvraDefaultPumpMessages() {
  if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void OvraDefaultShowDialog(const std::string& text) {
  if (OnGuiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    QMessageBox::information(nullptr, QCoreApplication::applicationName(), QString::fromStdString(text),
                             QMessageBox::Ok);
    return;
  }
  WriteProgramErrorToStderr(text);
}

TOvraEngineCore::TOvraEngineCore() : PumpMessages(OvraDefaultPumpMessages), ShowDialog(OvraDefaultShowDialog) {}

TOvraEngineCore::~TOvraEngineCore() {
  // Scripts held elsewhere outlive the engine without it.
  for (TOvra* script : scripts_) script->DetachEngine();
  scripts_.clear();
  Stack.Clear();
  Globals.Clear();
}

void TOvraEngineCore::RemoveScript(TOvra* script) noexcept {
  scripts_.erase(std::remove(scripts_.begin(), scripts_.end(), script), scripts_.end());
}

}  // namespace qv
