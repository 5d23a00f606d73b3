/*
 * Answers accessibility calls for the widgets of a form: groups, texts, buttons, lists, editors
 * and the form itself. A call normally passes three gates first: a disconnected object fails, one
 * whose widget is gone falls back to its base class, and a child id is handed to that child, which
 * answers for itself. Only then does the class read or change the live Qt widget. Changes are also
 * gated by RefusesChanges, which rests on the virtual StateBits and so on the state of the
 * parents. Names and list rows are copied when the objects are built, while values, states and
 * rectangles of widgets are mostly read at the time of the call.
 */
#include "accessibility/acc_controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "controls/base_control.h"
#include "foundation/standard_helpers.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The forwarding rule before a class's own answer (see the header).
#define QV_FORWARD_RULE(Base, Member, child, ...)                                                                  \
  if (!Connected()) return RPC_E_DISCONNECTED;                                                                     \
  if (!IsAlive()) return Base::Member(child, __VA_ARGS__);                                                         \
  if (!IsSelf(child)) {                                                                                            \
    TAccComponent* forwarded = ChildFor(child);                                                                    \
    return forwarded ? forwarded->Member(Variant(acc::CHILDID_SELF), __VA_ARGS__) : static_cast<HRESULT>(S_FALSE); \
  }

std::string Text(const QString& text) { return text.toStdString(); }

// Used to tell blank text from real text: "  " gives an empty string, and " ab " has first 1 and
// last 2, so two characters are kept.
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The radio buttons of a radio group, in the order of its children.
std::vector<QRadioButton*> GroupItems(QWidget* group) {
  // Only direct children count, so radio buttons inside a nested box stay out of this group. The
  // order here also fixes the child ids that TAccRadioGroup gives out.
  const QList<QRadioButton*> items = group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
  return std::vector<QRadioButton*>(items.begin(), items.end());
}

// A static inside the function is made on first use, so a lookup can be installed at any point of
// start-up.
TAccHelpFileLookup& HelpFileLookup() {
  static TAccHelpFileLookup lookup;
  return lookup;
}

}  // namespace

// Hands back the lookup held before, so a caller can put it back later.
TAccHelpFileLookup SetAccHelpFileLookup(TAccHelpFileLookup lookup) {
  return std::exchange(HelpFileLookup(), std::move(lookup));
}

// Without an installed lookup the result is an empty file name.
std::string AccHelpFile(std::int32_t context) { return HelpFileLookup() ? HelpFileLookup()(context) : std::string(); }

// TAccControl

QWidget* TAccControl::Widget() const { return qobject_cast<QWidget*>(Described()); }

// Replaces all five texts at once. A default action set by a base constructor, such as that of
// TAccClickable, is therefore overwritten when the derived constructor calls this.
void TAccControl::SetTexts(std::int32_t role, std::string name, std::string description, std::string default_action,
                           std::string shortcut) {
  SetRole(role);
  SetName(std::move(name));
  SetDescription(std::move(description));
  SetDefaultAction(std::move(default_action));
  SetKeyboardShortcut(std::move(shortcut));
}

// The rule is written out here because `child` comes last in this call, while QV_FORWARD_RULE
// passes it first.
HRESULT TAccControl::OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                                const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return TAccComponent::OnLocation(left, top, width, height, child);
  if (!IsSelf(child)) {
    TAccComponent* forwarded = ChildFor(child);
    // The child is asked about itself, not about the id it was found by, since that id has a
    // meaning only in this object's list of children.
    return forwarded ? forwarded->OnLocation(left, top, width, height, Variant(acc::CHILDID_SELF)) : S_FALSE;
  }
  QWidget* control = Widget();
  if (!control) return S_FALSE;
  // A widget's own position is relative to its parent; callers need screen coordinates.
  const QPoint origin = control->mapToGlobal(QPoint(0, 0));
  *left = origin.x();
  *top = origin.y();
  *width = control->width();
  *height = control->height();
  return S_OK;
}

