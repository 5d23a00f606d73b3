#pragma once
// The grid base of every data grid: an owner-painted grid of cells in columns and rows with
// fixed (title) columns at the left and fixed rows at the top, a scrollable cell area, a
// current cell and a rectangular selection, sizing and moving with the mouse, keyboard
// navigation and scroll bars on positions 0..127. Each cell is painted by the virtual DrawCell.
//
// Beside the platform grid's regions it has two bands of frozen cells: RightFixedCols columns
// along the right edge and BottomFixedRows rows along the bottom (the totals of the grid
// manager). The cell area is confined to the rectangle the bands leave free, ScrollableWidth x
// ScrollableHeight (SW x SH); a 3-pixel separator lies between it and each band. A band cell
// is addressed as (column, row) with the index that runs along the band the main one and the
// index across it the band's own.
//
// The grid has no in-place editor: descendants show their own through the editor hooks
// (CanEditShow is called whenever the editor should follow the current cell).
//
// Rectangles here are the Windows kind: Right and Bottom lie just outside the area.

#include <QAbstractScrollArea>
#include <QColor>
#include <QRegion>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "grids/base/grid_rect.h"
#include "platform/reflect/published.h"
#include "platform/rtl/exceptions.h"

class QPainter;

namespace qv {

QV_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

struct TGridCoord {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// A client rectangle; Right and Bottom are exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
  friend bool operator==(const TRect&, const TRect&) = default;
};

enum TGridOption {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking,
  goHorzBottomFixedFixedLine,
  goHorzBottomFixedLine,
  goVertBottomFixedFixedLine,
  goVertBottomFixedLine,
  goHorzRightFixedFixedLine,
  goHorzRightFixedLine,
  goVertRightFixedFixedLine,
  goVertRightFixedLine,
};
using TGridOptions = TSet<TGridOption>;
inline constexpr std::uint64_t kDefaultGridOptions = 0x7F801F;

enum TGridDrawStateValue { gdSelected, gdFocused, gdFixed, gdBottomFixed, gdRightFixed };
using TGridDrawState = TSet<TGridDrawStateValue>;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TBorderStyle { bsNone, bsSingle };
enum TGridScrollDirection { sdLeft, sdRight, sdUp, sdDown };
using TGridScrollDirections = TSet<TGridScrollDirection>;

class TCustomGrid;

// Which extents an axis of a draw info reads.
enum class TGridExtentKind { ColWidths, RowHeights, RightFixedColWidths, BottomFixedRowHeights };

struct TGridAxisDrawInfo {
  int EffectiveLineWidth = 0;
  int FixedBoundary = 0;
  int GridBoundary = 0;
  int GridExtent = 0;
  int LastFullVisibleCell = 0;
  int FullVisBoundary = 0;
  int FixedCellCount = 0;
  int FirstGridCell = 0;
  int GridCellCount = 0;
  const TCustomGrid* Grid = nullptr;
  TGridExtentKind Kind = TGridExtentKind::ColWidths;
  // The extent of cell `index` of this axis.
  int GetExtent(int index) const;
  // True when every cell of this axis has the same extent, a positive one (given in `extent`):
  // the rows of a grid that keeps no row heights of its own.
  bool UniformExtent(int& extent) const;
};

struct TGridDrawInfo {
  TGridAxisDrawInfo Horz;
  TGridAxisDrawInfo Vert;
};

// What the grid asks of the keyboard (the dialog codes of the platform).
enum TGridDialogCode { dcWantArrows, dcWantChars, dcWantTab };
using TGridDialogCodes = TSet<TGridDialogCode>;

class TCustomGrid : public QAbstractScrollArea {
public:
  // The largest number of entries of a column-width or row-height array.
  static constexpr int kMaxExtentCount = 134217725;

  explicit TCustomGrid(QWidget* parent = nullptr);
  ~TCustomGrid() override;

