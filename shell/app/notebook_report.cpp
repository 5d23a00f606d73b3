#include "shell/app/notebook_report.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTabBar>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "grids/grid_editor.h"
#include "grids/grid_manager.h"
#include "notebook/section.h"
#include "notebook/section_set.h"
#include "notebook/section_tab_set.h"
#include "platform/rtl/text.h"
#include "shell/main_window/state_report.h"

namespace qv::app {

namespace {

using nlohmann::json;

// The grid's current record: the place and text of each display column, as a cell of the grid
// or, in detail display, as its field editor.
json ColumnsOf(TGridManager& grid) {
  json columns = json::array();
  // The current grid row: a record, or the trailing new row (where find criteria are typed).
  const int row = grid.Row();
  const int record = row - grid.TitleOffset;
  const bool stored = record >= 0 && record < grid.GetRecordCount();
  for (int c = 0; c < grid.DisplayColumnListCount(); ++c) {
    TColumnIndex& entry = grid.DisplayColumnEntry(c);
    if (!entry.Column) continue;
    json column = {{"name", LowerCase(entry.Column->SourceColumnName())}, {"title", entry.Column->Text()}};
    QWidget* editor = nullptr;
    if (auto* face = dynamic_cast<IGridEditor*>(entry.Column->GetInternalControl())) editor = face->EditorWidget();
    if (grid.GetDisplayMode() == dmDetail) {
      if (!entry.ShownInDetail || !editor || !editor->isVisible()) continue;
      column["rect"] = ScreenRectOf(*editor);
      column["enabled"] = editor->isEnabled();
    } else {
      const int col = c + grid.IndicatorOffset;
      if (col >= grid.ColCount() || row < grid.TitleOffset || row >= grid.RowCount()) {
        column["rect"] = nullptr;
      } else {
        const QRect cell = grid.CellRect(col, row).ToQRect();
        column["rect"] = cell.isEmpty() ? json(nullptr) : ScreenRectOf(*grid.viewport(), cell);
      }
      column["editing"] = grid.Editing() && editor && editor->isVisible() && grid.Col() == col;
    }
    try {
      column["text"] = stored ? grid.GetCellText(c, record) : std::string();
    } catch (const std::exception&) {
      column["text"] = nullptr;
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

json GridOf(TGridManager& grid, int section) {
  const QFontMetrics metrics(grid.DataFont());
  return {{"section", section},
          {"rect", grid.GetDisplayMode() == dmDetail ? ScreenRectOf(*grid.InternalScroll()) : ScreenRectOf(grid)},
          {"detail", grid.GetDisplayMode() == dmDetail},
          {"find_mode", grid.State() == gmQuery},
          {"row_height", grid.DefaultRowHeight()},
          {"line_spacing", metrics.lineSpacing()},
          {"record", grid.GetCurrentRecord()},
          {"record_count", grid.GetRecordCount()},
          {"editing", grid.Editing()},
          {"has_focus", grid.hasFocus()},
          {"columns", ColumnsOf(grid)}};
}

json NotebookOf(QWidget& window) {
  TSectionSet* set = dynamic_cast<TSectionSet*>(&window);
  if (!set)
    for (QWidget* child : window.findChildren<QWidget*>())
      if ((set = dynamic_cast<TSectionSet*>(child))) break;
  if (!set) return nullptr;
  json sections = json::array();
  json grids = json::array();
  const std::vector<TSection*>& all = set->Sections();
  for (std::size_t i = 0; i < all.size(); ++i) {
    TSection& section = *all[i];
    sections.push_back({{"title", section.Title()},
                        {"visible", section.isVisible()},
                        {"active", &section == set->ActiveSection()},
                        {"rect", ScreenRectOf(section)}});
    for (QWidget* child : section.findChildren<QWidget*>()) {
      // In detail display the grid itself is hidden and its field editors show.
      auto* grid = dynamic_cast<TGridManager*>(child);
      if (grid && grid->IsVisibleInDisplay()) grids.push_back(GridOf(*grid, static_cast<int>(i)));
    }
  }
  // The binder tabs along the bottom.
  json tabs = json::array();
  if (QTabBar* bar = set->TabSet(); bar && bar->isVisible())
    for (int i = 0; i < bar->count(); ++i)
      tabs.push_back({{"text", QString(bar->tabText(i)).remove('&').toStdString()},
                      {"current", i == bar->currentIndex()},
                      {"rect", ScreenRectOf(*bar, bar->tabRect(i))}});
  return {{"sections", std::move(sections)}, {"grids", std::move(grids)}, {"tabs", std::move(tabs)}};
}

}  // namespace

void InstallNotebookReport() {
  SetNotebookReporter([](QWidget& window) {
    try {
      return NotebookOf(window);
    } catch (const std::exception& error) {
      return json{{"error", error.what()}};
    }
  });
}

}  // namespace qv::app
