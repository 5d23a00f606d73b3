/*
 * Builds the tree of accessible objects for a main window: its menu, toolbars, side bar and status
 * bar, the forms opened in it, and the login or report wizard. A service object created for each
 * window owns the root and forwards the window's calls to it. Bars and items are built from the
 * shell's lists when the tree is built, while positions and states are read from the widgets on
 * request. A login or wizard set on the root is kept outside the child list and hides the ordinary
 * children until it is dropped. Objects that leave the tree for good are detached, so that they
 * also leave the control table.
 */
#include "accessibility/acc_application.h"

#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "accessibility/acc_adapter.h"
#include "accessibility/acc_forms.h"
#include "accessibility/acc_grids.h"
#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/login/gui/login_dialogs.h"
#include "database/login/gui/login_dlg.h"
#include "foundation/standard_helpers.h"
#include "shell/bars/bar_manager.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/side_bar.h"
#include "shell/bars/status_panels.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"

namespace qv {

namespace {

// Null for a null window, for steps of another kind and for a window whose bars do not exist;
// callers must check.
TEmbeddingBars* BarsOf(TEmbedding* window) {
  auto* steps = window ? dynamic_cast<TMainWindowCommandSteps*>(&window->Steps()) : nullptr;
  return steps ? steps->EmbeddingBars() : nullptr;
}

std::string ShortcutText(const TBarItem* item) {
  return item->shortcut().toString(QKeySequence::NativeText).toStdString();
}

}  // namespace

// The application object

TAccApplication::TAccApplication(TEmbedding& window) : TAccForm(&window, nullptr), window_(&window) {
  // The window is dereferenced here, so the root can only be made for a living window. Later code
  // goes through window_ and checks it.
  SetTexts(acc::ROLE_SYSTEM_APPLICATION, window.windowTitle().toStdString(), "Quorvia Application Window",
           "Close the application");
  // A virtual call made in a constructor runs this class's version, not one of a derived class.
  // window_ is set in the initializer list because the build needs it.
  BuildChildren();
}

void TAccApplication::BuildChildren() {
  // Children of an earlier build leave the table with their elements' objects.
  for (int i = 1; i <= Children().GetCount(); ++i)
    if (TAccComponent* child = Child(i)) child->Detach();
  // Clearing comes after the loop, which still needs the list to reach the children. Open forms
  // are dropped along with the bars, so their keys go as well; a form is listed again only by a
  // new AddForm.
  Children().Clear();
  form_keys_.clear();
  if (TEmbeddingBars* bars = BarsOf(window_.data())) {
    TBarManager& manager = bars->BarManager();
    // The menu bar takes key 1 and the side bar key 2. The loop starts at the second bar, so that
    // bar gets key 3 and the next one 4.
    if (manager.MainMenu()) AddChild(1, MakeAccObject<TAccMenuBar>(manager.MainMenu(), this).Get());
    AddChild(2, MakeAccObject<TAccSideBar>(&bars->SideBar(), window_.data(), this).Get());
    const std::vector<TBar*>& all = manager.Bars();
    for (std::size_t i = 1; i < all.size(); ++i)
      AddChild(static_cast<std::int32_t>(i + 2), MakeAccObject<TAccToolBar>(all[i], this).Get());
    // The count gives the next number: with a menu bar, the side bar and two toolbars, four
    // children exist and the status bar gets key 5.
    AddChild(Children().GetCount() + 1, MakeAccObject<TAccStatusBar>(&bars->StatusBar(), this).Get());
  }
  // Calls the base of all components directly and so passes over TAccForm's own way of building
  // children.
  TAccComponent::BuildChildren();
}

void TAccApplication::Detach() {
  // The login and the wizard are not in the child list, so they are dropped separately after the
  // base has detached the rest.
  TAccForm::Detach();
  SetLogin(nullptr);
  SetReportWizard(nullptr);
}

TAccComponent* TAccApplication::AddForm(QWidget* form) {
  if (!form || !Connected()) return nullptr;
  // Not every form has an accessible object; for those nothing is listed and null is returned.
  ComPtr<TAccComponent> object = MakeFormObject(form, this);
  if (!object) return nullptr;
  // Children keys are 32-bit: each form is listed under a number of its own, kept by address.
  RemoveForm(form);
  // The counter only runs down, so the number of a removed form is not handed out again to another
  // one.
  const std::int32_t key = --next_form_key_;
  form_keys_[form] = key;
  AddChild(key, object.Get());
  // Sent after the form is in the list, so that a client reacting to it finds the new child.
  Notify(acc::EVENT_OBJECT_STATECHANGE);
  return object.Get();
}

// Forms that were never added, or were dropped by a rebuild, are ignored, which lets AddForm call
// this without asking first.
void TAccApplication::RemoveForm(QWidget* form) {
  const auto found = form_keys_.find(form);
  if (!form || found == form_keys_.end()) return;
  // IndexOf counts from 0 and Child from 1: a form at position 4 is fetched as Child(5) but
  // deleted as position 4.
  const int position = Children().IndexOf(found->second);
  form_keys_.erase(found);
  if (position < 0) return;
  // Detach comes before the deletion, since the list may hold the last reference to the child.
  if (TAccComponent* child = Child(position + 1)) child->Detach();
  Children().Delete(position);
}

// Null drops the current login. The object describes the dialog without being listed as a child;
// Modal() is what makes it visible to clients.
void TAccApplication::SetLogin(QWidget* dialog) {
  if (dialog && !login_object_) {
    login_object_ = MakeAccObject<TAccLogin>(dialog, this);
  } else if (login_object_) {
    // The member is emptied before Detach, so that Modal() no longer answers with the object while
    // it is being taken down. The local reference keeps it alive until Detach has returned.
    const ComPtr<TAccComponent> dropped = std::move(login_object_);
    login_object_ = nullptr;
    dropped->Detach();
  }
}

void TAccApplication::SetReportWizard(QWidget* wizard) {
  if (wizard && !report_wizard_object_) {
    report_wizard_object_ = MakeAccObject<TAccReportWizard>(wizard, this);
  } else if (report_wizard_object_) {
    // Same order as for the login: member emptied first, then Detach under a local reference.
    const ComPtr<TAccReportWizard> dropped = std::move(report_wizard_object_);
    report_wizard_object_ = nullptr;
    dropped->Detach();
  }
}

// A wizard can be known twice, as the modal object and as a listed form. Both are returned so that
// page changes reach whichever one a client is holding; an unknown wizard gives an empty list.
std::vector<TAccReportWizard*> TAccApplication::WizardObjects(QWidget* wizard) {
  std::vector<TAccReportWizard*> found;
  if (report_wizard_object_ && report_wizard_object_->Described() == wizard)
    found.push_back(report_wizard_object_.Get());
  if (const auto key = form_keys_.find(wizard); key != form_keys_.end()) {
    const int position = Children().IndexOf(key->second);
    // The form's object need not be a wizard's, so the cast decides whether it belongs in the
    // result.
    if (auto* object = position >= 0 ? dynamic_cast<TAccReportWizard*>(Child(position + 1)) : nullptr)
      found.push_back(object);
  }
  return found;
}

// This and the two page methods below do nothing for a wizard without objects, so the shell may
// report pages regardless of whether the wizard was announced.
void TAccApplication::SetReportWizardPage(QWidget* wizard, QWidget* page) {
  for (TAccReportWizard* object : WizardObjects(wizard)) object->SetCurrentPage(page);
}

void TAccApplication::AddReportWizardPage(QWidget* wizard, QWidget* sheet) {
  for (TAccReportWizard* object : WizardObjects(wizard)) object->AddPage(sheet);
}

void TAccApplication::RemoveReportWizardPage(QWidget* wizard, QWidget* sheet) {
  for (TAccReportWizard* object : WizardObjects(wizard)) object->RemovePage(sheet);
}

TAccComponent* TAccApplication::Modal() const {
  // The wizard goes before the login when both are set.
  return report_wizard_object_ ? report_wizard_object_.Get() : login_object_.Get();
}

HRESULT TAccApplication::OnGetParent(IDispatch** parent) {
  *parent = nullptr;
  if (!Connected()) return RPC_E_DISCONNECTED;
  return S_FALSE;  // no desktop object here: Qt's application node stands above
}

HRESULT TAccApplication::OnGetChildCount(std::int32_t* count) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  // While a login or wizard is shown it is the only child, whatever the list holds. OnGetChild has
  // to agree with this count.
  if (Modal()) {
    *count = 1;
    return S_OK;
  }
  return TAccForm::OnGetChildCount(count);
}

