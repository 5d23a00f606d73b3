#pragma once
// TSpecTabSet: the tab set along the bottom of a section set. Its full tab list (Tabs, a
// TSpecTabList) also holds hidden tabs; the tab bar shows the visible ones, each carrying its
// index in Tabs. Every tab has a colour (the tabs are drawn by the set in it) and every change
// of the selected tab, by the mouse, the arrow keys, an accelerator or a program, asks OnChange
// first, which may refuse it.
//
// A tab's visibility and colour live in its tab object: a tab component the notebook gives, or
// a TTabObject the list makes the first time the tab's visibility or colour is read or written
// and frees with its entry. GUI thread only.

#include <QTabBar>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TSpecTabSet;

// Visibility and colour of a tab (a colour number, $00BBGGRR or a system colour).
class ITabObject {
public:
  virtual ~ITabObject() = default;
  virtual bool GetVisible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual std::int32_t GetTabColor() const = 0;
  virtual void SetTabColor(std::int32_t color) = 0;
};

// The tab object of a tab that has no tab component.
class TTabObject : public ITabObject {
public:
  TTabObject();
  bool Visible = true;
  std::int32_t Color;
  bool GetVisible() const override { return Visible; }
  void SetVisible(bool visible) override { Visible = visible; }
  std::int32_t GetTabColor() const override { return Color; }
  void SetTabColor(std::int32_t color) override { Color = color; }
};

// The full tab list. Index errors raise "List index out of bounds (n)".
class TSpecTabList {
public:
  explicit TSpecTabList(TSpecTabSet& tab_set) : tab_set_(tab_set) {}
  TSpecTabList(const TSpecTabList&) = delete;
  TSpecTabList& operator=(const TSpecTabList&) = delete;

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Strings(int index) const;
  // The entry's tab object as given or made; null when it has none yet.
  ITabObject* Objects(int index) const;
  // The entry's tab object, a new TTabObject when it has none.
  ITabObject& TabObject(int index);
  // The first entry with exactly this caption; -1 when none.
  int IndexOf(const std::string& caption) const;

  // Appends a tab and rebuilds the shown tabs; answers its index.
  int Add(const std::string& caption);
  // Appends a tab with its object (not owned); the shown tabs follow at the next rebuild.
  int AddObject(const std::string& caption, ITabObject* object);
  // Inserts a tab; the selected tab stays selected.
  void Insert(int index, const std::string& caption);
  // Renames a tab.
  void Put(int index, const std::string& caption);
  // Appends several tabs with one rebuild.
  void AddStrings(const std::vector<std::string>& captions);
  // Deletes a tab (its TTabObject with it); the selection keeps its index, or the last one.
  void Delete(int index);
  // Deletes every tab.
  void Clear();
  // Moves the entries into the order of `order` (a permutation of the indices).
  void Reorder(const std::vector<int>& order);

private:
  struct TEntry {
    std::string caption;
    ITabObject* object = nullptr;
  };
  void Check(int index) const;
  void FreeObject(ITabObject* object);

  TSpecTabSet& tab_set_;
  std::vector<TEntry> entries_;
  std::vector<std::unique_ptr<TTabObject>> owned_;
};

class TSpecTabSet : public QTabBar {
public:
  explicit TSpecTabSet(QWidget* parent = nullptr);
  ~TSpecTabSet() override;

  TSpecTabList& Tabs() { return *tabs_; }
  const TSpecTabList& Tabs() const { return *tabs_; }
  // The shown tabs: their number, captions and the index in Tabs each carries.
  int ActualTabCount() const { return count(); }
  std::string ActualTabCaption(int position) const;
  int ActualTabIndex(int position) const;

  // The selected tab as an index in Tabs; -1 when none.
  int GetTabIndex() const;
  // Selects the shown tab of Tabs entry `index` after asking OnChange; nothing for a hidden
  // or unknown tab.
  void SetTabIndex(int index);
  // The tab bar's own selection (a shown position), read or set without asking OnChange.
  int GetTabControlTabIndex() const { return currentIndex(); }
  void SetTabControlTabIndex(int position);

  bool GetTabVisible(int index);
  // Shows or hides a tab; hiding the selected tab selects the one that moves into its place
  // (or the last shown one) and tells the OnChange handler once, without a veto.
  void SetTabVisible(int index, bool visible);
  std::int32_t GetTabColor(int index);
  void SetTabColor(int index, std::int32_t color);
  // Rebuilds the shown tabs from Tabs; the selection stays on its entry, or goes to entry 0
  // when that one is hidden now.
  void RebuildVisibleTabs();
  // Asks OnChange for the shown tab at the pending position.
  void TabChanging(bool& allow);
  // Clicks the shown tab at `position` as the user would.
  void ClickTab(int position);

  // Asked before every change: the new tab as an index in Tabs; clearing `allow` refuses it.
  std::function<void(TSpecTabSet& sender, int new_tab, bool& allow)> OnChange;
  // The mouse moved onto another tab (index in Tabs).
  std::function<void(TSpecTabSet& sender, int index)> OnHint;
  std::function<void(TSpecTabSet& sender, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnDblClick;
  std::function<void(TSpecTabSet& sender, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnRightButtonDown;

  // Multi-line mode: every tab stays in view at once, its caption shortened when the tabs do
  // not fit, instead of scrolling the tabs with arrow buttons.
  bool GetMultiLine() const { return multi_line_; }
  void SetMultiLine(bool on);

  // The height of the tab set for `rows` rows of tabs.
  static int HeightForRows(int rows) { return 18 * rows + 6; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  // Restores the handler on every path out of a step that must not notify.
  class TQuietChange;
  int PositionOf(int index) const;
  std::unique_ptr<TSpecTabList> tabs_;
  int pending_ = -1;
  int last_hint_ = -1;
  bool mouse_inside_ = false;
  bool multi_line_ = false;
};

}  // namespace qv
