#pragma once
// The bar manager of a main window: named bar items (QActions), the bars that show them (the
// main menu bar and toolbars) and the sub-menus, each holding an ordered list of item links.
// One item may be linked into several bars and sub-menus; a link that begins a group shows a
// separator before it. The Qt widgets are rebuilt from the links, so the links are the truth.
//
// Item conventions: objectName is the item's name, data() is its integer Tag (commands and
// keys only, never a pointer); the item's category is an index into the manager's categories.
//
// The layout (bars with their caption, dock place and visibility, and every link) is enumerated
// as (key path, value name, kind, value) tuples, in the same order in which it is written to
// the registry; the menu checksum is computed over that enumeration.

#include <QAction>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/reflect/reflected.h"
#include "platform/registry/registry.h"

class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;

namespace qv {

class TBar;
class TBarItem;
class TBarManager;
class TBarSubMenu;
class TOvraProcObj;

// The categories of every main window's bar manager, in their order.
inline constexpr const char* kBarCategoryNames[] = {"Default", "Menus", "File", "Edit",   "Records", "Notebooks",
                                                    "Reports", "Tools", "Help", "Window", "Custom",  "Databases"};

// One place of an item in a bar or sub-menu.
struct TBarItemLink {
  TBarItem* Item = nullptr;
  bool BeginGroup = false;
  bool MostRecentlyUsed = true;
  // Cleared when the user's stored layout hides the link.
  bool UserVisible = true;
};

// What holds item links: a bar or a sub-menu. Changing the links rebuilds the widget unless
// the manager's updates are locked (the widget is rebuilt when they are unlocked).
class TBarLinkOwner {
public:
  virtual ~TBarLinkOwner() = default;
  const std::vector<TBarItemLink>& ItemLinks() const { return links_; }
  std::vector<TBarItemLink>& ItemLinks() { return links_; }
  // Appends a link of `item` and answers it (valid until the links change).
  TBarItemLink& AddLink(TBarItem* item);
  // Inserts a link at `index` (clamped to the list).
  TBarItemLink& InsertLink(int index, TBarItem* item);
  void RemoveLink(int index);
  // The index of the first link of `item`; -1 when none.
  int FindLink(const TBarItem* item) const;
  // Rebuilds the widget from the links.
  virtual void Refresh() = 0;
  // The name under which the layout files the links.
  virtual std::string LinkOwnerName() const = 0;

protected:
  explicit TBarLinkOwner(TBarManager* manager) : manager_(manager) {}
  void RequestRefresh();
  TBarManager* manager_;
  std::vector<TBarItemLink> links_;
};

// A script procedure held by a menu item: a counted reference to the host's procedure object,
// taken when the item is given the procedure and dropped when the item goes.
class TBarItemScript {
public:
  explicit TBarItemScript(TOvraProcObj* proc);
  ~TBarItemScript();
  TBarItemScript(const TBarItemScript&) = delete;
  TBarItemScript& operator=(const TBarItemScript&) = delete;
  TOvraProcObj* Proc() const { return proc_; }
  // The key of the menu-item component the procedure belongs to.
  std::int32_t ComponentKey = 0;

private:
  TOvraProcObj* proc_;
};

// A button (or, through TBarSubMenu, a sub-menu) of the bar manager. Reflected: it publishes
// what the menu building sets on an item (Name read-only, Caption, Enabled, Visible, Hint,
// HelpContext, Tag), which scripts reach through the item's MenuItem object.
class TBarItem : public QAction, public TReflected {
  Q_OBJECT
  QV_PUBLISHED(TBarItem, TReflected)

public:
  ~TBarItem() override;

  TBarManager* Manager() const { return manager_; }
  std::string Name() const;
  void SetName(const std::string& name);
  // The integer Tag (data()).
  int Tag() const;
  void SetTag(int tag);
  int Category() const { return category_; }
  void SetCategory(int category) { category_ = category; }
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  std::string Hint() const;
  void SetHint(const std::string& hint);
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int value) { help_context_ = value; }
  // ivAlways (true) or ivNever (false).
  bool AlwaysVisible() const { return always_visible_; }
  void SetAlwaysVisible(bool value);
  // A check button: its down state shows.
  bool IsCheckButton() const { return isCheckable(); }
  void SetCheckButton(bool value) { setCheckable(value); }
  bool Down() const { return isChecked(); }
  void SetDown(bool value) { setChecked(value); }
  virtual bool IsSubMenu() const { return false; }