  // --- Counts and extents ---
  int ColCount() const { return col_count_; }
  void SetColCount(int value);
  int RowCount() const { return row_count_; }
  void SetRowCount(int value);
  int FixedCols() const { return fixed_cols_; }
  void SetFixedCols(int value);
  int FixedRows() const { return fixed_rows_; }
  void SetFixedRows(int value);
  int RightFixedCols() const { return right_fixed_cols_; }
  void SetRightFixedCols(int value);
  int BottomFixedRows() const { return bottom_fixed_rows_; }
  void SetBottomFixedRows(int value);
  int DefaultColWidth() const { return default_col_width_; }
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return default_row_height_; }
  void SetDefaultRowHeight(int value);
  int DefaultRightFixedColWidth() const { return default_right_fixed_col_width_; }
  void SetDefaultRightFixedColWidth(int value);
  int DefaultBottomFixedRowHeight() const { return default_bottom_fixed_row_height_; }
  void SetDefaultBottomFixedRowHeight(int value);
  // Width of column `index`; "Grid index out of range" outside 0..ColCount-1.
  int ColWidths(int index) const;
  void SetColWidths(int index, int value);
  int RowHeights(int index) const;
  void SetRowHeights(int index, int value);
  // The band extents: the defaults for every index.
  int RightFixedColWidths(int) const { return default_right_fixed_col_width_; }
  int BottomFixedRowHeights(int) const { return default_bottom_fixed_row_height_; }
  // The extent of any index without the range check (the default where nothing is stored).
  int ColWidthAt(int index) const;
  int RowHeightAt(int index) const;
  bool TabStops(int index) const;
  void SetTabStops(int index, bool value);
  // Whether an extent array exists (nothing is kept per column or row until one is set).
  bool HasColWidths() const { return !col_widths_.empty(); }
  bool HasRowHeights() const { return !row_heights_.empty(); }
  int GridLineWidth() const { return grid_line_width_; }
  void SetGridLineWidth(int value);

  // --- Appearance ---
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions value);
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle value);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle value);
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool value);
  QColor Color() const { return color_; }
  void SetColor(const QColor& value);
  QColor FixedColor() const { return fixed_color_; }
  void SetFixedColor(const QColor& value);
  bool DefaultDrawing() const { return default_drawing_; }
  void SetDefaultDrawing(bool value);

  // --- Position and selection ---
  int Col() const { return current_.X; }
  int Row() const { return current_.Y; }
  // Overridable setters of the current cell: FocusCell when the value differs.
  virtual void SetCol(int value);
  virtual void SetRow(int value);
  int LeftCol() const { return top_left_.X; }
  void SetLeftCol(int value);
  int TopRow() const { return top_left_.Y; }
  void SetTopRow(int value);
  TGridCoord Anchor() const { return anchor_; }
  // The rectangle spanned by the anchor and the current cell.
  TGridRect Selection() const;
  void SetSelection(const TGridRect& value);
  int VisibleColCount() const;
  int VisibleRowCount() const;
  bool OverSelectionFrame() const { return over_selection_frame_; }
  bool ColumnDragMoved() const { return column_drag_moved_; }
  TGridState GridState() const { return grid_state_; }
  int ColOffset() const { return col_offset_; }
  bool EditorMode() const { return editor_mode_; }
  void SetEditorMode(bool value);

  // --- Geometry ---
  // The width and height of the cell area left free by the bands.
  virtual int ScrollableWidth() const;
  virtual int ScrollableHeight() const;
  // The client (viewport) size.
  int ClientWidth() const;
  int ClientHeight() const;
  void CalcDrawInfo(TGridDrawInfo& info) const;
  void CalcRightFixedInfo(TGridDrawInfo& info) const;
  void CalcBottomFixedInfo(TGridDrawInfo& info) const;
  // The client rectangle of a block of cells of the region `state` names (main area, bottom
  // band, right band or corner); empty where nothing of it is visible.
  void GridRectToScreenRect(const TGridRect& grid_rect, TRect& rect, bool include_line, TGridDrawState state) const;
  TRect BoxRect(int left, int top, int right, int bottom) const;
  TRect CellRect(int col, int row) const;
  // The main cell under a client point (a point in a band gives the main cell that would lie
  // there); {-1, -1} beyond the last column or row.
  TGridCoord MouseCoord(int x, int y) const;
  void MouseToCell(int x, int y, int& col, int& row) const;
  bool Sizing(int x, int y) const;
  TGridCoord CalcMaxTopLeft(const TGridCoord& coord, const TGridDrawInfo& info) const;
  virtual void CalcSizingState(int x, int y, TGridState& state, int& index, int& sizing_pos, int& sizing_ofs,
                               TGridDrawInfo& info) const;

  // --- Moving ---
  void MoveColRow(int col, int row, bool move_anchor, bool show);
  void MoveCurrent(int col, int row, bool move_anchor, bool show);
  void FocusCell(int col, int row, bool move_anchor);
  void MoveTopLeft(int left, int top);
  void MoveAnchor(const TGridCoord& coord);
  void MoveAnchorInPlace(const TGridCoord& coord);
  void MoveColumn(int from_index, int to_index);
  void MoveRow(int from_index, int to_index);
  virtual void DeleteColumn(int col);
  virtual void DeleteRow(int row);

  // --- Repainting ---
  bool TakesUpdates() const;
  void InvalidateRect(const TGridRect& rect, TGridDrawState state);
  virtual void InvalidateCell(int col, int row);
  void InvalidateBottomFixedCell(int col, int row);
  void InvalidateCol(int col);
  void InvalidateRow(int row);
  void InvalidateVisibleCells();
  void InvalidateGrid();
  void UpdateScrollPos();
  void UpdateScrollRange();

  // --- Editor hooks ---
  void ShowEditor();
  void HideEditor();
  void ShowEditorChar(char ch);
  void InvalidateEditor();
  void UpdateEdit();

  // --- Keyboard and mouse, callable as the platform's handlers ---
  // The keys the grid wants for itself.
  TGridDialogCodes DialogCodes() const;
  virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
  virtual void KeyPress(char& key);
  virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool double_click);
  virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
  virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  // Chooses the pointer for client point (x, y) and sets OverSelectionFrame.
  void SetCursorFor(int x, int y);
  // Ends a mouse action as the loss of capture does.
  void CancelMode();
  // One tick of the selection timer (the pointer in client coordinates).
  void TimerTick(const QPoint& pointer);
  // The scroll-bar messages: a QAbstractSlider::SliderAction, with the thumb position for
  // SliderMove (thumb tracking) and for kThumbPosition (a released thumb).
  virtual void ScrollBarAction(Qt::Orientation bar, int action, int thumb = -1);
  // The action ScrollBarAction takes for a thumb released at `thumb`.
  static constexpr int kThumbPosition = 100;

  // The 15 x 15 cross cursor, hot spot (7, 7), made once per process.
  static const QCursor& CrossCursor();

  // The QPainter of the paint in progress; null outside painting.
  QPainter* Canvas() const { return canvas_; }

  // The Click event, fired by FocusCell and the end of a mouse selection.
  std::function<void(TCustomGrid*)> OnClick;

