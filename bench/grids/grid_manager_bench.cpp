// The data grid in tabular display over 100,000 records of 20 columns (integers, short texts,
// dates, floats) on an SQLite database, its cells drawn through a text editor double, against a
// QTableView over a QAbstractTableModel holding the same values, both 1280 x 800 offscreen with
// the same font, column widths and row height. One iteration of each pages down to the end and
// then jumps to 1,000 thumb positions, painting every page into an image; the two run in turn in
// every iteration. Counters: the median of each, their ratio, and the heap bytes per row each
// holds beyond its values (the grid beyond its data set, the view and model beyond the values).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/config/sqlite_session.h"
#include "bench/grids/bench_grid_session.h"
#include "foundation/program_errors.h"
#include "grids/grid_editor.h"
#include "grids/grid_manager.h"
#include "platform/dbengine/sqlite_driver.h"
#include "platform/rtl/strings.h"
#include "tests/support/interleaved_times.h"
#include "tests/support/offscreen_application.h"

namespace qv {
namespace {

constexpr int kRows = 100000;
constexpr int kCols = 20;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kThumbs = 1000;

using testing_support::ThreadMs;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Column c: kind c % 4 (integer, short text, date, float).
const char* ColumnType(int c) {
  static const char* const types[] = {"integer", "varchar(12)", "date", "double precision"};
  return types[c % 4];
}
const char* DataType(int c) {
  static const char* const types[] = {"integer", "string", "date", "float"};
  return types[c % 4];
}
// The value of a cell as both contestants show it.
std::string Value(int r, int c) {
  switch (c % 4) {
    case 0: return std::to_string(r * 7 + c);
    case 1: return "Name " + std::to_string((r * 31 + c) % 9973);
    case 2: {
      const int day = (r + c) % 28 + 1, month = (r / 28 + c) % 12 + 1, year = 2000 + r % 25;
      char text[16];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
      return text;
    }
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", (r % 10000) * 1.25 + c);
      return text;
    }
  }
}

// A session on the demo configuration with a grid of 20 columns over a data set of the rows,
// and the heap bytes the grid and its data set took.
struct BenchGrid {
  BenchGrid()
      : bench("qv_grid_bench", [](const std::string& path) {
          std::vector<bench_support::TBenchGridColumn> columns;
          for (int c = 0; c < kCols; ++c) columns.push_back({ColumnType(c), DataType(c)});
          bench_support::FillBenchGridDatabase(path, columns, kRows, [](sqlite3_stmt* statement, int r, int c) {
            const std::string value = Value(r, c);
            if (c % 4 == 0)
              sqlite3_bind_int(statement, c + 1, std::stoi(value));
            else if (c % 4 == 3)
              sqlite3_bind_double(statement, c + 1, std::stod(value));
            else
              sqlite3_bind_text(statement, c + 1, value.c_str(), -1, SQLITE_TRANSIENT);
          });
        }) {
    // The grid's own heap: its construction, its activation and a first paint; the data set's:
    // opening it.
    const std::size_t start = HeapInUse();
    TGridManager& grid = bench.MakeGrid();
    const std::size_t before_open = HeapInUse();
    grid.Dataset()->Open();
    const std::size_t after_open = HeapInUse();
    data_set_bytes = after_open - before_open;
    grid.ActivateDataset(gmBrowse);
    grid.resize(kWidth, kHeight);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    grid.render(&image);
    grid_bytes = (before_open - start) + (HeapInUse() - after_open);
  }
  bench_support::TBenchGridSession bench;
  std::size_t data_set_bytes = 0;
  std::size_t grid_bytes = 0;
};

class TValueModel : public QAbstractTableModel {
public:
  explicit TValueModel(const std::vector<QString>& values) : values_(values) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kCols; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return values_[static_cast<std::size_t>(index.row()) * kCols + index.column()];
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return orientation == Qt::Horizontal ? QVariant(QString::fromStdString(bench_support::BenchColumnName(section)))
                                         : QVariant();
  }

private:
  const std::vector<QString>& values_;
};

