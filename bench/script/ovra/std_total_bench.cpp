// StdTotalColumn run from a script over a data grid of 100,000 records (one float column on an
// SQLite database, every tenth cell Null), against summing the same cells through GetCellValue
// in C++, the two in turn in every iteration of one run. Counters: the median of each, their
// ratio, and the wrappers the cache holds after the script against before it (no cell object
// may stay behind per row).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "automation/auto_object.h"
#include "automation/column_object.h"
#include "automation/wrapper_cache.h"
#include "bench/config/sqlite_session.h"
#include "bench/grids/bench_grid_editor.h"
#include "bench/platform/dbengine/demo_sqlite.h"
#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "grids/grid_manager.h"
#include "script/host/ovra_environment.h"
#include "script/ovra/ovra_host_unit.h"
#include "tests/support/interleaved_times.h"
#include "tests/support/offscreen_application.h"

namespace qv {
namespace {

// Writes a grid, its data set and its one column as configuration rows into an SQLite file, opens
// a session on it and totals the same cells twice in each iteration, by script and by a C++ loop.
// TTotalFixture owns the whole setup: the file must be filled before the session opens it, and the
// grid must be active before a script can run in its column. Both totals read the same grid
// through the same column index, and a difference between them turns the result into an error.
constexpr int kRows = 100000;
// These keys tie the rows written by FillDatabase to the fixture, which builds the grid component
// by kGridKey and selects its data by kDataSetKey.
constexpr int kGridKey = 9400;
constexpr int kColumnKey = 9401;
constexpr int kDataSetKey = 9410;

using bench_support::Exec;

// The demo configuration with a grid of one float column over a data set of the rows.
void FillDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  bench_support::RunScriptFile(db, std::string(QV_DEMO_DATA_DIR) + "/demo_config_sqlite.sql");
  Exec(db, "create table bench_total (k integer, v double precision)");
  // One transaction covers the table's rows and the configuration rows up to the commit at the
  // end, which spares a commit for each insert.
  Exec(db, "begin");
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "insert into bench_total values (?, ?)", -1, &statement, nullptr);
  for (int r = 0; r < kRows; ++r) {
    sqlite3_bind_int(statement, 1, r);
    // Rows 9, 19, 29 and so on are Null, which leaves 90,000 numbers. The others are multiples of
    // 0.25, which a double holds exactly, so the order of adding cannot change the sum. Each
    // thousand rows adds (499500 - 50400) * 0.25 = 112275, and the hundred thousands together
    // 11227500.
    if (r % 10 == 9)
      sqlite3_bind_null(statement, 2);
    else
      sqlite3_bind_double(statement, 2, (r % 1000) * 0.25);
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  int property_key = 94000;
  // Raising the key before use gives each property row its own, starting at 94001. The value is
  // placed between single quotes as it is, so it must not contain one.
  auto property = [&](int component, int prop, const std::string& value) {
    Exec(db, "insert into ComponentProperty values (" + std::to_string(++property_key) + ", " +
                 std::to_string(component) + ", " + std::to_string(prop) + ", '" + value + "', 0, 0)");
  };
  Exec(db, "insert into Component values (" + std::to_string(kGridKey) + ", 'Total Grid', 0, 1)");
  Exec(db, "insert into Component values (" + std::to_string(kDataSetKey) + ", 'Total Data Set', 0, 14)");
  Exec(db, "insert into Component values (" + std::to_string(kColumnKey) + ", 'Total Value', 0, 2)");
  Exec(db, "insert into ComponentRelation values (94000, " + std::to_string(kGridKey) + ", " +
               std::to_string(kColumnKey) + ", 0, 0, 1)");
  property(kGridKey, 218, "bench_total");
  property(kGridKey, 219, "main");
  property(kDataSetKey, 235, "select * from bench_total");
  property(kDataSetKey, 219, "main");
  property(kColumnKey, 221, "v");
  property(kColumnKey, 222, "v");
  property(kColumnKey, 223, "bench_total");
  property(kColumnKey, 210, "Value");
  property(kColumnKey, 211, "1");
  property(kColumnKey, 224, "float");
  property(kColumnKey, 225, "N");
  Exec(db, "commit");
  sqlite3_close(db);
}

// A session on the database, its grid over the data set, and the session's script environment
// with the program's host object.
struct TTotalFixture {
  TTotalFixture() {
    // Qt needs the application object before any widget is created, so this comes first.
    testing_support::OffscreenApplication<QApplication>();
    InstallColumnObjects();
    folder = bench_support::MakeBenchFolder("qv_total_bench");
    FillDatabase(bench_support::DatabaseFileIn(folder));
    // The factory is shared beyond this fixture, so the previous one is kept and the destructor
    // puts it back.
    previous_factory = SetColumnEditorFactory(
        [](const TEditorChoice& choice, TColumnComponent&, TQvConfiguration*) -> std::unique_ptr<IColumnEditor> {
          return std::make_unique<bench_support::TBenchEditor>(choice);
        });
    database = bench_support::OpenSqliteSession(session, folder);
    session.ComponentsConfig().LoadComponentTemplates(session, false);
    auto* component = dynamic_cast<TGridComponent*>(
        session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, kGridKey, 1));
    // A constructor without the benchmark state cannot skip the run, and nothing after this point
    // works without the grid, so the process ends here.
    if (!component) {
      std::fprintf(stderr, "no grid component\n");
      std::abort();
    }
    // The grid manager takes over the component, which was a plain pointer until here.
    grid = std::make_unique<TGridManager>(std::unique_ptr<TGridComponent>(component));
    grid->InstanceID = 1;
    grid->SetDatasetKey(kDataSetKey);
    // Requested before the data set is activated. The benchmark checks afterwards that the grid
    // really holds kRows records.
    grid->Dataset()->SetRetrieveAllData(true);
    grid->ActivateDataset(gmBrowse);
    column = grid->GetColumnIndex("v");
    StartOvraHostUnit();
    environment = new TOvraEnvironment(&session);
  }
  ~TTotalFixture() {
    // The environment was built on the session and goes first, before the host unit that was
    // started ahead of it.
    environment->ReleaseEnvironment();
    StopOvraHostUnit();
    // Deferred objects are released while the grid and its column still exist.
    ReleaseDeferredAutoObjects(true);
    // Reset by hand because members are destroyed only after this body ends, and the grid has to
    // go before the database is closed, the factory restored and the folder removed.
    grid.reset();
    session.ComponentsConfig().ReleaseQuery();
    database.reset();
    SetColumnEditorFactory(previous_factory);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // The script's run: in an event of the grid's column.
  void RunScript() {
    TScriptCall call;
    // The column component is both self and sender, as in an event that the column raises itself.
    call.self = grid->GetColumnComponent(column);
    call.event_name = "ColumnDataChangedCode";
    call.sender = call.self;
    call.column = &grid->DisplayColumnEntry(column);
    call.grid = grid.get();
    call.script_name = "total";
    // The script's whole text is the one name StdTotalColumn; it finds its column and grid through
    // the call.
    environment->ExecuteCode("StdTotalColumn", call);
  }
  double ScriptTotal() {
    const Variant total = grid->GetColumnComponent(column)->GetTotalValue(0);
    // A missing total becomes -1. The cells add up to a positive number, so the comparison at the
    // end reports it.
    return total.IsNull() || total.IsEmpty() ? -1 : total.ToDouble();
  }
  // The anchor: the same cells summed in C++.
  double CellTotal() {
    double total = 0;
    for (int row = 0; row < grid->GetRecordCount(); ++row) {
      const Variant value = grid->GetCellValue(column, row);
      if (!value.IsNull() && !value.IsEmpty()) total += value.ToDouble();
    }
    return total;
  }

  std::string folder;
  TQvConfiguration session;
  std::unique_ptr<TQvDatabase> database;
  std::unique_ptr<TGridManager> grid;
  int column = -1;
  TOvraEnvironment* environment = nullptr;
  TColumnEditorFactory previous_factory;
};

void StdTotalColumnAgainstCellValueSum(benchmark::State& state) {
  TTotalFixture f;
  // Checked before timing, since a short grid or a missing column would make both sides measure
  // something else.
  if (f.grid->GetRecordCount() != kRows || f.column < 0) {
    state.SkipWithError(("the grid holds " + std::to_string(f.grid->GetRecordCount()) + " rows").c_str());
    return;
  }
  testing_support::TInterleavedTimes times;
  double script_total = 0, cell_total = 0;
  f.RunScript();  // compiles the script once
  // Counted after the first run, so objects that one run leaves for good are already in the
  // starting figure and a rise means growth with further runs.
  const std::size_t wrappers_before = CachedWrapperCount() + RegisteredWrapperCount();
  std::size_t wrappers_after = wrappers_before;
  for (auto _ : state) {
    double start = testing_support::ThreadMs();
    f.RunScript();
    times.Add("std_total_column", testing_support::ThreadMs() - start);
    // The highest count of all iterations is kept, so a later drop cannot hide a rise. Counting
    // comes after the script's time has been taken.
    wrappers_after = std::max(wrappers_after, CachedWrapperCount() + RegisteredWrapperCount());
    script_total = f.ScriptTotal();
    start = testing_support::ThreadMs();
    // The assignment inside the call keeps the total for the comparison below.
    benchmark::DoNotOptimize(cell_total = f.CellTotal());
    times.Add("get_cell_value", testing_support::ThreadMs() - start);
  }
  // Compares the totals of the last iteration. An error set after the loop still marks the whole
  // result as failed.
  if (std::fabs(script_total - cell_total) > 1e-6) {
    state.SkipWithError(
        ("totals differ: " + std::to_string(script_total) + " and " + std::to_string(cell_total)).c_str());
    return;
  }
  times.Report(state, "std_total_column", {"get_cell_value"});
  state.counters["rows"] = kRows;
  state.counters["wrappers_before"] = static_cast<double>(wrappers_before);
  state.counters["wrappers_after"] = static_cast<double>(wrappers_after);
}

// Ten fixed iterations give ten times for each side, from which the medians are taken.
BENCHMARK(StdTotalColumnAgainstCellValueSum)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace qv
