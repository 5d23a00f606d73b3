// 100k calls of a stored script from an Ovra loop, in one run: as a member of the host object
// ("Ovra.Twice(i)": the name resolves to 0x700000 + n and the host object hands the call to
// the script's procedure), against the same loop calling the procedure's dispatch directly
// (held in a variable, called through its default member).

#include <benchmark/benchmark.h>

#include "script/host/ovra_environment.h"
#include "script/host/ovra_snippet.h"
#include "script/ovra/ovra_host_unit.h"

namespace qv {
namespace {

constexpr int kCalls = 100000;

struct THostFixture {
  TOvraEnvironment* environment;
  TOvraProcObj* loop = nullptr;
  explicit THostFixture(const std::string& code) {
    StartOvraHostUnit();
    environment = new TOvraEnvironment(nullptr);
    environment->AddToCache("Twice", NewOvraProc(environment, "Result := @1 * 2", "Twice", "Twice", "script_name",
                                                 "script", "PropertyScript"));
    loop = NewOvraProc(environment, code, "Loop", "", "", "", "");
    TOvraProcObj::Compile(loop);
  }
  ~THostFixture() {
    TOvraProcObj::ReleaseProc(loop);
    environment->ReleaseEnvironment();
    StopOvraHostUnit();
  }
  Variant Run(std::vector<Variant> args = {}) {
    Variant result;
    TScriptCall call;
    call.script_name = "loop";
    call.args = std::move(args);
    call.result = &result;
    environment->ExecuteProc(loop, call);
    return result;
  }
};

const std::string kLoopHead = "var i, r: Integer; begin r := 0; for i := 1 to " + std::to_string(kCalls) + " do ";

void StoredScriptAsOvraMember(benchmark::State& state) {
  THostFixture f(kLoopHead + "r := Ovra.Twice(i); Result := r end");
  Variant result;
  for (auto _ : state) benchmark::DoNotOptimize(result = f.Run());
  if (result.ToString() != std::to_string(2 * kCalls))
    state.SkipWithError(("wrong result " + result.ToString()).c_str());
  state.counters["calls"] = kCalls;
}

void StoredScriptProcedureDispatch(benchmark::State& state) {
  THostFixture f(kLoopHead + "r := @1(i); Result := r end");
  TOvraProcObj* twice = f.environment->CachedScript("Twice");
  Variant procedure(static_cast<IDispatch*>(twice));
  Variant result;
  for (auto _ : state) benchmark::DoNotOptimize(result = f.Run({procedure}));
  if (result.ToString() != std::to_string(2 * kCalls))
    state.SkipWithError(("wrong result " + result.ToString()).c_str());
  state.counters["calls"] = kCalls;
}

BENCHMARK(StoredScriptAsOvraMember)->Unit(benchmark::kMillisecond);
BENCHMARK(StoredScriptProcedureDispatch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
