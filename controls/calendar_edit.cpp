/*
 * Puts a line edit on top of a sections object that holds the date value, and pairs it with a
 * popup month for picking a day. Keys, clicks, focus changes and clipboard actions go to the
 * sections, whose text and selection come back into the widget through the OnShow callback. While
 * unsectioned the direction reverses: what is typed is pushed into the sections as plain text. The
 * popup runs in a nested event loop, keeps its own date while the user moves about, and writes it
 * to the edit only when a day is chosen.
 */
#include "controls/calendar_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <cmath>

#include "controls/base_control.h"
#include "foundation/clock.h"
#include "foundation/program_errors.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/rtl/date_format.h"
#include "script/host/standard_unit.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// Rounds halves to the even whole number.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

// --- TCalendarEdit ------------------------------------------------------------------------------

TCalendarEdit::TCalendarEdit(TQvBaseControl* owner, TQvConfiguration* configuration)
    : TEditWithBtn(owner, configuration), owner_(owner), core_(configuration) {
  SetIcon("CALENDAR");
  // Made read-only; a field editor gives its edit its own read-only state.
  setReadOnly(true);
  core_.OnShow = [this] { ShowSections(); };
  // Without an owner or a grid the answer is false. The mode is read at each call, so a grid that
  // changes mode needs no notice to the edit.
  core_.InQueryGrid = [this] {
    TGridManager* grid = owner_ ? owner_->GetGridManager() : nullptr;
    return grid && grid->GetMode() == gmQuery;
  };
  // The unsectioned edit is typed into like any edit.
  QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited comes from user edits only, not from setText, so the text written by ShowSections
    // does not return here.
    if (!core_.Sectioned()) core_.SetPlainText(text);
  });
}

// The sections are a member and outlive this body; with the callback cleared they cannot call
// ShowSections on an edit that is already being destroyed.
TCalendarEdit::~TCalendarEdit() { core_.OnShow = nullptr; }

std::string TCalendarEdit::GetValueText() const {
  return core_.Sectioned() ? core_.GetValueText() : text().toStdString();
}

// Writes the text before the selection, because setText drops the selection and moves the cursor
// to the end. An unchanged text is not written again.
void TCalendarEdit::ShowSections() {
  const QString& shown = core_.Text();
  if (text() != shown) {
    // Set while a focus change is handled: the text may then change its form without an edit by
    // the user, so the widget's change signals are held back.
    if (suspend_change_) {
      const QSignalBlocker blocker(this);
      setText(shown);
    } else {
      setText(shown);
    }
  }
  if (!core_.Sectioned()) return;
  if (core_.SelLength() > 0)
    setSelection(core_.SelStart(), core_.SelLength());
  else
    setCursorPosition(core_.SelStart());
  update();
}

// Records the section the key starts from before the key can move it. Exceptions are caught here
// because Qt does not support throwing through its event loop.
void TCalendarEdit::Process(int key) {
  try {
    core_.StartSection = core_.CurrentSection;
    core_.ProcessKey(key);
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
}

// The order of the tests matters: paste works in both modes, then plain mode takes every other
// key, then come the sectioned shortcuts, the owner, and last the sections. Accepting the event
// first keeps a sectioned key that does nothing here from travelling on to the parent widget.
void TCalendarEdit::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (event->matches(QKeySequence::Paste)) {
    PasteFromClipboard();
    return;
  }
  if (!core_.Sectioned()) {
    // A blank in an empty plain edit gives today's date.
    if (event->text() == QStringLiteral(" ") && text().isEmpty() && !(event->modifiers() & Qt::ControlModifier)) {
      core_.Time().SetToNow(false);
      // setText emits no textEdited, so the sections are given the text explicitly and the edit
      // then takes it from them.
      core_.SetPlainText(
          QString::fromStdString(core_.Time().DisplayText(core_.GetCurrentFormat(), core_.Time().GetValue())));
      setText(core_.Text());
      // With all of it selected, the next typed character replaces the suggested date.
      selectAll();
      return;
    }
    TEditWithBtn::keyPressEvent(event);
    core_.SetPlainText(text());
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    CopyToClipboard();
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    CutToClipboard();
    return;
  }
  if (event->matches(QKeySequence::Undo)) {
    UndoChange();
    return;
  }
  int key = event->key();
  Qt::KeyboardModifiers shift = event->modifiers();
  // Qt reports Shift+Tab as a key of its own; the owner gets it as Tab with the Shift modifier.
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    shift |= Qt::ShiftModifier;
  }
  if (owner_) {
    // The owner sees the key before the sections and consumes it by setting it to 0.
    owner_->InternalOnKeyDown(this, key, shift);
    if (key == 0) return;
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (owner_) owner_->SendKeyDownToParent(this, key, shift);
      return;
    case Qt::Key_End: Process(ckEnd); return;
    case Qt::Key_Home: Process(ckHome); return;
    case Qt::Key_Left: Process(ckLeft); return;
    case Qt::Key_Up: Process(ckUp); return;
    case Qt::Key_Right: Process(ckRight); return;
    case Qt::Key_Down: Process(ckDown); return;
    case Qt::Key_Backspace: Process(8); return;
    default: break;
  }
  const QString typed = event->text();
  // Keys that produce no text, such as the function keys, end here, and so do Ctrl combinations
  // not handled above.
  if (typed.size() != 1 || (shift & Qt::ControlModifier)) return;
  const char16_t ch = typed[0].unicode();
  // Keeps the codes 32 to 255: "A" (65) passes, while Tab (9) and the euro sign (0x20AC) are
  // dropped.
  if (ch < 32 || ch >= 256 || ch == '\r') return;
  Process(ch);
}

