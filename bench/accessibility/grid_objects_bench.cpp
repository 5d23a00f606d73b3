// The accessibility objects of a data grid of 10,000 records of 30 columns on an SQLite
// database against Qt's own accessible table over a QTableWidget of the same size. One
// iteration of each: rebuild (the grid object's BuildChildren; Qt: a fresh interface of the
// table), the child count, 1,000 rows asked, 1,000 cells asked and 1,000 lookups of the table's
// object (our control table; Qt's interface cache). The two run in turn in every iteration;
// counters give the median of each and their ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAccessible>
#include <QApplication>
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "accessibility/acc_grids.h"
#include "bench/config/sqlite_session.h"
#include "bench/grids/bench_grid_session.h"
#include "foundation/gui/control_hash.h"
#include "foundation/program_errors.h"
#include "grids/grid_manager.h"
#include "tests/support/interleaved_times.h"
#include "tests/support/offscreen_application.h"

namespace qv {
namespace {

constexpr int kRows = 10000;
constexpr int kCols = 30;
constexpr int kAsked = 1000;

using testing_support::ThreadMs;

std::string Value(int r, int c) { return std::to_string(r * 31 + c); }

// A session on the demo configuration with a grid of 30 text columns over a data set of the rows.
std::unique_ptr<bench_support::TBenchGridSession> OpenBenchGrid() {
  auto bench = std::make_unique<bench_support::TBenchGridSession>("qv_acc_grid_bench", [](const std::string& path) {
    bench_support::FillBenchGridDatabase(
        path, std::vector<bench_support::TBenchGridColumn>(kCols, {"varchar(12)", "string"}), kRows,
        [](sqlite3_stmt* statement, int r, int c) {
          sqlite3_bind_text(statement, c + 1, Value(r, c).c_str(), -1, SQLITE_TRANSIENT);
        });
  });
  TGridManager& grid = bench->MakeGrid();
  grid.Dataset()->Open();
  grid.ActivateDataset(gmBrowse);
  grid.resize(1280, 800);
  return bench;
}

void BM_GridObjectsAgainstQtTable(benchmark::State& state) {
  testing_support::OffscreenApplication<QApplication>();
  bench_support::QuietErrors quiet;
  IProgramErrorSink* previous = SetProgramErrorSink(&quiet);
  auto bench = OpenBenchGrid();
  TGridManager& grid = *bench->grid;
  QWidget section;
  ComPtr<TAccGrid> object = MakeAccObject<TAccGrid>(&section, 0, nullptr, "Bench");
  object->SetGrid(&grid);

  QTableWidget table(kRows, kCols);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) table.setItem(r, c, new QTableWidgetItem(QString::fromStdString(Value(r, c))));
  table.resize(1280, 800);

  const int rows = object->RowCount();
  if (rows < kRows || object->CellCount() <= kCols) {
    state.SkipWithError("the grid does not hold the rows and columns");
    SetProgramErrorSink(previous);
    return;
  }
  testing_support::TInterleavedTimes times;
  std::int32_t count = 0;
  for (auto _ : state) {
    const double t0 = ThreadMs();
    object->BuildChildren();
    object->get_accChildCount(&count);
    benchmark::DoNotOptimize(count);
    for (int i = 0; i < kAsked; ++i) benchmark::DoNotOptimize(object->RowObject(1 + i * (rows - 1) / kAsked));
    for (int i = 0; i < kAsked; ++i)
      benchmark::DoNotOptimize(object->CellObject(1 + i % kCols, 1 + i * (rows - 1) / kAsked));
    for (int i = 0; i < kAsked; ++i) benchmark::DoNotOptimize(LookupAccessible(&grid));
    const double t1 = ThreadMs();
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&table)));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&table);
    benchmark::DoNotOptimize(iface->childCount());
    for (int i = 0; i < kAsked; ++i) benchmark::DoNotOptimize(iface->child(i * (kRows - 1) / kAsked));
    QAccessibleTableInterface* cells = iface->tableInterface();
    for (int i = 0; i < kAsked; ++i) benchmark::DoNotOptimize(cells->cellAt(i * (kRows - 1) / kAsked, i % kCols));
    for (int i = 0; i < kAsked; ++i) benchmark::DoNotOptimize(QAccessible::queryAccessibleInterface(&table));
    const double t2 = ThreadMs();
    times.Add("grid_objects", t1 - t0);
    times.Add("qt_table", t2 - t1);
    state.SetIterationTime((t1 - t0) / 1e3);
  }
  times.Report(state, "grid_objects", {"qt_table"});
  state.counters["ratio"] = state.counters["ratio_qt_table"];
  state.counters["rows"] = rows;
  object->Detach();
  object = nullptr;
  bench.reset();
  SetProgramErrorSink(previous);
}
BENCHMARK(BM_GridObjectsAgainstQtTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qv
