// Query mode of the field editors: in a grid's query state (and in report dialogs) a field takes
// a criterion instead of a value. Its kind is chosen on the query button at the field's left,
// its operand typed into the inner control or, for custom, "has no value" and "has any value",
// shown in a query text box in the inner control's place.

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "config/gui/color_value.h"
#include "config/qv_configuration.h"
#include "controls/base_control.h"
#include "controls/qv_edit.h"
#include "database/connection/session_window.h"
#include "foundation/standard_helpers.h"
#include "grids/base/btm_ctrl.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Drawn cells need this much room on the left when GetValueRect leaves the value flush with the
// cell edge; see DrawQueryCell.
constexpr int kQueryStripWidth = 12;

// The field types whose "not equal" criterion quotes its operand.
bool QuotesOperand(int type) {
  return type == kFieldString || type == kFieldMemo || type == kFieldFixedChar || type == kFieldOraClob;
}

// Every doubled single quote of a quoted operand made single again.
std::string UndoubleQuotes(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    // The second quote of a pair is skipped, so four quotes in a row become two, and a lone quote
    // stays as it is.
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return result;
}

// The operand of a "not equal" criterion: "!'" and "'" off a quoted one, "!" off another.
std::string NotEqualOperand(const std::string& text, int type) {
  // The marks are cut by position and not checked, so the text must have the form GetQueryText
  // builds. For a string field "!'O''Brien'" has 11 characters; the 8 from index 2 are "O''Brien",
  // which becomes "O'Brien". For a number "!5" gives "5".
  if (QuotesOperand(type)) {
    // Below three characters there is no room for both marks, and the unsigned size() - 3 would
    // wrap around.
    if (text.size() < 3) return std::string();
    return UndoubleQuotes(text.substr(2, text.size() - 3));
  }
  return text.empty() ? std::string() : text.substr(1);
}

// Raises a counter for the length of a block and lowers it on every way out, exceptions included.
// Being a counter and not a flag, it lets scopes on the same member nest. It holds a reference, so
// the counter must outlive the scope.
class TCountScope {
public:
  explicit TCountScope(int& count) : count_(count) { ++count_; }
  ~TCountScope() { --count_; }
  TCountScope(const TCountScope&) = delete;
  TCountScope& operator=(const TCountScope&) = delete;

private:
  int& count_;
};

}  // namespace

// An editor without a grid counts as being in query state, which covers the fields of report
// dialogs.
bool TQvBaseControl::InQueryState() const { return !grid_ || grid_->State() == gmQuery; }

// --- Switching mode --------------------------------------------------------------------------

void TQvBaseControl::SetValidate(bool validate) {
  Touch();
  if (!parentWidget()) {
    // Without a parent nothing is shown yet; the mode is taken for the next placement.
    validate_ = validate;
    return;
  }
  validate_ = validate;
  ApplyMaxLength();
  // Design mode takes this branch even while validating, so that the query button exists there
  // too.
  if (!validate_ || design_mode_) {
    CreateQueryButton();
    const bool operand = query_mode_ == kQueryEqual || query_mode_ == kQueryNotEqual;
    // Equal and "not equal" keep their operand in the inner control; the other kinds show the text
    // box instead. A validating editor in design mode shows the inner control whatever the kind.
    if (operand || validate_) {
      if (inner_) inner_->show();
      if (query_text_box_) query_text_box_->hide();
    } else {
      if (inner_) inner_->hide();
      if (query_text_box_) query_text_box_->show();
    }
  } else {
    if (query_text_box_) query_text_box_->hide();
    if (query_button_) query_button_->hide();
    if (inner_) inner_->show();
  }
  UpdateLayout(false);
}

// --- The kind -----------------------------------------------------------------------------------

int TQvBaseControl::GetQueryMode() {
  // Once the button exists its state is the authority, and query_mode_ is brought in line with it
  // by this call.
  if (query_button_) query_mode_ = query_button_->State();
  return query_mode_;
}

void TQvBaseControl::SetQueryMode(int kind) {
  Touch();
  // Compared before query_mode_ is overwritten. Inside an updating_ scope the change comes from
  // the program and does not mark the field modified.
  if (kind != query_mode_ && updating_ == 0) SetModified(true);
  query_mode_ = kind;
  if (query_button_) {
    TCountScope updating(updating_);
    query_button_->SetState(kind);
  }
}

void TQvBaseControl::CreateQueryButton() {
  if (query_button_) return;
  query_button_ = new TBitmapQuery(this);
  // The first state is set before OnChange is attached, so creating the button cannot run
  // QueryKindChanged.
  query_button_->SetState(kQueryEqual);
  query_button_->setFont(font());
  SetColumnTag(query_button_, column_);
  query_button_->installEventFilter(this);
  // Starts hidden; LayoutQueryButton decides when it is seen.
  query_button_->hide();
  query_button_->OnChange = [this](TFocusControl*) {
    try {
      QueryKindChanged();
    } catch (...) {
      ReportMessageException(nullptr, std::current_exception());
    }
  };
}

