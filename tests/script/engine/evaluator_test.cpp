// The Ovra evaluator run on script texts: every operator with the Variant mixes that matter,
// every statement form, the jumps, TRY / EXCEPT / FINALLY, RAISE, scopes and the run-time
// error report with its node position.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_syntax.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

using test::Describe;

struct TOutcome {
  std::string Result;  // Describe of the script's variable r after the run
  std::string Error;   // the message of the exception that left the run, empty when none
  std::string ErrorClass;
  std::vector<TOvraRuntimeError> Reports;
};

// Runs `text` and reads its variable r (declared by the script at the outermost level).
TOutcome RunScript(const std::string& text) {
  TOutcome outcome;
  const test::TRun run = test::RunOn(nullptr, text, &outcome.Reports);
  outcome.Result = Describe(run.R);
  outcome.Error = run.Error;
  outcome.ErrorClass = run.ErrorClass;
  return outcome;
}

// The value of one expression, through "var r: Variant; begin r := <expr> end".
std::string Expr(const std::string& expression, const std::string& declarations = "") {
  const TOutcome o = RunScript("var r: Variant; " + declarations + " begin " + expression + " end");
  return o.Error.empty() ? o.Result : "error: " + o.Error;
}

struct TCase {
  const char* Text;
  const char* Expected;
};

