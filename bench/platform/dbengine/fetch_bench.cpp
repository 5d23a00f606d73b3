// Reading a large result through the engine's query into Variants against the same columns read
// by a plain loop over the SQLite C API, on one database file made for the run. The ratio of the
// two is the engine's cost; BM_FetchRatio measures both in turn and reports it as a counter.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/dbengine/database.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/sqlite_driver.h"

namespace qv {
namespace {

constexpr int kRows = 1000000;
constexpr const char* kSelect = "select id, qty, amount, rate, name, city from fact";

// The folder with the database, made once and removed at the end of the run.
class BenchDatabase {
public:
  BenchDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_fetch_bench_XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    file_ = folder_ + "/" + kSqliteDatabaseFileName;
    sqlite3* db = nullptr;
    sqlite3_open(file_.c_str(), &db);
    sqlite3_exec(db,
                 "create table fact (id integer primary key, qty integer, amount double, rate double, "
                 "name varchar(40), city varchar(40)); begin",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into fact values (?1, ?2, ?3, ?4, ?5, ?6)", -1, &insert, nullptr);
    char name[64], city[64];
    for (int i = 1; i <= kRows; ++i) {
      std::snprintf(name, sizeof name, "Client number %d", i);
      std::snprintf(city, sizeof city, "City %d", i % 977);
      sqlite3_bind_int64(insert, 1, i);
      sqlite3_bind_int64(insert, 2, i % 1000);
      sqlite3_bind_double(insert, 3, i * 1.25);
      sqlite3_bind_double(insert, 4, 1.0 / i);
      sqlite3_bind_text(insert, 5, name, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 6, city, -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~BenchDatabase() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Folder() const { return folder_; }
  const std::string& File() const { return file_; }

private:
  std::string folder_, file_;
};

BenchDatabase& Bench() {
  static BenchDatabase bench;
  return bench;
}

// What both loops compute from the values, so that none of them is skipped.
struct Checksum {
  std::int64_t ints = 0;
  double doubles = 0;
  std::size_t text = 0;
};

Checksum PlainLoop() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(Bench().File().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &s, nullptr);
  Checksum sum;
  while (sqlite3_step(s) == SQLITE_ROW) {
    sum.ints += sqlite3_column_int64(s, 0) + sqlite3_column_int64(s, 1);
    sum.doubles += sqlite3_column_double(s, 2) + sqlite3_column_double(s, 3);
    const unsigned char* name = sqlite3_column_text(s, 4);
    sum.text += static_cast<std::size_t>(sqlite3_column_bytes(s, 4)) + name[0];
    const unsigned char* city = sqlite3_column_text(s, 5);
    sum.text += static_cast<std::size_t>(sqlite3_column_bytes(s, 5)) + city[0];
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return sum;
}

Checksum EngineLoop() {
  TDatabase database;
  database.SetDatabaseName("bench");
  database.SetDriverName("STANDARD");
  database.SetLoginPrompt(false);
  database.Params().Add("PATH=" + Bench().Folder());
  database.Params().Add("OPEN MODE=READ ONLY");
  TQuery query;
  query.SetDatabaseName("bench");
  query.SQL().SetText(kSelect);
  query.Open();
  const TField& id = query.Fields()[0];
  const TField& qty = query.Fields()[1];
  const TField& amount = query.Fields()[2];
  const TField& rate = query.Fields()[3];
  const TField& name = query.Fields()[4];
  const TField& city = query.Fields()[5];
  Checksum sum;
  for (; !query.Eof(); query.Next()) {
    sum.ints += id.Value().lVal() + qty.Value().lVal();
    sum.doubles += amount.Value().dblVal() + rate.Value().dblVal();
    std::string_view n = name.Value().StrView();
    std::string_view c = city.Value().StrView();
    sum.text += n.size() + static_cast<unsigned char>(n[0]) + c.size() + static_cast<unsigned char>(c[0]);
  }
  return sum;
}

void BM_FetchPlainSqlite(benchmark::State& state) {
  Bench();
  for (auto _ : state) benchmark::DoNotOptimize(PlainLoop());
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FetchPlainSqlite)->Unit(benchmark::kMillisecond);

void BM_FetchEngineQuery(benchmark::State& state) {
  Bench();
  for (auto _ : state) benchmark::DoNotOptimize(EngineLoop());
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FetchEngineQuery)->Unit(benchmark::kMillisecond);

// The processor time this thread has used, in milliseconds: unlike the wall clock it does not
// count the time other processes of a busy machine take.
double ThreadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Both loops in turn, so that they meet the same caches and the same load of the machine; the
// counters are the fastest run of each in processor time (the least disturbed by the rest of
// the machine) and their ratio. The time is the engine's.
void BM_FetchRatio(benchmark::State& state) {
  Bench();
  double plain_best = 1e300, engine_best = 1e300;
  for (auto _ : state) {
    double t0 = ThreadMilliseconds();
    Checksum a = PlainLoop();
    double t1 = ThreadMilliseconds();
    Checksum b = EngineLoop();
    double t2 = ThreadMilliseconds();
    if (a.ints != b.ints || a.doubles != b.doubles || a.text != b.text)
      state.SkipWithError("the loops read different values");
    plain_best = std::min(plain_best, t1 - t0);
    engine_best = std::min(engine_best, t2 - t1);
    state.SetIterationTime((t2 - t1) / 1e3);
  }
  state.counters["plain_ms"] = plain_best;
  state.counters["engine_ms"] = engine_best;
  state.counters["ratio"] = engine_best / plain_best;
}
BENCHMARK(BM_FetchRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace qv
