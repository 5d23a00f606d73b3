/*
 * Stores cell texts and objects in one sparse list per row and paints the texts. The row and
 * column views hold no data of their own: each call turns their signed index into a column and a
 * row and goes back to the grid. A write makes the row list and both views if needed and then
 * calls Update, which repaints the cell or, during an update, only notes that a repaint is due.
 * The grid owns the row lists and views through raw pointers in its sparse lists.
 */
#include "grids/base/string_grid.h"

#include <QPainter>
#include <algorithm>

namespace qv {

// --- TStringGridStrings ---

TStringGridStrings::TStringGridStrings(TStringGrid& grid, int index) : grid_(grid), index_(index) {}

int TStringGridStrings::Count() const {
  if (index_ > 0) return grid_.ColCount();
  if (index_ < 0) return grid_.RowCount();
  return 0;
}

std::string TStringGridStrings::Get(int index) const {
  // An index_ of 3 is row 2, from 3 - 1, and an index_ of -3 is column 2, from 3 - 1 after the
  // sign is turned.
  if (index_ > 0) return grid_.Cells(index, index_ - 1);
  if (index_ < 0) return grid_.Cells(-index_ - 1, index);
  return {};
}

TObject* TStringGridStrings::GetObject(int index) const {
  if (index_ > 0) return grid_.Objects(index, index_ - 1);
  if (index_ < 0) return grid_.Objects(-index_ - 1, index);
  return nullptr;
}

void TStringGridStrings::Put(int index, const std::string& s) {
  if (index_ > 0) {
    grid_.SetCells(index, index_ - 1, s);
  } else if (index_ < 0) {
    grid_.SetCells(-index_ - 1, index, s);
  }
}

void TStringGridStrings::PutObject(int index, TObject* object) {
  if (index_ > 0) {
    grid_.SetObjects(index, index_ - 1, object);
  } else if (index_ < 0) {
    grid_.SetObjects(-index_ - 1, index, object);
  }
}

int TStringGridStrings::Add(const std::string& s) {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    // Only the text decides, so a cell that holds an object but no text counts as free.
    if (Get(i).empty()) {
      Put(i, s);
      return i;
    }
  }
  return -1;
}

void TStringGridStrings::Assign(const TStrings& source) {
  TStringsUpdate update(*this);
  // Cells past the shorter side keep their content: three source entries on a row of five columns
  // leave columns 3 and 4 as they were.
  const int count = std::min(source.Count(), Count());
  for (int i = 0; i < count; ++i) {
    Put(i, source.Strings(i));
    PutObject(i, source.Objects(i));
  }
}

void TStringGridStrings::Clear() {
  if (index_ > 0) {
    const TStringSparseList* list = grid_.RowList(index_ - 1);
    if (!list) return;
    // The columns are collected first, because clearing a cell changes the list being walked.
    std::vector<int> stored;
    list->ForAll([&](int col, const std::string&, TObject*) { stored.push_back(col); });
    for (int col : stored) {
      // The object goes first: the empty text then finds an entry without an object and removes
      // it. In the other order the object would keep the entry alive, and an empty one would
      // remain.
      grid_.SetObjects(col, index_ - 1, nullptr);
      grid_.SetCells(col, index_ - 1, std::string());
    }
  } else if (index_ < 0) {
    const int col = -index_ - 1;
    for (int row = grid_.RowCount() - 1; row >= 0; --row) {
      // A cell that reads "" already needs no list made for it.
      if (!grid_.Cells(col, row).empty()) grid_.SetCells(col, row, std::string());
    }
  }
}

void TStringGridStrings::Insert(int, const std::string&) {
  throw EInvalidGridOperation("Cannot insert or delete rows from grid");
}

void TStringGridStrings::Delete(int) { throw EInvalidGridOperation("Cannot insert or delete rows from grid"); }

void TStringGridStrings::SetUpdateState(bool updating) { grid_.SetUpdateState(updating); }

// --- TStringGrid ---

TStringGrid::TStringGrid(QWidget* parent) : TDrawGrid(parent) {
  // 513 columns or 257 rows are the first to get large sections. The choice is fixed here for
  // these three lists, while EnsureDataRow decides for each row list by the column count at that
  // moment.
  const TSPAQuantum col_quantum = ColCount() > 512 ? TSPAQuantum::SPALarge : TSPAQuantum::SPASmall;
  const TSPAQuantum row_quantum = RowCount() > 256 ? TSPAQuantum::SPALarge : TSPAQuantum::SPASmall;
  cols_ = std::make_unique<TSparseList>(col_quantum);
  rows_ = std::make_unique<TSparseList>(row_quantum);
  data_ = std::make_unique<TSparseList>(row_quantum);
}

