// The grid's clipboard: the selection copied in three layouts at once, and blocks of text pasted
// back cell by cell through the cells' editors, so that every pasted value runs the same field
// events and checks as typing.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <algorithm>

#include "database/data_server/draw_cell_info.h"
#include "foundation/fixed_format.h"
#include "foundation/modal_message.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "platform/dbengine/field_type.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text.h"
#include "shell/clipboard_formats.h"

namespace qv {

namespace {

// Copying reads the selection through BuildClipText once per layout and puts the results into one
// QMimeData. Pasting runs the other way: PasteFromClipboard finds the text and the start cell,
// PasteBlock splits the text into cells and adds records where needed, and PasteCell opens a
// cell's editor, loads the text and stores it. Clearing a selection is a paste of empty strings
// through the same PasteCell. Because PasteCell moves the current cell and swaps current_column_,
// it puts both back afterwards, and a TSelectionKeeper restores the wider selection once a whole
// block is done.
constexpr char kCellSeparator = '\xFE';
// Neither separator byte can occur in valid UTF-8, so the internal layout needs no quoting and a
// cell may hold line breaks without being split on paste.
constexpr char kRowSeparator = '\xFF';
constexpr std::string_view kBinaryOpen = "<__binary>";
constexpr std::string_view kBinaryClose = "</__binary>";

// Blob, graphic and Oracle blob fields copy their bytes as hex.
bool IsBinaryCopyType(int type) { return type == ftBlob || type == ftGraphic || type == ftOraBlob; }

// A cell text as the CSV layout writes it: quoted, inner quotes doubled, when it holds a
// separator, a line break, a blank or a quote.
std::string CsvField(const std::string& text) {
  // Text without any of these characters goes out unquoted. Otherwise say "hi" becomes "say
  // ""hi""", the inner quotes doubled and one pair put around the whole.
  if (text.find_first_of("\t\n\r \",") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Characters a paste drops: the controls other than TAB, LF and CR.
bool DroppedOnPaste(unsigned char c) { return (c >= 1 && c <= 8) || c == 11 || c == 12 || (c >= 14 && c <= 31); }

// Returns -1 for anything that is not a hex digit, which DecodeBinaryText takes as the end of the
// data.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a "<__binary>" text: hex pairs after the prefix up to the first "<" or an
// incomplete pair.
std::unique_ptr<TMemoryStream> DecodeBinaryText(const std::string& text) {
  auto stream = std::make_unique<TMemoryStream>();
  // Starts behind the 10 characters of the prefix. For <__binary>4A4B</__binary> the pairs 4A and
  // 4B give 4*16+10 = 74 and 4*16+11 = 75, and the "<" of the closing tag ends the loop. The test
  // on i + 1 keeps a lone last digit from being read as a pair.
  for (std::size_t i = kBinaryOpen.size(); i + 1 < text.size() && text[i] != '<'; i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) break;
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    stream->Write(&byte, 1);
  }
  // Writing left the position at the end; whoever reads the stream must find it at the first byte.
  stream->Seek(0, soFromBeginning);
  return stream;
}

// Restores the grid's selection (anchor and current cell) when it goes out of scope.
class TSelectionKeeper {
public:
  // Anchor and current cell are kept separately rather than as a rectangle, so a selection dragged
  // upwards or to the left gets its direction back.
  explicit TSelectionKeeper(TGridManager& grid)
      : grid_(grid), anchor_(grid.Anchor()), current_{grid.Col(), grid.Row()} {}
  ~TSelectionKeeper() {
    // Rows can disappear while the keeper is alive, so a selection whose rows no longer exist is
    // left alone instead of being restored out of range.
    if (anchor_.Y < grid_.RowCount() && current_.Y < grid_.RowCount())
      grid_.SetSelection({anchor_.X, anchor_.Y, current_.X, current_.Y});
  }
  TSelectionKeeper(const TSelectionKeeper&) = delete;
  TSelectionKeeper& operator=(const TSelectionKeeper&) = delete;

private:
  TGridManager& grid_;
  TGridCoord anchor_, current_;
};

}  // namespace

// --- Cell texts.

std::string TGridManager::GetRawCellText(int col, int record) {
  // The text that can be pasted back without loss of form: binary fields as tagged hex, dates as
  // plain numbers, the rest as the value's own string. Null, empty and out-of-range cells all give
  // an empty string.
  const int field = GetDataIndex(col);
  if (field >= 0 && IsDatasetActive() && IsBinaryCopyType(dataset_->GetColumnType(field))) {
    if (record < 0 || record >= dataset_->GetRecordCount() || dataset_->GetIsNull(field, record)) return {};
    TMemoryStream* stream = dataset_->GetAsStream(field, record);
    if (!stream || stream->Size() == 0) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text(kBinaryOpen);
    const auto* bytes = static_cast<const unsigned char*>(stream->Memory());
    for (std::int64_t i = 0; i < stream->Size(); ++i) {
      // High half first: the byte 74 is 0x4A, so 74 >> 4 = 4 writes "4" and 74 & 15 = 10 writes
      // "A". DecodeBinaryText reads the pairs in the same order.
      text += kHex[bytes[i] >> 4];
      text += kHex[bytes[i] & 15];
    }
    return text += kBinaryClose;
  }
  const Variant value = GetCellValue(col, record);
  if (value.IsEmpty() || value.IsNull()) return {};
  // A date is written as its underlying number with a dot as decimal sign, for example 1.5 for a
  // day and a half, so the text does not depend on the regional date format.
  if (value.vt() == VT_DATE) return FloatToStrDot(value.ToDouble());
  return value.ToString();
}

// The text as the user sees it. Only an editor that formats values is asked for its display form;
// other columns give the plain value, and binary fields fall back to the raw hex text.
std::string TGridManager::GetDisplayCellText(int col, int record) {
  TTraceSection section("Getting display value for %1(%2) at (%3, %4)",
                        {GridName(), GridKeyText(), std::to_string(col), std::to_string(record)});
  try {
    const int field = GetDataIndex(col);
    if (field < 0 || !IsDatasetActive() || record < 0 || record >= dataset_->GetRecordCount()) return {};
    if (IsBinaryCopyType(dataset_->GetColumnType(field))) return GetRawCellText(col, record);
    const Variant value = GetCellValue(col, record);
    if (value.IsEmpty() || value.IsNull()) return {};
    TColumnComponent* column = GetColumnComponent(col);
    if (IColumnEditor* editor = column ? column->Editor() : nullptr; editor && editor->FormatsValues())
      return editor->GetDisplayValue(GetAsString(col, record));
    return value.ToString();
  } catch (const std::exception& error) {
    // A cell that cannot be formatted is traced and copied as empty, so one bad value does not
    // abort the copy of the whole selection.
    section.Fail(error.what());
    return {};
  }
}

// --- Copying.

std::optional<std::string> TGridManager::BuildClipText(bool internal, bool csv, bool raw, bool titles) {
  // Returns no value when the selection lies wholly below the last record, which lets
  // CopyToClipboard leave that format out. An empty string is a different answer: there was a
  // record, but nothing in it.
  TGridRect selection = Selection();
  const TGridRect original = selection;
  // Grid rows include the title rows and records do not. With a TitleOffset of 1 and 10 records,
  // the last record stands in row 10; anything lower is cut from the selection.
  const int last_record_row = GetRecordCount() + TitleOffset - 1;
  if (selection.Bottom > last_record_row) {
    if (selection.Top > last_record_row) return std::nullopt;
    selection.Bottom = last_record_row;
  }
  const char cell_separator = internal ? kCellSeparator : csv ? ',' : '\t';
  const std::string row_separator = internal ? std::string(1, kRowSeparator) : std::string("\r\n");
  const int first_col = std::max<int>(selection.Left, IndicatorOffset);
  // The right edge is limited by the selection, by the grid's columns and by the display column
  // list, because DisplayColumnEntry is called for each column up to it.
  const int last_col = std::min(selection.Right, std::min(ColCount(), DisplayColumnListCount() + IndicatorOffset) - 1);
  auto add_cell = [&](std::string& out, std::string text, int grid_col) {
    // A tab inside a cell would read as a cell boundary in the tab layout, so it becomes a blank.
    // In the CSV layout that blank then makes CsvField quote the text.
    std::replace(text.begin(), text.end(), '\t', ' ');
    if (grid_col > first_col) out += cell_separator;
    out += csv ? CsvField(text) : text;
  };
  std::string out;
  if (titles) {
    for (int g = first_col; g <= last_col; ++g) {
      TColumnComponent* column = DisplayColumnEntry(g - IndicatorOffset).Column;
      add_cell(out, column ? column->GetCaption() : std::string(), g);
    }
    out += "\r\n";
  }
  for (int row = selection.Top; row <= selection.Bottom; ++row) {
    const int record = row - TitleOffset;
    if (row > selection.Top) out += row_separator;
    for (int g = first_col; g <= last_col; ++g) {
      const int col = g - IndicatorOffset;
      TColumnComponent* column = DisplayColumnEntry(col).Column;
      // A hidden column or cell still adds its separator with an empty text. Skipping it would
      // shift the later cells one column to the left when the block is pasted.
      const bool visible = column && column->IsVisible() && GetCellVisible(col, record) != 2;
      std::string text;
      if (visible) text = internal || raw ? GetRawCellText(col, record) : GetDisplayCellText(col, record);
      add_cell(out, std::move(text), g);
    }
  }
  if (!(selection == original)) SetSelection(original);
  return out;
}

void TGridManager::CopyToClipboard(Qt::KeyboardModifiers modifiers, int key) {
  // Ctrl asks for raw values, but Ctrl+C and Ctrl+X hold that key anyway, so for those two it does
  // not count.
  const bool raw = modifiers.testFlag(Qt::ControlModifier) && key != Qt::Key_C && key != Qt::Key_X;
  const TGridRect selection = Selection();
  // Titles are added only for a selection wider than one column, and Shift leaves them out. The
  // internal layout below never gets them, as they would be pasted back as data.
  const bool titles = !modifiers.testFlag(Qt::ShiftModifier) && selection.Right > selection.Left;
  auto data = std::make_unique<QMimeData>();
  if (std::optional<std::string> text = BuildClipText(true, false, true, false))
    data->setData(QString::fromStdString(ClipboardFormatMimeType("Qv Grid")), QByteArray::fromStdString(*text));
  if (std::optional<std::string> text = BuildClipText(false, false, raw, titles))
    data->setText(QString::fromStdString(*text));
  if (std::optional<std::string> text = BuildClipText(false, true, raw, titles))
    data->setData(QString::fromStdString(ClipboardFormatMimeType("CSV")), QByteArray::fromStdString(*text));
  // The clipboard takes ownership of the QMimeData, hence the release.
  QApplication::clipboard()->setMimeData(data.release());
}

void TGridManager::CutToClipboard(Qt::KeyboardModifiers modifiers) {
  // The copy has to come first, since ClearSelection empties the very cells it reads.
  CopyToClipboard(modifiers);
  ClearSelection();
}

void TGridManager::CopyRecord(int record, Qt::KeyboardModifiers modifiers) {
  SetSelection({IndicatorOffset, record + TitleOffset, ColCount() - IndicatorOffset, record + TitleOffset});
  CopyToClipboard(modifiers);
}

void TGridManager::SelectAll() {
  InvalidateRow(Row());
  SetSelection({IndicatorOffset, TitleOffset, ColCount() - 1, RowCount() - TitleOffset - 1});
}

// --- Pasting.

void TGridManager::SetPasting(bool on) {
  // The entry marked before is unmarked first, so at most one column entry carries PasteRestart.
  // The new mark goes to the entry of current_column_, which is why PasteCell sets that field
  // before it calls here.
  if (pasting_entry_) pasting_entry_->PasteRestart = false;
  pasting_entry_ = nullptr;
  Pasting = on;
  if (!on || !current_column_) return;
  const int col = GetColumnIndexOfComponent(*current_column_);
  if (col < 0) return;
  pasting_entry_ = &DisplayColumnEntry(col);
  pasting_entry_->PasteRestart = true;
}

void TGridManager::PasteFromClipboard() {
  bool is_internal = false;
  const std::optional<std::string> text = GridTextOfMimeData(QApplication::clipboard()->mimeData(), &is_internal);
  if (!text) return;
  const TGridRect selection = Selection();
  // A selection that starts in the indicator column pastes from the first data column. A selection
  // in the title rows gives a negative record, which PasteBlock refuses.
  PasteBlock(*text, std::max(0, selection.Left - IndicatorOffset), is_internal, selection.Top - TitleOffset);
}

void TGridManager::PasteRecord(int record) {
  // PasteFromClipboard takes its start cell from the selection, so selecting the record is what
  // directs the paste to it.
  SetSelection({1, record + TitleOffset, ColCount() - IndicatorOffset, record + TitleOffset});
  PasteFromClipboard();
}

// Walks the text one character at a time, collecting a cell until a separator ends it. With
// start_col 2, "a", tab, "b", CR LF, "c" puts a in column 2 and b in column 3 of the first record,
// and c in column 2 of the next.
void TGridManager::PasteBlock(const std::string& text, int start_col, bool internal, int first_record) {
  if (!IsDatasetActive() || first_record < 0) return;
  TSelectionKeeper keep_selection(*this);
  struct TUpdatesLock {
    QWidget* widget;
    bool was;
    ~TUpdatesLock() { widget->setUpdatesEnabled(was); }
  } lock{viewport(), viewport()->updatesEnabled()};
  viewport()->setUpdatesEnabled(false);
  const int shown = std::min(DisplayColumnListCount(), ColCount() - IndicatorOffset);
  int col = start_col, record = first_record;
  int furthest_col = col, furthest_record = record;
  std::string cell;
  bool pending = false;
  // Pastes the collected text where the record and column take it, then clears it.
  auto paste_collected = [&] {
    // Cells to the right of the shown columns are consumed but not stored, so a block that is too
    // wide loses its surplus while the following rows stay aligned.
    if (col >= 0 && col < shown && record < GetRecordCount()) {
      TColumnComponent* column = DisplayColumnEntry(col).Column;
      const bool allowed =
          InQueryMode() ? CanFind : (dataset_->GetPermissions(record) & 2) && column && !column->ReadOnly();
      if (allowed) PasteCell(col, record, cell);
    }
    furthest_col = std::max(furthest_col, col);
    furthest_record = std::max(furthest_record, record);
    cell.clear();
    pending = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A record beyond the records is added for the text still to come, where that is allowed.
    if (record >= GetRecordCount()) {
      if (InQueryMode() ? !CanFind : !CanAdd) break;
      RequestNewRow();
      AddRow();
      // If adding a row brought no record, the rest of the text has nowhere to go and the paste
      // ends.
      if (record >= GetRecordCount()) break;
    }
    const bool cell_end = internal ? text[i] == kCellSeparator : c == '\t';
    const bool row_end = internal ? text[i] == kRowSeparator : c == '\r' || c == '\n';
    if (cell_end) {
      paste_collected();
      ++col;
    } else if (row_end) {
      paste_collected();
      // CR LF counts as one row end; without the skip, the LF would end a second, empty row.
      if (!internal && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++record;
      col = start_col;
    } else {
      pending = true;
      if (!DroppedOnPaste(c)) cell += text[i];
    }
  }
  // The last cell has no separator behind it. When the text ends in a separator, pending is false
  // and nothing more is pasted.
  if (pending) paste_collected();
  // Restored before the repaint requests, because Qt ignores update() on a widget whose updates
  // are disabled. The lock's destructor covers the way out by an exception.
  lock.widget->setUpdatesEnabled(lock.was);
  InvalidateRect({start_col + IndicatorOffset, first_record + TitleOffset, furthest_col + IndicatorOffset,
                  furthest_record + TitleOffset},
                 {});
  viewport()->update();
  UpdateModifiedFromRecords(false);
}

bool TGridManager::PasteCell(int col, int record, const std::string& text) {
  if (col < 0 || col >= DisplayColumnListCount() || record < 0) return false;
  TColumnIndex& entry = DisplayColumnEntry(col);
  TColumnComponent* column = entry.Column;
  IGridEditor* editor = EditorOfColumn(column);
  // Asked twice: before the cell is entered, and again once its editor is open and BeginFieldEdit
  // has run. A column with KeyNumberedBySave refuses text in a record that is not stored yet,
  // except in query mode.
  auto writable_and_visible = [&] {
    return editor && !editor->ReadOnly() && GetCellReadOnly(col, record) != 1 && column->IsVisible() &&
           GetCellVisible(col, record) != 2 &&
           (InQueryMode() || GetRecordStored(record) || !column->KeyNumberedBySave());
  };
  if (!writable_and_visible()) return false;
  // 2. The cell becomes current and its editor opens, hidden, for the paste.
  const int remembered_col = Col();
  const int remembered_row = Row();
  TColumnComponent* remembered_column = current_column_;
  // An edit still open elsewhere must be posted before the current cell moves; if it cannot be,
  // nothing is pasted.
  if (Editing() && !PostCellEdit()) return false;
  MoveColRow(col + IndicatorOffset, record + TitleOffset, true, true);
  current_column_ = column;
  SetPasting(true);
  ShowCellEditor();
  bool accepted = false;
  // The text is loaded only if the editor really opened on this cell. If it did not, the code
  // below just restores the position and the result is false.
  if (editing_ && edited_col_ == col && edited_record_ == record) {
    editor->BeginFieldEdit();
    // 3. The text goes into the editor.
    if (writable_and_visible()) {
      const Variant before = editor->GetVariantValue();
      const int before_mode = editor->GetQueryMode();
      if (InQueryMode()) {
        if (text.empty()) SetCellQueryMode(col, record, 1);
        editor->SetQueryValue(text.empty() ? 1 : GetCellQueryMode(col, record), text);
      } else if (text.size() > kBinaryOpen.size() - 1 && SameText(text.substr(0, kBinaryOpen.size()), kBinaryOpen)) {
        // The bytes travel in paste_stream_ while the editor itself is loaded with an empty value.
        // The stream must therefore stay set until StoreEditorValue has finished, and is released
        // after success and refusal alike.
        paste_stream_ = DecodeBinaryText(text);
        editor->LoadValue(Variant());
      } else {
        editor->LoadValue(Variant(text));
      }
      // 4. Stored through the field events, as an edit that ends.
      editor->SetModified(true);
      post_edit_ = true;
      try {
        StoreEditorValue(*column, false, false, false);
        accepted = true;
      } catch (const Exception&) {
        // 5. The cell keeps its value; the paste goes on with the next cell.
        if (!quiet_paste_) ModalMessageDlg("Not all values were pasted", mtInformation, MsgDlgButton(mbOK));
        {
          TEditorUpdating updating(*editor);
          if (InQueryMode()) {
            editor->SetQueryValue(before_mode, before.IsNull() || before.IsEmpty() ? std::string() : before.ToString());
          } else {
            editor->LoadValue(before);
          }
          editor->SetModified(false);
        }
        // Ending the paste here makes the later test of Pasting fail, so PostCellEdit is not
        // called for a value that was just refused.
        SetPasting(false);
        CancelCellEdit();
      }
      paste_stream_.reset();
    }
  }
  // 6.
  if (Pasting) {
    SetPasting(false);
    PostCellEdit();
  }
  if (Editing()) CancelCellEdit();
  // The remembered row may be gone or no longer selectable, so the nearest usable one within the
  // grid is taken. CurrentRecordChanged follows only when that differs from the row the paste
  // started on.
  const int row = std::min(NextSelectableRow(remembered_row, true), RowCount() - 1);
  const int back_col = std::clamp(remembered_col, 0, ColCount() - 1);
  MoveColRow(back_col, row, true, true);
  if (row != remembered_row) CurrentRecordChanged();
  current_column_ = remembered_column;
  return accepted;
}

void TGridManager::ClearSelection() {
  struct TQuiet {
    bool& flag;
    bool was;
    ~TQuiet() { flag = was; }
  } quiet{quiet_paste_, quiet_paste_};
  quiet_paste_ = true;
  TSelectionKeeper keep_selection(*this);
  // A copy is needed: each PasteCell moves the current cell and with it the grid's own selection,
  // while the loop must keep the original bounds.
  TGridRect selection = Selection();
  const int last_record_row = GetRecordCount() + TitleOffset - 1;
  if (selection.Top > last_record_row) return;
  selection.Bottom = std::min(selection.Bottom, last_record_row);
  const int shown = std::min(DisplayColumnListCount(), ColCount() - IndicatorOffset);
  for (int row = selection.Top; row <= selection.Bottom; ++row)
    for (int g = std::max<int>(selection.Left, IndicatorOffset); g <= selection.Right && g - IndicatorOffset < shown;
         ++g)
      PasteCell(g - IndicatorOffset, row - TitleOffset, std::string());
  InvalidateRect(selection, {});
  viewport()->update();
  UpdateModifiedFromRecords(false);
}

}  // namespace qv
