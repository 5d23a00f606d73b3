#pragma once
// TOvraStack: the engine's stack of running scripts, procedures and debugger evaluations,
// newest first. The evaluator keeps the top entry's current node and stack marks current;
// entries are shared, so a debugger may keep one after its frame ended.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "script/engine/node.h"

namespace qv {

class TOvra;

// Guards of the calling thread's machine stack, so that deep nesting ends as a run-time error
// instead of overflowing it. A run (a script started, also by another script) keeps a reserve
// of 2 MB, at most half the thread's stack; an evaluation step keeps 1 MB, at most a quarter,
// for the work of the node itself (operators, host calls, error reports). True when the caller
// has less than that left; false when the thread's stack cannot be told.
bool OvraRunStackLow() noexcept;

namespace ovra_stack_detail {
// The lowest address the calling thread's evaluation steps may start below: 0 until the
// thread first asks, 1 when its stack cannot be told. Read on every step, so it is a plain
// thread-local value and the check inlines.
extern thread_local constinit std::uintptr_t EvaluationFloor;
bool FirstEvaluationStackCheck() noexcept;
}  // namespace ovra_stack_detail

inline bool OvraEvaluationStackLow() noexcept {
  const std::uintptr_t floor = ovra_stack_detail::EvaluationFloor;
  if (floor == 0) [[unlikely]]
    return ovra_stack_detail::FirstEvaluationStackCheck();
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor;
}

struct TOvraStackEntry {
  std::intptr_t StackMark = 0;
  std::intptr_t StackLimit = 0;
  std::string FrameName;
  TNode* CurrentNode = nullptr;
  TOvra* Script = nullptr;
  std::int32_t SavedStepLine = -1;
  Variant Result;
};

using TOvraStackEntryRef = std::shared_ptr<TOvraStackEntry>;

class TOvraStack;

// The frame of one node evaluation, for as long as it lives: one level deeper, and the top
// entry's current node and stack marks set to the node's (the node stays the current one
// when the frame ends).
class TOvraNodeFrame {
public:
  TOvraNodeFrame(TOvraStack* stack, TNode* node, std::int32_t& depth) noexcept;
  TOvraNodeFrame(const TOvraNodeFrame&) = delete;
  TOvraNodeFrame& operator=(const TOvraNodeFrame&) = delete;
  ~TOvraNodeFrame();

private:
  TOvraStack* stack_;
  TNode* node_;
  std::intptr_t previous_mark_ = 0;
  std::int32_t& depth_;
};

class TOvraStack {
public:
  // Puts a new frame on top, saving `step_line` in it; `step_line` becomes -1.
  void Push(TOvra* script, const std::string& name, TNode* node, std::int32_t& step_line);
  // Drops the top frame and gives back the step line its Push saved; nothing when empty.
  void Pop(std::int32_t& step_line);
  // The newest frame, nil when empty.
  TOvraStackEntry* Top() const noexcept { return entries_.empty() ? nullptr : entries_.back().get(); }
  // The frame `index` places below the top (0 is the newest), nil beyond the end.
  TOvraStackEntryRef EntryAt(std::size_t index) const;
  std::size_t Count() const noexcept { return entries_.size(); }
  // Drops the stack's reference on every frame.
  void Clear() noexcept {
    entries_.clear();
    spare_.reset();
  }

private:
  std::vector<TOvraStackEntryRef> entries_;  // oldest first
  // A dropped frame kept for the next Push.
  TOvraStackEntryRef spare_;
};

inline TOvraNodeFrame::TOvraNodeFrame(TOvraStack* stack, TNode* node, std::int32_t& depth) noexcept
    : stack_(stack), node_(node), depth_(++depth) {
  if (TOvraStackEntry* top = stack != nullptr ? stack->Top() : nullptr) {
    previous_mark_ = top->StackMark;
    top->CurrentNode = node;
    top->StackMark = reinterpret_cast<std::intptr_t>(&previous_mark_);
    top->StackLimit = 1;
  }
}

inline TOvraNodeFrame::~TOvraNodeFrame() {
  --depth_;
  if (stack_ == nullptr) return;
  if (TOvraStackEntry* top = stack_->Top()) {
    top->CurrentNode = node_;
    top->StackMark = previous_mark_;
    top->StackLimit = 1;
  }
}

}  // namespace qv
