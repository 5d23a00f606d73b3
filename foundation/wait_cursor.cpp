#include "foundation/wait_cursor.h"

#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {

TInstalledHook<TWaitCursorHandlers>& Handlers() {
  static TInstalledHook<TWaitCursorHandlers> handlers;
  return handlers;
}

}  // namespace

TWaitCursor::TWaitCursor(TWaitCursorKind kind) {
  TWaitCursorHandlers handlers = Handlers().Get();
  if (!handlers.Show) return;
  restore_ = handlers.Show(kind);
}

TWaitCursor::~TWaitCursor() {
  if (restore_) restore_();
}

TWaitCursorHandlers SetWaitCursorHandlers(TWaitCursorHandlers handlers) { return Handlers().Set(std::move(handlers)); }

}  // namespace qv
