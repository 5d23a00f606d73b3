// The data section: the tabs of a binder, grid creation by grid style, loading the tab grids
// for the header record.

#include "notebook/data_section.h"

#include <QVBoxLayout>
#include <algorithm>

#include "automation/auto_object.h"
#include "automation/wrapper_cache.h"
#include "config/component_classes.h"
#include "config/components_config.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/connection/session_window.h"
#include "database/data_server/db_server.h"
#include "foundation/gui/control_hash.h"
#include "foundation/program_errors.h"
#include "foundation/quiet_exceptions.h"
#include "foundation/trace_service.h"
#include "grids/data_grid.h"
#include "notebook/data_explorer.h"
#include "notebook/data_section_set.h"
#include "notebook/fill_parent.h"
#include "notebook/grid_styles.h"
#include "notebook/worksheet.h"
#include "platform/rtl/text.h"
#include "script/engine/symbol.h"
#include "script/host/ovra_environment.h"

namespace qv {

namespace {

constexpr char kExplorerHint[] = "Click here to activate the Data Explorer.";
constexpr std::uint32_t PM_GRIDACTIVATE = 0x440C;
constexpr std::uint32_t PM_GRIDDEACTIVATE = 0x440B;
// The session message of the main window's modified indicator ($440A).
constexpr int kSessionMessageModified = 10;

// Dispatches the message straight to the grid instead of queueing it, so its handler has run when
// this returns. A null grid is ignored, which lets ShowActive and ShowInactive pass active_grid_
// unchecked while page 0 is showing.
void SendToGrid(TGridManager* grid, std::uint32_t msg) {
  if (!grid) return;
  TMessage message{msg, 0, 0};
  grid->Dispatch(message);
}

// An empty name leaves the current selection alone. AddGrid relies on this when it selects the
// header's database first and the tab's second: a tab that names no database keeps the header's.
void SelectDatabase(TQvConfiguration* session, const std::string& name) {
  if (session && !name.empty()) SelectMainDatabase(*session, name);
}

// The main window's modified indicator ($440A, wParam 1: something changed).
void SendDirty(TQvConfiguration* session) {
  if (session && session->MainWindow()) session->MainWindow()->DispatchSessionMessage(kSessionMessageModified, 1);
}

// The session message that refreshes the main window's menus and toolbar.
void RefreshMenusOf(TQvConfiguration* session) {
  if (session && session->MainWindow()) session->MainWindow()->DispatchSessionMessage(14, 0);
}

// Only a grid in insert or browse state may load rows for the header record. Callers first move
// other grids to browse with SetBrowseState, or leave them alone while the notebook is in find
// mode.
bool LoadsForHeader(const TGridManager& grid) { return grid.State() == gmInsert || grid.State() == gmBrowse; }

// A notebook window that gave up its own reference to its automation object (Notebooks.New in
// mode 2, Visible set to false) is driven by the automation client that holds the object.
bool DrivenByAutomationClient(const TDataSectionSet& set) {
  // The cast gives null when the parent widget is not a TWorksheet, and such a set counts as not
  // driven by a client.
  const auto* window = dynamic_cast<const TWorksheet*>(set.parentWidget());
  return window && !window->HasSelfReference();
}

}  // namespace

QV_PUBLISH(TDataSection) {
  p.ReadOnly("HeaderGridKey", &TDataSection::HeaderGridKey);
  p.ReadOnly("HeaderWorksheetKey", &TDataSection::HeaderWorksheetKey);
  p.ReadOnly("HeaderObjectKind", &TDataSection::HeaderObjectKind);
  p.ReadOnly("IsHeaderSection", &TDataSection::IsHeaderSection);
  // Reads as 0 when there is no header grid or no current record, so a script cannot tell these
  // cases from a key that is really 0. The const_cast is needed because the getter receives a
  // const section while the lookup methods are not const.
  p.ReadOnly("HeaderObjectKey", [](const TDataSection& c) {
    auto& s = const_cast<TDataSection&>(c);
    TDataGrid* header = s.HeaderGrid();
    const int record = header ? header->GetCurrentRecord() : -1;
    return record < 0 ? 0 : s.HeaderObjectKeyByRecord(record);
  });
  p.ReadOnly("ActiveName", &TDataSection::ActiveName);
  // The notebook's own script (CreateScript) sets the header section's height.
  p.Property(
      "Height", [](const TDataSection& s) { return s.height(); }, [](TDataSection& s, int h) { s.SetHeight(h); });
  p.Method("TabKey", &TDataSection::TabKey);
  p.Method("Worksheet2", &TDataSection::Worksheet2);
  p.Method("RelationWorksheet", &TDataSection::RelationWorksheet);
  p.Method("HeaderObjectKeyByRecord", &TDataSection::HeaderObjectKeyByRecord);
  p.Method("GetTabHint", &TDataSection::GetTabHint);
  p.Method("SetTabHint", &TDataSection::SetTabHint);
}

TDataSection::TDataSection(TDataSectionSet& set, bool header)
    : TPagedSection(&set),
      set_(set),
      is_header_(header),
      custom_props_(std::make_unique<TSymbolTable>("TDataSection")) {
  // The base class reports page changes through this callback, which captures `this`. The
  // destructor therefore clears it before it takes anything apart, or a page change during
  // teardown would run on a half-destroyed section.
  OnSectionPageChanged = [this](QObject*, int page, const std::string&) { SectionPageChanged(page); };
  SetWorksheetAlias(set.NotebookAutomation());
}

TDataSection::~TDataSection() {
  OnSectionPageChanged = nullptr;
  // The explorer's tab data sets share rows with the tab grids: it goes first.
  delete explorer_;
  explorer_ = nullptr;
  FreeTabGrids();
  if (own_header_grid_) own_header_grid_.reset();
  automation_.Reset();
  custom_props_.reset();
  ReleaseObjectWrappers(this);
}

TQvConfiguration* TDataSection::Configuration() const { return &set_.Configuration(); }

// Releases the old automation object before making the new one. A null notebook leaves the section
// without one, so calling this with null also works as a detach.
void TDataSection::SetWorksheetAlias(TQvAutoObject* notebook) {
  automation_.Reset();
  if (notebook) automation_ = TQvAutoObject::CreateForWorksheet(this, notebook, &MakeMappedWrapper);
}

void TDataSection::FreeTabGrids() {
  for (TGridInfo& info : tabs_) {
    // The active pointer is dropped before its grid is deleted, so active_grid_ never outlives a
    // tab grid freed here. The entries themselves stay, with a null Grid, and EnsureTabGrid can
    // build the grid again.
    if (info.Grid == active_grid_) active_grid_ = nullptr;
    delete info.Grid;
    info.Grid = nullptr;
  }
}

// ---- Tabs ----

void TDataSection::LoadTabs(TWorksheetComponent& worksheet) {
  const TSpecTabList& tabs = set_.TabSet()->Tabs();
  // Looking the name up first keeps a second call from adding the same page twice.
  for (int i = 0; i < tabs.Count(); ++i)
    if (Notebook()->IndexOfPage(tabs.Strings(i)) < 0) Notebook()->AddPage(tabs.Strings(i));
  header_worksheet_key_ = worksheet.ComponentKey();
  SetTitle("Explorer");
  if (!explorer_ && Notebook()->count() > 0) {
    QWidget* page = Notebook()->widget(0);
    explorer_ = new TDataExplorer(page, *Configuration());
    new TFillParent(explorer_, page);
    explorer_->SetSectionSet(&set_);
    explorer_->SetHeaderGrid(header_grid_);
    explorer_->SetWorksheetComponent(&worksheet);
    explorer_->show();
  }
  tabs_.clear();
  // The empty entry stands for the Explorer page, so an index into tabs_ is also the page number.
  // With three tab components the entries are 0 to 3 and the tabs are 1 to 3, which is why the
  // loops here start at 1 and the accessors turn away 0.
  tabs_.emplace_back();
  for (int i = 0; i < worksheet.GetRelatedCount(); ++i) {
    TQvComponent* child = worksheet.GetSortedRelated(i);
    // The class is compared exactly, so a component of a class derived from TTabComponent is
    // skipped too. The comparison is also what makes the static_cast below valid.
    if (!child || &child->ClassType() != &TTabComponent::StaticClassInfo()) continue;
    auto& tab = static_cast<TTabComponent&>(*child);
    TGridInfo info;
    info.TabKey = tab.ComponentKey();
    info.FooterDataSet = tab.FooterDataSet();
    info.FooterDataSetFilter = tab.FooterDataSetFilter();
    info.FooterFindSQL = tab.GetFooterFindSQL();
    info.FooterGrid = tab.FooterGrid();
    info.ObjectKind = tab.ObjectKind();
    info.Worksheet2 = tab.Worksheet2();
    info.RelationWorksheet = tab.RelationWorksheet();
    info.Caption = tab.Text();
    info.Name = tab.ComponentName();
    info.TabComponent = &tab;
    info.Hint = tab.HintText();
    info.Visible = info.OriginalVisible = tab.IsVisible();
    tabs_.push_back(std::move(info));
  }
}

// The pointer leads into the tabs_ vector, so it must not be kept across LoadTabs, which clears
// and refills that vector. Page 0 and numbers out of range give null.
TGridInfo* TDataSection::TabInfo(int n) {
  if (n <= 0 || n >= TabCount()) return nullptr;
  return &tabs_[static_cast<std::size_t>(n)];
}

// Empty when no grid is active, when the grid is in query mode, where its row holds search input
// and not a record, or when there is no current record.
std::string TDataSection::ActiveName() const {
  TDataGrid* grid = ActiveGrid();
  const int record = grid && !grid->InQueryMode() ? grid->GetCurrentRecord() : -1;
  return record < 0 ? std::string() : grid->GetRecordName(record);
}

// Finds tab grids only; the header grid and grids of other binders give -1.
int TDataSection::PageOfGrid(const TGridManager& grid) const {
  for (int n = 1; n < TabCount(); ++n)
    if (static_cast<const TGridManager*>(tabs_[static_cast<std::size_t>(n)].Grid) == &grid) return n;
  return -1;
}

TDataGrid* TDataSection::GetTabGrid(int n) const {
  if (n <= 0 || n >= TabCount()) return nullptr;
  return tabs_[static_cast<std::size_t>(n)].Grid;
}

std::int32_t TDataSection::TabKey(int n) const {
  if (n <= 0 || n >= TabCount()) return -1;
  return tabs_[static_cast<std::size_t>(n)].TabKey;
}

// A null component means page 0, the explorer. A component that is not among this binder's tabs
// throws, unlike FindTabByKey, which answers -1 for an unknown key.
int TDataSection::FindTab(const TQvComponent* component) const {
  if (!component) return 0;
  for (int i = 1; i < TabCount(); ++i)
    if (tabs_[static_cast<std::size_t>(i)].TabComponent == component) return i;
  throw Exception("Invalid tab component was passed to FindTab.");
}

// Page 0 has a fixed hint. SetTabHint goes through TabInfo, which gives null for 0, so setting a
// hint for that page has no effect.
std::string TDataSection::GetTabHint(int n) const {
  if (n == 0) return kExplorerHint;
  if (n < 0 || n >= TabCount()) return {};
  return tabs_[static_cast<std::size_t>(n)].Hint;
}

void TDataSection::SetTabHint(int n, const std::string& text) {
  if (TGridInfo* info = TabInfo(n)) info->Hint = text;
}

std::vector<std::string> TDataSection::GetRawTabList() const {
  std::vector<std::string> list{"Explorer"};
  for (int i = 1; i < TabCount(); ++i) list.push_back(tabs_[static_cast<std::size_t>(i)].Caption);
  return list;
}

TDataGrid* TDataSection::GetTabByName(const std::string& name) {
  if (!SameText(name, "Exporer"))
    for (int i = 1; i < TabCount(); ++i)
      if (SameText(tabs_[static_cast<std::size_t>(i)].Name, name)) return GetTabByNumber(i);
  throw Exception("Invalid tab name " + name + " was passed to GetTabByName.");
}

// The configured text is either a number or, after a leading '!', script code. "1250" gives 1250,
// while "!" followed by code runs the code with the tab component as self and takes its result as
// the key. Empty text, or code without a script environment, gives 0. The caller must have checked
// n, because tabs_ is indexed here without a test.
std::int32_t TDataSection::WorksheetKeyOf(const std::string& text, int n, const char* label, const char* property) {
  if (text.empty()) return 0;
  if (text[0] != '!') return StrToInt(text);
  TOvraEnvironment* environment = EnvironmentOf(Configuration());
  if (!environment) return 0;
  Variant result;
  TScriptCall call;
  call.self = tabs_[static_cast<std::size_t>(n)].TabComponent;
  call.event_name = property;
  call.sender = static_cast<const TReflected*>(&set_);
  call.grid = tabs_[static_cast<std::size_t>(n)].Grid;
  call.script_name = label;
  call.result = &result;
  environment->LoadAndExecute(text.substr(1), call);
  return result.ToInt();
}

// The two failure values differ: -1 means that there is no tab n, 0 that the tab exists but names
// no worksheet. The code form is run again on each call, since its result is not cached and may
// depend on the current record.
std::int32_t TDataSection::Worksheet2(int n) {
  if (!TabInfo(n)) return -1;
  return WorksheetKeyOf(TabInfo(n)->Worksheet2, n, "Worksheet2 as code", "Worksheet2");
}

std::int32_t TDataSection::RelationWorksheet(int n) {
  if (!TabInfo(n)) return -1;
  return WorksheetKeyOf(TabInfo(n)->RelationWorksheet, n, "RelationWorksheet as code", "RelationWorksheetKey");
}

// Prefers the object_key column and falls back to the first primary-key column when object_key is
// missing or null. Gives 0 without a header data set, for a negative record, or when neither
// column exists.
std::int32_t TDataSection::HeaderObjectKeyByRecord(int record) {
  TDataGrid* header = header_grid_;
  TDataSetComponent* data = header ? header->Dataset() : nullptr;
  if (!data || record < 0) return 0;
  int field = data->GetColumnIndex("object_key");
  // A record whose object_key is still null (just added, where the select only reads it back) is
  // named by its first primary-key column, as the records of a header without the column are.
  if ((field < 0 || data->GetIsNull(field, record)) && header->PrimaryKeyColumns().Count() > 0)
    field = data->GetColumnIndex(header->PrimaryKeyColumns().Strings(0));
  return field < 0 ? 0 : data->GetAsInteger(field, record);
}

// ---- Grids ----

std::int32_t TDataSection::GridInstanceID() {
  const std::vector<TDataSection*> binders = set_.Binders();
  // The header section and the first binder use the set's own ID, so grids on the same data share
  // it. Each further binder draws one ID of its own on first use and keeps it, with 0 marking "not
  // drawn yet". Drawing a new ID per call would give the grids of one binder different instances.
  if (is_header_ || binders.empty() || binders.front() == this) return static_cast<std::int32_t>(set_.UniqueID());
  if (own_instance_id_ == 0) own_instance_id_ = NextSectionSetID();
  return static_cast<std::int32_t>(own_instance_id_);
}

// Builds the header grid when parent_grid is null, otherwise the grid of tab tab_index, and leaves
// it as the active grid. The section owns the result, through own_header_grid_ or the Grid pointer
// of the tab's entry, so callers must not delete it. Callers that only want to look at a tab must
// put active_grid_ back themselves, as GetTabByNumberParams does.
TDataGrid* TDataSection::AddGrid(std::int32_t grid_key, int tab_index, std::int32_t parent_object_kind,
                                 bool parent_is_query, TDataGrid* parent_grid, const std::string& filter,
                                 std::int32_t data_set_key, const std::string& page_name) {
  TQvConfiguration& session = *Configuration();
  TWorksheetComponent* worksheet = set_.Worksheet();
  TGridInfo* info = parent_grid ? TabInfo(tab_index) : nullptr;
  if (parent_grid) header_grid_ = parent_grid;
  const bool header = !parent_grid;
  TTraceSection trace(header ? "Initializing Header grid" : "Initializing Footer grid for tab %1",
                      {TTraceArg(page_name)});
  std::unique_ptr<TDataGrid> made;
  try {
    TQvComponent* built = nullptr;
    if (parent_grid) {
      // The database must be selected before the component is built. The tab's own database comes
      // second and so wins over the header's when both are named.
      if (TDataSetComponent* data = parent_grid->Dataset(); data && data->Server())
        SelectDatabase(&session, data->Server()->DatabaseName());
      if (info && info->TabComponent) SelectDatabase(&session, info->TabComponent->Database());
      built = session.ComponentsConfig().BuildComponent(session, nullptr, info ? info->TabComponent : nullptr,
                                                        info ? info->FooterGrid : grid_key, -1,
                                                        {"ParentObjectKind=" + std::to_string(parent_object_kind)});
    } else {
      built = session.ComponentsConfig().BuildComponent(session, nullptr, worksheet, grid_key, -1);
    }
    if (!built) throw Exception("Cannot create grid component.");
    std::unique_ptr<TGridComponent> component(VerifyComponentClass<TGridComponent>(built));
    component->SetHeaderOrFooter(header ? 'H' : 'F');
    made = CreateGridByStyle(std::move(component));
    if (!made) throw Exception("Cannot create grid.");
    TDataGrid& grid = *made;
    active_grid_ = &grid;
    grid.SetDataSection(this);
    grid.SetNotebookLink(&set_);
    if (header) {
      own_header_grid_ = std::move(made);
      if (!header_grid_) header_grid_ = &grid;
      header_grid_key_ = grid_key;
    } else if (info) {
      info->Grid = made.release();
    }
    grid.OnRecordChanged = [](TGridManager&, int) {};
    grid.OnRecordCountChanged = [](TGridManager&) {};
    grid.OnGridModified = [this](TGridManager&) { SendDirty(Configuration()); };
    grid.OnGridStored = [this](TGridManager&) { set_.NotifyDirtyChanged(); };
    if (!set_.NavigationList().empty()) set_.ApplyNavigation(grid);
    grid.InstanceID = GridInstanceID();
    grid.SetDatasetKey(data_set_key);
    grid.SetState(gmQuery);
    if (info) {
      if (TDataSetComponent* data = grid.Dataset()) {
        TDataSetComponent* header_data = parent_grid->Dataset();
        const int record = parent_grid->GetCurrentRecord();
        // The arguments are bound to the header's data before ActivateDataset below, so that the
        // tab's data set starts with the values of the current header record.
        data->PrepareArguments();
        data->BindArguments(header_data, record < 0 ? -2 : record);
      }
      grid.SetTabComponent(info->TabComponent);
    }
    QWidget* page = FindPage(page_name);
    grid.SetParentControl(page);
    // The detail display takes the grid's place on the page: both fill it.
    if (page) {
      new TFillParent(&grid, page);
      new TFillParent(grid.InternalScroll(), page);
    }
    grid.show();
    // Must come before the data set is activated, because the variables filled here belong to its
    // properties.
    ResolveAtVariables(grid);
    if (info) grid.ActivateDataset(parent_is_query ? gmQuery : gmBrowse);
    grid.SetDatasetFilter(filter);
    // With the header in query mode nothing is marked, as there is no header record to load for.
    // Otherwise a grid still in query state is marked, and so is one whose server has a refresh
    // pending, unless its data set holds unsaved changes.
    if (TDataSetComponent* data = grid.Dataset(); !parent_is_query && data && data->Server()) {
      if (grid.State() == gmQuery || (!data->Dirty() && data->Server()->RefreshPending())) grid.SetNeedsRefresh(true);
    }
    if (info) {
      grid.RealignDetail();
      grid.ActivateGrid();
    }
    return &grid;
  } catch (const std::exception& e) {
    // No half-made grid stays behind: the next access tries again.
    if (info && info->Grid) {
      delete info->Grid;
      info->Grid = nullptr;
    }
    if (header && own_header_grid_) {
      // header_grid_ is cleared only when it points at the grid about to be deleted; it can also
      // point at a grid owned elsewhere, which stays valid.
      if (header_grid_ == own_header_grid_.get()) header_grid_ = nullptr;
      own_header_grid_.reset();
    }
    made.reset();
    // active_grid_ was set to the new grid early in the try block, so after the clean-up above it
    // could point to a deleted object. The previously active grid is not restored here.
    active_grid_ = nullptr;
    trace.Fail(e.what());
    throw;
  }
}

// Fills the single-@ variables, which depend on the user and the database and not on the header
// record, so one pass at grid creation is enough. The @@ variables of the grid's columns are the
// work of UpdateGridExtVars. An unknown name is reported and skipped, and the remaining variables
// are still resolved.
void TDataSection::ResolveAtVariables(TDataGrid& grid) {
  TDataSetComponent* data = grid.Dataset();
  if (!data) return;
  TQvConfiguration& session = *Configuration();
  TQvDatabase* database = nullptr;
  // Opens the database only when a variable asks for it and keeps it for the rest of the call.
  // Grids that use just @user_id or @group_id open nothing here.
  auto grid_database = [&]() -> TQvDatabase* {
    if (!database && data->Server()) database = OpenDatabase(session, data->Server()->DatabaseName());
    return database;
  };
  for (int p = 0; p < data->GetExternalPropertyCount(); ++p) {
    TQvProperty& property = data->GetExternalProperty(p);
    for (int v = 0; v < property.GetVariableCount(); ++v) {
      const std::string name = property.GetVariableName(v);
      std::string value;
      if (SameText(name, "@user_id")) {
        value = std::to_string(session.UserKey());
      } else if (SameText(name, "@group_id")) {
        value = std::to_string(session.GroupKey());
      } else if (SameText(name, "@login") || SameText(name, "@dbalias") || SameText(name, "@server") ||
                 SameText(name, "@dbname")) {
        TQvDatabase* db = grid_database();
        if (!db) continue;
        if (SameText(name, "@login")) value = db->Username();
        if (SameText(name, "@dbalias")) value = db->DatabaseName();
        if (SameText(name, "@server")) value = db->Server();
        if (SameText(name, "@dbname")) value = db->Database();
      } else {
        ReportConfigurationError(&session, "TDataSection.AddGrid: Was not able to resolve " + name);
        continue;
      }
      property.SetVariableValue(v, value);
    }
  }
}

// Creates the tab's grid on first access and returns the same one afterwards. -1, the "not found"
// answer of FindTabByKey, throws, while page 0 and other invalid numbers give null. The result is
// also null while there is no header grid, so callers must test it. Creating a grid changes
// active_grid_.
TDataGrid* TDataSection::EnsureTabGrid(int n) {
  if (n == -1) throw EDataSectionException("Cannot find grid [-1].");
  if (n == 0) return nullptr;
  TGridInfo* info = TabInfo(n);
  if (!info) return nullptr;
  if (!info->Grid && header_grid_) {
    const std::string page = Notebook()->PageName(n).substr(0, 40);
    const bool query = header_grid_->State() == gmQuery;
    AddGrid(info->FooterGrid, n, header_grid_->ObjectKind(), query, header_grid_, info->FooterDataSetFilter,
            info->FooterDataSet, page);
    // A grid made outside find mode has not been loaded for the header record yet.
    if (!query && info->Grid) info->Grid->SetNeedsRefresh(true);
    if (!query && header_grid_->GetCurrentRecord() >= 0) UpdateGridExtVars(info->Grid);
    // The notebook's object of tab n describes the new grid.
    if (info->Grid) RebindAccessibleGrid(set_.parentWidget(), n, info->Grid);
  }
  return info->Grid;
}

// Fetches a tab's grid, created and loaded as the flags allow, without switching to it.
// kTabNoCreate gives null for a tab not opened yet, and kTabNoReload hands the grid out with
// whatever rows it has, its refresh mark still set.
TDataGrid* TDataSection::GetTabByNumberParams(int n, int flags) {
  TDataGrid* const remembered = active_grid_;
  struct TRestore {
    TDataSection& section;
    TDataGrid* grid;
    // Runs on each way out, exceptions included, because both AddGrid and its error path overwrite
    // active_grid_.
    ~TRestore() { section.active_grid_ = grid; }
  } restore{*this, remembered};
  TDataGrid* grid = nullptr;
  if (flags & kTabNoCreate) {
    grid = GetTabGrid(n);
  } else {
    grid = EnsureTabGrid(n);
  }
  if (!grid) return nullptr;
  if (header_grid_ && header_grid_->State() != gmQuery) {
    if (!LoadsForHeader(*grid)) grid->SetBrowseState();
    if (grid->GetNeedsRefresh() && !(flags & kTabNoReload))
      grid->RefreshForHeaderRecord(*header_grid_, header_grid_->GetCurrentRecord());
    if (header_grid_->GetCurrentRecord() >= 0) UpdateGridExtVars(grid);
    grid->FireAfterFind();
  }
  grid->CheckRecordCount();
  // The relation check is dropped for the grid that was already active, since SectionPageChanged
  // and LoadForHeaderRecord run it for that one.
  if (grid == remembered && grid->GridName() == remembered->GridName()) flags &= ~kTabCheckRelationSetup;
  if ((flags & kTabCheckRelationSetup) && LoadsForHeader(*grid)) grid->CheckRelationSetup();
  set_.DestroyUnusedTabsExcept(n);
  return grid;
}

// Replaces the @@ variables in the grid's child components with values from the header record:
// "@@part_no" looks up the header child "part_no" and takes its current value. The values belong
// to one record, so this has to run again whenever the header record changes. A column the header
// does not have is reported and its variable keeps its old value.
void TDataSection::UpdateGridExtVars(TGridManager* grid) {
  if (!grid || !grid->GridComponent() || !header_grid_ || !header_grid_->GridComponent()) return;
  TGridComponent& header = *header_grid_->GridComponent();
  TGridComponent& component = *grid->GridComponent();
  for (int c = 0; c < component.GetRelatedCount(); ++c) {
    TQvComponent* child = component.GetRelated(c);
    if (!child) continue;
    for (int p = 0; p < child->GetExternalPropertyCount(); ++p) {
      TQvProperty& property = child->GetExternalProperty(p);
      for (int v = 0; v < property.GetVariableCount(); ++v) {
        const std::string& name = property.GetVariableName(v);
        if (name.rfind("@@", 0) != 0) continue;
        const std::string column = name.substr(2);
        TQvComponent* source = header.ChildRelated(column);
        if (!source) {
          ReportConfigurationError(Configuration(),
                                   "TDataSection.UpdateGridExtVars: Was not able to resolve @@" + column);
          continue;
        }
        const char* value = header.GetChildValue(*source);
        // A null header value is stored as empty text, or the variable would still show the value
        // of the previous header record.
        property.SetVariableValue(v, value ? value : "");
      }
    }
  }
}

// Only marks the grids that exist; nothing is read here. The rows are loaded when a page is shown
// or its grid is fetched. Clearing the modified flag goes with it, since the rows on display no
// longer belong to the current header record.
void TDataSection::MarkGridsForRefresh() {
  for (TGridInfo& info : tabs_)
    if (info.Grid) {
      info.Grid->SetNeedsRefresh(true);
      info.Grid->SetModified(false);
    }
}

// Called when the header moves to another record. Only the showing page is loaded at once; the
// other grids stay marked, so moving through header records costs one tab load per step and not
// one per open tab.
void TDataSection::LoadForHeaderRecord(std::int32_t, int record) {
  Configuration()->SetActiveDatabase(set_.DefaultDB());
  MarkGridsForRefresh();
  const int page = PageNumber();
  if (page == 0) {
    // For a window driven by an automation client the explorer is not filled here. It still is
    // when the user turns to page 0, through SectionPageChanged.
    if (!DrivenByAutomationClient(set_)) ConfigureExplorer();
    return;
  }
  if (page <= 0 || !active_grid_ || !header_grid_) return;
  TDataGrid& grid = *active_grid_;
  if (const TGridInfo* info = TabInfo(page); info && info->TabComponent)
    SelectDatabase(Configuration(), info->TabComponent->Database());
  if (!set_.FindMode() && !LoadsForHeader(grid)) grid.SetBrowseState();
  // In find mode a grid in query state is left untouched, so the search criteria typed into it
  // survive.
  if (!LoadsForHeader(grid)) return;
  grid.RefreshForHeaderRecord(*header_grid_, record);
  if (record >= 0) {
    UpdateGridExtVars(&grid);
    grid.CheckRelationSetup();
  }
}

void TDataSection::ConfigureExplorer() {
  if (PageNumber() == 0 && explorer_ && header_grid_) explorer_->Configure(header_worksheet_key_, header_grid_, true);
}

void TDataSection::SectionPageChanged(int page) {
  Configuration()->SetActiveDatabase(set_.DefaultDB());
  if (page == 0) {
    active_grid_ = nullptr;
    // Passing false for reset lets the explorer keep its tree when the header record has not
    // changed, so going back and forth between pages does not rebuild it.
    if (explorer_ && header_grid_) explorer_->Configure(header_worksheet_key_, header_grid_, false);
    return;
  }
  if (is_header_) return;
  TDataGrid* grid = EnsureTabGrid(page);
  if (grid && header_grid_) {
    if (TDataSetComponent* data = grid->Dataset(); data && data->Server())
      SelectDatabase(Configuration(), data->Server()->DatabaseName());
    if (header_grid_->State() != gmQuery) {
      if (!LoadsForHeader(*grid)) grid->SetBrowseState();
      if (grid->GetNeedsRefresh()) grid->RefreshForHeaderRecord(*header_grid_, header_grid_->GetCurrentRecord());
      if (header_grid_->GetCurrentRecord() >= 0) UpdateGridExtVars(grid);
    }
    active_grid_ = grid;
  }
  if (active_grid_ && active_grid_->isVisible()) {
    active_grid_->CheckRecordCount();
    // Focus stays where it is while the first tab is being chosen by the program. In the same way
    // the relation check below waits while PrepareDataEntry has set its switching flag.
    if (!set_.ChoosingFirstTab()) active_grid_->setFocus(Qt::OtherFocusReason);
    if (LoadsForHeader(*active_grid_) && !set_.SwitchingToDataEntry()) active_grid_->CheckRelationSetup();
  }
}

// Brings the section from finding or browsing into data entry. The switching flag is set for the
// whole call and put back to its former value, not simply to false, so that an outer caller that
// has set it still finds it set.
void TDataSection::PrepareDataEntry() {
  const bool switching = set_.SwitchingToDataEntry();
  set_.SetSwitchingToDataEntry(true);
  struct TReset {
    TDataSectionSet& set;
    bool value;
    ~TReset() { set.SetSwitchingToDataEntry(value); }
  } reset{set_, switching};
  if (explorer_) explorer_->Clear();
  if (is_header_) {
    if (!header_grid_) return;
    TWorksheetComponent* worksheet = set_.Worksheet();
    const std::string mode = worksheet ? worksheet->AddDisplayMode() : std::string();
    // "tabular" gives 1 and "same" gives 2, which leaves the display mode as it is. Any other
    // text, an empty one or a missing worksheet gives 0, detail display.
    const int m = SameText(mode, "tabular") ? 1 : SameText(mode, "same") ? 2 : 0;
    if (m == 1 && header_grid_->GetDisplayMode() != dmTabular) header_grid_->SetDisplayMode(dmTabular);
    if (m == 0 && header_grid_->GetDisplayMode() != dmDetail) header_grid_->SetDisplayMode(dmDetail);
    // Leaving query mode already takes the header grid out of its search, so New is called only
    // when it was not searching, and then only if it has a current record.
    if (active_grid_ && active_grid_->State() == gmQuery)
      header_grid_->ExitQueryMode();
    else if (header_grid_->GetCurrentRecord() >= 0)
      header_grid_->New();
    return;
  }
  if (set_.ChoosingFirstTab()) {
    for (int page = 1; page < TabCount(); ++page) {
      // Stops at the first visible tab. If no tab is visible, the current page stays.
      if (set_.GetTabVisible(page)) {
        if (PageNumber() != page) Notebook()->SetPageIndex(page);
        break;
      }
    }
  }
  // Other tabs may have been opened during the search as well, so all created grids leave query
  // mode here and not just the active one.
  for (TGridInfo& info : tabs_)
    if (info.Grid && info.Grid->State() == gmQuery) info.Grid->ExitQueryMode();
  if (active_grid_) {
    if (!active_grid_->IsDatasetActive())
      active_grid_->ActivateDataset(gmBrowse);
    else if (active_grid_->State() == gmQuery)
      active_grid_->ExitQueryMode();
  }
}

int TDataSection::FindTabByKey(std::int32_t key) const {
  for (int i = 1; i < TabCount(); ++i)
    if (tabs_[static_cast<std::size_t>(i)].TabKey == key) return i;
  return -1;
}

// ---- Saving ----

void TDataSection::RealignGrids() {
  if (QLayout* layout = ContentLayout()) layout->activate();
  updateGeometry();
  if (explorer_) {
    // Page 0 is placed as the notebook will place it, shown or not, so that the quarter is one
    // of the explorer's coming width.
    if (QWidget* page = explorer_->parentWidget()) {
      if (Notebook()) page->setGeometry(Notebook()->contentsRect());
      explorer_->setGeometry(page->rect());
    }
    explorer_->SetSplitterPercentage(25);
  }
  if (!active_grid_) return;
  active_grid_->RealignDetail();
  // In the header section the active grid can be the header grid itself; the test keeps it from
  // being realigned twice.
  if (header_grid_ && header_grid_ != active_grid_) header_grid_->RealignDetail();
}

void TDataSection::UpdateMenusAndTabs() {
  RefreshMenusOf(Configuration());
  set_.DestroyUnusedTabs();
}

// Saves the section and returns whether it worked. The header section commits its one active grid.
// A binder commits the active grid first, then its other open grids, and stops at the first
// failure; grids committed before that are not taken back here. A missing required column comes
// back as false, while other exceptions pass on, with the committing flag restored either way.
bool TDataSection::Commit() {
  const bool committing = set_.InCommit();
  set_.SetCommitting(true);
  struct TRestore {
    TDataSectionSet& set;
    bool value;
    ~TRestore() { set.SetCommitting(value); }
  } restore{set_, committing};
  try {
    set_.CheckRequiredFields();
    set_.FlushBinderRefresh();
    if (is_header_) {
      if (!active_grid_) {
        ReportConfigurationError(Configuration(),
                                 "TDataSection.Commit: There is no active header grid manager to perform a commit.");
        return false;
      }
      return active_grid_->Commit(true);
    }
    if (active_grid_ && !active_grid_->Commit(false)) return false;
    for (TGridInfo& info : tabs_) {
      TDataGrid* grid = info.Grid;
      // Grids marked for refresh are skipped: their rows were read for an earlier header record or
      // have already been committed.
      if (!grid || grid == active_grid_ || grid->GetNeedsRefresh()) continue;
      if (!grid->Commit(false)) return false;
      if (!grid->IsUpdating()) grid->SetNeedsRefresh(true);
    }
    // The explorer's first-level data sets share rows with the tab grids, so it is emptied after
    // the commit and filled again below only if page 0 is showing.
    if (explorer_) explorer_->Clear();
    if (PageNumber() > 0 && active_grid_ && header_grid_) {
      if (active_grid_->GetNeedsRefresh()) RecordsRefreshAGrid(*active_grid_);
      UpdateGridExtVars(active_grid_);
      active_grid_->CheckRelationSetup();
    }
    if (PageNumber() == 0 && explorer_ && header_grid_) explorer_->Configure(header_worksheet_key_, header_grid_, true);
    return true;
  } catch (const EMissingColException&) {
    return false;
  }
}

// Reads the grid's rows again and returns to the same record. The primary key has to be taken
// before the refresh, because row numbers may mean other records afterwards.
void TDataSection::RecordsRefreshAGrid(TDataGrid& grid) {
  const std::unique_ptr<TPrimaryKeyValuesList> keys = grid.GetPrimaryKeyValues(grid.Row());
  grid.SetNeedsRefresh(true);
  // A refresh reads the rows again, also when the header record (the grid's arguments) is the
  // one they were read for.
  if (TDBServer* server = grid.Dataset() ? grid.Dataset()->Server() : nullptr) server->SetRetrievePending(true);
  const int header_record = header_grid_ ? header_grid_->GetCurrentRecord() : -1;
  if (header_grid_) grid.RefreshForHeaderRecord(*header_grid_, header_record);
  if (header_record >= 0) {
    UpdateGridExtVars(&grid);
    grid.CheckRelationSetup();
  }
  if (keys && keys->Count() > 0) {
    // The key's grid row, one below its record.
    const int found = grid.FindRecordByKey(*keys);
    // With a TitleOffset of 1, a key found in grid row 5 selects record 4. When the record is no
    // longer among the rows, the position the refresh left is kept.
    if (found >= 0) grid.SetCurrentRecord(found - grid.TitleOffset);
  }
}

void TDataSection::EditGotoNew() {
  if (!active_grid_) throw EDataSectionException("There is no active grid manager to go to the new record.");
  active_grid_->New();
  // The script code for clearing fields on a new record is run for tab grids only, and after New,
  // so that it works on the new record.
  if (active_grid_ != set_.GetHeaderGrid()) active_grid_->RunClearToAddCode();
}

void TDataSection::ReleaseData() {
  // The explorer goes first because its data sets share rows with the grids deactivated next. The
  // grids themselves stay; only their data sets are closed.
  if (explorer_) explorer_->Clear();
  for (TGridInfo& info : tabs_)
    if (info.Grid && info.Grid->Dataset()) info.Grid->Dataset()->SetActive(false);
}

void TDataSection::ShowActive() {
  TPagedSection::ShowActive();
  RefreshMenusOf(Configuration());
  set_.DestroyUnusedTabs();
  // Sent last, after unused tabs have been destroyed, so active_grid_ is read at that point and a
  // null one is simply skipped.
  SendToGrid(active_grid_, PM_GRIDACTIVATE);
}

void TDataSection::ShowInactive() {
  TPagedSection::ShowInactive();
  SendToGrid(active_grid_, PM_GRIDDEACTIVATE);
}

}  // namespace qv
