/*
 * Draws and drives a scrolling grid of cells inside a Qt scroll area, with fixed rows and columns
 * at the top and left and optional bands at the bottom and right. The pixel layout is derived on
 * demand from the counts, extents, options and top_left_, and painting, hit testing, scrolling and
 * the scroll bars read that same result. Keyboard, wheel and mouse input end in moves of the
 * current cell, the anchor or top_left_, which repaint or scroll what changed. A mouse drag runs
 * as a small state machine in grid_state_, with a timer that keeps it going while the pointer
 * rests. TDrawGrid hands the hooks on to callbacks.
 */
#include "grids/base/custom_grid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

namespace qv {

namespace {

constexpr const char* kIndexOutOfRange = "Grid index out of range";
constexpr const char* kTooManyDeleted = "Too many rows or columns deleted";
constexpr const char* kGridTooLarge = "Grid too large for operation";
constexpr const char* kFixedColTooBig = "Fixed column count must be less than column count";
constexpr const char* kFixedRowTooBig = "Fixed row count must be less than row count";

// The scroll bars run on positions 0..127.
constexpr int kScrollMax = 127;
// Milliseconds between two ticks of the timer that keeps a selection or a row or column drag
// moving while the pointer is held still.
constexpr int kSelectionTimerMs = 60;
// One wheel notch in the eighths of a degree that Qt reports. Smaller deltas add up in
// wheel_accumulator_ until they reach it.
constexpr int kWheelStep = 120;
// The pointer grabs a sizing line within this many pixels.
constexpr int kSizingZone = 7;
// Thickness in pixels of the line that marks where a dragged row or column would land.
// DragLineRect lays it from 2 pixels before the cell edge to 3 after it.
constexpr int kDragLineWidth = 5;

// Marked noreturn because callers go on to index their vectors right after the check, without a
// return of their own.
[[noreturn]] void InvalidOp(const char* text) { throw EInvalidGridOperation(text); }

// a * b / c rounded to the nearest, in 64 bits.
int MulDiv(int a, int b, int c) {
  // A zero divisor yields 0 instead of an integer division by zero.
  if (c == 0) return 0;
  // Half the divisor is added away from zero before the truncating division: 5 * 127 / 9 becomes
  // (635 + 4) / 9 = 71 rather than 70, and a negative product rounds by the same rule.
  const long long product = static_cast<long long>(a) * b;
  const long long half = (c > 0 ? c : -c) / 2;
  const long long result = product >= 0 ? (product + half) / c : (product - half) / c;
  return static_cast<int>(result);
}

// Both sides go through rgb(), which reports an opaque alpha, so the transparency of the colour
// plays no part. Paint uses the answer to pick a line colour that stands out.
bool IsSilver(const QColor& color) { return color.rgb() == QColor(192, 192, 192).rgb(); }

}  // namespace

// --- Draw info ---

int TGridAxisDrawInfo::GetExtent(int index) const {
  // The kind picks the source of the sizes, so the same axis walks serve the main cells and the
  // bands. The main kinds use the unchecked readers, which answer with the default size instead of
  // throwing.
  switch (Kind) {
    case TGridExtentKind::ColWidths: return Grid->ColWidthAt(index);
    case TGridExtentKind::RowHeights: return Grid->RowHeightAt(index);
    case TGridExtentKind::RightFixedColWidths: return Grid->RightFixedColWidths(index);
    case TGridExtentKind::BottomFixedRowHeights: return Grid->BottomFixedRowHeights(index);
  }
  return 0;
}

// --- Construction ---

TCustomGrid::TCustomGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  fixed_color_ = palette().color(QPalette::Button);
  color_ = palette().color(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // Without tracking, Qt sends move events only while a button is held, and SetCursorFor could not
  // change the cursor under a free pointer.
  viewport()->setMouseTracking(true);
  // Qt then no longer erases the viewport before a paint, so Paint has to fill the room past the
  // last column and row itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    const Qt::Orientation orientation = bar->orientation();
    // With tracking off, the slider's value stays behind while the user drags, and Qt triggers one
    // more SliderMove when the slider is let go at a new position. The handler below builds on
    // that last one.
    bar->setTracking(false);
    bar->setRange(0, 0);
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, orientation](int action) {
      // While the slider is held, a move is passed on as SliderMove, which ScrollBarAction obeys
      // only with goThumbTracking. Once it is released, the same action becomes kThumbPosition,
      // which is obeyed with or without that option.
      if (action == QAbstractSlider::SliderMove) {
        ScrollBarAction(orientation, bar->isSliderDown() ? action : kThumbPosition, bar->sliderPosition());
      } else {
        ScrollBarAction(orientation, action);
      }
    });
  }
  selection_timer_.setInterval(kSelectionTimerMs);
  // The tick asks for the pointer's place itself, because a pointer resting outside the view sends
  // no move events although the grid has to keep scrolling.
  connect(&selection_timer_, &QTimer::timeout, this, [this] { TimerTick(viewport()->mapFromGlobal(QCursor::pos())); });
  SetBorderStyle(bsSingle);
  SetScrollBars(ssBoth);
  resize(640, 480);
  Initialize();
}

TCustomGrid::~TCustomGrid() = default;

// Puts the view, the current cell and the anchor on the first scrollable cell, without asking
// SelectCell or requesting a repaint. With row select the anchor goes to the last column instead,
// so that the selection between anchor and current cell spans the whole row.
void TCustomGrid::Initialize() {
  top_left_ = {fixed_cols_, fixed_rows_};
  current_ = top_left_;
  anchor_ = current_;
  if (options_.Contains(goRowSelect)) anchor_.X = col_count_ - 1;
}

const QCursor& TCustomGrid::CrossCursor() {
  // Kept for the life of the process: a cursor cannot outlive the GUI application's teardown
  // as a static object.
  static const QCursor* cursor = [] {
    // Black arms five pixels wide with a white core three wide leave a black outline of one pixel,
    // tips included, which keeps the cross visible on light and dark cells. The hot spot (7, 7) is
    // the middle of the 15 by 15 image.
    QImage image(15, 15, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 15; ++y) {
      for (int x = 0; x < 15; ++x) {
        const bool outer = (x >= 5 && x <= 9) || (y >= 5 && y <= 9);
        const bool inner = (x >= 6 && x <= 8 && y >= 1 && y <= 13) || (y >= 6 && y <= 8 && x >= 1 && x <= 13);
        if (inner) {
          image.setPixel(x, y, qRgb(255, 255, 255));
        } else if (outer) {
          image.setPixel(x, y, qRgb(0, 0, 0));
        }
      }
    }
    return new QCursor(QPixmap::fromImage(image), 7, 7);
  }();
  return *cursor;
}

// --- Extents ---

int TCustomGrid::ColWidthAt(int index) const {
  // An empty vector stands for columns that all have the default width. For that case and for an
  // index outside the vector the default is returned, so the layout walks can read without a check
  // of their own.
  if (index >= 0 && index < static_cast<int>(col_widths_.size())) return col_widths_[static_cast<std::size_t>(index)];
  return default_col_width_;
}

int TCustomGrid::RowHeightAt(int index) const {
  if (index >= 0 && index < static_cast<int>(row_heights_.size())) return row_heights_[static_cast<std::size_t>(index)];
  return default_row_height_;
}

// The checked reader for callers from outside the layout code: unlike ColWidthAt it throws for an
// index outside 0..col_count_ - 1.
int TCustomGrid::ColWidths(int index) const {
  if (index < 0 || index >= col_count_) InvalidOp(kIndexOutOfRange);
  return ColWidthAt(index);
}

int TCustomGrid::RowHeights(int index) const {
  if (index < 0 || index >= row_count_) InvalidOp(kIndexOutOfRange);
  return RowHeightAt(index);
}

void TCustomGrid::SetColWidths(int index, int value) {
  if (index < 0 || index >= col_count_) InvalidOp(kIndexOutOfRange);
  // The vector comes into being with the first width set by hand, filled with the default for the
  // other columns. Until then a grid may have more columns than kMaxExtentCount, since nothing is
  // stored per column.
  if (col_widths_.empty()) {
    if (col_count_ > kMaxExtentCount) InvalidOp(kGridTooLarge);
    col_widths_.assign(static_cast<std::size_t>(col_count_), default_col_width_);
  }
  if (col_widths_[static_cast<std::size_t>(index)] == value) return;
  InvalidateGrid();
  col_widths_[static_cast<std::size_t>(index)] = value;
  ColWidthsChanged();
}

void TCustomGrid::SetRowHeights(int index, int value) {
  if (index < 0 || index >= row_count_) InvalidOp(kIndexOutOfRange);
  // As with the widths, heights are stored per row only from the first individual one on, so a
  // grid with a huge number of equal rows needs no memory for them.
  if (row_heights_.empty()) {
    if (row_count_ > kMaxExtentCount) InvalidOp(kGridTooLarge);
    row_heights_.assign(static_cast<std::size_t>(row_count_), default_row_height_);
  }
  if (row_heights_[static_cast<std::size_t>(index)] == value) return;
  InvalidateGrid();
  row_heights_[static_cast<std::size_t>(index)] = value;
  RowHeightsChanged();
}

bool TCustomGrid::TabStops(int index) const {
  if (index < 0 || index >= col_count_) InvalidOp(kIndexOutOfRange);
  // An empty vector means that Tab stops at each column. Once it exists, it holds 1 for a stop and
  // 0 for a column that Tab passes over.
  return tab_stops_.empty() || tab_stops_[static_cast<std::size_t>(index)] != 0;
}

void TCustomGrid::SetTabStops(int index, bool value) {
  if (index < 0 || index >= col_count_) InvalidOp(kIndexOutOfRange);
  // Filled with 1 first, so that changing one column leaves the others as the stops they were.
  if (tab_stops_.empty()) {
    if (col_count_ > kMaxExtentCount) InvalidOp(kGridTooLarge);
    tab_stops_.assign(static_cast<std::size_t>(col_count_), 1);
  }
  tab_stops_[static_cast<std::size_t>(index)] = value ? 1 : 0;
}

void TCustomGrid::SetDefaultColWidth(int value) {
  // Clearing the individual widths makes the new default hold for each column; widths set before
  // by hand are lost.
  col_widths_.clear();
  default_col_width_ = value;
  ColWidthsChanged();
  InvalidateGrid();
}

void TCustomGrid::SetDefaultRowHeight(int value) {
  // Drops the heights set by hand, so all rows share one height again and the row vector goes back
  // to costing nothing.
  row_heights_.clear();
  default_row_height_ = value;
  RowHeightsChanged();
  InvalidateGrid();
}

void TCustomGrid::SetDefaultRightFixedColWidth(int value) {
  default_right_fixed_col_width_ = value;
  InvalidateGrid();
}

void TCustomGrid::SetDefaultBottomFixedRowHeight(int value) {
  default_bottom_fixed_row_height_ = value;
  InvalidateGrid();
}

void TCustomGrid::SetGridLineWidth(int value) {
  if (value == grid_line_width_) return;
  grid_line_width_ = value;
  InvalidateGrid();
  // The line width is part of the step from cell to cell, so a change alters how many cells fit
  // and with it how far the grid can scroll.
  UpdateScrollRange();
}

void TCustomGrid::ColWidthsChanged() {
  // Other widths change the last useful left column, hence the new scroll range, before the editor
  // is looked at again.
  UpdateScrollRange();
  UpdateEdit();
}

void TCustomGrid::RowHeightsChanged() {
  UpdateScrollRange();
  UpdateEdit();
}

// --- Counts ---

void TCustomGrid::SetColCount(int value) {
  // A grid keeps at least one column: 0 and negative counts become 1.
  if (value < 1) value = 1;
  if (value == col_count_) return;
  // This has to happen before ChangeSize, whose clamp of top_left_ to fixed_cols_..col_count_ - 1
  // needs a lower bound that does not exceed the upper one. With 3 fixed columns and a new count
  // of 2, one fixed column is left.
  if (fixed_cols_ >= value) fixed_cols_ = value - 1;
  ChangeSize(value, row_count_);
  // With row select the anchor marks the last column. ChangeSize pulls it inwards when the grid
  // shrinks but does not push it outwards when the grid grows, so that is done here.
  if (options_.Contains(goRowSelect)) {
    anchor_.X = col_count_ - 1;
    InvalidateGrid();
  }
}

void TCustomGrid::SetRowCount(int value) {
  if (value < 1) value = 1;
  if (value == row_count_) return;
  // Keeps at least one scrollable row, for the same clamp in ChangeSize.
  if (fixed_rows_ >= value) fixed_rows_ = value - 1;
  ChangeSize(col_count_, value);
}