// Takes the rectangle from the virtual OnLocation, so a class with its own rectangle is hit-tested
// against that one. With left 10 and width 100, x from 10 to 110 is a hit. On failure or a miss
// `child` stays Missing.
HRESULT TAccControl::OnHitTest(std::int32_t x, std::int32_t y, Variant* child) {
  *child = Variant::Missing();
  if (!Connected()) return RPC_E_DISCONNECTED;
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  if (OnLocation(&left, &top, &width, &height, Variant(acc::CHILDID_SELF)) != S_OK) return S_FALSE;
  // Edges included on every side.
  if (x < left || x > left + width || y < top || y > top + height) return S_FALSE;
  // Children go first; the object names itself only when none of them takes the point.
  if (!HitTestChildren(x, y, child)) *child = Variant(acc::CHILDID_SELF);
  return S_OK;
}

// The state without the parents' share. A pending alert is reported once: the call that consumes
// it clears it, and a call with false leaves it for the next reader.
std::int32_t TAccControl::OwnStateBits(bool consume_alert) {
  std::int32_t bits = pending_alert_state_;
  if (consume_alert) pending_alert_state_ = 0;
  if (QWidget* control = Widget()) {
    // All three conditions are needed, so a disabled or hidden control is not reported as
    // focusable even if its focus policy allows focus.
    if (control->focusPolicy() != Qt::NoFocus && control->isEnabled() && control->isVisible())
      bits |= acc::STATE_SYSTEM_FOCUSABLE;
    if (control->hasFocus()) bits |= acc::STATE_SYSTEM_FOCUSED;
    if (!control->isEnabled()) bits |= acc::STATE_SYSTEM_UNAVAILABLE;
    if (!control->isVisible()) bits |= acc::STATE_SYSTEM_INVISIBLE;
  }
  return bits;
}

// Adds what the parent passes down. A parent of this family works out its state the same way, so a
// disabled or hidden ancestor reaches its descendants. Focus and the other bits are not inherited:
// a focused form does not make its buttons focused.
std::int32_t TAccControl::StateBits(bool consume_alert) {
  std::int32_t parent_state = 0;
  if (TAccComponent* parent = Parent()) {
    Variant state;
    parent->OnGetState(Variant(acc::CHILDID_SELF), &state);
    // The parent may leave the state empty or give another type; it then counts as 0.
    if (state.vt() == VT_I4) parent_state = state.lVal();
  }
  return OwnStateBits(consume_alert) | (parent_state & (acc::STATE_SYSTEM_UNAVAILABLE | acc::STATE_SYSTEM_INVISIBLE));
}

// Reading the state through this method consumes the pending alert, as it calls StateBits with
// true.
HRESULT TAccControl::OnGetState(const Variant& child, Variant* state) {
  *state = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  // An object without a parent leaves the answer to the base class, and this is settled before its
  // widget is looked at.
  if (!Parent()) return TAccComponent::OnGetState(child, state);
  if (!IsAlive()) return S_FALSE;
  if (!IsSelf(child)) {
    TAccComponent* forwarded = ChildFor(child);
    return forwarded ? forwarded->OnGetState(Variant(acc::CHILDID_SELF), state) : S_FALSE;
  }
  *state = Variant(StateBits(true));
  return S_OK;
}

// Passes false so that a mere check does not use up this object's pending alert. StateBits is
// virtual, which is how the read-only bit of TAccEditBox comes to block changes.
bool TAccControl::RefusesChanges() {
  return (StateBits(false) & (acc::STATE_SYSTEM_UNAVAILABLE | acc::STATE_SYSTEM_READONLY)) != 0;
}

// TAccGroupBox, TAccText

TAccGroupBox::TAccGroupBox(QWidget* control, TAccComponent* parent) : TAccControl(control, parent) {
  SetTexts(acc::ROLE_SYSTEM_GROUPING, "Group Box", "A group box", {});
}

TAccText::TAccText(QWidget* control, TAccComponent* parent) : TAccControl(control, parent) {
  SetTexts(acc::ROLE_SYSTEM_STATICTEXT, "Text Box", "A static text box", {});
  // The label's text is read once, here; OnGetValue returns this copy. A control that is no QLabel
  // adds no text.
  if (auto* label = qobject_cast<QLabel*>(control)) text_ = Text(label->text());
}