HRESULT TAccApplication::OnGetChild(const Variant& child, IDispatch** object) {
  *object = nullptr;
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (child.IsEmpty()) return E_INVALIDARG;
  if (TAccComponent* modal = Modal()) {
    const Variant& value = child.Deref();
    // Only child number 1 exists in this mode; asking for 2 gives S_FALSE even if the window has
    // many bars.
    if (value.vt() != VT_I4 || value.lVal() != 1) return S_FALSE;
    *object = modal->Dispatch();
    (*object)->AddRef();
    // The reference added above belongs to the caller, as COM requires for a returned interface.
    return S_OK;
  }
  return TAccForm::OnGetChild(child, object);
}

HRESULT TAccApplication::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (Modal()) return S_OK;  // a login or wizard is shown: nothing closes under it
  return TAccForm::OnDoDefaultAction(child);
}

HRESULT TAccApplication::OnGetState(const Variant& child, Variant* state) {
  *state = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return TAccForm::OnGetState(child, state);
  // The root reports only whether its window is disabled or hidden. With no window left the bits
  // stay 0.
  std::int32_t bits = 0;
  if (QWidget* window = Widget()) {
    if (!window->isEnabled()) bits |= acc::STATE_SYSTEM_UNAVAILABLE;
    if (!window->isVisible()) bits |= acc::STATE_SYSTEM_INVISIBLE;
  }
  *state = Variant(bits);
  // The state is filled in although the code is S_FALSE, so callers have to look at the variant
  // and not at the code alone.
  return S_FALSE;
}