TEST(OvraEvaluator, OperatorsOnVariantMixes) {
  const TCase cases[] = {
      {"r := 1 + 2", "I4 3"},
      {"r := 2147483647 + 1", "R8 2147483648"},
      {"r := 'ab' + 'cd'", "BSTR abcd"},
      {"r := '3' + 4", "R8 7"},
      {"r := Null + 1", "NULL"},
      {"r := 12/31/1999 + 1", "DATE 36526.000000"},
      {"r := 12/31/1999 - 12/30/1999", "R8 1"},
      {"r := 1 / 2", "R8 0.5"},
      {"r := 7 div 2", "I4 3"},
      {"r := 7 mod 2", "I4 1"},
      {"r := -7 mod 2", "I4 -1"},
      {"r := 6 & 3", "I4 2"},
      {"r := 6 | 3", "I4 7"},
      {"r := 6 xor 3", "I4 5"},
      {"r := 1 shl 4", "I4 16"},
      {"r := 256 shr 4", "I4 16"},
      {"r := -(5)", "I4 -5"},
      {"r := 3 * 4.5", "R8 13.5"},
      {"r := False and (1 div 0)", "BOOL False"},
      {"r := True and 'abc'", "BSTR abc"},
      {"r := True or (1 div 0)", "BOOL True"},
      {"r := False or 'abc'", "BSTR abc"},
      {"r := not Null", "BOOL True"},
      {"r := not 0", "BOOL True"},
      {"r := not 1", "BOOL False"},
      {"r := 'ab' =~ 'a%'", "BOOL False"},
      {"r := 'ab' =~ 'ab'", "BOOL True"},
      {"r := 1 = 1.0", "BOOL True"},
      {"r := 'a' < 'b'", "BOOL True"},
      {"r := 2 <= 2", "BOOL True"},
      {"r := 1 <> 2", "BOOL True"},
      // Null is unordered: > and >= hold, = < <= do not, <> holds.
      {"r := Null > 1", "BOOL True"},
      {"r := Null >= 1", "BOOL True"},
      {"r := Null < 1", "BOOL False"},
      {"r := Null <= 1", "BOOL False"},
      {"r := Null = Null", "BOOL False"},
      {"r := Null <> 1", "BOOL True"},
      {"r := 3 in [1, 2, 3]", "BOOL True"},
      {"r := 4 in [1, 2, 3]", "BOOL False"},
      {"r := 3 in 3", "BOOL False"},
      {"r := 'Robert' ~ 'Rupert'", "BOOL True"},
      {"r := 'Robert' ~ 'Tymczak'", "BOOL False"},
      {"r := Null ? 1 : 2", "I4 2"},
      {"r := True ? 1 : (1 div 0)", "I4 1"},
      {"r := 0 ? 1 : 2", "I4 2"},
      {"r := [1, 2] + [3]", "[0..2: I4 1 I4 2 I4 3]"},
      {"r := [1, 2] + 3", "[0..2: I4 1 I4 2 I4 3]"},
      {"r := 0 + [1, 2]", "[0..2: I4 0 I4 1 I4 2]"},
      {"r := []", "EMPTY"},
      {"r := [1..2, 5]", "[0..1: EMPTY I4 5]"},
      {"r := nil", "I4 0"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Expr(c.Text), c.Expected) << c.Text;
}

TEST(OvraEvaluator, OperatorErrorsComeFromTheVariantLibrary) {
  EXPECT_NE(Expr("r := 1 div 0").find("error: "), std::string::npos);
  EXPECT_NE(Expr("r := 'x' * 2").find("error: "), std::string::npos);
  EXPECT_EQ(Expr("r := $today"), "error: Special global keyword only works withing Quorvia.");
  // A variable is an object (its symbol), so x^ on a number is not a pointer; an element is not.
  EXPECT_EQ(Expr("r := x^", "x: Integer;"), "error: Dereferencing of non-pointer is not possible.");
  EXPECT_EQ(Expr("r := a[1]^", "a: array[1..1] of Integer;"), "error: Dereferencing of non-object is not possible.");
  EXPECT_EQ(Expr("r := y", ""), "error: No item (method, function, column, ...) with the name 'y' was found.");
}

TEST(OvraEvaluator, DeclaredArraysKeepTheirBoundsInAddition) {
  EXPECT_EQ(Expr("a[1] := 1; a[2] := 2; r := a + [7]", "a: array[1..2] of Integer;"), "[1..3: I4 1 I4 2 I4 7]");
  EXPECT_EQ(Expr("a[1] := 1; a[2] := 2; r := a + 7", "a: array[1..2] of Integer;"), "[1..3: I4 1 I4 2 I4 7]");
  EXPECT_EQ(Expr("a[1] := 1; a[2] := 2; r := 5 + a; r := a + r", "a: array[1..2] of Integer;"),
            "[1..5: I4 1 I4 2 I4 5 I4 1 I4 2]");
  // Elements convert to the declared type; a declared array refuses a whole assignment.
  EXPECT_EQ(Expr("a[2] := '42'; r := a[2] + 1", "a: array[1..2] of Integer;"), "I4 43");
  EXPECT_EQ(Expr("a := 5", "a: array[1..2] of Integer;"), "error: Declared arrays may not be reassigned.");
  EXPECT_NE(Expr("r := a[3]", "a: array[1..2] of Integer;").find("error: "), std::string::npos);
  EXPECT_EQ(Expr("r := a[1, 1]", "a: array[1..2] of Integer;"),
            "error: The wrong number of array indexes were supplied.");
  EXPECT_EQ(Expr("m[1, 2] := 'x'; r := m[1, 2]", "m: array[0..1, 0..2] of Variant;"), "BSTR x");
  // Integer elements read and written on the quick path behave as the general one.
  EXPECT_EQ(Expr("for i := 1 to 3 do a[i] := i * 2; a[2] := a[2] + a[3]; r := a[1] + a[2]",
                 "a: array[1..3] of Integer; i: Integer;"),
            "I4 12");
  EXPECT_NE(Expr("a[0] := 1", "a: array[1..3] of Integer;").find("error: "), std::string::npos);
  EXPECT_EQ(Expr("a[1] := 2147483647; a[1] := a[1] + 1", "a: array[1..3] of Integer;").substr(0, 7), "error: ");
  EXPECT_EQ(Expr("a[1] := 2147483647; r := a[1] + 1", "a: array[1..3] of Integer;"), "R8 2147483648");
}

TEST(OvraEvaluator, AssignmentConvertsToTheDeclaredType) {
  EXPECT_EQ(Expr("i := '42'; r := i", "i: Integer;"), "I4 42");
  EXPECT_EQ(Expr("s := 42; r := s + 1", "s: String;"), "R8 43");
  EXPECT_EQ(Expr("s := 'abc'; r := s[1]", "s: String;"), "BSTR b");
  EXPECT_EQ(Expr("s := 'abc'; s[1] := 'X'; r := s", "s: String;"), "BSTR aXc");
  EXPECT_EQ(Expr("s := 'abc'; s[3] := 'X'", "s: String;"), "error: out of range assigning character into string");
  EXPECT_EQ(Expr("i := 'x'", "i: Integer;").substr(0, 7), "error: ");
  EXPECT_EQ(Expr("s := 'abc'; r := s[1, 2]", "s: String;"), "error: Strings are not multidimensional.");
  // Elements of an object array take objects, Empty and Null only.
  EXPECT_EQ(Expr("oa[0] := 'x'", "oa: array[0..1] of Object;"),
            "error: Invalid data type to assign to object variable.");
  EXPECT_EQ(Expr("oa[0] := Null; r := oa[0]", "oa: array[0..1] of Object;"), "EMPTY");
  EXPECT_EQ(Expr("r := o(1)", "o: Object;"),
            "error: method of Null object\r\n  occurred in method call '<method/get value of><nil>.o'.");
}

TEST(OvraStatements, EveryStatementForm) {
  const TCase cases[] = {
      {"if 1 < 2 then r := 'yes' else r := 'no'", "BSTR yes"},
      {"if Null then r := 'yes' else r := 'no'", "error"},
      {"r := 0; i := 0; while i < 5 do begin i := i + 1; r := r + i end", "I4 15"},
      {"r := 0; repeat r := r + 1 until r >= 3", "I4 3"},
      {"r := 0; for i := 1 to 3 do r := r * 10 + i", "I4 123"},
      {"r := 0; for i := 5 to 1 do r := r * 10 + i", "I4 0"},
      {"r := 0; for i := 5 to 1 step -2 do r := r * 10 + i", "I4 531"},
      {"r := 0; for i := 3 downto 1 do r := r * 10 + i", "I4 321"},
      {"r := 0; for i := 1 downto 3 do r := r * 10 + i", "I4 0"},
      {"r := 0; for i := 7 downto 1 step 3 do r := r * 10 + i", "I4 741"},
      {"r := 0; for i := 7 downto 1 step -3 do r := r * 10 + i", "I4 741"},
      {"r := 0; for i := 3 to 3 do r := r * 10 + i", "I4 3"},
      {"r := 0; for i := 3 to 3 step -1 do r := r * 10 + i", "I4 3"},
      {"r := 0; for i := 3 downto 3 do r := r * 10 + i", "I4 3"},
      {"r := 0; for i := 1 to 2 step 0 do begin r := r + 1; if r = 5 then break end", "I4 5"},
      {"r := 0; for i := 1 to 3 do begin r := r * 10 + i; i := 10 end", "I4 123"},
      {"r := 0; for i := 1 to 5 do begin if i = 2 then continue; if i = 4 then break; r := r * 10 + i end", "I4 13"},
      {"r := 0; i := 0; while True do begin i := i + 1; if i > 3 then break; if i = 2 then continue; r := r + i end",
       "I4 4"},
      {"r := 0; repeat r := r + 1; if r < 3 then continue until r >= 3", "I4 3"},
      {"x := 2; case x of 1: r := 'one'; 2, 3: r := 'two or three' else r := 'other' end", "BSTR two or three"},
      {"x := 9; case x of 1: r := 'one' else r := 'other' end", "BSTR other"},
      {"x := 2; case x of 1..3: r := 'range' else r := 'else' end", "BSTR else"},
      {"x := 2; r := 'none'; case x of 1: r := 'one' end", "BSTR none"},
      {"r := 1; exit; r := 2", "I4 1"},
      {"r := 1; break; r := 2", "I4 1"},
      {"r := 0; i := 0; while i < 3 do begin i := i + 1; begin r := r + 1; leave; r := r + 100 end end", "I4 3"},
      {"with r do r := 5", "I4 5"},
      {"invoke menuitem(101); r := 1", "I4 1"},
      {"restart", "error"},
  };
  for (const TCase& c : cases) {
    const TOutcome o = RunScript("var r, x: Variant; i: Integer; begin " + std::string(c.Text) + " end");
    const std::string got = o.Error.empty() ? o.Result : "error";
    EXPECT_EQ(got, c.Expected) << c.Text << " / " << o.Error;
  }
}

TEST(OvraStatements, CaseLabelsEvaluateOnlyWhenTheFirstMisses) {
  // A failing label is only reached when the first label misses.
  EXPECT_EQ(Expr("x := 1; case x of 1, (1 div 0): r := 'one' end", "x: Variant;"), "BSTR one");
  EXPECT_EQ(Expr("x := 5; case x of 1, 5, (1 div 0): r := 'five' end", "x: Variant;").substr(0, 7), "error: ");
}

TEST(OvraStatements, BlockDeclarationsLiveUntilTheEnclosingBlockEnds) {
  EXPECT_EQ(RunScript("var r: Variant; begin var inner: Integer; begin inner := 4 end; r := inner + 1 end").Result,
            "I4 5");
  // Redeclaring at the same level fails.
  EXPECT_EQ(RunScript("var r: Variant; r: Integer; begin r := 1 end").Error, "Redefining Variable at the same scope.");
  const TOutcome loop = RunScript("var r: Variant; begin for k := 1 to 3 do r := k end");
  EXPECT_EQ(loop.Error, "Loop control variable 'k' was never defined.");
}

TEST(OvraStatements, NamesFindTheVariablesOfTheTableThatRunsTheTree) {
  // One tree, run by two script objects in turn and by one whose variables were made anew:
  // every run reads and writes the variables of its own table as the table is then.
  TOvraParse parse = ParseOvraScript("begin r := r + 1; s := r * 2 end");
  ASSERT_TRUE(parse.Ok);
  TOvra first;
  TOvra second;
  auto declare = [](TOvra& script, std::int32_t start) {
    script.Locals.Add(0, "r", "Integer")->MutableValue() = Variant(start);
    script.Locals.Add(0, "s", "Integer");
  };
  declare(first, 10);
  declare(second, 20);
  Variant ignored;
  first.Run(parse.Root, ignored);
  second.Run(parse.Root, ignored);
  first.Run(parse.Root, ignored);
  EXPECT_EQ(Describe(first.Locals.Lookup(0, "r")->Value()), "I4 12");
  EXPECT_EQ(Describe(second.Locals.Lookup(0, "s")->Value()), "I4 42");
  first.Locals.Clear();
  declare(first, 100);
  first.Run(parse.Root, ignored);
  EXPECT_EQ(Describe(first.Locals.Lookup(0, "s")->Value()), "I4 202");

  // A name met before and after a declaration that hides it, again in every round of a loop.
  EXPECT_EQ(RunScript("var r, k: Integer; begin r := 0; for k := 1 to 3 do begin r := r + 10; var r: Integer;"
                      " begin r := 1 end end end")
                .Result,
            "I4 30");
}

TEST(OvraStatements, TryExceptFinallyAndRaise) {
  const TCase cases[] = {
      {"try raise 5, 'oops' except r := exception.Message end", "BSTR oops"},
      {"try raise 5, 'oops' except r := exception.ClassName_ end", "BSTR OvraException"},
      {"try raise 5, 'oops' except r := exception.Level end", "I4 0"},
      {"try r := 1 div 0 except r := exception.ClassName_ end", "BSTR EVariantError"},
      // A declaration's error names its class as any other node's does.
      {"try var a: array[1..'x'] of Integer; begin end except r := exception.ClassName_ end", "BSTR EVariantError"},
      {"try raise 'plain' except r := exception.Message end; r := r + '!'", "BSTR plain!"},
      {"r := ''; try r := r + 'a' finally r := r + 'f' end", "BSTR af"},
      {"r := 0; for i := 1 to 3 do try if i = 2 then break; r := r * 10 + i finally r := r + 'f' end", "error"},
      {"r := ''; try raise 'x' except r := r + 'e' finally r := r + 'f' end", "error"},
      {"r := ''; try try raise 'x' except r := r + 'e' finally r := r + 'f' end except r := r + '+' end", "BSTR ef+"},
      {"try try raise 'inner' except raise end except r := exception.Message end", "BSTR inner"},
      {"try try raise 'a' except raise 'b' end except r := exception.Message end", "BSTR b"},
      {"r := 0; for i := 1 to 3 do try if i = 2 then break; r := r * 10 + i finally r := r * 10 end", "I4 100"},
      // Outside an except part EXCEPTION is Empty, which has no members.
      {"try r := 1 except r := 2 end; r := exception", "EMPTY"},
      {"try r := 1 except r := 2 end; r := exception.Message", "error"},
  };
  for (const TCase& c : cases) {
    const TOutcome o = RunScript("var r: Variant; i: Integer; begin " + std::string(c.Text) + " end");
    const std::string got = o.Error.empty() ? o.Result : "error";
    EXPECT_EQ(got, c.Expected) << c.Text << " / " << o.Error;
  }
  EXPECT_EQ(RunScript("var r: Variant; begin raise end").Error,
            "You cannot use a plain raise when there is no except block!");
  const TOutcome raised = RunScript("var r: Variant; begin raise 7, 'seven' end");
  EXPECT_EQ(raised.Error, "seven");
  EXPECT_EQ(raised.ErrorClass, "OvraException");
}

TEST(OvraStatements, ErrorsAreReportedOnceAtTheInnermostNode) {
  const TOutcome outside = RunScript("var r: Variant;\nbegin\n  r := 1;\n  r := r + (2 div 0)\nend");
  ASSERT_EQ(outside.Reports.size(), 1u);
  EXPECT_EQ(outside.Reports[0].Line, 4);
  EXPECT_EQ(outside.Reports[0].Start, 44);
  EXPECT_FALSE(outside.Reports[0].Message.empty());
  EXPECT_EQ(outside.Error, outside.Reports[0].Message);

  // Inside TRY nothing is reported, also when the error leaves the run unhandled.
  const TOutcome in_try = RunScript("var r: Variant; begin try r := 1 div 0 finally r := 2 end end");
  EXPECT_TRUE(in_try.Reports.empty());
  EXPECT_FALSE(in_try.Error.empty());
  EXPECT_EQ(in_try.Result, "I4 2");

  // DEBUG True reports inside TRY too; the setting is process-wide, so it is switched back.
  const TOutcome debug =
      RunScript("var r: Variant; begin debug True; try r := 1 div 0 except r := 3 end; debug False end");
  EXPECT_EQ(debug.Reports.size(), 1u);
  EXPECT_EQ(debug.Result, "I4 3");
  EXPECT_EQ(OvraProcessState().TryDepth, 0);
}

TEST(OvraEvaluator, AReferenceToItsOwnVariableEndsAsAnErrorNotALoop) {
  // p holds a reference to p: its default properties lead from p to the reference and back.
  const TCase cases[] = {
      {"p := @p; r := p + 1", "error"},
      {"p := @p; r := p.Foo", "error"},
      {"p := @p; p := 5", "error"},
      {"p := @p; v := p", "error"},
      {"p := @p; if p then r := 1", "error"},
      // Only reading through it loops; holding and copying it is fine.
      {"p := @p; q := p; r := 1", "I4 1"},
  };
  for (const TCase& c : cases) {
    const TOutcome o = RunScript("var r, v: Variant; p, q: Object; begin " + std::string(c.Text) + " end");
    if (std::string(c.Expected) == "error") {
      EXPECT_EQ(o.Error, "Default properties lead from object to object without end.") << c.Text;
    } else {
      EXPECT_EQ(o.Result, c.Expected) << c.Text << " / " << o.Error;
    }
  }
}

TEST(OvraEvaluator, AVariableThatLeadsBackToItselfGoesWithItsScript) {
  // The script's outermost variables go with the script; p := @p does not keep p alive.
  EXPECT_EQ(RunScript("var r: Variant; begin r := 1 end").Result, "I4 1");
  const ULONG before = com_module::ActiveCount();
  EXPECT_EQ(RunScript("var r: Variant; p: Object; begin p := @p; r := 1 end").Result, "I4 1");
  EXPECT_EQ(com_module::ActiveCount(), before);
}

TEST(OvraStatements, DeepNestingEndsAsARunTimeError) {
  // A left-associative chain parses with a shallow parser stack but makes a tree 6000 deep.
  std::string text = "var r: Variant; begin r := 1";
  for (int i = 0; i < 6000; ++i) text += " + 1";
  text += " end";
  const TOutcome o = RunScript(text);
  EXPECT_EQ(o.Error, "Script nesting too deep.");
}

TEST(OvraStatements, DeepNestingOnASmallThreadStackEndsAsARunTimeError) {
  // A thread of 512 KB holds far fewer evaluation frames than the nesting limit counts (and
  // sanitizer builds make each frame larger still): the machine stack itself is guarded.
  const auto chain = [](std::string text, const std::string& link) {
    for (int i = 0; i < 20000; ++i) text += link;
    return text;
  };
  const std::string cases[] = {
      chain("r := 1", " + 1"), chain("r := 'a'", " + 'a'"), chain("r := True", " and True"),
      chain("r := x", ".a"),   chain("r := x", "[1]"),
  };
  test::OnThreadStack(512 * 1024, [&] {
    for (const std::string& c : cases) {
      const TOutcome o = RunScript("var r, x: Variant; begin " + c + " end");
      EXPECT_EQ(o.Error, "Script nesting too deep.") << c.substr(0, 20);
    }
  });
}

}  // namespace
}  // namespace qv
