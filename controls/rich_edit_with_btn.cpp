/*
 * Puts a button at the right edge of a rich edit, wraps it as a field editor, and supplies the
 * text and search functions for such edits. Keys go through RouteEditKey before the text sees
 * them; button clicks and double clicks end in DropDown, which derived edits fill in. The field
 * editor finds its edit through InnerRich and does without it until CreateControl has run. While a
 * separate text window is showing, the modified flag is that window's, not the edit's. Colouring
 * and searching work on the edit's document, and colouring leaves selection, modified flag and
 * signals as they were.
 */
#include "controls/rich_edit_with_btn.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "controls/beep.h"
#include "controls/text_window_support.h"
#include "foundation/program_errors.h"
#include "grids/grid_manager.h"

namespace qv {

// --- TRComboBtn ---------------------------------------------------------------------------------

TRComboBtn::TRComboBtn(TREditWithBtn* edit) : TComboBtn(edit, edit), edit_(edit) {}

// --- TREditWithBtn ------------------------------------------------------------------------------

TREditWithBtn::TREditWithBtn(TQvBaseControl* owner, TQvConfiguration* configuration)
    : TSpellRichEdit(nullptr, configuration), owner_(owner), configuration_(configuration) {
  // Tab, Enter and Escape belong to the field's container, never to the text.
  setTabChangesFocus(true);
  setFrameShape(QFrame::NoFrame);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setMinimumSize(0, 0);
  button_ = new TRComboBtn(this);
  // The picture comes before the placing, because the button's size is measured from the button
  // itself.
  SetButtonPicture(*button_, {});
  PlaceButton();
}

TREditWithBtn::~TREditWithBtn() = default;

void TREditWithBtn::SizeButton() { button_size_ = FrameButtonSize(*button_); }

void TREditWithBtn::PlaceButton() {
  SizeButton();
  const QRect geometry = FrameButtonGeometry(width(), height(), button_size_);
  button_->setGeometry(geometry);
  // The text gives up the button's width + 1 at the right.
  setViewportMargins(0, 0, button_size_.width() + 1, 0);
  // The viewport is a child of the edit too, and the button has to stay above it to be seen and
  // clicked.
  button_->raise();
}

void TREditWithBtn::SetIcon(const std::string& name) {
  if (name == icon_) return;
  // Stored before the lookup, so a missing picture is reported once and not at each repeated call
  // with the same name. An empty name is no error.
  icon_ = name;
  QPixmap picture = ButtonPicture(name);
  if (!name.empty() && picture.isNull())
    ReportConfigurationError(
        configuration_, "TREditWithBtn.SetIcon: A bitmap named '" + name + "' can not be found in the resource file.");
  SetButtonPicture(*button_, picture);
  PlaceButton();
}

void TREditWithBtn::ButtonClick() {
  if (!button_->isEnabled()) return;
  QWidget* parent = parentWidget();
  // The point is one pixel left of the container's left edge and at its bottom: (-1, 20) in a
  // container 20 high. Whatever drops down thus starts under the whole field, not under the edit
  // inside it.
  const QPoint point(-1, parent ? parent->height() : height());
  DropDown(parent ? parent->mapToGlobal(point) : mapToGlobal(point));
}

void TREditWithBtn::UpdateButtonState() {
  // With ButtonFollowsState off the button stays enabled over a read-only text, so a long text can
  // still be opened for reading.
  button_->setEnabled(ButtonFollowsState ? isEnabled() && !isReadOnly() : true);
  button_->update();
}

void TREditWithBtn::SetReadOnly(bool read_only) {
  setReadOnly(read_only);
  UpdateButtonState();
}

void TREditWithBtn::resizeEvent(QResizeEvent* event) {
  TSpellRichEdit::resizeEvent(event);
  PlaceButton();
}

void TREditWithBtn::changeEvent(QEvent* event) {
  TSpellRichEdit::changeEvent(event);
  switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::ReadOnlyChange: UpdateButtonState(); break;
    case QEvent::FontChange: {
      // The whole text takes the new font; the selection stays.
      const QTextCursor kept = textCursor();
      // Qt counts a change of format as a change of the document. Without the blocker textChanged
      // would reach the field like typing, and without the saved flag the text would count as
      // modified.
      const bool modified = document()->isModified();
      const QSignalBlocker blocker(this);
      QTextCursor all(document());
      all.select(QTextCursor::Document);
      QTextCharFormat format;
      format.setFont(font());
      // Merging replaces the font properties but leaves others, such as a highlight's background,
      // in place.
      all.mergeCharFormat(format);
      setTextCursor(kept);
      document()->setModified(modified);
      break;
    }
    default: break;
  }
}