HRESULT TAccApplication::OnGetHelp(const Variant& child, BStr* text) {
  *text = BStr();
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return TAccForm::OnGetHelp(child, text);
  // The help text is the hint of the session's system component. Before a session exists there is
  // none, and S_FALSE comes with an empty text.
  TQvConfiguration* session = window_ ? window_->Configuration() : nullptr;
  TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  if (!system) return S_FALSE;
  *text = BStr(system->HintText());
  return S_OK;
}

HRESULT TAccApplication::OnGetHelpTopic(BStr* help_file, const Variant& child, std::int32_t* topic) {
  *help_file = BStr();
  *topic = 0;
  // Both outputs are set before this check, so a disconnected object still hands back an empty
  // file name and topic 0.
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return TAccForm::OnGetHelpTopic(help_file, child, topic);
  *help_file = BStr(AccHelpFile(*topic));
  return S_OK;
}

// Bars

TAccBar::TAccBar(TBar* bar, TAccComponent* parent) : TAccControl(bar, parent) {}

// Null once the described object is gone or if it is not a bar; the methods below check for that.
TBar* TAccBar::Bar() const { return qobject_cast<TBar*>(Described()); }

// A bar is shown either by a menu bar or by a toolbar widget. A hidden one counts as no control,
// and that is how OnLocation and OnGetState recognize a bar that is not on screen.
QWidget* TAccBar::BarControl() const {
  TBar* bar = Bar();
  if (!bar) return nullptr;
  QWidget* control = bar->MenuBar() ? static_cast<QWidget*>(bar->MenuBar()) : bar->ToolBar();
  return control && control->isVisible() ? control : nullptr;
}

