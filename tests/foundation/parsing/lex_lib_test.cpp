#include "foundation/parsing/lex_lib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

TEST(LexLibTest, LineBreaksOfEveryKindReadAsOneLf) {
  for (const char* text : {"a\r\nb", "a\nb", "a\rb"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    TLexLib lex;
    lex.SetInput(text);
    lex.LexClear();
    EXPECT_EQ(lex.LexGetChar(), 'a');
    EXPECT_EQ(lex.LexGetChar(), '\n');
    std::int32_t column = -1;
    std::int32_t line = -1;
    lex.LexLineColumn(column, line);
    EXPECT_EQ(lex.LineCount(), 1);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(lex.LexGetChar(), 'b');
    EXPECT_EQ(lex.LexGetChar(), '\0');
  }
}

TEST(LexLibTest, PushingBackTheLfOfCrLfReturnsToTheCr) {
  TLexLib lex;
  lex.SetInput("x\r\nyz");
  lex.LexClear();
  lex.LexGetChar();
  ASSERT_EQ(lex.LexGetChar(), '\n');
  lex.LexUngetChar('\n');
  EXPECT_EQ(lex.LexPosition(), 1);
  EXPECT_EQ(lex.LineCount(), 0);
  std::int32_t column = -1;
  std::int32_t line = -1;
  lex.LexLineColumn(column, line);
  EXPECT_EQ(column, 1);  // the line start is the input start again
  EXPECT_EQ(lex.LexGetChar(), '\n');
  EXPECT_EQ(lex.LexPosition(), 3);
  EXPECT_EQ(lex.LineCount(), 1);
}

TEST(LexLibTest, PushingBackALineBreakFindsThePreviousLineStart) {
  TLexLib lex;
  lex.SetInput("ab\ncd\re");
  lex.LexClear();
  for (int i = 0; i < 6; ++i) lex.LexGetChar();  // a b LF c d LF(CR)
  ASSERT_EQ(lex.LineCount(), 2);
  lex.LexUngetChar('\n');
  std::int32_t column = -1;
  std::int32_t line = -1;
  lex.LexLineColumn(column, line);
  EXPECT_EQ(lex.LineCount(), 1);
  EXPECT_EQ(column, 2);  // "cd" of the second line
}

TEST(LexLibTest, BaseLineIsAddedWhenALineIsReported) {
  TLexLib lex;
  lex.SetInput("abc");
  lex.BaseLine = 10;
  lex.LexClear();
  for (int i = 0; i < 3; ++i) lex.LexGetChar();
  std::int32_t column = -1;
  std::int32_t line = -1;
  lex.LexLineColumn(column, line);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(line, 10);
}

TEST(LexLibTest, UngetBeforeAnyReadFails) {
  TLexLib lex;
  lex.SetInput("abc");
  lex.LexClear();
  try {
    lex.LexUngetChar('a');
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unable to unget without ever getting.");
  }
}

TEST(LexLibTest, ACharacterPushedBackInPlaceOfAnotherIsReadOnce) {
  TLexLib lex;
  lex.SetInput("ab");
  lex.LexClear();
  lex.LexGetChar();
  lex.LexUngetChar('z');
  EXPECT_EQ(lex.LexGetChar(), 'z');
  EXPECT_EQ(lex.LexGetChar(), 'b');
}

TEST(LexLibTest, ReadingPastTheEndGivesNulsAndReadsNothing) {
  TLexLib lex;
  const std::string text = "ab";
  lex.SetInput(std::string_view(text.data(), 1));  // the view ends before "b"
  lex.LexClear();
  EXPECT_EQ(lex.LexGetChar(), 'a');
  EXPECT_EQ(lex.LexGetChar(), '\0');
  EXPECT_EQ(lex.LexGetChar(), '\0');
  lex.LexUngetChar('\0');
  lex.LexUngetChar('\0');
  EXPECT_EQ(lex.LexPosition(), 1);
}

TEST(LexLibTest, MarkRuleAcceptsRule256AndRefuses257) {
  TLexLib lex;
  EXPECT_NO_THROW(lex.LexMarkRule(256));
  try {
    lex.LexMarkRule(257);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "LexLib: too many rules");
  }
}

