// The hierarchy menu's lists over 10,110 numeric codes of four levels (10 x 10 x 10 entries
// with nine children each, in shuffled order):
// - BM_ListsRatio: building the lists without menu (sort keys, order, levels and display
//   texts) against std::sort of the same codes' ready-made sort keys; the counters are the
//   fastest run of each and the ratio lists / sort, which should stay within 3;
// - BM_Menu: building the lists together with the cascading menu, as a figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "controls/qv_hierarchy.h"
#include "tests/support/offscreen_application.h"

namespace qv {
namespace {

struct TEntry {
  std::string code, display, value;
};

class TEntries : public IHierarchyRows {
public:
  TEntries() {
    for (int a = 1; a <= 10; ++a) {
      Add(std::to_string(a));
      for (int b = 1; b <= 10; ++b) {
        Add(std::to_string(a) + "," + std::to_string(b));
        for (int c = 1; c <= 10; ++c) {
          const std::string parent = std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
          Add(parent);
          for (int d = 1; d <= 9; ++d) Add(parent + "," + std::to_string(d));
        }
      }
    }
    std::shuffle(entries_.begin(), entries_.end(), std::mt19937(20261229));
  }
  int Count() override { return static_cast<int>(entries_.size()); }
  std::string Code(int r) override { return entries_[r].code; }
  std::string Display(int r) override { return entries_[r].display; }
  std::string Value(int r) override { return entries_[r].value; }
  bool Enabled(int, bool) override { return true; }
  const std::vector<TEntry>& Entries() const { return entries_; }

private:
  void Add(const std::string& code) { entries_.push_back({code, "Category " + code, code}); }
  std::vector<TEntry> entries_;
};

double Millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

THierarchyLists::TSettings Settings() {
  THierarchyLists::TSettings settings;
  settings.numeric_codes = true;
  return settings;
}

void BM_ListsRatio(benchmark::State& state) {
  TEntries rows;
  std::vector<std::string> keys;
  for (const TEntry& entry : rows.Entries()) keys.push_back(HierarchySortKey(entry.code, true));
  const THierarchyLists::TSettings settings = Settings();
  double best_lists = 1e300, best_sort = 1e300;
  for (auto _ : state) {
    THierarchyLists lists;
    auto start = std::chrono::steady_clock::now();
    lists.Build(rows, settings, nullptr, {});
    best_lists = std::min(best_lists, Millis(std::chrono::steady_clock::now() - start));
    benchmark::DoNotOptimize(lists.Count());
    std::vector<std::string> sorted = keys;
    start = std::chrono::steady_clock::now();
    std::sort(sorted.begin(), sorted.end());
    best_sort = std::min(best_sort, Millis(std::chrono::steady_clock::now() - start));
    benchmark::DoNotOptimize(sorted.data());
  }
  state.counters["codes"] = static_cast<double>(keys.size());
  state.counters["lists_ms"] = best_lists;
  state.counters["sort_ms"] = best_sort;
  state.counters["ratio"] = best_lists / best_sort;
}
BENCHMARK(BM_ListsRatio)->Unit(benchmark::kMillisecond);

void BM_Menu(benchmark::State& state) {
  testing_support::OffscreenApplication<QApplication>();
  TEntries rows;
  const THierarchyLists::TSettings settings = Settings();
  const THierarchyLists::TItemHook hook = [](QAction*, const THierarchData&) {};
  double best = 1e300;
  for (auto _ : state) {
    QMenu menu;
    THierarchyLists lists;
    const auto start = std::chrono::steady_clock::now();
    lists.Build(rows, settings, &menu, hook);
    best = std::min(best, Millis(std::chrono::steady_clock::now() - start));
  }
  state.counters["menu_ms"] = best;
}
BENCHMARK(BM_Menu)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