HRESULT TAccBar::OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                            const Variant& child) {
  // Hidden bars, child requests and disconnected objects go to the base class, which settles the
  // answer or the error code.
  QWidget* control = Connected() && IsSelf(child) ? BarControl() : nullptr;
  if (!control) return TAccControl::OnLocation(left, top, width, height, child);
  // Clients expect screen coordinates, so the control's own origin is mapped to global ones.
  const QPoint origin = control->mapToGlobal(QPoint(0, 0));
  *left = origin.x();
  *top = origin.y();
  *width = control->width();
  *height = control->height();
  return S_OK;
}

HRESULT TAccBar::OnGetState(const Variant& child, Variant* state) {
  *state = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return TAccControl::OnGetState(child, state);
  QWidget* control = BarControl();
  // Starts from the answer for a bar that is not shown and begins again at 0 when a visible
  // control exists. A visible but disabled bar ends up with just the unavailable bit, plus the
  // focused bit if it has the focus.
  std::int32_t bits = acc::STATE_SYSTEM_INVISIBLE | acc::STATE_SYSTEM_UNAVAILABLE;
  if (control) {
    bits = 0;
    if (control->focusPolicy() != Qt::NoFocus && control->isEnabled()) bits |= acc::STATE_SYSTEM_FOCUSABLE;
    if (control->hasFocus()) bits |= acc::STATE_SYSTEM_FOCUSED;
    if (!control->isEnabled()) bits |= acc::STATE_SYSTEM_UNAVAILABLE;
  }
  *state = Variant(bits);
  return S_OK;
}

TAccMenuBar::TAccMenuBar(TBar* bar, TAccComponent* parent) : TAccBar(bar, parent) {
  SetTexts(acc::ROLE_SYSTEM_MENUBAR, "Menu bar", "The menu bar", {});
  BuildChildren();
}

// Keys follow the position in the link list, not the number of visible items: with three links and
// the second hidden, the keys are 1 and 3. Visibility is judged at build time, so a later change
// needs a rebuild.
void TAccMenuBar::BuildChildren() {
  Children().Clear();
  if (TBar* bar = Bar()) {
    const std::vector<TBarItemLink>& links = bar->ItemLinks();
    for (std::size_t i = 0; i < links.size(); ++i)
      if (links[i].Item && links[i].Item->isVisible())
        AddChild(static_cast<std::int32_t>(i + 1), MakeAccObject<TAccMenuItem>(links[i].Item, bar, this).Get());
  }
  TAccBar::BuildChildren();
}

TAccToolBar::TAccToolBar(TBar* bar, TAccComponent* parent) : TAccBar(bar, parent) {
  SetTexts(acc::ROLE_SYSTEM_TOOLBAR, StripAmpersands(bar ? bar->Caption() : std::string()), "A toolbar", {});
  BuildChildren();
}

// Unlike the menu bar, hidden items are included here; StateBits reports them as invisible.
void TAccToolBar::BuildChildren() {
  Children().Clear();
  if (TBar* bar = Bar()) {
    const std::vector<TBarItemLink>& links = bar->ItemLinks();
    for (std::size_t i = 0; i < links.size(); ++i)
      if (links[i].Item)
        AddChild(static_cast<std::int32_t>(i + 1), MakeAccObject<TAccToolBarItem>(links[i].Item, bar, this).Get());
  }
  TAccBar::BuildChildren();
}

// Menu items

