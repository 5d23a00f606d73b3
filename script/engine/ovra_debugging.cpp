// The evaluator's side of debugging and of the statements that reach the user: the step
// check before each node, DIALOG, and the host globals they use.

#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_tokens.h"

namespace qv {

IQvOvraGlobals* TOvra::HostGlobals() const noexcept {
  if (Host != nullptr) return Host->HostGlobals();
  return Engine != nullptr ? Engine->HostGlobals.Get() : nullptr;
}

void TOvra::StepHook(TNode* node) {
  if (!IsCodePosition(*node) || StepSuppress > 0 || !ReportErrors) return;
  if (stack_ != nullptr) {
    if (TOvraStackEntry* top = stack_->Top()) top->CurrentNode = node;
  }
  IOvraDebugHook* debugger = Engine != nullptr ? Engine->Debugger : nullptr;
  if (debugger == nullptr || node->Start == NODE_NO_SPAN) return;
  const std::int32_t line = static_cast<std::int32_t>(node->Line);
  const bool new_line = line != LastStepLine;
  std::int32_t reason = -1;
  if (node->Breakpoint && new_line) {
    reason = OVRA_BREAK_REASON_BREAKPOINT;
  } else {
    switch (StepAction) {
      case OVRA_STEP_ABORT:
        LastStepLine = -1;
        StepAction = OVRA_STEP_CONTINUE;
        throw AbortException();
      case OVRA_STEP_INTO:
      case OVRA_STEP_OVER:
        if (new_line) {
          reason = OVRA_BREAK_REASON_STEP;
          StepAction = OVRA_STEP_CONTINUE;
        }
        break;
      case OVRA_STEP_OUT: StepAction = OVRA_STEP_CONTINUE; break;
      default: break;
    }
  }
  if (new_line) {
    const std::uint32_t flags = debugger->GetBreakFlags();
    if ((flags & OVRA_BREAK_DEBUGGER_BLOCK) != 0) {
      reason = OVRA_BREAK_REASON_DEBUGGER_BLOCK;
    } else if ((flags & OVRA_BREAK_DEBUGGER_HALT) != 0) {
      reason = OVRA_BREAK_REASON_DEBUGGER_HALT;
    } else if ((flags & OVRA_BREAK_STEP) != 0) {
      reason = OVRA_BREAK_REASON_STEP;
    }
  }
  if (reason < 0) return;
  LastStepLine = line;
  StepAction = debugger->HandleBreakPoint(*this, reason);
  if (StepAction == OVRA_STEP_ABORT) {
    LastStepLine = -1;
    StepAction = OVRA_STEP_CONTINUE;
    throw AbortException();
  }
}

void TOvra::Dialog(TNode* node) {
  Variant value;
  EvaluateValue(node->Child(0), value);
  const std::string text = value.ToString();
  if (IQvOvraGlobals* host = HostGlobals()) {
    OleCheck(host->Dialog(text));
  } else if (Engine != nullptr && Engine->ShowDialog) {
    Engine->ShowDialog(text);
  } else {
    OvraDefaultShowDialog(text);
  }
}

}  // namespace qv
