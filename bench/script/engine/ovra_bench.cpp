// The Ovra evaluator against Lua 5.4 and Duktape on the same small programs. Each program is
// compiled once outside the timed loop and its result is checked before timing.

#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <duktape.h>

#include "platform/com/com_object.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_script.h"
#include "script/engine/ovra_syntax.h"

namespace qv {
namespace {

// Seven small programs, each written in three languages, are run by four benchmark functions that
// take a program's index as their argument. Each function looks the source up in Program, compiles
// it, passes one run's answer through Check and then times further runs. Ovra has two paths: a
// program marked CallsHost runs as a script object in an engine with a named item, and the others
// are parsed and run directly on a TOvra. Lua and Duktape get a global named host before the
// source is compiled, so the same table entry can call Add there.
constexpr int N = 1000;
constexpr int COLLATZ_N = 300;

struct TProgram {
  const char* Name;
  std::string Ovra;  // leaves its answer in the variable r (as Result, when it calls the host)
  std::string Lua;   // returns its answer
  std::string Js;    // a function returning its answer
  double Expected;
  bool CallsHost = false;  // Ovra reaches Host as a named item through a script object
};

// The answers of the programs whose result has no closed form.
double CollatzSteps() {
  // Counts the steps of the inner loop, not the numbers visited: 1 adds 0, 2 adds 1, and 3 adds 7
  // (3, 10, 5, 16, 8, 4, 2, 1), so the total after n = 3 is 8.
  long long total = 0;
  for (int n = 1; n <= COLLATZ_N; ++n) {
    long long x = n;
    while (x != 1) {
      x = x % 2 == 0 ? x / 2 : 3 * x + 1;
      ++total;
    }
  }
  return static_cast<double>(total);
}

double CaseTotal() {
  long long total = 0;
  // Eight consecutive values of i add 1 + 2 + ... + 8 = 36, and 1000 holds 125 such groups, so the
  // answer is 4500.
  for (int i = 1; i <= N; ++i) total += i % 8 + 1;
  return static_cast<double>(total);
}

double JoinLength() {
  std::size_t length = 0;
  // The digits of i plus the two characters of ", ". For N = 1000 that is 9 * 3 + 90 * 4 + 900 * 5
  // + 6 = 4893.
  for (int i = 1; i <= N; ++i) length += std::to_string(i).size() + 2;
  return static_cast<double>(length);
}

// The table is a function static, built on the first call and kept, so later lookups return a
// reference without joining the strings again. The index must be 0 to 6.
const TProgram& Program(int index) {
  // The position of an entry is its benchmark argument: 0 is Count, 3 is String, 5 is Call, 6 is
  // Join. String and Join leave the text itself in r, and RunOvra turns it into a length, while
  // their Lua and JS forms return the length themselves.
  static const TProgram programs[] = {
      {"Count", "var i, r: Integer; begin r := 0; for i := 1 to " + std::to_string(N) + " do r := r + i end",
       "local r = 0 for i = 1, " + std::to_string(N) + " do r = r + i end return r",
       "function() { var r = 0; for (var i = 1; i <= " + std::to_string(N) + "; i++) r = r + i; return r; }",
       N * (N + 1) / 2.0},
      {"Collatz",
       "var n, x, r: Integer; begin r := 0; for n := 1 to " + std::to_string(COLLATZ_N) +
           " do begin x := n; while x <> 1 do begin if x mod 2 = 0 then x := x div 2 else x := 3 * x + 1;"
           " r := r + 1 end end end",
       "local r = 0 for n = 1, " + std::to_string(COLLATZ_N) +
           " do local x = n while x ~= 1 do if x % 2 == 0 then x = x // 2 else x = 3 * x + 1 end r = r + 1 end end"
           " return r",
       "function() { var r = 0; for (var n = 1; n <= " + std::to_string(COLLATZ_N) +
           "; n++) { var x = n; while (x != 1) { if (x % 2 == 0) x = (x / 2) | 0; else x = 3 * x + 1; r = r + 1; } }"
           " return r; }",
       CollatzSteps()},
      {"Array",
       "var a: array[1.." + std::to_string(N) + "] of Integer; i, r: Integer; begin for i := 1 to " +
           std::to_string(N) + " do a[i] := i; r := 0; for i := 1 to " + std::to_string(N) + " do r := r + a[i] end",
       "local a = {} for i = 1, " + std::to_string(N) + " do a[i] = i end local r = 0 for i = 1, " + std::to_string(N) +
           " do r = r + a[i] end return r",
       "function() { var a = new Array(" + std::to_string(N) + "); for (var i = 1; i <= " + std::to_string(N) +
           "; i++) a[i - 1] = i; var r = 0; for (var i = 1; i <= " + std::to_string(N) +
           "; i++) r = r + a[i - 1]; return r; }",
       N * (N + 1) / 2.0},
      {"String",
       "var s: String; i: Integer; r: Variant; begin s := ''; for i := 1 to " + std::to_string(N) +
           " do s := s + 'x'; r := s end",
       "local s = '' for i = 1, " + std::to_string(N) + " do s = s .. 'x' end return #s",
       "function() { var s = ''; for (var i = 1; i <= " + std::to_string(N) + "; i++) s = s + 'x'; return s.length; }",
       N},
      {"Case",
       "var i, r: Integer; begin r := 0; for i := 1 to " + std::to_string(N) +
           " do case i mod 8 of 0: r := r + 1; 1: r := r + 2; 2: r := r + 3; 3: r := r + 4; 4: r := r + 5;"
           " 5: r := r + 6; 6: r := r + 7; 7: r := r + 8 end end",
       "local r = 0 for i = 1, " + std::to_string(N) +
           " do local k = i % 8 if k == 0 then r = r + 1 elseif k == 1 then r = r + 2 elseif k == 2 then r = r + 3"
           " elseif k == 3 then r = r + 4 elseif k == 4 then r = r + 5 elseif k == 5 then r = r + 6"
           " elseif k == 6 then r = r + 7 elseif k == 7 then r = r + 8 end end return r",
       "function() { var r = 0; for (var i = 1; i <= " + std::to_string(N) +
           "; i++) { switch (i % 8) { case 0: r = r + 1; break; case 1: r = r + 2; break; case 2: r = r + 3; break;"
           " case 3: r = r + 4; break; case 4: r = r + 5; break; case 5: r = r + 6; break; case 6: r = r + 7; break;"
           " case 7: r = r + 8; break; } } return r; }",
       CaseTotal()},
      {"Call",
       "var i, r: Integer; begin r := 0; for i := 1 to " + std::to_string(N) +
           " do r := Host.Add(r, i); Result := r end",
       "local r = 0 for i = 1, " + std::to_string(N) + " do r = host:Add(r, i) end return r",
       "function() { var r = 0; for (var i = 1; i <= " + std::to_string(N) + "; i++) r = host.Add(r, i); return r; }",
       N * (N + 1) / 2.0, true},
      {"Join",
       "var s, t: String; i: Integer; r: Variant; begin s := ''; for i := 1 to " + std::to_string(N) +
           " do begin t := i; s := s + t + ', ' end; r := s end",
       "local s = '' for i = 1, " + std::to_string(N) + " do s = s .. tostring(i) .. ', ' end return #s",
       "function() { var s = ''; for (var i = 1; i <= " + std::to_string(N) +
           "; i++) s = s + String(i) + ', '; return s.length; }",
       JoinLength()},
  };
  return programs[index];
}

// Exact comparison is enough because the expected answers are whole numbers that a double holds
// exactly, such as 500500 for Count. After SkipWithError the timed loop of the caller makes no
// iterations, so callers need no return after a wrong answer.
void Check(benchmark::State& state, double got, int index) {
  if (got != Program(index).Expected) {
    state.SkipWithError(("wrong result " + std::to_string(got)).c_str());
  }
}

// One Ovra run: the tree is shared, the locals start afresh.
double RunOvra(TOvra& script, TNode* root) {
  script.Locals.Clear();
  Variant result;
  script.Run(root, result);
  TSymbol* r = script.Locals.Lookup(0, "r");
  // No program expects a negative answer, so a missing r fails the check instead of passing for a
  // result.
  if (r == nullptr) return -1;
  const Variant& v = r->Value();
  return v.IsString() ? static_cast<double>(v.StrView().size()) : v.ToDouble();
}

// The host object of "Call": Add reads two numbers and answers their sum.
class TAdder : public TComObject<IDispatch> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    // The member name is compared without regard to case. A request for more than one name fails
    // as a whole, with all the ids set to DISPID_UNKNOWN.
    if (count != 1 || strcasecmp(names[0].c_str(), "Add") != 0) {
      for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr || params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    // rgvarg holds the arguments last first, so for Host.Add(r, i) element 1 is r and element 0 is
    // i.
    const double sum = Number(params->rgvarg[1]) + Number(params->rgvarg[0]);
    // A caller that drops the answer may pass no result. The sums stay well within 32 bits: the
    // last one is 500500.
    if (result != nullptr) *result = Variant(static_cast<std::int32_t>(sum));
    return S_OK;
  }

private:
  // The number an argument holds, Integers read directly as the other engines read theirs.
  static double Number(const Variant& argument) {
    // Dereferenced first, so that the type test sees the value and not a reference to it.
    const Variant& v = argument.Deref();
    return v.vt() == VT_I4 ? v.lVal() : v.ToDouble();
  }
};

// "Call" in Ovra: a script object of an engine whose named item Host is a C++ object.
void OvraThroughScriptObject(benchmark::State& state, int index) {
  // Declared before the script that is built on it, so it is destroyed after the script's
  // reference is released.
  TOvraEngineCore engine;
  ComPtr<TAdder> adder = MakeComObject<TAdder>();
  engine.NamedItems.push_back(
      TOvraNamedItem{"Host", SCRIPTITEM_ISVISIBLE, 1, ComPtr<IDispatch>(static_cast<IDispatch*>(adder.Get()))});
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, Program(index).Ovra);
  if (!script->Compile(0, "", false)) {
    state.SkipWithError(script->SyntaxErrorText().c_str());
    return;
  }
  // Execute hands back the script's Result, which is why the program of this path ends with Result
  // := r; the direct path reads the variable r instead.
  auto run = [&]() { return script->Execute({}).ToDouble(); };
  Check(state, run(), index);
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.SetLabel(Program(index).Name);
}

