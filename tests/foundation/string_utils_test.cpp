#include "foundation/string_utils.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/url_utils.h"

namespace qv {
namespace {

std::vector<std::string> Parts(const TStringList& list) {
  std::vector<std::string> parts;
  for (int i = 0; i < list.Count(); ++i) parts.push_back(list.Strings(i));
  return parts;
}

TEST(SplitBySeparators, SplitsAtTheFirstMatchingSeparator) {
  struct Case {
    std::string text;
    std::vector<std::string> separators;
    std::vector<std::string> parts;
  } const cases[] = {
      {"a;b;;c", {";"}, {"a", "b", "", "c"}},
      {"a;", {";"}, {"a"}},
      {";a", {";"}, {"", "a"}},
      {";", {";"}, {""}},
      {"", {";"}, {}},
      {"x, y\r\nz", {"\r\n", ","}, {"x", "y", "z"}},
      {" a ;\tb ; ", {";"}, {"a", "b", ""}},  // the remainder counts before it is trimmed
      {"1.2.3", {"."}, {"1", "2", "3"}},
      {"xaby", {"ab", "a"}, {"x", "y"}},  // separators are tried in their order
      {"xaby", {"a", "ab"}, {"x", "by"}},
      {"aXb", {"x"}, {"aXb"}},  // case matters
      {"a::b", {"::"}, {"a", "b"}},
      {"abc", {""}, {"abc"}},  // an empty separator never matches
      {"abc", {}, {"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parts(*SplitBySeparators(c.text, c.separators)), c.parts);
  }
}

TEST(SplitBySeparators, UntrimmedPartsAndNameLookup) {
  EXPECT_EQ(Parts(*SplitBySeparators(" a ; b", {";"}, false)), (std::vector<std::string>{" a ", " b"}));
  auto list = SplitBySeparators("Name=Smith, id=7", {","});
  EXPECT_EQ(list->Values("NAME"), "Smith");
  EXPECT_EQ(list->Values("Id"), "7");
}

TEST(StringUtils, LetterTestsAndCapitalisation) {
  struct Case {
    std::string text;
    bool has_letter;
    std::string prefix;
    std::string capitalized;
  } const cases[] = {
      {"", false, "", ""},
      {"hello world", true, "h", "Hello World"},
      {"o'neil", true, "o", "O'neil"},
      {"12-ab", true, "12-a", "12-ab"},
      {"2024", false, "", "2024"},
      {"a\tb\rc\nd e", true, "a", "A\tB\rC\nD E"},
      {"  x", true, "  x", "  X"},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t", "\xC3\xA9t\xC3\xA9"},  // only ASCII letters count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HasLetter(c.text), c.has_letter);
    EXPECT_EQ(PrefixThroughFirstLetter(c.text), c.prefix);
    EXPECT_EQ(CapitalizeWords(c.text), c.capitalized);
  }
  EXPECT_TRUE(ContainsCharOf("<>&", "a<b"));
  EXPECT_FALSE(ContainsCharOf("<>&", "abc"));
  EXPECT_FALSE(ContainsCharOf("", "abc"));
  EXPECT_TRUE(ContainsCharOf(std::string_view("\xFF", 1), "a\xFF"));
}

TEST(StringUtils, XmlEscapingAndUnescaping) {
  struct Case {
    std::string plain;
    std::string escaped;
  } const escapes[] = {
      {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
      {"it's > 1", "it&apos;s &gt; 1"},
      {"", ""},
      {std::string("a<\0b", 4), "a&lt;"},  // up to the first NUL
  };
  for (const Case& c : escapes) {
    EXPECT_EQ(XmlEscape(c.plain), c.escaped);
    if (c.plain.find('\0') == std::string::npos) {
      EXPECT_EQ(XmlUnescape(c.escaped), c.plain);
    }
  }
  const Case unescapes[] = {
      {"<x>", "&LT;x&gt;"},
      {"bar", "&foo;bar"},  // an unknown entity is dropped
      {"a", "a&b"},         // no ";" after the "&": the rest is dropped
      {"'\"&", "&Apos;&QUOT;&amp;"},
      {"x", "x&#39;"},  // numeric entities are unknown here too
      {"a", std::string("a&lt\0;", 6)},
  };
  for (const Case& c : unescapes) EXPECT_EQ(XmlUnescape(c.escaped), c.plain) << c.escaped;
}

TEST(UrlUtils, PercentCoding) {
  struct Case {
    std::string plain;
    std::string encoded;
  } const cases[] = {
      {"a b/c", "a%20b%2Fc"}, {"AZaz09!'()*-._~", "AZaz09!'()*-._~"}, {"+&=?#%", "%2B%26%3D%3F%23%25"},
      {"\xC3\xA9", "%C3%A9"}, {std::string("\0", 1), "%00"},          {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlEncode(c.plain), c.encoded);
    EXPECT_EQ(UrlDecode(c.encoded), c.plain);
  }
  const Case decodes[] = {
      {"a/b", "a%2fb"}, {"a+b", "a+b"},   {"%", "%"},     {"%4", "%4"},
      {"a%", "a%"},     {"%zz1", "%zz1"}, {"%4G", "%4G"}, {"A%", "%41%"},
  };
  for (const Case& c : decodes) EXPECT_EQ(UrlDecode(c.encoded), c.plain) << c.encoded;
}

}  // namespace
}  // namespace qv