  // The script procedure run by a click (null: none).
  TBarItemScript* Script() const { return script_.get(); }
  void SetScript(std::unique_ptr<TBarItemScript> script) { script_ = std::move(script); }
  // Run when the item is chosen (in a menu, a toolbar or by Click).
  std::function<void(TBarItem&)> OnClick;
  // Chooses the item as a user would.
  void Click();

protected:
  friend class TBarManager;
  TBarItem(TBarManager* manager, QObject* parent);

private:
  TBarManager* manager_;
  int category_ = 0;
  int help_context_ = 0;
  bool always_visible_ = true;
  std::unique_ptr<TBarItemScript> script_;
};

// A sub-menu item: its own links shown in a QMenu.
class TBarSubMenu : public TBarItem, public TBarLinkOwner {
  Q_OBJECT
  QV_PUBLISHED(TBarSubMenu, TBarItem)

public:
  ~TBarSubMenu() override;
  bool IsSubMenu() const override { return true; }
  QMenu* Menu() const { return menu_; }
  bool AllowCustomizing() const { return allow_customizing_; }
  void SetAllowCustomizing(bool value) { allow_customizing_ = value; }
  // Run just before the sub-menu opens (a list filled when it opens).
  std::function<void(TBarSubMenu&)> OnPopup;
  // Runs OnPopup as the opening of the menu does.
  void Popup();
  void Refresh() override;
  std::string LinkOwnerName() const override { return Name(); }

protected:
  friend class TBarManager;
  TBarSubMenu(TBarManager* manager, QObject* parent);

private:
  QMenu* menu_;
  bool allow_customizing_ = true;
};

// Where a toolbar sits.
struct TBarDockPlace {
  int DockRow = 0;
  int DockPos = 0;
  int FloatLeft = 0;
  int FloatTop = 0;
};

// A bar: the main menu bar or a toolbar.
class TBar : public QObject, public TBarLinkOwner {
  Q_OBJECT

public:
  ~TBar() override;
  std::string Name() const;
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool IsMainMenu() const { return menu_bar_ != nullptr; }
  QToolBar* ToolBar() const { return tool_bar_.data(); }
  QMenuBar* MenuBar() const { return menu_bar_; }
  // The bar's own visibility (a bar stays hidden while the docks are hidden).
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool AllowCustomizing() const { return allow_customizing_; }
  void SetAllowCustomizing(bool value) { allow_customizing_ = value; }
  const TBarDockPlace& DockPlace() const { return place_; }
  void SetDockPlace(const TBarDockPlace& place);
  void Refresh() override;
  std::string LinkOwnerName() const override { return Name(); }

private:
  friend class TBarManager;
  TBar(TBarManager* manager, const std::string& name, QMenuBar* menu_bar, QToolBar* tool_bar);
  void ApplyVisible();

  std::string caption_;
  QMenuBar* menu_bar_;
  QPointer<QToolBar> tool_bar_;
  bool visible_ = true;
  bool allow_customizing_ = true;
  TBarDockPlace place_;
};

// One tuple of the layout enumeration.
struct TBarLayoutValue {
  std::string KeyPath;  // "\Menu\Bar0\ItemLink1"
  std::string Name;     // "Caption"
  TRegValueKind Kind = TRegValueKind::REG_SZ;
  std::string Text;                 // REG_SZ; REG_DWORD as decimal text
  std::int32_t Integer = 0;         // REG_DWORD
  std::vector<std::uint8_t> Bytes;  // REG_BINARY
};

// Runs a user's action (a click): an abort ends it silently, any other failure is shown in an
// error box, so nothing escapes into the event loop.
void RunBarAction(const std::function<void()>& action);

// The CRC-32 (reflected polynomial $EDB88320, table-driven) of the "Name", "BeginGroup",
// "Caption" and "Visible" tuples (any case) of `layout`, in order: per tuple first the key
// path followed by the value name, then the value's text (a binary value's bytes). Starts
// from $FFFFFFFF and is not inverted at the end.
std::uint32_t LayoutChecksum(const std::vector<TBarLayoutValue>& layout);

// Reflected (without published members of its own) so that scripts can walk its main menu
// bar through a MenuItem object.
class TBarManager : public QObject, public TReflected {
  Q_OBJECT
  QV_PUBLISHED(TBarManager, TReflected)

public:
  // The manager of `form`: its menu bar is the main menu (named `main_menu_name`), its toolbars
  // are added to the form's top dock.
  TBarManager(QMainWindow* form, const std::string& main_menu_name);
  ~TBarManager() override;

