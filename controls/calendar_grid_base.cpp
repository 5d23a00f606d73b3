/*
 * Implements a grid of cells whose leading fixed columns and rows stay put while the rest scrolls
 * by whole columns and rows, starting at left_col_ and top_row_. Setters clamp these indexes and
 * then refresh scroll bars and viewport. Painting, hit testing and cell rectangles rest on the
 * same measure, a cell's size plus one grid line, and must stay in agreement. Mouse and keys both
 * end in a single selection rectangle, with an anchor cell as its fixed corner. DrawCell and
 * PaintOver are the points where content is painted.
 */
#include "controls/calendar_grid_base.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "config/gui/color_value.h"

namespace qv {

// Works in double because the product may exceed an int: 100000 * 100000 / 50000 gives 200000. A
// divisor of 0 gives -1, which looks the same as a true result of -1.
int MulDivEven(int a, int b, int c) {
  if (c == 0) return -1;
  return RoundToEven(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c));
}

namespace {

// How near a column border the pointer must be to size the column.
constexpr int kSizingMargin = 3;

}  // namespace

TCalendarGridBase::TCalendarGridBase(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves arrive only while a button is held, which is all that dragging a
  // selection or a column border needs.
  viewport()->setMouseTracking(false);
  // The bars count rows and columns, not pixels, so a single step is 1.
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
}

// Added columns start 64 pixels wide; the others keep their width. fixed_cols_ is cut before
// left_col_, which it bounds. The inner max keeps the clamp's limits in order when no scrolling
// column is left: 2 columns, both fixed, give the limits 2 and 2. A selection is cut to the
// remaining columns.
void TCalendarGridBase::SetColCount(int count) {
  count = std::max(0, count);
  col_widths_.resize(static_cast<std::size_t>(count), 64);
  fixed_cols_ = std::min(fixed_cols_, count);
  left_col_ = std::clamp(left_col_, fixed_cols_, std::max(fixed_cols_, count - 1));
  if (!selection_.IsEmpty())
    SetSelection({std::min(selection_.Left, count - 1), selection_.Top, std::min(selection_.Right, count - 1),
                  selection_.Bottom});
  UpdateScrollBars();
  viewport()->update();
}

void TCalendarGridBase::SetRowCount(int count) {
  row_count_ = std::max(0, count);
  fixed_rows_ = std::min(fixed_rows_, row_count_);
  // Drops the heights of rows that are no longer fixed, so they do not come back if the number of
  // fixed rows grows again.
  if (static_cast<int>(fixed_row_heights_.size()) > fixed_rows_) fixed_row_heights_.resize(fixed_rows_);
  top_row_ = std::clamp(top_row_, fixed_rows_, std::max(fixed_rows_, row_count_ - 1));
  if (!selection_.IsEmpty())
    SetSelection({selection_.Left, std::min(selection_.Top, row_count_ - 1), selection_.Right,
                  std::min(selection_.Bottom, row_count_ - 1)});
  UpdateScrollBars();
  viewport()->update();
}

// left_col_ is pushed up so that it cannot lie among the fixed columns. Lowering the count leaves
// it where it was, and the columns set free are then scrolled out on the left.
void TCalendarGridBase::SetFixedCols(int count) {
  fixed_cols_ = std::clamp(count, 0, ColCount());
  left_col_ = std::max(left_col_, fixed_cols_);
  UpdateScrollBars();
  viewport()->update();
}

void TCalendarGridBase::SetFixedRows(int count) {
  fixed_rows_ = std::clamp(count, 0, row_count_);
  top_row_ = std::max(top_row_, fixed_rows_);
  UpdateScrollBars();
  viewport()->update();
}

int TCalendarGridBase::ColWidth(int col) const {
  if (col < 0 || col >= ColCount()) return 0;
  return col_widths_[static_cast<std::size_t>(col)];
}

// Returns early on an unchanged width, which saves a repaint for moves that do not alter it during
// a drag. A width of 0 is allowed and leaves just the grid line.
void TCalendarGridBase::SetColWidth(int col, int width) {
  if (col < 0 || col >= ColCount()) return;
  width = std::max(0, width);
  if (col_widths_[static_cast<std::size_t>(col)] == width) return;
  col_widths_[static_cast<std::size_t>(col)] = width;
  UpdateScrollBars();
  viewport()->update();
}

