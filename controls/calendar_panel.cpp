/*
 * Runs the navigation row above the month grid and keeps it in step with the grid's date. A button
 * goes through MoveBy and a box choice through BoxChosen; both work out a date and hand it to
 * GoTo, which moves the grid, refreshes the header and then runs the grid's OnSelect. UpdateHeader
 * refills the boxes from the grid's range and stores the month and year of their first entries,
 * which BoxChosen needs to turn an index back into a date. While it refills them, updating_ makes
 * BoxChosen do nothing.
 */
#include "controls/calendar_panel.h"

#include <QBitmap>
#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPolygon>
#include <QToolButton>
#include <algorithm>

#include "controls/edit_calendar.h"
#include "controls/edit_calendar_part.h"
#include "platform/rtl/format_settings.h"

namespace qv {

namespace {

constexpr int kToolHeight = 25;
constexpr int kButtonWidth = 23;
constexpr int kButtonHeight = 22;
constexpr int kBoxTop = 2;
constexpr int kBoxHeight = 23;
constexpr int kYearBoxWidth = 60;
constexpr int kGap = 3;
constexpr int kImageSize = 16;

}  // namespace

// Indexes 0 and 1 point left, the others right; 0 and 3 get two triangles. The group is centred:
// two triangles of 5 pixels start at (16 - 10) / 2 = 3, a single one at 11 / 2 = 5.
QPixmap CalendarToolbarImage(int index) {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::white);
  {
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const bool left = index < 2;
    const int arrows = index == 0 || index == 3 ? 2 : 1;
    const int span = 5;
    const int start = (kImageSize - arrows * span) / 2;
    for (int k = 0; k < arrows; ++k) {
      const int x = start + k * span;
      QPolygon triangle;
      if (left)
        triangle << QPoint(x, 8) << QPoint(x + span, 3) << QPoint(x + span, 13);
      else
        triangle << QPoint(x + span, 8) << QPoint(x, 3) << QPoint(x, 13);
      painter.drawPolygon(triangle);
    }
  }
  // The mask turns the white ground transparent. It is set after the painter's block has ended,
  // because a pixmap must not get a new mask while it is being painted on.
  pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
  return pixmap;
}

TCalendarPanel::TCalendarPanel(TEditCalendar* calendar, QWidget* parent) : QWidget(parent) {
  month_grid_ = new TEditCalendarPart(calendar, this);
  static const char* const kNames[4] = {"PreviousYear", "PreviousMonth", "NextMonth", "NextYear"};
  for (int bar = 0; bar < 2; ++bar) tool_bars_[bar] = new QWidget(this);
  for (int i = 0; i < 4; ++i) {
    // i / 2 picks the bar and i % 2 the place in it. The names, the images and the connections
    // below share this order, so a change to one must be made in the others.
    auto* button = new QToolButton(tool_bars_[i / 2]);
    button->setObjectName(kNames[i]);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry((i % 2) * kButtonWidth, 0, kButtonWidth, kButtonHeight);
    buttons_[i] = button;
  }
  month_box_ = new QComboBox(this);
  month_box_->setObjectName("MonthBox");
  year_box_ = new QComboBox(this);
  year_box_->setObjectName("YearBox");
  QObject::connect(buttons_[0], &QToolButton::clicked, [this] { MoveBy(-12); });
  QObject::connect(buttons_[1], &QToolButton::clicked, [this] { MoveBy(-1); });
  QObject::connect(buttons_[2], &QToolButton::clicked, [this] { MoveBy(1); });
  QObject::connect(buttons_[3], &QToolButton::clicked, [this] { MoveBy(12); });
  QObject::connect(month_box_, &QComboBox::activated, [this](int) { BoxChosen(); });
  QObject::connect(year_box_, &QComboBox::activated, [this](int) { BoxChosen(); });
}

void TCalendarPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutPanel();
}

void TCalendarPanel::LayoutPanel() {
  if (width() == last_width_ && height() == last_height_) return;
  last_width_ = width();
  last_height_ = height();
  month_grid_->setGeometry(0, kToolHeight, width(), std::max(0, height() - kToolHeight));
  const int bar_width = 2 * kButtonWidth;
  tool_bars_[0]->setGeometry(0, 0, bar_width, kToolHeight);
  // The month box takes what is left over. The 69 is the year box (60) and three gaps of 3: at a
  // width of 300 it gets 300 - 92 - 69 = 139, and the right bar then ends exactly at 300.
  const int month_width = std::max(0, width() - 4 * kButtonWidth - 69);
  const int month_left = bar_width + kGap;
  month_box_->setGeometry(month_left, kBoxTop, month_width, kBoxHeight);
  const int year_left = month_left + month_width + kGap;
  year_box_->setGeometry(year_left, kBoxTop, kYearBoxWidth, kBoxHeight);
  tool_bars_[1]->setGeometry(year_left + kYearBoxWidth + kGap, 0, bar_width, kToolHeight);
}

