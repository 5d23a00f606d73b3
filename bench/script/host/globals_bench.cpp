// 100k calls from JScript of an Ovra procedure by its bare name, in one run: the name is found
// through "Globals" once, and every later call goes straight to the procedure. `member_asks`
// counts how often the members of "Globals" were asked for a name during the measured run.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/com/activation.h"
#include "platform/rtl/text.h"
#include "script/host/multi_caster.h"
#include "script/host/ovra_environment.h"

namespace qv {
namespace {

constexpr int kCalls = 100000;

// Joins "Globals" first and knows no name: it is asked whenever the cache misses.
class TCountingMember : public TComObject<IDispatch> {
public:
  int Asked = 0;
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override {
    ++Asked;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// JScript registered by its server library, in a registry folder of the benchmark's own.
bool RegisterJScript() {
  static const bool registered = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "qv-bench-registry-XXXXXX").string();
    if (!mkdtemp(dir.data())) return false;
    setenv("QUORVIA_REGISTRY_DIR", dir.c_str(), 1);
    void* library = dlopen(QV_JSCRIPT_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    auto registration = reinterpret_cast<DllRegisterServerProc>(dlsym(library, "DllRegisterServer"));
    return registration && registration() == S_OK;
  }();
  return registered;
}

void JScriptCallsAnOvraProcedureByItsBareName(benchmark::State& state) {
  if (!RegisterJScript()) {
    state.SkipWithError("JScript could not be registered");
    return;
  }
  TOvraEnvironment* environment = new TOvraEnvironment(nullptr);
  TOvraProcObj* twice = NewOvraProc(environment, "Result := @1 * 2", "Twice", "", "", "", "");
  TOvraProcObj* loop = NewOvraProc(environment,
                                   "@language JScript\r\n"
                                   "function ScriptMain(n) { var s = 0; for (var i = 0; i < n; i++) s += Twice(i); "
                                   "return s; }",
                                   "Loop", "", "", "", "");
  auto counting = MakeComObject<TCountingMember>();
  environment->GetMultiCaster()->Add(counting.Get());
  TOvraProcObj::Compile(twice);
  Variant result;
  TScriptCall call;
  call.script_name = "loop";
  call.result = &result;
  call.args = {Variant(1)};
  environment->ExecuteProc(loop, call);  // the first call finds the name
  const int asked = counting->Asked;
  call.args = {Variant(kCalls)};
  for (auto _ : state) {
    environment->ExecuteProc(loop, call);
    benchmark::DoNotOptimize(result);
  }
  state.counters["member_asks"] = counting->Asked - asked;
  state.counters["ns_per_call"] = benchmark::Counter(
      static_cast<double>(kCalls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  TOvraProcObj::ReleaseProc(loop);
  TOvraProcObj::ReleaseProc(twice);
  environment->ReleaseEnvironment();
}

BENCHMARK(JScriptCallsAnOvraProcedureByItsBareName)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qv
