#pragma once
// Compact texts of tokens and trees for the scanner and parser tests.

#include <string>
#include <string_view>

#include "script/engine/node.h"

namespace qv::test {

// The tokens of `text`, each as its number, with the value of name and constant nodes:
// "331:x 327 337:1". A scanner error ends the text with "!" and its message.
std::string TokenStream(std::string_view text);

// A tree (or chain) in prefix form: (:= x (+ a 1)); chains in brackets; nil as "-".
std::string TreeText(const TNode* node);
// A node, or a whole chain in brackets when the node has siblings after it.
std::string ChainText(const TNode* node);

}  // namespace qv::test
