#pragma once
// The string grid: a draw grid that keeps a text and an object per cell in sparse lists (one
// list per row that holds anything) and draws the texts itself. Rows and columns are also
// reachable as text lists (TStringGridStrings), made on demand. Cells beyond ColCount or
// RowCount are stored too; the band cells show the main cell texts of the same indices.

#include <memory>
#include <string>

#include "grids/base/custom_grid.h"
#include "grids/base/sparse_list.h"
#include "platform/rtl/strings.h"

namespace qv {

class TStringGrid;

// One row or one column of a string grid as a text list. Texts and objects are the grid's
// cells; the list cannot grow or shrink ("Cannot insert or delete rows from grid").
class TStringGridStrings : public TStrings {
public:
  // `index`: 0 no line, k > 0 row k - 1, k < 0 column -k - 1.
  TStringGridStrings(TStringGrid& grid, int index);

  // Row view: ColCount; column view: RowCount.
  int Count() const override;
  // Puts `s` into the first cell of the line whose text is empty and answers its index; -1 when
  // every cell holds text.
  int Add(const std::string& s) override;
  // Copies the texts and objects of the first entries that fit the line, in one update.
  void Assign(const TStrings& source) override;
  // Row view: every stored cell of the row becomes empty; column view: every cell's text.
  void Clear() override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;

protected:
  std::string Get(int index) const override;
  TObject* GetObject(int index) const override;
  void Put(int index, const std::string& s) override;
  void PutObject(int index, TObject* object) override;
  void SetUpdateState(bool updating) override;

private:
  TStringGrid& grid_;
  int index_;
};

class TStringGrid : public TDrawGrid {
public:
  explicit TStringGrid(QWidget* parent = nullptr);
  ~TStringGrid() override;

  // The text of a cell, "" where nothing was stored (no row list is made for reading).
  std::string Cells(int col, int row) const;
  // Stores the text (the row's list and the row and column views are made on demand) and
  // repaints the cell. A negative index raises EListError.
  void SetCells(int col, int row, const std::string& value);
  TObject* Objects(int col, int row) const;
  void SetObjects(int col, int row, TObject* value);
  // The row and column views, made on first use and freed with the grid.
  TStringGridStrings& Rows(int row);
  TStringGridStrings& Cols(int col);
  void SetRows(int row, const TStrings& value) { Rows(row).Assign(value); }
  void SetCols(int col, const TStrings& value) { Cols(col).Assign(value); }
  // The list that holds row `row`'s cells, null when the row never held anything.
  const TStringSparseList* RowList(int row) const;

protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  void ColumnMoved(int from_index, int to_index) override;
  void RowMoved(int from_index, int to_index) override;
  std::string GetEditText(int col, int row) override;
  void SetEditText(int col, int row, const std::string& value) override;

private:
  friend class TStringGridStrings;

  void Update(int col, int row);
  void SetUpdateState(bool updating);
  TStringSparseList* EnsureDataRow(int row);
  TStringGridStrings& EnsureColRow(int index, bool is_col);
  TStringSparseList* DataRow(int row) const { return static_cast<TStringSparseList*>(data_->Items(row)); }

  std::unique_ptr<TSparseList> data_;
  std::unique_ptr<TSparseList> rows_;
  std::unique_ptr<TSparseList> cols_;
  bool updating_ = false;
  bool needs_updating_ = false;
  int edit_update_ = 0;
};

}  // namespace qv
