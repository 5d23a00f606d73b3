// What scripts do to wrappers in bulk: hand out wrappers of many objects, let each go (into the
// deferred-release list) and flush the list at the script's end; and destroy many wrapped
// objects, each with its wrapper and a related object, as closing a notebook does. Beside
// them, at the same counts, the two anchors: std::make_shared plus release, and
// std::unordered_multimap insert plus erase. Items per second are objects.

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "automation/automation_unit.h"
#include "automation/wrapper_cache.h"
#include "platform/reflect/object_wrappers.h"
#include "platform/reflect/published.h"
#include "tests/support/interleaved_times.h"

namespace qv {
namespace {

class TBenchObject : public TReflected {
  QV_PUBLISHED(TBenchObject, TReflected)

public:
  TBenchObject() = default;
  ~TBenchObject() override { ReleaseObjectWrappersOf(this); }
};
QV_PUBLISH(TBenchObject) {}

std::vector<std::unique_ptr<TBenchObject>> MakeObjects(std::size_t count) {
  std::vector<std::unique_ptr<TBenchObject>> objects;
  objects.reserve(count);
  for (std::size_t i = 0; i < count; ++i) objects.push_back(std::make_unique<TBenchObject>());
  return objects;
}

void BM_HandOutDeferFlush(benchmark::State& state) {
  StartAutomation();
  const auto count = static_cast<std::size_t>(state.range(0));
  auto objects = MakeObjects(count);
  for (auto _ : state) {
    for (const auto& object : objects) ObjectToDispatch(object.get()).Reset();
    ReleaseDeferredAutoObjects(true);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_HandOutDeferFlush)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DestroyWrappedObjects(benchmark::State& state) {
  StartAutomation();
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto objects = MakeObjects(count);
    auto related = MakeObjects(count);
    std::vector<ComPtr<IDispatch>> held;
    held.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      held.push_back(ObjectToDispatch(objects[i].get()));
      AutoObjectOfDispatch(held.back().Get())->AddRelated(related[i].get());
    }
    state.ResumeTiming();
    objects.clear();  // every wrapper is cut loose from its object
    related.clear();
    state.PauseTiming();
    held.clear();
    ReleaseDeferredAutoObjects(true);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_DestroyWrappedObjects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AnchorMakeShared(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::shared_ptr<int>> held(count);
  for (auto _ : state) {
    for (auto& p : held) p = std::make_shared<int>(1);
    for (auto& p : held) p.reset();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_AnchorMakeShared)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AnchorMultimapInsertErase(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  auto objects = MakeObjects(count);
  std::unordered_multimap<const void*, const void*> map;
  for (auto _ : state) {
    for (const auto& object : objects) map.emplace(object.get(), object.get());
    for (const auto& object : objects) map.erase(object.get());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_AnchorMultimapInsertErase)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Destroying wrapped objects against the multimap anchor, in turns within one run: the
// median of each and their ratio.
void BM_DestroyWrappedRatio(benchmark::State& state) {
  using testing_support::ThreadMs;
  StartAutomation();
  const auto count = static_cast<std::size_t>(state.range(0));
  testing_support::TInterleavedTimes times;
  auto anchor_objects = MakeObjects(count);
  std::unordered_multimap<const void*, const void*> map;
  for (auto _ : state) {
    auto objects = MakeObjects(count);
    auto related = MakeObjects(count);
    std::vector<ComPtr<IDispatch>> held;
    held.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      held.push_back(ObjectToDispatch(objects[i].get()));
      AutoObjectOfDispatch(held.back().Get())->AddRelated(related[i].get());
    }
    const double t0 = ThreadMs();
    objects.clear();
    related.clear();
    const double t1 = ThreadMs();
    for (const auto& object : anchor_objects) map.emplace(object.get(), object.get());
    for (const auto& object : anchor_objects) map.erase(object.get());
    const double t2 = ThreadMs();
    held.clear();
    ReleaseDeferredAutoObjects(true);
    times.Add("destroy", t1 - t0);
    times.Add("multimap", t2 - t1);
    state.SetIterationTime((t1 - t0) / 1e3);
  }
  times.Report(state, "destroy", {"multimap"});
}
BENCHMARK(BM_DestroyWrappedRatio)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

}  // namespace
}  // namespace qv
