// The section set of a notebook: construction for every opening mode, binders, tab access,
// the tab change with the tab scripts, header criteria and the deferred binder reload.

#include "notebook/data_section_set.h"

#include <QApplication>
#include <algorithm>
#include <atomic>

#include "automation/auto_object.h"
#include "automation/wrapper_cache.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "database/connection/session_window.h"
#include "database/data_server/db_server.h"
#include "foundation/gui/control_hash.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/data_grid.h"
#include "notebook/base_form.h"
#include "notebook/notebook_windows.h"
#include "platform/com/safearray.h"
#include "platform/rtl/text.h"
#include "script/engine/symbol.h"

namespace qv {

namespace {

// Sent through SendToGrid with both parameters zero: after a tab's grid has been shown, and at the
// end of construction when the header is the sole section.
constexpr std::uint32_t PM_GRIDACTIVATE = 0x440C;
// The session message of the main window's modified indicator ($440A).
constexpr int kSessionMessageModified = 10;
constexpr std::uint32_t PM_NOTEBOOKREPAINT = 0x4416;
// The session message that refreshes the main window's menus and toolbar.
constexpr int kSessionMessageMenus = 14;
// The wait starts anew at each move of the header record. Ten moves less than 250 ms apart
// therefore reload the binders once, for the tenth record.
constexpr int kBinderRefreshMilliseconds = 250;
// The header section's height above binders when the worksheet sets no TopSectionHeight.
constexpr int kDefaultHeaderHeight = 200;

// Holds the last number given out. It starts at 0 and is incremented before use, so the first set
// gets 1.
std::atomic<std::uint32_t> g_section_set_id{0};

// The published getters read through operations that may make a tab's grid.
TDataSectionSet& Mutable(const TDataSectionSet& set) { return const_cast<TDataSectionSet&>(set); }

// Delivers the message directly to the grid with Dispatch. A null grid is ignored, so callers may
// pass the result of GetHeaderGrid without a check.
void SendToGrid(TGridManager* grid, std::uint32_t msg) {
  if (!grid) return;
  TMessage message{msg, 0, 0};
  grid->Dispatch(message);
}

// Whether a tab script's answer lets the tab change: empty, null or true. With `strict`
// anything else refuses; without, only false does.
bool TabAnswerAllows(const Variant& answer, bool strict) {
  Variant value = answer;
  if (value.IsEmpty() || value.IsNull()) return true;
  try {
    const bool yes = value.ToBool();
    // An answer that converts to false without being a Boolean separates the two modes: a numeric
    // 0 refuses under strict but passes otherwise, while a Boolean false refuses in both.
    return yes || (!strict && value.vt() != VT_BOOL);
  } catch (const Exception&) {
    // An answer that cannot be converted to a Boolean counts as "not a clear no": it refuses under
    // strict and passes otherwise.
    return !strict;
  }
}

// A further query row of the header criteria finds more records: it is joined with OR.
void OrQueryRow(TGridManager& header, int row) {
  // Row 0 is left alone because there is no row before it to join. Column -1 addresses the row
  // itself and not one of its cells.
  if (row > 0 && header.Dataset()) header.Dataset()->GetCellInfoForUpdate(-1, row)->SetQueryRowFlags(bqOr);
}

}  // namespace

// The increment is atomic, so two calls at once get different numbers. After 0xFFFFFFFE the
// counter passes 0xFFFFFFFF and 0, both skipped by the loop, and the next number given out is 1. A
// number can therefore come back after a full wrap.
std::uint32_t NextSectionSetID() {
  std::uint32_t id = ++g_section_set_id;
  // 0 and -1 (as a 32-bit number) are no identifiers.
  while (id == 0 || id == 0xFFFFFFFFu) id = ++g_section_set_id;
  return id;
}

void TTabComponentObject::SetTabColor(std::int32_t color) { SetPropValue(tab_, "TabColor", Variant(color)); }

QV_PUBLISH(TDataSectionSet) {
  p.Property("BinderCount", &TDataSectionSet::GetBinderCount, &TDataSectionSet::SetBinderCount);
  // The unsigned number is published as a signed one, so a value above 0x7FFFFFFF reads as
  // negative in a script.
  p.ReadOnly("UniqueID", [](const TDataSectionSet& s) { return static_cast<std::int32_t>(s.UniqueID()); });
  p.ReadOnly("Dirty", [](const TDataSectionSet& s) { return Mutable(s).GetDirty(); });
  p.ReadOnly("FooterSectionsDirty", [](const TDataSectionSet& s) { return Mutable(s).GetFooterSectionsDirty(); });
  p.ReadOnly("FindMode", &TDataSectionSet::FindMode);
  p.Property("DetailMode", &TDataSectionSet::GetDetailMode, &TDataSectionSet::SetDetailMode);
  p.ReadOnly("WorksheetKey", [](const TDataSectionSet& s) { return s.WorksheetKey(); });
  p.Property("TabNumber", &TDataSectionSet::GetTabNumber, &TDataSectionSet::SetTabNumber);
  p.Property(
      "TabName", [](const TDataSectionSet& s) { return Mutable(s).GetTabName(); }, &TDataSectionSet::SetTabName);
  p.ReadOnly("TabCount", [](const TDataSectionSet& s) { return Mutable(s).GetTabCount(); });
  p.Property(
      "GuaranteeAllFinds", [](const TDataSectionSet& s) { return Mutable(s).GuaranteeAllFinds(); },
      [](TDataSectionSet& s, bool on) { s.SetGuaranteeAllFinds(on); });
  p.Property("AutoUpdate", &TDataSectionSet::AutoUpdate);
  p.ReadOnly("NumberSections", &TDataSectionSet::GetNumberSections);
  p.Property("CommitImmediately", &TDataSectionSet::GetCommitImmediately, &TDataSectionSet::SetCommitImmediately);
  p.ReadOnly("QueryCriteriaValid", [](const TDataSectionSet& s) { return Mutable(s).GetQueryCriteriaValid(); });
  p.ReadOnly("ActiveGrid", &TDataSectionSet::GetActiveGrid);
  p.ReadOnly("HeaderGrid", &TDataSectionSet::GetHeaderGrid);
  p.ReadOnly("HeaderSection", &TDataSectionSet::HeaderSection);
  p.ReadOnly("SearchCriteriaDescription",
             [](const TDataSectionSet& s) { return Mutable(s).GetSearchCriteriaDescription(); });
  p.ReadOnly("Worksheet", [](const TDataSectionSet& s) { return Mutable(s).Worksheet(); });
  p.ReadOnly("RawTabList", [](const TDataSectionSet& s) { return Mutable(s).RawTabList(); });
  p.ReadOnly("__CustomProps", &TDataSectionSet::CustomProps);
  p.Property("ActiveSection", &TDataSectionSet::GetActiveDataSection, &TDataSectionSet::SetActiveDataSection);
  p.ReadOnly("PreviousSection",
             [](const TDataSectionSet& s) { return dynamic_cast<TDataSection*>(s.PreviousSection()); });
  p.Property("Width", &TDataSectionSet::GetWindowWidth, &TDataSectionSet::SetWindowWidth);
  p.Property("Height", &TDataSectionSet::GetWindowHeight, &TDataSectionSet::SetWindowHeight);
  // In the order of their automation ids.
  p.Method("CreateScript",
           static_cast<std::string (TDataSectionSet::*)(const Variant&)>(&TDataSectionSet::CreateScript));
  p.Method("TabKey", &TDataSectionSet::TabKey);
  p.Method("Worksheet2", &TDataSectionSet::Worksheet2);
  p.Method("RelationWorksheet", &TDataSectionSet::RelationWorksheet);
  p.Method("CheckNotebook", &TDataSectionSet::CheckNotebook);
  p.Method("CheckRequiredFields", &TDataSectionSet::CheckRequiredFields);
  p.Method("IsBeingDesigned", &TDataSectionSet::IsBeingDesigned);
  p.Method("CurrentlyFinding", &TDataSectionSet::CurrentlyFinding);
  p.Method("SetRefresh", &TDataSectionSet::SetRefresh);
  p.Method("StartNBReport", &TDataSectionSet::StartNBReport);
  // The cast names the signature to publish, the one that takes a single Variant, as for
  // CreateScript above.
  p.Method("StartImport",
           static_cast<ComPtr<IDispatch> (TDataSectionSet::*)(const Variant&)>(&TDataSectionSet::StartImport));
  p.Method("WriteNotebookImage", &TDataSectionSet::WriteNotebookImage);
  p.ReadOnly("DialogAppeared", [](const TDataSectionSet& s) { return Mutable(s).GetDialogAppeared(); });
}

// Leaves the set without sections. Construct calls CreateSections afterwards, so that a failure
// there meets a complete object whose destructor can run.
TDataSectionSet::TDataSectionSet(QWidget* window, TQvConfiguration& session)
    : TSectionSet(window),
      session_(session),
      unique_id_(NextSectionSetID()),
      custom_props_(std::make_unique<TSymbolTable>("TDataSectionSet")) {
  // One start gives at most one run of BinderRefreshTimer; starting again while it waits replaces
  // the earlier wait. The connection has this object as its context and so ends with it.
  refresh_timer_.setSingleShot(true);
  QObject::connect(&refresh_timer_, &QTimer::timeout, this, [this] { BinderRefreshTimer(); });
}

TDataSectionSet::~TDataSectionSet() {
  // Set before anything is freed: a header record change raised during the teardown then finds the
  // flag in HeaderGridRecordChanged and does not start the timer again.
  destroying_ = true;
  refresh_timer_.stop();
  // The worksheet's link is cleared only while it still points here. CreateSections overwrites it,
  // so a set made later for the same worksheet may own the link by now and must keep it.
  if (worksheet_ && worksheet_->SectionSet() == this) worksheet_->SetSectionSet(nullptr);
  // The sections go first: their grids still reach the set. The binders before the header
  // section, whose header grid they share.
  std::vector<TDataSection*> binders = Binders();
  for (TDataSection* binder : binders) binder->FreeTabGrids();
  // A binder closed but not yet deleted (its deletion waits for the event loop) is still a
  // child: it goes now, while the set its explorer asks is whole, not after this destructor.
  for (TDataSection* closed : findChildren<TDataSection*>(Qt::FindDirectChildrenOnly))
    if (std::find(Sections().begin(), Sections().end(), closed) == Sections().end()) delete closed;
  // The header section goes with the others here, so the plain pointer to it is cleared next and
  // GetHeaderGrid answers null from then on.
  FreeSections();
  header_section_ = nullptr;
  custom_props_.reset();
  automation_.Reset();
  notebook_automation_.Reset();
  ReleaseObjectWrappers(this);
}

// ---- Construction ----

namespace {

// Shared frame of the Create functions. The set stays in a unique_ptr while the body runs, so an
// exception from building the sections or from the first find destroys the half-built set. On
// success the pointer is released to the caller.
template <class F>
TDataSectionSet* Construct(QWidget* window, TWorksheetComponent& worksheet, F&& body) {
  TQvConfiguration* session = worksheet.Session();
  // Checked before the set is made, since its constructor takes the session by reference.
  if (!session) throw Exception("TDataSectionSet.CreateSections: The worksheet has no session.");
  auto set = std::make_unique<TDataSectionSet>(window, *session);
  body(*set);
  return set.release();
}

}  // namespace

// With find_start false, CreateSections ends in RecordsDataEntry: the notebook opens on a new
// record, not on a query.
TDataSectionSet* TDataSectionSet::CreateNormal(QWidget* window, TWorksheetComponent& worksheet) {
  return Construct(window, worksheet, [&](TDataSectionSet& set) { set.CreateSections(false, worksheet); });
}

// The header grid stays in query state, ready for criteria to be entered.
TDataSectionSet* TDataSectionSet::CreateFind(QWidget* window, TWorksheetComponent& worksheet) {
  return Construct(window, worksheet, [&](TDataSectionSet& set) { set.CreateSections(true, worksheet); });
}

TDataSectionSet* TDataSectionSet::CreateForObject(QWidget* window, TWorksheetComponent& worksheet, std::int32_t kind,
                                                  std::int32_t key) {
  // Starts in query state because the key is written into a query row. Detail mode is set before
  // the find, so the found record comes up in that mode. A kind of 0 or less is replaced by the
  // header section's own object kind in SetHeaderObjectKeys.
  return Construct(window, worksheet, [&](TDataSectionSet& set) {
    set.CreateSections(true, worksheet);
    set.SetDetailMode(true);
    set.SetHeaderObjectKey(key, kind);
  });
}

TDataSectionSet* TDataSectionSet::CreateForRelation(QWidget* window, TWorksheetComponent& worksheet, std::int32_t key) {
  // Same course as CreateForObject, but the find goes by the column "relation_key" and no object
  // kind is involved.
  return Construct(window, worksheet, [&](TDataSectionSet& set) {
    set.CreateSections(true, worksheet);
    set.SetDetailMode(true);
    set.SetHeaderRelationKey(key);
  });
}

TDataSectionSet* TDataSectionSet::CreateAddObject(QWidget* window, TWorksheetComponent& worksheet,
                                                  const std::string& name) {
  // Must come before CreateSections, which reads the number of footer sections from the worksheet.
  // With 0 it opens no binder and hides the tab bar. The value is written to the worksheet
  // component itself and is not put back here.
  SetPropValue(worksheet, "FooterSections", Variant(0));
  return Construct(window, worksheet, [&](TDataSectionSet& set) {
    // Opened as a find so that the one call of RecordsDataEntry below makes the new record. With
    // false, CreateSections would already have made one and a second would follow.
    set.CreateSections(true, worksheet);
    set.RecordsDataEntry();
    TDataGrid* header = set.GetHeaderGrid();
    const std::string column_name = header ? header->GetNameColumn() : std::string();
    TColumnComponent* column = column_name.empty() ? nullptr : header->GetColumnByName(column_name);
    // Without a name column or a current record the name is dropped and the notebook opens all the
    // same.
    if (!column || header->GetCurrentRecord() < 0) return;
    header->SetAsString(header->GetColumnIndex(column_name), header->GetCurrentRecord(), name);
    // The name is posted as if typed, and the modified flag is cleared after that. In the other
    // order the post could mark the grid again, and GetDirty would report a notebook in which the
    // user has not changed anything.
    header->PostPendingEdit();
    header->SetModifiedFlag(false);
  });
}

TDataSectionSet* TDataSectionSet::CreateWithNavigation(QWidget* window, TWorksheetComponent& worksheet,
                                                       std::vector<std::int32_t> navigation) {
  // CreateNormal hands over ownership, which is taken into a unique_ptr again at once so that a
  // failure while the list is stored frees the notebook.
  std::unique_ptr<TDataSectionSet> set(CreateNormal(window, worksheet));
  set->SetNavigationList(std::move(navigation));
  return set.release();
}

TDataSectionSet* TDataSectionSet::CreateAddObjectWithNavigation(QWidget* window, TWorksheetComponent& worksheet,
                                                                const std::string& name,
                                                                std::vector<std::int32_t> navigation) {
  std::unique_ptr<TDataSectionSet> set(CreateAddObject(window, worksheet, name));
  set->SetNavigationList(std::move(navigation));
  return set.release();
}

// Builds the notebook in an order that later steps rely on: the tab list first, then the header
// section with its grid, then the binders, which copy the header grid and object kind in
// AddPagedSection, and last the activation of the header's data set. With find_start the header
// stays in query state; without it a new record is begun.
void TDataSectionSet::CreateSections(bool find_start, TWorksheetComponent& worksheet) {
  TTraceSection trace("Creating DataSection for Worksheet %1", {TTraceArg(std::to_string(worksheet.ComponentKey()))});
  try {
    const int footer_sections = worksheet.FooterSections();
    worksheet.SetSectionSet(this);
    // Kept hidden until everything is built. The matching show comes after the try block, so a
    // failed construction never becomes visible here.
    hide();
    worksheet_ = &worksheet;
    caption_text_ = worksheet.Text();
    top_section_height_ = worksheet.TopSectionHeight();
    // The worksheet's own database has to be selected before the active one is read into
    // default_db_, because ActivateSectionLook later returns the session to that value.
    if (!worksheet.Database().empty()) SelectMainDatabase(session_, worksheet.Database());
    default_db_ = session_.ActiveDatabase();

    DisableAlign();
    // Turns alignment back on at the end of the try block, also when a step raises, so that the
    // sections are not laid out at each addition in between.
    struct TAlign {
      TDataSectionSet& set;
      ~TAlign() { set.EnableAlign(); }
    } align{*this};
    // The explorer takes index 0. Tab components follow from 1, in step with the pages and the
    // TGridInfo entries of a binder.
    AddTab("Explorer");
    for (int i = 0; i < worksheet.GetRelatedCount(); ++i) {
      auto* tab = dynamic_cast<TTabComponent*>(worksheet.GetSortedRelated(i));
      // Accepts exactly TTabComponent and not a class derived from it; VisibleTabComponents
      // applies the same test.
      if (!tab || &tab->ClassType() != &TTabComponent::StaticClassInfo()) continue;
      // The tab list gets a plain pointer while tab_objects_ owns the object. Each is allocated on
      // its own, so its address holds when the vector grows.
      tab_objects_.push_back(std::make_unique<TTabComponentObject>(*tab));
      AddTabWithObject(tab->Text(), tab_objects_.back().get());
    }
    TabSet()->RebuildVisibleTabs();
    const int tabs = GetTabs().Count();
    // Index 0 is the explorer, so a count of 1 means that the worksheet has no tab component. With
    // footer_sections 2 and a count of 1 no binder is opened and the tab bar is hidden.
    const bool binders = footer_sections > 0 && tabs > 1;

    auto header = std::make_unique<TDataSection>(*this, true);
    header->SetAllowReposition(false);
    header->SetHeaderObjectKind(worksheet.ObjectKind());
    header->Notebook()->AddPage("Corporate");
    header_section_ = header.release();
    AddSection(header_section_);
    SetActiveSection(header_section_);
    // The page name must match the page added above, and the object kind must already be set on
    // the section. AddGrid raises when it cannot make the grid.
    header_section_->AddGrid(worksheet.GetHeaderGrid(), 0, 0, false, nullptr, worksheet.HeaderDataSetFilter(),
                             worksheet.HeaderDataSet(), "Corporate");
    TDataGrid* grid = header_section_->ActiveGrid();
    if (!grid) throw Exception("Unable to make header grid.");
    header_section_->Notebook()->SetPageIndex(header_section_->Notebook()->IndexOfPage("Corporate"));
    // Connected after the grid is made, so record changes during AddGrid do not reach the binders.
    // Those raised by the activation further down do.
    grid->OnRecordChanged = [this](TGridManager& sender, int record) { HeaderGridRecordChanged(sender, record); };
    if (binders)
      OpenBinders(footer_sections, 0);
    else
      TabSet()->hide();
    // The grid is activated in query state in every opening mode. For data entry, RecordsDataEntry
    // leaves that state again through ExitQueryMode.
    grid->ActivateDataset(gmQuery);
    grid->InitialShow();
    grid->ActivateGrid();
    // The header can be resized only when there is a binder below it to share the height with.
    header_section_->SetAllowResize(binders);
    if (!find_start) RecordsDataEntry();
  } catch (const std::exception& e) {
    // The failure is noted in the trace and passed on. Construct then destroys the set, and the
    // show below is not reached.
    trace.Fail(e.what());
    throw;
  }
  show();
  if (GetNumberSections() == 1) SendToGrid(GetHeaderGrid(), PM_GRIDACTIVATE);
}

// The automation object for the notebook that was set before is released first, and a new one is
// made for the given notebook. A null notebook leaves the set without one.
void TDataSectionSet::SetWorksheetAlias(TQvAutoObject* notebook) {
  automation_.Reset();
  notebook_automation_ = ComPtr<TQvAutoObject>(notebook);
  if (notebook) automation_ = TQvAutoObject::CreateForWorksheet(this, notebook, &MakeMappedWrapper);
}

// ---- Grids and modes ----

TDataGrid* TDataSectionSet::GetHeaderGrid() const { return header_section_ ? header_section_->HeaderGrid() : nullptr; }

TDataGrid* TDataSectionSet::GetActiveGrid() const {
  auto* section = dynamic_cast<TDataSection*>(ActiveSection());
  return section ? section->ActiveGrid() : nullptr;
}

TGridManager* TDataSectionSet::HeaderGrid() { return GetHeaderGrid(); }
TGridManager* TDataSectionSet::ActiveGrid() { return GetActiveGrid(); }

// A set without a header grid counts as being in find mode, so callers need not tell the two
// apart.
bool TDataSectionSet::FindMode() const {
  TDataGrid* header = GetHeaderGrid();
  return !header || header->State() == gmQuery;
}

void TDataSectionSet::SetCommitImmediately(bool on) {
  if (worksheet_) worksheet_->SetCommitImmediately(on);
}

// Outside find mode there are no criteria to judge, so the answer is true. In find mode the server
// of the active grid's data set decides; a missing grid, data set or server also gives true.
bool TDataSectionSet::GetQueryCriteriaValid() {
  if (!FindMode()) return true;
  TDataGrid* grid = GetActiveGrid();
  TDataSetComponent* data = grid ? grid->Dataset() : nullptr;
  TDBServer* server = data ? data->Server() : nullptr;
  return !server || server->GetQueryCriteriaValid();
}

// Width and height here are those of the top-level window that contains the set, not those of this
// widget. Setting one keeps the other.
int TDataSectionSet::GetWindowWidth() const { return window()->width(); }
void TDataSectionSet::SetWindowWidth(int width) { window()->resize(width, window()->height()); }
int TDataSectionSet::GetWindowHeight() const { return window()->height(); }
void TDataSectionSet::SetWindowHeight(int height) { window()->resize(window()->width(), height); }

bool TDataSectionSet::GetMultiRowTabs() const { return TabSet() && TabSet()->GetMultiLine(); }

void TDataSectionSet::SetMultiRowTabs(bool on) {
  if (TabSet()) TabSet()->SetMultiLine(on);
}

TReflectedStringList* TDataSectionSet::RawTabList() {
  // One list for the set's life, refilled at every read: a script that still holds it from an
  // earlier read reads the current tabs, never a freed list.
  if (!raw_tab_list_) raw_tab_list_ = std::make_unique<TReflectedStringList>();
  raw_tab_list_->Clear();
  for (const std::string& caption : GetRawTabList()) raw_tab_list_->Add(caption);
  return raw_tab_list_.get();
}

void TDataSectionSet::SetActiveDataSection(TDataSection* section) {
  const std::vector<TSection*>& sections = Sections();
  // Refuses a section of another notebook. The pointer is only compared with the list, not
  // followed. Null passes and goes on to SetActiveSection.
  if (section && std::find(sections.begin(), sections.end(), section) == sections.end())
    throw Exception("The section does not belong to this notebook.");
  SetActiveSection(section);
}

// Joins the criteria of the header and of the tab grids into one text. A header text H and a tab
// captioned Notes with criteria C give H, then "AND Notes", then an indented " where C", on three
// lines. Without header criteria the indent is empty and the text begins with the tabs.
std::string TDataSectionSet::GetSearchCriteriaDescription() {
  TDataGrid* header = GetHeaderGrid();
  const std::string head = header ? header->GetSearchCriteriaDescription(std::string()) : std::string();
  const std::string indent = head.empty() ? "" : "   ";
  std::string rest;
  for (TDataSection* binder : Binders()) {
    std::string tabs;
    for (int n = 1; n < binder->TabCount(); ++n) {
      TDataGrid* grid = binder->GetTabGrid(n);
      // A tab whose grid was not made yet has no criteria to report, and none is made for the
      // purpose.
      if (!grid) continue;
      const std::string criteria = grid->GetSearchCriteriaDescription(indent);
      if (criteria.empty()) continue;
      TGridInfo* info = binder->TabInfo(n);
      if (!tabs.empty()) tabs += "\r\nAND ";
      tabs += (info ? info->Caption : std::string()) + "\r\n" + indent + " where " + criteria;
    }
    if (tabs.empty()) continue;
    // The first binder with criteria is added as it stands; a later one is put in parentheses
    // after AND, so that its tabs read as one group.
    rest = rest.empty() ? tabs : rest + "\r\n" + indent + "AND (\r\n" + tabs + ")";
  }
  if (head.empty()) return rest;
  return rest.empty() ? head : head + "\r\nAND " + rest;
}

// Speaks of the header section's grid alone; the tab grids have display modes of their own.
// Without a header grid the answer is false and the setter does nothing.
bool TDataSectionSet::GetDetailMode() const {
  TDataGrid* grid = header_section_ ? header_section_->ActiveGrid() : nullptr;
  return grid && grid->GetDisplayMode() == dmDetail;
}

void TDataSectionSet::SetDetailMode(bool on) {
  TDataGrid* grid = header_section_ ? header_section_->ActiveGrid() : nullptr;
  if (grid && GetDetailMode() != on) grid->SetDisplayMode(on ? dmDetail : dmTabular);
}

std::string TDataSectionSet::NotebookIdentifier() { return std::to_string(unique_id_); }

INotebookLink* TDataSectionSet::FindNotebook(const std::string& identifier) { return FindNotebookLink(identifier); }

IControlChangeManager* TDataSectionSet::FocusChangeManager() {
  auto* form = dynamic_cast<TBaseForm*>(window());
  return form ? form->FocusManager() : nullptr;
}

int TDataSectionSet::NotebookTag() const { return notebook_tag_; }

IScriptGrid* TDataSectionSet::ActiveScriptGrid() const { return GetActiveGrid(); }

// Visits the header grid first when asked to, then the tab grids binder by binder. Counting starts
// at 1 because entry 0 is the explorer, and tabs without a grid are passed over. A visit that
// answers false ends the whole walk, not just the current binder.
void TDataSectionSet::ForEachGrid(bool with_header, const std::function<bool(TGridManager&)>& visit) {
  if (with_header)
    if (TDataGrid* header = GetHeaderGrid(); header && !visit(*header)) return;
  for (TDataSection* binder : Binders())
    for (int n = 1; n < binder->TabCount(); ++n)
      if (TDataGrid* grid = binder->GetTabGrid(n); grid && !visit(*grid)) return;
}

std::vector<TTabComponent*> TDataSectionSet::VisibleTabComponents() {
  std::vector<TTabComponent*> tabs;
  if (!worksheet_) return tabs;
  for (int i = 0; i < worksheet_->GetRelatedCount(); ++i) {
    TQvComponent* child = worksheet_->GetSortedRelated(i);
    // The exact class test makes the static_cast below valid and also drops null entries.
    if (!child || &child->ClassType() != &TTabComponent::StaticClassInfo()) continue;
    auto& tab = static_cast<TTabComponent&>(*child);
    if (tab.IsVisible()) tabs.push_back(&tab);
  }
  return tabs;
}

// Searches the section that the given grid belongs to, not the first binder, so with two binders
// open each one finds its own grid. The grid is made if the tab has none yet. Null when the grid's
// section has no such tab.
TGridManager* TDataSectionSet::TabGridOf(TGridManager& grid, TTabComponent& tab) {
  auto* section = dynamic_cast<TDataSection*>(grid.GetDataSection());
  if (!section) return nullptr;
  for (int n = 1; n < section->TabCount(); ++n)
    if (TGridInfo* info = section->TabInfo(n); info && info->TabComponent == &tab) return section->EnsureTabGrid(n);
  return nullptr;
}

// Touches the active grid of each binder only; grids on tabs in the background are left as they
// are.
void TDataSectionSet::RefreshBinderGrids() {
  for (TDataSection* binder : Binders())
    if (TDataGrid* grid = binder->ActiveGrid()) grid->CheckRelationSetup();
}

void TDataSectionSet::UpdateHeaderPermissions() {
  if (TDataGrid* header = GetHeaderGrid()) header->UpdatePermissions();
}

void TDataSectionSet::ActivateGrids() {
  if (TDataGrid* header = GetHeaderGrid()) header->ShowLiveDetail();
  for (TDataSection* binder : Binders())
    if (binder->ActiveGrid()) binder->ActiveGrid()->ShowLiveDetail();
}

// Counterpart of ActivateGrids: the header grid and the active grid of each binder swap their live
// detail for a snapshot, and ActivateGrids brings the live detail back.
void TDataSectionSet::DeactivateGrids() {
  if (TDataGrid* header = GetHeaderGrid()) header->SnapshotDetail();
  for (TDataSection* binder : Binders())
    if (binder->ActiveGrid()) binder->ActiveGrid()->SnapshotDetail();
}

// Scales from the form's present zoom to the given percentage, so it has to run while ZoomPercent
// still gives the old value. Going from 100 to 150, a row of height 20 becomes 150 * 20 / 100 =
// 30. The division is in whole numbers: at 25 percent a height of 3 would become 0 and is held at
// 1.
void TDataSectionSet::ScaleGrids(int percent) {
  auto* form = dynamic_cast<TBaseForm*>(window());
  // A zoom of 0 or less would make the divisions below fail.
  if (!form || form->ZoomPercent() <= 0) return;
  auto scale = [&](TGridManager* grid) {
    if (!grid) return;
    for (int r = 0; r < grid->RowCount(); ++r)
      grid->SetRowHeights(r, std::max(1, percent * grid->RowHeights(r) / form->ZoomPercent()));
    for (int c = 0; c < grid->ColCount(); ++c)
      grid->SetColWidths(c, std::max(1, percent * grid->ColWidths(c) / form->ZoomPercent()));
  };
  if (header_section_) scale(header_section_->ActiveGrid());
  for (TDataSection* binder : Binders())
    for (int n = 1; n < binder->TabCount(); ++n) scale(binder->GetTabGrid(n));
}

void TDataSectionSet::RealignSections() {
  // The sections get their own sizes first, since RealignGrids places the explorer's splitter by
  // the width found then.
  Realign();
  for (TSection* section : Sections()) {
    if (auto* data = dynamic_cast<TDataSection*>(section)) {
      data->RealignGrids();
    } else {
      section->updateGeometry();
    }
  }
}

void TDataSectionSet::ConfigureExplorer() {
  for (TDataSection* binder : Binders()) binder->ConfigureExplorer();
}

void TDataSectionSet::ReleaseBinderData() {
  for (TDataSection* binder : Binders()) binder->ReleaseData();
}

// ---- Binders ----

std::vector<TDataSection*> TDataSectionSet::Binders() const {
  std::vector<TDataSection*> binders;
  // Index 0 is the header section, which CreateSections adds first. The result is a copy of the
  // list, so a loop over it does not depend on the set's own list staying the same.
  for (std::size_t i = 1; i < Sections().size(); ++i)
    if (auto* binder = dynamic_cast<TDataSection*>(Sections()[i])) binders.push_back(binder);
  return binders;
}

TDataSection* TDataSectionSet::FirstBinder() const {
  return GetNumberSections() > 1 ? dynamic_cast<TDataSection*>(GetSection(1)) : nullptr;
}

TDataSection* TDataSectionSet::ActiveBinder() const {
  auto* section = dynamic_cast<TDataSection*>(ActiveSection());
  return section && !section->IsHeaderSection() ? section : nullptr;
}

TPagedSection* TDataSectionSet::AddPagedSection(const std::string& title) {
  auto* section = new TDataSection(*this, false);
  // The binder takes over the header's object kind and grid before its tabs are loaded. The grid
  // is shared, not owned, which is why binders are freed before the header section.
  if (header_section_) {
    section->SetHeaderObjectKind(header_section_->HeaderObjectKind());
    section->SetHeaderGrid(header_section_->HeaderGrid());
  }
  AddSection(section);
  {
    // Both handlers are taken off while LoadTabs fills the pages. Otherwise page and tab changes
    // during the filling would run the checks and tab scripts of TabSetOnChange on a binder that
    // is not complete.
    auto page_changed = std::move(section->OnSectionPageChanged);
    // A handler that was moved from need not be empty, so it is cleared explicitly.
    section->OnSectionPageChanged = nullptr;
    auto tab_change = std::move(TabSet()->OnChange);
    TabSet()->OnChange = nullptr;
    // Puts both handlers back at the end of this block, also when LoadTabs raises.
    struct TRestore {
      TDataSection& section;
      TSpecTabSet& tabs;
      decltype(page_changed)& page;
      decltype(tab_change)& change;
      ~TRestore() {
        section.OnSectionPageChanged = std::move(page);
        tabs.OnChange = std::move(change);
      }
    } restore{*section, *TabSet(), page_changed, tab_change};
    if (worksheet_) section->LoadTabs(*worksheet_);
  }
  if (!title.empty()) section->SetTitle(title);
  return section;
}

// Opens count binders and returns the last, which becomes the active section. Null when count is 0
// or less, when there is no worksheet, or when the worksheet has no tab component.
TDataSection* TDataSectionSet::OpenBinders(int count, int tab) {
  if (count <= 0 || !worksheet_) return nullptr;
  bool has_tabs = false;
  for (int i = 0; i < worksheet_->GetRelatedCount() && !has_tabs; ++i)
    has_tabs = dynamic_cast<TTabComponent*>(worksheet_->GetRelated(i)) != nullptr;
  if (!has_tabs) return nullptr;
  // Taken before the loop: a value of 1 means that only the header was there, and only then is its
  // height set below. Binders added later leave the height alone.
  const int before = GetNumberSections();
  TDataSection* last = nullptr;
  for (int i = 0; i < count; ++i) last = static_cast<TDataSection*>(AddPagedSection({}));
  // The first binder takes half of the header, whose height is not laid out yet while the
  // notebook is made: the header gets its configured height, or the default one.
  if (before == 1 && header_section_)
    header_section_->SetHeight(top_section_height_ > 0 ? top_section_height_ : kDefaultHeaderHeight);
  SetActiveSection(last);
  // A tab number past the end is brought back to the last tab: with the explorer and two tabs, 5
  // becomes 2.
  tab = std::min(tab, GetTabs().Count() - 1);
  // Set only when it differs, because setting the index can start the tab change with its checks
  // and scripts.
  if (TabSet()->GetTabIndex() != tab) TabSet()->SetTabIndex(tab);
  TabSet()->show();
  if (tab != 0 && last->ActiveGrid() && last->ActiveGrid()->isVisible())
    last->ActiveGrid()->setFocus(Qt::OtherFocusReason);
  return last;
}

// OpenBinders alone does not load the new binder for the header record, so that is done here.
// Record -1 stands for no current record. Raises when no binder could be opened, for example on a
// worksheet without tabs.
TDataSection* TDataSectionSet::NewBinder() {
  TDataSection* binder = OpenBinders(1, 0);
  if (!binder) throw Exception("Unable to create a new section.");
  TDataGrid* header = GetHeaderGrid();
  binder->LoadForHeaderRecord(worksheet_ ? worksheet_->ComponentKey() : 0, header ? header->GetCurrentRecord() : -1);
  return binder;
}

void TDataSectionSet::CloseBinder(int n) {
  // The number is that of the section, so binders begin at 1. A number past the end is ignored,
  // while 0, the header, raises.
  if (n >= GetNumberSections()) return;
  if (n == 0) throw Exception("You can not close the header section.");
  CloseSection(GetSection(n));
}

// Closes from the end or opens one at a time until the count fits. Going from 3 binders to 1
// closes section 3 and then section 2. A negative count closes as for 0.
void TDataSectionSet::SetBinderCount(int count) {
  while (GetBinderCount() > std::max(count, 0)) {
    const int before = GetNumberSections();
    CloseBinder(before - 1);
    // CloseSection leaves the section in place when CheckSaveChanges refuses. Without this exit
    // the loop would ask again without end.
    if (GetNumberSections() == before) return;  // the close was refused
  }
  while (GetBinderCount() < count) NewBinder();
}

// Opens a binder on the explorer when there is none, moves on from the header section when that is
// active, and otherwise stays in the present binder.
void TDataSectionSet::ShowBinder() {
  if (GetNumberSections() == 1)
    OpenBinders(1, 0);
  else if (ActiveSection() == header_section_)
    SelectNextSection();
}

void TDataSectionSet::ActivateHeaderSection() {
  if (header_section_ && ActiveSection() != header_section_) SetActiveSection(header_section_);
}

void TDataSectionSet::CloseSection(TSection* section) {
  // Asked before anything is taken apart, so a refusal leaves the section as it was.
  if (!CheckSaveChanges(1)) return;
  TSectionSet::CloseSection(section);
  if (auto* data = dynamic_cast<TDataSection*>(section)) {
    // The tab grids go at once, but the section itself is deleted from the event loop, because the
    // close may have been started by an event that the section is still handling. The destructor
    // of the set deals with a section that is still waiting.
    data->FreeTabGrids();
    data->deleteLater();
  }
}

void TDataSectionSet::DestroyUnusedTabsExcept(int n) {
  // Pages keep their windows on this platform; a tab's window costs nothing that would need
  // dropping, and the grids and their data stay either way.
  (void)n;
}

void TDataSectionSet::ActivateSectionLook() {
  TSectionSet::ActivateSectionLook();
  // The session is shared and another notebook may have selected its own database, so this one's
  // is made active again.
  session_.SetActiveDatabase(default_db_);
}

// ---- Tab access ----

TDataSection* TDataSectionSet::BinderForTabs(const std::string& error) {
  // From the header section the tabs of the first binder are meant, and the given error is raised
  // when there is no binder. From a binder it is that binder itself. The result can still be null
  // when the active section is neither.
  if (ActiveSection() == header_section_) {
    if (GetNumberSections() < 2) throw Exception(error);
    return FirstBinder();
  }
  TDataSection* binder = ActiveBinder();
  return binder ? binder : FirstBinder();
}

int TDataSectionSet::GetTabNumber() const { return TabSet()->GetTabIndex(); }

void TDataSectionSet::SetTabNumber(int n) {
  // Makes sure that a binder is active first, opening one if the notebook has only its header; the
  // index is set after that.
  ShowBinder();
  if (TabSet()->GetTabIndex() != n) TabSet()->SetTabIndex(n);
}

std::string TDataSectionSet::GetTabName() {
  TDataSection* binder = FirstBinder();
  if (!binder) return {};
  const int tab = TabSet()->GetTabIndex();
  // The explorer is named here because TabInfo gives null for tab 0.
  if (tab == 0) return "Explorer";
  TGridInfo* info = binder->TabInfo(tab);
  return info ? info->Name : std::string();
}

void TDataSectionSet::SetTabName(const std::string& name) {
  // Unlike SetTabNumber this opens no binder: without one the name cannot be found and the call
  // raises.
  TDataSection* binder = FirstBinder();
  int tab = -1;
  if (binder) tab = GetTabIndex(name);
  if (tab < 0) throw Exception("Invalid tab name " + name + " was passes to SetTabName.");
  TabSet()->SetTabIndex(tab);
}

int TDataSectionSet::GetTabIndex(const std::string& name) {
  TDataSection* binder = FirstBinder();
  if (!binder) return -1;
  if (SameText(name, "Exporer")) return 0;
  // TabInfo is used without a null test because n stays between 1 and the last entry, where an
  // entry exists.
  for (int n = 1; n < binder->TabCount(); ++n)
    if (SameText(binder->TabInfo(n)->Name, name)) return n;
  return -1;
}

std::string TDataSectionSet::GetIndTabName(int n) {
  TDataSection* binder = FirstBinder();
  if (!binder) return {};
  if (n == 0) return "Explorer";
  TGridInfo* info = binder->TabInfo(n);
  return info ? info->Name : std::string();
}

std::string TDataSectionSet::GetIndTabCaption(int n) {
  TDataSection* binder = FirstBinder();
  if (!binder) return {};
  if (n == 0) return "Explorer";
  TGridInfo* info = binder->TabInfo(n);
  return info ? info->Caption : std::string();
}

TDataSetComponent* TDataSectionSet::GetIndTabDataset(int n) {
  TDataSection* binder = FirstBinder();
  TDataGrid* grid = binder ? binder->GetTabGrid(n) : nullptr;
  return grid ? grid->Dataset() : nullptr;
}

// Answered from the first binder, which serves for all since every binder loads its tabs from the
// same worksheet. Null for the explorer, for a number outside the list and without a binder.
TTabComponent* TDataSectionSet::GetTabComponent(int n) {
  TDataSection* binder = FirstBinder();
  TGridInfo* info = binder ? binder->TabInfo(n) : nullptr;
  return info ? info->TabComponent : nullptr;
}

std::int32_t TDataSectionSet::GetTabComponentKey(int n) {
  TTabComponent* tab = GetTabComponent(n);
  return tab ? tab->ComponentKey() : 0;
}

void TDataSectionSet::SetTabVisible(int n, bool visible) {
  // Showing or hiding a tab can move the activity to another section as a side effect; the section
  // that was active is put back afterwards. SetTabColor does the same.
  TSection* active = ActiveSection();
  TabSet()->SetTabVisible(n, visible);
  if (active && ActiveSection() != active) SetActiveSection(active);
}

std::int32_t TDataSectionSet::GetTabColor(int n) { return TabSet()->GetTabColor(n); }

void TDataSectionSet::SetTabColor(int n, std::int32_t color) {
  TSection* active = ActiveSection();
  TabSet()->SetTabColor(n, color);
  if (active && ActiveSection() != active) SetActiveSection(active);
}

ComPtr<IDispatch> TDataSectionSet::HeaderRecordRow() {
  TDataGrid* header = GetHeaderGrid();
  return header ? header->RowObject(header->GetCurrentRecord()) : ComPtr<IDispatch>();
}

bool TDataSectionSet::GetTabOriginalVisible(int index) {
  TDataSection* binder = FirstBinder();
  TGridInfo* info = binder ? binder->TabInfo(index) : nullptr;
  return info && info->OriginalVisible;
}

int TDataSectionSet::FindTab(const TQvComponent* tab) {
  TDataSection* binder = FirstBinder();
  if (!binder) return -1;
  return binder->FindTab(tab);
}

std::string TDataSectionSet::GetTabHint(int n) {
  TDataSection* binder = FirstBinder();
  return binder ? binder->GetTabHint(n) : std::string();
}

void TDataSectionSet::SetTabHint(int n, const std::string& text) {
  if (TDataSection* binder = FirstBinder()) binder->SetTabHint(n, text);
}

int TDataSectionSet::GetTabCount() {
  TDataSection* binder = FirstBinder();
  return binder ? binder->TabCount() : 0;
}

std::vector<std::string> TDataSectionSet::GetRawTabList() {
  TDataSection* binder = ActiveBinder();
  if (!binder) binder = FirstBinder();
  return binder ? binder->GetRawTabList() : std::vector<std::string>{};
}

TDataGrid* TDataSectionSet::GetTabByName(const std::string& name) {
  TDataSection* binder =
      BinderForTabs("Invalid tab name " + name + " was passed to GetTabByName when there was only a header section.");
  if (SameText(name, "Exporer")) {
    if (TabSet()->GetTabIndex() != 0) TabSet()->SetTabIndex(0);
    return nullptr;
  }
  if (!binder) throw Exception("Invalid tab name " + name + " was passed to GetTabByName.");
  return binder->GetTabByName(name);
}

// Goes to the active binder, where GetTabGrid below asks the first one. It may also make and load
// the grid, depending on the flags, while GetTabGrid returns just what is there.
TDataGrid* TDataSectionSet::GetTabByNumberParams(int n, int flags) {
  TDataSection* binder = BinderForTabs("Invalid tab number " + std::to_string(n) +
                                       " was passed to GetTabByNumber when there was only a header section.");
  return binder ? binder->GetTabByNumberParams(n, flags) : nullptr;
}

TDataGrid* TDataSectionSet::GetTabGrid(int n) {
  TDataSection* binder = FirstBinder();
  return binder ? binder->GetTabGrid(n) : nullptr;
}

TOvraProc* TDataSectionSet::GetTabLeaveTabProc(int n) {
  TTabComponent* tab = GetTabComponent(n);
  return tab ? tab->LeaveTabCode() : nullptr;
}

TOvraProc* TDataSectionSet::GetTabEnterTabProc(int n) {
  TTabComponent* tab = GetTabComponent(n);
  return tab ? tab->EnterTabCode() : nullptr;
}

TOvraProc* TDataSectionSet::GetTabLaunchNotebookProc(int n) {
  TTabComponent* tab = GetTabComponent(n);
  return tab ? tab->OnLaunchNotebook() : nullptr;
}

TOvraProc* TDataSectionSet::GetTabLaunchRelationNotebookProc(int n) {
  TTabComponent* tab = GetTabComponent(n);
  return tab ? tab->OnLaunchRelationNotebook() : nullptr;
}

std::int32_t TDataSectionSet::TabKey(int n) {
  TDataSection* binder = FirstBinder();
  return binder ? binder->TabKey(n) : -1;
}

// Not a plain read: a text of the form "!name" makes the binder run a stored script. Without a
// binder the answer is -1, the same as for a missing entry.
std::int32_t TDataSectionSet::Worksheet2(int n) {
  TDataSection* binder = FirstBinder();
  return binder ? binder->Worksheet2(n) : -1;
}

std::int32_t TDataSectionSet::RelationWorksheet(int n) {
  TDataSection* binder = FirstBinder();
  return binder ? binder->RelationWorksheet(n) : -1;
}

// ---- The tab change ----

bool TDataSectionSet::RunTabCode(TOvraProc* code, TTabComponent* tab, TDataGrid* grid, int page, int tab_index,
                                 const char* property) {
  // Runs one tab script and tells whether the tab may change. A tab without code, or a session
  // without a script environment, does not hold the change up.
  if (!code) return true;
  TOvraEnvironment* environment = EnvironmentOf(&session_);
  if (!environment) return true;
  Variant result;
  TScriptCall call;
  call.self = tab;
  call.event_name = property;
  call.sender = static_cast<const TReflected*>(this);
  call.grid = grid;
  // The script gets the page being left first and the tab being entered second.
  call.args = {Variant(page), Variant(tab_index)};
  call.script_name = "on tab change";
  call.result = &result;
  environment->ExecuteProcProtected(code, call);
  // The result stays empty when the script sets none, and that allows the change. Leaving is
  // judged strictly; entering is stopped by a false Boolean alone.
  return TabAnswerAllows(result, std::string(property) == "LeaveTabCode");
}

// Brings a tab into view: the binder becomes active, then its page is turned, then title and menus
// follow, and the grid is shown last, when its page is already in front. A null grid means the
// explorer, for which the work ends before the grid steps.
void TDataSectionSet::ShowTabPage(TDataSection& binder, int tab, TDataGrid* grid) {
  if (ActiveSection() != &binder) SetActiveSection(&binder);
  binder.Notebook()->SetPageIndex(tab);
  binder.SetTitle(binder.Notebook()->PageName(tab));
  if (TQvConfiguration* session = &session_; session->MainWindow())
    session->MainWindow()->DispatchSessionMessage(kSessionMessageMenus, 0);
  DestroyUnusedTabs();
  if (!grid) return;
  grid->InitialShow();
  SendToGrid(grid, PM_GRIDACTIVATE);
  // Written in both cases, so that the filter note of a tab shown before does not stay in the
  // title.
  const bool filtered = grid->Dataset() && !grid->Dataset()->GetUserFilter().empty();
  binder.SetTitleInfo(filtered ? " (Filtered)" : "");
}

// Decides on a tab change and carries it out. In order: open edits are posted, required fields and
// the save between tabs are checked, the leave script runs, the new tab's grid is loaded, the
// enter script runs, and the page is shown. A refusal at one of these steps clears allow and
// leaves the old page in view.
void TDataSectionSet::TabSetOnChange(TSpecTabSet& sender, int new_index, bool& allow) {
  // Without an active section there is nothing to check or show, and allow keeps the value it came
  // with.
  if (!ActiveSection()) return;
  if (!ValidateGrids()) {
    allow = false;
    return;
  }
  TDataSection* binder = ActiveBinder();
  // Page 0 is the explorer, which has no record whose required fields could be missing.
  if (binder && binder->PageNumber() > 0 && binder->ActiveGrid()) {
    TDataGrid& grid = *binder->ActiveGrid();
    const int record = grid.GetCurrentRecord();
    bool complete = false;
    try {
      complete = grid.CheckRequiredFields(record);
    } catch (const Exception&) {
      // A check that raises counts as incomplete, so the user stays on the record.
      complete = false;
    }
    const TSystemComponent* system = session_.SystemComponentObject();
    // An incomplete result matters only with a current record: at record -1 the first part is
    // false and the save decides. CheckSaveChanges is reached only when the system component asks
    // for a commit between tabs, because it comes last in the chain.
    if ((record >= 0 && !complete) || (system && system->CommitBetweenTabs() && !CheckSaveChanges(2))) {
      allow = false;
      return;
    }
  }
  // A tab chosen from the header section is meant for the first binder. The required-field check
  // above was then skipped, as it concerns the binder being left.
  if (!binder) binder = FirstBinder();
  if (!binder) {
    TSectionSet::TabSetOnChange(sender, new_index, allow);
    return;
  }
  const int old_tab = binder->PageNumber();
  // Null when the explorer is being left, so no leave script runs for it.
  TGridInfo* leaving = binder->TabInfo(old_tab);
  if (leaving && leaving->TabComponent &&
      !RunTabCode(leaving->TabComponent->LeaveTabCode(), leaving->TabComponent, leaving->Grid, old_tab, new_index,
                  "LeaveTabCode")) {
    allow = false;
    return;
  }
  // Showing the page may itself set the tab or activate a section. With the handler in place that
  // could start a second tab change inside this one.
  auto handler = std::move(sender.OnChange);
  sender.OnChange = nullptr;
  struct TRestore {
    TSpecTabSet& tabs;
    decltype(handler)& change;
    ~TRestore() { tabs.OnChange = std::move(change); }
  } restore{sender, handler};
  try {
    // Flags 0 ask for neither a relation check nor an unloaded or missing grid, so the grid is
    // made if needed and loaded before the enter script sees it. The explorer has none.
    TDataGrid* grid = new_index > 0 ? binder->GetTabByNumberParams(new_index, 0) : nullptr;
    TGridInfo* entering = binder->TabInfo(new_index);
    if (grid && entering && entering->TabComponent &&
        !RunTabCode(entering->TabComponent->EnterTabCode(), entering->TabComponent, grid, old_tab, new_index,
                    "EnterTabCode")) {
      allow = false;
      return;
    }
    ShowTabPage(*binder, new_index, grid);
    allow = true;
  } catch (...) {
    // The tab bar must not move on to a tab whose page could not be shown.
    allow = false;
    throw;
  }
}

void TDataSectionSet::TabSetHint(TSpecTabSet&, int index) {
  QWidget* form = window();
  // The status line belongs to the main window, which the notebooks share, so a notebook in the
  // background does not write to it.
  if (!form || QApplication::activeWindow() != form) return;
  if (TQvConfiguration* session = &session_; session->MainWindow())
    session->MainWindow()->SetStatusHint(GetTabHint(index));
}

// Starts at the present tab and takes the first one whose enter script agrees: if tab 2 refuses,
// tab 3 is tried next. The change handler is off meanwhile, so SetTabIndex does not run the
// scripts a second time.
void TDataSectionSet::EnterFirstTab() {
  TDataSection* binder = FirstBinder();
  if (!binder) return;
  auto handler = std::move(TabSet()->OnChange);
  TabSet()->OnChange = nullptr;
  struct TRestore {
    TSpecTabSet& tabs;
    decltype(handler)& change;
    ~TRestore() { tabs.OnChange = std::move(change); }
  } restore{*TabSet(), handler};
  int tab = std::max(TabSet()->GetTabIndex(), 0);
  // The second condition lets tab 0 be tried even when the binder's list is empty.
  for (; tab < binder->TabCount() || tab == 0; ++tab) {
    TDataGrid* grid = tab > 0 ? binder->GetTabByNumberParams(tab, 0) : nullptr;
    TabSet()->SetTabIndex(tab);
    // A null grid ends the search. For tab 0 the explorer is shown first.
    if (!grid) {
      if (tab == 0) ShowTabPage(*binder, 0, nullptr);
      return;
    }
    TGridInfo* info = binder->TabInfo(tab);
    if (info && info->TabComponent &&
        !RunTabCode(info->TabComponent->EnterTabCode(), info->TabComponent, grid, binder->PageNumber(), tab,
                    "EnterTabCode"))
      continue;
    ShowTabPage(*binder, tab, grid);
    // The header record may have been set before this tab was entered, so the binders are loaded
    // for it now.
    if (TDataGrid* header = GetHeaderGrid()) HeaderRecordChanged(*header, header->GetCurrentRecord());
    return;
  }
}

// ---- Header criteria ----

void TDataSectionSet::EnterHeaderQuery(TDataGrid& header) {
  // An open edit is posted first, so that it does not overwrite the criteria given here.
  header.PostPendingEdit();
  if (header.State() != gmQuery) header.SetState(gmQuery);
  header.PostPendingEdit();
}

void TDataSectionSet::RunHeaderFind(TDataGrid& header) {
  // The criteria rows are shown before they are read.
  header.ResetDisplay(-1);
  // While the flag is set, HeaderGridRecordChanged does not reload the binders, so the record
  // moves of the find lead to the one reload at the end. The former value is kept so that a find
  // inside a find does not clear the flag too early.
  const bool was = find_in_progress_;
  find_in_progress_ = true;
  struct TReset {
    bool& flag;
    bool value;
    ~TReset() { flag = value; }
  } reset{find_in_progress_, was};
  // A reload still waiting is done before the find, since its record number would point into
  // different rows afterwards.
  FlushBinderRefresh();
  header.Find();
  // Put back before the calls below, so that record changes they cause are handled as usual. The
  // guard above covers a find that raises.
  find_in_progress_ = was;
  // The rows the header grid's object described are others now.
  RebuildAccessibleChildren(&header);
  HeaderRecordChanged(header, header.GetCurrentRecord());
}

void TDataSectionSet::SetHeaderObjectKeys(const std::vector<std::int32_t>& keys,
                                          const std::vector<std::int32_t>& kinds) {
  TDataGrid* header = GetHeaderGrid();
  if (!header) return;
  EnterHeaderQuery(*header);
  // A header without an object_key column (People) is searched by its first primary-key column,
  // the key HeaderObjectKeyByRecord reports for its records.
  int key_col = header->GetColumnIndex("object_key");
  if (key_col < 0 && header->PrimaryKeyColumns().Count() > 0)
    key_col = header->GetColumnIndex(header->PrimaryKeyColumns().Strings(0));
  const int kind_col = header->GetColumnIndex("object_kind");
  // One query row per key: keys 12 and 15 give row 0 with 12 and row 1 with 15, joined by OR, so
  // both records are found.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int row = static_cast<int>(i);
    if (key_col >= 0) header->SetAsString(key_col, row, std::to_string(keys[i]));
    OrQueryRow(*header, row);
    // The list of kinds may be shorter than the list of keys. A missing kind counts as 0, and 0 or
    // less is written as the header section's object kind.
    const std::int32_t kind = i < kinds.size() ? kinds[i] : 0;
    if (kind_col >= 0)
      header->SetAsString(kind_col, row, std::to_string(kind > 0 ? kind : header_section_->HeaderObjectKind()));
  }
  RunHeaderFind(*header);
}

