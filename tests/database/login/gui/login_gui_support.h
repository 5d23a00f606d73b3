/*
 * Swaps the installed message and prompt handlers for recording ones in the constructor and puts
 * the earlier handlers back in the destructor, so the scripting lasts as long as the object. A
 * test fills the answer queues first, runs the code that opens boxes, then reads the records to
 * see what was shown.
 */
#pragma once
// The program's boxes and prompt, answered by the test: each box and prompt is recorded and
// answered from the queue (a box's default answer, a cancelled prompt, when it runs dry).

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"

namespace qv::testing_support {

struct TShownBox {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
};

class TScriptedBoxes {
public:
  std::vector<TShownBox> shown;
  std::deque<int> answers;
  std::vector<std::string> prompts;
  std::deque<std::optional<std::string>> typed;  // nullopt: the prompt is cancelled

  TScriptedBoxes() {
    saved_messages_ =
        SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
                                   // Recorded before the answer is chosen, so a box shows up in
                                   // the list even when no answer was queued for it.
                                   shown.push_back({text, type, buttons});
                                   if (answers.empty()) return ModalResultOf(DefaultButtonOf(buttons));
                                   const int answer = answers.front();
                                   answers.pop_front();
                                   return answer;
                                 },
                                 [this](const std::string& text) {
                                   // This handler gets only a text, so the entry is filled in as
                                   // mtCustom with an OK button; it takes nothing from the answers
                                   // queue.
                                   shown.push_back({text, mtCustom, MsgDlgButton(mbOK)});
                                 }});
    saved_prompt_ = SetModalPromptHandlers({[this](const std::string& prompt, std::string& text) {
                                              prompts.push_back(prompt);
                                              // An empty queue and a queued nullopt both cancel,
                                              // but only the nullopt is removed. With {nullopt,
                                              // "abc"}, the first prompt returns false and the
                                              // second returns true with "abc".
                                              if (typed.empty() || !typed.front()) {
                                                if (!typed.empty()) typed.pop_front();
                                                return false;
                                              }
                                              text = *typed.front();
                                              typed.pop_front();
                                              return true;
                                            },
                                            {},
                                            {}});
  }
  ~TScriptedBoxes() {
    SetModalMessageHandlers(std::move(saved_messages_));
    SetModalPromptHandlers(std::move(saved_prompt_));
  }
  // The installed lambdas capture this, so a copy would leave them pointing at the first object,
  // and both destructors would restore handlers.
  TScriptedBoxes(const TScriptedBoxes&) = delete;
  TScriptedBoxes& operator=(const TScriptedBoxes&) = delete;

private:
  TModalMessageHandlers saved_messages_;
  TModalPromptHandlers saved_prompt_;
};

}  // namespace qv::testing_support
