/*
 * Edits a long text in a small inner edit and, on demand, in a larger modal window, and paints
 * "..." on grid cells whose text does not fit. The inner edit knows nothing of the window: it
 * calls two hooks that the field sets, one to show it and one to close it. ShowMemo copies the
 * text and the modified flag into the window and blocks until it closes; MemoClosed copies both
 * back. Search phrases are coloured while the grid browses, and a pending flag lets the first
 * click or key remove the colour. The rich-text field reuses the inner edit and the "..."
 * painting.
 */
#include "controls/qv_rmemo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QWindow>

#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

const QColor kAqua(0x00, 0xFF, 0xFF);

QColor WindowColour() { return QApplication::palette().color(QPalette::Base); }

// The widest line of `text` and the height of one line, in `font`.
QSize TextExtent(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  int widest = 0;
  // Splitting at '\n' leaves the '\r' of a "\r\n" pair at the end of each piece, so it is removed
  // before measuring; "ab\r\ncd" is measured as "ab" and "cd".
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(QString(line).remove(QLatin1Char('\r'))));
  return QSize(widest, metrics.height());
}

}  // namespace

// --- TVdRMemo -----------------------------------------------------------------------------------

TVdRMemo::TVdRMemo(TQvREditWithBtn* owner, TQvConfiguration* configuration)
    : TREditWithBtn(owner, configuration), owner_field_(dynamic_cast<TQvRMemo*>(owner)) {
  SetIcon("VDEDITMEMO");
  ButtonFollowsState = false;
  // The bars are hidden, not gone: the field still scrolls back to the top through
  // verticalScrollBar().
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::NoWrap);
  Button()->setEnabled(true);
}

