// TGridManager: the grid events, the event hooks of the grid and column components and the
// data set's notifications.

#include <optional>

#include "foundation/trace_service.h"
#include "grids/flag_scope.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"
#include "platform/com/variant_convert.h"
#include "platform/com/variant_ops.h"
#include "script/host/script_host_services.h"

namespace qv {

namespace {

// The label of a hook that names its component, cut at `limit` characters.
std::string CutLabel(std::string label, std::size_t limit) {
  // Counts bytes. With the limit of 80, the 20 of "grid column changes " leave 60 for the
  // component's name.
  if (label.size() > limit) label.resize(limit);
  return label;
}

}  // namespace

// The common way into the scripts for the hooks here. A missing hook or session gives an empty
// Variant, so callers pass their component's hook unchecked and treat an empty result as "no
// answer".
Variant TGridManager::RunHook(TOvraProc* hook, TQvComponent* self, const std::string& label,
                              const std::string& event_name, TColumnIndex* column, std::vector<Variant> args,
                              bool protect) {
  Variant result;
  if (!hook) return result;
  // The session's scripts run in its environment, made by the first script that needs it.
  TQvConfiguration* session = Session();
  if (!session) return result;
  TOvraEnvironment* environment = &ScriptEnvironmentOf(*session);
  TScriptCall call;
  call.self = self;
  call.event_name = event_name;
  // Column hooks are sent by their column, the record calculation by the grid component, the
  // other grid hooks by the grid.
  if (column)
    call.sender = column->Column;
  else if (event_name == "RecordCalculationCode")
    call.sender = grid_component_.get();
  else
    call.sender = this;
  call.column = column;
  call.grid = this;
  call.args = std::move(args);
  call.script_name = label;
  // The script writes its result through this pointer into the local variable, so the call must
  // not be kept beyond the run.
  call.result = &result;
  if (protect) {
    environment->ExecuteProcProtected(hook, call);
    return result;
  }
  // An unprotected run's failure reaches the caller; the callers' guards restore the grid's
  // flags and rows.
  environment->ExecuteProc(hook, call);
  return result;
}

// Vetoes just when the hook gave a value that converts to False. Empty and Null, as from a grid
// without the hook, let the deletion go on.
bool TGridManager::DeleteVetoed(const Variant& result) {
  const Variant& value = result.Deref();
  if (value.IsEmpty() || value.IsNull()) return false;
  try {
    return !value.ToBool();
  } catch (const std::exception&) {
    return false;  // a result that is no Boolean never vetoes
  }
}

// Negates first and converts afterwards, which differs from DeleteVetoed for numbers: OLE
// Automation's VarNot is bitwise on them, so 1 becomes -2, still true, and vetoes, while True (-1)
// becomes 0 and passes. A failure in either step does not veto.
bool TGridManager::CommitVetoed(const Variant& result) {
  const Variant& value = result.Deref();
  if (value.IsEmpty() || value.IsNull()) return false;
  Variant negated;
  if (FAILED(VarNot(value, negated))) return false;
  try {
    return negated.ToBool();
  } catch (const std::exception&) {
    return false;
  }
}

// --- The notification operations.

void TGridManager::StateChanged() {
  // Pasting ends before anyone is told, so the handler and the hooks already find it off.
  SetPasting(false);
  if (OnStateChanged) OnStateChanged(*this);
  // The C++ handler above hears of every state change, the scripts only once ActivateGrid has
  // switched the events on.
  if (!events_enabled_ || !grid_component_) return;
  RunHook(grid_component_->StateChangedCode(), grid_component_.get(), "grid state changed", "StateChangedCode");
  if (state_ == gmQuery)
    RunHook(grid_component_->ClearToFindCode(), grid_component_.get(), "clear to find", "ClearToFindCode");
}

void TGridManager::CurrentRecordChanged() {
  // A report run follows every move, also of a grid whose events are not switched on.
  NotifyGridRecordMoved(*this);
  if (!events_enabled_) return;
  if (OnRecordChanged) OnRecordChanged(*this, GetCurrentRecord());
  // A header grid tells its handler of the move but runs no record hooks or calculations.
  if (!IsHeaderGrid()) RecordChanged();
}

// Unlike StateChanged this does not wait for ActivateGrid: handler and hook run from the start, as
// they do in GridModified and GridStored.
void TGridManager::RecordCountChanged() {
  if (OnRecordCountChanged) OnRecordCountChanged(*this);
  if (grid_component_)
    RunHook(grid_component_->RecordCountChangedCode(), grid_component_.get(), "grid record count changed",
            "RecordCountChangedCode");
  NotifyGridAccessible(*this, EVENT_OBJECT_STATECHANGE);
}

void TGridManager::GridModified() {
  if (OnGridModified) OnGridModified(*this);
  if (grid_component_)
    RunHook(grid_component_->GridModifiedCode(), grid_component_.get(), "grid modified", "GridModifiedCode");
}

void TGridManager::GridStored() {
  if (OnGridStored) OnGridStored(*this);
  if (grid_component_)
    RunHook(grid_component_->GridStoredCode(), grid_component_.get(), "grid stored", "GridStoredCode");
}

void TGridManager::ActivateGrid() {
  // Must come first: StateChanged and CurrentRecordChanged skip their scripts while the flag is
  // off, and the calls below deliver the first notifications.
  events_enabled_ = true;
  UpdatePermissions();
  UpdateColumnStates(nullptr);
  StateChanged();
  DataChanged();
}

void TGridManager::RunClearToAddCode() {
  if (!events_enabled_ || !grid_component_) return;
  RunHook(grid_component_->ClearToAddCode(), grid_component_.get(), "clear to add", "ClearToAddCode");
}

// Runs the grid's hook, then the record calculation, then the columns' hooks and calculations, and
// last refreshes column states and detail display, so that these show what the scripts have set.
void TGridManager::RecordChanged() {
  if (!grid_component_) return;
  // The section's text is built only when a trace service records it: grids change records
  // by the thousand (a report walks every record).
  std::optional<TTraceSection> section;
  if (Debugging())
    section.emplace("Record changed notification for grid %1(%2)",
                    std::initializer_list<TTraceArg>{GridName(), std::to_string(grid_component_->ComponentKey())});
  try {
    RunHook(grid_component_->RecordChangedCode(), grid_component_.get(), "grid record changed", "RecordChangedCode");
    RecordCalculation(GetCurrentRecord());
    // Asked again after the scripts, which may have closed or emptied the data set.
    if (!IsDatasetActive() || dataset_->GetRecordCount() == 0) {
      MoveToRowQuietly(TitleOffset);
      return;
    }
    // The scripts may also have removed records. With one title row and 3 records, a row past them
    // moves to 3 - 1 + 1 = 3, unless it is the grid's last row, the one for a new record.
    if (Row() - TitleOffset >= dataset_->GetRecordCount() && Row() != RowCount() - 1)
      MoveToRowQuietly(dataset_->GetRecordCount() - 1 + TitleOffset);
    // The row for a new record has no current record, so the column hooks are left out.
    if (GetCurrentRecord() < 0) return;
    bool was_bypassing = false;
    {
      TFlagScope bypass(bypass_editors_, true);
      // Remembers whether an outer call had already bypassed the editors; if so, the refresh after
      // the loop is left out.
      was_bypassing = bypass.Saved();
      for (const auto& entry : display_columns_) {
        TColumnComponent* column = entry->Column;
        column->userModified_ = false;
        struct TUserModified {
          TColumnComponent* column;
          // Being a destructor, this also runs when a script throws or the loop moves on. It sets
          // the flag to true and does not bring back an earlier value.
          ~TUserModified() { column->userModified_ = true; }
        } restore{column};
        if (column->WhenFieldChanges())
          RunHook(column->WhenFieldChanges(), column, "when field changes " + column->ComponentName().substr(0, 79),
                  "WhenFieldChanges", entry.get());
        if (column->WhenCalculated() == 'R') {
          const Variant result =
              RunHook(column->CalculationCode(), column, "calculation code", "CalculationCode", entry.get());
          // An empty result means the script returned nothing and the column keeps its value; a
          // Null result is not empty and is stored.
          if (!result.IsEmpty()) column->SetVariantValue(result);
        }
      }
    }
    if (!was_bypassing) {
      {
        TFlagScope record_states(record_states_, true);
        UpdateColumnStates(nullptr);
      }
      if (display_mode_ == dmDetail) {
        PopulateDetail(-1, nullptr);
        // The focus goes to a detail control only if the grid or its scroll area had it, so a
        // change in the background takes it from no other window.
        if (hasFocus() || internal_scroll_->hasFocus()) FocusDetailControl(false);
      }
    }
  } catch (const std::exception& e) {
    if (section) section->Fail(e.what());
    throw;
  }
}

void TGridManager::RecordCalculation(int record) {
  if (!IsDatasetActive() || !grid_component_) return;
  if (display_mode_ == dmTabular) {
    const int first = TopRow() - TitleOffset;
    // The upper bound is inclusive to take in the half-shown row. With TopRow() 11, one title row
    // and 5 visible rows, records 10 to 15 are calculated; others keep their mark until a later
    // call finds them in view.
    if (record < first || record > first + VisibleRowCount()) return;
  } else if (record != GetCurrentRecord()) {
    return;
  }
  if (record < 0 || record >= dataset_->GetRecordCount() || !dataset_->GetNeedsCalculation(-1, record)) return;
  const int row_before = Row();
  {
    TFlagScope bypass(bypass_editors_, true);
    // The record may be the row half shown below the last whole one: the script's current
    // record moves there and back without scrolling, since the grid may be painting its rows.
    struct TRestoreRow {
      TGridManager* grid;
      int row;
      ~TRestoreRow() { grid->MoveToRowQuietly(row, false); }
    } restore{this, row_before};
    if (record + TitleOffset != Row()) MoveToRowQuietly(record + TitleOffset, false);
    // Cleared before the hook runs, so a nested call for the same record stops at the check above
    // instead of running the script again.
    dataset_->SetNeedsCalculation(-1, record, false);
    RunHook(grid_component_->RecordCalculationCode(), grid_component_.get(),
            "record calculation code " + GridName().substr(0, 84), "RecordCalculationCode");
  }
  // The restoring move has been made at the closing brace, so a difference here means that the
  // grid ended on another row, and that is announced.
  if (Row() != row_before) CurrentRecordChanged();
}

// --- The data set's notifications.

bool TGridManager::QueryModesAgree() const {
  // True when grid and data set are both in query mode or both out of it. While just one has
  // switched, the notifications are dropped. A missing data set gives false, which also guards the
  // callers' later use of dataset_.
  if (!dataset_) return false;
  return (dataset_->GetMode() == smQuery) == (GetMode() == gmQuery);
}

void TGridManager::RunColumnDataChanged(TColumnIndex& entry) {
  // A hook that writes to its own column would come back here through CellChangedNotification. The
  // flag belongs to one column, so other columns' hooks still run.
  if (entry.HookRunning) return;
  TFlagScope running(entry.HookRunning, true);
  RunHook(entry.Column->ColumnDataChangedCode(), entry.Column,
          CutLabel("grid column changes " + entry.Column->ComponentName(), 80), "ColumnDataChangedCode", &entry);
}

void TGridManager::DataChanged() {
  if (notifications_suspended_ || !QueryModesAgree()) return;
  // An index equal to the record count is allowed, being the row for a new record: with 3 records
  // index 3 stays and 4 goes back to the first row.
  if (dataset_->GetRecordCount() == 0 || Row() - TitleOffset > dataset_->GetRecordCount())
    MoveToRowQuietly(TitleOffset);
  if (Live()) {
    // While this is up CellChangedNotification returns at once, so cells written by the hooks
    // below cause no notifications of their own.
    TFlagScope in_change(in_data_change_, true);
    TFlagScope populating(populating_, true);
    TTraceSection section("Invalidate grid notification %1(%2)",
                          {GridName(), std::to_string(grid_component_ ? grid_component_->ComponentKey() : 0)});
    ResetDisplay(Row());
    if (grid_component_)
      RunHook(grid_component_->GridDataChangedCode(), grid_component_.get(), "grid row changed", "GridDataChangedCode");
    for (const auto& entry : display_columns_) RunColumnDataChanged(*entry);
    if (!IsHeaderGrid()) {
      if (display_mode_ == dmDetail && state_ != gmQuery) PopulateDetail(-1, nullptr);
      UpdateColumnStates(nullptr);
      RecordChanged();
    }
  }
  UpdateSeenChangeCount();
  UpdateModifiedFromRecords(false);
}

void TGridManager::CellChangedNotification(int field, int record) {
  if (in_data_change_ || notifications_suspended_ || !QueryModesAgree()) return;
  // -1 stands for the record as a whole, not a field's value, so it leaves the modified state
  // alone.
  if (field != -1) UpdateModifiedFromRecords(false);
  InvalidateRowOfRecord(record);
  // The grid should have one row more than the records: with 3 records and one title row,
  // RowCount() is 5 and 5 - 1 = 3 + 1. Any other count rebuilds the display.
  if (RowCount() - TitleOffset != dataset_->GetRecordCount() + 1) ResetDisplay(-1);
  if (!Live()) return;
  const int col = GetColumnOfDataIndex(field);
  // No column shows this field, so there is no hook to run and no detail control to fill.
  if (col < 0) return;
  RunColumnDataChanged(DisplayColumnEntry(col));
  // Refills just the changed column's control, and not while DataChanged is at work, which fills
  // the whole detail display itself.
  if (record == GetCurrentRecord() && display_mode_ == dmDetail && !populating_)
    PopulateDetail(record, DisplayColumnEntry(col).Column);
}

}  // namespace qv
