/*
 * Lays a date range out as a grid of weeks, keeps each day's items in a linked list and paints
 * them. SetRange fixes the numbering the rest relies on: cell 0 is a Sunday, cell / 7 + 1 is the
 * grid row (row 0 holds the day names) and cell % 7 the column. FileItem and UnfileItem edit the
 * lists and report through InvalidateDay, which repaints the cell and passes a selected day on to
 * ItemChanged. Mouse releases reach the owner's callbacks through Clicked, and the menu entry
 * hands a list of new items to the calendar.
 */
#include "controls/edit_calendar_part.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "config/gui/color_value.h"
#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "foundation/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"

namespace qv {

namespace {

// The holiday colours, unselected and selected, and the default range around today.
constexpr std::int32_t kHolidayColor = 0xFFE0FF;
constexpr std::int32_t kSelectedHolidayColor = 0xFF80FF;
constexpr int kDaysBeforeToday = 7320;
constexpr int kDaysAfterToday = 7280;

// With DayOfWeek running from 1 for Sunday to 7 for Saturday, a Wednesday (4) goes back 3 days
// here and forward 3 in SaturdayOf. DateOf drops the time of day, so both give whole days.
TDateTime SundayOf(TDateTime date) { return DateOf(date) - (DayOfWeek(date) - 1); }
TDateTime SaturdayOf(TDateTime date) { return DateOf(date) + (7 - DayOfWeek(date)); }

QFont DayFont(const QFont& base) {
  QFont font = base;
  font.setPointSize(6);
  return font;
}

}  // namespace

TEditCalendarPopup::TEditCalendarPopup(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint), label_(new QLabel(this)) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_);
  label_->setAlignment(Qt::AlignCenter);
  const QFontMetrics metrics(font());
  // The size is fixed once from a sample date, so ShowDate can place the right edge by width()
  // whatever date is shown.
  setFixedSize(metrics.horizontalAdvance(QStringLiteral("88/88/8888")) + 12, metrics.height() + 12);
}

void TEditCalendarPopup::ShowDate(TDateTime date, int right, int y) {
  label_->setText(QString::fromStdString(FormatDateTime("mm/dd/yyyy", date)));
  move(right - width(), y);
  if (!isVisible()) show();
}

std::string TEditCalendarPopup::Text() const { return label_->text().toStdString(); }

// SetRange needs the header row to exist, and the slider handlers need date_tip_. SizeChanged is
// called by hand for the first layout; within a constructor the call reaches this class's version,
// not that of a derived class.
TEditCalendarPart::TEditCalendarPart(TEditCalendar* calendar, QWidget* parent)
    : TCalendarGridBase(parent), Calendar(calendar) {
  SelectedDate = DateOf(ClockNow());
  SetColCount(7);
  SetRowCount(2);
  SetFixedRows(1);
  SetGridColor(ColorFromBGR(clSilver));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  menu_ = new QMenu(this);
  new_schedule_item_ = menu_->addAction(QStringLiteral("New Schedule..."));
  QObject::connect(new_schedule_item_, &QAction::triggered, [this] { NewScheduleCommand(); });
  date_tip_ = new TEditCalendarPopup(this);
  QScrollBar* bar = verticalScrollBar();
  // sliderMoved comes only with movement, so a press has to show the tip by itself.
  QObject::connect(bar, &QScrollBar::sliderPressed, [this] { ThumbMoved(verticalScrollBar()->sliderPosition()); });
  QObject::connect(bar, &QScrollBar::sliderMoved, [this](int position) { ThumbMoved(position); });
  QObject::connect(bar, &QScrollBar::sliderReleased, [this] { date_tip_->hide(); });
  // SetRange takes the end first. The default range reaches about twenty years to either side of
  // today.
  SetRange(SelectedDate + kDaysAfterToday, SelectedDate - kDaysBeforeToday);
  SizeChanged();
}

TEditCalendarPart::~TEditCalendarPart() {
  // Freeing an item unfiles it, which calls InvalidateDay; with Active cleared that neither
  // repaints nor calls ItemChanged during destruction.
  Active = false;
  FreeItems([](const TEditCalendarItem&) { return true; });
}