TStringGrid::~TStringGrid() {
  // The sparse lists do not own what they point to, so the views and row lists are deleted before
  // the lists that lead to them.
  auto free_views = [](TSparseList& views) {
    views.ForAll([](int, void* view) {
      delete static_cast<TStringGridStrings*>(view);
      return 0;
    });
  };
  free_views(*rows_);
  rows_.reset();
  free_views(*cols_);
  cols_.reset();
  data_->ForAll([](int, void* list) {
    delete static_cast<TStringSparseList*>(list);
    return 0;
  });
  data_.reset();
}

const TStringSparseList* TStringGrid::RowList(int row) const { return DataRow(row); }

TStringSparseList* TStringGrid::EnsureDataRow(int row) {
  if (TStringSparseList* list = DataRow(row)) return list;
  auto list = std::make_unique<TStringSparseList>(ColCount() > 512 ? TSPAQuantum::SPALarge : TSPAQuantum::SPASmall);
  data_->SetItems(row, list.get());
  return list.release();
}

TStringGridStrings& TStringGrid::EnsureColRow(int index, bool is_col) {
  TSparseList& views = is_col ? *cols_ : *rows_;
  if (auto* view = static_cast<TStringGridStrings*>(views.Items(index))) return *view;
  // Column 0 becomes -1 and row 0 becomes 1, which leaves 0 free for a view without a line.
  auto view = std::make_unique<TStringGridStrings>(*this, is_col ? -index - 1 : index + 1);
  views.SetItems(index, view.get());
  return *view.release();
}

TStringGridStrings& TStringGrid::Rows(int row) { return EnsureColRow(row, false); }
TStringGridStrings& TStringGrid::Cols(int col) { return EnsureColRow(col, true); }

std::string TStringGrid::Cells(int col, int row) const {
  const TStringSparseList* list = DataRow(row);
  return list ? list->Strings(col) : std::string();
}

TObject* TStringGrid::Objects(int col, int row) const {
  const TStringSparseList* list = DataRow(row);
  return list ? list->Objects(col) : nullptr;
}

void TStringGrid::SetCells(int col, int row, const std::string& value) {
  EnsureDataRow(row)->SetStrings(col, value);
  EnsureColRow(col, true);
  EnsureColRow(row, false);
  Update(col, row);
}

void TStringGrid::SetObjects(int col, int row, TObject* value) {
  EnsureDataRow(row)->SetObjects(col, value);
  EnsureColRow(col, true);
  EnsureColRow(row, false);
  Update(col, row);
}

void TStringGrid::Update(int col, int row) {
  if (!updating_) {
    InvalidateCell(col, row);
  } else {
    needs_updating_ = true;
  }
  // Not held back by updating_, so the editor on the current cell is refreshed at once.
  // SetEditText raises edit_update_ to keep a text that comes from the editor from resetting that
  // editor.
  if (col == Col() && row == Row() && edit_update_ == 0) InvalidateEditor();
}

void TStringGrid::SetUpdateState(bool updating) {
  // A flag and not a counter: the first call with false ends the update and repaints the whole
  // grid once if a cell changed.
  updating_ = updating;
  if (!updating && needs_updating_) {
    needs_updating_ = false;
    InvalidateGrid();
  }
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (DefaultDrawing()) {
    const std::string text = Cells(col, row);
    if (!text.empty()) {
      QPainter* canvas = Canvas();
      canvas->save();
      canvas->setClipRect(rect.ToQRect(), Qt::IntersectClip);
      // drawText takes the baseline, hence the ascent: a cell top of 20 and an ascent of 11 put it
      // at 33.
      canvas->drawText(QPoint(rect.Left + 2, rect.Top + 2 + canvas->fontMetrics().ascent()),
                       QString::fromStdString(text));
      canvas->restore();
    }
  }
  TDrawGrid::DrawCell(col, row, rect, state);
}

void TStringGrid::ColumnMoved(int from_index, int to_index) {
  data_->ForAll([from_index, to_index](int, void* list) {
    // Text and object move together within each row list. The views stay put, as they look up
    // cells by index.
    static_cast<TStringSparseList*>(list)->Move(from_index, to_index);
    return 0;
  });
  InvalidateGrid();
  TDrawGrid::ColumnMoved(from_index, to_index);
}

void TStringGrid::RowMoved(int from_index, int to_index) {
  data_->Move(from_index, to_index);
  InvalidateGrid();
  TDrawGrid::RowMoved(from_index, to_index);
}

std::string TStringGrid::GetEditText(int col, int row) {
  std::string value = Cells(col, row);
  if (OnGetEditText) OnGetEditText(this, col, row, value);
  return value;
}

void TStringGrid::SetEditText(int col, int row, const std::string& value) {
  ++edit_update_;
  try {
    // An unchanged text is not written, so leaving an empty cell makes no row list. The counter is
    // lowered on the exception path too, or the editor would miss later changes.
    if (value != Cells(col, row)) SetCells(col, row, value);
  } catch (...) {
    --edit_update_;
    throw;
  }
  --edit_update_;
  TDrawGrid::SetEditText(col, row, value);
}

}  // namespace qv
