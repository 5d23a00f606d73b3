// The generated parsers and lexers of this folder's grammars.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/foundation/parsing/calc_parser.h"
#include "tests/foundation/parsing/lalr_only.h"
#include "tests/foundation/parsing/lexer_forms.h"

namespace qv {
namespace {

std::vector<std::string> Statements(const std::string& text) {
  TYaccLib lib;
  lib.SetInput(text);
  lib.LexClear();
  TCalcParser parser(lib);
  EXPECT_EQ(parser.yyparse(), 0) << text;
  return parser.Statements;
}

TEST(CalcGrammarTest, TreesFollowPrecedenceAndAssociativity) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 + 2 * 3;", "(+ 1 (* 2 3))"},
      {"1 - 2 - 3;", "(- (- 1 2) 3)"},
      {"2 ^ 3 ^ 2;", "(^ 2 (^ 3 2))"},
      {"-1 * 2;", "(* (- 1) 2)"},
      {"-2 ^ 2;", "(- (^ 2 2))"},
      {"(1 + 2) * 3;", "(* (+ 1 2) 3)"},
      {"1 + 2 < 3 * 4;", "(< (+ 1 2) (* 3 4))"},
      {"if (1) if (2) 3; else 4;", "(if 1 (if 2 3 4))"},
      {"if (1) { 2; 3; } else { }", "(if 1 {2 3} {})"},
      {"1.25;", "1.25"},
  };
  for (const auto& [text, tree] : cases) {
    EXPECT_EQ(Statements(text), (std::vector<std::string>{tree})) << text;
  }
  EXPECT_EQ(Statements(""), std::vector<std::string>{});
}

TEST(CalcGrammarTest, NonAssociativeComparisonsDoNotChain) {
  TYaccLib lib;
  lib.SetInput("1 < 2 < 3;");
  lib.LexClear();
  TCalcParser parser(lib);
  EXPECT_THROW(parser.yyparse(), EYaccException);
}

TEST(CalcGrammarTest, CommentsAndLineStartRulesAreSkipped) {
  EXPECT_EQ(Statements("1; /* 2;\n 3; */ 4;\n# 5;\n6;"), (std::vector<std::string>{"1", "4", "6"}));
  EXPECT_EQ(Statements("1; /* never closed"), (std::vector<std::string>{"1"}));
  // "#" in the middle of a line is no comment: it reaches the parser.
  TYaccLib lib;
  lib.SetInput("1; # 2;");
  lib.LexClear();
  TCalcParser parser(lib);
  EXPECT_THROW(parser.yyparse(), EYaccException);
}

std::vector<int> Tokens(TCalcParser& parser) {
  std::vector<int> out;
  for (int t = parser.yylex(); t != 0; t = parser.yylex()) out.push_back(t);
  return out;
}

TEST(CalcGrammarTest, KeywordsWinTiesAndLongerNamesWinOverKeywords) {
  TYaccLib lib;
  lib.SetInput("if iff else elsewhere x");
  lib.LexClear();
  TCalcParser parser(lib);
  EXPECT_EQ(Tokens(parser), (std::vector<int>{TCalcParser::IF, TCalcParser::NAME, TCalcParser::ELSE, TCalcParser::NAME,
                                              TCalcParser::NAME}));
  // The end of the input stays the end, and positions report it.
  EXPECT_EQ(parser.yylex(), 0);
  EXPECT_EQ(lib.LexPosition(), 23);
}

TEST(CalcGrammarTest, LalrLookaheadsParseWhatSlrCannot) {
  const std::pair<const char*, bool> cases[] = {
      {"a", true}, {"*a", true}, {"*a = b", true}, {"**a = *b", true}, {"a = b = c", false}, {"= a", false},
  };
  for (const auto& [text, accepted] : cases) {
    TYaccLib lib;
    lib.SetInput(text);
    lib.LexClear();
    TLalrOnly parser(lib);
    bool ok = false;
    try {
      ok = parser.yyparse() == 0;
    } catch (const EYaccException&) {
      ok = false;
    }
    EXPECT_EQ(ok, accepted) << text;
  }
}

// The rules of lexer_forms.y that took each piece of `text`, with the piece.
std::vector<std::pair<int, std::string>> Scan(const std::string& text, int start = TLexForms::INITIAL) {
  TYaccLib lib;
  lib.SetInput(text);
  lib.LexClear();
  lib.LexSetStart(start);
  TLexForms lexer(lib);
  std::vector<std::pair<int, std::string>> out;
  for (int t = lexer.yylex(); t != 0; t = lexer.yylex()) out.emplace_back(t, lib.MatchText);
  return out;
}

using Pieces = std::vector<std::pair<int, std::string>>;

TEST(LexerFormsTest, EveryPatternFormMatchesAsWritten) {
  const std::pair<const char*, Pieces> cases[] = {
      // bounded repetition of a definition
      {"$ff $123456789", {{1, "$ff"}, {1, "$12345678"}, {3, "9"}}},
      {"$", {{15, "$"}}},
      // trailing context: the digits before ".." are a rule of their own, the ".." is left
      {"1..5 1.5 7", {{2, "1"}, {4, ".."}, {3, "5"}, {3, "1.5"}, {3, "7"}}},
      // alternation of quoted literals, longest first whatever the order written
      {"<-> <= < <-", {{5, "<->"}, {5, "<="}, {5, "<"}, {5, "<"}, {15, "-"}}},
      // a rule anchored at the line start takes the whole line there and only there
      {"  ! skip\nx ! y", {{6, "  ! skip"}, {13, "x"}, {7, "!"}, {13, "y"}}},
      {"!=\n", {{6, "!="}}},
      // a quoted literal with an escaped quote beats the shorter name
      {"a\"b a", {{8, "a\"b"}, {13, "a"}}},
      // an exclusive start condition sees only its own rules
      {"'it is' x", {{9, "'"}, {10, "it is"}, {11, "'"}, {13, "x"}}},
      // an inclusive start condition's rules stay off in INITIAL
      {"@ab", {{14, "@"}, {13, "ab"}}},
      // {2,3} and {2,}: the longest match wins, then the earlier rule
      {"#### %%%%% %", {{16, "###"}, {15, "#"}, {16, "%%%%%"}, {15, "%"}}},
      // "$" at the end of a pattern: only before a line break
      {"end\nend", {{17, "end"}, {13, "end"}}},
      {"\x01", {{15, "\x01"}}},
  };
  for (const auto& [text, pieces] : cases) {
    EXPECT_EQ(Scan(text), pieces) << testing::PrintToString(text);
  }
}

TEST(LexerFormsTest, InclusiveStartConditionAddsItsRules) {
  EXPECT_EQ(Scan("@ab cd", TLexForms::SPECIAL), (Pieces{{12, "@ab"}, {13, "cd"}}));
}

TEST(LexerFormsTest, AMatchMarksItsOwnCharactersForColouring) {
  // The automaton reads one character past a match and pushes it back: marking after the
  // scan must cover the match and nothing else.
  std::vector<std::uint16_t> buffer(5, 0);
  TYaccLib lib;
  lib.SetInput("ab cd");
  lib.SetAttributeBuffer(buffer, 0);
  lib.LexClear();
  TLexForms lexer(lib);
  ASSERT_EQ(lexer.yylex(), 13);
  lib.LexMarkToken(0x0001);
  ASSERT_EQ(lexer.yylex(), 13);
  lib.LexMarkToken(0x0010);
  EXPECT_EQ(buffer, (std::vector<std::uint16_t>{1, 1, 0, 0x10, 0x10}));
}

}  // namespace
}  // namespace qv