void TVdRMemo::SetAllowMultipleLines(bool value) {
  if (value == allow_multiple_lines_) return;
  allow_multiple_lines_ = value;
  // A change of wrapping lays the text out again; it changes no text.
  const QSignalBlocker blocker(this);
  setLineWrapMode(value ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TVdRMemo::DropDown(const QPoint& screen_point) {
  // The null window makes the field fall back to its own top-level window as owner. The empty
  // value is harmless because both fields that set this hook ignore it and take their own text.
  if (ShowMemoProc) ShowMemoProc(nullptr, screen_point, rect(), std::string());
}

void TVdRMemo::mousePressEvent(QMouseEvent* event) {
  // owner_field_ comes from a dynamic_cast and is null when the owner is another kind of field,
  // such as TQvRichText, which ends its colouring in its own way.
  if (owner_field_) owner_field_->ClearPendingHighlight();
  TREditWithBtn::mousePressEvent(event);
}

void TVdRMemo::hideEvent(QHideEvent* event) {
  TREditWithBtn::hideEvent(event);
  // The large window must not outlive the sight of its field, so hiding the inner edit by any
  // route closes it. The hook is empty once the field is being destroyed.
  if (CloseMemoProc) CloseMemoProc();
}

// --- TQvRMemo -----------------------------------------------------------------------------------

TQvRMemo::TQvRMemo(TColumnComponent* column, TQvConfiguration* configuration) : TQvREditWithBtn(column, configuration) {
  QFont small = font();
  small.setPointSize(10);
  setFont(small);
}

TQvRMemo::~TQvRMemo() {
  // The inner memo's hooks point here.
  if (TVdRMemo* memo = InnerMemo()) {
    memo->CloseMemoProc = nullptr;
    memo->ShowMemoProc = nullptr;
  }
}

TVdRMemo* TQvRMemo::InnerMemo() const { return dynamic_cast<TVdRMemo*>(inner_.data()); }

TREditWithBtn* TQvRMemo::MakeRichEdit() {
  auto* memo = new TVdRMemo(this, Configuration());
  memo->ShowMemoProc = [this](QWidget* window, const QPoint& point, const QRect& rect, const std::string&) {
    ShowMemo(window, point, rect);
  };
  memo->CloseMemoProc = [this] { CloseMemo(); };
  return memo;
}

bool TQvRMemo::CreateControl() {
  // The updating state spans the whole base call and ends in a destructor, so an exception cannot
  // leave it set. ClearPendingHighlight does nothing meanwhile.
  SetUpdating(true);
  struct TEnd {
    TQvRMemo* memo;
    ~TEnd() { memo->SetUpdating(false); }
  } end{this};
  return TQvREditWithBtn::CreateControl();
}

std::string TQvRMemo::GetValueText() {
  // Edits reach the inner edit only when the window closes, so until then an editable window holds
  // the newest text. A read-only one cannot differ, and the inner edit answers.
  if (FormShowing() && !GetResolvedReadOnly()) return memo_form_->GetText();
  return GetRichEditText(InnerMemo());
}

void TQvRMemo::SetValueText(const char* text) {
  TVdRMemo* memo = InnerMemo();
  const std::string value = text ? std::string(text) : std::string();
  // The modified flag is cleared also when a step fails.
  struct TClear {
    TQvRMemo* field;
    // Runs after ApplyHighlight below, so neither the load nor the recolouring can leave the field
    // looking edited.
    ~TClear() { field->SetModified(false); }
  } clear{this};
  if (memo) SetRichEditText(memo, value);
  if (FormShowing()) memo_form_->SetText(value);
  ApplyHighlight();
}

void TQvRMemo::NotifyPlaced() {
  TQvREditWithBtn::NotifyPlaced();
  TVdRMemo* memo = InnerMemo();
  if (!memo) return;
  TGridManager* grid = GetGridManager();
  const TGMDisplayMode mode = grid ? grid->GetDisplayMode() : dmDetail;
  const bool multiple = mode == dmDetail;
  const bool tabular = mode == dmTabular;
  // Placing happens often; the text is loaded again only when the layout really changes. Detail
  // mode, also assumed without a grid, allows several lines, tabular mode sets IsTabular, and
  // another mode does neither.
  if (multiple == memo->AllowMultipleLines() && tabular == memo->IsTabular) return;
  SetUpdating(true);
  struct TEnd {
    TQvRMemo* memo;
    ~TEnd() { memo->SetUpdating(false); }
  } end{this};
  // Value and flag are read before the layout changes and the text is loaded again, so that an
  // unsaved edit survives the move.
  const std::string value = GetDataValue();
  const bool modified = GetModified();
  memo->IsTabular = tabular;
  memo->SetAllowMultipleLines(multiple);
  LoadText(value.c_str());
  // SetValueText clears the flag at its end, so an edited field has to be marked again after the
  // reload.
  if (modified) SetModified(true);
}

void TQvRMemo::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  TQvREditWithBtn::PlaceInCell(parent, cell_rect, text);
  NotifyPlaced();
}

void TQvRMemo::PlaceInSection(QWidget* parent, bool visible, TRect& extent) {
  TQvREditWithBtn::PlaceInSection(parent, visible, extent);
  NotifyPlaced();
}

void TQvRMemo::ExitField(QWidget* sender) {
  TQvREditWithBtn::ExitField(sender);
  if (TVdRMemo* memo = InnerMemo()) memo->verticalScrollBar()->setValue(0);
  // Typing or clicking may have removed the colours; leaving the field brings them back if the
  // grid is browsing.
  ApplyHighlight();
}

void TQvRMemo::SetInnerReadOnly(bool read_only) {
  TQvREditWithBtn::SetInnerReadOnly(read_only);
  ApplyHighlight();
}

void TQvRMemo::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  ClearPendingHighlight();
  TQvREditWithBtn::InternalOnKeyDown(sender, key, shift);
}

void TQvRMemo::HideControl() {
  // Closed first, so that MemoClosed can still copy the text into an inner edit that is in place.
  CloseMemo();
  TQvREditWithBtn::HideControl();
}

TSearchPhrases TQvRMemo::Phrases() const {
  TSearchPhrases phrases;
  for (const std::string& text : SearchHighLightStrings()) phrases.push_back({text, kAqua});
  return phrases;
}

void TQvRMemo::ApplyHighlight() {
  TVdRMemo* memo = InnerMemo();
  if (!memo) return;
  TGridManager* grid = GetGridManager();
  // Without a grid, or in a state other than browse, the colours are removed, so an edited text is
  // never shown with search colouring.
  if (grid && grid->State() == gmBrowse) {
    HighlightPhrases(memo, Phrases(), kAqua, false, {});
    highlight_pending_ = true;
  } else {
    ClearHighlight(memo, WindowColour());
  }
}

