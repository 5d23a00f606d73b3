// The data explorer: its tree of tabs and records, the grid of the selected node, the popup and
// the notebooks opened from it.

#include "notebook/data_explorer.h"

#include <QAction>
#include <QCursor>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "automation/auto_object.h"
#include "automation/dataset_object.h"
#include "automation/ovra_strings.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/dataset_component.h"
#include "config/property_values.h"
#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "database/data_server/db_server.h"
#include "foundation/program_errors.h"
#include "foundation/standard_helpers.h"
#include "foundation/trace_service.h"
#include "foundation/var_rec.h"
#include "grids/data_grid.h"
#include "grids/grid_editor.h"
#include "grids/notebook_link.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_object.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_array.h"
#include "script/host/ovra_environment.h"

namespace qv {

namespace {

// Fields of a tab's data set that Launch reads: the first two give the key and kind for an
// object's notebook, the third the key for a relation's. PopupShown also looks for the two key
// fields.
constexpr char kObjectKey[] = "object_key";
constexpr char kObjectKind[] = "object_kind";
constexpr char kRelationKey[] = "relation_key";

// The text up to its first CR (else its first LF), every TAB a blank.
std::string FirstLine(std::string text) {
  std::size_t cut = text.find('\r');
  if (cut == std::string::npos) cut = text.find('\n');
  if (cut != std::string::npos) text.resize(cut);
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

// A DataSet object over `data` fixed on `record`, as a script argument.
Variant RowObject(TDataSetComponent& data, int record) {
  ComPtr<TQvDataSetComponent> object = MakeFixedRecordDataSet(data, record);
  return Variant(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(object.Get())));
}

// The editors of display copies sit on the explorer, hidden, while they format values (an
// editor without a parent keeps its data mode for its next placement), and leave it again.
class TEditorsOnExplorer {
public:
  explicit TEditorsOnExplorer(QWidget& explorer) : explorer_(explorer) {}
  ~TEditorsOnExplorer() {
    // Only widgets still on the explorer are taken off: one destroyed meanwhile reads as null, and
    // one that got another parent stays there.
    for (const QPointer<QWidget>& widget : placed_)
      if (widget && widget->parentWidget() == &explorer_) widget->setParent(nullptr);
  }
  TEditorsOnExplorer(const TEditorsOnExplorer&) = delete;
  TEditorsOnExplorer& operator=(const TEditorsOnExplorer&) = delete;
  void Place(TColumnComponent* copy) {
    auto* editor = copy ? dynamic_cast<IGridEditor*>(copy->GetInternalControl()) : nullptr;
    QWidget* widget = editor ? editor->EditorWidget() : nullptr;
    if (!widget || widget->parentWidget()) return;
    widget->setParent(&explorer_);
    widget->hide();
    placed_.emplace_back(widget);
    editor->SetValidate(true);
  }

private:
  QWidget& explorer_;
  std::vector<QPointer<QWidget>> placed_;
};

// The columns of a tab: its visible column children in SortOrder order.
std::vector<TColumnComponent*> ShownColumns(TQvComponent& tab) {
  // A column's position in this list is its column number in the explorer's grid; ListRecords uses
  // it for titles, cells and column_map_ alike.
  std::vector<TColumnComponent*> columns;
  for (int i = 0; i < tab.GetRelatedCount(); ++i)
    if (auto* column = dynamic_cast<TColumnComponent*>(tab.GetSortedRelated(i)); column && column->IsVisible())
      columns.push_back(column);
  return columns;
}

bool IsIntegerResult(const Variant& value) {
  // Deref follows a by-reference variant first. Other numeric types do not count: a script that
  // returns the double 1204.0 gives Launch no key.
  const VARTYPE type = value.Deref().vt();
  return type == VT_I2 || type == VT_I4 || type == VT_UI1;
}

}  // namespace

struct TDataExplorer::TNodeData {
  // Levels alternate: top-level tabs are 0, their records 1, the tabs below a record 2 and so on,
  // so a tab's level is even and an entry's odd. The root entry, which has no tree node, is -1.
  explicit TNodeData(int level) : Level(level) {}
  virtual ~TNodeData() = default;
  int Level;
};

struct TDataExplorer::TTabData : TNodeData {
  using TNodeData::TNodeData;
  // Copied from the worksheet while its tabs are listed. ListRecords builds the tab component from
  // this key later; 0 means there is nothing to list.
  std::int32_t TabKey = 0;
  int TabIndex = -1;
  std::unique_ptr<TTabComponent> Tab;
  std::int32_t ObjectKind = 0;
  // Built with Tab as its parent component, so it has to go first. The declaration order gives
  // that on destruction, and FreeNodeData does the same by hand.
  std::unique_ptr<TDataSetComponent> Data;
  // Valid only while Listening is true. The listener captures the explorer, so it has to be
  // removed before either side goes.
  std::uint64_t DataCookie = 0;
  bool Listening = false;
  std::string Worksheet2;
  std::string RelationWorksheet;
};

struct TDataExplorer::TEntryData : TNodeData {
  TEntryData(int level, TDataSetComponent* data, int record, std::string worksheet2)
      : TNodeData(level), Data(data), Record(record), Worksheet2(std::move(worksheet2)) {}
  // Not owned: it comes from the tab node above, or from the header grid for the root entry.
  // Record is an index into its current result, so entries are rebuilt when a tab is searched
  // again.
  TDataSetComponent* Data;
  int Record;
  std::string Worksheet2;
};

TDataExplorer::TDataExplorer(QWidget* parent, TQvConfiguration& session) : TExplorer(parent), session_(session) {
  // Changes caused by the explorer's own rebuilding are ignored through silenced_; otherwise
  // clearing the tree could start listings of nodes about to go.
  Tree()->OnChange = [this](QTreeWidgetItem* node) {
    if (!silenced_) SelectionChanged(node);
  };
  Tree()->OnExpanding = [this](QTreeWidgetItem* node) {
    if (!silenced_) Expanding(node);
  };
  Grid()->OnMouseDown = [this](TExplorerGrid*, Qt::MouseButton button, int x, int y) { GridMouseDown(button, x, y); };
  Grid()->OnDblClick = [this](TExplorerGrid*) { ExploreGridRow(); };
  SetLeftTitle("All Tabs");
  SetRightTitle("Nothing selected");
  SetLeftStatus("0 Objects");
  popup_ = std::make_unique<QMenu>();
  explore_item_ = popup_->addAction(QStringLiteral("Explore"));
  open_notebook_item_ = popup_->addAction(QStringLiteral("Open Notebook"));
  open_relation_item_ = popup_->addAction(QStringLiteral("Open Relation Notebook"));
  QObject::connect(explore_item_, &QAction::triggered, this, [this] { ExploreClick(); });
  QObject::connect(open_notebook_item_, &QAction::triggered, this, [this] { OpenNotebookClick(); });
  QObject::connect(open_relation_item_, &QAction::triggered, this, [this] { OpenRelationNotebookClick(); });
  QObject::connect(popup_.get(), &QMenu::aboutToShow, this, [this] { PopupShown(); });
}

TDataExplorer::~TDataExplorer() {
  // The handlers go first and a pending change is cancelled, so clearing the tree below cannot
  // call back into a half-destroyed explorer.
  Tree()->OnChange = nullptr;
  Tree()->OnExpanding = nullptr;
  Tree()->CancelChange();
  try {
    ClearContent();
    ResetData(true, true);
  } catch (const std::exception& e) {
    TraceException(std::string("TDataExplorer.Destroy: ") + e.what());
  }
  ClearTree();
  root_entry_.reset();
  display_columns_.clear();
  proc_.reset();
}

void TDataExplorer::SetWorksheetComponent(TWorksheetComponent* worksheet) {
  worksheet_ = worksheet;
  proc_ = std::make_unique<TOvraProc>("Explorer", "", worksheet);
  // The worksheet's scripts are the parent of everything built for the explorer.
  proc_->SetInheritedProc(worksheet ? worksheet->ConfigureExplorerCode() : nullptr);
}

bool TDataExplorer::Destroying() const { return set_ && set_->Destroying(); }

TGridManager* TDataExplorer::GetActiveNotebookGrid() { return set_ ? set_->GetActiveGrid() : nullptr; }

void TDataExplorer::DestroyHandle() {
  Tree()->CancelChange();
  hide();
}

// ---- Nodes ----

TDataExplorer::TTabData* TDataExplorer::TabOf(QTreeWidgetItem* node) const {
  // The result is null for a null or unknown node and for a node of the other kind, which is how
  // callers tell tabs from entries.
  auto at = node ? nodes_.find(node) : nodes_.end();
  return at == nodes_.end() ? nullptr : dynamic_cast<TTabData*>(at->second.get());
}

TDataExplorer::TEntryData* TDataExplorer::EntryOf(QTreeWidgetItem* node) const {
  auto at = node ? nodes_.find(node) : nodes_.end();
  return at == nodes_.end() ? nullptr : dynamic_cast<TEntryData*>(at->second.get());
}

QTreeWidgetItem* TDataExplorer::AddNode(QTreeWidgetItem* parent, const std::string& text,
                                        std::unique_ptr<TNodeData> data) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree());
  item->setText(0, QString::fromStdString(text));
  // A node starts without an expander. Callers set ShowIndicator on a node that can be filled, and
  // a childless node with ShowIndicator is how ListTabs recognises one not listed yet.
  item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  nodes_[item] = std::move(data);
  return item;
}