void TEditCalendarPart::SetRange(TDateTime end, TDateTime start) {
  // start is limited first, and to a week less than end may reach, so the second clamp gets a
  // lower bound below its upper one, as std::clamp requires.
  start = std::clamp(start, kMinDateTime + 7, kMaxDateTime - 14);
  end = std::clamp(end, start, kMaxDateTime - 7);
  const TDateTime begin = SundayOf(start);
  const TDateTime last = SaturdayOf(end);
  // The rows count the header and run past the range. A single week has last - begin = 6, so 13 /
  // 7 = 1.86 rounds to 2, plus 1 gives 3 rows and 21 cells; CellOfDate therefore also accepts
  // dates shortly after end_date_.
  const int rows = RoundToEven((last - begin + 7) / 7) + 1;
  // The items have to be freed while cells_ still holds them under the old numbering; assign only
  // drops the pointers.
  FreeItems([](const TEditCalendarItem&) { return true; });
  begin_date_ = begin;
  end_date_ = last;
  cells_.assign(static_cast<std::size_t>(rows) * 7, nullptr);
  SetRowCount(rows);
  viewport()->update();
}

TEditCalendarItem* TEditCalendarPart::CellItems(int cell) const {
  if (cell < 0 || cell >= CellCount()) return nullptr;
  return cells_[static_cast<std::size_t>(cell)];
}

int TEditCalendarPart::CellOfDate(TDateTime date) const {
  // The range checks are made on doubles, because converting NaN or a value too large for int is
  // undefined. A time of day does not matter: begin_date_ + 20.75 is cell 20.
  if (!std::isfinite(date)) return -1;
  const double day = DateOf(date);
  if (day < begin_date_) return -1;
  const double index = day - begin_date_;
  if (index >= static_cast<double>(CellCount())) return -1;
  return static_cast<int>(index);
}

// An item is taken out of its old cell before the new one is looked up, so a changed StartDate
// never leaves it in two lists. A new item becomes the head, so a cell lists the latest filed
// first.
bool TEditCalendarPart::FileItem(TEditCalendarItem* item) {
  if (item->Calendar && item->Calendar != Calendar) return false;
  if (item->CellIndex >= 0) UnfileItem(item);
  const int cell = CellOfDate(item->StartDate);
  if (cell < 0) {
    // Without a calendar the item counts as unfiled, and Refile leaves it alone until it is filed
    // again.
    item->Calendar = nullptr;
    return false;
  }
  item->Next = cells_[static_cast<std::size_t>(cell)];
  cells_[static_cast<std::size_t>(cell)] = item;
  item->CellIndex = cell;
  item->Calendar = Calendar;
  InvalidateDay(cell);
  return true;
}

void TEditCalendarPart::UnfileItem(TEditCalendarItem* item) {
  const int cell = item->CellIndex;
  if (cell < 0 || cell >= CellCount()) {
    item->CellIndex = -1;
    return;
  }
  InvalidateDay(cell);
  // The walk goes along the links rather than the items, so removing the head needs no case of its
  // own. Calendar stays set, so the item can be filed again.
  TEditCalendarItem** link = &cells_[static_cast<std::size_t>(cell)];
  while (*link && *link != item) link = &(*link)->Next;
  if (*link) *link = item->Next;
  item->Next = nullptr;
  item->CellIndex = -1;
}

void TEditCalendarPart::FreeItems(const std::function<bool(const TEditCalendarItem&)>& which) {
  for (std::size_t cell = 0; cell < cells_.size(); ++cell) {
    TEditCalendarItem* item = cells_[cell];
    while (item) {
      if (which(*item)) {
        delete item;  // filed items belong to the calendar; freeing one unfiles it and its chain
        // The deletion may have freed other items too, item->Next among them, so the walk starts
        // again at the cell's head. Items that `which` rejects stay in the list and may be asked
        // about several times.
        item = cells_[cell];
      } else {
        item = item->Next;
      }
    }
  }
}

