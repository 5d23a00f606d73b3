/*
 * Hosts a notebook window inside the main window and applies edit, search and zoom operations to
 * the control that has the focus. An edit command arrives as a direct call or as a coded message
 * through Dispatch, and ends in a switch over what Classify makes of GetFocusedControl. The Find
 * dialogs call back into the form, which reads the text and selection, has them searched and
 * writes the outcome back to the control. PlaceInMainWindow has to run before ShowInMainWindow,
 * which relies on the frame and window state it leaves.
 */
#include "notebook/base_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

#include "config/qv_configuration.h"
#include "controls/ole_container_edit.h"
#include "foundation/modal_message.h"
#include "grids/base/btm_ctrl.h"
#include "notebook/fill_parent.h"
#include "notebook/find_dialogs.h"
#include "notebook/text_search.h"
#include "shell/main_window/embedding.h"
#include "shell/window_message.h"

namespace qv {

namespace {

// The focused control by the kinds the Edit commands tell apart.
struct TEditTarget {
  // For Combo the line pointer stays null even when the focus is in the combo's inner field, so
  // commands reach that field through combo->lineEdit().
  enum Kind { None, FocusControl, LineEdit, PlainText, RichText, Combo, Ole, Other } kind = None;
  QWidget* widget = nullptr;
  TFocusControl* focus_control = nullptr;
  QLineEdit* line = nullptr;
  QPlainTextEdit* plain = nullptr;
  QTextEdit* rich = nullptr;
  QComboBox* combo = nullptr;
  IOleContainerEdit* ole = nullptr;

