// Detail display: the current record as a form. Every display column's editor is placed on the
// scroll box at its configured place with a caption label before it; the editors are loaded
// from the current record and written back into its cells before the grid leaves the record
// or the display.

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>

#include "config/gui/color_value.h"
#include "database/data_server/db_server.h"
#include "database/query_language/parse_node.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/quiet_exceptions.h"
#include "foundation/trace_service.h"
#include "grids/flag_scope.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"

namespace qv {

namespace {

// Runs the detail form and the switch between it and the table. SetDisplayMode is the gate: it
// ends or stores open edits, then goes through RestoreTabular or ShowDetail, and the latter lays
// out editors first and captions second. Values enter the editors through LoadDetailControls and
// return to the cells through StoreDetailCell. The same editor widgets serve both displays, so
// they are moved between the grid's viewport and the detail container. Two flags tie the steps
// together: detail_shown_ tells a first layout from a repeated one, and detail_updating_ stops a
// load from being stored back.
constexpr int kNotConfigured = -9;

// Sets the scroll box's positions to 0 for a scope and restores them afterwards.
class TScrollAtOrigin {
public:
  // An inactive scope keeps a null box, which turns both the constructor and the destructor into
  // no-ops.
  TScrollAtOrigin(TNoFlickerScrollBox* box, bool active) : box_(active ? box : nullptr) {
    if (!box_) return;
    x_ = box_->horizontalScrollBar()->value();
    y_ = box_->verticalScrollBar()->value();
    box_->horizontalScrollBar()->setValue(0);
    box_->verticalScrollBar()->setValue(0);
  }
  ~TScrollAtOrigin() {
    if (!box_) return;
    // The scroll bar clamps the value to its present range, so if the content shrank meanwhile the
    // view ends at the new maximum.
    box_->horizontalScrollBar()->setValue(x_);
    box_->verticalScrollBar()->setValue(y_);
  }
  TScrollAtOrigin(const TScrollAtOrigin&) = delete;
  TScrollAtOrigin& operator=(const TScrollAtOrigin&) = delete;

private:
  TNoFlickerScrollBox* box_;
  int x_ = 0, y_ = 0;
};

bool CanTakeInput(IGridEditor& editor) {
  QWidget* widget = editor.EditorWidget();
  // isVisible also requires every ancestor to be shown, so no editor qualifies while the scroll
  // box is hidden. Both the editor's own read-only state and the resolved one must be off.
  return widget && widget->isEnabled() && widget->isVisible() && !editor.ReadOnly() && !editor.GetResolvedReadOnly();
}

}  // namespace

// --- The scroll box and the caption label.

void TNoFlickerScrollBox::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  // A show outside detail display leaves the flag unset, so the load still happens on the first
  // show that is in detail display.
  if (first_show_done_ || !grid_ || grid_->GetDisplayMode() != dmDetail) return;
  grid_->PopulateDetail(-1, nullptr);
  grid_->UpdateColumnStates(nullptr);
  if (TGridManager::IsFocusWithin(this)) grid_->FocusDetailControl(false);
  // Set last, so if loading throws, the next show tries again.
  first_show_done_ = true;
}

void TFocusLabel::SetFocusControl(IGridEditor* editor) {
  focus_control_ = editor;
  setBuddy(editor ? editor->EditorWidget() : nullptr);
}

bool TFocusLabel::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    QWidget* widget = focus_control_ ? focus_control_->EditorWidget() : nullptr;
    // Focus goes through the editor's MakeActive instead of QLabel's own buddy handling. The
    // shortcut counts as handled even when the editor cannot take focus.
    if (isEnabled() && widget && widget->isEnabled() && widget->isVisible()) focus_control_->MakeActive();
    return true;
  }
  return QLabel::event(event);
}

void TFocusLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // An ignored press travels on to the parent widget, so a left click on a caption acts as a
    // click on the form behind it.
    event->ignore();
    return;
  }
  QLabel::mousePressEvent(event);
}

// --- Switching.

