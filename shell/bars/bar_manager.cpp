/*
 * Builds a main window's menu bar, toolbars and sub-menus from lists of links to shared items, and
 * keeps their layout in the registry. An item is an action that may be linked from several bars
 * and sub-menus; the widgets are rebuilt from the links. A link change goes through RequestRefresh
 * to MarkDirty, which rebuilds at once or, between BeginUpdate and EndUpdate, once per owner at
 * the end. A dying item reports to the manager, which strips its links so that no rebuild meets a
 * dead pointer. Saving writes the flat list made by EnumerateLayout, and loading matches bars and
 * items by name, so they must exist before it runs.
 */
#include "shell/bars/bar_manager.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

#include "config/checksum.h"
#include "foundation/modal_message.h"
#include "platform/reflect/object_wrappers.h"
#include "platform/reflect/published.h"
#include "platform/registry/registry_routines.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_snippet.h"

namespace qv {

namespace {

QString ToQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string FromQ(const QString& text) { return text.toUtf8().toStdString(); }

// Adds the visible links of `links` to a menu, menu bar or toolbar; a group mark puts a
// separator before its item unless nothing is shown before it.
template <class Widget>
void FillWidget(Widget* widget, const std::vector<TBarItemLink>& links) {
  // Becomes true with the first link added. With A hidden by the user and B and C both starting a
  // group, B gets no separator and C does.
  bool any = false;
  for (const TBarItemLink& link : links) {
    if (!link.Item || !link.UserVisible) continue;
    if (link.BeginGroup && any) widget->addSeparator();
    // An item hidden through SetAlwaysVisible is added as well; its action's own visibility keeps
    // it off the screen.
    widget->addAction(link.Item);
    any = true;
  }
}

TBarLayoutValue TextValue(const std::string& path, const std::string& name, const std::string& text) {
  TBarLayoutValue v;
  v.KeyPath = path;
  v.Name = name;
  v.Kind = TRegValueKind::REG_SZ;
  v.Text = text;
  return v;
}

TBarLayoutValue IntValue(const std::string& path, const std::string& name, std::int32_t value) {
  TBarLayoutValue v;
  v.KeyPath = path;
  v.Name = name;
  v.Kind = TRegValueKind::REG_DWORD;
  v.Integer = value;
  // LayoutChecksum reads Text for every kind but binary, so an integer needs its decimal form here
  // too.
  v.Text = std::to_string(value);
  return v;
}

// The names and the order of these values feed LayoutChecksum, so changing either changes the
// checksum of an unchanged layout. A link without an item is written with empty texts and as not
// visible, which keeps the numbering of the links unbroken.
void AddLinkValues(std::vector<TBarLayoutValue>& out, const std::string& path, const std::vector<TBarItemLink>& links) {
  out.push_back(IntValue(path, "ItemLinkCount", static_cast<std::int32_t>(links.size())));
  for (std::size_t i = 0; i < links.size(); ++i) {
    const TBarItemLink& link = links[i];
    const std::string link_path = path + "\\ItemLink" + std::to_string(i);
    out.push_back(TextValue(link_path, "Name", link.Item ? link.Item->Name() : std::string()));
    out.push_back(IntValue(link_path, "BeginGroup", link.BeginGroup ? 1 : 0));
    out.push_back(TextValue(link_path, "Caption", link.Item ? link.Item->Caption() : std::string()));
    const bool visible = link.UserVisible && link.Item && link.Item->AlwaysVisible();
    out.push_back(IntValue(link_path, "Visible", visible ? 1 : 0));
    out.push_back(IntValue(link_path, "MostRecentlyUsed", link.MostRecentlyUsed ? 1 : 0));
  }
}

// Reads an integer value; `fallback` when it is missing or of another kind.
int ReadIntOr(const TRegistry& registry, const std::string& name, int fallback) {
  if (registry.GetDataType(name) != rdInteger) return fallback;
  return registry.ReadInteger(name);
}

// Puts the links in the stored order (matched by item name, each link used once), keeping the
// links the stored layout does not name after them; applies the stored marks.
void LoadLinks(const std::string& key, std::vector<TBarItemLink>& links) {
  // Works on the list directly and asks for no rebuild, so the caller must mark the owner dirty
  // afterwards. When the key cannot be opened the links stay as they are.
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(key)) return;
  const int count = ReadIntOr(registry, "ItemLinkCount", 0);
  std::vector<TBarItemLink> ordered;
  std::vector<bool> used(links.size(), false);
  for (int i = 0; i < count; ++i) {
    TRegistry link_key;
    if (!link_key.OpenKeyReadOnly(key + "\\ItemLink" + std::to_string(i))) continue;
    const std::string name = link_key.GetDataType("Name") == rdString ? link_key.ReadString("Name") : std::string();
    // Each stored entry takes the first unused link of that name, so an item linked twice is
    // matched by two entries in turn. A stored name with no link left is dropped.
    for (std::size_t j = 0; j < links.size(); ++j) {
      if (used[j] || !links[j].Item || !SameText(links[j].Item->Name(), name)) continue;
      used[j] = true;
      TBarItemLink link = links[j];
      link.BeginGroup = ReadIntOr(link_key, "BeginGroup", link.BeginGroup ? 1 : 0) != 0;
      // An item hidden by the configuration is not hidden by the user.
      const bool visible = ReadIntOr(link_key, "Visible", 1) != 0;
      // Saving writes 0 for either kind of hiding. If the item is now hidden by the configuration,
      // a stored 0 still gives UserVisible true, so the link shows again once the configuration
      // shows the item; otherwise the 0 counts as the user's choice.
      link.UserVisible = visible || !link.Item->AlwaysVisible();
      ordered.push_back(link);
      break;
    }
  }
  // With links A, B, C and a stored order of C, A the result is C, A, B.
  for (std::size_t j = 0; j < links.size(); ++j)
    if (!used[j]) ordered.push_back(links[j]);
  links = std::move(ordered);
}

// The customising dialog: one check box per customisable bar, Reset and Close.
class TBarCustomizeDialog : public QDialog {
public:
  TBarCustomizeDialog(TBarManager& manager, QWidget* parent) : QDialog(parent), manager_(manager) {
    setObjectName("BarCustomizeDialog");
    setWindowTitle(tr("Customize"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName("BarList");
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* reset = buttons->addButton(tr("&Reset"), QDialogButtonBox::ResetRole);
    reset->setObjectName("ResetButton");
    QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName("CloseButton");
    layout->addWidget(buttons);
    Fill();
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
      // Setting the data or flags of a new row already reports a change, while the row still
      // counts as unchecked. Without this test, refilling the list would hide the bars.
      if (filling_) return;
      // The bar is looked up by name on each change instead of being kept as a pointer, so a bar
      // freed while the dialog is open is simply not found.
      if (TBar* bar = manager_.FindBar(FromQ(item->data(Qt::UserRole).toString())))
        bar->SetVisible(item->checkState() == Qt::Checked);
    });
    connect(reset, &QPushButton::clicked, this, [this] {
      manager_.ResetBars();
      // The check boxes are read again from the bars, since the reset changed them behind the
      // list's back.
      Fill();
      if (manager_.OnBarAfterReset) manager_.OnBarAfterReset();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
  }

private:
  void Fill() {
    filling_ = true;
    list_->clear();
    for (TBar* bar : manager_.Bars()) {
      if (!bar->AllowCustomizing() || bar->IsMainMenu()) continue;
      auto* item = new QListWidgetItem(ToQ(bar->Caption()), list_);
      item->setData(Qt::UserRole, ToQ(bar->Name()));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(bar->Visible() ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
  }
  TBarManager& manager_;
  QListWidget* list_;
  bool filling_ = false;
};

}  // namespace

// --- TBarLinkOwner ---------------------------------------------------------------------------

TBarItemLink& TBarLinkOwner::AddLink(TBarItem* item) { return InsertLink(static_cast<int>(links_.size()), item); }

// An index outside the list is moved to the nearest end. The answered reference points into the
// list and holds only until links are next added or removed. Outside an update the rebuild has
// already run when the caller gets it, so marks set through it then show at the next rebuild;
// inside BeginUpdate and EndUpdate they are in time.
TBarItemLink& TBarLinkOwner::InsertLink(int index, TBarItem* item) {
  index = std::clamp(index, 0, static_cast<int>(links_.size()));
  TBarItemLink link;
  link.Item = item;
  auto at = links_.insert(links_.begin() + index, link);
  RequestRefresh();
  return *at;
}

// Takes away the link only; the item lives on and may be linked elsewhere.
void TBarLinkOwner::RemoveLink(int index) {
  if (index < 0 || index >= static_cast<int>(links_.size())) return;
  links_.erase(links_.begin() + index);
  RequestRefresh();
}

int TBarLinkOwner::FindLink(const TBarItem* item) const {
  for (std::size_t i = 0; i < links_.size(); ++i)
    if (links_[i].Item == item) return static_cast<int>(i);
  return -1;
}

void TBarLinkOwner::RequestRefresh() {
  if (manager_) manager_->MarkDirty(this);
}

// --- TBarItemScript --------------------------------------------------------------------------

TBarItemScript::TBarItemScript(TOvraProcObj* proc) : proc_(TOvraProcObj::AddRefProc(proc)) {}

// Gives back the reference that the constructor took through AddRefProc.
TBarItemScript::~TBarItemScript() {
  if (proc_) proc_->Release();
}

// --- TBarItem --------------------------------------------------------------------------------

TBarItem::TBarItem(TBarManager* manager, QObject* parent) : QAction(parent), manager_(manager) {
  // The action's data holds the tag, so storing anything else there would change what Tag and
  // ItemsWithTag see.
  setData(0);
  connect(this, &QAction::triggered, this, [this] {
    // OnClick is tested at each click, so it can be set or replaced at any time. RunBarAction
    // catches what it throws, because exceptions must not travel through Qt's signal delivery.
    if (OnClick) RunBarAction([this] { OnClick(*this); });
  });
}

TBarItem::~TBarItem() {
  ReleaseObjectWrappersOf(this);
  if (manager_) manager_->ItemDestroyed(this);
}

std::string TBarItem::Name() const { return FromQ(objectName()); }
void TBarItem::SetName(const std::string& name) { setObjectName(ToQ(name)); }
int TBarItem::Tag() const { return data().toInt(); }
void TBarItem::SetTag(int tag) { setData(tag); }
std::string TBarItem::Caption() const { return FromQ(text()); }
void TBarItem::SetCaption(const std::string& caption) { setText(ToQ(caption)); }
std::string TBarItem::Hint() const { return FromQ(statusTip()); }

void TBarItem::SetHint(const std::string& hint) {
  setStatusTip(ToQ(hint));
  setToolTip(ToQ(hint));
}

// This hides the item wherever it is linked, while a link's UserVisible concerns that one place.
// The flag is kept beside the action's visibility because saving and loading the layout need to
// tell the two apart.
void TBarItem::SetAlwaysVisible(bool value) {
  always_visible_ = value;
  setVisible(value);
}

void TBarItem::Click() {
  if (isEnabled()) trigger();
}

QV_PUBLISH(TBarItem) {
  p.ReadOnly("Name", [](const TBarItem& item) { return item.Name(); });
  p.Property(
      "Caption", [](const TBarItem& item) { return item.Caption(); },
      [](TBarItem& item, const std::string& value) { item.SetCaption(value); });
  p.Property(
      "Enabled", [](const TBarItem& item) { return item.isEnabled(); },
      [](TBarItem& item, bool value) { item.setEnabled(value); });
  p.Property("Visible", &TBarItem::AlwaysVisible, &TBarItem::SetAlwaysVisible);
  p.Property("Hint", &TBarItem::Hint, &TBarItem::SetHint);
  p.Property("HelpContext", &TBarItem::HelpContext, &TBarItem::SetHelpContext);
  p.Property("Tag", &TBarItem::Tag, &TBarItem::SetTag);
}

// --- TBarSubMenu -----------------------------------------------------------------------------

TBarSubMenu::TBarSubMenu(TBarManager* manager, QObject* parent)
    : TBarItem(manager, parent), TBarLinkOwner(manager), menu_(new QMenu()) {
  setMenu(menu_);
  // Runs before the menu is displayed, so a handler that changes the links still gets the rebuilt
  // menu shown.
  QObject::connect(menu_, &QMenu::aboutToShow, this, [this] { Popup(); });
}

TBarSubMenu::~TBarSubMenu() {
  ReleaseObjectWrappersOf(this);
  // The links go while this is still a sub-menu; the base's call then finds nothing.
  if (TBarItem::Manager()) TBarItem::Manager()->ItemDestroyed(this);
  links_.clear();
  // The menu was made without a parent and an action does not own its menu, so it has to be
  // deleted here.
  delete menu_;
}

QV_PUBLISH(TBarSubMenu) {}

void TBarSubMenu::Popup() {
  if (OnPopup) OnPopup(*this);
}

void TBarSubMenu::Refresh() {
  // Clearing deletes the separators, which the menu owns, but only detaches the items, which
  // belong to the form.
  menu_->clear();
  FillWidget(menu_, links_);
}

// --- TBar ------------------------------------------------------------------------------------

TBar::TBar(TBarManager* manager, const std::string& name, QMenuBar* menu_bar, QToolBar* tool_bar)
    : QObject(manager), TBarLinkOwner(manager), menu_bar_(menu_bar), tool_bar_(tool_bar) {
  setObjectName(ToQ(name));
  if (tool_bar_) tool_bar_->setObjectName(ToQ(name));
  if (menu_bar_) menu_bar_->setObjectName(ToQ(name));
}

// The toolbar was made for this bar and goes with it; the menu bar belongs to the main window and
// is left alone.
TBar::~TBar() { delete tool_bar_.data(); }

std::string TBar::Name() const { return FromQ(objectName()); }

void TBar::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (tool_bar_) tool_bar_->setWindowTitle(ToQ(caption));
}

void TBar::SetVisible(bool value) {
  visible_ = value;
  ApplyVisible();
  if (tool_bar_) manager_->WrapToolBars();
}

// The bar's own wish and the manager's dock switch are kept apart: a bar with visible_ true
// disappears while the docks are hidden and comes back with them, and one with visible_ false
// stays hidden.
void TBar::ApplyVisible() {
  const bool shown = visible_ && manager_->DocksVisible();
  if (tool_bar_) tool_bar_->setVisible(shown);
  if (menu_bar_) menu_bar_->setVisible(shown);
}

void TBar::SetDockPlace(const TBarDockPlace& place) { place_ = place; }

void TBar::Refresh() {
  if (menu_bar_) {
    // The corner button is a widget of its own; only actions are rebuilt.
    menu_bar_->clear();
    FillWidget(menu_bar_, links_);
  } else if (tool_bar_) {
    // A widget placed on the bar (the Search box) is no link: it stays, after the links.
    std::vector<QAction*> widgets;
    for (QAction* action : tool_bar_->actions()) {
      // A widget put on a toolbar is wrapped in a QWidgetAction whose parent is that toolbar,
      // which tells it from linked items.
      if (qobject_cast<QWidgetAction*>(action) && action->parent() == tool_bar_)
        widgets.push_back(action);
      else
        tool_bar_->removeAction(action);
    }
    FillWidget(tool_bar_.data(), links_);
    // Adding an action that is already there moves it to the end, behind the links just added.
    for (QAction* action : widgets) tool_bar_->addAction(action);
  }
}

// EAbort ends the action without a message; any other exception is reported to the user and goes
// no further.
void RunBarAction(const std::function<void()>& action) {
  try {
    action();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ModalMessageDlg(e.what(), mtError, MsgDlgButton(mbOK), 0);
  } catch (...) {
    ModalMessageDlg("An unknown type of error has occurred.", mtError, MsgDlgButton(mbOK), 0);
  }
}

// --- LayoutChecksum --------------------------------------------------------------------------

std::uint32_t LayoutChecksum(const std::vector<TBarLayoutValue>& layout) {
  // Only names, captions, group marks and visibility count, so moving a bar to another dock place
  // leaves the checksum alone. The key path takes part, root included, so only checksums made with
  // the same root can be compared. The value's order in the list matters as well, because each
  // step continues from the CRC before it.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const TBarLayoutValue& value : layout) {
    if (!SameText(value.Name, "Name") && !SameText(value.Name, "BeginGroup") && !SameText(value.Name, "Caption") &&
        !SameText(value.Name, "Visible"))
      continue;
    const std::string key = value.KeyPath + value.Name;
    crc = CrcUpdate(key.data(), key.size(), crc);
    if (value.Kind == TRegValueKind::REG_BINARY)
      crc = CrcUpdate(value.Bytes.data(), value.Bytes.size(), crc);
    else
      crc = CrcUpdate(value.Text.data(), value.Text.size(), crc);
  }
  return crc;
}

// --- TBarManager -----------------------------------------------------------------------------

TBarManager::TBarManager(QMainWindow* form, const std::string& main_menu_name) : QObject(nullptr), form_(form) {
  // The main menu wraps the form's own menu bar and is the first bar. FreeBar refuses to remove
  // it, so it is stored as Bar0.
  main_menu_ = new TBar(this, main_menu_name, form_->menuBar(), nullptr);
  bars_.push_back(main_menu_);
  initial_visible_.emplace_back(main_menu_, true);
  close_button_ = new QToolButton(form_->menuBar());
  close_button_->setObjectName("BarManagerCloseButton");
  close_button_->setText("x");
  close_button_->setAutoRaise(true);
  form_->menuBar()->setCornerWidget(close_button_, Qt::TopRightCorner);
  close_button_->hide();
  connect(close_button_, &QToolButton::clicked, this, [this] {
    if (OnCloseButtonClick) OnCloseButtonClick();
  });
  form_->installEventFilter(this);
}

// The event is only watched: the base's answer lets the form handle it as usual.
bool TBarManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) WrapToolBars();
  return QObject::eventFilter(watched, event);
}

