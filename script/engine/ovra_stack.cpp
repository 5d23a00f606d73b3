#include "script/engine/ovra_stack.h"

namespace qv {

void TOvraStack::Push(TOvra* script, const std::string& name, TNode* node, std::int32_t& step_line) {
  auto entry = std::make_shared<TOvraStackEntry>();
  entry->FrameName = name;
  entry->CurrentNode = node;
  entry->Script = script;
  entry->SavedStepLine = step_line;
  entries_.push_back(std::move(entry));
  step_line = -1;
}

void TOvraStack::Pop(std::int32_t& step_line) {
  if (entries_.empty()) return;
  step_line = entries_.back()->SavedStepLine;
  entries_.pop_back();
}

TOvraStackEntryRef TOvraStack::EntryAt(std::size_t index) const {
  if (index >= entries_.size()) return nullptr;
  return entries_[entries_.size() - 1 - index];
}

}  // namespace qv