void TDataExplorer::DeleteChildren(QTreeWidgetItem* node) {
  if (node->childCount() == 0) return;
  // Taken out at once: the tree hears of one removal, not of one per node.
  const QList<QTreeWidgetItem*> children = node->takeChildren();
  for (QTreeWidgetItem* child : children) {
    ForgetSubtree(child);
    delete child;
  }
}

void TDataExplorer::ForgetSubtree(QTreeWidgetItem* node) {
  // Children go first: an entry below points into the data set that this node's tab owns.
  for (int i = 0; i < node->childCount(); ++i) ForgetSubtree(node->child(i));
  if (auto at = nodes_.find(node); at != nodes_.end()) {
    FreeNodeData(*at->second);
    nodes_.erase(at);
  }
}

void TDataExplorer::DeleteNode(QTreeWidgetItem* node) {
  DeleteChildren(node);
  ForgetSubtree(node);
  delete node;
}

void TDataExplorer::ClearTree() {
  // Afterwards silenced_ is false whatever it was before, so a caller that must stay silent sets
  // it again, as Configure does.
  silenced_ = true;
  while (Tree()->topLevelItemCount() > 0) DeleteNode(Tree()->topLevelItem(Tree()->topLevelItemCount() - 1));
  silenced_ = false;
  nodes_.clear();
}

void TDataExplorer::FreeNodeData(TNodeData& data) {
  // Entries only refer to data, so tabs alone need work. The shown pointer, the listener and the
  // component's reference are undone while the data set still exists, and the data set is
  // destroyed before the component it was built under.
  auto* tab = dynamic_cast<TTabData*>(&data);
  if (!tab) return;
  if (tab->Data.get() == shown_) ForgetShown();
  if (tab->Data && tab->Listening) tab->Data->RemoveDataListener(tab->DataCookie);
  tab->Listening = false;
  if (tab->Tab && tab->Tab->ExplorerDataSet() == tab->Data.get()) tab->Tab->SetExplorerDataSet(nullptr);
  tab->Data.reset();
  tab->Tab.reset();
}

void TDataExplorer::ForgetShown() {
  shown_ = nullptr;
  column_map_.clear();
}

// ---- Content ----

void TDataExplorer::ClearContent() {
  Grid()->Clear();
  SetRightTitle("");
  SetLeftStatus("0 Objects");
}

void TDataExplorer::Clear() {
  ClearContent();
  ResetData(true, true);
}

void TDataExplorer::ResetData(bool reset, bool delete_roots) {
  if (reset && !Destroying()) {
    for (auto& [node, data] : nodes_) {
      auto* tab = dynamic_cast<TTabData*>(data.get());
      if (!tab || !tab->Data) continue;
      // A top-level tab whose page in the section set has its own grid keeps its rows: ListRecords
      // builds such data with ShareData=1 under the section set's id.
      if (tab->Level == 0 && set_ && tab->TabIndex > 0 && set_->GetTabGrid(tab->TabIndex)) continue;
      tab->Data->ClearActiveBuffer();
      if (TDBServer* server = tab->Data->Server()) server->SetRefreshPending(true);
    }
  }
  const bool was_silenced = silenced_;
  silenced_ = true;
  Tree()->setUpdatesEnabled(false);
  // Runs backwards because deleting a root shifts the numbers of those after it.
  for (int i = Tree()->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* root = Tree()->topLevelItem(i);
    // An earlier listing without entries took the expander away. The next header record may have
    // some, so the root is offered for expansion again.
    if (TTabData* tab = TabOf(root); tab && !tab->Worksheet2.empty())
      root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    DeleteChildren(root);
    if (delete_roots) DeleteNode(root);
  }
  Tree()->setUpdatesEnabled(true);
  silenced_ = was_silenced;
}

