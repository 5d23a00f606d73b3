// Retrieval into a data server against the engine's own fetch of the same select into Variants
// and a plain loop over the SQLite C API, on 100,000 rows of 20 columns (the permission columns
// among them, no find script), measured in turn in one run. The engine reads the select the data
// server runs, with its permission condition; the plain loop reads the bare select.
// BM_RetrievalRatio reports the median of the three times and the ratios of the data server to
// the engine and to the plain loop; BM_OwnerQueryPerRow reports what an owner query, run once
// for every fetched row, costs per row.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "database/connection/qv_database.h"
#include "database/data_server/dialects.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/sqlite_driver.h"
#include "tests/database/data_server/server_doubles.h"
#include "tests/support/interleaved_times.h"

namespace qv {
namespace {

constexpr int kRows = 100000;
constexpr int kOwnerRows = 5000;
// Four permission and key columns and sixteen others: integers, texts, dates and floats.
constexpr const char* kSelect =
    "select id, owner_key, group_key, permissions, i1, i2, i3, i4, t1, t2, t3, t4, d1, d2, d3, d4, f1, f2, f3, f4 "
    "from fact";

class BenchDatabase {
public:
  BenchDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_retrieval_bench_XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    file_ = folder_ + "/" + kSqliteDatabaseFileName;
    sqlite3* db = nullptr;
    sqlite3_open(file_.c_str(), &db);
    sqlite3_exec(db,
                 "create table fact (id integer primary key, owner_key integer, group_key integer, permissions "
                 "integer, i1 integer, i2 integer, i3 integer, i4 integer, t1 varchar(40), t2 varchar(40), "
                 "t3 varchar(40), t4 varchar(40), d1 timestamp, d2 timestamp, d3 timestamp, d4 timestamp, f1 double, "
                 "f2 double, f3 double, f4 double); begin",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into fact values (?1, ?2, 102, 504, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                       "?14, ?15, ?16, ?17, ?18)",
                       -1, &insert, nullptr);
    char text[64], date[32];
    for (int i = 1; i <= kRows; ++i) {
      sqlite3_bind_int64(insert, 1, i);
      sqlite3_bind_int64(insert, 2, 2 + i % 3);
      for (int c = 0; c < 4; ++c) sqlite3_bind_int64(insert, 3 + c, i * 7 + c);
      for (int c = 0; c < 4; ++c) {
        std::snprintf(text, sizeof text, "Client %d of %d", i % 997, c);
        sqlite3_bind_text(insert, 7 + c, text, -1, SQLITE_TRANSIENT);
      }
      for (int c = 0; c < 4; ++c) {
        std::snprintf(date, sizeof date, "2024-%02d-%02d 10:%02d:00", 1 + i % 12, 1 + c, i % 60);
        sqlite3_bind_text(insert, 11 + c, date, -1, SQLITE_TRANSIENT);
      }
      for (int c = 0; c < 4; ++c) sqlite3_bind_double(insert, 15 + c, i * 1.25 + c);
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

// A logged-in attorney (user 2 in group 102) with a connection to the bench database.
struct BenchSession {
  testing_support::TTestServerSession session;
  std::unique_ptr<TQvDatabase> database;
  BenchSession() {
    session.user_key = 2;
    session.access = {{2, 1}, {102, 100}};
    session.admin_group_key = 101;
    database = std::make_unique<TQvDatabase>(nullptr, &session.connection.bde, &session.connection);
    database->SetDatabaseName("bench");
    database->SetDriverName("STANDARD");
    database->Params().Add("PATH=" + Bench().Folder());
    database->Open();
    session.connection.active = database.get();
  }
  ~BenchSession() { session.connection.active = nullptr; }
};

double PlainLoop() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(Bench().File().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &s, nullptr);
  double sum = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0; c < 8; ++c) sum += static_cast<double>(sqlite3_column_int64(s, c));
    for (int c = 8; c < 16; ++c) sum += sqlite3_column_bytes(s, c) + sqlite3_column_text(s, c)[0];
    for (int c = 16; c < 20; ++c) sum += sqlite3_column_double(s, c);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return sum;
}

// The select as the data server runs it for the attorney: with the permission condition.
std::string PermissionSelect(BenchSession& bench) {
  TStandardServer server(&bench.session);
  TStringList sql;
  sql.SetText(kSelect);
  server.AddPermissionCriteria(sql, "permissions", "owner_key = 2", "group_key in (102)");
  return sql.Text();
}

// The engine's query over the same select, every field read as its Variant.
int EngineLoop(BenchSession& bench, const std::string& sql) {
  ComPtr<IQvQuery> query = NewQuery(bench.session.connection, "");
  query->GetSQL().SetText(sql);
  query->Open();
  int rows = 0;
  std::size_t sum = 0;
  const int fields = query->GetFieldCount();
  for (; !query->GetEOF(); query->Next(), ++rows)
    for (int c = 0; c < fields; ++c) sum += query->GetField(c).Value().vt();
  benchmark::DoNotOptimize(sum);
  query->Close();
  return rows;
}

// A retrieval into a new data server; the server is freed by the caller, outside the timing.
std::unique_ptr<TStandardServer> ServerLoop(BenchSession& bench, const std::string& owners_sql,
                                            const std::string& sql) {
  auto server = std::make_unique<TStandardServer>(&bench.session);
  server->SetModeOverride(smBrowse);
  server->SQL().SetText(sql);
  server->Setup().OwnersSql = owners_sql;
  server->Open();
  return server;
}

double ThreadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_RetrievalRatio(benchmark::State& state) {
  Bench();
  BenchSession bench;
  const std::string permission_select = PermissionSelect(bench);
  testing_support::TInterleavedTimes times;
  for (auto _ : state) {
    const double t0 = ThreadMilliseconds();
    benchmark::DoNotOptimize(PlainLoop());
    const double t1 = ThreadMilliseconds();
    const int engine_rows = EngineLoop(bench, permission_select);
    const double t2 = ThreadMilliseconds();
    auto server = ServerLoop(bench, {}, kSelect);
    const double t3 = ThreadMilliseconds();
    const int server_rows = server->GetRecordCount();
    server.reset();
    if (engine_rows != kRows || server_rows != kRows) state.SkipWithError("a loop read a different number of rows");
    times.Add("plain", t1 - t0);
    times.Add("engine", t2 - t1);
    times.Add("server", t3 - t2);
    state.SetIterationTime((t3 - t2) / 1e3);
  }
  times.Report(state, "server", {"engine", "plain"});
}
BENCHMARK(BM_RetrievalRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The same retrieval of kOwnerRows rows with and without an owner query; the counter is the
// extra time per row.
void BM_OwnerQueryPerRow(benchmark::State& state) {
  Bench();
  BenchSession bench;
  const std::string sql = std::string(kSelect) + " where id <= " + std::to_string(kOwnerRows);
  const std::string owners = "select owner_key as object_key, 1 as object_kind from fact where id = :id";
  double without_best = 1e300, with_best = 1e300;
  for (auto _ : state) {
    const double t0 = ThreadMilliseconds();
    auto plain = ServerLoop(bench, {}, sql);
    const double t1 = ThreadMilliseconds();
    auto owned = ServerLoop(bench, owners, sql);
    const double t2 = ThreadMilliseconds();
    const int plain_rows = plain->GetRecordCount(), owner_rows = owned->GetRecordCount();
    if (plain_rows != kOwnerRows || owner_rows != kOwnerRows) state.SkipWithError("different rows");
    without_best = std::min(without_best, t1 - t0);
    with_best = std::min(with_best, t2 - t1);
    state.SetIterationTime((t2 - t1) / 1e3);
  }
  state.counters["owner_query_us_per_row"] = (with_best - without_best) * 1e3 / kOwnerRows;
}
BENCHMARK(BM_OwnerQueryPerRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qv