// Changes both counts and brings the extent vectors, the view, the current cell and the anchor
// within them. The old counts and positions are saved first; when a step throws, they are put back
// and the exception goes on to the caller.
void TCustomGrid::ChangeSize(int new_col_count, int new_row_count) {
  // Refuse before anything changes when an existing extent array could not follow.
  if ((!col_widths_.empty() || !tab_stops_.empty()) && new_col_count > kMaxExtentCount) InvalidOp(kGridTooLarge);
  if (!row_heights_.empty() && new_row_count > kMaxExtentCount) InvalidOp(kGridTooLarge);
  const int old_col_count = col_count_;
  const int old_row_count = row_count_;
  const TGridCoord old_current = current_, old_anchor = anchor_, old_top_left = top_left_;
  const std::size_t old_widths = col_widths_.size(), old_stops = tab_stops_.size(), old_heights = row_heights_.size();
  // Only vectors in use are resized, because an empty one must stay empty to keep its meaning of
  // default values throughout. Entries added at the end get the default size and count as tab
  // stops.
  auto resize = [this](std::size_t widths, std::size_t stops, std::size_t heights) {
    if (!col_widths_.empty()) col_widths_.resize(widths, default_col_width_);
    if (!tab_stops_.empty()) tab_stops_.resize(stops, 1);
    if (!row_heights_.empty()) row_heights_.resize(heights, default_row_height_);
  };
  try {
    col_count_ = new_col_count;
    row_count_ = new_row_count;
    resize(static_cast<std::size_t>(new_col_count), static_cast<std::size_t>(new_col_count),
           static_cast<std::size_t>(new_row_count));
    // The lower bound is the fixed count, so the first scrolled cell never lies among the fixed
    // ones.
    top_left_.X = std::clamp(top_left_.X, fixed_cols_, col_count_ - 1);
    top_left_.Y = std::clamp(top_left_.Y, fixed_rows_, row_count_ - 1);
    // Positions are only pulled inwards. With current row 9 and a new count of 5 the move goes to
    // row 4; a position that still fits causes no move and no SelectCell call.
    TGridCoord coord{std::min(current_.X, col_count_ - 1), std::min(current_.Y, row_count_ - 1)};
    if (!(coord == current_)) MoveCurrent(coord.X, coord.Y, true, true);
    // Checked after the current cell because MoveCurrent, called with move_anchor, takes the
    // anchor along. What remains is the case where the anchor alone lay outside.
    TGridCoord anchor{std::min(anchor_.X, col_count_ - 1), std::min(anchor_.Y, row_count_ - 1)};
    if (!(anchor == anchor_)) MoveAnchorInPlace(anchor);
    InvalidateGrid();
    UpdateScrollRange();
    // Called inside the try, so a throw from this hook also brings back the old counts and
    // positions.
    SizeChanged(old_col_count, old_row_count);
  } catch (...) {
    col_count_ = old_col_count;
    row_count_ = old_row_count;
    IgnoreFailure("the extents are shrunk back or kept larger; the counts bound every read",
                  [&] { resize(old_widths, old_stops, old_heights); });
    current_ = old_current;
    anchor_ = old_anchor;
    top_left_ = old_top_left;
    InvalidateGrid();
    UpdateScrollRange();
    throw;
  }
}

void TCustomGrid::SetFixedCols(int value) {
  if (value == fixed_cols_) return;
  if (value < 0) InvalidOp(kIndexOutOfRange);
  // At least one scrollable column must remain. That keeps fixed_cols_ within 0..col_count_ - 1,
  // which the clamps of the current cell and the view to that range depend on.
  if (value >= col_count_) InvalidOp(kFixedColTooBig);
  fixed_cols_ = value;
  Initialize();
  InvalidateGrid();
  UpdateScrollRange();
}

void TCustomGrid::SetFixedRows(int value) {
  if (value == fixed_rows_) return;
  if (value < 0) InvalidOp(kIndexOutOfRange);
  if (value >= row_count_) InvalidOp(kFixedRowTooBig);
  fixed_rows_ = value;
  // The old position could now lie among the fixed rows, so the view, the current cell and the
  // anchor start again at the first scrollable cell.
  Initialize();
  InvalidateGrid();
  UpdateScrollRange();
}

// Shared by both bands; field refers to the member that holds the count. Zero removes the band.
// There is no upper limit tied to col_count_ or row_count_, as band cells are numbered from 0 on
// their own and are not part of the main cells.
void TCustomGrid::SetBandCount(int& field, int value) {
  if (value == field) return;
  if (value < 0) InvalidOp(kIndexOutOfRange);
  field = value;
  Initialize();
  InvalidateGrid();
  UpdateScrollRange();
}

void TCustomGrid::SetRightFixedCols(int value) { SetBandCount(right_fixed_cols_, value); }
void TCustomGrid::SetBottomFixedRows(int value) { SetBandCount(bottom_fixed_rows_, value); }

// Inserts rows or columns before index when amount is positive and deletes them from index on when
// it is negative. An index equal to the count is allowed and appends. The checks come before the
// first change, so a refused call leaves the grid as it was.
void TCustomGrid::AdjustSize(int index, int amount, bool rows) {
  if (amount == 0) return;
  const int count = rows ? row_count_ : col_count_;
  if (index < 0 || index > count) InvalidOp(kIndexOutOfRange);
  // index - amount is the first entry behind the deleted run: deleting 2 entries at index 3 takes
  // 3 and 4 and needs a count of at least 5.
  if (amount < 0 && index - amount > count) InvalidOp(kTooManyDeleted);
  // Added in 64 bits, since the count plus a large amount could overflow an int. The limit matters
  // only where a vector exists that would have to grow.
  if (static_cast<long long>(count) + amount > kMaxExtentCount &&
      (rows ? !row_heights_.empty() : (!col_widths_.empty() || !tab_stops_.empty())))
    InvalidOp(kGridTooLarge);
  auto adjust = [&](auto& extents, auto fill) {
    if (extents.empty()) return;
    if (amount > 0) {
      extents.insert(extents.begin() + index, static_cast<std::size_t>(amount), fill);
    } else {
      extents.erase(extents.begin() + index, extents.begin() + index - amount);
    }
  };
  // Positions from index on travel with their cell, and one inside a deleted run lands on index.
  // With index 3 and amount -2, position 7 becomes 5 and position 4 becomes 3.
  auto shift = [&](int& value) {
    if (value >= index) value = std::max(index, value + amount);
  };
  if (rows) {
    adjust(row_heights_, default_row_height_);
    shift(current_.Y);
    shift(anchor_.Y);
    // ChangeSize adopts the new count and pulls in positions that now lie past the end. The
    // extents were adjusted in the middle beforehand, because ChangeSize by itself adds and
    // removes only at the end.
    ChangeSize(col_count_, std::max(1, count + amount));
  } else {
    adjust(col_widths_, default_col_width_);
    adjust(tab_stops_, char{1});
    shift(current_.X);
    shift(anchor_.X);
    ChangeSize(std::max(1, count + amount), row_count_);
  }
}

// --- Appearance ---

void TCustomGrid::SetOptions(TGridOptions value) {
  if (value == options_) return;
  // Row select and a permanently shown editor exclude each other, and row select wins. The local
  // copy is corrected before it is stored, so options_ does not hold both after this call.
  if (value.Contains(goRowSelect)) value.Exclude(goAlwaysShowEditor);
  options_ = value;
  if (!editor_mode_) {
    if (value.Contains(goAlwaysShowEditor)) {
      ShowEditor();
    } else {
      HideEditor();
    }
  }
  // A move to the same cell, without scrolling, lets MoveCurrent put the current cell in the first
  // scrollable column and the anchor in the last, which selects the whole row.
  if (value.Contains(goRowSelect)) MoveCurrent(current_.X, current_.Y, true, false);
  InvalidateGrid();
  UpdateScrollRange();
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
  scroll_bars_ = value;
  const bool horz = value == ssHorizontal || value == ssBoth;
  const bool vert = value == ssVertical || value == ssBoth;
  setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  UpdateScrollRange();
}

void TCustomGrid::SetBorderStyle(TBorderStyle value) {
  border_style_ = value;
  if (value == bsNone) {
    setFrameStyle(QFrame::NoFrame);
  } else {
    setFrameStyle(ctl3d_ ? (QFrame::StyledPanel | QFrame::Sunken) : (QFrame::Box | QFrame::Plain));
  }
  // Another frame leaves the viewport another size, so the number of cells that fit is worked out
  // again.
  UpdateScrollRange();
}

void TCustomGrid::SetCtl3D(bool value) {
  ctl3d_ = value;
  // The border style decides together with ctl3d_ which frame is drawn, so the unchanged style is
  // applied once more.
  SetBorderStyle(border_style_);
  InvalidateGrid();
}

void TCustomGrid::SetColor(const QColor& value) {
  color_ = value;
  InvalidateGrid();
}

void TCustomGrid::SetFixedColor(const QColor& value) {
  fixed_color_ = value;
  InvalidateGrid();
}

void TCustomGrid::SetDefaultDrawing(bool value) {
  default_drawing_ = value;
  InvalidateGrid();
}

bool TCustomGrid::IsRightToLeft() const { return layoutDirection() == Qt::RightToLeft; }

// --- Geometry ---

int TCustomGrid::ClientWidth() const { return viewport()->width(); }
int TCustomGrid::ClientHeight() const { return viewport()->height(); }

int TCustomGrid::ScrollableWidth() const {
  if (right_fixed_cols_ == 0) return ClientWidth();
  // The band takes its columns with their lines and a gap of 3 pixels, into which DrawBandFrames
  // draws. A viewport of 400 with two band columns of 50 and lines of 1 leaves 400 - 102 - 3 =
  // 295. A band wider than the viewport leaves 0, never a negative width.
  const long long bands =
      static_cast<long long>(right_fixed_cols_) * (default_right_fixed_col_width_ + grid_line_width_);
  return static_cast<int>(std::max<long long>(0, ClientWidth() - bands - 3));
}

int TCustomGrid::ScrollableHeight() const {
  if (bottom_fixed_rows_ == 0) return ClientHeight();
  // The same sum as for the width, in 64 bits because the row count of the band has no upper
  // limit.
  const long long bands =
      static_cast<long long>(bottom_fixed_rows_) * (default_bottom_fixed_row_height_ + grid_line_width_);
  return static_cast<int>(std::max<long long>(0, ClientHeight() - bands - 3));
}

bool TGridAxisDrawInfo::UniformExtent(int& extent) const {
  // Tells whether the axis can be computed by division instead of a walk. Only the main rows
  // qualify, and only without individual heights; columns and bands are walked.
  if (Kind != TGridExtentKind::RowHeights || Grid->HasRowHeights()) return false;
  extent = Grid->DefaultRowHeight();
  // A height of 0 is refused, since callers divide by the height plus the line width, and that
  // width can be 0 too.
  return extent > 0;
}

// Derives the visible layout from the values set by InitAxis. FixedBoundary is where scrolled
// cells begin, FullVisBoundary where the last cell that fits ends, and GridBoundary where drawing
// ends, which is the extent itself when a cut-off cell follows. LastFullVisibleCell is
// FirstGridCell even when not one cell fits.
void TCustomGrid::CalcAxis(TGridAxisDrawInfo& axis, int extent) const {
  const int lw = axis.EffectiveLineWidth;
  axis.GridExtent = extent;
  if (int cell = 0; axis.UniformExtent(cell)) {
    // Every cell alike: the walk below in closed form.
    const long long step = static_cast<long long>(cell) + lw;
    const long long fixed = static_cast<long long>(std::max(axis.FixedCellCount, 0)) * step;
    axis.FixedBoundary = static_cast<int>(std::min<long long>(fixed, std::numeric_limits<int>::max()));
    axis.GridBoundary = axis.FixedBoundary;
    axis.FullVisBoundary = axis.FixedBoundary;
    axis.LastFullVisibleCell = axis.FirstGridCell;
    const long long cells = static_cast<long long>(axis.GridCellCount) - axis.FirstGridCell;
    if (cells <= 0) return;
    const long long room = static_cast<long long>(extent) + lw - fixed;
    const long long fit = room < 0 ? 0 : std::min(room / step, cells);
    if (fit > 0) {
      axis.LastFullVisibleCell = static_cast<int>(axis.FirstGridCell + fit - 1);
      axis.FullVisBoundary = static_cast<int>(fixed + fit * step);
      axis.GridBoundary = axis.FullVisBoundary;
    }
    // More cells follow than fit, so the next one shows in part and the drawn area reaches to the
    // extent.
    if (fit < cells) axis.GridBoundary = extent;
    return;
  }
  long long pos = 0;
  for (int i = 0; i < axis.FixedCellCount; ++i) pos += axis.GetExtent(i) + lw;
  // The sum runs in 64 bits and is capped, as many wide fixed cells could pass the range of int.
  axis.FixedBoundary = static_cast<int>(std::min<long long>(pos, std::numeric_limits<int>::max()));
  axis.GridBoundary = axis.FixedBoundary;
  axis.FullVisBoundary = axis.FixedBoundary;
  axis.LastFullVisibleCell = axis.FirstGridCell;
  // Only the cells that show are walked: the loop ends at the first cell past the extent.
  for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
    pos += axis.GetExtent(i) + lw;
    // pos already includes the line behind the cell. A cell counts as fully visible when its own
    // pixels fit, even if its line is cut off.
    if (pos > static_cast<long long>(extent) + lw) {
      axis.GridBoundary = extent;
      break;
    }
    axis.LastFullVisibleCell = i;
    axis.FullVisBoundary = static_cast<int>(pos);
    axis.GridBoundary = static_cast<int>(pos);
  }
}

namespace {

// Sets only the inputs of an axis. The boundaries are not valid until CalcAxis has run on it.
void InitAxis(TGridAxisDrawInfo& axis, const TCustomGrid* grid, TGridExtentKind kind, int line_width, int fixed,
              int first, int count) {
  axis.Grid = grid;
  axis.Kind = kind;
  axis.EffectiveLineWidth = line_width;
  axis.FixedCellCount = fixed;
  axis.FirstGridCell = first;
  axis.GridCellCount = count;
}

}  // namespace

// Computed anew from the present state at each call, with nothing cached. A result held by a
// caller goes stale as soon as top_left_, a count, an extent or the viewport size changes.
void TCustomGrid::CalcDrawInfo(TGridDrawInfo& info) const {
  // Fixed and scrolled cells share one step, so the line width counts as soon as either group asks
  // for lines. DrawLines paints the lines that the other group did not ask for in its background
  // colour.
  InitAxis(info.Horz, this, TGridExtentKind::ColWidths,
           options_.Contains(goFixedVertLine) || options_.Contains(goVertLine) ? grid_line_width_ : 0, fixed_cols_,
           top_left_.X, col_count_);
  CalcAxis(info.Horz, ScrollableWidth());
  CalcRowAxis(info.Vert);
}

void TCustomGrid::CalcRowAxis(TGridAxisDrawInfo& axis) const {
  InitAxis(axis, this, TGridExtentKind::RowHeights,
           options_.Contains(goFixedHorzLine) || options_.Contains(goHorzLine) ? grid_line_width_ : 0, fixed_rows_,
           top_left_.Y, row_count_);
  CalcAxis(axis, ScrollableHeight());
}