bool TDataExplorer::WorksheetVisible(const std::string& key_text) {
  // Answers are kept by text, so each worksheet text is worked out once.
  if (auto at = worksheet_visible_.find(key_text); at != worksheet_visible_.end()) return at->second;
  bool visible = true;
  int key = 0;
  // Only a whole number that starts with a digit is checked. Empty text and code starting with '!'
  // count as visible; "0" and a number without a template do not; "12" follows the visible
  // property of template 12, with true as the default.
  if (!key_text.empty() && key_text[0] >= '0' && key_text[0] <= '9' && TryStrToInt(key_text, key)) {
    visible = false;
    if (key > 0) {
      TQvComponentTemplateList* templates = session_.Templates();
      if (TQvComponentTemplate* found = templates ? templates->FindTemplate(key) : nullptr)
        visible = ParseBooleanValue(&session_, found->GetPropertyValue(&session_, "visible"), true);
    }
  }
  worksheet_visible_[key_text] = visible;
  return visible;
}

std::int32_t TDataExplorer::WorksheetKeyOf(const std::string& text, TDataSetComponent* data, int record,
                                           TQvComponent* self, const char* label, const char* property) {
  // No text means key 0, which callers treat as no worksheet. Plain text has to be a number,
  // "1204" giving 1204; text starting with '!' is code whose result is the key.
  if (text.empty()) return 0;
  if (text[0] != '!') return StrToInt(text);
  TOvraEnvironment* environment = EnvironmentOf(&session_);
  if (!environment) return 0;
  Variant result;
  TScriptCall call;
  call.self = self ? self : worksheet_;
  call.event_name = property;
  call.sender = static_cast<const TReflected*>(set_);
  if (data && record >= 0 && record < data->GetRecordCount()) call.args.push_back(RowObject(*data, record));
  call.script_name = label;
  call.result = &result;
  environment->LoadAndExecute(text.substr(1), call);
  ResolveDefaultProperty(result, true);
  return result.IsEmpty() || result.IsNull() ? 0 : result.ToInt();
}

// ---- Tabs ----

