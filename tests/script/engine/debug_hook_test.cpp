// The evaluator's calls to an attached debugger: breakpoints and stepping by line, the break
// flags, a stop that ends the run, run-time errors handed to the debugger, and the end of a
// run; and the statements that reach the user (DIALOG, YIELD) without host globals.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "script/engine/ovra_script.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

// Records what the evaluator asks and answers with the actions it is given, in turn.
class TTestDebugger : public IOvraDebugHook {
public:
  std::uint32_t Flags = 0;
  std::vector<std::int32_t> Actions;  // answers of HandleBreakPoint; continue when used up
  std::int32_t ErrorAction = OVRA_STEP_CONTINUE;
  bool CallOnScriptError = true;
  std::vector<std::pair<std::int32_t, std::int32_t>> Breaks;  // (line, reason)
  std::vector<std::string> Errors;
  int StepOuts = 0;

  std::uint32_t GetBreakFlags() override { return Flags; }
  std::int32_t HandleBreakPoint(TOvra& script, std::int32_t reason) override {
    Breaks.emplace_back(script.LastStepLine, reason);
    Flags = 0;  // a halt request is served once
    if (Actions.empty()) return OVRA_STEP_CONTINUE;
    const std::int32_t action = Actions.front();
    Actions.erase(Actions.begin());
    return action;
  }
  std::int32_t HandleRuntimeError(TOvra&, const TOvraRuntimeError& error, bool& call_on_script_error) override {
    Errors.push_back(error.Message);
    call_on_script_error = CallOnScriptError;
    return ErrorAction;
  }
  void StepOutComplete() override { ++StepOuts; }
};

void MarkLine(TNode* node, std::uint32_t line, std::set<const TNode*>& seen) {
  for (; node != nullptr && seen.insert(node).second; node = node->Next) {
    if (node->Line == line && node->Start != NODE_NO_SPAN) node->Breakpoint = true;
    for (TNode* child : node->Children) MarkLine(child, line, seen);
  }
}

// A breakpoint on every code position of `line`, as the debugger's code contexts set it.
void SetBreakpoint(TOvraScript& script, std::uint32_t line) {
  std::set<const TNode*> seen;
  MarkLine(script.Root(), line, seen);
}

struct TRun {
  HRESULT Code = S_OK;
  EXCEPINFO Info;
  std::vector<std::string> Reported;
};

TRun RunScript(TOvraScript& script) {
  TRun run;
  script.OnScriptError = [&](const TOvraRuntimeError& e) { run.Reported.push_back(e.Message); };
  DISPPARAMS none;
  Variant result;
  run.Code = script.Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, &run.Info, nullptr);
  return run;
}

const char* const PROGRAM =
    "var i, x: Integer;\n"
    "begin\n"
    "  x := 1;\n"
    "  x := x + 1; x := x + 2;\n"
    "  for i := 1 to 2 do\n"
    "    x := x + i;\n"
    "  Result := x\n"
    "end";

using TBreaks = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(OvraDebugHook, BreakpointsAndStepsStopOncePerLine) {
  struct TCase {
    const char* Name;
    std::uint32_t BreakLine;
    std::uint32_t Flags;
    std::vector<std::int32_t> Actions;
    TBreaks Expected;
  } cases[] = {
      // Two statements on line 4 break once.
      {"breakpoint", 4, 0, {}, {{4, OVRA_BREAK_REASON_BREAKPOINT}}},
      // The loop body's line breaks on every round (a loop forgets the last line).
      {"breakpoint in a loop", 6, 0, {}, {{6, OVRA_BREAK_REASON_BREAKPOINT}, {6, OVRA_BREAK_REASON_BREAKPOINT}}},
      {"step into from a breakpoint",
       4,
       0,
       {OVRA_STEP_INTO, OVRA_STEP_OVER},
       {{4, OVRA_BREAK_REASON_BREAKPOINT}, {5, OVRA_BREAK_REASON_STEP}, {6, OVRA_BREAK_REASON_STEP}}},
      {"halt requested", 0, OVRA_BREAK_DEBUGGER_HALT, {}, {{3, OVRA_BREAK_REASON_DEBUGGER_HALT}}},
      {"debugger block", 0, OVRA_BREAK_DEBUGGER_BLOCK | OVRA_BREAK_STEP, {}, {{3, OVRA_BREAK_REASON_DEBUGGER_BLOCK}}},
  };
  for (const TCase& c : cases) {
    TOvraEngineCore engine;
    TTestDebugger debugger;
    debugger.Flags = c.Flags;
    debugger.Actions = c.Actions;
    engine.Debugger = &debugger;
    ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, PROGRAM);
    ASSERT_TRUE(script->Compile(0, "", false));
    if (c.BreakLine != 0) SetBreakpoint(*script, c.BreakLine);
    const TRun run = RunScript(*script);
    EXPECT_EQ(run.Code, S_OK) << c.Name;
    EXPECT_EQ(debugger.Breaks, c.Expected) << c.Name;
    EXPECT_EQ(debugger.StepOuts, 1) << c.Name;
  }
}

