#include "foundation/modal_prompt.h"

#include <cstdio>

#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {

TInstalledHook<TModalPromptHandlers>& Handlers() {
  static TInstalledHook<TModalPromptHandlers> handlers;
  return handlers;
}

TInstalledHook<TModalDialogHandlers>& DialogHandlers() {
  static TInstalledHook<TModalDialogHandlers> handlers;
  return handlers;
}

}  // namespace

bool InputPrompt(const std::string& prompt, std::string& text) {
  TModalPromptHandlers handlers = Handlers().Get();
  if (handlers.InputPrompt) return handlers.InputPrompt(prompt, text);
  std::fprintf(stderr, "%s\n", prompt.c_str());
  return false;
}

bool PromptTypedValue(const std::string& question, Variant& value, int type) {
  TModalDialogHandlers handlers = DialogHandlers().Get();
  if (handlers.PromptTypedValue) return handlers.PromptTypedValue(question, value, type);
  std::fprintf(stderr, "%s\n", question.c_str());
  return false;
}

std::string ChooseOpenFile(const TOpenFileOptions& options) {
  TModalDialogHandlers handlers = DialogHandlers().Get();
  return handlers.ChooseOpenFile ? handlers.ChooseOpenFile(options) : std::string();
}

void ShowHelpTopic(const std::string& help_file, int context) {
  TModalDialogHandlers handlers = DialogHandlers().Get();
  if (handlers.ShowHelpTopic) handlers.ShowHelpTopic(help_file, context);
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

TModalDialogHandlers SetModalDialogHandlers(TModalDialogHandlers handlers) {
  return DialogHandlers().Set(std::move(handlers));
}

}  // namespace qv