void TDataExplorer::ListTabs(TEntryData& entry, QTreeWidgetItem* node, bool show) {
  // A null node makes the tabs roots of the tree, otherwise they go below the entry's node. With
  // show the grid is filled as well; it is cleared before the key is known, so a record without a
  // worksheet leaves it empty.
  if (show) ClearContent();
  const std::int32_t key =
      WorksheetKeyOf(entry.Worksheet2, entry.Data, entry.Record, nullptr, "Worksheet2 as code (Expl)", "Worksheet2");
  if (key == 0) {
    if (node) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    return;
  }
  if (show) {
    ForgetShown();
    if (node) SetRightTitle("Tabs for '" + node->text(0).toStdString() + "'");
    Grid()->SetColumnTitle(0, "Tabs");
  }
  // Tabs are built once per node: a childless node that still has its expander has not been
  // listed. In the other cases the grid is filled from the existing children.
  if (!node || (node->childCount() == 0 && node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)) {
    // Owns a worksheet built just for this listing. Its tabs die with it, so the nodes take copies
    // of keys and texts, not pointers.
    std::unique_ptr<TQvComponent> built;
    TWorksheetComponent* worksheet = nullptr;
    if (worksheet_ && worksheet_->ComponentKey() == key) {
      worksheet = worksheet_;
    } else {
      built.reset(session_.ComponentsConfig().BuildComponentWithProc(session_, nullptr, nullptr, proc_.get(), key, -1));
      worksheet = dynamic_cast<TWorksheetComponent*>(built.get());
      if (!worksheet) {
        if (node) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        return;
      }
    }
    std::vector<TTabComponent*> tabs;
    for (int i = 0; i < worksheet->GetRelatedCount(); ++i)
      if (auto* tab = dynamic_cast<TTabComponent*>(worksheet->GetSortedRelated(i))) tabs.push_back(tab);
    // The script sees this list of visible tab names and may change it. It works as a filter only:
    // the loop below follows the worksheet's order, so reordering names has no effect, while
    // adding a hidden tab's name shows that tab if GetOriginalVisible allows it.
    TReflectedStringList names;
    for (TTabComponent* tab : tabs)
      if (tab->IsVisible()) names.Add(tab->ComponentName());
    if (TOvraProc* configure = worksheet->ConfigureExplorerCode()) {
      if (TOvraEnvironment* environment = EnvironmentOf(&session_)) {
        Variant result;
        TScriptCall call;
        call.self = worksheet;
        call.event_name = "ConfigureExplorerCode";
        call.sender = static_cast<const TReflected*>(set_);
        call.grid = header_grid_;
        ComPtr<IDispatch> strings = StringsToDispatch(&names);
        call.args.push_back(Variant(strings.Get()));
        if (entry.Data && entry.Record >= 0 && entry.Record < entry.Data->GetRecordCount())
          call.args.push_back(RowObject(*entry.Data, entry.Record));
        call.script_name = "configure explorer code";
        call.result = &result;
        environment->ExecuteProcProtected(configure, call);
        // A text result replaces the list; the script may also have changed the list itself.
        if (result.Deref().vt() == VT_BSTR) names.SetText(result.Deref().ToString());
      }
    }
    // Rows go below existing ones, or start at 1 when the first row is blank. With 2 rows and a
    // filled row 1, three tabs take rows 2 to 4 and the count grows to 5.
    const int base_row = Grid()->RowCount() > 1 && !Grid()->Cells(0, 1).empty() ? Grid()->RowCount() : 1;
    int row = base_row;
    bool added = false;
    for (TTabComponent* tab : tabs) {
      if (names.IndexOf(tab->ComponentName()) < 0 || !tab->GetOriginalVisible()) continue;
      auto data = std::make_unique<TTabData>(node ? EntryOf(node)->Level + 1 : 0);
      data->TabKey = tab->ComponentKey();
      data->TabIndex = set_ ? set_->GetTabIndex(tab->ComponentName()) : -1;
      data->ObjectKind = worksheet->ObjectKind();
      data->Worksheet2 = tab->Worksheet2();
      data->RelationWorksheet = tab->RelationWorksheet();
      std::string text = StripAmpersands(tab->Text());
      if (!node && set_ && data->TabIndex > 0)
        if (TDataGrid* grid = set_->GetTabGrid(data->TabIndex);
            grid && grid->Dataset() && !grid->Dataset()->GetUserFilter().empty())
          text += " (Filtered)";
      // Entries need both the tab's key, to build it, and a worksheet to lead to. Without them the
      // tab is listed but gets no expander.
      const bool has_children = data->TabKey != 0 && !data->Worksheet2.empty();
      QTreeWidgetItem* child = AddNode(node, text, std::move(data));
      if (has_children) child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      added = true;
      if (show) {
        if (Grid()->RowCount() < row + 1) Grid()->SetRowCount(row + 1);
        Grid()->SetCells(0, row++, text);
      }
    }
    if (node)
      node->setChildIndicatorPolicy(added ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
    if (show) Grid()->AutoSizeColumns();
  } else if (show) {
    Grid()->SetRowCount(std::max(2, node->childCount() + 1));
    for (int i = 0; i < node->childCount(); ++i) Grid()->SetCells(0, i + 1, node->child(i)->text(0).toStdString());
    Grid()->AutoSizeColumns();
  }
}

// ---- Records ----

TColumnComponent* TDataExplorer::DisplayColumn(TColumnComponent& column) {
  // One copy per component key, built on first use and shared by the tabs of this explorer. A
  // failed build is not remembered and is tried again on the next call.
  const std::int32_t key = column.ComponentKey();
  auto at = display_columns_.find(key);
  if (at == display_columns_.end()) {
    TQvComponent* built = session_.ComponentsConfig().BuildComponentWithProc(
        session_, nullptr, column.ParentComponent(), proc_.get(), key, -1);
    auto* copy = dynamic_cast<TColumnComponent*>(built);
    if (!copy) {
      delete built;
      return nullptr;
    }
    at = display_columns_.emplace(key, std::unique_ptr<TColumnComponent>(copy)).first;
  }
  // Set on each call, because the same copy can serve tabs with different components; ListRecords
  // cuts the link when it is done.
  at->second->SetParentComponent(column.ParentComponent());
  if (IColumnEditor* editor = at->second->GetInternalControl()) editor->SetValidate(true);
  return at->second.get();
}

std::string TDataExplorer::CellText(TColumnComponent& column, TDataSetComponent& data, int field, int record) {
  if (data.GetIsNull(field, record)) return {};
  std::string text;
  IColumnEditor* editor = column.GetInternalControl();
  // Only an editor that formats values needs the copy. Other columns take the data set's own text,
  // as do formatting columns whose copy cannot be built.
  TColumnComponent* copy = editor && editor->FormatsValues() ? DisplayColumn(column) : nullptr;
  if (copy) {
    TEditorsOnExplorer placed(*this);
    placed.Place(copy);
    TVarRec value;
    data.GetVarRec(field, record, value);
    text = copy->GetVarRecText(value);
  } else {
    text = data.GetAsString(field, record);
  }
  return FirstLine(std::move(text));
}

std::string TDataExplorer::NameText(TTabData& tab, const std::vector<TColumnComponent*>& columns,
                                    TDataSetComponent& data, int record) {
  // The name comes from one of three sources: code after '!', run for this record; the shown
  // column with that source name, formatted like its cell; or a field that is not shown.
  // ListRecords calls this only when it cannot take the name from a cell text it makes anyway.
  const std::string& name = tab.Tab->NameColumn();
  if (!name.empty() && name[0] == '!') {
    tab.Tab->SetExplorerDataSet(&data);
    TOvraEnvironment* environment = EnvironmentOf(&session_);
    if (!environment) return {};
    Variant result;
    TScriptCall call;
    call.self = tab.Tab.get();
    call.event_name = "NameColumn";
    call.sender = static_cast<const TReflected*>(set_);
    call.args.push_back(RowObject(data, record));
    call.script_name = "NameColumn property " + std::to_string(data.ComponentKey());
    call.result = &result;
    environment->ExecuteCodeProtected(name.substr(1), call);
    ResolveDefaultProperty(result, true);
    return result.IsEmpty() || result.IsNull() ? std::string() : FirstLine(result.ToString());
  }
  for (TColumnComponent* column : columns)
    if (column->SourceColumnName() == name) {
      const int field = data.GetColumnIndex(name);
      return field < 0 ? std::string() : CellText(*column, data, field, record);
    }
  const int field = data.GetColumnIndex(name);
  if (field < 0) {
    ReportConfigurationError(&session_, "Name column '" + name + "' of dataset '" + data.ComponentName() +
                                            "' not found as a column or field.");
    return {};
  }
  return FirstLine(data.GetAsString(field, record));
}

void TDataExplorer::ListRecords(TTabData& tab, QTreeWidgetItem* node, bool show) {
  // With show the grid is filled; entries are added only below a node that is not null. The tab's
  // component and data set stay in its node between calls, so selecting a tab that was already
  // expanded can reuse them.
  const int level = tab.Level;
  // 1. Nothing to list.
  if (tab.TabKey == 0) {
    if (show) {
      ForgetShown();
      ClearContent();
    }
    return;
  }
  // A missing header grid counts as no current record. Like find mode, it leaves no parent record
  // that anything could be related to.
  const int current = header_grid_ ? header_grid_->GetCurrentRecord() : -1;
  if (current < 0 || (set_ && set_->FindMode())) {
    if (tab.Data && !(level == 0 && set_ && tab.TabIndex > 0 && set_->GetTabGrid(tab.TabIndex)))
      tab.Data->ClearActiveBuffer();
    // No current record equals -1, so the next listing of a top-level tab searches again.
    header_record_shown_ = -1;
    if (show) {
      ForgetShown();
      ClearContent();
    }
    return;
  }
  // 2. The tab component, built once.
  if (!tab.Tab) {
    TQvComponent* built =
        session_.ComponentsConfig().BuildComponentWithProc(session_, nullptr, worksheet_, proc_.get(), tab.TabKey, -1,
                                                           {"ParentObjectKind=" + std::to_string(tab.ObjectKind)});
    tab.Tab.reset(VerifyComponentClass<TTabComponent>(built));
  }
  TTabComponent& component = *tab.Tab;
  const std::string caption = StripAmpersands(component.Text());
  // 3. The parent record.
  TDataSetComponent* parent_data = nullptr;
  int parent_record = -1;
  // Top-level tabs depend on the header grid's current record, deeper ones on the record of the
  // entry above them, which stays the same for that node's lifetime.
  if (level == 0) {
    parent_data = header_grid_->Dataset();
    parent_record = current;
    if (parent_data && parent_data->Server()) SelectMainDatabase(session_, parent_data->Server()->DatabaseName());
    if (show) {
      std::string name = RecordDisplayName(parent_data, current, header_grid_).substr(0, 60);
      SetRightTitle(name.empty() ? caption + " related to current record" : caption + " related to '" + name + "'");
    }
  } else {
    QTreeWidgetItem* parent_entry = node ? node->parent() : nullptr;
    TEntryData* entry = EntryOf(parent_entry);
    // Also taken for a null node, so parent_entry is known to exist below.
    if (!entry) return;
    parent_data = entry->Data;
    parent_record = entry->Record;
    if (show) SetRightTitle(caption + " related to '" + parent_entry->text(0).toStdString() + "'");
  }
  // 4. The columns.
  const std::vector<TColumnComponent*> columns = ShownColumns(component);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (IColumnEditor* editor = columns[c]->GetInternalControl()) editor->SetValidate(true);
    if (!show) continue;
    const int col = static_cast<int>(c);
    Grid()->SetColumnTitle(col, StripAmpersands(columns[c]->GetCaption()));
    Grid()->GetCellStyle(col).Alignment =
        SameText(columns[c]->EditControl(), "number") ? Qt::AlignRight : Qt::AlignLeft;
  }
  // 5. The data set.
  bool build_entries = node && node->childCount() == 0;
  // Binds the parent record and runs the query. The server's grid is taken away for the duration
  // of Find and put back by TRestore, also when Find throws.
  auto search = [&](TDataSetComponent& data) {
    data.PrepareArguments();
    data.BindArguments(parent_data, parent_record);
    data.interactive_ = true;
    data.SetFilter(component.FooterDataSetFilter());
    TDBServer* server = data.Server();
    IServerGrid* before = server ? server->Setup().Grid : nullptr;
    if (server) server->Setup().Grid = nullptr;
    struct TRestore {
      TDBServer* server;
      IServerGrid* grid;
      ~TRestore() {
        if (server) server->Setup().Grid = grid;
      }
    } restore{server, before};
    data.Find();
  };
  if (tab.Data) {
    TDataSetComponent& data = *tab.Data;
    const bool fresh = data.Server() && !data.Server()->NeedsRefresh();
    // A top-level tab is searched again when the header moved or its server needs a refresh: with
    // record 4 shown and 5 current it searches, with 5 and 5 it reuses fresh rows. A deeper tab
    // keeps its rows, as its parent record cannot change.
    if (!(level > 0 || (header_record_shown_ == parent_record && fresh))) {
      search(data);
      // Old entries hold record numbers of the previous result, so they are rebuilt with the new
      // one.
      build_entries = node != nullptr;
    }
  } else {
    if (parent_data && parent_data->Server()) SelectMainDatabase(session_, parent_data->Server()->DatabaseName());
    if (!component.Database().empty()) SelectMainDatabase(session_, component.Database());
    std::vector<std::string> overrides;
    // Only top-level tabs share data through the section set's id; deeper data sets are built
    // without these overrides.
    if (level == 0 && set_)
      overrides = {"ShareData=1", "InstanceID=" + std::to_string(static_cast<std::int32_t>(set_->UniqueID()))};
    TQvComponent* built = session_.ComponentsConfig().BuildComponentWithProc(session_, nullptr, &component, proc_.get(),
                                                                             component.FooterDataSet(), -1, overrides);
    tab.Data.reset(VerifyComponentClass<TDataSetComponent>(built));
    TDataSetComponent& data = *tab.Data;
    data.hidePseudoRows_ = true;
    data.hideDeletedRows_ = true;
    // Query mode marks the data set as not searched yet; if it still stands after Open, the search
    // below runs.
    data.SetMode(smQuery);
    data.PrepareArguments();
    data.BindArguments(parent_data, parent_record);
    data.Open();
    // A shown column without a field of its own gets a calculated one, so that the row loop finds
    // a field in which to store and read its result.
    for (TColumnComponent* column : columns)
      if (data.GetColumnIndex(column->SourceColumnName()) < 0) data.AddCalculatedColumn(column->SourceColumnName());
    if (!data.HasSort() && component.FooterGrid() != 0) {
      std::unique_ptr<TQvComponent> grid(
          session_.ComponentsConfig().BuildComponent(session_, nullptr, &component, component.FooterGrid(), 1));
      auto* grid_component = dynamic_cast<TGridComponent*>(grid.get());
      TReflectedStringList* sort = grid_component ? grid_component->SortColumns() : nullptr;
      for (int i = 0; sort && i < sort->Count(); ++i) {
        // "created desc" splits into the name created and a descending order; a text without a
        // blank is ascending. Only four letters are compared, so "descending" works too.
        const std::string text = Trim(sort->Strings(i));
        const std::size_t blank = text.find(' ');
        const std::string name = text.substr(0, blank);
        const bool descending =
            blank != std::string::npos && SameText(Trim(text.substr(blank + 1)).substr(0, 4), "desc");
        const int field = data.GetColumnIndex(name);
        if (field < 0) continue;
        for (TColumnComponent* column : columns)
          if (SameText(column->SourceColumnName(), name)) {
            data.AddToSort(column, field, !descending);
            break;
          }
      }
    }
    // Besides a data set still in query mode, one that needs a refresh is searched, but not while
    // it is dirty.
    if (data.GetMode() == smQuery || (!data.Dirty() && data.Server() && data.Server()->NeedsRefresh())) {
      search(data);
      if (!tab.Listening) {
        tab.DataCookie = data.AddDataListener(
            [this](TDataSetComponent& changed, int column, int row) { CellChanged(changed, column, row); });
        tab.Listening = true;
      }
      data.SetMode(smBrowse);
    }
    build_entries = node != nullptr;
  }
  TDataSetComponent& data = *tab.Data;
  const int records = data.GetRecordCount();
  // 6. The grid's shape.
  if (show) {
    shown_ = &data;
    // Maps a field to its grid column, -1 for a field not shown. With five fields and two columns
    // reading fields 3 and 1 it becomes -1, 1, -1, 0, -1. CellChanged uses it to find the cell.
    column_map_.assign(static_cast<std::size_t>(std::max(0, data.GetColumnCount())), -1);
    // An empty result keeps one blank row under the titles; otherwise record r goes to row r + 1.
    if (records == 0 || columns.empty()) {
      Grid()->SetRowCount(2);
      for (int col = 0; col < Grid()->ColCount(); ++col) Grid()->SetCells(col, 1, "");
    } else {
      Grid()->SetRowCount(records + 1);
    }
    if (!columns.empty()) Grid()->SetColCount(static_cast<int>(columns.size()));
  }
  // 7. Entries only where the record's worksheet can be shown.
  const std::string& worksheet2 = component.Worksheet2();
  // An entry leads to the tabs of Worksheet2, so a tab without one, or with a hidden one, lists
  // its rows but gets no entries.
  const bool entries_wanted = build_entries && !worksheet2.empty() && WorksheetVisible(worksheet2);
  if (entries_wanted) DeleteChildren(node);
  // 8. The rows. What each column needs is resolved once: its field, whether it is calculated
  // and the display copy of a column whose editor formats values.
  struct TShown {
    TColumnComponent* column;
    int field;
    bool calculated;
    TColumnComponent* display;
  };
  std::vector<TShown> shown;
  shown.reserve(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    TColumnComponent& column = *columns[c];
    const int field = data.GetColumnIndex(column.SourceColumnName());
    if (show && field >= 0 && field < static_cast<int>(column_map_.size()))
      column_map_[static_cast<std::size_t>(field)] = static_cast<int>(c);
    IColumnEditor* editor = field >= 0 ? column.GetInternalControl() : nullptr;
    shown.push_back({&column, field, field >= 0 && column.CalculationCode() && data.IsCalculatedColumn(field),
                     editor && editor->FormatsValues() ? DisplayColumn(column) : nullptr});
  }
  // Lives until the method returns, so each display editor is placed once for all rows and not
  // once per cell, as in CellText.
  TEditorsOnExplorer placed(*this);
  for (const TShown& entry : shown) placed.Place(entry.display);
  auto text_of = [&](const TShown& entry, int r) {
    if (data.GetIsNull(entry.field, r)) return std::string();
    if (entry.display) {
      TVarRec value;
      data.GetVarRec(entry.field, r, value);
      return FirstLine(entry.display->GetVarRecText(value));
    }
    return FirstLine(data.GetAsString(entry.field, r));
  };
  const bool named = entries_wanted && !component.NameColumn().empty();
  // The shown column that names the entries (its cell text is the entry's text); -1: none.
  int name_column = -1;
  // When the naming column is shown anyway, its cell text doubles as the entry's text and is
  // formatted once. Code and fields that are not shown go through NameText.
  if (named && component.NameColumn()[0] != '!')
    for (std::size_t c = 0; c < shown.size() && name_column < 0; ++c)
      if (shown[c].column->SourceColumnName() == component.NameColumn() && shown[c].field >= 0)
        name_column = static_cast<int>(c);
  std::string name_text;
  QList<QTreeWidgetItem*> entries;
  for (int r = 0; r < records; ++r) {
    // Runs over the columns also when only the tree is filled, because calculated values are
    // stored in the data set here.
    for (std::size_t c = 0; c < shown.size(); ++c) {
      const TShown& entry = shown[c];
      if (entry.field < 0) continue;
      if (entry.calculated && data.GetNeedsCalculation(entry.field, r)) {
        component.SetExplorerDataSet(&data);
        // Cleared before the script runs, so a script that fails or returns nothing is not run
        // again for this cell at the next listing, unless the cell is marked anew.
        data.SetNeedsCalculation(entry.field, r, false);
        if (TOvraEnvironment* environment = EnvironmentOf(&session_)) {
          Variant result;
          TScriptCall call;
          call.self = entry.column;
          call.event_name = "CalculationCode";
          call.sender = static_cast<const TReflected*>(set_);
          call.args.push_back(RowObject(data, r));
          call.script_name = "calculation code (for explorer)";
          call.result = &result;
          environment->ExecuteProcProtected(entry.column->CalculationCode(), call);
          ResolveDefaultProperty(result, true);
          if (!result.IsEmpty()) data.SetAsVariant(entry.field, r, result);
        }
      }
      if (show || static_cast<int>(c) == name_column) {
        std::string text = text_of(entry, r);
        if (static_cast<int>(c) == name_column) name_text = text;
        if (show) Grid()->SetCells(static_cast<int>(c), r + 1, std::move(text));
      }
    }
    if (named) {
      const std::string text = name_column >= 0 ? name_text : NameText(tab, columns, data, r);
      // Built without a parent and attached together after the loop, so the tree takes one
      // insertion instead of one per record. The expander is shown untested; ListTabs removes it
      // when the record turns out to have no tabs.
      auto* child = new QTreeWidgetItem(QStringList{QString::fromStdString(text)});
      child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      nodes_[child] = std::make_unique<TEntryData>(level + 1, &data, r, worksheet2);
      entries.append(child);
    }
  }
  // The node is not null here: entries are made only when build_entries is set, which requires
  // one.
  if (!entries.isEmpty()) node->addChildren(entries);
  component.SetExplorerDataSet(&data);
  // 9. The status.
  if (show) {
    SetLeftStatus(std::to_string(records) + " Object" + (records == 1 ? "" : "s"));
    Grid()->AutoSizeColumns();
  }
  // 10.
  if (node)
    node->setChildIndicatorPolicy(node->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicator);
  // Tab components can be freed while the copies stay in the cache, so no copy may keep pointing
  // to one.
  for (auto& [key, copy] : display_columns_) copy->SetParentComponent(nullptr);
}

