// A field event as the host runs it: a tiny script of a code-only item with one or two
// arguments, called through the item's dispatch wrapper (a run with its bracket, the host's
// global-members item resolved through the site for the run), against duk_pcall of a compiled
// tiny function with as many arguments.

#include <benchmark/benchmark.h>
#include <duktape.h>

#include <map>
#include <string>
#include <vector>

#include "script/engine/ovra_engine_object.h"

namespace qv {
namespace {

constexpr int kCalls = 100000;

// The host object of the global-members item: no members.
class TEmptyHost : public TComObject<IDispatch> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// A site that answers its one host item and ignores the rest.
class TFakeSite : public TComObject<IActiveScriptSite> {
public:
  ComPtr<TEmptyHost> Host = MakeComObject<TEmptyHost>();

  HRESULT GetLCID(LCID*) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(const BSTR&, DWORD, IUnknown** item, ITypeInfo**) override {
    *item = static_cast<IUnknown*>(Host.Get());
    Host->AddRef();
    return S_OK;
  }
  HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const Variant*, const EXCEPINFO*) override { return S_OK; }
  HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT OnScriptError(IActiveScriptError*) override { return S_OK; }
  HRESULT OnEnterScript() override { return S_OK; }
  HRESULT OnLeaveScript() override { return S_OK; }
};

// The event: the item's script with `arity` arguments (41, 1, ...), answering their sum.
void EngineItemCall(benchmark::State& state, int arity) {
  ComPtr<TOvraEngineObject> engine = MakeComObject<TOvraEngineObject>();
  ComPtr<TFakeSite> site = MakeComObject<TFakeSite>();
  engine->SetScriptSite(site.Get());
  engine->InitNew();
  engine->AddNamedItem(BSTR("Host"), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  engine->AddNamedItem(BSTR("Field"), SCRIPTITEM_CODEONLY);
  BSTR name;
  engine->AddScriptlet(BSTR(), BSTR(arity == 1 ? "Result := @1 + 1" : "Result := @1 + @2"), BSTR("Field"),
                       BSTR("Field"), BSTR(), BSTR(), 0, 0, 0, &name, nullptr);
  engine->SetScriptState(SCRIPTSTATE_STARTED);
  ComPtr<IDispatch> field;
  if (FAILED(engine->GetScriptDispatch(BSTR("Field"), field.Put()))) {
    state.SkipWithError("no dispatch for the item");
    return;
  }
  // rgvarg holds the arguments last first.
  Variant args[2] = {Variant(1), Variant(41)};
  DISPPARAMS params;
  params.rgvarg = arity == 1 ? &args[1] : args;
  params.cArgs = static_cast<UINT>(arity);
  auto call = [&] {
    Variant result;
    EXCEPINFO info;
    field->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr);
    return result.ToInt();
  };
  if (call() != 42) state.SkipWithError("wrong result");
  for (auto _ : state) benchmark::DoNotOptimize(call());
  engine->Close();
}

void BM_EngineItemCall(benchmark::State& state) { EngineItemCall(state, 1); }
void BM_EngineItemCallTwo(benchmark::State& state) { EngineItemCall(state, 2); }

void DuktapeTinyCall(benchmark::State& state, int arity) {
  duk_context* ctx = duk_create_heap_default();
  if (duk_pcompile_string(ctx, DUK_COMPILE_FUNCTION,
                          arity == 1 ? "function(a) { return a + 1; }" : "function(a, b) { return a + b; }") != 0) {
    state.SkipWithError(duk_safe_to_string(ctx, -1));
    duk_destroy_heap(ctx);
    return;
  }
  auto call = [&] {
    duk_dup(ctx, -1);
    duk_push_int(ctx, 41);
    if (arity == 2) duk_push_int(ctx, 1);
    duk_pcall(ctx, arity);
    const int value = duk_get_int(ctx, -1);
    duk_pop(ctx);
    return value;
  };
  if (call() != 42) state.SkipWithError("wrong result");
  for (auto _ : state) benchmark::DoNotOptimize(call());
  duk_destroy_heap(ctx);
}

void BM_DuktapeTinyCall(benchmark::State& state) { DuktapeTinyCall(state, 1); }
void BM_DuktapeTinyCallTwo(benchmark::State& state) { DuktapeTinyCall(state, 2); }

BENCHMARK(BM_EngineItemCall)->Iterations(kCalls);
BENCHMARK(BM_DuktapeTinyCall)->Iterations(kCalls);
BENCHMARK(BM_EngineItemCallTwo)->Iterations(kCalls);
BENCHMARK(BM_DuktapeTinyCallTwo)->Iterations(kCalls);

}  // namespace
}  // namespace qv