// The tops of one pass: page by page to the end, then the thumb positions.
std::vector<int> Tops(int page, int last_top) {
  std::vector<int> tops;
  for (int top = 0; top <= last_top; top += page) tops.push_back(top);
  for (int i = 0; i < kThumbs; ++i)
    tops.push_back(static_cast<int>(static_cast<long long>(last_top) * i / (kThumbs - 1)));
  return tops;
}

void BM_GridManagerTabularPages(benchmark::State& state) {
  testing_support::OffscreenApplication<QApplication>();
  bench_support::QuietErrors quiet;
  IProgramErrorSink* previous = SetProgramErrorSink(&quiet);
  auto bench = std::make_unique<BenchGrid>();
  TGridManager& grid = *bench->bench.grid;
  const std::size_t grid_bytes = bench->grid_bytes;
  const int records = grid.RowCount() - 2;  // the title row and the trailing new row
  // The anchor over the same values, fonts, widths and row height.
  std::vector<QString> values;
  values.reserve(static_cast<std::size_t>(kRows) * kCols);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) values.push_back(QString::fromStdString(Value(r, c)));
  const std::size_t view_start = HeapInUse();
  auto model = std::make_unique<TValueModel>(values);
  auto view = std::make_unique<QTableView>();
  view->setModel(model.get());
  view->setFont(grid.DataFont());
  view->setFrameShape(QFrame::NoFrame);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (QHeaderView* header : {view->horizontalHeader(), view->verticalHeader()}) {
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  // The view draws its grid lines inside a section, the grid between its cells.
  const int line = grid.GridLineWidth();
  view->horizontalHeader()->setFixedHeight(grid.RowHeights(0) + line);
  view->verticalHeader()->setDefaultSectionSize(grid.DefaultRowHeight() + line);
  view->verticalHeader()->setFixedWidth(grid.ColWidths(0) + line);
  for (int c = 0; c < kCols; ++c) view->horizontalHeader()->resizeSection(c, grid.ColWidths(c + 1) + line);
  view->resize(kWidth, kHeight);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  view->render(&image);
  const std::size_t view_bytes = HeapInUse() - view_start;

  const int page = grid.VisibleRowCount();
  const std::vector<int> tops = Tops(page, kRows - page);
  // Both really scroll: the last page's top row is the one asked for, the view's within the row
  // or two its frame and scroll bars leave.
  grid.SetTopRow(tops.back() + 1);
  view->verticalScrollBar()->setValue(tops.back());
  if (grid.TopRow() != tops.back() + 1 || std::abs(view->rowAt(0) - tops.back()) > 2) {
    const std::string tops_seen = "a contestant does not scroll: asked " + std::to_string(tops.back()) + ", grid " +
                                  std::to_string(grid.TopRow() - 1) + ", view " + std::to_string(view->rowAt(0));
    state.SkipWithError(tops_seen.c_str());
    SetProgramErrorSink(previous);
    return;
  }
  testing_support::TInterleavedTimes times;
  for (auto _ : state) {
    const double t0 = ThreadMs();
    for (int top : tops) {
      grid.SetTopRow(top + 1);
      grid.render(&image);
      benchmark::DoNotOptimize(image.constBits());
    }
    const double t1 = ThreadMs();
    for (int top : tops) {
      view->verticalScrollBar()->setValue(top);
      view->render(&image);
      benchmark::DoNotOptimize(image.constBits());
    }
    const double t2 = ThreadMs();
    times.Add("grid", t1 - t0);
    times.Add("table_view", t2 - t1);
    state.SetIterationTime((t1 - t0) / 1e3);
  }
  times.Report(state, "grid", {"table_view"});
  state.counters["ratio"] = state.counters["ratio_table_view"];
  state.counters["records"] = records;
  state.counters["pages"] = static_cast<double>(tops.size());
  state.counters["rows_per_page"] = page;
  state.counters["grid_bytes_per_row"] = static_cast<double>(grid_bytes) / kRows;
  state.counters["data_set_bytes_per_row"] = static_cast<double>(bench->data_set_bytes) / kRows;
  state.counters["view_bytes_per_row"] = static_cast<double>(view_bytes) / kRows;
  view.reset();
  model.reset();
  bench.reset();
  SetProgramErrorSink(previous);
}
BENCHMARK(BM_GridManagerTabularPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qv
