#pragma once
// Small text helpers shared by the whole program: splitting at separators, letter tests, word
// capitalisation and XML entity escaping. Texts are handled byte by byte; only ASCII letters
// count as letters, so the bytes of a UTF-8 character are never changed.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

namespace qv {

// A new list of the parts of `text` between any of the separators. At each position the
// separators are tried in their order, compared exactly (case matters); the first that
// matches ends the current part. Two separators in a row give an empty part, while a text
// ending in a separator gives no empty last part (nor does an empty text give one). With
// `trim` each part loses its leading and trailing blanks and control characters. An empty
// separator never matches. The list finds names without regard to case (name=value access).
std::unique_ptr<TStringList> SplitBySeparators(std::string_view text, const std::vector<std::string>& separators,
                                               bool trim = true);

// Whether the text holds an ASCII letter (A-Z, a-z).
bool HasLetter(std::string_view text);

// The text up to and including its first ASCII letter; empty when it has none.
std::string PrefixThroughFirstLetter(std::string_view text);

// A copy with a-z made upper case at the first position and after every blank, tab, CR or LF;
// every other character is left as it is (an apostrophe starts no word).
std::string CapitalizeWords(std::string_view text);

// Whether some byte of `text` is one of the bytes of `chars` (the set).
bool ContainsCharOf(std::string_view chars, std::string_view text);

// The text, up to its first NUL, with the double quote, &, ', < and > replaced by "&quot;",
// "&amp;", "&apos;", "&lt;" and "&gt;".
std::string XmlEscape(std::string_view text);

// The text, up to its first NUL, with the entities amp, lt, gt, quot and apos (in any letter
// case) replaced by their characters. Any other entity ("&name;") is dropped, and an "&" with
// no ";" after it drops the rest of the text.
std::string XmlUnescape(std::string_view text);

}  // namespace qv
