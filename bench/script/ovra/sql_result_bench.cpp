// SQLResult of 100,000 rows of 3 columns (an integer, a text, a float) on SQLite, through the
// member's row as the host object calls it, against a plain loop over the SQLite C API that
// fetches the same rows into a vector of Variants; both measured in one run. BM_SQLResultRatio
// reports the two times and their ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/dbengine/sqlite_driver.h"
#include "script/ovra/sql_builtins.h"

namespace qv {
namespace {

// Generates a SQLite file, opens it as the database of a session, and in each iteration reads the
// whole table twice. The first read calls the SQLResult entry of the builtin table through a
// minimal host that supplies the session; the second goes through a SQLite connection of its own.
// TBenchDatabase owns the folder, so it is built before the session's database is opened and
// destroyed after it. The two reads are timed by hand, since the benchmark's own time covers both
// together.
constexpr int kRows = 100000;
constexpr const char* kSelect = "select id, name, amount from fact";

class TBenchHost : public ovra::IOvraBuiltinHost {
public:
  explicit TBenchHost(TQvConfiguration* session) : session_(session) {}
  bool RunningSandboxedScript() const override { return false; }
  TOvraEnvironment* Environment() const override { return nullptr; }
  TQvConfiguration* Session() const override { return session_; }
  void ProcessMessages() override {}
  IDebugApplication* DebugApplication() const override { return nullptr; }

private:
  // Borrowed, not owned: the session must outlive the host.
  TQvConfiguration* session_;
};

class TBenchDatabase {
public:
  TBenchDatabase() {
    // mkdtemp replaces the six X in place, so it needs the writable buffer, and pattern then holds
    // the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_sql_result_bench_XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    file_ = folder_ + "/" + kSqliteDatabaseFileName;
    sqlite3* db = nullptr;
    sqlite3_open(file_.c_str(), &db);
    // The begin at the end puts all the inserts into one transaction; otherwise SQLite would
    // commit each of the 100,000 rows separately.
    sqlite3_exec(db, "create table fact (id integer primary key, name varchar(40), amount double); begin", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into fact values (?1, ?2, ?3)", -1, &insert, nullptr);
    char text[64];
    for (int i = 1; i <= kRows; ++i) {
      sqlite3_bind_int64(insert, 1, i);
      // The names repeat after 997 rows: row 1 and row 998 are both "Client 1".
      std::snprintf(text, sizeof text, "Client %d", i % 997);
      // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the next row
      // overwrites the buffer.
      sqlite3_bind_text(insert, 2, text, -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 3, i * 1.25);
      sqlite3_step(insert);
      // A statement must be reset before it can be bound and stepped again.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~TBenchDatabase() {
    std::error_code ignored;
    // The overload with an error code does not throw for a file system error, which matters in a
    // destructor.
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Folder() const { return folder_; }
  const std::string& File() const { return file_; }

private:
  std::string folder_, file_;
};

// The plain loop: every row's three values into Variants of a vector.
std::size_t PlainFetch(const std::string& file) {
  // Opening, preparing and closing happen on each call, so they are part of the plain time.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
  std::vector<Variant> values;
  while (sqlite3_step(select) == SQLITE_ROW) {
    values.emplace_back(static_cast<int>(sqlite3_column_int64(select, 0)));
    // The text is copied at once because SQLite's pointer is valid only until the next step.
    values.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 1))));
    values.emplace_back(sqlite3_column_double(select, 2));
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  // Three values a row, so 300,000 for the full table.
  return values.size();
}

void BM_SQLResultRatio(benchmark::State& state) {
  TBenchDatabase data;
  TQvConfiguration session;
  auto database = std::make_unique<TQvDatabase>(nullptr, &session.BDESession(), &session);
  database->SetDatabaseName("Bench");
  database->SetDriverName("STANDARD");
  database->Params().Add("PATH=" + data.Folder());
  database->Open();
  session.SetConfigDatabase(database.get());
  session.SetDataDatabase(database.get());
  session.SetActiveDatabase(database.get());
  TBenchHost host(&session);
  // Looked up before the loop, so that the search is not timed.
  const ovra::TOvraBuiltin* row = nullptr;
  for (const ovra::TOvraBuiltin& r : ovra::SqlBuiltins())
    if (std::string(r.name) == "SQLResult") row = &r;
  double member_seconds = 0, plain_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::vector<Variant> args = {Variant(kSelect)};
    ovra::TOvraCall call{host, args, DISPATCH_METHOD};
    Variant result = row->fn(call);
    benchmark::DoNotOptimize(result);
    member_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainFetch(data.File()));
    plain_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["member_ms"] = member_seconds / runs * 1000;
  state.counters["plain_ms"] = plain_seconds / runs * 1000;
  // Both sums cover the same number of runs, so they divide directly: 90 ms against 60 ms gives
  // 1.5.
  state.counters["ratio"] = member_seconds / plain_seconds;
  // The session is declared before the database and so is destroyed after it. Its three pointers
  // are cleared here, while the database still exists.
  session.SetActiveDatabase(nullptr);
  session.SetConfigDatabase(nullptr);
  session.SetDataDatabase(nullptr);
}
BENCHMARK(BM_SQLResultRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qv
