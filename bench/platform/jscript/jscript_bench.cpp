// 100k calls of a two-argument JScript function: through its item's script dispatch, and with
// duk_pcall in a bare Duktape heap (the floor the engine's own work adds to).
#include <benchmark/benchmark.h>
#include <duktape.h>

#include <string>

#include "platform/com/variant.h"
#include "platform/jscript/jscript_engine.h"

namespace {

constexpr const char* kFunction = "function Add(a, b) { return a + b; }";
constexpr int kCalls = 100000;

void BM_ScriptDispatch(benchmark::State& state) {
  qv::ComPtr<qv::TJScriptEngine> engine = qv::MakeComObject<qv::TJScriptEngine>();
  engine->InitNew();
  engine->SetScriptState(qv::SCRIPTSTATE_STARTED);
  if (engine->ParseScriptText(qv::BSTR(kFunction), qv::BSTR("Snippet"), nullptr, qv::BSTR(), 0, 0, 0, nullptr,
                              nullptr) != qv::S_OK) {
    state.SkipWithError("the function did not compile");
    return;
  }
  qv::ComPtr<qv::IDispatch> code;
  engine->GetScriptDispatch(qv::BSTR("Snippet"), code.Put());
  const std::string name = "Add";
  qv::DISPID id = qv::DISPID_UNKNOWN;
  code->GetIDsOfNames(qv::GUID_NULL, &name, 1, 0, &id);
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      qv::Variant args[2] = {qv::Variant(i), qv::Variant(2)};  // last first
      qv::DISPPARAMS params{args, nullptr, 2, 0};
      qv::Variant result;
      code->Invoke(id, qv::GUID_NULL, 0, qv::DISPATCH_METHOD, &params, &result, nullptr, nullptr);
      sum += result.vt() == qv::VT_I4 ? result.lVal() : result.dblVal();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns_per_call"] = benchmark::Counter(
      static_cast<double>(kCalls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  code = nullptr;
  engine->Close();
}

void BM_BareDuktape(benchmark::State& state) {
  duk_context* ctx = duk_create_heap_default();
  duk_eval_string(ctx, "(function Add(a, b) { return a + b; })");
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      duk_dup(ctx, -1);
      duk_push_int(ctx, 2);
      duk_push_int(ctx, i);
      duk_pcall(ctx, 2);
      sum += duk_get_number(ctx, -1);
      duk_pop(ctx);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns_per_call"] = benchmark::Counter(
      static_cast<double>(kCalls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  duk_destroy_heap(ctx);
}

}  // namespace

BENCHMARK(BM_ScriptDispatch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDuktape)->Iterations(1)->Unit(benchmark::kMillisecond);
