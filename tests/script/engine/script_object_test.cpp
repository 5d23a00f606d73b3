// The script object: runs with arguments (@1..@n, Params, ArgCount), Result and $, the
// exception record of a failed run, its own dispatch over variables and the variables
// interface, compile errors and debugger expressions.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/safearray.h"
#include "script/engine/ovra_script.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

std::string Describe(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsArray()) {
    const SafeArray& a = *v.parray();
    std::string text = "[";
    for (LONG i = a.LBound(1); i <= a.UBound(1); ++i) text += (i > a.LBound(1) ? " " : "") + Describe(a.Get({i}));
    return text + "]";
  }
  switch (v.vt()) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I4: return "I4 " + v.ToString();
    case VT_BSTR: return "BSTR " + v.ToString();
    case VT_BOOL: return std::string("BOOL ") + (v.ToBool() ? "True" : "False");
    default: return "VT" + std::to_string(v.vt()) + " " + v.ToString();
  }
}

ComPtr<TOvraScript> Compiled(TOvraEngineCore& engine, const std::string& text) {
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, text);
  EXPECT_TRUE(script->Compile(0, "", true)) << script->SyntaxErrorText();
  return script;
}

struct TCall {
  HRESULT Code = S_OK;
  Variant Result;
  EXCEPINFO Info;
};

// Invokes `id` with `args` in source order (for a put the last one is the value).
TCall Call(IDispatch* object, DISPID id, std::vector<Variant> args, WORD flags = DISPATCH_METHOD) {
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  if ((flags & DISPATCH_PROPERTYPUT) != 0) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  TCall call;
  call.Code = object->Invoke(id, GUID_NULL, 0, flags, &params, &call.Result, &call.Info, nullptr);
  return call;
}

DISPID IdOf(IDispatch* object, const std::string& name) {
  DISPID id = DISPID_UNKNOWN;
  object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
  return id;
}

TEST(OvraScriptObject, RunsWithArgumentsAndAnswersItsResult) {
  const Variant m = Variant::Missing();
  struct TCase {
    const char* Text;
    std::vector<Variant> Args;
    const char* Expected;
  } cases[] = {
      {"Result := ArgCount", {Variant(1), m, m}, "I4 1"},
      {"Result := Params", {Variant(1), m, m}, "[I4 1]"},
      {"Result := @1", {Variant(1), m, m}, "I4 1"},
      {"Result := @1 + @2", {Variant(2), Variant(3)}, "I4 5"},
      {"Result := Params", {Variant("a"), Variant(2)}, "[BSTR a I4 2]"},
      {"Result := Params", {}, "NULL"},
      {"Result := ArgCount", {}, "I4 0"},
      // An omitted argument in the middle is kept; only trailing ones are dropped.
      {"Result := ArgCount", {Variant(1), m, Variant(3)}, "I4 3"},
      {"begin $ := 5; exit; $ := 6 end", {}, "I4 5"},
      {"begin Result := 1; Result := $ + 1 end", {}, "I4 2"},
      {"var x: Integer; begin x := 1 end", {}, "EMPTY"},
      {"begin Result := 'done'; break end", {}, "BSTR done"},
  };
  TOvraEngineCore engine;
  for (const TCase& c : cases) {
    ComPtr<TOvraScript> script = Compiled(engine, c.Text);
    TCall call = Call(script.Get(), DISPID_VALUE, c.Args);
    EXPECT_EQ(call.Code, S_OK) << c.Text << ": " << call.Info.bstrDescription.view();
    EXPECT_EQ(Describe(call.Result), c.Expected) << c.Text;
    // The run's locals are gone afterwards, the frame too.
    EXPECT_EQ(script->Locals.Count(), 0u) << c.Text;
    EXPECT_EQ(engine.Stack.Count(), 0u) << c.Text;
  }
}

