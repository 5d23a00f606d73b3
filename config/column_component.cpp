/*
 * Gives a configured column its value, editor, totals and layout. The value lives either in the
 * column's editor or in the parent grid's current cell; UsesEditor decides which, and the value
 * methods follow it. The editor is made on first demand by a factory installed from outside, and
 * until then most methods fall back on the grid or do nothing. Layout passes push the column's
 * settings into the editor and, in a tabular grid, keep a snapshot by which the next pass tells
 * how much work it can skip.
 */
#include "config/column_component.h"

#include <array>
#include <cstring>

#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "foundation/var_rec.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/com/variant_object.h"
#include "platform/com/variant_ops.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// A static inside a function is made at first use, so a factory can be installed even while other
// static objects are still being initialized.
TInstalledHook<TColumnEditorFactory>& EditorFactory() {
  static TInstalledHook<TColumnEditorFactory> hook;
  return hook;
}

// The ring of five result texts shared by every column.
const char* RingText(std::string text) {
  // A returned pointer holds until its slot comes round again: the text of the first call is
  // replaced by the sixth, whichever columns make the calls. Callers that keep a text longer must
  // copy it.
  static std::array<std::string, 5> ring;
  static std::size_t next = 0;
  std::string& slot = ring[next];
  next = (next + 1) % ring.size();
  slot = std::move(text);
  return slot.c_str();
}

// A value holding an automation object, replaced by the object's default property value.
Variant ResolveDefault(const Variant& value) {
  const Variant& v = value.Deref();
  if (!v.IsObject()) return v;
  Variant result;
  // An object whose default value cannot be read is passed on as the object itself, so the result
  // may still hold an object.
  if (FAILED(ObjectDefaultValue(v.punkVal(), result))) return v;
  return result;
}

// The names must be in lower case, since ChooseEditor lowers EditControl before comparing. Mode 0
// sets none of the three flags.
struct TEditorRow {
  const char* name;
  const char* class_name;
  int mode;  // 1 lookup by type, 2 percent, 3 currency
};

// The editor classes by EditControl; anything else is a plain text editor.
constexpr TEditorRow kEditors[] = {
    {"lookup", "TQvLookup", 0},         {"looktype", "TQvLookup", 1},     {"combo", "TQvCombo", 0},
    {"radio", "TQvRadio", 0},           {"checkmark", "TQvCheck", 0},     {"calendar", "TQvCalendar", 0},
    {"permissions", "TQvPerms", 0},     {"octal", "TQvOctal", 0},         {"memo", "TQvRMemo", 0},
    {"longmemo", "TQvRMemo", 0},        {"richtext", "TQvRichText", 0},   {"editor", "TqvOvraEditor", 0},
    {"object", "TQvObject", 0},         {"editmask", "TQvMaskEdit", 0},   {"number", "TQvNumber", 0},
    {"percent", "TQvNumber", 2},        {"percentage", "TQvNumber", 2},   {"currency", "TQvNumber", 3},
    {"calculator", "TqvCalculator", 0}, {"phone", "TQvPhone", 0},         {"spin", "TQvSpin", 0},
    {"image", "TqvImage3", 0},          {"imageold", "TQvImage", 0},      {"ole", "TqvOleCtrl", 0},
    {"order", "TQvOrder", 0},           {"primary", "TQvPrimary", 0},     {"pcdocs", "TQvPCDocsButton", 0},
    {"lookupdy", "TQvLookDy", 0},       {"webbutton", "TQvWebButton", 0}, {"web", "TQvWebButton", 0},
    {"fullbutton", "TQvFullButton", 0}, {"button", "TQvFullButton", 0},   {"menu", "TQvHierarchy", 0},
};

// Empty and Null only: an empty text is a value, not a blank.
bool IsBlank(const Variant& v) { return v.IsEmpty() || v.IsNull(); }

}  // namespace

TColumnEditorFactory SetColumnEditorFactory(TColumnEditorFactory factory) {
  return EditorFactory().Set(std::move(factory));
}

QV_PUBLISH(TColumnComponent) {
  p.Property("UserModified", &TColumnComponent::userModified_);
  // The automation table in its stored order (scripts and the type library number it so).
  p.MemberProperty("TotalAlignment", &TColumnComponent::GetTotalAlignment, &TColumnComponent::SetTotalAlignment);
  p.MemberProperty("TotalValue", &TColumnComponent::GetTotalValue, &TColumnComponent::SetTotalValue);
  p.MemberProperty("TotalString", &TColumnComponent::GetTotalText, &TColumnComponent::SetTotalText);
}

TColumnComponent::~TColumnComponent() = default;

// --- Conversions.

