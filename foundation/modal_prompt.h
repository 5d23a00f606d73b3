#pragma once
// The prompt and the modal state for code below the shell, beside its message boxes
// (modal_message.h). The shell installs the real ones at start-up; until it does, and in
// headless runs, a prompt writes its text to standard error and answers as cancelled, and the
// modal state is nothing.

#include <functional>
#include <string>

namespace qv {

// The one-line prompt of at most 256 characters with OK and Cancel; false when cancelled,
// else `text` is what was typed.
bool InputPrompt(const std::string& prompt, std::string& text);

// The shell's modal state (every main window disabled) around a dialog that code below the
// shell shows itself; left on every path out of the scope.
class TModalScope {
public:
  TModalScope();
  ~TModalScope();
  TModalScope(const TModalScope&) = delete;
  TModalScope& operator=(const TModalScope&) = delete;

private:
  std::function<void()> end_;  // the end of the state this scope began
};

// What the shell installs. Empty members stand for none.
struct TModalPromptHandlers {
  std::function<bool(const std::string& prompt, std::string& text)> InputPrompt;
  std::function<void()> BeginModalState;
  // Must not raise.
  std::function<void()> EndModalState;
};
// Installs `handlers` process-wide and returns the ones before.
TModalPromptHandlers SetModalPromptHandlers(TModalPromptHandlers handlers);

}  // namespace qv
