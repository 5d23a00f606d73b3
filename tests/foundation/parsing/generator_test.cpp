// The grammar tool itself: its diagnostics, and its tables checked against bison's on the
// test grammar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/parsing/calc_parser.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int Status = -1;
  std::string Output;
};

// Runs a shell command with its standard error joined to its output.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, n);
  const int status = pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

class GeneratorTest : public testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qvgrammar-" + std::to_string(getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool on grammar `text`; the generated files go to the scratch folder.
  CommandResult Generate(const std::string& text, const std::string& extra = "") {
    const fs::path grammar = dir_ / "g.y";
    std::ofstream(grammar) << text;
    return RunCommand(std::string(QV_PYTHON) + " " + Quote(QV_GRAMMAR_TOOL) + " " + Quote(grammar) + " --header " +
                      Quote(dir_ / "g.h") + " --source " + Quote(dir_ / "g.cpp") + " " + extra);
  }

  fs::path dir_;
};

const char* kDanglingElse = R"(%class TDangling
%token IF ELSE X
%s
%%
s : IF s | IF s ELSE s | y | z ;
y : X ;
z : X ;
)";

TEST_F(GeneratorTest, UnexpectedConflictsFailLikeYacc) {
  std::string text = kDanglingElse;
  text.replace(text.find("%s\n"), 3, "");
  const CommandResult result = Generate(text);
  EXPECT_EQ(result.Status, 1);
  EXPECT_NE(result.Output.find("conflicts: 1 shift/reduce, 2 reduce/reduce"), std::string::npos) << result.Output;
  EXPECT_NE(result.Output.find("shift/reduce conflict (shift"), std::string::npos) << result.Output;
  EXPECT_NE(result.Output.find("on ELSE"), std::string::npos) << result.Output;
  EXPECT_NE(result.Output.find("error: 1 shift/reduce conflicts, 0 expected"), std::string::npos) << result.Output;
  EXPECT_FALSE(fs::exists(dir_ / "g.cpp"));
}

TEST_F(GeneratorTest, DeclaredConflictsPass) {
  std::string text = kDanglingElse;
  text.replace(text.find("%s\n"), 3, "%expect 1\n%expect-rr 2\n");
  const CommandResult result = Generate(text);
  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_TRUE(fs::exists(dir_ / "g.cpp"));
  // The wrong count fails as well as a missing one.
  text.replace(text.find("%expect 1"), 9, "%expect 2");
  EXPECT_EQ(Generate(text).Status, 1);
}

TEST_F(GeneratorTest, PrecedenceResolvesConflictsWithoutReport) {
  const CommandResult result = Generate(R"(%class TPrec
%token N
%left '+'
%nonassoc '<'
%%
e : e '+' e | e '<' e | N ;
)",
                                        "--report " + Quote(dir_ / "g.output"));
  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(result.Output.find("conflicts"), std::string::npos) << result.Output;
  std::ifstream report(dir_ / "g.output");
  std::string first;
  std::getline(report, first);
  EXPECT_EQ(first, "summary states=8 shift/reduce=0 reduce/reduce=0");
}

TEST_F(GeneratorTest, GrammarMistakesAreReportedWithTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"%class T\n%%\ns : t ;\n", "g.y:3: error: symbol t is used, but is not defined as a token and has no rules"},
      {"%%\ns : 'a' ;\n", "error: the grammar needs a %class name"},
      {"%class T\n%token A\n%%\ns : A { x; } A ;\n", "g.y:4: error: actions in the middle of a rule are not supported"},
      {"%class T\n%token A 65\n%%\ns : A ;\n", "g.y:2: error: token code 65 is reserved"},
      {"%class T\n%%\ns : s 'a' ;\n", "error: nonterminal s derives no text"},
      {"%class T\n%%\n%%\n[a-z  { return 1; }\n", "g.y:4: error: pattern [a-z"},
      {"%class T\n%%\n%%\n{NOPE}  ;\n", "g.y:4: error: pattern {NOPE}: undefined definition {NOPE}"},
      {"%class T\n%%\n%%\na*  ;\n", "g.y:4: error: pattern a* matches the empty text"},
      {"%class T\n%%\n%%\n<NOPE>a  ;\n", "g.y:4: error: unknown start condition NOPE"},
      {"%class T\n%%\n%%\na  { return 1;\n", "g.y:4: error: unterminated block"},
  };
  for (const auto& [text, message] : cases) {
    const CommandResult result = Generate(text);
    EXPECT_EQ(result.Status, 1) << text;
    EXPECT_NE(result.Output.find(message), std::string::npos) << text << "\n" << result.Output;
  }
}