void TQvRMemo::ClearPendingHighlight() {
  // A field that cannot take the focus, or one being loaded, keeps its colours: only a person's
  // click or key should end them.
  if (!highlight_pending_ || !CanFocus() || Updating()) return;
  ClearHighlight(InnerMemo(), WindowColour());
  highlight_pending_ = false;
}

void TQvRMemo::OpenFromCell(QObject*, int, int, int, const TRect& rect, QWidget* window, const std::string&) {
  // The window opens below the cell, at its bottom-left corner. Without a window to map from, the
  // rectangle is taken as screen coordinates already.
  const QPoint corner(rect.Left, rect.Bottom);
  const QPoint point = window ? window->mapToGlobal(corner) : corner;
  ShowMemo(window, point, rect.ToQRect());
}

void TQvRMemo::ShowMemo(QWidget* window, const QPoint& screen_point, const QRect& rect) {
  if (!memo_form_) {
    memo_form_ = std::make_unique<TVdRMemoFrm>(parentWidget(), Configuration());
    memo_form_->OnMemoClose = [this](TVdRMemoFrm* form) { MemoClosed(form); };
  }
  // exec() below runs its own event loop, so a second request can arrive while the window is open;
  // it is ignored.
  if (memo_form_->isVisible()) return;
  TVdRMemo* memo = InnerMemo();
  try {
    TVdRMemoFrm& form = *memo_form_;
    form.setFont(font());
    // The form holding the field becomes the window's transient parent, never its Qt parent.
    QWidget* owner_form = window ? window->window() : this->window();
    form.SetOwnerForm(owner_form);
    // Asking for the id forces the native window into being; before that windowHandle() may be
    // null and no transient parent could be set.
    form.winId();
    if (QWindow* handle = form.windowHandle())
      handle->setTransientParent(owner_form ? owner_form->windowHandle() : nullptr);
    TSpellRichEdit* editor = form.Editor();
    editor->setTextCursor(QTextCursor(editor->document()));
    editor->verticalScrollBar()->setValue(0);
    if (memo) {
      form.SetMaxLength(MaxLength());
      // Only one of the two editors may accept typing while the window is open. MemoClosed lifts
      // this for an editable field, and the catch block restores it if opening fails.
      memo->SetReadOnly(true);
      editor->SetCharCase(memo->CharCase());
    }
    form.ResetSelection();
    form.setWindowTitle(form.MemoCaption());
    const bool read_only = GetResolvedReadOnly();
    form.SetReadOnlyMode(read_only || !Enabled());
    form.Command("OpenWordprocessor1")->setEnabled(!read_only);
    form.Command("Open1")->setEnabled(!read_only);
    if (memo) {
      form.SetText(GetRichEditText(memo));
      // Set after the text, so the window starts with the field's own flag rather than one left by
      // loading.
      form.SetModified(TQvREditWithBtn::GetInnerModified());
    } else {
      TColumnComponent* column = ColumnComponent();
      const char* value = column ? column->GetValueAsText() : nullptr;
      // With no inner edit the text comes straight from the column, and a null value shows as
      // empty.
      form.SetText(value ? value : "");
      if (!read_only && window) {
        // The grid opens the cell for editing.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(window, &enter);
      }
    }
    // A maximized window keeps its place. Otherwise the size depends on the loaded text, so this
    // must follow SetText.
    if (!form.isMaximized()) {
      const QScreen* screen = QGuiApplication::screenAt(screen_point);
      if (!screen) screen = QGuiApplication::primaryScreen();
      const QFontMetrics metrics(editor->font());
      TMemoPlacementInput input;
      input.Screen = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
      input.ScreenPoint = screen_point;
      input.Cell = rect.size();
      input.FontHeight = metrics.height();
      input.ExternalLeading = metrics.leading();
      // Counts paragraphs, not wrapped rows: three short lines give 3, one long wrapped line gives
      // 1.
      input.Lines = editor->document()->blockCount();
      input.EditorOffset = editor->mapTo(&form, QPoint(0, 0)).y();
      form.setGeometry(MemoWindowRect(input));
    }
    form.SetPhrases(Phrases());
  } catch (const std::exception& e) {
    TraceException(std::string("TQvRMemo.ShowMemo: ") + e.what());
    // A half-prepared window is dropped, and the next call builds a new one.
    memo_form_.reset();
    if (memo) memo->SetReadOnly(GetResolvedReadOnly());
    return;
  }
  {
    // The guard's block ends with exec(), so the session's modal state is over before the text is
    // refreshed.
    TModalStateGuard modal(MainWindowOfSession(Configuration()));
    memo_form_->exec();
  }
  // Events handled during exec() may have released the window, hence the test.
  if (memo_form_) memo_form_->RefreshText();
}