// Fills rows from left to right in the order of bars_. In a window 500 wide, bars needing 200, 150
// and 250 give 200, then 350, then 600, so the third starts a new row with 250 used. Hidden bars
// and those outside the top area are passed over.
void TBarManager::WrapToolBars() {
  if (destroying_ || !form_) return;
  // Room the dock keeps beside each bar.
  constexpr int kBarSpacing = 4;
  const int width = form_->width();
  int used = 0;
  bool first = true;
  for (TBar* bar : bars_) {
    QToolBar* tool_bar = bar->ToolBar();
    if (!tool_bar || tool_bar->isHidden() || form_->toolBarArea(tool_bar) != Qt::TopToolBarArea) continue;
    // Old breaks go first, so that a widened window can join rows again.
    form_->removeToolBarBreak(tool_bar);
    const int needed = tool_bar->sizeHint().width() + kBarSpacing;
    // The first bar never gets a break, even when it is wider than the window.
    if (!first && used + needed > width) {
      form_->insertToolBarBreak(tool_bar);
      used = 0;
    }
    used += needed;
    first = false;
  }
}

// Counts actions that should show but whose button the toolbar has hidden for lack of room, or
// that have no widget at all. Separators are left out, and a hidden toolbar counts as 0.
int TBarManager::ClippedButtons(const QToolBar& tool_bar) {
  if (tool_bar.isHidden()) return 0;
  int clipped = 0;
  for (QAction* action : tool_bar.actions()) {
    if (!action->isVisible() || action->isSeparator()) continue;
    const QWidget* widget = tool_bar.widgetForAction(action);
    if (!widget || widget->isHidden()) ++clipped;
  }
  return clipped;
}

