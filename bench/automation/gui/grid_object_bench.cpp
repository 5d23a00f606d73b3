// A tab grid of the demo Matters notebook on SQLite, offscreen, filled to 10,000 records with
// distinct keys. BM_FocusOnRecordQuery: in one run, FocusOnRecordQuery of the report interface
// called once for each record's query text, against building those 10,000 texts once
// (RecordQueryString); the ratio should stay within 2. Each focus also moves the grid to the
// record (the grid's own record change, timed alone as "move_each"), which the counters set
// apart from the index and its lookups. BM_GridItemReads: Grid.Item(name, row)
// read by name through IDispatch, as scripts call it, 10,000 and 100,000 times.

#include <benchmark/benchmark.h>

#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "automation/gui/grid_object.h"
#include "automation/gui/report_grid.h"
#include "automation/wrapper_cache.h"
#include "foundation/trace_service.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/support/interleaved_times.h"

namespace qv {
namespace {

constexpr int kRecords = 10000;

// The trace service as the program's own runs a section: counted, its text not made (the
// fixture's recording trace formats every section it is told of).
class TQuietTrace : public ITraceService {
public:
  int NewTimer(std::string_view, TTraceArgs) override {
    ++depth_;
    return 0;
  }
  void StopTimer(int, std::string_view, TTraceArgs) override {
    if (depth_ > 0) --depth_;
  }
  void AddException(const std::string&) override {}
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }

private:
  int depth_ = 0;
};

// The notebook fixture on the SQLite backend, outside a test run, with a tab grid of 10,000
// records.
class TBenchGrid : public testing_support::NotebookFixture {
public:
  TBenchGrid() {
    for (const testing_support::TBackend& b : testing_support::ConfigBackends())
      if (b.driver == "STANDARD") backend_ = b;
    SetUp();
    recording_trace_ = SetDebugging(&quiet_trace_);
    InstallGridAutomation();
    Worksheet();
    Open(false);
    FindMatters({2});
    tab_ = set_->Binders().front()->EnsureTabGrid(1);
    TDataSetComponent* data_set = tab_->Dataset();
    key_ = data_set && !data_set->PrimaryKeys().empty() ? tab_->GetColumnIndex(data_set->PrimaryKeys().front()) : -1;
    if (key_ < 0) return;
    while (tab_->GetRecordCount() < kRecords) {
      const int record = tab_->AddEmptyRow();
      tab_->SetAsString(key_, record, std::to_string(100000 + record));
    }
    grid_ = ObjectToDispatch(tab_);
    grid_->QueryInterface(IQvReportGrid::kIID, reinterpret_cast<void**>(report_.Put()));
  }
  ~TBenchGrid() override {
    report_.Reset();
    grid_.Reset();
    ReleaseDeferredAutoObjects(true);
    SetDebugging(recording_trace_);
    TearDown();
  }
  const testing_support::TBackend& Backend() const override { return backend_; }
  void TestBody() override {}

  bool Ready() const { return key_ >= 0 && report_ && tab_->GetRecordCount() >= kRecords; }
  TDataGrid& Tab() { return *tab_; }
  IQvReportGrid& Report() { return *report_; }
  IDispatch* Grid() { return grid_.Get(); }
  std::string KeyName() { return tab_->GetColumnComponent(key_)->SourceColumnName(); }

private:
  TQuietTrace quiet_trace_;
  ITraceService* recording_trace_ = nullptr;
  testing_support::TBackend backend_;
  TDataGrid* tab_ = nullptr;
  int key_ = -1;
  ComPtr<IDispatch> grid_;
  ComPtr<IQvReportGrid> report_;
};

void BM_FocusOnRecordQuery(benchmark::State& state) {
  TBenchGrid bench;
  if (!bench.Ready()) {
    state.SkipWithError("the tab grid could not be filled");
    return;
  }
  testing_support::TInterleavedTimes times;
  int found = 0;
  for (auto _ : state) {
    std::vector<std::string> texts;
    texts.reserve(kRecords);
    double t0 = testing_support::ThreadMs();
    for (int record = 0; record < kRecords; ++record) {
      BStr text;
      bench.Report().get_RecordQueryString(record, VARIANT_FALSE, VARIANT_FALSE, &text);
      texts.push_back(text.str());
    }
    times.Add("build_texts", testing_support::ThreadMs() - t0);
    // A row change makes the first lookup rebuild the index, as the report's first record does.
    bench.Tab().SetAsString(bench.Tab().GetColumnIndex(bench.KeyName()), 0, "100000");
    found = 0;
    t0 = testing_support::ThreadMs();
    for (int record = 0; record < kRecords; ++record) {
      bench.Report().FocusOnRecordQuery(BStr(texts[static_cast<std::size_t>(record)]), VARIANT_FALSE, VARIANT_FALSE);
      found += bench.Tab().GetCurrentRecord() == record;
    }
    times.Add("focus_each", testing_support::ThreadMs() - t0);
    t0 = testing_support::ThreadMs();
    for (int record = 0; record < kRecords; ++record) bench.Tab().SetCurrentRecord(record);
    times.Add("move_each", testing_support::ThreadMs() - t0);
  }
  times.Report(state, "focus_each", {"build_texts"});
  // The grid's own record moves apart: the index and the lookups against the texts.
  const double lookups = times.Median("focus_each") - times.Median("move_each");
  state.counters["lookup_ms"] = lookups;
  state.counters["ratio_lookup_build_texts"] = lookups / times.Median("build_texts");
  state.counters["records_found"] = found;
}

void BM_GridItemReads(benchmark::State& state) {
  TBenchGrid bench;
  if (!bench.Ready()) {
    state.SkipWithError("the tab grid could not be filled");
    return;
  }
  const int reads = static_cast<int>(state.range(0));
  const DISPID item = test::IdOf(bench.Grid(), "Item");
  const Variant name(bench.KeyName());
  double total_ms = 0;
  for (auto _ : state) {
    const double t0 = testing_support::ThreadMs();
    for (int i = 0; i < reads; ++i) {
      test::TCall call = test::CallId(bench.Grid(), item, DISPATCH_PROPERTYGET, {name, Variant(i % kRecords)});
      benchmark::DoNotOptimize(call.result);
    }
    total_ms += testing_support::ThreadMs() - t0;
    // The Cells wait out their deferred release outside scripts; let them go between runs.
    ReleaseDeferredAutoObjects(true);
  }
  state.counters["per_read_us"] =
      total_ms * 1000.0 / (static_cast<double>(reads) * static_cast<double>(state.iterations()));
  state.counters["total_ms"] = total_ms / static_cast<double>(state.iterations());
}

BENCHMARK(BM_FocusOnRecordQuery)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridItemReads)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qv

// The fixtures' application object is freed by the test framework's run, which a benchmark
// never makes, and Qt cannot be torn down during static destruction: the process ends once
// the figures are out.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  std::_Exit(0);
}
