/*
 * Keeps a full list of tabs, hidden ones included, and shows the visible ones in a QTabBar, where
 * the tab data links each shown position to its list index. Most list changes end in
 * RebuildVisibleTabs, which refills the bar and selects again through SetTabIndex. User input and
 * SetTabIndex both leave the wanted position in pending_ and call TabChanging, so OnChange can
 * refuse before the bar moves. Code that renumbers entries must correct the tab data before the
 * rebuild, because the selection is read back from it.
 */
#include "notebook/section_tab_set.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <algorithm>

#include "config/gui/color_value.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"

namespace qv {

TTabObject::TTabObject() : Color(clBtnFace) {}

// --- TSpecTabList -------------------------------------------------------------------------------

void TSpecTabList::Check(int index) const {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TSpecTabList::Strings(int index) const {
  Check(index);
  return entries_[static_cast<std::size_t>(index)].caption;
}

ITabObject* TSpecTabList::Objects(int index) const {
  Check(index);
  return entries_[static_cast<std::size_t>(index)].object;
}

ITabObject& TSpecTabList::TabObject(int index) {
  Check(index);
  TEntry& entry = entries_[static_cast<std::size_t>(index)];
  if (!entry.object) {
    // The object is held by pointer, so the reference handed out stays valid when owned_ grows. A
    // rebuild calls this for every entry, so entries without an object get one then.
    owned_.push_back(std::make_unique<TTabObject>());
    entry.object = owned_.back().get();
  }
  return *entry.object;
}

int TSpecTabList::IndexOf(const std::string& caption) const {
  for (int i = 0; i < Count(); ++i)
    if (entries_[static_cast<std::size_t>(i)].caption == caption) return i;
  return -1;
}

int TSpecTabList::Add(const std::string& caption) {
  entries_.push_back({caption, nullptr});
  tab_set_.RebuildVisibleTabs();
  return Count() - 1;
}

int TSpecTabList::AddObject(const std::string& caption, ITabObject* object) {
  entries_.push_back({caption, object});
  return Count() - 1;
}

void TSpecTabList::Insert(int index, const std::string& caption) {
  // Check is not used here because an index equal to Count() is allowed and appends.
  if (index < 0 || index > Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  entries_.insert(entries_.begin() + index, TEntry{caption, nullptr});
  // The shown tabs carry the indices of the entries after the new one on by one, so the
  // rebuild keeps the selected tab.
  for (int p = 0; p < tab_set_.count(); ++p)
    if (tab_set_.tabData(p).toInt() >= index) tab_set_.setTabData(p, tab_set_.tabData(p).toInt() + 1);
  // With A, B, C shown and C selected, inserting at 1 has turned the tab data 0, 1, 2 into 0, 2,
  // 3, so the rebuild reads 3 and finds C again.
  tab_set_.RebuildVisibleTabs();
}

void TSpecTabList::Put(int index, const std::string& caption) {
  Check(index);
  entries_[static_cast<std::size_t>(index)].caption = caption;
  tab_set_.RebuildVisibleTabs();
}

void TSpecTabList::AddStrings(const std::vector<std::string>& captions) {
  tab_set_.setUpdatesEnabled(false);
  for (const std::string& caption : captions) entries_.push_back({caption, nullptr});
  tab_set_.setUpdatesEnabled(true);
  tab_set_.RebuildVisibleTabs();
}

void TSpecTabList::FreeObject(ITabObject* object) {
  // Only objects the list made are in owned_; a null or an object given by a caller matches
  // nothing and is left alone.
  owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                              [object](const std::unique_ptr<TTabObject>& o) { return o.get() == object; }),
               owned_.end());
}

void TSpecTabList::Delete(int index) {
  Check(index);
  const int selected = tab_set_.GetTabIndex();
  FreeObject(entries_[static_cast<std::size_t>(index)].object);
  entries_.erase(entries_.begin() + index);
  // The shown tabs are rebuilt, so none carries an index that is gone.
  tab_set_.RebuildVisibleTabs();
  // The index is kept, not the entry: with C selected in A, B, C, D, deleting A leaves index 2,
  // which is now D. If D was selected and is deleted, 3 is lowered to 2.
  int keep = selected;
  if (keep >= Count()) keep = Count() - 1;
  if (keep >= 0 && keep != tab_set_.GetTabIndex()) tab_set_.SetTabIndex(keep);
  tab_set_.update();
}

void TSpecTabList::Clear() {
  owned_.clear();
  entries_.clear();
  tab_set_.RebuildVisibleTabs();
  tab_set_.SetTabIndex(-1);
  tab_set_.update();
}

void TSpecTabList::Reorder(const std::vector<int>& order) {
  if (order.size() != entries_.size()) throw Exception("TSpecTabList.Reorder: the order does not hold every tab");
  std::vector<TEntry> moved;
  std::vector<bool> seen(entries_.size(), false);
  // Equal size, indices in range and no repeats together prove a permutation. The result is built
  // aside, so a bad order throws before the list changes.
  for (int index : order) {
    Check(index);
    if (seen[static_cast<std::size_t>(index)])
      throw Exception("TSpecTabList.Reorder: the order does not hold every tab");
    seen[static_cast<std::size_t>(index)] = true;
    moved.push_back(entries_[static_cast<std::size_t>(index)]);
  }
  entries_ = std::move(moved);
  // The shown tabs carry the entries' new indices, so the rebuild keeps the selected tab.
  std::vector<int> new_index(order.size());
  // This inverts the order, which names the old index for each new place. Order 2, 0, 1 turns A,
  // B, C into C, A, B, and new_index becomes 1, 2, 0: A moves to 1, B to 2, C to 0.
  for (std::size_t n = 0; n < order.size(); ++n) new_index[static_cast<std::size_t>(order[n])] = static_cast<int>(n);
  for (int p = 0; p < tab_set_.count(); ++p)
    tab_set_.setTabData(p, new_index[static_cast<std::size_t>(tab_set_.tabData(p).toInt())]);
  tab_set_.RebuildVisibleTabs();
}

// --- TSpecTabSet --------------------------------------------------------------------------------

class TSpecTabSet::TQuietChange {
public:
  // The handler is moved out, so OnChange is empty while this object lives and nested selections
  // ask nobody. Handler() still lets the owner of the guard call it on purpose.
  explicit TQuietChange(TSpecTabSet& set) : set_(set), handler_(std::move(set.OnChange)) { set.OnChange = nullptr; }
  ~TQuietChange() { set_.OnChange = std::move(handler_); }
  TQuietChange(const TQuietChange&) = delete;
  TQuietChange& operator=(const TQuietChange&) = delete;
  const std::function<void(TSpecTabSet&, int, bool&)>& Handler() const { return handler_; }

private:
  TSpecTabSet& set_;
  std::function<void(TSpecTabSet&, int, bool&)> handler_;
};

TSpecTabSet::TSpecTabSet(QWidget* parent) : QTabBar(parent), tabs_(std::make_unique<TSpecTabList>(*this)) {
  setShape(QTabBar::RoundedSouth);
  setDrawBase(false);
  setExpanding(false);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(HeightForRows(1));
}

TSpecTabSet::~TSpecTabSet() { tabs_.reset(); }

void TSpecTabSet::SetMultiLine(bool on) {
  multi_line_ = on;
  setUsesScrollButtons(!on);
  setElideMode(on ? Qt::ElideRight : Qt::ElideNone);
}

QSize TSpecTabSet::sizeHint() const { return QSize(QTabBar::sizeHint().width(), HeightForRows(1)); }

QSize TSpecTabSet::minimumSizeHint() const { return QSize(QTabBar::minimumSizeHint().width(), HeightForRows(1)); }

std::string TSpecTabSet::ActualTabCaption(int position) const { return tabText(position).toStdString(); }

int TSpecTabSet::ActualTabIndex(int position) const {
  // Callers may pass the -1 that currentIndex() or tabAt() gives for no tab.
  if (position < 0 || position >= count()) return -1;
  return tabData(position).toInt();
}

int TSpecTabSet::PositionOf(int index) const {
  // With A and C shown and B hidden, positions 0 and 1 carry 0 and 2: index 2 answers 1, and index
  // 1 answers -1.
  for (int p = 0; p < count(); ++p)
    if (tabData(p).toInt() == index) return p;
  return -1;
}

int TSpecTabSet::GetTabIndex() const { return ActualTabIndex(currentIndex()); }

void TSpecTabSet::SetTabIndex(int index) {
  const int position = PositionOf(index);
  if (position < 0) return;
  // TabChanging reads the position from pending_, so it must be set first. OnChange is asked even
  // when the tab is already the selected one.
  pending_ = position;
  bool allow = true;
  TabChanging(allow);
  if (allow) setCurrentIndex(position);
}

void TSpecTabSet::SetTabControlTabIndex(int position) { setCurrentIndex(position); }

void TSpecTabSet::TabChanging(bool& allow) {
  if (OnChange) OnChange(*this, ActualTabIndex(pending_), allow);
}

void TSpecTabSet::RebuildVisibleTabs() {
  // Read before the tabs go, because the list index lives in their data. Signals are blocked while
  // refilling, so the passing selections are not announced.
  int r = GetTabIndex();
  {
    const QSignalBlocker quiet(this);
    while (count() > 0) removeTab(count() - 1);
    for (int i = 0; i < tabs_->Count(); ++i) {
      if (tabs_->TabObject(i).GetVisible()) {
        const int position = addTab(QString::fromStdString(tabs_->Strings(i)));
        setTabData(position, i);
      } else if (i == r) {
        r = 0;
      }
    }
  }
  SetTabIndex(r);
  update();
}

bool TSpecTabSet::GetTabVisible(int index) { return tabs_->TabObject(index).GetVisible(); }

void TSpecTabSet::SetTabVisible(int index, bool visible) {
  ITabObject& object = tabs_->TabObject(index);
  if (object.GetVisible() == visible) return;
  int p = GetTabControlTabIndex();
  const int t = GetTabIndex();
  TQuietChange quiet(*this);
  object.SetVisible(visible);
  // p is the position to select afterwards. With A, B, C, D shown and C selected at 2, hiding A
  // gives 1, still C. Hiding C keeps 2, now D. Hiding a selected D leaves 3, which settle lowers
  // to the last position, 2.
  if (visible && t >= index) ++p;
  if (!visible && t > index) --p;
  const auto settle = [&] {
    if (!visible) p = std::min(p, count() - 1);
    if (GetTabControlTabIndex() != p) SetTabControlTabIndex(p);
  };
  try {
    RebuildVisibleTabs();
  } catch (...) {
    // The selection is settled even when the rebuild fails, before the error goes on.
    settle();
    throw;
  }
  settle();
  // The handler hears of a hidden tab once; its answer does not count.
  if (!visible && quiet.Handler()) {
    // OnChange is still empty here, so a handler that selects a tab is not asked again from
    // within. The index is -1 when no tab is shown any more.
    bool ignored = true;
    quiet.Handler()(*this, GetTabIndex(), ignored);
  }
}

std::int32_t TSpecTabSet::GetTabColor(int index) { return tabs_->TabObject(index).GetTabColor(); }

void TSpecTabSet::SetTabColor(int index, std::int32_t color) {
  ITabObject& object = tabs_->TabObject(index);
  if (object.GetTabColor() == color) return;
  TQuietChange quiet(*this);
  object.SetTabColor(color);
  update();
}

void TSpecTabSet::ClickTab(int position) {
  if (position < 0 || position >= count()) return;
  const QPointF at = tabRect(position).topLeft() + QPointF(1, 1);
  QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The press goes through this class, so OnChange is asked and may refuse. The release goes
  // straight to QTabBar, as some styles select only then.
  mousePressEvent(&press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QTabBar::mouseReleaseEvent(&release);
}

bool TSpecTabSet::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    // Accelerators of the captions: every shown tab whose caption carries it is clicked.
    const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
    if (isEnabled())
      for (int p = 0; p < count(); ++p)
        if (QKeySequence::mnemonic(tabText(p)) == key) ClickTab(p);
    // The event ends here even when nothing matched, since QTabBar would select the tab without
    // asking OnChange.
    return true;
  }
  return QTabBar::event(event);
}