std::string TDataExplorer::RecordDisplayName(TDataSetComponent* data, int record, TGridManager* grid) {
  // Tries in turn the grid's name column, as code or as a column; the field name, the field memo
  // or the first text field; the first column whose editor holds a value; and at last column 0. If
  // the field found has no column in the grid, the search goes on with the editors.
  if (!data || !grid) return "(no name)";
  const std::string name = grid->GetNameColumn();
  if (!name.empty() && name[0] == '!') {
    TOvraEnvironment* environment = EnvironmentOf(grid->Session());
    if (!environment) return {};
    Variant result;
    TScriptCall call;
    call.self = grid->GridComponent();
    call.event_name = "NameColumn";
    call.grid = grid;
    if (record >= 0 && record < data->GetRecordCount()) call.args.push_back(RowObject(*data, record));
    call.script_name = "NameColumn property ";
    call.result = &result;
    environment->ExecuteCodeProtected(name.substr(1), call);
    ResolveDefaultProperty(result, true);
    return result.IsEmpty() || result.IsNull() ? std::string() : result.ToString();
  }
  int col = name.empty() ? -1 : grid->GetColumnIndex(name);
  if (col < 0) {
    int field = data->GetColumnIndex("name");
    if (field < 0) field = data->GetColumnIndex("memo");
    if (field < 0)
      for (int f = 0; f < data->GetColumnCount(); ++f)
        if (data->GetColumnType(f) == ftString || data->GetColumnType(f) == ftFixedChar) {
          field = f;
          break;
        }
    if (field >= 0) col = grid->GetColumnIndex(data->GetColumnName(field));
    if (col < 0)
      for (int c = 0; c < grid->GetColumnCount(); ++c) {
        TColumnComponent* column = grid->GetColumnComponent(c);
        IColumnEditor* editor = column ? column->GetInternalControl() : nullptr;
        if (editor && editor->HoldsValue()) {
          col = c;
          break;
        }
      }
    if (col < 0) col = 0;
  }
  TColumnComponent* column = grid->GetColumnComponent(col);
  if (!column) return {};
  const int field = data->GetColumnIndex(column->SourceColumnName());
  // A column without a field, a record outside the data and a null value all give empty text;
  // ListRecords then writes "current record" in the title.
  if (field < 0 || record < 0 || record >= data->GetRecordCount() || data->GetIsNull(field, record)) return {};
  const std::string text = data->GetAsString(field, record);
  IColumnEditor* editor = column->GetInternalControl();
  return editor ? editor->GetDisplayValue(text) : text;
}

