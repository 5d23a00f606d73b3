// Feeds arbitrary texts to the Ovra parser and to the colouring scan, and compiles every tree
// that parses: none of them may crash, leak or read outside the text, whatever the text holds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "foundation/parsing/lex_lib.h"
#include "script/engine/ovra_compiled.h"
#include "script/engine/ovra_syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qv::TOvraParse parse = qv::ParseOvraScript(text);
  if (!parse.Ok) {
    (void)qv::SyntaxErrorText(parse);
  } else {
    std::map<std::int32_t, qv::TNodeList> lines;
    qv::CollectNodesByLine(parse.Root, 0, static_cast<std::int32_t>(size), lines);
    const qv::TOvraCompiledTree compiled(parse.Root);
    (void)compiled.Root();
  }
  std::vector<std::uint16_t> attributes(size);
  qv::ColourOvraScript(text, attributes, qv::LEX_REQUEST_DEPENDENCY_SCAN | qv::LEX_REQUEST_THIS);
  return 0;
}
