// TGridManager: record and cell access, the modified state and keeping the rows in step with
// the data set.

#include <cstdio>

#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"
#include "platform/com/safearray.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"

namespace qv {

namespace {

// The number a value record holds (0 without one).
double NumberOf(const TVarRec& value) {
  // A record whose pointer is null counts as 0 too. Callers that must tell a real 0 from a missing
  // number ask HasNumber first.
  switch (value.VType) {
    case vtInteger: return value.VInteger;
    case vtBoolean: return value.VBoolean ? 1 : 0;
    case vtExtended: return value.VExtended ? static_cast<double>(*value.VExtended) : 0;
    case vtCurrency:
    case vtQvNumber:
    case vtQvDateTime: return value.VDouble ? *value.VDouble : 0;
    default: return 0;
  }
}

// Lists the same kinds as NumberOf. A kind added to one must be added to the other, or its values
// format as blank or as 0.
bool HasNumber(const TVarRec& value) {
  switch (value.VType) {
    case vtInteger:
    case vtBoolean: return true;
    case vtExtended: return value.VExtended != nullptr;
    case vtCurrency:
    case vtQvNumber:
    case vtQvDateTime: return value.VDouble != nullptr;
    default: return false;
  }
}

std::string TextOf(const TVarRec& value) {
  switch (value.VType) {
    case vtPChar: return value.VPChar ? value.VPChar : "";
    case vtString:
    case vtAnsiString: return value.VAnsiString ? *value.VAnsiString : "";
    default: return VarRecToStr(value);
  }
}

}  // namespace

// --- Columns.

TColumnComponent* TGridManager::GetColumnComponent(int col) {
  // `col` counts the display columns from 0, without the indicator columns that the drawing grid
  // puts before them.
  if (col < 0 || !grid_component_ || col >= DisplayColumnListCount()) return nullptr;
  return DisplayColumnEntry(col).Column;
}

// Compares the name exactly, whereas GetColumnIndex ignores case, so the two can answer
// differently for the same name.
TColumnComponent* TGridManager::GetColumnByName(const std::string& name) {
  for (const auto& entry : display_columns_)
    if (entry->Column->SourceColumnName() == name) return entry->Column;
  return nullptr;
}

int TGridManager::GetColumnIndex(const std::string& name) {
  for (int col = 0; col < DisplayColumnListCount(); ++col)
    if (SameText(DisplayColumnEntry(col).Column->SourceColumnName(), name)) return col;
  return -1;
}

// Turns a display position into the data set's field index. -1 means that the position is out of
// range or that the column has no field; the readers and writers below test for it.
int TGridManager::GetDataIndex(int col) {
  return col >= 0 && col < DisplayColumnListCount() ? DisplayColumnEntry(col).DataIndex : -1;
}

int TGridManager::GetColumnOfDataIndex(int field) {
  for (int col = 0; col < DisplayColumnListCount(); ++col)
    if (DisplayColumnEntry(col).DataIndex == field) return col;
  return -1;
}

int TGridManager::GetFieldIndex(const std::string& name) { return dataset_ ? dataset_->GetColumnIndex(name) : -1; }

// --- Current record and counts.

int TGridManager::GetCurrentRecord() {
  // During a fetch the cursor row says nothing about the record being worked on, so the last one
  // fetched counts as current.
  TDBServer* server = Server();
  if (server && server->IsFetching()) return server->GetRecordCount() - 1;
  const int record = Row() - TitleOffset;
  if (!dataset_) return record;
  // The grid has one blank row after the records. With a TitleOffset of 1 and 3 records, rows 1 to
  // 3 give records 0 to 2, while row 4 gives 3, which equals the count and so becomes -1.
  if (record != GetRecordCount() && record < dataset_->GetRecordCount()) return record;
  return -1;
}

// MoveBy takes a distance: going to record 4 from row 2 with a TitleOffset of 1 moves by 3.
void TGridManager::SetCurrentRecord(int record) { MoveBy(record + TitleOffset - Row()); }

int TGridManager::GetRecordCount() {
  TDBServer* server = Server();
  if (server && server->IsFetching()) return server->GetRecordCount();
  // -1 without an active data set is lower than each valid index, so a test such as `record >=
  // GetRecordCount()` takes the record as past the end.
  return IsDatasetActive() ? dataset_->GetRecordCount() : -1;
}

bool TGridManager::IsNewRecord(int record) {
  // -1 asks about the current record. If it is still -1 afterwards, the cursor stands on the blank
  // row, which counts as new.
  if (record == -1) record = GetCurrentRecord();
  if (state_ != gmInsert && state_ != gmBrowse) return false;
  if (record == -1) return true;
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return false;
  TDBServer* server = Server();
  // As long as the server holds fewer records than the data set, a missing stored bit is not taken
  // as the sign of a new record.
  if (server && server->GetRecordCount() < dataset_->GetRecordCount()) return false;
  return (dataset_->GetRecordStatus(record) & rsGridStored) == 0;
}

bool TGridManager::IsEditingColumn(const TColumnComponent& column) { return Editing() && current_column_ == &column; }

// --- Reading cells.

std::string TGridManager::FormatValue(const TVarRec& value, int field_type, bool blank) {
  // Turns a raw value into text by the field's type. Variants are settled first, whatever the
  // type, with a date written as its plain number; the other kinds go through the switch, where a
  // missing number gives empty text for most numeric types.
  if (blank) return {};
  if (value.VType == vtVariant) {
    if (!value.VVariant) return {};
    const Variant& v = value.VVariant->Deref();
    if (v.IsNull() || v.IsEmpty()) return {};
    if (v.vt() == VT_DATE) return FloatToStrDot(v.date());
    return v.ToString();
  }
  switch (field_type) {
    case 0:
      if (value.VType == vtPointer || value.VType == vtPChar || value.VType == vtString || value.VType == vtAnsiString)
        return TextOf(value);
      return "(Unknown)";
    case 1:
    case 15:
    case 16:
    case 17:
    case 23:
    case 30:
    case 31: return TextOf(value);
    case 2:
    case 3:
    case 4:
    case 14:  // auto-increment: the integer it holds
      return std::to_string(static_cast<long long>(NumberOf(value)));
    case 5: return (value.VType == vtBoolean ? value.VBoolean : NumberOf(value) != 0) ? "True" : "False";
    case 6:
    case 7:
    case 8:
    case 11: return HasNumber(value) ? FloatToStrDot(NumberOf(value)) : std::string();
    case 9: {
      if (!HasNumber(value)) return {};
      double whole = 0;
      // Keeps the whole part, cut towards zero: 2.75 gives 2 and -1.25 gives -1.
      std::modf(NumberOf(value), &whole);
      return FloatToStrDot(whole);
    }
    case 10: {
      if (!HasNumber(value)) return {};
      double whole = 0;
      // Keeps the part after the point, with the sign of the value: 2.75 gives 0.75. `whole` is
      // needed only because modf must write it somewhere.
      return FloatToStrDot(std::modf(NumberOf(value), &whole));
    }
    case 12:
    case 13: {
      if (value.VType != vtQvBytes8 || !value.VBytes) return {};
      const std::uint8_t* b = value.VBytes;
      // The text takes 2 characters for the prefix, 16 hex digits and the closing zero, 19 in all,
      // so it fits. The bytes are written in the order they lie in memory.
      char text[24];
      std::snprintf(text, sizeof text, "0x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x", b[0], b[1], b[2], b[3], b[4], b[5],
                    b[6], b[7]);
      return text;
    }
    default:
      return "(??"
             "?)";
  }
}

std::string TGridManager::GetCellText(int col, int record) {
  if (col < 0 || record < 0 || !IsDatasetActive() || col >= DisplayColumnListCount()) return {};
  TColumnIndex& entry = DisplayColumnEntry(col);
  if (entry.DataIndex < 0) return {};
  if (record >= dataset_->GetRecordCount()) return {};
  // The calculation has to come before the null test, since it may be what fills the cell.
  RecalculateCell(col, record);
  if (dataset_->GetIsNull(entry.DataIndex, record)) return {};
  TDBServer* server = Server();
  // In query mode a cell holds a criterion, so its text is taken as the data set gives it and is
  // not formatted by field type. Calculated columns and a running fetch still take the formatted
  // way below.
  if (InQueryMode() && !entry.Calculated && !(server && server->IsFetching()))
    return dataset_->GetAsString(entry.DataIndex, record);
  TVarRec value;
  dataset_->GetVarRec(entry.DataIndex, record, value);
  return FormatValue(value, dataset_->GetColumnType(entry.DataIndex), false);
}

// Like GetCellText, but makes the data set retrieve the value first. The null test therefore
// follows the read, so that it sees the cell as it is after the retrieval.
std::string TGridManager::GetCellTextFetched(int col, int record) {
  if (col < 0 || record < 0 || !IsDatasetActive() || col >= DisplayColumnListCount()) return {};
  if (record >= dataset_->GetRecordCount()) return {};
  TColumnIndex& entry = DisplayColumnEntry(col);
  if (entry.DataIndex < 0) return {};
  RecalculateCell(col, record);
  if (InQueryMode() && !entry.Calculated) return GetCellText(col, record);
  TVarRec value;
  dataset_->GetVarRecForceRetrieve(entry.DataIndex, record, value);
  if (dataset_->GetIsNull(entry.DataIndex, record)) return {};
  return FormatValue(value, dataset_->GetColumnType(entry.DataIndex), false);
}

std::string TGridManager::GetCellTextByName(const std::string& name, int record) {
  return GetCellText(GetColumnIndex(name), record);
}

// Takes grid coordinates, titles and indicators included, unlike the other readers. The text comes
// from the column's own formatting and not from FormatValue, so it can differ from GetCellText for
// the same cell.
std::string TGridManager::GetCellDisplayValue(int grid_col, int grid_row) {
  const int col = grid_col - IndicatorOffset, record = grid_row - TitleOffset;
  if (col < 0 || col >= DisplayColumnListCount() || record < 0 || !IsDatasetActive() ||
      record >= dataset_->GetRecordCount())
    return {};
  TColumnIndex& entry = DisplayColumnEntry(col);
  if (entry.DataIndex < 0) {
    ReportConfigurationError(Session(), "TGridManager.GetCellDisplayValue: Column does not exist in dataset.");
    return {};
  }
  RecalculateCell(col, record);
  if (dataset_->GetIsNull(entry.DataIndex, record)) return {};
  TVarRec value;
  dataset_->GetVarRec(entry.DataIndex, record, value);
  return entry.Column->GetVarRecText(value);
}

// Reads the stored value without recalculating it first. A column without a field is reported and
// gives empty text.
std::string TGridManager::GetAsString(int col, int record) {
  const int field = GetDataIndex(col);
  if (field < 0) {
    TColumnComponent* column = GetColumnComponent(col);
    ReportConfigurationError(Session(), "TGridManager.GetAsString called on a column that is not in the dataset (" +
                                            (column ? column->SourceColumnName() : std::string()) + ")");
    return {};
  }
  return dataset_ ? dataset_->GetAsString(field, record) : std::string();
}

// A column without a field gives 0 with no report, so a caller that must tell this from a stored 0
// checks the column index beforehand.
std::int32_t TGridManager::GetAsInteger(int col, int record) {
  const int field = GetDataIndex(col);
  return dataset_ && field >= 0 ? dataset_->GetAsInteger(field, record) : 0;
}

Variant TGridManager::GetAsVariant(int col, int record) {
  if (!IsDatasetActive() || col < 0 || col >= DisplayColumnListCount() || record < 0) return Variant::Null();
  TColumnIndex& entry = DisplayColumnEntry(col);
  if (entry.DataIndex < 0) {
    ReportConfigurationError(Session(), "TGridManager.GetAsVariant: Column does not exist in dataset.");
    return Variant::Null();
  }
  RecalculateCell(col, record);
  if (dataset_->GetIsNull(entry.DataIndex, record)) return Variant::Null();
  // A blob's bytes may hold zero bytes: its value is a byte array, as the column gives it.
  if (const auto type = dataset_->GetColumnType(entry.DataIndex); IsBlobType(type) && !IsTextBlobType(type))
    if (TMemoryStream* stream = dataset_->GetAsStream(entry.DataIndex, record))
      return TColumnComponent::TextToVariant(nullptr, static_cast<int>(type), stream);
  // Text blobs come this way too, as does a blob for which the data set gave no stream.
  TVarRec value;
  dataset_->GetVarRec(entry.DataIndex, record, value);
  return VarRecToVariant(value);
}

// Prefers what is in the column's open editor to what is stored, so that scripts see input not yet
// posted. This holds only for the current record, and not while editors are bypassed or the detail
// controls are being filled; otherwise the stored value is read.
Variant TGridManager::GetCellValue(int col, int record) {
  TColumnComponent* column = GetColumnComponent(col);
  if (column && record >= 0 && record == GetCurrentRecord() && !bypass_editors_) {
    IColumnEditor* editor = column->Editor();
    const bool holds = editor && editor->HasParent() && editor->HoldsValue() &&
                       (editor->IsShowing() || (IsEditingColumn(*column))) && !detail_updating_;
    if (holds) return editor->GetVariantValue();
  }
  return GetAsVariant(col, record);
}

int TGridManager::GetCellQueryMode(int col, int record) {
  if (!IsDatasetActive() || col < -1 || col >= DisplayColumnListCount()) return 0;
  // Column -1 is allowed and reaches the data set as field -1, while a real column without a field
  // is turned away below.
  const int field = col == -1 ? -1 : GetDataIndex(col);
  if (col != -1 && field < 0) return 0;
  return dataset_->GetQueryMode(field, record);
}

// --- Writing cells.

void TGridManager::SetCell(int col, int record, const char* value, std::unique_ptr<TMemoryStream> stream) {
  if (!dataset_) return;
  // Only in query mode may a write past the end add a row. Elsewhere it is reported and dropped.
  if (record >= GetRecordCount()) {
    if (!InQueryMode()) {
      ReportConfigurationError(Session(),
                               "TGridManager.SetCell: Should never set cell on non-existant row if not in Query mode!");
      return;
    }
    AppendNewRecordRow();
  }
  const int field = GetDataIndex(col);
  if (col == -1 || field < 0) {
    ReportConfigurationError(Session(),
                             "TGridManager.SetCell: DataIndex Invalid in SetCell.  Column : " + std::to_string(col));
    return;
  }
  TColumnIndex& entry = DisplayColumnEntry(col);
  // The order decides what is stored: a stream for a blob field, else text if there is any, else
  // null. An empty string therefore clears the cell and does not store empty text.
  if (IsBlobType(dataset_->GetColumnType(field)) && stream)
    dataset_->SetAsStream(field, record, std::move(stream));
  else if (value && *value)
    dataset_->SetAsPChar(field, record, value);
  else
    dataset_->SetIsNull(field, record, true);
  // The cell's status after the write decides whether the grid becomes modified. Calculated cells
  // are left out, because their values follow from other data and are no user change.
  if (!entry.Calculated && !modified_) SetModified((dataset_->GetCellStatus(field, record) & 0x02) != 0);
  NotifyGridCellValueChanged(*this, col + IndicatorOffset, record + TitleOffset);
}

void TGridManager::SetCellByName(const std::string& name, int record, const char* value) {
  const int col = GetColumnIndex(name);
  // An unknown name throws, while SetCell only reports a bad index, so one wrong name in InsertRow
  // stops the insert at that field.
  if (col < 0) throw EGridManagerError("CellByName - Invalid Column Name : " + name);
  SetCell(col, record, value);
}

void TGridManager::SetAsString(int col, int record, const std::string& text) {
  SetCell(col, record, text.c_str());
  CellChanged(col, record);
}

void TGridManager::SetAsInteger(int col, int record, std::int32_t value) {
  SetCell(col, record, std::to_string(value).c_str());
  CellChanged(col, record);
}

// Stores a value by its kind, then brings the display into step. Unlike SetCell, it adds a row for
// a record past the end in each mode, not just in query mode.
void TGridManager::SetAsVariant(int col, int record, const Variant& given) {
  if (!dataset_) return;
  if (record >= GetRecordCount()) AppendNewRecordRow();
  if (col == -1) {
    ReportConfigurationError(
        Session(), "TGridManager.SetAsVariant: DataIndex Invalid in SetVariant. Column: " + std::to_string(col));
    return;
  }
  const int field = GetDataIndex(col);
  if (field < 0) {
    ReportConfigurationError(Session(), "TGridManager.SetAsVariant: Column not found in dataset.");
    CellChanged(col, record);
    return;
  }
  TColumnIndex& entry = DisplayColumnEntry(col);
  const Variant& value = given.Deref();
  // Empty and null differ: an empty value leaves the cell as it is, while null clears it.
  if (value.IsEmpty()) {
    // Nothing is stored.
  } else if (value.IsNull()) {
    dataset_->SetIsNull(field, record, true);
    // Has an effect only on a calculated column whose cell is marked as needing calculation; other
    // cells stay null.
    RecalculateCell(col, record);
  } else if (entry.Calculated || dataset_->IsCalculatedColumn(field)) {
    // Calculated values keep their variant type; plain columns receive most values as text.
    dataset_->SetAsVariant(field, record, value);
  } else if (value.vt() == VT_DATE) {
    // A date goes in as its number, the same form FormatValue gives for a date variant, so 1.5 is
    // written as that number and not as a day and time.
    dataset_->SetAsPChar(field, record, FloatToStrDot(value.date()).c_str());
  } else if (value.IsArray()) {
    dataset_->SetAsVariant(field, record, value);
  } else {
    dataset_->SetAsPChar(field, record, value.ToString().c_str());
  }
  // Changes made while `in_data_change_` is set do not mark the grid as modified.
  if (!in_data_change_ && !modified_ && (dataset_->GetCellStatus(field, record) & 0x02) != 0) SetModified(true);
  CellChanged(col, record);
}

void TGridManager::SetCellValue(int col, int record, const Variant& value) {
  // A record past the end gets one new row, and the value goes there.
  if (record >= GetRecordCount()) {
    // AddRow can decline to add anything, for instance without a server. The count is therefore
    // read again, and the value is dropped if there is still no record.
    AddRow();
    record = GetRecordCount() - 1;
    if (record < 0) return;
  }
  const int current = GetCurrentRecord();
  TColumnComponent* column = GetColumnComponent(col);
  // Only the current record goes through the column component. Other records are written straight
  // to the data set, as is the current one while `populating_` or `bypass_editors_` is set.
  if (record != current || populating_ || bypass_editors_ || !column) {
    SetAsVariant(col, record, value);
    InvalidateRowOfRecord(record);
    return;
  }
  column->SetVariantValue(value);
}

void TGridManager::SetCellQueryMode(int col, int record, int kind) {
  if (!IsDatasetActive() || col < -1 || col >= DisplayColumnListCount()) return;
  const int field = col == -1 ? -1 : GetDataIndex(col);
  if (col != -1 && field < 0) return;
  // A criterion cell keeps its kind in an attribute object of its own, made here.
  dataset_->GetCellInfoForUpdate(field, record);
  dataset_->SetQueryMode(field, record, kind);
}

// Shows a stored value again. In tabular mode the cell is redrawn, or its editor reloaded if that
// cell is being edited; in the other modes only the current record is on show, so only its visible
// editor is reloaded.
void TGridManager::CellChanged(int col, int record) {
  // Takes note of the grid's own write, so that CheckRecordCount does not mistake it for a change
  // from elsewhere and reload.
  UpdateSeenChangeCount();
  if (display_mode_ == dmTabular) {
    if (Editing() && col == edited_col_ && record == edited_record_) {
      if (IGridEditor* editor = EditedEditor()) {
        // The updating mark surrounds the load so that the editor can tell this change of its
        // value from typing.
        editor->SetUpdating(true);
        editor->LoadValue(GetAsVariant(col, record));
        editor->SetUpdating(false);
      }
    } else
      InvalidateCell(col, record);
  } else if (record == GetCurrentRecord()) {
    if (TColumnComponent* column = GetColumnComponent(col))
      if (IColumnEditor* editor = column->Editor(); editor && editor->IsShowing())
        editor->LoadValue(GetAsVariant(col, record));
  }
}

// Runs a column's calculation code when the cell is marked as needing it. The readers call this
// before they read, so a calculated value is worked out on demand and then kept until it is marked
// again.
void TGridManager::RecalculateCell(int col, int record) {
  if (col < 0 || col >= DisplayColumnListCount() || record < 0 || InQueryMode() || !IsDatasetActive()) return;
  TColumnIndex& entry = DisplayColumnEntry(col);
  if (entry.DataIndex < 0 || !entry.Calculated) return;
  if (record >= dataset_->GetRecordCount() || !dataset_->GetNeedsCalculation(entry.DataIndex, record)) return;
  const bool was_populating = populating_;
  const int row_before = Row();
  // While this is set, SetCellValue writes to the data set and not to the editors, also for the
  // current record.
  populating_ = true;
  // Puts the row and the flag back when the method ends, also when the calculation code throws.
  // The row goes first, so that the move back still happens with `populating_` set.
  struct TRestore {
    TGridManager* grid;
    bool populating;
    int row;
    bool moved;
    ~TRestore() {
      if (moved && grid->Row() != row) grid->MoveToRowQuietly(row);
      grid->populating_ = populating;
    }
  } restore{this, was_populating, row_before, record != GetCurrentRecord()};
  // The calculation code works on the current record, so the cursor goes to the record being
  // calculated. For the current record there is no move and none to undo.
  if (restore.moved) MoveToRowQuietly(record + TitleOffset);
  // Cleared before the code runs: if the code reads its own cell, the nested call finds nothing to
  // calculate and returns, where it would otherwise recurse without end.
  dataset_->SetNeedsCalculation(entry.DataIndex, record, false);
  const Variant result = RunHook(entry.Column->CalculationCode(), entry.Column,
                                 "calculation code " + entry.Column->GetCaption(), "CalculationCode", &entry);
  Variant value = result;
  ResolveDefaultProperty(value, true);
  // A script that gives no result leaves the old value in place, while one that returns null
  // stores null.
  if (!value.IsEmpty()) dataset_->SetAsVariant(entry.DataIndex, record, value);
}

// Moves the cursor with `internal_move_` set, which marks the move as the grid's own. The earlier
// value is put back and not simply false, so a call inside another quiet move does not end the
// outer one. A row outside the grid is ignored.
void TGridManager::MoveToRowQuietly(int row, bool scroll) {
  const bool was = internal_move_;
  internal_move_ = true;
  if (row >= 0 && row < RowCount()) {
    if (scroll) {
      TDrawGrid::SetRow(row);
    } else if (row != Row()) {
      MoveCurrent(Col(), row, true, false);
      UpdateEdit();
    }
  }
  internal_move_ = was;
}

// --- Records.

bool TGridManager::GetRecordStored(int record) {
  // The status readers from here to GetRecordUpdated answer false in query mode and for a negative
  // record, so the -1 of GetCurrentRecord can be passed in without a test.
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return false;
  return (dataset_->GetRecordStatus(record) & rsGridStored) != 0;
}
bool TGridManager::GetRecordModified(int record) {
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return false;
  return (dataset_->GetRecordStatus(record) & rsGridModified) != 0;
}
bool TGridManager::GetRecordDeleted(int record) {
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return false;
  return (dataset_->GetRecordStatus(record) & rsGridDeleted) != 0;
}
bool TGridManager::GetRecordNew(int record) {
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return false;
  // Compares the three low bits together, so one bit more or less makes the answer false: a status
  // of 10 gives 2 and counts as new, while 11 gives 3 and does not. Higher bits play no part.
  return (dataset_->GetRecordStatus(record) & 7) == 2;
}
bool TGridManager::GetRecordUpdated(int record) {
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return false;
  // Works like GetRecordNew, but the low bits must be exactly 3: a status of 11 passes and 10 does
  // not.
  return (dataset_->GetRecordStatus(record) & 7) == 3;
}

void TGridManager::SetRecordStored(int record, bool on) {
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return;
  const int status = dataset_->GetRecordStatus(record);
  if (on)
    dataset_->SetRecordStatus(record, status | rsGridStored);
  else if (status & rsGridStored)
    dataset_->SetRecordStatus(record, status & ~rsGridStored);
}

void TGridManager::SetRecordModified(int record, bool on) {
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return;
  const int status = dataset_->GetRecordStatus(record);
  if (on) {
    MarkRecordModified(record);
    return;
  }
  // Clearing the record's bit is not enough, because the cells carry it as well; each field's cell
  // has to be cleared too.
  dataset_->SetRecordStatus(record, status & ~rsGridModified);
  for (int field = 0; field < dataset_->GetColumnCount(); ++field) dataset_->SetCellModified(field, record, false);
}

// The server keeps a record's modified bit in its cells: the first field's cell carries it
// when no cell is modified yet.
void TGridManager::MarkRecordModified(int record) {
  // Nothing happens if the record is already modified, so no cell beyond those really changed gets
  // marked.
  if ((dataset_->GetRecordStatus(record) & rsGridModified) == 0 && dataset_->GetColumnCount() > 0)
    dataset_->SetCellModified(0, record, true);
}

void TGridManager::SetRecordDeleted(int record, bool on) {
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return;
  const int status = dataset_->GetRecordStatus(record);
  dataset_->SetRecordStatus(record, on ? status | rsGridDeleted : status & ~rsGridDeleted);
}

// New means not stored and modified. Switching it off gives the opposite of both, a stored record
// without changes, as after a save.
void TGridManager::SetRecordNew(int record, bool on) {
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return;
  const int status = dataset_->GetRecordStatus(record);
  if (on) {
    dataset_->SetRecordStatus(record, status & ~rsGridStored);
    MarkRecordModified(record);
  } else {
    dataset_->SetRecordStatus(record, (status | rsGridStored) & ~rsGridModified);
    for (int field = 0; field < dataset_->GetColumnCount(); ++field) dataset_->SetCellModified(field, record, false);
  }
}

// Updated means stored and modified. Switching it off removes only the modified state and leaves
// the stored bit as it is.
void TGridManager::SetRecordUpdated(int record, bool on) {
  if (InQueryMode() || record < 0 || !IsDatasetActive()) return;
  const int status = dataset_->GetRecordStatus(record);
  if (on) {
    dataset_->SetRecordStatus(record, status | rsGridStored);
    MarkRecordModified(record);
  } else {
    SetRecordModified(record, false);
  }
}

bool TGridManager::GetRecordPseudo(int record) {
  // -1 is accepted as no record, but any other index out of range throws, where the status readers
  // above check only for a negative one.
  if (record == -1 || !IsDatasetActive()) return false;
  if (record < 0 || record >= dataset_->GetRecordCount()) throw Exception("Record out of range.");
  if (InQueryMode()) return false;
  return (dataset_->GetRecordStatus(record) & rsGridPseudo) != 0;
}

void TGridManager::SetRecordPseudo(int record, bool on) {
  if (record == -1 || !IsDatasetActive()) return;
  if (record < 0 || record >= dataset_->GetRecordCount()) throw Exception("Record out of range.");
  dataset_->ClearRecordStatus(record);
  for (int field = 0; field < dataset_->GetColumnCount(); ++field) {
    dataset_->SetCellModified(field, record, false);
    // Switching on marks only cells that hold a value, while switching off clears the mark on each
    // cell. MarkRecordPseudo differs in marking null cells too.
    dataset_->SetPseudo(field, record, on && !dataset_->GetIsNull(field, record));
  }
  SetRecordModified(record, false);
  InvalidateRowOfRecord(record);
  // Clearing this record's changes may have removed the last ones in the data set, so the grid's
  // state is taken from it again.
  SetModified(dataset_->Dirty());
}

// Meant for a row just added: it leaves the grid's modified state alone and redraws nothing.
void TGridManager::MarkRecordPseudo(int record) {
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return;
  dataset_->ClearRecordStatus(record);
  for (int field = 0; field < dataset_->GetColumnCount(); ++field) dataset_->SetPseudo(field, record, true);
}

// Appends a row, gives it its defaults and then the values, which pair with the field names by
// position. The defaults go first so that the given values win.
void TGridManager::InsertRow(const std::vector<const char*>& fields, const std::vector<const char*>& values) {
  if (fields.size() != values.size()) throw EGridManagerError("InsertRow - Field count <> Value count");
  const bool was_modified = modified_;
  AppendNewRecordRow();
  // RowCount includes the title rows and the blank last row. With a TitleOffset of 1 and 4 records
  // it is 6, and 6 - 1 - 2 gives 3, the index of the fourth record.
  const int record = RowCount() - TitleOffset - 2;
  SetRecordDefaults(record);
  // A null first name means that no values were given, and the row keeps its defaults.
  if (!fields.empty() && fields.front())
    for (std::size_t i = 0; i < fields.size(); ++i) SetCellByName(fields[i], record, values[i]);
  UpdateSeenChangeCount();
  // A row given just one field does not change the modified flag. It is set directly, so
  // GridModified and GridStored do not run for this step.
  if (fields.size() == 1) modified_ = was_modified;
}

// InsertRow followed by marking the record as pseudo, with the modified flag put back, so that a
// row added by the program does not count as a change by the user.
void TGridManager::AddRow(const std::vector<const char*>& fields, const std::vector<const char*>& values) {
  const bool was_modified = GetModified();
  InsertRow(fields, values);
  MarkRecordPseudo(RowCount() - TitleOffset - 2);
  UpdateSeenChangeCount();
  if (GetModified() != was_modified) modified_ = was_modified;
}

int TGridManager::AddEmptyRow() {
  if (InQueryMode() || !CanAdd) return -1;
  // Read before the row is added, because the old count is the index of a record appended at the
  // end: with 5 records the new one is 5.
  const int count = GetRecordCount();
  AddRow();
  return count;
}

// Adds a record and its row, unless the last record is still untouched. In that case the cursor
// just goes to it, so that repeated calls do not pile up blank records.
void TGridManager::AppendNewRecordRow() {
  TDBServer* server = Server();
  if (!server || server->IsFetching()) return;
  const int records = RowCount() - TitleOffset - 1;
  if (records > 0) {
    const int last = records - 1;
    // -1 stands for a row with no record behind it in the data set; it matches neither status
    // tested next, so a record is appended.
    const int status = last < dataset_->GetRecordCount() ? dataset_->GetRecordStatus(last) : -1;
    if ((status == rsGridPseudo || status == 0) && dataset_->GetRecordCount() < RowCount() - TitleOffset &&
        !new_row_requested_) {
      // The row of the last record, just above the blank one: with 3 records and a TitleOffset of
      // 1 there are 5 rows, and the target is row 3.
      const int target = RowCount() - 2;
      if (Row() != target) {
        // InvalidateCell adds IndicatorOffset again, so this column comes out as grid column 0.
        // The indicator is redrawn on the row being left and on the one being entered.
        InvalidateCell(-IndicatorOffset, Row() - TitleOffset);
        InvalidateCell(-IndicatorOffset, target - TitleOffset);
        MoveToRowQuietly(target);
        SetEditorMode(false);
        CurrentRecordChanged();
      }
      return;
    }
  }
  // A request for a new row holds for one append only. Left set, it would keep later calls from
  // reusing an untouched record.
  new_row_requested_ = false;
  const int before = dataset_->GetRecordCount();
  dataset_->AppendRecord();
  // The data set's visible rows take in the server's new last record.
  if (dataset_->GetRecordCount() == before) dataset_->SetRecordCount(before + 1);
  MarkRecordPseudo(dataset_->GetRecordCount() - 1);
  UpdateSeenChangeCount();
  SetRowCount(RowCount() + 1);
  MoveCurrent(Col(), Row(), true, true);
  // Both notifications come after the data set and the row count have grown, so whatever they run
  // sees the two in step.
  RecordCountChanged();
  CurrentRecordChanged();
}

// Takes a record out of the data set and the grid at once, without asking CanDelete or the script
// that runs before a delete. DeleteRecord is the way that asks.
void TGridManager::RemoveRecordRow(int record) {
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return;
  InvalidateRowOfRecord(record);
  // Has to be read before the removal, because GetCurrentRecord depends on the record count.
  const bool current = record == GetCurrentRecord();
  dataset_->DeleteRecord(record);
  dataset_->RemoveUnstoredRecord(record);
  // The cursor steps back before the grid loses a row, so it does not end up past the last one,
  // and it does not move up into the title rows.
  if (current && Row() > TitleOffset) {
    MoveToRowQuietly(Row() - 1);
    CurrentRecordChanged();
  }
  SetRowCount(RowCount() - 1);
  RecordCountChanged();
  SetModified(dataset_->Dirty());
}

// Has two outcomes. A stored record, or an unstored one in a grid without the single new row
// setting, is deleted in the data set but keeps its row, and UndeleteRecord can bring it back.
// With that setting, an unstored record is removed together with its row.
void TGridManager::DeleteRecord(int record) {
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return;
  const bool stored = (dataset_->GetRecordStatus(record) & rsGridStored) != 0;
  // CanDelete guards stored records only; a row that has not been stored may still be dropped by
  // the user.
  if (stored && !CanDelete) return;
  // An open edit must be posted first. If that fails, the delete stops before anything has
  // changed.
  if (!CanSelectRecord(record) || !PostPendingEdit()) return;
  // The record becomes the current one before the script runs, so that a script reading the
  // current record finds the one to be deleted.
  if (record != GetCurrentRecord()) SetCurrentRecord(record);
  if (stored && grid_component_) {
    const Variant result = RunHook(grid_component_->BeforeDeleteRecordCode(), grid_component_.get(),
                                   "before delete record code", "BeforeDeleteRecordCode", nullptr, {Variant(record)});
    if (DeleteVetoed(result)) return;
  }
  const bool single_new_row = grid_component_ && grid_component_->SingleNewRow();
  // Asked again after the script, since the move above may not have succeeded and the script may
  // have moved the cursor.
  const bool current = record == GetCurrentRecord();
  if (stored || !single_new_row) {
    if (current) CancelCellEdit();
    dataset_->DeleteRecord(record);
    InvalidateRowOfRecord(record);
    SetModified(dataset_->Dirty());
    // The deleted row stays on show, so the cursor goes on to the next one.
    if (current) MoveBy(1);
    return;
  }
  dataset_->DeleteRecord(record);
  dataset_->ClearRecordStatus(record);
  if (InQueryMode())
    dataset_->RemoveQueryRecord(record);
  else
    dataset_->RemoveUnstoredRecord(record);
  // One row for each record, plus the titles and the blank last row: 4 records with a TitleOffset
  // of 1 need 6 rows.
  SetRowCount(dataset_->GetRecordCount() + TitleOffset + 1);
  // The records below have moved up by one, so each row from the removed one on is redrawn. The
  // `<=` takes in the blank row after the last record.
  for (int r = record; r <= dataset_->GetRecordCount(); ++r) InvalidateRowOfRecord(r);
  SetModified(dataset_->Dirty());
  RecordCountChanged();
  if (display_mode_ == dmTabular) {
    CurrentRecordChanged();
  } else {
    // In detail mode the controls still show the removed record, so they are filled again from the
    // one now current, and the states of the columns are updated afterwards.
    PopulateDetail(-1, nullptr);
    CurrentRecordChanged();
    UpdateColumnStates(nullptr);
    // Focus is moved only if the scroll area holds it, so a delete started elsewhere does not pull
    // the focus into the grid.
    if (internal_scroll_->hasFocus()) FocusDetailControl(false);
  }
}

void TGridManager::UndeleteRecord(int record) {
  if (!IsDatasetActive() || record < 0) return;
  dataset_->UndeleteRecord(record);
  InvalidateRowOfRecord(record);
  SetModified(dataset_->Dirty());
  SetCurrentRecord(record);
}

// Gives false and leaves the display alone if the data set could not refresh the record.
bool TGridManager::RefreshRecord(int record) {
  if (record < 0 || !IsDatasetActive() || !dataset_->RefreshRecord(record)) return false;
  ShowRefreshedRecord(record);
  return true;
}

bool TGridManager::RefreshRecordKeepingEdits(int record) {
  if (record < 0 || !IsDatasetActive()) return false;
  // The edit still open is part of what was typed.
  if (!PostPendingEdit()) return false;
  if (!dataset_->RefreshRecordKeepingChanges(record)) return false;
  ShowRefreshedRecord(record);
  return true;
}

void TGridManager::ShowRefreshedRecord(int record) {
  // A refresh may have dropped the only changes there were, so the modified state is taken from
  // the data set again.
  SetModified(dataset_->Dirty());
  if (display_mode_ == dmTabular) {
    InvalidateRowOfRecord(record);
  } else {
    PopulateDetail(-1, nullptr);
    UpdateColumnStates(nullptr);
    if (internal_scroll_->hasFocus()) FocusDetailControl(false);
  }
}

// Takes a grid row and not a record. The title rows, the blank last row and a data set without
// records give an empty list, so callers test Count and not for null.
std::unique_ptr<TPrimaryKeyValuesList> TGridManager::GetPrimaryKeyValues(int grid_row) {
  auto list = std::make_unique<TPrimaryKeyValuesList>();
  const int record = grid_row - TitleOffset;
  if (!IsDatasetActive() || dataset_->GetRecordCount() == 0 || grid_row == RowCount() - 1 || record < 0 ||
      record >= dataset_->GetRecordCount())
    return list;
  for (int i = 0; i < primary_key_columns_.Count(); ++i) {
    const std::string name = primary_key_columns_.Strings(i);
    const int col = GetColumnIndex(name);
    // A key column that cannot be read throws. Leaving it out would give a shorter key, which
    // could fit more than one record.
    if (col < 0) throw Exception("Primary key column not found (" + name + ")");
    const int field = GetDataIndex(col);
    if (field < 0) throw Exception("DataIndex for Primary key column not found (" + name + ")");
    TVarRec value;
    dataset_->GetVarRec(field, record, value);
    list->AddValue(value);
  }
  return list;
}

// Searches the records from the first on and returns a grid row, titles included, or -1. The
// values are compared by position, so `list` must follow the order of the primary key columns.
int TGridManager::FindRecordByKey(const TPrimaryKeyValuesList& list) {
  // An empty key is turned away at the start: in a grid without key columns each record also gives
  // an empty list, and two empty lists would count as equal.
  if (list.Count() == 0 || !IsDatasetActive()) return -1;
  for (int record = 0; record < dataset_->GetRecordCount(); ++record) {
    std::unique_ptr<TPrimaryKeyValuesList> values = GetPrimaryKeyValues(record + TitleOffset);
    if (values->Count() != list.Count()) continue;
    bool equal = true;
    for (int i = 0; equal && i < list.Count(); ++i) {
      try {
        equal = VarRecCompare(values->Value(i), list.Value(i)) == 0;
      } catch (const std::exception&) {
        equal = false;  // values that cannot be compared differ
      }
    }
    if (equal) return record + TitleOffset;
  }
  return -1;
}

// --- Modified state.

bool TGridManager::GetModified() {
  // Input still in a visible editor counts as a change before it is posted, except in calculated
  // columns, so the answer can be true while `modified_` is false.
  if (modified_) return true;
  for (const auto& entry : display_columns_) {
    IColumnEditor* editor = entry->Column->Editor();
    if (editor && editor->Visible() && editor->GetModified() && !entry->Calculated && !entry->Column->Calculated())
      return true;
  }
  return false;
}

void TGridManager::SetModified(bool on) {
  // Compares with GetModified, which includes the editors, so that GridModified and GridStored run
  // only on a real change. If an editor already holds changes, setting true just brings
  // `modified_` into line.
  if (on == GetModified()) {
    modified_ = on;
    return;
  }
  // Filling the detail controls is no change by the user, so a new state is ignored during that
  // time.
  if (!detail_updating_) SetModifiedFlag(on);
}

void TGridManager::SetModifiedFlag(bool on) {
  modified_ = on;
  if (on)
    GridModified();
  else
    GridStored();
}

// Clears the flag and the editors together, since GetModified would go on answering true if one
// editor stayed modified. GridStored is not run.
void TGridManager::ClearModified() {
  modified_ = false;
  for (const auto& entry : display_columns_)
    if (IColumnEditor* editor = entry->Column->Editor()) editor->SetModified(false);
}

// Works the state out from the records' own bits, stopping at the first one changed or deleted.
// `force` runs GridModified or GridStored even if the state is the same as before.
void TGridManager::UpdateModifiedFromRecords(bool force) {
  bool any = false;
  if (IsDatasetActive() && !InQueryMode())
    for (int record = 0; !any && record < dataset_->GetRecordCount(); ++record)
      any = (dataset_->GetRecordStatus(record) & (rsGridModified | rsGridDeleted)) != 0;
  if (force)
    SetModifiedFlag(any);
  else
    SetModified(any);
}

// --- Synchronisation.

void TGridManager::ResetDisplay(int row) {
  // The open edit is posted while its row still exists; the row count may shrink below it
  // afterwards.
  PostCellEdit();
  const int before = Row();
  if (display_columns_.empty() || !IsDatasetActive()) {
    SetCol(0);
    // Without columns or data the grid keeps its titles and one blank row, which gives the cursor
    // a place to stand.
    SetRowCount(TitleOffset + 1);
    MoveToRowQuietly(TitleOffset);
    return;
  }
  SetRowCount(dataset_->GetRecordCount() + TitleOffset + 1);
  // `row` is a grid row. 0, a negative number or a row past the end sends the cursor to the first
  // row after the titles.
  MoveToRowQuietly(row > 0 && row < RowCount() ? NextSelectableRow(row, true) : TitleOffset);
  if (Row() != before) CurrentRecordChanged();
  FocusFirstEditable(false);
  InvalidateGrid();
}

// Notices that the data set or the server changed behind the grid's back and brings the rows into
// step. After such a reload the answer is whether data changed, as TakeDataChanged reports it.
bool TGridManager::CheckRecordCount() {
  if (!IsDatasetActive()) return false;
  TDBServer* server = Server();
  // The blank row accounts for the 1: with 5 records, a TitleOffset of 1 and 7 rows, both sides
  // are 6.
  const bool count_differs = RowCount() - TitleOffset != dataset_->GetRecordCount() + 1;
  if (count_differs || (server && server->ChangeCount() != seen_change_count_)) {
    // Applying the filter can change the number of records, so the count is compared again before
    // the display is reset.
    dataset_->ApplyFilter();
    if (RowCount() - TitleOffset != dataset_->GetRecordCount() + 1) ResetDisplay(-1);
    RefreshAfterReload();
    // Comes after the reload, so that changes counted during it do not set off another one at the
    // next check.
    UpdateSeenChangeCount();
    return TakeDataChanged();
  }
  return count_differs;
}

// Reading the flag also clears it, so each change is reported to one caller only.
bool TGridManager::TakeDataChanged() {
  const bool changed = data_changed_;
  data_changed_ = false;
  return changed;
}

void TGridManager::UpdateSeenChangeCount() {
  if (TDBServer* server = Server()) seen_change_count_ = server->ChangeCount();
}

// Takes a display column and a record, where the base class's method takes grid coordinates.
// Negative values down to the offsets reach the indicator and title cells; anything outside the
// grid is ignored.
void TGridManager::InvalidateCell(int col, int row) {
  const int grid_col = col + IndicatorOffset, grid_row = row + TitleOffset;
  if (grid_col < 0 || grid_col >= ColCount() || grid_row < 0 || grid_row >= RowCount()) return;
  TDrawGrid::InvalidateCell(grid_col, grid_row);
}

int TGridManager::GetColWidth(int col) {
  const int grid_col = col + IndicatorOffset;
  return grid_col >= 0 && grid_col < ColCount() ? ColWidths(grid_col) : 0;
}

void TGridManager::SetColWidth(int col, int width) {
  const int grid_col = col + IndicatorOffset;
  if (grid_col >= 0 && grid_col < ColCount()) SetColWidths(grid_col, width);
}

void TGridManager::InvalidateTotalCell(int col, int total_row) {
  InvalidateBottomFixedCell(col + IndicatorOffset, total_row);
}

void TGridManager::InvalidateTitleCell(int col) {
  if (col + IndicatorOffset >= 0 && col + IndicatorOffset < ColCount())
    TDrawGrid::InvalidateCell(col + IndicatorOffset, 0);
}

void TGridManager::InvalidateRowOfRecord(int record) {
  if (record + TitleOffset < RowCount()) InvalidateRow(record + TitleOffset);
}

// Only redraws the column; neither the cursor nor the keyboard focus moves.
void TGridManager::FocusColumnComponent(TColumnComponent& column) {
  const int col = GetColumnIndexOfComponent(column);
  if (col >= 0 && col + IndicatorOffset < ColCount()) InvalidateCol(col + IndicatorOffset);
}

// Query mode goes before everything else. Otherwise the current record decides: a stored one gives
// browse, while an unstored one or the blank row gives insert, unless the grid is still
// uninitialized.
TGMState TGridManager::GetMode() const {
  if (state_ == gmQuery) return gmQuery;
  // The record readers are not const, so the call needs this cast.
  auto* self = const_cast<TGridManager*>(this);
  const int record = self->GetCurrentRecord();
  if (record >= 0 && self->GetRecordStored(record)) return gmBrowse;
  return state_ == gmUninitialized ? gmUninitialized : gmInsert;
}

}  // namespace qv
