// Saving 10,000 changed rows of a matter table on SQLite: through the data server (BeginCommit
// and MakeChange for every row, each an UPDATE by key and row version) against the same UPDATE
// texts executed directly through the engine in one transaction, and through the program's query
// objects (traced, as every statement of the program). Both roll back after the
// measured part, so every iteration starts from the same rows; the commit itself is not measured.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/connection/configuration_session.h"
#include "database/connection/field_defs_cache.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/data_server/data_server_session.h"
#include "database/data_server/db_server.h"
#include "database/data_server/server_factory.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/session.h"
#include "tests/support/interleaved_times.h"

namespace qv {
namespace {

// Measures what the data server adds to saving rows, by running equal work through successively
// thinner layers. Bench builds one shared fixture on first use: a SQLite table, a browse server
// loaded from it with every title changed, and the matching UPDATE texts. Each benchmark opens a
// transaction, sends its 10,000 updates and rolls back, and the next one relies on that rollback
// because they all share the same rows. BM_SaveRatio alternates the two main paths within each
// iteration, while the others time one path each.
constexpr int kRows = 10000;

// One object plays both session roles, so the query layer and the data server see the same active
// database. The remaining answers are fixed: no user, no groups, no main window and no system
// component. The active pointer is not owned.
class TBenchSession : public IConfigurationSession, public IDataServerSession {
public:
  TQvDatabase* active = nullptr;
  TFieldDefsCache cache;
  TSession bde;

  TQvDatabase* ActiveDatabase() const override { return active; }
  void SetActiveDatabase(TQvDatabase* database) override { active = database; }
  TQvDatabase* ConfigDatabase() const override { return nullptr; }
  TQvDatabase* DataDatabase() const override { return nullptr; }
  ISessionWindow* MainWindow() const override { return nullptr; }
  // The interface asks for a mutable reference from a const method. The cast is valid as long as
  // the session object itself is not const, as in TBenchDatabase.
  TSession& BDESession() const override { return const_cast<TSession&>(bde); }
  IConnectionOptions* SystemComponent() const override { return nullptr; }
  TFieldDefsCache& FieldDefsCache() override { return cache; }
  bool Destroying() const override { return false; }
  bool RunningSandboxedScript() const override { return false; }

  IConfigurationSession& Connection() override { return *this; }
  bool HasSystemComponent() const override { return false; }
  int UserKey() const override { return 0; }
  int UserEntityKey() const override { return 0; }
  int GroupKey() const override { return 0; }
  std::string UserName() const override { return {}; }
  int PermissionsMask() const override { return 0; }
  int AdminGroupKey() const override { return 0; }
  int AccessCount() const override { return 0; }
  int AccessKeys(int) const override { return 0; }
  int AccessKinds(int) const override { return 0; }
  bool MemberOf(int) const override { return false; }
  bool CaseInsensitive() const override { return false; }
  bool FindOnlyStartingCaps() const override { return false; }
  int MaxRecords() const override { return 0; }
  int MaxRecordsLimit() const override { return 0; }
  bool IsAdministrator() const override { return false; }
  int KeyCount() const override { return 10; }
  std::string EscapeScriptIdentifiers(const std::string& text) const override { return text; }
  void ReportConfigurationError(const std::string&) override {}
  void DispatchSessionMessage(int) override {}
  TDataServerTables* ServerTables() override { return nullptr; }
};

// Stands in for the grid during a commit: it has no state, and its transaction step returns an
// empty Variant.
class TNoGrid : public ICommitGrid {
public:
  Variant DuringTransaction() override { return Variant(); }
  void AfterCommit() override {}
  void BeforeFind() override {}
  bool IsHeaderGrid() const override { return false; }
  void SetBrowseState() override {}
};

// The session is declared before the database and the server because both are given pointers to
// it; members are destroyed in reverse order, so it outlives them.
struct TBenchDatabase {
  std::string folder;
  TBenchSession session;
  std::unique_ptr<TQvDatabase> database;
  std::unique_ptr<TDBServer> server;
  // The alias "m" must equal the SourceTableName of the update columns below and the alias passed
  // to the condition builders.
  TUpdateOrder order = {{"m", 1, "data", "matter"}};
  TUpdateColumns columns;
  std::vector<std::string> statements;  // the UPDATE texts the server sends

