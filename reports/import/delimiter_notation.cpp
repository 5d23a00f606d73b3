// The import delimiters' notation.

#include "reports/import/delimiter_notation.h"

#include <array>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

struct TNamedCharacter {
  std::string_view name;
  char character;
};

// Several names may share a character. DecodeDelimiter takes the first entry that matches, and its
// error text lists these names, so the two must change together.
constexpr std::array<TNamedCharacter, 8> kNamedCharacters = {{
    {"NL", '\n'},
    {"LF", '\n'},
    {"CR", '\r'},
    {"FF", '\f'},
    {"TB", '\t'},
    {"TAB", '\t'},
    {"SP", ' '},
    {"SPACE", ' '},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Scans from left to right; each branch appends one character and moves `at` past what it used.
// "<CR>\t#9" gives a carriage return and two tabs, and an empty notation gives an empty delimiter.
std::string DecodeDelimiter(std::string_view notation) {
  std::string result;
  std::size_t at = 0;
  while (at < notation.size()) {
    const char c = notation[at];
    if (c == '<') {
      // The name lies strictly between the brackets, so "<>" yields an empty name and is refused
      // as unknown.
      const std::size_t close = notation.find('>', at + 1);
      if (close == std::string_view::npos) throw Exception("Unterminated <xxx> token name.");
      const std::string_view name = notation.substr(at + 1, close - at - 1);
      bool known = false;
      for (const TNamedCharacter& named : kNamedCharacters)
        if (SameText(name, named.name)) {
          result += named.character;
          known = true;
          break;
        }
      if (!known)
        throw Exception("Unable to understand <" + std::string(name) +
                        ">. Only <NL>/<LF>, <CR>, <FF>, <TB>/<TAB> and <SP>/<SPACE> supported.");
      at = close + 1;
    } else if (c == '\\') {
      // A backslash at the very end has nothing to escape and stands for itself.
      if (at + 1 == notation.size()) {
        result += c;
        ++at;
        continue;
      }
      const char escaped = notation[at + 1];
      switch (escaped) {
        case 'n': result += '\n'; break;
        case 'r': result += '\r'; break;
        case 'f': result += '\f'; break;
        case 't': result += '\t'; break;
        case '\\': result += '\\'; break;
        default:
          throw Exception(std::string("Unsupported escape sequence '\\") + escaped +
                          "'. Only support '\\n', '\\r', '\\f', '\\t' and '\\\\'.");
      }
      at += 2;
    } else if (c == '#' && at + 1 < notation.size() && IsDigit(notation[at + 1])) {
      // At most two digits make the code, so it always stays below 256.
      int code = notation[at + 1] - '0';
      at += 2;
      // The second digit is optional and a third is ordinary text: "#9" is a tab, "#124" is
      // character 12 followed by "4". A "#" without a digit never gets here and is copied as it
      // is.
      if (at < notation.size() && IsDigit(notation[at])) code = code * 10 + (notation[at++] - '0');
      result += static_cast<char>(code);
    } else {
      result += c;
      ++at;
    }
  }
  return result;
}

}  // namespace qv
