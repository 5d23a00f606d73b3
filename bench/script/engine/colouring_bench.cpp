// Colouring as a script editor asks for it on every keystroke: the whole of a 100 KB script
// marked character by character, against a plain scan of the same text (the scanner run over
// it without marking anything).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/parsing/yacc_lib.h"
#include "platform/activescript/active_script.h"
#include "script/engine/ovra_parser.h"
#include "script/engine/ovra_syntax.h"

namespace qv {
namespace {

constexpr std::size_t kScriptSize = 100 * 1024;

// A field script of the kind the program's forms carry, repeated to the size wanted.
const std::string& Script() {
  static const std::string script = [] {
    const std::string part =
        "// Fees of the matter, recalculated when the hours change\n"
        "var\n"
        "  total, rate: Double;\n"
        "  name: String;\n"
        "begin\n"
        "  rate := 150.5; total := 0;\n"
        "  name := Self.Client + ' & Co';\n"
        "  for i := 1 to Grid.RowCount do begin\n"
        "    if Grid.Cells[3, i] <> '' then total := total + Grid.Cells[3, i] * rate\n"
        "    else total := total + $ff mod 7;\n"
        "  end;\n"
        "  (* the cap of the retainer *)\n"
        "  if total > 2000 then total := 2000;\n"
        "  Result := Format('%s: %.2f', [name, total])\n"
        "end;\n";
    std::string text;
    while (text.size() + part.size() <= kScriptSize) text += part;
    return text;
  }();
  return script;
}

void BM_ColourScript(benchmark::State& state) {
  const std::string& text = Script();
  std::vector<std::uint16_t> attributes(text.size());
  // The scan must reach the end: the last "end" is a keyword.
  ColourOvraScript(text, attributes, GETATTRTYPE_DEPSCAN | GETATTRFLAG_THIS);
  if (attributes[text.size() - 3] != SOURCETEXT_ATTR_KEYWORD) {
    state.SkipWithError("the colouring stopped before the end of the script");
    return;
  }
  for (auto _ : state) {
    ColourOvraScript(text, attributes, GETATTRTYPE_DEPSCAN | GETATTRFLAG_THIS);
    benchmark::DoNotOptimize(attributes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_PlainScan(benchmark::State& state) {
  const std::string& text = Script();
  for (auto _ : state) {
    std::lock_guard<std::mutex> lock(YaccLock());
    TYaccLib lib;
    lib.SetInput(text);
    lib.LexClear();
    TOvraParser parser(lib);
    parser.Nodes.NoNodes = true;
    int tokens = 0;
    while (parser.yylex() != 0) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ColourScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