QV_PUBLISH(TBarManager) {}

TBarManager::~TBarManager() {
  ReleaseObjectWrappersOf(this);
  // Set before anything is deleted, so that MarkDirty and WrapToolBars return at once instead of
  // rebuilding a window that is going away. Each deleted item then takes itself off items_ through
  // ItemDestroyed, which is what ends the loop. The bars go last, since removing an item's links
  // walks over them.
  destroying_ = true;
  while (!items_.empty()) delete items_.back();
  for (TBar* bar : bars_) delete bar;
  bars_.clear();
}

// A category is a position in kBarCategoryNames, so reordering that table changes what the numbers
// already given to items mean.
int TBarManager::CategoryCount() const { return static_cast<int>(std::size(kBarCategoryNames)); }

std::string TBarManager::CategoryName(int index) const {
  if (index < 0 || index >= CategoryCount()) return {};
  return kBarCategoryNames[index];
}

int TBarManager::CategoryIndex(const std::string& name) const {
  for (int i = 0; i < CategoryCount(); ++i)
    if (SameText(kBarCategoryNames[i], name)) return i;
  return -1;
}

// The new item shows nowhere until a bar or sub-menu links it. Names are not checked for
// duplicates; FindItem answers the one added first.
TBarItem* TBarManager::AddButton(const std::string& name, int category) {
  auto* item = new TBarItem(this, form_);
  item->SetName(name);
  item->SetCategory(category);
  items_.push_back(item);
  return item;
}