// Brings the button's state, place and visibility in line with the editor. A button left from an
// earlier query mode is still handled while validating, and is then hidden unless the editor is in
// design mode.
void TQvBaseControl::LayoutQueryButton(const TRect& client, bool force) {
  if (!validate_ || design_mode_) {
    CreateQueryButton();
    if (query_button_->State() != query_mode_) {
      TCountScope updating(updating_);
      const auto handler = std::move(query_button_->OnChange);
      // A moved-from std::function has an unspecified content, so it is emptied explicitly. With
      // no handler attached, matching the button to query_mode_ cannot be taken for a user's
      // choice and run QueryKindChanged.
      query_button_->OnChange = nullptr;
      query_button_->SetState(query_mode_);
      query_button_->OnChange = handler;
    }
  }
  if (!query_button_) return;
  TRect strip;
  GetQueryButtonRect(client, strip);
  query_button_->setGeometry(strip.ToQRect());
  const bool searchable = !column_ || column_->Searchable();
  bool visible = design_mode_;
  // Outside design mode an enabled, searchable field in query mode still needs a reason to show
  // the button: a forced layout, a running PlaceForQuery, an existing criterion or the focus. Idle
  // empty fields stay uncluttered.
  if (enabled_ && searchable && !validate_)
    visible = visible || force || query_placing_ != 0 || !query_text_.empty() || HasFocusInside();
  query_button_->setVisible(visible);
  query_button_->setEnabled(enabled_ && searchable);
}

// --- Criterion texts --------------------------------------------------------------------------

std::string TQvBaseControl::GetQueryText(int kind) {
  std::string text;
  switch (kind) {
    case kQueryNotEqual: {
      const std::string value = Trim(GetDataValue());
      // Without an operand there is no criterion: the text stays empty instead of becoming a bare
      // "!".
      if (value.empty()) break;
      // Quotes inside are doubled, so that the criterion reads back as one quoted text.
      text = QuotesOperand(data_type_) ? "!'" + EscapeQuotes(value) + "'" : "!" + value;
      break;
    }
    // Before the text box is made, the stored criterion is the only source.
    case kQueryCustom: text = query_text_box_ ? Trim(query_text_box_->text().toStdString()) : query_text_; break;
    case kQueryNoValue: text = "NULL"; break;
    case kQueryAnyValue: text = "!NULL"; break;
    default: text = Trim(GetDataValue()); break;
  }
  if (text != query_text_) query_text_ = text;
  return query_text_;
}

// Turns a stored criterion into what the controls load, the reverse of GetQueryText: "!'Smith'" in
// a string field gives "Smith", while an equal or custom text passes unchanged.
std::string TQvBaseControl::ParseQueryText(int kind, const std::string& text) {
  switch (kind) {
    case kQueryNotEqual: query_parsed_text_ = NotEqualOperand(text, data_type_); break;
    case kQueryNoValue: query_parsed_text_ = "NULL"; break;
    case kQueryAnyValue: query_parsed_text_ = "!NULL"; break;
    default: query_parsed_text_ = text; break;
  }
  return query_parsed_text_;
}

// Besides the text to draw, this adds kCellPlainText to the caller's state for kinds whose text is
// not a field value. The calendar and check box editors test that flag and leave such cells to the
// base drawing. Other flags in state are kept.
std::string TQvBaseControl::GetQueryDisplayText(int kind, const std::string& text, int& state) {
  switch (kind) {
    case kQueryNotEqual: query_display_text_ = NotEqualOperand(text, data_type_); break;
    case kQueryCustom:
      query_display_text_ = text;
      state |= kCellPlainText;
      break;
    case kQueryNoValue:
      query_display_text_ = "NULL";
      state |= kCellPlainText;
      break;
    case kQueryAnyValue:
      query_display_text_ = "!NULL";
      state |= kCellPlainText;
      break;
    default: query_display_text_ = text; break;
  }
  return query_display_text_;
}

// --- Loading a criterion ----------------------------------------------------------------------

void TQvBaseControl::SetQueryValue(int code, const std::string& text) {
  // Must be set before SetCriterion, which parses the text by query_mode_.
  query_mode_ = code;
  if (query_button_) {
    TCountScope updating(updating_);
    const auto handler = std::move(query_button_->OnChange);
    // The handler is off while the state is loaded, as QueryKindChanged could clear the value and
    // mark the field modified.
    query_button_->OnChange = nullptr;
    query_button_->SetState(code);
    query_button_->OnChange = handler;
  }
  SetCriterion(text.c_str());
}

