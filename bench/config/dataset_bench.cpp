// A data set's own row work on 100,000 rows held in memory:
// - BM_DataSetFilterRatio: a three-clause filter applied by the data set against SQLite
//   counting the same WHERE over an in-memory copy of the rows;
// - BM_DataSetSortRatio: the data set's sort on two keys (name descending, city ascending)
//   against SQLite's ORDER BY over the in-memory copy, and against std::sort of the row index
//   with the data set's own record comparison.
// Each contender runs in turn in every iteration; the counters are the median of each in this
// thread's processor time and the ratios of the data set to the others.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench/config/sqlite_session.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "foundation/program_errors.h"
#include "platform/dbengine/sqlite_driver.h"
#include "tests/support/interleaved_times.h"

namespace qv {
namespace {

constexpr int kRows = 100000;
const char* const kFilter = "name like 'b%' and city = 'boston' and amount > 250";
const char* const kWhere = "name like 'b%' and city = 'boston' and amount > 250";

using testing_support::ThreadMs;

// The row values, made once: names of six letters, one of eight cities, amounts 0 to 999.
struct Row {
  std::string name, city;
  int amount;
};
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    static const char* const cities[] = {"boston", "austin", "denver", "albany", "dallas", "reno", "salem", "tulsa"};
    std::vector<Row> made;
    made.reserve(kRows);
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < kRows; ++i) {
      std::string name(6, 'a');
      for (char& c : name) c = static_cast<char>('a' + next() % 26);
      made.push_back({name, cities[next() % 8], static_cast<int>(next() % 1000)});
    }
    return made;
  }();
  return rows;
}

// A session on an SQLite file with the rows, a data set that retrieved them, and an in-memory
// copy of the same table.
struct BenchDataSet {
  BenchDataSet() {
    folder = bench_support::MakeBenchFolder("qv_dataset_bench");
    const std::vector<Row>& rows = Rows();
    Fill(bench_support::DatabaseFileIn(folder).c_str(), memory_file_);
    Fill(":memory:", memory);
    // The session on the file, its user reading every row.
    database = bench_support::OpenSqliteSession(session, folder, "Main");
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.session = &session;
    build.key_list = &keys;
    // The data set retrieves the rows as every data set does.
    data_set = std::make_unique<TDataSetComponent>();
    build.key = 1;
    build.name = "Bench";
    data_set->CreateFromTemplate(build);
    data_set->SetSQL("select name, city, amount from t");
    data_set->SetRetrieveAllData(true);
    data_set->Open();
    if (data_set->GetRecordCount() != static_cast<int>(rows.size())) std::fprintf(stderr, "rows missing\n");
  }
  // A database at `path` with the table t of the rows.
  static void Fill(const char* path, sqlite3*& db) {
    sqlite3_open(path, &db);
    sqlite3_exec(db, "create table t (name varchar(20), city varchar(20), amount integer); begin", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?, ?, ?)", -1, &insert, nullptr);
    for (const Row& row : Rows()) {
      sqlite3_bind_text(insert, 1, row.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, row.city.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, row.amount);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  }
  ~BenchDataSet() {
    data_set.reset();
    sqlite3_close(memory);
    sqlite3_close(memory_file_);
    database.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // The rows of a statement, each column read.
  std::int64_t Select(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(memory, sql.c_str(), -1, &statement, nullptr);
    std::int64_t sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      sum += sqlite3_column_bytes(statement, 0) + sqlite3_column_bytes(statement, 1) + sqlite3_column_int(statement, 2);
    }
    sqlite3_finalize(statement);
    return sum;
  }

  std::string folder;
  TQvConfiguration session;
  std::unique_ptr<TQvDatabase> database;
  std::unique_ptr<TDataSetComponent> data_set;
  sqlite3* memory = nullptr;
  sqlite3* memory_file_ = nullptr;
};

BenchDataSet& Bench() {
  static BenchDataSet bench;
  return bench;
}

void BM_DataSetFilterRatio(benchmark::State& state) {
  bench_support::QuietErrors quiet;
  IProgramErrorSink* previous = SetProgramErrorSink(&quiet);
  TDataSetComponent& data_set = *Bench().data_set;
  const std::string where = std::string("select name, city, amount from t where ") + kWhere;
  testing_support::TInterleavedTimes times;
  int visible = 0;
  for (auto _ : state) {
    data_set.SetFilter("");
    const double t0 = ThreadMs();
    data_set.SetFilter(kFilter);
    const double t1 = ThreadMs();
    benchmark::DoNotOptimize(Bench().Select(where));
    const double t2 = ThreadMs();
    visible = data_set.GetRecordCount();
    times.Add("filter", t1 - t0);
    times.Add("sqlite", t2 - t1);
    state.SetIterationTime((t1 - t0) / 1e3);
  }
  data_set.SetFilter("");
  state.counters["rows"] = kRows;
  state.counters["visible"] = visible;
  times.Report(state, "filter", {"sqlite"});
  SetProgramErrorSink(previous);
}
BENCHMARK(BM_DataSetFilterRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_DataSetSortRatio(benchmark::State& state) {
  bench_support::QuietErrors quiet;
  IProgramErrorSink* previous = SetProgramErrorSink(&quiet);
  TDataSetComponent& data_set = *Bench().data_set;
  const int name = data_set.GetColumnIndex("name"), city = data_set.GetColumnIndex("city");
  testing_support::TInterleavedTimes times;
  for (auto _ : state) {
    data_set.ClearSort();
    data_set.ApplyFilter();  // the rows in their stored order again
    // std::sort of the visible rows with the data set's comparison; the index is the stored
    // order, so a visible row is its raw row.
    std::vector<int> order(static_cast<std::size_t>(data_set.GetRecordCount()));
    std::iota(order.begin(), order.end(), 0);
    const double t0 = ThreadMs();
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      // CompareRecords gives the order of b relative to a: positive when a comes first.
      int c = -data_set.CompareRecords(nullptr, name, a, b);  // descending
      if (c == 0) c = data_set.CompareRecords(nullptr, city, a, b);
      return c > 0;
    });
    const double t1 = ThreadMs();
    data_set.AddToSort(nullptr, name, false);
    data_set.AddToSort(nullptr, city, true);
    data_set.Sort();
    const double t2 = ThreadMs();
    benchmark::DoNotOptimize(Bench().Select("select name, city, amount from t order by name desc, city"));
    const double t3 = ThreadMs();
    times.Add("std_sort", t1 - t0);
    times.Add("sort", t2 - t1);
    times.Add("sqlite", t3 - t2);
    if (data_set.GetRawIndex(0) != order.front() && data_set.GetAsString(name, 0) != Rows()[order.front()].name)
      state.SkipWithError("the two sorts disagree");
    state.SetIterationTime((t2 - t1) / 1e3);
  }
  data_set.ClearSort();
  state.counters["rows"] = kRows;
  times.Report(state, "sort", {"sqlite", "std_sort"});
  SetProgramErrorSink(previous);
}
BENCHMARK(BM_DataSetSortRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
}  // namespace qv
