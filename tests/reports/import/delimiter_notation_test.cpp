// The delimiters' notation as a person types it: named characters, escapes, character codes,
// and the errors a wrong notation gives.

#include "reports/import/delimiter_notation.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

// A character code takes at most two digits: "#124" is read as 12, a form feed, followed by a
// plain "4". A # without a digit after it stands for itself, so "##9" is a # and a tab. A
// backslash at the very end also stays as it is.
TEST(DelimiterNotation, NamesEscapesAndCodesStandForTheirCharacters) {
  struct TCase {
    const char* notation;
    std::string decoded;
  };
  const TCase cases[] = {
      {"|", "|"},
      {"<CR><NL>", "\r\n"},
      {"<cr><lf>", "\r\n"},
      {"<TB>", "\t"},
      {"<Tab>,<SP><SPACE>", "\t,  "},
      {"<FF>", "\f"},
      {"\\t", "\t"},
      {"\\n\\r\\f", "\n\r\f"},
      {"\\\\", "\\"},
      {"a\\", "a\\"},
      {"#9", "\t"},
      {"#13#10", "\r\n"},
      {"#124", std::string(1, '\x0c') + "4"},
      {"#", "#"},
      {"#x", "#x"},
      {"##9", "#\t"},
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(DecodeDelimiter(c.notation), c.decoded) << c.notation;
}

TEST(DelimiterNotation, AWrongNotationSaysWhatIsSupported) {
  struct TCase {
    const char* notation;
    const char* message;
  };
  // The message quotes only the token that failed: "|<>" names <> and not the valid delimiter
  // before it.
  const TCase cases[] = {
      {"<XX>", "Unable to understand <XX>. Only <NL>/<LF>, <CR>, <FF>, <TB>/<TAB> and <SP>/<SPACE> supported."},
      {"|<>", "Unable to understand <>. Only <NL>/<LF>, <CR>, <FF>, <TB>/<TAB> and <SP>/<SPACE> supported."},
      {"<CR", "Unterminated <xxx> token name."},
      {"\\q", "Unsupported escape sequence '\\q'. Only support '\\n', '\\r', '\\f', '\\t' and '\\\\'."},
  };
  for (const TCase& c : cases) {
    try {
      DecodeDelimiter(c.notation);
      // ADD_FAILURE lets the loop go on to the remaining notations, where FAIL would leave the
      // test.
      ADD_FAILURE() << c.notation << " decoded";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.notation;
    }
  }
}

}  // namespace
}  // namespace qv