// The height is part of a divisor in VisibleRowCount and MouseCoord; the minimum of 1 keeps that
// from being 0 even with grid lines of no width.
void TCalendarGridBase::SetDefaultRowHeight(int height) {
  default_row_height_ = std::max(1, height);
  UpdateScrollBars();
  viewport()->update();
}

// A stored height of 0 means that none was set, and the default applies.
int TCalendarGridBase::RowHeight(int row) const {
  if (row < 0 || row >= row_count_) return 0;
  if (row < static_cast<int>(fixed_row_heights_.size()) && fixed_row_heights_[static_cast<std::size_t>(row)] > 0)
    return fixed_row_heights_[static_cast<std::size_t>(row)];
  return default_row_height_;
}

void TCalendarGridBase::SetFixedRowHeight(int row, int height) {
  if (row < 0 || row >= fixed_rows_) return;
  // Rows passed over are filled with 0: setting row 2 first leaves rows 0 and 1 at the default
  // height.
  if (static_cast<int>(fixed_row_heights_.size()) <= row) fixed_row_heights_.resize(row + 1, 0);
  fixed_row_heights_[static_cast<std::size_t>(row)] = std::max(1, height);
  UpdateScrollBars();
  viewport()->update();
}

// MaxTopRow is at least fixed_rows_, so the clamp's limits are in order. TopRowChanged is called
// last, after the index and the bars agree, and only for a real change.
void TCalendarGridBase::SetTopRow(int row) {
  row = std::clamp(row, fixed_rows_, MaxTopRow());
  if (row == top_row_) return;
  top_row_ = row;
  UpdateScrollBars();
  viewport()->update();
  TopRowChanged();
}

void TCalendarGridBase::SetLeftCol(int col) {
  col = std::clamp(col, fixed_cols_, MaxLeftCol());
  if (col == left_col_) return;
  left_col_ = col;
  UpdateScrollBars();
  viewport()->update();
}

// Counts whole rows only. A viewport of 200 with 21 taken by fixed rows leaves 179, which holds 8
// rows of 20 including the line.
int TCalendarGridBase::VisibleRowCount() const {
  int fixed_height = 0;
  for (int r = 0; r < fixed_rows_; ++r) fixed_height += RowHeight(r) + GridLineWidth();
  const int available = viewport()->height() - fixed_height;
  return std::max(0, available / (default_row_height_ + GridLineWidth()));
}

// Lets the last page fill the viewport: 50 rows with 8 visible give 42, showing rows 42 to 49.
// Counting at least one visible row keeps the last row reachable in a very low viewport.
int TCalendarGridBase::MaxTopRow() const { return std::max(fixed_rows_, row_count_ - std::max(1, VisibleRowCount())); }

// Column widths differ, so this adds them up from the last column backwards until they no longer
// fit. With 8 columns of 101 including the line and 300 available, columns 7 and 6 fit, column 5
// makes 303, and the result is 6. If not even the last column fits, the clamp still returns that
// one.
int TCalendarGridBase::MaxLeftCol() const {
  int fixed_width = 0;
  for (int c = 0; c < fixed_cols_; ++c) fixed_width += ColWidth(c) + GridLineWidth();
  const int available = viewport()->width() - fixed_width;
  int used = 0;
  int col = ColCount() - 1;
  for (; col >= fixed_cols_; --col) {
    used += ColWidth(col) + GridLineWidth();
    if (used > available) break;
  }
  return std::clamp(col + 1, fixed_cols_, std::max(fixed_cols_, ColCount() - 1));
}

// Scrolling rows share the default height, so one product is enough: fixed rows of 21, top row 5
// and a step of 20 put row 7 at 21 + 2 * 20 = 61.
int TCalendarGridBase::RowTop(int row) const {
  int y = 0;
  for (int r = 0; r < std::min(row, fixed_rows_); ++r) y += RowHeight(r) + GridLineWidth();
  if (row < fixed_rows_) return y;
  return y + (row - top_row_) * (default_row_height_ + GridLineWidth());
}

// A column scrolled out on the left gets a position before the scrolling area, which may fall on
// the fixed columns. CellRect and InvalidateCol therefore sort such columns out first.
int TCalendarGridBase::ColLeft(int col) const {
  int x = 0;
  for (int c = 0; c < std::min(col, fixed_cols_); ++c) x += ColWidth(c) + GridLineWidth();
  if (col < fixed_cols_) return x;
  if (col >= left_col_) {
    for (int c = left_col_; c < col; ++c) x += ColWidth(c) + GridLineWidth();
  } else {
    for (int c = col; c < left_col_; ++c) x -= ColWidth(c) + GridLineWidth();
  }
  return x;
}

