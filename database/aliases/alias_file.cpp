/*
 * Scans XML-like text into a flat list of opening tags in the order they appear. ReadAliasFileTags
 * moves one index through the text and ReadToken advances it past each name and value. Closing
 * tags and text between tags are skipped, and nesting is not recorded.
 */
#include "database/aliases/alias_file.h"

#include "foundation/string_utils.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EndsToken(char c) { return IsBlank(c) || c == '/' || c == '<' || c == '=' || c == '>'; }

// Quoted text ends at the closing quote or the line's end and keeps its backslashes. Unquoted, a
// backslash takes the next character literally: a\/b gives a/b, while a/b stops at a.
std::string ReadToken(std::string_view text, std::size_t& at) {
  std::string token;
  if (at < text.size() && text[at] == '"') {
    ++at;
    while (at < text.size() && text[at] != '"' && text[at] != '\r' && text[at] != '\n') token += text[at++];
    if (at < text.size() && text[at] == '"') ++at;
  } else {
    while (at < text.size() && !EndsToken(text[at])) {
      if (text[at] == '\\' && at + 1 < text.size()) ++at;
      token += text[at++];
    }
  }
  return XmlUnescape(token);
}

}  // namespace

std::string TAliasFileTag::Attribute(std::string_view name_wanted) const {
  // The first match wins when a name is repeated.
  for (const auto& [key, value] : attributes)
    if (SameText(key, name_wanted)) return value;
  return {};
}

std::vector<TAliasFileTag> ReadAliasFileTags(std::string_view text) {
  std::vector<TAliasFileTag> tags;
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    ++at;
    if (at < text.size() && text[at] == '/') {
      at = text.find('>', at);
      if (at == std::string_view::npos) break;
      continue;
    }
    TAliasFileTag tag;
    tag.name = ReadToken(text, at);
    while (at < text.size()) {
      while (at < text.size() && IsBlank(text[at])) ++at;
      if (at >= text.size() || text[at] == '?' || text[at] == '/' || text[at] == '>' || text[at] == '<') break;
      std::string name = ReadToken(text, at);
      // ReadToken cannot move past "=", so without this step the next word would be taken as a
      // value instead of a name.
      if (name.empty() && at < text.size() && text[at] == '=') ++at;  // a stray "=": skip it
      while (at < text.size() && IsBlank(text[at])) ++at;
      std::string value;
      if (at < text.size() && text[at] == '=') {
        ++at;
        while (at < text.size() && IsBlank(text[at])) ++at;
        value = ReadToken(text, at);
      }
      // Attributes with an empty value are dropped, so Attribute answers the same for them as for
      // absent ones.
      if (!name.empty() && !value.empty()) tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace qv