TBarSubMenu* TBarManager::AddSubMenu(const std::string& name, int category) {
  auto* item = new TBarSubMenu(this, form_);
  item->SetName(name);
  item->SetCategory(category);
  item->menu_->setObjectName(ToQ(name));
  item->menu_->setTitle(item->text());
  items_.push_back(item);
  return item;
}

TBar* TBarManager::AddToolBar(const std::string& name, const std::string& caption, const TBarDockPlace& place) {
  auto* tool_bar = new QToolBar(form_);
  tool_bar->setIconSize(QSize(16, 16));
  form_->addToolBar(Qt::TopToolBarArea, tool_bar);
  auto* bar = new TBar(this, name, nullptr, tool_bar);
  bar->SetCaption(caption);
  bar->SetDockPlace(place);
  bars_.push_back(bar);
  initial_visible_.emplace_back(bar, true);
  // Makes a bar added while the docks are hidden start hidden.
  bar->ApplyVisible();
  return bar;
}

void TBarManager::FreeItem(TBarItem* item) {
  // The destructor does the rest: it takes the item off the list and removes its links.
  if (item) delete item;
}

void TBarManager::FreeBar(TBar* bar) {
  if (!bar || bar == main_menu_) return;
  auto at = std::find(bars_.begin(), bars_.end(), bar);
  if (at == bars_.end()) return;
  // The bar leaves all three lists before it is deleted; a pointer left behind would be followed
  // by the next walk over the bars, by ResetBars or by EndUpdate.
  bars_.erase(at);
  std::erase_if(initial_visible_, [&](const auto& entry) { return entry.first == bar; });
  std::erase(dirty_, static_cast<TBarLinkOwner*>(bar));
  delete bar;
}