// By now the base class has placed the cursor. The sections take a one-based position, so a cursor
// before the first character is passed as 1.
void TCalendarEdit::mouseReleaseEvent(QMouseEvent* event) {
  TEditWithBtn::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && core_.Sectioned()) core_.Click(cursorPosition() + 1);
}

// Lets the sections change the text for gained or lost focus without this counting as a user's
// change. The undo and modified flags are saved first and put back even after an exception;
// setText clears Qt's modified flag, so without the restore a real edit would be forgotten.
void TCalendarEdit::FocusChanged(bool focused) {
  const bool modified = core_.CanUndo;
  const bool edit_modified = isModified();
  suspend_change_ = true;
  try {
    core_.FocusChanged(focused);
  } catch (...) {
    suspend_change_ = false;
    ReportMessageException(nullptr, std::current_exception());
  }
  suspend_change_ = false;
  core_.CanUndo = modified;
  setModified(edit_modified);
  SetTabStops();
  update();
}

void TCalendarEdit::focusInEvent(QFocusEvent* event) {
  TEditWithBtn::focusInEvent(event);
  FocusChanged(true);
}

void TCalendarEdit::focusOutEvent(QFocusEvent* event) {
  TEditWithBtn::focusOutEvent(event);
  FocusChanged(false);
}

// Derives the tab stop from the widest date in the edit format. The average character width comes
// from 52 letters: dividing by 26 gives twice the average, and adding 1 before halving rounds it.
// A total of 364 pixels gives 14, then 15 / 2 = 7.
void TCalendarEdit::SetTabStops() {
  const QFontMetrics metrics(font());
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const int average = (letters / 26 + 1) / 2;
  // Without a usable average the tab units mean nothing; the error is reported and the earlier tab
  // stop stays.
  if (average <= 0) {
    ReportConfigurationError(Configuration(), "TCalendarEdit.SetTabStops: TCalendarEdit EM_SETTABSTOPS");
    return;
  }
  // The callback does the measuring, so the sections need no font. The scaled result is in tab
  // units and is turned back into pixels below: 44 units at an average of 7 give 44 * 7 / 4 = 77.
  const int width = core_.MaxDisplayWidth([&](const QString& text) { return metrics.horizontalAdvance(text); },
                                          core_.Time().Formats.EditDateFormat);
  // Tab units are quarters of the average character width.
  tab_stop_ = ScaleToScreen(width, average) * average / 4;
}

// Unlike SetTabStops this measures the display format in the caller's font, and the result stays
// in pixels without passing through tab units.
int TCalendarEdit::DateTabWidth(const QFont& font) const {
  const QFontMetrics metrics(font);
  return core_.MaxDisplayWidth([&](const QString& text) { return metrics.horizontalAdvance(text); },
                               core_.Time().Formats.DisplayDateFormat);
}