void TDataExplorer::CellChanged(TDataSetComponent& data, int column, int record) {
  // Changes in data sets that are in the tree but not in the grid are ignored, as are fields
  // numbered beyond the map made at the last listing.
  if (&data != shown_ || column < 0 || column >= static_cast<int>(column_map_.size())) return;
  const int col = column_map_[static_cast<std::size_t>(column)];
  if (col >= 0) Grid()->InvalidateCell(col, record + 1);
}

// ---- Tree events ----

void TDataExplorer::Expanding(QTreeWidgetItem* node) {
  // Expanding fills only the tree, since show is false; the grid stays with the selected node.
  if (TEntryData* entry = EntryOf(node)) {
    ListTabs(*entry, node, false);
  } else if (TTabData* tab = TabOf(node)) {
    ListRecords(*tab, node, false);
  }
}

void TDataExplorer::SelectionChanged(QTreeWidgetItem* node) {
  if (!node || node != Tree()->currentItem()) return;
  if (TEntryData* entry = EntryOf(node)) {
    ListTabs(*entry, node, true);
  } else if (TTabData* tab = TabOf(node)) {
    ListRecords(*tab, node, true);
  }
}

void TDataExplorer::Configure(std::int32_t worksheet_key, TDataGrid* header, bool reset) {
  // Adapts the explorer to the header grid's current record: everything below the roots is
  // dropped, the roots are kept or listed anew, and the top-level tab that was selected, found
  // again by its text, is listed in the grid.
  TTraceSection trace("Updating data explorer %1", {worksheet_ ? worksheet_->ComponentName() : std::string()});
  try {
    QTreeWidgetItem* top = Tree()->currentItem();
    while (top && top->parent()) top = top->parent();
    const QString remembered = top ? top->text(0) : QString();
    Tree()->collapseAll();
    const bool was_silenced = silenced_;
    silenced_ = true;
    Tree()->setUpdatesEnabled(false);
    // On every way out, also by exception, repainting is turned on again and the change caused by
    // the rebuilding is cancelled, so the selection made here is not listed a second time.
    struct TRestore {
      TDataExplorer& explorer;
      bool silenced;
      ~TRestore() {
        explorer.Tree()->setUpdatesEnabled(true);
        explorer.Tree()->CancelChange();
        explorer.silenced_ = silenced;
      }
    } restore{*this, was_silenced};
    if (header) SetHeaderGrid(header);
    const int current = header_grid_ ? header_grid_->GetCurrentRecord() : -1;
    // A different record forces a reset whatever the caller asked for: with 4 shown and 5 current,
    // true is passed.
    ResetData(current == header_record_shown_ ? reset : true, false);
    // The script can choose the tabs by record, so the roots are listed anew each time.
    if (worksheet_ && worksheet_->ConfigureExplorerCode()) ClearTree();
    // Needed again because ClearTree switches the silence off.
    silenced_ = true;
    const bool finding = set_ && set_->FindMode();
    // Tabs are listed only for a stored record outside find mode. The header grid exists here,
    // since current would otherwise be -1.
    if (!finding && current >= 0 && header_grid_->GetRecordStored(current)) {
      if (Tree()->topLevelItemCount() == 0) {
        // Takes the place of a node above the roots and carries the header record. The key goes in
        // as text because ListTabs reads keys from text: 17 becomes "17" and then 17 again.
        root_entry_ = std::make_unique<TEntryData>(-1, header_grid_->Dataset(), current, std::to_string(worksheet_key));
        ListTabs(*root_entry_, nullptr, false);
      }
    } else {
      ClearTree();
      silenced_ = true;
      ClearContent();
    }
    QTreeWidgetItem* selected = nullptr;
    for (int i = 0; i < Tree()->topLevelItemCount() && !selected; ++i)
      if (Tree()->topLevelItem(i)->text(0).compare(remembered, Qt::CaseInsensitive) == 0)
        selected = Tree()->topLevelItem(i);
    if (!selected && Tree()->topLevelItemCount() > 0) selected = Tree()->topLevelItem(0);
    if (selected) {
      Tree()->setCurrentItem(selected);
      // Selecting the item is silent here, so the listing is called directly.
      if (TTabData* tab = TabOf(selected)) ListRecords(*tab, selected, true);
    }
    // Set only after the listing: ListRecords compares the old value with the new record to decide
    // whether it has to search.
    header_record_shown_ = current;
  } catch (const std::exception& e) {
    trace.Fail(e.what());
    throw;
  }
}

