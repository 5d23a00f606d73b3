// The Ovra evaluator against Lua 5.4 and Duktape on the same small programs. Each program is
// compiled once outside the timed loop and its result is checked before timing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <duktape.h>

#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_syntax.h"

namespace qv {
namespace {

constexpr int N = 1000;
constexpr int COLLATZ_N = 300;

struct TProgram {
  const char* Name;
  std::string Ovra;  // leaves its answer in the variable r
  std::string Lua;   // returns its answer
  std::string Js;    // a function returning its answer
  double Expected;
};

// The answers of the programs whose result has no closed form.
double CollatzSteps() {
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
  for (int i = 1; i <= N; ++i) total += i % 8 + 1;
  return static_cast<double>(total);
}

const TProgram& Program(int index) {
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
  };
  return programs[index];
}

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
  if (r == nullptr) return -1;
  const Variant& v = r->Value();
  return v.IsString() ? static_cast<double>(v.StrView().size()) : v.ToDouble();
}

void BM_Ovra(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  TOvraParse parse = ParseOvraScript(Program(index).Ovra);
  if (!parse.Ok) {
    state.SkipWithError(SyntaxErrorText(parse).c_str());
    return;
  }
  TOvraStack stack;
  TOvra script(&stack);
  std::int32_t step_line = -1;
  stack.Push(&script, "Ovra", parse.Root, step_line);
  Check(state, RunOvra(script, parse.Root), index);
  for (auto _ : state) benchmark::DoNotOptimize(RunOvra(script, parse.Root));
  state.SetLabel(Program(index).Name);
}

void BM_Lua(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, Program(index).Lua.c_str()) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  auto run = [&]() {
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
  if (duk_pcompile_string(ctx, DUK_COMPILE_FUNCTION, Program(index).Js.c_str()) != 0) {
    state.SkipWithError(duk_safe_to_string(ctx, -1));
    duk_destroy_heap(ctx);
    return;
  }
  auto run = [&]() {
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

BENCHMARK(BM_Ovra)->DenseRange(0, 4);
BENCHMARK(BM_Lua)->DenseRange(0, 4);
BENCHMARK(BM_Duktape)->DenseRange(0, 4);

}  // namespace
}  // namespace qv
