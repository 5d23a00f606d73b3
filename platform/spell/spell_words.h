#pragma once
// The words of a text as the spelling layer sees them. A word is a run of letters and digits;
// an apostrophe (' or U+2019) between two letters belongs to the word ("don't"). Texts are UTF-8;
// positions and lengths count bytes. A byte sequence that is not UTF-8 counts as a letter, so
// every text splits without failure.

#include <cstddef>
#include <string_view>
#include <vector>

namespace qv::spell {

struct TWordSpan {
  std::size_t Start = 0;
  std::size_t Length = 0;
  bool operator==(const TWordSpan&) const = default;
};

// The words of `text` in order.
std::vector<TWordSpan> SpellWords(std::string_view text);
// How many words `text` holds.
std::size_t CountWords(std::string_view text);

// Whether `word` holds a digit.
bool HasDigit(std::string_view word);
// Whether `word` has letters and no lower-case ASCII letter ("NASA", "ABC123").
bool IsUpperCaseWord(std::string_view word);
// Whether the word starting at `start` of `text` is part of an internet address: the run of
// non-blank characters around it holds "://", "@" or begins with "www.".
bool InInternetAddress(std::string_view text, std::size_t start);

}  // namespace qv::spell
