#pragma once
// TDataExplorer: page 0 of every binder, a browser over everything related to the notebook's
// header record. The tree starts with the notebook's tabs; expanding a tab lists its records
// that belong to the header record; expanding a record lists the tabs of the worksheet that
// would show it; and so on, alternating. Selecting a node shows its content in the grid: the
// list of tabs, or the tab's rows with its visible columns. From a tab's rows the popup opens
// the notebook of the row's object or relation. Level-0 tab data sets share their rows with the
// notebook's own tab grids (InstanceID). GUI thread only.

#include <QMenu>
#include <QPointer>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "notebook/explorer.h"

class QAction;

namespace qv {

class TColumnComponent;
class TDataGrid;
class TDataSectionSet;
class TDataSetComponent;
class TGridManager;
class TOvraProc;
class TQvComponent;
class TQvConfiguration;
class TTabComponent;
class TWorksheetComponent;

class TDataExplorer : public TExplorer {
public:
  TDataExplorer(QWidget* parent, TQvConfiguration& session);
  ~TDataExplorer() override;

  void SetSectionSet(TDataSectionSet* set) { set_ = set; }
  // The notebook's header grid.
  void SetHeaderGrid(TDataGrid* grid) { header_grid_ = grid; }
  // The notebook's worksheet component; the explorer's "Explorer" procedure inherits from it.
  void SetWorksheetComponent(TWorksheetComponent* worksheet);
  TOvraProc* ExplorerProc() const { return proc_.get(); }

  // The grid emptied, no right title, "0 Objects".
  void ClearContent();
  // ClearContent, then every tab data set released and every node deleted.
  void Clear() override;
  // Lists the tabs for the header record (again when `reset` or another header record is
  // current) and shows the selected (else the first) tab's rows. Errors reach the trace before
  // they pass on.
  void Configure(std::int32_t worksheet_key, TDataGrid* header, bool reset);
  // With `reset` the created tab data sets are emptied and marked for re-reading (except the
  // level-0 ones whose notebook grid exists); every root loses its descendants, with
  // `delete_roots` the roots go too.
  void ResetData(bool reset, bool delete_roots);
  // Whether the worksheet a Worksheet2 text names is visible (cached).
  bool WorksheetVisible(const std::string& key_text);
  // The display name of `record` of `data` as `grid` names its records; "(no name)" without
  // data set or grid.
  static std::string RecordDisplayName(TDataSetComponent* data, int record, TGridManager* grid);
  // The explorer window goes (the notebook drops unused windows).
  virtual void DestroyHandle();

  // --- The popup (not popped up by itself; GridMouseDown pops it up).
  QMenu* Popup() const { return popup_.get(); }
  QAction* ExploreItem() const { return explore_item_; }
  QAction* OpenNotebookItem() const { return open_notebook_item_; }
  QAction* OpenRelationNotebookItem() const { return open_relation_item_; }
  // The items' states for the selected node.
  void PopupShown();
  void ExploreClick();
  void OpenNotebookClick();
  void OpenRelationNotebookClick();

  // The data set shown in the grid (null when the grid shows tabs or nothing).
  TDataSetComponent* ShownDataSet() const { return shown_; }
  TDataSectionSet* SectionSet() const { return set_; }

  // Tree events (the tree calls them; tests may too).
  void Expanding(QTreeWidgetItem* node);
  void SelectionChanged(QTreeWidgetItem* node);
  void GridMouseDown(Qt::MouseButton button, int x, int y);

protected:
  TGridManager* GetActiveNotebookGrid() override;

private:
  struct TNodeData;
  struct TTabData;
  struct TEntryData;

  void ListTabs(TEntryData& entry, QTreeWidgetItem* node, bool show);
  void ListRecords(TTabData& tab, QTreeWidgetItem* node, bool show);
  void CellChanged(TDataSetComponent& data, int column, int record);
  std::int32_t WorksheetKeyOf(const std::string& text, TDataSetComponent* data, int record, TQvComponent* self,
                              const char* label, const char* property);
  TColumnComponent* DisplayColumn(TColumnComponent& column);
  std::string CellText(TColumnComponent& column, TDataSetComponent& data, int field, int record);
  std::string NameText(TTabData& tab, const std::vector<TColumnComponent*>& columns, TDataSetComponent& data,
                       int record);
  TTabData* TabOf(QTreeWidgetItem* node) const;
  TEntryData* EntryOf(QTreeWidgetItem* node) const;
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const std::string& text, std::unique_ptr<TNodeData> data);
  void DeleteChildren(QTreeWidgetItem* node);
  void DeleteNode(QTreeWidgetItem* node);
  // Frees the node data of `node` and of everything below it (the items stay).
  void ForgetSubtree(QTreeWidgetItem* node);
  void ClearTree();
  void FreeNodeData(TNodeData& data);
  void ForgetShown();
  bool Destroying() const;
  void Launch(bool relation);

  TQvConfiguration& session_;
  TDataGrid* header_grid_ = nullptr;
  TDataSectionSet* set_ = nullptr;
  TWorksheetComponent* worksheet_ = nullptr;
  std::unique_ptr<TOvraProc> proc_;
  std::unordered_map<QTreeWidgetItem*, std::unique_ptr<TNodeData>> nodes_;
  std::unique_ptr<TEntryData> root_entry_;
  TDataSetComponent* shown_ = nullptr;
  std::vector<int> column_map_;
  std::map<std::int32_t, std::unique_ptr<TColumnComponent>> display_columns_;
  std::map<std::string, bool> worksheet_visible_;
  int header_record_shown_ = -1;
  std::unique_ptr<QMenu> popup_;
  QAction* explore_item_ = nullptr;
  QAction* open_notebook_item_ = nullptr;
  QAction* open_relation_item_ = nullptr;
  bool silenced_ = false;
};

}  // namespace qv
