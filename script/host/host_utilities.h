#pragma once
// Small routines of the script host that other units call.

#include <string_view>

namespace qv {

// True when every character of `text` occurs in `allowed` (case-sensitive); true for an empty
// text.
bool ContainsOnlyChars(std::string_view text, std::string_view allowed);

}  // namespace qv
