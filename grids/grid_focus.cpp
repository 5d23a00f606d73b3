// How the grid takes the focus (as a whole, at its first and at its last field), the data-entry
// order a notebook restricts it to, the cell selection the grid base reports, the accessibility
// events of cells, the data server's flags the editors switch, and what the grid adds to the
// base's window handling.

#include <QCoreApplication>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>

#include "database/data_server/db_server.h"
#include "foundation/trace_service.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"

namespace qv {

bool TGridManager::ContainsFocus() { return IsFocusWithin(this) || IsFocusWithin(internal_scroll_.get()); }

void TGridManager::SetFocus() {
  const bool can_show_focus = display_mode_ == dmDetail ? internal_scroll_->isVisible() : isVisible() && isEnabled();
  if (!can_show_focus) return;
  if (const int row = NextSelectableRow(Row(), true); row != Row() && row < RowCount()) SetRow(row);
  if (display_mode_ == dmDetail) {
    FocusDetailControl(false);
    return;
  }
  setFocus(Qt::OtherFocusReason);
  if (!DataEntryOrder.empty() && SelectColumn(GetColumnIndexOfComponent(*DataEntryOrder.front()) + IndicatorOffset))
    First();
}

void TGridManager::FocusLastField() {
  if (display_mode_ == dmTabular) {
    setFocus(Qt::OtherFocusReason);
    if (!DataEntryOrder.empty() && SelectColumn(GetColumnIndexOfComponent(*DataEntryOrder.back()) + IndicatorOffset))
      Last();
    return;
  }
  auto usable = [](QWidget* widget) { return widget && widget->isEnabled() && widget->isVisible(); };
  if (!DataEntryOrder.empty()) {
    for (auto it = DataEntryOrder.rbegin(); it != DataEntryOrder.rend(); ++it) {
      IGridEditor* editor = EditorOfColumn(*it);
      if (editor && usable(editor->EditorWidget())) {
        editor->MakeActive();
        return;
      }
    }
    return;
  }
  for (auto it = detail_tab_order_.rbegin(); it != detail_tab_order_.rend(); ++it) {
    IGridEditor* editor = EditorOfColumn(it->second);
    if (editor && usable(editor->EditorWidget())) {
      editor->EditorWidget()->setFocus(Qt::BacktabFocusReason);
      return;
    }
  }
}

void TGridManager::RestrictEditToColumns(const std::vector<std::int32_t>& keys) {
  DataEntryOrder.clear();
  const int shown = std::min(DisplayColumnListCount(), ColCount() - IndicatorOffset);
  // The display column shown in the grid whose component has `key`; -1 when none.
  auto shown_column_of = [&](std::int32_t key) {
    const int c = GetColumnIndexOfKey(key);
    return c < shown ? c : -1;
  };
  for (int c = 0; c < shown; ++c)
    if (TColumnComponent* column = DisplayColumnEntry(c).Column) column->readOnly_ = true;
  // The list's last entry is the worksheet; the run nearest the end that names this grid's
  // columns is its order, read from the end.
  int i = static_cast<int>(keys.size()) - 2;
  while (i >= 0 && shown_column_of(keys[static_cast<std::size_t>(i)]) < 0) --i;
  if (i < 0) return;
  for (int c; i >= 0 && (c = shown_column_of(keys[static_cast<std::size_t>(i)])) >= 0; --i) {
    TColumnComponent* column = DisplayColumnEntry(c).Column;
    DataEntryOrder.push_back(column);
    column->readOnly_ = false;
  }
  TabWrap = false;
  if (display_mode_ == dmTabular) {
    SelectColumn(GetColumnIndexOfComponent(*DataEntryOrder.front()) + IndicatorOffset);
  } else {
    FocusDetailControl(true);
  }
}

bool TGridManager::SelectCell(int col, int row) {
  const bool may_select = TDrawGrid::SelectCell(col, row);
  GridSelectCell(col, row);
  return may_select;
}

void TGridManager::GridSelectCell(int col, int row) {
  if (display_mode_ != dmTabular) return;
  const int shown = std::min(DisplayColumnListCount(), ColCount() - IndicatorOffset);
  if (shown <= 0) return;
  const int d = std::clamp(col - IndicatorOffset, 0, shown - 1);
  SetCurrentColComponent(DisplayColumnEntry(d).Column);
  ShowColumnHint(current_column_);
  if (NotifyGridCellAccessible(*this, d + IndicatorOffset, row, EVENT_OBJECT_FOCUS))
    NotifyGridCellAccessible(*this, d + IndicatorOffset, row, EVENT_OBJECT_SELECTION);
}

void TGridManager::NotifyCellFocus(int col) {
  const int row = GetCurrentRecord() + TitleOffset;
  if (NotifyGridCellAccessible(*this, col + IndicatorOffset, row, EVENT_OBJECT_FOCUS))
    NotifyGridCellAccessible(*this, col + IndicatorOffset, row, EVENT_OBJECT_SELECTION);
}

void TGridManager::ShowBulkProgress() {
  if (!notebook_ || !notebook_->Updating()) return;
  QCoreApplication::processEvents();
  notebook_->BulkProgress(*this);
}

bool TGridManager::GetDataServerQuiet() {
  TDBServer* server = Server();
  return server && server->Quiet();
}

void TGridManager::SetDataServerQuiet(bool on) {
  if (TDBServer* server = Server()) server->SetQuiet(on);
}

void TGridManager::SetDataServerNoChangeMarks(bool on) {
  if (TDBServer* server = Server()) server->SetNoChangeMarks(on);
}

// --- Window handling.

void TGridManager::Paint() {
  TTraceSection section("Redrawing Tabular Grid %1(%2)", {GridName(), GridKeyText()});
  try {
    TDrawGrid::Paint();
  } catch (const std::exception& error) {
    section.Fail(error.what());
    throw;
  }
}

void TGridManager::resizeEvent(QResizeEvent* event) {
  TDrawGrid::resizeEvent(event);
  if (display_mode_ != dmTabular || !editing_) return;
  IGridEditor* editor = EditedEditor();
  QWidget* widget = editor ? editor->EditorWidget() : nullptr;
  if (!widget) return;
  const TRect rect = CellRect(edited_col_ + IndicatorOffset, edited_record_ + TitleOffset);
  widget->setGeometry(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
}

void TGridManager::TimedScroll(TGridScrollDirections direction) {
  // A mouse selection that lost the focus ends instead of scrolling on.
  if (GridState() == gsSelecting && !hasFocus()) {
    CancelMode();
    return;
  }
  TDrawGrid::TimedScroll(direction);
}

void TGridManager::wheelEvent(QWheelEvent* event) {
  // The wheel never moves the current record; the event goes on to the parent.
  event->ignore();
}

void TNoFlickerScrollBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace qv