  QMainWindow* Form() const { return form_; }
  TBar* MainMenu() const { return main_menu_; }

  // --- Categories
  int CategoryCount() const;
  std::string CategoryName(int index) const;
  // The index of the category (any case); -1 when none.
  int CategoryIndex(const std::string& name) const;

  // --- Items and bars. New items belong to the form (freed with it or by FreeItem).
  TBarItem* AddButton(const std::string& name, int category);
  TBarSubMenu* AddSubMenu(const std::string& name, int category);
  // A new toolbar docked at the top in `place`'s row (visible, customisable).
  TBar* AddToolBar(const std::string& name, const std::string& caption, const TBarDockPlace& place = {});
  // Frees the item; every link of it goes first.
  void FreeItem(TBarItem* item);
  // Frees a toolbar (never the main menu).
  void FreeBar(TBar* bar);
  // Frees every item of the category, last first.
  void ClearCategoryItems(int category);
  const std::vector<TBarItem*>& Items() const { return items_; }
  const std::vector<TBar*>& Bars() const { return bars_; }
  // The item, bar or other object of the form with that name (any case); null when none.
  TBarItem* FindItem(const std::string& name) const;
  TBar* FindBar(const std::string& name) const;
  QObject* FindComponent(const std::string& name) const;
  // Every item with that Tag, in creation order.
  std::vector<TBarItem*> ItemsWithTag(int tag) const;

  // --- Updates: while locked, link changes rebuild no widget; the last unlock rebuilds the
  // ones that changed.
  void BeginUpdate();
  void EndUpdate();
  bool Locked() const { return lock_ > 0; }

  // --- Rows of the top dock: the visible toolbars, in their order, fill a row while they fit
  // in the form's width and go on in a new row when they do not, so that no bar hides its
  // buttons behind an overflow button. Runs when the form is shown or resized and when bars
  // change.
  void WrapToolBars();
  // The buttons of a visible toolbar that do not show for want of room.
  static int ClippedButtons(const QToolBar& tool_bar);

  // --- Docks: the four dock areas shown or hidden (the bars keep their own visibility).
  void SetDocksVisible(bool value);
  bool DocksVisible() const { return docks_visible_; }

  // The close button in the menu bar's corner (closes the active window through OnCloseButtonClick).
  void SetCloseButtonVisible(bool value);
  bool CloseButtonVisible() const;
  std::function<void()> OnCloseButtonClick;

  // --- Layout
  // The layout tuples with `root` ("\Menu") in front of every key path.
  std::vector<TBarLayoutValue> EnumerateLayout(const std::string& root) const;
  // Writes the layout below `key_path` (absolute, current user), replacing what was there;
  // raises what the registry raises.
  void SaveToRegistry(const std::string& key_path) const;
  // Applies a layout written by SaveToRegistry: bar visibility and place, and per link its
  // group mark and visibility, matched by bar and item names; names no longer present are
  // skipped. False when the key does not exist.
  bool LoadFromRegistry(const std::string& key_path);

  // --- Customising: a dialog listing the customisable bars with a check box each and a
  // Reset button. OnBarAfterReset runs after a reset, OnHideCustomizingForm when it closes.
  // False (and nothing shown) while it is already open.
  bool Customize(bool modal = true);
  bool Customizing() const { return customizing_; }
  std::function<void()> OnBarAfterReset;
  std::function<void()> OnHideCustomizingForm;
  // Remembers every bar's visibility as the one a reset restores.
  void RememberBarStates();
  // Restores every bar's visibility to the remembered one.
  void ResetBars();

  // Called by items and bars.
  void ItemDestroyed(TBarItem* item);
  void MarkDirty(TBarLinkOwner* owner);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void RemoveLinksOf(TBarItem* item);

  QMainWindow* form_;
  TBar* main_menu_ = nullptr;
  QToolButton* close_button_ = nullptr;
  std::vector<TBarItem*> items_;
  std::vector<TBar*> bars_;
  std::vector<TBarLinkOwner*> dirty_;
  std::vector<std::pair<TBar*, bool>> initial_visible_;
  int lock_ = 0;
  bool docks_visible_ = true;
  bool customizing_ = false;
  bool destroying_ = false;
};

}  // namespace qv