// The result is empty for a cell scrolled out or starting beyond the viewport. A cell that is
// partly visible keeps its full size, and the grid lines are not included.
QRect TCalendarGridBase::CellRect(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= row_count_) return {};
  if (col >= fixed_cols_ && col < left_col_) return {};
  if (row >= fixed_rows_ && row < top_row_) return {};
  const QRect rect(ColLeft(col), RowTop(row), ColWidth(col), RowHeight(row));
  if (rect.left() >= viewport()->width() || rect.top() >= viewport()->height()) return {};
  return rect;
}

// Leaves both indexes at -1 whenever it returns false. A grid line counts with the cell before it.
// Fixed rows are walked one by one, the others found by division: with fixed rows of 21, top row 5
// and a step of 20, y = 70 gives 5 + 49 / 20 = 7.
bool TCalendarGridBase::MouseCoord(const QPoint& point, int& col, int& row) const {
  col = -1;
  row = -1;
  if (point.x() < 0 || point.y() < 0) return false;
  int y = 0;
  for (int r = 0; r < fixed_rows_; ++r) {
    y += RowHeight(r) + GridLineWidth();
    if (point.y() < y) {
      row = r;
      break;
    }
  }
  if (row < 0) {
    const int r = top_row_ + (point.y() - y) / (default_row_height_ + GridLineWidth());
    if (r >= row_count_) return false;
    row = r;
  }
  int x = 0;
  for (int c = 0; c < ColCount(); ++c) {
    if (c >= fixed_cols_ && c < left_col_) continue;
    x += ColWidth(c) + GridLineWidth();
    if (point.x() < x) {
      col = c;
      break;
    }
    if (x > viewport()->width()) break;
  }
  if (col < 0) {
    // The row was already found; it is reset so that the caller does not get half a cell.
    row = -1;
    return false;
  }
  return true;
}

void TCalendarGridBase::SetGridColor(const QColor& color) {
  color_ = color;
  viewport()->update();
}

// Cuts the rectangle to the scrolling part of the grid: columns 0 to 3 with one fixed column
// become 1 to 3. Every empty result becomes kNoSelection, so the comparison below recognises two
// empty selections as equal and skips the repaint.
void TCalendarGridBase::SetSelection(const TGridRect& selection) {
  TGridRect next = selection;
  if (!next.IsEmpty()) {
    next.Left = std::max(next.Left, fixed_cols_);
    next.Top = std::max(next.Top, fixed_rows_);
    next.Right = std::min(next.Right, ColCount() - 1);
    next.Bottom = std::min(next.Bottom, row_count_ - 1);
    if (next.IsEmpty()) next = kNoSelection;
  } else {
    next = kNoSelection;
  }
  if (next == selection_) return;
  selection_ = next;
  viewport()->update();
}

void TCalendarGridBase::SelectCell(int col, int row) {
  anchor_col_ = col;
  anchor_row_ = row;
  SetSelection({col, row, col, row});
  ScrollIntoView(col, row);
}

// Moves no further than needed. With top row 5 and 8 visible rows, row 15 makes the top row 15 - 8
// + 1 = 8, so it becomes the last visible one. Fixed rows and columns need no scrolling.
void TCalendarGridBase::ScrollIntoView(int col, int row) {
  if (row >= fixed_rows_) {
    if (row < top_row_)
      SetTopRow(row);
    else if (row >= top_row_ + std::max(1, VisibleRowCount()))
      SetTopRow(row - std::max(1, VisibleRowCount()) + 1);
  }
  if (col >= fixed_cols_ && col < left_col_) SetLeftCol(col);
  if (col >= fixed_cols_) {
    const QRect rect(ColLeft(col), 0, ColWidth(col), 1);
    if (rect.right() >= viewport()->width()) {
      int c = left_col_;
      // ColLeft depends on left_col_, so each step must be stored before the next test. The loop
      // also ends when the column is itself the leftmost, which covers one wider than the
      // viewport.
      while (c < col && ColLeft(col) + ColWidth(col) > viewport()->width()) {
        ++c;
        left_col_ = c;
      }
      UpdateScrollBars();
      viewport()->update();
    }
  }
}

