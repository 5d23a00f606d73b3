/*
 * Maps a component's style text to a grid class through one static table. Creation looks up the
 * row, lets its factory take over the component, then runs the row's optional step on the finished
 * grid.
 */
#include "notebook/grid_styles.h"

#include <vector>

#include "config/component_classes.h"
#include "grids/data_grid.h"
#include "grids/kinds/cal_view_grid.h"
#include "grids/kinds/column_grid.h"
#include "grids/kinds/ent_h_grid.h"
#include "grids/kinds/ole_grid.h"
#include "grids/kinds/web_grid.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Gives each grid class the same signature, so its constructor can sit in the table as a plain
// function.
template <typename Kind>
std::unique_ptr<TDataGrid> Make(std::unique_ptr<TGridComponent> component) {
  return std::make_unique<Kind>(std::move(component));
}

// The calendar view grid's styles after "calview" choose its view kind.
template <int Kind>
void ViewKind(TDataGrid& grid) {
  if (auto* calendar = dynamic_cast<TCalendarViewGrid*>(&grid); calendar && calendar->ColumnsFound())
    calendar->SetViewKind(Kind);
}

const std::vector<TGridStyle>& GridStyles() {
  // Built once on first use and never changed, so the row pointers handed out by FindGridStyle
  // stay valid.
  static const std::vector<TGridStyle> styles = {
      {"enth", Make<TEntHGrid>, {}},
      {"relent", Make<TAddRelatedEntityGrid>, {}},
      {"detail", Make<TDetailGrid>, {}},
      {"add", Make<TAddGrid>, {}},
      {"cal", Make<TCalGrid>, {}},
      {"calview", Make<TCalendarViewGrid>, {}},
      {"calviewc", Make<TCalendarViewGrid>, ViewKind<0>},
      {"calviewd", Make<TCalendarViewGrid>, ViewKind<1>},
      {"calviewt", Make<TCalendarViewGrid>, ViewKind<2>},
      {"web", Make<TWebGrid>, {}},
      {"ole", Make<TOLEGrid>, {}},
  };
  return styles;
}

}  // namespace

const TGridStyle* FindGridStyle(const std::string& style) {
  for (const TGridStyle& row : GridStyles())
    if (SameText(row.name, style)) return &row;
  return nullptr;
}

std::unique_ptr<TDataGrid> CreateGridByStyle(std::unique_ptr<TGridComponent> component) {
  // The style is read before the component is moved away; a null component ends up in a plain
  // TDataGrid.
  const TGridStyle* style = component ? FindGridStyle(component->GridStyle()) : nullptr;
  if (!style) return std::make_unique<TDataGrid>(std::move(component));
  std::unique_ptr<TDataGrid> grid = style->create(std::move(component));
  if (grid && style->after_creation) style->after_creation(*grid);
  return grid;
}

}  // namespace qv
