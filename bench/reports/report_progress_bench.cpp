// The progress of a report run whose engine walks 1,000 header records and, under each, the 50
// records of a tab (51,000 record moves), against the same walk doing one insert of its work
// key into an unordered set of texts per move.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>

#include "reports/report_progress.h"

namespace {

constexpr int kHeaders = 1000;
constexpr int kTabRecords = 50;
const std::string kKey = "Matters|1";
const std::string kTab = "Billing";

void BM_ReportProgressWalk(benchmark::State& state) {
  for (auto _ : state) {
    qv::TReportProgressWalk walk;
    int position = 0;
    for (int h = 0; h < kHeaders; ++h) {
      position += walk.Move(kKey, "", kHeaders, h, kHeaders, h).value_or(0);
      for (int t = 0; t < kTabRecords; ++t) position += walk.Move(kKey, kTab, kTabRecords, t, kHeaders, h).value_or(0);
    }
    benchmark::DoNotOptimize(position);
  }
  state.SetItemsProcessed(state.iterations() * kHeaders * (kTabRecords + 1));
}
BENCHMARK(BM_ReportProgressWalk)->Unit(benchmark::kMillisecond);

// The anchor: the work key of each move (the notebook's key for the header grid, key|tab|header
// record for the tab) built and inserted.
void BM_WorkKeySetInsert(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_set<std::string> keys;
    for (int h = 0; h < kHeaders; ++h) {
      keys.insert(std::string(kKey));
      for (int t = 0; t < kTabRecords; ++t) keys.insert(kKey + "|" + kTab + "|" + std::to_string(h));
    }
    benchmark::DoNotOptimize(keys.size());
  }
  state.SetItemsProcessed(state.iterations() * kHeaders * (kTabRecords + 1));
}
BENCHMARK(BM_WorkKeySetInsert)->Unit(benchmark::kMillisecond);

}  // namespace
