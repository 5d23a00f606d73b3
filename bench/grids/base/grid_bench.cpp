// A draw grid whose DrawCell writes the texts of a 100,000 x 20 table, scrolled page by page and
// painted into an image, against a QTableView over a QAbstractTableModel holding the same texts,
// at the same size (640 x 480, 64 x 24 cells with their lines, a title row and column). One
// iteration moves one page down (wrapping at the end) and paints the whole widget.

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <string>
#include <vector>

#include "grids/base/custom_grid.h"
#include "tests/support/offscreen_application.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 20;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The texts both contestants show.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    t.reserve(static_cast<std::size_t>(kRows) * kCols);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) t.push_back("R" + std::to_string(r + 1) + " C" + std::to_string(c + 1));
    return t;
  }();
  return texts;
}

const std::string& Text(int row, int col) { return Texts()[static_cast<std::size_t>(row) * kCols + col]; }

class TTextGrid : public qv::TDrawGrid {
public:
  TTextGrid() {
    SetBorderStyle(qv::bsNone);
    SetScrollBars(qv::ssNone);
    SetColCount(kCols + 1);
    SetRowCount(kRows + 1);
    resize(kWidth, kHeight);
  }

protected:
  void DrawCell(int col, int row, const qv::TRect& rect, qv::TGridDrawState) override {
    QString text;
    if (row == 0 && col > 0) {
      text = QString::number(col);
    } else if (col == 0 && row > 0) {
      text = QString::number(row);
    } else if (row > 0) {
      text = QString::fromStdString(Text(row - 1, col - 1));
    }
    Canvas()->drawText(rect.ToQRect().adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
  }
};

class TTextModel : public QAbstractTableModel {
public:
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kCols; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return QString::fromStdString(Text(index.row(), index.column()));
  }
  QVariant headerData(int section, Qt::Orientation, int role) const override {
    return role == Qt::DisplayRole ? QVariant(QString::number(section + 1)) : QVariant();
  }
};

void BM_DrawGridPages(benchmark::State& state) {
  qv::testing_support::OffscreenApplication<QApplication>();
  Texts();
  TTextGrid grid;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const int page = grid.VisibleRowCount();
  const int last_top = kRows + 1 - page;
  int top = 1;
  for (auto _ : state) {
    top += page;
    if (top > last_top) top = 1;
    grid.SetTopRow(top);
    grid.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["rows_per_page"] = page;
}
BENCHMARK(BM_DrawGridPages)->Unit(benchmark::kMicrosecond);

void BM_TableViewPages(benchmark::State& state) {
  qv::testing_support::OffscreenApplication<QApplication>();
  Texts();
  TTextModel model;
  QTableView view;
  view.setModel(&model);
  view.setFrameShape(QFrame::NoFrame);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (QHeaderView* header : {view.horizontalHeader(), view.verticalHeader()}) {
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  view.horizontalHeader()->setDefaultSectionSize(65);
  view.horizontalHeader()->setFixedHeight(25);
  view.verticalHeader()->setDefaultSectionSize(25);
  view.verticalHeader()->setFixedWidth(65);
  view.resize(kWidth, kHeight);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  // The same page as the grid's: the rows that fit fully below the title row.
  const int page = (kHeight - 25 + 1) / 25;
  const int last_top = kRows - page;
  int top = 0;
  for (auto _ : state) {
    top += page;
    if (top > last_top) top = 0;
    view.verticalScrollBar()->setValue(top);
    view.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["rows_per_page"] = page;
}
BENCHMARK(BM_TableViewPages)->Unit(benchmark::kMicrosecond);

}  // namespace
