#include "controls/qv_radio.h"

#include <QPainter>
#include <QPixmap>

#include "config/gui/color_value.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/base/btm_ctrl.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/reflect/reflected_strings.h"

namespace qv {

namespace {

constexpr int kCellDimmed = 0x01;

}  // namespace

TQvRadio::TQvRadio(TColumnComponent* column, TQvConfiguration* configuration) : TQvBaseControl(column, configuration) {
  formats_display_ = true;
  filter_keys_ = true;
}

TBitmapRadio* TQvRadio::RadioGroup() const { return dynamic_cast<TBitmapRadio*>(inner_.data()); }

void TQvRadio::BuildItems() {
  if (values_) return;
  captions_ = std::make_unique<TStringList>();
  values_ = std::make_unique<TStringList>();
  TColumnComponent* column = ColumnComponent();
  if (!column) return;
  if (TReflectedStringList* map = column->EditMapColumns()) {
    for (int i = 0; i < map->Count(); ++i) {
      const std::string line = map->Strings(i);
      const auto equals = line.find('=');
      if (equals == std::string::npos) continue;
      captions_->Add(line.substr(equals + 1));
      values_->Add(line.substr(0, equals));
    }
    return;
  }
  ReportConfigurationError(Configuration(), "EditMapColumns was not specified on " + column->ComponentName() + "(" +
                                                std::to_string(column->ComponentKey()) + ")");
}

bool TQvRadio::CreateControl() {
  if (inner_) return true;
  SetUpdating(true);
  inner_ = new TBitmapRadio(nullptr);
  try {
    BuildItems();
    TQvBaseControl::CreateControl();
    TBitmapRadio* group = RadioGroup();
    group->setFont(font());
    group->Items().Clear();
    for (int i = 0; i < captions_->Count(); ++i) group->Items().Add(captions_->Strings(i));
    group->SetItemCount(captions_->Count());
    group->OnChange = [this](TFocusControl* sender) {
      try {
        InnerChanged(sender);
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    };
    group->OnGetText = [this] { return GetValueText(); };
    group->OnSetText = [this](const std::string& text) { LoadValueModified(text.c_str()); };
  } catch (const std::exception& e) {
    TraceException(e.what());
  }
  SetUpdating(false);
  return inner_ != nullptr;
}

std::string TQvRadio::GetValueText() {
  TBitmapRadio* group = RadioGroup();
  if (!group || group->ItemIndex() < 0 || !values_ || group->ItemIndex() >= values_->Count()) return std::string();
  return values_->Strings(group->ItemIndex());
}

void TQvRadio::SetValueText(const char* text) {
  BuildItems();
  if (TBitmapRadio* group = RadioGroup()) {
    group->SetItemIndex(text ? values_->IndexOf(text) : -1);
    group->SetUserChanged(false);
  }
}

std::string TQvRadio::FormatDisplayValue(const std::string& text) {
  BuildItems();
  if (values_->Count() == 0) return std::string();
  const int index = values_->IndexOf(text);
  return index >= 0 ? captions_->Strings(index) : text;
}

bool TQvRadio::GetInnerModified() {
  TBitmapRadio* group = RadioGroup();
  return group && group->UserChanged();
}

void TQvRadio::SetInnerModified(bool modified) {
  if (TBitmapRadio* group = RadioGroup()) group->SetUserChanged(modified);
}

void TQvRadio::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  SendGridKey(sender, key, shift, true);
}

void TQvRadio::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  QPainter* canvas = grid.Canvas();
  if (!canvas || text == "NULL" || text == "!NULL" || (state & kCellPlainText)) {
    TQvBaseControl::DrawCell(grid, cell_rect, text, state);
    return;
  }
  if (!inner_ && !EnsureInnerControl()) return;
  TBitmapRadio* group = RadioGroup();
  if (!group) return;
  const QRect area(0, 0, std::max(1, cell_rect.Right - cell_rect.Left), std::max(1, cell_rect.Bottom - cell_rect.Top));
  // The group lays its buttons out for its own size: it takes the cell's while hidden.
  if (group->isHidden() && group->size() != area.size()) group->resize(area.size());
  QFont font = InGrid() ? DataFont() : canvas->font();
  int flags = 0;
  if (state & kCellDimmed) flags |= kDrawDisabled;
  QPixmap image(area.size());
  {
    QPainter painter(&image);
    group->DrawImage(painter, area, values_->IndexOf(text), flags, canvas->brush().color(), font);
  }
  canvas->drawPixmap(cell_rect.Left, cell_rect.Top, image);
}

void TQvRadio::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  if (!inner_ && !EnsureInnerControl()) return;
  if (!inner_ || cell_rect.Right <= cell_rect.Left || cell_rect.Bottom <= cell_rect.Top) return;
  TQvBaseControl::PlaceInCell(parent, cell_rect, text);
  if (TBitmapRadio* group = RadioGroup()) group->SetUserChanged(false);
}

int TQvRadio::ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                          bool double_click) {
  const int answer = TQvBaseControl::ClickInCell(grid, cell_rect, x, y, text, double_click);
  return answer != 0 ? answer : 2;
}

void TQvRadio::DetachControls() {
  if (inner_) inner_->hide();
  HideControl();
}

}  // namespace qv