bool TREditWithBtn::event(QEvent* event) {
  // In tabular display Tab belongs to the grid, not to the form's focus chain.
  if (TabBelongsToGrid(owner_, event)) {
    // QWidget's own event() would use Tab to move the focus before keyPressEvent could see it,
    // hence the direct call. The cast needs a key event, so TabBelongsToGrid must not answer true
    // for another kind.
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return TSpellRichEdit::event(event);
}

void TREditWithBtn::keyPressEvent(QKeyEvent* event) {
  int pending = 0;
  // True means the key has been dealt with, and the text must not get it as well.
  if (RouteEditKey(owner_, this, event, pending)) return;
  // Without an owner, Enter and Escape still belong to the container.
  const int key = event->key();
  if (!owner_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
    // An ignored key event is passed on by Qt to the parent widget.
    event->ignore();
    return;
  }
  TSpellRichEdit::keyPressEvent(event);
}

void TREditWithBtn::mousePressEvent(QMouseEvent* event) {
  // A read-only field ignores presses in its text (the button is a child and gets its own).
  if (isReadOnly()) {
    // Accepted, so that the press does not travel on to the parent.
    event->accept();
    return;
  }
  TSpellRichEdit::mousePressEvent(event);
}

void TREditWithBtn::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class is not called, so a double click selects no word. It works on a read-only text
  // too, provided that the button is enabled, which ButtonClick tests.
  event->accept();
  if (isEnabled()) ButtonClick();
}

void TREditWithBtn::focusOutEvent(QFocusEvent* event) {
  ButtonPressed = false;
  TSpellRichEdit::focusOutEvent(event);
}

// --- TQvREditWithBtn ----------------------------------------------------------------------------

