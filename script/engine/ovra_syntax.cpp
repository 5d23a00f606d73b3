/*
 * Builds a parse tree or colour attributes from Ovra text, with a new scanner and parser for each
 * call. Compiling runs the grammar over the tokens, while colouring pulls the tokens alone and
 * keeps only the marks they leave.
 */
#include "script/engine/ovra_syntax.h"

#include <algorithm>
#include <mutex>

#include "foundation/parsing/yacc_lib.h"
#include "script/engine/ovra_parser.h"

namespace qv {
namespace {

// Without a NUL, find gives npos and substr keeps the whole text.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

TOvraParse ParseOvraScript(std::string_view text, std::int32_t start_line, const TEnumerationResolver& resolve) {
  std::lock_guard<std::mutex> lock(YaccLock());
  TOvraParse result;
  TYaccLib lib;
  lib.SetInput(UpToNul(text));
  lib.LexClear();
  lib.BaseLine = start_line;
  TOvraParser parser(lib);
  parser.ResolveEnumeration = resolve;
  try {
    result.Ok = parser.yyparse() == 0;
    if (!result.Ok) result.ErrorMessage = "syntax error";
  } catch (const EYaccException& e) {
    result.ErrorMessage = e.Message();
    result.ErrorLine = lib.ErrorLine;
    // Steps back over the token: column 9 with a token of 3 characters gives 6, and a token longer
    // than the column gives 0.
    result.ErrorColumn = std::max(0, lib.ErrorColumn - static_cast<std::int32_t>(lib.ErrorText.size()));
    result.ErrorToken = lib.ErrorText;
  }
  if (result.Ok) {
    result.Root = parser.Root;
    result.Chain = parser.Nodes.ChainHead();
    // The parser ends with this call, so the result must take the nodes over for Root and Chain to
    // stay valid.
    result.Nodes = parser.Nodes.TakeNodes();
  }
  return result;
}

std::string SyntaxErrorText(const TOvraParse& parse) {
  return "Syntax error at line " + std::to_string(parse.ErrorLine) + ", col " + std::to_string(parse.ErrorColumn) +
         ". Last token is: " + parse.ErrorToken;
}

void ColourOvraScript(std::string_view text, std::span<std::uint16_t> attributes, std::uint32_t request_flags) {
  std::lock_guard<std::mutex> lock(YaccLock());
  // Cleared before scanning, so whatever the scan does not reach stays 0.
  std::fill(attributes.begin(), attributes.end(), std::uint16_t{0});
  TYaccLib lib;
  lib.SetInput(UpToNul(text));
  lib.SetAttributeBuffer(attributes, request_flags);
  lib.LexClear();
  TOvraParser parser(lib);
  parser.Nodes.NoNodes = true;
  try {
    while (parser.yylex() != 0) {}
  } catch (const Exception&) {
    // Colouring shows what it reached; the compile reports the error.
  }
}

}  // namespace qv
