#pragma once
// The rich-text field editor: formatted text stored as RTF, shown read-only in a small rich
// edit with a button at its right edge; cells paint the value's plain text. The button, a cell
// button or Alt+Enter opens the rich-text window (rich_text_form.h), non-modal, to edit it; a
// character typed into the field opens the window too and goes there, after the text, so that
// typing is never lost on the read-only field. In query mode the field takes plain criterion
// text.
//
// A stored value keeps its bytes until its text is edited: the field hands back exactly what
// it loaded, and the window writes RTF only when its text changed.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <string>

#include "controls/qv_rmemo.h"
#include "controls/rich_text_form.h"

namespace qv {

class TQvRichText : public TQvREditWithBtn {
public:
  TQvRichText(TColumnComponent* column, TQvConfiguration* configuration);
  ~TQvRichText() override;

  TVdRMemo* InnerMemo() const;
  // The open window, or null.
  TRichTextForm* RichForm() const { return rich_form_.data(); }
  bool HighlightPending() const { return highlight_pending_; }
  // The value as stored (RTF, or the plain text it was loaded as).
  const QByteArray& RtfStream() const { return rtf_stream_; }
  const QImage& EllipsisBitmap() const { return ellipsis_bitmap_; }

  bool CreateControl() override;
  void NotifyPlaced() override;
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  void PlaceInSection(QWidget* parent, bool visible, TRect& extent) override;
  void SetValidate(bool validate) override;
  void HideControl() override;
  // The plain text of a stored value (from a bounded cache of recent values).
  std::string FormatDisplayValue(const std::string& text) override;
  // The column's highlight settings changed.
  void RefreshHighlight() override { ApplyHighlights(); }

  // Colours the search phrases and the column's highlight phrases, in browse state only.
  void ApplyHighlights();
  // Opens the window with its editor's top-left corner at `screen_point`.
  void ShowRichText(QWidget* window, const QPoint& screen_point, const std::string& value, const QRect& rect);
  // The cell-button action: the window's text area over the cell Rect of Window.
  void OpenFromCell(QObject* sender, int flags, int x, int y, const TRect& rect, QWidget* window,
                    const std::string& value) override;
  void CloseRichText();
  // The window's close hook: an edited text comes back into the field.
  void RichTextClosed(TRichTextForm* form);
  void PaintEllipsis(QPainter& canvas, TGridManager& grid, const TRect& cell_rect, const std::string& display_text,
                     const std::string& stored_text, const TRect& bitmap_rect) override;

protected:
  TREditWithBtn* MakeRichEdit() override;
  TTextWindowCommands* ShowingTextWindow() const override { return FormShowing() ? rich_form_.data() : nullptr; }
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  void SetInnerReadOnly(bool read_only) override;
  void SetInnerMaxLength(int limit) override;
  void ValueChanged(QObject* sender) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  const char* ClassLabel() const override { return "TQvRichText"; }

private:
  bool FormShowing() const { return rich_form_ && rich_form_->isVisible(); }
  // A character typed into the field in data mode goes into the window, which opens with the
  // caret after the text when it is not open; false when the key is not one that types there.
  bool TypeIntoWindow(const QKeyEvent& press);
  // Shows RtfStream in the inner edit (colouring and undo history gone), modified flag kept.
  void ReloadInner();
  TSearchPhrases SearchPhrases() const;

  QImage ellipsis_bitmap_;
  QPointer<TRichTextForm> rich_form_;
  bool highlight_pending_ = true;
  bool hiding_ = false;
  QByteArray rtf_stream_;
  // What the window showed when it opened, as it writes it.
  QByteArray opened_content_;
  // The field's modified flag when the window opened.
  bool opened_modified_ = false;
  // The inner edit's text as last loaded.
  QString shown_text_;
};

}  // namespace qv