TEST(OvraScriptObject, AFailedRunAnswersTheExceptionRecord) {
  struct TCase {
    const char* Text;
    SCODE Code;
    const char* Description;
  } cases[] = {
      // The RAISE was wrapped at its node, so it arrives as a run-time error.
      {"raise 7, 'bad'", OVRA_SCODE_EVALUATE, "bad"},
      {"var i: Integer; begin i := 1 div 0 end", OVRA_SCODE_EVALUATE, "Division by zero"},
      {"restart", OVRA_SCODE_EVALUATE, "Restart keyword only works withing Quorvia."},
  };
  TOvraEngineCore engine;
  for (const TCase& c : cases) {
    ComPtr<TOvraScript> script = Compiled(engine, c.Text);
    std::vector<std::string> reported;
    script->OnScriptError = [&](const TOvraRuntimeError& e) { reported.push_back(e.Message); };
    TCall call = Call(script.Get(), DISPID_VALUE, {});
    EXPECT_EQ(call.Code, DISP_E_EXCEPTION) << c.Text;
    EXPECT_EQ(call.Info.scode, c.Code) << c.Text;
    EXPECT_EQ(call.Info.bstrSource.view(), "OvraScript") << c.Text;
    EXPECT_EQ(call.Info.bstrDescription.view(), c.Description) << c.Text;
    EXPECT_EQ(reported, std::vector<std::string>{c.Description}) << c.Text;
    EXPECT_EQ(script->ErrorInfo.Description, c.Description);
    EXPECT_EQ(script->Locals.Count(), 0u) << c.Text;
    EXPECT_EQ(engine.Stack.Count(), 0u) << c.Text;
  }
}

TEST(OvraScriptObject, AnotherScriptCalledByNameGetsValuesAndReturnsItsErrors) {
  TOvraEngineCore engine;
  ComPtr<TOvraScript> callee = Compiled(engine, "begin if @2 then raise 9, 'refused'; @1 := @1 + 1; Result := @1 end");
  engine.NamedItems.push_back(
      TOvraNamedItem{"Bump", SCRIPTITEM_ISVISIBLE, 1, ComPtr<IDispatch>(static_cast<IDispatch*>(callee.Get()))});
  // The caller's variable reaches the callee as its value: changing @1 leaves x alone.
  ComPtr<TOvraScript> caller = Compiled(engine, "var x: Integer; begin x := 4; Result := Bump(x, False) * 10 + x end");
  TCall call = Call(caller.Get(), DISPID_VALUE, {});
  EXPECT_EQ(call.Code, S_OK) << call.Info.bstrDescription.view();
  EXPECT_EQ(Describe(call.Result), "I4 54");
  // A RAISE in the callee arrives as a run-time error with its message.
  ComPtr<TOvraScript> failing =
      Compiled(engine, "var s: String; begin try Bump(1, True) except s := exception.Message end; Result := s end");
  call = Call(failing.Get(), DISPID_VALUE, {});
  EXPECT_EQ(call.Code, S_OK) << call.Info.bstrDescription.view();
  EXPECT_EQ(Describe(call.Result), "BSTR refused");
  EXPECT_EQ(engine.Stack.Count(), 0u);
}