void TCalendarGridBase::InvalidateCell(int col, int row) {
  const QRect rect = CellRect(col, row);
  // Widened by the grid line so that the cell's right and lower lines are repainted too.
  if (!rect.isEmpty()) viewport()->update(rect.adjusted(0, 0, GridLineWidth(), GridLineWidth()));
}

void TCalendarGridBase::InvalidateCol(int col) {
  if (col < 0 || col >= ColCount() || (col >= fixed_cols_ && col < left_col_)) return;
  viewport()->update(QRect(ColLeft(col), 0, ColWidth(col) + GridLineWidth(), viewport()->height()));
}

void TCalendarGridBase::PaintOver(QPainter&) {}

// Also true when the window is inactive but would give the focus back to this grid.
bool TCalendarGridBase::GridFocused() const { return hasFocus() || (window() && window()->focusWidget() == this); }

void TCalendarGridBase::TakeFocus() {
  if (focusPolicy() != Qt::NoFocus && isEnabled()) setFocus(Qt::MouseFocusReason);
}

void TCalendarGridBase::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  painter.fillRect(area, color_);
  // Silver lines would not show on a silver background, so grey takes their place there.
  const QColor line = ColorFromBGR(color_ == ColorFromBGR(clSilver) ? clGray : clSilver);
  const int width = viewport()->width();
  const int height = viewport()->height();
  auto paint_row = [&](int row, int y) {
    const int h = RowHeight(row);
    // Rows outside the area to repaint are skipped, and cells are tested in the same way below.
    if (y + h + GridLineWidth() <= area.top() || y > area.bottom()) return;
    int x = 0;
    for (int col = 0; col < ColCount() && x < width; ++col) {
      if (col >= fixed_cols_ && col < left_col_) continue;
      const int w = ColWidth(col);
      const QRect rect(x, y, w, h);
      if (x + w + GridLineWidth() > area.left() && x <= area.right()) {
        // Saving and restoring lets DrawCell change the painter freely. The lines follow after the
        // restore because they lie outside the cell's clip.
        painter.save();
        painter.setClipRect(rect);
        const bool fixed = col < fixed_cols_ || row < fixed_rows_;
        painter.fillRect(rect, fixed ? palette().button().color() : color_);
        DrawCell(painter, col, row, rect, !fixed && selection_.Contains(col, row));
        painter.restore();
        painter.fillRect(QRect(x + w, y, GridLineWidth(), h + GridLineWidth()), line);
        painter.fillRect(QRect(x, y + h, w + GridLineWidth(), GridLineWidth()), line);
      }
      x += w + GridLineWidth();
    }
  };
  int y = 0;
  for (int row = 0; row < fixed_rows_ && y < height; ++row) {
    paint_row(row, y);
    y += RowHeight(row) + GridLineWidth();
  }
  for (int row = top_row_; row < row_count_ && y < height; ++row) {
    paint_row(row, y);
    y += default_row_height_ + GridLineWidth();
  }
  // PaintOver may draw across cells, limited only by the area being repainted.
  painter.setClipRect(area);
  PaintOver(painter);
}

void TCalendarGridBase::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Comes before the clamps, so that sizes changed in it count towards the new limits.
  SizeChanged();
  top_row_ = std::clamp(top_row_, fixed_rows_, MaxTopRow());
  left_col_ = std::clamp(left_col_, fixed_cols_, MaxLeftCol());
  UpdateScrollBars();
}

// A bar value of 0 stands for the first scrolling row or column. Setting a range or value can call
// scrollContentsBy at once; without the flag it would read a bar not yet brought up to date and
// overwrite top_row_ or left_col_ with the old position.
void TCalendarGridBase::UpdateScrollBars() {
  updating_bars_ = true;
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, MaxTopRow() - fixed_rows_);
  vertical->setPageStep(std::max(1, VisibleRowCount()));
  vertical->setValue(top_row_ - fixed_rows_);
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, MaxLeftCol() - fixed_cols_);
  horizontal->setPageStep(1);
  horizontal->setValue(left_col_ - fixed_cols_);
  updating_bars_ = false;
}

// The pixel distances are ignored: the bars hold positions in rows and columns, so both indexes
// are read back from them and the viewport is repainted whole.
void TCalendarGridBase::scrollContentsBy(int, int) {
  if (updating_bars_) return;
  const int top = fixed_rows_ + verticalScrollBar()->value();
  const int left = fixed_cols_ + horizontalScrollBar()->value();
  const bool top_changed = top != top_row_;
  top_row_ = top;
  left_col_ = left;
  viewport()->update();
  if (top_changed) TopRowChanged();
}

