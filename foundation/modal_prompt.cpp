#include "foundation/modal_prompt.h"

#include <cstdio>

#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {

TInstalledHook<TModalPromptHandlers>& Handlers() {
  static TInstalledHook<TModalPromptHandlers> handlers;
  return handlers;
}

}  // namespace

bool InputPrompt(const std::string& prompt, std::string& text) {
  TModalPromptHandlers handlers = Handlers().Get();
  if (handlers.InputPrompt) return handlers.InputPrompt(prompt, text);
  std::fprintf(stderr, "%s\n", prompt.c_str());
  return false;
}

TModalScope::TModalScope() {
  TModalPromptHandlers handlers = Handlers().Get();
  if (!handlers.BeginModalState) return;
  handlers.BeginModalState();
  end_ = std::move(handlers.EndModalState);
}

TModalScope::~TModalScope() {
  if (end_) end_();
}

TModalPromptHandlers SetModalPromptHandlers(TModalPromptHandlers handlers) {
  return Handlers().Set(std::move(handlers));
}

}  // namespace qv