TEST(OvraScriptObject, ArgumentsTheRunReadsOnlyByNameAnswerThroughTheScriptsDispatchMeanwhile) {
  // The script names its arguments only as @1 and @2; an object it calls asks the script's own
  // dispatch for them while the run waits, reads them and changes @2. Compiled or walked, the
  // object and the script see the same variables, and the run leaves none behind.
  for (const bool compiled : {true, false}) {
    const bool before = OvraCompiledFormEnabled();
    SetOvraCompiledForm(compiled);
    TOvraEngineCore engine;
    ComPtr<TOvraScript> script = Compiled(engine, "begin Result := Peek.Read(0) + @1 * 100; Result := Result + @2 end");
    IDispatch* own = static_cast<IDispatch*>(static_cast<IOvraInternal*>(script.Get()));
    ComPtr<test::TTestObject> peek = MakeComObject<test::TTestObject>();
    peek->Member("Read", [own](std::vector<Variant>&, bool) {
      std::int32_t sum = 0;
      for (const std::string name : {"@1", "@2"}) {
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(own->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK) << name;
        TCall read = Call(own, id, {}, DISPATCH_PROPERTYGET);
        EXPECT_EQ(read.Code, S_OK) << name;
        sum = sum * 10 + read.Result.Deref().ToInt();
        if (name == "@2") {
          EXPECT_EQ(Call(own, id, {Variant(7)}, DISPATCH_PROPERTYPUT).Code, S_OK);
        }
      }
      return Variant(sum);
    });
    engine.NamedItems.push_back(
        TOvraNamedItem{"Peek", SCRIPTITEM_ISVISIBLE, 1, ComPtr<IDispatch>(static_cast<IDispatch*>(peek.Get()))});
    TCall call = Call(script.Get(), DISPID_VALUE, {Variant(3), Variant(4)});
    EXPECT_EQ(call.Code, S_OK) << call.Info.bstrDescription.view();
    EXPECT_EQ(Describe(call.Result), "I4 341") << compiled;
    EXPECT_EQ(script->Locals.Count(), 0u);
    SetOvraCompiledForm(before);
  }
}

TEST(OvraScriptObject, ScriptsThatCallOneAnotherWithoutEndStopWithARunTimeError) {
  // Each script calls the next in a ring; a ring of one calls itself.
  for (std::size_t ring : {1u, 2u, 3u}) {
    TOvraEngineCore engine;
    std::vector<ComPtr<TOvraScript>> scripts;
    for (std::size_t i = 0; i < ring; ++i) {
      const std::string next = "S" + std::to_string((i + 1) % ring);
      scripts.push_back(Compiled(engine, "begin Result := " + next + "(@1 + 1) end"));
      engine.NamedItems.push_back(TOvraNamedItem{"S" + std::to_string(i), SCRIPTITEM_ISVISIBLE,
                                                 static_cast<std::int32_t>(i + 1),
                                                 ComPtr<IDispatch>(static_cast<IDispatch*>(scripts.back().Get()))});
    }
    TCall call = Call(scripts[0].Get(), DISPID_VALUE, {Variant(0)});
    EXPECT_EQ(call.Code, DISP_E_EXCEPTION) << ring;
    EXPECT_EQ(call.Info.scode, OVRA_SCODE_EVALUATE) << ring;
    EXPECT_EQ(call.Info.bstrDescription.view().substr(0, 24), "Script nesting too deep.") << ring;
    EXPECT_EQ(engine.Stack.Count(), 0u) << ring;
    for (const auto& script : scripts) EXPECT_EQ(script->Locals.Count(), 0u) << ring;
  }
}

TEST(OvraScriptObject, DeepRunsStopAlsoUnderAnUnlimitedStackLimit) {
  // The deep-recursion tests again, in a child whose stack size limit is unlimited: the main
  // thread's stack then grows till it meets another mapping, and the guards keep a budget.
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_STACK, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "the hard stack limit is not unlimited here";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit unlimited {
      RLIM_INFINITY, RLIM_INFINITY
    };
    if (::setrlimit(RLIMIT_STACK, &unlimited) != 0) ::_exit(3);
    char filter[] =
        "--gtest_filter=OvraScriptObject.ScriptsThatCallOneAnotherWithoutEndStopWithARunTimeError:"
        "OvraStatements.DeepNesting*";
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter, nullptr};
    ::execv(self, argv);
    ::_exit(4);
  }
  // A child whose guard fails grows its stack without end: it is given a minute.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t done = 0;
  while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the deep runs did not stop under an unlimited stack limit";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OvraScriptObject, VariablesThatLeadBackToThemselvesAreFreed) {
  // p := @p ties a variable and its reference to one another; the end of the run's scope
  // unties them, so the run leaves no object behind.
  const char* locals[] = {
      "var p: Object; begin p := @p end",
      "var p, q: Object; begin p := @q; q := @p end",
      "var p, q: Object; begin p := @p; q := p end",
      "var a: array[1..2] of Variant; begin a[1] := @a; a[2] := 5 end",
      "var p: Variant; begin p := [1, [2, @p]] end",
  };
  TOvraEngineCore engine;
  EXPECT_EQ(Call(Compiled(engine, "var p: Integer; begin p := 1 end").Get(), DISPID_VALUE, {}).Code, S_OK);
  for (const char* text : locals) {
    ComPtr<TOvraScript> script = Compiled(engine, text);
    const ULONG before = com_module::ActiveCount();
    TCall call = Call(script.Get(), DISPID_VALUE, {});
    EXPECT_EQ(call.Code, S_OK) << text << " / " << call.Info.bstrDescription.view();
    EXPECT_EQ(com_module::ActiveCount(), before) << text;
  }
  // A global lives until its engine closes, and then goes.
  const ULONG before = com_module::ActiveCount();
  {
    TOvraEngineCore with_global;
    ComPtr<TOvraScript> script =
        Compiled(with_global, "global g: Object; global h: Object; begin g := @h; h := @g end");
    EXPECT_EQ(Call(script.Get(), DISPID_VALUE, {}).Code, S_OK);
    EXPECT_GT(com_module::ActiveCount(), before + 1);
  }
  EXPECT_EQ(com_module::ActiveCount(), before);
}