// ---- Popup ----

void TDataExplorer::GridMouseDown(Qt::MouseButton button, int x, int y) {
  if (button != Qt::RightButton) return;
  int col = -1;
  int row = -1;
  Grid()->MouseToCell(x, y, col, row);
  // Moves the current row under the pointer before the menu opens, since Explore and the launch
  // items work on the current row. Clicks on the titles or in other columns leave it as it is.
  if (col == 0 && row > 0 && row < Grid()->RowCount()) Grid()->SetRow(row);
  popup_->popup(Grid()->mapToGlobal(QPoint(x, y)));
}

void TDataExplorer::PopupShown() {
  QTreeWidgetItem* node = Tree()->currentItem();
  // The expander stands for having something to explore; without it the notebook items stay hidden
  // too.
  const bool expandable = node && node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
  explore_item_->setEnabled(Tree()->topLevelItemCount() > 0 && expandable);
  open_notebook_item_->setVisible(false);
  open_relation_item_->setVisible(false);
  TTabData* tab = TabOf(node);
  if (!tab || !expandable || !tab->Data || !tab->Tab) return;
  auto shown_for = [&](const std::string& worksheet) {
    int key = 0;
    // Text that is not a positive number, such as code, cannot be looked up and is let through; a
    // number needs a template that is visible.
    if (!TryStrToInt(worksheet, key) || key <= 0) return true;
    TQvComponentTemplateList* templates = session_.Templates();
    TQvComponentTemplate* found = templates ? templates->FindTemplate(key) : nullptr;
    return found && ParseBooleanValue(&session_, found->GetPropertyValue(&session_, "visible"), true);
  };
  // A launch script is enough on its own. Without one, the key field and the worksheet text are
  // both needed, as Launch reads both.
  const bool notebook =
      (tab->Data->GetColumnIndex(kObjectKey) >= 0 && !tab->Worksheet2.empty()) || tab->Tab->OnLaunchNotebook();
  const bool relation = (tab->Data->GetColumnIndex(kRelationKey) >= 0 && !tab->RelationWorksheet.empty()) ||
                        tab->Tab->OnLaunchRelationNotebook();
  open_notebook_item_->setVisible(notebook && shown_for(tab->Worksheet2));
  open_relation_item_->setVisible(relation && shown_for(tab->RelationWorksheet));
}