// Replaces the states that ResetBars goes back to; until this is called, each bar's state there is
// visible.
void TBarManager::RememberBarStates() {
  initial_visible_.clear();
  for (TBar* bar : bars_) initial_visible_.emplace_back(bar, bar->Visible());
}

void TBarManager::ClearCategoryItems(int category) {
  // Collected first, because every deletion also removes an entry from items_. Deleting a sub-menu
  // drops its links but not the items behind them, so items of other categories survive.
  std::vector<TBarItem*> doomed;
  for (TBarItem* item : items_)
    if (item->Category() == category) doomed.push_back(item);
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete *it;
}

TBarItem* TBarManager::FindItem(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TBarItem* item : items_)
    if (SameText(item->Name(), name)) return item;
  return nullptr;
}

TBar* TBarManager::FindBar(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TBar* bar : bars_)
    if (SameText(bar->Name(), name)) return bar;
  return nullptr;
}

QObject* TBarManager::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  // A bar and its widget carry the same name, so items and bars are tried before the form's
  // children: a bar's name answers the TBar and not its toolbar.
  if (TBarItem* item = FindItem(name)) return item;
  if (TBar* bar = FindBar(name)) return bar;
  const QString wanted = ToQ(name);
  for (QObject* child : form_->findChildren<QObject*>())
    if (child->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return child;
  return nullptr;
}

