// Rows of a notebook grid dragged out, and rows of another grid of this process dropped in.

#include <QPointer>
#include <memory>

#include "config/component_classes.h"
#include "grids/data_grid.h"
#include "grids/grid_hooks.h"
#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_array.h"

namespace qv {

namespace {

// A script array over `first`..`last` whose element i holds i (an empty range gives none).
Variant IndexArray(int first, int last) {
  if (last < first) return VariantArrayToDispatch(Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 0)));
  // The lower bound is `first`, so a script reads each element by the index it holds: 3..5 gives
  // three elements, with 3 at index 3 and 5 at index 5.
  auto array = SafeArray::CreateVector(VT_VARIANT, first, static_cast<ULONG>(last - first + 1));
  for (int i = first; i <= last; ++i) {
    const LONG index = i;
    array->PutElement(std::span<const LONG>(&index, 1), Variant(i));
  }
  return VariantArrayToDispatch(Variant::FromArray(std::move(array)));
}

}  // namespace

// Record numbers are row numbers less TitleOffset. With one title row, three records and rows 2 to
// 4 selected, records 1, 2 and 3 are tried and 3 is dropped, because the last record is 2. A
// selection one row high answers with the current record instead of the selected row, and with
// nothing when there is no current record.
std::vector<int> TDataGrid::SelectedRecords() {
  std::vector<int> records;
  const TGridRect selection = Selection();
  const int count = GetRecordCount();
  if (selection.Top == selection.Bottom) {
    if (const int current = GetCurrentRecord(); current >= 0 && current < count) records.push_back(current);
    return records;
  }
  for (int row = selection.Top; row <= selection.Bottom; ++row)
    if (const int record = row - TitleOffset; record >= 0 && record < count) records.push_back(record);
  return records;
}

// Unlike in SelectedRecords, the bounds are not limited to existing records: a selection that
// reaches the empty row after the last record includes that row's index.
Variant TDataGrid::SelectedRows() {
  const TGridRect selection = Selection();
  return IndexArray(selection.Top - TitleOffset, selection.Bottom - TitleOffset);
}

Variant TDataGrid::SelectedColumns() {
  const TGridRect selection = Selection();
  return IndexArray(selection.Left - IndicatorOffset, selection.Right - IndicatorOffset);
}

// The selection is changed first and the grid state checked last. A press on the indicator of an
// unselected row therefore selects that row even when the grid is not browsing; the press then
// goes on to the base instead of starting a drag.
void TDataGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool double_click) {
  if (button != Qt::LeftButton || double_click) {
    TGridManager::MouseDown(button, shift, x, y, double_click);
    return;
  }
  const TGridCoord hit = MouseCoord(x, y);
  const TGridRect selection = Selection();
  const int before = GetCurrentRecord();
  bool wanted = OverSelectionFrame();
  if (!wanted && hit.X == 0 && hit.Y == 0 && IndicatorOffset > 0 && TitleOffset > 0) {
    SelectAll();
    wanted = true;
  } else if (!wanted && hit.X >= 0 && hit.X < IndicatorOffset && hit.Y >= TitleOffset) {
    if (hit.Y >= selection.Top && hit.Y <= selection.Bottom) {
      wanted = true;
    } else if (hit.Y - TitleOffset < GetRecordCount()) {
      // An unselected row becomes the whole selection, from the first column after the indicator
      // to the last. The record count check above keeps the empty row after the last record from
      // starting a drag.
      SetSelection({IndicatorOffset, hit.Y, ColCount() - 1, hit.Y});
      wanted = true;
    }
  }
  // SelectAll and SetSelection can move the current record. The change is announced before the
  // drag starts or the base handles the press; in query state it is not announced here.
  if (GetCurrentRecord() != before && !InQueryState()) CurrentRecordChanged();
  if (!wanted || State() != gmBrowse) {
    TGridManager::MouseDown(button, shift, x, y, double_click);
    return;
  }
  DragSelectedRows(shift);
}

