/*
 * Shows a column with two stored texts as a check box, translating between text and box state in
 * both directions. CreateControl makes the box and takes the two texts from the column's format;
 * StateOf maps text to a state for both loading and drawing, and GetValueText maps the state back.
 * Grid cells are painted by the same box from a state passed in, without changing the value it
 * holds. Criteria that are not field values go to the base class's drawing.
 */
#include "controls/qv_check.h"

#include <QPainter>
#include <QPixmap>

#include "config/gui/color_value.h"
#include "foundation/program_errors.h"
#include "foundation/string_utils.h"
#include "foundation/trace_service.h"
#include "grids/base/btm_ctrl.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The cell's state flag for a dimmed cell (deleted, pseudo or read-only records).
constexpr int kCellDimmed = 0x01;

// These are the texts GetQueryDisplayText gives for the "has no value" and "has any value" kinds.
bool IsQueryText(const std::string& text) { return text == "NULL" || text == "!NULL"; }

}  // namespace

TQvCheck::TQvCheck(TColumnComponent* column, TQvConfiguration* configuration) : TQvBaseControl(column, configuration) {
  filter_keys_ = true;
}

TBitmapCheck* TQvCheck::CheckBox() const { return dynamic_cast<TBitmapCheck*>(inner_.data()); }

bool TQvCheck::CreateControl() {
  SetUpdating(true);
  // Made before the base class's CreateControl runs, so inner_ is already set when the base sets
  // it up.
  if (!inner_) inner_ = new TBitmapCheck(nullptr);
  try {
    TQvBaseControl::CreateControl();
    TBitmapCheck* box = CheckBox();
    if (ColumnComponent()) box->SetCaption(ColumnComponent()->GetCaption());
    box->OnChange = [this](TFocusControl* sender) {
      try {
        InnerChanged(sender);
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    };
    // Text read from or written to the box itself goes through the editor, so it uses the column's
    // stored texts and not the box's numeric states.
    box->OnGetText = [this] { return GetValueText(); };
    box->OnSetText = [this](const std::string& text) { LoadValueModified(text.c_str()); };
    TrueValue = "Y";
    FalseValue = "N";
    if (ColumnComponent()) {
      // The format names the true text and then the false one: "Yes;No" stores those two. A format
      // of "1" alone leaves FalseValue empty, so an unchecked box then yields empty text. Without
      // a format part Y and N stay.
      const auto parts = SplitBySeparators(ColumnComponent()->GetFormat(), {";", ","});
      if (parts && parts->Count() > 0) {
        TrueValue = parts->Strings(0);
        FalseValue = parts->Count() > 1 ? parts->Strings(1) : std::string();
      }
    }
  } catch (const std::exception& e) {
    // The editor works with what was set up.
    TraceException(e.what());
  }
  SetUpdating(false);
  // Still true after a caught exception, since inner_ was set before the try.
  return inner_ != nullptr;
}

// Gives 1 for the true text, 0 for the false one and -1 for neither. Letter case is ignored, so
// "y" matches "Y". Blank text is answered first and gives -1 even when FalseValue is empty.
int TQvCheck::StateOf(const std::string& text) const {
  if (text.empty() || text == " ") return -1;
  if (SameText(text, TrueValue)) return 1;
  if (SameText(text, FalseValue)) return 0;
  return -1;
}

std::string TQvCheck::GetValueText() {
  TBitmapCheck* box = CheckBox();
  if (!box) return std::string();
  switch (box->State()) {
    case 1: return TrueValue;
    case 0: return FalseValue;
    default: return std::string();
  }
}

void TQvCheck::SetValueText(const char* text) {
  if (TBitmapCheck* box = CheckBox()) {
    const std::string value = text ? text : "";
    const int state = StateOf(value);
    // With Y and N, a stored "X" is reported while validating. In query mode any text is accepted
    // without a report, and the box shows the undecided state.
    if (state == -1 && !value.empty() && value != " " && Validate())
      ReportConfigurationError(Configuration(), "TQvCheck.SetDataValue: The Datavalue '" + value +
                                                    "' is not valid for either Yes or No or Null.");
    box->SetState(state);
  }
  // Loading counts as no change. A caller that means a change must set the modified mark
  // afterwards, as QueryKindChanged does.
  SetModified(false);
}

bool TQvCheck::GetInnerModified() {
  TBitmapCheck* box = CheckBox();
  return box && box->UserChanged();
}

void TQvCheck::SetInnerModified(bool modified) {
  if (TBitmapCheck* box = CheckBox()) box->SetUserChanged(modified);
}

void TQvCheck::SetValidate(bool validate) {
  TQvBaseControl::SetValidate(validate);
  // The third state is offered in query mode, where it reads back as empty text and so means no
  // criterion. With an empty FalseValue it is not offered, as unchecked already reads back as
  // empty.
  if (TBitmapCheck* box = CheckBox()) box->SetAllowGrayed(!validate && !FalseValue.empty());
}

void TQvCheck::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    // Moving and leaving keys belong to the parent; others, such as Space, stay with the box.
    case Qt::Key_Down: SendKeyDownToParent(sender, key, shift); break;
    default: break;
  }
}