// Text without a TAB is left to the base class. With one, the base class is not called, so panel,
// text and selection all have to be drawn here.
void TCalendarEdit::paintEvent(QPaintEvent* event) {
  if (!text().contains(QChar('\t'))) {
    TEditWithBtn::paintEvent(event);
    return;
  }
  // A line edit has no tab stops: the text is drawn here with the time part at the stop.
  QPainter painter(this);
  QStyleOptionFrame option;
  initStyleOption(&option);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
  QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
  QTextLayout layout(text(), font());
  QTextOption text_option;
  text_option.setWrapMode(QTextOption::NoWrap);
  // tab_stop_ is 0 until the first focus change, hence the minimum of 1.
  text_option.setTabs({QTextOption::Tab(std::max(1, tab_stop_), QTextOption::LeftTab)});
  layout.setTextOption(text_option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // One line is created and drawn, so its width only has to exceed that of the text.
  if (line.isValid()) line.setLineWidth(1e6);
  layout.endLayout();
  QList<QTextLayout::FormatRange> selections;
  // A selection held by an unfocused edit is not painted.
  if (hasSelectedText() && hasFocus()) {
    QTextLayout::FormatRange range;
    range.start = selectionStart();
    range.length = static_cast<int>(selectedText().size());
    range.format.setBackground(palette().brush(QPalette::Highlight));
    range.format.setForeground(palette().brush(QPalette::HighlightedText));
    selections.push_back(range);
  }
  painter.setPen(palette().color(isEnabled() ? QPalette::Text : QPalette::PlaceholderText));
  // Centres the line; dividing by 2.0 keeps the half pixel, so a line of 15 in an area of 20
  // starts 2.5 below its top.
  const double top = area.top() + (area.height() - (line.isValid() ? line.height() : 0)) / 2.0;
  layout.draw(&painter, QPointF(area.left() + 2, top), selections, area);
}

// An empty copy leaves the clipboard's present content alone.
void TCalendarEdit::CopyToClipboard() {
  const std::string text = core_.CopyText();
  if (!text.empty()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// The copy has to come first, since clearing removes the value it is made from.
void TCalendarEdit::CutToClipboard() {
  CopyToClipboard();
  core_.ClearValue();
}

// The sections get the text first, and only their refusal by returning false leads to the widget's
// own paste. After an exception nothing more is tried, so the same text is not inserted as plain
// text.
void TCalendarEdit::PasteFromClipboard() {
  const QString text = QGuiApplication::clipboard()->text();
  try {
    if (core_.Paste(text.toStdString())) return;
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
    return;
  }
  // The edit's own paste, which a read-only edit refuses as typing would be refused.
  if (isReadOnly()) return;
  paste();
  if (!core_.Sectioned()) core_.SetPlainText(this->text());
}

void TCalendarEdit::UndoChange() {
  try {
    core_.Undo();
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
}

// Shows the popup and blocks in a local event loop until it hides. The edit itself may be
// destroyed while that loop runs, so the guarded pointer is tested before any member is used
// again.
void TCalendarEdit::DropDown(const QPoint& screen_point) {
  QPointer<TCalendarEdit> self(this);
  {
    TfrmCalPop popup(this);
    int screen_width = 0, screen_height = 0;
    GetScreenSize(screen_width, screen_height);
    int top = screen_point.y();
    int left = screen_point.x();
    // Flips the popup above the field when it would pass the bottom of the screen. With the point
    // at y 1000, a popup of 150, an edit of 20 and a screen of 1080, the top becomes 1000 - 150 -
    // 20 = 830. A screen size of 0 skips the correction.
    if (screen_height > 0 && top + popup.height() > screen_height) top = screen_point.y() - popup.height() - height();
    if (screen_width > 0 && left + popup.width() > screen_width) left = screen_point.x() + width() - popup.width();
    popup.move(left, top);
    const TModalStateGuard modal(nullptr);
    QEventLoop loop;
    popup.OnHidden = [&loop] { loop.quit(); };
    popup.show();
    popup.setFocus(Qt::PopupFocusReason);
    // A popup hidden during show has already called quit, which has no effect on a loop not yet
    // running; entering it then would wait for a hide that never comes.
    if (popup.isVisible()) loop.exec();
  }
  if (!self) return;
  core_.DigitCount = 0;
  // The edit takes the focus again with its current section selected.
  if (QWidget* host = window(); host && host != this) host->activateWindow();
  setFocus(Qt::PopupFocusReason);
  if (core_.Sectioned() && !core_.Sections().empty()) {
    const int count = static_cast<int>(core_.Sections().size());
    // A section index outside the present list falls back to the first section.
    core_.SelectSection(core_.CurrentSection >= 0 && core_.CurrentSection < count ? core_.CurrentSection : 0);
  }
}

// --- TfrmCalPop ---------------------------------------------------------------------------------

TfrmCalPop::TfrmCalPop(TCalendarEdit* edit) : QWidget(nullptr, Qt::Popup), edit_(edit) {
  // DropDown holds the popup on its stack, so closing may only hide it; deleting it there would be
  // a second destruction.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  font_ = QFont(QStringLiteral("Sans Serif"));
  font_.setStyleHint(QFont::SansSerif);
  font_.setPointSize(6);
  const QFontMetrics metrics(font_);
  const double average = metrics.averageCharWidth();
  const double height = metrics.height();
  // A day column is three of these units wide. An average of 5 gives 5 + 3 = 8, so a column takes
  // 24 pixels and the seven columns 168, plus a margin of 4 on either side.
  CellWidth = RoundEven(average + 6 * average / 10);
  RowHeight = RoundEven(height + height / 3);
  // The eight rows are the header, the weekday names and six weeks.
  setFixedSize(21 * CellWidth + 8, 8 * RowHeight + 2);
  const TCalendarSections& sections = edit->Sections();
  // Today stands in when the edit is empty, unsectioned, null or out of range.
  if (edit->GetValueText().empty() || !sections.Sectioned() || sections.IsNull() || sections.IsOutOfRange())
    SelectedDate = DateOf(ClockNow());
  else
    SelectedDate = sections.Time().GetValue();
  // year_, month_ and day_ repeat SelectedDate in parts and must change together with it, as
  // MoveBy does.
  const TDateParts date = DecodeDate(SelectedDate);
  year_ = date.Year;
  month_ = date.Month;
  day_ = date.Day;
  FillDays();
}

// Lays the month out in 42 cells, with the first day's weekday number as its cell. A 30-day month
// with first = 4 fills cells 4 to 33, and day 10 falls in cell 4 + 10 - 1 = 13. The blanks in the
// other cells are what painting and mouse selection test for.
void TfrmCalPop::FillDays() {
  const int first = DayOfWeek(EncodeDate(year_, month_, 1));
  const int last = first + DaysInAMonth(year_, month_) - 1;
  for (int i = 1; i <= 42; ++i)
    Days[i - 1] = i >= first && i <= last ? QString::number(i - first + 1) : QStringLiteral("  ");
  SelectedCell = first + day_ - 1;
}

// Every later change of the selected date passes through here. A date that cannot be encoded is
// refused before anything is touched. Within the month only the selected cell is worked out again;
// a new month refills the cells and sets PreviousCell to 0, as the old number means nothing there.
void TfrmCalPop::MoveBy(int days) {
  const TDateTime moved = SelectedDate + days;
  if (!IsEncodableDate(moved)) return;
  PreviousCell = SelectedCell;
  const int old_year = year_, old_month = month_;
  SelectedDate = moved;
  const TDateParts date = DecodeDate(SelectedDate);
  year_ = date.Year;
  month_ = date.Month;
  day_ = date.Day;
  if (year_ != old_year || month_ != old_month) {
    PreviousCell = 0;
    FillDays();
  } else {
    SelectedCell = DayOfWeek(EncodeDate(year_, month_, 1)) + day_ - 1;
  }
  update();
}

// Steps back by the length of the preceding month: 15 May less 30 days is 15 April. In March a day
// beyond February's end is pulled back first, so in a 28-day year 31 March becomes 28 March and
// then 28 February. January uses December's 31 days directly, there being no month 0.
void TfrmCalPop::PageUp() {
  const int february = DaysInAMonth(year_, 2);
  if (month_ == 3 && day_ > february) MoveBy(february - day_);
  MoveBy(-(month_ == 1 ? 31 : DaysInAMonth(year_, month_ - 1)));
}

// Steps forward by the length of the current month: 15 April plus 30 days is 15 May. 31 January is
// first moved to 28 January in a 28-day year, and then to 28 February.
void TfrmCalPop::PageDown() {
  const int february = DaysInAMonth(year_, 2);
  if (month_ == 1 && day_ > february) MoveBy(february - day_);
  MoveBy(DaysInAMonth(year_, month_));
}

// The date is written before close(), since hiding the window ends the loop DropDown waits in.
void TfrmCalPop::Choose() {
  chosen_ = true;
  Dragging = false;
  edit_->SetDateValue(SelectedDate, true);
  close();
}

// Closes without writing to the edit, which keeps its value.
void TfrmCalPop::FormCancel() {
  Dragging = false;
  close();
}

void TfrmCalPop::keyPressEvent(QKeyEvent* event) {
  event->accept();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Choose(); break;
    case Qt::Key_Escape: FormCancel(); break;
    case Qt::Key_Left: MoveBy(-1); break;
    case Qt::Key_Right: MoveBy(1); break;
    case Qt::Key_Up: MoveBy(-7); break;
    case Qt::Key_Down: MoveBy(7); break;
    case Qt::Key_PageUp: PageUp(); break;
    case Qt::Key_PageDown: PageDown(); break;
    // Home goes a year forward and End a year back. The step is 366 days when a 29 February lies
    // between: 10 January 2024 gets it from the first test, 10 June 2023 from the second, as 365
    // days later is 9 June 2024.
    case Qt::Key_Home: {
      int days = 0;
      if (IsLeapYear(year_) && month_ <= 2) ++days;
      const TDateParts after = DecodeDate(SelectedDate + days + 365);
      if (IsLeapYear(after.Year) && after.Month > 3) ++days;
      MoveBy(days + 365);
      break;
    }
    // The mirror of Home: 10 June 2024 gets the extra day from the first test. 10 January 2025
    // gets it from the second, as 365 days earlier is 11 January 2024.
    case Qt::Key_End: {
      int days = 0;
      if (IsLeapYear(year_) && month_ > 3) ++days;
      const TDateParts after = DecodeDate(SelectedDate - days - 365);
      if (IsLeapYear(after.Year) && after.Month <= 2) ++days;
      MoveBy(-(days + 365));
      break;
    }
    default: break;
  }
}

// Cell 10 gives row 9 / 7 + 1 = 2 and column 10 - 7 = 3. The first week starts two rows down,
// below header and weekday names. A QRect made from two points includes both corners, hence the -
// 1 on the right and bottom.
QRect TfrmCalPop::CellRect(int k) const {
  const int row = (k - 1) / 7 + 1;
  const int column = k - 7 * (row - 1);
  return QRect(QPoint(4 + 3 * CellWidth * (column - 1), RowHeight * (row + 1) + 2),
               QPoint(4 + 3 * CellWidth * column - 1, RowHeight * (row + 2) + 2 - 1));
}

// Turns a point back into a cell by the geometry of CellRect, so the two must change together.
// With a RowHeight of 16, y = 55 gives 53 / 16 - 1 = 2.3, cut to row 2.
int TfrmCalPop::CellAt(const QPoint& point) const {
  const int x = point.x(), y = point.y();
  if (x <= 4 || x >= 21 * CellWidth + 4 || y <= 2 * RowHeight + 2 || y >= 8 * RowHeight + 2) return 0;
  const int row = static_cast<int>(std::trunc(static_cast<double>(y - 2) / RowHeight - 1));
  if (row < 1 || row > 6) return 0;
  for (int column = 1; column <= 7; ++column) {
    const int left = 4 + 3 * CellWidth * (column - 1);
    if (x >= left && x < left + 3 * CellWidth) return (row - 1) * 7 + column;
  }
  return 0;
}

// Cells within a month run in step with its days, so the difference of two cells is the number of
// days to move. Blank cells are ignored, which keeps a drag inside the month.
void TfrmCalPop::SelectCell(int cell) {
  if (cell < 1 || cell > 42 || Days[cell - 1].trimmed().isEmpty()) return;
  if (cell != SelectedCell) MoveBy(cell - SelectedCell);
}

void TfrmCalPop::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if (!rect().contains(at)) {
    QWidget::mousePressEvent(event);  // a press outside closes the popup
    return;
  }
  // This box and the one below are the arrow rectangles paintEvent draws, so both places must
  // change together. Paging returns before Dragging is set, so releasing the button leaves the
  // popup open.
  if (QRect(QPoint(4, 2), QPoint(20, 18)).contains(at)) {
    PageUp();
    return;
  }
  if (QRect(QPoint(21 * CellWidth - 12, 2), QPoint(21 * CellWidth + 4, 18)).contains(at)) {
    PageDown();
    return;
  }
  const int cell = CellAt(at);
  if (cell == 0) return;
  Dragging = true;
  // A press on a blank cell must not arm the drag, or the release would choose the day selected
  // before.
  if (Days[cell - 1].trimmed().isEmpty()) {
    Dragging = false;
    return;
  }
  SelectCell(cell);
}

void TfrmCalPop::mouseMoveEvent(QMouseEvent* event) {
  if (!Dragging) return;
  if (const int cell = CellAt(event->position().toPoint()); cell != 0) SelectCell(cell);
}

// Takes the day last selected, even if the pointer has left the grid since the press.
void TfrmCalPop::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && Dragging) Choose();
}

