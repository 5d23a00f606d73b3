// The lookup editors' lists over a table of 50,000 people (last and first name, every name
// shared by five rows), in one run on an SQLite file holding the demo configuration:
// - BM_StaticListRatio: a static lookup's list build from its open data set (two display
//   columns joined, duplicates numbered) against a plain sqlite3 loop reading the same rows into strings;
// - BM_DynamicSearchRatio: a dynamic lookup's search matching 10,000 of the rows against the
//   plain loop reading those rows.
// Each iteration times the editor and the loop in turn, in the thread's processor time, so that
// a busy machine slows both alike; the counters are the medians of each and their ratio
// (ratio_plain_sqlite, also as "ratio"), which should stay within 3.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/config/sqlite_session.h"
#include "bench/platform/dbengine/demo_sqlite.h"
#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "controls/qv_look_dy.h"
#include "controls/qv_lookup.h"
#include "database/connection/qv_database.h"
#include "foundation/program_errors.h"
#include "platform/dbengine/sqlite_driver.h"
#include "platform/rtl/text.h"
#include "tests/support/interleaved_times.h"
#include "tests/support/offscreen_application.h"

namespace qv {
namespace {

constexpr int kRows = 50000;
constexpr int kDataSetKey = 95000;
const char* const kMatching = "Smi";

using bench_support::Exec;
using bench_support::RunScriptFile;

// Row r: the last name of 10,000 groups of five rows; a fifth of them begin with "Smi".
std::string LastName(int r) {
  const int group = r / 5;
  return (group % 5 == 0 ? "Smith" : "Name") + std::to_string(group);
}

void FillDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  RunScriptFile(db, std::string(QV_DEMO_DATA_DIR) + "/demo_config_sqlite.sql");
  Exec(db,
       "create table bench_person (person_key integer primary key, last_name varchar(32), first_name "
       "varchar(32))");
  Exec(db, "begin");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into bench_person values (?, ?, ?)", -1, &insert, nullptr);
  for (int r = 0; r < kRows; ++r) {
    const std::string last = LastName(r);
    sqlite3_bind_int(insert, 1, r + 1);
    sqlite3_bind_text(insert, 2, last.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, "Pat", -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "insert into Component values (" + std::to_string(kDataSetKey) + ", 'Bench People', 0, 14)");
  Exec(db, "insert into ComponentProperty values (95001, " + std::to_string(kDataSetKey) +
               ", 235, 'select * from bench_person', 0, 0)");
  Exec(db, "insert into ComponentProperty values (95002, " + std::to_string(kDataSetKey) + ", 219, 'main', 0, 0)");
  Exec(db, "commit");
  sqlite3_close(db);
}

struct BenchLookup {
  BenchLookup() {
    testing_support::OffscreenApplication<QApplication>();
    SetProgramErrorSink(&quiet);
    folder = bench_support::MakeBenchFolder("qv_lookup_bench");
    const std::string file = bench_support::DatabaseFileIn(folder);
    FillDatabase(file);
    sqlite3_open(file.c_str(), &plain);
    database = bench_support::OpenSqliteSession(session, folder);
    session.ComponentsConfig().LoadComponentTemplates(session, false);
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.session = &session;
    build.key_list = &keys;
    build.key = 95100;
    build.name = "Bench person_key";
    column.CreateFromTemplate(build);
    column.editDataSet_ = kDataSetKey;
    column.editDisplayColumns_ = "last_name,first_name";
    column.editLookupColumn_ = "person_key";
    column.SetEditSearchColumns("last_name");
  }
  ~BenchLookup() {
    sqlite3_close(plain);
    database.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // The rows of a statement read into strings, as the editors keep them.
  std::size_t PlainRead(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(plain, sql.c_str(), -1, &statement, nullptr);
    std::vector<std::pair<std::string, std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string display = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      display += " ";
      display += reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
      rows.emplace_back(std::move(display), reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return rows.size();
  }

  bench_support::QuietErrors quiet;
  std::string folder;
  sqlite3* plain = nullptr;
  TQvConfiguration session;
  std::unique_ptr<TQvDatabase> database;
  TColumnComponent column;
};

BenchLookup& Bench() {
  static BenchLookup* bench = new BenchLookup();
  return *bench;
}

// The medians of the editor's and the loop's times, and their ratio.
void ReportRatio(benchmark::State& state, const testing_support::TInterleavedTimes& times) {
  times.Report(state, "lookup", {"plain_sqlite"});
  state.counters["ratio"] = state.counters["ratio_plain_sqlite"];
}

void BM_StaticListRatio(benchmark::State& state) {
  BenchLookup& bench = Bench();
  testing_support::TInterleavedTimes times;
  int entries = 0;
  for (auto _ : state) {
    // The editor's data set is open (its rows retrieved) before the list is built.
    TQvLookup lookup(&bench.column, &bench.session);
    double start = testing_support::ThreadMs();
    lookup.BuildLists();
    entries = lookup.Items().Count();
    times.Add("lookup", testing_support::ThreadMs() - start);
    start = testing_support::ThreadMs();
    benchmark::DoNotOptimize(bench.PlainRead("select * from bench_person"));
    times.Add("plain_sqlite", testing_support::ThreadMs() - start);
  }
  state.counters["entries"] = entries;
  ReportRatio(state, times);
}
BENCHMARK(BM_StaticListRatio)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_DynamicSearchRatio(benchmark::State& state) {
  BenchLookup& bench = Bench();
  TQvLookDy lookup(&bench.column, &bench.session);
  testing_support::TInterleavedTimes times;
  for (auto _ : state) {
    double start = testing_support::ThreadMs();
    lookup.BuildLists(kMatching);
    times.Add("lookup", testing_support::ThreadMs() - start);
    start = testing_support::ThreadMs();
    benchmark::DoNotOptimize(bench.PlainRead("select * from bench_person where last_name like 'Smi%'"));
    times.Add("plain_sqlite", testing_support::ThreadMs() - start);
  }
  state.counters["rows"] = lookup.RowCount();
  ReportRatio(state, times);
}
BENCHMARK(BM_DynamicSearchRatio)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
}  // namespace qv