void TCustomGrid::CalcRightFixedInfo(TGridDrawInfo& info) const {
  // Turns an info filled by CalcDrawInfo into one for the right band by swapping the source of the
  // sizes and the last index; the boundaries stay those of the main area. Without a band the last
  // index is -1, which BandAxisRange refuses.
  info.Horz.Kind = TGridExtentKind::RightFixedColWidths;
  info.Horz.LastFullVisibleCell = right_fixed_cols_ - 1;
}

void TCustomGrid::CalcBottomFixedInfo(TGridDrawInfo& info) const {
  info.Vert.Kind = TGridExtentKind::BottomFixedRowHeights;
  info.Vert.LastFullVisibleCell = bottom_fixed_rows_ - 1;
}

int TCustomGrid::CellStart(const TGridAxisDrawInfo& axis, int cell) const {
  // The near edge of a visible cell, -1 when it lies beyond the extent.
  long long pos = 0;
  int from = 0;
  // For scrolled cells the walk starts at the fixed boundary with the first scrolled cell, so its
  // length depends on the view and not on the cell number. A cell hidden under the fixed ones
  // would get FixedBoundary, which is why MainAxisRange sorts those out beforehand.
  if (cell >= axis.FixedCellCount) {
    pos = axis.FixedBoundary;
    from = axis.FirstGridCell;
  }
  for (int i = from; i < cell; ++i) {
    pos += axis.GetExtent(i) + axis.EffectiveLineWidth;
    if (pos > axis.GridExtent) return -1;
  }
  return static_cast<int>(pos);
}

bool TCustomGrid::MainAxisRange(const TGridAxisDrawInfo& axis, int lo, int hi, bool include_line, int& near_edge,
                                int& far_edge) const {
  // Cells scrolled away under the fixed ones do not show: a block starting there starts at the
  // first scrolled cell, and one that ends there is empty.
  if (lo >= axis.FixedCellCount && lo < axis.FirstGridCell) {
    if (hi < axis.FirstGridCell) return false;
    lo = axis.FirstGridCell;
  }
  // A block that reaches from the fixed cells into the hidden ones shows only its fixed part.
  if (lo < axis.FixedCellCount && hi >= axis.FixedCellCount && hi < axis.FirstGridCell) hi = axis.FixedCellCount - 1;
  // The far end is cut to the cell after the last full one, which may show in part, and goes back
  // by one when that cell begins beyond the extent. Without the cut a block down to the last row
  // would walk the whole grid.
  if (hi > axis.LastFullVisibleCell) {
    hi = axis.LastFullVisibleCell;
    if (hi < axis.GridCellCount - 1) ++hi;
    if (CellStart(axis, hi) < 0) --hi;
  }
  if (hi < lo) return false;
  near_edge = CellStart(axis, lo);
  if (near_edge < 0) return false;
  const int far_start = CellStart(axis, hi);
  long long far = (far_start < 0 ? near_edge : far_start) + static_cast<long long>(axis.GetExtent(hi));
  // The clip comes before the line is added, so with include_line the far edge may lie one line
  // width past the extent.
  if (far > axis.GridExtent) far = axis.GridExtent;
  if (include_line) far += axis.EffectiveLineWidth;
  far_edge = static_cast<int>(far);
  return true;
}

// Band cells do not scroll, so both edges are counted from cell 0 after the indexes are clamped
// into the band. The result is relative to the band; GridRectToScreenRect adds the band's place on
// the screen.
bool TCustomGrid::BandAxisRange(const TGridAxisDrawInfo& axis, int lo, int hi, bool include_line, int& near_edge,
                                int& far_edge) const {
  const int last = axis.LastFullVisibleCell;
  if (last < 0) return false;
  lo = std::clamp(lo, 0, last);
  hi = std::clamp(hi, 0, last);
  long long pos = 0;
  for (int i = 0; i < lo; ++i) pos += axis.GetExtent(i) + axis.EffectiveLineWidth;
  near_edge = static_cast<int>(pos);
  for (int i = lo; i < hi; ++i) pos += axis.GetExtent(i) + axis.EffectiveLineWidth;
  pos += axis.GetExtent(hi);
  if (include_line) pos += axis.EffectiveLineWidth;
  far_edge = static_cast<int>(pos);
  return true;
}

void TCustomGrid::GridRectToScreenRect(const TGridRect& grid_rect, TRect& rect, bool include_line,
                                       TGridDrawState state) const {
  // The result is emptied first and filled only at the end, so a block that does not show, or one
  // with its edges the wrong way round, comes back empty.
  rect = TRect{};
  if (grid_rect.Left > grid_rect.Right || grid_rect.Top > grid_rect.Bottom) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const bool bottom = state.Contains(gdBottomFixed);
  const bool right = state.Contains(gdRightFixed);
  // Each band replaces its own axis only: a cell in the bottom band still takes its columns from
  // the main area, and with both flags the corner cell takes both axes from the bands.
  if (bottom) CalcBottomFixedInfo(info);
  if (right) CalcRightFixedInfo(info);
  if (grid_rect.Left > info.Horz.LastFullVisibleCell + 1 || grid_rect.Top > info.Vert.LastFullVisibleCell + 1) return;
  TRect r;
  const bool horz_ok = right ? BandAxisRange(info.Horz, grid_rect.Left, grid_rect.Right, include_line, r.Left, r.Right)
                             : MainAxisRange(info.Horz, grid_rect.Left, grid_rect.Right, include_line, r.Left, r.Right);
  if (!horz_ok) return;
  const bool vert_ok = bottom
                           ? BandAxisRange(info.Vert, grid_rect.Top, grid_rect.Bottom, include_line, r.Top, r.Bottom)
                           : MainAxisRange(info.Vert, grid_rect.Top, grid_rect.Bottom, include_line, r.Top, r.Bottom);
  if (!vert_ok) return;
  if (bottom) {
    // Band coordinates start behind the scrollable area and the 3 pixels of the frame lines.
    const int offset = ScrollableHeight() + 3;
    r.Top += offset;
    r.Bottom += offset;
  }
  if (right) {
    const int offset = ScrollableWidth() + 3;
    r.Left += offset;
    r.Right += offset;
  } else if (IsRightToLeft()) {
    // Right-to-left reading flips the block about the scrollable width: with a width of 300, 0..50
    // becomes 250..300. The right band stays where it is and is therefore not flipped.
    const int sw = ScrollableWidth();
    r = TRect{sw - r.Right, r.Top, sw - r.Left, r.Bottom};
  }
  rect = r;
}

// Takes the two corners in either order and returns the client rectangle without the line behind
// the last cell.
TRect TCustomGrid::BoxRect(int left, int top, int right, int bottom) const {
  TRect rect;
  GridRectToScreenRect(
      TGridRect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)}, rect,
      false, {});
  return rect;
}

TRect TCustomGrid::CellRect(int col, int row) const { return BoxRect(col, row, col, row); }

int TCustomGrid::LogicalX(int client_x) const {
  // Right-to-left reading mirrors the columns about the scrollable width.
  if (IsRightToLeft() && client_x < ScrollableWidth()) return ScrollableWidth() - 1 - client_x;
  return client_x;
}

TRect TCustomGrid::ToClient(const TRect& logical) const {
  // The drawing code works from left to right throughout and is flipped here. Paint turns mirror_
  // on just for the parts that follow the reading direction; the right band is drawn with it off.
  if (!mirror_) return logical;
  const int sw = ScrollableWidth();
  return TRect{sw - logical.Right, logical.Top, sw - logical.Left, logical.Bottom};
}

int TCustomGrid::CellAtPos(const TGridAxisDrawInfo& axis, int pos) const {
  long long line = 0;
  int start = 0;
  // Positions before the boundary are looked up among the fixed cells, the others from the first
  // scrolled cell on. The line behind a cell belongs to that cell. A position left of or above the
  // grid finds cell 0, and one past the last cell gives -1.
  if (pos >= axis.FixedBoundary) {
    line = axis.FixedBoundary;
    start = axis.FirstGridCell;
  }
  for (int i = start; i < axis.GridCellCount; ++i) {
    line += axis.GetExtent(i) + axis.EffectiveLineWidth;
    if (pos < line) return i;
  }
  return -1;
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridCoord coord{CellAtPos(info.Horz, LogicalX(x)), CellAtPos(info.Vert, y)};
  // A miss on one axis makes both parts -1, so a point beside the cells never yields a half-valid
  // cell.
  if (coord.X < 0 || coord.Y < 0) coord = {-1, -1};
  return coord;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
  const TGridCoord coord = MouseCoord(x, y);
  col = coord.X;
  row = coord.Y;
}

int TCustomGrid::CalcMaxCell(const TGridAxisDrawInfo& axis, int start) const {
  // The first cell from which the cells up to `start` fill the scrollable part.
  const long long room = static_cast<long long>(axis.GridExtent) - axis.FixedBoundary + axis.EffectiveLineWidth;
  if (int cell = 0; axis.UniformExtent(cell)) {
    const long long cells = static_cast<long long>(start) - axis.FixedCellCount + 1;
    // A start among the fixed cells, or a view with no room for scrolled cells, gives start back
    // unchanged.
    if (cells <= 0 || room < 0) return start;
    const long long fit = std::min(room / (static_cast<long long>(cell) + axis.EffectiveLineWidth), cells);
    return fit > 0 ? static_cast<int>(start - fit + 1) : start;
  }
  long long used = 0;
  int result = start;
  for (int i = start; i >= axis.FixedCellCount; --i) {
    const int extent = axis.GetExtent(i);
    // Hidden cells use up no room here and do not become the result themselves.
    if (extent <= 0) continue;
    used += extent + axis.EffectiveLineWidth;
    // Even a start cell too big for the room is returned, because result begins with it.
    if (used > room) break;
    result = i;
  }
  return result;
}

// Called with the last column and row, this gives the furthest top-left cell worth scrolling to.
// The scroll bars, the keys and the scrolling during a drag take their limits from it.
TGridCoord TCustomGrid::CalcMaxTopLeft(const TGridCoord& coord, const TGridDrawInfo& info) const {
  return TGridCoord{CalcMaxCell(info.Horz, coord.X), CalcMaxCell(info.Vert, coord.Y)};
}

void TCustomGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizing_pos, int& sizing_ofs,
                                  TGridDrawInfo& info) const {
  // State and index are always set. The position and the offset are written only when a line is
  // hit, so callers must look at the state first.
  state = gsNormal;
  index = -1;
  auto scan = [&](const TGridAxisDrawInfo& axis, int pos, TGridState found) {
    const int lw = axis.EffectiveLineWidth;
    const int range = std::max(kSizingZone, lw);
    // Centres the grab zone on a thin line: with a line of 1 pixel, back is 3 and the zone runs
    // from line - 3 to line + 4. A line of 7 or more is its own zone.
    const int back = lw < kSizingZone ? (range - lw) / 2 : 0;
    long long line = axis.FixedBoundary;
    for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
      line += axis.GetExtent(i);
      if (line > axis.GridBoundary) break;
      if (pos >= line - back && pos <= line - back + range) {
        state = found;
        sizing_pos = static_cast<int>(line);
        // The distance from pointer to line is kept, and MouseMove adds it back, so the line does
        // not jump to the pointer when grabbed.
        sizing_ofs = static_cast<int>(line - pos);
        index = i;
        return;
      }
      line += lw;
    }
  };
  // Columns are sized from within the fixed rows and rows from within the fixed columns. Without
  // fixed rows the boundary is 0 and no point in the view can grab a column line.
  if (options_.Contains(goColSizing) && y < info.Vert.FixedBoundary) {
    const int lx = LogicalX(x);
    if (lx > info.Horz.FixedBoundary) scan(info.Horz, lx, gsColSizing);
  } else if (options_.Contains(goRowSizing) && x < info.Horz.FixedBoundary) {
    if (y > info.Vert.FixedBoundary) scan(info.Vert, y, gsRowSizing);
  }
}

bool TCustomGrid::Sizing(int x, int y) const {
  // While a mouse operation runs, the answer is true whatever the point.
  if (grid_state_ != gsNormal) return true;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridState state;
  int index = 0, pos = 0, ofs = 0;
  CalcSizingState(x, y, state, index, pos, ofs, info);
  return state != gsNormal;
}

int TCustomGrid::VisibleColCount() const {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // When no cell fits completely, LastFullVisibleCell is the first scrolled cell, so the count is
  // 1 and not 0.
  return info.Horz.LastFullVisibleCell - top_left_.X + 1;
}

int TCustomGrid::VisibleRowCount() const {
  // The rows' axis alone: the columns' is walked cell by cell, and every record change asks.
  TGridAxisDrawInfo rows;
  CalcRowAxis(rows);
  return rows.LastFullVisibleCell - top_left_.Y + 1;
}

// --- Position and selection ---

TGridRect TCustomGrid::Selection() const {
  // Anchor and current cell are opposite corners in either order, so the smaller and larger values
  // are sorted out here.
  return TGridRect{std::min(anchor_.X, current_.X), std::min(anchor_.Y, current_.Y), std::max(anchor_.X, current_.X),
                   std::max(anchor_.Y, current_.Y)};
}

// Writes both corners directly: SelectCell is not asked, nothing scrolls, and the caller has to
// pass cells within the grid. The right bottom corner becomes the current cell.
void TCustomGrid::SetSelection(const TGridRect& value) {
  const TGridRect old_sel = Selection();
  anchor_ = {value.Left, value.Top};
  current_ = {value.Right, value.Bottom};
  SelectionMoved(old_sel);
}

void TCustomGrid::SetCol(int value) {
  // Goes by way of FocusCell, so a change made from code scrolls the cell into view and calls
  // OnClick as well. An unchanged column does nothing.
  if (value != current_.X) FocusCell(value, current_.Y, true);
}