void BM_Ovra(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  if (Program(index).CallsHost) {
    OvraThroughScriptObject(state, index);
    return;
  }
  TOvraParse parse = ParseOvraScript(Program(index).Ovra);
  if (!parse.Ok) {
    state.SkipWithError(SyntaxErrorText(parse).c_str());
    return;
  }
  // The stack is declared before the TOvra that points to it and so outlives it. One frame is
  // pushed before the first run, outside the timed loop, and serves all the runs.
  TOvraStack stack;
  TOvra script(&stack);
  std::int32_t step_line = -1;
  stack.Push(&script, "Ovra", parse.Root, step_line);
  Check(state, RunOvra(script, parse.Root), index);
  for (auto _ : state) benchmark::DoNotOptimize(RunOvra(script, parse.Root));
  state.SetLabel(Program(index).Name);
}

// The same programs by the tree walk alone, the reference the compiled form is measured against.
void BM_OvraWalk(benchmark::State& state) {
  // The setting is not tied to one script, so it covers the parsing as well as the runs. It has to
  // be turned on again afterwards, or the benchmarks that follow in the same process would also
  // run without the compiled form. BM_Ovra reports its errors by returning, so the second call is
  // reached then too.
  SetOvraCompiledForm(false);
  BM_Ovra(state);
  SetOvraCompiledForm(true);
}