TEST(OvraDebugHook, StopEndsTheRunWithAnAbort) {
  TOvraEngineCore engine;
  TTestDebugger debugger;
  debugger.Actions = {OVRA_STEP_ABORT};
  engine.Debugger = &debugger;
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, PROGRAM);
  ASSERT_TRUE(script->Compile(0, "", false));
  SetBreakpoint(*script, 3);
  TRun run = RunScript(*script);
  EXPECT_EQ(run.Code, DISP_E_EXCEPTION);
  EXPECT_EQ(run.Info.scode, E_ABORT);
  EXPECT_EQ(run.Info.bstrDescription.view(), "Debugger Abort Exception (Stop button click)");
  EXPECT_TRUE(run.Reported.empty());
  EXPECT_EQ(script->StepAction, OVRA_STEP_CONTINUE);
  EXPECT_EQ(script->LastStepLine, -1);
  // A TRY in the script catches the stop.
  ComPtr<TOvraScript> guarded =
      MakeComObject<TOvraScript>(engine, "try\n  Result := 1\nexcept\n  Result := exception.Message\nend");
  ASSERT_TRUE(guarded->Compile(0, "", false));
  SetBreakpoint(*guarded, 2);
  debugger.Actions = {OVRA_STEP_ABORT};
  DISPPARAMS none;
  Variant result;
  EXPECT_EQ(guarded->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "Debugger Abort Exception (Stop button click)");
}

TEST(OvraDebugHook, AStopThatAFinallyPartRaisesAgainStaysAStop) {
  struct TCase {
    const char* Body;  // line 3 is the one the debugger stops on
    HRESULT Code;
    const char* Mark;  // the global m after the run
  } cases[] = {
      {"try\n  m := m + 'b'\nfinally\n  m := m + 'f'\nend", DISP_E_EXCEPTION, "f"},
      {"try\n  m := m + 'b'\nexcept\n  m := m + exception.ClassName_; lv := exception.Level\nfinally\n"
       "  m := m + ' f'\nend",
       DISP_E_EXCEPTION, "AbortException f"},
      // Without FINALLY the except part ends the stop.
      {"try\n  m := m + 'b'\nexcept\n  m := m + 'e'\nend", S_OK, "e"},
  };
  for (const TCase& c : cases) {
    TOvraEngineCore engine;
    TTestDebugger debugger;
    debugger.Actions = {OVRA_STEP_ABORT};
    engine.Debugger = &debugger;
    const std::string text = std::string("global m = ''; global lv = 0;\nbegin\n") + c.Body + "\nend";
    ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, text);
    ASSERT_TRUE(script->Compile(0, "", false)) << text;
    SetBreakpoint(*script, 4);
    const TRun run = RunScript(*script);
    EXPECT_EQ(run.Code, c.Code) << text;
    if (c.Code != S_OK) {
      EXPECT_EQ(run.Info.scode, E_ABORT) << text;
    }
    ASSERT_NE(engine.Globals.Lookup(0, "m"), nullptr);
    EXPECT_EQ(engine.Globals.Lookup(0, "m")->Value().ToString(), c.Mark) << text;
  }
  // What the except part saw of the stop: not a run-time error, so no level of its own.
  TOvraEngineCore engine;
  TTestDebugger debugger;
  debugger.Actions = {OVRA_STEP_ABORT};
  engine.Debugger = &debugger;
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(
      engine, "global lv = 0;\nbegin\ntry\n  lv := 1\nexcept\n  lv := exception.Level\nend\nend");
  ASSERT_TRUE(script->Compile(0, "", false));
  SetBreakpoint(*script, 4);
  EXPECT_EQ(RunScript(*script).Code, S_OK);
  EXPECT_EQ(engine.Globals.Lookup(0, "lv")->Value().ToString(), "-1");
}