TAccMenuItem::TAccMenuItem(TBarItem* item, QObject* owner, TAccComponent* parent)
    : TAccControl(item, parent), owner_(owner) {
  // Building the children constructs their objects, whose constructors build theirs, so a whole
  // menu tree is made at once. The item must not be null, which the callers check before creating
  // the object.
  BuildChildren();
  const std::string caption = StripAmpersands(item->Caption());
  const std::string kind = item->IsSubMenu() ? " submenu" : " menu item";
  // For a caption File on a submenu, the name is "File menu item" and the description "The File
  // submenu". The name ends the same way for both kinds; only the description tells them apart.
  SetTexts(acc::ROLE_SYSTEM_MENUITEM, caption + " menu item", "The " + caption + kind, "Click this menu item",
           ShortcutText(item));
}

TBarItem* TAccMenuItem::Item() const { return qobject_cast<TBarItem*>(Described()); }

// Only submenus have children. They get the submenu as owner, which later tells LinkControl that
// they are shown in its popup and not in the bar.
void TAccMenuItem::BuildChildren() {
  Children().Clear();
  if (auto* menu = qobject_cast<TBarSubMenu*>(Item())) {
    const std::vector<TBarItemLink>& links = menu->ItemLinks();
    for (std::size_t i = 0; i < links.size(); ++i)
      if (links[i].Item && links[i].Item->isVisible())
        AddChild(static_cast<std::int32_t>(i + 1), MakeAccObject<TAccMenuItem>(links[i].Item, menu, this).Get());
  }
  TAccControl::BuildChildren();
}

// The owner tells where the item is displayed: in the bar's widget or in the submenu's popup. The
// same item may be linked from several places, so the item alone cannot answer this. Null when the
// owner is gone.
QWidget* TAccMenuItem::LinkControl() const {
  QObject* owner = owner_.data();
  if (auto* bar = qobject_cast<TBar*>(owner))
    return bar->MenuBar() ? static_cast<QWidget*>(bar->MenuBar()) : bar->ToolBar();
  if (auto* menu = qobject_cast<TBarSubMenu*>(owner)) return menu->Menu();
  return nullptr;
}

namespace {

// The rectangle is in the control's own coordinates. It is empty for other kinds of widget, which
// StateBits takes as not displayed.
QRect LinkRect(QWidget* control, QAction* action) {
  if (auto* bar = qobject_cast<QMenuBar*>(control)) return bar->actionGeometry(action);
  if (auto* bar = qobject_cast<QToolBar*>(control)) return bar->actionGeometry(action);
  if (auto* menu = qobject_cast<QMenu*>(control)) return menu->actionGeometry(action);
  return {};
}

}  // namespace

HRESULT TAccMenuItem::OnGetChildCount(std::int32_t* count) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  // Once the item is gone the count is left untouched and S_FALSE tells the caller not to use it.
  if (!IsAlive()) return S_FALSE;
  *count = Item() && Item()->IsSubMenu() ? Children().GetCount() : 0;
  return S_OK;
}

HRESULT TAccMenuItem::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) {
    // A request for a child is passed on as a request to that child about itself, so its own
    // checks apply.
    TAccComponent* forwarded = ChildFor(child);
    return forwarded ? forwarded->OnDoDefaultAction(Variant(acc::CHILDID_SELF)) : S_FALSE;
  }
  TBarItem* item = Item();
  // A submenu has no click of its own; the action belongs to its entries.
  if (!item || item->IsSubMenu() || RefusesChanges()) return S_FALSE;
  item->Click();
  return S_OK;
}

HRESULT TAccMenuItem::OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                                 const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return TAccControl::OnLocation(left, top, width, height, child);
  QWidget* control = LinkControl();
  TBarItem* item = Item();
  if (!control || !item) return S_FALSE;
  // An item at (10, 2) in a control whose corner is at (100, 50) on screen is reported at (110,
  // 52).
  const QRect rect = LinkRect(control, item).translated(control->mapToGlobal(QPoint(0, 0)));
  *left = rect.left();
  *top = rect.top();
  *width = rect.width();
  *height = rect.height();
  return S_OK;
}