void TDataExplorer::ExploreClick() { Explore(Grid()->Row()); }

void TDataExplorer::OpenNotebookClick() { Launch(false); }

void TDataExplorer::OpenRelationNotebookClick() { Launch(true); }

void TDataExplorer::Launch(bool relation) {
  TTabData* tab = TabOf(Tree()->currentItem());
  if (!tab || !tab->Data || !tab->Tab) return;
  TDataSetComponent& data = *tab->Data;
  const int record = Grid()->Row() - 1;
  TOvraProc* script = relation ? tab->Tab->OnLaunchRelationNotebook() : tab->Tab->OnLaunchNotebook();
  std::int32_t key = 0;
  ComPtr<IDispatch> opened;
  if (script) {
    if (TOvraEnvironment* environment = EnvironmentOf(&session_)) {
      // The script gets the record number as the single element of an array and, as second
      // argument, a data set object fixed on the record.
      auto array = SafeArray::Create(VT_VARIANT, {{1, 0}});
      array->Put({0}, Variant(record));
      Variant result;
      TScriptCall call;
      call.self = tab->Tab.get();
      call.event_name = relation ? "OnLaunchRelationNotebook" : "OnLaunchNotebook";
      call.sender = static_cast<const TReflected*>(set_);
      call.args.push_back(VariantArrayToDispatch(Variant::FromArray(std::move(array))));
      call.args.push_back(RowObject(data, std::max(0, record)));
      call.script_name = relation ? "expl open rel notebook" : "expl open notebook";
      call.result = &result;
      environment->ExecuteProcProtected(script, call);
      const Variant& value = result.Deref();
      // An integer is a worksheet key, still to be opened below; an object is taken as the
      // notebook that the script opened itself.
      if (IsIntegerResult(value)) {
        key = value.ToInt();
      } else if (value.IsObject()) {
        IDispatch* dispatch = nullptr;
        if (value.punkVal() && SUCCEEDED(QueryDispatch(value.punkVal(), dispatch))) opened.Attach(dispatch);
      }
    }
  } else {
    key = relation ? WorksheetKeyOf(tab->RelationWorksheet, &data, record, tab->Tab.get(),
                                    "RelationWorksheet as code (Expl)", "RelationWorksheet")
                   : WorksheetKeyOf(tab->Worksheet2, &data, record, tab->Tab.get(), "Worksheet2 as code (Expl)",
                                    "Worksheet2");
  }
  if (key != 0 && record >= 0 && record < data.GetRecordCount()) {
    TWorksheet* window = nullptr;
    if (relation) {
      const int field = data.GetColumnIndex(kRelationKey);
      if (field < 0) throw Exception("The column " + std::string(kRelationKey) + " does not exist in this data set.");
      window = TWorksheet::CreateForRelation(session_, key, data.GetAsInteger(field, record), 0);
    } else {
      const int kind_field = data.GetColumnIndex(kObjectKind);
      const int field = data.GetColumnIndex(kObjectKey);
      if (field < 0) throw Exception("The column " + std::string(kObjectKey) + " does not exist in this data set.");
      // The kind is optional and 0 without its field, while the key field is required.
      const std::int32_t kind = kind_field >= 0 ? data.GetAsInteger(kind_field, record) : 0;
      window = TWorksheet::CreateForObject(session_, key, data.GetAsInteger(field, record), kind, 0);
    }
    TDataSectionSet* opened_set = window ? window->SectionSet() : nullptr;
    if (TQvAutoObject* object = opened_set ? opened_set->AutomationObject() : nullptr)
      opened = ComPtr<IDispatch>(static_cast<IDispatch*>(object));
  }
  if (set_) AddNotebookToRecentItems(*set_, opened.Get());
}

}  // namespace qv
