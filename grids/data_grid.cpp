// The data grid of notebooks: classification, refresh for the header record, the find wrapper
// and the header permissions.

#include "grids/data_grid.h"

#include <QEvent>
#include <utility>
#include <vector>

#include "config/qv_configuration.h"
#include "database/connection/session_window.h"
#include "database/data_server/db_server.h"
#include "foundation/program_errors.h"
#include "grids/design_mode_host.h"
#include "script/host/script_host_services.h"
#include "shell/window_message.h"

namespace qv {

namespace {

// The session message that refreshes the main window's menus and toolbar.
constexpr int kSessionMessageMenus = 14;

// The data set's record permission bits.
constexpr int kPermissionWrite = 2;
// The bits are tested separately: 6 grants writing and deleting, 2 writing alone.
constexpr int kPermissionDelete = 4;

}  // namespace

QV_PUBLISH(TDataGrid) {
  p.Property("NeedsRefresh", &TDataGrid::GetNeedsRefresh, &TDataGrid::SetNeedsRefresh);
  p.Property("DesignMode", &TDataGrid::GetNotebookDesignMode, &TDataGrid::SetNotebookDesignMode);
  p.ReadOnly("ObjectGrid", &TDataGrid::ObjectGrid);
  p.ReadOnly("RelationGrid", &TDataGrid::RelationGrid);
  p.ReadOnly("PrimaryRelationGrid", &TDataGrid::PrimaryRelationGrid);
  // The automation table after the grid's, in the order of its member ids.
  p.Method("TotalColumnRange", &TDataGrid::TotalColumnRange);
  p.Method("TotalColumn", &TDataGrid::TotalColumn);
  p.Method("RefreshDirtyRecords", &TDataGrid::RefreshDirtyRecords);
  p.Method("DoRelationSetup", &TDataGrid::DoRelationSetup);
}

// Classifies the grid once, by its column names; a key column counts only together with its kind
// column. Columns for object1 and object2 make it both an object grid and a relation grid, the
// object2 pair alone makes it neither, and the primary_relation pair makes it a relation grid and
// a primary one.
TDataGrid::TDataGrid(std::unique_ptr<TGridComponent> component) : TGridManager(std::move(component)) {
  const bool object = HasColumn("object_key") && HasColumn("object_kind");
  const bool object1 = HasColumn("object1_key") && HasColumn("object1_kind");
  const bool object2 = HasColumn("object2_key") && HasColumn("object2_kind");
  const bool primary = HasColumn("primary_relation_key") && HasColumn("primary_relation_kind");
  object_grid_ = object || object1;
  relation_grid_ = (object1 && object2) || primary;
  primary_relation_grid_ = primary;
}

TDataGrid::~TDataGrid() {
  // The design-mode notebook still points at this grid.
  if (QObject* notebook = std::exchange(design_notebook_, nullptr); notebook && DesignModeHost())
    DesignModeHost()->CloseDesignNotebook(notebook);
  // The refresh listener captures this grid, so it must not outlive it.
  UnhookRelationSetup();
}

bool TDataGrid::HasColumn(const char* name) { return GetColumnIndex(name) >= 0; }

TWorksheetComponent* TDataGrid::Worksheet() const { return NotebookLink() ? NotebookLink()->Worksheet() : nullptr; }

void TDataGrid::SendMenuRefresh() {
  if (TQvConfiguration* session = Session(); session && session->MainWindow())
    session->MainWindow()->DispatchSessionMessage(kSessionMessageMenus, 0);
}

// ---- Refresh for the header record ----

bool TDataGrid::GetNeedsRefresh() const {
  TDataSetComponent* data = Dataset();
  // The server's flag wins while there is a server; the cached one answers only without it.
  if (data && data->Server()) return data->Server()->RefreshPending();
  return needs_refresh_cache_;
}

void TDataGrid::SetNeedsRefresh(bool on) {
  // Kept before the check, so that GetNeedsRefresh returns the value even when there is no server
  // and the error is reported.
  needs_refresh_cache_ = on;
  TDataSetComponent* data = Dataset();
  if (!data || !data->Server()) {
    ReportConfigurationError(Session(),
                             "TDataGrid.SetNeedsRefresh: Dataset or DBServer is nil while trying to set NeedsRefresh!");
    return;
  }
  data->Server()->SetRefreshPending(on);
}

// Brings this grid in line with a record of the header grid. With a refresh pending it searches
// again for a stored header record, or leaves query mode for a new or missing one; otherwise it
// only applies the filter to the rows it has.
void TDataGrid::RefreshForHeaderRecord(TGridManager& header, int record) {
  TDataSetComponent* data = Dataset();
  if (data && GetNeedsRefresh()) {
    relation_setup_due_ = true;
    // Bound before Find, so that the search runs with the values of this header record.
    data->BindArguments(header.Dataset(), record);
    if (record >= 0 && header.GetRecordStored(record)) {
      Find();
    } else {
      ExitQueryMode();
    }
  } else if (data) {
    data->ApplyFilter();
  }
  ResetDisplay(-1);
  RefreshAfterReload();
  // SetNeedsRefresh reports an error without a server, hence the condition; the cached flag is
  // cleared directly below for that case.
  if (data && data->Server()) SetNeedsRefresh(false);
  needs_refresh_cache_ = false;
}

// ---- Relation setup ----

void TDataGrid::UnhookRelationSetup() {
  // The pointers are compared before the hooked one is used: a data set that has been replaced may
  // be gone, and its listener with it.
  if (relation_hooked_ && relation_hooked_ == Dataset()) relation_hooked_->RemoveRefreshListener(relation_cookie_);
  relation_hooked_ = nullptr;
}

void TDataGrid::CheckRelationSetup() {
  TDataSetComponent* data = Dataset();
  if (data != relation_hooked_) {
    // A replaced data set took its listeners with it.
    relation_hooked_ = nullptr;
    if (data) {
      // The listener only marks the setup as due, so the setup runs at the next CheckRelationSetup
      // and not in the middle of a refresh. A newly hooked data set counts as due at once.
      relation_cookie_ = data->AddRefreshListener([this](TDataSetComponent&) { relation_setup_due_ = true; });
      relation_hooked_ = data;
      relation_setup_due_ = true;
    }
  }
  if (!relation_setup_due_) return;
  // Cleared before the run, so that a nested call returns above unless a refresh has set the flag
  // again.
  relation_setup_due_ = false;
  DoRelationSetup();
  // The rows the setup itself added are no change since its run.
  relation_setup_due_ = false;
}

// An object grid below another object grid, whose current record is not in query mode, gets its
// setup from that record's object type. In other cases, the header grid itself included, the
// component's own setup code runs.
void TDataGrid::DoRelationSetup() {
  INotebookLink* notebook = NotebookLink();
  auto* header = notebook ? dynamic_cast<TDataGrid*>(notebook->HeaderGrid()) : nullptr;
  if (ObjectGrid() && header && header != this && header->ObjectGrid() && header->GetCurrentRecord() >= 0 &&
      header->State() != gmQuery) {
    // Stays -1 when the header has no object_type_key column.
    std::int32_t type = -1;
    TDataSetComponent* data = header->Dataset();
    const int field = data ? data->GetColumnIndex("object_type_key") : -1;
    if (field >= 0) {
      try {
        type = data->GetAsInteger(field, header->GetCurrentRecord());
      } catch (const Exception&) {
        type = -1;  // an unreadable type offers the generic rules only
      }
    }
    RelationSetupByObjectType(type);
    return;
  }
  TGridComponent* component = GridComponent();
  if (!component) return;
  const int before = GetRecordCount();
  RunHook(component->RelationSetupCode(), component, "relation setup code", "RelationSetupCode");
  // Only a changed row count triggers the follow-up; setup code that merely alters values does
  // not.
  if (GetRecordCount() != before) AfterRelationSetup();
}

// ---- Find ----

void TDataGrid::FireAfterFind() {
  if (after_find_done_) return;
  // Set before the hook runs, so that a nested call does not run it twice. Find clears the flag
  // after each successful search.
  after_find_done_ = true;
  if (GridComponent()) RunHook(GridComponent()->AfterFindCode(), GridComponent(), "grid after find", "AfterFindCode");
}

bool TDataGrid::Find() {
  TGridComponent* component = GridComponent();
  if (component) RunHook(component->BeforeFindCode(), component, "grid before find", "BeforeFindCode");
  const bool found = TGridManager::Find();
  TDataSetComponent* data = Dataset();
  const bool cancelled = data && data->Server() && data->Server()->Cancelled();
  // A cancelled search takes the cancel hook even when the inherited Find answered true.
  if (cancelled || !found) {
    if (component) RunHook(component->AfterFindCanceledCode(), component, "grid after find", "AfterFindCanceledCode");
  } else {
    after_find_done_ = false;
    FireAfterFind();
  }
  return found;
}

void TDataGrid::ExitQueryMode() {
  TGridManager::ExitQueryMode();
  // The rows may differ after query mode, so the next CheckRelationSetup runs the setup again.
  relation_setup_due_ = true;
}

// ---- Permissions ----

void TDataGrid::UpdatePermissions() {
  if (!EventsEnabled()) return;
  INotebookLink* notebook = NotebookLink();
  // Taken before the rights are worked out, so that the grid is repainted only if one of them
  // changed.
  const bool before[4] = {CanAdd, CanUpdate, CanFind, CanDelete};
  if (IsHeaderGrid() && notebook) {
    TWorksheetComponent* worksheet = Worksheet();
    TGridComponent* component = GridComponent();
    // A missing worksheet allows everything, whereas a missing grid component denies everything
    // below.
    const bool ws_add = !worksheet || worksheet->GetAllowAdd();
    const bool ws_find = !worksheet || worksheet->GetAllowFind();
    const bool ws_update = !worksheet || worksheet->GetAllowUpdate();
    const bool ws_delete = !worksheet || worksheet->GetAllowDelete();
    const bool use_header = worksheet && worksheet->GetUseHeaderPermissions();
    const bool ignore_grid = worksheet && worksheet->GetIgnoreHeaderGridPermissions();
    THeaderPermissions& p = notebook->HeaderPermissions();
    p.Add = ws_add && component && component->AllowAdd();
    p.Find = ws_find && component && component->AllowFind();
    p.ConfiguredUpdate = ws_update && component && component->AllowUpdate();
    const bool delete_configured = ws_delete && component && component->AllowDelete();
    const int record = GetCurrentRecord();
    TDataSetComponent* data = Dataset();
    // Without a current record there are no record bits to ask for, so the configured rights
    // stand.
    if (record < 0 || !data) {
      p.Update = p.ConfiguredUpdate;
      p.Delete = delete_configured;
    } else {
      int bits = 0;
      // If the data set is inactive and header permissions are not in use, the bits stay 0 and the
      // record can be neither changed nor deleted.
      if (use_header || IsDatasetActive()) bits = data->GetPermissions(record);
      const bool may_write = (bits & kPermissionWrite) != 0;
      // With both worksheet options on, the record's write bit decides alone, even if the grid
      // component forbids updates; otherwise both must agree.
      p.Update = use_header && ignore_grid ? may_write : p.ConfiguredUpdate && may_write;
      p.Delete = delete_configured && (bits & kPermissionDelete) != 0;
    }
    SetInsertAllowed(p.Add);
    // The header grid takes the configured right, while p.Update, which depends on the record,
    // governs the other grids through ApplyHeaderPermissions.
    CanUpdate = p.ConfiguredUpdate;
    CanFind = p.Find;
    CanDelete = p.Delete;
    // Runs after p is filled in, because ApplyHeaderPermissions reads it for each grid.
    notebook->ForEachGrid(false, [this](TGridManager& grid) { return ApplyHeaderPermissions(grid); });
  } else {
    ApplyHeaderPermissions(*this);
  }
  const bool after[4] = {CanAdd, CanUpdate, CanFind, CanDelete};
  if (!std::equal(std::begin(before), std::end(before), std::begin(after))) {
    viewport()->update();
    UpdateColumnStates(nullptr);
  }
  SendMenuRefresh();
}

// Narrows a grid's rights step by step: its component must allow an action, then the worksheet,
// then, if header permissions are in use, the header record. A grid without a component keeps its
// rights.
bool TDataGrid::ApplyHeaderPermissions(TGridManager& grid) {
  INotebookLink* notebook = NotebookLink();
  TWorksheetComponent* worksheet = Worksheet();
  TGridComponent* component = grid.GridComponent();
  if (!component) return true;
  const bool before[4] = {grid.CanAdd, grid.CanUpdate, grid.CanFind, grid.CanDelete};
  bool add = component->AllowAdd(), update = component->AllowUpdate(), find = component->AllowFind(),
       remove = component->AllowDelete();
  if (worksheet) {
    add = add && worksheet->GetAllowAdd();
    update = update && worksheet->GetAllowUpdate();
    find = find && worksheet->GetAllowFind();
    remove = remove && worksheet->GetAllowDelete();
    if (worksheet->GetUseHeaderPermissions() && notebook) {
      const THeaderPermissions& p = notebook->HeaderPermissions();
      // Adding and deleting rows depend on p.Update, as both change what belongs to the header
      // record. If p.Update is false, adding, updating and deleting are all off, while finding
      // follows p.Find.
      add = add && p.Update;
      update = update && p.Update;
      find = find && p.Find;
      remove = remove && p.Update;
    }
  }
  grid.SetInsertAllowed(add);
  grid.CanUpdate = update;
  grid.CanFind = find;
  grid.CanDelete = remove;
  const bool after[4] = {grid.CanAdd, grid.CanUpdate, grid.CanFind, grid.CanDelete};
  if (!std::equal(std::begin(before), std::end(before), std::begin(after))) {
    grid.viewport()->update();
    grid.UpdateColumnStates(nullptr);
  }
  return true;
}

void TDataGrid::ActivateGrid() {
  TGridManager::ActivateGrid();
  // The header grid is left out, since its rights come from UpdatePermissions.
  if (!IsHeaderGrid()) ApplyHeaderPermissions(*this);
}

void TDataGrid::SetupDetailLayout(QWidget* container) {
  if (!IsHeaderGrid()) ApplyHeaderPermissions(*this);
  TGridManager::SetupDetailLayout(container);
}

void TDataGrid::CurrentRecordChanged() {
  TGridManager::CurrentRecordChanged();
  if (!IsHeaderGrid()) UpdatePermissions();
}

// ---- Small overrides ----

std::int32_t TDataGrid::GetIntegerOfCurrentRecord(const std::string& name) {
  const int col = GetColumnIndex(name);
  const int record = GetCurrentRecord();
  // A missing column and a missing record both give -1, which a caller cannot tell from a stored
  // -1.
  if (col < 0 || record < 0) return -1;
  return GetAsInteger(col, record);
}

void TDataGrid::CopyHeaderLinkValues(TGridManager& binder, TGridManager& header) {
  const int header_record = header.GetCurrentRecord();
  // The header texts are collected before any write; columns without a link or without a matching
  // header column are skipped.
  std::vector<std::pair<int, std::string>> values;
  for (int col = 0; col < binder.DisplayColumnListCount(); ++col) {
    TColumnComponent* column = binder.DisplayColumnEntry(col).Column;
    if (!column || column->LinkColumn().empty()) continue;
    const int source = header.GetColumnIndex(column->LinkColumn());
    if (source < 0 || header_record < 0) continue;
    values.emplace_back(col, header.GetCellText(source, header_record));
  }
  TDataSetComponent* data = binder.Dataset();
  if (!values.empty() && data) {
    const bool quiet = binder.GetDataServerQuiet();
    binder.SetDataServerQuiet(true);
    // Puts the old quiet setting back on each way out, also when SetCell raises.
    struct TRestore {
      TGridManager& grid;
      bool quiet;
      ~TRestore() { grid.SetDataServerQuiet(quiet); }
    } restore{binder, quiet};
    for (int record = 0; record < data->GetRecordCount(); ++record) {
      // Only rows that are modified but not yet stored take the header's values. A row with both
      // bits set is skipped, and so is a new row nobody has touched.
      if ((data->GetRecordStatus(record) & (rsGridStored | rsGridModified)) != rsGridModified) continue;
      for (const auto& [col, text] : values) binder.SetCell(col, record, text.c_str());
    }
  }
  // Done even if no column is linked, so that the binder's arguments follow the header record.
  if (data && header_record >= 0) data->BindArguments(header.Dataset(), header_record);
}

bool TDataGrid::CanLeaveRecord(int record) {
  bool answer = TGridManager::CanLeaveRecord(record);
  INotebookLink* notebook = NotebookLink();
  // The inherited check can refuse first; only then does the notebook's save check decide. A
  // dialog shown by it is passed on through DialogAppeared.
  if (answer && RecordConsistency && notebook) {
    KeepLeaveTargetKeys();
    answer = notebook->CheckSaveChanges(0);
    if (notebook->GetDialogAppeared()) DialogAppeared = true;
  }
  return answer;
}

void TDataGrid::BeforeEdit() {
  if (IsHeaderGrid() && NotebookLink()) NotebookLink()->FlushBinderRefresh();
}

bool TDataGrid::SelectCell(int col, int row) {
  const int old_row = Row();
  if (row != old_row) {
    // Column 0 is repainted in the old and the new row, before it is known whether the move is
    // allowed.
    InvalidateCell(0, row);
    InvalidateCell(0, old_row);
  }
  const bool allowed = TGridManager::SelectCell(col, row);
  // A row change in the header grid sends no menu refresh from here; UpdatePermissions ends with
  // one of its own.
  if (allowed && !(IsHeaderGrid() && row != old_row)) SendMenuRefresh();
  return allowed;
}

void TDataGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  TGridManager::MouseUp(button, shift, x, y);
  const TGridRect selection = Selection();
  // Only a selection of more than one cell counts: rows 5 to 6 in one column send a refresh, a
  // single cell does not.
  if (selection.Right > selection.Left || selection.Bottom > selection.Top) SendMenuRefresh();
}