std::int32_t TAccMenuItem::StateBits(bool consume_alert) {
  // A link is no control: only the pending alert and the parent's bits, then its own.
  std::int32_t bits = 0;
  if (TAccComponent* parent = Parent()) {
    Variant state;
    // Only the parent's unavailable and invisible bits are passed down. Its focus must not show up
    // on its items.
    parent->OnGetState(Variant(acc::CHILDID_SELF), &state);
    if (state.vt() == VT_I4) bits = state.lVal() & (acc::STATE_SYSTEM_UNAVAILABLE | acc::STATE_SYSTEM_INVISIBLE);
  }
  bits |= pending_alert_state_;
  // The pending alert is reported until a caller asks to consume it; with false, the bits can be
  // looked at without losing them.
  if (consume_alert) pending_alert_state_ = 0;
  TBarItem* item = Item();
  QWidget* control = LinkControl();
  // An item counts as displayed only if it and its control are visible, the control currently
  // holds it and it has been given an area. An entry of a closed popup fails at the control and is
  // reported as invisible and offscreen.
  const bool displayed = item && control && control->isVisible() && item->isVisible() &&
                         control->actions().contains(item) && !LinkRect(control, item).isEmpty();
  if (!displayed) bits |= acc::STATE_SYSTEM_INVISIBLE | acc::STATE_SYSTEM_OFFSCREEN;
  if (!item || !item->isEnabled()) bits |= acc::STATE_SYSTEM_UNAVAILABLE;
  return bits;
}

TAccToolBarItem::TAccToolBarItem(TBarItem* item, QObject* owner, TAccComponent* parent)
    : TAccMenuItem(item, owner, parent) {
  // Replaces the texts that the menu item constructor has just set. The children it built remain,
  // so a submenu on a toolbar keeps its entries.
  SetTexts(acc::ROLE_SYSTEM_PUSHBUTTON, StripAmpersands(item->Caption()) + " button", item->Hint(), "Click this button",
           ShortcutText(item));
}

HRESULT TAccToolBarItem::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  // Differs from the menu item: requests for children are not forwarded, and a disabled item is
  // refused here before the click.
  if (!IsSelf(child)) return S_FALSE;
  TBarItem* item = Item();
  if (!item || item->IsSubMenu() || !item->isEnabled() || RefusesChanges()) return S_FALSE;
  item->Click();
  return S_OK;
}

// The status bar

TAccStatusBar::TAccStatusBar(TStatusPanels* status, TAccComponent* parent) : TAccOffsetControl(status, parent) {
  SetTexts(acc::ROLE_SYSTEM_STATUSBAR, "Status bar",
           "Contains status information on the currently indicated control and notebook record", {});
  BuildChildren();
}

void TAccStatusBar::BuildChildren() {
  Children().Clear();
  auto* status = qobject_cast<TStatusPanels*>(Described());
  // Panels are numbered 0 to 2 and keyed 1 to 3. The panel number becomes the child's id, which is
  // used to fetch its text and rectangle.
  for (std::int32_t panel = 0; panel < 3; ++panel)
    AddChild(panel + 1, MakeAccObject<TAccStatusPanel>(status, panel, this).Get());
  TAccOffsetControl::BuildChildren();
}

namespace {

struct TPanelFacts {
  const char* name;
  const char* description;
};
// Indexed by panel number, so the order has to match the panels of the status bar.
const TPanelFacts kPanelFacts[] = {
    {"The modified flag panel", "Indicates if the record is modified or not"},
    {"The record status panel", "Shows the status of the current record"},
    {"The hint panel", "Displays the hint associated with the current control"},
};

}  // namespace

TAccStatusPanel::TAccStatusPanel(TStatusPanels* status, std::int32_t panel, TAccComponent* parent)
    : TAccIDControl(status, panel, parent, false) {
  // A number outside the table gets an error text as its name instead of reading past the array.
  const bool known = panel >= 0 && panel < static_cast<std::int32_t>(std::size(kPanelFacts));
  SetTexts(acc::ROLE_SYSTEM_STATICTEXT, known ? kPanelFacts[panel].name : "Error: Unknown panel",
           known ? kPanelFacts[panel].description : "", {});
}