HRESULT TAccText::OnGetValue(const Variant& child, BStr* text) {
  // The macro can return from the method. The code below it runs only for a connected object with
  // a live widget that is asked about itself.
  QV_FORWARD_RULE(TAccControl, OnGetValue, child, text)
  QWidget* control = Widget();
  // The text is held in any case, but a hidden control gives none.
  if (!control || !control->isVisible()) return S_FALSE;
  *text = BStr(text_);
  return S_OK;
}

// TAccClickable and its buttons

TAccClickable::TAccClickable(QWidget* control, TAccComponent* parent) : TAccControl(control, parent) {
  SetDefaultAction("Click this control");
}

// The action for plain buttons. click() acts as a user's click does, with the clicked signal; the
// derived classes replace it where their widget needs something else.
bool TAccClickable::Perform(QWidget* control) {
  auto* button = qobject_cast<QAbstractButton*>(control);
  if (!button) return false;
  button->click();
  return true;
}

// Checks whether the action is allowed and leaves the action itself to the virtual Perform.
// S_FALSE covers both a refusal and a widget of a type that Perform does not handle.
HRESULT TAccClickable::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return TAccControl::OnDoDefaultAction(child);
  if (!IsSelf(child)) {
    TAccComponent* forwarded = ChildFor(child);
    return forwarded ? forwarded->OnDoDefaultAction(Variant(acc::CHILDID_SELF)) : S_FALSE;
  }
  QWidget* control = Widget();
  // RefusesChanges adds what the widget alone cannot tell, such as a parent object that reports
  // itself unavailable.
  if (!control || !control->isEnabled() || RefusesChanges()) return S_FALSE;
  return Perform(control) ? S_OK : S_FALSE;
}

namespace {

// The caption texts of a button-like control: name, accelerator.
std::pair<std::string, std::string> CaptionOf(QWidget* control) {
  // Stays empty for a widget that is neither a button nor a group box, so classes for other
  // widgets get their caption from the caller.
  std::string caption;
  if (auto* button = qobject_cast<QAbstractButton*>(control))
    caption = Text(button->text());
  else if (auto* box = qobject_cast<QGroupBox*>(control))
    caption = Text(box->title());
  return {StripAmpersands(caption), GetAccelChar(caption)};
}

// Checks or unchecks the button; an exclusive radio button cannot be unchecked by itself.
void SetChecked(QAbstractButton* button, bool checked) {
  // The setting is saved and put back, not simply switched on again, because the same function
  // serves check boxes, which are not exclusive by default.
  const bool exclusive = button->autoExclusive();
  if (!checked) button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(exclusive);
}

}  // namespace

// The value is the word "checked" or an empty text. Button() is null when the widget is not of the
// type the class expects.
HRESULT TAccCheckable::OnGetValue(const Variant& child, BStr* text) {
  QV_FORWARD_RULE(TAccClickable, OnGetValue, child, text)
  QAbstractButton* button = Button();
  if (!button) return S_FALSE;
  *text = BStr(button->isChecked() ? "checked" : "");
  return S_OK;
}

HRESULT TAccCheckable::OnPutValue(const Variant& child, const BStr& text) {
  QV_FORWARD_RULE(TAccClickable, OnPutValue, child, text)
  QAbstractButton* button = Button();
  if (!button || RefusesChanges()) return S_FALSE;
  // The text is not compared with any word: "checked" and "x" both check the button, while an
  // empty text or "  " unchecks it.
  SetChecked(button, !Trimmed(text.view()).empty());
  // Sent after the button is set, so a listener that reads the value back gets the new one. It is
  // sent even when the button was already in that state.
  Notify(acc::EVENT_OBJECT_VALUECHANGE);
  return S_OK;
}

TAccCheckbox::TAccCheckbox(QWidget* control, TAccComponent* parent) : TAccCheckable(control, parent) {
  auto [name, accelerator] = CaptionOf(control);
  SetTexts(acc::ROLE_SYSTEM_CHECKBUTTON, name, "A check box control", "Toggle this check box", accelerator);
}

bool TAccCheckbox::Perform(QWidget* control) {
  auto* box = qobject_cast<QCheckBox*>(control);
  if (!box) return false;
  // setChecked emits toggled but not clicked, unlike the click() of the base class.
  box->setChecked(!box->isChecked());
  return true;
}