// Only the low 16 bits of wparam name the procedure: 0x10005 with an lparam of 7 runs load ('Grid
// Proc 5', 7). Without a session nothing happens.
void TDataGrid::RunGridScriptProc(std::uint32_t wparam, std::intptr_t lparam) {
  TQvConfiguration* session = Session();
  if (!session) return;
  TOvraEnvironment* environment = &ScriptEnvironmentOf(*session);
  TScriptCall call;
  call.sender = this;
  call.grid = this;
  call.script_name = "message code in active grid";
  environment->ExecuteCodeProtected(
      "load ('Grid Proc " + std::to_string(wparam & 0xFFFF) + "', " + std::to_string(lparam) + ")", call);
}

void TDataGrid::Dispatch(TMessage& message) {
  if (message.msg == PM_GRIDSCRIPTPROC) {
    RunGridScriptProc(static_cast<std::uint32_t>(message.wparam), message.lparam);
    return;
  }
  TGridManager::Dispatch(message);
}

bool TDataGrid::event(QEvent* event) {
  // The same message can also arrive as a Qt event instead of through Dispatch; both ways end in
  // RunGridScriptProc, and true marks the event as handled.
  if (TWindowMessageEvent* message = TWindowMessageEvent::Of(event); message && message->Msg() == PM_GRIDSCRIPTPROC) {
    RunGridScriptProc(static_cast<std::uint32_t>(message->WParam()), message->LParam());
    return true;
  }
  return TGridManager::event(event);
}

}  // namespace qv