  // Combo boxes are left out, so Find, Find Next and Replace do nothing on them.
  bool IsEdit() const { return kind == LineEdit || kind == PlainText || kind == RichText; }
};

TEditTarget Classify(QWidget* widget) {
  TEditTarget t;
  t.widget = widget;
  if (!widget) return t;
  // TFocusControl is tested first, so a control that also derives from a Qt edit class is still
  // driven through its own interface. A null widget has already left with kind None, which is why
  // callers need no null check.
  if ((t.focus_control = dynamic_cast<TFocusControl*>(widget))) {
    t.kind = TEditTarget::FocusControl;
  } else if ((t.combo = qobject_cast<QComboBox*>(widget))) {
    t.kind = TEditTarget::Combo;
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    // An editable combo box keeps its focus in its line edit.
    if ((t.combo = qobject_cast<QComboBox*>(widget->parentWidget())) && t.combo->lineEdit() == line)
      t.kind = TEditTarget::Combo;
    else
      t.kind = TEditTarget::LineEdit, t.line = line;
  } else if ((t.plain = qobject_cast<QPlainTextEdit*>(widget))) {
    t.kind = TEditTarget::PlainText;
  } else if ((t.rich = qobject_cast<QTextEdit*>(widget))) {
    t.kind = TEditTarget::RichText;
  } else if ((t.ole = dynamic_cast<IOleContainerEdit*>(widget))) {
    t.kind = TEditTarget::Ole;
  } else {
    t.kind = TEditTarget::Other;
  }
  return t;
}

// The text cursor of a memo or rich edit; a null cursor for other kinds.
QTextCursor TextCursor(const TEditTarget& t) {
  if (t.plain) return t.plain->textCursor();
  if (t.rich) return t.rich->textCursor();
  return QTextCursor();
}

void SetTextCursor(const TEditTarget& t, const QTextCursor& cursor) {
  // textCursor() hands out a copy, so a changed position or selection shows only after this
  // write-back.
  if (t.plain) t.plain->setTextCursor(cursor);
  if (t.rich) t.rich->setTextCursor(cursor);
}

// A paragraph break counts as one character in toPlainText(), so an index into this text also
// serves as a cursor position in the document.
QString EditText(const TEditTarget& t) {
  if (t.line) return t.line->text();
  if (t.plain) return t.plain->toPlainText();
  if (t.rich) return t.rich->toPlainText();
  return {};
}

// The selection as start and length; without one the caret and 0.
void EditSelection(const TEditTarget& t, int& start, int& length) {
  if (t.line) {
    start = t.line->hasSelectedText() ? t.line->selectionStart() : t.line->cursorPosition();
    length = t.line->hasSelectedText() ? static_cast<int>(t.line->selectedText().size()) : 0;
    return;
  }
  // selectionStart() is the lower end whichever way the user dragged: "two" in "one two", selected
  // from 7 back to 4, gives start 4 and length 3.
  const QTextCursor cursor = TextCursor(t);
  start = cursor.selectionStart();
  length = cursor.selectionEnd() - cursor.selectionStart();
}

// Applies a selection (start -1: none).
void ApplySelection(const TEditTarget& t, int start, int length) {
  if (t.line) {
    if (start < 0)
      t.line->deselect();
    else
      t.line->setSelection(start, length);
    return;
  }
  if (!t.plain && !t.rich) return;
  QTextCursor cursor = TextCursor(t);
  if (start < 0) {
    cursor.clearSelection();
  } else {
    // The first call moves the anchor along with the caret, the second leaves it there: start 4
    // and length 3 select from 4 to 7.
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  }
  SetTextCursor(t, cursor);
}

void DeleteAfterCaret(QLineEdit& line) {
  if (line.hasSelectedText()) {
    line.del();
    return;
  }
  const QString text = line.text();
  const int at = line.cursorPosition();
  if (at >= text.size()) return;
  // A CR with its LF goes as one unit: in "ab", CR, LF, "cd" with the caret at 2, both characters
  // are selected and deleted, which leaves "abcd".
  if (text.at(at) == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n')) {
    line.setSelection(at, 2);
    line.del();
    return;
  }
  line.del();
}

void DeleteAfterCaret(const TEditTarget& t) {
  QTextCursor cursor = TextCursor(t);
  if (cursor.hasSelection())
    cursor.removeSelectedText();
  else
    cursor.deleteChar();
  SetTextCursor(t, cursor);
}

// The container itself does not count, so focus on the bare form gives no target. isAncestorOf()
// also stops at window borders, so the fields of a separate dialog owned by the form are not
// inside it.
bool Inside(const QWidget* widget, const QWidget* container) {
  return widget && container && widget != container && container->isAncestorOf(widget);
}

}  // namespace

TBaseForm::TBaseForm(TQvConfiguration* configuration, int show_mode)
    : configuration_(configuration), show_mode_(show_mode) {
  focus_manager_ = std::make_unique<TControlChangeManager>(this);
  focus_manager_->stop();
}

TBaseForm::~TBaseForm() {
  // The manager was built on this form, so it goes while the form is still whole. The dialog's
  // callbacks capture the form, so the dialog must not outlive it; the guarded pointer is null if
  // the dialog has already deleted itself.
  focus_manager_.reset();
  if (find_dialog_) delete find_dialog_.data();
}

TEmbedding* TBaseForm::MainWindow() const {
  return configuration_ ? dynamic_cast<TEmbedding*>(configuration_->MainWindow()) : nullptr;
}

// --- Placement ----------------------------------------------------------------------------------

void TBaseForm::PlaceInMainWindow(int client_width, int client_height, int) {
  TEmbedding* main = MainWindow();
  if (!main) return;
  if (!main->Desktop() || !main->MdiArea) {
    // Placing the form again in the same panel changes nothing; without this test each call would
    // create another TFillParent for it.
    if (docked_panel_ == main->NotebooksPanel) return;
    setParent(main->NotebooksPanel);
    new TFillParent(this, main->NotebooksPanel, main->NotebookTitlePanel);
    docked_panel_ = main->NotebooksPanel;
    return;
  }
  const int W = main->RealEstateWidth();
  const int H = main->RealEstateHeight();
  bool has_child = false;
  // The form's own frame is left out, so a lone window that is placed again starts at 0, 0. Hidden
  // sub-windows do not push the cascade on either.
  for (QMdiSubWindow* child : main->MdiArea->subWindowList())
    if (child != frame_ && child->isVisible()) has_child = true;
  if (has_child) {
    main->CascadeLeft += 16;
    main->CascadeTop += 16;
  } else {
    main->CascadeLeft = 0;
    main->CascadeTop = 0;
  }
  if (!frame_) {
    // setWidget() makes the sub-window the form's parent. It is created once, reused by later
    // placements, and kept hidden until ShowInMainWindow.
    frame_ = new QMdiSubWindow;
    frame_->setWidget(this);
    frame_->setAttribute(Qt::WA_DeleteOnClose);
    main->MdiArea->addSubWindow(frame_);
    frame_->hide();
  }
  // A maximised state from an earlier placement has to go first, so that the moves and sizes below
  // act on the normal window.
  frame_->setWindowState(Qt::WindowNoState);
  frame_->move(main->CascadeLeft, main->CascadeTop);
  // The outer size that gives the requested client size: the frame's border and title bar.
  frame_->ensurePolished();
  // A trial size that serves only to measure the frame: a client area of 400 x 300 is tried at 500
  // x 400, and if 492 x 370 remain inside, the margins are 8 x 30 and the final size is 408 x 330.
  frame_->resize(client_width + 100, client_height + 100);
  if (QLayout* layout = frame_->layout()) layout->activate();
  const QSize margins = frame_->size() - frame_->contentsRect().size();
  frame_->resize(client_width + margins.width(), client_height + margins.height());
  frame_->move(main->CascadeLeft, main->CascadeTop);
  // The cascade restarts at the top when the window would reach into the last 80 pixels: with H at
  // 768 the limit is 688, so a height of 330 at top 368 ends at 698 and moves to 0. The left side
  // is checked on its own, so one offset can restart while the other goes on.
  if (frame_->y() + frame_->height() > H - 80) {
    main->CascadeTop = 0;
    frame_->move(frame_->x(), 0);
  }
  if (frame_->x() + frame_->width() > W - 100) {
    main->CascadeLeft = 0;
    frame_->move(0, frame_->y());
  }
  const QSize screen = main->ScreenSize();
  // The frame's outer size is compared, margins included. ShowInMainWindow reads the state set
  // here to choose how the frame appears.
  if (W < 800 || H < 600 || screen.width() <= 800 || screen.height() <= 600 || W < frame_->width() ||
      H < frame_->height())
    frame_->setWindowState(Qt::WindowMaximized);
}

void TBaseForm::ShowInMainWindow(int, int, int show_mode) {
  if (show_mode == kShowModeHidden) return;
  if (frame_) {
    // Read before anything is shown, so that the choice made at placement decides. The form needs
    // its own show() because showing a parent does not reveal a child that was hidden explicitly.
    const bool maximised = frame_->windowState() & Qt::WindowMaximized;
    show();
    if (maximised)
      frame_->showMaximized();
    else
      frame_->show();
    return;
  }
  show();
}

// --- Edit commands ------------------------------------------------------------------------------

QWidget* TBaseForm::GetFocusedControl() const {
  QWidget* focused = QApplication::focusWidget();
  if (Inside(focused, this)) return focused;
  QWidget* active = QApplication::activeWindow();
  // Working in the Find dialog takes the focus out of the form. focusWidget() still remembers the
  // form's last focused child, so the search acts on the field the user came from.
  if (active && find_dialog_ && active == find_dialog_.data()) {
    QWidget* last = focusWidget();
    if (Inside(last, this)) return last;
  }
  return nullptr;
}

void TBaseForm::EditUndo() {
  const TEditTarget t = Classify(GetFocusedControl());
  if (t.line) t.line->undo();
  if (t.plain) t.plain->undo();
  if (t.rich) t.rich->undo();
  if (t.combo && t.combo->lineEdit()) t.combo->lineEdit()->undo();
}

void TBaseForm::EditCut() {
  const TEditTarget t = Classify(GetFocusedControl());
  switch (t.kind) {
    case TEditTarget::FocusControl: t.focus_control->Cut(); break;
    case TEditTarget::LineEdit: t.line->cut(); break;
    case TEditTarget::PlainText: t.plain->cut(); break;
    case TEditTarget::RichText: t.rich->cut(); break;
    case TEditTarget::Combo:
      if (t.combo->lineEdit()) t.combo->lineEdit()->cut();
      break;
    case TEditTarget::Ole:
      // The copy comes first, while the container still has the object.
      t.ole->CopyObject();
      t.ole->ReleaseObject();
      break;
    default: break;
  }
}

void TBaseForm::EditCopy() {
  const TEditTarget t = Classify(GetFocusedControl());
  switch (t.kind) {
    case TEditTarget::FocusControl: t.focus_control->Copy(); break;
    case TEditTarget::LineEdit: t.line->copy(); break;
    case TEditTarget::PlainText: t.plain->copy(); break;
    case TEditTarget::RichText: t.rich->copy(); break;
    case TEditTarget::Combo:
      if (t.combo->lineEdit()) t.combo->lineEdit()->copy();
      break;
    case TEditTarget::Ole: t.ole->CopyObject(); break;
    default: break;
  }
}

void TBaseForm::EditPaste() {
  const TEditTarget t = Classify(GetFocusedControl());
  switch (t.kind) {
    case TEditTarget::FocusControl: t.focus_control->Paste(); break;
    case TEditTarget::LineEdit: t.line->paste(); break;
    case TEditTarget::PlainText: t.plain->paste(); break;
    case TEditTarget::RichText: t.rich->paste(); break;
    case TEditTarget::Combo:
      if (t.combo->lineEdit()) t.combo->lineEdit()->paste();
      break;
    case TEditTarget::Ole:
      if (t.ole->CanPasteObject()) t.ole->PasteSpecialDialog();
      break;
    default: break;
  }
}

void TBaseForm::EditDelete() {
  const TEditTarget t = Classify(GetFocusedControl());
  switch (t.kind) {
    case TEditTarget::FocusControl: t.focus_control->Clear(); break;
    case TEditTarget::LineEdit: DeleteAfterCaret(*t.line); break;
    case TEditTarget::PlainText:
    case TEditTarget::RichText: DeleteAfterCaret(t); break;
    case TEditTarget::Combo:
      // Only a selection is removed from a combo box; with a bare caret nothing happens, unlike in
      // a line edit.
      if (t.combo->lineEdit() && t.combo->lineEdit()->hasSelectedText()) t.combo->lineEdit()->del();
      break;
    case TEditTarget::Ole:
      t.ole->ReleaseObject();
      t.widget->update();
      break;
    default: break;
  }
}

void TBaseForm::EditSelectAll() {
  const TEditTarget t = Classify(GetFocusedControl());
  switch (t.kind) {
    case TEditTarget::LineEdit: t.line->selectAll(); break;
    case TEditTarget::PlainText: t.plain->selectAll(); break;
    case TEditTarget::RichText: t.rich->selectAll(); break;
    case TEditTarget::Combo:
      if (t.combo->lineEdit()) t.combo->lineEdit()->selectAll();
      break;
    default: break;
  }
}

// --- Find and replace ---------------------------------------------------------------------------

void TBaseForm::OpenFindDialog(bool replace) {
  // Closing the earlier dialog keeps one per form. Its deletion may come later, but find_dialog_
  // then points to the new dialog and is not cleared by it.
  if (find_dialog_) find_dialog_->close();
  auto* dialog = new TFindDialog(this, replace, FindBit(frDown) | FindBit(frHideWholeWord));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->OnFind = [this](TFindDialog& d) { FindDialogFind(d); };
  if (replace) dialog->OnReplace = [this](TFindDialog& d) { ReplaceDialogReplace(d); };
  find_dialog_ = dialog;
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  dialog->FindEdit->setFocus(Qt::ActiveWindowFocusReason);
}

void TBaseForm::EditFind() { OpenFindDialog(false); }

void TBaseForm::EditReplace() { OpenFindDialog(true); }

void TBaseForm::FindDialogFind(TFindDialog& dialog) {
  QWidget* focused = GetFocusedControl();
  const TEditTarget t = Classify(focused);
  if (!t.IsEdit()) return;
  const QString text = EditText(t);
  int start = 0, length = 0;
  EditSelection(t, start, length);
  // start and length go in as the current selection and come back as the one to show, so they are
  // applied whether or not a match was found.
  const bool found = SearchText(&text, dialog.FindText(), dialog.Options(), start, length, focused);
  if (found)
    if (TEmbedding* main = MainWindow()) main->raise();
  ApplySelection(t, start, length);
}

void TBaseForm::EditFindNext() {
  const TEditTarget t = Classify(GetFocusedControl());
  if (!t.IsEdit()) return;
  int start = 0, length = 0;
  EditSelection(t, start, length);
  // Null text, an empty pattern and no options bring no new search: the last one is repeated, and
  // only the selection comes from this control.
  SearchText(nullptr, QString(), 0, start, length);
  ApplySelection(t, start, length);
}

void TBaseForm::ReplaceDialogReplace(TFindDialog& dialog) {
  QWidget* focused = GetFocusedControl();
  const TEditTarget t = Classify(focused);
  if (!t.IsEdit()) return;
  const QString find = dialog.FindText();
  const unsigned options = dialog.Options();
  const bool all = options & FindBit(frReplaceAll);
  const bool match_case = options & FindBit(frMatchCase);
  const QString text = EditText(t);
  int start = 0, length = 0;
  EditSelection(t, start, length);

  // Replace All works from the start of the text, wherever the caret is. A single Replace works
  // from the selection if that already holds the search text, else from the next match.
  int from = 0;
  if (!all) {
    const bool holds =
        length == find.size() && !find.isEmpty() &&
        QStringView(text).mid(start, length).compare(find, match_case ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
    if (!holds) {
      // The search looks at the character at the caret too.
      int at = start - 1;
      // With "cat cat" and the caret at 0, at goes in as -1, so the first word is not passed over.
      // Without a match the selection is dropped and the text stays as it was.
      if (!SearchText(&text, find, options | FindBit(frDown), at, length, focused)) {
        ApplySelection(t, -1, 0);
        return;
      }
      start = at;
    }
    from = start;
  }
  const TReplaceResult result = ReplaceOccurrences(text, find, dialog.ReplaceText(), all, match_case, from);
  if (result.starts.empty()) {
    ModalMessageDlg("Text not found: " + find.toStdString(), mtInformation, MsgDlgButton(mbOK));
    return;
  }
  if (t.line) {
    t.line->setText(result.text);
    // end_of_last counts in the new text, so the caret can be set only after setText().
    t.line->setCursorPosition(result.end_of_last);
    return;
  }
  // Memos and rich edits take the replacements in place, so the rest keeps its formatting.
  QTextCursor cursor = TextCursor(t);
  // The edit block turns all replacements into a single undo step.
  cursor.beginEditBlock();
  // The starts are positions in the old text, so the work runs from last to first. Replacing "a"
  // by "xyz" in "a b a" has starts 0 and 4; doing 0 first would push the second match to 6. The
  // caret ends at 9, counted in the new text.
  for (auto it = result.starts.rbegin(); it != result.starts.rend(); ++it) {
    cursor.setPosition(*it);
    cursor.setPosition(*it + static_cast<int>(find.size()), QTextCursor::KeepAnchor);
    cursor.insertText(dialog.ReplaceText());
  }
  cursor.endEditBlock();
  cursor.setPosition(result.end_of_last);
  SetTextCursor(t, cursor);
}

// --- Zoom and painting --------------------------------------------------------------------------

void TBaseForm::StartPaint() {
  // The calls do not nest: one StartPaint turns painting on again after any number of StopPaint
  // calls.
  painting_enabled_ = true;
  setUpdatesEnabled(true);
}

void TBaseForm::StopPaint() {
  painting_enabled_ = false;
  setUpdatesEnabled(false);
}

void TBaseForm::ScaleBy(int multiplier, int divisor) {
  const auto scale = [&](int v) { return v * multiplier / divisor; };
  QFont own = font();
  // A font sized in pixels reports a point size of -1, so only the unit in use is scaled. The
  // floor of 1 keeps a small pixel size valid.
  if (own.pointSizeF() > 0)
    own.setPointSizeF(own.pointSizeF() * multiplier / divisor);
  else if (own.pixelSize() > 0)
    own.setPixelSize(std::max(1, scale(own.pixelSize())));
  setFont(own);
  for (QWidget* child : findChildren<QWidget*>()) {
    if (child->isWindow()) continue;
    // Only controls with a font of their own are scaled here. The others inherit the form's font
    // set above, and scaling them too would apply the factor twice.
    if (child->testAttribute(Qt::WA_SetFont) && child != this) {
      QFont f = child->font();
      if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * multiplier / divisor);
      else if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, scale(f.pixelSize())));
      child->setFont(f);
    }
    const QWidget* parent = child->parentWidget();
    // A layout places its own children, so only freely positioned controls are scaled. Each
    // geometry is relative to its parent, so one scaling per control is enough at every depth.
    if (parent && !parent->layout()) {
      const QRect g = child->geometry();
      child->setGeometry(scale(g.x()), scale(g.y()), scale(g.width()), scale(g.height()));
    }
  }
}