QAbstractButton* TAccCheckbox::Button() const { return qobject_cast<QCheckBox*>(Widget()); }

TAccRadio::TAccRadio(QWidget* control, TAccComponent* parent) : TAccCheckable(control, parent) {
  auto [name, accelerator] = CaptionOf(control);
  SetTexts(acc::ROLE_SYSTEM_RADIOBUTTON, name, "A radio button control", "Click this control", accelerator);
}

// Only ever checks the button. Repeating the action changes nothing, and Qt unchecks the other
// buttons of an exclusive group.
bool TAccRadio::Perform(QWidget* control) {
  auto* radio = qobject_cast<QRadioButton*>(control);
  if (!radio) return false;
  radio->setChecked(true);
  return true;
}

QAbstractButton* TAccRadio::Button() const { return qobject_cast<QRadioButton*>(Widget()); }

TAccButton::TAccButton(QWidget* control, TAccComponent* parent) : TAccClickable(control, parent) {
  auto [name, accelerator] = CaptionOf(control);
  SetTexts(acc::ROLE_SYSTEM_PUSHBUTTON, name, "A button", "Click this button", accelerator);
}

// The caption is passed in because CaptionOf finds none for a combo box.
TAccDropDown::TAccDropDown(QWidget* control, TAccComponent* parent, const std::string& caption)
    : TAccClickable(control, parent) {
  SetTexts(acc::ROLE_SYSTEM_LISTITEM, StripAmpersands(caption), "A drop down control", "Toggle the drop down list");
}

bool TAccDropDown::Perform(QWidget* control) {
  auto* combo = qobject_cast<QComboBox*>(control);
  if (!combo) return false;
  // A visible view means that the list is open, so the action closes it; otherwise it opens it.
  if (combo->view() && combo->view()->isVisible())
    combo->hidePopup();
  else
    combo->showPopup();
  return true;
}

// TAccRadioGroup

TAccRadioGroup::TAccRadioGroup(QWidget* control, TAccComponent* parent) : TAccControl(control, parent) {
  SetTexts(acc::ROLE_SYSTEM_GROUPING, CaptionOf(control).first, {}, {});
  // Called from the constructor, so this always runs the version of TAccRadioGroup, not one of a
  // derived class.
  BuildChildren();
}

// Makes one child for each radio button. Ids start at 1 because 0 is CHILDID_SELF: the first
// button, i = 0, becomes child 1.
void TAccRadioGroup::BuildChildren() {
  if (QWidget* group = Widget()) {
    const std::vector<QRadioButton*> items = GroupItems(group);
    for (std::size_t i = 0; i < items.size(); ++i)
      AddChild(static_cast<std::int32_t>(i + 1), MakeAccObject<TAccRadio>(items[i], this).Get());
  }
  TAccControl::BuildChildren();
}

// The value is the text of the checked button, with its ampersand if it has one; OnPutValue
// compares with the same raw text. With no button checked, `text` is left as it came and the
// result is still S_OK.
HRESULT TAccRadioGroup::OnGetValue(const Variant& child, BStr* text) {
  QV_FORWARD_RULE(TAccControl, OnGetValue, child, text)
  auto* group = qobject_cast<QGroupBox*>(Widget());
  if (!group) return S_FALSE;
  for (QRadioButton* item : GroupItems(group))
    if (item->isChecked()) *text = BStr(Text(item->text()));
  return S_OK;
}

HRESULT TAccRadioGroup::OnPutValue(const Variant& child, const BStr& text) {
  QV_FORWARD_RULE(TAccControl, OnPutValue, child, text)
  auto* group = qobject_cast<QGroupBox*>(Widget());
  if (!group || RefusesChanges()) return S_FALSE;
  // Every button is set, not just the match. With buttons A, B and C, the text "B" unchecks A,
  // checks B and unchecks C; a text that matches none leaves the whole group unchecked.
  for (QRadioButton* item : GroupItems(group)) SetChecked(item, SameText(Text(item->text()), text.view()));
  Notify(acc::EVENT_OBJECT_VALUECHANGE);
  return S_OK;
}

// Lists