void TCustomGrid::SetRow(int value) {
  if (value != current_.Y) FocusCell(current_.X, value, true);
}

void TCustomGrid::SetLeftCol(int value) {
  if (value == top_left_.X) return;
  // The view may start at any scrollable column up to the last, even if that leaves empty room
  // behind it.
  if (value < fixed_cols_ || value >= col_count_) InvalidOp(kIndexOutOfRange);
  MoveTopLeft(value, top_left_.Y);
}

void TCustomGrid::SetTopRow(int value) {
  if (value == top_left_.Y) return;
  if (value < fixed_rows_ || value >= row_count_) InvalidOp(kIndexOutOfRange);
  MoveTopLeft(top_left_.X, value);
}

void TCustomGrid::SetEditorMode(bool value) {
  if (value) {
    ShowEditor();
  } else {
    HideEditor();
  }
}

void TCustomGrid::MoveColRow(int col, int row, bool move_anchor, bool show) {
  MoveCurrent(col, row, move_anchor, show);
}

void TCustomGrid::MoveCurrent(int col, int row, bool move_anchor, bool show) {
  // Unlike the keyboard code this does not clamp; a cell outside the grid throws before SelectCell
  // is asked.
  if (col < 0 || row < 0 || col >= col_count_ || row >= row_count_) InvalidOp(kIndexOutOfRange);
  // A refusal leaves the current cell, the anchor and the view as they were and reports no error.
  if (!SelectCell(col, row)) return;
  // Taken before anything moves, because SelectionMoved at the end compares it with the new
  // selection.
  const TGridRect old_sel = Selection();
  const TGridCoord old_current = current_;
  current_ = {col, row};
  if (!options_.Contains(goAlwaysShowEditor)) HideEditor();
  // Without goRangeSelect the anchor follows in any case, which keeps the selection to a single
  // cell, or to a single row with row select.
  if (move_anchor || !options_.Contains(goRangeSelect)) {
    anchor_ = current_;
    if (options_.Contains(goRowSelect)) anchor_.X = col_count_ - 1;
  }
  // With row select the requested column serves only for the SelectCell question; the current cell
  // stays in the first scrollable column.
  if (options_.Contains(goRowSelect)) current_.X = fixed_cols_;
  // Scrolling comes before the selection repaint, whose rectangles are then worked out for the
  // view as it now stands.
  if (show) ClampInView(current_);
  SelectionMoved(old_sel);
  // SelectionMoved repaints only what entered or left the selection. The focus look changes on
  // both cells even where both remain selected, so they are requested on their own.
  InvalidateCell(old_current.X, old_current.Y);
  InvalidateCell(col, row);
}

// The route for moves by keyboard, wheel and the Col and Row setters: besides moving, it refreshes
// the editor and reports a click.
void TCustomGrid::FocusCell(int col, int row, bool move_anchor) {
  MoveCurrent(col, row, move_anchor, true);
  UpdateEdit();
  if (OnClick) OnClick(this);
}

void TCustomGrid::ClampInView(const TGridCoord& coord) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridCoord top_left = top_left_;
  // The first cell from which `coord` still shows is only looked for when `coord` is past the
  // view (a move within the view walks no cells).
  if (coord.X >= fixed_cols_) {
    if (coord.X < top_left_.X) {
      top_left.X = coord.X;
    } else if (coord.X > info.Horz.LastFullVisibleCell) {
      top_left.X = CalcMaxCell(info.Horz, coord.X);
    }
  }
  if (coord.Y >= fixed_rows_) {
    if (coord.Y < top_left_.Y) {
      top_left.Y = coord.Y;
    } else if (coord.Y > info.Vert.LastFullVisibleCell) {
      top_left.Y = CalcMaxCell(info.Vert, coord.Y);
    }
  }
  // The layout from before the move is passed on, so that a purely vertical scroll need not walk
  // the columns again.
  if (!(top_left == top_left_)) MoveTopLeftFrom(top_left.X, top_left.Y, &info);
}

// Works out by how many pixels the drawn cells shift when the first cell changes: negative when
// the index rises, as the content then moves left or up. From row 1 to row 3 with a step of 21
// this gives -42. It returns false when the shift exceeds the scrolled area, where no drawn pixel
// could be reused.
bool TCustomGrid::CalcScroll(const TGridAxisDrawInfo& axis, int old_pos, int new_pos, int& amount) const {
  amount = 0;
  const int lo = std::min(old_pos, new_pos);
  const int hi = std::max(old_pos, new_pos);
  const long long room = static_cast<long long>(axis.GridBoundary) - axis.FixedBoundary;
  long long sum = 0;
  if (int cell = 0; axis.UniformExtent(cell)) {
    sum = (static_cast<long long>(hi) - lo) * (static_cast<long long>(cell) + axis.EffectiveLineWidth);
    // Without a move the shift is 0 and succeeds even if the fixed cells leave no room at all.
    if (hi > lo && sum > room) return false;
    amount = static_cast<int>(old_pos < new_pos ? -sum : sum);
    return true;
  }
  for (int i = lo; i < hi; ++i) {
    sum += axis.GetExtent(i) + axis.EffectiveLineWidth;
    if (sum > room) return false;
  }
  amount = static_cast<int>(old_pos < new_pos ? -sum : sum);
  return true;
}

void TCustomGrid::MoveTopLeft(int left, int top) { MoveTopLeftFrom(left, top, nullptr); }

void TCustomGrid::MoveTopLeftFrom(int left, int top, const TGridDrawInfo* before) {
  if (left == top_left_.X && top == top_left_.Y) return;
  const TGridCoord old = top_left_;
  // Stored before the layout is computed, since CalcDrawInfo and CalcRowAxis read the first cells
  // from here.
  top_left_ = {left, top};
  TGridDrawInfo info;
  if (before && left == old.X) {
    // The columns' axis does not depend on the top row: a move down or up reuses it.
    info.Horz = before->Horz;
    CalcRowAxis(info.Vert);
  } else {
    CalcDrawInfo(info);
  }
  int dx = 0, dy = 0;
  // Moving pixels pays only if both axes shift by less than the view; otherwise the whole viewport
  // is requested.
  if (CalcScroll(info.Horz, old.X, left, dx) && CalcScroll(info.Vert, old.Y, top, dy)) {
    ScrollData(dx, dy, info);
  } else {
    InvalidateGrid();
  }
  // Scrolling and repaint requests leave the cells' sizes and places as they are.
  UpdateScrollPosWith(info);
  // Comes last, so a handler already finds the new view and the bars in step with it.
  TopLeftChanged();
}

// Shifts the pixels already drawn, and Qt asks for a repaint of the strips this uncovers. In
// right-to-left layout or on a hidden view it requests a full repaint instead.
void TCustomGrid::ScrollData(int dx, int dy, const TGridDrawInfo& info) {
  QWidget* view = viewport();
  if (IsRightToLeft() || !view->isVisible()) {
    view->update();
    return;
  }
  const int sw = ScrollableWidth(), sh = ScrollableHeight(), cw = ClientWidth(), ch = ClientHeight();
  const int hf = info.Horz.FixedBoundary, he = info.Horz.GridExtent;
  const int vf = info.Vert.FixedBoundary, ve = info.Vert.GridExtent;
  auto scroll = [view](int l, int t, int r, int b, int sx, int sy) {
    if (r > l && b > t) view->scroll(sx, sy, QRect(l, t, r - l, b - t));
  };
  // Fixed rows move only sideways and fixed columns only up or down, so a diagonal scroll takes
  // separate rectangles. The bottom band goes along sideways and the right band vertically; the
  // corners stay put.
  if (dx != 0 && dy != 0) {
    scroll(hf, 0, he - 1, vf, dx, 0);
    scroll(0, vf, hf, ve, 0, dy);
    scroll(hf, vf, he, ve, dx, dy);
    if (bottom_fixed_rows_ > 0) scroll(hf, sh + 3, he, ch, dx, 0);
    if (right_fixed_cols_ > 0) scroll(sw + 3, vf, cw, sh, 0, dy);
  } else if (dy != 0) {
    scroll(0, vf, he, ve, 0, dy);
    if (right_fixed_cols_ > 0) scroll(sw + 3, vf, cw, sh, 0, dy);
  } else if (dx != 0) {
    scroll(hf, 0, he - 1, ve, dx, 0);
    if (bottom_fixed_rows_ > 0) scroll(hf, sh + 3, he, ch, dx, 0);
  }
  // Paint draws one focus frame around the whole selected row, and a shift would carry its ends
  // along with the pixels, so the selection is drawn again.
  if (options_.Contains(goRowSelect)) InvalidateSelection();
  // Past the last cell there may be background now where cells were before, or the other way
  // round, so that remainder is requested too.
  if (info.Horz.GridBoundary < he) view->update(QRect(info.Horz.GridBoundary, 0, he - info.Horz.GridBoundary, ve));
  if (info.Vert.GridBoundary < ve) view->update(QRect(0, info.Vert.GridBoundary, he, ve - info.Vert.GridBoundary));
}

void TCustomGrid::MoveAnchor(const TGridCoord& coord) {
  // In a range-select grid without editing, only the anchor moves and the current cell stays as
  // the other corner. In other grids there is no range to stretch, so the current cell itself
  // moves.
  if (options_.Contains(goRangeSelect) && !options_.Contains(goEditing)) {
    const TGridRect old_sel = Selection();
    anchor_ = coord;
    if (options_.Contains(goRowSelect)) anchor_.X = col_count_ - 1;
    ClampInView(coord);
    SelectionMoved(old_sel);
  } else {
    MoveCurrent(coord.X, coord.Y, true, true);
  }
}

// The counterpart of MoveAnchor that leaves the view where it is.
void TCustomGrid::MoveAnchorInPlace(const TGridCoord& coord) {
  if (options_.Contains(goRangeSelect) && !options_.Contains(goEditing)) {
    const TGridRect old_sel = Selection();
    anchor_ = coord;
    if (options_.Contains(goRowSelect)) anchor_.X = col_count_ - 1;
    SelectionMoved(old_sel);
  } else {
    MoveCurrent(coord.X, coord.Y, true, false);
  }
}

namespace {

// Where index `value` lands when the entry at `from` moves to `to`.
int ShiftedIndex(int value, int from, int to) {
  // Moving 2 to 5 sends 2 to 5 and lets 3, 4 and 5 step down to 2, 3 and 4; moving 5 to 2 lets 2,
  // 3 and 4 step up. Indexes outside that span keep their value.
  if (value == from) return to;
  if (from < to && value > from && value <= to) return value - 1;
  if (from > to && value >= to && value < from) return value + 1;
  return value;
}

template <class T>
void MoveEntry(std::vector<T>& entries, int from, int to) {
  // An empty vector means equal entries throughout, so there is no order to change.
  if (entries.empty()) return;
  const T value = entries[static_cast<std::size_t>(from)];
  entries.erase(entries.begin() + from);
  // The target counts after the removal, which puts the entry at index to in either direction.
  entries.insert(entries.begin() + to, value);
}

}  // namespace

void TCustomGrid::MoveColumn(int from_index, int to_index) {
  if (from_index == to_index) return;
  if (from_index < 0 || to_index < 0 || from_index >= col_count_ || to_index >= col_count_) InvalidOp(kIndexOutOfRange);
  MoveEntry(col_widths_, from_index, to_index);
  MoveEntry(tab_stops_, from_index, to_index);
  // The current cell and the anchor stay with the column they were on, not with the position.
  current_.X = ShiftedIndex(current_.X, from_index, to_index);
  anchor_.X = ShiftedIndex(anchor_.X, from_index, to_index);
  // A negative value marks that there is no such column, so there is nothing to shift.
  if (inplace_col_ >= 0) inplace_col_ = ShiftedIndex(inplace_col_, from_index, to_index);
  // Every visible row of the columns in between shows something else now.
  InvalidateRect(TGridRect{std::min(from_index, to_index), 0, std::max(from_index, to_index), row_count_ - 1}, {});
  // The hook runs after widths, tab stops and positions have taken the new order, so an override
  // sees the grid as it will be.
  ColumnMoved(from_index, to_index);
  if (!col_widths_.empty()) ColWidthsChanged();
  UpdateEdit();
}

void TCustomGrid::MoveRow(int from_index, int to_index) {
  if (from_index == to_index) return;
  if (from_index < 0 || to_index < 0 || from_index >= row_count_ || to_index >= row_count_) InvalidOp(kIndexOutOfRange);
  // Checked above, both indexes are valid here; MoveEntry indexes and inserts without a check.
  MoveEntry(row_heights_, from_index, to_index);
  current_.Y = ShiftedIndex(current_.Y, from_index, to_index);
  anchor_.Y = ShiftedIndex(anchor_.Y, from_index, to_index);
  if (inplace_row_ >= 0) inplace_row_ = ShiftedIndex(inplace_row_, from_index, to_index);
  RowMoved(from_index, to_index);
  if (!row_heights_.empty()) RowHeightsChanged();
  UpdateEdit();
}

void TCustomGrid::DeleteColumn(int col) {
  // The column is first moved to the end and then cut off with the count, so its width and tab
  // stop go with it and the columns behind it close up. ColumnMoved reports the move unless it was
  // the last column already. A grid with one column keeps it, as the count does not fall below 1.
  MoveColumn(col, col_count_ - 1);
  SetColCount(col_count_ - 1);
}

void TCustomGrid::DeleteRow(int row) {
  // The same way as for columns: RowMoved is called for the move to the end before the count
  // shrinks.
  MoveRow(row, row_count_ - 1);
  SetRowCount(row_count_ - 1);
}

// Consents to each cell; an override can refuse one, and MoveCurrent then stays where it is.
bool TCustomGrid::SelectCell(int, int) { return true; }

// --- Repainting ---