TEST_F(GeneratorTest, MoreThan256LexerRulesAreRefused) {
  std::string text = "%class T\n%%\n%%\n";
  for (int i = 0; i < 257; ++i) text += "\"k" + std::to_string(i) + "\"  { return 1; }\n";
  const CommandResult result = Generate(text);
  EXPECT_EQ(result.Status, 1);
  EXPECT_NE(result.Output.find("more than 256 lexer rules"), std::string::npos) << result.Output;
}

// Sentences of the test grammar: derivations (mostly valid) and their mutations (mostly not).
class Sentences {
public:
  explicit Sentences(unsigned seed) : random_(seed) {}

  std::vector<std::string> Next() {
    std::vector<std::string> out;
    const int statements = Pick(1, 3);
    for (int i = 0; i < statements; ++i) Stmt(out, 0);
    switch (Pick(0, 3)) {
      case 0: break;  // as derived
      case 1:
        if (!out.empty()) out.erase(out.begin() + Pick(0, static_cast<int>(out.size()) - 1));
        break;
      case 2: out.insert(out.begin() + Pick(0, static_cast<int>(out.size())), Token()); break;
      default:
        if (out.size() >= 2) {
          const int k = Pick(0, static_cast<int>(out.size()) - 2);
          std::swap(out[static_cast<std::size_t>(k)], out[static_cast<std::size_t>(k) + 1]);
        }
    }
    return out;
  }

private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string Token() {
    static const char* tokens[] = {"1", "+", "-", "*", "/", "^", "<", ">", "(", ")", "{", "}", ";", "if", "else"};
    return tokens[Pick(0, 14)];
  }
  void Stmt(std::vector<std::string>& out, int depth) {
    const int kind = depth > 2 ? 0 : Pick(0, 5);
    if (kind <= 2) {
      Expr(out, depth);
      out.push_back(";");
    } else if (kind == 3 || kind == 4) {
      out.insert(out.end(), {"if", "("});
      Expr(out, depth + 1);
      out.push_back(")");
      Stmt(out, depth + 1);
      if (kind == 4) {
        out.push_back("else");
        Stmt(out, depth + 1);
      }
    } else {
      out.push_back("{");
      for (int i = Pick(0, 2); i > 0; --i) Stmt(out, depth + 1);
      out.push_back("}");
    }
  }
  void Expr(std::vector<std::string>& out, int depth) {
    const int kind = depth > 3 ? 0 : Pick(0, 4);
    if (kind <= 1) {
      out.push_back(std::to_string(Pick(1, 9)));
    } else if (kind == 2) {
      Expr(out, depth + 1);
      static const char* ops[] = {"+", "-", "*", "/", "^", "<", ">"};
      out.push_back(ops[Pick(0, 6)]);
      Expr(out, depth + 1);
    } else if (kind == 3) {
      out.push_back("-");
      Expr(out, depth + 1);
    } else {
      out.push_back("(");
      Expr(out, depth + 1);
      out.push_back(")");
    }
  }
  std::mt19937 random_;
};

