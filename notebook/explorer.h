#pragma once
// TExplorer: the two-pane panel the data explorer of a notebook is built on. A title bar over
// each pane, a tree on the left, a string grid on the right, a splitter between them and a
// status line at the bottom. It knows nothing of data: it lays its parts out, keeps the title
// and status texts, and lets a double click in the grid open the matching child in the tree.
// GUI thread only.

#include <QFont>
#include <QFrame>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grids/base/string_grid.h"

class QLabel;

namespace qv {

class TGridManager;
class TSplitter;

// The style of one explorer grid column.
struct TCellStyle {
  TCellStyle();
  Qt::Alignment Alignment = Qt::AlignLeft;
  QFont Font;
  QColor Color;
};

// The explorer's grid: a string grid with its own drawing, a style per column and only the
// cells of column 0 selectable.
class TExplorerGrid : public TStringGrid {
public:
  explicit TExplorerGrid(QWidget* parent = nullptr);
  ~TExplorerGrid() override;

  // Every cell emptied; one column as wide as the grid less 2, two rows, one fixed row.
  virtual void Clear();
  // At least column + 1 columns; `text` goes into row 0 of the column.
  void SetColumnTitle(int column, const std::string& text);
  // The column's style, made with the defaults when missing.
  TCellStyle& GetCellStyle(int column);
  // A new style for the column, copied from `source` when given.
  void SetCellStyle(int column, const TCellStyle* source);
  // Every column as wide as its widest text (cut to 255) + 8, each text's width limited to
  // the client width; at most 10240, at least 25.
  void AutoSizeColumns();
  void InvalidateCell(int col, int row) override { TStringGrid::InvalidateCell(col, row); }

  // Right or left button down over the grid (before the grid handles it).
  std::function<void(TExplorerGrid*, Qt::MouseButton, int x, int y)> OnMouseDown;
  std::function<void(TExplorerGrid*)> OnDblClick;
  // Asked before a click is handled: whether the grid may take the click (the notebook's
  // active grid let go of its field edit). None: always.
  std::function<bool()> CanTakeClick;

protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  void DblClick() override;
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool double_click) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  std::vector<std::unique_ptr<TCellStyle>> styles_;
};

// The explorer's tree: read-only, selection kept visible, a changed selection reported after
// 250 ms.
class TMyTreeView : public QTreeWidget {
public:
  explicit TMyTreeView(QWidget* parent = nullptr);

  // The selected node changed (reported once the selection rested for 250 ms).
  std::function<void(QTreeWidgetItem*)> OnChange;
  // A node is about to be expanded (its children may be listed now).
  std::function<void(QTreeWidgetItem*)> OnExpanding;
  // Asked before a click is handled; none: always.
  std::function<bool()> CanTakeClick;
  // Reports the current node at once (tests and callers that cannot wait).
  void FlushChange();
  bool ChangePending() const { return change_timer_.isActive(); }
  // Forgets a change not yet reported.
  void CancelChange() { change_timer_.stop(); }

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  QTimer change_timer_;
};

class TExplorer : public QFrame {
public:
  explicit TExplorer(QWidget* parent = nullptr);
  ~TExplorer() override;

  int PanelHeights() const { return panel_heights_; }
  void SetPanelHeights(int value);
  int SplitterLeft() const { return splitter_left_; }
  void SetSplitterLeft(int value);
  int SplitterWidth() const { return splitter_width_; }
  void SetSplitterWidth(int value);
  // SplitterLeft as a percentage of the width (rounded, halves to even); written: at least
  // 200 pixels.
  int SplitterPercentage() const;
  void SetSplitterPercentage(int value);
  int LeftStatusWidth() const { return left_status_width_; }
  void SetLeftStatusWidth(int value);
  // The texts as written with every single "&" doubled, read back as held.
  std::string LeftTitle() const;
  void SetLeftTitle(const std::string& text);
  std::string RightTitle() const;
  void SetRightTitle(const std::string& text);
  std::string LeftStatus() const;
  void SetLeftStatus(const std::string& text);
  std::string RightStatus() const;
  void SetRightStatus(const std::string& text);

  TMyTreeView* Tree() const { return tree_; }
  TExplorerGrid* Grid() const { return grid_; }
  TSplitter* Splitter() const { return splitter_; }

  // Empties the tree and the grid.
  virtual void Clear();
  // Row 0 < row < the row count becomes the grid's current row (-1: the current one), then
  // ExploreGridRow.
  void Explore(int row);
  // The child of the selected node at the grid's current row - 1 becomes selected and is
  // expanded; nothing beyond the children.
  void ExploreGridRow();
  void Layout();

protected:
  void resizeEvent(QResizeEvent* event) override;
  // The notebook grid whose field edit a click here ends first (none: no such grid).
  virtual TGridManager* GetActiveNotebookGrid() { return nullptr; }

private:
  void SetPanelText(QLabel* label, std::string& held, const std::string& text);
  bool LetActiveGridGo();

  QLabel* left_title_;
  QLabel* right_title_;
  TSplitter* splitter_;
  QFrame* tree_panel_;
  TMyTreeView* tree_;
  QFrame* grid_panel_;
  TExplorerGrid* grid_;
  QFrame* status_panel_;
  QLabel* left_status_;
  QLabel* right_status_;
  std::string left_title_text_, right_title_text_, left_status_text_, right_status_text_;
  int panel_heights_ = 21;
  int splitter_left_ = 0;
  int splitter_width_ = 4;
  int left_status_width_ = 150;
};

}  // namespace qv
