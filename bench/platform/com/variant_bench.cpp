// The cost of one Variant operation against the same operation on plain C++ values, so that the
// script engine's cost per operation is known.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/com/variant.h"
#include "platform/com/variant_ops.h"

namespace qv {
namespace {

void BM_AddInt_Variant(benchmark::State& state) {
  Variant a(12345), b(678), r;
  for (auto _ : state) {
    VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AddInt_Variant);

void BM_AddInt_Native(benchmark::State& state) {
  int a = 12345, b = 678;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    int r = a + b;
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AddInt_Native);

void BM_AddDouble_Variant(benchmark::State& state) {
  Variant a(1.25), b(2.5), r;
  for (auto _ : state) {
    VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AddDouble_Variant);

void BM_AddDouble_Native(benchmark::State& state) {
  double a = 1.25, b = 2.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    double r = a + b;
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AddDouble_Native);

void BM_AddString_Variant(benchmark::State& state) {
  Variant a("Quorvia "), b("desk"), r;
  for (auto _ : state) {
    VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AddString_Variant);

void BM_AddString_Native(benchmark::State& state) {
  std::string a("Quorvia "), b("desk");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    std::string r = a + b;
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AddString_Native);

// Mixed kinds take the general path: Integer + Long, text + number.
void BM_AddMixed_Variant(benchmark::State& state) {
  Variant a(short{12}), b(678), r;
  for (auto _ : state) {
    VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AddMixed_Variant);

void BM_AddTextNumber_Variant(benchmark::State& state) {
  Variant a("3"), b(4), r;
  for (auto _ : state) {
    VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AddTextNumber_Variant);

void BM_CmpInt_Variant(benchmark::State& state) {
  Variant a(12345), b(678);
  for (auto _ : state) benchmark::DoNotOptimize(VarCmp(a, b));
}
BENCHMARK(BM_CmpInt_Variant);

void BM_CmpInt_Native(benchmark::State& state) {
  int a = 12345, b = 678;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(a < b ? 0 : a == b ? 1 : 2);
  }
}
BENCHMARK(BM_CmpInt_Native);

void BM_CmpDouble_Variant(benchmark::State& state) {
  Variant a(1.25), b(2.5);
  for (auto _ : state) benchmark::DoNotOptimize(VarCmp(a, b));
}
BENCHMARK(BM_CmpDouble_Variant);

void BM_CmpDouble_Native(benchmark::State& state) {
  double a = 1.25, b = 2.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(a < b ? 0 : a == b ? 1 : 2);
  }
}
BENCHMARK(BM_CmpDouble_Native);

void BM_CmpString_Variant(benchmark::State& state) {
  Variant a("Quorvia desk alpha"), b("Quorvia desk beta");
  for (auto _ : state) benchmark::DoNotOptimize(VarCmp(a, b));
}
BENCHMARK(BM_CmpString_Variant);

void BM_CmpString_Native(benchmark::State& state) {
  std::string a("Quorvia desk alpha"), b("Quorvia desk beta");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a.compare(b));
  }
}
BENCHMARK(BM_CmpString_Native);

void BM_CmpIntDouble_Variant(benchmark::State& state) {
  Variant a(12345), b(678.5);
  for (auto _ : state) benchmark::DoNotOptimize(VarCmp(a, b));
}
BENCHMARK(BM_CmpIntDouble_Variant);

}  // namespace
}  // namespace qv