Variant TColumnComponent::TextToVariant(const char* value, int field_type, const TMemoryStream* stream) {
  // Given a stream, the first group becomes a byte array and the second a text. Without one, both
  // fall through to the default case below and give the text itself.
  const bool blob_like = field_type == 15 || field_type == 17 || field_type == 30;
  const bool memo_like = field_type == 16 || field_type == 31;
  if (stream && (blob_like || memo_like)) {
    const auto* bytes = static_cast<const unsigned char*>(stream->Memory());
    const auto size = static_cast<std::size_t>(stream->Size());
    // The text ends at the first zero byte or at the stream's size, so data without a terminator
    // is not read past its end. An empty stream gives an empty text here, but Null in the byte
    // array case.
    if (memo_like)
      return Variant(
          std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size)));
    if (size == 0) return Variant::Null();
    auto array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(size));
    std::memcpy(array->Data(), bytes, size);
    return Variant::FromArray(std::move(array));
  }
  // Null or empty text gives Null for every type rather than 0 or an empty string. The cases below
  // may therefore look at text[0].
  if (!value || !*value) return Variant::Null();
  const std::string_view text(value);
  switch (field_type) {
    case 2:
    case 3:
    case 4: {
      int number = 0;
      if (!TryStrToInt(text, number)) return Variant::Null();
      return Variant(number);
    }
    case 5: {
      // Only the first character counts: "1", "Yes" and "true" give True, "0" and "No" give False.
      const char c = text[0];
      return Variant((c >= '1' && c <= '9') || c == 'T' || c == 'Y' || c == 't' || c == 'y');
    }
    case 6:
    case 8: {
      // Text without a point is tried as an integer first, so "12" stays the integer 12 while
      // "12.5" becomes a floating value. Digits too many for an int, as in "99999999999", also end
      // up floating.
      if (text.find('.') == std::string_view::npos) {
        int number = 0;
        if (TryStrToInt(text, number)) return Variant(number);
      }
      return Variant(StrToFloatDot(text));
    }
    case 7:
    case 9: return Variant(StrToFloatDot(text));
    case 10: {
      DATE result = 0;
      // A time that cannot be parsed is kept as its text, not turned into Null.
      if (FAILED(VarDateFromStr(text, FormatSettings(), VAR_TIMEVALUEONLY, result))) return Variant(std::string(text));
      return Variant::FromDate(result);
    }
    // The text is the date's number with a decimal point: "1.5" is noon on 31 December 1899,
    // counted from 30 December 1899.
    case 11: return Variant::FromDate(StrToFloatDot(text));
    default: return Variant(std::string(text));
  }
}

TEditorChoice TColumnComponent::ChooseEditor(const std::string& edit_control) {
  const std::string name = LowerCase(edit_control);
  TEditorChoice choice{"TQvEdit"};
  for (const TEditorRow& row : kEditors) {
    if (name != row.name) continue;
    choice.class_name = row.class_name;
    choice.lookup_by_type = row.mode == 1;
    choice.percent_mode = row.mode == 2;
    choice.currency_mode = row.mode == 3;
    break;
  }
  return choice;
}

// --- The editor.

std::unique_ptr<IColumnEditor> TColumnComponent::CreateControl() {
  const TEditorChoice choice = ChooseEditor(EditControl());
  const std::string name = LowerCase(EditControl());
  // The data type is changed before the factory receives the column, so the editor is built on the
  // type that goes with it. The second rule covers every name that maps to TQvNumber: number,
  // percent, percentage and currency.
  if (name == "calendar") SetDataType("11");
  if (choice.class_name == "TQvNumber") SetDataType("6");
  TColumnEditorFactory factory = EditorFactory().Get();
  if (!factory) throw Exception("No editor of class " + choice.class_name + " is available.");
  auto editor = factory(choice, *this, Session());
  if (editor && name == "richtext")
    SetHighlightChangeHandler([this] {
      // The editor is looked up at each highlight change, not captured: editor_ is assigned only
      // after CreateControl returns, so a change made before then finds it null.
      if (editor_) editor_->RefreshHighlight();
    });
  return editor;
}

IColumnEditor* TColumnComponent::GetInternalControl() {
  if (editor_tried_) return editor_.get();
  // Marked before the attempt, so creation is tried once. If it fails, the first caller gets the
  // exception and later callers get null; a call made during creation gets null as well. The
  // factory therefore has to be installed before the first call.
  editor_tried_ = true;
  const std::string key = std::to_string(ComponentKey());
  TTraceSection section("Initializing Control for column %1(%2) of type %3", {ComponentName(), key, EditControl()});
  try {
    editor_ = CreateControl();
  } catch (const std::exception& e) {
    // The error is reported with the column's name, key and source, the column is hidden, and the
    // exception still goes on to the caller. The second handler does the same for exceptions that
    // carry no text.
    ReportConfigurationError(Session(), "Unable to initialize control for column " + ComponentName() + "(" + key +
                                            ") SourceColumnName=" + SourceColumnName() + "\r\nError: " + e.what());
    SetVisible(false);
    throw;
  } catch (...) {
    ReportConfigurationError(Session(), "Unable to initialize control for column " + ComponentName() + "(" + key +
                                            ") SourceColumnName=" + SourceColumnName() + "\r\nError: Unknown error.");
    SetVisible(false);
    throw;
  }
  const std::string name = LowerCase(EditControl());
  if (name == "radio" || name == "checkmark") {
    // These editors show their caption in reports unless the configuration says otherwise.
    if (!CaptionVisibleInReportSet()) SetCaptionVisibleInReport(true);
  } else if (!CaptionVisibleInReportSet()) {
    // With nothing configured, the report shows the caption only if it is visible and both its
    // coordinates are above 0; a caption left at position 0 counts as not placed.
    SetCaptionVisibleInReport(CaptionVisible() && CaptionTop() > 0 && CaptionLeft() > 0);
  }
  return editor_.get();
}