void TBaseForm::SetZoom(int percent) {
  const int p = std::clamp(percent, 20, 500);
  StopPaint();
  // The factor is relative to the zoom in force: going from 150 to 75 percent multiplies by
  // 75/150, so a width of 600 becomes 300. zoom_percent_ is the divisor here and for w and h, so
  // it may change only after them.
  ScaleBy(p, zoom_percent_);
  const int w = std::max(1, p * width() / zoom_percent_);
  const int h = std::max(1, p * height() / zoom_percent_);
  if (frame_) {
    // Measured before either widget is resized, so the frame keeps the same border around the new
    // form size.
    const QSize margins = frame_->size() - size();
    frame_->resize(w + margins.width(), h + margins.height());
  }
  resize(w, h);
  zoom_percent_ = p;
  StartPaint();
}

// --- Routing, closing ---------------------------------------------------------------------------

void TBaseForm::RunEditCommand(TEditCommand command) {
  switch (command) {
    case TEditCommand::Undo: EditUndo(); break;
    case TEditCommand::Cut: EditCut(); break;
    case TEditCommand::Copy: EditCopy(); break;
    case TEditCommand::Paste: EditPaste(); break;
    case TEditCommand::Clear: EditDelete(); break;
    case TEditCommand::SelectAll: EditSelectAll(); break;
  }
}