TAccListItem::TAccListItem(std::string text, TAccComponent* parent)
    : TAccControl(nullptr, parent), text_(std::move(text)) {
  // An item has no widget of its own: its control is null, and it keeps a copy of its row's text.
  SetTexts(acc::ROLE_SYSTEM_LISTITEM, "List Item", "A list box item", {});
}

// This and the next two methods skip the check for a live widget and ignore the child id, as an
// item has neither a widget nor children here. Being connected is enough.
HRESULT TAccListItem::OnGetName(const Variant&, BStr* text) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  *text = BStr(Name());
  return S_OK;
}

HRESULT TAccListItem::OnGetDescription(const Variant&, BStr* text) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  *text = BStr(Description());
  return S_OK;
}

HRESULT TAccListItem::OnGetValue(const Variant&, BStr* text) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  *text = BStr(text_);
  return S_OK;
}

TAccListView::TAccListView(QWidget* control, TAccComponent* parent) : TAccControl(control, parent) {
  SetTexts(acc::ROLE_SYSTEM_LIST, {}, "A list view control", {});
}

// Takes a copy of the rows as they are now, with the text of the first column; nested rows are
// left out. The id is the count of children plus one, so an empty list is numbered from 1.
void TAccListView::BuildChildren() {
  if (auto* view = qobject_cast<QTreeWidget*>(Widget()))
    for (int i = 0; i < view->topLevelItemCount(); ++i)
      AddChild(Children().GetCount() + 1,
               MakeAccObject<TAccListItem>(Text(view->topLevelItem(i)->text(0)), this).Get());
  TAccControl::BuildChildren();
}

HRESULT TAccListView::OnGetValue(const Variant& child, BStr* text) {
  QV_FORWARD_RULE(TAccControl, OnGetValue, child, text)
  auto* view = qobject_cast<QTreeWidget*>(Widget());
  if (!view) return S_FALSE;
  const QList<QTreeWidgetItem*> selected = view->selectedItems();
  // No selection is not a failure: the result is S_OK and `text` is left as it came.
  if (selected.isEmpty()) return S_OK;
  const QTreeWidgetItem* item = selected.first();
  std::string value = Text(item->text(0));
  // Only rows that the user can check carry the suffix: a checked row "Sales" reads "Sales
  // (Checked)", a row without a check box just "Sales".
  if (item->flags() & Qt::ItemIsUserCheckable)
    value += item->checkState(0) == Qt::Checked ? " (Checked)" : " (Unchecked)";
  *text = BStr(value);
  return S_OK;
}

HRESULT TAccListView::OnPutValue(const Variant& child, const BStr& text) {
  QV_FORWARD_RULE(TAccControl, OnPutValue, child, text)
  auto* view = qobject_cast<QTreeWidget*>(Widget());
  if (!view || RefusesChanges()) return S_FALSE;
  // Cleared before the search, so a text that matches no row ends with nothing selected.
  view->clearSelection();
  for (int i = 0; i < view->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = view->topLevelItem(i);
    if (SameText(Text(item->text(0)), text.view())) {
      // Makes the row current as well as selected, so that keyboard movement goes on from it. The
      // first match wins when rows share a text.
      view->setCurrentItem(item);
      item->setSelected(true);
      break;
    }
  }
  Notify(acc::EVENT_OBJECT_VALUECHANGE);
  return S_OK;
}

TAccListBox::TAccListBox(QWidget* control, TAccComponent* parent) : TAccControl(control, parent) {
  SetTexts(acc::ROLE_SYSTEM_LIST, {}, "A list box control", {});
}

void TAccListBox::BuildChildren() {
  if (auto* list = qobject_cast<QListWidget*>(Widget()))
    for (int i = 0; i < list->count(); ++i)
      AddChild(Children().GetCount() + 1, MakeAccObject<TAccListItem>(Text(list->item(i)->text()), this).Get());
  TAccControl::BuildChildren();
}

// Gives the first entry of Qt's selection; as in the list view, an empty selection leaves `text`
// alone and returns S_OK.
HRESULT TAccListBox::OnGetValue(const Variant& child, BStr* text) {
  QV_FORWARD_RULE(TAccControl, OnGetValue, child, text)
  auto* list = qobject_cast<QListWidget*>(Widget());
  if (!list) return S_FALSE;
  const QList<QListWidgetItem*> selected = list->selectedItems();
  if (!selected.isEmpty()) *text = BStr(Text(selected.first()->text()));
  return S_OK;
}