void TSpecTabSet::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  for (int p = 0; p < count(); ++p) {
    QStyleOptionTab option;
    initStyleOption(&option, p);
    const bool selected = p == currentIndex();
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    QRect rect = tabRect(p);
    const int index = ActualTabIndex(p);
    QColor background = ColorValue(
        index >= 0 && index < tabs_->Count() ? tabs_->TabObject(index).GetTabColor() : clBtnFace, &palette());
    if (!background.isValid()) background = palette().color(QPalette::Button);
    // The fill stays 2 pixels inside the left, right and bottom edges, so the border of the tab
    // shape drawn before remains visible.
    painter.fillRect(rect.adjusted(2, 0, -2, -2), background);
    QRect text = rect;
    if (selected) text.setTop(text.top() + 4);
    painter.setPen(ColorValue(clBtnText, &palette()));
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, tabText(p));
  }
}

void TSpecTabSet::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && OnRightButtonDown)
    OnRightButtonDown(*this, event->button(), event->modifiers(), event->position().toPoint().x(),
                      event->position().toPoint().y());
  if (event->button() == Qt::LeftButton) {
    pending_ = tabAt(event->position().toPoint());
    // A press beside the tabs gives -1 and one on the selected tab changes nothing, so neither
    // asks OnChange.
    if (pending_ >= 0 && pending_ != currentIndex()) {
      bool allow = true;
      try {
        TabChanging(allow);
      } catch (...) {
        // A failed change keeps the tab; the failure is reported, it does not leave the event.
        allow = false;
        ReportMessageException(nullptr, std::current_exception());
      }
      if (!allow) {
        // Returning keeps the press from QTabBar, which would otherwise select the refused tab.
        event->accept();
        return;
      }
    }
  }
  QTabBar::mousePressEvent(event);
}

