#pragma once
// TCalendarEdit: the sectioned date and time edit, the inner control of the calendar field
// editor (qv_calendar.h). A button edit with the "CALENDAR" picture whose text is cut into
// sections by the edit format; the sections and the keys follow TCalendarSections, the
// button drops down the month (TfrmCalPop). Unsectioned (while query criteria are typed) it is
// a plain text edit. The date and the time half of the text are separated by a TAB, which the
// edit draws at its one tab stop.
//
// TfrmCalPop: the drop-down month, a hand-painted popup shown modally below the field.

#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "controls/calendar_sections.h"
#include "controls/edit_with_btn.h"

namespace qv {

class TCalendarEdit : public TEditWithBtn {
public:
  TCalendarEdit(TQvBaseControl* owner, TQvConfiguration* configuration);
  ~TCalendarEdit() override;

  TCalendarSections& Sections() { return core_; }
  const TCalendarSections& Sections() const { return core_; }

  bool Sectioned() const { return core_.Sectioned(); }
  void SetSectioned(bool on) { core_.SetSectioned(on); }
  void SetFormat(const std::string& code) { core_.SetFormat(code); }
  std::string GetValueText() const;
  void SetValueText(const std::string& text) { core_.SetValueText(text); }
  void ClearValue() { core_.ClearValue(); }
  std::string FormatValueText(const std::string& text, const std::string& format = {}) const {
    return core_.FormatValueText(text, format);
  }
  void SetDateValue(TDateTime x, bool select_all) { core_.SetDateValue(x, select_all); }
  void Clear() { core_.Clear(); }
  void SelectDefaultSection() { core_.SelectDefaultSection(); }
  bool CanUndo() const { return core_.CanUndo; }
  void SetCanUndo(bool on) { core_.CanUndo = on; }
  bool IsNull() const { return core_.IsNull(); }
  bool IsOutOfRange() const { return core_.IsOutOfRange(); }

  // The clipboard: the value with a four-digit year; a cut also clears; a paste reads a date in
  // the user's settings and falls back to the plain paste for a text that is none.
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void UndoChange();

  // The widest display date in `font` plus 15 pixels: where a cell's time part starts.
  int DateTabWidth(const QFont& font) const;
  // The tab stop of the edit's text in pixels (set on every focus change).
  int TabStop() const { return tab_stop_; }

  // Opens the month below the field at `screen_point` and waits for it to close.
  void DropDown(const QPoint& screen_point) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  // Shows the sections' text and selection.
  void ShowSections();
  void FocusChanged(bool focused);
  void SetTabStops();
  // Runs a key through the sections; failures are shown, not raised.
  void Process(int key);

  TQvBaseControl* owner_;
  TCalendarSections core_;
  bool suspend_change_ = false;
  int tab_stop_ = 0;
};

class TfrmCalPop : public QWidget {
public:
  explicit TfrmCalPop(TCalendarEdit* edit);

  int CellWidth = 0;
  int RowHeight = 0;
  std::array<QString, 42> Days;
  int SelectedCell = 0;
  int PreviousCell = 0;
  bool Dragging = false;
  TDateTime SelectedDate = 0;
  TCalendarEdit* Edit() const { return edit_; }
  // Whether Enter or a completed mouse selection put the date into the edit.
  bool Chosen() const { return chosen_; }
  // Called when the window hides (the drop-down's modal loop ends then).
  std::function<void()> OnHidden;

  // Moves the selection by n days (the month's cells filled again when it changes).
  void MoveBy(int days);
  void FormCancel();
  // The rectangle of day cell k (1..42).
  QRect CellRect(int k) const;
  // The cell at a point of the day grid, 0 for none.
  int CellAt(const QPoint& point) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void FillDays();
  void Choose();
  void PageUp();
  void PageDown();
  void SelectCell(int cell);

  TCalendarEdit* edit_;
  QFont font_;
  int year_ = 0, month_ = 0, day_ = 0;
  bool chosen_ = false;
  bool was_active_ = false;
};

}  // namespace qv