protected:
  // --- Virtual operations of the grid ---
  virtual void SelectionMoved(const TGridRect& old_sel);
  virtual bool CanEditShow();
  virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) = 0;
  virtual bool SelectCell(int col, int row);

  // --- Overridable hooks ---
  virtual void AdjustSize(int index, int amount, bool rows);
  virtual bool CanEditAcceptKey(char) { return true; }
  virtual bool CanGridAcceptKey(int, Qt::KeyboardModifiers) { return true; }
  virtual bool CanEditModify() { return can_edit_modify_; }
  virtual std::string GetEditText(int, int) { return {}; }
  virtual std::string GetEditMask(int, int) { return {}; }
  virtual void SetEditText(int, int, const std::string&) {}
  virtual int GetEditLimit() { return 0; }
  virtual void ColumnMoved(int, int) {}
  virtual void RowMoved(int, int) {}
  virtual void SizeChanged(int, int) {}
  virtual void TopLeftChanged() {}
  virtual void TimedScroll(TGridScrollDirections direction);
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();
  virtual bool BeginColumnDrag(int&, int&, const QPoint&) { return true; }
  virtual bool BeginRowDrag(int&, int&, const QPoint&) { return true; }
  virtual bool CheckColumnDrag(int&, int&, const QPoint&) { return true; }
  virtual bool CheckRowDrag(int&, int&, const QPoint&) { return true; }
  virtual bool EndColumnDrag(bool, int&, int&, const QPoint&) { return true; }
  virtual bool EndRowDrag(int&, int&, const QPoint&) { return true; }
  virtual void HideEdit() {}
  virtual void DblClick() {}
  virtual void DoExit();
  // The grid's own painting, into Canvas(); `clip` is the area to paint.
  virtual void Paint();
  // Resets top-left, current cell and anchor to the first scrollable cell.
  void Initialize();
  bool IsRightToLeft() const;

  // --- Qt events ---
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool next) override;