void TBaseForm::Dispatch(TMessage& message) {
  constexpr int kFirstEdit = 101;
  // The signed difference stays negative for a message below the base instead of wrapping round to
  // a large number. Code 101 becomes enum value 0, 102 becomes 1, and so on up to SelectAll.
  const std::int64_t code = static_cast<std::int64_t>(message.msg) - kMsgCodedBase;
  if (code >= kFirstEdit && code <= kFirstEdit + static_cast<int>(TEditCommand::SelectAll))
    RunEditCommand(static_cast<TEditCommand>(code - kFirstEdit));
}

void TBaseForm::Post(const TMessage& message) {
  PostWindowMessage(this, new TWindowMessageEvent(message.msg, message.wparam, message.lparam));
}

bool TBaseForm::event(QEvent* event) {
  // Messages sent through Post come back here as events; one that was delivered does not go on to
  // QWidget.
  if (DeliverPostedMessage(event, *this)) return true;
  return QWidget::event(event);
}

TFocusedControl TBaseForm::FocusedControlInputs() const {
  TFocusedControl f;
  const TEditTarget t = Classify(GetFocusedControl());
  if (t.widget) f.enabled = t.widget->isEnabled();
  switch (t.kind) {
    case TEditTarget::None: f.kind = TFocusKind::None; break;
    case TEditTarget::FocusControl: f.kind = TFocusKind::FocusControl; break;
    case TEditTarget::LineEdit:
      f.kind = TFocusKind::Edit;
      f.has_text = !t.line->text().isEmpty();
      f.has_selection = t.line->hasSelectedText();
      f.can_undo = t.line->isUndoAvailable();
      break;
    case TEditTarget::PlainText:
    case TEditTarget::RichText: {
      // A plain-text memo is reported as Edit, like a line edit; only a QTextEdit is reported as
      // RichEdit.
      f.kind = t.plain ? TFocusKind::Edit : TFocusKind::RichEdit;
      QTextDocument* document = t.plain ? t.plain->document() : t.rich->document();
      f.has_text = !document->isEmpty();
      f.has_selection = TextCursor(t).hasSelection();
      f.can_undo = document->isUndoAvailable();
      break;
    }
    case TEditTarget::Combo:
      f.kind = t.combo->isEditable() ? TFocusKind::ComboBox : TFocusKind::DropDownList;
      f.has_text = !t.combo->currentText().isEmpty();
      // A list-only combo box has no line edit, so it reports neither a selection nor undo.
      f.has_selection = t.combo->lineEdit() && t.combo->lineEdit()->hasSelectedText();
      f.can_undo = t.combo->lineEdit() && t.combo->lineEdit()->isUndoAvailable();
      break;
    case TEditTarget::Ole:
      f.kind = TFocusKind::OleContainer;
      f.ole_has_object = t.ole->HasObject();
      f.ole_can_paste = t.ole->CanPasteObject();
      break;
    case TEditTarget::Other: f.kind = TFocusKind::Other; break;
  }
  return f;
}

