/*
 * Stacks two titled icon lists and makes them act as one list with a single selected item, sharing
 * one pop-up menu. Clicks leave through callback members that are read when the signal fires, so
 * an owner can set them after construction and an unset one does nothing. An item's values live in
 * its own data roles, written by AddItem and SetImages and read back by the static getters. Each
 * list owns its items and frees those left in it when it is destroyed.
 */
#include "shell/bars/side_bar.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/bars/bar_images.h"
#include "shell/bars/bar_manager.h"

namespace qv {

namespace {

enum TItemRole { kCustomData = Qt::UserRole, kTag, kSmallImage, kLargeImage };

}  // namespace

TSideBar::TSideBar(TBarImages& images, QWidget* parent) : QWidget(parent), images_(images) {
  setObjectName("dxSideBar1");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* favorites_title = new QLabel(tr("Favorites"), this);
  favorites_title->setObjectName("FavoritesGroup");
  layout->addWidget(favorites_title);
  favorites_ = MakeGroup("Favorites");
  layout->addWidget(favorites_);
  auto* active_title = new QLabel(tr("Active Notebooks"), this);
  active_title->setObjectName("ActiveNotebooksGroup");
  layout->addWidget(active_title);
  active_ = MakeGroup("Active Notebooks");
  layout->addWidget(active_);

  popup_ = new QMenu(this);
  popup_->setObjectName("dxSideBarPopupMenu1");
  close_ = popup_->addAction(tr("Close"));
  close_->setObjectName("Close1");
  open_new_ = popup_->addAction(tr("Open New"));
  open_new_->setObjectName("OpenNew1");
  // QMenu emits aboutToShow before the menu appears, so OnPopup can still change the entries to
  // suit the current item.
  connect(popup_, &QMenu::aboutToShow, this, [this] {
    if (OnPopup) OnPopup();
  });
}

QListWidget* TSideBar::MakeGroup(const QString& name) {
  auto* list = new QListWidget(this);
  list->setObjectName(name);
  list->setViewMode(QListView::IconMode);
  list->setIconSize(QSize(32, 32));
  list->setMovement(QListView::Static);
  list->setResizeMode(QListView::Adjust);
  list->setWordWrap(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (OnItemClick) RunBarAction([&] { OnItemClick(item); });
  });
  connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (OnDoubleClick) RunBarAction([&] { OnDoubleClick(item); });
  });
  connect(list, &QListWidget::currentItemChanged, this, [this, list](QListWidgetItem* current, QListWidgetItem*) {
    // One current item for the whole bar.
    if (!current) return;
    // Emptying the other list's current item makes that list emit this signal too, with a null
    // current item; the null check above ends it there, so the lists do not keep clearing each
    // other.
    QListWidget* other = list == favorites_ ? active_ : favorites_;
    other->setCurrentItem(nullptr);
    other->clearSelection();
  });
  return list;
}

std::string TSideBar::GroupCaption(int group) const {
  return group == kFavorites ? "Favorites" : group == kActiveNotebooks ? "Active Notebooks" : std::string();
}

int TSideBar::GroupOf(const QListWidgetItem* item) const {
  if (!item) return -1;
  if (item->listWidget() == favorites_) return kFavorites;
  if (item->listWidget() == active_) return kActiveNotebooks;
  return -1;
}

// Passing the list to the item's constructor appends the item and hands over ownership. Both image
// indexes start at -1, so the first SetImages with an index of 0 or more counts as a change. Group
// takes every number but kFavorites as Active Notebooks.
QListWidgetItem* TSideBar::AddItem(int group, const std::string& caption, const std::string& custom_data, int tag) {
  auto* item = new QListWidgetItem(QString::fromStdString(caption), Group(group));
  item->setData(kCustomData, QString::fromStdString(custom_data));
  item->setData(kTag, tag);
  item->setData(kSmallImage, -1);
  item->setData(kLargeImage, -1);
  return item;
}

std::string TSideBar::Caption(const QListWidgetItem* item) { return item ? item->text().toStdString() : std::string(); }
std::string TSideBar::CustomData(const QListWidgetItem* item) {
  return item ? item->data(kCustomData).toString().toStdString() : std::string();
}
int TSideBar::Tag(const QListWidgetItem* item) { return item ? item->data(kTag).toInt() : 0; }
int TSideBar::SmallImage(const QListWidgetItem* item) { return item ? item->data(kSmallImage).toInt() : -1; }
int TSideBar::LargeImage(const QListWidgetItem* item) { return item ? item->data(kLargeImage).toInt() : -1; }

// The icon is fetched only when the large index differs; the small index is just stored. On a new
// item, SetImages(item, 3, 5) shows large image 3 and keeps 5, and repeating the call does
// nothing.
void TSideBar::SetImages(QListWidgetItem* item, int large, int small) {
  if (!item) return;
  if (LargeImage(item) != large) {
    item->setData(kLargeImage, large);
    item->setIcon(images_.Large().Icon(large));
  }
  if (SmallImage(item) != small) item->setData(kSmallImage, small);
}

void TSideBar::FreeItem(QListWidgetItem* item) { delete item; }

// Qt can keep a current item that is not selected, for instance after clearSelection, so both are
// tested.
QListWidgetItem* TSideBar::CurrentItem() const {
  if (QListWidgetItem* item = favorites_->currentItem(); item && item->isSelected()) return item;
  if (QListWidgetItem* item = active_->currentItem(); item && item->isSelected()) return item;
  return nullptr;
}

void TSideBar::SetCurrentItem(QListWidgetItem* item) {
  favorites_->clearSelection();
  active_->clearSelection();
  if (!item) {
    favorites_->setCurrentItem(nullptr);
    active_->setCurrentItem(nullptr);
    return;
  }
  // The item must be in one of the lists. If it is already that list's current item, no change
  // signal fires to clear the other list, which is why both selections were cleared first.
  item->listWidget()->setCurrentItem(item);
  item->setSelected(true);
}

void TSideBar::contextMenuEvent(QContextMenuEvent* event) { popup_->popup(event->globalPos()); }

}  // namespace qv
