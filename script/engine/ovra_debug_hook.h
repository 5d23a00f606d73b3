#pragma once
// IOvraDebugHook: what the evaluator asks of an attached debugger while a script runs. The
// debugger objects implement it; the evaluator calls it before each stepping position and
// when a run-time error is reported. Every member is called on the script's thread.

#include <cstdint>

namespace qv {

struct TOvraRuntimeError;
class TOvra;

// Break flags the debugger reports (GetBreakFlags).
constexpr std::uint32_t OVRA_BREAK_DEBUGGER_BLOCK = 0x2;
constexpr std::uint32_t OVRA_BREAK_DEBUGGER_HALT = 0x4;
constexpr std::uint32_t OVRA_BREAK_STEP = 0x10000;

// Why the evaluator stops (HandleBreakPoint).
constexpr std::int32_t OVRA_BREAK_REASON_STEP = 0;
constexpr std::int32_t OVRA_BREAK_REASON_BREAKPOINT = 1;
constexpr std::int32_t OVRA_BREAK_REASON_DEBUGGER_BLOCK = 2;
constexpr std::int32_t OVRA_BREAK_REASON_DEBUGGER_HALT = 5;

// Resume actions (a script's StepAction).
constexpr std::int32_t OVRA_STEP_ABORT = 0;
constexpr std::int32_t OVRA_STEP_CONTINUE = 1;
constexpr std::int32_t OVRA_STEP_INTO = 2;
constexpr std::int32_t OVRA_STEP_OVER = 3;
constexpr std::int32_t OVRA_STEP_OUT = 4;

class IOvraDebugHook {
public:
  virtual ~IOvraDebugHook() = default;
  // The debugger's current break flags (OVRA_BREAK_...).
  virtual std::uint32_t GetBreakFlags() = 0;
  // Stops at the script's current node for `reason` until the user resumes; returns the
  // resume action (OVRA_STEP_...).
  virtual std::int32_t HandleBreakPoint(TOvra& script, std::int32_t reason) = 0;
  // A run-time error that is reported: returns the resume action (OVRA_STEP_ABORT stops the
  // run) and sets `call_on_script_error` when the host's error report should follow.
  virtual std::int32_t HandleRuntimeError(TOvra& script, const TOvraRuntimeError& error,
                                          bool& call_on_script_error) = 0;
  // A run of a script object (or a debugger evaluation) ended.
  virtual void StepOutComplete() = 0;
  // A run of `script` starts (the debugger learns the thread it runs on).
  virtual void RunStarting(TOvra& /*script*/) {}
};

}  // namespace qv