// The selection of a list box cannot be set through its value; the call is declined whatever the
// object's state.
HRESULT TAccListBox::OnPutValue(const Variant&, const BStr&) { return S_FALSE; }

// Editors

TAccEditable::TAccEditable(QWidget* control, TAccComponent* parent) : TAccControl(control, parent) {
  SetDefaultAction("Edit this control");
}

// The default action moves the focus to the editor. A read-only TAccEditBox declines it, because
// its StateBits feeds RefusesChanges.
HRESULT TAccEditable::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return TAccControl::OnDoDefaultAction(child);
  if (!IsSelf(child)) {
    TAccComponent* forwarded = ChildFor(child);
    return forwarded ? forwarded->OnDoDefaultAction(Variant(acc::CHILDID_SELF)) : S_FALSE;
  }
  QWidget* control = Widget();
  if (!control || RefusesChanges()) return S_FALSE;
  // The program's own editors are tried first: they have their own enabled flag and way of
  // becoming active, and the plain Qt calls below are for other widgets.
  if (auto* editor = dynamic_cast<TQvBaseControl*>(control)) {
    if (!editor->Enabled()) return S_FALSE;
    editor->MakeActive();
    return S_OK;
  }
  if (!control->isEnabled()) return S_FALSE;
  control->setFocus(Qt::OtherFocusReason);
  return S_OK;
}

// The accelerator is taken from the caption as passed, since the ampersand that marks it is gone
// from the stripped name.
TAccEditBox::TAccEditBox(QWidget* control, TAccComponent* parent, const std::string& caption)
    : TAccEditable(control, parent) {
  SetTexts(acc::ROLE_SYSTEM_TEXT, StripAmpersands(caption), "A text editor box", "Edit this control",
           GetAccelChar(caption));
}

namespace {

// Null when the control has no single-line edit, as with a QPlainTextEdit; callers must test for
// it.
QLineEdit* LineEditOf(QWidget* control) {
  if (auto* editor = dynamic_cast<TQvBaseControl*>(control)) return editor->InnerEdit();
  return qobject_cast<QLineEdit*>(control);
}

}  // namespace

bool TAccEditBox::IsPasswordEditor(QWidget* control) {
  const QLineEdit* edit = LineEditOf(control);
  // Any echo mode but Normal counts, so an edit that shows nothing at all is treated like one that
  // shows dots.
  return edit && edit->echoMode() != QLineEdit::Normal;
}

// The program's own editors answer for themselves before the Qt types are tried. A widget of an
// unknown type counts as writable.
bool TAccEditBox::IsReadOnlyEditor(QWidget* control) {
  if (auto* editor = dynamic_cast<TQvBaseControl*>(control)) return editor->ReadOnly();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->isReadOnly();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) return edit->isReadOnly();
  return false;
}

// Adds the bits only an editor has. The read-only bit is more than a report: RefusesChanges reads
// it, and so OnPutValue and the default action are refused.
std::int32_t TAccEditBox::StateBits(bool consume_alert) {
  std::int32_t bits = TAccEditable::StateBits(consume_alert);
  if (QWidget* control = Widget()) {
    if (IsPasswordEditor(control)) bits |= acc::STATE_SYSTEM_PROTECTED;
    if (IsReadOnlyEditor(control)) bits |= acc::STATE_SYSTEM_READONLY;
  }
  return bits;
}

HRESULT TAccEditBox::OnGetValue(const Variant& child, BStr* text) {
  QV_FORWARD_RULE(TAccEditable, OnGetValue, child, text)
  QWidget* control = Widget();
  if (IsPasswordEditor(control)) return S_FALSE;  // a password is never read out
  if (auto* editor = dynamic_cast<TQvBaseControl*>(control)) {
    const Variant value = editor->GetVariantValue();
    // A null or empty value is not turned into text: `text` is left as it came and the result is
    // S_OK.
    if (!value.IsNull() && !value.IsEmpty()) *text = BStr(value.ToString());
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    *text = BStr(Text(edit->text()));
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
    *text = BStr(Text(edit->toPlainText()));
  }
  return S_OK;
}