TEST(LexLibTest, MatchStackHolds8192Rules) {
  TLexLib lex;
  for (int i = 0; i < LEX_MAX_MATCHES; ++i) lex.LexPushRule(1);
  try {
    lex.LexPushRule(1);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "LexLib: match stack overflow");
  }
}

TEST(LexLibTest, YylessZeroPushesTheWholeMatchBack) {
  TLexLib lex;
  lex.SetInput("ab\r\nc");
  lex.LexClear();
  lex.LexBeginMatch();
  for (int i = 0; i < 4; ++i) lex.LexScanChar();
  ASSERT_EQ(lex.MatchText, "ab\nc");
  lex.yyless(0);
  EXPECT_EQ(lex.MatchText, "");
  EXPECT_EQ(lex.LexPosition(), 0);
  EXPECT_EQ(lex.LineCount(), 0);
  lex.LexBeginMatch();
  lex.LexScanChar();
  lex.LexScanChar();
  lex.LexScanChar();
  lex.yyless(1);
  EXPECT_EQ(lex.MatchText, "a");
  EXPECT_EQ(lex.LexGetChar(), 'b');
}

TEST(LexLibTest, FindRuleTakesTheLastMarkedRuleAndCutsTheMatch) {
  TLexLib lex;
  lex.SetInput("abcd");
  lex.LexClear();
  lex.LexBeginMatch();
  lex.LexScanChar();
  lex.LexScanChar();
  lex.LexMarkRule(2);
  lex.LexPushRule(2);  // rule 2 accepts "ab"
  lex.LexScanChar();
  lex.LexMarkRule(1);
  lex.LexPushRule(1);  // rule 1 accepts "abc", the longer match
  lex.LexScanChar();   // "abcd": no rule
  int rule = 0;
  ASSERT_TRUE(lex.LexFindRule(rule));
  EXPECT_EQ(rule, 1);
  EXPECT_EQ(lex.MatchText, "abc");
  EXPECT_EQ(lex.SavedMatchLength, 4);
  EXPECT_EQ(lex.LastChar, 'c');
  // Rejecting rule 1 falls back to rule 2 with its shorter match.
  lex.LexReject();
  ASSERT_TRUE(lex.LexFindRule(rule));
  EXPECT_EQ(rule, 2);
  EXPECT_EQ(lex.MatchText, "ab");
  EXPECT_FALSE(lex.LexFindRule(rule));
  EXPECT_EQ(lex.MatchText, "");
  EXPECT_EQ(lex.LastChar, '\0');
  EXPECT_EQ(lex.LexPosition(), 0);
}

TEST(LexLibTest, BeginMatchTakesTheLineStartStateFromTheLastCharacter) {
  TLexLib lex;
  lex.SetInput("x");
  lex.LexClear();
  lex.LexSetStart(4);
  lex.LexBeginMatch();
  EXPECT_EQ(lex.State, 5);  // at the start of the input
  lex.LastChar = 'a';
  lex.LexBeginMatch();
  EXPECT_EQ(lex.State, 4);
  lex.LastChar = '\n';
  lex.PendingText = "pre";
  lex.LexBeginMatch();
  EXPECT_EQ(lex.State, 5);
  EXPECT_EQ(lex.MatchText, "pre");
  EXPECT_EQ(lex.PendingText, "");
}

TEST(LexLibTest, OutputWritesLfAsCrLfAndDropsWithoutABuffer) {
  TLexLib lex;
  lex.LexPutChar('a');  // no buffer: dropped
  std::string out;
  lex.SetOutputBuffer(&out);
  lex.LexPutChar('a');
  lex.LexPutChar('\n');
  lex.LexPutChar('\0');
  lex.LexPutChar('b');
  EXPECT_EQ(out, "a\r\nb");
}

TEST(LexLibTest, DefaultActionCopiesUnmatchedCharactersAndStopsAtTheEnd) {
  TLexLib lex;
  std::string out;
  lex.SetOutputBuffer(&out);
  lex.SetInput("q");
  lex.LexClear();
  EXPECT_TRUE(lex.LexDefaultAction());
  EXPECT_EQ(lex.LastChar, 'q');
  EXPECT_FALSE(lex.LexDefaultAction());
  EXPECT_EQ(lex.LineStartState, 1);
  EXPECT_EQ(out, "q");
}