void TDataSectionSet::SetHeaderObjectKey(std::int32_t key, std::int32_t kind) { SetHeaderObjectKeys({key}, {kind}); }

void TDataSectionSet::SetHeaderRelationKey(std::int32_t key) {
  TDataGrid* header = GetHeaderGrid();
  if (!header) return;
  EnterHeaderQuery(*header);
  if (const int col = header->GetColumnIndex("relation_key"); col >= 0)
    header->SetAsString(col, 0, std::to_string(key));
  RunHeaderFind(*header);
}

// Takes two shapes of array. With two dimensions each name and value pair goes into a query row of
// its own: city Rome and city Oslo fill rows 0 and 1, joined by OR. With three dimensions the last
// one counts the query rows, and the columns within a row apply together.
void TDataSectionSet::SetHeaderCriteria(const Variant& criteria) {
  TDataGrid* header = GetHeaderGrid();
  SafeArray* array = criteria.IsArray() ? criteria.parray() : nullptr;
  if (header && array && array->Dims() == 3) {
    // (name / value, column, query row): several columns in one query row.
    EnterHeaderQuery(*header);
    // Positions are counted from the array's own lower bounds, so arrays based at 0 and at 1 both
    // begin at query row 0.
    const LONG first = array->LBound(1);
    for (LONG i = array->LBound(3); i <= array->UBound(3); ++i) {
      const int row = static_cast<int>(i - array->LBound(3));
      for (LONG k = array->LBound(2); k <= array->UBound(2); ++k) {
        const int col = header->GetColumnIndex(array->Get({first, k, i}).ToString());
        // A column name that the header grid does not have is passed over without an error.
        if (col < 0) continue;
        const Variant value = array->Get({first + 1, k, i});
        header->SetAsString(col, row, value.IsNull() || value.IsEmpty() ? std::string() : value.ToString());
      }
      OrQueryRow(*header, row);
    }
    RunHeaderFind(*header);
    return;
  }
  if (!header || !array || array->Dims() != 2)
    throw Exception("TDataSectionSet.SetHeaderCriteria: The criteria must be a two-dimensional array.");
  EnterHeaderQuery(*header);
  const LONG first = array->LBound(1);
  // The first dimension needs two elements, the name and the value after it; with one, the read of
  // the value below would leave the array.
  if (array->UBound(1) < first + 1)
    throw Exception("TDataSectionSet.SetHeaderCriteria: Every criterion needs a column name and a value.");
  for (LONG i = array->LBound(2); i <= array->UBound(2); ++i) {
    const int row = static_cast<int>(i - array->LBound(2));
    const std::string column = array->Get({first, i}).ToString();
    const int col = header->GetColumnIndex(column);
    if (col < 0) continue;
    // A null or empty value is written as an empty text and not converted.
    const Variant value = array->Get({first + 1, i});
    header->SetAsString(col, row, value.IsNull() || value.IsEmpty() ? std::string() : value.ToString());
    OrQueryRow(*header, row);
  }
  RunHeaderFind(*header);
}

