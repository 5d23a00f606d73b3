#include "notebook/grid_styles.h"

#include <vector>

#include "config/component_classes.h"
#include "grids/data_grid.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The kinds built so far; "enth", "web", "calview" (and its "d", "c", "t" view kinds),
// "relent", "ole", "detail", "add" and "cal" join as their grids are written.
const std::vector<TGridStyle>& GridStyles() {
  static const std::vector<TGridStyle> styles;
  return styles;
}

}  // namespace

const TGridStyle* FindGridStyle(const std::string& style) {
  for (const TGridStyle& row : GridStyles())
    if (SameText(row.name, style)) return &row;
  return nullptr;
}

std::unique_ptr<TDataGrid> CreateGridByStyle(std::unique_ptr<TGridComponent> component) {
  const TGridStyle* style = component ? FindGridStyle(component->GridStyle()) : nullptr;
  if (!style) return std::make_unique<TDataGrid>(std::move(component));
  std::unique_ptr<TDataGrid> grid = style->create(std::move(component));
  if (grid && style->after_creation) style->after_creation(*grid);
  return grid;
}

}  // namespace qv
