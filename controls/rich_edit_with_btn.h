#pragma once
// The rich-edit counterparts of the button edits, and the search-phrase helpers.
//
// TREditWithBtn is a spell-checking rich edit (plain text) with a TRComboBtn inside its own
// frame at the right end, placed and sized by the frame-button rules of the plain button edit.
// Pressing the button asks the subclass to drop something down under the field. A read-only
// edit ignores presses in its text; a double click on an enabled edit drops down; Tab, Enter
// and Escape go to the field editor's grid as in the plain edit.
//
// TQvREditWithBtn is the field editor base of rich-edit fields: its cells, cell button and
// Alt+Enter are those of TQvEditWithBtn; only the inner control is a rich edit.
//
// The helpers colour, clear and step through the occurrences of search phrases in any rich
// edit, and move its whole text in and out as plain text.

#include <QColor>
#include <QTextDocument>
#include <string>
#include <vector>

#include "controls/edit_with_btn.h"
#include "controls/spell_rich_edit.h"

namespace qv {

class TTextWindowCommands;

class TREditWithBtn;

// A search phrase and, for colouring per phrase, its own background colour.
struct TSearchPhrase {
  std::string Text;
  QColor Colour;
};
using TSearchPhrases = std::vector<TSearchPhrase>;

// The button inside a TREditWithBtn.
class TRComboBtn : public TComboBtn {
public:
  explicit TRComboBtn(TREditWithBtn* edit);
  TREditWithBtn* Edit() const { return edit_; }

private:
  TREditWithBtn* edit_;
};

class TREditWithBtn : public TSpellRichEdit, public TFrameButtonHost {
public:
  // `owner` may be null (an edit outside a field editor): its keys are then its own.
  TREditWithBtn(TQvBaseControl* owner, TQvConfiguration* configuration);
  ~TREditWithBtn() override;

  const std::string& Icon() const { return icon_; }
  // The button's picture: a resource of that name, else the arrow after a configuration error.
  void SetIcon(const std::string& name);
  // When true the button is enabled exactly when the edit is enabled and not read-only; when
  // false it is always enabled.
  bool ButtonFollowsState = true;
  TRComboBtn* Button() const { return button_; }
  TQvConfiguration* Configuration() const { return configuration_; }
  TQvBaseControl* Owner() const { return owner_; }
  QWidget* HostWidget() override { return this; }

  virtual void SizeButton();
  QSize ButtonSize() const { return button_size_; }
  // DropDown at the screen point just under the field editor, flush with its left edge.
  // Nothing when the button is disabled.
  void ButtonClick() override;
  virtual void DropDown(const QPoint& screen_point) = 0;

  // Read-only with the button's state following it.
  void SetReadOnly(bool read_only);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void PlaceButton();
  void UpdateButtonState();

  TQvBaseControl* owner_;
  TQvConfiguration* configuration_;
  TRComboBtn* button_ = nullptr;
  std::string icon_;
  QSize button_size_;
};

// --- The field editor base ----------------------------------------------------------------------

// The base of the fields whose text is edited in a window of their own (the memo, the rich
// text): a read-only field stays enabled, the display formats the value, the memo picture is on
// the button, cells are painted through PaintEllipsis and their button runs OpenFromCell.
class TQvREditWithBtn : public TQvEditWithBtn {
public:
  TQvREditWithBtn(TColumnComponent* column, TQvConfiguration* configuration);

  // The cell-button action: the kind's window for the cell Rect of Window.
  virtual void OpenFromCell(QObject* sender, int flags, int x, int y, const TRect& rect, QWidget* window,
                            const std::string& value) = 0;
  // Paints a cell's text and the "..." mark where the stored text does not fit.
  virtual void PaintEllipsis(QPainter& canvas, TGridManager& grid, const TRect& cell_rect,
                             const std::string& display_text, const std::string& stored_text,
                             const TRect& bitmap_rect) = 0;

  // The inner rich edit (null before CreateControl).
  TREditWithBtn* InnerRich() const;
  bool CreateControl() override;
  QLineEdit* InnerEdit() const override { return nullptr; }
  void SetLocked(bool on) override;
  void SetCharCase(int char_case) override;
  void SelectAllText() override;
  void ClearSelection() override;

protected:
  // Makes the kind's rich edit.
  virtual TREditWithBtn* MakeRichEdit() = 0;
  // The kind's editor window while it shows, or null. The modified state is the window's then.
  virtual TTextWindowCommands* ShowingTextWindow() const { return nullptr; }
  bool GetInnerModified() override;
  void SetInnerModified(bool modified) override;
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  void SetInnerReadOnly(bool read_only) override;
  void SetInnerMaxLength(int limit) override;
  void SetInnerEnabled(bool enabled) override;
  int CellDoubleClick(TGridManager& grid) override;
  TRect CellButtonSquare(const TRect& cell_rect) const override;
  const char* ClassLabel() const override { return "TQvREditWithBtn"; }
  // A disabled inner edit still scrolls with the wheel.
  void wheelEvent(QWheelEvent* event) override;
};

// --- Search phrases and plain text --------------------------------------------------------------

// `phrase` without its "%" wildcards.
std::string StripWildcards(const std::string& phrase);
// Colours the background of every occurrence of every phrase that is not empty once stripped
// (`colour`, or with `colour_per_phrase` each phrase's own colour), searched with `options`
// (whole words, match case). The selection, the modified flag and the change signals are as
// before afterwards, also when a step fails. Nothing for a null edit or no phrases.
void HighlightPhrases(QTextEdit* edit, const TSearchPhrases& phrases, const QColor& colour, bool colour_per_phrase,
                      QTextDocument::FindFlags options);
// Gives the whole text the background `colour`, with the same restoring.
void ClearHighlight(QTextEdit* edit, const QColor& colour);
// Selects the nearest occurrence after the selection of any phrase (the first listed wins at
// one position); the selection is unchanged when there is none. False only for a null edit or
// no phrases.
bool SelectNextPhrase(QTextEdit* edit, const TSearchPhrases& phrases);
// Selects the last occurrence before the selection start; false (caret at 0) when there is none.
bool SelectPreviousPhrase(QTextEdit* edit, const TSearchPhrases& phrases);
// The whole text as plain text.
std::string GetRichEditText(const QTextEdit* edit);
// Loads `text` as plain text when it differs from the text shown (else nothing, the undo
// history kept): cut to the edit's MaxLength (a TSpellRichEdit's) with a beep, undo history
// emptied. The edit's change signals are blocked meanwhile.
void SetRichEditText(QTextEdit* edit, const std::string& text);

}  // namespace qv