void TQvBaseControl::SetCriterion(const char* text) {
  {
    TCountScope layout(layout_depth_);
    // A null text gives an empty criterion but is still told apart below, where LoadText receives
    // null and not "". After this query_text_ holds the bare operand; GetQueryText puts the marks
    // back.
    const std::string parsed = text ? ParseQueryText(query_mode_, text) : std::string();
    if (parsed != query_text_) query_text_ = parsed;
    TCountScope updating(updating_);
    if (query_text_box_) {
      query_text_box_->setText(QString::fromStdString(query_text_));
      query_text_box_->setModified(false);
    }
    if (!inner_) EnsureInnerControl();
    if (inner_) {
      if (text) {
        LoadText(query_text_.c_str());
      } else {
        LoadText(nullptr);
      }
    }
  }
  // Runs after the block above has closed, so layout_depth_ is back at its former level.
  UpdateLayout(grid_ && grid_->GetDisplayMode() == dmTabular);
}

// --- A new kind on the button -------------------------------------------------------------------

void TQvBaseControl::QueryKindChanged() {
  if (!query_button_) return;
  {
    TCountScope layout(layout_depth_);
    // Read under the kind being left, while query_mode_ still names it, since a custom criterion
    // starts out from this text.
    const std::string old = GetQueryText(query_mode_);
    // Noted before any control is hidden, because hiding the focused widget makes Qt move the
    // focus away.
    const bool had_focus = HasFocusInside() || QApplication::focusWidget() == query_button_;
    const int kind = query_button_->State();
    const int previous = query_button_->PrevState();
    const auto focus_left = [this] {
      const QWidget* focused = QApplication::focusWidget();
      return !focused || (focused != this && !isAncestorOf(focused));
    };
    // Both range tests rely on the order of the kind constants; a new kind must be put in the
    // range whose control it uses.
    if (kind >= kQueryRemove && kind <= kQueryNotEqual) {
      if (inner_) inner_->show();
      if (grid_ && (previous == kQueryNoValue || previous == kQueryAnyValue)) grid_->ExitActiveControl(false);
      if (query_text_box_) query_text_box_->hide();
      if (had_focus && focus_left() && inner_ && inner_->isVisible()) inner_->setFocus(Qt::OtherFocusReason);
      // Remove is an action and not a lasting kind: it empties the value, and the button then
      // returns to equal.
      if (kind == kQueryRemove && inner_) {
        const bool focused = HasFocusInside();
        SetValueText("");
        if (focused) inner_->setFocus(Qt::OtherFocusReason);
        SetModified(true);
        TCountScope updating(updating_);
        query_button_->SetState(kQueryEqual);
      } else if (inner_ &&
                 (query_mode_ == kQueryCustom || query_mode_ == kQueryNoValue || query_mode_ == kQueryAnyValue)) {
        SetValueText("");
        SetModified(true);
      }
    } else if (kind >= kQueryCustom && kind <= kQueryAnyValue) {
      if (!query_text_box_) {
        auto* box = new TOurEdit(this);
        query_text_box_ = box;
        SetColumnTag(box, column_);
        box->setFont(font());
        box->setPalette(palette());
        // The box takes the inner control's parent, so that the geometry copied next is in the
        // same coordinates. QWidget::setParent hides the widget, hence the show() further down.
        box->setParent(inner_ ? inner_->parentWidget() : this);
        if (inner_) box->setGeometry(inner_->geometry());
        box->installEventFilter(this);
        QObject::connect(box, &QLineEdit::textChanged, this, [this, box] {
          try {
            EditChange(box);
          } catch (...) {
            ReportMessageException(nullptr, std::current_exception());
          }
        });
      }
      if (inner_) inner_->hide();
      query_text_box_->show();
      {
        // setText emits textChanged and so reaches EditChange; the raised count marks the change
        // as the program's own.
        TCountScope updating(updating_);
        if (kind == kQueryCustom) {
          query_text_box_->setEnabled(enabled_ && !GetResolvedReadOnly());
          // Changing from "not equal" Smith to custom leaves "!'Smith'" in the box, ready to be
          // edited.
          query_text_box_->setText(QString::fromStdString(old));
        } else {
          // The two fixed criteria cannot be typed over. A disabled box takes no focus, so the
          // query button gets it below.
          query_text_box_->setEnabled(false);
          query_text_box_->setText(kind == kQueryNoValue ? "NULL" : "!NULL");
        }
      }
      query_text_box_->setModified(false);
      if (had_focus && focus_left() && query_text_box_->isVisible()) {
        if (query_text_box_->isEnabled()) {
          query_text_box_->setFocus(Qt::OtherFocusReason);
        } else if (query_button_->isVisible()) {
          query_button_->setFocus(Qt::OtherFocusReason);
        }
      }
    }
    // Compares with the button and not with kind, because a remove has meanwhile set the button to
    // equal.
    if (query_mode_ != query_button_->State()) {
      query_modified_ = true;
      query_mode_ = query_button_->State();
    }
    // Repeated under the new kind, so that query_text_ matches query_mode_ again.
    GetQueryText(query_mode_);
  }
  UpdateLayout(false);
}

