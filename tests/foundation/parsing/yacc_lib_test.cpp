#include "foundation/parsing/yacc_lib.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/parsing/calc_parser.h"

namespace qv {
namespace {

TEST(YaccLibTest, YyerrorRecordsThePositionFromLineOne) {
  TYaccLib lib;
  lib.SetInput("abc");
  lib.BaseLine = 10;
  lib.LexClear();
  lib.LexBeginMatch();
  for (int i = 0; i < 3; ++i) lib.LexScanChar();
  try {
    lib.yyerror("bad thing");
    FAIL() << "no exception";
  } catch (const EYaccException& e) {
    EXPECT_STREQ(e.what(), "bad thing");
  }
  EXPECT_EQ(lib.ErrorLine, 11);
  EXPECT_EQ(lib.ErrorColumn, 3);
  EXPECT_EQ(lib.ErrorOffset, 3);
  EXPECT_EQ(lib.ErrorText, "abc");
}

// Runs the test grammar on `text`; the parser's statements, or the exception's message.
struct CalcRun {
  int Result = -1;
  std::vector<std::string> Statements;
  std::string Error;
  int Errors = 0;
};

CalcRun RunCalc(const std::string& text, TYaccLib* lib_out = nullptr) {
  TYaccLib local;
  TYaccLib& lib = lib_out != nullptr ? *lib_out : local;
  lib.SetInput(text);
  lib.LexClear();
  TCalcParser parser(lib);
  CalcRun run;
  try {
    run.Result = parser.yyparse();
  } catch (const EYaccException& e) {
    run.Error = e.what();
  }
  run.Statements = parser.Statements;
  run.Errors = parser.yynerrs;
  return run;
}

TEST(YaccLibTest, TheFirstSyntaxErrorEndsTheParseWithoutRecovery) {
  TYaccLib lib;
  lib.BaseLine = 10;
  // The grammar has an error rule for statements, yet nothing recovers a syntax error.
  const CalcRun run = RunCalc("1;\n2 +\n ; 3;", &lib);
  EXPECT_EQ(run.Error, "syntax error");
  EXPECT_EQ(run.Statements, (std::vector<std::string>{"1"}));
  EXPECT_EQ(lib.ErrorLine, 13);
  EXPECT_EQ(lib.ErrorColumn, 2);
  EXPECT_EQ(lib.ErrorOffset, 9);
  EXPECT_EQ(lib.ErrorText, ";");
}

TEST(YaccLibTest, AnActionThatAsksForRecoveryResumesAtTheErrorRule) {
  struct Case {
    const char* Text;
    std::vector<std::string> Statements;
  };
  const Case cases[] = {
      {"1/0; 2+3;", {"error", "(+ 2 3)"}},
      // the tokens after the failed division are dropped up to the ";"
      {"1/0 + 2 * (3; 5;", {"error", "5"}},
      // recovery inside a block uncovers the block's own statement list
      {"{ 1; 4/(2-2); 2; } 3;", {"{1 error 2}", "3"}},
      {"6/3;", {"(/ 6 3)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const CalcRun run = RunCalc(c.Text);
    EXPECT_EQ(run.Error, "");
    EXPECT_EQ(run.Result, 0);
    EXPECT_EQ(run.Statements, c.Statements);
  }
  EXPECT_EQ(RunCalc("1/0; 2/0; 3;").Errors, 2);
}

TEST(YaccLibTest, RecoveryThatReachesTheEndOfTheInputAbandonsTheParse) {
  const CalcRun run = RunCalc("1; 2/0 + 3");
  EXPECT_EQ(run.Error, "");
  EXPECT_EQ(run.Result, 1);
  EXPECT_EQ(run.Statements, (std::vector<std::string>{"1"}));
}

TEST(YaccLibTest, ActionsMayAcceptOrAbortTheParse) {
  const CalcRun accepted = RunCalc("1; accept; 2 + ;");
  EXPECT_EQ(accepted.Result, 0);
  EXPECT_EQ(accepted.Error, "");
  EXPECT_EQ(accepted.Statements, (std::vector<std::string>{"1"}));
  const CalcRun aborted = RunCalc("1; quit; 2;");
  EXPECT_EQ(aborted.Result, 1);
  EXPECT_EQ(aborted.Statements, (std::vector<std::string>{"1"}));
}

TEST(YaccLibTest, TheStacksHold512Entries) {
  // Program state, the program, n parentheses, the number and the first ")": n + 4 entries.
  auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')') + ";"; };
  const CalcRun fits = RunCalc(nested(508));
  EXPECT_EQ(fits.Error, "");
  EXPECT_EQ(fits.Result, 0);
  EXPECT_EQ(RunCalc(nested(509)).Error, "yyparse stack overflow");
}

}  // namespace
}  // namespace qv