int TEditCalendarPart::SelectedCount() const {
  const TGridRect& s = Selection();
  if (s.IsEmpty()) return 0;
  return (s.Right - s.Left + 1) * (s.Bottom - s.Top + 1);
}

// Grid row 1 is the first week, hence the - 1. With columns 1 to 3 and rows 2 to 3 selected, n = 4
// is one row down and one column in: row 3, column 2, or begin_date_ + 16.
TDateTime TEditCalendarPart::SelectedDateAt(int n) const {
  if (n < 0 || n >= SelectedCount()) return 0;
  const TGridRect& s = Selection();
  const int width = s.Right - s.Left + 1;
  return begin_date_ + (s.Top + n / width - 1) * 7 + (s.Left + n % width);
}

TEditCalendarItem* TEditCalendarPart::SelectedItemsAt(int n) const {
  if (n < 0 || n >= SelectedCount()) return nullptr;
  const TGridRect& s = Selection();
  const int width = s.Right - s.Left + 1;
  return CellItems((s.Top + n / width - 1) * 7 + (s.Left + n % width));
}

// The start and end cover whole weeks, from the Sunday of the top row to the Saturday of the
// bottom row, whichever columns are selected.
TDateTime TEditCalendarPart::SelectionStartDate() const {
  const TGridRect& s = Selection();
  if (s.IsEmpty()) return 0;
  return begin_date_ + (s.Top - 1) * 7;
}

TDateTime TEditCalendarPart::SelectionEndDate() const {
  const TGridRect& s = Selection();
  if (s.IsEmpty()) return 0;
  return begin_date_ + (s.Bottom - 1) * 7 + 6;
}

// The inverse of the numbering in SelectedDateAt: with columns 1 to 3 and rows 2 to 3 selected,
// cell 16 is row 3, column 2 and gives 1 * 3 + 1 = 4.
int TEditCalendarPart::SelectedIndexOfCell(int cell) const {
  const TGridRect& s = Selection();
  const int row = cell / 7 + 1;
  const int col = cell % 7;
  if (!s.Contains(col, row)) return -1;
  return (row - s.Top) * (s.Right - s.Left + 1) + (col - s.Left);
}

void TEditCalendarPart::InvalidateDay(int cell) {
  if (!Active) return;
  InvalidateCell(cell % 7, cell / 7 + 1);
  const int index = SelectedIndexOfCell(cell);
  if (index >= 0 && ItemChanged) ItemChanged(index);
}

void TEditCalendarPart::ScrollToDate(bool select) {
  // The flag stays set while the selection and the top row change, so code run by those calls can
  // tell this from a user's action.
  Scrolling = true;
  if (select && CellCount() > 7) {
    // A date outside the range selects the range's first or last day.
    const int last_cell = std::max(0, CellOfDate(end_date_));
    int cell = CellOfDate(SelectedDate);
    if (cell < 0 || cell > last_cell) cell = SelectedDate < begin_date_ ? 0 : last_cell;
    const TDateParts parts = DecodeDate(begin_date_ + cell);
    int first = CellOfDate(EncodeDate(parts.Year, parts.Month, 1));
    // The first of the month lies before the range when the range begins in mid-month; the first
    // week is then the top row.
    if (first < 0) first = 0;
    SelectCell(cell % 7, cell / 7 + 1);
    SetTopRow(first / 7 + 1);
    // This comes last because making the month's first week the top row can leave the selected
    // week below a low viewport.
    ScrollIntoView(cell % 7, cell / 7 + 1);
  }
  Scrolling = false;
  viewport()->update();
}

TDateTime TEditCalendarPart::DateAtThumb(int position) const {
  // Position 0 is the first row below the header: position 3 gives row 4 and begin_date_ + 21.
  const int row = std::clamp(FixedRows() + position, FixedRows(), MaxTopRow());
  return begin_date_ + (row - 1) * 7;
}