// More than a test: it posts the open edit in the active grid of each section. It stops at the
// first refusal, so sections after that one are not posted.
bool TDataSectionSet::ValidateGrids() {
  for (TSection* section : Sections())
    if (auto* data = dynamic_cast<TDataSection*>(section); data && data->ActiveGrid())
      if (!data->ActiveGrid()->PostPendingEdit()) return false;
  return true;
}

// ---- Dirty state, binder refresh, data entry ----

bool TDataSectionSet::GetFooterSectionsDirty() {
  // A tab grid counts when its tab is visible and the grid is modified; the first such grid
  // settles the answer.
  for (TDataSection* binder : Binders())
    for (int n = 1; n < binder->TabCount(); ++n)
      if (TDataGrid* grid = binder->GetTabGrid(n); grid && GetTabVisible(n) && grid->GetModified()) return true;
  return false;
}

bool TDataSectionSet::GetDirty() {
  TDataGrid* header = GetHeaderGrid();
  return (header && header->GetModified()) || GetFooterSectionsDirty();
}

void TDataSectionSet::NotifyDirtyChanged() {
  if (session_.MainWindow()) session_.MainWindow()->DispatchSessionMessage(kSessionMessageModified, GetDirty());
}

void TDataSectionSet::HeaderGridRecordChanged(TGridManager& grid, int record) {
  if (session_.MainWindow()) session_.MainWindow()->DispatchSessionMessage(kSessionMessageMenus, 0);
  // Noted before the early returns, so that it is also recorded for a change that comes while
  // committing_ is set.
  header_changed_during_commit_ = true;
  // During a find or a commit the rows are still moving, so the binders are not reloaded from
  // here. RunHeaderFind does it once when it is done.
  if (find_in_progress_ || committing_) return;
  // Reloads at once when finds are guaranteed, because a script may read the binders right after
  // moving the record, and also when this window is not the active one. Otherwise the reload waits
  // for the timer.
  if (guarantee_all_finds_ || QApplication::activeWindow() != window()) {
    HeaderRecordChanged(grid, record);
    return;
  }
  // The wait could outlast the notebook, so none is started while the set or its worksheet is
  // closing.
  if (destroying_ || (worksheet_ && worksheet_->Closing())) return;
  // Later changes overwrite these two values and restart the timer, so the last record wins.
  pending_refresh_grid_ = &grid;
  pending_refresh_record_ = record;
  refresh_timer_.start(kBinderRefreshMilliseconds);
}