bool TCustomGrid::TakesUpdates() const {
  // A hidden or frozen view drops every update: its rectangles need not be worked out.
  const QWidget* view = viewport();
  return view->isVisible() && view->updatesEnabled();
}

void TCustomGrid::InvalidateRect(const TGridRect& rect, TGridDrawState state) {
  if (!TakesUpdates()) return;
  TRect r;
  GridRectToScreenRect(rect, r, true, state);
  // Cells that do not show give an empty rectangle and request nothing.
  if (!r.IsEmpty()) viewport()->update(r.ToQRect());
}

void TCustomGrid::InvalidateCell(int col, int row) { InvalidateRect(TGridRect{col, row, col, row}, {}); }

void TCustomGrid::InvalidateBottomFixedCell(int col, int row) {
  InvalidateRect(TGridRect{col, row, col, row}, {gdBottomFixed});
}

// The visible part of a column or row: the fixed cells and the scrolled ones up to one past the
// last fully visible cell.
void TCustomGrid::InvalidateCol(int col) {
  InvalidateRect(TGridRect{col, 0, col, top_left_.Y + VisibleRowCount()}, {});
}

void TCustomGrid::InvalidateRow(int row) {
  InvalidateRect(TGridRect{0, row, top_left_.X + VisibleColCount(), row}, {});
}

void TCustomGrid::InvalidateVisibleCells() {
  InvalidateRect(TGridRect{0, 0, top_left_.X + VisibleColCount(), top_left_.Y + VisibleRowCount()}, {});
}

void TCustomGrid::InvalidateGrid() { viewport()->update(); }

void TCustomGrid::InvalidateSelection() { InvalidateRect(Selection(), {}); }

TRect TCustomGrid::SelectionScreenRect(const TGridRect& sel) const {
  TRect r;
  GridRectToScreenRect(sel, r, true, {});
  return r;
}

void TCustomGrid::SelectionMoved(const TGridRect& old_sel) {
  // What differs between the two selections is repainted, nothing else.
  if (!TakesUpdates()) return;
  const TRect old_rect = SelectionScreenRect(old_sel);
  const TRect new_rect = SelectionScreenRect(Selection());
  // Stretching a selection from rows 2..4 to rows 2..6 repaints rows 5 and 6 only, because the
  // part common to both drops out of the exclusive or.
  QRegion difference = QRegion(old_rect.ToQRect()).xored(QRegion(new_rect.ToQRect()));
  if (!difference.isEmpty()) viewport()->update(difference);
}

// --- Scroll bars ---

void TCustomGrid::SetScrollBar(Qt::Orientation bar, int maximum, int position) {
  QScrollBar* scroll_bar = bar == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  const QSignalBlocker blocker(scroll_bar);
  if (scroll_bar->maximum() != maximum || scroll_bar->minimum() != 0) scroll_bar->setRange(0, maximum);
  // A slider the user is holding is left alone, so it does not jump away from under the pointer.
  if (!scroll_bar->isSliderDown()) scroll_bar->setValue(std::clamp(position, 0, maximum));
}

void TCustomGrid::UpdateScrollRange() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // The last cell of both axes is passed in to learn the furthest useful top-left cell. If that is
  // no further than the fixed count, all cells fit and the range stays 0.
  const TGridCoord max_top_left = CalcMaxTopLeft(TGridCoord{col_count_ - 1, row_count_ - 1}, info);
  const bool horz = scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth;
  const bool vert = scroll_bars_ == ssVertical || scroll_bars_ == ssBoth;
  int horz_max = 0;
  if (horz) {
    // A single column offers no cells to scroll by, so its bar counts pixels: a column of 500 in
    // an area of 300 gets the range 0..200. The offset is cut back when the area grows.
    if (col_count_ == 1) {
      horz_max = std::max(0, ColWidthAt(0) - ScrollableWidth());
      col_offset_ = std::min(col_offset_, horz_max);
    } else if (max_top_left.X > fixed_cols_) {
      horz_max = kScrollMax;
    }
  }
  const int vert_max = vert && max_top_left.Y > fixed_rows_ ? kScrollMax : 0;
  // Sets the ranges with the old values for now; the call at the end then puts the sliders where
  // the view really is.
  SetScrollBar(Qt::Horizontal, horz_max, horizontalScrollBar()->value());
  SetScrollBar(Qt::Vertical, vert_max, verticalScrollBar()->value());
  UpdateScrollPos();
}

void TCustomGrid::UpdateScrollPos() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  UpdateScrollPosWith(info);
}

void TCustomGrid::UpdateScrollPosWith(const TGridDrawInfo& info) {
  const TGridCoord max_top_left = CalcMaxTopLeft(TGridCoord{col_count_ - 1, row_count_ - 1}, info);
  QScrollBar* horz = horizontalScrollBar();
  QScrollBar* vert = verticalScrollBar();
  if (col_count_ == 1) {
    // For a single column the bar runs on pixels, so the offset goes in without scaling.
    SetScrollBar(Qt::Horizontal, horz->maximum(), col_offset_);
  } else if (max_top_left.X > fixed_cols_) {
    // Scales the cell position to the bar: with 1 fixed column, a furthest left column of 11 and
    // the view at 6, it is 5 * 127 / 10, rounded to 64. The divisor is positive because of the
    // test before it.
    SetScrollBar(Qt::Horizontal, horz->maximum(),
                 MulDiv(top_left_.X - fixed_cols_, kScrollMax, max_top_left.X - fixed_cols_));
  }
  if (max_top_left.Y > fixed_rows_) {
    SetScrollBar(Qt::Vertical, vert->maximum(),
                 MulDiv(top_left_.Y - fixed_rows_, kScrollMax, max_top_left.Y - fixed_rows_));
  }
}

int TCustomGrid::ThumbToCell(int thumb, int min_cell, int max_cell) const {
  // The inverse of the scaling in UpdateScrollPosWith: position 64 between the cells 1 and 11
  // gives 1 + 64 * 10 / 127 = 1 + 5 = 6. With more than 128 cells to choose from, some cannot be
  // reached by the slider.
  return min_cell + MulDiv(thumb, max_cell - min_cell, kScrollMax);
}

void TCustomGrid::ScrollBarAction(Qt::Orientation bar, int action, int thumb) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const bool horizontal = bar == Qt::Horizontal;
  if (horizontal && col_count_ == 1) {
    // A single column wider than the area scrolls by pixels.
    const int max_offset = std::max(0, ColWidthAt(0) - ScrollableWidth());
    // One step is twice the width of a digit in the present font.
    const int line = 2 * fontMetrics().horizontalAdvance(QLatin1Char('0'));
    int offset = col_offset_;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: offset -= line; break;
      case QAbstractSlider::SliderSingleStepAdd: offset += line; break;
      case QAbstractSlider::SliderPageStepSub: offset -= ScrollableWidth(); break;
      case QAbstractSlider::SliderPageStepAdd: offset += ScrollableWidth(); break;
      case QAbstractSlider::SliderToMinimum: offset = 0; break;
      case QAbstractSlider::SliderToMaximum: offset = max_offset; break;
      case QAbstractSlider::SliderMove:
        // Without thumb tracking the view waits for the release, which arrives as kThumbPosition.
        if (!options_.Contains(goThumbTracking)) return;
        offset = thumb;
        break;
      case kThumbPosition: offset = thumb; break;
      default: return;
    }
    offset = std::clamp(offset, 0, max_offset);
    if (offset != col_offset_) {
      col_offset_ = offset;
      InvalidateGrid();
    }
    // Runs even if the offset did not change, which brings the slider back to the true offset
    // after an action that led nowhere.
    UpdateScrollPos();
    return;
  }
  const TGridCoord max_top_left = CalcMaxTopLeft(TGridCoord{col_count_ - 1, row_count_ - 1}, info);
  const int min_cell = horizontal ? fixed_cols_ : fixed_rows_;
  const int max_cell = horizontal ? max_top_left.X : max_top_left.Y;
  const int first = horizontal ? top_left_.X : top_left_.Y;
  const int page =
      horizontal ? info.Horz.LastFullVisibleCell - top_left_.X + 1 : info.Vert.LastFullVisibleCell - top_left_.Y + 1;
  int target = first;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: target = first - 1; break;
    case QAbstractSlider::SliderSingleStepAdd: target = first + 1; break;
    // At least one cell, so that a page step gets on even if the view holds no complete cell.
    case QAbstractSlider::SliderPageStepSub: target = first - std::max(1, page); break;
    case QAbstractSlider::SliderPageStepAdd: target = first + std::max(1, page); break;
    case QAbstractSlider::SliderToMinimum: target = min_cell; break;
    case QAbstractSlider::SliderToMaximum: target = max_cell; break;
    case QAbstractSlider::SliderMove:
      if (!options_.Contains(goThumbTracking)) return;
      target = ThumbToCell(thumb, min_cell, max_cell);
      break;
    case kThumbPosition: target = ThumbToCell(thumb, min_cell, max_cell); break;
    default: return;
  }
  // The steps above may run past either end and are caught here. The inner max keeps the bounds in
  // order in case the upper one lies below the fixed count.
  target = std::clamp(target, min_cell, std::max(min_cell, max_cell));
  if (horizontal) {
    MoveTopLeft(target, top_left_.Y);
  } else {
    MoveTopLeft(top_left_.X, target);
  }
  // MoveTopLeft returns early when the target is the present cell, so the slider is set here once
  // more to match the view.
  UpdateScrollPos();
}

void TCustomGrid::scrollContentsBy(int, int) {
  // The grid moves its cells itself; the bars only report actions.
}

// --- Editor hooks ---

bool TCustomGrid::CanEditShow() {
  // The editor can show only in a grid that allows editing, without row select, and with
  // editor_mode_ on.
  if (!options_.Contains(goEditing) || options_.Contains(goRowSelect) || !editor_mode_) return false;
  if (!isVisible()) return false;
  if (options_.Contains(goAlwaysShowEditor)) return true;
  const QWidget* focused = QApplication::focusWidget();
  // The focus may also sit in a child widget, such as an editor placed inside the grid, without
  // the editor going away.
  return focused != nullptr && (focused == this || isAncestorOf(focused));
}

void TCustomGrid::UpdateEdit() { CanEditShow(); }

void TCustomGrid::ShowEditor() {
  editor_mode_ = true;
  UpdateEdit();
}

void TCustomGrid::HideEditor() {
  editor_mode_ = false;
  HideEdit();
}

void TCustomGrid::ShowEditorChar(char) { ShowEditor(); }

void TCustomGrid::InvalidateEditor() {
  // -1 marks no cell; MoveColumn and MoveRow leave such an index alone.
  inplace_col_ = -1;
  inplace_row_ = -1;
  UpdateEdit();
}

void TCustomGrid::DoExit() {
  if (!options_.Contains(goAlwaysShowEditor)) HideEditor();
}

// --- Keyboard ---

TGridDialogCodes TCustomGrid::DialogCodes() const {
  TGridDialogCodes codes{dcWantArrows, dcWantChars};
  // Tab moves from column to column, which has no meaning when whole rows are selected, so the key
  // is wanted only without row select.
  if (options_.Contains(goTabs) && !options_.Contains(goRowSelect)) codes.Include(dcWantTab);
  return codes;
}