void TQvCheck::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  QPainter* canvas = grid.Canvas();
  // Without a canvas, or for text that is not a stored value, the box has no state to show.
  if (!canvas || IsQueryText(text) || (state & kCellPlainText)) {
    TQvBaseControl::DrawCell(grid, cell_rect, text, state);
    return;
  }
  if (!inner_ && !EnsureInnerControl()) return;
  TBitmapCheck* box = CheckBox();
  if (!box) return;
  const int value = StateOf(text);
  QFont font = InGrid() ? LabelFont() : canvas->font();
  int flags = 0;
  QColor pen = canvas->pen().color();
  if (state & kCellDimmed) {
    const QPalette pal = palette();
    pen = ColorValue(clGrayText, &pal);
    flags |= kDrawDisabled;
  }
  // Kept to at least one pixel each way, because a painter cannot open on an empty pixmap.
  const QRect area(0, 0, std::max(1, cell_rect.Right - cell_rect.Left), std::max(1, cell_rect.Bottom - cell_rect.Top));
  QPixmap image(area.size());
  {
    QPainter painter(&image);
    painter.setPen(pen);
    // The state is passed as an argument and not set on the box, so drawing other rows leaves the
    // value being edited alone.
    box->DrawImage(painter, area, value, flags, canvas->brush().color(), font);
  }
  canvas->drawPixmap(cell_rect.Left, cell_rect.Top, image);
}

void TQvCheck::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  if (!inner_ && !EnsureInnerControl()) return;
  TBitmapCheck* box = CheckBox();
  if (!box || cell_rect.Right <= cell_rect.Left || cell_rect.Bottom <= cell_rect.Top) return;
  TRect rect = cell_rect;
  TGridManager* grid = GetGridManager();
  QPalette pal = box->palette();
  if (grid && grid->GetDisplayMode() == dmTabular) {
    // One pixel is left free on each side, so an 80 by 20 cell gives the box 78 by 18. The caption
    // is off in this display mode.
    rect = TRect{cell_rect.Left + 1, cell_rect.Top + 1, cell_rect.Right - 1, cell_rect.Bottom - 1};
    box->SetShowCaption(false);
    box->SetShowFocusRect(false);
  } else {
    box->SetShowCaption(true);
    box->SetShowFocusRect(true);
    // The caption takes the text colour of what it is drawn on; without a grid the button text.
    const QColor caption = grid && parent ? parent->palette().color(QPalette::WindowText) : ColorValue(clBtnText, &pal);
    pal.setColor(QPalette::WindowText, caption);
  }
  pal.setColor(QPalette::Window, ColorValue(clBtnFace, &pal));
  box->setPalette(pal);
  TQvBaseControl::PlaceInCell(parent, rect, text);
  // Must follow the base class's placement, so that whatever it did to the box is not taken for a
  // user's change by GetInnerModified.
  box->SetUserChanged(false);
}

int TQvCheck::ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                          bool double_click) {
  const int answer = TQvBaseControl::ClickInCell(grid, cell_rect, x, y, text, double_click);
  return answer != 0 ? answer : 2;
}

void TQvCheck::DetachControls() {
  // The box is hidden and not deleted, so the next placement can use it again.
  if (inner_) inner_->hide();
  HideControl();
}

}  // namespace qv
