/*
 * Measures how much machine stack the calling thread has left and keeps the frames of nested runs.
 * The two floors are worked out once per thread, then compared with the address of the current
 * frame. Push and Pop must pair up, because the caller's step line waits in the frame between
 * them.
 */
#include "script/engine/ovra_stack.h"

#include <algorithm>

#include "platform/rtl/thread_stack.h"

namespace qv {

namespace {

constexpr std::uintptr_t RUN_STACK_RESERVE = 2u * 1024u * 1024u;
constexpr std::uintptr_t EVALUATION_STACK_RESERVE = 1024u * 1024u;

// The lowest addresses a run and an evaluation step may start below, 0 when the thread's
// stack cannot be told.
struct TStackFloors {
  std::uintptr_t Run = 0;
  std::uintptr_t Evaluation = 0;
};

TStackFloors StackFloorsOfThisThread() noexcept {
  TStackFloors floors;
  TThreadStack stack;
  if (!ThisThreadStack(stack)) return floors;
  const std::uintptr_t size = stack.High - stack.Low;
  // A stack of 8 MB keeps the full 2 MB and 1 MB; one of 1 MB keeps 512 KB and 256 KB, so a small
  // thread can still start a run.
  floors.Run = stack.Low + std::min<std::uintptr_t>(RUN_STACK_RESERVE, size / 2);
  floors.Evaluation = stack.Low + std::min<std::uintptr_t>(EVALUATION_STACK_RESERVE, size / 4);
  return floors;
}

const TStackFloors& ThisThreadsFloors() noexcept {
  thread_local const TStackFloors floors = StackFloorsOfThisThread();
  return floors;
}

bool Below(std::uintptr_t floor) noexcept {
  // The stack grows towards lower addresses, so being under the floor means the reserve is already
  // in use. A floor of 0 turns the check off.
  return floor != 0 && reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor;
}

}  // namespace

bool OvraRunStackLow() noexcept { return Below(ThisThreadsFloors().Run); }

namespace ovra_stack_detail {

thread_local constinit std::uintptr_t EvaluationFloor = 0;

bool FirstEvaluationStackCheck() noexcept {
  const std::uintptr_t floor = ThisThreadsFloors().Evaluation;
  // Storing 1 instead of 0 marks the thread as asked: no frame lies below address 1, so the inline
  // check answers false without calling here again.
  EvaluationFloor = floor != 0 ? floor : 1;
  return Below(floor);
}

}  // namespace ovra_stack_detail

void TOvraStack::Push(TOvra* script, const std::string& name, TNode* node, std::int32_t& step_line) {
  TOvraStackEntryRef entry = spare_ ? std::move(spare_) : std::make_shared<TOvraStackEntry>();
  entry->FrameName = name;
  entry->CurrentNode = node;
  entry->Script = script;
  entry->SavedStepLine = step_line;
  entries_.push_back(std::move(entry));
  step_line = -1;
}

void TOvraStack::Pop(std::int32_t& step_line) {
  if (entries_.empty()) return;
  TOvraStackEntryRef& top = entries_.back();
  step_line = top->SavedStepLine;
  // Once moved out, this is the stack's sole reference, so a use count of 1 below means nobody
  // else holds the frame.
  TOvraStackEntryRef entry = std::move(top);
  entries_.pop_back();
  // A frame nothing else holds starts the next one (a debugger's view may still hold it).
  entry->Result.Clear();
  if (!spare_ && entry.use_count() == 1) {
    *entry = TOvraStackEntry();
    spare_ = std::move(entry);
  }
}

TOvraStackEntryRef TOvraStack::EntryAt(std::size_t index) const {
  if (index >= entries_.size()) return nullptr;
  return entries_[entries_.size() - 1 - index];
}

}  // namespace qv
