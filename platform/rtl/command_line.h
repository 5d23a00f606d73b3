#pragma once
// Command lines split into words without a shell.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Splits a command line into program and arguments: blanks separate words; '...' keeps its
// text as it is; "..." keeps its text with \" \\ \$ and \` taken as the character; a
// backslash outside quotes takes the next character as it is. No other character has a
// meaning: ";", "|", "&", "$(...)" and the like are ordinary text. Raises EConvertError for an
// unclosed quote.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace qv