void TCalendarPanel::AssignImages() {
  for (int i = 0; i < 4; ++i) {
    buttons_[i]->setIcon(QIcon(CalendarToolbarImage(i)));
    buttons_[i]->setIconSize(QSize(kImageSize, kImageSize));
  }
}

TDateTime TCalendarPanel::CurrentDate() const {
  const TDateTime first = month_grid_->SelectedDateAt(0);
  return month_grid_->SelectedCount() > 0 ? first : month_grid_->SelectedDate;
}

bool TCalendarPanel::InRange(TDateTime date) const {
  return date >= month_grid_->BeginDate() && date <= month_grid_->EndDate();
}

void TCalendarPanel::UpdateHeader() {
  updating_ = true;
  const TDateParts current = DecodeDate(CurrentDate());
  const int first_year = DecodeDate(month_grid_->BeginDate()).Year;
  const int last_year = DecodeDate(month_grid_->EndDate()).Year;
  auto first_of = [](int year, int month, TDateTime& date) { return TryEncodeDate(year, month, 1, date); };
  TDateTime date = 0;

  year_box_->clear();
  year_base_ = 0;
  int year_index = -1;
  for (int year = first_year; year <= last_year; ++year) {
    // A year is listed when the first of the current month falls within the range in that year.
    // The range has no holes, so the listed years follow one another and year_base_ plus an index
    // names the right one; the months below work the same way.
    if (!first_of(year, current.Month, date) || !InRange(date)) continue;
    if (year_box_->count() == 0) year_base_ = year;
    if (year == current.Year) year_index = year_box_->count();
    year_box_->addItem(QString::number(year));
  }
  // An index of -1 leaves the box without a choice when the current year is not listed.
  year_box_->setCurrentIndex(year_index);

  month_box_->clear();
  month_base_ = 1;
  int month_index = -1;
  const auto& names = FormatSettings().LongMonthNames;
  for (int month = 1; month <= 12; ++month) {
    if (!first_of(current.Year, month, date) || !InRange(date)) continue;
    if (month_box_->count() == 0) month_base_ = month;
    if (month == current.Month) month_index = month_box_->count();
    month_box_->addItem(QString::fromStdString(names[static_cast<std::size_t>(month - 1)]));
  }
  month_box_->setCurrentIndex(month_index);

  // Months are counted in one run so that steps cross year ends: January 2024 is 24288, one less
  // is 24287, and that splits into 24287 / 12 = 2023 and 24287 % 12 + 1 = 12, December 2023.
  const int index = current.Year * 12 + current.Month - 1;
  auto month_start = [&](int months_on, TDateTime& result) {
    const int target = index + months_on;
    return first_of(target / 12, target % 12 + 1, result);
  };
  buttons_[0]->setEnabled(month_start(-12, date) && InRange(date));
  buttons_[1]->setEnabled(month_start(-1, date) && InRange(date));
  buttons_[2]->setEnabled(month_start(1, date) && date <= month_grid_->EndDate());
  buttons_[3]->setEnabled(month_start(12, date) && InRange(date));
  updating_ = false;
}

void TCalendarPanel::MoveBy(int months) {
  const TDateParts current = DecodeDate(CurrentDate());
  const int target = current.Year * 12 + current.Month - 1 + months;
  const int year = target / 12;
  const int month = target % 12 + 1;
  // A day the target month lacks (the 31st, 29 February) becomes its last day.
  const int day = std::min(current.Day, DaysInAMonth(year, month));
  TDateTime date = 0;
  if (TryEncodeDate(year, month, day, date)) GoTo(date);
}

void TCalendarPanel::BoxChosen() {
  if (updating_) return;
  const TDateParts current = DecodeDate(CurrentDate());
  // A box without a choice leaves its part of the date as it is. The new date is the first of the
  // month, unlike MoveBy, which keeps the day where it can.
  const int year = year_box_->currentIndex() >= 0 ? year_base_ + year_box_->currentIndex() : current.Year;
  const int month = month_box_->currentIndex() >= 0 ? month_base_ + month_box_->currentIndex() : current.Month;
  TDateTime date = 0;
  if (TryEncodeDate(year, month, 1, date)) GoTo(date);
}

void TCalendarPanel::GoTo(TDateTime date) {
  // The date is set first because scrolling and the header both read the grid's state. OnSelect
  // comes last, so its handler finds the header already up to date.
  month_grid_->SelectedDate = date;
  month_grid_->ScrollToDate(true);
  UpdateHeader();
  // The schedule follows the new selection.
  if (month_grid_->OnSelect) month_grid_->OnSelect();
}

}  // namespace qv