void TDataSectionSet::BinderRefreshTimer() {
  // Also called directly by FlushBinderRefresh, with the timer still running; stopping it prevents
  // a second reload.
  refresh_timer_.stop();
  QPointer<TGridManager> grid = pending_refresh_grid_;
  // Cleared before the reload, so that a refresh requested during it is kept and not wiped out
  // afterwards.
  pending_refresh_grid_ = nullptr;
  if (grid) HeaderRecordChanged(*grid, pending_refresh_record_);
}

void TDataSectionSet::FlushBinderRefresh() {
  if (BinderRefreshPending()) BinderRefreshTimer();
}

// Brings everything that hangs on the header record up to date: the caption, then all binders, and
// the grid's own record change and permissions last, when the binders already hold the new
// record's data. Record -1 stands for none.
void TDataSectionSet::HeaderRecordChanged(TGridManager& grid, int record) {
  // The No given for the record before does not hold for this one.
  answered_record_ = -2;
  RefreshCaption();
  const std::int32_t key = worksheet_ ? worksheet_->ComponentKey() : 0;
  for (TDataSection* binder : Binders()) binder->LoadForHeaderRecord(key, record);
  grid.RecordChanged();
  grid.UpdatePermissions();
}

void TDataSectionSet::SetRefresh() {
  // Only marks the grids; nothing is loaded here.
  for (TDataSection* binder : Binders()) binder->MarkGridsForRefresh();
}

