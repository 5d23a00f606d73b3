/*
 * Lets a person view, edit and store one column's value through an inner Qt control, either as
 * field data or, when validate_ is off, as a query criterion. Values come in through LoadText or
 * SetQueryValue, and typing is reported through EditChange, which marks the field modified and
 * runs its change script. The event filter on the inner control turns focus moves into DoOnEnter
 * and DoOnExit, which go through the host's change manager where there is one. An exit tries the
 * store, validates, runs the AfterField script and then stores for good; a failure at any step
 * keeps the field entered and brings the focus back. The flags field_idle_, exiting_ and
 * exit_failed_ carry that state, while updating_ and layout_depth_ are counters that mute change
 * handling and nested layouts.
 */
#include "controls/base_control.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <exception>
#include <utility>

#include "config/dataset_component.h"
#include "config/gui/color_value.h"
#include "config/ovra_proc.h"
#include "config/qv_configuration.h"
#include "controls/drop_target.h"
#include "controls/report_dialog_host.h"
#include "database/connection/session_window.h"
#include "foundation/fixed_format.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/base/btm_ctrl.h"
#include "grids/control_change_manager.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/ovra_eval.h"
#include "script/host/field_script_depth.h"
#include "script/host/ovra_environment.h"

namespace qv {

namespace {

// The session message that asks the main window to refresh its menus and toolbars later.
constexpr int kSessionMessageRefreshMenus = 14;
// Width in pixels of the strip at the left that holds the query button. Layout, mouse targeting
// and cell clicks all use it, so that the drawn strip and the clickable strip stay the same.
constexpr int kQueryStripWidth = 12;
// Taken off the right of the value for the extra button. The cell button starts 13 pixels from the
// right edge, which leaves one pixel between it and the text.
constexpr int kExtraButtonRoom = 14;

bool IsBlobType(int type) { return type == kFieldBlob || type == kFieldOraBlob || type == kFieldOraClob; }
// The types whose field size also limits how much can be typed, see ApplyMaxLength.
bool IsStringType(int type) {
  return type == kFieldString || type == kFieldMemo || type == kFieldFixedChar || type == kFieldWideString;
}

// Raises when a data-mode text does not convert to the field's type: the converter itself
// turns a bad integer into Null and a bad number into 0, which would lose what was typed.
void CheckConvertible(const std::string& text, int type) {
  const std::string trimmed = Trim(text);
  // Blank text means no value and passes for all types.
  if (trimmed.empty()) return;
  switch (type) {
    case 2:
    case 3:
    case 4:
    case 25: {
      int value = 0;
      if (!TryStrToInt(trimmed, value)) throw EConvertError("'" + text + "' is not a valid integer value");
      return;
    }
    case 6:
    case 7:
    case 8:
    case 9:
    case 11: {
      bool ok = false;
      QString::fromStdString(trimmed).toDouble(&ok);
      if (!ok) throw EConvertError("'" + text + "' is not a valid floating point value");
      return;
    }
    // Types not listed above are not checked here; ValidateValue still runs them through
    // TextToVariant.
    default: return;
  }
}

// The stored text of a value that is not a stream.
std::string StoredText(const Variant& value) {
  const Variant& v = value.Deref();
  switch (v.vt()) {
    // A date variant is a day count with the time as its fraction, so 2.25 means six in the
    // morning on 1 January 1900. Storing the number keeps the text independent of date formats.
    case VT_DATE: return FloatToStrDot(v.date());
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL: return FloatToStrDot(v.ToDouble());
    default: return v.ToString();
  }
}

// Raises a counter for as long as the scope lives and lowers it again on an exception too. A
// counter instead of a flag lets scopes nest. While it is above 0, EditChange does not mark the
// field modified, SetModified takes no baseline and SetReadOnly does not notify the grid. The
// counter must outlive the scope, which holds a reference to it.
class TUpdatingScope {
public:
  explicit TUpdatingScope(int& count) : count_(count) { ++count_; }
  ~TUpdatingScope() { --count_; }
  TUpdatingScope(const TUpdatingScope&) = delete;
  TUpdatingScope& operator=(const TUpdatingScope&) = delete;

private:
  int& count_;
};

// The picture of the extra buttons: three dots.
QIcon DynLookGlyph() {
  // Built on the first call and shared by the buttons after that. A QPixmap needs a running
  // QGuiApplication, so the picture cannot be made during static initialisation.
  static const QIcon icon = [] {
    QPixmap pixmap(9, 9);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // The dots are 2 by 2 pixels and start at x 0, 3 and 6, near the bottom of the 9 by 9 picture.
    for (int i = 0; i < 3; ++i) painter.drawRect(i * 3, 6, 2, 2);
    return QIcon(pixmap);
  }();
  return icon;
}

}  // namespace

// --- The small buttons -----------------------------------------------------------------------

TTempSpeedButton::TTempSpeedButton(QWidget* parent) : QToolButton(parent) {
  // Without this a click would pull the focus out of the field and start its exit before the
  // button's script had run.
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(false);
  setIcon(DynLookGlyph());
  setIconSize(QSize(9, 9));
}

void TTempSpeedButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // A field that refuses to give up the focus keeps the button from being pressed.
    auto* editor = dynamic_cast<TQvBaseControl*>(parentWidget());
    if (editor && !HostAllowsFocusChange(*editor)) {
      // Accepting the event ends it here; an ignored press would travel on to the parent editor.
      event->accept();
      return;
    }
  }
  QToolButton::mousePressEvent(event);
}

void TTempSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
  QToolButton::mouseReleaseEvent(event);
  // The base class has already emitted clicked at this point, so hiding the button does not lose
  // the click.
  if (event->button() == Qt::LeftButton && HideAfterUse) hide();
}

// Draws the shadow line on top, highlight lines right and bottom, and a black line just below the
// top one that turns down by one pixel at its right end.
void TOurBevel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  const QPalette& pal = palette();
  painter.setPen(QPen(ColorValue(clBtnShadow, &pal), 1));
  painter.drawLine(0, 0, w - 2, 0);
  painter.setPen(QPen(ColorValue(clBtnHighlight, &pal), 1));
  painter.drawLine(w - 1, 0, w - 1, h - 1);
  painter.drawLine(w - 1, h - 1, 0, h - 1);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawLine(0, 1, w - 3, 1);
  painter.drawLine(w - 3, 1, w - 3, 2);
}

// --- Published ----------------------------------------------------------------------------

QV_PUBLISH(TQvBaseControl) {
  p.Property(
      "CharCase", [](const TQvBaseControl& c) { return c.GetCharCase(); },
      [](TQvBaseControl& c, int value) { c.SetCharCase(value); });
  // Gives the text as shown in the line edit, with display formatting applied, and an empty string
  // when the inner control is something else.
  p.ReadOnly("ControlValue", [](const TQvBaseControl& c) {
    auto* edit = c.InnerEdit();
    return edit ? edit->text().toStdString() : std::string();
  });
  p.Property(
      "MaxLength", [](const TQvBaseControl& c) { return c.MaxLength(); },
      [](TQvBaseControl& c, int value) { c.SetMaxLength(value); });
  p.Property(
      "MaxSize", [](const TQvBaseControl& c) { return c.MaxSize(); },
      [](TQvBaseControl& c, int value) { c.SetMaxSize(value); });
  p.Property(
      "DataType", [](const TQvBaseControl& c) { return c.DataType(); },
      [](TQvBaseControl& c, int value) { c.SetDataType(value); });
  p.Property(
      "QueryMode", [](const TQvBaseControl& c) { return const_cast<TQvBaseControl&>(c).GetQueryMode(); },
      [](TQvBaseControl& c, int value) { c.SetQueryMode(value); });
  p.Property(
      "TabOrder", [](const TQvBaseControl& c) { return c.TabOrder(); },
      [](TQvBaseControl& c, int value) { c.SetTabOrder(value); });
  p.Property(
      "TabStop", [](const TQvBaseControl& c) { return c.TabStop(); },
      [](TQvBaseControl& c, bool value) { c.SetTabStop(value); });
  p.Property(
      "ReadOnly", [](const TQvBaseControl& c) { return c.ReadOnly(); },
      [](TQvBaseControl& c, bool value) { c.SetReadOnly(value); });
  p.ReadOnly("ResolvedReadOnly",
             [](const TQvBaseControl& c) { return const_cast<TQvBaseControl&>(c).GetResolvedReadOnly(); });
  p.Property(
      "Enabled", [](const TQvBaseControl& c) { return c.Enabled(); },
      [](TQvBaseControl& c, bool value) { c.SetEnabled(value); });
  p.Property(
      "EntityReadOnly", [](const TQvBaseControl& c) { return c.EntityReadOnly(); },
      [](TQvBaseControl& c, bool value) { c.SetEntityReadOnly(value); });
  // The same flag as EntityReadOnly seen from the other side: setting EntityEnabled to false sets
  // EntityReadOnly to true.
  p.Property(
      "EntityEnabled", [](const TQvBaseControl& c) { return !c.EntityReadOnly(); },
      [](TQvBaseControl& c, bool value) { c.SetEntityReadOnly(!value); });
  p.ReadOnly("AnythingVisible", [](const TQvBaseControl& c) { return c.GetAnythingVisible(); });
  p.Property(
      "Alignment", [](const TQvBaseControl& c) { return c.Alignment(); },
      [](TQvBaseControl& c, int value) { c.SetAlignment(value); });
  p.Property(
      "Validate", [](const TQvBaseControl& c) { return c.Validate(); },
      [](TQvBaseControl& c, bool value) { c.SetValidate(value); });
  p.Property(
      "Modified", [](const TQvBaseControl& c) { return const_cast<TQvBaseControl&>(c).GetModified(); },
      [](TQvBaseControl& c, bool value) { c.SetModified(value); });
  p.Property(
      "Color", [](const TQvBaseControl& c) { return c.Color(); },
      [](TQvBaseControl& c, std::int32_t value) { c.SetColor(value); });
  p.Property(
      "ComponentColor", [](const TQvBaseControl& c) { return c.ComponentColor(); },
      [](TQvBaseControl& c, std::int32_t value) { c.SetComponentColor(value); });
  p.Property(
      "QueryComponentColor", [](const TQvBaseControl& c) { return c.QueryComponentColor(); },
      [](TQvBaseControl& c, std::int32_t value) { c.SetQueryComponentColor(value); });
  p.ReadOnly("Showing", [](const TQvBaseControl& c) { return c.isVisible(); });
  p.Method("MakeActive", &TQvBaseControl::MakeActive);
}

