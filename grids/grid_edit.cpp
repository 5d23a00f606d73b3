// In-place editing in tabular display: the column's own editor is placed over the current
// cell, loaded with the cell's value and written back when the edit ends. StoreEditorValue is
// the one path by which an editor's value reaches its cell.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "database/query_language/parse_node.h"
#include "foundation/modal_message.h"
#include "foundation/quiet_exceptions.h"
#include "foundation/trace_service.h"
#include "grids/control_change_manager.h"
#include "grids/flag_scope.h"
#include "grids/grid_manager.h"
#include "platform/rtl/text.h"

namespace qv {

// Opens the column's editor over the current cell, hands it the key or click that opened it, and
// stores or drops its value when the edit ends. ShowCellEditor sets editing_, edited_col_ and
// edited_record_, which name the open edit, and StoreEditorValue clears them. Both positions count
// from the first data cell, so the offsets are added for calls that take grid coordinates. An edit
// ends through EndCellEdit, ExitActiveControl and StoreEditorValue; a refused value restores the
// three fields and comes back as false, and the caller must then not move on.
IGridEditor* TGridManager::EditorOfColumn(TColumnComponent* column) const {
  if (!column) return nullptr;
  return dynamic_cast<IGridEditor*>(column->GetInternalControl());
}

// Answers null unless an edit is open. The range check covers the -1 of a closed edit and a column
// list that has become shorter than edited_col_.
IGridEditor* TGridManager::EditedEditor() const {
  if (!editing_ || edited_col_ < 0 || edited_col_ >= DisplayColumnListCount()) return nullptr;
  return dynamic_cast<IGridEditor*>(display_columns_.at(static_cast<std::size_t>(edited_col_))->Column->Editor());
}

bool TGridManager::CanEditShow() {
  if (Options().Contains(goRowSelect) || !editing_ || design_mode_ || !window()) return false;
  const QWidget* focused = QApplication::focusWidget();
  // The open editor is a child of the viewport, so focus inside it counts as focus in the grid.
  const bool active = focused && (focused == this || isAncestorOf(focused));
  return (active || Options().Contains(goAlwaysShowEditor)) && cell_editor_allowed_;
}

// Answers nothing: callers test editing_ afterwards to learn whether an editor opened. With an
// edit already open it returns at once and leaves that edit in place, so the callers go on with
// it.
void TGridManager::ShowCellEditor() {
  const int count = std::min(DisplayColumnListCount(), ColCount() - IndicatorOffset);
  if (editing_ || count <= 0 || display_mode_ != dmTabular) return;
  const int c = Col() - IndicatorOffset;
  if (c < 0 || c >= count) return;
  // 2. The trailing new row becomes a record first.
  if (Row() == RowCount() - 1) {
    // Leaves before a row is added when the mode does not permit one: query mode needs CanFind,
    // the data states need CanAdd.
    if (InQueryMode() ? !CanFind : !CanAdd) return;
    AddRow();
  }
  // 3-4.
  BeforeEdit();
  // The display mode is tested again because BeforeEdit has run since the first test. The column
  // entry is fetched only now, so it reflects the state after AddRow and BeforeEdit.
  if (display_mode_ != dmTabular) return;
  TColumnIndex& entry = DisplayColumnEntry(c);
  TColumnComponent* column = entry.Column;
  UpdateColumnStates(column);
  IGridEditor* editor = EditorOfColumn(column);
  if (!editor) return;
  const int record = GetCurrentRecord();
  if (record < 0) return;
  // 5. Hidden and read-only cells open nothing.
  IDrawCellInfo* info = entry.DataIndex >= 0 ? dataset_->GetCellInfo(entry.DataIndex, record) : nullptr;
  if (InQueryMode()) {
    QWidget* widget = editor->EditorWidget();
    // In query mode the record rights do not count. A column that cannot be searched is still
    // opened as long as its widget is enabled.
    if (!CanFind || (!column->Searchable() && widget && !widget->isEnabled())) return;
  } else {
    if ((info && info->GetVisible() == 2) || !column->IsVisible()) return;
    const bool stored = GetRecordStored(record);
    // A stored record needs CanUpdate, a new one CanAdd and a key that is not numbered by the
    // save. With CanAdd set and CanUpdate clear, a new row can be typed into while the rows
    // already stored are read-only.
    const bool verdict = editor->GetResolvedReadOnly() || column->ReadOnly() || (info && info->GetReadOnly() == 1) ||
                         (stored && !CanUpdate) || (!stored && (!CanAdd || column->KeyNumberedBySave())) ||
                         RecordLacksWrite(record);
    // The verdict alone does not close the cell: the editor has the last word and may open despite
    // it.
    if (verdict && editor->ShowsReadOnly(true)) return;
  }
  // 6.
  edited_col_ = c;
  edited_record_ = record;
  editing_ = true;
  // Nothing is to be posted yet. EndCellEdit sets this when the edit ends, and until then a store
  // needs the editor's own pending mark.
  post_edit_ = false;
  // A query cell holds a criterion and not a value, so the editor does not validate it.
  editor->SetValidate(!InQueryMode());
  // CellRect answers in the viewport's coordinates, so the editor has to be a child of the
  // viewport. Qt hides a widget when its parent changes; ShowInCell below brings it up again.
  if (QWidget* widget = editor->EditorWidget(); widget && widget->parentWidget() != viewport())
    widget->setParent(viewport());
  StyleCellEditor(c, record);
  editor->SetGridManager(this);
  // 7.
  const TRect rect = CellRect(Col(), Row());
  if (InQueryMode()) {
    editor->SetQueryValue(GetCellQueryMode(c, record), GetCellText(c, record));
    editor->ShowInCell(viewport(), rect, GetCellText(c, record));
  } else {
    editor->ShowInCell(viewport(), rect, GetCellTextFetched(c, record));
  }
  // A paste that restarts through the field events works with the editor hidden.
  editor->SetVisible(!entry.PasteRestart);
  if (!entry.PasteRestart) editor->MakeActive();
  if (QWidget* widget = editor->EditorWidget()) widget->update();
}

void TGridManager::ProcessFocusQueue() {
  if (IControlChangeManager* manager = notebook_ ? notebook_->FocusChangeManager() : nullptr) manager->ProcessQueue();
}

void TGridManager::ShowEditorWithKey(char key) {
  ShowCellEditor();
  if (!editing_ && display_mode_ != dmDetail) return;
  IGridEditor* editor = EditedEditor();
  QWidget* widget = editor ? editor->EditorWidget() : nullptr;
  if (!widget) return;
  // The editor is entered before it receives the key.
  ProcessFocusQueue();
  // A composite editor may pass its focus on to an inner widget, and that is the one that has to
  // get the key.
  QWidget* target = widget->focusProxy() ? widget->focusProxy() : widget;
  // The cast to unsigned char keeps characters above 127 from turning negative. The text keeps its
  // case while the key code takes the upper case, as Qt's letter keys do: 'a' is sent as text "a"
  // with code 65.
  const QString text = key == 8 ? QString(QChar(8)) : QString(QChar(static_cast<unsigned char>(key)));
  const int code = key == 8 ? static_cast<int>(Qt::Key_Backspace)
                            : static_cast<int>(QChar(static_cast<unsigned char>(key)).toUpper().unicode());
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  // The flag is up while the event is delivered. Qt passes a key the editor ignores on to its
  // parent, so the event can come back to the grid during this call.
  TFlagScope handing(handing_to_editor_, true);
  QApplication::sendEvent(target, &press);
}

void TGridManager::ShowEditorWithCaretAtEnd() {
  ShowCellEditor();
  if (!editing_) return;
  IGridEditor* editor = EditedEditor();
  QWidget* widget = editor ? editor->EditorWidget() : nullptr;
  if (!widget) return;
  ProcessFocusQueue();
  QWidget* target = widget->focusProxy() ? widget->focusProxy() : widget;
  auto* edit = qobject_cast<QLineEdit*>(target);
  // An editor built from several widgets is searched for a line edit inside it. One without any
  // keeps its own caret position.
  if (!edit) edit = target->findChild<QLineEdit*>();
  if (!edit) return;
  edit->deselect();
  edit->end(false);
}

// x and y are viewport coordinates. The press that opened the cell is sent on to the editor as if
// it had been clicked directly.
void TGridManager::ShowEditorWithMouse(int x, int y, bool double_click) {
  ShowCellEditor();
  if (!editing_) return;
  IGridEditor* editor = EditedEditor();
  QWidget* widget = editor ? editor->EditorWidget() : nullptr;
  if (!widget) return;
  ProcessFocusQueue();
  // The grid sees the release first, so it ends its own mouse handling.
  const QPointF at(x, y);
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport(), &release);
  // A double click is always handed on, a single one only to editors that accept clicks.
  if (!double_click && !editor->AcceptsClicks()) return;
  const TRect rect = CellRect(edited_col_ + IndicatorOffset, edited_record_ + TitleOffset);
  // Shifts the point from the viewport to the editor's own origin: x 112 in a cell whose left edge
  // is at 100 becomes 12.
  const QPointF inner(x - rect.Left, y - rect.Top);
  QMouseEvent press(double_click ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, inner,
                    widget->mapToGlobal(inner), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  TFlagScope handing(handing_to_editor_, true);
  QApplication::sendEvent(widget, &press);
}

// The answer is that of WidgetClick, where 1 means the click is used up. No column or no editor
// gives 0, and a hidden cell or column gives 1, so a click there goes no further.
int TGridManager::ClickCellWidget(int x, int y, bool double_click, int record, int col) {
  if (col < 0 || col >= DisplayColumnListCount()) return 0;
  TColumnIndex& entry = DisplayColumnEntry(col);
  IDrawCellInfo* info = entry.DataIndex >= 0 && record >= 0 ? dataset_->GetCellInfo(entry.DataIndex, record) : nullptr;
  if ((info && info->GetVisible() == 2) || !entry.Column || !entry.Column->IsVisible()) return 1;
  const TRect rect = CellRect(col + IndicatorOffset, record + TitleOffset);
  // A click in another column posts the open edit before current_column_ changes.
  if (entry.Column != current_column_) {
    PostCellEdit();
    current_column_ = entry.Column;
    ShowColumnHint(current_column_);
  }
  IGridEditor* editor = EditorOfColumn(entry.Column);
  if (!editor) return 0;
  const std::string text = InQueryMode() ? GetCellText(col, record) : GetCellTextFetched(col, record);
  if (editor->HoldsValue()) {
    // The value is loaded only to let the editor handle the click, so it must not mark the field
    // modified or fire change events.
    TEditorUpdating updating(*editor);
    if (InQueryMode()) {
      editor->SetQueryValue(GetCellQueryMode(col, record), text);
    } else {
      editor->LoadValue(GetAsVariant(col, record));
    }
  }
  editor->SetGridManager(this);
  // The vertical offset comes before the horizontal one in this call, both measured from the
  // cell's corner.
  const int answer = editor->WidgetClick(*this, rect, double_click, text, y - rect.Top, x - rect.Left);
  if (answer == 1) {
    const QPointF at(x, y);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // The editor has taken the click over, so the grid is sent a release to finish the mouse
    // handling its press began.
    QApplication::sendEvent(viewport(), &release);
  }
  return answer;
}

// Answers true when the edit is closed or none was open, false when the field or cell refused and
// the edit stays.
bool TGridManager::EndCellEdit(bool post, bool refocus) {
  IGridEditor* editor = EditedEditor();
  if (!editor) return true;
  TColumnIndex& entry = DisplayColumnEntry(edited_col_);
  // A column with neither data nor a calculation has nowhere to store a value, so its edit is
  // closed as a cancel.
  if (entry.DataIndex < 0 && !entry.Calculated) post = false;
  if (!post) {
    TEditorUpdating updating(*editor);
    // StoreEditorValue stores only a modified editor, so clearing the mark is what makes the
    // cancel drop the typed text. The updating scope keeps this from firing change events.
    editor->SetModified(false);
  }
  post_edit_ = post;
  if (!ExitActiveControl(true)) return false;
  // The focus returns to the grid only after a successful exit; after a refusal the editor keeps
  // it.
  if (refocus && display_mode_ == dmTabular && isVisible()) setFocus(Qt::OtherFocusReason);
  return true;
}

bool TGridManager::PostCellEdit() { return EndCellEdit(true, isVisible()); }

bool TGridManager::CancelCellEdit() { return EndCellEdit(false, isVisible()); }

bool TGridManager::PostPendingEdit() {
  // In detail display every field is an open editor: what was typed there goes into the record
  // before the grid moves, saves or changes its state.
  if (display_mode_ == dmDetail) {
    // During an update nothing is stored, and the caller may go on.
    if (IsUpdating()) return true;
    try {
      return StoreDetailEdits(nullptr, false, false);
    } catch (const Exception&) {
      // The refusal has been shown; the fields keep what was typed.
      return false;
    }
  }
  if (display_mode_ != dmTabular || !editing_) return true;
  // A record deleted while it was being edited has no cell left to store into, so the column's
  // control is reset and the edit cancelled.
  if (edited_record_ >= 0 && edited_record_ < GetRecordCount() && GetRecordDeleted(edited_record_)) {
    if (TColumnComponent* column = DisplayColumnEntry(edited_col_).Column) column->ResetControl();
    return CancelCellEdit();
  }
  return PostCellEdit();
}

bool TGridManager::ExitActiveControl(bool) {
  IGridEditor* editor = EditedEditor();
  if (!editor) return true;
  // The field's events decide whether it may be left; a refused value keeps the edit open.
  TColumnComponent* column = DisplayColumnEntry(edited_col_).Column;
  // Only a post asks the field's events; a cancel goes straight on and cannot be held up by a
  // script.
  if (post_edit_ && !editor->LeaveField()) return false;
  // A value the cell refuses has been shown; the field keeps the focus, so the move, mode
  // change or commit that asked for this does not happen. (A field's exit may have stored and
  // closed the edit already.)
  try {
    StoreEditorValue(*column, false, false, false);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

void TGridManager::StoreEditorValue(TColumnComponent& column, bool keep_editing, bool quiet, bool use_previous) {
  if (!editing_) return;
  IGridEditor* editor = EditorOfColumn(&column);
  if (!editor) return;
  TTraceSection section("Retrieving detail data %1(%2)", {GridName(), GridKeyText()});
  // The position is copied because the fields are cleared just below, while the store, the restore
  // after a failure and the repaint still need it.
  const int col = edited_col_;
  const int record = edited_record_;
  const bool restart = col >= 0 && col < DisplayColumnListCount() && DisplayColumnEntry(col).PasteRestart;
  if (!keep_editing && !use_previous) {
    // The edit counts as closed before the value is stored, so a nested call made by the field's
    // events or by SetCell returns at its first line and does not store twice.
    editing_ = false;
    edited_col_ = -1;
    edited_record_ = -1;
  }
  // An unmodified editor skips the store and is merely closed, so leaving a cell without typing
  // does not touch the record.
  if ((post_edit_ || editor->GetValuePending()) && editor->GetModified() && col >= 0 && record >= 0) {
    try {
      if (restart) {
        // The value goes through the field events as if it had been typed.
        if (editor->GetDataValue() != GetAsString(col, record)) editor->RunChangeEvent();
        if (!editor->RunAfterField()) throw Exception("AfterField cancelled paste as a result of RESTART command.");
      }
      // This is tested again after SetCell, so CellChanged runs only if it is still set once the
      // store is done.
      StoreRefresh = !quiet;
      const std::string text = use_previous    ? editor->PreviousText()
                               : InQueryMode() ? editor->GetCriterionText()
                                               : editor->GetDataValue();
      if (InQueryMode()) SetCellQueryMode(col, record, editor->GetQueryMode());
      // The paste stream is moved out, so it goes with this one store and not with the next.
      SetCell(col, record, text.c_str(), std::move(paste_stream_));
      if (!InQueryMode() && StoreRefresh) CellChanged(col, record);
      if (GetAsString(col, record).empty() && !use_previous && !quiet) column.ResetControl();
    } catch (const Exception& error) {
      // The edit stays open on its cell; a refused value is shown here, once.
      editing_ = true;
      edited_col_ = col;
      edited_record_ = record;
      // A cancel is silent, and so is a restarted paste. The exception is thrown on in any case,
      // as the callers learn from it that the value was not stored.
      if (!dynamic_cast<const ECancel*>(&error) && !restart)
        ModalMessageDlg(error.Message(), mtInformation, MsgDlgButton(mbOK));
      if (!dynamic_cast<const EParseException*>(&error)) section.Fail(error.Message());
      throw;
    }
    UpdateSeenChangeCount();
    UpdateModifiedFromRecords(false);
  }
  if (!keep_editing) {
    // Reached only when the store succeeded or was not needed. The copies of the position are
    // used, as the fields may already be -1.
    editor->Hide();
    InvalidateCell(col + IndicatorOffset, record + TitleOffset);
  }
}

void TGridManager::GotoCell(int col, int record, bool show_editor) {
  // SelectColumn takes a grid column and SetCurrentRecord a record number, so only the column gets
  // the offset. Each is called only on a change, and both come before ShowCellEditor, which opens
  // whatever cell is current.
  if (col + IndicatorOffset != Col()) SelectColumn(col + IndicatorOffset);
  if (record != GetCurrentRecord()) SetCurrentRecord(record);
  if (show_editor && !(editing_ && edited_col_ == col && edited_record_ == record) && DisplayColumnListCount() > 0)
    ShowCellEditor();
}

}  // namespace qv