void TGridManager::SetDisplayMode(TGMDisplayMode mode) {
  if (display_mode_ == dmTabular && mode == dmTabular) return;
  // A repeated request for detail is dropped only if the form is really up. While the dataset is
  // inactive the mode is merely recorded, so the same request must later be able to build the
  // form.
  if (display_mode_ == dmDetail && detail_shown_ && mode == dmDetail) return;
  if (display_mode_deferred_) {
    // Several requests during a deferral collapse into the last one, which SetDisplayModeDeferred
    // applies when it ends.
    pending_display_mode_ = mode;
    return;
  }
  // The open in-place edit is ended storing its value, so that nothing typed is lost.
  if (display_mode_ == dmTabular ? !EndCellEdit(true, false) : DetailEditorRefuses())
    throw ECancelActive("Cannot set the display mode");
  const TGMDisplayMode old = display_mode_;
  if (!IsDatasetActive()) {
    // Without an active dataset there is nothing to lay out or store, so the mode changes and no
    // widget is touched.
    display_mode_ = mode;
    return;
  }
  if (old == dmDetail) {
    try {
      // Runs while display_mode_ is still detail, because StoreDetailEdits returns at once in any
      // other mode. A refusal or a failure leaves the form as it is; the failure has already been
      // reported there.
      if (!StoreDetailEdits(nullptr, false, false)) return;
    } catch (const Exception&) {
      return;
    }
  }
  if (mode == dmTabular) {
    RestoreTabular();
    UpdateColumnStates(nullptr);
    // Carries the form's current column over to the table. Grid columns are shifted by
    // IndicatorOffset: with an offset of 1, display column 2 selects grid column 3. A column that
    // is not found keeps the present selection.
    const int col = current_column_ ? GetColumnIndexOfComponent(*current_column_) : -1;
    SelectColumn(col >= 0 ? col + IndicatorOffset : Col());
    UpdateScrollRange();
    UpdateScrollPos();
  } else {
    display_mode_ = mode;
    try {
      ShowDetail(old);
    } catch (const Exception&) {
      // The previous display comes back; the failure goes no further.
      if (old == dmTabular) RestoreTabular();
      display_mode_ = old;
    }
  }
  // Tests the mode actually reached, not the one asked for, since ShowDetail may have been turned
  // down or rolled back.
  if (display_mode_ == dmTabular && isVisible()) {
    setFocus(Qt::OtherFocusReason);
  } else if (display_mode_ == dmDetail && internal_scroll_->isVisible()) {
    internal_scroll_->setFocus(Qt::OtherFocusReason);
    FocusDetailControl(false);
  }
  if (display_mode_ != old && GridHasAccessibleObject(*this)) NotifyGridAccessible(*this, EVENT_OBJECT_STATECHANGE);
}

void TGridManager::RestoreTabular() {
  internal_scroll_->hide();
  internal_scroll_->ClearFirstShow();
  show();
  display_mode_ = dmTabular;
  // HideDetail must come before the flag is cleared: it returns at once when detail_shown_ is
  // false, and pending edits and editor widgets would then stay in the form.
  HideDetail();
  detail_shown_ = false;
}

void TGridManager::ToggleDisplayMode() { SetDisplayMode(GetDisplayMode() == dmTabular ? dmDetail : dmTabular); }

void TGridManager::SetDisplayModeDeferred(bool on) {
  if (on == display_mode_deferred_) return;
  display_mode_deferred_ = on;
  if (on) return;
  SetDisplayMode(pending_display_mode_);
  if (display_mode_ == dmDetail) {
    // PopulateDetail and FocusDetailControl do nothing during a deferral, so their work is caught
    // up here.
    PopulateDetail(-1, nullptr);
    UpdateColumnStates(nullptr);
    FocusDetailControl(false);
  }
}

bool TGridManager::IsVisibleInDisplay() {
  return display_mode_ == dmDetail ? internal_scroll_->isVisible() : isVisible();
}

bool TGridManager::DetailEditorRefuses() {
  for (const auto& entry : display_columns_) {
    IGridEditor* editor = EditorOfColumn(entry->Column);
    if (!editor || !editor->EditorWidget() || !IsFocusWithin(editor->EditorWidget())) continue;
    // Asks just the editor that holds the focus. LeaveField returning false is the refusal, and
    // with no editor focused nothing refuses.
    return !editor->LeaveField();
  }
  return false;
}

void TGridManager::ShowDetail(TGMDisplayMode previous) {
  // SetDisplayMode has already set the new mode, so the old one is put back while the open cell
  // edit is posted. If posting fails, the early return leaves the old mode in force without an
  // exception.
  display_mode_ = previous;
  if (previous == dmTabular && !PostCellEdit()) return;
  // Must precede show(): the scroll box's first show event loads the editors only when the grid
  // already reports detail display.
  display_mode_ = dmDetail;
  internal_scroll_->show();
  hide();
  SetupDetailLayout(nullptr);
  detail_shown_ = true;
  internal_scroll_->horizontalScrollBar()->setValue(0);
  internal_scroll_->verticalScrollBar()->setValue(0);
}

void TGridManager::ShowDetailLayout() {
  SetDisplayMode(dmDetail);
  // Lays the form out again even when SetDisplayMode returned early because it was already up.
  SetupDetailLayout(nullptr);
}

QWidget* TGridManager::DetailTarget(QWidget* container) const {
  return container ? container : internal_scroll_->Content();
}

// --- Layout.