// Host.Add of Lua and JS: two numbers in, their sum out.
int LuaAdd(lua_State* L) {
  // The arguments start at 2 because host:Add(r, i) passes host itself as argument 1. The sum is
  // pushed as a float, so r is a float from the first call on.
  lua_pushnumber(L, luaL_checknumber(L, 2) + luaL_checknumber(L, 3));
  return 1;
}

duk_ret_t DuktapeAdd(duk_context* ctx) {
  // Duktape keeps the receiver off the value stack, so r and i are at 0 and 1. The returned 1
  // tells the engine that the top of the stack is the answer.
  duk_push_number(ctx, duk_require_number(ctx, 0) + duk_require_number(ctx, 1));
  return 1;
}

// The global host: a full userdata whose metatable's __index holds Add.
void LuaHost(lua_State* L) {
  // The block's content is not used; the userdata is there to carry a metatable. After the two new
  // tables the stack holds the userdata, the metatable and the method table, and each call from
  // the first setfield on pops one value: Add goes into the method table, that into the metatable,
  // that onto the userdata, and the userdata into the global.
  lua_newuserdatauv(L, sizeof(int), 0);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushcfunction(L, LuaAdd);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "host");
}

// The global host: an object with the C function Add as a property.
void DuktapeHost(duk_context* ctx) {
  duk_push_global_object(ctx);
  duk_push_object(ctx);
  // The 2 fixes the argument count, so DuktapeAdd finds exactly two values on its stack. Each put
  // below pops the value it stores, first the function and then the host object, which leaves the
  // global object for the last pop.
  duk_push_c_function(ctx, DuktapeAdd, 2);
  duk_put_prop_string(ctx, -2, "Add");
  duk_put_prop_string(ctx, -2, "host");
  duk_pop(ctx);
}

void BM_Lua(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  LuaHost(L);
  if (luaL_loadstring(L, Program(index).Lua.c_str()) != LUA_OK) {
    // The message lives in the Lua state, so it is reported before the state is closed.
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  auto run = [&]() {
    // A call consumes the function on the stack, so a copy is called and the compiled chunk stays
    // at the top. Popping the answer restores that position for the next run.
    lua_pushvalue(L, -1);
    lua_call(L, 0, 1);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  };
  Check(state, run(), index);
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.SetLabel(Program(index).Name);
  lua_close(L);
}

void BM_Duktape(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  duk_context* ctx = duk_create_heap_default();
  DuktapeHost(ctx);
  if (duk_pcompile_string(ctx, DUK_COMPILE_FUNCTION, Program(index).Js.c_str()) != 0) {
    state.SkipWithError(duk_safe_to_string(ctx, -1));
    duk_destroy_heap(ctx);
    return;
  }
  auto run = [&]() {
    // The copy is replaced by the return value, which is then popped, so the compiled function is
    // at -1 again when the next run starts.
    duk_dup(ctx, -1);
    duk_call(ctx, 0);
    const double value = duk_get_number(ctx, -1);
    duk_pop(ctx);
    return value;
  };
  Check(state, run(), index);
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.SetLabel(Program(index).Name);
  duk_destroy_heap(ctx);
}

// DenseRange includes both ends, so 0 to 6 covers the seven table entries. A program added to the
// table needs a higher bound in all four registrations.
BENCHMARK(BM_Ovra)->DenseRange(0, 6);
BENCHMARK(BM_OvraWalk)->DenseRange(0, 6);
BENCHMARK(BM_Lua)->DenseRange(0, 6);
BENCHMARK(BM_Duktape)->DenseRange(0, 6);

}  // namespace
}  // namespace qv