// The editor object itself is kept, so GetInternalControl goes on returning it afterwards.
void TColumnComponent::ReleaseEditor() {
  if (!editor_) return;
  editor_->Hide();
  if (live_)
    editor_->ReleaseInnerControls();
  else
    editor_->Hide();
}

// False means that the editor threw while being hidden. A column without an editor, or with one
// that cannot take the focus, answers true with nothing done.
bool TColumnComponent::HideEditor() {
  if (!editor_) return true;
  try {
    if (editor_->CanFocus()) editor_->Hide();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// --- Where the value lives.

TGridComponent* TColumnComponent::ParentGrid() const { return dynamic_cast<TGridComponent*>(ParentComponent()); }

// Null both when the parent is not a grid component and when that component has no manager yet;
// callers test for either case with one check.
IGridManager* TColumnComponent::GetGridManager() const {
  TGridComponent* grid = ParentGrid();
  return grid ? grid->GridManager() : nullptr;
}

IGridManager* TColumnComponent::GetHeaderGrid() const {
  IGridManager* grid = GetGridManager();
  return grid ? grid->GetHeaderGrid() : nullptr;
}

// Answers whether the editor, and not the grid's cell, holds the current value; a true answer
// implies that editor_ is set. Outside a grid any existing editor does. Inside one it must have a
// parent, hold a value, and be showing or be the editor of the current cell, while the grid is not
// updating its detail.
bool TColumnComponent::UsesEditor(bool writing) {
  TGridComponent* grid_component = ParentGrid();
  if (!grid_component) return editor_ != nullptr;
  IGridManager* grid = grid_component->GridManager();
  if (!editor_ || !grid) return editor_ != nullptr;
  if (!editor_->HasParent() || !editor_->HoldsValue()) return false;
  // In a grid an editor may exist without being shown. It still counts as placed while its cell is
  // being edited, provided this column is the grid's current one.
  const bool placed = editor_->IsShowing() || (grid->IsEditingColumn(*this) && grid->GetCurrentColComponent() == this);
  if (!placed || grid->DetailUpdating()) return false;
  if (writing) {
    // Calculated columns take their values from their calculation, never from an editor.
    if (Calculated()) return false;
    // In such a grid only the current column's editor takes a written value; for the other columns
    // SetVariantValue writes to the cell.
    if (grid->RetrievesDetailImmediately() && grid->GetCurrentColComponent() != this) return false;
  }
  return true;
}

// Null also stands for "nowhere to read from": no grid, no current record, or a column the grid
// does not contain.
Variant TColumnComponent::GetVariantValue() {
  if (UsesEditor(false)) return editor_->GetVariantValue();
  IGridManager* grid = GetGridManager();
  if (grid) {
    const int row = grid->GetCurrentRecord();
    const int column = grid->GetColumnIndexOfComponent(*this);
    if (row >= 0 && column >= 0) return grid->GetAsVariant(column, row);
  }
  return Variant::Null();
}

void TColumnComponent::SetVariantValue(const Variant& given) {
  const Variant value = ResolveDefault(given);
  IGridManager* grid = GetGridManager();
  // The cell is fixed before the editor is written and the grid notified, so the value goes to the
  // record that was current when the call began, even if those steps move the grid.
  const int row = grid ? grid->GetCurrentRecord() : -1;
  const int column = grid ? grid->GetColumnIndexOfComponent(*this) : -1;
  if (UsesEditor(true)) {
    const Variant current = editor_->GetVariantValue();
    // An equal value ends the call without a modified mark or a notification. The types are
    // compared first, so replacing the integer 5 with the text "5" is a change.
    if (current.vt() == value.vt() && VarCmp(current, value) == VARCMP_EQ) return;
    editor_->SetVariantValue(value);
    editor_->SetModified(true);
    NotifyGridManager();
    // The modified mark is cleared only once the grid has the value. While no_store_ or
    // in_after_field_ holds the store back, the editor stays marked as modified.
    if (grid && row >= 0 && column >= 0 && !no_store_ && !in_after_field_) {
      grid->SetAsVariant(column, row, value);
      editor_->SetModified(false);
    }
    return;
  }
  // The editor does not own the value here, but one that is showing, or that is to be kept current
  // while hidden, is given it too, so that it does not display the old one. The cell is written
  // either way.
  if (editor_ && (editor_->IsShowing() || value_when_hidden_)) editor_->SetVariantValue(value);
  if (grid && row >= 0 && column >= 0) grid->SetAsVariant(column, row, value);
}

const char* TColumnComponent::Result(std::string text) { return RingText(std::move(text)); }

// Row -1 means the current record. If there is none, or the column is not in the grid, the text is
// empty. The pointer comes from the shared ring, so it is good for a few calls only.
const char* TColumnComponent::GetValueText(int row) {
  if (UsesEditor(false)) return Result(editor_->GetDataValue());
  IGridManager* grid = GetGridManager();
  if (!grid) return Result("");
  if (row == -1) row = grid->GetCurrentRecord();
  const int column = grid->GetColumnIndexOfComponent(*this);
  if (row < 0 || column < 0) return Result("");
  return Result(grid->GetAsString(column, row));
}

std::string TColumnComponent::GetPreviousString() { return editor_ ? editor_->PreviousText() : std::string(); }

// Without an editor the result is Empty, whereas GetVariantValue answers Null when it has no
// source.
Variant TColumnComponent::GetPreviousValue() { return editor_ ? editor_->PreviousValue() : Variant(); }

bool TColumnComponent::GetValueChanged() {
  const Variant previous = GetPreviousValue();
  const Variant current = GetVariantValue();
  // The types decide first: Null against Empty, or 5 against "5", counts as changed. Below this
  // line both values have the same type, so a blank previous value means that the current one is
  // blank too.
  if (previous.vt() != current.vt()) return true;
  if (IsBlank(previous)) return false;
  if (previous.IsArray()) {
    const SafeArray* a = previous.parray();
    const SafeArray* b = current.parray();
    // A missing array equals only another missing array.
    if (!a || !b) return a != b;
    // Only one-dimensional arrays of equal length are compared by element; an array with more
    // dimensions is reported as changed.
    if (a->Dims() != 1 || b->Dims() != 1 || a->ElementCount() != b->ElementCount()) return true;
    for (std::size_t i = 0; i < a->ElementCount(); ++i) {
      // Each index starts from its own array's lower bound, so arrays numbered 0 to 2 and 1 to 3
      // are equal when their elements are.
      const LONG ia = a->LBound(0) + static_cast<LONG>(i);
      const LONG ib = b->LBound(0) + static_cast<LONG>(i);
      if (VarCmp(a->Get({ia}), b->Get({ib})) != VARCMP_EQ) return true;
    }
    return false;
  }
  return VarCmp(previous, current) != VARCMP_EQ;
}

int TColumnComponent::GetQueryMode() { return editor_ ? editor_->GetQueryMode() : 0; }

void TColumnComponent::SetQueryMode(int kind) {
  // Asked before the mode changes, because the answer depends on the editor's state. It decides
  // whether the modified mark is cleared at the end, so that setting a query mode does not pass
  // for an edit of the value.
  const bool uses = UsesEditor(true);
  if (editor_) editor_->SetQueryMode(kind);
  if (IGridManager* grid = GetGridManager()) {
    const int row = grid->GetCurrentRecord();
    const int column = grid->GetColumnIndexOfComponent(*this);
    if (row >= 0 && column >= 0) grid->SetCellQueryMode(column, row, kind);
  }
  if (uses) editor_->SetModified(false);
}

// Loads the editor alone: unlike SetVariantValue, it neither stores into the grid nor notifies it.
void TColumnComponent::SetControlValue(const Variant& value) {
  if (editor_) editor_->LoadValue(value);
}

void TColumnComponent::ResetControl() {
  if (editor_) editor_->Reset();
}

std::string TColumnComponent::GetVarRecText(const TVarRec& value) {
  std::string text = VarRecToStr(value);
  if (editor_ && editor_->FormatsValues()) {
    try {
      text = editor_->GetDisplayValue(text);
    } catch (const std::exception&) {
      // The stored text stands when the editor cannot format it.
    }
  }
  return text;
}

TMemoryStream* TColumnComponent::GetBlobStream(int row) {
  IGridManager* grid = GetGridManager();
  TDataSetComponent* data = grid ? grid->DataSet() : nullptr;
  if (!data) return nullptr;
  // The data set has its own column numbers, found by source name; the grid's column index must
  // not be used here. A name that is not found gives null.
  const int column = data->GetColumnIndex(SourceColumnName());
  return column < 0 ? nullptr : data->GetAsStream(column, row);
}

// The stream is taken over in every case: when the answer is false it is destroyed with the
// parameter, otherwise the data set receives it.
bool TColumnComponent::SetBlobStream(int row, std::unique_ptr<TMemoryStream> stream) {
  IGridManager* grid = GetGridManager();
  TDataSetComponent* data = grid ? grid->DataSet() : nullptr;
  if (!data) return false;
  const int column = data->GetColumnIndex(SourceColumnName());
  if (column < 0) return false;
  data->SetAsStream(column, row, std::move(stream));
  if (editor_ && editor_->HasParent() && editor_->IsShowing()) {
    // The stream has been moved away by now, so a showing editor is loaded from what the data set
    // holds.
    TVarRec record;
    data->GetVarRec(column, row, record);
    editor_->LoadValue(VarRecToVariant(record));
  }
  return true;
}

// --- Values of new and changed rows.

bool TColumnComponent::GetInitialValue(std::string& buffer, int row_index) {
  // A calculation of this kind takes precedence over the Initial code, which is then not looked
  // at.
  if (WhenCalculated() == 'I' && ParentGrid() && CalculationCode()) {
    const Variant result = EvaluateOvraProc(*CalculationCode(), this, "calculation code", "CalculationCode");
    // Empty leaves the caller's buffer as it was, yet still answers true; Null empties the buffer.
    if (result.IsEmpty()) return true;
    buffer = result.IsNull() ? std::string() : result.ToString();
    return true;
  }
  // Codes from 1000 up act as the code 1000 lower: 1005 gives the configured InitialValue, just as
  // 5 does.
  int code = Initial();
  if (code >= 1000) code -= 1000;
  TQvConfiguration* session = Session();
  switch (code) {
    case 0: buffer = "0"; return true;
    case 2: buffer = " "; return true;
    case 3: buffer.clear(); return true;
    case 4: buffer = FloatToStrDot(ClockNow()); return true;
    case 5: buffer = InitialValue(); return true;
    case 6: buffer = std::to_string(session ? session->UserKey() : -1); return true;
    case 9: buffer = std::to_string(session ? session->GroupKey() : -1); return true;
    case 10: buffer = std::to_string(session ? session->UserEntityKey() : -1); return true;
    // Rows are counted from 0, so the first row gets "1" here, and "Y" in the next case.
    case 11: buffer = std::to_string(row_index + 1); return true;
    case 12: buffer = row_index == 0 ? "Y" : "N"; return true;
    default: return false;
  }
}

// Handles the two codes for which GetInitialValue answers false, 7 and 8. A false answer means
// that the change supplies no value of its own.
bool TColumnComponent::GetUpdateValue(std::string& buffer) {
  if (Initial() == 7) {
    buffer = FloatToStrDot(ClockNow());
    return true;
  }
  if (Initial() == 8) {
    buffer = std::to_string(Session() ? Session()->UserKey() : -1);
    return true;
  }
  return false;
}

// --- Totals.

TTotalInfo& TColumnComponent::Total(int index) {
  if (index < 0) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  // The list grows to reach the index, for reading as well as for writing: asking for total 2 on
  // an empty list makes totals 0, 1 and 2. Only a negative index is refused.
  while (static_cast<int>(totals_.size()) <= index) {
    TTotalInfo& total = totals_.emplace_back();
    // The alignment is settled when the entry is made; an editor created later does not alter
    // existing totals.
    if (editor_)
      total.Alignment = editor_->Alignment();
    else if (LowerCase(EditControl()) == "number")
      total.Alignment = kAlignRight;
  }
  return totals_[static_cast<std::size_t>(index)];
}

std::string TColumnComponent::GetTotalText(int index) { return Total(index).Text; }
Variant TColumnComponent::GetTotalValue(int index) { return Total(index).Value; }
int TColumnComponent::GetTotalAlignment(int index) { return Total(index).Alignment; }

void TColumnComponent::SetTotalText(int index, const std::string& text) {
  TTotalInfo& total = Total(index);
  // A text set directly has no value behind it, so the old value is dropped rather than left to
  // contradict the text.
  total.Value = Variant::Null();
  total.Text = text;
  if (IGridManager* grid = GetGridManager()) grid->InvalidateCell(grid->GetColumnIndexOfComponent(*this), index);
}

void TColumnComponent::SetTotalValue(int index, const Variant& given) {
  TTotalInfo& total = Total(index);
  total.Value = ResolveDefault(given);
  if (IsBlank(total.Value)) {
    total.Text.clear();
  } else {
    // A date becomes its number, such as "36526.5" for noon on 1 January 2000, which is the form
    // the editor's formatting is given. Without a formatting editor this number is the text shown.
    std::string text = total.Value.vt() == VT_DATE ? FloatToStrDot(total.Value.date()) : total.Value.ToString();
    if (editor_ && editor_->FormatsValues()) {
      try {
        text = editor_->GetDisplayValue(text);
      } catch (const std::exception&) {
        // The plain text stands.
      }
    }
    total.Text = text;
  }
  if (IGridManager* grid = GetGridManager()) grid->InvalidateCell(grid->GetColumnIndexOfComponent(*this), index);
}

void TColumnComponent::SetTotalAlignment(int index, int alignment) {
  Total(index).Alignment = alignment;
  if (IGridManager* grid = GetGridManager()) grid->InvalidateCell(grid->GetColumnIndexOfComponent(*this), index);
}

// --- Layout.

TColumnComponent::TLayoutRecord TColumnComponent::ReadLayoutRecord(IGridManager& grid) {
  // Reads the grid's state once, so that a pass over many columns can share it. Only the
  // permission that matters is asked for: finding in query state, adding for a new record,
  // updating otherwise. The rest keep their defaults, and RecordReadOnly looks at them only in the
  // matching state.
  TLayoutRecord record;
  record.grid = &grid;
  record.row = grid.GetCurrentRecord();
  record.query = grid.InQueryState();
  record.tabular = grid.GetDisplayMode() == dmTabular;
  if (record.query) {
    record.allow_find = grid.AllowFind();
    return record;
  }
  record.new_record = grid.IsNewRecord(-1);
  if (record.new_record) {
    record.allow_add = grid.AllowAdd();
    return record;
  }
  record.allow_update = grid.AllowUpdate();
  return record;
}

void TColumnComponent::Layout(TLayoutRecord* given) {
  if (!editor_) return;
  IGridManager* grid = GetGridManager();
  const int grid_column = grid ? grid->GetColumnIndexOfComponent(*this) : -1;
  TLayoutRecord current;
  if (grid && !(given && given->grid == grid)) current = ReadLayoutRecord(*grid);
  // A given record is used only if it was read from this column's own grid; otherwise a fresh one
  // stands in. Without a grid the defaults serve.
  TLayoutRecord& record = grid && given && given->grid == grid ? *given : current;
  LayoutWith(grid, grid_column, record);
}

// Takes the record's grid and the column index on trust: the caller must pass the grid this column
// belongs to and its index there.
void TColumnComponent::LayoutInGrid(TLayoutRecord& record, int grid_column) {
  if (!editor_) return;
  LayoutWith(record.grid, grid_column, record);
}

bool TColumnComponent::RecordReadOnly(IGridManager& grid, int grid_column, TLayoutRecord& record) {
  const int row = record.row;
  bool read_only = true;
  // In query state the value is a search condition, so the column's own ReadOnly and the record's
  // permissions play no part.
  if (record.query) return !(Searchable() && record.allow_find);
  if (record.new_record) {
    // The key of a new record (not the trailing row's place holder) is the save's to number.
    read_only = ReadOnly() || !record.allow_add || (row >= 0 && KeyNumberedBySave());
  } else if (!ReadOnly() && record.allow_update) {
    // A negative number means not read yet. The permissions are fetched once and kept in the
    // record for the other columns that share it. With no data set or no row, 2 stands in, which
    // is the bit tested below, so updating is allowed.
    if (record.permissions < 0) {
      TDataSetComponent* data = grid.DataSet();
      record.permissions = data && row >= 0 ? data->GetPermissions(row) : 2;
    }
    // Only this bit counts: permissions of 3 leave the column writable, 1 makes it read-only.
    read_only = (record.permissions & 2) == 0;
  }
  // A cell's own setting can only take the right to write away, never grant it.
  if (record.cell_attributes && grid_column >= 0 && row >= 0 && grid.GetCellReadOnly(grid_column, row) == 1)
    read_only = true;
  return read_only;
}

bool TColumnComponent::LayoutEditorState(IGridManager* grid, int grid_column, TLayoutRecord& record) {
  bool read_only = ReadOnly();
  if (grid) {
    editor_->SetValidate(!record.query);
    read_only = RecordReadOnly(*grid, grid_column, record);
  }
  // Written only on a difference, unlike the settings around it. The result is returned so that
  // the caller can keep it in the snapshot.
  if (editor_->ReadOnly() != read_only) editor_->SetReadOnly(read_only);
  editor_->SetMaxLength(MaxLength());
  // A character case outside 0..2 is refused by the editor; the column's own setting is
  // only passed on when it is one the editor takes.
  if (CharCase() >= 0 && CharCase() <= 2) editor_->SetCharCase(CharCase());
  editor_->SetEnabled(IsEnabled());
  return read_only;
}

// Must run after the editor's visibility is set, because the label is shown only with a visible
// editor. CaptionLeft is the label's right edge: a value of 120 with a scroll of 20 puts that edge
// at 100.
void TColumnComponent::PlaceCaptionLabel(int scroll_x, int scroll_y) {
  TLabelPlacement label;
  label.text = GetCaption() + ":";
  label.top = CaptionTop() - scroll_y;
  label.right = CaptionLeft() - scroll_x;
  label.font_size = CaptionSize() > 0 ? CaptionSize() : 0;
  label.visible = editor_->Visible() && CaptionVisible() && CaptionLeft() > 0;
  editor_->PlaceLabel(label);
}

void TColumnComponent::LayoutWith(IGridManager* grid, int grid_column, TLayoutRecord& record) {
  const int row = grid ? record.row : -1;

  // 1. Read-only state.
  const bool read_only = LayoutEditorState(grid, grid_column, record);

  // 2. Title and width in the grid.
  const bool tabular = grid && grid->GetDisplayMode() == dmTabular;
  if (grid && grid_column >= 0) {
    // In the other display modes the changed mark is left standing, so the title is refreshed by
    // the next tabular layout.
    if (tabular && CaptionChanged()) {
      grid->RefreshColumnTitle(grid_column);
      ClearCaptionChanged();
    }
    if (grid->GetColWidth(grid_column) != ColumnWidth()) grid->SetColWidth(grid_column, ColumnWidth());
    grid->CheckColumnLayout();
  }

  // 3. Hint and place.
  editor_->SetHint(HintText());
  int scroll_x = 0, scroll_y = 0;
  editor_->ScrollPosition(scroll_x, scroll_y);
  // Configured positions are relative to the unscrolled area: a left of 200 scrolled by 50 becomes
  // 150. A missing width falls back on the column's width, a missing height on 24.
  control_rect_.Left = ControlLeft() - scroll_x;
  control_rect_.Top = ControlTop() - scroll_y;
  control_rect_.Right = control_rect_.Left + (ControlWidth() < 1 ? ColumnWidth() : ControlWidth());
  control_rect_.Bottom = control_rect_.Top + (ControlHeight() < 1 ? 24 : ControlHeight());

  // 4. Visibility.
  bool editing = false;
  if (grid) {
    if (grid->GetDisplayMode() == dmDetail) {
      editor_->SetBounds(control_rect_.Left, control_rect_.Top, control_rect_.Right, control_rect_.Bottom);
      const bool hidden_cell =
          record.cell_attributes && grid_column >= 0 && row >= 0 && grid->GetCellVisible(grid_column, row) == 2;
      const bool visible = IsVisible() && !GetHiddenInDetail() && !hidden_cell && Shown();
      // Asked before the editor is hidden, since a hidden control may no longer report the focus.
      // If it had the focus, the grid moves it on, so that it does not stay on an invisible
      // control.
      const bool had_focus = editor_->Focused();
      editor_->SetVisible(visible);
      if (!visible && had_focus) grid->FocusNextControl();
    } else {
      // Outside detail mode the grid draws the cells itself, and the editor appears only while its
      // cell is being edited.
      editing = grid->IsEditingColumn(*this);
      editor_->SetVisible(editing);
    }
  } else if (dynamic_cast<TCustomReportFormComponent*>(ParentComponent()) != nullptr) {
    // Without a grid only a report form's columns are shown or hidden here; under another parent
    // the visibility is left as it is.
    editor_->SetVisible(IsVisible() && Shown());
  }

  // 5. The caption label.
  const bool has_label = editor_->HasLabel();
  if (has_label) PlaceCaptionLabel(scroll_x, scroll_y);

  // 6.
  if (grid) grid->ColumnChanged(*this);

  TTabularLayout& last = tabular_layout_;
  // Only a tabular layout outside query state can be reused. After any other layout the snapshot
  // is invalid, and the next LayoutRecordInGrid runs in full.
  last.valid = tabular && grid_column >= 0 && !record.query;
  if (!last.valid) return;
  last.grid = grid;
  last.grid_column = grid_column;
  last.column_width = ColumnWidth();
  last.hint = HintText();
  last.control_left = ControlLeft();
  last.control_top = ControlTop();
  last.control_width = ControlWidth();
  last.control_height = ControlHeight();
  last.scroll_x = scroll_x;
  last.scroll_y = scroll_y;
  last.has_label = has_label;
  last.caption = GetCaption();
  last.caption_top = CaptionTop();
  last.caption_left = CaptionLeft();
  last.caption_size = CaptionSize();
  last.caption_visible = CaptionVisible();
  KeepEditorState(read_only, editing);
}

void TColumnComponent::KeepEditorState(bool read_only, bool editing) {
  TTabularLayout& last = tabular_layout_;
  last.max_length = MaxLength();
  last.char_case = CharCase();
  last.enabled = IsEnabled();
  last.read_only = read_only;
  last.editing = editing;
  last.editor_visible = editor_->Visible();
  // Taken after the last call that changes the editor; an earlier stamp would make the layout's
  // own changes look like someone else's and defeat the comparison in LayoutRecordInGrid.
  last.editor_stamp = editor_->ChangeStamp();
}

bool TColumnComponent::SameTabularLayout(const TTabularLayout& last, const TLayoutRecord& record, int grid_column,
                                         int& scroll_x, int& scroll_y) const {
  // Compares what does not depend on the record: the grid, the column's place and sizes, its hint
  // and its caption. The editor's scroll position is read only when all of that agrees, so the two
  // output values mean nothing after an earlier mismatch.
  if (!last.valid || !record.tabular || last.grid != record.grid || last.grid_column != grid_column ||
      CaptionChanged() || last.column_width != ColumnWidth() || last.control_left != ControlLeft() ||
      last.control_top != ControlTop() || last.control_width != ControlWidth() ||
      last.control_height != ControlHeight() || last.caption_top != CaptionTop() ||
      last.caption_left != CaptionLeft() || last.caption_size != CaptionSize() ||
      last.caption_visible != CaptionVisible() || last.hint != HintText() || last.caption != GetCaption() ||
      editor_->HasLabel() != last.has_label)
    return false;
  editor_->ScrollPosition(scroll_x, scroll_y);
  return scroll_x == last.scroll_x && scroll_y == last.scroll_y;
}

// Moves the editor to another record with as little work as possible. A changed layout or a query
// takes the full LayoutWith; an editor nobody touched, with the same state to receive, is left
// alone; in between, only the state that depends on the record is set again.
void TColumnComponent::LayoutRecordInGrid(TLayoutRecord& record, int grid_column) {
  if (!editor_) return;
  IGridManager* grid = record.grid;
  int scroll_x = 0, scroll_y = 0;
  if (!grid || grid_column < 0 || record.query ||
      !SameTabularLayout(tabular_layout_, record, grid_column, scroll_x, scroll_y)) {
    LayoutWith(grid, grid_column, record);
    return;
  }
  TTabularLayout& last = tabular_layout_;
  const bool editing = grid->IsEditingColumn(*this);
  // Nothing touched the editor since the last layout, and what it would be given now is what it
  // was given then: it stays as it is.
  const std::uint64_t stamp = editor_->ChangeStamp();
  // A stamp of 0 never counts as unchanged. RecordReadOnly comes last because it may have to fetch
  // the row's permissions, which is avoided when a cheaper comparison already fails.
  const bool unchanged = stamp != 0 && stamp == last.editor_stamp && editing == last.editing &&
                         last.max_length == MaxLength() && last.char_case == CharCase() &&
                         last.enabled == IsEnabled() && editor_->Visible() == last.editor_visible &&
                         RecordReadOnly(*grid, grid_column, record) == last.read_only;
  if (unchanged) {
    // Only the grid's own width of the column can have changed (the user sized it).
    if (grid->GetColWidth(grid_column) != ColumnWidth()) {
      grid->SetColWidth(grid_column, ColumnWidth());
      grid->CheckColumnLayout();
      grid->ColumnChanged(*this);
    }
    return;
  }
  // The hint, the place and the label's text and position are those of the last layout.
  const bool read_only = LayoutEditorState(grid, grid_column, record);
  if (grid->GetColWidth(grid_column) != ColumnWidth()) grid->SetColWidth(grid_column, ColumnWidth());
  grid->CheckColumnLayout();
  // Asked again, not taken from above, because the calls in between act on the editor and the
  // grid.
  const bool now_editing = grid->IsEditingColumn(*this);
  editor_->SetVisible(now_editing);
  // The snapshot still holds the previous visibility at this point. The label's visibility follows
  // the editor's, so it is placed again only when that has changed.
  if (last.has_label && editor_->Visible() != last.editor_visible) PlaceCaptionLabel(scroll_x, scroll_y);
  grid->ColumnChanged(*this);
  KeepEditorState(read_only, now_editing);
}

int TColumnComponent::AdjustControlWidth(int width) { return editor_ ? editor_->AdjustWidth(width) : width; }

void TColumnComponent::NotifyGridManager() {
  if (IGridManager* grid = GetGridManager()) grid->ColumnChanged(*this);
}

TDataSetComponent* TColumnComponent::GetEditControlDataset() { return editor_ ? editor_->DataSet() : nullptr; }

void TColumnComponent::SetSectionObject(std::unique_ptr<TObject> object) {
  // The column owns the object and the editor gets a plain pointer, good until the next call here
  // or the column's end.
  owned_section_ = std::move(object);
  section_object_ = owned_section_.get();
  if (editor_) editor_->SetSectionObject(section_object_);
}

// --- Overrides.

TQvComponent* TColumnComponent::ParentRelated(std::string_view name) const {
  // The first column with exactly this source name wins. Case matters, and this column itself is
  // not excluded.
  TQvComponent* parent = ParentComponent();
  if (!parent) return nullptr;
  for (int i = 0; i < parent->GetRelatedCount(); ++i) {
    auto* sibling = dynamic_cast<TColumnComponent*>(parent->GetRelated(i));
    if (sibling && sibling->SourceColumnName() == name) return sibling;
  }
  return nullptr;
}

TColumnComponent* TColumnComponent::FindSiblingBySource(const std::string& name) const {
  // ParentRelated returns only columns or null, so the cast restores the type and loses no match.
  return dynamic_cast<TColumnComponent*>(ParentRelated(name));
}

void TColumnComponent::SetFormat(const std::string& value) {
  TCustomColumnComponent::SetFormat(value);
  if (editor_) editor_->SetFormat(value);
}

void TColumnComponent::SetBackgroundColor(std::int32_t value) {
  TCustomColumnComponent::SetBackgroundColor(value);
  IGridManager* grid = GetGridManager();
  // Only a tabular grid is told of the new colour.
  if (grid && grid->GetDisplayMode() == dmTabular) grid->FocusColumnComponent(*this);
}

void TColumnComponent::VisibilityChanged() {
  if (IGridManager* grid = GetGridManager()) grid->FocusColumnComponent(*this);
}

}  // namespace qv