void TGridManager::SetupDetailLayout(QWidget* container) {
  TTraceSection section("Setting up Detail Layout for grid %1(%2)", {GridName(), GridKeyText()});
  detail_container_ = DetailTarget(container);
  detail_container_->setVisible(true);
  TFlagScope styling(styling_, true);
  if (Row() == RowCount() - 1) AddRow();
  PlaceDetailControls(container);
  CreateDetailLabels(container);
  UpdateColumnStates(nullptr);
  // The content grows to hold every editor and label.
  if (detail_container_ == internal_scroll_->Content()) {
    QRect extent;
    for (QObject* child : detail_container_->children())
      if (auto* widget = qobject_cast<QWidget*>(child)) extent |= widget->geometry();
    // QRect::right() is the last pixel inside, hence the + 1: a widget at x 10 with width 50 has
    // right() 59 and needs a content width of 60. The minimum of 1 covers a form without widgets.
    // A container passed in by the caller is not resized.
    detail_container_->resize(std::max(extent.right() + 1, 1), std::max(extent.bottom() + 1, 1));
  }
  hide();
}

void TGridManager::PlaceDetailControls(QWidget* container) {
  detail_container_ = DetailTarget(container);
  TScrollAtOrigin origin(internal_scroll_.get(), detail_container_ == internal_scroll_->Content());
  for (const auto& entry : display_columns_)
    if (IGridEditor* editor = EditorOfColumn(entry->Column); editor && editor->EditorWidget())
      editor->EditorWidget()->setParent(detail_container_);
  UpdateColumnStates(nullptr);
  // The tab order is built anew each time the form is laid out, so no editor is entered twice.
  if (!detail_shown_) detail_tab_order_.clear();
  const int record = GetCurrentRecord();
  for (int c = 0; c < DisplayColumnListCount(); ++c) {
    TColumnIndex& entry = DisplayColumnEntry(c);
    TColumnComponent& column = *entry.Column;
    entry.ShownInDetail = false;
    // An unset top replaces all four positions with defaults and marks the entry, so that
    // CreateDetailLabels derives the caption's top from the control's rectangle.
    if (column.ControlTop() == kNotConfigured) {
      column.controlTop_ = 0;
      column.controlLeft_ = 403;
      column.captionTop_ = 0;
      column.captionLeft_ = 400;
      entry.DefaultPlacement = true;
    }
    // Computed once; later layouts keep the stored rectangle. Right and Bottom are edges, not
    // sizes: left 403 with no control width and a column width of 80 gives Right 483, and top 0
    // with no height gives Bottom 24.
    if (entry.DetailRect.Top + entry.DetailRect.Bottom == 0) {
      entry.DetailRect.Left = column.ControlLeft();
      entry.DetailRect.Top = column.ControlTop();
      entry.DetailRect.Right =
          column.ControlLeft() + (column.ControlWidth() >= 1 ? column.ControlWidth() : column.ColumnWidth());
      entry.DetailRect.Bottom = column.ControlTop() + (column.ControlHeight() >= 1 ? column.ControlHeight() : 24);
    }
    IGridEditor* editor = EditorOfColumn(&column);
    if (!editor) continue;
    editor->SetGridManager(this);
    // In query mode the editor shows the cell's criterion and its query code. Without a current
    // record the other branch runs and shows an empty text.
    if (InQueryMode() && record >= 0) {
      editor->SetQueryValue(GetCellQueryMode(c, record), GetCellText(c, record));
      editor->ShowInCell(detail_container_, entry.DetailRect, GetCellText(c, record));
    } else {
      editor->ShowInCell(detail_container_, entry.DetailRect, record >= 0 ? GetCellTextFetched(c, record) : "");
    }
    entry.ShownInDetail = true;
    if (!detail_shown_) {
      const int order = column.DetailTabOrder();
      if (order >= 0) {
        // A positive order is used as it is, 0 falls back to SortOrder, and a negative one keeps
        // the column out of the Tab sequence. With SortOrder 30, an order of 5 gives 5 and an
        // order of 0 gives 30.
        detail_tab_order_.emplace(order > 0 ? order : column.SortOrder(), &column);
        editor->SetTabStop(true);
      } else {
        editor->SetTabStop(false);
      }
    }
  }
  // Tab in the form follows the tab order.
  if (detail_shown_) return;
  QWidget* previous = nullptr;
  for (const auto& [order, column] : detail_tab_order_) {
    IGridEditor* editor = EditorOfColumn(column);
    QWidget* widget = editor ? editor->EditorWidget() : nullptr;
    // Skips widgets that ended up under another parent, so the chain joins only editors of this
    // form.
    if (!widget || widget->parentWidget() != detail_container_) continue;
    // Links neighbours pairwise: for editors A, B and C the calls are A to B, then B to C.
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

void TGridManager::CreateDetailLabels(QWidget* container) {
  detail_container_ = DetailTarget(container);
  TScrollAtOrigin origin(internal_scroll_.get(), detail_container_ == internal_scroll_->Content());
  if (!detail_labels_created_) {
    // Set before the loop, so labels are created in one pass only and a column that failed is not
    // tried again.
    detail_labels_created_ = true;
    for (const auto& entry : display_columns_) {
      TColumnComponent& column = *entry->Column;
      try {
        auto* label = new TFocusLabel(QString::fromStdString(column.GetCaption() + ":"), detail_container_);
        label->setPalette(internal_scroll_->palette());
        QFont font = ColumnFont(*entry, true).font;
        if (column.CaptionSize() > 0) font.setPointSize(column.CaptionSize());
        label->setFont(font);
        label->adjustSize();
        if (entry->DefaultPlacement) {
          // Sets the caption 3 pixels below the control's top edge. The mark is then cleared
          // because the position is now a real one.
          column.captionTop_ = entry->DetailRect.Top + 3;
          entry->DefaultPlacement = false;
        } else {
          if (column.CaptionTop() == kNotConfigured) column.captionTop_ = column.ControlTop() + 3;
          // CaptionLeft is the caption's right edge, since the label's width is subtracted when it
          // is moved. A control at 120 gives 117, so a label 50 wide starts at 67 and ends 3
          // pixels before the control.
          if (column.CaptionLeft() == kNotConfigured) column.captionLeft_ = column.ControlLeft() - 3;
        }
        label->move(column.CaptionLeft() - label->width(), column.CaptionTop());
        label->Tag = &column;
        label->SetFocusControl(EditorOfColumn(&column));
        // Assigned last, so a column whose setup throws gets no label here. Its error is reported
        // and the remaining columns go on.
        entry->DetailLabel = label;
      } catch (const Exception& error) {
        ReportConfigurationError(Session(), error.Message());
      }
    }
  }
  // Runs on each call, not just the first, because the caption text, its visibility or the
  // container may have changed.
  for (const auto& entry : display_columns_) {
    QLabel* label = entry->DetailLabel;
    if (!label) continue;
    TColumnComponent& column = *entry->Column;
    if (label->parentWidget() != detail_container_) label->setParent(detail_container_);
    label->setText(QString::fromStdString(column.GetCaption() + ":"));
    // The size must follow the new text before the move, as the position depends on the label's
    // width.
    label->adjustSize();
    label->move(column.CaptionLeft() - label->width(), column.CaptionTop());
    // Also brings back a label that setParent has hidden. A caption whose right edge is at 0 or
    // less stays hidden.
    label->setVisible(column.IsVisible() && column.CaptionVisible() && column.CaptionLeft() > 0);
  }
}

void TGridManager::RealignDetail() {
  if (QWidget* content = internal_scroll_->Content()) content->updateGeometry();
  updateGeometry();
}

// Moves the form into the given panel and reports the space it needs. With a null panel, labels
// and editors return to the scroll box's content and are hidden.
void TGridManager::RenderDetailInto(QWidget* panel, TRect& extent) {
  const bool was_visible = internal_scroll_->isVisible();
  internal_scroll_->hide();
  if (Row() == RowCount() - 1) AddRow();
  if (panel) {
    PlaceDetailControls(panel);
    CreateDetailLabels(panel);
  }
  TScrollAtOrigin origin(internal_scroll_.get(), true);
  QWidget* target = DetailTarget(panel);
  // Left and Top stay 0, so Right and Bottom are the size needed from the panel's corner, not the
  // bounds of the widgets.
  extent = TRect{0, 0, 0, 0};
  for (const auto& entry : display_columns_) {
    QLabel* label = entry->DetailLabel;
    if (!label) continue;
    label->setParent(target);
    label->setVisible(panel != nullptr);
    extent.Right = std::max(extent.Right, label->geometry().right() + 1);
    extent.Bottom = std::max(extent.Bottom, label->geometry().bottom() + 1);
  }
  for (const auto& entry : display_columns_) {
    IGridEditor* editor = EditorOfColumn(entry->Column);
    QWidget* widget = editor ? editor->EditorWidget() : nullptr;
    if (!widget) continue;
    widget->setParent(target);
    widget->setVisible(panel != nullptr);
    extent.Right = std::max(extent.Right, widget->geometry().right() + 1);
    extent.Bottom = std::max(extent.Bottom, widget->geometry().bottom() + 1);
  }
  if (was_visible) internal_scroll_->show();
}

// --- Loading and storing.

void TGridManager::PopulateDetail(int, TColumnComponent* only) {
  if (display_mode_deferred_) return;
  TTraceSection section("Populating Detail controls for grid %1(%2)", {GridName(), GridKeyText()});
  try {
    LoadDetailControls(only);
  } catch (const std::exception& error) {
    section.Fail(error.what());
    throw;
  }
}

void TGridManager::LoadDetailControls(TColumnComponent* only) {
  // While this flag is set StoreDetailEdits returns at once, so half-loaded editors cannot be
  // written back to the record.
  TFlagScope updating(detail_updating_, true);
  // An empty dataset first gets a row, and record 0 becomes current, so the form has a record to
  // edit.
  if (GetRecordCount() == 0) {
    AddRow();
    SetCurrentRecord(0);
  } else if (Row() == RowCount() - 1) {
    AddRow();
  }
  TFlagScope styling(styling_, true);
  const int record = GetCurrentRecord();
  // Must come before the loop, which reads the cell texts, so that calculated columns show results
  // for this record.
  if (record >= 0) RecordCalculation(record);
  for (int c = 0; c < DisplayColumnListCount(); ++c) {
    TColumnComponent* column = DisplayColumnEntry(c).Column;
    if (only && column != only) continue;
    IGridEditor* editor = EditorOfColumn(column);
    if (!editor || !editor->HoldsValue()) continue;
    {
      TEditorUpdating editor_updating(*editor);
      if (InQueryMode()) {
        // A criterion need not be a valid field value, so validation is off in query mode and on
        // again for data.
        editor->SetValidate(false);
        const int code = record >= 0 ? GetCellQueryMode(c, record) : 0;
        column->SetQueryMode(code);
        editor->SetQueryValue(code, record >= 0 ? GetCellText(c, record) : "");
      } else {
        editor->SetValidate(true);
        editor->RefreshHighlight();
        column->SetControlValue(Variant(record >= 0 ? GetCellTextFetched(c, record) : std::string()));
      }
    }
    // Comes after the updating scope has closed, so a value that was just loaded does not count as
    // an edit by the user.
    editor->SetModified(false);
  }
}

void TGridManager::StoreDetailCell(TColumnIndex& entry, int col, int record, bool use_previous, bool quiet) {
  IGridEditor* editor = EditorOfColumn(entry.Column);
  if (!editor) return;
  // The previous text takes precedence over both modes. Otherwise query mode stores the criterion
  // and data mode the field value.
  const std::string text = use_previous    ? editor->PreviousText()
                           : InQueryMode() ? editor->GetCriterionText()
                                           : editor->GetDataValue();
  // A quiet store raises no cell notifications.
  TDBServer* server = Server();
  const bool was_quiet = server && server->Quiet();
  // Combined with the present state, so a store that is not quiet does not lift a quiet state set
  // further out.
  if (server) server->SetQuiet(was_quiet || quiet);
  struct TRestoreQuiet {
    TDBServer* server;
    bool was;
    // Restoring in a destructor puts the state back even when SetCell throws.
    ~TRestoreQuiet() {
      if (server) server->SetQuiet(was);
    }
  } restore{server, was_quiet};
  if (InQueryMode()) SetCellQueryMode(col, record, editor->GetQueryMode());
  SetCell(col, record, text.c_str());
  // Judged on what the cell holds after the store, not on the editor's text.
  if (!InQueryMode() && GetAsString(col, record).empty() && !use_previous && !quiet) entry.Column->ResetControl();
  UpdateSeenChangeCount();
}

// Returns false only when the focused editor refuses to be left. True also covers having nothing
// to store, and a failed store is rethrown.
bool TGridManager::StoreDetailEdits(TColumnComponent* only, bool use_previous, bool quiet) {
  if (display_mode_ != dmDetail || detail_updating_) return true;
  TTraceSection section("Retrieving detail data %1(%2)", {GridName(), GridKeyText()});
  if (IsFocusWithin(internal_scroll_.get())) {
    for (const auto& entry : display_columns_) {
      IGridEditor* editor = EditorOfColumn(entry->Column);
      if (editor && editor->EditorWidget() && IsFocusWithin(editor->EditorWidget()) && (!only || only == entry->Column))
        current_column_ = entry->Column;
    }
    // The focused editor is asked to finish only when the whole form is stored, not for a single
    // column.
    if (!only && DetailEditorRefuses()) return false;
  }
  const int record = GetCurrentRecord();
  if (record < 0) return true;
  bool field_modified = false;
  try {
    for (int c = 0; c < DisplayColumnListCount(); ++c) {
      TColumnIndex& entry = DisplayColumnEntry(c);
      if (only && entry.Column != only) continue;
      IGridEditor* editor = EditorOfColumn(entry.Column);
      if (!editor || !editor->GetModified()) continue;
      // Such a column has no cell to write to. It is reported and skipped, and its editor stays
      // modified.
      if (entry.DataIndex < 0 && !entry.Calculated) {
        ReportConfigurationError(Session(), "The column " + entry.Column->ComponentName() + " (" +
                                                std::to_string(entry.Column->ComponentKey()) +
                                                ") has no column in the dataset.");
        continue;
      }
      StoreDetailCell(entry, c, record, use_previous, quiet);
      // After a quiet store the editor stays modified, so a later normal store writes the value
      // again, this time with notifications.
      if (!quiet) editor->SetModified(false);
      if (!entry.Calculated && GetRecordModified(record)) field_modified = true;
    }
    if (field_modified) UpdateModifiedFromRecords(false);
  } catch (const Exception& error) {
    // A cancel is rethrown without a message. A parse error is shown to the user but does not mark
    // the trace section as failed.
    if (!dynamic_cast<const ECancel*>(&error)) ModalMessageDlg(error.Message(), mtInformation, MsgDlgButton(mbOK));
    if (!dynamic_cast<const EParseException*>(&error)) section.Fail(error.Message());
    throw;
  }
  return true;
}

// Stores without asking the focused editor to finish and without messages, unlike
// StoreDetailEdits. Columns with no cell are passed over silently.
void TGridManager::FlushDetailControls() {
  if (!IsDatasetActive() || display_mode_deferred_) return;
  const int record = GetCurrentRecord();
  for (int c = 0; c < DisplayColumnListCount(); ++c) {
    TColumnIndex& entry = DisplayColumnEntry(c);
    IGridEditor* editor = EditorOfColumn(entry.Column);
    if (!editor) continue;
    if (record >= 0 && editor->GetModified() && (entry.DataIndex >= 0 || entry.Calculated))
      StoreDetailCell(entry, c, record, false, false);
  }
  // A separate loop, so no modified flag is cleared until all stores have succeeded. It also
  // clears the editors that were skipped above.
  for (const auto& entry : display_columns_) {
    IGridEditor* editor = EditorOfColumn(entry->Column);
    if (!editor) continue;
    TEditorUpdating updating(*editor);
    editor->SetModified(false);
  }
}

// Empties the editors without touching the record. The updating flag keeps the blank values from
// being stored as edits.
void TGridManager::ClearDetailControls() {
  TFlagScope updating(detail_updating_, true);
  TFlagScope styling(styling_, true);
  for (const auto& entry : display_columns_) {
    IGridEditor* editor = EditorOfColumn(entry->Column);
    if (!editor || !editor->HoldsValue()) continue;
    {
      TEditorUpdating editor_updating(*editor);
      if (InQueryMode()) {
        editor->SetValidate(false);
        entry->Column->SetQueryMode(0);
        editor->SetQueryValue(0, "");
      } else {
        editor->SetValidate(true);
        editor->RefreshHighlight();
        editor->Reset();
      }
    }
    editor->SetModified(false);
  }
}

void TGridManager::HideDetail() {
  if (!detail_shown_) return;
  for (const auto& entry : display_columns_)
    if (entry->DetailLabel) entry->DetailLabel->hide();
  const bool was_modified = modified_;
  const int record = GetCurrentRecord();
  for (int c = 0; c < DisplayColumnListCount(); ++c) {
    TColumnIndex& entry = DisplayColumnEntry(c);
    IGridEditor* editor = EditorOfColumn(entry.Column);
    if (!editor) continue;
    // Last chance to save: edits still pending are written before the editor leaves the form.
    if (record >= 0 && editor->GetModified() && (entry.DataIndex >= 0 || entry.Calculated)) {
      StoreDetailCell(entry, c, record, false, false);
      editor->SetModified(false);
    }
    if (!entry.Column->HideEditor() && editor->GetAnythingVisible())
      ReportConfigurationError(Session(), "TGridManager.HideDetail: Unable to hide a Detail control");
    // Returns the editor to the viewport, where tabular display expects it for in-place editing.
    if (QWidget* widget = editor->EditorWidget()) widget->setParent(viewport());
    editor->Hide();
    entry.ShownInDetail = false;
  }
  // Storing may change modified_, but a grid that was modified before must not come out
  // unmodified.
  modified_ = was_modified || modified_;
  internal_scroll_->hide();
  show();
  detail_shown_ = false;
}

// --- Focus.

bool TGridManager::IsFocusWithin(const QWidget* control) {
  const QWidget* focused = QApplication::focusWidget();
  // A composite editor often has the focus on an inner widget, so descendants count too. A null
  // control gives false, which lets callers pass an editor's widget unchecked.
  return control && focused && (focused == control || control->isAncestorOf(focused));
}

int TGridManager::IndexOfFocusedDetailControl() {
  int index = 0;
  for (const auto& [order, column] : detail_tab_order_) {
    IGridEditor* editor = EditorOfColumn(column);
    if (editor && IsFocusWithin(editor->EditorWidget())) return index;
    // Entries without an editor are counted as well, so the index matches the position in the list
    // that FocusNextControl builds from the same order.
    ++index;
  }
  return -1;
}

void TGridManager::FocusDetailControl(bool force) {
  if (display_mode_ != dmDetail || display_mode_deferred_) return;
  const int record = GetCurrentRecord();
  const bool stored = record >= 0 && GetRecordStored(record);
  // Query mode needs CanFind, a stored record CanUpdate, and a new record CanAdd. Having no
  // current record is treated like a new one.
  const bool may_focus = InQueryMode() ? CanFind : (stored ? CanUpdate : CanAdd);
  if (!may_focus) {
    internal_scroll_->setFocus(Qt::OtherFocusReason);
    return;
  }
  for (const auto& entry : display_columns_) {
    IGridEditor* editor = EditorOfColumn(entry->Column);
    if (editor && IsFocusWithin(editor->EditorWidget())) {
      current_column_ = entry->Column;
      break;
    }
  }
  IGridEditor* current = EditorOfColumn(current_column_);
  // The current column is kept if it can still take input; otherwise, or when forced, the first
  // usable column is sought.
  if (force || !current_column_ || !current || !CanTakeInput(*current)) {
    TColumnComponent* found = nullptr;
    // A data entry order replaces the tab order entirely. If none of its columns can take input,
    // the scroll box gets the focus.
    if (!DataEntryOrder.empty()) {
      for (TColumnComponent* column : DataEntryOrder)
        if (IGridEditor* editor = EditorOfColumn(column); editor && CanTakeInput(*editor)) {
          found = column;
          break;
        }
    } else {
      for (const auto& [order, column] : detail_tab_order_)
        if (IGridEditor* editor = EditorOfColumn(column); editor && CanTakeInput(*editor)) {
          found = column;
          break;
        }
    }
    if (!found) {
      internal_scroll_->setFocus(Qt::OtherFocusReason);
      return;
    }
    current_column_ = found;
    current = EditorOfColumn(found);
  }
  try {
    current->MakeActive();
  } catch (const Exception&) {
    // The scroll box takes the focus instead, so keyboard input stays with the form.
    internal_scroll_->setFocus(Qt::OtherFocusReason);
    return;
  }
  ShowColumnHint(current_column_);
}

void TGridManager::FocusNextControl(bool forward) {
  if (display_mode_ != dmDetail) return;
  if (!DataEntryOrder.empty()) {
    const int count = static_cast<int>(DataEntryOrder.size());
    int at = -1;
    for (int i = 0; i < count; ++i)
      if (IGridEditor* editor = EditorOfColumn(DataEntryOrder[static_cast<std::size_t>(i)]);
          editor && IsFocusWithin(editor->EditorWidget()))
        at = i;
    if (at < 0) {
      ReportConfigurationError(
          Session(), "TGridManager.FocusNextControl: Control is not in data entry order - FocusCallAfterLastControl");
      return;
    }
    // At most one full round, so a form in which no editor can take input ends the loop.
    for (int step = 0; step < count; ++step) {
      at += forward ? 1 : -1;
      if (at < 0 || at >= count) {
        if (!TabWrap) {
          if (at < 0)
            DoExitFirst();
          else
            DoExitLast();
          return;
        }
        // Wraps at both ends: with 4 columns, 4 becomes 0 and -1 becomes 3.
        at = (at + count) % count;
      }
      TColumnComponent* column = DataEntryOrder[static_cast<std::size_t>(at)];
      if (IGridEditor* editor = EditorOfColumn(column); editor && CanTakeInput(*editor)) {
        current_column_ = column;
        editor->MakeActive();
        ShowColumnHint(column);
        return;
      }
    }
    return;
  }
  std::vector<TColumnComponent*> order;
  for (const auto& [position, column] : detail_tab_order_) order.push_back(column);
  const int count = static_cast<int>(order.size());
  if (count == 0) return;
  int at = IndexOfFocusedDetailControl();
  // With no editor focused, starting just outside the list makes the first step land on an end: of
  // 4 columns, index 0 going forward and index 3 going back. This path wraps regardless of
  // TabWrap.
  if (at < 0) at = forward ? -1 : count;
  for (int step = 0; step < count; ++step) {
    at = ((forward ? at + 1 : at - 1) + count) % count;
    TColumnComponent* column = order[static_cast<std::size_t>(at)];
    IGridEditor* editor = EditorOfColumn(column);
    if (!editor || !CanTakeInput(*editor)) continue;
    editor->MakeActive();
    // MakeActive may not bring the focus, so the current column follows only when it has arrived.
    // Either way no further editor is tried.
    if (IsFocusWithin(editor->EditorWidget())) {
      current_column_ = column;
      ShowColumnHint(column);
    }
    return;
  }
}

// --- Styling.

void TGridManager::StyleCellEditor(int col, int record) {
  // Also catches the -1 that a column lookup gives when the column is not displayed.
  if (col < 0 || col >= DisplayColumnListCount()) return;
  TColumnIndex& entry = DisplayColumnEntry(col);
  TColumnComponent& column = *entry.Column;
  IGridEditor* editor = EditorOfColumn(&column);
  QWidget* widget = editor ? editor->EditorWidget() : nullptr;
  if (!widget) return;
  TFlagScope styling(styling_, true);
  const bool data_state = state_ == gmInsert || state_ == gmBrowse;
  if (data_state) editor->RefreshHighlight();
  // The parent: the grid in tabular display, the detail container in detail display.
  QWidget* parent = display_mode_ == dmTabular ? viewport() : DetailTarget(detail_container_);
  if (widget->parentWidget() != parent) {
    // setParent hides a widget, so its state is put back. isHidden tells whether the widget itself
    // was hidden, whatever its ancestors show.
    const bool shown = !widget->isHidden();
    widget->setParent(parent);
    widget->setVisible(shown);
  }
  // The control's colour and its field's colours in the data states and in query state.
  std::int32_t color = clBtnFace;
  std::int32_t component = clWindow;
  if (display_mode_ == dmTabular) {
    // In the table one colour serves both the control and its field. In the form the control takes
    // the form's background and the field takes the column's.
    if (ColorIsSet(column.GetTabularBackgroundColor())) color = component = column.GetTabularBackgroundColor();
  } else {
    if (grid_component_ && ColorIsSet(grid_component_->GetDetailBackgroundColor()))
      color = grid_component_->GetDetailBackgroundColor();
    if (ColorIsSet(column.GetDetailBackgroundColor())) component = column.GetDetailBackgroundColor();
  }
  std::int32_t query_component = component;
  const TQvFont& font = editor->GetResolvedReadOnly() ? fonts_.ReadOnlyFont : ColumnFont(entry, false);
  QColor text_color = font.color;
  const QPalette& palette = this->palette();
  // Later calls win: the column's colour gives way to that of the -1 cell info, and this to the
  // cell's own. Unset colours change nothing.
  auto background = [&](std::int32_t value) {
    if (ColorIsSet(value)) color = component = query_component = value;
  };
  auto foreground = [&](std::int32_t value) {
    if (ColorIsSet(value)) text_color = ColorValue(value, &palette);
  };
  foreground(column.GetForegroundColor());
  background(column.GetBackgroundColor());
  const bool exists = IsDatasetActive() && record >= 0 && record < dataset_->GetRecordCount();
  if (exists) {
    for (IDrawCellInfo* info : {dataset_->GetCellInfo(-1, record),
                                entry.DataIndex >= 0 ? dataset_->GetCellInfo(entry.DataIndex, record) : nullptr}) {
      if (!info || !info->GetExists()) continue;
      foreground(info->GetForegroundColor());
      background(info->GetBackgroundColor());
    }
  }
  // An empty required or optional field, judged on the editor's own text.
  if (data_state && exists && grid_component_) {
    const std::int32_t required = grid_component_->RequiredBackgroundColor();
    const std::int32_t optional = grid_component_->OptionalBackgroundColor();
    const bool is_required = ColorIsSet(required) && IsRequiredHighlight(entry, record, true);
    const bool is_optional = ColorIsSet(optional) && IsRequiredHighlight(entry, record, false);
    // Overrides all colours above, but leaves the query colour alone. Required wins when both
    // apply.
    if ((is_required || is_optional) && editor->GetDataValue().empty())
      color = component = is_required ? required : optional;
  }
  // Each property is written only when it differs, which avoids needless style changes and
  // repaints.
  bool changed = false;
  if (widget->font() != font.font) {
    widget->setFont(font.font);
    changed = true;
  }
  if (text_color.isValid() && widget->palette().color(QPalette::Text) != text_color) {
    // Starts from the widget's own palette, so its other colour roles survive.
    QPalette own = widget->palette();
    own.setColor(QPalette::Text, text_color);
    own.setColor(QPalette::WindowText, text_color);
    widget->setPalette(own);
    changed = true;
  }
  if (editor->Color() != color) {
    editor->SetColor(color);
    changed = true;
  }
  if (editor->ComponentColor() != component) {
    editor->SetComponentColor(component);
    changed = true;
  }
  if (editor->QueryComponentColor() != query_component) {
    editor->SetQueryComponentColor(query_component);
    changed = true;
  }
  if (changed) widget->update();
}

void TGridManager::RefreshDetailControl(TColumnComponent& column) {
  StyleCellEditor(GetColumnIndexOfComponent(column), GetCurrentRecord());
}

}  // namespace qv
