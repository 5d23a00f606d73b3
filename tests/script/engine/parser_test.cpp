// The Ovra grammar: trees of every statement and expression form, folding, spans and errors.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/parsing/lex_lib.h"
#include "script/engine/ovra_syntax.h"
#include "script/engine/ovra_tokens.h"
#include "tests/script/engine/ovra_test_objects.h"
#include "tests/script/engine/ovra_test_support.h"

namespace qv {
namespace {

std::string Tree(const std::string& text) {
  const TOvraParse parse = ParseOvraScript(text);
  if (!parse.Ok) return "error: " + parse.ErrorMessage;
  return test::ChainText(parse.Root);
}

void ExpectTrees(std::initializer_list<std::pair<const char*, const char*>> cases) {
  for (const auto& [text, tree] : cases) EXPECT_EQ(Tree(text), tree) << text;
}

TEST(OvraParserTest, StatementForms) {
  ExpectTrees({
      {"", "-"},
      {"x := 1;", "(:= x 1)"},
      {"f(1, 2)", "(k12 f [1 2])"},
      {"begin a := 1; b := 2 end", "(k20 - [(:= a 1) (:= b 2) end])"},
      {"begin end", "(k20 - -)"},
      {"begin ; end", "(k20 - -)"},
      {"var a, b: integer; begin a := 1 end", "(k20 (k26 [a b] integer) [(:= a 1) end])"},
      {"if a then b := 1", "(IF a (:= b 1) -)"},
      {"if a then if b then c else d", "(IF a (IF b c d) -)"},
      {"case x of 1: a; 2, 4..6: b; else c; end", "(CASE x [(k18 1 a) (k18 [2 (k19 4 6)] b)] c)"},
      {"case x of 1: a; end", "(CASE x (k18 1 a) -)"},
      {"case x of 1: if a then b else c end", "(CASE x (k18 1 (IF a b c)) -)"},
      {"repeat a; b until c", "(REPEAT c (k20 - [a b]))"},
      {"while a do b", "(WHILE a b)"},
      {"for i := 1 to 10 do x", "(FOR i 1 10 - x)"},
      {"for i := 1 to 10 step 2 do x", "(FOR i 1 10 2 x)"},
      {"for i := 10 downto 1 do x := i", "(FOR i 10 1 -1 (:= x i))"},
      {"for i := 10 downto 1 step n * 2 do x", "(FOR i 10 1 (* n 2) x)"},
      {"with a, b.c do d", "(WITH [a (k16 b c)] d)"},
      {"try a except b end", "(TRY (k20 - a) (k20 - b) -)"},
      {"try a finally b end", "(TRY (k20 - a) - (k20 - b))"},
      {"try a except b finally c end", "(TRY (k20 - a) (k20 - b) (k20 - c))"},
      {"begin continue; exit; break; leave; yield; restart end",
       "(k20 - [(321) (EXIT) (BREAK) (322) (YIELD) (RESTART) end])"},
      {"raise", "(k31 RAISE)"},
      {"raise 'm'", "(k31 RAISE 'm')"},
      {"raise 5, 'm'", "(k31 RAISE 'm' 5)"},
      {"dialog d", "(DIALOG d)"},
      {"debug x", "(k30 - x)"},
      {"close a.b", "(CLOSE (k16 a b))"},
      {"invoke menuitem('File')", "(INVOKE 'File')"},
      {"invoke menuitem('File', 'Open')", "(INVOKE 'File' 'Open')"},
      {"x := exception.Message", "(:= x (k16 exception message))"},
      {"a[1, 2]^.b", "(k16 (k15 (k13 a [1 2])) b)"},
  });
}

TEST(OvraParserTest, ExpressionForms) {
  ExpectTrees({
      {"x := a + b * c", "(:= x (+ a (* b c)))"},
      {"x := a - b - c", "(:= x (- (- a b) c))"},
      {"x := -a * b", "(:= x (- (* a b)))"},
      {"x := a or b and c", "(:= x (OR a (AND b c)))"},
      {"x := a xor b & c | d div e mod f shl g shr h / i",
       "(:= x (/ (SHR (SHL (MOD (DIV (| (& (XOR a b) c) d) e) f) g) h) i))"},
      {"x := a = b", "(:= x (= a b))"},
      {"x := a in [1, 2..3]", "(:= x (IN a (k9 [1 (k19 2 3)])))"},
      {"x := a =~ 'b*'", "(:= x (like a 'b*'))"},
      {"x := a ~ b", "(:= x (~ a b))"},
      {"x := []", "(:= x (k9 -))"},
      {"x := a ? b : c ? d : e", "(:= x (? a b (? c d e)))"},
      {"x := a + b ? c : d + e", "(:= x (? (+ a b) c (+ d e)))"},
      {"x := a < b ? c : d", "(:= x (< a (? b c d)))"},
      {"x := not a and b", "(:= x (AND (NOT a) b))"},
      {"x := @f", "(:= x (k14 f))"},
      {"x := (a + b) * c", "(:= x (* (+ a b) c))"},
      {"x := nil", "(:= x NIL)"},
      {"x := null", "(:= x NULL)"},
      {"x := $user_id", "(:= x $342)"},
      {"x := $today", "(:= x $348)"},
      {"x := $", "(:= x Result)"},
      {"x := @1", "(:= x @1)"},
      {"x := start notebook 'N'", "(:= x (START NOTEBOOK 'N'))"},
      {"x := yield", "(:= x (YIELD))"},
      {"x := true", "(:= x True)"},
  });
}

TEST(OvraParserTest, RejectedForms) {
  for (const char* text : {"a := 1; b := 2", "x := a = b = c", "x := a + -b", "f()", "x := a.begin", "x := a ** b",
                           "procedure p; begin end", "x := 2147483648", "x := $foo", "goto l", "x := \"s\"",
                           "begin x := 1", "const c = 1 in [1];"}) {
    const TOvraParse parse = ParseOvraScript(text);
    EXPECT_FALSE(parse.Ok) << text;
    EXPECT_EQ(parse.ErrorMessage, "syntax error") << text;
    EXPECT_EQ(parse.Root, nullptr) << text;
  }
}

TEST(OvraParserTest, DeclarationsAndFolding) {
  ExpectTrees({
      {"const k = 2 ** 3 ** 2;", "(k22 k - 512)"},
      {"const m = -2 * 3;", "(k22 m - -6)"},
      {"const n = -2 ** 2;", "(k22 n - -4)"},
      {"const b = 3 > 2;", "(k22 b - True)"},
      {"const s = 'a' + 'b'; t: string = 7 div 2 + 1;", "[(k22 s - 'ab') (k22 t string 4)]"},
      {"const u = 6 xor 3; v = 6 & 3; w = 6 | 3; z = not true;",
       "[(k22 u - 5) (k22 v - 2) (k22 w - 7) (k22 z - False)]"},
      {"const p = (1 + 2) * 3 shl 1;", "(k22 p - 18)"},
      {"global g: integer; h = 1; i: integer = 2;", "[(k23 g integer -) (k23 h - 1) (k23 i integer 2)]"},
      {"type t = array [1..10, char] of ^Foo;", "(k24 t (k25 [(k19 1 10) char] ^))"},
      {"type e = (red, green); s = set of e;", "[(k24 e () (k24 s SET)]"},
      {"var t: TDataSet['Matters'];", "(k26 t (k32 'Matters'))"},
      {"var o: Object['Some.Class'];", "(k26 o '~Some.Class')"},
      {"props (self) a: integer; b = 2; c: string = 'x';", "[(k8 self (k7 a integer -)) (k7 b 2 -) (k7 c string 'x')]"},
      {"const a = 1; var b: integer;", "[(k22 a - 1) (k26 b integer)]"},
  });
  const std::pair<const char*, const char*> failures[] = {
      {"const x = y;", "Constant 'y' was not defined."},
      {"var q: Foo[1];", "This construct is only valid for TDataSet, IDataSet and DataSet."},
      {"var s: string[20];", "This construct is only valid for TDataSet, IDataSet and DataSet."},
      {"const d = 1 div 0;", "Division by zero"},
  };
  for (const auto& [text, message] : failures) {
    const TOvraParse parse = ParseOvraScript(text);
    EXPECT_FALSE(parse.Ok) << text;
    EXPECT_EQ(parse.ErrorMessage, message) << text;
  }
}

TEST(OvraParserTest, SyntaxErrorTextNamesLineColumnAndToken) {
  const TOvraParse parse = ParseOvraScript("begin\n  x := 1;\n  y := := 2\nend", 10);
  ASSERT_FALSE(parse.Ok);
  EXPECT_EQ(SyntaxErrorText(parse), "Syntax error at line 13, col 7. Last token is: :=");
  const TOvraParse second = ParseOvraScript("a := 1; b := 2");
  EXPECT_EQ(SyntaxErrorText(second), "Syntax error at line 1, col 8. Last token is: b");
}

TEST(OvraParserTest, SpansLinesAndLineLists) {
  const TOvraParse parse = ParseOvraScript("begin\n  x := a.b.c;\n  if x then\n    y := 1\nend");
  ASSERT_TRUE(parse.Ok);
  const TNode* block = parse.Root;
  ASSERT_EQ(block->Kind, nkBlock);
  EXPECT_EQ(block->Start, NODE_NO_SPAN);
  const TNode* assign = block->Child(1);
  EXPECT_EQ(assign->Line, 2u);
  // The member chain a.b.c starts at a; the assignment at x.
  const TNode* member = assign->Child(1);
  EXPECT_EQ(member->Start, 13u);
  EXPECT_EQ(assign->Start, 8u);
  const TNode* if_statement = assign->Next;
  EXPECT_EQ(if_statement->Token, tkIf);
  EXPECT_EQ(if_statement->Line, 3u);
  std::map<std::int32_t, TNodeList> lists;
  EXPECT_TRUE(CollectNodesByLine(parse.Root, 0, 100, lists));
  // The IF statement is no code position; its condition and its branch are.
  ASSERT_TRUE(lists.count(3));
  for (const TNode* node : lists[3].Nodes) EXPECT_NE(node, if_statement);
  ASSERT_TRUE(lists.count(4));
  EXPECT_EQ(lists[4].Line, 4);
  EXPECT_EQ(lists[4].Start, 0);
  EXPECT_EQ(lists[4].Length, 100);
  std::map<std::int32_t, TNodeList> none;
  EXPECT_FALSE(CollectNodesByLine(parse.Root, 1000, 5, none));
  // Every node of the parse is on the allocation chain.
  std::size_t chained = 0;
  for (const TNode* n = parse.Chain; n != nullptr; n = n->Chain) ++chained;
  EXPECT_EQ(chained, parse.Nodes.size());
  // A declaration node has no span but the line of its first child.
  const TOvraParse decl = ParseOvraScript("\n\nconst k =\n 1;");
  ASSERT_TRUE(decl.Ok);
  EXPECT_EQ(decl.Root->Start, NODE_NO_SPAN);
  EXPECT_EQ(decl.Root->Line, 3u);
}

TEST(OvraParserTest, NestingBeyondTheStackFailsCleanly) {
  std::string text = "x := ";
  for (int i = 0; i < 600; ++i) text += "(";
  text += "1";
  for (int i = 0; i < 600; ++i) text += ")";
  const TOvraParse parse = ParseOvraScript(text);
  EXPECT_FALSE(parse.Ok);
  EXPECT_EQ(parse.ErrorMessage, "yyparse stack overflow");
}

// The line lists of a plain recursive walk, for comparing the order of the nodes.
void CollectRecursively(TNode* node, std::vector<TNode*>& out) {
  for (; node != nullptr; node = node->Next) {
    if (IsCodePosition(*node) && node->Start != NODE_NO_SPAN) out.push_back(node);
    if (node->Kind == nkName || node->Kind == nkConstant) continue;
    for (TNode* child : node->Children) CollectRecursively(child, out);
  }
}

TEST(OvraParserTest, DeepInputOnASmallThreadStack) {
  test::OnThreadStack(512 * 1024, [] {
    // Nesting that grows the parser's stack ends as a syntax error, whatever its form.
    const auto nested = [](const std::string& open, const std::string& middle, const std::string& close) {
      std::string text;
      for (int i = 0; i < 20000; ++i) text += open;
      text += middle;
      for (int i = 0; i < 20000; ++i) text += close;
      return text;
    };
    const std::string refused[] = {
        "x := " + nested("(", "1", ")"),    "x := " + nested("-(", "1", ")"),   "x := " + nested("not ", "True", ""),
        nested("begin ", "x := 1", " end"), nested("if x then ", "x := 1", ""), "x := " + nested("[", "1", "]"),
    };
    for (const std::string& text : refused) {
      const TOvraParse parse = ParseOvraScript(text);
      EXPECT_FALSE(parse.Ok) << text.substr(0, 20);
      EXPECT_EQ(parse.ErrorMessage, "yyparse stack overflow") << text.substr(0, 20);
    }
    // A left-associative chain parses with a shallow parser stack into a tree as deep as it
    // is long; the line lists walk it whole.
    std::string chain = "x := 1";
    for (int i = 0; i < 20000; ++i) chain += " + 1";
    const TOvraParse parse = ParseOvraScript(chain);
    ASSERT_TRUE(parse.Ok);
    std::map<std::int32_t, TNodeList> lists;
    EXPECT_TRUE(CollectNodesByLine(parse.Root, 0, static_cast<std::int32_t>(chain.size()), lists));
    ASSERT_EQ(lists.size(), 1u);
    // The assignment, x, and each operator with its constant (the first 1 too).
    EXPECT_EQ(lists[1].Nodes.size(), 2u * 20000u + 3u);
  });
  // The walk lists the nodes in the order of the tree: a node, its children's chains one
  // after the other, then its next sibling.
  const std::string text = "begin x := a + b * c; if x then y := f(1, g[2]) else z := 3; w := -q.r end";
  const TOvraParse parse = ParseOvraScript(text);
  ASSERT_TRUE(parse.Ok);
  std::map<std::int32_t, TNodeList> lists;
  ASSERT_TRUE(CollectNodesByLine(parse.Root, 0, static_cast<std::int32_t>(text.size()), lists));
  std::vector<TNode*> expected;
  CollectRecursively(parse.Root, expected);
  EXPECT_EQ(lists[1].Nodes, expected);
}

TEST(OvraParserTest, NodeHelpers) {
  TLexLib lex;
  TNodeBuilder builder(lex);
  EXPECT_THROW(builder.NewNode(0), Exception);
  EXPECT_THROW(builder.NewNode(34), Exception);
  TNode* a = builder.NewName("a");
  TNode* b = builder.NewName("b");
  TNode* c = builder.NewName("c");
  EXPECT_EQ(NodeSequence(nullptr, {nullptr, a, nullptr, b}), a);
  EXPECT_EQ(NodeSequence(a, {c}), a);
  EXPECT_EQ(test::ChainText(a), "[a b c]");
  AppendNode(nullptr, a);
  builder.NoNodes = true;
  EXPECT_EQ(builder.NewName("d"), nullptr);
  EXPECT_EQ(builder.NewNode(99), nullptr);
  EXPECT_EQ(NilNode(), nullptr);
}

}  // namespace
}  // namespace qv
