// The foundation's integer list and hash table against the standard containers doing the same
// work: sorted insertion and binary search of 1,000,000 integers, and adding and finding
// 1,000,000 keys.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/integer_list.h"

namespace qv {
namespace {

constexpr int kCount = 1000000;

const std::vector<std::int32_t>& RandomValues() {
  static const std::vector<std::int32_t> values = [] {
    std::mt19937 generator(20240601);
    std::vector<std::int32_t> v(kCount);
    for (auto& x : v) x = static_cast<std::int32_t>(generator());
    return v;
  }();
  return values;
}

// Keys to look up: every second one is present.
const std::vector<std::int32_t>& ProbeValues() {
  static const std::vector<std::int32_t> probes = [] {
    std::mt19937 generator(7);
    std::vector<std::int32_t> v(kCount);
    for (int i = 0; i < kCount; ++i)
      v[i] = (i % 2 == 0) ? RandomValues()[generator() % kCount] : static_cast<std::int32_t>(generator());
    return v;
  }();
  return probes;
}

void BM_IntegerListSortedInsert(benchmark::State& state) {
  for (auto _ : state) {
    TIntegerList list;
    list.SetSorted(true);
    for (std::int32_t v : RandomValues()) list.Add(v);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_IntegerListSortedInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VectorSortedInsert(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::int32_t> list;
    for (std::int32_t v : RandomValues()) {
      const auto it = std::lower_bound(list.begin(), list.end(), v);
      if (it == list.end() || *it != v) list.insert(it, v);  // duplicates ignored, as in the list
    }
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_VectorSortedInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IntegerListFind(benchmark::State& state) {
  std::vector<std::int32_t> ascending = RandomValues();
  std::sort(ascending.begin(), ascending.end());
  TIntegerList list;
  list.SetSorted(true);
  for (std::int32_t v : ascending) list.Add(v);  // ascending: each one is appended
  for (auto _ : state) {
    int found = 0;
    for (std::int32_t v : ProbeValues()) {
      int index = 0;
      found += list.Find(v, index) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_IntegerListFind)->Unit(benchmark::kMillisecond);

void BM_VectorFind(benchmark::State& state) {
  std::vector<std::int32_t> list = RandomValues();
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  for (auto _ : state) {
    int found = 0;
    for (std::int32_t v : ProbeValues()) {
      const auto it = std::lower_bound(list.begin(), list.end(), v);
      found += (it != list.end() && *it == v) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_VectorFind)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
