#include "script/host/host_utilities.h"

namespace qv {

bool ContainsOnlyChars(std::string_view text, std::string_view allowed) {
  for (char c : text)
    if (allowed.find(c) == std::string_view::npos) return false;
  return true;
}

}  // namespace qv
