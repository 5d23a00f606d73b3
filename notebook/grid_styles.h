#pragma once
// The grid kinds a notebook builds, chosen by the GridStyle text of a grid component (compared
// without regard to case). Each grid kind adds its row to the table; a style not in the table,
// the empty one included, makes a plain TDataGrid.

#include <functional>
#include <memory>
#include <string>

namespace qv {

class TDataGrid;
class TGridComponent;

// One row: the style, the constructor of its class and what runs right after construction
// (may be empty).
struct TGridStyle {
  const char* name;
  std::function<std::unique_ptr<TDataGrid>(std::unique_ptr<TGridComponent>)> create;
  std::function<void(TDataGrid&)> after_creation;
};

// The row of `style`; null when the table has none.
const TGridStyle* FindGridStyle(const std::string& style);
// The grid for `component` by its GridStyle.
std::unique_ptr<TDataGrid> CreateGridByStyle(std::unique_ptr<TGridComponent> component);

}  // namespace qv
