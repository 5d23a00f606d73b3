#pragma once
// Small routines of the script host that other units call.

#include <string>
#include <string_view>

namespace qv {

class TSymbol;
class TSymbolTable;

// True when every character of `text` occurs in `allowed` (case-sensitive); true for an empty
// text.
bool ContainsOnlyChars(std::string_view text, std::string_view allowed);

// A new variable `name` of type `type_name` at level 0 of `table`, with one reference for the
// caller; null, and nothing added, when making it fails (a name already declared, a type that
// does not resolve).
TSymbol* NewTableSymbol(TSymbolTable& table, const std::string& name, const std::string& type_name);

}  // namespace qv