// was_active_ makes sure that a change reported before the popup first became active does not
// close it at once.
void TfrmCalPop::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  // Losing the activation closes the month without a change.
  if (isActiveWindow())
    was_active_ = true;
  else if (was_active_)
    FormCancel();
}

// Choosing, cancelling and a press outside all end in a hide, so this one call is enough to
// release the waiting loop.
void TfrmCalPop::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (OnHidden) OnHidden();
}

// The steps paint over one another, so their order counts: the selected day comes last because its
// bold number covers the plain one from the grid step.
void TfrmCalPop::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colours = palette();
  const QColor face = colours.color(QPalette::Button);
  const QColor highlight = colours.color(QPalette::Light);
  const QColor shadow = colours.color(QPalette::Dark);
  const int w = width(), h = height();
  painter.setFont(font_);
  // 1. The face inside a black rectangle, lit along the left and top.
  painter.fillRect(rect(), face);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, w - 1, h - 1);
  painter.setPen(highlight);
  painter.drawLine(1, 1, w - 2, 1);
  painter.drawLine(1, 1, 1, h - 2);
  painter.setPen(face);
  painter.drawLine(w - 2, 1, w - 2, h - 2);
  painter.drawLine(1, h - 2, w - 2, h - 2);
  // 2. The header: the selected date, bold.
  QFont bold = font_;
  bold.setBold(true);
  painter.setFont(bold);
  painter.setPen(Qt::black);
  painter.drawText(QRect(QPoint(20, 2), QPoint(w - 20, RowHeight)), Qt::AlignCenter,
                   QString::fromStdString(FormatDateTime("mmmm d, yyyy", SelectedDate)));
  // 3. The weekday row (fixed English names) and the etched line below it.
  painter.setFont(font_);
  static const char* const kWeekdays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
  for (int c = 0; c < 7; ++c)
    painter.drawText(QRect(4 + 3 * CellWidth * c, RowHeight + 2, 3 * CellWidth, RowHeight), Qt::AlignCenter,
                     QString::fromLatin1(kWeekdays[c]));
  const int line_y = 2 * RowHeight + 2 - 3;
  painter.setPen(shadow);
  painter.drawLine(4, line_y, 21 * CellWidth + 4, line_y);
  painter.setPen(highlight);
  painter.drawLine(4, line_y + 1, 21 * CellWidth + 4, line_y + 1);
  // 4. The day grid.
  painter.setPen(Qt::black);
  for (int k = 1; k <= 42; ++k) painter.drawText(CellRect(k), Qt::AlignCenter, Days[k - 1]);
  // 5. The arrow buttons.
  auto button = [&](const QRect& box, bool left) {
    painter.fillRect(box, face);
    painter.setPen(Qt::black);
    // drawRect reaches one pixel beyond the rectangle's size, so the outline is drawn one smaller
    // to stay inside the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(highlight);
    painter.drawLine(box.left() + 1, box.top() + 1, box.right() - 1, box.top() + 1);
    painter.drawLine(box.left() + 1, box.top() + 1, box.left() + 1, box.bottom() - 1);
    const QPoint centre = box.center();
    QPolygon triangle;
    if (left)
      triangle << QPoint(centre.x() - 2, centre.y()) << QPoint(centre.x() + 2, centre.y() - 4)
               << QPoint(centre.x() + 2, centre.y() + 4);
    else
      triangle << QPoint(centre.x() + 2, centre.y()) << QPoint(centre.x() - 2, centre.y() - 4)
               << QPoint(centre.x() - 2, centre.y() + 4);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawPolygon(triangle);
    // A brush left black would fill the outline drawn for the next button.
    painter.setBrush(Qt::NoBrush);
  };
  button(QRect(QPoint(4, 2), QPoint(20, 18)), true);
  button(QRect(QPoint(21 * CellWidth - 12, 2), QPoint(21 * CellWidth + 4, 18)), false);
  // 6. The selected day, bold in a sunken frame.
  if (SelectedCell >= 1 && SelectedCell <= 41 && !Days[SelectedCell - 1].trimmed().isEmpty()) {
    const QRect box = CellRect(SelectedCell);
    painter.setPen(shadow);
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(highlight);
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, Days[SelectedCell - 1]);
  }
}

}  // namespace qv