void TQvRMemo::CloseMemo() {
  if (FormShowing()) memo_form_->reject();
}

void TQvRMemo::MemoClosed(TVdRMemoFrm* form) {
  const bool read_only = GetResolvedReadOnly();
  if (read_only) return;
  form->Command("OpenWordprocessor1")->setEnabled(true);
  TVdRMemo* memo = InnerMemo();
  if (!memo) return;
  memo->SetReadOnly(read_only);
  const std::string text = form->GetText();
  const bool modified = form->GetModified();
  SetRichEditText(memo, text);
  // Replacing the text disturbs the document's flag, so the window's flag is applied afterwards
  // and the change is reported only for a real edit.
  memo->document()->setModified(modified);
  if (modified) InnerChanged(memo);
  if (memo->isEnabled() && memo->isVisible() && memo->focusPolicy() != Qt::NoFocus) {
    memo->setTextCursor(QTextCursor(memo->document()));
    memo->verticalScrollBar()->setValue(0);
    if (memo->window()->isVisible()) memo->setFocus();
  }
  TGridManager* grid = GetGridManager();
  if (grid && grid->State() == gmBrowse) ApplyHighlight();
}

void TQvRMemo::PaintEllipsis(QPainter& canvas, TGridManager&, const TRect& cell_rect, const std::string& display_text,
                             const std::string& stored_text, const TRect&) {
  PaintMemoEllipsis(canvas, cell_rect, display_text, stored_text, 0, ellipsis_bitmap_);
}

void PaintMemoEllipsis(QPainter& canvas, const TRect& cell_rect, const std::string& display_text,
                       const std::string& measured_text, int right_reserve, QImage& bitmap) {
  const int cell_width = cell_rect.Right - cell_rect.Left;
  const int cell_height = cell_rect.Bottom - cell_rect.Top;
  const QFont font = canvas.font();
  const QSize extent = TextExtent(font, QString::fromStdString(measured_text));
  const bool several_lines = measured_text.find('\n') != std::string::npos;
  // A text of several lines counts as one line of all its characters.
  const int needed =
      several_lines
          ? QFontMetrics(font).horizontalAdvance(QString::fromStdString(measured_text).remove('\r').replace('\n', ' '))
          : extent.width();
  // A cell that is wide enough and at least one line high gets no marker. Lines "ab" and "cd" need
  // the width of "ab cd".
  if (cell_width >= needed && cell_height >= extent.height()) return;
  const QFontMetrics metrics(font);
  const int marker_width = metrics.horizontalAdvance(QStringLiteral("...")) + 7;
  // The caller's bitmap is reused between cells of equal height, but its content is redrawn each
  // time because font, pen and brush may differ.
  if (bitmap.size() != QSize(marker_width, cell_height))
    bitmap = QImage(marker_width, std::max(1, cell_height), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter marker(&bitmap);
    marker.setFont(font);
    marker.setPen(canvas.pen());
    marker.fillRect(bitmap.rect(), canvas.brush());
    marker.drawText(QPoint(2, 2 + metrics.ascent()), QStringLiteral("..."));
  }
  const QString first_line = QString::fromStdString(display_text).section(QLatin1Char('\n'), 0, 0).remove('\r');
  const int text_width = metrics.horizontalAdvance(first_line);
  const int room = cell_width - std::max(0, right_reserve);
  QRect target;
  // The marker follows the first line if there is room, else it sits at the right end and covers
  // text. With a room of 100 and a marker of 16, a text of 60 puts it at 62 to 75, and a text of
  // 90 at 86 to 99. A reserve of 20 for a button lowers the room to 80.
  if (text_width + marker_width < room)
    target = QRect(QPoint(text_width + 2, 2), QPoint(text_width + marker_width - 1, cell_height - 2));
  else
    target = QRect(QPoint(room - marker_width + 2, 2), QPoint(room - 1, cell_height - 2));
  canvas.drawImage(target, bitmap);
}

}  // namespace qv
