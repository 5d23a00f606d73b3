#pragma once
// The prompts, the file-open dialog, the help and the modal state for code below the shell,
// beside its message boxes (modal_message.h). The shell installs the real ones at start-up;
// until it does, and in headless runs, a prompt writes its text to standard error and answers
// as cancelled, the file dialog answers as cancelled, help shows nothing and the modal state is
// nothing.

#include <functional>
#include <optional>
#include <string>

#include "platform/com/variant.h"

namespace qv {

// The one-line prompt of at most 256 characters with OK and Cancel; false when cancelled,
// else `text` is what was typed.
bool InputPrompt(const std::string& prompt, std::string& text);

// The prompt for one typed value: `question`, an answer box starting with `value`'s text
// (unless Empty or Null) and OK / Cancel. The low 12 bits of `type` are the Variant kind the
// answer converts to on OK (an answer that does not convert is refused and the prompt stays
// open); bit 0x8000 shows "*" for each typed character. True when confirmed: `value` then
// holds the converted answer; unchanged otherwise.
bool PromptTypedValue(const std::string& question, Variant& value, int type);

// What a file-open dialog is given; what is not given keeps the dialog's own default.
struct TOpenFileOptions {
  std::optional<std::string> title;
  // "Text files (*.txt)|*.txt|All files (*)|*" pairs of description and patterns.
  std::optional<std::string> filter;
  // Added to a typed name that has no extension.
  std::optional<std::string> default_ext;
  std::optional<std::string> initial_dir;
};
// The file the user chose to open; empty when cancelled.
std::string ChooseOpenFile(const TOpenFileOptions& options);

// Shows topic `context` of the help file `help_file` (empty: the program's help file) through
// the program's help; nothing when the program has no help.
void ShowHelpTopic(const std::string& help_file, int context);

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

// What the shell installs behind the typed prompt, the file-open dialog and the help. Empty
// members stand for none.
struct TModalDialogHandlers {
  std::function<bool(const std::string& question, Variant& value, int type)> PromptTypedValue;
  std::function<std::string(const TOpenFileOptions& options)> ChooseOpenFile;
  std::function<void(const std::string& help_file, int context)> ShowHelpTopic;
};
// Installs `handlers` process-wide and returns the ones before.
TModalDialogHandlers SetModalDialogHandlers(TModalDialogHandlers handlers);

}  // namespace qv