TEST(OvraScriptObject, AVariableInACycleThatSomethingElseStillReachesKeepsItsValue) {
  // p := [1, @p] is a cycle, but a global (or the run's result) still reaches p after the
  // run: p keeps its value as long as that holder lives, and goes with it.
  const ULONG before = com_module::ActiveCount();
  {
    TOvraEngineCore engine;
    ComPtr<TOvraScript> make =
        Compiled(engine, "global g: Object; var p: Variant; begin p := [1, @p]; g := @p; Result := @p end");
    TCall made = Call(make.Get(), DISPID_VALUE, {});
    ASSERT_EQ(made.Code, S_OK) << made.Info.bstrDescription.view();
    ComPtr<TOvraScript> read =
        Compiled(engine, "global g: Object; var v: Variant; begin v := g^; Result := v[0] + v[1]^[0] end");
    TCall call = Call(read.Get(), DISPID_VALUE, {});
    EXPECT_EQ(call.Code, S_OK) << call.Info.bstrDescription.view();
    EXPECT_EQ(Describe(call.Result), "I4 2");
    made.Result.Clear();
    call = Call(read.Get(), DISPID_VALUE, {});
    EXPECT_EQ(Describe(call.Result), "I4 2") << call.Info.bstrDescription.view();
  }
  EXPECT_EQ(com_module::ActiveCount(), before);
}

TEST(OvraScriptObject, AScriptHeldAfterItsEngineClosedRefusesToRun) {
  ComPtr<TOvraScript> script;
  {
    TOvraEngineCore engine;
    script = Compiled(engine, "global g = 1; begin Result := g end");
    EXPECT_EQ(Describe(Call(script.Get(), DISPID_VALUE, {}).Result), "I4 1");
  }
  TCall call = Call(script.Get(), DISPID_VALUE, {});
  EXPECT_EQ(call.Code, DISP_E_EXCEPTION);
  EXPECT_EQ(call.Info.bstrDescription.view(), "The script's engine has been closed.");
  EXPECT_EQ(IdOf(script.Get(), "g"), DISPID_UNKNOWN);
  Variant value;
  std::string text;
  EXPECT_FALSE(script->EvaluateExpression("1", false, true, value, text));
}

TEST(OvraScriptObject, GlobalsOutliveRunsAndAreSharedByTheEnginesScripts) {
  TOvraEngineCore engine;
  ComPtr<TOvraScript> counter = Compiled(engine, "global n = 10; begin n := n + @1; Result := n end");
  EXPECT_EQ(Describe(Call(counter.Get(), DISPID_VALUE, {Variant(1)}).Result), "I4 11");
  EXPECT_EQ(Describe(Call(counter.Get(), DISPID_VALUE, {Variant(5)}).Result), "I4 16");
  ComPtr<TOvraScript> reader = Compiled(engine, "Result := n");
  EXPECT_EQ(Describe(Call(reader.Get(), DISPID_VALUE, {}).Result), "I4 16");
}