HRESULT TAccStatusPanel::OnGetValue(const Variant& child, BStr* text) {
  *text = BStr();
  if (!Connected()) return RPC_E_DISCONNECTED;
  auto* status = qobject_cast<TStatusPanels*>(Described());
  if (!IsSelf(child) || !status) return S_FALSE;
  *text = BStr(status->PanelText(ChildId()));
  // The text is read from the status bar on each request, so panels need no rebuild when it
  // changes.
  return S_OK;
}

HRESULT TAccStatusPanel::OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                                    const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  auto* status = qobject_cast<TStatusPanels*>(Described());
  if (!IsSelf(child) || !status) return S_FALSE;
  // The panel rectangle is relative to the status bar and is moved to screen coordinates.
  const QRect rect = status->PanelRect(ChildId()).translated(status->mapToGlobal(QPoint(0, 0)));
  *left = rect.left();
  *top = rect.top();
  *width = rect.width();
  *height = rect.height();
  return S_OK;
}

// The side bar

TAccSideBar::TAccSideBar(TSideBar* side_bar, TEmbedding* owner_window, TAccComponent* parent)
    : TAccOffsetControl(side_bar, parent), owner_window_(owner_window) {
  SetTexts(acc::ROLE_SYSTEM_TOOLBAR, "Side Bar", "A collection of buttons to launch often used notebooks", {});
  BuildChildren();
}

void TAccSideBar::BuildChildren() {
  Children().Clear();
  // Only the first group is listed. The row index becomes the item's id and the row plus one its
  // key, so adding or moving rows calls for a rebuild.
  if (auto* side_bar = qobject_cast<TSideBar*>(Described()))
    for (int i = 0; i < side_bar->Group(0)->count(); ++i)
      AddChild(i + 1, MakeAccObject<TAccSideBarItem>(side_bar, i, this).Get());
  TAccOffsetControl::BuildChildren();
}

TAccSideBarItem::TAccSideBarItem(TSideBar* side_bar, std::int32_t index, TAccSideBar* parent)
    : TAccIDComponent(side_bar, index, parent, false) {
  // Item() works here already, because the base constructor has stored the side bar and the row.
  // The caption is read once; a row that does not exist gives an empty name.
  QListWidgetItem* item = Item();
  SetRole(acc::ROLE_SYSTEM_PUSHBUTTON);
  SetName(StripAmpersands(item ? TSideBar::Caption(item) : std::string()));
  SetDescription("A button to open a notebook");
  SetDefaultAction("Open this notebook");
}

// Looked up by row on each call instead of keeping a pointer, since list items are not QObjects
// and their deletion would go unnoticed. A row that has gone gives null.
QListWidgetItem* TAccSideBarItem::Item() const {
  auto* side_bar = qobject_cast<TSideBar*>(Described());
  return side_bar ? side_bar->Group(0)->item(ChildId()) : nullptr;
}

HRESULT TAccSideBarItem::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return S_FALSE;
  // The constructor accepts only a TAccSideBar as parent, which is what allows the static cast.
  auto* side_bar = static_cast<TAccSideBar*>(Parent());
  QListWidgetItem* item = Item();
  TEmbeddingBars* bars = side_bar ? BarsOf(side_bar->OwnerWindow()) : nullptr;
  if (!item || !bars) return S_FALSE;
  // Goes through the same handler as a click on the side bar, reached over the owner window
  // because the list item does not know its window.
  bars->SideBarItemClick(item);
  return S_OK;
}

HRESULT TAccSideBarItem::OnGetState(const Variant& child, Variant* state) {
  *state = Variant();
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return TAccIDComponent::OnGetState(child, state);
  // A missing row and a hidden one are both reported as invisible; otherwise no bits are set.
  QListWidgetItem* item = Item();
  *state = Variant(item && !item->isHidden() ? 0 : acc::STATE_SYSTEM_INVISIBLE);
  return S_OK;
}

