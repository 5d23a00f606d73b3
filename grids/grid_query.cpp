// TGridManager: the state switch, query state, Find, the required-field checks that guard
// leaving and saving a record, and the words of a query (criterion descriptions, the query-row
// connectors of the indicator column, the search description).

#include <QApplication>

#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "platform/rtl/text.h"
#include "shell/message_form.h"

namespace qv {

namespace {

// Switches a grid between browsing records and entering query criteria, runs a find on those
// criteria, checks records for missing fields, and puts criteria into words. SetState is the
// centre: entering or leaving query state also changes the data set's mode, the filter and the
// display, while Find reaches browse state either through the data set's callback or by its own
// SetState call. The field checks read cell attributes first and column settings second, and
// CheckRequiredFields hands what is missing to the Retry or Clear dialog. The wording methods
// build on each other, from one cell to a row to the whole search text. Query state, the data
// set's mode and column_states_enabled_ are shared, so code that changes them temporarily must put
// them back on failure too.
constexpr int kQueryIndicatorWidth = 27;
constexpr int kIndicatorWidth = 16;

std::string KeyOf(const TGridComponent* component) {
  return component ? std::to_string(component->ComponentKey()) : std::string("0");
}

// Whether a column's Required text makes it required for the commit check.
bool RequiredForCommit(const std::string& required) {
  // One matching character anywhere in the text is enough: "Y" and "10" make the column required,
  // while "O", "0" and an empty text do not. GetMissingFields applies a different test, an exact
  // "Y" after upper-casing.
  return required.find_first_of("123456789TYty") != std::string::npos;
}

// The criterion connectors and what they mean, with their alignment.
struct TConnector {
  const char* code;
  const char* description;
  bool right;
};
// GetQueryRowCode looks its finished code up here by exact comparison, so a code it can build but
// that has no entry shows without a description. Spelling and order of the characters must match
// what that method concatenates.
constexpr TConnector kConnectors[] = {
    {")|(", "OR Criteria between Expressions", false},
    {"(", "Start with expression", false},
    {"|", "OR Criteria", false},
    {" ", "OR Criteria", false},
    {")&(", "AND Criteria between Expressions", false},
    {"&", "AND Criteria", false},
    {"flt", "Filter with Criteria", false},
    {"ff&", "Filter And Find (AND Criteria)", false},
    {")ff&(", "Filter And Find (AND Criteria)", false},
    {"ff|", "Filter And Find (OR Criteria)", false},
    {")ff|(", "Filter And Find (OR Criteria)", false},
    {")|(!", "OR Criteria between Expressions; Does not match Criteria", true},
    {"!", "Does not match Criteria", true},
    {"(!", "Start with expression; Does not match Criteria", false},
    {"|!", "OR Criteria; Does not match Criteria", true},
    {")&(!", "AND Criteria between Expressions; Does not match Criteria", true},
    {"&!", "AND Criteria; Does not match Criteria", true},
    {")|(x", "OR Criteria between Expressions; Contains no records", true},
    {"x", "Contains no records", true},
    {"(x", "Start with Contains no records expression", false},
    {"|x", "OR Criteria; Contains no records", true},
    {")&(x", "AND Criteria between Expressions; Contains no records", true},
    {"&x", "AND Criteria; Contains no records", true},
    {")", "End Expression", false},
};

// The header grid's OnFindCode as the server's find script for one find.
class TGridFindScript : public IFindScript {
public:
  // Both the grid and the procedure are borrowed. Find keeps the object on its own stack frame
  // through a unique_ptr, so the server must not hold the pointer after Find returns.
  TGridFindScript(TGridManager& grid, TOvraProc* procedure) : grid_(grid), procedure_(procedure) {}
  Variant Run(int rights, bool, IServerGrid*) override {
    return grid_.RunHook(procedure_, grid_.GridComponent(), "header on find", "OnFindCode", nullptr,
                         {Variant(static_cast<std::int32_t>(rights))}, false);
  }

private:
  TGridManager& grid_;
  TOvraProc* procedure_;
};

}  // namespace

// --- The state.

void TGridManager::SetState(TGMState state) {
  // Every grid state other than gmQuery maps to smBrowse, so moving between browse and insert does
  // not by itself call for another data set mode.
  const TDBServerMode wanted = state == gmQuery ? smQuery : smBrowse;
  if (state == state_) {
    // The mode is applied again even when the grid state is unchanged, which brings a data set
    // whose mode was altered elsewhere back in line with the grid.
    if (dataset_) dataset_->SetMode(wanted);
    return;
  }
  TTraceSection section("Changing State %1(%2)", {GridName(), KeyOf(grid_component_.get())});
  try {
    const TGMState old = state_;
    // Shortcut for moves between two non-query states, such as browse to insert, when the grid may
    // both add and update: nothing but the state value changes, and the column states,
    // StateChanged and CurrentRecordChanged steps are skipped.
    if (old != gmQuery && state != gmQuery && old != gmUninitialized && CanAdd && CanUpdate) {
      state_ = state;
      return;
    }
    const bool entering = state == gmQuery, leaving = old == gmQuery;
    // The first state after creation always sets the data set's mode.
    const bool mode_change =
        entering || leaving || old == gmUninitialized || (dataset_ && dataset_->GetMode() != wanted);
    if (mode_change) {
      if (display_mode_ == dmTabular) {
        // A cell edit that cannot be posted cancels the switch. This comes before state_ and the
        // data set mode are touched, so the grid stays wholly in its old state; callers get no
        // return value and must look at state_ to find out.
        if (!PostCellEdit()) return;
      } else if (IsDatasetActive() && dataset_->GetRecordCount() > 0) {
        FlushDetailControls();
      }
      // Pending input has to be written out above this point, while the data set is still in its
      // old mode; after SetMode it would be handed to a data set working in the other mode.
      state_ = state;
      if (dataset_) dataset_->SetMode(wanted);
      if (entering) {
        // A header grid keeps its indicator width on entering. Other grids get 27 instead of 16,
        // and leaving query state sets 16 again.
        if (!IsHeaderGrid()) SetColWidths(0, kQueryIndicatorWidth);
      } else if (leaving) {
        // The filter is applied after the mode is back to browse and before ResetDisplay, so the
        // rows are rebuilt from the filtered records.
        if (IsDatasetActive()) dataset_->ApplyFilter();
        SetColWidths(0, kIndicatorWidth);
      }
      if (IsDatasetActive()) {
        ResetDisplay(-1);
        if (display_mode_ == dmDetail && !display_mode_deferred_) PopulateDetail(-1, nullptr);
      }
    }
    UpdateColumnStates(nullptr);
    if (display_mode_ == dmDetail && IsFocusWithin(internal_scroll_.get())) FocusDetailControl(false);
    StateChanged();
    if (!leaving) CurrentRecordChanged();
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

// Does nothing outside query state, so a data set can call it during a find without disturbing a
// grid that is browsing or inserting.
void TGridManager::SetBrowseState() {
  if (state_ == gmQuery) SetState(gmBrowse);
}

void TGridManager::EnterQueryMode() {
  // Column state updates are held back during the switch and then done once at the end. Both the
  // failure path and the normal path turn them on again before calling UpdateColumnStates; leaving
  // the flag false would keep updates suspended after this method.
  column_states_enabled_ = false;
  try {
    SetState(gmQuery);
  } catch (...) {
    column_states_enabled_ = true;
    UpdateColumnStates(nullptr);
    throw;
  }
  column_states_enabled_ = true;
  UpdateColumnStates(nullptr);
  // In detail mode a grid standing on its last row gets a further new-record row appended before
  // the display is reset.
  if (display_mode_ == dmDetail && Row() == RowCount() - 1) AppendNewRecordRow();
  ResetDisplay(-1);
  if (isVisible()) FocusFirstEditable(true);
}

void TGridManager::ExitQueryMode() {
  // The detail controls are cleared before SetState, because its mode change calls
  // FlushDetailControls when the data set has records. Swapping the two would let criteria still
  // in the controls take part in that flush.
  if (display_mode_ == dmDetail) ClearDetailControls();
  SetState(gmBrowse);
  if (IsDatasetActive()) dataset_->ClearActiveBuffer();
  ResetDisplay(-1);
  if (display_mode_ == dmDetail && !display_mode_deferred_) {
    PopulateDetail(-1, nullptr);
    UpdateColumnStates(nullptr);
    if (IsFocusWithin(internal_scroll_.get())) FocusDetailControl(false);
  }
  if (IsDatasetActive()) dataset_->ApplyFilter();
  // Modified is reset last, after the buffer, display and filter steps, so that none of them can
  // leave the grid marked as changed.
  SetModified(false);
}

// Outside query state there are no criteria rows to empty, so the user filter is cleared instead.
// The result is 0 on each path and carries no information.
int TGridManager::ClearFindCriteria(bool row_only) {
  if (state_ != gmQuery) {
    ClearUserFilter();
    return 0;
  }
  // The open edit is dropped rather than posted; otherwise its text could be written back into the
  // row being emptied.
  CancelCellEdit();
  const int record = GetCurrentRecord();
  if (row_only) {
    // Only the current criteria row is emptied; the other rows and the scripts' criteria stay.
    if (record >= 0)
      for (int col = 0; col < DisplayColumnListCount(); ++col) SetCell(col, record, "");
  } else {
    if (IsDatasetActive()) {
      dataset_->ClearActiveBuffer();
      dataset_->AdditionalCriteria().Clear();
    }
    ResetDisplay(-1);
    for (const auto& entry : display_columns_)
      if (!entry->Column->DefaultSearchValue().empty()) {
        // One fresh row is added as soon as any column has a default search value, and the loop
        // stops there, so three such columns still give a single row.
        AddRow();
        break;
      }
  }
  if (display_mode_ == dmDetail) {
    PopulateDetail(-1, nullptr);
    UpdateColumnStates(nullptr);
    if (IsFocusWithin(internal_scroll_.get())) FocusDetailControl(false);
  }
  InvalidateGrid();
  return 0;
}

bool TGridManager::Find() {
  if (!CanFind || !dataset_) return false;
  // Criteria still being typed must reach the data set before the search reads them; if the edit
  // is refused, no find is run.
  if (state_ == gmQuery && !PostPendingEdit()) return false;
  TDBServer* server = Server();
  if (!server) return false;
  TRetrievalSetup& setup = server->Setup();
  TDBServer::TGridFlags& flags = server->GridFlags();
  // What the server holds for other grids comes back on every path.
  struct TRemembered {
    // The initializer below copies the old values before Find changes any of them. As the first
    // guard declared, this one is destroyed last, so the column update in TQuietFind's destructor
    // still runs with this grid registered at the server.
    TDBServer& server;
    IFindScript* find_script;
    IServerGrid* context;
    ICommitGrid* committing;
    bool header;
    ~TRemembered() {
      server.Setup().FindScript = find_script;
      server.Setup().Grid = context;
      server.SetGridManager(committing);
      server.GridFlags().HeaderServer = header;
    }
  } remembered{*server, setup.FindScript, setup.Grid, server->GridManager(), flags.HeaderServer};
  struct TQuietFind {
    TGridManager& grid;
    bool quiet;
    // Runs on exceptions as well as on return. Column states are enabled before the update, in the
    // same order as in EnterQueryMode.
    ~TQuietFind() {
      if (grid.dataset_) grid.dataset_->SetQuiet(quiet);
      grid.column_states_enabled_ = true;
      grid.UpdateColumnStates(nullptr);
    }
  } quiet{*this, dataset_->GetQuiet()};
  column_states_enabled_ = false;
  dataset_->SetQuiet(true);

  if (IsHeaderGrid()) flags.HeaderServer = true;
  setup.Grid = this;
  std::unique_ptr<TGridFindScript> find_script;
  if (TOvraProc* on_find = grid_component_ ? grid_component_->OnFindCode() : nullptr) {
    if (IsHeaderGrid()) {
      find_script = std::make_unique<TGridFindScript>(*this, on_find);
      setup.FindScript = find_script.get();
    } else {
      ReportConfigurationError(Session(),
                               "TGridManager.Find: OnFindCode cannot be put on a footer grid. Please put it on the "
                               "dataset instead.");
    }
  }
  server->SetGridManager(this);
  std::vector<const IColumnSearchName*> columns;
  // Entries that are not TColumnComponent objects are passed over. The vector holds pointers to
  // the columns' own search names, so the columns must outlive the data set's find.
  for (int i = 0; i < source_columns_.Count(); ++i)
    if (auto* column = dynamic_cast<TColumnComponent*>(source_columns_.Objects(i)))
      columns.push_back(&column->SearchName());
  bool found = false;
  {
    // The data set's find may switch the grid to browse state through SetBrowseState.
    found = dataset_->Find(&columns);
  }
  // The earlier script goes back right after the search, not just at the guard's end, so the state
  // change and refresh below do not run with this grid's OnFindCode installed.
  setup.FindScript = remembered.find_script;
  // If the data set has already moved the grid to browse state, only the display needs rebuilding.
  // Otherwise the switch happens here, and just when records came back: a find without records
  // leaves a querying grid in query state with its criteria rows.
  if (state_ == gmInsert || state_ == gmBrowse) {
    ResetDisplay(-1);
  } else if (dataset_->GetBrowseRecordCount() > 0) {
    SetState(gmBrowse);
  }
  ClearModified();
  RefreshAfterReload();
  if (found) {
    UpdateSeenChangeCount();
    // ClearModified ran above, so the data set's Dirty flag decides here unless the refresh has
    // already marked the grid as modified.
    if (!modified_) SetModified(dataset_->Dirty());
  }
  return found;
}

// --- Empty cells and required fields.

namespace {
// The visible editor's text of a cell of the current record, when the check reads the editor.
bool EditorText(TGridManager& grid, int col, int record, bool use_editor, bool populating, std::string& text) {
  // Returns false, leaving text alone, when the caller must read the data set instead: the editor
  // is not wanted, controls are being filled, the record is not the current one, or the editor is
  // hidden. In those cases the editor may hold another record's value.
  if (!use_editor || populating || grid.DetailUpdating() || record != grid.GetCurrentRecord()) return false;
  TColumnComponent* column = grid.GetColumnComponent(col);
  IColumnEditor* editor = column ? column->Editor() : nullptr;
  if (!editor || !editor->IsShowing()) return false;
  text = editor->GetDataValue();
  return true;
}
}  // namespace

// With a visible editor, spaces count as empty. From the data set only null does, so a stored "  "
// is not empty here but is blank to IsCellBlank.
bool TGridManager::IsCellEmpty(int col, int record, bool use_editor) {
  std::string text;
  if (EditorText(*this, col, record, use_editor, populating_, text)) return Trim(text).empty();
  const int field = GetDataIndex(col);
  if (field < 0 || !IsDatasetActive()) return true;
  return dataset_->GetIsNull(field, record);
}

bool TGridManager::IsCellBlank(int col, int record, bool use_editor) {
  std::string text;
  if (EditorText(*this, col, record, use_editor, populating_, text)) return Trim(text).empty();
  const int field = GetDataIndex(col);
  if (field < 0 || !IsDatasetActive()) return true;
  return Trim(dataset_->GetAsString(field, record)).empty();
}

// Returns null both for a record out of range and for one with nothing missing, so a caller tests
// the pointer and never receives an empty list.
std::unique_ptr<TStringList> TGridManager::GetMissingFields(int record) {
  auto list = std::make_unique<TStringList>();
  if (!IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return nullptr;
  for (int col = 0; col < DisplayColumnListCount(); ++col) {
    TColumnIndex& entry = DisplayColumnEntry(col);
    const std::string configured = UpperCase(entry.Column->GetRequired());
    const int required_attribute = GetCellRequired(col, record);
    const int optional_attribute = GetCellOptional(col, record);
    // The cell attribute outranks the column: 1 demands a value, 2 waives it, and anything else
    // falls back to the column setting. A "Y" column with attribute 2 is therefore not required,
    // and an "N" column with attribute 1 is.
    const bool required = required_attribute == 1 || (required_attribute != 2 && configured == "Y");
    const bool important = optional_attribute == 1 || (optional_attribute != 2 && configured == "O");
    if ((!required && !important) || entry.DataIndex < 0) continue;
    if (!dataset_->GetIsNull(entry.DataIndex, record) && !Trim(dataset_->GetAsString(entry.DataIndex, record)).empty())
      continue;
    list->Add((important ? "  Important - " : "  Required - ") + entry.Column->GetCaption());
  }
  if (list->Count() == 0) return nullptr;
  return list;
}

std::unique_ptr<TStringList> TGridManager::GetCurrentMissingFields() {
  std::unique_ptr<TStringList> lines = GetMissingFields(GetCurrentRecord());
  if (!lines) return nullptr;
  auto list = std::make_unique<TStringList>();
  list->Add("Current Record " + std::to_string(Row()));
  for (int i = 0; i < lines->Count(); ++i) list->Add(lines->Strings(i));
  return list;
}

std::unique_ptr<TStringList> TGridManager::GetMissingRecords(bool include_important) {
  if (IsHeaderGrid() || state_ == gmQuery || !IsDatasetActive()) return nullptr;
  int key_col = GetColumnIndex("relation_type_key");
  if (key_col < 0) key_col = GetColumnIndex("object_type_key");
  const int key_field = GetDataIndex(key_col);
  auto list = std::make_unique<TStringList>();
  auto key_text = [&](int record) -> std::string {
    if (key_field < 0 || dataset_->GetIsNull(key_field, record)) return {};
    TVarRec value;
    dataset_->GetVarRec(key_field, record, value);
    return DisplayColumnEntry(key_col).Column->GetVarRecText(value);
  };
  for (int record = 0; record < dataset_->GetRecordCount(); ++record) {
    const int status = dataset_->GetRecordStatus(record);
    // A mark counts while the row has not been modified, since an edit is taken as filling it in.
    // Deleting the row makes the mark count again, even if it had been modified.
    auto flagged = [status](int mark) {
      return (status & mark) && (!(status & rsGridModified) || (status & rsGridDeleted));
    };
    const bool has_key = key_field >= 0 && !dataset_->GetIsNull(key_field, record);
    if (flagged(rsMark1)) list->Add(has_key ? "  Required - " + key_text(record) : std::string("  Requried - Record"));
    if (include_important && flagged(rsMark2))
      list->Add(has_key ? "  Important - " + key_text(record) : std::string("  Important - Record"));
  }
  if (list->Count() == 0) return nullptr;
  return list;
}

// True means the record may be left. Query rows, records out of range, the grid's last row and
// unmodified records pass without any column being looked at.
bool TGridManager::CheckRequiredFields(int record) {
  if (state_ == gmQuery || record < 0 || !IsDatasetActive() || record >= dataset_->GetRecordCount() ||
      record + TitleOffset == RowCount() - 1)
    return true;
  if (!GetRecordModified(record)) return true;
  TStringList names;
  int last = -1;
  const bool attributes = RecordHasCellInfo(record);
  for (int col = 0; col < DisplayColumnListCount(); ++col) {
    TColumnIndex& entry = DisplayColumnEntry(col);
    const int attribute = attributes ? GetCellRequired(col, record) : 0;
    const bool required = attribute == 1 || (attribute != 2 && RequiredForCommit(entry.Column->GetRequired()));
    if (!required || entry.DataIndex < 0) continue;
    if (!dataset_->GetIsNull(entry.DataIndex, record) && !Trim(dataset_->GetAsString(entry.DataIndex, record)).empty())
      continue;
    names.Add(entry.Column->GetCaption());
    // Overwritten on each hit, so the cursor is later sent to the last missing column, while the
    // message names all of them.
    last = col;
  }
  if (names.Count() == 0) return true;
  return ReportMissingRequiredFields(record, last, names.CommaText());
}

// Either throws EMissingColException to stop the caller from leaving the record, or returns
// whether the caller may go on after the new record was cleared.
bool TGridManager::ReportMissingRequiredFields(int record, int col, const std::string& names) {
  KeepLeaveTargetKeys();
  const std::string missing = "Missing Columns " + names;
  TOvraEnvironment* environment = EnvironmentOf(Session());
  // While the environment reports a run in progress no dialog is opened; the script receives the
  // exception at once.
  if (environment && environment->RunDepth() > 0) throw EMissingColException(missing);
  int answer = mrRetry;
  // A stored record offers Retry alone and the dialog's result is not read, so answer keeps
  // mrRetry and the exception below follows. Only a new record can be cleared.
  if (GetRecordStored(record)) {
    ModalMessageDlg("Existing record missing required fields (" + names +
                        ").\r\n\r\nPress 'Retry' to return to the record and add the missing information.",
                    mtWarning, MsgDlgButton(mbRetry));
  } else {
    answer = CustomMessageDlg("New record missing required fields (" + names +
                                  "). \r\n\r\nPress 'Retry' to return to the record and add the missing information "
                                  "or\r\nPress 'Clear' to remove the new record.",
                              mtWarning, MsgDlgButton(mbRetry), 0, {"Clear"});
  }
  if (answer == mrRetry || answer == mrOk) {
    if (display_mode_ == dmTabular) {
      if (record + TitleOffset != Row()) MoveToRowQuietly(record + TitleOffset);
      if (col >= 0) SelectColumn(col + IndicatorOffset);
    } else if (TColumnComponent* column = GetColumnComponent(col)) {
      if (auto* editor = dynamic_cast<IGridEditor*>(column->Editor())) editor->MakeActive();
    }
    throw EMissingColException(missing);
  }
  if (answer == kFirstExtraButtonResult || answer == mrCancel) {
    DeleteRecord(record);
    const bool single_new_row = grid_component_ && grid_component_->SingleNewRow();
    if (single_new_row || IsHeaderGrid()) return true;
    // After the delete the same index may be past the end or belong to a row flagged as deleted;
    // both mean the new record is gone. If a row is still there it is turned into a pseudo row,
    // and the caller may go on only when that is its sole status.
    if (!IsDatasetActive() || record >= dataset_->GetRecordCount()) return true;
    if (dataset_->GetRecordStatus(record) & rsGridDeleted) return true;
    SetRecordPseudo(record, true);
    return dataset_->GetRecordStatus(record) == rsGridPseudo;
  }
  return true;
}

// --- The words of a query.

std::string TGridManager::GetCriterionDescription(int grid_col, int grid_row) {
  const int col = grid_col - IndicatorOffset, record = grid_row - TitleOffset;
  const int field = GetDataIndex(col);
  if (field < 0 || !IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return {};
  const int code = GetCellQueryMode(col, record);
  const bool is_null = dataset_->GetIsNull(field, record);
  switch (code) {
    case bqEqual: return is_null ? std::string() : "is " + GetCellDisplayValue(grid_col, grid_row);
    case bqNotEqual: {
      if (is_null) return {};
      std::string text = dataset_->GetAsString(field, record);
      // The stored text begins with a one-character operator, which is dropped before the quotes
      // are examined. For a string column, that character followed by 'abc' becomes abc and reads
      // "is not abc"; a lone quote is kept because the pair needs two characters.
      if (!text.empty()) text.erase(0, 1);
      const int type = dataset_->GetColumnType(field);
      const bool quoted = type == ftString || type == ftMemo || type == ftFixedChar || type == ftOraClob;
      if (quoted && text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, text.size() - 2);
      IColumnEditor* editor = DisplayColumnEntry(col).Column->Editor();
      return "is not " + (editor ? editor->GetDisplayValue(text) : text);
    }
    case bqCustom: return is_null ? std::string() : dataset_->GetAsString(field, record);
    case bqNull: return "has no value";
    case bqNotNull: return "has a value";
    default: return {};
  }
}

TQueryRowCode TGridManager::GetQueryRowCode(int record) {
  TQueryRowCode result;
  if (!IsDatasetActive() || record < 0) return result;
  const int rows = dataset_->GetRecordCount();
  auto flags_of = [this](int row) { return static_cast<int>(dataset_->GetCellInfo(-1, row)->GetQueryRowFlags()); };
  bool groups = false;
  // One terminated row anywhere changes the notation of the whole query: the first row then opens
  // with "(" and the last grid row shows ")".
  for (int row = 0; row < rows && !groups; ++row) groups = (flags_of(row) & bqTerminate) != 0;
  std::string code;
  if (RowCount() - TitleOffset == record + 1) {
    if (RowCount() - TitleOffset == 1 || (!groups && record == 0))
      code.clear();
    else
      code = groups ? ")" : " ";
  } else if (record < rows) {
    const int b = flags_of(record);
    // 0xF6 masks out bits 0x01 and 0x08, the two that mask 9 reads for AND or OR, so the kind of a
    // row can be compared without regard to its connector.
    const int kind = b & 0xF6;
    const bool starts = (b & bqTerminate) != 0;
    const bool is_or = (b & 9) == bqOr, is_and = (b & 9) == bqAnd;
    if (kind == 0 || kind == bqNot || kind == bqNoRecords) {
      const std::string mark = kind == bqNot ? "!" : kind == bqNoRecords ? "x" : "";
      // The first row has nothing to connect to, so its OR is not shown. A negated first row gives
      // "(!" with groups and "!" without; a later negated OR row gives ")|(!" when it starts a
      // group and "|!" when it does not.
      if (is_or && record == 0)
        code = (groups ? "(" : "") + mark;
      else if (is_or)
        code = (starts ? ")|(" : "|") + mark;
      else if (is_and)
        code = (starts ? ")&(" : "&") + mark;
    } else if (kind == bqFilter) {
      code = "flt";
    } else if (kind == bqFilterAndFind) {
      code = std::string(starts ? ")" : "") + ((b & bqAnd) ? "ff&" : "ff|") + (starts ? "(" : "");
    }
  }
  result.Code = code;
  for (const TConnector& connector : kConnectors)
    if (code == connector.code) {
      result.Description = connector.description;
      result.RightAligned = connector.right;
      break;
    }
  return result;
}

std::string TGridManager::IndicatorHint(int grid_row) {
  if (grid_row < 1 || grid_row > RowCount() - TitleOffset) return {};
  const int record = grid_row - TitleOffset;
  if (state_ == gmQuery) return GetQueryRowCode(record).Description;
  const int count = GetRecordCount();
  if (record >= count) return "New record";
  return "Record " + std::to_string(grid_row) + " of " + std::to_string(count);
}

std::string TGridManager::RowDescription(int record) {
  std::vector<std::string> parts;
  for (int col = 0; col < DisplayColumnListCount(); ++col) {
    TColumnComponent* column = DisplayColumnEntry(col).Column;
    if (!column->Searchable()) continue;
    std::string description;
    IColumnEditor* editor = column->Editor();
    // Validation is off while criteria are worded, since criterion text need not be a valid value
    // for the editor. Afterwards it is set from the grid's state, not from its earlier setting.
    if (editor) editor->SetValidate(false);
    try {
      description = GetCriterionDescription(col + IndicatorOffset, record + TitleOffset);
    } catch (const std::exception&) {
      // When a criterion cannot be worded, the cell's displayed value takes its place, so one bad
      // cell does not lose the row's description.
      description = GetCellDisplayValue(col + IndicatorOffset, record + TitleOffset);
    }
    if (editor) editor->SetValidate(state_ != gmQuery);
    if (!description.empty()) parts.push_back(column->GetCaption() + " " + description);
  }
  std::string text;
  // Two parts become "(A is 1) AND (B is 2)": the separator supplies the inner parentheses and the
  // next line the outer pair. A single part stays bare, and GetSearchCriteriaDescription wraps it.
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : ") AND (") + parts[i];
  if (parts.size() > 1) text = "(" + text + ")";
  return text;
}

std::string TGridManager::GetSearchCriteriaDescription(const std::string& prefix) {
  if (!IsDatasetActive()) return {};
  const TDBServerMode mode = dataset_->GetMode();
  struct TRestoreMode {
    TDataSetComponent& data_set;
    TDBServerMode mode;
    ~TRestoreMode() { data_set.SetModeOverride(mode); }
  } restore{*dataset_, mode};
  // The criteria rows are read in query mode even if the grid is browsing. The guard above resets
  // the override to the mode found at the start, also when an exception ends the method with an
  // empty text.
  dataset_->SetModeOverride(smQuery);
  std::string description, filter;
  try {
    const int rows = dataset_->GetRecordCount();
    // Each terminated expression opens one parenthesis that only the end of the text closes.
    int owed = 0;
    for (int record = 0; record < rows; ++record) {
      const int b = dataset_->GetCellInfo(-1, record)->GetQueryRowFlags();
      const int kind = b & 0xF6, op = b & 9;
      std::string text = RowDescription(record);
      auto add_filter = [&] {
        if (text.empty()) return;
        if (filter.empty()) {
          filter = text;
        } else if (op == bqAnd || op == bqOr) {
          if (filter[0] != '(') filter = "(" + filter + ")";
          filter += "\r\n" + prefix + (op == bqAnd ? "   AND " : "   OR ") + text;
        }
      };
      // A pure filter row goes to the filter text alone, so its text is emptied to keep it out of
      // the description. A filter-and-find row goes into both.
      if (kind == bqFilter) {
        add_filter();
        text.clear();
      } else if (kind == bqNot) {
        text = "NOT (" + text + ")";
      } else if (kind == bqNoRecords) {
        text = "NO RECORDS";
      } else if (kind == bqFilterAndFind) {
        add_filter();
      }
      if (!text.empty() && text[0] != '(') text = "(" + text + ")";
      if (text.empty()) continue;
      // The first row with any text starts the description, and its own connector is ignored.
      if (description.empty()) {
        description = text;
      } else if (op == bqAnd || op == bqOr) {
        const std::string word = op == bqAnd ? "AND " : "OR ";
        if (b & bqTerminate) {
          // Everything so far is closed off as one group and a new group is opened. Rows A, OR B,
          // terminated AND C, OR D give ((A) OR (B)) AND ((C) OR (D)), line breaks aside, with the
          // last parenthesis coming from owed = 1.
          description = "(" + description + ")" + "\r\n" + prefix + word + "(" + text;
          ++owed;
        } else {
          description += "\r\n" + prefix + word + text;
        }
      }
    }
    description.append(static_cast<std::size_t>(owed), ')');
    if (!filter.empty()) description += "\r\n" + prefix + "FILTER " + filter;
  } catch (const std::exception&) {
    return {};
  }
  return description;
}

// The list is emptied first, so a column without a data field, or an inactive data set, gives an
// empty list and not the caller's old entries.
void TGridManager::GetColumnQueryValues(int col, TStringList& list) {
  list.Clear();
  const int field = GetDataIndex(col);
  if (field < 0 || !IsDatasetActive()) return;
  for (const std::string& text : dataset_->GetQueryValues(field)) list.Add(text);
}

}  // namespace qv