TMenuInputs TBaseForm::MenuInputs(bool) const {
  TMenuInputs inputs;
  inputs.visible = isVisible();
  inputs.focused = FocusedControlInputs();
  return inputs;
}

// A docked form has no frame, so the state of the top-level window around it counts.
bool TBaseForm::Minimized() const { return frame_ ? frame_->isMinimized() : window()->isMinimized(); }

void TBaseForm::FormClose(QObject*, TCloseAction& action) {
  // Replaces the caHide that closeEvent starts with; an override can choose another action.
  action = TCloseAction::caFree;
  if (focus_manager_) focus_manager_->stop();
}

void TBaseForm::closeEvent(QCloseEvent* event) {
  TCloseAction action = TCloseAction::caHide;
  FormClose(this, action);
  switch (action) {
    case TCloseAction::caNone: event->ignore(); return;
    case TCloseAction::caMinimize:
      event->ignore();
      if (frame_)
        frame_->showMinimized();
      else
        showMinimized();
      return;
    case TCloseAction::caHide: event->accept(); return;
    case TCloseAction::caFree:
      event->accept();
      // The frame is the form's parent, so deleting it takes the form along. deleteLater() waits
      // for the event loop, because the form is still handling its close event here.
      if (frame_)
        frame_->deleteLater();
      else
        deleteLater();
      return;
  }
}

}  // namespace qv
