// SQLResult of 100,000 rows of 5 columns on SQLite, beside the engine's own TQuery loop reading
// the same rows into a vector (the anchor): the array is built once from all rows, so the two
// should stay close.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/safearray.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/query.h"
#include "servers/qvidbutil/database_impl.h"
#include "servers/qvidbutil/run_token.h"

namespace qv::qvidbutil {
namespace {

// Both the number of rows inserted and the number BM_SQLResult expects back.
constexpr int kRows = 100000;
constexpr const char* kSql = "select a, b, c, d, e from Rows";

// One SQLite file reached in two ways: through the engine's database, which the TQuery benchmark
// finds by name, and through the automation object whose SQLResult is measured.
struct TBenchDatabase {
  std::string folder;
  std::unique_ptr<qv::TDatabase> engine;
  ComPtr<TDatabase> object;

  TBenchDatabase() {
    folder = std::filesystem::temp_directory_path() / ("qvidbutil-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/bench.db";
    engine = std::make_unique<qv::TDatabase>();
    // BM_EngineQueryIntoVector gives its query this same name; the two must stay equal.
    engine->SetDatabaseName("bench");
    engine->SetDriverName("STANDARD");
    engine->SetLoginPrompt(false);
    engine->Params().SetValues("PATH", file);
    engine->Params().SetValues("CREATE DATABASE", "TRUE");
    engine->Open();
    engine->Execute("create table Rows (a integer, b varchar(20), c double precision, d integer, e varchar(20))");
    // The recursion counts i from 1 to kRows: the test i < kRows is made on the previous number,
    // so 99,999 still yields 100,000. Row 10, for example, is 10, 'row 10', 5.0, 3, 'text'.
    engine->Execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                    std::to_string(kRows) + ") insert into Rows select i, 'row ' || i, i * 0.5, i % 7, 'text' from n");
    // The object reaches the same file through a token, as a second script process would.
    object = MakeComObject<TDatabase>(nullptr);
    // Five elements counted from 0; only element 3, the enciphered connection text, is filled in
    // here.
    auto token = SafeArray::CreateVector(VT_VARIANT, 0, 5);
    token->Put({3}, Variant(EncipherText(JoinTokenText("", "", "Provider=SQLite;Data Source=" + file), kTokenKeyName)));
    // There is no benchmark state to report to in a constructor, and without a connection nothing
    // could be measured, so the run ends here.
    if (object->put_RunToken(Variant::FromArray(std::move(token))) != S_OK) std::abort();
  }
  ~TBenchDatabase() {
    // The object and the engine are let go by hand because members are destroyed only after this
    // body, and both should have released the file before its folder is removed.
    object = nullptr;
    engine.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

TBenchDatabase& Bench() {
  // Built by whichever benchmark runs first, shared by both, and destroyed at exit.
  static TBenchDatabase bench;
  return bench;
}

void BM_EngineQueryIntoVector(benchmark::State& state) {
  // Called for its effect: the query below finds the database by name, so it must have been opened
  // before the loop.
  TBenchDatabase& bench = Bench();
  for (auto _ : state) {
    TQuery query;
    query.SetDatabaseName("bench");
    query.SetParamCheck(false);
    query.SQL().SetText(kSql);
    query.Open();
    std::vector<Variant> values;
    // Pushes 500,000 values one by one into a vector with no reserved size, so its regrowth is
    // part of the anchor's time.
    for (query.First(); !query.Eof(); query.Next())
      for (int f = 0; f < query.FieldCount(); ++f) values.push_back(query.Fields()[f].Value());
    query.Close();
    benchmark::DoNotOptimize(values.data());
  }
  (void)bench;
}
BENCHMARK(BM_EngineQueryIntoVector)->Unit(benchmark::kMillisecond);

void BM_SQLResult(benchmark::State& state) {
  TBenchDatabase& bench = Bench();
  const BStr sql(kSql);
  for (auto _ : state) {
    Variant result;
    // The first dimension holds the columns and the second the rows, so upper bounds of 4 and
    // 99,999 mean 5 columns and 100,000 rows. A wrong shape fails the benchmark instead of giving
    // a time for less work.
    if (bench.object->SQLResult(sql, &result) != S_OK || !result.IsArray() || result.parray()->UBound(1) != 4 ||
        result.parray()->UBound(2) != kRows - 1) {
      state.SkipWithError("SQLResult did not read the 100,000 rows of 5 columns");
      break;
    }
    benchmark::DoNotOptimize(result.parray());
  }
}
BENCHMARK(BM_SQLResult)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::qvidbutil
