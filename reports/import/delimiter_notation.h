#pragma once
// The notation of the import's delimiters as a person types them: named characters in angle
// brackets ("<CR><NL>", "<TAB>"), backslash escapes ("\t", "\\"), "#" with one or two decimal
// digits for a character code ("#9"); every other character stands for itself.

#include <string>
#include <string_view>

namespace qv {

// The delimiter that `notation` stands for. Raises Exception with the text a person sees for an
// unknown name, an unterminated name or an unsupported escape.
std::string DecodeDelimiter(std::string_view notation);

}  // namespace qv