HRESULT TAccEditBox::OnPutValue(const Variant& child, const BStr& text) {
  QV_FORWARD_RULE(TAccEditable, OnPutValue, child, text)
  QWidget* control = Widget();
  // Checked before any of the three branches, because setting the text from code would get past
  // the read-only flag of a Qt editor.
  if (RefusesChanges()) return S_FALSE;
  if (auto* editor = dynamic_cast<TQvBaseControl*>(control)) {
    editor->SetVariantValue(Variant(text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(QString::fromStdString(text.str()));
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
    edit->setPlainText(QString::fromStdString(text.str()));
  }
  Notify(acc::EVENT_OBJECT_VALUECHANGE);
  return S_OK;
}

// Forms

TAccForm::TAccForm(QWidget* form, TAccComponent* parent) : TAccControl(form, parent) {
  // The form may be null, which gives an empty name. The title is read only here, when the object
  // is made.
  SetTexts(acc::ROLE_SYSTEM_WINDOW, form ? Text(form->windowTitle()) : std::string(), {}, "Close this form");
}

HRESULT TAccForm::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return TAccControl::OnDoDefaultAction(child);
  if (!IsSelf(child)) {
    TAccComponent* forwarded = ChildFor(child);
    return forwarded ? forwarded->OnDoDefaultAction(Variant(acc::CHILDID_SELF)) : S_FALSE;
  }
  return CloseForm();
}

// A form can turn the close down in its close event, so S_OK means that it was asked to close, not
// that it is gone.
HRESULT TAccForm::CloseForm() {
  QWidget* form = Widget();
  if (!form || !form->isEnabled() || RefusesChanges()) return S_FALSE;
  form->close();
  return S_OK;
}

HRESULT TAccForm::OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                             const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return TAccControl::OnLocation(left, top, width, height, child);
  if (!IsSelf(child)) {
    TAccComponent* forwarded = ChildFor(child);
    return forwarded ? forwarded->OnLocation(left, top, width, height, Variant(acc::CHILDID_SELF)) : S_FALSE;
  }
  QWidget* form = Widget();
  if (!form) return S_FALSE;
  // The corner is that of the window's frame, title bar included, while the width and height below
  // are those of the area inside the frame.
  const QRect frame = form->frameGeometry();
  *left = frame.left();
  *top = frame.top();
  *width = form->width();
  *height = form->height();
  return S_OK;
}

// Gives the rectangle inside the control's border. A child widget at screen position (100, 200),
// 300 by 40 with a border of 2, gives left 102, top 202, width 300 - 2 * (0 + 2) = 296 and height
// 40 - 4 = 36.
HRESULT TAccOffsetControl::OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                                      const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return TAccControl::OnLocation(left, top, width, height, child);
  if (!IsSelf(child)) {
    TAccComponent* forwarded = ChildFor(child);
    return forwarded ? forwarded->OnLocation(left, top, width, height, Variant(acc::CHILDID_SELF)) : S_FALSE;
  }
  QWidget* control = Widget();
  if (!control) return S_FALSE;
  // The window rectangle in screen coordinates, the client origin on the screen, the border.
  QRect window = control->frameGeometry();
  // For a child widget frameGeometry is relative to its parent, so the rectangle is moved to the
  // screen position; a window's is on the screen already. Without this the width below would mix
  // two coordinate systems.
  if (!control->isWindow()) window.moveTopLeft(control->mapToGlobal(QPoint(0, 0)));
  // For a window this lies inside the frame. With a frame 8 wide on each side, a client width of
  // 300 and a border of 2, the width is 316 - 2 * (8 + 2) = 296, the same as for a child widget.
  const QPoint client = control->mapToGlobal(QPoint(0, 0));
  const int border = control->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
  *left = client.x() + border;
  *top = window.top() + border;
  *width = window.width() - 2 * (client.x() - window.left() + border);
  *height = control->rect().height() - 2 * border;
  return S_OK;
}

#undef QV_FORWARD_RULE

}  // namespace qv