// A border at 101 is caught from 98 to 104. If two borders are that close together, the left one
// wins.
int TCalendarGridBase::SizingColAt(int x) const {
  for (int col = 0; col < ColCount(); ++col) {
    if (col >= fixed_cols_ && col < left_col_) continue;
    const int border = ColLeft(col) + ColWidth(col);
    if (border > viewport()->width() + kSizingMargin) break;
    if (std::abs(x - border) <= kSizingMargin) return col;
  }
  return -1;
}

// A press near a border in the fixed rows starts sizing; any other press on a fixed cell does
// nothing. With Shift the selection stretches from the anchor, which stays in place, and without
// an anchor Shift makes no difference.
void TCalendarGridBase::GridMousePress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  int col = -1;
  int row = -1;
  if (!MouseCoord(pos, col, row)) return;
  if (col_sizing_ && row < fixed_rows_) {
    sizing_col_ = SizingColAt(pos.x());
    if (sizing_col_ >= 0) {
      sizing_start_x_ = pos.x();
      sizing_start_width_ = ColWidth(sizing_col_);
      return;
    }
  }
  if (col < fixed_cols_ || row < fixed_rows_) return;
  if ((event->modifiers() & Qt::ShiftModifier) && anchor_col_ >= 0) {
    SetSelection({std::min(anchor_col_, col), std::min(anchor_row_, row), std::max(anchor_col_, col),
                  std::max(anchor_row_, row)});
  } else {
    anchor_col_ = col;
    anchor_row_ = row;
    SetSelection({col, row, col, row});
  }
  selecting_ = true;
}

void TCalendarGridBase::GridMouseMove(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (sizing_col_ >= 0) {
    // Measured from the press rather than from the last move, so no error builds up: a width of 64
    // grabbed at 100 and dragged to 130 becomes 94. The minimum leaves a border that can be
    // grabbed again.
    SetColWidth(sizing_col_, std::max(kSizingMargin, sizing_start_width_ + pos.x() - sizing_start_x_));
    return;
  }
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  int col = -1;
  int row = -1;
  // A pointer outside the viewport is taken to its nearest edge, so the drag goes on selecting up
  // to there.
  if (!MouseCoord(
          QPoint(std::clamp(pos.x(), 0, viewport()->width() - 1), std::clamp(pos.y(), 0, viewport()->height() - 1)),
          col, row))
    return;
  // Over the fixed cells the selection reaches to the first column or row after them.
  col = std::max(col, fixed_cols_);
  row = std::max(row, fixed_rows_);
  SetSelection(
      {std::min(anchor_col_, col), std::min(anchor_row_, row), std::max(anchor_col_, col), std::max(anchor_row_, row)});
}

void TCalendarGridBase::GridMouseRelease(QMouseEvent*) {
  selecting_ = false;
  sizing_col_ = -1;
}

void TCalendarGridBase::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

// Moves a single selected cell, starting from the anchor and not from the far corner of a dragged
// selection. With nothing selected it starts at the first scrolling column of the top row, and the
// key still applies. The early exit is needed because without a scrolling cell the clamps below
// would have their limits reversed.
void TCalendarGridBase::GridKeyPress(QKeyEvent* event) {
  if (ColCount() <= fixed_cols_ || row_count_ <= fixed_rows_) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  int col = selection_.IsEmpty() ? fixed_cols_ : (anchor_col_ >= 0 ? anchor_col_ : selection_.Left);
  int row = selection_.IsEmpty() ? top_row_ : (anchor_row_ >= 0 ? anchor_row_ : selection_.Top);
  const int page = std::max(1, VisibleRowCount());
  switch (event->key()) {
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_PageUp: row -= page; break;
    case Qt::Key_PageDown: row += page; break;
    case Qt::Key_Home: col = fixed_cols_; break;
    case Qt::Key_End: col = ColCount() - 1; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  // Page keys may overshoot freely, as the result is brought back into the grid here.
  col = std::clamp(col, fixed_cols_, ColCount() - 1);
  row = std::clamp(row, fixed_rows_, row_count_ - 1);
  SelectCell(col, row);
  event->accept();
}

}  // namespace qv