bool TCustomGrid::focusNextPrevChild(bool next) {
  // Answering false stops Qt from moving the focus, and the Tab key then arrives in keyPressEvent.
  if (DialogCodes().Contains(dcWantTab)) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

void TCustomGrid::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  // Setting the key to 0 tells keyPressEvent that it was refused, and no character is taken from
  // it.
  if (!CanGridAcceptKey(key, shift)) {
    key = 0;
    return;
  }
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const int page_height = std::max(1, info.Vert.LastFullVisibleCell - top_left_.Y + 1);
  const bool row_select = options_.Contains(goRowSelect);
  // The cases below only fill in a wished-for view and current cell and may overshoot. Both are
  // clamped once at the end.
  TGridCoord new_top_left = top_left_;
  TGridCoord new_current = current_;
  bool keep_anchor = shift.testFlag(Qt::ShiftModifier);
  int k = key;
  // In right-to-left layout the next column lies to the left, so the two arrows trade places and
  // the rest of the code can think in column order.
  if (IsRightToLeft()) {
    if (k == Qt::Key_Left) {
      k = Qt::Key_Right;
    } else if (k == Qt::Key_Right) {
      k = Qt::Key_Left;
    }
  }
  if (shift.testFlag(Qt::ControlModifier)) {
    switch (k) {
      case Qt::Key_PageUp: new_current.Y = 0; break;
      case Qt::Key_PageDown: new_current.Y = row_count_ - 1; break;
      case Qt::Key_End: new_current = {col_count_ - 1, row_count_ - 1}; break;
      case Qt::Key_Home: new_current = {fixed_cols_, fixed_rows_}; break;
      case Qt::Key_Left:
        new_current.X = 0;
        new_top_left.X = 0;
        break;
      case Qt::Key_Right:
        // One past the last column on purpose: the clamp at the end turns it into the last column,
        // and the view into the furthest useful one.
        new_current.X = col_count_;
        new_top_left.X = col_count_;
        break;
      // Ctrl with up or down scrolls the view by one row and leaves the current cell where it is,
      // even if it scrolls out of sight.
      case Qt::Key_Up: new_top_left.Y = top_left_.Y - 1; break;
      case Qt::Key_Down: new_top_left.Y = top_left_.Y + 1; break;
      default: break;
    }
  } else {
    switch (k) {
      case Qt::Key_Up: --new_current.Y; break;
      case Qt::Key_Down: ++new_current.Y; break;
      case Qt::Key_Left:
        // With row select there is no current column to move, so the arrows scroll the view
        // sideways.
        if (row_select) {
          --new_top_left.X;
        } else {
          --new_current.X;
        }
        break;
      case Qt::Key_Right:
        if (row_select) {
          ++new_top_left.X;
        } else {
          ++new_current.X;
        }
        break;
      case Qt::Key_PageDown:
        // View and current cell move by the same number of rows, so the cell keeps its place in
        // the window unless an end is reached.
        new_current.Y += page_height;
        new_top_left.Y += page_height;
        break;
      case Qt::Key_PageUp:
        new_current.Y -= page_height;
        new_top_left.Y -= page_height;
        break;
      case Qt::Key_Home:
        if (row_select) {
          new_current.Y = fixed_rows_;
        } else {
          new_current.X = fixed_cols_;
        }
        break;
      case Qt::Key_End:
        if (row_select) {
          new_current.Y = row_count_ - 1;
        } else {
          new_current.X = col_count_ - 1;
        }
        break;
      case Qt::Key_Tab:
        if (!shift.testFlag(Qt::AltModifier)) {
          const bool back = shift.testFlag(Qt::ShiftModifier);
          // Steps through the scrollable columns and wraps into the next or previous row, and from
          // the last row to the first. With columns 1..3 scrollable, Tab in column 3 of row 2 goes
          // to column 1 of row 3. Columns that are no tab stops are passed over; the loop also
          // ends on reaching the starting column again, so it stops even if there is not one stop.
          do {
            if (back) {
              if (--new_current.X < fixed_cols_) {
                new_current.X = col_count_ - 1;
                if (--new_current.Y < fixed_rows_) new_current.Y = row_count_ - 1;
              }
            } else if (++new_current.X >= col_count_) {
              new_current.X = fixed_cols_;
              if (++new_current.Y >= row_count_) new_current.Y = fixed_rows_;
            }
          } while (!TabStops(new_current.X) && new_current.X != current_.X);
          // With Tab the Shift key means backwards, so it must not stretch the selection here.
          keep_anchor = false;
        }
        break;
      case Qt::Key_F2: SetEditorMode(true); break;
      default: break;
    }
  }
  // The limits come from the layout before the key, as neither the sizes nor the viewport have
  // changed since.
  const TGridCoord max_top_left = CalcMaxTopLeft(TGridCoord{col_count_ - 1, row_count_ - 1}, info);
  new_top_left.X = std::clamp(new_top_left.X, fixed_cols_, std::max(fixed_cols_, max_top_left.X));
  new_top_left.Y = std::clamp(new_top_left.Y, fixed_rows_, std::max(fixed_rows_, max_top_left.Y));
  // The view goes first. FocusCell then scrolls further only if the new cell still lies outside.
  if (!(new_top_left == top_left_)) MoveTopLeft(new_top_left.X, new_top_left.Y);
  new_current.X = std::clamp(new_current.X, fixed_cols_, col_count_ - 1);
  new_current.Y = std::clamp(new_current.Y, fixed_rows_, row_count_ - 1);
  // Shift keeps the anchor in place, and the selection stretches if goRangeSelect is on. When the
  // clamp leads back to the current cell, nothing happens and OnClick is not called.
  if (!(new_current == current_)) FocusCell(new_current.X, new_current.Y, !keep_anchor);
}

void TCustomGrid::KeyPress(char& key) {
  // Enter opens and closes the editor in turn, and clearing the key marks it as used. A
  // permanently shown editor is not toggled.
  if (key == '\r' && !options_.Contains(goAlwaysShowEditor)) {
    if (editor_mode_) {
      HideEditor();
    } else {
      ShowEditor();
    }
    key = 0;
  }
}

void TCustomGrid::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  Qt::KeyboardModifiers modifiers = event->modifiers();
  // Qt reports Shift+Tab as a key of its own; it is turned back into Tab with Shift, so KeyDown
  // handles a single key for both directions.
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    modifiers |= Qt::ShiftModifier;
  }
  // Ignored, the key passes on to the parent widget.
  if (key == Qt::Key_Tab && !DialogCodes().Contains(dcWantTab)) {
    event->ignore();
    return;
  }
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  KeyDown(key, modifiers);
  if (key != 0) {
    const QString text = event->text();
    // Delete's text (127) is no typed character: the key is a command (KeyDown above).
    char ch = enter ? '\r'
                    : (text.size() == 1 && text[0].unicode() < 256 && text[0].unicode() != 127
                           ? static_cast<char>(text[0].unicode())
                           : 0);
    if (ch != 0) {
      const unsigned char code = static_cast<unsigned char>(ch);
      // With editing allowed, backspace (8) and printable characters open the editor. Other
      // control characters go to KeyPress, among them the carriage return that stands for both
      // Enter keys.
      if (options_.Contains(goEditing) && (code == 8 || code >= 32)) {
        ShowEditorChar(ch);
      } else {
        KeyPress(ch);
      }
    }
  }
  // Escape goes on to the parent, and so does Enter in a grid without editing, which lets a dialog
  // close or confirm on them.
  if (key == Qt::Key_Escape || (enter && !options_.Contains(goEditing))) {
    event->ignore();
  } else {
    event->accept();
  }
}

// --- Mouse ---

void TCustomGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool double_click) {
  // The focus is fetched before anything else. If another widget outside the grid holds on to it,
  // the click is dropped and no drag or move begins.
  if (!hasFocus() && focusPolicy() != Qt::NoFocus) {
    setFocus(Qt::MouseFocusReason);
    if (!hasFocus() && QApplication::focusWidget() != nullptr && !isAncestorOf(QApplication::focusWidget())) return;
  }
  if (button != Qt::LeftButton) return;
  if (double_click) {
    DblClick();
    return;
  }
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // Comes before the cell test, because a sizing line lies within the fixed cells that also start
  // a move. The result goes straight into grid_state_ and the sizing members, which the later move
  // and release events read.
  CalcSizingState(x, y, grid_state_, sizing_index_, sizing_pos_, sizing_ofs_, info);
  if (grid_state_ != gsNormal) {
    drag_line_ = TDragLine::Sizing;
    InvalidateDragLine();
    return;
  }
  const TGridCoord hit = MouseCoord(x, y);
  const QPoint point(x, y);
  if (hit.X >= fixed_cols_ && hit.Y >= fixed_rows_) {
    // In an editing grid a click on the current cell opens the editor and a click elsewhere moves
    // there. Selecting by dragging exists only in the other branch.
    if (options_.Contains(goEditing)) {
      if (hit == current_) {
        ShowEditor();
      } else {
        MoveCurrent(hit.X, hit.Y, true, true);
        UpdateEdit();
      }
      if (OnClick) OnClick(this);
    } else {
      grid_state_ = gsSelecting;
      // The timer keeps the selection growing while the pointer rests outside the cells.
      selection_timer_.start();
      if (shift.testFlag(Qt::ShiftModifier)) {
        MoveAnchor(hit);
      } else {
        MoveCurrent(hit.X, hit.Y, true, true);
      }
    }
  } else if (options_.Contains(goRowMoving) && hit.X >= 0 && hit.X < fixed_cols_ && hit.Y >= fixed_rows_) {
    // A press on the fixed part of a scrollable row picks that row up, provided BeginRowDrag
    // agrees. move_index_ remembers the row taken and move_pos_ where it would land; at first they
    // are equal.
    move_index_ = hit.Y;
    move_pos_ = move_index_;
    if (BeginRowDrag(move_index_, move_pos_, point)) {
      grid_state_ = gsRowMoving;
      column_drag_moved_ = false;
      drag_line_ = TDragLine::Moving;
      InvalidateDragLine();
      selection_timer_.start();
    }
  } else if (options_.Contains(goColMoving) && hit.Y >= 0 && hit.Y < fixed_rows_ && hit.X >= fixed_cols_) {
    // The same for a press on the fixed part of a scrollable column. If BeginColumnDrag declines,
    // grid_state_ stays gsNormal.
    move_index_ = hit.X;
    move_pos_ = move_index_;
    if (BeginColumnDrag(move_index_, move_pos_, point)) {
      grid_state_ = gsColMoving;
      column_drag_moved_ = false;
      drag_line_ = TDragLine::Moving;
      InvalidateDragLine();
      selection_timer_.start();
    }
  }
}

void TCustomGrid::MoveAndScroll(int pos, const QPoint& pointer, bool columns) {
  // Runs for mouse moves and for timer ticks alike, so a pointer held past the edge scrolls one
  // cell further at each tick.
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const TGridAxisDrawInfo& axis = columns ? info.Horz : info.Vert;
  const int fixed = columns ? fixed_cols_ : fixed_rows_;
  const int count = columns ? col_count_ : row_count_;
  // Beyond the shown cells the grid scrolls one cell towards the pointer.
  const TGridCoord max_top_left = CalcMaxTopLeft(TGridCoord{col_count_ - 1, row_count_ - 1}, info);
  const int first = columns ? top_left_.X : top_left_.Y;
  const int max_first = columns ? max_top_left.X : max_top_left.Y;
  int new_first = first;
  if (pos < axis.FixedBoundary && first > fixed) {
    new_first = first - 1;
  } else if (pos > axis.FullVisBoundary && first < max_first) {
    new_first = first + 1;
  }
  if (new_first != first) {
    // The drag line is requested at its old place first, because its rectangle is worked out from
    // the present view.
    InvalidateDragLine();
    if (columns) {
      MoveTopLeft(new_first, top_left_.Y);
    } else {
      MoveTopLeft(top_left_.X, new_first);
    }
    // After the scroll other cells lie under the pointer, so the layout is taken anew before the
    // hit test.
    CalcDrawInfo(info);
  }
  int cell = CellAtPos(columns ? info.Horz : info.Vert, pos);
  // A pointer past the last cell means the last cell, and the clamp keeps the target out of the
  // fixed cells.
  if (cell < 0) cell = count - 1;
  cell = std::clamp(cell, fixed, count - 1);
  if (cell == move_pos_) return;
  int origin = move_index_;
  int destination = cell;
  const bool accepted =
      columns ? CheckColumnDrag(origin, destination, pointer) : CheckRowDrag(origin, destination, pointer);
  if (!accepted) return;
  // Requested before and after the change, so that both the old line and the new one are
  // repainted.
  InvalidateDragLine();
  move_pos_ = destination;
  // Stays set even if the column is dragged back to its start, so EndColumnDrag can tell such a
  // drag from a plain click.
  if (columns && move_pos_ != move_index_) column_drag_moved_ = true;
  InvalidateDragLine();
}

void TCustomGrid::MouseMove(Qt::KeyboardModifiers, int x, int y) {
  switch (grid_state_) {
    case gsSelecting: {
      TGridDrawInfo info;
      CalcDrawInfo(info);
      const TGridCoord hit = MouseCoord(x, y);
      // Counts only scrollable cells up to the partly visible one behind the last full cell. The
      // comparison is with the anchor because that is the corner a drag moves.
      if (hit.X >= fixed_cols_ && hit.Y >= fixed_rows_ && hit.X <= info.Horz.LastFullVisibleCell + 1 &&
          hit.Y <= info.Vert.LastFullVisibleCell + 1 && !(hit == anchor_))
        MoveAnchor(hit);
      break;
    }
    case gsColMoving: MoveAndScroll(LogicalX(x), QPoint(x, y), true); break;
    case gsRowMoving: MoveAndScroll(y, QPoint(x, y), false); break;
    case gsColSizing:
      InvalidateDragLine();
      // The offset from the press is added back, so the line keeps its distance to the pointer.
      sizing_pos_ = LogicalX(x) + sizing_ofs_;
      InvalidateDragLine();
      break;
    case gsRowSizing:
      InvalidateDragLine();
      sizing_pos_ = y + sizing_ofs_;
      InvalidateDragLine();
      break;
    case gsNormal: break;
  }
}

void TCustomGrid::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers shift, int x, int y) {
  const TGridState state = grid_state_;
  const QPoint point(x, y);
  switch (state) {
    case gsSelecting:
      // The release point is handled as one last move, while the state is still gsSelecting, so
      // the final cell is not missed.
      MouseMove(shift, x, y);
      selection_timer_.stop();
      grid_state_ = gsNormal;
      UpdateEdit();
      if (OnClick) OnClick(this);
      break;
    case gsColSizing:
    case gsRowSizing: {
      // Has to come before the state goes back to gsNormal: DragLineRect returns an empty
      // rectangle then, and the line would stay on the screen.
      InvalidateDragLine();
      drag_line_ = TDragLine::None;
      grid_state_ = gsNormal;
      TGridDrawInfo info;
      CalcDrawInfo(info);
      const bool cols = state == gsColSizing;
      const TGridAxisDrawInfo& axis = cols ? info.Horz : info.Vert;
      const int start = CellStart(axis, sizing_index_);
      if (start >= 0) {
        // The new size is the distance from the cell's start to the line: a start at 100 and a
        // line at 180 give 80. Sizes of 1 and less are dropped, so dragging cannot make a cell
        // vanish.
        const int size = sizing_pos_ - start;
        if (size > 1) {
          if (cols) {
            SetColWidths(sizing_index_, size);
          } else {
            SetRowHeights(sizing_index_, size);
          }
        }
      }
      UpdateEdit();
      break;
    }
    case gsColMoving: {
      selection_timer_.stop();
      // As with sizing, the line is requested while grid_state_ still tells where it is.
      InvalidateDragLine();
      drag_line_ = TDragLine::None;
      grid_state_ = gsNormal;
      int origin = move_index_;
      int destination = move_pos_;
      // EndColumnDrag has the last word. The state is back to normal by then, so a repaint caused
      // by it or by the move shows no drag line.
      if (EndColumnDrag(column_drag_moved_, origin, destination, point) && origin != destination)
        MoveColumn(origin, destination);
      UpdateEdit();
      break;
    }
    case gsRowMoving: {
      selection_timer_.stop();
      InvalidateDragLine();
      drag_line_ = TDragLine::None;
      grid_state_ = gsNormal;
      int origin = move_index_;
      int destination = move_pos_;
      if (EndRowDrag(origin, destination, point) && origin != destination) MoveRow(origin, destination);
      UpdateEdit();
      break;
    }
    case gsNormal: UpdateEdit(); break;
  }
  grid_state_ = gsNormal;
}