TEST(OvraDebugHook, RunTimeErrorsGoToTheDebuggerFirst) {
  struct TCase {
    std::int32_t Action;
    bool CallOnScriptError;
    SCODE Code;
    std::vector<std::string> Reported;
  } cases[] = {
      {OVRA_STEP_CONTINUE, true, OVRA_SCODE_EVALUATE, {"Division by zero"}},
      {OVRA_STEP_CONTINUE, false, OVRA_SCODE_EVALUATE, {}},
      {OVRA_STEP_ABORT, true, E_ABORT, {"Division by zero"}},
  };
  for (const TCase& c : cases) {
    TOvraEngineCore engine;
    TTestDebugger debugger;
    debugger.ErrorAction = c.Action;
    debugger.CallOnScriptError = c.CallOnScriptError;
    engine.Debugger = &debugger;
    ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, "Result := 1 div 0");
    ASSERT_TRUE(script->Compile(0, "", false));
    const TRun run = RunScript(*script);
    EXPECT_EQ(run.Info.scode, c.Code);
    EXPECT_EQ(debugger.Errors, std::vector<std::string>{"Division by zero"});
    EXPECT_EQ(run.Reported, c.Reported);
  }
}

TEST(OvraHostStatements, DialogAndYieldWithoutHostGlobals) {
  TOvraEngineCore engine;
  std::vector<std::string> shown;
  int pumped = 0;
  engine.ShowDialog = [&](const std::string& text) { shown.push_back(text); };
  engine.PumpMessages = [&] { ++pumped; };
  ComPtr<TOvraScript> script =
      MakeComObject<TOvraScript>(engine, "begin dialog 'Total: ' + '3'; yield; yield; dialog 12; close x end");
  ASSERT_TRUE(script->Compile(0, "", false));
  const TRun run = RunScript(*script);
  EXPECT_EQ(run.Code, S_OK) << run.Info.bstrDescription.view();
  EXPECT_EQ(shown, (std::vector<std::string>{"Total: 3", "12"}));
  EXPECT_EQ(pumped, 2);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Host globals that record the statements' calls.
class TRecordingGlobals : public test::TTestGlobals {
public:
  std::vector<std::string> Calls;
  ComPtr<test::TTestObject> Component = MakeComObject<test::TTestObject>();
  bool Active = false;

  TRecordingGlobals() {
    Component->Member("Active", [this](std::vector<Variant>& args, bool put) {
      if (put) Active = args.back().ToBool();
      return Variant(Active);
    });
  }
  HRESULT LoadComponentDispatch(const Variant& key, std::int32_t level, IDispatch** r) override {
    Calls.push_back("LoadComponent " + key.ToString() + " " + std::to_string(level));
    if (key.ToString() == "none") {
      *r = nullptr;
      return S_OK;
    }
    return ComPtr<IDispatch>(Component).CopyTo(r);
  }
  HRESULT CloseActiveWindow() override {
    Calls.push_back("Close");
    return S_OK;
  }
  HRESULT InvokeMenu(std::int32_t command, const Variant& item) override {
    Calls.push_back("Menu " + std::to_string(command) + " " + item.ToString());
    return S_OK;
  }
  HRESULT Dialog(const std::string& prompt) override {
    Calls.push_back("Dialog " + prompt);
    return S_OK;
  }
  HRESULT Restart() override {
    Calls.push_back("Restart");
    return S_OK;
  }
};

TEST(OvraHostStatements, WithHostGlobals) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Calls;
    SCODE Code;  // 0: the run succeeds
  } cases[] = {
      {"dialog 'Saved'", {"Dialog Saved"}, 0},
      {"close self", {"Close"}, 0},
      // One value n: the command n div 100 and the item (n mod 100) - 1.
      {"invoke menuitem(1203)", {"Menu 12 2"}, 0},
      {"invoke menuitem(7, 'x')", {"Menu 7 x"}, 0},
      {"restart", {"Restart"}, OVRA_SCODE_CANCEL},
      {"var t: TDataSet['Matters']; begin Result := 1 end", {"LoadComponent Matters -1"}, 0},
      {"var t: TDataSet['none']; begin end", {"LoadComponent none -1"}, OVRA_SCODE_EVALUATE},
  };
  for (const TCase& c : cases) {
    TOvraEngineCore engine;
    ComPtr<TRecordingGlobals> globals = MakeComObject<TRecordingGlobals>();
    engine.HostGlobals = globals;
    ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, c.Text);
    ASSERT_TRUE(script->Compile(0, "", false)) << c.Text;
    const TRun run = RunScript(*script);
    EXPECT_EQ(globals->Calls, c.Calls) << c.Text;
    EXPECT_EQ(run.Code == S_OK ? 0 : run.Info.scode, c.Code) << c.Text << ": " << run.Info.bstrDescription.view();
  }
  // The data set's component is opened.
  TOvraEngineCore engine;
  ComPtr<TRecordingGlobals> globals = MakeComObject<TRecordingGlobals>();
  engine.HostGlobals = globals;
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, "var t: TDataSet['Matters']; begin Result := 1 end");
  ASSERT_TRUE(script->Compile(0, "", false));
  RunScript(*script);
  EXPECT_TRUE(globals->Active);
}

}  // namespace
}  // namespace qv
