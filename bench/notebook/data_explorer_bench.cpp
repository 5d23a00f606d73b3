// The data explorer of a People notebook on an SQLite database, offscreen: one person related to
// 5,000 matters, the explorer listing its Matters tab (four plain columns, a plain name column)
// read again and sized, against a QTableWidget filled with the same texts and sized to its
// contents; and the same listing from the rows already fetched (the explorer's own share). Each
// iteration times every contender in turn; counters give the medians and the ratio.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <string>
#include <vector>

#include "config/dataset_component.h"
#include "database/data_server/db_server.h"
#include "notebook/data_explorer.h"
#include "notebook/data_section.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/support/interleaved_times.h"

namespace qv {
namespace {

constexpr int kPeopleWorksheet = 1200;
constexpr int kRelated = 5000;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TBenchExplorer : public testing_support::NotebookFixture {
public:
  TBenchExplorer() {
    for (const testing_support::TBackend& b : testing_support::ConfigBackends())
      if (b.driver == "STANDARD") backend_ = b;
    SetUp();
  }
  ~TBenchExplorer() override { TearDown(); }
  const testing_support::TBackend& Backend() const override { return backend_; }
  void TestBody() override {}

  // The People notebook on a person with kRelated matters; its explorer.
  TDataExplorer* Open5000() {
    Worksheet(kPeopleWorksheet, 1);
    TDataSectionSet& set = Open();
    TDBServer& server = *set.GetHeaderGrid()->Dataset()->Server();
    const int person = Scalar("select min(person_key) from person").ToInt();
    const int first = Scalar("select max(matter_key) from matter").ToInt() + 1;
    const int party = Scalar("select max(matter_party_key) from matter_party").ToInt() + 1;
    server.ExecStatement("begin");
    for (int i = 0; i < kRelated; ++i) {
      const std::string key = std::to_string(first + i);
      server.ExecStatement(
          "insert into matter (matter_key, matter_number, matter_name, client_key, status, owner_key, "
          "group_key, permissions) values (" +
          key + ", 'B-" + key + "', 'Bench matter " + key + "', " + std::to_string(person) + ", 'Open', 2, 102, 511)");
      server.ExecStatement("insert into matter_party (matter_party_key, matter_key, person_key, party_role) values (" +
                           std::to_string(party + i) + ", " + key + ", " + std::to_string(person) + ", 'Client')");
    }
    server.ExecStatement("commit");
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_.get())) return nullptr;
    FindMatters({person}, "person_key");
    return set.Binders().front()->Explorer();
  }

private:
  testing_support::TBackend backend_;
};

// A table widget filled with `texts` (rows of columns) and sized to its contents.
void AnchorTableWidget(const std::vector<std::vector<std::string>>& texts, int columns) {
  QTableWidget table(static_cast<int>(texts.size()), columns);
  table.resize(800, 600);
  for (std::size_t r = 0; r < texts.size(); ++r)
    for (int c = 0; c < columns; ++c)
      table.setItem(static_cast<int>(r), c, new QTableWidgetItem(QString::fromStdString(texts[r][c])));
  table.resizeColumnsToContents();
  benchmark::DoNotOptimize(table.columnWidth(0));
}

void BM_ExplorerLists5000Records(benchmark::State& state) {
  TBenchExplorer bench;
  TDataExplorer* explorer = bench.Open5000();
  if (!explorer || !explorer->ShownDataSet()) {
    state.SkipWithError("the explorer shows no rows");
    return;
  }
  testing_support::TInterleavedTimes times;
  int rows = 0;
  for (auto _ : state) {
    double t0 = NowMs();
    explorer->Configure(kPeopleWorksheet, explorer->SectionSet()->GetHeaderGrid(), true);
    times.Add("explorer", NowMs() - t0);
    // The same listing from the rows already fetched: the explorer's own share.
    t0 = NowMs();
    explorer->Configure(kPeopleWorksheet, explorer->SectionSet()->GetHeaderGrid(), false);
    times.Add("explorer_fetched_rows", NowMs() - t0);
    TExplorerGrid& grid = *explorer->Grid();
    rows = grid.RowCount() - 1;
    std::vector<std::vector<std::string>> texts(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < grid.ColCount(); ++c) texts[static_cast<std::size_t>(r)].push_back(grid.Cells(c, r + 1));
    t0 = NowMs();
    AnchorTableWidget(texts, grid.ColCount());
    times.Add("table_widget", NowMs() - t0);
  }
  times.Report(state, "explorer", {"table_widget"});
  state.counters["rows"] = rows;
  state.counters["columns"] = explorer->Grid()->ColCount();
}

BENCHMARK(BM_ExplorerLists5000Records)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace qv
