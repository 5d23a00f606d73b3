#pragma once
// The small owner-drawn grid under the month grid and the day schedule of the calendar editor:
// fixed rows at the top and fixed columns at the left, columns of their own widths, rows of one
// height below the fixed rows (fixed rows may have heights of their own), one-pixel grid lines,
// a rectangular selection, scrolling by whole rows and columns, and column sizing by dragging a
// border in the fixed rows. Only the visible cells are painted, so a grid of thousands of rows
// paints as fast as a short one.

#include <QAbstractScrollArea>
#include <QColor>
#include <QRect>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "grids/base/grid_rect.h"

class QPainter;

namespace qv {

// Rounds to the nearest whole number, a value halfway between two to the even one.
inline int RoundToEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// a * b / c rounded as RoundToEven does; c == 0 gives -1 (the platform's answer).
int MulDivEven(int a, int b, int c);

// The selection that selects nothing.
inline constexpr TGridRect kNoSelection{-1, -1, -1, -1};

class TCalendarGridBase : public QAbstractScrollArea {
public:
  explicit TCalendarGridBase(QWidget* parent = nullptr);

  int ColCount() const { return static_cast<int>(col_widths_.size()); }
  int RowCount() const { return row_count_; }
  void SetColCount(int count);
  void SetRowCount(int count);
  int FixedCols() const { return fixed_cols_; }
  int FixedRows() const { return fixed_rows_; }
  void SetFixedCols(int count);
  void SetFixedRows(int count);

  int GridLineWidth() const { return 1; }
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  // The height of every row below the fixed rows.
  int DefaultRowHeight() const { return default_row_height_; }
  void SetDefaultRowHeight(int height);
  int RowHeight(int row) const;
  // A fixed row's own height.
  void SetFixedRowHeight(int row, int height);

  // The first scrollable row and column shown.
  int TopRow() const { return top_row_; }
  void SetTopRow(int row);
  int LeftCol() const { return left_col_; }
  void SetLeftCol(int col);
  // The last TopRow that still shows the last row whole.
  int MaxTopRow() const;
  int MaxLeftCol() const;
  // The number of scrollable rows shown whole.
  int VisibleRowCount() const;

  const TGridRect& Selection() const { return selection_; }
  // Sets the selection (cut to the scrollable cells) and repaints what changed.
  void SetSelection(const TGridRect& selection);
  // Selects one cell and scrolls it into view.
  void SelectCell(int col, int row);
  void ScrollIntoView(int col, int row);

  // The cell's rectangle in viewport coordinates (without its grid lines); empty when not shown.
  QRect CellRect(int col, int row) const;
  // The cell under a viewport point; false outside the cells.
  bool MouseCoord(const QPoint& point, int& col, int& row) const;
  // Where a row or column starts in viewport coordinates (it may lie outside the viewport).
  int RowTop(int row) const;
  int ColLeft(int col) const;

  QColor GridColor() const { return color_; }
  void SetGridColor(const QColor& color);
  // Whether dragging a column border in the fixed rows changes its width.
  void SetColSizing(bool on) { col_sizing_ = on; }

  void InvalidateCell(int col, int row);
  void InvalidateCol(int col);

  // Run after a left double-click, for the owner.
  std::function<void()> OnDblClick;

protected:
  // Paints one cell into `rect` (the cell without its grid lines).
  virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool selected) = 0;
  // Paints over the cells after they are drawn (in viewport coordinates).
  virtual void PaintOver(QPainter& painter);
  // Called when the size of the viewport changes, before the new size is painted.
  virtual void SizeChanged() {}
  // Called when the top row changed by scrolling.
  virtual void TopRowChanged() {}
  // Whether the grid takes part in the selection (false while subclasses handle a press).
  bool GridFocused() const;
  void TakeFocus();

  // The grid's own handling of presses, moves, releases and keys.
  void GridMousePress(QMouseEvent* event);
  void GridMouseMove(QMouseEvent* event);
  void GridMouseRelease(QMouseEvent* event);
  void GridKeyPress(QKeyEvent* event);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override { GridMousePress(event); }
  void mouseMoveEvent(QMouseEvent* event) override { GridMouseMove(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { GridMouseRelease(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override { GridKeyPress(event); }

private:
  void UpdateScrollBars();
  // The column whose right border lies under x in the fixed rows, or -1.
  int SizingColAt(int x) const;

  std::vector<int> col_widths_;
  std::vector<int> fixed_row_heights_;
  int row_count_ = 0;
  int fixed_cols_ = 0;
  int fixed_rows_ = 0;
  int default_row_height_ = 24;
  int top_row_ = 0;
  int left_col_ = 0;
  TGridRect selection_ = kNoSelection;
  int anchor_col_ = -1;
  int anchor_row_ = -1;
  bool selecting_ = false;
  bool col_sizing_ = false;
  int sizing_col_ = -1;
  int sizing_start_x_ = 0;
  int sizing_start_width_ = 0;
  bool updating_bars_ = false;
  QColor color_ = Qt::white;
};

}  // namespace qv
