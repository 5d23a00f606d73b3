#pragma once
// Compiling Ovra text into its parse tree, and the colouring-only scan of the authoring side.
// Both hold the process-wide parse lock (YaccLock) for the whole scan; callers must not hold
// it themselves.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "script/engine/node.h"

namespace qv {

// Resolves an enumeration reference ("enum.Colour.Red") to its value.
using TEnumerationResolver = std::function<bool(const std::string&, Variant&)>;

// The outcome of one compile. On success Root is the tree (nil for an empty statement) and
// Nodes owns every node made; on failure Root is nil and the error fields tell where.
struct TOvraParse {
  bool Ok = false;
  TNode* Root = nullptr;
  std::vector<std::unique_ptr<TNode>> Nodes;
  // The newest node made by the parse; all of them follow through Chain.
  TNode* Chain = nullptr;
  std::string ErrorMessage;      // "syntax error", or what the scanner or a fold reported
  std::int32_t ErrorLine = 0;    // 1-based, counted from the start line
  std::int32_t ErrorColumn = 0;  // 0-based column where the last token starts
  std::string ErrorToken;        // the text of the last token
};

// Parses `text` (up to its first NUL) whose first line is line `start_line` + 1.
TOvraParse ParseOvraScript(std::string_view text, std::int32_t start_line = 0,
                           const TEnumerationResolver& resolve = {});

// "Syntax error at line L, col C. Last token is: T" for a failed parse.
std::string SyntaxErrorText(const TOvraParse& parse);

// Clears `attributes` and marks the colour class of every character of `text` that a token
// rule marks, building no tree; `request_flags` are the colouring request's flags. A text
// the scanner rejects ends the colouring quietly where it stopped.
void ColourOvraScript(std::string_view text, std::span<std::uint16_t> attributes, std::uint32_t request_flags);

}  // namespace qv