// One row per marking: request flags, the code marked, what the buffer holds afterwards
// (it starts as {0x0001, 0x0001}) and whether LexMarkToken or LexMarkChar marked it.
struct MarkCase {
  std::uint32_t Request;
  std::uint16_t Code;
  std::vector<std::uint16_t> Expected;
};

TEST(LexLibTest, AttributeMarkingFollowsTheRequest) {
  const MarkCase cases[] = {
      {0, LEX_ATTR_IDENTIFIER, {0x0001, 0x0001}},
      {0, LEX_ATTR_MEMBER_LOOKUP, {0x0001, 0x0001}},
      {LEX_REQUEST_DEPENDENCY_SCAN, LEX_ATTR_IDENTIFIER, {0x0100, 0x0100}},
      {LEX_REQUEST_DEPENDENCY_SCAN, LEX_ATTR_MEMBER_LOOKUP, {0x0001, 0x0001}},
      {0, LEX_ATTR_THIS, {0x0001, 0x0001}},
      {LEX_REQUEST_THIS, LEX_ATTR_THIS, {0x0401, 0x0401}},
      {LEX_REQUEST_THIS, 0x0020, {0x0020, 0x0020}},
      {0, 0x0008, {0x0008, 0x0008}},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.Request << " code " << c.Code);
    std::vector<std::uint16_t> buffer{0x0001, 0x0001, 0x0000};
    TLexLib lex;
    lex.SetInput("ab;");
    lex.SetAttributeBuffer(buffer, c.Request);
    lex.LexClear();
    lex.LexBeginMatch();
    lex.LexScanChar();
    lex.LexScanChar();
    lex.LexMarkToken(c.Code);
    EXPECT_EQ(std::vector<std::uint16_t>(buffer.begin(), buffer.begin() + 2), c.Expected);
    EXPECT_EQ(buffer[2], 0);
  }
}

TEST(LexLibTest, MarkCharMarksTheCharacterJustRead) {
  std::vector<std::uint16_t> buffer(3, 0);
  TLexLib lex;
  lex.SetInput("abc");
  lex.SetAttributeBuffer(buffer, 0);
  lex.LexClear();
  lex.LexGetChar();
  lex.LexGetChar();
  lex.LexMarkChar(0x0002);
  EXPECT_EQ(buffer, (std::vector<std::uint16_t>{0, 0x0002, 0}));
}

TEST(LexLibTest, MarkingOutsideTheBufferFails) {
  std::vector<std::uint16_t> buffer(2, 0);
  TLexLib lex;
  lex.SetInput("abc");
  lex.SetAttributeBuffer(buffer, 0);
  lex.LexClear();
  try {
    lex.LexMarkChar(0x0002);  // nothing read yet: index -1
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Bummer man!");
  }
  lex.LexBeginMatch();
  for (int i = 0; i < 3; ++i) lex.LexScanChar();
  EXPECT_THROW(lex.LexMarkToken(0x0002), Exception);
  EXPECT_EQ(buffer, (std::vector<std::uint16_t>{0, 0})) << "a failed mark writes nothing";

  TLexLib plain;  // without a buffer marking does nothing at all
  plain.SetInput("abc");
  plain.LexClear();
  EXPECT_NO_THROW(plain.LexMarkChar(0x0002));
}

TEST(LexLibTest, TextBuffersAreZeroFilledAndFreedByDispose) {
  TLexLib lex;
  char* a = lex.LexStrAlloc(4);
  char* b = lex.LexStrAlloc(0);
  EXPECT_EQ(std::string(a, 5), std::string(5, '\0'));
  EXPECT_EQ(b[0], '\0');
  lex.LexStrDispose(a);
  lex.LexStrDispose(a);  // unknown now: ignored
  lex.LexStrDisposeAll();
}

TEST(LexLibTest, ClearRestartsTheInput) {
  TLexLib lex;
  lex.SetInput("a\nb");
  lex.LexClear();
  lex.LexGetChar();
  lex.LexGetChar();
  lex.LexSetStart(2);
  lex.LexClear();
  EXPECT_EQ(lex.StartState, 0);
  EXPECT_EQ(lex.LineStartState, 1);
  EXPECT_EQ(lex.LineCount(), 0);
  EXPECT_EQ(lex.LexGetChar(), 'a');
}

}  // namespace
}  // namespace qv
