// Runs arbitrary Ovra texts through the compiled form (the handlers made from a parse tree,
// ovra_compiled.h) and the tree walk it falls back to: whatever the text, a run ends with its
// result or an error, within the script's step limit and the evaluator's limit on nesting, and
// leaves nothing behind. The script runs on its own: no engine and no host, so a name is a
// local or an error, and nothing outside the process is reached.
//
// Texts with a string literal are passed over: the compiled form runs on Integers, and strings
// doubled in a loop would take the memory of the machine long before the step limit ends them.
// An allocation larger than the process could ever need answers out of memory (a script may
// declare a huge array), which the engine reports as the script's error.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "script/engine/ovra_compiled.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_stack.h"
#include "script/engine/ovra_syntax.h"

extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }

namespace {

// Loop rounds and framed evaluations one text may take.
constexpr std::int64_t kStepLimit = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find_first_of("'\"") != std::string_view::npos) return 0;
  qv::TOvraParse parse = qv::ParseOvraScript(text);
  if (!parse.Ok) return 0;
  qv::SetOvraCompiledForm(true);
  qv::TOvraStack stack;
  {
    qv::TOvra script(&stack);
    script.StepLimit = kStepLimit;
    script.OnScriptError = [](const qv::TOvraRuntimeError&) {};
    std::int32_t step_line = -1;
    stack.Push(&script, "Ovra", parse.Root, step_line);
    qv::Variant result;
    try {
      script.Run(parse.Root, result);
    } catch (const std::exception&) {
      // An error of the script (or its step limit): the run is over.
    }
    stack.Pop(step_line);
  }
  return 0;
}
