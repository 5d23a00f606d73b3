#pragma once
// The main window's side bar: group 0 "Favorites" and group 1 "Active Notebooks", each an
// icon-mode list with 32 by 32 images, and the item pop-up with "Close" and "Open New". An
// item carries its caption, its custom data ("Fav", "FavDE", or a window's identity as
// decimal text), its Tag (a worksheet or data-entry key) and its small and large image index.

#include <QListWidget>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <string>

class QAction;
class QToolButton;

namespace qv {

class TBarImages;

class TSideBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int kFavorites = 0;
  static constexpr int kActiveNotebooks = 1;

  TSideBar(TBarImages& images, QWidget* parent = nullptr);

  int GroupCount() const { return 2; }
  std::string GroupCaption(int group) const;
  QListWidget* Group(int group) const { return group == kFavorites ? favorites_ : active_; }
  // Which group the item is in; -1 when none.
  int GroupOf(const QListWidgetItem* item) const;

  QListWidgetItem* AddItem(int group, const std::string& caption, const std::string& custom_data, int tag);
  static std::string Caption(const QListWidgetItem* item);
  static std::string CustomData(const QListWidgetItem* item);
  static int Tag(const QListWidgetItem* item);
  static int SmallImage(const QListWidgetItem* item);
  static int LargeImage(const QListWidgetItem* item);
  // Sets the images (the icon shown is the large one).
  void SetImages(QListWidgetItem* item, int large, int small);
  // Removes and frees the item.
  void FreeItem(QListWidgetItem* item);

  // The current item (one selected item of either group); null when none.
  QListWidgetItem* CurrentItem() const;
  void SetCurrentItem(QListWidgetItem* item);

  // The item pop-up and its two fixed entries.
  QMenu* PopupMenu() const { return popup_; }
  QAction* CloseAction() const { return close_; }
  QAction* OpenNewAction() const { return open_new_; }

  std::function<void(QListWidgetItem*)> OnItemClick;
  std::function<void(QListWidgetItem*)> OnDoubleClick;
  std::function<void()> OnPopup;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  QListWidget* MakeGroup(const QString& name);
  TBarImages& images_;
  QListWidget* favorites_;
  QListWidget* active_;
  QMenu* popup_;
  QAction* close_;
  QAction* open_new_;
};

}  // namespace qv
