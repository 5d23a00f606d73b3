// The foundation's integer list and hash table against the standard containers doing the same
// work: sorted insertion and binary search of 1,000,000 integers, and adding and finding
// 1,000,000 keys.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

#include "foundation/hash_table.h"
#include "foundation/integer_list.h"
#include "platform/rtl/text.h"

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

// ---- hash table ----

constexpr std::int32_t kBuckets = 1 << 20;

// The program's tables hash the key's text form.
class TTextHashTable : public TCustomHashTable {
public:
  TTextHashTable() : TCustomHashTable(kBuckets) {}

protected:
  std::int32_t Hash(const Variant& key) override {
    return static_cast<std::int32_t>(HashText(key.ToString()) & (kBuckets - 1));
  }
};

// The same table with a hash of the integer itself, to show what the table costs apart from
// forming the key's text.
class TIntHashTable : public TCustomHashTable {
public:
  TIntHashTable() : TCustomHashTable(kBuckets) {}

protected:
  std::int32_t Hash(const Variant& key) override {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(key.ToInt()) * 2654435761u) >> 12);
  }
};

// The keys 0 .. kCount - 1 in a random order, and keys to look up of which every second is present.
const std::vector<std::int32_t>& HashKeys() {
  static const std::vector<std::int32_t> keys = [] {
    std::vector<std::int32_t> v(kCount);
    std::iota(v.begin(), v.end(), 0);
    std::shuffle(v.begin(), v.end(), std::mt19937(99));
    return v;
  }();
  return keys;
}

const std::vector<std::int32_t>& HashProbes() {
  static const std::vector<std::int32_t> probes = [] {
    std::vector<std::int32_t> v(HashKeys());
    for (int i = 1; i < kCount; i += 2) v[i] += kCount;
    return v;
  }();
  return probes;
}

template <class Table>
void BM_HashTableAdd(benchmark::State& state) {
  for (auto _ : state) {
    Table table;
    for (std::int32_t k : HashKeys()) table.Add(k, k);
    benchmark::DoNotOptimize(table.Count());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HashTableAdd<TTextHashTable>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashTableAdd<TIntHashTable>)->Unit(benchmark::kMillisecond);

template <class Table>
void BM_HashTableFind(benchmark::State& state) {
  Table table;
  for (std::int32_t k : HashKeys()) table.Add(k, k);
  for (auto _ : state) {
    int found = 0;
    for (std::int32_t k : HashProbes()) found += table.Exists(k) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HashTableFind<TTextHashTable>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashTableFind<TIntHashTable>)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapAdd(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_map<std::int32_t, std::int32_t> map;
    map.reserve(kBuckets);  // the table's buckets are made at their full count too
    for (std::int32_t k : HashKeys()) map.emplace(k, k);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_UnorderedMapAdd)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapFind(benchmark::State& state) {
  std::unordered_map<std::int32_t, std::int32_t> map;
  map.reserve(kBuckets);
  for (std::int32_t k : HashKeys()) map.emplace(k, k);
  for (auto _ : state) {
    int found = 0;
    for (std::int32_t k : HashProbes()) found += map.count(k) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_UnorderedMapFind)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