void TEditCalendarPart::ThumbMoved(int position) {
  const QPoint right_edge = mapToGlobal(QPoint(width(), 0));
  date_tip_->ShowDate(DateAtThumb(position), right_edge.x() - 25, QCursor::pos().y());
}

void TEditCalendarPart::hideEvent(QHideEvent* event) {
  // The tip is a window of its own, so Qt does not hide it along with the grid.
  date_tip_->hide();
  TCalendarGridBase::hideEvent(event);
}

void TEditCalendarPart::SizeChanged() {
  const int line = GridLineWidth();
  // Five full columns and two half-width weekend columns make six day widths, with six lines
  // between them. A viewport of 606 pixels and lines of 1 give 100 and 50. The minimum of 2 leaves
  // the weekend at least one pixel.
  const int day_width = std::max(2, (viewport()->width() - 6 * line) / 6);
  for (int col = 0; col < 7; ++col) SetColWidth(col, col == 0 || col == 6 ? day_width / 2 : day_width);
  const int text_height = QFontMetrics(font()).height();
  SetFixedRowHeight(0, text_height + 4);
  // Six week rows fill the space below the header, enough for any month, since none touches more
  // than six weeks.
  SetDefaultRowHeight(std::max(1, (viewport()->height() - 6 * line - text_height - 4) / 6));
}

bool TEditCalendarPart::IsHolidayCell(int cell) const {
  for (const TEditCalendarItem* item = CellItems(cell); item; item = item->Next)
    if (item->Holiday) return true;
  return false;
}

void TEditCalendarPart::DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool selected) {
  if (row == 0) {
    painter.setPen(palette().buttonText().color());
    painter.drawText(rect, Qt::AlignCenter,
                     QString::fromStdString(FormatSettings().ShortDayNames[static_cast<std::size_t>(col)]));
    return;
  }
  const int cell = (row - 1) * 7 + col;
  const TDateTime day = begin_date_ + cell;
  // Weekend columns are coloured as holidays even without a holiday item.
  const bool holiday = col == 0 || col == 6 || IsHolidayCell(cell);
  QColor background;
  QColor text = Qt::black;
  if (selected) {
    background = holiday ? ColorFromBGR(kSelectedHolidayColor) : palette().highlight().color();
    text = palette().highlightedText().color();
  } else if (holiday) {
    background = ColorFromBGR(kHolidayColor);
  } else {
    background = DecodeDate(day).Month % 2 == 1 ? ColorFromBGR(clSilver) : palette().base().color();
  }
  painter.fillRect(rect, background);
  painter.setPen(text);
  DrawDayText(painter, rect, day);
  DrawBars(painter, rect, rect.top() + QFontMetrics(DayFont(font())).height() + 1, cell);
}

void TEditCalendarPart::DrawDayText(QPainter& painter, const QRect& rect, TDateTime day) const {
  const QFont font = DayFont(this->font());
  const QFontMetrics metrics(font);
  const TDateParts parts = DecodeDate(day);
  std::string text;
  if (parts.Day != 1) {
    text = FormatDateTime("d", day);
  } else {
    // The year is left out only when it equals that of the top visible week. If that week begins
    // on 31 December, the 1 January in it shows its year. The text thus depends on the scroll
    // position.
    const TDateTime top_week = begin_date_ + (TopRow() - 1) * 7;
    const bool same_year = parts.Year == DecodeDate(top_week).Year;
    text = FormatDateTime(same_year ? "mmmm d" : "mmmm d, yy", day);
    if (metrics.horizontalAdvance(QString::fromStdString(text)) > rect.width())
      text = FormatDateTime(same_year ? "mmm d" : "mmm d, yy", day);
  }
  painter.setFont(font);
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(text));
}