  TBenchDatabase() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qv_save_bench_XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards. If it
    // fails, folder stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data())) folder = pattern;
    database = std::make_unique<TQvDatabase>(nullptr, &session.bde, &session);
    database->SetDatabaseName("data");
    database->SetDriverName("STANDARD");
    database->Params().Add("PATH=" + folder);
    database->Params().Add("CREATE DATABASE=TRUE");
    database->Open();
    session.active = database.get();
    database->Execute(
        "create table matter (id integer not null primary key, title varchar(40), fee integer, row_version "
        "binary(8))");
    // One transaction around all the inserts; without it SQLite would commit each of the 10,000
    // rows separately.
    database->StartTransaction();
    for (int id = 1; id <= kRows; ++id)
      database->Execute("insert into matter (id, title, fee, row_version) values (" + std::to_string(id) +
                        ", 'Matter " + std::to_string(id) + "', " + std::to_string(id % 500) + ", randomblob(8))");
    database->Commit();

    // The order makes row numbers predictable: server row 0 holds id 1, row 9,999 holds id 10,000.
    const std::string sql = "select id, title, fee, row_version from matter order by id";
    server = NewBrowseServer(&session, "data", "");
    server->SetModeOverride(smBrowse);
    ComPtr<IQvQuery> query = NewQuery(session, "data");
    query->GetSQL().SetText(sql);
    query->Open();
    // The definitions come from the query that supplies the data, so a column number means the
    // same field on both sides of the copy below.
    server->SetFieldDefs(query->GetFieldDefs());
    server->Open();
    // The row counter and the query advance together, and AppendRecord adds the row before its
    // columns are filled.
    for (int row = 0; !query->GetEOF(); ++row, query->Next()) {
      server->AppendRecord();
      for (int column = 0; column < server->ColumnCount(); ++column)
        server->RetrieveColumnData(&query->GetField(column), column, false, row);
      // Set once the row is loaded and before its title is edited, so the edit lands on a row
      // already marked as stored.
      server->SetRecordStatus(row, rsStored);
    }
    query->Close();
    // Static because the server is handed its address. Its construction finishes inside that of
    // the Bench fixture, so at exit it is destroyed after the fixture.
    static TNoGrid grid;
    server->SetGridManager(&grid);
    // Column 1 is the title: row 0 now reads "Changed 0" while the table still holds "Matter 1"
    // for id 1.
    for (int row = 0; row < kRows; ++row) server->SetAsPChar(1, row, ("Changed " + std::to_string(row)).c_str());
    // Source and target names are the same here. The two flags mark the column that identifies the
    // row and the one that holds its version.
    auto column = [](const char* source, bool key, bool version) {
      TUpdateColumn c;
      c.SourceTableName = "m";
      c.SourceColumnName = source;
      c.TargetColumnName = source;
      c.PrimaryKey = key;
      c.Timestamp = version;
      return c;
    };
    AddUpdateColumn(columns, column("id", true, false));
    AddUpdateColumn(columns, column("title", false, false));
    AddUpdateColumn(columns, column("fee", false, false));
    AddUpdateColumn(columns, column("row_version", false, true));
    // Must follow both the title edits and the column list: the new title is read back as an SQL
    // literal, and the two conditions are built from the columns. Only the title is set, so
    // running a text leaves the row version as it was.
    for (int row = 0; row < kRows; ++row)
      statements.push_back("UPDATE matter\nSET\n\ttitle = " + server->GetAsSQLString(1, row) + "\nWHERE\n      (" +
                           server->PrimaryKeyCondition(row, "m", columns) + ")\n  and (" +
                           server->CheckAnotherModified(row, "m", columns) + ")");
  }
  // The order matters: the server goes first, the session forgets the database before it is freed,
  // and the folder is deleted only after the database object is gone.
  ~TBenchDatabase() {
    server.reset();
    session.active = nullptr;
    database.reset();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

// The benchmarks call this before their timing loops, so building the table and loading the server
// is not timed.
TBenchDatabase& Bench() {
  static TBenchDatabase bench;
  return bench;
}

void BM_SaveThroughMakeChange(benchmark::State& state) {
  TBenchDatabase& b = Bench();
  for (auto _ : state) {
    if (!b.server->BeginCommit(b.order, b.columns)) state.SkipWithError("BeginCommit failed");
    bool first = true;
    // The cache and the first flag live for one save: MakeChange gets the same two for every row,
    // and the next iteration starts with new ones.
    TColumnCache cache;
    for (int row = 0; row < kRows; ++row)
      if (!b.server->MakeChange(row, b.order, first, cache, b.columns)) {
        state.SkipWithError(b.server->GetRecordErrors(row).c_str());
        break;
      }
    state.PauseTiming();
    b.server->RollbackCommit();
    state.ResumeTiming();
  }
  // The factor 1e-6 turns the inverted rate into microseconds: 250 ms for 10,000 rows is 0.25 /
  // (10,000 * 1e-6) = 25 per row.
  state.counters["us_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveThroughMakeChange)->Unit(benchmark::kMillisecond);

void BM_SameStatementsThroughTheEngine(benchmark::State& state) {
  TBenchDatabase& b = Bench();
  for (auto _ : state) {
    b.database->StartTransaction();
    for (const std::string& sql : b.statements)
      if (b.database->Execute(sql) != 1) {
        state.SkipWithError("an update missed its row");
        break;
      }
    state.PauseTiming();
    b.database->Rollback();
    state.ResumeTiming();
  }
  state.counters["us_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SameStatementsThroughTheEngine)->Unit(benchmark::kMillisecond);

// The same statements through the program's query objects (one per statement, as the save
// makes them): what the query layer itself costs of the difference.
void BM_SameStatementsThroughQueryObjects(benchmark::State& state) {
  TBenchDatabase& b = Bench();
  for (auto _ : state) {
    b.database->StartTransaction();
    for (const std::string& sql : b.statements) {
      ComPtr<IQvQuery> query = NewQuery(b.session, "data");
      // The texts carry their values as literals and nothing is bound, so parameter checking is
      // switched off before the text is set.
      query->SetParamCheck(false);
      query->GetSQL().SetText(sql);
      query->ExecSQL();
      if (query->GetRowsAffected() != 1) {
        state.SkipWithError("an update missed its row");
        break;
      }
    }
    state.PauseTiming();
    b.database->Rollback();
    state.ResumeTiming();
  }
  state.counters["us_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SameStatementsThroughQueryObjects)->Unit(benchmark::kMillisecond);

// One query object for all statements: whether making the objects is what costs.
void BM_SameStatementsThroughOneQueryObject(benchmark::State& state) {
  TBenchDatabase& b = Bench();
  for (auto _ : state) {
    b.database->StartTransaction();
    // Created once per pass, inside the timed part, then given a new text for each statement.
    // There is no per-row counter here; 10 ms per pass corresponds to 1 microsecond per row.
    ComPtr<IQvQuery> query = NewQuery(b.session, "data");
    query->SetParamCheck(false);
    for (const std::string& sql : b.statements) {
      query->GetSQL().SetText(sql);
      query->ExecSQL();
    }
    state.PauseTiming();
    b.database->Rollback();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SameStatementsThroughOneQueryObject)->Unit(benchmark::kMillisecond);

// The save and the engine's run of the same statements in turns within one run: the median
// of each in this thread's processor time and their ratio.
void BM_SaveRatio(benchmark::State& state) {
  using testing_support::ThreadMs;
  TBenchDatabase& b = Bench();
  testing_support::TInterleavedTimes times;
  for (auto _ : state) {
    // Thread processor time leaves out waiting, for instance for the disk. Both measured spans
    // include the start of their transaction.
    const double t0 = ThreadMs();
    if (!b.server->BeginCommit(b.order, b.columns)) state.SkipWithError("BeginCommit failed");
    bool first = true;
    TColumnCache cache;
    for (int row = 0; row < kRows; ++row)
      if (!b.server->MakeChange(row, b.order, first, cache, b.columns)) {
        state.SkipWithError(b.server->GetRecordErrors(row).c_str());
        break;
      }
    // Read before the rollback, and t2 after it, so undoing the save is charged to neither side.
    const double t1 = ThreadMs();
    b.server->RollbackCommit();
    const double t2 = ThreadMs();
    b.database->StartTransaction();
    for (const std::string& sql : b.statements)
      if (b.database->Execute(sql) != 1) {
        state.SkipWithError("an update missed its row");
        break;
      }
    const double t3 = ThreadMs();
    b.database->Rollback();
    times.Add("save", t1 - t0);
    times.Add("engine", t3 - t2);
    // Manual timing needs this in every iteration, and in seconds: 250 ms becomes 0.25. Only the
    // save is reported as the benchmark's own time.
    state.SetIterationTime((t1 - t0) / 1e3);
  }
  times.Report(state, "save", {"engine"});
}
BENCHMARK(BM_SaveRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
}  // namespace qv
