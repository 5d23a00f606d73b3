// The find of a notebook over the demo Matters worksheet on an SQLite database, offscreen: the
// worksheet's components built, the form shown, a find with no criterion, then the form painted
// (the header's rows and the first binder's grid), against a bare QTableView over a plain sqlite3
// select of the same matters, filled, shown and painted. Then FooterFindCode giving 10,000 keys
// into the key table of a find against one prepared insert of 10,000 keys in one transaction on
// the same demo data. Each iteration times every contender in turn; counters give the medians,
// the ratios and the split of the find (components, SQL, widgets, paint).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/platform/dbengine/demo_sqlite.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/support/interleaved_times.h"

namespace qv {
namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The notebook fixture on the SQLite backend, outside a test run.
class TBenchNotebook : public testing_support::NotebookFixture {
public:
  TBenchNotebook() {
    for (const testing_support::TBackend& b : testing_support::ConfigBackends())
      if (b.driver == "STANDARD") backend_ = b;
    SetUp();
  }
  ~TBenchNotebook() override { TearDown(); }
  const testing_support::TBackend& Backend() const override { return backend_; }
  void TestBody() override {}

  // A fresh form and the worksheet opened for a find; the header's matter key links the tabs.
  TDataSectionSet& Fresh(const char* footer_code = nullptr) {
    form_.reset();
    worksheet_.reset();
    set_ = nullptr;
    form_ = std::make_unique<testing_support::TTestForm>(&Session());
    form_->resize(800, 600);
    form_->setLayout(new QVBoxLayout);
    Worksheet();
    if (footer_code) Tab(2).SetFooterFindCode(Hook("FooterFindCode", footer_code, &Tab(2)));
    TDataSectionSet& set = Open();
    SetPropValue(*set.GetHeaderGrid()->GetColumnByName("matter_key"), "LinkColumn", Variant("1"));
    return set;
  }
  // Shows the form and waits until it is exposed.
  bool Show() {
    form_->show();
    return QTest::qWaitForWindowExposed(form_.get());
  }
  // Paints the whole form, header and binders, into a pixmap.
  void Paint() { benchmark::DoNotOptimize(form_->grab()); }
  TDataGrid& TabGrid(int binder, int tab) {
    return *set_->Binders().at(static_cast<std::size_t>(binder))->EnsureTabGrid(tab);
  }
  std::vector<int> FoundMatters() {
    TDataGrid& header = *set_->GetHeaderGrid();
    std::vector<int> keys;
    const int col = header.GetColumnIndex("matter_key");
    for (int r = 0; r < header.GetRecordCount(); ++r) keys.push_back(header.GetAsInteger(col, r));
    return keys;
  }
  int HeaderRows() { return set_->GetHeaderGrid()->GetRecordCount(); }

private:
  testing_support::TBackend backend_;
};

// The demo data in a plain SQLite file for the anchors.
class TAnchorDatabase {
public:
  TAnchorDatabase() {
    path_ =
        (std::filesystem::temp_directory_path() / ("qv_bench_notebook_" + std::to_string(::getpid()) + ".db")).string();
    std::filesystem::remove(path_);
    sqlite3_open(path_.c_str(), &db_);
    bench_support::RunScriptFile(db_, std::string(QV_DEMO_DATA_DIR) + "/demo_config_sqlite.sql");
  }
  ~TAnchorDatabase() {
    sqlite3_close(db_);
    std::filesystem::remove(path_);
  }
  sqlite3* Db() const { return db_; }

private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

// A bare table view over `select * from matter` of `keys`, filled, shown and painted; its rows.
int AnchorTableView(sqlite3* db, const std::vector<int>& keys) {
  std::string sql = "select * from matter where matter_key in (";
  for (std::size_t i = 0; i < keys.size(); ++i) sql += (i ? ", " : "") + std::to_string(keys[i]);
  sql += keys.empty() ? "null)" : ")";
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  const int columns = sqlite3_column_count(statement);
  QStandardItemModel model(0, columns);
  for (int c = 0; c < columns; ++c) model.setHeaderData(c, Qt::Horizontal, QString(sqlite3_column_name(statement, c)));
  while (sqlite3_step(statement) == SQLITE_ROW) {
    QList<QStandardItem*> row;
    for (int c = 0; c < columns; ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
      row.append(new QStandardItem(QString::fromUtf8(text ? text : "")));
    }
    model.appendRow(row);
  }
  sqlite3_finalize(statement);
  QTableView view;
  view.resize(800, 600);
  view.setModel(&model);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return -1;
  benchmark::DoNotOptimize(view.grab());
  return model.rowCount();
}

void BM_NotebookFindPainted(benchmark::State& state) {
  TBenchNotebook notebook;
  TAnchorDatabase anchor;
  testing_support::TInterleavedTimes times;
  int rows = 0, anchor_rows = 0;
  for (auto _ : state) {
    double t0 = NowMs();
    TDataSectionSet& set = notebook.Fresh();
    const double t1 = NowMs();
    if (!notebook.Show()) {
      state.SkipWithError("the form was not exposed");
      return;
    }
    const double t2 = NowMs();
    set.ExecuteFind();
    const double t3 = NowMs();
    notebook.Paint();
    const double t4 = NowMs();
    rows = notebook.HeaderRows();
    times.Add("components", t1 - t0);
    times.Add("widgets", t2 - t1);
    times.Add("sql", t3 - t2);
    times.Add("paint", t4 - t3);
    times.Add("notebook", t4 - t0);
    const std::vector<int> keys = notebook.FoundMatters();
    t0 = NowMs();
    anchor_rows = AnchorTableView(anchor.Db(), keys);
    times.Add("table_view", NowMs() - t0);
  }
  times.Report(state, "notebook", {"table_view"});
  state.counters["header_rows"] = rows;
  state.counters["anchor_rows"] = anchor_rows;
}

constexpr const char* kTenThousandKeys =
    "var a: array[0..9999] of Variant; i: Integer; begin for i := 0 to 9999 do a[i] := i + 1; Result := a end";
// The same script's loop with a single key as its result: the script's own time.
constexpr const char* kLoopOneKey =
    "var a: array[0..9999] of Variant; i: Integer; begin for i := 0 to 9999 do a[i] := i + 1; Result := '4' end";

// One prepared insert of 10,000 keys into a fresh key table in one transaction.
void AnchorInsert(sqlite3* db) {
  bench_support::Exec(db, "create table bench_keys (matter_key integer)");
  bench_support::Exec(db, "begin");
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "insert into bench_keys values (?)", -1, &statement, nullptr);
  for (int i = 1; i <= 10000; ++i) {
    sqlite3_bind_int(statement, 1, i);
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  bench_support::Exec(db, "commit");
  bench_support::Exec(db, "drop table bench_keys");
}

// The find with a Calendar criterion whose FooterFindCode gives 10,000 keys, and the same find
// whose script runs the same loop but gives a single key (the find and the script without the
// key table's rows), against the insert. "key_table_ms" is the difference: the 10,000 keys into
// the key table and through the header's find.
void BM_FooterFindCodeKeys(benchmark::State& state) {
  TBenchNotebook notebook;
  TAnchorDatabase anchor;
  testing_support::TInterleavedTimes times;
  int rows = 0;
  for (auto _ : state) {
    for (const char* code : {kTenThousandKeys, kLoopOneKey}) {
      TDataSectionSet& set = notebook.Fresh(code);
      notebook.TabGrid(0, 2).SetAsString(notebook.TabGrid(0, 2).GetColumnIndex("event_text"), 0, "Hearing");
      const double t0 = NowMs();
      set.ExecuteFind();
      times.Add(code == kTenThousandKeys ? "find_10000_keys" : "find_loop_1_key", NowMs() - t0);
      if (code == kTenThousandKeys) rows = notebook.HeaderRows();
    }
    const double t0 = NowMs();
    AnchorInsert(anchor.Db());
    times.Add("prepared_insert", NowMs() - t0);
  }
  times.Report(state, "find_10000_keys", {"prepared_insert"});
  const double insert_ms = times.Median("prepared_insert");
  state.counters["key_table_ms"] = times.Median("find_10000_keys") - times.Median("find_loop_1_key");
  state.counters["key_table_ratio"] = insert_ms > 0 ? state.counters["key_table_ms"] / insert_ms : 0;
  state.counters["header_rows"] = rows;
}

BENCHMARK(BM_NotebookFindPainted)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FooterFindCodeKeys)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace qv