// --- Construction --------------------------------------------------------------------------

TQvBaseControl::TQvBaseControl(TColumnComponent* column, TQvConfiguration* configuration)
    : QWidget(nullptr),
      column_(column),
      configuration_(column && column->Session() ? column->Session() : configuration),
      color_(clNone),
      component_color_(clNone),
      query_component_color_(clNone) {
  // The editor's own window takes no focus. CreateControl makes the inner control its focus proxy
  // instead.
  setFocusPolicy(Qt::NoFocus);
  SetColumnTag(this, column_);
  if (column_) read_only_ = column_->ReadOnly();
  // An explicit hide keeps Qt from showing the editor by itself when its parent is shown.
  QWidget::setVisible(false);
}

TQvBaseControl::~TQvBaseControl() {
  // Another editor may have been attached to the column in the meantime, so the column is detached
  // only if it still points at this one. The cast makes both sides pointers to the same interface.
  if (column_ && column_->Editor() == static_cast<IColumnEditor*>(this)) column_->DetachEditor();
  // The buttons and the inner control are children and go with the editor.
}

// The tag is a plain pointer in a dynamic property and does not own the column. Reader and writer
// must agree on the property name and on void*, otherwise the lookup gives null.
TColumnComponent* ColumnTagOf(const QObject* control) {
  return control ? static_cast<TColumnComponent*>(control->property("qvColumn").value<void*>()) : nullptr;
}

void SetColumnTag(QObject* control, TColumnComponent* column) {
  if (control) control->setProperty("qvColumn", QVariant::fromValue<void*>(column));
}

// Readies an inner control that is already set, and returns false when there is none. Running it
// again on the same control does no harm, since Qt does not install the same event filter twice.
bool TQvBaseControl::CreateControl() {
  if (!inner_) return false;
  const std::string name = column_ ? column_->ComponentName() : std::string();
  const std::string key = column_ ? std::to_string(column_->ComponentKey()) : std::string();
  TTraceSection section("Create edit control %1(%2)", {name, key});
  try {
    // Keeps change signals raised by the setup below from counting as typing.
    TUpdatingScope updating(updating_);
    Touch();
    // Changing the parent hides a widget in Qt, which is why show is called further down.
    if (inner_->parentWidget() != this) inner_->setParent(this);
    SetColumnTag(inner_, column_);
    // Focus and key events reach the field logic through this filter; without it the field would
    // be neither entered nor left.
    inner_->installEventFilter(this);
    setFocusProxy(inner_);
    inner_->setFocusPolicy(tab_stop_ ? Qt::StrongFocus : Qt::ClickFocus);
    inner_->show();
    ApplyEnabled();
    ApplyReadOnly();
    ApplyMaxLength();
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
  return true;
}

// The variant for callers that cannot handle an exception: a failure is traced and becomes false.
bool TQvBaseControl::EnsureInnerControl() {
  try {
    return CreateControl();
  } catch (const std::exception& e) {
    TraceException(e.what());
    return false;
  }
}

void TQvBaseControl::DetachControls() {
  if (inner_) {
    QWidget* inner = inner_;
    // Cleared before the control is hidden, so that events caused by hiding and reparenting no
    // longer match inner_ in this editor.
    inner_ = nullptr;
    setFocusProxy(nullptr);
    inner->removeEventFilter(this);
    inner->hide();
    inner->setParent(nullptr);
    // Destroyed once the current event has been handled: the inner control may be the sender
    // of the event that detaches it.
    inner->deleteLater();
  }
  HideControl();
}

QLineEdit* TQvBaseControl::InnerEdit() const { return qobject_cast<QLineEdit*>(inner_.data()); }

// False when there is no inner control at all, so it is not the plain opposite of InnerEdit.
bool TQvBaseControl::InnerIsNotEdit() const { return inner_ && !InnerEdit(); }

// --- Values -----------------------------------------------------------------------------------

std::string TQvBaseControl::GetDataValue() {
  if (!inner_) CreateControl();
  std::string text = GetValueText();
  // An empty field reads as the column's null display text. With "(none)" set there, an empty
  // field returns "(none)", and LoadText turns "(none)" back into null.
  if (column_ && text.empty() && !column_->NullDisplayValue().empty()) return column_->NullDisplayValue();
  return text;
}

void TQvBaseControl::LoadText(const char* data) {
  if (!inner_) CreateControl();
  if (data && column_ && !column_->NullDisplayValue().empty() && SameText(data, column_->NullDisplayValue()))
    data = nullptr;
  // Setting a text equal to the current one raises no change signal. This flag, set by
  // InnerChanged, tells whether a signal came, and if not the change is reported by hand below.
  change_seen_ = false;
  SetValueText(data);
  // Change handling may mark the field modified. The flags as they stood right after the load are
  // put back, on failure too, so a load does not count as typing.
  const bool modified = GetModified();
  const bool query_modified = query_modified_;
  try {
    if (!change_seen_) InnerChanged(inner_);
  } catch (...) {
    SetInnerModified(modified);
    query_modified_ = query_modified;
    throw;
  }
  SetInnerModified(modified);
  query_modified_ = query_modified;
}

void TQvBaseControl::LoadValue(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsEmpty() || v.IsNull()) {
    // Null goes on as a null pointer, which SetValueText receives as such instead of as an empty
    // string.
    LoadText(nullptr);
    return;
  }
  const std::string text = StoredText(v);
  LoadText(text.c_str());
}

// Loads a value as if the person had typed it. While loading_ is set, the SetModified(false)
// inside the load takes no new baseline: with 5 as baseline, loading "7" leaves 5 as baseline and
// the field modified. The earlier loading_ is restored instead of cleared, so calls can nest.
void TQvBaseControl::LoadValueModified(const char* data) {
  const bool was_loading = loading_;
  loading_ = true;
  try {
    LoadText(data);
  } catch (...) {
    loading_ = was_loading;
    throw;
  }
  loading_ = was_loading;
  SetModified(true);
}

void TQvBaseControl::SetValueText(const char* text) {
  // Format errors are ignored here, so a text that cannot be formatted is shown as it is. A null
  // pointer becomes an empty string.
  const std::string display = GetDisplayValue(text, true);
  if (QLineEdit* edit = InnerEdit()) edit->setText(QString::fromStdString(display));
  // Clears the query flags along with the inner one and, unless muted, makes the loaded value the
  // new baseline.
  SetModified(false);
}

void TQvBaseControl::TakeBaseline() {
  if (no_value_) return;
  // With validate_ on, the baseline is the typed value of the field. With it off, the text is a
  // criterion and is kept unconverted.
  if (validate_) {
    const std::string text = GetDataValue();
    try {
      baseline_value_ = TColumnComponent::TextToVariant(text.c_str(), data_type_);
    } catch (const std::exception&) {
      // The old baseline stays when the text does not convert.
    }
  } else {
    baseline_value_ = Variant(query_text_);
  }
}

// Three places can hold a change: the inner control, the criterion while the grid is in query
// state, and the query text box. A control without a value never counts as modified.
bool TQvBaseControl::GetModified() {
  if (no_value_ || !inner_) return false;
  if (GetInnerModified()) return true;
  if (query_modified_ && InQueryState()) return true;
  return query_text_box_ && query_text_box_->isModified();
}

