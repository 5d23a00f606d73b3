// The Ovra scanner: tokens of every lexical form and the colour classes it marks.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/parsing/lex_lib.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "script/engine/ovra_syntax.h"
#include "script/engine/ovra_tokens.h"
#include "tests/script/engine/ovra_test_support.h"

namespace qv {
namespace {

TEST(OvraLexerTest, TokenStreamsOfEveryForm) {
  const std::pair<const char*, const char*> cases[] = {
      // Keywords and identifiers in any case; identifiers reach the tree in lower case.
      {"Begin x := 1 END", "260 331:x 327 337:1 268"},
      {"{ x := 1 }", "260 331:x 327 337:1 268"},
      {"MyVar self SELF", "331:myvar 331:self 331:self"},
      {"true FALSE", "338:True 338:False"},
      {"extern external string", "270 331:external 331:string"},
      {"obj.External", "331:obj 46 331:external"},
      {"exception", "314"},
      // Numbers.
      {"$ff $dead $12 $dad", "337:255 337:57005 337:18 337:3501"},
      {"$ffffffffff", "337:-1"},
      {"$123456789", "337:591751049"},
      {"2147483647 2147483648", "337:2147483647 351"},
      {"1.5 2e3 1.5E-1", "339:1.5 339:2000 339:0.15"},
      {"1.", "337:1 46"},
      // Date literals: month, day and year with one separator used twice.
      {"10-5", "337:10 45 337:5"},
      {"12.31.99.5", "340:date:36525 46 337:5"},
      {"12/31/1999", "340:date:36525"},
      {"1.5.03", "340:date:37626"},
      {"05/12/2020", "340:date:43963"},
      {"01-09-2021", "340:date:44205"},
      {"12/31-1999", "337:12 47 337:31 45 337:1999"},
      // Strings.
      {"'It''s'#13#10'ok'", "341:'It's\r\nok'"},
      {"#65#321", "341:'AA'"},
      // Codes past 127 are the Windows Latin-1 characters, in UTF-8 as Chr gives them.
      {"#128#233'x'#255", "341:'\u20AC\u00E9x\u00FF'"},
      {"#127#160#157", "341:'\x7F\u00A0\u009D'"},
      {"'a\n\nb'", "341:'a\r\nb'"},
      {"'open", "39 331:open"},
      // Specials and positional names.
      {"$ $user_id $GROUP_ID $login $dbalias $server $dbname",
       "331:Result 342:342 343:343 344:344 345:345 346:346 347:347"},
      {"$today $date $time $now $whatever", "340:348 340:348 340:349 340:350 351"},
      {"@1 @10 @x", "331:@1 331:@1 337:0 64 331:x"},
      // Operators, each its own token.
      {"=~ = <> != >= > <= | & ~ := ** || && % .. << >> <",
       "335 328 334 334 329 330 332 324 323 336 327 325 285 258 280 326 295 296 333"},
      {"( ) * + , - . / : ; ? @ [ ] ^", "40 41 42 43 44 45 46 47 58 59 63 64 91 93 94"},
      {"\" \\ ` \v", "34 92 96 11"},
      // Comments, skipped lines.
      {"a // b\nc", "331:a 331:c"},
      {"a (* x * y ) *) b", "331:a 331:b"},
      {"a <!-- x -- y ---> b", "331:a 331:b"},
      {"a (* never closed", "331:a"},
      {"a <!-- never closed -", "331:a"},
      {"a\n  ! skipped line\nb", "331:a 331:b"},
      {"!=", "334"},
      {"!= b", ""},
      {"!=b\nc", "331:c"},
      {"x != y ! z", "331:x 334 331:y 33 331:z"},
      {"", ""},
  };
  // Each text is scanned on its own, so an unclosed comment or quote in one row can't affect the
  // next; the text is added to a failure to tell the rows apart.
  for (const auto& [text, tokens] : cases) EXPECT_EQ(test::TokenStream(text), tokens) << text;
}

TEST(OvraLexerTest, DateLiteralsUseTheFixedUsOrderWhateverTheUserFormat) {
  // These settings would read 05.12.2020 as the fifth of December. The expected twelfth of May can
  // come only from month-first reading that ignores them.
  TFormatSettings german = TFormatSettings::FromLocale("de_DE.UTF-8");
  german.ShortDateFormat = "dd.mm.yyyy";
  german.DateSeparator = '.';
  // The override has to be in place before the first conversion and lasts to the end of the test,
  // so the parse below runs under it too.
  TFormatSettingsOverride guard(german);
  EXPECT_EQ(DateLiteralValue("05.12.2020"), EncodeDate(2020, 5, 12));
  EXPECT_EQ(DateLiteralValue("12/31/99"), EncodeDate(1999, 12, 31));
  EXPECT_THROW(DateLiteralValue("02/30/2020"), EConvertError);
  // A day the calendar lacks stops the compile with the conversion's message.
  const TOvraParse parse = ParseOvraScript("x := 02/30/2020");
  EXPECT_FALSE(parse.Ok);
  EXPECT_EQ(parse.ErrorMessage, "'02/30/2020' is not a valid date");
}

TEST(OvraLexerTest, KeywordTableAndHelpers) {
  // Lookup ignores case and hands the code back through the second argument.
  std::int32_t token = 0;
  EXPECT_TRUE(KeywordLookup("downTo", token));
  EXPECT_EQ(token, tkDownto);
  for (const char* word : {"and", "yield", "menuitem", "reportscript", "exception"}) {
    EXPECT_TRUE(KeywordLookup(word, token)) << word;
  }
  // "external" is an identifier although the display name of tkExtern is EXTERNAL: the keyword is
  // spelled "extern". "aaa" and "zzz" sort before and after the words found above, and the empty
  // word must miss as well.
  for (const char* word : {"external", "string", "dataset", "", "aaa", "zzz"}) {
    EXPECT_FALSE(KeywordLookup(word, token)) << word;
  }
  // A token without a display name of its own leaves the caller's text alone, which is why the
  // text starts with a recognisable value.
  std::string text = "kept";
  TokenDisplayName(tkDownto, text);
  EXPECT_EQ(text, "kept");
  TokenDisplayName(tkBitOr, text);
  EXPECT_EQ(text, "| (bitor)");
  TokenDisplayName(tkExtern, text);
  EXPECT_EQ(text, "EXTERNAL");
  // An empty text holds no character outside the set, so it passes.
  EXPECT_TRUE(ConsistsOfChars("", "0123"));
  EXPECT_TRUE(ConsistsOfChars("3210", "0123"));
  EXPECT_FALSE(ConsistsOfChars("12.5", "0123456789"));
}

TEST(OvraLexerTest, ColourClassesOfALine) {
  const std::string text = "if Self.Name = 'x' then y := $ff; // c";
  // Filling with 7 rather than 0 shows that the scanner also writes the blanks and unclassified
  // characters: a 0 in the results below was put there.
  std::vector<std::uint16_t> plain(text.size(), 7);
  ColourOvraScript(text, plain, 0);
  std::vector<std::uint16_t> scan(text.size(), 7);
  ColourOvraScript(text, scan, LEX_REQUEST_DEPENDENCY_SCAN | LEX_REQUEST_THIS);
  // Copies count classes starting at character from, so that a whole token can be compared at
  // once.
  auto classes = [&](const std::vector<std::uint16_t>& buffer, std::size_t from, std::size_t count) {
    return std::vector<std::uint16_t>(buffer.begin() + static_cast<std::ptrdiff_t>(from),
                                      buffer.begin() + static_cast<std::ptrdiff_t>(from + count));
  };
  using V = std::vector<std::uint16_t>;
  // "if", blank, "Self", ".", "Name": identifiers and "this" only for a dependency scan.
  EXPECT_EQ(classes(plain, 0, 13), (V{1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(classes(scan, 0, 13), (V{1, 1, 0, 0x401, 0x401, 0x401, 0x401, 0, 0x100, 0x100, 0x100, 0x100, 0}));
  // "=", the string, "$ff", ";" and the comment.
  EXPECT_EQ(plain[13], ATTR_OPERATOR);
  EXPECT_EQ(classes(plain, 15, 3), (V{0x20, 0x20, 0x20}));
  EXPECT_EQ(classes(plain, 29, 3), (V{0x10, 0x10, 0x10}));
  EXPECT_EQ(plain[32], ATTR_OPERATOR);
  EXPECT_EQ(classes(plain, 34, 4), (V{2, 2, 2, 2}));
  // A text that stops the scanner colours what came before it and raises nothing.
  const std::string bad = "x := 02/30/2020";
  // The text has the right form for a date but names no calendar day. The := at index 2 comes
  // before it and must already be coloured when scanning stops.
  std::vector<std::uint16_t> buffer(bad.size(), 0);
  EXPECT_NO_THROW(ColourOvraScript(bad, buffer, 0));
  EXPECT_EQ(buffer[2], ATTR_OPERATOR);
}

TEST(OvraLexerTest, UnresolvedEnumerationStopsTheParse) {
  const TOvraParse parse = ParseOvraScript("x := enum.Colour.Red");
  EXPECT_FALSE(parse.Ok);
  EXPECT_EQ(parse.ErrorMessage, "Unable to resolve enumeration enum.Colour.Red");
  // The resolver receives the dotted text with its case kept and answers true once it has set the
  // value. A lowered spelling would give 0 here instead of 3.
  const TOvraParse resolved = ParseOvraScript("x := Enum.Red", 0, [](const std::string& text, Variant& value) {
    value = Variant(text == "Enum.Red" ? 3 : 0);
    return true;
  });
  ASSERT_TRUE(resolved.Ok);
  EXPECT_EQ(test::ChainText(resolved.Root), "(:= x 3)");
  // The resolved node carries the value 3 but keeps its own token, so later stages can still tell
  // it from a plain number.
  EXPECT_EQ(resolved.Root->Child(1)->Token, CONST_ENUM);
}

}  // namespace
}  // namespace qv