void TEditCalendarPart::DrawBars(QPainter& painter, const QRect& rect, int top, int cell) const {
  int count = 0;
  for (const TEditCalendarItem* item = CellItems(cell); item; item = item->Next)
    if (!item->Holiday) ++count;
  // This also keeps the division by count below from dividing by zero.
  if (count == 0) return;
  const int height = rect.bottom() + 1 - top - 1;
  // Bars share the width once 6 pixels each no longer fit: 41 pixels and 10 events give 4 each.
  // With more events than pixels the width is 0 and no bar is drawn.
  const int bar_width = std::min(6, (rect.width() - 1) / count);
  if (height <= 0 || bar_width <= 0) return;
  // The span is in tenths of an hour, 80 for 9 to 17. When it is 0, timed items fill the whole
  // bar, which avoids a division by zero.
  const int hours = (EndHour - BeginHour) * 10;
  int x = rect.left() + 1;
  for (const TEditCalendarItem* item = CellItems(cell); item; item = item->Next) {
    if (item->Holiday) continue;
    int from = 0;
    int to = height;
    if (item->IsTimed() && hours != 0) {
      // A day has 240 tenths of an hour. With hours 9 to 17 and a height of 80, 10:30 is 105 - 90
      // = 15 and 12:00 is 30, so pixels 15 to 30 are filled.
      from = MulDivEven(RoundToEven(TimeOf(item->StartDate) * 240 - BeginHour * 10), height, hours);
      to = MulDivEven(RoundToEven(TimeOf(item->EndDate) * 240 - BeginHour * 10), height, hours);
    }
    const bool deleted = Calendar && Calendar->IsRecordDeleted(item->ShownRecord());
    const QColor fill = deleted ? ColorFromBGR(clSilver) : ColorFromBGR(item->ShownColor());
    const QColor frame = deleted ? ColorFromBGR(clSilver) : ColorFromBGR(clBlack);
    const QRect bar(x, top, bar_width, height);
    // Times outside the editor's hours give offsets below 0 or above height and are cut here. An
    // item wholly outside gets no fill but keeps its frame.
    const QRect covered = QRect(x, top + std::max(0, from), bar_width, std::min(height, to) - std::max(0, from));
    if (covered.height() > 0) painter.fillRect(covered & bar, fill);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size; the adjustment
    // keeps the frame inside the bar.
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    x += bar_width;
  }
}

void TEditCalendarPart::mousePressEvent(QMouseEvent* event) {
  TakeFocus();
  // A right press only takes the focus and leaves the selection, so the menu works on the days
  // already selected.
  if (event->button() == Qt::LeftButton) GridMousePress(event);
}

void TEditCalendarPart::mouseDoubleClickEvent(QMouseEvent* event) {
  TakeFocus();
  if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TEditCalendarPart::mouseReleaseEvent(QMouseEvent* event) {
  GridMouseRelease(event);
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  // The owner's callbacks run before the menu opens, so they have seen the selection its command
  // will use.
  Clicked();
  if (event->button() == Qt::RightButton && Calendar && Calendar->CanModify())
    menu_->popup(event->globalPosition().toPoint());
}

void TEditCalendarPart::Clicked() {
  if (!Active) return;
  if (OnChange) OnChange();
  if (OnSelect) OnSelect();
  if (OnHeaderUpdate) OnHeaderUpdate();
}

// Builds one item for each day of the selected weeks, in date order; two selected rows give 14.
// The selected columns go along separately, so the handler can tell which weekdays were chosen.
void TEditCalendarPart::NewScheduleCommand() {
  if (!Calendar || !Calendar->OnNewItem || SelectedCount() == 0) return;
  const TDateTime first = SelectionStartDate();
  const TDateTime last = SelectionEndDate();
  TEditCalendarItem* items = nullptr;
  TEditCalendarItem** tail = &items;
  for (TDateTime day = first; day <= last; day += 1) {
    auto* item = new TEditCalendarItem;  // handed to the owner, or freed below
    // The field is set directly: the items are not filed here, and Next serves to link the list
    // being built.
    item->StartDate = day;
    *tail = item;
    tail = &item->Next;
  }
  // A true answer means the handler has taken over the items; otherwise the whole list is freed
  // here.
  if (!Calendar->OnNewItem(items, first, last, SelectionLeftColumn(), SelectionRightColumn()))
    TEditCalendar::FreeCalendarItems(items);
}

}  // namespace qv
