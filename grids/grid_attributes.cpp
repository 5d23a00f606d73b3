// TGridManager: the cell and record attributes scripts set (colours, required, optional,
// read-only, visible), record marks, cell status, record permissions and the grid's effective
// permissions, and the small lookups of the grid interface.

#include <QApplication>

#include "config/qv_configuration.h"
#include "database/connection/session_window.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"
#include "shell/window_message.h"

namespace qv {

// --- Attribute objects.

IDrawCellInfo* TGridManager::CellInfoForRead(int col, int record) {
  // Column -1 stands for the record as a whole and reaches the data set as field -1. A column of 0
  // or more must first map to a field through GetDataIndex, and one that doesn't map ends in null.
  if (!IsDatasetActive() || col < -1 || record < 0) return nullptr;
  const int field = col == -1 ? -1 : GetDataIndex(col);
  if (col != -1 && field < 0) return nullptr;
  IDrawCellInfo* info = dataset_->GetCellInfo(field, record);
  // An info object whose GetExists is false counts as none, so the getters below need only a null
  // test before falling back to clNone or 0.
  return info && info->GetExists() ? info : nullptr;
}

bool TGridManager::RecordHasCellInfo(int record) {
  return IsDatasetActive() && record >= 0 && dataset_->HasCellInfo(record);
}

// The strict counterpart of CellInfoForRead: where the read returns null, this throws
// EGridManagerError with the caller's refusal text. The setters rely on that, since they use the
// reference at once. A refused cell leaves by the exception before AttributeChanged runs, so
// nothing is repainted for it.
IDrawCellInfo& TGridManager::CellInfoForUpdate(int col, int record, const char* refusal) {
  IDrawCellInfo* info = nullptr;
  if (IsDatasetActive() && col >= -1 && record >= 0) {
    const int field = col == -1 ? -1 : GetDataIndex(col);
    if (col == -1 || field >= 0) info = dataset_->GetCellInfoForUpdate(field, record);
  }
  if (!info || !info->GetExists()) throw EGridManagerError(refusal);
  return *info;
}

// Runs after each attribute setter. A colour only affects painting: the row or cell is
// invalidated, and the cell editor is restyled if it stands on the current record. The other
// attributes change what can be done in a cell, so for the current record the column states are
// worked out again.
void TGridManager::AttributeChanged(int col, int record, bool colour) {
  const bool current = record == GetCurrentRecord();
  if (colour) {
    if (col == -1)
      InvalidateRowOfRecord(record);
    else
      InvalidateCell(col, record);
    if (current && col >= 0) StyleCellEditor(col, record);
    return;
  }
  // Columns here count from the first data column, which is the grid column less IndicatorOffset.
  // So -IndicatorOffset is grid column 0, and a change to the whole record repaints that cell of
  // its row.
  InvalidateCell(col == -1 ? -IndicatorOffset : col, record);
  // Null stands for a change to the whole record, where no single column can be named.
  if (current) UpdateColumnStates(col == -1 ? nullptr : GetColumnComponent(col));
}

std::int32_t TGridManager::GetCellBackgroundColor(int col, int record) {
  IDrawCellInfo* info = CellInfoForRead(col, record);
  return info ? info->GetBackgroundColor() : clNone;
}
std::int32_t TGridManager::GetCellForegroundColor(int col, int record) {
  IDrawCellInfo* info = CellInfoForRead(col, record);
  return info ? info->GetForegroundColor() : clNone;
}
// The new colour is stored before AttributeChanged, because the repaint and the editor styling it
// sets off have to find the new value.
void TGridManager::SetCellBackgroundColor(int col, int record, std::int32_t color) {
  CellInfoForUpdate(col, record, "This cell cannot accept a CellBackGround color (is it the last row?)")
      .SetBackgroundColor(color);
  AttributeChanged(col, record, true);
}
void TGridManager::SetCellForegroundColor(int col, int record, std::int32_t color) {
  CellInfoForUpdate(col, record, "This cell cannot accept a CellForeGround color (is it the last row?)")
      .SetForegroundColor(color);
  AttributeChanged(col, record, true);
}

// 0 means that no attribute applies, and it is also the answer for a cell without an info object.
// The same holds for the three getters that follow.
int TGridManager::GetCellRequired(int col, int record) {
  IDrawCellInfo* info = CellInfoForRead(col, record);
  return info ? info->GetRequired() : 0;
}
int TGridManager::GetCellOptional(int col, int record) {
  IDrawCellInfo* info = CellInfoForRead(col, record);
  return info ? info->GetOptional() : 0;
}
int TGridManager::GetCellReadOnly(int col, int record) {
  // Without a server the attribute is not consulted and the cell reports 0, even if a script has
  // set a value on it.
  if (!Server()) return 0;
  IDrawCellInfo* info = CellInfoForRead(col, record);
  return info ? info->GetReadOnly() : 0;
}
int TGridManager::GetCellVisible(int col, int record) {
  IDrawCellInfo* info = CellInfoForRead(col, record);
  return info ? info->GetVisible() : 0;
}
void TGridManager::SetCellRequired(int col, int record, int value) {
  CellInfoForUpdate(col, record, "This cell cannot accept a CellRequired?").SetRequired(static_cast<TriState>(value));
  AttributeChanged(col, record, false);
}
void TGridManager::SetCellOptional(int col, int record, int value) {
  CellInfoForUpdate(col, record, "This cell cannot accept a CellOptional?").SetOptional(static_cast<TriState>(value));
  AttributeChanged(col, record, false);
}
void TGridManager::SetCellReadOnly(int col, int record, int value) {
  CellInfoForUpdate(col, record, "This cell cannot accept a CellReadOnly?").SetReadOnly(static_cast<TriState>(value));
  AttributeChanged(col, record, false);
}
void TGridManager::SetCellVisible(int col, int record, int value) {
  CellInfoForUpdate(col, record, "This cell cannot accept a CellVisible?").SetVisible(static_cast<TriState>(value));
  AttributeChanged(col, record, false);
}

// Combines the editor's own state with the cell attribute. The attribute can only tighten: 1 makes
// an editable cell read-only, while no other value lifts a read-only state of the editor. A column
// without an editor cannot be edited and counts as read-only.
bool TGridManager::IsCellReadOnly(int col, int record) {
  TColumnComponent* column = GetColumnComponent(col);
  IColumnEditor* editor = column ? column->Editor() : nullptr;
  if (!editor) return true;
  return editor->ReadOnly() || GetCellReadOnly(col, record) == 1;
}

bool TGridManager::IsCellVisible(int col, int record) {
  TColumnComponent* column = GetColumnComponent(col);
  if (!column) return true;
  // Only an explicit 2 hides the cell. Comparing with 1 instead would hide every cell that has no
  // attribute, as those report 0. The attribute cannot show a cell whose column is hidden.
  return column->IsVisible() && GetCellVisible(col, record) != 2;
}

// --- Record marks and cell status.

bool TGridManager::GetRecordBookmarked(int record) {
  return IsDatasetActive() && record >= 0 && record < dataset_->GetRecordCount() &&
         (dataset_->GetRecordStatus(record) & rsGridBookmarked) != 0;
}

// Records outside the data set are ignored without an error.
void TGridManager::SetRecordBookmarked(int record, bool on) {
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return;
  const int status = dataset_->GetRecordStatus(record);
  // The status word also carries other marks, such as stored and deleted, so a single bit is
  // switched and the rest is written back as read.
  dataset_->SetRecordStatus(record, on ? status | rsGridBookmarked : status & ~rsGridBookmarked);
  InvalidateCell(-IndicatorOffset, record);
}

// Reads the records in turn up to the first marked one, so a grid without bookmarks costs a pass
// over the whole data set.
bool TGridManager::HasBookmarks() {
  if (!IsDatasetActive()) return false;
  for (int record = 0; record < dataset_->GetRecordCount(); ++record)
    if (dataset_->GetRecordStatus(record) & rsGridBookmarked) return true;
  return false;
}

bool TGridManager::GetRecordFlag100(int record) {
  return IsDatasetActive() && record >= 0 && record < dataset_->GetRecordCount() &&
         (dataset_->GetRecordStatus(record) & rsGridFlag100) != 0;
}

void TGridManager::SetRecordFlag100(int record, bool on) {
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return;
  const int status = dataset_->GetRecordStatus(record);
  dataset_->SetRecordStatus(record, on ? status | rsGridFlag100 : status & ~rsGridFlag100);
}

// Returns 0 for a column without a field, an inactive data set or a record out of range. With 0
// all five queries below answer false.
int TGridManager::CellStatus(int col, int record) {
  const int field = GetDataIndex(col);
  if (field < 0 || !IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return 0;
  return dataset_->GetCellStatus(field, record);
}

// The first three queries compare the whole value of the low three bits, the last two test one
// bit. Status 3 is therefore updated and modified but not stored, and status 2 is not stored and
// modified. With the deleted bit set, as in 5 (4 + 1), none of the first three is true.
bool TGridManager::GetCellStored(int col, int record) { return (CellStatus(col, record) & 7) == 1; }
bool TGridManager::GetCellUpdated(int col, int record) { return (CellStatus(col, record) & 7) == 3; }
bool TGridManager::GetCellNotStored(int col, int record) { return (CellStatus(col, record) & 7) == 2; }
bool TGridManager::GetCellModified(int col, int record) { return (CellStatus(col, record) & 2) != 0; }
bool TGridManager::GetCellDeleted(int col, int record) { return (CellStatus(col, record) & 4) != 0; }

void TGridManager::SetCellModified(int col, int record, bool on) {
  const int field = GetDataIndex(col);
  // This also protects the DisplayColumnEntry lookup below, which is reached only for a column
  // that has a field.
  if (field < 0 || !IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return;
  dataset_->SetCellModified(field, record, on);
  if (IColumnEditor* editor = DisplayColumnEntry(col).Column->Editor()) editor->SetModified(on);
  UpdateModifiedFromRecords(false);
}

// --- Permissions.

namespace {
// Data set order (1 read, 2 write, 4 delete) and automation order (4 read, 2 write, 1 delete)
// are each other's mirror.
int MirrorPermissions(int bits) { return ((bits & 1) ? 4 : 0) | (bits & 2) | ((bits & 4) ? 1 : 0); }
}  // namespace

// Scripts see the automation order. A data set value of 3 (read and write) comes back as 4 + 2 =
// 6.
int TGridManager::GetRecordPermissions(int record) {
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return 0;
  return MirrorPermissions(dataset_->GetPermissions(record));
}

void TGridManager::SetRecordPermissions(int record, int bits) {
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return;
  // The mirror is its own inverse, so the same function serves both directions: 6 from a script is
  // stored as 3. Bits above the lowest three are dropped.
  dataset_->SetPermissions(record, MirrorPermissions(bits));
  // The refresh is posted as a message instead of being carried out inside this call.
  PostWindowMessageOnce(this, new TWindowMessageEvent(PM_GRIDREFRESH));
}

// True only for a stored record without the write bit. New records and records out of range answer
// false, so callers must check the right to add by themselves.
bool TGridManager::RecordLacksWrite(int record) {
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return false;
  return (dataset_->GetRecordStatus(record) & rsGridStored) && !(dataset_->GetPermissions(record) & 2);
}

// Starts from the grid's four rights. The current record can only take the delete right away;
// find, update and add pass through unchanged.
int TGridManager::GetPermissionSet() {
  int set = (CanFind ? gpFind : 0) | (CanUpdate ? gpUpdate : 0) | (CanDelete ? gpDelete : 0) | (CanAdd ? gpAdd : 0);
  // These defaults restrict nothing. They stay in force when there is no current record in the
  // data set, in query mode and while the server is fetching.
  int status = 0, permissions = 7;
  const int record = GetCurrentRecord();
  TDBServer* server = Server();
  if (record >= 0 && state_ != gmQuery && !(server && server->IsFetching()) && IsDatasetActive() &&
      record < dataset_->GetRecordCount()) {
    status = dataset_->GetRecordStatus(record);
    permissions = dataset_->GetPermissions(record);
  }
  if (!(permissions & 2) || (status & rsGridDeleted)) set &= ~gpDelete;
  return set;
}

// In query mode, rows already in the data set can be edited and a row past them needs CanFind.
// Otherwise a record in the data set can be edited unless it is deleted. With 5 records in the
// data set and a GetRecordCount of 6, record 4 depends on its deleted mark, record 5 on CanAdd,
// and record 6 is accepted.
bool TGridManager::CanEditRecord(int record) {
  if (state_ == gmQuery) {
    const int query_rows = IsDatasetActive() ? dataset_->GetRecordCount() : 0;
    return record >= query_rows ? CanFind : true;
  }
  const int count = GetRecordCount();
  if (record >= count) return true;
  if (IsDatasetActive() && record >= 0 && record < dataset_->GetRecordCount())
    return !(dataset_->GetRecordStatus(record) & rsGridDeleted);
  return CanAdd;
}

// One visible cell on a record of the data set is enough; the scan ends there.
bool TGridManager::CanCopySelection() {
  if (state_ == gmQuery) return true;
  if (display_mode_ != dmTabular) return false;
  const TGridRect selection = Selection();
  // A selection that begins left of the first data column takes in the indicator area and is
  // refused as a whole.
  if (selection.Left < IndicatorOffset) return false;
  for (int row = selection.Top; row <= selection.Bottom; ++row) {
    const int record = row - TitleOffset;
    // Title rows give a negative record, and rows past the data set have no record to read. Both
    // are skipped, and the rest of the selection can still qualify.
    if (record < 0 || !IsDatasetActive() || record >= dataset_->GetRecordCount()) continue;
    for (int grid_col = selection.Left; grid_col <= selection.Right; ++grid_col)
      if (IsCellVisible(grid_col - IndicatorOffset, record)) return true;
  }
  return false;
}

// Asks whether at least one selected cell could take a change, not whether all could. In detail
// mode only the current column counts. In tabular mode a stored record needs CanUpdate, while a
// new one needs CanAdd and a column whose key is not numbered by the save.
bool TGridManager::CanModifySelection() {
  if (state_ == gmQuery) return true;
  if (display_mode_ == dmDetail) return !(current_column_ && current_column_->ReadOnly());
  const TGridRect selection = Selection();
  if (selection.Left < IndicatorOffset) return false;
  for (int row = selection.Top; row <= selection.Bottom; ++row) {
    const int record = row - TitleOffset;
    if (record < 0 || !IsDatasetActive() || record >= dataset_->GetRecordCount()) continue;
    for (int grid_col = selection.Left; grid_col <= selection.Right; ++grid_col) {
      const int col = grid_col - IndicatorOffset;
      TColumnComponent* column = GetColumnComponent(col);
      if (!column || column->ReadOnly() || !column->Editor() || !IsCellVisible(col, record)) continue;
      // Each record by its own rights and attributes: the editor's read-only state belongs to
      // the current record, which the direction of the drag decides.
      if (GetCellReadOnly(col, record) == 1 ||
          (GetRecordStored(record) ? !CanUpdate : !CanAdd || column->KeyNumberedBySave()))
        continue;
      // RecordLacksWrite is false for a new record, so there the CanAdd test above has already
      // decided. For a stored record this adds its own write permission to the grid's CanUpdate.
      if (!RecordLacksWrite(record)) return true;
    }
  }
  return false;
}

// --- Columns and objects.

int TGridManager::GetColumnIndexOfKey(std::int32_t key) {
  if (!grid_component_) return -1;
  int child = -1;
  // The position counts every related child in sorted order, including those that are not columns,
  // because ChildIndex is compared with it below. Of several columns with the same key the first
  // wins.
  for (int i = 0; i < grid_component_->GetRelatedCount(); ++i) {
    auto* column = dynamic_cast<TCustomColumnComponent*>(grid_component_->GetSortedRelated(i));
    if (column && column->ComponentKey() == key) {
      child = i;
      break;
    }
  }
  // The key may also belong to a column that exists but is not displayed; the second search then
  // ends in -1 as well.
  if (child < 0) return -1;
  for (int col = 0; col < DisplayColumnListCount(); ++col)
    if (DisplayColumnEntry(col).ChildIndex == child) return col;
  return -1;
}

int TGridManager::GetColumnIndexOfComponent(const TColumnComponent& column) {
  // The component itself where it is shown; two children sharing a key are told apart so.
  for (int col = 0; col < DisplayColumnListCount(); ++col)
    if (DisplayColumnEntry(col).Column == &column) return col;
  // Reached when the component itself is not displayed. The result may then be another column with
  // the same key.
  return GetColumnIndexOfKey(column.ComponentKey());
}

void TGridManager::InvalidateComponentColumn(const TColumnComponent& column) {
  const int col = GetColumnIndexOfComponent(column);
  // A displayed column can lack a grid column at the moment, so its grid position is checked
  // against ColCount before it is repainted.
  if (col >= 0 && col + IndicatorOffset < ColCount()) InvalidateCol(col + IndicatorOffset);
}

void TGridManager::ShowColumnHint() { ShowColumnHint(current_column_); }

void TGridManager::ShowColumnHint(TColumnComponent* column) {
  if (IsUpdating() || !column) return;
  // Only the active form's grid speaks in the status line.
  QWidget* form = window();
  // form == this means that the grid is a top-level window itself and sits in no form.
  if (!form || form == this || QApplication::activeWindow() != form) return;
  TQvConfiguration* session = Session();
  if (!session || !session->MainWindow()) return;
  // "short|long": the status line shows the long part.
  const std::string hint = column->HintText();
  const std::size_t bar = hint.find('|');
  // A hint without a bar is shown whole. Only the first bar splits, so "a|b|c" shows "b|c".
  session->MainWindow()->SetStatusHint(bar == std::string::npos ? hint : hint.substr(bar + 1));
}

// The parent is the row object of the header grid's current record. A header grid has no parent,
// and neither has a grid without a notebook, so both return an empty pointer.
ComPtr<IDispatch> TGridManager::GetParentRecord() {
  if (IsHeaderGrid() || !notebook_) return {};
  TGridManager* header = notebook_->HeaderGrid();
  return header ? header->RowObject(header->GetCurrentRecord()) : ComPtr<IDispatch>();
}

ComPtr<IDispatch> TGridManager::GetWholeDataSet() { return DataSetObject(); }

// Clears the displayed columns one at a time through SetCellValue.
void TGridManager::ClearRecord(int record) {
  for (int col = 0; col < DisplayColumnListCount(); ++col) {
    // The try block sits inside the loop so that one refusal does not end the clearing of the
    // columns after it.
    try {
      // In query mode a cleared cell holds an empty string, in the other states Null.
      SetCellValue(col, record, state_ == gmQuery ? Variant(std::string()) : Variant::Null());
    } catch (const std::exception&) {
      // A column that refuses the value keeps it; the others are cleared.
    }
  }
}

}  // namespace qv