TEST(OvraScriptObject, ItsDispatchReachesVariablesAndTheVariablesInterface) {
  TOvraEngineCore engine;
  ComPtr<TOvraScript> script = Compiled(engine, "Result := 1");
  IDispatch* d = script.Get();
  const DISPID new_global = IdOf(d, "NewGlobal");
  EXPECT_EQ(new_global, OVRA_DISPID_NEW_GLOBAL);
  ASSERT_EQ(Call(d, new_global, {Variant("total"), Variant("Integer")}).Code, S_OK);
  // The global is now a name of the script's dispatch; a put converts to its type.
  const DISPID total = IdOf(d, "TOTAL");
  EXPECT_EQ(total, OVRA_DISPID_GLOBAL_BASE);
  EXPECT_EQ(Call(d, total, {Variant("41")}, DISPATCH_PROPERTYPUT).Code, S_OK);
  EXPECT_EQ(Describe(Call(d, total, {}, DISPATCH_PROPERTYGET).Result), "I4 41");
  EXPECT_EQ(Describe(Call(d, IdOf(d, "GlobalExists"), {Variant("Total")}).Result), "BOOL True");
  EXPECT_EQ(Describe(Call(d, IdOf(d, "VariableExists"), {Variant("Total")}).Result), "BOOL False");

  // Failures come back as the member's exception record.
  TCall refused = Call(d, IdOf(d, "NewVariable"), {Variant("x"), Variant("Integer"), Variant(1)});
  EXPECT_EQ(refused.Code, DISP_E_EXCEPTION);
  EXPECT_EQ(refused.Info.bstrDescription.view(), "Array limits must be specified in pairs.");
  refused = Call(d, IdOf(d, "Result"), {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(refused.Code, DISP_E_EXCEPTION);  // no script runs
  // The getters answer the variable itself.
  const Variant symbol = Call(d, IdOf(d, "Sym"), {Variant("total")}).Result;
  ASSERT_EQ(symbol.vt(), VT_DISPATCH);
  EXPECT_EQ(Describe(Call(symbol.pdispVal(), DISPID_VALUE, {}, DISPATCH_PROPERTYGET).Result), "I4 41");
  EXPECT_EQ(Call(d, IdOf(d, "Variable"), {Variant("total")}).Info.bstrDescription.view(),
            "Local variable 'total' not found.");
  EXPECT_EQ(Call(d, IdOf(d, "DeleteGlobal"), {Variant("total")}).Code, S_OK);
  EXPECT_EQ(Call(d, IdOf(d, "GlobalExists"), {Variant("total")}).Result.ToBool(), false);

  std::string unknown = "NoSuchName";
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(OvraScriptObject, ANameFollowsLocalsMadeAndDroppedWhileItRuns) {
  // The same name reads and writes the global, then a local the run makes, then the global
  // again once the block that made the local has ended.
  TOvraEngineCore engine;
  engine.Globals.Add(0, "x", "Variant")->SetRawValue(Variant("g"));
  ComPtr<TOvraScript> script = Compiled(engine,
                                        "var i: Integer; s: String; begin s := ''; for i := 1 to 4 do begin"
                                        " if i = 2 then NewVariable('x', 'String'); if i = 3 then x := 'local';"
                                        " s := s + x + ';' end; Result := s end");
  TCall call = Call(script.Get(), DISPID_VALUE, {});
  EXPECT_EQ(call.Code, S_OK) << call.Info.bstrDescription.view();
  EXPECT_EQ(Describe(call.Result), "BSTR g;;local;local;");
  EXPECT_EQ(Describe(engine.Globals.Lookup(0, "x")->Value()), "BSTR local");
}

TEST(OvraScriptObject, VariablesMadeByTheRunCannotBeDeletedByName) {
  TOvraEngineCore engine;
  ComPtr<TOvraScript> script = Compiled(engine, "Result := 0");
  // The run's own locals (ArgCount, Params, @1) are not the interface's.
  script->EnterScope();
  script->Locals.Add(script->ScopeLevel, "ArgCount", "Integer");
  try {
    script->DeleteVariable("ArgCount");
    ADD_FAILURE() << "deleted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Variable 'ArgCount' was not allocated with NewLocalXXXSymbol.");
  }
  script->LeaveScope();
}

TEST(OvraScriptObject, CompileErrorsAreReportedWithLineColumnAndToken) {
  TOvraEngineCore engine;
  const std::string text = "begin\n  x := 1;\n  y := := 2\nend";
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, text);
  std::vector<TOvraRuntimeError> reported;
  script->OnScriptError = [&](const TOvraRuntimeError& e) { reported.push_back(e); };
  EXPECT_FALSE(script->Compile(0, "", true));
  EXPECT_EQ(script->SyntaxErrorText(), "Syntax error at line 3, col 7. Last token is: :=");
  EXPECT_EQ(script->ErrorInfo.Source, "Script Compile");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].Line, 3);
  // The report points at the last token read, also when lines are counted from a start line.
  ASSERT_GE(reported[0].Start, 0);
  EXPECT_EQ(text.substr(static_cast<std::size_t>(reported[0].Start), static_cast<std::size_t>(reported[0].Length)),
            ":=");
  EXPECT_FALSE(script->Compile(10, "", true));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1].Line, 13);
  EXPECT_EQ(reported[1].Start, reported[0].Start);
  EXPECT_EQ(script->Root(), nullptr);
  // Without report nothing is told.
  EXPECT_FALSE(script->Compile(0, "", false));
  EXPECT_EQ(reported.size(), 2u);
}

