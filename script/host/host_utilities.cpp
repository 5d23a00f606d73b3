#include "script/host/host_utilities.h"

#include "script/engine/symbol.h"

namespace qv {

bool ContainsOnlyChars(std::string_view text, std::string_view allowed) {
  for (char c : text)
    if (allowed.find(c) == std::string_view::npos) return false;
  return true;
}

TSymbol* NewTableSymbol(TSymbolTable& table, const std::string& name, const std::string& type_name) {
  try {
    TSymbol* symbol = table.Add(0, name, type_name);
    if (symbol) symbol->AddRef();
    return symbol;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace qv
