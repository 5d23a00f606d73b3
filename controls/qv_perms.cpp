#include "controls/qv_perms.h"

#include <QPainter>

#include "foundation/standard_helpers.h"
#include "foundation/trace_service.h"
#include "grids/base/btm_ctrl.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"

namespace qv {

namespace {

// The cell's state flag of the disabled look.
constexpr int kCellDisabled = 0x08;

bool HasLetter(const std::string& text) {
  for (const char ch : text)
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return true;
  return false;
}

}  // namespace

TQvPerms::TQvPerms(TColumnComponent* column, TQvConfiguration* configuration) : TQvBaseControl(column, configuration) {
  filter_keys_ = true;
}

TPermissions* TQvPerms::PermissionBoxes() const { return dynamic_cast<TPermissions*>(inner_.data()); }

bool TQvPerms::CreateControl() {
  SetUpdating(true);
  if (!inner_) inner_ = new TPermissions(nullptr);
  try {
    TQvBaseControl::CreateControl();
    TPermissions* boxes = PermissionBoxes();
    boxes->OnChange = [this](TFocusControl* sender) {
      try {
        InnerChanged(sender);
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    };
    boxes->OnGetText = [this] { return GetValueText(); };
    boxes->OnSetText = [this](const std::string& text) { LoadValueModified(text.c_str()); };
  } catch (const std::exception& e) {
    TraceException(e.what());
  }
  SetUpdating(false);
  return inner_ != nullptr;
}

std::string TQvPerms::GetValueText() {
  TPermissions* boxes = PermissionBoxes();
  if (!boxes || boxes->Indeterminate()) return std::string();
  return std::to_string(boxes->Mask());
}

void TQvPerms::SetValueText(const char* text) {
  if (TPermissions* boxes = PermissionBoxes()) {
    if (text && *text) {
      boxes->SetMask(StrToIntLax(text));
      boxes->SetIndeterminate(false);
    } else {
      boxes->SetMask(0);
      boxes->SetIndeterminate(true);
    }
  }
  TQvBaseControl::SetValueText(text);
}

bool TQvPerms::GetInnerModified() {
  TPermissions* boxes = PermissionBoxes();
  return boxes && boxes->UserChanged();
}

void TQvPerms::SetInnerModified(bool modified) {
  if (TPermissions* boxes = PermissionBoxes()) boxes->SetUserChanged(modified);
}

void TQvPerms::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  SendKeyDownToParent(sender, key, shift);
}

void TQvPerms::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  QPainter* canvas = grid.Canvas();
  if (!canvas || HasLetter(text) || (state & kCellPlainText)) {
    TQvBaseControl::DrawCell(grid, cell_rect, text, state);
    return;
  }
  if (!inner_ && !EnsureInnerControl()) return;
  TPermissions* boxes = PermissionBoxes();
  if (!boxes) return;
  const QFont font = InGrid() ? LabelFont() : canvas->font();
  const int flags = (state & kCellDisabled) ? kDrawDisabled : 0;
  canvas->save();
  boxes->DrawPermissions(*canvas, cell_rect.ToQRect(), font, canvas->brush().color(), flags, text.empty(),
                         StrToIntLax(text));
  canvas->restore();
}

void TQvPerms::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  if (!inner_ && !EnsureInnerControl()) return;
  TPermissions* boxes = PermissionBoxes();
  if (!boxes) return;
  const TRect moved{cell_rect.Left + 1, cell_rect.Top + 1, cell_rect.Right + 1, cell_rect.Bottom + 1};
  TGridManager* grid = GetGridManager();
  boxes->SetShowFocusRect(!grid || grid->GetDisplayMode() != dmTabular);
  TQvBaseControl::PlaceInCell(parent, moved, text);
  boxes->SetUserChanged(false);
}

int TQvPerms::ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                          bool double_click) {
  const int answer = TQvBaseControl::ClickInCell(grid, cell_rect, x, y, text, double_click);
  return answer != 0 ? answer : 2;
}

void TQvPerms::DetachControls() {
  if (inner_) inner_->hide();
  HideControl();
}

}  // namespace qv
