#pragma once
// The standard MAPI property names, in the order of property_tags.txt without its alternative
// names (generated at build time).

#include <cstddef>

namespace qv {

struct TStandardPropertyName {
  const char* name;  // "PR_SUBJECT"
  unsigned id;       // the property id
};

extern const TStandardPropertyName kStandardPropertyNames[];
extern const std::size_t kStandardPropertyNameCount;
// The lines of the tag table (the members of PR_TYPES).
extern const std::size_t kPropertyTagCount;

}  // namespace qv
