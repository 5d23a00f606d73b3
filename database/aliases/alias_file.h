#pragma once
// The tag reader of alias files (root tag "qvi"): the opening tags of a file with their
// attributes, as TDBAliases::ParseAliasFile reads them. It only reads text: no download starts.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// One opening tag: its name and the attributes that had a name and a non-empty value, in
// the order the file gives them (entities such as "&amp;" already replaced).
struct TAliasFileTag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  // The value of the first attribute of that name (without regard to case); empty when none.
  std::string Attribute(std::string_view name_wanted) const;
};

// The opening tags of an alias file in order; closing tags and text between tags are skipped.
// A name or value is a quoted text (up to its closing quote or the line's end) or a run up to
// a blank or one of / < = >, a backslash taking the next character literally.
std::vector<TAliasFileTag> ReadAliasFileTags(std::string_view text);

}  // namespace qv
