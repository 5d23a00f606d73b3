/*
 * Builds and tears down the state that an engine's scripts share, and supplies the default message
 * pump and dialog output. The dialog handler is process-wide, not per engine, and falls back to
 * standard error when empty.
 */
#include "script/engine/ovra_engine_core.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <utility>

#include "foundation/program_errors.h"
#include "platform/rtl/installed_hook.h"
#include "script/engine/ovra_eval.h"

namespace qv {

namespace {

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no GUI thread, so the pump does nothing.
  return app != nullptr && QThread::currentThread() == app->thread();
}

TInstalledHook<TOvraDialogHandler>& DialogHandler() {
  static TInstalledHook<TOvraDialogHandler> handler;
  return handler;
}

}  // namespace

TOvraDialogHandler SetOvraDialogHandler(TOvraDialogHandler handler) { return DialogHandler().Set(std::move(handler)); }

void OvraDefaultPumpMessages() {
  if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void OvraDefaultShowDialog(const std::string& text) {
  // Works on a copy of the handler, so replacing it during the call does no harm.
  if (const TOvraDialogHandler handler = DialogHandler().Get()) {
    handler(text);
    return;
  }
  WriteProgramErrorToStderr(text);
}

TOvraEngineCore::TOvraEngineCore() : PumpMessages(OvraDefaultPumpMessages), ShowDialog(OvraDefaultShowDialog) {
  Globals.TypeLibs = &TypeLibs;
  // Captures this, which is one reason the core cannot be copied.
  FindConstant = [this](std::string_view name, Variant& value) { return TypeLibs.FindConstant(name, value, {}, true); };
}

TOvraEngineCore::~TOvraEngineCore() {
  // Scripts held elsewhere outlive the engine without it.
  for (TOvra* script : scripts_) script->DetachEngine();
  // Cleared before the stack and globals, whose release may destroy scripts.
  scripts_.clear();
  Stack.Clear();
  Globals.Clear();
}

void TOvraEngineCore::RemoveScript(TOvra* script) noexcept {
  scripts_.erase(std::remove(scripts_.begin(), scripts_.end(), script), scripts_.end());
}

}  // namespace qv