void TQvBaseControl::SetModified(bool modified) {
  if (inner_) SetInnerModified(modified);
  query_modified_ = modified;
  if (query_text_box_) query_text_box_->setModified(modified);
  // Declaring the field unmodified also means that its present value is the one to compare with
  // later. During a load, an update or for a control without a value the baseline is left alone.
  if (!modified && !loading_ && !no_value_ && updating_ == 0) TakeBaseline();
}

// Touches just the inner control's flag. Unlike SetModified(false) it leaves the query flags and
// the baseline as they are.
void TQvBaseControl::ClearModified() {
  if (inner_) SetInnerModified(false);
}

void TQvBaseControl::ClearValue(bool mark_modified) {
  if (mark_modified) {
    LoadValueModified(nullptr);
    return;
  }
  // Reached as true just for a field that is already empty and has no null display text; then
  // clearing the flag is enough and no change is reported.
  if (GetDataValue().empty() && (!column_ || column_->NullDisplayValue().empty())) {
    if (GetModified()) SetModified(false);
    return;
  }
  LoadText("");
  if (GetModified()) SetModified(false);
}

void TQvBaseControl::RestoreBaselineText() { LoadText(baseline_text_.c_str()); }

// Works on the same counter as TUpdatingScope but without its automatic release, so a call with
// true needs a matching call with false, on error paths as well.
void TQvBaseControl::SetUpdating(bool on) { updating_ += on ? 1 : -1; }

Variant TQvBaseControl::GetVariantValue() {
  if (!inner_) CreateControl();
  Variant value;
  ReadVariant(value);
  return value;
}

void TQvBaseControl::SetVariantValue(const Variant& value) {
  if (!inner_) CreateControl();
  WriteVariant(value);
}

void TQvBaseControl::ReadVariant(Variant& value) {
  if (validate_) {
    const std::string text = GetDataValue();
    // A text that does not convert may raise here, and the exception goes to the caller of
    // GetVariantValue.
    value = TColumnComponent::TextToVariant(text.c_str(), data_type_);
  } else {
    // An empty criterion reads as Null, not as an empty string.
    value = query_text_.empty() ? Variant::Null() : Variant(query_text_);
  }
}

void TQvBaseControl::WriteVariant(const Variant& given) {
  const Variant& value = given.Deref();
  if (value.IsEmpty() || value.IsNull()) {
    // Writing Null clears the field and still counts as a change, even when the field was empty
    // before.
    ClearValue(false);
    SetModified(true);
    return;
  }
  const std::string text = StoredText(value);
  // An equal text ends the call early, so writing the value a field already has leaves its
  // modified flag and change script alone.
  if (text == GetDataValue()) return;
  if (!validate_) {
    // In query mode the text becomes the criterion, under the comparison the field already has.
    SetQueryValue(query_mode_, text);
  } else {
    LoadText(text.c_str());
  }
  SetModified(true);
}

std::string TQvBaseControl::GetDisplayValue(const char* text, bool ignore_errors) {
  // Null and empty text bypass formatting, so FormatDisplayValue can count on at least one
  // character.
  if (!formats_display_ || !text || !*text) return text ? text : "";
  const std::string name = column_ ? column_->ComponentName() : std::string();
  const std::string key = column_ ? std::to_string(column_->ComponentKey()) : std::string();
  TTraceSection section("GetDisplayValue for %1(%2)", {name, key});
  try {
    return FormatDisplayValue(text);
  } catch (const std::exception& e) {
    // Callers that draw or load pass true and get the raw text back, with the failure noted in the
    // trace. With false the exception goes on to the caller.
    if (!ignore_errors) throw;
    section.Fail(e.what());
    return text;
  }
}

std::string TQvBaseControl::VariantToText(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsEmpty() || v.IsNull()) return std::string();
  return v.ToString();
}

// --- States -----------------------------------------------------------------------------------

void TQvBaseControl::ApplyEnabled() {
  // The result is worked out from the flags each time and not stored, so one reason for disabling
  // can end without undoing another. With read_only_disables_ on, an enabled but locked field
  // shows disabled and comes back once it is unlocked.
  bool on = enabled_ && !design_mode_;
  if (read_only_disables_) on = on && !read_only_ && !locked_;
  if (inner_) SetInnerEnabled(on);
}

void TQvBaseControl::ApplyReadOnly() {
  if (inner_) SetInnerReadOnly(read_only_ || locked_ || entity_read_only_);
  // With read_only_disables_ on, being read-only also decides whether the control is enabled, so
  // that state is refreshed too.
  if (read_only_disables_) ApplyEnabled();
}

void TQvBaseControl::SetInnerEnabled(bool enabled) {
  if (inner_) inner_->setEnabled(enabled);
}

// Does nothing for an inner control that is not a line edit.
void TQvBaseControl::SetInnerReadOnly(bool read_only) {
  if (QLineEdit* edit = InnerEdit()) edit->setReadOnly(read_only);
}

void TQvBaseControl::SetReadOnly(bool read_only) {
  Touch();
  read_only_ = read_only;
  ApplyEnabled();
  ApplyReadOnly();
  if (updating_ == 0 && column_) column_->NotifyGridManager();
}

void TQvBaseControl::SetEntityReadOnly(bool on) {
  Touch();
  entity_read_only_ = on;
  // Sets read_only_ to its own value so that the inner control is refreshed with the combined
  // flags. Since the two flags stay separate, switching the entity flag off gives back the field's
  // own setting.
  SetReadOnly(read_only_);
  if (updating_ == 0 && column_) column_->NotifyGridManager();
}

void TQvBaseControl::SetEnabled(bool enabled) {
  Touch();
  enabled_ = enabled;
  ApplyEnabled();
}

void TQvBaseControl::SetLocked(bool on) {
  Touch();
  locked_ = on;
  UpdateLayout(false);
  if (inner_) {
    ApplyEnabled();
    ApplyReadOnly();
  }
}

void TQvBaseControl::SetDesignMode(bool on) {
  Touch();
  // The enabled state is saved on the first switch into design mode. A second call with true must
  // not save again, as it would store the false set below and lose the real state.
  if (on && !design_mode_) {
    saved_enabled_ = enabled_;
    enabled_ = false;
  } else if (!on && design_mode_) {
    enabled_ = saved_enabled_;
  }
  design_mode_ = on;
  ApplyEnabled();
  UpdateLayout(on);
}

void TQvBaseControl::SetMaxLength(int length) {
  Touch();
  max_length_ = length;
  ApplyMaxLength();
}

// Works out the limit for a line edit, where 0 means no limit. For string fields the smaller of
// length and size counts if both are set: length 30 with size 20 gives 20, length 0 with size 20
// gives 20, length 10 with size 0 gives 10. Other types use max_length_ alone, and a criterion is
// not limited, so it may be longer than the field. QLineEdit cuts off text beyond a new limit.
void TQvBaseControl::ApplyMaxLength() {
  if (!inner_ || InnerIsNotEdit()) return;
  int limit = 0;
  if (validate_) {
    limit = max_length_;
    if (IsStringType(data_type_)) {
      if (limit == 0 || (max_size_ != 0 && max_size_ < limit)) limit = max_size_;
    }
  }
  SetInnerMaxLength(limit);
}

void TQvBaseControl::SetInnerMaxLength(int limit) {
  // A QLineEdit has no "unlimited": its own default stands for it.
  if (QLineEdit* edit = InnerEdit()) edit->setMaxLength(limit > 0 ? limit : 32767);
}

void TQvBaseControl::SetCharCase(int char_case) {
  Touch();
  // Checked before the column or the field is changed, so a refused value leaves both as they
  // were.
  if (char_case < 0 || char_case > 2)
    throw Exception("CharCase values can only be 0=normal 1=force upper 2=force lower.");
  // The column's setting is the one GetCharCase returns. The copy in the editor counts just for an
  // editor without a column.
  if (column_) column_->SetCharCase(char_case);
  char_case_ = char_case;
}

int TQvBaseControl::GetCharCase() const { return column_ ? column_->CharCase() : char_case_; }

void TQvBaseControl::SetHint(const std::string& hint) {
  Touch();
  hint_ = hint;
  if (inner_) inner_->setToolTip(QString::fromStdString(hint));
}

void TQvBaseControl::SetColor(std::int32_t color) {
  color_ = color;
  QPalette pal = palette();
  // An unset colour falls back to the window colour. One that cannot be turned into a valid QColor
  // leaves the palette as it is, though color_ already holds the new number.
  const QColor shown = ColorValue(ColorIsSet(color) ? color : clWindow, &pal);
  if (shown.isValid()) {
    pal.setColor(QPalette::Base, shown);
    pal.setColor(QPalette::Window, shown);
    setPalette(pal);
  }
}

void TQvBaseControl::SetComponentColor(std::int32_t color) {
  if (component_color_ == color) return;
  component_color_ = color;
  update();
}

void TQvBaseControl::SetQueryComponentColor(std::int32_t color) {
  if (query_component_color_ == color) return;
  query_component_color_ = color;
  update();
}

