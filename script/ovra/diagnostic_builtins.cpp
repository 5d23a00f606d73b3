#include "script/ovra/diagnostic_builtins.h"

#include "foundation/program_errors.h"
#include "platform/activescript/active_debug.h"
#include "platform/com/error_info.h"
#include "script/engine/late_binding.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {
namespace {

// The first argument's text followed by the text of every further argument passed.
std::string MessageText(const TOvraCall& call) {
  std::string text = Resolved(call.Arg(0)).ToString();
  for (std::size_t i = 1; i < call.Count(); ++i)
    if (call.Has(i)) text += Resolved(call.Arg(i)).ToString();
  return text;
}

Variant LogErrorFn(TOvraCall& call) {
  ReportLoggedError(call.host.Session(), MessageText(call));
  call.host.ProcessMessages();
  return {};
}

Variant PrintFn(TOvraCall& call) {
  ReportConfigurationError(call.host.Session(), MessageText(call), false);
  return {};
}

Variant TraceFn(TOvraCall& call) {
  const std::string text = MessageText(call);
  if (IDebugApplication* application = call.host.DebugApplication()) {
    OleCheck(application->StartDebugSession());
    OleCheck(application->DebugOutput(BStr(text)));
  }
  return {};
}

Variant DebugStopFn(TOvraCall& call) {
  if (IDebugApplication* application = call.host.DebugApplication()) OleCheck(application->CauseBreak());
  return {};
}

Variant DebugEvalFn(TOvraCall& call) { return Variant(VariantToText(Plain(call.Arg(0)))); }

constexpr const char* kMessage[] = {"a", "b", "c", "d", "e", "f"};
constexpr const char* kAValue[] = {"aValue"};
constexpr std::span<const char* const> kNone;

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;

constexpr TOvraBuiltin kRows[] = {
    {"LogError", 0x155, kM, kMessage, 1, &LogErrorFn},
    {"Print", 0x156, kM, kMessage, 1, &PrintFn},
    {"Trace", 0x157, kM, kMessage, 1, &TraceFn},
    {"DebugEval", 0x165, TOvraMemberKind::kGetProperty, kAValue, 1, &DebugEvalFn},
    {"DebugStop", 0x173, kM, kNone, 0, &DebugStopFn},
};

}  // namespace

std::span<const TOvraBuiltin> DiagnosticBuiltins() { return kRows; }

}  // namespace qv::ovra