// The main window's service

namespace {

// Ties the life of the object tree to the window's service. Clients may still hold references
// after the window has gone, which is why the root is detached and not merely released.
class TApplicationAccessibility : public IAccessibilityObject {
public:
  explicit TApplicationAccessibility(TEmbedding& window) : object_(MakeAccObject<TAccApplication>(window)) {}
  // The window goes: its tree leaves the table with it.
  ~TApplicationAccessibility() override { object_->Detach(); }

  void BuildChildren() override { object_->BuildChildren(); }
  void AddForm(QWidget* form) override { object_->AddForm(form); }
  void RemoveForm(QWidget* form) override { object_->RemoveForm(form); }
  void SetReportWizard(QWidget* wizard) override { object_->SetReportWizard(wizard); }
  void SetLogin(QWidget* dialog) override { object_->SetLogin(dialog); }
  void SetReportWizardPage(QWidget* wizard, QWidget* page) override { object_->SetReportWizardPage(wizard, page); }
  void AddReportWizardPage(QWidget* wizard, QWidget* sheet) override { object_->AddReportWizardPage(wizard, sheet); }
  void RemoveReportWizardPage(QWidget* wizard, QWidget* sheet) override {
    object_->RemoveReportWizardPage(wizard, sheet);
  }

private:
  ComPtr<TAccApplication> object_;
};

// Makes one service for each main window and hands its ownership to the caller.
class TApplicationAccessibilityObjects : public IAccessibilityObjects {
public:
  std::unique_ptr<IAccessibilityObject> CreateAccessibilityObject(TEmbedding& window) override {
    return std::make_unique<TApplicationAccessibility>(window);
  }
};

// The application object of the main window whose configuration login `dialog` is.
IAccessibilityObject* LoginWindowObject(QWidget* dialog) {
  // Null for other dialogs, for a session that is not a configuration and for a session without a
  // main window. A non-null result therefore proves that the casts succeeded, which the hook below
  // relies on.
  auto* login = dynamic_cast<TDatabaseLoginDlg*>(dialog);
  if (!login || login->Host()) return nullptr;  // a dialog shown by a host is the host's
  auto* session = dynamic_cast<TQvConfiguration*>(login->Session());
  auto* window = session ? dynamic_cast<TEmbedding*>(session->MainWindow()) : nullptr;
  return window ? window->Accessibility() : nullptr;
}

// The login dialog is its main window's only child while it is shown.
void FollowLoginForms() {
  // Remembers the window that was given the login. The QPointer turns null when that window is
  // destroyed, so the next call does not touch it.
  static QPointer<TEmbedding> announced;
  SetCurrentLoginFormHook([](QWidget* form) {
    // The previous window lets go of its login before a new one is announced. This also covers the
    // hook being called with null when the dialog closes.
    if (TEmbedding* before = announced.data(); before && before->Accessibility())
      before->Accessibility()->SetLogin(nullptr);
    announced = nullptr;
    IAccessibilityObject* object = form ? LoginWindowObject(form) : nullptr;
    if (!object) return;
    // No null checks are needed here, because LoginWindowObject has already made the same casts on
    // this form.
    auto* session = dynamic_cast<TQvConfiguration*>(static_cast<TDatabaseLoginDlg*>(form)->Session());
    announced = dynamic_cast<TEmbedding*>(session->MainWindow());
    object->SetLogin(form);
  });
}

}  // namespace

void InstallAccessibilityObjects() {
  // The service table keeps a plain pointer to this object, so it is static and lives until the
  // program ends.
  static TApplicationAccessibilityObjects objects;
  InstallAccessibility();
  InstallGridAccessibility();
  FollowLoginForms();
  // Set last, after the factory, publisher and hooks are in place, so that a tree created through
  // the service finds them installed.
  MainWindowServices().Accessibility = &objects;
}

}  // namespace qv