std::vector<TBarItem*> TBarManager::ItemsWithTag(int tag) const {
  std::vector<TBarItem*> result;
  for (TBarItem* item : items_)
    if (item->Tag() == tag) result.push_back(item);
  return result;
}

void TBarManager::BeginUpdate() { ++lock_; }

void TBarManager::EndUpdate() {
  // Updates nest, and only the outermost end rebuilds. A call without a matching BeginUpdate does
  // nothing.
  if (lock_ == 0 || --lock_ > 0) return;
  std::vector<TBarLinkOwner*> dirty;
  dirty.swap(dirty_);
  for (TBarLinkOwner* owner : dirty) owner->Refresh();
  // Comes after the rebuilds, because new buttons change the widths on which the row breaks
  // depend.
  WrapToolBars();
}

void TBarManager::MarkDirty(TBarLinkOwner* owner) {
  if (destroying_) return;
  if (lock_ > 0) {
    // An owner is entered once however often it changes, so adding ten links during an update
    // costs one rebuild.
    if (std::find(dirty_.begin(), dirty_.end(), owner) == dirty_.end()) dirty_.push_back(owner);
    return;
  }
  owner->Refresh();
}

void TBarManager::SetDocksVisible(bool value) {
  docks_visible_ = value;
  for (TBar* bar : bars_) bar->ApplyVisible();
  WrapToolBars();
}

