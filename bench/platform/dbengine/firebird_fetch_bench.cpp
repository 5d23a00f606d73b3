// The fetch benchmark on Firebird: a large result read through the engine's query into Variants
// against the same select run by Firebird's own isql into /dev/null, on one database made on
// the test server for the run (scripts/start-firebird; QV_FIREBIRD_CONF names its facts file).
// Both are timed on the wall clock, isql being a process of its own; BM_FirebirdFetchRatio
// reports the ratio as a counter.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dbengine/database.h"
#include "platform/dbengine/query.h"
#include "platform/rtl/string_list.h"

namespace qv {
namespace {

constexpr int kRows = 1000000;
constexpr const char* kSelect = "select id, qty, amount, rate, name, city from fact";

class BenchDatabase {
public:
  BenchDatabase() {
    const char* configured = std::getenv("QV_FIREBIRD_CONF");
    std::ifstream file(configured && *configured ? configured : QV_FIREBIRD_CONF_DEFAULT);
    if (!file) {
      error_ = "no Firebird test server: run scripts/start-firebird as root";
      return;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    TStringList facts;
    facts.SetText(text);
    user_ = facts.Values("USER");
    password_ = facts.Values("PASSWORD");
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_fb_bench_XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    std::filesystem::permissions(folder_, std::filesystem::perms::all);
    server_ = facts.Values("HOST") + ":" + folder_ + "/bench.fdb";
    TDatabase database;
    Configure(database, "fill");
    database.Params().Add("CREATE DATABASE=TRUE");
    database.Open();
    database.Execute(
        "create table fact (id integer primary key, qty integer, amount double precision, rate double precision, "
        "name varchar(40), city varchar(40))");
    // ":i" is the block's variable: the text goes without parameter checking.
    TQuery fill;
    fill.SetDatabaseName("fill");
    fill.SetParamCheck(false);
    fill.SQL().SetText("execute block as declare i integer = 1; begin while (i <= " + std::to_string(kRows) +
                       ") do begin "
                       "insert into fact values (:i, mod(:i, 1000), :i * 1.25, 1.0 / :i, 'Client number ' || :i, 'City "
                       "' || mod(:i, 977)); "
                       "i = i + 1; end end");
    fill.ExecSQL();
  }
  ~BenchDatabase() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  void Configure(TDatabase& database, const std::string& name) const {
    database.SetDatabaseName(name);
    database.SetDriverName("INTRBASE");
    database.SetLoginPrompt(false);
    database.Params().Add("SERVER NAME=" + server_);
    database.Params().Add("USER NAME=" + user_);
    database.Params().Add("PASSWORD=" + password_);
  }

  const std::string& Error() const { return error_; }
  const std::string& Server() const { return server_; }
  const std::string& Folder() const { return folder_; }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }

private:
  std::string error_, folder_, server_, user_, password_;
};

BenchDatabase& Bench() {
  static BenchDatabase bench;
  return bench;
}

std::int64_t EngineLoop() {
  TDatabase database;
  Bench().Configure(database, "bench");
  TQuery query;
  query.SetDatabaseName("bench");
  query.SQL().SetText(kSelect);
  query.SetUniDirectional(true);
  query.Open();
  std::int64_t sum = 0;
  for (; !query.Eof(); query.Next()) {
    sum += query.Fields()[0].Value().lVal() + query.Fields()[1].Value().lVal();
    sum += static_cast<std::int64_t>(query.Fields()[2].Value().dblVal());
    sum += static_cast<std::int64_t>(query.Fields()[4].Value().StrView().size() +
                                     query.Fields()[5].Value().StrView().size());
  }
  return sum;
}

// isql with the select into /dev/null; the login goes through its environment, not its command line.
bool IsqlLoop() {
  std::string script = Bench().Folder() + "/select.sql";
  std::ofstream(script) << "set heading off;\n" << kSelect << ";\n";
  pid_t child = fork();
  if (child == 0) {
    setenv("ISC_USER", Bench().User().c_str(), 1);
    setenv("ISC_PASSWORD", Bench().Password().c_str(), 1);
    execlp("isql-fb", "isql-fb", "-q", "-o", "/dev/null", "-i", script.c_str(), Bench().Server().c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_FirebirdFetchRatio(benchmark::State& state) {
  if (!Bench().Error().empty()) {
    state.SkipWithError(Bench().Error().c_str());
    return;
  }
  double isql_best = 1e300, engine_best = 1e300;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!IsqlLoop()) {
      state.SkipWithError("isql-fb failed");
      return;
    }
    double isql = Seconds(t0);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(EngineLoop());
    double engine = Seconds(t1);
    isql_best = std::min(isql_best, isql);
    engine_best = std::min(engine_best, engine);
    state.SetIterationTime(engine);
  }
  state.counters["isql_ms"] = isql_best * 1e3;
  state.counters["engine_ms"] = engine_best * 1e3;
  state.counters["ratio"] = engine_best / isql_best;
}
BENCHMARK(BM_FirebirdFetchRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qv