TEST(OvraScriptObject, EvaluatesDebuggerExpressionsWithoutLosingItsTree) {
  TOvraEngineCore engine;
  ComPtr<TOvraScript> script = Compiled(engine, "Result := 7");
  TNode* root = script->Root();
  script->EnterScope();
  script->Locals.Add(script->ScopeLevel, "x", "Integer")->SetRawValue(Variant(41));
  struct TCase {
    const char* Text;
    bool AsStatement;
    bool Allow;
    bool Ok;
    const char* TextOut;
  } cases[] = {
      {"x + 1", false, true, true, "42"},
      {"Null", false, true, true, "Null"},
      {"x := 5", false, true, true, "5"},  // not an expression: run as a statement
      // No fallbacks: refused, with the reason.
      {"x := 6", false, false, false, "[expression] Syntax error at line 1, col 12. Last token is: :="},
      {"x div 0", false, true, false, "Division by zero"},
      {"x := ", false, true, false, "[expression] Syntax error at line 1, col 11. Last token is: ;"},
      {"x := 9", true, true, true, "Empty"},  // as a statement: the value is the frame's Result
  };
  for (const TCase& c : cases) {
    Variant value;
    std::string text;
    EXPECT_EQ(script->EvaluateExpression(c.Text, c.AsStatement, c.Allow, value, text), c.Ok) << c.Text;
    EXPECT_EQ(text, c.TextOut) << c.Text;
  }
  EXPECT_EQ(script->Locals.Lookup(script->ScopeLevel, "x")->Value().ToInt(), 9);
  EXPECT_TRUE(script->CompilesAsExpression("x + 1", false));
  EXPECT_TRUE(script->CompilesAsExpression("x := 1", false));
  EXPECT_FALSE(script->CompilesAsExpression("x + ", false));
  EXPECT_EQ(script->Root(), root);
  script->LeaveScope();
  EXPECT_EQ(engine.Stack.Count(), 0u);
  EXPECT_EQ(Describe(Call(script.Get(), DISPID_VALUE, {}).Result), "I4 7");
}

}  // namespace
}  // namespace qv
