#pragma once
// A rectangle of grid cells, both corners included, shared by the data grids and the small
// owner-drawn grids of the calendar editor.

namespace qv {

// Left > Right or Top > Bottom (or a negative corner) selects no cell.
struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool IsEmpty() const { return Left > Right || Top > Bottom || Left < 0 || Top < 0; }
  bool Contains(int col, int row) const {
    return !IsEmpty() && col >= Left && col <= Right && row >= Top && row <= Bottom;
  }
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

}  // namespace qv
