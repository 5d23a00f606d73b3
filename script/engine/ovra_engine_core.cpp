#include "script/engine/ovra_engine_core.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <utility>

#include "foundation/program_errors.h"
#include "script/engine/ovra_eval.h"

namespace qv {

namespace {

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

std::mutex& DialogHandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

TOvraDialogHandler& DialogHandler() {
  static TOvraDialogHandler handler;
  return handler;
}

}  // namespace

TOvraDialogHandler SetOvraDialogHandler(TOvraDialogHandler handler) {
  std::lock_guard lock(DialogHandlerMutex());
  std::swap(DialogHandler(), handler);
  return handler;
}

void OvraDefaultPumpMessages() {
  if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void OvraDefaultShowDialog(const std::string& text) {
  TOvraDialogHandler handler;
  {
    std::lock_guard lock(DialogHandlerMutex());
    handler = DialogHandler();
  }
  if (handler) {
    handler(text);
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