// Starts a new header record. Unsaved changes and the record being left are asked about first, so
// that a refusal returns before any state has changed.
void TDataSectionSet::RecordsDataEntry() {
  TDataGrid* header = GetHeaderGrid();
  if (!header || !CheckSaveChanges(0)) return;
  const int before = header->GetCurrentRecord();
  if (before >= 0 && !header->CanLeaveRecord(before)) return;
  // Holds display mode changes back while the sections are prepared and the row is added. The
  // guard ends the delay when a step raises; in the normal course it is ended explicitly before
  // BeforeEdit, which needs the final display mode.
  header->SetDisplayModeDeferred(true);
  struct TApply {
    TDataGrid& grid;
    ~TApply() { grid.SetDisplayModeDeferred(false); }
  } apply{*header};
  // Set only while the sections prepare for data entry, and cleared by the guard even if one of
  // them raises.
  choosing_first_tab_ = true;
  {
    struct TReset {
      bool& flag;
      ~TReset() { flag = false; }
    } reset{choosing_first_tab_};
    for (TSection* section : Sections())
      if (auto* data = dynamic_cast<TDataSection*>(section)) data->PrepareDataEntry();
  }
  ActivateHeaderSection();
  // Query state has to be left before AddRow, so that the row added is a record and not a further
  // row of criteria.
  if (header->State() == gmQuery) header->ExitQueryMode();
  header->AddRow();
  // The new row is the last one: with 5 records after the addition it is number 4.
  header->SetCurrentRecord(header->GetRecordCount() - 1);
  header->SetDisplayModeDeferred(false);
  header->BeforeEdit();
  for (TDataSection* binder : Binders())
    if (binder->ActiveGrid()) binder->ActiveGrid()->CheckRelationSetup();
  // Compared with the number from the start: from no record (-1) to record 0 the grid is told,
  // while an unchanged number brings no further notice.
  if (header->GetCurrentRecord() != before) header->RecordChanged();
  if (session_.MainWindow()) session_.MainWindow()->DispatchSessionMessage(kSessionMessageMenus, 0);
  // Runs last, when the new record is current and the binders have checked their relations to it.
  header->RunClearToAddCode();
}

}  // namespace qv