TQvREditWithBtn::TQvREditWithBtn(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvEditWithBtn(column, configuration) {
  read_only_disables_ = false;
  formats_display_ = true;
  // Both hooks call virtual methods when they fire, not now, so a derived field such as the memo
  // changes painting and opening by overriding PaintEllipsis and OpenFromCell.
  OnPaintCell = [this](QPainter& canvas, TGridManager& grid, const TRect& cell_rect, const std::string& display_text,
                       const std::string& stored_text, const TRect& bitmap_rect) {
    PaintEllipsis(canvas, grid, cell_rect, display_text, stored_text, bitmap_rect);
  };
  OnCellButtonClick = [this](QObject* sender, int flags, int x, int y, const TRect& rect, QWidget* window,
                             const std::string& value) { OpenFromCell(sender, flags, x, y, rect, window, value); };
  SetButtonIcon("VDEDITMEMO");
}

// Null before CreateControl and for an inner control of another kind; the callers test for it.
TREditWithBtn* TQvREditWithBtn::InnerRich() const { return dynamic_cast<TREditWithBtn*>(inner_.data()); }

bool TQvREditWithBtn::CreateControl() {
  // Later calls keep the existing edit, so its text and signal connection survive.
  if (!inner_) {
    TREditWithBtn* edit = MakeRichEdit();
    inner_ = edit;
    // Settings that the field received before it had an edit are passed on here, ahead of the
    // textChanged connection, so they cannot look like a change by the user.
    edit->SetReadOnly(ReadOnly());
    edit->SetCharCase(GetCharCase());
    QObject::connect(edit, &QTextEdit::textChanged, this, [this, edit] {
      // An exception must not pass through Qt's signal call, so it ends in a message.
      try {
        InnerChanged(edit);
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    });
    edit->setAutoFillBackground(true);
  }
  // The plain edit's step would make a line edit: the base files the rich edit.
  return TQvBaseControl::CreateControl();
}

void TQvREditWithBtn::SetLocked(bool on) {
  Touch();
  if (TREditWithBtn* edit = InnerRich()) edit->SetReadOnly(on);
}

void TQvREditWithBtn::SetCharCase(int char_case) {
  TQvBaseControl::SetCharCase(char_case);
  if (TREditWithBtn* edit = InnerRich()) edit->SetCharCase(char_case);
}

void TQvREditWithBtn::SelectAllText() {
  if (TREditWithBtn* edit = InnerRich()) edit->selectAll();
}

void TQvREditWithBtn::ClearSelection() {
  if (TREditWithBtn* edit = InnerRich()) {
    QTextCursor cursor = edit->textCursor();
    cursor.clearSelection();
    edit->setTextCursor(cursor);
  }
}

bool TQvREditWithBtn::GetInnerModified() {
  // While the text window shows, editing happens there and the edit's own flag would be out of
  // date. SetInnerModified makes the same choice, so that reading and writing meet the same flag.
  if (TTextWindowCommands* window = ShowingTextWindow()) return window->GetModified();
  TREditWithBtn* edit = InnerRich();
  return edit && edit->document()->isModified();
}

void TQvREditWithBtn::SetInnerModified(bool modified) {
  if (TTextWindowCommands* window = ShowingTextWindow())
    window->SetModified(modified);
  else if (TREditWithBtn* edit = InnerRich())
    edit->document()->setModified(modified);
}

std::string TQvREditWithBtn::GetValueText() { return GetRichEditText(InnerRich()); }

void TQvREditWithBtn::SetValueText(const char* text) {
  TREditWithBtn* edit = InnerRich();
  if (!edit) return;
  SetRichEditText(edit, GetDisplayValue(text, true));
  // SetRichEditText keeps the modified flag as it was, so a freshly loaded value has to be marked
  // unmodified here.
  SetModified(false);
}

void TQvREditWithBtn::SetInnerReadOnly(bool read_only) {
  TQvBaseControl::SetInnerReadOnly(read_only);
  if (TREditWithBtn* edit = InnerRich()) edit->SetReadOnly(read_only);
}

void TQvREditWithBtn::SetInnerMaxLength(int limit) {
  // A negative limit becomes 0, which SetRichEditText reads as no limit.
  if (TREditWithBtn* edit = InnerRich()) edit->MaxLength = std::max(0, limit);
}

void TQvREditWithBtn::SetInnerEnabled(bool enabled) {
  TQvBaseControl::SetInnerEnabled(enabled);
  if (TREditWithBtn* edit = InnerRich()) edit->setEnabled(enabled);
}

// Returns 1 on each path. A field whose column is not in the grid does nothing else. Outside
// tabular display the double click does no more than select the column.
int TQvREditWithBtn::CellDoubleClick(TGridManager& grid) {
  TColumnComponent* column = ColumnComponent();
  const int col = column ? grid.GetColumnIndexOfComponent(*column) : -1;
  if (col < 0) return 1;
  if (grid.GetDisplayMode() == dmTabular) {
    // A read-only field opens its button action; an editable one opens the cell for editing.
    if (GetResolvedReadOnly())
      OnCellButtonClick(nullptr, 0, 0, 0, TRect{0, 0, width(), height()}, this, GetDataValue());
    else
      grid.GotoCell(col, grid.GetCurrentRecord(), true);
  }
  // Grid columns count the indicator columns at the left, field columns do not: with an offset of
  // 1, field column 2 is grid column 3.
  if (col + grid.IndicatorOffset != grid.Col()) grid.SelectColumn(col + grid.IndicatorOffset);
  return 1;
}

TRect TQvREditWithBtn::CellButtonSquare(const TRect& cell_rect) const {
  const int side = cell_rect.Bottom - cell_rect.Top;
  // The square shrunk by 1, then one more pixel off at the right and bottom.
  return TRect{cell_rect.Right - side + 1, cell_rect.Top + 1, cell_rect.Right - 2, cell_rect.Bottom - 2};
}

void TQvREditWithBtn::wheelEvent(QWheelEvent* event) {
  TREditWithBtn* edit = InnerRich();
  // A disabled widget takes no wheel events, so they arrive here at its container, which scrolls
  // the text for it.
  if (edit && !edit->isEnabled()) {
    QScrollBar* bar = edit->verticalScrollBar();
    // One wheel notch is 120 units and moves three single steps: 240 gives six steps. A positive
    // turn lowers the bar's value, which scrolls up; the scroll bar itself holds the value in its
    // range.
    bar->setValue(bar->value() - event->angleDelta().y() / 120 * bar->singleStep() * 3);
    event->accept();
    return;
  }
  TQvEditWithBtn::wheelEvent(event);
}

// --- Search phrases and plain text --------------------------------------------------------------

namespace {

// Keeps an edit's selection, modified flag and change signals across a colouring, also when a
// step raises.
class TEditStateKeeper {
public:
  explicit TEditStateKeeper(QTextEdit* edit)
      : edit_(edit), cursor_(edit->textCursor()), modified_(edit->document()->isModified()), blocker_(edit) {}
  ~TEditStateKeeper() {
    // Runs before the members are destroyed, so the blocker still holds back the edit's signals
    // while the selection and the flag are restored.
    edit_->setTextCursor(cursor_);
    if (edit_->document()->isModified() != modified_) edit_->document()->setModified(modified_);
  }
  TEditStateKeeper(const TEditStateKeeper&) = delete;
  TEditStateKeeper& operator=(const TEditStateKeeper&) = delete;

private:
  QTextEdit* edit_;
  QTextCursor cursor_;
  bool modified_;
  QSignalBlocker blocker_;
};

QTextCharFormat Background(const QColor& colour) {
  QTextCharFormat format;
  format.setBackground(colour);
  return format;
}

// The phrases to search for: stripped, the empty ones left out, in list order.
std::vector<QString> SearchTexts(const TSearchPhrases& phrases) {
  // The result has one text for each phrase at the same index, empty ones included.
  // HighlightPhrases depends on that when it pairs texts[i] with phrases[i].Colour, and each
  // caller skips the empty texts itself.
  std::vector<QString> texts;
  for (const TSearchPhrase& phrase : phrases) {
    const std::string stripped = StripWildcards(phrase.Text);
    texts.push_back(QString::fromStdString(stripped));
  }
  return texts;
}

}  // namespace

std::string StripWildcards(const std::string& phrase) {
  std::string stripped;
  for (char c : phrase)
    if (c != '%') stripped += c;
  return stripped;
}

void HighlightPhrases(QTextEdit* edit, const TSearchPhrases& phrases, const QColor& colour, bool colour_per_phrase,
                      QTextDocument::FindFlags options) {
  if (!edit || phrases.empty()) return;
  TEditStateKeeper keep(edit);
  QTextDocument* document = edit->document();
  const std::vector<QString> texts = SearchTexts(phrases);
  QTextCursor group(document);
  // The edit block joins all colourings into one change, so the document is not laid out again for
  // each hit.
  group.beginEditBlock();
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    const QString& text = texts[i];
    if (text.isEmpty()) continue;
    const QTextCharFormat format = Background(colour_per_phrase ? phrases[i].Colour : colour);
    // Colouring does not move any text, so the positions stay valid. The next search starts at the
    // end of the last hit: "aa" in "aaaa" is found at 0 and at 2, not at 1. Where hits of two
    // phrases overlap, the phrase later in the list gives the colour.
    QTextCursor hit = document->find(text, 0, options);
    while (!hit.isNull()) {
      hit.mergeCharFormat(format);
      hit = document->find(text, hit.selectionEnd(), options);
    }
  }
  group.endEditBlock();
}

void ClearHighlight(QTextEdit* edit, const QColor& colour) {
  if (!edit) return;
  TEditStateKeeper keep(edit);
  QTextCursor all(edit->document());
  all.select(QTextCursor::Document);
  // The colouring is not undone but painted over: the whole document takes `colour` as its
  // background, whatever background a part had before. Fonts and other formats stay.
  all.mergeCharFormat(Background(colour));
}

// True says that there was an edit and a phrase to search for, not that a hit was found; without a
// hit the selection stays as it is.
bool SelectNextPhrase(QTextEdit* edit, const TSearchPhrases& phrases) {
  if (!edit || phrases.empty()) return false;
  const QSignalBlocker blocker(edit);
  QTextCursor selection = edit->textCursor();
  // Starting at the end of the selection makes repeated calls move on from hit to hit.
  const int from = selection.selectionEnd();
  edit->setFocus();
  QTextCursor winner;
  for (const QString& text : SearchTexts(phrases)) {
    // A phrase that is only wildcards would be found everywhere with no length.
    if (text.isEmpty()) continue;
    const QTextCursor hit = edit->document()->find(text, from);
    // The nearest hit of any phrase wins: with hits at 15 and 12 the one at 12 is selected. The
    // strict comparison leaves a tie to the phrase listed first.
    if (!hit.isNull() && (winner.isNull() || hit.selectionStart() < winner.selectionStart())) winner = hit;
  }
  if (!winner.isNull()) edit->setTextCursor(winner);
  return true;
}

bool SelectPreviousPhrase(QTextEdit* edit, const TSearchPhrases& phrases) {
  if (!edit || phrases.empty()) return false;
  const QSignalBlocker blocker(edit);
  // Must be read before the caret moves to 0 below. When nothing is found the caret remains at the
  // start and the result is false.
  const int limit = edit->textCursor().selectionStart();
  QTextCursor caret = edit->textCursor();
  caret.setPosition(0);
  edit->setTextCursor(caret);
  edit->setFocus();
  // The last hit that starts before the selection and ends at or before it, of any phrase
  // (the first listed wins at one position).
  QTextCursor winner;
  QTextDocument* document = edit->document();
  for (const QString& text : SearchTexts(phrases)) {
    if (text.isEmpty()) continue;
    int from = limit;
    QTextCursor hit = document->find(text, from, QTextDocument::FindBackward);
    // A hit reaching past the limit does not count: search again before its start, the
    // starting point moving back on every step.
    while (!hit.isNull() && hit.selectionEnd() > limit) {
      if (from <= 0) {
        hit = QTextCursor();
        break;
      }
      // With the limit 5, a hit from 3 to 6 reaches past it, so the next search starts at min(4,
      // 3) = 3. The start falls by at least 1 each time, and the test for 0 above drops the hit,
      // so the loop ends.
      from = std::min(from - 1, hit.selectionStart());
      hit = document->find(text, from, QTextDocument::FindBackward);
    }
    if (!hit.isNull() && (winner.isNull() || hit.selectionStart() > winner.selectionStart())) winner = hit;
  }
  if (winner.isNull()) return false;
  edit->setTextCursor(winner);
  return true;
}

std::string GetRichEditText(const QTextEdit* edit) { return edit ? edit->toPlainText().toStdString() : std::string(); }

void SetRichEditText(QTextEdit* edit, const std::string& text) {
  // Setting the same text again would lose the caret, the undo history and the colouring for
  // nothing.
  if (!edit || GetRichEditText(edit) == text) return;
  QString shown = QString::fromStdString(text);
  const auto* spell_edit = dynamic_cast<const TSpellRichEdit*>(edit);
  // Just a TSpellRichEdit carries a limit; another edit, or a limit of 0, takes the text whole.
  // The limit counts QString's UTF-16 units, not the bytes of `text`, so it is applied after the
  // conversion.
  const int limit = spell_edit ? spell_edit->MaxLength : 0;
  if (limit > 0 && shown.size() > limit) {
    shown.truncate(limit);
    Beep();
  }
  const bool modified = edit->document()->isModified();
  edit->setPlainText(shown);
  // setPlainText empties the undo history and clears the modified flag; the caller decides it.
  edit->document()->setModified(modified);
}

}  // namespace qv