TEST_F(GeneratorTest, TablesAgreeWithBisonOnTheTestGrammar) {
  if (RunCommand("command -v bison").Status != 0) GTEST_SKIP() << "bison is not installed: the cross-check needs it";
  if (RunCommand("command -v cc").Status != 0) GTEST_SKIP() << "no C compiler (cc) to build bison's parser";
  const fs::path grammar = fs::path(QV_GRAMMAR_DIR) / "calc.y";
  const CommandResult ours =
      RunCommand(std::string(QV_PYTHON) + " " + Quote(QV_GRAMMAR_TOOL) + " " + Quote(grammar) + " --report " +
                 Quote(dir_ / "calc.output") + " --bison " + Quote(dir_ / "calc_bison.y"));
  ASSERT_EQ(ours.Status, 0) << ours.Output;
  const CommandResult bison =
      RunCommand("bison --report=state -o " + Quote(dir_ / "calc_bison.c") + " " + Quote(dir_ / "calc_bison.y"));
  ASSERT_EQ(bison.Status, 0) << bison.Output;

  // Conflicts: bison warns with its counts, as the copy declares no %expect.
  auto count = [](const std::string& text, const std::string& kind) {
    std::smatch m;
    return std::regex_search(text, m, std::regex("(\\d+) " + kind + " conflict")) ? std::stoi(m[1]) : 0;
  };
  std::ifstream report(dir_ / "calc.output");
  std::string summary;
  std::getline(report, summary);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(summary, m, std::regex("summary states=(\\d+) shift/reduce=(\\d+) reduce/reduce=(\\d+)")));
  EXPECT_EQ(std::stoi(m[2]), count(bison.Output, "shift/reduce")) << bison.Output;
  EXPECT_EQ(std::stoi(m[3]), count(bison.Output, "reduce/reduce")) << bison.Output;
  EXPECT_EQ(std::stoi(m[2]), 1);
  // The same LALR automaton, state for state (both count the state after the end).
  std::ifstream bison_report(dir_ / "calc_bison.output");
  int bison_states = 0;
  for (std::string line; std::getline(bison_report, line);) {
    if (std::regex_match(line, std::regex("State \\d+"))) ++bison_states;
  }
  EXPECT_EQ(std::stoi(m[1]), bison_states);

  const CommandResult compiled = RunCommand("cc -o " + Quote(dir_ / "calc_bison") + " " + Quote(dir_ / "calc_bison.c"));
  ASSERT_EQ(compiled.Status, 0) << compiled.Output;

  // Our lexer turns each sentence into token codes for bison's parser; our parser decides on
  // the text itself.
  Sentences sentences(20240611);
  std::vector<int> verdicts;
  std::ostringstream codes;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (const std::string& token : sentences.Next()) text += token + " ";
    TYaccLib lib;
    lib.SetInput(text);
    lib.LexClear();
    TCalcParser lexer(lib);
    for (int t = lexer.yylex(); t != 0; t = lexer.yylex()) codes << t << ' ';
    codes << '\n';
    TYaccLib parse_lib;
    parse_lib.SetInput(text);
    parse_lib.LexClear();
    TCalcParser parser(parse_lib);
    int verdict = 0;
    try {
      verdict = parser.yyparse() == 0 ? 1 : 0;
      if (parser.yynerrs > 0) verdict = -1;  // a division by zero asked for recovery: bison has no actions
    } catch (const EYaccException&) {
      verdict = 0;
    }
    verdicts.push_back(verdict);
  }
  std::ofstream(dir_ / "codes.txt") << codes.str();
  const CommandResult judged = RunCommand(Quote(dir_ / "calc_bison") + " < " + Quote(dir_ / "codes.txt"));
  ASSERT_EQ(judged.Status, 0) << judged.Output;
  std::istringstream bison_verdicts(judged.Output);
  int accepted = 0;
  int rejected = 0;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    int theirs = -1;
    ASSERT_TRUE(bison_verdicts >> theirs) << "bison gave fewer verdicts than sentences";
    if (verdicts[i] < 0) continue;
    EXPECT_EQ(verdicts[i], theirs) << "sentence " << i;
    (verdicts[i] != 0 ? accepted : rejected)++;
  }
  // Both outcomes must be well represented for the comparison to mean something.
  EXPECT_GT(accepted, 500);
  EXPECT_GT(rejected, 500);
}

}  // namespace
}  // namespace qv