void TBarManager::SetCloseButtonVisible(bool value) { close_button_->setVisible(value); }
// Tells what was last set, even while the window itself is not shown.
bool TBarManager::CloseButtonVisible() const { return !close_button_->isHidden(); }

void TBarManager::ItemDestroyed(TBarItem* item) {
  auto at = std::find(items_.begin(), items_.end(), item);
  if (at == items_.end()) return;
  // The item leaves the list before its links are stripped, so the walk over items_ no longer
  // meets it. A sub-menu reports twice, from its own destructor and from the base's, and the
  // second call ends at the test above.
  items_.erase(at);
  RemoveLinksOf(item);
}

void TBarManager::RemoveLinksOf(TBarItem* item) {
  auto strip = [&](TBarLinkOwner* owner) {
    auto& links = owner->ItemLinks();
    const auto before = links.size();
    std::erase_if(links, [&](const TBarItemLink& link) { return link.Item == item; });
    // Only owners that lost a link are rebuilt.
    if (links.size() != before) MarkDirty(owner);
  };
  for (TBar* bar : bars_) strip(bar);
  for (TBarItem* other : items_)
    if (auto* sub = dynamic_cast<TBarSubMenu*>(other)) strip(sub);
  // This finds the owner only while the item is still a whole sub-menu, which is why ~TBarSubMenu
  // reports before the base destructor does.
  std::erase(dirty_, dynamic_cast<TBarLinkOwner*>(item));
}

// Gives the whole layout as a flat list, the bars by position and the sub-menus by name, with
// paths such as "\Bar0\ItemLink2" under an empty root. Sub-menus without links are left out.
std::vector<TBarLayoutValue> TBarManager::EnumerateLayout(const std::string& root) const {
  std::vector<TBarLayoutValue> out;
  out.push_back(IntValue(root, "BarCount", static_cast<std::int32_t>(bars_.size())));
  for (std::size_t i = 0; i < bars_.size(); ++i) {
    const TBar* bar = bars_[i];
    const std::string path = root + "\\Bar" + std::to_string(i);
    out.push_back(TextValue(path, "Name", bar->Name()));
    out.push_back(TextValue(path, "Caption", bar->Caption()));
    out.push_back(IntValue(path, "DockRow", bar->DockPlace().DockRow));
    out.push_back(IntValue(path, "DockPos", bar->DockPlace().DockPos));
    out.push_back(IntValue(path, "FloatLeft", bar->DockPlace().FloatLeft));
    out.push_back(IntValue(path, "FloatTop", bar->DockPlace().FloatTop));
    out.push_back(IntValue(path, "Visible", bar->Visible() ? 1 : 0));
    AddLinkValues(out, path, bar->ItemLinks());
  }
  for (const TBarItem* item : items_) {
    const auto* sub = dynamic_cast<const TBarSubMenu*>(item);
    if (!sub || sub->ItemLinks().empty()) continue;
    AddLinkValues(out, root + "\\SubItem_" + sub->Name(), sub->ItemLinks());
  }
  return out;
}

