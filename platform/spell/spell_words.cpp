#include "platform/spell/spell_words.h"

#include <cstdint>

namespace qv::spell {
namespace {

// The code point at `i` and its length in bytes; an invalid sequence is one byte standing for
// itself (taken as a letter).
std::pair<std::uint32_t, std::size_t> CodePointAt(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return {0xFFFD, 1};
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

bool IsWordCode(std::uint32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // Latin-1 punctuation and symbols, the general punctuation block, CJK punctuation and the
  // byte-order mark / non-breaking spaces separate words; everything else is taken as a letter.
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x206F) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c == 0xFEFF || c == 0xFFFD) return c == 0xFFFD;
  return true;
}

bool IsApostrophe(std::uint32_t c) { return c == '\'' || c == 0x2019; }

}  // namespace

std::vector<TWordSpan> SpellWords(std::string_view text) {
  std::vector<TWordSpan> words;
  std::size_t i = 0;
  while (i < text.size()) {
    auto [code, length] = CodePointAt(text, i);
    if (!IsWordCode(code)) {
      i += length;
      continue;
    }
    const std::size_t start = i;
    i += length;
    while (i < text.size()) {
      auto [next, next_length] = CodePointAt(text, i);
      if (IsWordCode(next)) {
        i += next_length;
        continue;
      }
      // An apostrophe joins two letters of one word.
      if (IsApostrophe(next) && i + next_length < text.size()) {
        auto [after, after_length] = CodePointAt(text, i + next_length);
        if (IsWordCode(after)) {
          i += next_length + after_length;
          continue;
        }
      }
      break;
    }
    words.push_back({start, i - start});
  }
  return words;
}

std::size_t CountWords(std::string_view text) { return SpellWords(text).size(); }

bool HasDigit(std::string_view word) {
  for (char c : word)
    if (c >= '0' && c <= '9') return true;
  return false;
}

bool IsUpperCaseWord(std::string_view word) {
  bool letter = false;
  for (char c : word) {
    if (c >= 'a' && c <= 'z') return false;
    if (c >= 'A' && c <= 'Z') letter = true;
  }
  return letter;
}

bool InInternetAddress(std::string_view text, std::size_t start) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t from = start;
  while (from > 0 && !blank(text[from - 1])) --from;
  std::size_t to = start;
  while (to < text.size() && !blank(text[to])) ++to;
  const std::string_view run = text.substr(from, to - from);
  return run.find("://") != std::string_view::npos || run.find('@') != std::string_view::npos ||
         run.substr(0, 4) == "www.";
}

}  // namespace qv::spell
