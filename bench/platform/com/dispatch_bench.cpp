// Dispatch through a generated table against the same object's hand-written Invoke, and
// FindName in a library of 1,000 types against a std::unordered_map of the same names.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "bench/platform/com/adder.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

class TAdder : public TDualDispatch<qvbench::IAdder> {
public:
  HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override {
    *sum = a + b;
    return S_OK;
  }

  // What a hand-written Invoke of the same member does: check, convert, call, answer.
  HRESULT InvokeByHand(DISPID id, WORD flags, DISPPARAMS* params, Variant* result, UINT* arg_err) {
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
    if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    Variant a, b;
    if (FAILED(VariantChangeType(a, params->rgvarg[1].Deref(), 0, VT_I4))) {
      *arg_err = 1;
      return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(VariantChangeType(b, params->rgvarg[0].Deref(), 0, VT_I4))) {
      *arg_err = 0;
      return DISP_E_TYPEMISMATCH;
    }
    std::int32_t sum = 0;
    const HRESULT hr = Add(a.lVal(), b.lVal(), &sum);
    if (SUCCEEDED(hr) && result) *result = Variant(static_cast<int>(sum));
    return hr;
  }
};

void BM_Invoke_GeneratedTable(benchmark::State& state) {
  auto adder = MakeComObject<TAdder>();
  Variant args[2] = {Variant(678), Variant(12345)};
  DISPPARAMS params{args, nullptr, 2, 0};
  Variant result;
  UINT arg_err = 0;
  for (auto _ : state) {
    adder->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &arg_err);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_Invoke_GeneratedTable);

void BM_Invoke_HandWritten(benchmark::State& state) {
  auto adder = MakeComObject<TAdder>();
  Variant args[2] = {Variant(678), Variant(12345)};
  DISPPARAMS params{args, nullptr, 2, 0};
  Variant result;
  UINT arg_err = 0;
  for (auto _ : state) {
    adder->InvokeByHand(1, DISPATCH_METHOD, &params, &result, &arg_err);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_Invoke_HandWritten);

constexpr int kTypes = 1000;

std::string TypeName(int i) { return "TQvType" + std::to_string(i); }

void BM_FindName_TypeLib(benchmark::State& state) {
  TTypeLibData data;
  data.name = "Many";
  for (int i = 0; i < kTypes; ++i) {
    TTypeData t;
    t.kind = TKIND_ENUM;
    t.name = TypeName(i);
    TVarData v;
    v.varkind = VAR_CONST;
    v.memid = 0x40000000;
    v.name = "k" + std::to_string(i);
    v.value = Variant(i);
    t.vars.push_back(v);
    data.types.push_back(std::move(t));
  }
  ComPtr<ITypeLib> library = MakeTypeLib(std::move(data));
  int i = 0;
  for (auto _ : state) {
    ITypeInfo* found[1];
    MEMBERID ids[1];
    USHORT count = 1;
    library->FindName("k" + std::to_string(i++ % kTypes), 0, found, ids, &count);
    if (count) found[0]->Release();
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_FindName_TypeLib);

void BM_FindName_UnorderedMap(benchmark::State& state) {
  std::unordered_map<std::string, int> names;
  for (int i = 0; i < kTypes; ++i) names.emplace(LowerCase("k" + std::to_string(i)), i);
  int i = 0;
  for (auto _ : state) {
    auto it = names.find(LowerCase("k" + std::to_string(i++ % kTypes)));
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_FindName_UnorderedMap);

}  // namespace
}  // namespace qv