int TDataGrid::DragSelectedRows(Qt::KeyboardModifiers keys) {
  std::unique_ptr<IGridDragObject> drag = MakeGridDragObject(*this);
  if (!drag) return -1;
  drag->Begin(3);
  TGridComponent* component = GridComponent();
  Variant answer;
  if (TOvraProc* script = component ? component->DragAddData() : nullptr)
    answer = RunHook(script, component, "DragAddData in " + GridName().substr(0, 75), "DragAddData", nullptr,
                     {Variant(drag->ScriptObject()), SelectedRows(), SelectedColumns()}, false)
                 .Deref();
  // Without a script `answer` stays empty and counts as 1, so the grid offers its own formats. An
  // answer other than 0 and 1 goes straight to RunDrag with what the script put on the drop
  // object, and needs no notebook link.
  const int kind = answer.IsEmpty() || answer.IsNull() ? 1 : answer.ToInt();
  if (kind == 0) return -1;
  if (kind == 1) {
    if (!NotebookLink()) throw Exception("This grid is not linked to a notebook.");
    const TGridRect selection = Selection();
    DragRawValues = keys.testFlag(Qt::ControlModifier);
    DragWithCaptions = !keys.testFlag(Qt::ShiftModifier) && selection.Right > selection.Left;
    // The texts are built when a target reads them, from the selection as it was.
    QPointer<TDataGrid> self(this);
    // The renderers take copies, so a later drag that sets the two fields anew does not alter
    // texts already on offer.
    const bool raw = DragRawValues, captions = DragWithCaptions;
    // A target may read after the grid has changed or gone. The QPointer turns a destroyed grid
    // into an empty text; otherwise the selection from the start of the drag is put in place while
    // the text is built, and the present one is put back afterwards.
    auto text = [self, selection](bool internal, bool csv, bool raw_values, bool titles) -> std::string {
      if (!self) return {};
      const TGridRect now = self->Selection();
      self->SetSelection(selection);
      std::string built = self->BuildClipText(internal, csv, raw_values, titles).value_or(std::string());
      self->SetSelection(now);
      return built;
    };
    drag->AddRenderedFormat("Qv Grid", [text] { return text(true, false, true, false); });
    drag->AddRenderedFormat("CSV", [text, raw, captions] { return text(false, true, raw, captions); });
    drag->AddRenderedFormat("CF_TEXT", [text, raw, captions] { return text(false, false, raw, captions); });
    // The reference is taken now and copied into its renderer, so unlike the texts it does not
    // need the grid later.
    const QByteArray reference = GridReference();
    drag->AddRenderedFormat("Qv Grid Ref", [reference] { return reference.toStdString(); });
  }
  return drag->RunDrag(this);
}

bool TDataGrid::DragOver(TGridManager& source, TGridCoord cell) {
  if (&source == this && cell.Y != RowCount() - 1) return false;
  // The conditional spans the whole expression: in query state CanFind alone decides; otherwise
  // the drop is refused when CanAdd is off and there are records already.
  if (InQueryState() ? !CanFind : !CanAdd && GetRecordCount() > 0) return false;
  if (source.GetCurrentRecord() < 0) return false;
  if (SameTextGridName(source)) return true;
  auto* from = dynamic_cast<TDataGrid*>(&source);
  return from && (from->ObjectGrid() || from->RelationGrid()) && RelationGrid() && source.ObjectKind() == ObjectKind();
}

bool TDataGrid::SameTextGridName(TGridManager& source) const {
  return !GridName().empty() && SameText(source.GridName(), GridName());
}

void TDataGrid::DropGridRows(TGridManager& source, TGridCoord) {
  auto* from = dynamic_cast<TDataGrid*>(&source);
  const bool same = SameTextGridName(source);
  if (!same && !(from && from->ObjectGrid() && RelationGrid())) return;
  // A source that is no TDataGrid cannot list its selected records and gives its current record
  // alone.
  const std::vector<int> records = from ? from->SelectedRecords() : std::vector<int>{source.GetCurrentRecord()};
  // The same grid's rows are read before any row is added to it.
  struct TRow {
    std::vector<std::pair<std::string, std::string>> texts;
    std::int32_t key = 0, kind = 0;
  };
  std::vector<TRow> rows;
  auto column_of = [&](std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (const int col = source.GetColumnIndex(name); col >= 0) return col;
    return -1;
  };
  const bool header = source.IsHeaderGrid();
  // object_key is preferred. Without it a header grid is read by object1_key and a binder grid by
  // object2_key; when neither column exists the index is -1 and the row's key stays 0.
  const int key_col = column_of({"object_key", header ? "object1_key" : "object2_key"});
  const int kind_col = column_of({"object_kind", header ? "object1_kind" : "object2_kind"});
  for (int record : records) {
    TRow row;
    for (int col = 0; col < source.DisplayColumnListCount(); ++col)
      row.texts.emplace_back(source.DisplayColumnEntry(col).Column->SourceColumnName(),
                             source.GetDisplayCellText(col, record));
    if (key_col >= 0) row.key = source.GetAsInteger(key_col, record);
    if (kind_col >= 0) row.kind = source.GetAsInteger(kind_col, record);
    rows.push_back(std::move(row));
  }
  for (const TRow& row : rows) {
    AppendNewRecordRow();
    const int record = GetRecordCount() - 1;
    // Defaults go in before the copied values; set afterwards they could overwrite them.
    SetRecordDefaults(record);
    if (same || PrimaryRelationGrid()) {
      for (const auto& [name, text] : row.texts) {
        if (!same && (SameText(name, "primary_relation_key") || SameText(name, "primary_relation_kind"))) continue;
        // Columns are matched by name, so both grids may order them differently; a name this grid
        // lacks is skipped.
        if (const int col = GetColumnIndex(name); col >= 0) SetAsString(col, record, text);
      }
      continue;
    }
    // Reached when the GridName differs and this is a relation grid but not a primary one: the
    // dropped object becomes the second object of the new relation.
    if (const int col = GetColumnIndex("object2_key"); col >= 0) SetAsInteger(col, record, row.key);
    if (const int col = GetColumnIndex("object2_kind"); col >= 0) SetAsInteger(col, record, row.kind);
  }
}

}  // namespace qv