// Ends a running mouse operation without applying it: no size is set and no row or column is
// moved. The line is requested before the state is cleared, for its rectangle depends on the
// state.
void TCustomGrid::CancelMode() {
  selection_timer_.stop();
  if (drag_line_ != TDragLine::None) {
    InvalidateDragLine();
    drag_line_ = TDragLine::None;
  }
  grid_state_ = gsNormal;
}

void TCustomGrid::TimerTick(const QPoint& pointer) {
  if (grid_state_ == gsSelecting) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const int x = LogicalX(pointer.x());
    // The pointer can be outside on both axes at once, so one horizontal and one vertical
    // direction may combine. Inside the fully visible cells the set stays empty and the tick does
    // nothing.
    TGridScrollDirections direction;
    if (x < info.Horz.FixedBoundary) {
      direction.Include(sdLeft);
    } else if (x > info.Horz.FullVisBoundary) {
      direction.Include(sdRight);
    }
    if (pointer.y() < info.Vert.FixedBoundary) {
      direction.Include(sdUp);
    } else if (pointer.y() > info.Vert.FullVisBoundary) {
      direction.Include(sdDown);
    }
    if (!(direction == TGridScrollDirections{})) TimedScroll(direction);
  } else if (grid_state_ == gsColMoving) {
    // The moves of rows and columns do their scrolling in MoveAndScroll, which the tick simply
    // repeats for the resting pointer.
    MoveAndScroll(LogicalX(pointer.x()), pointer, true);
  } else if (grid_state_ == gsRowMoving) {
    MoveAndScroll(pointer.y(), pointer, false);
  }
}

void TCustomGrid::TimedScroll(TGridScrollDirections direction) {
  TGridCoord anchor = anchor_;
  // One cell per tick on each axis, stopping at the fixed cells on one side and at the last cell
  // on the other.
  if (direction.Contains(sdLeft) && anchor.X > fixed_cols_) --anchor.X;
  if (direction.Contains(sdRight) && anchor.X < col_count_ - 1) ++anchor.X;
  if (direction.Contains(sdUp) && anchor.Y > fixed_rows_) --anchor.Y;
  if (direction.Contains(sdDown) && anchor.Y < row_count_ - 1) ++anchor.Y;
  if (anchor == anchor_) return;
  if (anchor.X < anchor_.X || anchor.Y < anchor_.Y) {
    MoveAnchor(anchor);
  } else {
    MoveAnchorInPlace(anchor);
  }
}

void TCustomGrid::SetCursorFor(int x, int y) {
  over_selection_frame_ = false;
  TGridState state = grid_state_;
  // During a drag the cursor follows the running operation, even if the pointer has left the
  // sizing zone; only at rest is the point itself examined.
  if (state == gsNormal) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    int index = 0, pos = 0, ofs = 0;
    CalcSizingState(x, y, state, index, pos, ofs, info);
  }
  QWidget* view = viewport();
  switch (state) {
    case gsNormal: {
      const TGridRect sel = Selection();
      const TRect r = BoxRect(sel.Left, sel.Top, sel.Right, sel.Bottom);
      const bool inside = !r.IsEmpty() && x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
      // Within 2 pixels of the selection's edge, on the inside, the arrow shows and
      // over_selection_frame_ is set. Elsewhere over the grid the cross shows.
      if (inside && (x <= r.Left + 2 || x >= r.Right - 2 || y <= r.Top + 2 || y >= r.Bottom - 2)) {
        over_selection_frame_ = true;
        view->setCursor(Qt::ArrowCursor);
      } else {
        view->setCursor(CrossCursor());
      }
      break;
    }
    case gsRowSizing: view->setCursor(Qt::SplitVCursor); break;
    case gsColSizing: view->setCursor(Qt::SplitHCursor); break;
    default: view->unsetCursor(); break;
  }
}

// Derives the line's client rectangle from grid_state_ and the drag members. An empty rectangle
// means that there is no line or that its target cell does not show.
TRect TCustomGrid::DragLineRect() const {
  const int sw = ScrollableWidth(), sh = ScrollableHeight();
  TRect r;
  switch (grid_state_) {
    case gsColSizing: r = TRect{sizing_pos_, 0, sizing_pos_ + 1, sh}; break;
    case gsRowSizing: r = TRect{0, sizing_pos_, sw, sizing_pos_ + 1}; break;
    case gsColMoving: {
      TGridRect cell{move_pos_, 0, move_pos_, 0};
      TRect c;
      GridRectToScreenRect(cell, c, false, {});
      if (c.IsEmpty()) return {};
      // A column moved to a higher index lands behind the target, so the line stands at the
      // target's far edge, and otherwise at its near edge. In right-to-left layout far and near
      // trade sides.
      const int edge = (move_pos_ > move_index_) != IsRightToLeft() ? c.Right : c.Left;
      r = TRect{edge - kDragLineWidth / 2, 0, edge + kDragLineWidth - kDragLineWidth / 2, sh};
      return r;
    }
    case gsRowMoving: {
      TRect c;
      GridRectToScreenRect(TGridRect{0, move_pos_, 0, move_pos_}, c, false, {});
      if (c.IsEmpty()) return {};
      const int edge = move_pos_ > move_index_ ? c.Bottom : c.Top;
      return TRect{0, edge - kDragLineWidth / 2, sw, edge + kDragLineWidth - kDragLineWidth / 2};
    }
    default: return {};
  }
  // sizing_pos_ is a logical position and has to be flipped. The rectangles for moves come from
  // GridRectToScreenRect, which has flipped them already.
  if (IsRightToLeft() && grid_state_ == gsColSizing) r = TRect{sw - r.Right, r.Top, sw - r.Left, r.Bottom};
  return r;
}

void TCustomGrid::InvalidateDragLine() {
  const TRect r = DragLineRect();
  if (!r.IsEmpty()) viewport()->update(r.ToQRect());
}

void TCustomGrid::DrawDragLine() {
  if (drag_line_ == TDragLine::None || grid_state_ == gsNormal || grid_state_ == gsSelecting) return;
  const TRect r = DragLineRect();
  if (r.IsEmpty()) return;
  canvas_->save();
  // Exclusive or with white inverts the pixels beneath, so the line takes its colour from what it
  // crosses. The painter's mode is restored afterwards.
  canvas_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  canvas_->fillRect(r.ToQRect(), Qt::white);
  canvas_->restore();
}

void TCustomGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), event->modifiers(), p.x(), p.y(), false);
}

void TCustomGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), event->modifiers(), p.x(), p.y(), true);
}

void TCustomGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(event->modifiers(), p.x(), p.y());
  // After MouseMove, so that the cursor fits the state that the move leaves behind.
  SetCursorFor(p.x(), p.y());
}

void TCustomGrid::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseUp(event->button(), event->modifiers(), p.x(), p.y());
  SetCursorFor(p.x(), p.y());
}

void TCustomGrid::wheelEvent(QWheelEvent* event) {
  // Touchpads and fine wheels send small deltas: two of -60 make one step down, and the remainder
  // waits for the next event.
  wheel_accumulator_ += event->angleDelta().y();
  while (wheel_accumulator_ <= -kWheelStep) {
    wheel_accumulator_ += kWheelStep;
    // The wheel moves the current row, not just the view, so SelectCell is asked and OnClick is
    // called for each step. At the last row the notch is used up without a move.
    if (current_.Y < row_count_ - 1) SetRow(current_.Y + 1);
  }
  while (wheel_accumulator_ >= kWheelStep) {
    wheel_accumulator_ -= kWheelStep;
    if (current_.Y > fixed_rows_) SetRow(current_.Y - 1);
  }
  event->accept();
}

void TCustomGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The current cell looks different with and without the focus, so the selection is drawn again
  // on each change of it.
  InvalidateSelection();
  UpdateEdit();
}

void TCustomGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The release of the button may never reach a grid that lost the focus, so a running drag is
  // dropped here.
  if (grid_state_ != gsNormal) CancelMode();
  DoExit();
  InvalidateSelection();
}

void TCustomGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Another viewport size changes how many cells fit, and with that the range and position of both
  // bars.
  UpdateScrollRange();
}

// --- Painting ---

bool TCustomGrid::HasFocusForDrawing() const { return hasFocus(); }

void TCustomGrid::FillClient(const TRect& logical, const QColor& color) {
  const TRect r = ToClient(logical);
  if (!r.IsEmpty()) canvas_->fillRect(r.ToQRect(), color);
}

void TCustomGrid::DrawLines(const TGridDrawInfo& info, bool do_horz, bool do_vert, int col, int row,
                            const TRect& bounds, const QColor& on_color, const QColor& off_color,
                            TGridDrawState state) {
  if (bounds.IsEmpty()) return;
  const bool right_band = state.Contains(gdRightFixed);
  const bool bottom_band = state.Contains(gdBottomFixed);
  const int col_limit = right_band ? right_fixed_cols_ : col_count_;
  const int row_limit = bottom_band ? bottom_fixed_rows_ : row_count_;
  // One axis's lines: after cell `start` (before cell 0 for -1), then after each next cell, up
  // to the far bound.
  auto axis_lines = [&](const TGridAxisDrawInfo& axis, int start, int limit, int near_bound, int far_bound,
                        auto&& draw) {
    // Walks from line to line along one axis. Nothing is drawn if the axis has no line width.
    const int lw = axis.EffectiveLineWidth;
    if (lw <= 0) return;
    long long pos;
    int cell;
    // For -1 the first line lies directly before the area, as used for the corner where both bands
    // meet. For a cell, the first line lies behind that cell, whose start is the near bound.
    if (start < 0) {
      pos = near_bound - lw;
      cell = 0;
    } else {
      pos = near_bound + static_cast<long long>(axis.GetExtent(start));
      cell = start + 1;
    }
    int strokes = 0;
    // max_stroke_, set by Paint from the number of visible cells, puts a ceiling on the lines of
    // one call in addition to the far bound.
    while (pos < static_cast<long long>(far_bound) + lw && strokes < max_stroke_) {
      draw(static_cast<int>(pos), lw);
      ++strokes;
      if (cell >= limit) break;
      pos += lw + static_cast<long long>(axis.GetExtent(cell));
      ++cell;
    }
  };
  auto vertical = [&] {
    const QColor color = do_vert ? on_color : off_color;
    const int shift = IsRightToLeft() && mirror_ ? 1 : 0;
    axis_lines(info.Horz, col, col_limit, bounds.Left, bounds.Right, [&](int x, int lw) {
      FillClient(TRect{x + shift, bounds.Top, x + shift + lw, bounds.Bottom}, color);
    });
  };
  auto horizontal = [&] {
    const QColor color = do_horz ? on_color : off_color;
    axis_lines(info.Vert, row, row_limit, bounds.Top, bounds.Bottom, [&](int y, int lw) {
      FillClient(TRect{bounds.Left, y, bounds.Right, y + lw}, color);
    });
  };
  // What is drawn last stays on top at the crossings. Wanted horizontal lines come after the
  // vertical ones, so vertical lines in the background colour cannot cut gaps into them; without
  // them the order is reversed in favour of the vertical lines.
  if (do_horz) {
    vertical();
    horizontal();
  } else {
    horizontal();
    vertical();
  }
}

// Draws a block of cells from the given first cell and pixel until a stop position or the last
// cell is reached. The include flags choose between the main cells and the bands, for the sizes
// and for the limits. Positions are logical, and each rectangle is flipped just before it is used.
void TCustomGrid::DrawCells(const TGridDrawInfo& info, int acol, int arow, int start_x, int start_y, int stop_x,
                            int stop_y, const QColor& color, TGridDrawState include_state) {
  const bool bottom_band = include_state.Contains(gdBottomFixed);
  const bool right_band = include_state.Contains(gdRightFixed);
  const int row_limit = bottom_band ? bottom_fixed_rows_ : row_count_;
  const int col_limit = right_band ? right_fixed_cols_ : col_count_;
  const TGridRect sel = Selection();
  const bool grid_focused = HasFocusForDrawing();
  const QPalette& pal = palette();
  QPainter& p = *canvas_;
  long long y = start_y;
  for (int row = arow; row < row_limit && y < stop_y; ++row) {
    const int height = bottom_band ? BottomFixedRowHeights(row) : RowHeightAt(row);
    long long x = start_x;
    for (int col = acol; col < col_limit && x < stop_x; ++col) {
      const int width = right_band ? RightFixedColWidths(col) : ColWidthAt(col);
      const TRect logical{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + width),
                          static_cast<int>(y + height)};
      const TRect where = ToClient(logical);
      // Cells outside the exposed region and cells without width are passed over, so DrawCell is
      // not called for them. Their width still counts for the position of the next cell.
      if (width > 0 && clip_.intersects(where.ToQRect())) {
        TGridDrawState state = include_state;
        const bool focused = grid_focused && col == current_.X && row == current_.Y;
        if (focused) state.Include(gdFocused);
        if (col >= sel.Left && col <= sel.Right && row >= sel.Top && row <= sel.Bottom) state.Include(gdSelected);
        // The cell being edited is not drawn at all; its area is left to the editor.
        const bool editing = focused && options_.Contains(goEditing) && editor_mode_;
        if (!editing) {
          if (default_drawing_) {
            // Font and pen are set anew for each cell, since a DrawCell override is free to change
            // them on the shared painter.
            p.setFont(font());
            // The focused cell keeps its normal background unless goDrawFocusSelected or row
            // select asks for the highlight, so it stands out within a larger selection.
            const bool highlight = state.Contains(gdSelected) && (!focused || options_.Contains(goDrawFocusSelected) ||
                                                                  options_.Contains(goRowSelect));
            if (highlight) {
              p.fillRect(where.ToQRect(), pal.color(QPalette::Highlight));
              p.setPen(pal.color(QPalette::HighlightedText));
            } else {
              p.fillRect(where.ToQRect(), color);
              p.setPen(pal.color(QPalette::Text));
            }
          }
          // The background is already filled when default drawing is on; without it, DrawCell has
          // to paint the whole rectangle.
          DrawCell(col, row, where, state);
          if (default_drawing_ && state.Contains(gdFixed) && ctl3d_) {
            // Raised inner edges: shadow right and bottom, highlight left and top, each with
            // the fixed line option of its axis.
            const QRect q = where.ToQRect();
            const QColor shadow = pal.color(QPalette::Mid);
            const QColor light = pal.color(QPalette::Light);
            if (options_.Contains(goFixedVertLine)) {
              p.fillRect(QRect(q.right(), q.top(), 1, q.height()), shadow);
              p.fillRect(QRect(q.left(), q.top(), 1, q.height()), light);
            }
            if (options_.Contains(goFixedHorzLine)) {
              p.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), shadow);
              // One pixel shorter than the cell, so the shadow on the right edge keeps its top
              // corner.
              p.fillRect(QRect(q.left(), q.top(), q.width() - 1, 1), light);
            }
          }
          // With row select the frame is left out here, because Paint draws a single one around
          // the whole row.
          if (default_drawing_ && focused && !(options_.Contains(goEditing) && options_.Contains(goAlwaysShowEditor)) &&
              !options_.Contains(goRowSelect)) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = where.ToQRect();
            option.backgroundColor = pal.color(QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
          }
        }
      }
      x += width + info.Horz.EffectiveLineWidth;
    }
    y += height + info.Vert.EffectiveLineWidth;
  }
}