std::int32_t TQvBaseControl::GetCellColor() {
  // An editor that has no grid yet is treated as being in query state and takes the query colour.
  const bool query = !grid_ || grid_->State() == gmQuery;
  const std::int32_t color = query ? query_component_color_ : component_color_;
  return ColorIsSet(color) ? color : clWindow;
}

void TQvBaseControl::SetTabStop(bool on) {
  tab_stop_ = on;
  // Without a tab stop the control still takes the focus by a click. With no inner control yet,
  // CreateControl applies the stored flag later.
  if (inner_) inner_->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void TQvBaseControl::SetTabOrder(int order) { tab_order_ = order; }

void TQvBaseControl::SetVisible(bool visible) {
  Touch();
  QWidget::setVisible(visible);
}

// Returns the scroll offset if the editor's parent is itself the content of the nearest scroll
// area. In other cases both numbers are 0, and areas further out are not looked at.
void TQvBaseControl::ScrollPosition(int& x, int& y) const {
  x = y = 0;
  QWidget* parent = parentWidget();
  for (QWidget* w = parent; w; w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w);
    if (!area) continue;
    if (area->widget() == parent) {
      x = area->horizontalScrollBar()->value();
      y = area->verticalScrollBar()->value();
    }
    return;
  }
}

void TQvBaseControl::SetBounds(int left, int top, int right, int bottom) {
  Touch();
  // Right and bottom are edges, not sizes: left 10 and right 90 give a width of 80. An inverted
  // rectangle gets size 0 instead of a negative one.
  setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void TQvBaseControl::PlaceLabel(const TLabelPlacement& placement) {
  Touch();
  if (!detail_label_) return;
  // Aligns the label by its right edge: with right at 100 and a label 60 wide it starts at 40.
  detail_label_->move(placement.right - detail_label_->width(), placement.top);
  detail_label_->setVisible(placement.visible);
}

bool TQvBaseControl::GetAnythingVisible() const { return inner_ && inner_->isVisible(); }

// --- The grid's operations --------------------------------------------------------------------

int TQvBaseControl::WidgetClick(TGridManager& grid, const TRect& rect, bool double_click, const std::string& text,
                                int y, int x) {
  // The position comes in relative to the cell and goes on in grid coordinates. Note that y comes
  // before x in this parameter list and after it in ClickInCell.
  return ClickInCell(grid, rect, x + rect.Left, y + rect.Top, text, double_click);
}

void TQvBaseControl::DrawGridCell(TGridManager& grid, const TRect& rect, int kind, const std::string& text) {
  if (grid.InQueryState() && grid.GetDisplayMode() == dmTabular) {
    // A criterion cell: its kind is the cell's own.
    const TGridCoord cell = grid.MouseCoord(rect.Left, rect.Top);
    // Grid coordinates include the indicator column and the title row, so their offsets come off
    // first. A negative result lies in those fixed parts, which have no criterion, and falls back
    // to kQueryEqual.
    const int col = cell.X - grid.IndicatorOffset;
    const int record = cell.Y - grid.TitleOffset;
    const int query_kind = col >= 0 && record >= 0 ? grid.GetCellQueryMode(col, record) : kQueryEqual;
    grid_ = &grid;
    DrawQueryCell(grid, rect, query_kind, text, kind);
    return;
  }
  DrawCellValue(grid, rect, text, kind);
}

void TQvBaseControl::ShowInCell(QWidget* container, const TRect& rect, const std::string& text) {
  Touch();
  // A criterion gets its own placing just in the tabular display; elsewhere PlaceInCell handles
  // both modes.
  if (!validate_ && grid_ && grid_->GetDisplayMode() == dmTabular) {
    PlaceForQuery(container, rect, query_mode_, text);
    return;
  }
  PlaceInCell(container, rect, text);
}

// --- Field facts --------------------------------------------------------------------------------

void TQvBaseControl::TakeFieldFacts() {
  // The field's type and size come from the grid's data set.
  TDataSetComponent* data = grid_ ? grid_->Dataset() : nullptr;
  if (!data || !column_) return;
  const int index = data->GetColumnIndex(column_->SourceColumnName());
  // A column that the data set does not hold keeps the type and size the editor already had.
  if (index < 0) return;
  data_type_ = static_cast<int>(data->ColumnDataType(index));
  max_size_ = data->GetColumnSize(index);
}

// --- Focus ----------------------------------------------------------------------------------------

IControlChangeManager* GetControlChangeManager(QWidget* control, TGridManager* grid) {
  // A dialog above the control takes precedence over the grid's notebook. The result is null when
  // there is neither, and callers then handle focus themselves.
  for (QWidget* w = control; w; w = w->parentWidget())
    if (auto* dialog = dynamic_cast<IReportDialogHost*>(w)) return dialog->ControlChangeManager();
  if (grid && grid->NotebookLink()) return grid->NotebookLink()->FocusChangeManager();
  return nullptr;
}

bool HostAllowsFocusChange(TQvBaseControl& editor) {
  // The nearest dialog decides alone. Without one the grid tries to end its active control, and
  // with neither the change is refused.
  for (QWidget* w = editor.parentWidget(); w; w = w->parentWidget())
    if (auto* dialog = dynamic_cast<IReportDialogHost*>(w)) return dialog->CanLeaveField(&editor);
  if (TGridManager* grid = editor.GetGridManager()) return grid->ExitActiveControl(true);
  return false;
}

IControlChangeManager* TQvBaseControl::ChangeManager() { return GetControlChangeManager(this, grid_); }

// Focus on the query text box or query button counts at once. Focus elsewhere inside the editor
// counts just while the inner control could really take it, that is while it is visible, enabled
// and focusable.
bool TQvBaseControl::HasFocusInside() const {
  const QWidget* focused = QApplication::focusWidget();
  if (!focused || (focused != this && !isAncestorOf(focused))) return false;
  if (focused == query_text_box_ || focused == static_cast<const QWidget*>(query_button_)) return true;
  return inner_ && inner_->isEnabled() && inner_->isVisible() && inner_->focusPolicy() != Qt::NoFocus;
}

void TQvBaseControl::FocusFirst() {
  if (inner_ && inner_->isVisible() && inner_->isEnabled() && inner_->focusPolicy() != Qt::NoFocus)
    inner_->setFocus(Qt::OtherFocusReason);
}

bool TQvBaseControl::eventFilter(QObject* watched, QEvent* event) {
  if (field_idle_ && watched == inner_ && event->type() == QEvent::KeyPress) {
    // A key that reaches the field before its deferred entry has run (typed right after the
    // focus came): the field is entered first, as the grid does before it hands a key over, so
    // that what is typed belongs to the entered field and is stored when the field is left.
    if (IControlChangeManager* manager = ChangeManager()) {
      try {
        manager->ProcessQueue();
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    }
  }
  if (filter_keys_ && watched == inner_ && event->type() == QEvent::KeyPress) {
    auto* press = static_cast<QKeyEvent*>(event);
    int key = press->key();
    Qt::KeyboardModifiers shift = press->modifiers();
    // Qt reports Shift+Tab as a key of its own. It is turned into Tab with Shift so that the key
    // handlers need to know one form.
    if (key == Qt::Key_Backtab) {
      key = Qt::Key_Tab;
      shift |= Qt::ShiftModifier;
    }
    try {
      // The handler takes the key by reference and sets it to 0 once it is used up. Returning true
      // below then keeps Qt from giving it to the inner control.
      InternalOnKeyDown(watched, key, shift);
    } catch (...) {
      ReportMessageException(nullptr, std::current_exception());
    }
    if (key == 0) return true;
  }
  const bool own = watched == inner_ || (query_text_box_ && watched == query_text_box_) ||
                   (query_button_ && watched == static_cast<QObject*>(query_button_));
  if (own) {
    // Focus moves inside the form enter and leave the field; the window losing or gaining
    // activation (a message box, another program) does neither, nor does the focus going to a
    // control of another window (a dialog the field opens, which takes its focus as it shows).
    const auto guarded = [&](auto&& fn) {
      // Qt does not support exceptions leaving an event handler, so they are shown to the person
      // and end here.
      try {
        fn();
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    };
    // Entering is reported for the inner control, whichever of the editor's own controls received
    // the focus.
    if (event->type() == QEvent::FocusIn) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) guarded([&] { DoOnEnter(inner_); });
    } else if (event->type() == QEvent::FocusOut) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // A move between the editor's own controls (the value, the query text box and the
      // query button) does not leave the field.
      const QWidget* next = QApplication::focusWidget();
      const bool inside =
          next && next != watched &&
          (next == inner_ || next == query_text_box_ || next == static_cast<const QWidget*>(query_button_));
      const bool other_window = next && next->window() != window();
      if (!inside && !other_window && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        guarded([&] { DoOnExit(qobject_cast<QWidget*>(watched)); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

// A spontaneous hide, such as the window being minimised, comes from the window system and does
// not make the field count as left. During an exit DoOnExit decides about field_idle_ itself.
void TQvBaseControl::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden field counts as left (without the exit's work) once its exit is over.
  if (!exiting_ && !event->spontaneous()) field_idle_ = true;
}

void TQvBaseControl::ResolveVariables() {
  if (!column_) return;
  for (int p = 0; p < column_->GetExternalPropertyCount(); ++p) {
    TQvProperty& property = column_->GetExternalProperty(p);
    for (int v = 0; v < property.GetVariableCount(); ++v) {
      const std::string variable = property.GetVariableName(v);
      // The double sign has to be tested first, since such a name also starts with a single one.
      // "@@Total" takes its value from the child named Total of the header grid's component, and
      // "@City" from the sibling column with source City. A null value becomes empty text; a name
      // that is not found is reported and the variable keeps its value.
      if (variable.rfind("@@", 0) == 0) {
        const std::string name = variable.substr(2);
        TQvComponent* child = nullptr;
        if (auto* header = dynamic_cast<TGridManager*>(column_->GetHeaderGrid()))
          if (TGridComponent* component = header->GridComponent()) child = component->ChildRelated(name);
        if (child) {
          const char* value = child->GetValue();
          property.SetVariableValue(v, value ? value : "");
        } else {
          ReportConfigurationError(configuration_, "TDataSection.UpdateGridExtVars: Was not able to resolve @@" + name);
        }
      } else if (variable.rfind('@', 0) == 0) {
        const std::string name = variable.substr(1);
        if (TColumnComponent* sibling = column_->FindSiblingBySource(name)) {
          const char* value = sibling->GetValueAsText();
          property.SetVariableValue(v, value ? value : "");
        } else {
          ReportConfigurationError(configuration_, "TQvBaseControl.DoOnEnter: Was not able to resolve @" + name);
        }
      }
    }
  }
}

void TQvBaseControl::DoOnEnter(QWidget* sender) {
  // A field that is already entered is not entered again, so focus moves between its own controls
  // do not repeat the variables and scripts.
  if (!field_idle_) return;
  ResolveVariables();
  if (IControlChangeManager* manager = ChangeManager()) {
    // The manager runs the entry later from its queue, so the field is still idle when this
    // returns.
    manager->QueueFocus(sender);
    return;
  }
  // A field outside any host form is entered at once.
  EnteredFrom(sender);
}

void TQvBaseControl::EnteredFrom(QWidget* control) {
  return_pending_ = false;
  // From here the field counts as entered, and DoOnExit has work to do. The flag returns to true
  // after a successful exit or when the field is hidden.
  field_idle_ = false;
  if (grid_ && column_ && grid_->GetDisplayMode() == dmTabular) grid_->SetCurrentColComponent(column_);
  EnterField(control);
}

void TQvBaseControl::DoEnterField(QWidget* sender) {
  if (exit_failed_) {
    // The focus came back after a failed exit: the edit goes on where it was. The grid is not
    // moved to the field's column first: that ends the cell edit, which leaves the field again,
    // which is refused again, without end.
    exit_failed_ = false;
    if (HasFocusInside()) FocusFirst();
    SelectAllText();
    return;
  }
  if (grid_ && column_) {
    const int c = grid_->GetColumnIndexOfComponent(*column_);
    // Grid columns count the indicator column, so index 2 with an offset of 1 is grid column 3.
    // The column is selected just when it is not current yet.
    if (c >= 0 && c + grid_->IndicatorOffset != grid_->Col()) grid_->SelectColumn(c + grid_->IndicatorOffset);
  }
  UpdateLayout(true);
  if (OnEnter) OnEnter(sender);
  // Runs after OnEnter and takes the baseline after the BeforeField script, so what either of them
  // changes belongs to the starting value and not to the person's edit.
  BeginFieldEdit();
  const bool detail = !grid_ || grid_->GetDisplayMode() != dmTabular;
  // A plain text editor on a detail form keeps its cursor where it is, unless SelectAllOnEnter
  // asks otherwise. That request holds for one entry and is cleared here.
  if (!(IsPlainTextEditor() && detail && !SelectAllOnEnter)) {
    SelectAllOnEnter = false;
    SelectAllText();
  }
}

void TQvBaseControl::BeginFieldEdit() {
  RunBeforeField();
  if (no_value_) return;
  if (validate_) {
    const std::string text = GetDataValue();
    try {
      baseline_value_ = TColumnComponent::TextToVariant(text.c_str(), data_type_);
    } catch (const std::exception&) {
      // A starting text that does not convert counts as Null, whereas TakeBaseline keeps the older
      // value in that case.
      baseline_value_ = Variant::Null();
    }
    baseline_text_ = IsBlobType(data_type_) ? std::string() : text;
  } else {
    baseline_text_ = query_text_;
    baseline_value_ = Variant(query_text_);
  }
}

void TQvBaseControl::DoOnExit(QWidget* sender) {
  // Storing, scripts and message boxes inside an exit can move the focus again. The second focus
  // loss ends here instead of starting a nested exit.
  if (exiting_) return;
  TGridManager* grid = grid_;
  if (!field_idle_) {
    exiting_ = true;
    IControlChangeManager* manager = ChangeManager();
    try {
      if (manager) manager->HoldFocusTarget(QApplication::focusWidget());
      ExitField(sender);
      // The trial store: a value the grid cannot take raises here (the grid has shown why).
      // The record then holds its previous value again while AfterField runs.
      try {
        StoreToGrid(true, false, true);
      } catch (...) {
        StoreToGrid(true, true, true);
        throw;
      }
      StoreToGrid(true, true, true);
      ValidateValue();
      // The real store comes after validation and script have passed, and it is not silent as the
      // trial was.
      StoreToGrid(layout_depth_ != 0, false, false);
      value_pending_ = false;
      FieldStored(sender);
      if (manager) manager->ClearFieldRefused();
      // Set after the last step that can raise, so a failure anywhere above leaves the field
      // entered.
      field_idle_ = true;
    } catch (...) {
      // The field refuses to be left: it stays entered and the focus comes back to it. A value
      // refused before it reached the record stays modified until it is stored or cancelled.
      try {
        // Asking the column can raise as well; then the field is marked modified, so that the
        // refused text is not taken for unchanged.
        if (column_) SetInnerModified(GetInnerModified() || column_->GetValueChanged());
      } catch (const std::exception&) {
        SetInnerModified(true);
      }
      exit_failed_ = true;
      RequeueFocus(sender);
    }
    exiting_ = false;
  }
  // Runs for an idle field too, and after a refused exit, so the grid's modified state follows its
  // records in those cases.
  if (grid) grid->UpdateModifiedFromRecords(false);
}

void TQvBaseControl::DoExitField(QWidget* sender) {
  if (OnExit) OnExit(sender);
  // A line edit scrolls to its cursor, so this makes a long text show its beginning after the
  // field is left.
  if (QLineEdit* edit = InnerEdit()) edit->setCursorPosition(0);
  UpdateLayout(false);
}

void TQvBaseControl::RequeueFocus(QWidget* sender) {
  if (IControlChangeManager* manager = ChangeManager()) {
    manager->QueueRefusedField(sender, grid_);
    return;
  }
  // Without a host form the field takes the focus back once the current event is handled.
  return_pending_ = true;
  // The control may be destroyed before the timer fires; the QPointer is null then. The editor as
  // the timer's context cancels the call if the editor itself goes.
  QPointer<QWidget> target = sender;
  QTimer::singleShot(0, this, [this, target] {
    // EnteredFrom and ReturnToField clear this flag, so a field that was entered again in the
    // meantime is not pulled back a second time.
    if (return_pending_) ReturnToField(target);
  });
}

void TQvBaseControl::ReturnToField(QWidget* sender) {
  return_pending_ = false;
  if (!isVisible()) return;
  if (!HasFocusInside()) FocusFirst();
  try {
    // After a refused exit field_idle_ is still false, and DoOnEnter would return at once. The
    // entry is therefore run directly.
    EnteredFrom(sender);
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
}

// Ends the edit from code and tells whether the field let go. If the focus is inside, taking it
// away makes the event filter run DoOnExit. If it is elsewhere, the exit is called directly,
// unless one has already failed.
bool TQvBaseControl::LeaveField() {
  if (!field_idle_ && HasFocusInside()) {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  } else if (!field_idle_ && !exit_failed_) {
    DoOnExit(inner_);
  }
  IControlChangeManager* manager = ChangeManager();
  if (manager) {
    // A refusal may still wait in the queue, so the queue is worked off before the answer is read.
    manager->ProcessQueue();
    return !manager->FieldRefused();
  }
  if (!exit_failed_) return true;
  // Brings the focus back now instead of waiting for the timer, which then finds return_pending_
  // cleared.
  if (return_pending_) ReturnToField(inner_);
  return false;
}

void TQvBaseControl::StoreToGrid(bool keep, bool revert, bool silent) {
  if (!grid_ || !column_) return;
  if (grid_->GetDisplayMode() == dmTabular) {
    value_pending_ = true;
    // The grid's two store calls take their flags in different orders: here silent comes before
    // revert, below revert comes before silent. In detail display keep has no effect.
    grid_->StoreEditorValue(*column_, keep, silent, revert);
  } else {
    grid_->StoreDetailEdits(column_, revert, silent);
  }
}

// The script may run inside a dialog, or on a notebook that is not just switching for data entry.
// An editor with neither around it skips the script.
bool TQvBaseControl::AfterFieldAllowed() {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (dynamic_cast<IReportDialogHost*>(w)) return true;
  if (grid_ && grid_->NotebookLink()) return !grid_->NotebookLink()->SwitchingForDataEntry();
  return false;
}

void TQvBaseControl::ValidateValue() {
  if (validate_) {
    try {
      const std::string text = GetDataValue();
      CheckConvertible(text, data_type_);
      // The converted value is thrown away; the call is made for the exception a bad text may
      // raise.
      TColumnComponent::TextToVariant(text.c_str(), data_type_);
    } catch (const std::exception& e) {
      // The field keeps the text as typed and says why it cannot take it. Outside an exit the
      // field takes the focus at once; an exit queues it back itself.
      ModalShowMessage(e.what());
      if (inner_ && !exiting_) inner_->setFocus(Qt::OtherFocusReason);
      throw;
    }
  }
  if (!AfterFieldAllowed()) return;
  try {
    RunAfterFieldScript();
  } catch (const CancelException&) {
    // The script has told the person why (the Restart built-in).
    throw;
  } catch (const std::exception& e) {
    // The field keeps the focus; the person learns why it cannot be left.
    ModalShowMessage(OvraErrorMessage(e));
    throw;
  }
}

void TQvBaseControl::Activate(const Variant& value) {
  if (HasFocusInside()) {
    UpdateLayout(false);
    return;
  }
  // An AfterField script is running, so this request is noted and delayed. Moving the focus now
  // would start another exit inside the current one.
  if (AfterFieldDepth >= 1) {
    // The focus moves once the script and the field's exit have finished.
    ++AfterFieldActivations;
    if (!inner_) EnsureInnerControl();
    if (IControlChangeManager* manager = ChangeManager()) {
      manager->QueueFocus(inner_);
    } else {
      QPointer<TQvBaseControl> self = this;
      QTimer::singleShot(0, this, [self] {
        if (self) self->MakeActive();
      });
    }
    return;
  }
  // Leaving the current cell below can run an AfterField script that activates some field itself.
  // If the counter has moved by then, that request is the newer one and this call gives up.
  const int seen = AfterFieldActivations;
  const int c = grid_ && column_ ? grid_->GetColumnIndexOfComponent(*column_) : -1;
  if (c >= 0) {
    if (grid_->GetDisplayMode() == dmTabular) {
      // The argument is optional: an empty, missing or unconvertible value counts as false.
      const Variant& v = value.Deref();
      bool show = false;
      if (!v.IsEmpty() && !v.IsMissing()) {
        try {
          show = v.ToBool();
        } catch (const std::exception&) {
          show = false;
        }
      }
      grid_->GotoCell(c, grid_->GetCurrentRecord(), show);
    } else if (!grid_->ExitActiveControl(true)) {
      return;
    }
  }
  if (AfterFieldActivations != seen) return;
  if (!isVisible()) return;
  FocusFirst();
  if (grid_ && grid_->GetDisplayMode() == dmTabular && grid_->Editing() &&
      grid_->EditedColumn() == grid_->GetColumnIndexOfComponent(*column_)) {
    // The grid may have scrolled while going to the cell, so the editor is set to the cell's
    // present rectangle.
    const TRect cell = grid_->CellRect(grid_->Col(), grid_->Row());
    setGeometry(cell.ToQRect());
  }
}

void TQvBaseControl::MakeActive() { Activate(Variant()); }

// --- Changes and scripts -----------------------------------------------------------------------

void TQvBaseControl::InnerChanged(QObject* sender) {
  // Tells LoadText that the control has reported the change itself.
  change_seen_ = true;
  ValueChanged(sender);
}

void TQvBaseControl::EditChange(QObject* sender) {
  // While the value is being set by code, just the menu refresh further down takes place.
  if (updating_ == 0) {
    // Marked before the handler and the script run, so both see the field as modified.
    SetModified(true);
    if (OnChange) OnChange(sender);
    RunWhenFieldChanges();
    if (!validate_) GetQueryText(query_mode_);
    if (column_) column_->NotifyGridManager();
  }
  if (configuration_ && configuration_->MainWindow())
    configuration_->MainWindow()->DispatchSessionMessage(kSessionMessageRefreshMenus, 0);
}

Variant TQvBaseControl::RunFieldScript(TOvraProc* script, const std::string& label, const std::string& event_name,
                                       bool protect) {
  Variant result;
  // Without a script, a column or a script environment nothing runs, and the caller gets an empty
  // variant, the same as from a script that returns nothing.
  if (!script || !column_) return result;
  TOvraEnvironment* environment = EnvironmentOf(configuration_);
  if (!environment) return result;
  TScriptCall call;
  call.self = column_;
  call.event_name = event_name;
  call.sender = column_;
  if (grid_) {
    const int c = grid_->GetColumnIndexOfComponent(*column_);
    // Filled in just when the grid displays the column; a hidden column leaves this entry at its
    // default.
    if (c >= 0) call.column = &grid_->DisplayColumnEntry(c);
    call.grid = grid_;
  }
  call.script_name = label;
  // Points at the local variable above, so the call description must not be kept beyond this
  // function.
  call.result = &result;
  if (protect) {
    environment->ExecuteProcProtected(script, call);
  } else {
    environment->ExecuteProc(script, call);
  }
  return result;
}

Variant TQvBaseControl::RunInitializeField() {
  if (!inner_) CreateControl();
  if (!column_) return Variant();
  return RunFieldScript(column_->InitializeField(), "Initialize field " + column_->ComponentName(), "InitializeField",
                        true);
}

void TQvBaseControl::RunBeforeField() {
  if (!column_ || !column_->BeforeField()) return;
  // Counts the running BeforeField scripts for the time of the call and is released on an
  // exception too.
  TScriptDepthScope depth(BeforeFieldDepth);
  RunFieldScript(column_->BeforeField(), "before field " + column_->ComponentName(), "BeforeField", false);
}

void TQvBaseControl::RunAfterFieldScript() {
  if (!column_ || !column_->AfterField()) return;
  // Activate reads this depth and delays focus moves while it is at least 1.
  TScriptDepthScope depth(AfterFieldDepth);
  // The earlier state is restored on the ways out below instead of plain false, so a nested run
  // does not clear the mark of the outer one.
  const bool was = column_->InAfterField();
  column_->SetInAfterField(true);
  try {
    // Runs unprotected, so that an error in the script raises through ValidateValue and makes
    // DoOnExit refuse the exit.
    RunFieldScript(column_->AfterField(), "after field " + column_->ComponentName(), "AfterField", false);
  } catch (const std::exception& e) {
    column_->SetInAfterField(was);
    // A hook that names a routine the configuration does not define refuses nothing: the
    // configuration is at fault, not the value, which goes through.
    const std::string routine = Trim(column_->AfterField()->Source());
    // Just an unknown-name error about the hook's own routine is let through. If the hook names
    // CheckCity and no such routine exists, this is reported and the value is accepted; other
    // errors refuse it.
    if (!IsUnknownNameError(e, routine)) throw;
    ReportConfigurationError(configuration_, "TQvBaseControl.RunAfterField: the AfterField routine " + routine +
                                                 " of column " + column_->ComponentName() +
                                                 " does not exist: " + OvraErrorMessage(e));
    return;
  } catch (...) {
    column_->SetInAfterField(was);
    throw;
  }
  column_->SetInAfterField(was);
}

// Gives the script's outcome as a yes or no for callers that do not want the exception. Exceptions
// not derived from Exception still pass through.
bool TQvBaseControl::RunAfterField() {
  try {
    RunAfterFieldScript();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void TQvBaseControl::RunWhenFieldChanges() {
  if (!column_) return;
  RunFieldScript(column_->WhenFieldChanges(), "when field changes " + column_->ComponentName(), "WhenFieldChanges",
                 true);
}

// The result tells whether the column has button code, not whether that code succeeded.
bool TQvBaseControl::DoHandleButtonClick(QObject*) {
  if (!column_ || !column_->EditExtraButtonCode()) return false;
  RunFieldScript(column_->EditExtraButtonCode(), "Edit button " + column_->ComponentName(), "EditExtraButtonCode",
                 true);
  return true;
}

void TQvBaseControl::ExtraButtonClick(QObject* sender) { DoHandleButtonClick(sender); }

// --- Keys ---------------------------------------------------------------------------------------

void TQvBaseControl::SendKeyDownToParent(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  if (!qobject_cast<QWidget*>(sender)) {
    ReportConfigurationError(configuration_,
                             "TQvBaseControl.SendKeyDownToParent: In InternalOnKeyDown, and not TWinControl");
    return;
  }
  if (!grid_) return;
  grid_->EditorKeyDown(key, shift);
  // Zero marks the key as used up, so eventFilter keeps it from the inner control. Without a grid
  // the key stays and the inner control gets it.
  key = 0;
}

// Tells which keys move through or end the grid's edit. The vertical arrows are up to the caller,
// because some editors need them for themselves.
bool TQvBaseControl::IsGridKey(int key, bool arrows) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    case Qt::Key_Up:
    case Qt::Key_Down: return arrows;
    default: return false;
  }
}

bool TQvBaseControl::SendGridKey(QObject* sender, int& key, Qt::KeyboardModifiers shift, bool ctrl_keys, bool arrows) {
  // With ctrl_keys on, any key pressed together with Ctrl goes to the grid, Ctrl+C included. True
  // means the key was offered; whether the grid took it shows in key being 0.
  if (!(ctrl_keys && (shift & Qt::ControlModifier)) && !IsGridKey(key, arrows)) return false;
  SendKeyDownToParent(sender, key, shift);
  return true;
}

void TQvBaseControl::SendKeyPressToParent(QObject* sender, char& key) {
  if (!qobject_cast<QWidget*>(sender)) {
    ReportConfigurationError(configuration_,
                             "TQvBaseControl.SendKeyPressToParent: In InternalOnKeyPress, and not TWinControl");
    return;
  }
  if (!grid_) return;
  grid_->EditorKeyPress(key);
  key = 0;
}

void TQvBaseControl::SelectAllText() {
  QLineEdit* edit = InnerEdit();
  // An editable combo box types into its own edit part.
  if (auto* combo = qobject_cast<QComboBox*>(inner_.data()); !edit && combo) edit = combo->lineEdit();
  if (edit && edit->isVisible()) edit->selectAll();
}

void TQvBaseControl::ClearSelection() {
  if (QLineEdit* edit = InnerEdit(); edit && edit->isVisible()) edit->deselect();
}

// --- Layout and placement ---------------------------------------------------------------------

bool TQvBaseControl::HasExtraButton() const { return column_ && column_->EditExtraButtonCode(); }

// The new button belongs to the parent widget given, which destroys it. Its click runs with the
// editor as context, and exceptions are shown there because they must not leave a Qt slot.
TTempSpeedButton* TQvBaseControl::MakeExtraButton(QWidget* parent, bool hide_after_use) {
  auto* button = new TTempSpeedButton(parent);
  button->HideAfterUse = hide_after_use;
  button->setFont(font());
  QObject::connect(button, &QToolButton::clicked, this, [this, button] {
    try {
      ExtraButtonClick(button);
    } catch (...) {
      ReportMessageException(nullptr, std::current_exception());
    }
  });
  return button;
}

void TQvBaseControl::GetQueryButtonRect(const TRect& rect, TRect& button_rect) {
  button_rect = rect;
  button_rect.Right = rect.Left + kQueryStripWidth;
  // The button stays at the top of tall editors: in a rectangle 40 high it is 12 wide and 24 high.
  if (rect.Bottom - rect.Top > 24) button_rect.Bottom = rect.Top + 24;
}

// Cuts the room for the buttons out of the rectangle. A width of 0 to 100 with both buttons leaves
// 12 to 86 for the value. With force the query strip is reserved even when the field has neither a
// criterion nor the focus.
void TQvBaseControl::GetValueRect(const TRect& rect, bool force, bool no_extra_button, TRect& value_rect) {
  value_rect = rect;
  if (!no_extra_button && HasExtraButton()) value_rect.Right -= kExtraButtonRoom;
  if (InnerIsBitmapWidget()) {
    if (!validate_ || design_mode_) value_rect.Left += kQueryStripWidth;
    return;
  }
  // A text field in query mode uses the whole width until it has a criterion or the focus.
  const bool button = query_button_ && query_button_->isEnabled() && !validate_;
  if ((button && (force || !query_text_.empty() || HasFocusInside())) || design_mode_)
    value_rect.Left += kQueryStripWidth;
}

void TQvBaseControl::UpdateLayout(bool force) {
  Touch();
  // Counts running layouts. A call that arrives during another one gets no further than the depth
  // test below, so layouts cannot recurse, and the guard lowers the count on early returns as
  // well.
  ++layout_depth_;
  struct TRestore {
    int& depth;
    ~TRestore() { --depth; }
  } restore{layout_depth_};
  const int placing = query_placing_;
  // Stays raised while this layout runs and makes GetValueRect reserve the query strip. The guard
  // puts the earlier value back.
  if (force) ++query_placing_;
  struct TRestorePlacing {
    int& placing;
    int value;
    ~TRestorePlacing() { placing = value; }
  } restore_placing{query_placing_, placing};
  if (layout_depth_ >= 2 || !parentWidget()) return;
  const TRect client{0, 0, width(), height()};
  LayoutQueryButton(client, force);
  TRect value;
  GetValueRect(client, query_placing_ != 0, false, value);
  if (query_text_box_) query_text_box_->setGeometry(value.ToQRect());
  if (inner_) inner_->setGeometry(value.ToQRect());
  if (HasExtraButton()) {
    // Bevel and button are made when first needed and then kept, so later layouts just move them.
    if (!extra_bevel_) {
      extra_bevel_ = new TOurBevel(this);
      extra_bevel_->setFont(font());
    }
    if (!extra_button_) extra_button_ = MakeExtraButton(this, false);
    const int w = width(), h = height();
    extra_bevel_->setGeometry(w - 16, 0, 16, h);
    // In an editor 100 wide the bevel covers 84 to 100 and the button 87 to 98. The button is
    // raised so that the bevel does not cover it.
    extra_button_->setGeometry(w - 13, 3, 11, std::max(0, h - 5));
    extra_bevel_->show();
    extra_button_->show();
    extra_button_->raise();
  }
}

void TQvBaseControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateLayout(false);
}

void TQvBaseControl::keyPressEvent(QKeyEvent* event) {
  if (InnerIsBitmapWidget()) {
    // Accepting ends the key here, so it does not travel on to the parent widget.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// --- Presses on the editor's own window -------------------------------------------------------

namespace {

// The editor whose mouse event is being handed to its inner control. An inner control that
// ignores the event (an editable combo box outside its arrow) has Qt hand it back to its parent,
// the editor: that copy ends there instead of being handed on again.
const QWidget* g_forwarding = nullptr;

// Hands a mouse event of the editor's window to `target` at the same screen point; a press
// gives the focus first where a click would.
void ForwardMouse(const QWidget* editor, QWidget* target, QMouseEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && (target->focusPolicy() & Qt::ClickFocus) && target->isEnabled())
    target->setFocus(Qt::MouseFocusReason);
  const QPointF global = event->globalPosition();
  // The screen point stays the same; the local positions are worked out again for the target and
  // its window.
  QMouseEvent copy(event->type(), target->mapFromGlobal(global), target->window()->mapFromGlobal(global), global,
                   event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
  // The previous editor is remembered and restored, so that a handler which forwards an event of
  // another editor does not end this one's mark.
  const QWidget* outer = std::exchange(g_forwarding, editor);
  struct TRestore {
    const QWidget* outer;
    ~TRestore() { g_forwarding = outer; }
  } restore{outer};
  QApplication::sendEvent(target, &copy);
  event->accept();
}

}  // namespace

bool TQvBaseControl::ForwardingMouse() const { return g_forwarding == this; }

// Picks the widget that gets a mouse event at a point of the editor. For a single click a disabled
// control is replaced by the editor's parent, while a double click goes to the control even when
// it is disabled. Null means that the editor handles the event itself.
QWidget* TQvBaseControl::MouseTarget(const QPoint& point, bool double_click) const {
  const bool button = query_button_ && query_button_->isVisible();
  const bool in_strip = point.x() >= 0 && point.x() < kQueryStripWidth && point.y() >= 0 && point.y() < height();
  if (button && in_strip) {
    if (double_click) return query_button_;
    // A single click on the strip of a field without a criterion is not for the button and falls
    // through to the value below.
    if (!query_text_.empty()) return query_button_->isEnabled() ? query_button_ : parentWidget();
  }
  if (!rect().contains(point) || !inner_) return nullptr;
  if (inner_->isVisible()) return inner_->isEnabled() || double_click ? inner_.data() : parentWidget();
  if (query_text_box_ && query_text_box_->isVisible())
    return query_text_box_->isEnabled() || double_click ? query_text_box_.data() : parentWidget();
  return nullptr;
}

void TQvBaseControl::mousePressEvent(QMouseEvent* event) {
  if (ForwardingMouse()) {
    event->accept();
    return;
  }
  QWidget* target = event->button() == Qt::LeftButton ? MouseTarget(event->position().toPoint(), false) : nullptr;
  if (target) {
    // Remembered so that the moves and the release of this press go to the same widget, even when
    // the pointer has left it.
    mouse_target_ = target;
    ForwardMouse(this, target, event);
  } else if (isEnabled() && isVisible()) {
    QWidget::mousePressEvent(event);
  }
}

void TQvBaseControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (ForwardingMouse()) {
    event->accept();
    return;
  }
  if (QWidget* target = MouseTarget(event->position().toPoint(), true)) {
    mouse_target_ = target;
    ForwardMouse(this, target, event);
  } else if (isEnabled() && isVisible()) {
    QWidget::mouseDoubleClickEvent(event);
  }
}

void TQvBaseControl::mouseMoveEvent(QMouseEvent* event) {
  if (ForwardingMouse()) {
    event->accept();
    return;
  }
  if (mouse_target_) {
    ForwardMouse(this, mouse_target_, event);
  } else {
    QWidget::mouseMoveEvent(event);
  }
}

void TQvBaseControl::mouseReleaseEvent(QMouseEvent* event) {
  if (ForwardingMouse()) {
    event->accept();
    return;
  }
  if (QPointer<QWidget> target = mouse_target_) {
    // Cleared once no button is down any more and before the release is handed on. The local
    // pointer still names the target, and turns null by itself if the widget is destroyed.
    if (!event->buttons()) mouse_target_ = nullptr;
    ForwardMouse(this, target, event);
  } else {
    QWidget::mouseReleaseEvent(event);
  }
}

void TQvBaseControl::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  ++layout_depth_;
  struct TRestore {
    int& depth;
    ~TRestore() { --depth; }
  } restore{layout_depth_};
  if (parent && parentWidget() != parent) {
    // A new parent hides the widget in Qt, so an editor that was showing has to be shown again.
    const bool was_visible = !isHidden();
    setParent(parent);
    if (was_visible) QWidget::setVisible(true);
  }
  if (!inner_ && !EnsureInnerControl()) return;
  if (!inner_) return;
  // Taken before the value is loaded, since the type decides how the text is converted and the
  // size how long it may be.
  TakeFieldFacts();
  bool show_hint = false;
  if (column_) {
    TSystemComponent* system = configuration_ ? configuration_->SystemComponentObject() : nullptr;
    // A hint text containing '|' asks to be shown even when popup hints are off in general.
    // Disabling popup hints overrides both.
    const bool shows = column_->HintText().find('|') != std::string::npos || (system && system->GetShowPopupHints());
    show_hint = shows && !(system && system->GetDisablePopupHints());
    inner_->setToolTip(show_hint ? QString::fromStdString(column_->HintText()) : QString());
  }
  inner_->setFont(font());
  SetBounds(cell_rect.Left, cell_rect.Top, cell_rect.Right, cell_rect.Bottom);
  {
    // The load must not look like typing: with the counter raised there is no change script, no
    // modified mark from EditChange and no new baseline.
    TUpdatingScope updating(updating_);
    value_pending_ = false;
    if (validate_) {
      LoadText(text.c_str());
    } else {
      SetQueryValue(query_mode_, text);
    }
  }
  ApplyEnabled();
  ApplyReadOnly();
  SetValidate(validate_);
  const bool tabular = grid_ && grid_->GetDisplayMode() == dmTabular;
  if (tabular && isVisible()) MakeActive();
  UpdateLayout(tabular);
}

void TQvBaseControl::PlaceInSection(QWidget* parent, bool visible, TRect& extent) {
  if (parent && parentWidget() != parent) setParent(parent);
  QWidget::setVisible(visible);
  // Grows the section's extent to take in this editor and never shrinks it. An editor at x 150
  // with width 80 moves a right edge of 200 to 230, even if the editor is hidden.
  extent.Right = std::max(extent.Right, x() + width());
  extent.Bottom = std::max(extent.Bottom, y() + height());
}

void TQvBaseControl::HideControl() { QWidget::setVisible(false); }

// DrawCellText tests for exactly these numbers, so the two methods have to change together.
int TQvBaseControl::AlignmentFlags() const {
  switch (alignment_) {
    case kAlignRight: return 2;
    case kAlignCenter: return 0x0851;
    default: return 0;
  }
}

void TQvBaseControl::DrawCellValue(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  grid_ = &grid;
  QPainter* canvas = grid.Canvas();
  TRect text_rect = cell_rect;
  if (canvas && HasExtraButton() && column_->ExtraButtonInTabular()) {
    // The text drawn later fills just its own, narrower rectangle, so the whole cell is painted
    // first to give the button strip a background.
    canvas->fillRect(cell_rect.ToQRect(), canvas->brush());
    // This button is not shown as a widget in the cell. Its picture is rendered into the grid, and
    // ClickInCell recognises presses at the place where it was drawn.
    if (!cell_extra_button_) cell_extra_button_ = MakeExtraButton(this, true);
    cell_extra_button_->resize(11, std::max(1, cell_rect.Bottom - cell_rect.Top - 5));
    cell_extra_button_->setDown(false);
    cell_extra_button_->render(canvas, QPoint(cell_rect.Right - 13, cell_rect.Top + 3), QRegion(),
                               QWidget::DrawChildren);
    text_rect.Right -= kExtraButtonRoom;
  }
  DrawCell(grid, text_rect, text, state);
}

void TQvBaseControl::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  QPainter* canvas = grid.Canvas();
  if (!canvas) return;
  // Formatting is skipped when the state carries kCellPlainText; a text that fails to format is
  // drawn raw.
  const std::string shown =
      formats_display_ && (state & kCellPlainText) == 0 ? GetDisplayValue(text.c_str(), true) : text;
  DrawCellText(*canvas, cell_rect, 2, 2, shown, AlignmentFlags());
}

void TQvBaseControl::DrawCellText(QPainter& canvas, const TRect& rect, int dx, int dy, const std::string& text,
                                  int alignment_flags) {
  QString shown = QString::fromStdString(text);
  // A cell shows just the first line of a text.
  const qsizetype line_end = shown.indexOf(QRegularExpression("[\r\n]"));
  if (line_end >= 0) shown.truncate(line_end);
  // Limits the cost of measuring and drawing: a text of 300 characters is drawn as its first 240
  // followed by " ...".
  if (shown.size() >= 256) shown = shown.left(240) + " ...";
  const QRect box = rect.ToQRect();
  canvas.save();
  canvas.setClipRect(box);
  canvas.fillRect(box, canvas.brush());
  const QFontMetrics metrics(canvas.font());
  const int advance = metrics.horizontalAdvance(shown);
  // In a cell from 0 to 100 with dx 2 and a text 40 wide, left alignment starts at 2, right at 57
  // and centred at 30.
  int x = rect.Left + dx;
  if (alignment_flags == 2)
    x = rect.Right - advance - 3;
  else if (alignment_flags == 0x0851)
    x = rect.Left + (rect.Right - rect.Left - advance) / 2;
  // Qt takes y as the baseline of the text, so the ascent is added to make dy the gap above the
  // letters.
  canvas.drawText(x, rect.Top + dy + metrics.ascent(), shown);
  canvas.restore();
}

// Returns 2 for a press on the query strip, 1 when the extra button took the press and its code
// has been started, and 0 when the grid should go on as usual.
int TQvBaseControl::ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string&, bool) {
  if (!validate_ && query_button_ && query_button_->isVisible() && x >= cell_rect.Left &&
      x < cell_rect.Left + kQueryStripWidth && y >= cell_rect.Top && y < cell_rect.Bottom)
    return 2;
  if (!HasExtraButton() || !column_->ExtraButtonInTabular()) return 0;
  // A QRect made from two points includes both corners. In a cell of 100 by 20 at the origin the
  // spot covers x 87 to 96 and y 3 to 16.
  const QRect spot(QPoint(cell_rect.Right - 13, cell_rect.Top + 3), QPoint(cell_rect.Right - 4, cell_rect.Bottom - 4));
  if (!spot.contains(x, y)) return 0;
  // The press is the cell button's click; the grid ends its own mouse handling.
  grid_ = &grid;
  if (!cell_extra_button_) cell_extra_button_ = MakeExtraButton(this, true);
  ExtraButtonClick(cell_extra_button_);
  return 1;
}

// --- Drops ------------------------------------------------------------------------------------

std::int32_t TQvBaseControl::EnableDrop(QWidget* control) {
  if (!drop_interface_) drop_interface_ = std::make_unique<TCtrlPzDropAppInterface>(this);
  // One control at a time is the drop target, so the previous registration ends before the new one
  // starts.
  drop_interface_->UnregisterTarget();
  return drop_interface_->RegisterTarget(control, true);
}

int TQvBaseControl::AcceptDrop(int, const QMimeData*, int, QPoint, int) { return 0; }

void TQvBaseControl::DragFeedback(int kind, QPoint, int effect) {
  if (!drop_interface_) return;
  if (kind == kDropEnter && effect != DROPEFFECT_NONE) {
    drop_interface_->SavedColor = Color();
    SetColor(clLime);
    // Marks that SavedColor holds the colour to return to. A leave or drop without an accepted
    // enter before it finds the mark unset and changes nothing.
    drop_interface_->Highlighted = true;
  } else if ((kind == kDropLeave || kind == kDropDrop) && drop_interface_->Highlighted) {
    SetColor(drop_interface_->SavedColor);
    drop_interface_->Highlighted = false;
  }
}

}  // namespace qv
