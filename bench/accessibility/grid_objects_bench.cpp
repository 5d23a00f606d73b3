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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "accessibility/acc_grids.h"
#include "bench/config/sqlite_session.h"
#include "bench/grids/bench_grid_editor.h"
#include "bench/platform/dbengine/demo_sqlite.h"
#include "config/column_editor.h"
#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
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
constexpr int kGridKey = 9000;
constexpr int kDataSetKey = 9100;

using bench_support::Exec;
using bench_support::RunScriptFile;
using testing_support::ThreadMs;

std::string ColumnName(int c) { return "c" + std::to_string(c); }
std::string Value(int r, int c) { return std::to_string(r * 31 + c); }

// The demo configuration with a grid of 30 text columns over a data set of the rows.
void FillDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  RunScriptFile(db, std::string(QV_DEMO_DATA_DIR) + "/demo_config_sqlite.sql");
  std::string create = "create table bench_row (";
  for (int c = 0; c < kCols; ++c) create += (c ? ", " : "") + ColumnName(c) + " varchar(12)";
  Exec(db, create + ")");
  Exec(db, "begin");
  std::string insert = "insert into bench_row values (";
  for (int c = 0; c < kCols; ++c) insert += c ? ", ?" : "?";
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) sqlite3_bind_text(statement, c + 1, Value(r, c).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  int property_key = 90000, relation_key = 90000;
  auto property = [&](int component, int prop, const std::string& value) {
    Exec(db, "insert into ComponentProperty values (" + std::to_string(++property_key) + ", " +
                 std::to_string(component) + ", " + std::to_string(prop) + ", '" + value + "', 0, 0)");
  };
  Exec(db, "insert into Component values (" + std::to_string(kGridKey) + ", 'Bench Grid', 0, 1)");
  Exec(db, "insert into Component values (" + std::to_string(kDataSetKey) + ", 'Bench Data Set', 0, 14)");
  property(kGridKey, 218, "bench_row");
  property(kGridKey, 219, "main");
  property(kDataSetKey, 235, "select * from bench_row");
  property(kDataSetKey, 219, "main");
  for (int c = 0; c < kCols; ++c) {
    const int key = kGridKey + 1 + c;
    Exec(db, "insert into Component values (" + std::to_string(key) + ", 'Bench " + ColumnName(c) + "', 0, 2)");
    Exec(db, "insert into ComponentRelation values (" + std::to_string(++relation_key) + ", " +
                 std::to_string(kGridKey) + ", " + std::to_string(key) + ", 0, 0, " + std::to_string(c + 1) + ")");
    property(key, 221, ColumnName(c));
    property(key, 222, ColumnName(c));
    property(key, 223, "bench_row");
    property(key, 210, ColumnName(c));
    property(key, 211, std::to_string(c + 1));
    property(key, 224, "string");
    property(key, 225, c == 0 ? "Y" : "N");
  }
  Exec(db, "commit");
  sqlite3_close(db);
}

// A session on the database and the grid over its data set.
struct BenchGrid {
  BenchGrid() {
    folder = bench_support::MakeBenchFolder("qv_acc_grid_bench");
    FillDatabase(bench_support::DatabaseFileIn(folder));
    previous_factory = SetColumnEditorFactory(
        [](const TEditorChoice& choice, TColumnComponent&, TQvConfiguration*) -> std::unique_ptr<IColumnEditor> {
          return std::make_unique<bench_support::TBenchEditor>(choice);
        });
    database = bench_support::OpenSqliteSession(session, folder);
    session.ComponentsConfig().LoadComponentTemplates(session, false);
    TQvComponent* built = session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, kGridKey, 1);
    auto* component = dynamic_cast<TGridComponent*>(built);
    if (!component) {
      std::fprintf(stderr, "no grid component\n");
      std::abort();
    }
    grid = std::make_unique<TGridManager>(std::unique_ptr<TGridComponent>(component));
    grid->InstanceID = 1;
    grid->SetDatasetKey(kDataSetKey);
    grid->Dataset()->SetRetrieveAllData(true);
    grid->Dataset()->Open();
    grid->ActivateDataset(gmBrowse);
    grid->resize(1280, 800);
  }
  ~BenchGrid() {
    grid.reset();
    session.ComponentsConfig().ReleaseQuery();
    database.reset();
    SetColumnEditorFactory(previous_factory);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  TQvConfiguration session;
  std::unique_ptr<TQvDatabase> database;
  std::unique_ptr<TGridManager> grid;
  TColumnEditorFactory previous_factory;
};

void BM_GridObjectsAgainstQtTable(benchmark::State& state) {
  testing_support::OffscreenApplication<QApplication>();
  bench_support::QuietErrors quiet;
  IProgramErrorSink* previous = SetProgramErrorSink(&quiet);
  auto bench = std::make_unique<BenchGrid>();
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