// Draws the borders between the main area and the bands into the 3 pixels that ScrollableWidth and
// ScrollableHeight leave free: black at offset 0, light at 1 and black at 2, plus outer edges.
// With both bands the lines are joined around the corner.
void TCustomGrid::DrawBandFrames(int sw, int sh, int cw, int ch) {
  const bool bottom = bottom_fixed_rows_ > 0;
  const bool right = right_fixed_cols_ > 0;
  if (!bottom && !right) return;
  QPainter& p = *canvas_;
  // Segments of one pixel, each drawn up to but not including its end point.
  auto segment = [&p](int x1, int y1, int x2, int y2, const QColor& color) {
    if (y1 == y2 && x2 > x1) p.fillRect(QRect(x1, y1, x2 - x1, 1), color);
    if (x1 == x2 && y2 > y1) p.fillRect(QRect(x1, y1, 1, y2 - y1), color);
  };
  const QColor black = Qt::black;
  if (bottom) {
    segment(0, sh + 2, sw + 3, sh + 2, black);
    segment(0, ch - 1, cw, ch - 1, black);
    segment(0, sh, sw + 1, sh, black);
  }
  if (right) {
    segment(sw + 2, 0, sw + 2, sh + 1, black);
    segment(sw, 0, sw, sh + 1, black);
  }
  if (bottom && right) {
    segment(cw - 1, sh, cw - 1, ch, black);
    segment(sw, sh, sw, ch, black);
    segment(sw, sh, cw - 1, sh, black);
  }
  const QColor light = palette().color(QPalette::Light);
  if (bottom) segment(0, sh + 1, sw + 2, sh + 1, light);
  if (bottom && right) {
    segment(sw + 1, sh + 2, sw + 1, ch, light);
    segment(sw + 2, sh + 1, cw - 1, sh + 1, light);
  }
  if (right) segment(sw + 1, 0, sw + 1, sh + 2, light);
}

void TCustomGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // canvas_ points to a painter on the stack, so it is valid only during this event and is cleared
  // at the end.
  canvas_ = &painter;
  // A copy of the exposed region, which Paint narrows step by step as areas are finished.
  // DrawCells tests against it.
  clip_ = event->region();
  painter.setClipRegion(clip_);
  // No exception may leave an event handler: a cell that fails to draw stays as it is until
  // the next paint.
  IgnoreFailure("a failed paint leaves the area to the next one", [this] { Paint(); });
  canvas_ = nullptr;
}

void TCustomGrid::Paint() {
  QPainter& p = *canvas_;
  const int cw = ClientWidth(), ch = ClientHeight();
  const int sw = ScrollableWidth(), sh = ScrollableHeight();
  const int lw = grid_line_width_;
  const bool rtl = IsRightToLeft();
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // An upper bound for the lines one DrawLines call may draw: the visible cells with the fixed
  // ones, at least 30, plus 3.
  max_stroke_ = std::max({30, info.Horz.LastFullVisibleCell - top_left_.X + fixed_cols_,
                          info.Vert.LastFullVisibleCell - top_left_.Y + fixed_rows_}) +
                3;
  // Light grey lines would vanish on a silver background, so that one gets a darker grey.
  const QColor line_color = IsSilver(color_) ? QColor(128, 128, 128) : QColor(192, 192, 192);
  const bool has_lines = info.Horz.EffectiveLineWidth > 0 || info.Vert.EffectiveLineWidth > 0;
  const bool bottom = bottom_fixed_rows_ > 0;
  const bool right = right_fixed_cols_ > 0;
  const QColor black = Qt::black;

  if (bottom || right) {
    // The bands are drawn from copies, because the band functions overwrite the cell sizes and
    // last index that the main area still needs.
    TGridDrawInfo corner = info;
    CalcBottomFixedInfo(corner);
    CalcRightFixedInfo(corner);
    if (bottom && right)
      DrawCells(corner, 0, 0, sw + 3, sh + 3, cw, ch, fixed_color_, {gdFixed, gdBottomFixed, gdRightFixed});
    if (has_lines) {
      DrawBandFrames(sw, sh, cw, ch);
      if (bottom && right) {
        const bool horz_black =
            options_.Contains(goHorzRightFixedFixedLine) && options_.Contains(goHorzBottomFixedFixedLine);
        const bool vert_black =
            options_.Contains(goVertRightFixedFixedLine) && options_.Contains(goVertBottomFixedFixedLine);
        // The -1 starts the lines in front of the first corner cell, and both line directions are
        // black only if each of the two bands wants it.
        DrawLines(corner, horz_black, vert_black, -1, -1, TRect{sw + 3, sh + 3, cw, ch}, black, fixed_color_,
                  {gdBottomFixed, gdRightFixed});
      }
    }
    // Fills the part of the bottom band to the side of the last column, where no cell draws.
    // mirror_ is on for just this fill, as the bottom band follows the reading direction.
    if (bottom && info.Horz.GridBoundary < sw + 3 - 3 * lw) {
      mirror_ = rtl;
      FillClient(TRect{info.Horz.GridBoundary, sh + 3, sw + 3 - 3 * lw, ch}, color_);
      mirror_ = false;
    }
    if (right && info.Vert.GridBoundary < sh + 3 - 3 * lw)
      FillClient(TRect{sw + 3, info.Vert.GridBoundary, cw, sh + 3 - 3 * lw}, color_);
    // The corner is finished and leaves the clip, so the band cells and lines that follow cannot
    // paint over it.
    clip_ -= QRegion(sw, sh, cw - sw, ch - sh);
    p.setClipRegion(clip_);
    if (bottom && has_lines) {
      TGridDrawInfo band = info;
      CalcBottomFixedInfo(band);
      mirror_ = rtl;
      DrawLines(band, options_.Contains(goHorzBottomFixedFixedLine), options_.Contains(goVertBottomFixedFixedLine), 0,
                0, TRect{0, sh + 3, info.Horz.FixedBoundary, ch}, black, fixed_color_, {gdBottomFixed});
      DrawLines(band, options_.Contains(goHorzBottomFixedLine), options_.Contains(goVertBottomFixedLine), top_left_.X,
                0, TRect{info.Horz.FixedBoundary, sh + 3, info.Horz.GridBoundary, ch}, line_color, color_,
                {gdBottomFixed});
      mirror_ = false;
    }
    if (right && has_lines) {
      TGridDrawInfo band = info;
      CalcRightFixedInfo(band);
      DrawLines(band, options_.Contains(goHorzRightFixedFixedLine), options_.Contains(goVertRightFixedFixedLine), 0, 0,
                TRect{sw + 3, 0, cw, info.Vert.FixedBoundary}, black, fixed_color_, {gdRightFixed});
      DrawLines(band, options_.Contains(goHorzRightFixedLine), options_.Contains(goVertRightFixedLine), 0, top_left_.Y,
                TRect{sw + 3, info.Vert.FixedBoundary, cw, info.Vert.GridBoundary}, line_color, color_, {gdRightFixed});
    }
    CalcDrawInfo(info);
    if (bottom) {
      mirror_ = rtl;
      DrawCells(info, 0, 0, 0, sh + 3, info.Horz.FixedBoundary, ch, fixed_color_, {gdFixed, gdBottomFixed});
      // The offset shifts a single wide column by pixels in the band just as in the main area,
      // which keeps the two in line.
      DrawCells(info, top_left_.X, 0, info.Horz.FixedBoundary - col_offset_, sh + 3, sw + 3 - lw, ch, color_,
                {gdBottomFixed});
      mirror_ = false;
    }
    if (right) {
      DrawCells(info, 0, 0, sw + 3, 0, cw, info.Vert.FixedBoundary, fixed_color_, {gdFixed, gdRightFixed});
      DrawCells(info, 0, top_left_.Y, sw + 3, info.Vert.FixedBoundary, cw, sh + 3 - lw, color_, {gdRightFixed});
    }
  }

  // The main area, confined to the scrollable rectangle.
  clip_ &= QRegion(0, 0, sw, sh);
  p.setClipRegion(clip_);
  mirror_ = rtl;
  const int hf = info.Horz.FixedBoundary, hg = info.Horz.GridBoundary;
  const int vf = info.Vert.FixedBoundary, vg = info.Vert.GridBoundary;
  // Fixed corner, fixed rows, fixed columns and scrolled cells each get their own lines, since the
  // fixed parts take black lines and the scrolled ones the line colour.
  if (has_lines) {
    const bool fixed_horz = options_.Contains(goFixedHorzLine), fixed_vert = options_.Contains(goFixedVertLine);
    DrawLines(info, fixed_horz, fixed_vert, 0, 0, TRect{0, 0, hf, vf}, black, fixed_color_, {});
    DrawLines(info, fixed_horz, fixed_vert, top_left_.X, 0, TRect{hf, 0, hg, vf}, black, fixed_color_, {});
    DrawLines(info, fixed_horz, fixed_vert, 0, top_left_.Y, TRect{0, vf, hf, vg}, black, fixed_color_, {});
    DrawLines(info, options_.Contains(goHorzLine), options_.Contains(goVertLine), top_left_.X, top_left_.Y,
              TRect{hf, vf, hg, vg}, line_color, color_, {});
  }
  // The cells follow in the same four parts. Each one leaves the line width free behind it, so the
  // lines drawn before stay visible.
  DrawCells(info, 0, 0, 0, 0, hf, vf, fixed_color_, {gdFixed});
  // Starts further left by the pixel offset of a single wide column; the scrolled cells below
  // start at the same place, so the heading stays above its column.
  DrawCells(info, top_left_.X, 0, hf - col_offset_, 0, hg, vf, fixed_color_, {gdFixed});
  DrawCells(info, 0, top_left_.Y, 0, vf, hf, vg, fixed_color_, {gdFixed});
  DrawCells(info, top_left_.X, top_left_.Y, hf - col_offset_, vf, hg, vg, color_, {});
  if (options_.Contains(goRowSelect) && default_drawing_ && HasFocusForDrawing()) {
    const TGridRect sel = Selection();
    // BoxRect returns client coordinates that are already flipped for right-to-left layout, so
    // they must not pass through ToClient again.
    const TRect r = BoxRect(sel.Left, sel.Top, sel.Right, sel.Bottom);
    if (!r.IsEmpty()) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      option.rect = r.ToQRect();
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
  }
  const int he = info.Horz.GridExtent, ve = info.Vert.GridExtent;
  // Fills the room beside the last column and then the room below the last row, which no cell
  // covers and Qt does not erase.
  if (hg < he) FillClient(TRect{hg, 0, he, vg}, color_);
  if (vg < ve) FillClient(TRect{0, vg, he, ve}, color_);
  // Switched off before the drag line, whose rectangle is in client coordinates already. The line
  // comes last because it inverts the finished picture.
  mirror_ = false;
  DrawDragLine();
}

// --- TDrawGrid ---

void TDrawGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  // The callback draws the content over the background that DrawCells has filled. Without one, the
  // cell shows only that background and its frame.
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

bool TDrawGrid::SelectCell(int col, int row) {
  // The answer starts as true, so without a callback, or with one that leaves it alone, the cell
  // can be selected.
  bool can_select = true;
  if (OnSelectCell) OnSelectCell(this, col, row, can_select);
  return can_select;
}

void TDrawGrid::ColumnMoved(int from_index, int to_index) {
  // Reports a move that the grid has already made, so a callback can put its own data into the
  // same order.
  if (OnColumnMoved) OnColumnMoved(this, from_index, to_index);
}

void TDrawGrid::RowMoved(int from_index, int to_index) {
  if (OnRowMoved) OnRowMoved(this, from_index, to_index);
}

std::string TDrawGrid::GetEditText(int col, int row) {
  // Without a callback the text is empty.
  std::string value;
  if (OnGetEditText) OnGetEditText(this, col, row, value);
  return value;
}

std::string TDrawGrid::GetEditMask(int col, int row) {
  std::string value;
  if (OnGetEditMask) OnGetEditMask(this, col, row, value);
  return value;
}

void TDrawGrid::SetEditText(int col, int row, const std::string& value) {
  if (OnSetEditText) OnSetEditText(this, col, row, value);
}

void TDrawGrid::TopLeftChanged() {
  // Called by MoveTopLeftFrom after the view has moved, and not when the top-left cell stays the
  // same.
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

}  // namespace qv