void TBarManager::SaveToRegistry(const std::string& key_path) const {
  TRegistry registry;
  // The old tree goes first; otherwise keys of a longer earlier layout, such as a fourth link
  // where there are now three, would stay behind.
  DeleteRegistryTree(registry, "\\" + key_path);
  std::string open_path;
  bool open = false;
  for (const TBarLayoutValue& value : EnumerateLayout("")) {
    const std::string path = key_path + value.KeyPath;
    // Values of one key follow each other in the list, so the key is opened only when the path
    // changes.
    if (!open || path != open_path) {
      if (!registry.OpenKey("\\" + path, true)) RaiseRegistryError();
      open_path = path;
      open = true;
    }
    switch (value.Kind) {
      case TRegValueKind::REG_DWORD: registry.WriteInteger(value.Name, value.Integer); break;
      case TRegValueKind::REG_BINARY:
        registry.WriteBinaryData(value.Name, value.Bytes.data(), static_cast<int>(value.Bytes.size()));
        break;
      default: registry.WriteString(value.Name, value.Text); break;
    }
  }
}

// Answers false and changes nothing when the key cannot be opened. Stored bars that no longer
// exist are skipped, and a missing value keeps the bar's present one.
bool TBarManager::LoadFromRegistry(const std::string& key_path) {
  TRegistry root;
  if (!root.OpenKeyReadOnly("\\" + key_path)) return false;
  // Holds the rebuilds back until all links are in their new order, so each bar and sub-menu is
  // rebuilt once.
  BeginUpdate();
  const int bar_count = ReadIntOr(root, "BarCount", 0);
  for (int i = 0; i < bar_count; ++i) {
    const std::string key = "\\" + key_path + "\\Bar" + std::to_string(i);
    TRegistry bar_key;
    if (!bar_key.OpenKeyReadOnly(key)) continue;
    TBar* bar = FindBar(bar_key.GetDataType("Name") == rdString ? bar_key.ReadString("Name") : std::string());
    if (!bar) continue;
    TBarDockPlace place = bar->DockPlace();
    place.DockRow = ReadIntOr(bar_key, "DockRow", place.DockRow);
    place.DockPos = ReadIntOr(bar_key, "DockPos", place.DockPos);
    place.FloatLeft = ReadIntOr(bar_key, "FloatLeft", place.FloatLeft);
    place.FloatTop = ReadIntOr(bar_key, "FloatTop", place.FloatTop);
    bar->SetDockPlace(place);
    bar->SetVisible(ReadIntOr(bar_key, "Visible", bar->Visible() ? 1 : 0) != 0);
    LoadLinks(key, bar->ItemLinks());
    MarkDirty(bar);
  }
  for (const std::string& name : root.GetKeyNames()) {
    // The prefix is 8 characters long and something must follow it: "SubItem_File" leads to the
    // item "File".
    if (name.size() <= 8 || !SameText(name.substr(0, 8), "SubItem_")) continue;
    auto* sub = dynamic_cast<TBarSubMenu*>(FindItem(name.substr(8)));
    if (!sub) continue;
    LoadLinks("\\" + key_path + "\\" + name, sub->ItemLinks());
    MarkDirty(sub);
  }
  EndUpdate();
  return true;
}

bool TBarManager::Customize(bool modal) {
  // One dialog at a time; a second request answers false until the first dialog has finished.
  if (customizing_) return false;
  customizing_ = true;
  auto* dialog = new TBarCustomizeDialog(*this, form_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Sent however the dialog is closed, modal or not, so the flag is always cleared here. When
  // shown modeless, Customize has returned long before this runs.
  connect(dialog, &QDialog::finished, this, [this] {
    customizing_ = false;
    if (OnHideCustomizingForm) OnHideCustomizingForm();
  });
  if (modal)
    dialog->exec();
  else
    dialog->show();
  return true;
}

// Restores visibility only; the order of the links and the dock places stay as they are.
void TBarManager::ResetBars() {
  for (auto& [bar, visible] : initial_visible_) bar->SetVisible(visible);
}

}  // namespace qv