// --- Query placement and drawing ------------------------------------------------------------

void TQvBaseControl::PlaceForQuery(QWidget* parent, const TRect& cell_rect, int kind, const std::string& text) {
  // Lasts to the end of the method, the final UpdateLayout included, so a layout in that time may
  // show the button without a criterion or focus.
  TCountScope placing(query_placing_);
  {
    TCountScope layout(layout_depth_);
    if (parent && parent != parentWidget()) {
      const bool was_visible = !isHidden();
      setParent(parent);
      // Changing the parent hides a widget, so an editor that was not hidden has to be shown
      // again.
      if (was_visible) QWidget::setVisible(true);
    }
    if (!inner_ && !EnsureInnerControl()) return;
    if (!inner_) return;
    if (inner_->parentWidget() != this) inner_->setParent(this);
    SetColumnTag(inner_, column_);
    SetBounds(cell_rect.Left, cell_rect.Top, cell_rect.Right, cell_rect.Bottom);
    CreateQueryButton();
    auto handler = std::move(query_button_->OnChange);
    query_button_->OnChange = nullptr;
    // Puts the handler back on every way out, also when placing throws. It refers to the local
    // handler, which is declared earlier and therefore destroyed later.
    struct TReattach {
      TBitmapQuery* button;
      std::function<void(TFocusControl*)>& handler;
      ~TReattach() { button->OnChange = std::move(handler); }
    } reattach{query_button_, handler};
    if (kind == kQueryRemove) kind = kQueryEqual;
    query_mode_ = kind;
    {
      TCountScope updating(updating_);
      query_button_->SetState(kind);
    }
    PlaceInCell(parent, cell_rect, text);
    if (kind != -1) {
      // The kind's controls are set up by a direct call while the handler is off. query_mode_
      // already equals the button's state, so the operand just placed is not cleared.
      QueryKindChanged();
      query_modified_ = false;
    }
  }
  UpdateLayout(grid_ && grid_->GetDisplayMode() == dmTabular);
}

void TQvBaseControl::DrawQueryCell(TGridManager& grid, const TRect& cell_rect, int kind, const std::string& text,
                                   int state) {
  QPainter* canvas = grid.Canvas();
  if (!canvas) return;
  TRect strip;
  GetQueryButtonRect(cell_rect, strip);
  strip.Bottom = cell_rect.Bottom;
  TRect value;
  GetValueRect(cell_rect, true, true, value);
  // A value that starts at the cell's left edge would run under the button image: with Left at 100
  // it moves to 112.
  if (value.Left == cell_rect.Left) value.Left += kQueryStripWidth;
  // A cell without a criterion gets background in the strip and no button image.
  if (text.empty()) {
    canvas->fillRect(strip.ToQRect(), canvas->brush());
    DrawCellValue(grid, value, std::string(), state);
    return;
  }
  CreateQueryButton();
  if (!query_button_) return;
  // At least one pixel each way, since a painter cannot open on an empty pixmap.
  const QRect area(0, 0, std::max(1, strip.Right - strip.Left), std::max(1, strip.Bottom - strip.Top));
  QPixmap image(area.size());
  {
    QPainter painter(&image);
    const QPalette pal = palette();
    query_button_->DrawImage(painter, area, kind, kDrawButtonFace, ColorValue(clBtnFace, &pal), query_button_->font());
  }
  canvas->drawPixmap(strip.Left, strip.Top, image);
  // Must come before DrawCellValue, as it may add kCellPlainText to the state passed there.
  const std::string shown = GetQueryDisplayText(kind, text, state);
  DrawCellValue(grid, value, shown, state);
}

// --- What the bitmap widgets ask of the editor ----------------------------------------------------

QColor TQvBaseControl::HostComponentColor() const {
  const QPalette pal = palette();
  // GetCellColor is not const, hence the cast in this const method.
  return ColorValue(const_cast<TQvBaseControl*>(this)->GetCellColor(), &pal);
}

bool TQvBaseControl::InGrid() const { return grid_ && grid_->GridComponent(); }

QFont TQvBaseControl::LabelFont() const { return grid_ ? grid_->Fonts().LabelFont.font : font(); }

QFont TQvBaseControl::DataFont() const { return grid_ ? grid_->DataFont() : font(); }

void TQvBaseControl::SetStatusHint(const std::string& text) {
  if (configuration_ && configuration_->MainWindow()) configuration_->MainWindow()->SetStatusHint(text);
}

}  // namespace qv
