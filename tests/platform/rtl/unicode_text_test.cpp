#include "platform/rtl/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Byte sequences that are not UTF-8 although they look like it, and well-formed ones at the
// edges, each as the UTF-16 it converts to and as the 8-bit reading gives it.
TEST(UnicodeText, MalformedUtf8BecomesReplacementsOrWindows1252) {
  struct TCase {
    const char* name;
    std::string bytes;
    bool well_formed;
    std::u16string utf16;
    std::string eight_bit;  // Utf8OrCp1252
  };
  const TCase cases[] = {
      {"ASCII", "plain", true, u"plain", "plain"},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA7", true, u"\u00E9\u20AC\U0001F4E7",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA7"},
      {"the last code point", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {"Windows-1252 text", "caf\xE9 \x80", false, u"caf\uFFFD \uFFFD", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"overlong slash", "\xC0\xAF", false, u"\uFFFD\uFFFD", "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD",
       "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"cut short", "a\xE2\x82", false, u"a\uFFFD\uFFFD", "a\xC3\xA2\xE2\x80\x9A"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.well_formed);
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.utf16);
    EXPECT_EQ(Utf8OrCp1252(c.bytes), c.eight_bit);
    if (c.well_formed) {
      EXPECT_EQ(Utf16ToUtf8(c.utf16), c.bytes);
    }
  }
}

TEST(UnicodeText, UnpairedSurrogatesOfUtf16BecomeReplacements) {
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800"
                        u"b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // the wrong order, then a lone high
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x\0y", 3)), std::string("x\0y", 3));
}

}  // namespace
}  // namespace qv