void TSpecTabSet::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && OnDblClick)
    OnDblClick(*this, event->button(), event->modifiers(), event->position().toPoint().x(),
               event->position().toPoint().y());
  QTabBar::mouseDoubleClickEvent(event);
}

void TSpecTabSet::mouseMoveEvent(QMouseEvent* event) {
  if (mouse_inside_) {
    const int index = ActualTabIndex(tabAt(event->position().toPoint()));
    // Each tab is hinted once in a row: moving from a tab to empty space and back gives no second
    // hint, but leaving the bar and entering again does.
    if (index >= 0 && index != last_hint_) {
      last_hint_ = index;
      if (OnHint) OnHint(*this, index);
    }
  }
  QTabBar::mouseMoveEvent(event);
}

void TSpecTabSet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    // The step is in shown positions, so hidden tabs are skipped. There is no wrap at the ends,
    // and with nothing selected Right goes from -1 to the first tab.
    const int position = GetTabControlTabIndex() + (event->key() == Qt::Key_Left ? -1 : 1);
    if (position >= 0 && position < count()) ClickTab(position);
    event->accept();
    return;
  }
  // Shift+F10 asks for the tab set's menu as the Menu key does, at the selected tab.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    const QRect tab = currentIndex() >= 0 ? tabRect(currentIndex()) : rect();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, tab.center(), mapToGlobal(tab.center()));
    QCoreApplication::sendEvent(this, &menu);
    event->accept();
    return;
  }
  QTabBar::keyPressEvent(event);
}

// The wheel does not change tabs.
void TSpecTabSet::wheelEvent(QWheelEvent* event) { event->ignore(); }

void TSpecTabSet::enterEvent(QEnterEvent* event) {
  last_hint_ = -1;
  mouse_inside_ = true;
  QTabBar::enterEvent(event);
}

void TSpecTabSet::leaveEvent(QEvent* event) {
  // Moves that still arrive after this, as while a button is held, give no hints.
  mouse_inside_ = false;
  QTabBar::leaveEvent(event);
}

}  // namespace qv
