#pragma once
// The memo field editor: free text of any length in a small rich edit with a button at its
// right edge (one scrolling line in tabular display, wrapping in detail display). The button,
// Alt+Enter or a double click on a read-only cell opens the memo editor window (memo_form.h).
// Both column types "memo" and "longmemo" make a TQvRMemo; a memo is short when the field has
// a maximum length and long when it has none. The value is plain text.

#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>

#include "controls/memo_form.h"
#include "controls/rich_edit_with_btn.h"

namespace qv {

class TQvRMemo;

// Draws the "..." marker of a memo cell whose `measured_text` does not fit it: after the first
// line of `display_text` when there is room, else at the cell's right end less
// `right_reserve` pixels (a cell button's). `bitmap` holds the marker's image.
void PaintMemoEllipsis(QPainter& canvas, const TRect& cell_rect, const std::string& display_text,
                       const std::string& measured_text, int right_reserve, QImage& bitmap);

// The inner control of the memo field and of the rich-text field.
class TVdRMemo : public TREditWithBtn {
public:
  TVdRMemo(TQvREditWithBtn* owner, TQvConfiguration* configuration);

  // Mirrors the grid's display mode (kept by the owner).
  bool IsTabular = false;
  bool AllowMultipleLines() const { return allow_multiple_lines_; }
  // Tabular display keeps one scrolling line; detail display wraps.
  void SetAllowMultipleLines(bool value);
  std::function<void(QWidget* parent, const QPoint& screen_point, const QRect& rect, const std::string& value)>
      ShowMemoProc;
  std::function<void()> CloseMemoProc;
  TQvRMemo* OwnerField() const { return owner_field_; }

  void DropDown(const QPoint& screen_point) override;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  TQvRMemo* owner_field_;
  bool allow_multiple_lines_ = false;
};

class TQvRMemo : public TQvREditWithBtn {
public:
  TQvRMemo(TColumnComponent* column, TQvConfiguration* configuration);
  ~TQvRMemo() override;

  TVdRMemo* InnerMemo() const;
  TVdRMemoFrm* MemoForm() const { return memo_form_.get(); }
  bool HighlightPending() const { return highlight_pending_; }

  bool CreateControl() override;
  void NotifyPlaced() override;
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  void PlaceInSection(QWidget* parent, bool visible, TRect& extent) override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void HideControl() override;

  // Colours the search phrases in browse state, else clears the colouring.
  void ApplyHighlight();
  // Removes the colouring once the user starts to work in the field.
  void ClearPendingHighlight();
  // Opens the memo window under the cell whose bottom-left corner is `screen_point`.
  void ShowMemo(QWidget* window, const QPoint& screen_point, const QRect& rect);
  // The cell-button action: the window under Rect of Window.
  void OpenFromCell(QObject* sender, int flags, int x, int y, const TRect& rect, QWidget* window,
                    const std::string& value) override;
  void CloseMemo();
  // The window's close hook.
  void MemoClosed(TVdRMemoFrm* form);
  // Draws "..." where the stored text does not fit its cell.
  void PaintEllipsis(QPainter& canvas, TGridManager& grid, const TRect& cell_rect, const std::string& display_text,
                     const std::string& stored_text, const TRect& bitmap_rect) override;
  const QImage& EllipsisBitmap() const { return ellipsis_bitmap_; }

protected:
  TREditWithBtn* MakeRichEdit() override;
  TTextWindowCommands* ShowingTextWindow() const override { return FormShowing() ? memo_form_.get() : nullptr; }
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  void SetInnerReadOnly(bool read_only) override;
  void ExitField(QWidget* sender) override;

private:
  bool FormShowing() const { return memo_form_ && memo_form_->isVisible(); }
  TSearchPhrases Phrases() const;

  QImage ellipsis_bitmap_;
  std::unique_ptr<TVdRMemoFrm> memo_form_;
  bool highlight_pending_ = true;
};

}  // namespace qv