private:
  enum class TDragLine { None, Sizing, Moving };

  void CalcAxis(TGridAxisDrawInfo& axis, int extent) const;
  // The rows' axis of CalcDrawInfo alone.
  void CalcRowAxis(TGridAxisDrawInfo& axis) const;
  // UpdateScrollPos with the drawing information of the grid as it is now.
  void UpdateScrollPosWith(const TGridDrawInfo& info);
  int CalcMaxCell(const TGridAxisDrawInfo& axis, int start) const;
  void ChangeSize(int new_col_count, int new_row_count);
  void ClampInView(const TGridCoord& coord);
  // MoveTopLeft given the drawing information of the grid before the move (null: none).
  void MoveTopLeftFrom(int left, int top, const TGridDrawInfo* before);
  // Scrolls the cells by (dx, dy); `info` is the grid's drawing information after the move.
  void ScrollData(int dx, int dy, const TGridDrawInfo& info);
  bool CalcScroll(const TGridAxisDrawInfo& axis, int old_pos, int new_pos, int& amount) const;
  void SetBandCount(int& field, int value);
  void DrawLines(const TGridDrawInfo& info, bool do_horz, bool do_vert, int col, int row, const TRect& bounds,
                 const QColor& on_color, const QColor& off_color, TGridDrawState state);
  void DrawCells(const TGridDrawInfo& info, int col, int row, int start_x, int start_y, int stop_x, int stop_y,
                 const QColor& color, TGridDrawState include_state);
  void DrawBandFrames(int sw, int sh, int cw, int ch);
  void DrawDragLine();
  void InvalidateDragLine();
  TRect DragLineRect() const;
  void MoveAndScroll(int pos, const QPoint& pointer, bool columns);
  int CellAtPos(const TGridAxisDrawInfo& axis, int pos) const;
  TRect SelectionScreenRect(const TGridRect& sel) const;
  bool HasFocusForDrawing() const;
  void SetScrollBar(Qt::Orientation bar, int maximum, int position);
  int ThumbToCell(int thumb, int min_cell, int max_cell) const;
  TRect ToClient(const TRect& logical) const;
  int LogicalX(int client_x) const;
  bool MainAxisRange(const TGridAxisDrawInfo& axis, int lo, int hi, bool include_line, int& near_edge,
                     int& far_edge) const;
  bool BandAxisRange(const TGridAxisDrawInfo& axis, int lo, int hi, bool include_line, int& near_edge,
                     int& far_edge) const;
  int CellStart(const TGridAxisDrawInfo& axis, int cell) const;
  void FillClient(const TRect& logical, const QColor& color);
  void InvalidateSelection();

  TGridCoord anchor_;
  bool over_selection_frame_ = false;
  TBorderStyle border_style_ = bsSingle;
  bool can_edit_modify_ = true;
  int col_count_ = 5;
  std::vector<int> col_widths_;
  std::vector<char> tab_stops_;
  TGridCoord current_;
  int default_col_width_ = 64;
  int default_right_fixed_col_width_ = 64;
  int default_row_height_ = 24;
  int default_bottom_fixed_row_height_ = 24;
  int fixed_cols_ = 1;
  int bottom_fixed_rows_ = 0;
  int fixed_rows_ = 1;
  int right_fixed_cols_ = 0;
  QColor fixed_color_;
  QColor color_;
  int grid_line_width_ = 1;
  TGridOptions options_ = TGridOptions::FromBits(kDefaultGridOptions);
  int row_count_ = 5;
  std::vector<int> row_heights_;
  TScrollStyle scroll_bars_ = ssBoth;
  TGridCoord top_left_;
  int sizing_index_ = 0;
  int sizing_pos_ = 0;
  int sizing_ofs_ = 0;
  int move_index_ = 0;
  int move_pos_ = 0;
  bool column_drag_moved_ = false;
  int inplace_col_ = -1;
  int inplace_row_ = -1;
  int col_offset_ = 0;
  bool default_drawing_ = true;
  bool editor_mode_ = false;
  TGridState grid_state_ = gsNormal;
  bool ctl3d_ = true;

  TDragLine drag_line_ = TDragLine::None;
  QTimer selection_timer_;
  QPainter* canvas_ = nullptr;
  QRegion clip_;
  int wheel_accumulator_ = 0;
  bool mirror_ = false;
  int max_stroke_ = 0;
};

// The owner-draw grid: DrawCell and SelectCell go to events.
class TDrawGrid : public TCustomGrid {
public:
  using TCustomGrid::TCustomGrid;

  std::function<void(TDrawGrid*, int col, int row, const TRect& rect, TGridDrawState state)> OnDrawCell;
  std::function<void(TDrawGrid*, int col, int row, bool& can_select)> OnSelectCell;
  std::function<void(TDrawGrid*, int from_index, int to_index)> OnColumnMoved;
  std::function<void(TDrawGrid*, int from_index, int to_index)> OnRowMoved;
  std::function<void(TDrawGrid*, int col, int row, std::string& value)> OnGetEditText;
  std::function<void(TDrawGrid*, int col, int row, std::string& value)> OnGetEditMask;
  std::function<void(TDrawGrid*, int col, int row, const std::string& value)> OnSetEditText;
  std::function<void(TDrawGrid*)> OnTopLeftChanged;

protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  void ColumnMoved(int from_index, int to_index) override;
  void RowMoved(int from_index, int to_index) override;
  std::string GetEditText(int col, int row) override;
  std::string GetEditMask(int col, int row) override;
  void SetEditText(int col, int row, const std::string& value) override;
  void TopLeftChanged() override;
};

}  // namespace qv
