#pragma once
// The prompt for one typed value: a question, a one-line answer and OK / Cancel. OK converts
// the answer to the asked Variant kind with the variant conversion rules; an answer that does
// not convert is refused with a message and the prompt stays open.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "platform/com/variant.h"

namespace qv {

// The bit of AskValue's type that hides the typed characters.
constexpr int kAskValueHidden = 0x8000;
// The message of an answer that does not convert.
extern const char* const kInvalidInputFormat;  // "The format of the input is invalid for this data type."

class TGetDialog : public QDialog {
public:
  // A prompt for `question` whose answer converts to the kind in the low 12 bits of `type`
  // (bit 15: show "*" for each typed character), starting with `value`'s text unless it is
  // Empty or Null.
  TGetDialog(const std::string& question, const Variant& value, int type);

  QLabel* lQuestion = nullptr;
  QLineEdit* eAnswer = nullptr;
  QPushButton* bOK = nullptr;
  QPushButton* bCancel = nullptr;

  VARTYPE TargetType() const { return target_type_; }
  // The converted answer (Empty until OK succeeded).
  const Variant& Answer() const { return answer_; }

  // Converts the answer; closes with Accepted on success, shows kInvalidInputFormat otherwise.
  void bOKClick();

private:
  VARTYPE target_type_;
  Variant answer_;
};

// Asks `question` inside the modal state of the active session's main window. True when the
// user confirmed an answer that converts to the kind of `type` (see TGetDialog); `value` then
// holds it and is unchanged otherwise.
bool AskValue(const std::string& question, Variant& value, int type);
// AskValue for a text (VT_STRING) starting empty; on true `answer` is the text typed.
bool AskString(const std::string& question, std::string& answer);
}  // namespace qv

namespace qv::shell {

// The one-line prompt of at most 256 characters; false when cancelled. Installed behind
// qv::InputPrompt (foundation/modal_prompt.h) by InstallModalMessages.
bool InputPrompt(const std::string& prompt, std::string& text);

}  // namespace qv::shell
