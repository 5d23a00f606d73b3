#pragma once
// The grid of the grid tests: a draw grid of 640 x 480 that writes each cell's coordinates
// into it and records every DrawCell call and every end of a column drag.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <string>
#include <vector>

#include "grids/base/custom_grid.h"
#include "tests/support/gui_application.h"

namespace qv::testing_support {

// Makes the application before a fixture's widgets: a base class is built before the members.
struct TApplicationFirst {
  TApplicationFirst() { GuiApplication(); }
};

struct TDrawnCell {
  int col;
  int row;
  TRect rect;
  TGridDrawState state;
};

struct TColumnDragEnd {
  bool moved;
  int origin;
  int destination;
};

class TRecordingGrid : public TDrawGrid {
public:
  TRecordingGrid() {
    resize(640, 480);
    OnColumnMoved = [this](TDrawGrid*, int from, int to) { moves.push_back({from, to}); };
  }

  std::vector<TDrawnCell> drawn;
  std::vector<TColumnDragEnd> drag_ends;
  std::vector<std::pair<int, int>> moves;
  bool fail_size_change = false;

  // The cells drawn with exactly this state.
  std::vector<TDrawnCell> DrawnWith(TGridDrawState state) const {
    std::vector<TDrawnCell> cells;
    for (const TDrawnCell& cell : drawn)
      if ((cell.state.Bits() & ~TGridDrawState{gdSelected, gdFocused}.Bits()) == state.Bits()) cells.push_back(cell);
    return cells;
  }

  // The viewport as painted now.
  QImage Grab() {
    drawn.clear();
    return viewport()->grab().toImage();
  }

  // The grid's handlers, reachable from the tests.
  using TCustomGrid::SelectionMoved;

protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override {
    drawn.push_back({col, row, rect, state});
    Canvas()->drawText(rect.ToQRect(), Qt::AlignCenter, QString("%1,%2").arg(col).arg(row));
    TDrawGrid::DrawCell(col, row, rect, state);
  }
  bool EndColumnDrag(bool moved, int& origin, int& destination, const QPoint&) override {
    drag_ends.push_back({moved, origin, destination});
    return true;
  }
  void SizeChanged(int, int) override {
    if (fail_size_change) throw EInvalidGridOperation("size change refused");
  }
};

// A grid in a shown, active window with the plain client area of `width` x `height` pixels
// (no border, no scroll bars) unless `bars` asks for them.
class GridFixture : public ::testing::Test {
protected:
  void SetUp() override {
    GuiApplication();
    grid = std::make_unique<TRecordingGrid>();
  }
  void Show(int width = 640, int height = 480, bool plain = true) {
    if (plain) {
      grid->SetBorderStyle(bsNone);
      grid->SetScrollBars(ssNone);
    }
    grid->resize(width, height);
    grid->show();
    grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    grid->setFocus();
  }

  std::unique_ptr<TRecordingGrid> grid;
};

inline QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

}  // namespace qv::testing_support
