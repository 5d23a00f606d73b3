// TGridManager: what a record receives at both ends of its life in the grid (the defaults of a
// new record or query row, the keys, update stamps and calculations before a commit) and the
// commit itself with the commit scripts the data server runs around its transaction.

#include <algorithm>

#include "config/qv_configuration.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"

namespace qv {

namespace {

// Commit posts the open edit, prepares the new and changed records, runs the before-commit script
// and hands the dataset to the server, then finds the current record again by its key.
// MassageRecord works out which fields take generated keys, and PrepareRecords applies them record
// by record together with update stamps and calculations. SetRecordDefaults does the matching work
// when a record is created. During a commit the grid registers itself with the server and holds
// its two transaction scripts in fields, from which DuringTransaction and AfterCommit run them.
// Flags changed on the way are put back by small local guard objects, even when a script throws.
std::string KeyOf(const TQvComponent* component) {
  return component ? std::to_string(component->ComponentKey()) : std::string("0");
}

std::string Cut(const std::string& text, std::size_t limit) {
  return text.size() > limit ? text.substr(0, limit) : text;
}

}  // namespace

// --- Record defaults.

void TGridManager::SetRecordDefaults(int record) {
  // Scripts run below can move the current row. The guard returns to the starting row if it still
  // exists, and resets detail_updating_ on the early return as well.
  struct TRestore {
    TGridManager& grid;
    bool detail_updating;
    int row;
    ~TRestore() {
      grid.detail_updating_ = detail_updating;
      if (grid.Row() != row && row < grid.RowCount()) grid.MoveToRowQuietly(row);
    }
  } restore{*this, detail_updating_, Row()};
  detail_updating_ = true;
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return;
  // Sets the three low permission bits. One of them, 2, is the bit PasteBlock demands before it
  // writes to a record.
  dataset_->SetPermissions(record, 7);
  for (int col = 0; col < DisplayColumnListCount(); ++col) {
    TColumnComponent* column = DisplayColumnEntry(col).Column;
    // A query row takes only the default search values; initial values belong to real records and
    // are skipped.
    if (state_ == gmQuery) {
      if (!column->DefaultSearchValue().empty()) SetCell(col, record, column->DefaultSearchValue().c_str());
      continue;
    }
    std::string text;
    // An Initial of 1000 or more repeats the text of the record above: record 5 copies from record
    // 4. Record 0 has none above it and falls through to GetInitialValue.
    if (column->Initial() >= 1000 && record >= 1) {
      text = GetCellText(col, record - 1);
      SetCell(col, record, text.c_str());
    } else if (column->GetInitialValue(text, record)) {
      SetCell(col, record, text.c_str());
    }
  }
  TTraceSection section("Executing InitializeField procedures for grid %1(%2)",
                        {GridName(), KeyOf(grid_component_.get())});
  try {
    // Runs only after every column has its initial value, so a script that reads another field
    // finds its default already there.
    for (int col = 0; col < DisplayColumnListCount(); ++col) {
      TColumnComponent* column = DisplayColumnEntry(col).Column;
      if (!column->InitializeField()) continue;
      // The row is set again before each script, so one that moved to another record does not make
      // the next work on the wrong one.
      MoveToRowQuietly(record + TitleOffset);
      if (auto* editor = dynamic_cast<IGridEditor*>(column->GetInternalControl())) editor->RunInitializeField();
    }
    for (int col = 0; col < DisplayColumnListCount(); ++col) {
      TColumnIndex& entry = DisplayColumnEntry(col);
      TColumnComponent* column = entry.Column;
      // While a column's scripts run, bypass_editors_ is on and the column counts as not modified
      // by the user. Afterwards the bypass returns to its old value and userModified_ becomes
      // true, whatever it was before.
      struct TBypass {
        TGridManager& grid;
        TColumnComponent* column;
        bool bypass;
        ~TBypass() {
          grid.bypass_editors_ = bypass;
          column->userModified_ = true;
        }
      } bypass{*this, column, bypass_editors_};
      bypass_editors_ = true;
      column->userModified_ = false;
      if (column->WhenFieldChanges()) {
        MoveToRowQuietly(record + TitleOffset);
        RunHook(column->WhenFieldChanges(), column, "when field changes " + Cut(column->ComponentName(), 79),
                "WhenFieldChanges", &entry);
      }
      if (column->WhenCalculated() == 'R' && column->CalculationCode()) {
        MoveToRowQuietly(record + TitleOffset);
        Variant result = RunHook(column->CalculationCode(), column, "calculation code", "CalculationCode", &entry);
        ResolveDefaultProperty(result, true);
        // An empty result means the script returned nothing, and the initial value stays. A Null
        // is not empty, so it is written.
        if (!result.IsEmpty()) column->SetVariantValue(result);
      }
    }
  } catch (const std::exception& e) {
    section.Fail(e.what());
    // The failure is recorded in the trace and passed on; the caller has to deal with a record
    // that may be only partly filled.
    throw;
  }
}

void TGridManager::ApplyUpdateStamps(int record) {
  if (state_ == gmQuery || record < 0) return;
  for (int col = 0; col < DisplayColumnListCount(); ++col) {
    std::string text;
    // Columns without an update value return false and keep their text.
    if (DisplayColumnEntry(col).Column->GetUpdateValue(text)) SetCell(col, record, text.c_str());
  }
}

// Builds one entry per source table, listing all its identity fields. Two identity columns of the
// same table thus share an entry and later receive the same key number. The entry's key name comes
// from the first such column met.
TIdentityMap TGridManager::MassageRecord() {
  TIdentityMap map;
  if (!IsDatasetActive()) return map;
  for (const TUpdateColumn& target : target_columns_) {
    const int field = dataset_->GetColumnIndex(target.SourceColumnName);
    if (field < 0) {
      ReportConfigurationError(Session(), "TGridManager.MassageRecord: Could not find column " +
                                              target.SourceColumnName + " in DBServer list!");
      // A target column missing from the dataset is reported and skipped; the remaining ones are
      // still handled.
      continue;
    }
    TColumnComponent* column = GetColumnByName(target.SourceColumnName);
    if (!column || !column->Identity()) continue;
    auto at =
        std::lower_bound(map.begin(), map.end(), target.SourceTableName,
                         [](const TIdentityEntry& e, const std::string& t) { return CompareText(e.Table, t) < 0; });
    if (at == map.end() || !SameText(at->Table, target.SourceTableName))
      at = map.insert(
          at, TIdentityEntry{target.SourceTableName,
                             target.TargetColumnName.empty() ? target.SourceColumnName : target.TargetColumnName,
                             {}});
    at->Columns.push_back(field);
  }
  return map;
}

bool TGridManager::PrepareRecordForCommit(int record, const TIdentityMap& tables) {
  TDBServer* server = Server();
  if (!server || !IsDatasetActive()) return false;
  try {
    // Called before the status is read, so a change it makes to the record is taken into account
    // below.
    if (server->GridFlags().PrepareRecord) server->GridFlags().PrepareRecord(record);
    // The two low bits tell how the record is saved: 2 is treated as added and gets keys, 3 as
    // changed and gets update stamps.
    const int status = dataset_->GetRecordStatus(record) & 3;
    if (status == 2) {
      for (const TIdentityEntry& identity : tables) {
        // Where the server names an identity column for the table, no key is drawn here.
        if (!server->IdentityColumn(identity.Table).empty()) continue;
        const std::int32_t key = dataset_->GetNextKey(identity.KeyName, key_batch_);
        for (int field : identity.Columns) dataset_->SetAsInteger(field, record, key);
      }
    } else if (status == 3) {
      ApplyUpdateStamps(record);
    }
    struct TPopulating {
      bool& flag;
      bool saved;
      ~TPopulating() { flag = saved; }
    } populating{populating_, populating_};
    populating_ = true;
    for (int col = 0; col < DisplayColumnListCount(); ++col) {
      TColumnIndex& entry = DisplayColumnEntry(col);
      TColumnComponent* column = entry.Column;
      const char when = column->WhenCalculated();
      // Code A runs for added records and U for changed ones. Keys and stamps are already in
      // place, so a calculation can use them.
      if (!column->CalculationCode() || !((status == 2 && when == 'A') || (status == 3 && when == 'U'))) continue;
      Variant result = RunHook(column->CalculationCode(), column,
                               status == 2 ? "calculation code (add)" : "calculation code (update)", "CalculationCode",
                               &entry, {}, false);
      ResolveDefaultProperty(result, true);
      if (!result.IsEmpty()) SetAsVariant(col, record, result);
    }
  } catch (const std::exception& e) {
    // The error is attached to the record rather than thrown. The false result stops
    // PrepareRecords and makes Commit give up before anything is sent.
    dataset_->AddRecordMessage(record, e.what());
    return false;
  }
  return true;
}

void TGridManager::PrepareRecords(int from, const TIdentityMap& tables, bool& ok) {
  // The count is fixed here, so records that scripts add during the loop are not visited; Commit
  // makes a second pass for those.
  const int count = dataset_->GetRecordCount();
  int new_records = 0;
  for (int record = from; record < count; ++record)
    new_records += (dataset_->GetRecordStatus(record) & (3 | rsGridDeleted)) == 2;
  TDBServer* server = Server();
  const int session_batch = server && server->Session() ? server->Session()->KeyCount() : 0;
  struct TRestore {
    TGridManager& grid;
    int batch;
    bool preparing;
    ~TRestore() {
      grid.key_batch_ = batch;
      if (TDBServer* s = grid.Server()) s->GridFlags().Preparing = preparing;
    }
  } restore{*this, key_batch_, server ? server->GridFlags().Preparing : false};
  // The batch passed to GetNextKey covers at least the new records. A session count of 10 with 25
  // new records gives 25, with 3 it gives 10, and if both are 0 the value becomes -1.
  key_batch_ = std::max(session_batch, new_records);
  if (key_batch_ <= 0) key_batch_ = -1;
  if (server) server->GridFlags().Preparing = true;
  // Stops at the first record that fails. The caller must pass ok as true, or nothing is prepared.
  for (int record = from; ok && record < count; ++record)
    if (!(dataset_->GetRecordStatus(record) & rsGridDeleted)) ok = PrepareRecordForCommit(record, tables);
}

namespace {

// Reports each visible, editable column of `grid` whose changed values no target column writes,
// so that a value typed there is never dropped without a word.
void ReportUnsavedColumns(TGridManager& grid) {
  TDataSetComponent* data = grid.Dataset();
  const int count = data ? data->GetRecordCount() : 0;
  for (int col = 0; col < grid.DisplayColumnListCount(); ++col) {
    TColumnIndex& entry = grid.DisplayColumnEntry(col);
    TColumnComponent* column = entry.Column;
    if (!column || entry.DataIndex < 0 || entry.Calculated || !column->IsVisible() || column->ReadOnly() ||
        !column->TargetColumnName().empty())
      continue;
    for (int record = 0; record < count; ++record) {
      const int status = data->GetRecordStatus(record);
      if ((status & rsGridDeleted) || (status & 3) < 2 || !grid.GetCellModified(col, record)) continue;
      ReportConfigurationError(grid.Session(),
                               "TGridManager.Commit: '" + column->GetCaption() + "' (" +
                                   std::to_string(column->ComponentKey()) +
                                   ") has no TargetColumnName: the values entered in it are not saved.");
      // One changed record is enough; a column is reported once per commit, not once per record.
      break;
    }
  }
}

}  // namespace

// --- Commit.

void TGridManager::RunAfterFind() {
  if (grid_component_) RunHook(grid_component_->AfterFindCode(), grid_component_.get(), "after find", "AfterFindCode");
}

bool TGridManager::Commit(bool header_commit) {
  // The value still in the open editor must reach the dataset first, or the dirty test below would
  // miss it.
  if (!PostPendingEdit()) return false;
  TDBServer* server = Server();
  if (!server || !IsDatasetActive()) return false;
  server->ClearRecordErrors();
  struct TRestore {
    TGridManager& grid;
    bool detail_updating;
    ~TRestore() { grid.detail_updating_ = detail_updating; }
  } restore{*this, detail_updating_};
  detail_updating_ = true;
  TTraceSection section("Committing grid %1(%2)", {GridName(), KeyOf(grid_component_.get())});
  try {
    const int row_count = RowCount();
    const int records_before = dataset_->GetRecordCount();
    bool answer = false;
    std::unique_ptr<TPrimaryKeyValuesList> keys;
    // A pending refresh takes the full path even without changes, but then skips the
    // required-field check and the first preparation pass.
    if (server->IsDirty() || server->RefreshPending()) {
      TIdentityMap tables;
      if (server->IsDirty()) {
        if (!CheckRequiredFields(GetCurrentRecord())) return false;
        ReportUnsavedColumns(*this);
        tables = MassageRecord();
        bool ok = true;
        PrepareRecords(0, tables, ok);
        if (!ok) return false;
      }
      const Variant veto = grid_component_ ? RunHook(grid_component_->BeforeCommitCode(), grid_component_.get(),
                                                     "grid before commit", "BeforeCommitCode")
                                           : Variant();
      if (CommitVetoed(veto)) {
        // After a veto the changes stay in the dataset. The display is rebuilt because the script
        // may have altered values, and no commit takes place.
        UpdateModifiedFromRecords(true);
        if (display_mode_ == dmTabular)
          InvalidateGrid();
        else
          PopulateDetail(-1, nullptr);
        UpdateColumnStates(nullptr);
        return false;
      }
      // Records added since the start, for instance by the before-commit script, still need keys
      // and calculations. The key map is built here if the first pass was skipped.
      if (dataset_->GetRecordCount() > records_before) {
        if (tables.empty()) tables = MassageRecord();
        bool ok = true;
        PrepareRecords(records_before, tables, ok);
        if (!ok) return false;
      }
      // Taken after preparation, so keys drawn for a new record are included, and before the
      // commit, after which row numbers can no longer be relied on.
      keys = GetPrimaryKeyValues(Row());
      during_transaction_code_ = grid_component_ ? grid_component_->DuringTransactionCode() : nullptr;
      after_commit_code_ = grid_component_ ? grid_component_->AfterCommitCode() : nullptr;
      // Registers this grid for the length of the commit only. On leaving the block, by exception
      // too, the former grid manager, header flag and quiet state return and both script fields
      // are cleared.
      struct TCommitting {
        TGridManager& grid;
        TDBServer& server;
        ICommitGrid* previous;
        bool header_commit;
        bool quiet;
        ~TCommitting() {
          server.SetGridManager(previous);
          server.GridFlags().HeaderCommit = header_commit;
          grid.dataset_->SetQuiet(quiet);
          grid.during_transaction_code_ = nullptr;
          grid.after_commit_code_ = nullptr;
        }
      } committing{*this, *server, server->GridManager(), server->GridFlags().HeaderCommit, dataset_->GetQuiet()};
      server->SetGridManager(this);
      server->GridFlags().HeaderCommit = header_commit;
      dataset_->SetQuiet(IsHeaderGrid());
      answer = dataset_->Commit(table_update_order_, target_columns_);
      if (!IsHeaderGrid()) RunAfterFind();
      detail_updating_ = false;
      // The grid follows the dataset: if changes remain after the commit, it still counts as
      // modified.
      SetModified(dataset_->Dirty());
    } else {
      keys = GetPrimaryKeyValues(Row());
      // With nothing to save, changed data only leads to the filter being applied again, quietly.
      // The quiet state is put back by hand on both the normal and the failing path.
      if (GetModified() || data_changed_) {
        const bool quiet = dataset_->GetQuiet();
        dataset_->SetQuiet(true);
        try {
          dataset_->ApplyFilter();
        } catch (...) {
          dataset_->SetQuiet(quiet);
          throw;
        }
        dataset_->SetQuiet(quiet);
      }
      if (!IsHeaderGrid()) RunAfterFind();
      answer = true;
      detail_updating_ = false;
      SetModified(false);
      if (current_column_ && current_column_->Editor()) current_column_->Editor()->SetModified(false);
    }
    if (keys && keys->Count() > 0) {
      // Looks for the record that was current before. If it is no longer found, the display is
      // reset with -1, and a header grid also announces the change of record.
      const int found = FindRecordByKey(*keys);
      ResetDisplay(found);
      if (found < 0 && IsHeaderGrid()) CurrentRecordChanged();
    } else {
      ResetDisplay(-1);
      // The state follows the row: insert on the trailing row, browse on a record.
      if (state_ == gmInsert || state_ == gmBrowse) SetState(Row() == RowCount() - 1 ? gmInsert : gmBrowse);
      CurrentRecordChanged();
    }
    if (RowCount() != row_count) RecordCountChanged();
    if (answer && display_mode_ == dmDetail) {
      PopulateDetail(-1, nullptr);
      UpdateColumnStates(nullptr);
      if (IsFocusWithin(internal_scroll_.get())) FocusDetailControl(false);
    }
    return answer;
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

Variant TGridManager::DuringTransaction() {
  const Variant result = RunHook(during_transaction_code_, grid_component_.get(), "during transaction",
                                 "DuringTransactionCode", nullptr, {}, false);
  // True tells the caller that the script vetoed the transaction; an empty value lets it go on.
  // Exceptions are not caught here and reach the caller.
  return CommitVetoed(result) ? Variant(true) : Variant();
}

void TGridManager::AfterCommit() {
  try {
    RunHook(after_commit_code_, grid_component_.get(), "after commit", "AfterCommitCode");
  } catch (const std::exception& e) {
    // A failing script is only reported, so it cannot make a commit that has already happened look
    // failed.
    ReportConfigurationError(Session(), std::string("TGridManager.AfterCommit: ") + e.what());
  }
}

void TGridManager::BeforeFind() {
  if (!grid_component_) return;
  try {
    RunHook(grid_component_->BeforeFindCode(), grid_component_.get(), "before find", "BeforeFindCode");
  } catch (const std::exception& e) {
    // Reported without being rethrown, so a broken script does not prevent the search.
    // RunAfterFind has no such catch and lets its errors through.
    ReportConfigurationError(Session(), std::string("TGridManager.BeforeFind: ") + e.what());
  }
}

}  // namespace qv
