#pragma once
// The document grid: each record holds one embedded document in two columns, ole_object (the
// container's stored form) and ole_class (the document's class). Tabular display is an ordinary
// grid; detail display is one document container filling the detail area, with a menu to insert,
// paste, open, inspect and save the document. GUI thread only.

#include <QMenu>
#include <QPointer>
#include <memory>
#include <string>

#include "controls/our_ole_ctnrs.h"
#include "grids/kinds/column_grid.h"

namespace qv {

// The container the document grid makes; the container's behaviour is the OLE column's.
class TQvOLEContainer : public TOurOleContainer {
public:
  using TOurOleContainer::TOurOleContainer;
};

class TOLEGrid : public TDetailGrid {
  QV_PUBLISHED(TOLEGrid, TDetailGrid)

public:
  explicit TOLEGrid(std::unique_ptr<TGridComponent> component);
  ~TOLEGrid() override;

  // Finds ole_object and ole_class again (a missing one is not reported).
  void LocateOleColumns();
  int ObjectColumn() const { return object_col_; }
  int ClassColumn() const { return class_col_; }
  TQvOLEContainer* Container() const { return container_; }
  QMenu* OleMenu() const { return ole_menu_.get(); }
  // The container menu's item named `name` (the names of BuildOleMenus).
  QAction* OleMenuItem(const char* name) const;
  // Enables the container menu's items for the document shown and rebuilds the verbs.
  void OlePopup();
  void InsertObject();
  void PasteSpecial();
  void SaveAsDocument();
  void ShowObjectProperties();
  void ToggleView();
  int DropEffect = 0;

  QWidget* GetDetailContainer() override;
  int HandleOleDrop(int kind, const QMimeData* data, int effect, const QPoint& global,
                    Qt::KeyboardModifiers keys) override;
  void SetupDetailLayout(QWidget* container) override;
  void HideDetail() override;
  void PopulateDetail(int record, TColumnComponent* column) override;
  void FlushDetailControls() override {}
  void ShowDetail(TGMDisplayMode previous) override;
  bool GetModified() override;
  void MenuCut() override;
  void MenuCopy() override;
  void MenuPaste() override;
  void MenuClear() override;
  bool StoreDetailEdits(TColumnComponent* column, bool use_previous, bool quiet) override;
  void RealignDetail() override;
  void FocusDetailControl(bool force) override;
  bool PostCellEdit() override;
  void GridDeactivated() override;
  void InitialShow() override;

protected:
  void ColumnMoved(int from_index, int to_index) override;
  // The container follows its host's size.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildOleMenus();
  // Puts the container over `container` (null: the grid's parent, else the scroll box's view).
  void PlaceContainer(QWidget* container);
  void FillVerbsMenu();
  bool ValidColumn(int col) const { return col >= 0 && col < DisplayColumnListCount(); }
  bool HoldsDocument() const { return container_ && container_->HasObject(); }
  // Runs `command`; a failure is told to the user and changes nothing more.
  template <class F>
  void Guarded(F&& command);
  // The document destroyed and the record's cells emptied (Cut and Clear in detail display).
  void ClearDocument();

  int object_col_ = -1, class_col_ = -1;
  // Owned by the grid (deleted with it), shown on the detail container.
  QPointer<TQvOLEContainer> container_;
  std::unique_ptr<QMenu> ole_menu_;
  bool detail_set_up_ = false;
};

}  // namespace qv
