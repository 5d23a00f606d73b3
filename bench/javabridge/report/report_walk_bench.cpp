// The engine's read of a notebook (every record, each column's display text) over a 10,000 x 30
// grid: in Java through the bridge's stubs and natives, and in C++ over the same objects; then
// the PDF of those rows. The Java walk runs inside a report run, while the engine holds the
// application, as the engine's own reads do.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "report_fixture.h"
#include "report_test_support.h"

namespace qv::test {
namespace {

constexpr int kRecords = 10000;
constexpr int kColumns = 30;

// Started on first use and never deleted, so it lives until the process ends. CLASSPATH is set
// before InitReporting runs. A null result from InitReporting means success; a failure throws out
// of the initializer, which leaves the static unset, and the next call tries again.
TReportLibrary& Library() {
  static TReportLibrary* library = [] {
    setenv("CLASSPATH", QV_REPORT_TESTS_JAR, 1);
    auto* started = new TReportLibrary();
    if (const char* failure = started->InitReporting(QV_JDK_HOME, 0)) throw std::runtime_error(failure);
    return started;
  }();
  return *library;
}

// One fixture serves all three benchmarks, so whatever one of them changes on it is seen by the
// next.
TReportFixture& Fixture() {
  static TReportFixture* fixture = new TReportFixture(kRecords, kColumns);
  return *fixture;
}

// The quotes around the count sit in the two raw literals, so the number arrives as a JSON string:
// 1 record gives "CNT":"1".
std::string HeaderTable(int records) {
  return R"({"report":{"NB":"Matters","options":{"title":"Walk","CNT":")" + std::to_string(records) +
         R"("},"grids":[{"id":"","layout":{"type":"horizontal","include_columns":"all"}}]}})";
}

void JavaWalk(benchmark::State& state) {
  TReportLibrary& library = Library();
  TReportFixture& fixture = Fixture();
  const std::filesystem::path out = ScratchFolder("bench") / "walk.pdf";
  bool walking = false;
  double seconds = 0;
  // The hook runs in the middle of report generation and times only the walk. The flag lets the
  // first move through and turns back later ones, including any made while the walk is running,
  // which would otherwise start another walk inside it.
  fixture.matters->on_move = [&](int) {
    if (walking) return;
    walking = true;
    const auto start = std::chrono::steady_clock::now();
    const std::string characters = ProbeText("walk");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(characters);
  };
  for (auto _ : state) {
    // Rearmed for each report; without this only the first iteration would walk.
    walking = false;
    // A one-record report: its first record move runs the walk.
    if (const char* failure = library.GenerateDesignAndRunReport(HeaderTable(1).c_str(), fixture.Application(),
                                                                 out.c_str(), "PDF", "bench"))
      state.SkipWithError(failure);
    // Reports the walk's time alone, leaving out the generation of the report around it.
    state.SetIterationTime(seconds);
  }
  // The hook captures locals of this function by reference, so it must be gone before they are.
  fixture.matters->on_move = nullptr;
  state.counters["cells"] = kRecords * kColumns;
}
BENCHMARK(JavaWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void CppWalk(benchmark::State& state) {
  TReportFixture& fixture = Fixture();
  IQvReportGrid* grid = fixture.header.Get();
  for (auto _ : state) {
    std::int32_t columns = 0;
    grid->get_ColCount(&columns);
    std::vector<ComPtr<IDispatch>> column(static_cast<std::size_t>(columns));
    // The raw pointers that QueryInterface fills in each carry a reference of their own, apart
    // from those held by column, and are released by hand after the walk.
    std::vector<report::IQvReportColumn*> typed(column.size());
    for (std::int32_t c = 0; c < columns; ++c) {
      grid->get_columns(Variant(static_cast<int>(c)), column[static_cast<std::size_t>(c)].Put());
      column[static_cast<std::size_t>(c)]->QueryInterface(
          report::IQvReportColumn::kIID, reinterpret_cast<void**>(&typed[static_cast<std::size_t>(c)]));
    }
    std::int32_t records = 0;
    grid->get_RecordCount(&records);
    std::size_t characters = 0;
    for (std::int32_t r = 0; r < records; ++r) {
      // The record is chosen before its columns are read, since CurrentDisplayValue takes no
      // record argument.
      grid->put_CurrentRecord(r);
      for (report::IQvReportColumn* c : typed) {
        // A new string for each cell, so every call gets an empty one to fill.
        BStr text;
        c->CurrentDisplayValue(&text);
        characters += text.view().size();
      }
    }
    for (report::IQvReportColumn* c : typed) c->Release();
    // The character total gives the walk a result, which keeps the reads from being optimized
    // away.
    benchmark::DoNotOptimize(characters);
  }
  state.counters["cells"] = kRecords * kColumns;
}
BENCHMARK(CppWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

void PdfOfTheRows(benchmark::State& state) {
  // Library and fixture are fetched before the loop, so their first-time setup is not counted; the
  // whole report run is.
  TReportLibrary& library = Library();
  TReportFixture& fixture = Fixture();
  const std::filesystem::path out = ScratchFolder("benchpdf") / "rows.pdf";
  for (auto _ : state) {
    if (const char* failure = library.GenerateDesignAndRunReport(HeaderTable(kRecords).c_str(), fixture.Application(),
                                                                 out.c_str(), "PDF", "bench"))
      state.SkipWithError(failure);
  }
  // The size of the file as it stands after the last iteration, since each run writes to the same
  // path.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
BENCHMARK(PdfOfTheRows)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace qv::test
