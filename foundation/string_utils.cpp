#include "foundation/string_utils.h"

#include "platform/rtl/text.h"

namespace qv {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The text before its first NUL: the helpers below treat a NUL as the end of the text.
std::string_view UpToNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

std::unique_ptr<TStringList> SplitBySeparators(std::string_view text, const std::vector<std::string>& separators,
                                               bool trim) {
  auto parts = std::make_unique<TStringList>();
  auto add = [&](std::string_view part) { parts->Add(trim ? Trim(part) : std::string(part)); };
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string* match = nullptr;
    for (const std::string& separator : separators) {
      if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
        match = &separator;
        break;
      }
    }
    if (match) {
      add(text.substr(start, i - start));
      i += match->size();
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) add(text.substr(start));
  return parts;
}

bool HasLetter(std::string_view text) {
  for (const char c : text)
    if (IsAsciiLetter(c)) return true;
  return false;
}

std::string PrefixThroughFirstLetter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (IsAsciiLetter(text[i])) return std::string(text.substr(0, i + 1));
  return {};
}

std::string CapitalizeWords(std::string_view text) {
  std::string out(text);
  bool word_start = true;
  for (char& c : out) {
    if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    word_start = c == ' ' || c == '\t' || c == '\r' || c == '\n';
  }
  return out;
}

bool ContainsCharOf(std::string_view chars, std::string_view text) {
  bool in_set[256] = {};
  for (const char c : chars) in_set[static_cast<unsigned char>(c)] = true;
  for (const char c : text)
    if (in_set[static_cast<unsigned char>(c)]) return true;
  return false;
}

std::string XmlEscape(std::string_view text) {
  text = UpToNul(text);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string XmlUnescape(std::string_view text) {
  struct Entity {
    std::string_view name;
    char value;
  };
  static constexpr Entity kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};

  text = UpToNul(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const std::size_t semicolon = text.find(';', i + 1);
    if (semicolon == std::string_view::npos) break;
    const std::string_view name = text.substr(i + 1, semicolon - i - 1);
    for (const Entity& e : kEntities) {
      if (SameText(name, e.name)) {
        out += e.value;
        break;
      }
    }
    i = semicolon + 1;
  }
  return out;
}

}  // namespace qv
