// The month grid and its header, probed on the pixels it paints: the item bars and the part of
// the hours they cover, holiday and month colours, the day texts, the header's boxes and
// buttons at the ends of the range, and the date tip.

#include "controls/edit_calendar_part.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QScrollBar>
#include <QToolButton>
#include <vector>

#include "config/gui/color_value.h"
#include "tests/controls/calendar_fixture.h"

namespace qv {
namespace {

using testing_support::At;
using testing_support::CalendarFixture;
using testing_support::Day;
using testing_support::MakeItem;

class MonthGridTest : public CalendarFixture {
protected:
  QImage Shot() const { return Grid()->viewport()->grab().toImage(); }
  // The rows of column x inside [top, bottom] whose pixel has the colour.
  static std::vector<int> RowsOf(const QImage& image, int x, int top, int bottom, const QColor& color) {
    std::vector<int> rows;
    for (int y = top; y <= bottom; ++y)
      if (QColor(image.pixel(x, y)) == color) rows.push_back(y);
    return rows;
  }
  // The columns of row y inside [left, right] whose pixel has the colour.
  static std::vector<int> ColsOf(const QImage& image, int y, int left, int right, const QColor& color) {
    std::vector<int> cols;
    for (int x = left; x <= right; ++x)
      if (QColor(image.pixel(x, y)) == color) cols.push_back(x);
    return cols;
  }
};

TEST_F(MonthGridTest, LayoutFillsSixWeeksAndShowsTheWeekOfTheFirstOfTheMonth) {
  const int line = Grid()->GridLineWidth();
  const int width = Grid()->viewport()->width();
  const int day_width = (width - 6 * line) / 6;
  EXPECT_EQ(Grid()->ColWidth(0), day_width / 2);
  EXPECT_EQ(Grid()->ColWidth(3), day_width);
  EXPECT_EQ(Grid()->ColWidth(6), day_width / 2);
  EXPECT_EQ(Grid()->VisibleRowCount(), 6);
  // Today (Wednesday the 11th) is selected and the week of 1 March is the top row.
  EXPECT_EQ(Grid()->SelectedCount(), 1);
  EXPECT_EQ(Grid()->SelectedDateAt(0), Day(11));
  EXPECT_EQ(Grid()->BeginDate() + (Grid()->TopRow() - 1) * 7, Day(1));
}

TEST_F(MonthGridTest, BarCoversTheItemsPartOfTheHours) {
  // Hours 9 to 17: 13:00 to 15:00 fills the bar from half to three quarters of its height.
  calendar_->SetBeginHour(9);
  calendar_->SetEndHour(17);
  File(MakeItem(At(18, 13), At(18, 15), 0x0000FF));
  const QRect cell = DayRect(Day(18));
  const QImage image = Shot();
  const int x = cell.left() + 1 + 3;  // inside the first bar
  const std::vector<int> frame = RowsOf(image, cell.left() + 1, cell.top(), cell.bottom(), Qt::black);
  ASSERT_FALSE(frame.empty());
  const int top = frame.front();
  const int height = frame.back() - top + 1;
  const std::vector<int> red = RowsOf(image, x, cell.top(), cell.bottom(), Qt::red);
  ASSERT_FALSE(red.empty());
  EXPECT_EQ(red.front() - top, RoundToEven(height * 0.5));
  EXPECT_EQ(red.back() + 1 - top, RoundToEven(height * 0.75));

  // Without a time of day (or without an end) the bar is filled whole.
  File(MakeItem(Day(25), 0, 0x00FF00));
  const QRect other = DayRect(Day(25));
  const QImage again = Shot();
  const std::vector<int> green = RowsOf(again, other.left() + 4, other.top(), other.bottom(), Qt::green);
  const std::vector<int> box = RowsOf(again, other.left() + 1, other.top(), other.bottom(), Qt::black);
  ASSERT_FALSE(green.empty());
  EXPECT_EQ(green.front(), box.front() + 1);
  EXPECT_EQ(green.back(), box.back() - 1);
}

TEST_F(MonthGridTest, BarsShareTheCellAtMostSixPixelsEach) {
  struct Case {
    int cell_width;
    int items;
    int bar_width;
  } cases[] = {{20, 3, 6}, {20, 4, 4}, {40, 2, 6}};
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
  const std::int32_t numbers[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
  for (const Case& c : cases) {
    calendar_->ClearEvents();
    Grid()->SetColWidth(3, c.cell_width);
    for (int i = 0; i < c.items; ++i) File(MakeItem(Day(18), 0, numbers[i]));
    const QRect cell = DayRect(Day(18));
    ASSERT_EQ(cell.width(), c.cell_width);
    const QImage image = Shot();
    const int y = cell.bottom() - 4;
    // The newest item comes first in the cell's list, so it is drawn leftmost.
    std::vector<int> lefts;
    for (int i = c.items - 1; i >= 0; --i) {
      const std::vector<int> cols = ColsOf(image, y, cell.left(), cell.right(), colours[i]);
      ASSERT_FALSE(cols.empty()) << c.cell_width << "/" << c.items << " item " << i;
      lefts.push_back(cols.front());
    }
    for (std::size_t k = 1; k < lefts.size(); ++k)
      EXPECT_EQ(lefts[k] - lefts[k - 1], c.bar_width) << c.cell_width << "/" << c.items;
  }
}

TEST_F(MonthGridTest, CellColoursForHolidaysWeekendsMonthsAndDeletedItems) {
  TEditCalendarItem* holiday = File(MakeItem(Day(18)));
  holiday->MarkHoliday("Founders' Day");
  File(MakeItem(At(25, 10), At(25, 11), 0x0000FF, 40));
  calendar_->OnIsDeleted = [](std::int32_t record) { return record == 40; };
  const QImage image = Shot();
  auto corner = [&](TDateTime date) {
    const QRect r = DayRect(date);
    return QColor(image.pixel(r.right() - 1, r.bottom() - 1));
  };
  const QColor weekend = ColorFromBGR(0xFFE0FF);
  EXPECT_EQ(corner(Day(18)), weekend);                           // the holiday's Wednesday
  EXPECT_EQ(corner(Day(15)), weekend);                           // a Sunday
  EXPECT_EQ(corner(Day(21)), weekend);                           // a Saturday
  EXPECT_EQ(corner(Day(17)), ColorFromBGR(clSilver));            // March: an odd month
  EXPECT_EQ(corner(EncodeDate(2026, 4, 1)), QColor(Qt::white));  // April: an even one
  // The holiday draws no bar.
  const QRect wednesday = DayRect(Day(18));
  EXPECT_TRUE(ColsOf(image, wednesday.bottom() - 4, wednesday.left(), wednesday.left() + 8, Qt::black).empty());
  // The selected Wednesday is highlighted, a selected weekend day in its own colour.
  EXPECT_EQ(corner(Day(11)), Grid()->palette().highlight().color());
  // A deleted record's bar is silver, frame and fill.
  const QRect deleted = DayRect(Day(25));
  EXPECT_TRUE(ColsOf(image, deleted.bottom() - 4, deleted.left(), deleted.left() + 8, Qt::red).empty());
  EXPECT_TRUE(ColsOf(image, deleted.bottom() - 4, deleted.left(), deleted.left() + 8, Qt::black).empty());

  Grid()->SelectCell(0, Grid()->CellOfDate(Day(15)) / 7 + 1);
  const QImage selected = Shot();
  const QRect sunday = DayRect(Day(15));
  EXPECT_EQ(QColor(selected.pixel(sunday.right() - 1, sunday.bottom() - 1)), ColorFromBGR(0xFF80FF));
}

TEST_F(MonthGridTest, HeaderFollowsTheRangeAndTheSelectedDay) {
  TCalendarPanel* panel = calendar_->Panel();
  calendar_->SetBeginDate(EncodeDate(2026, 1, 1));  // Sunday 28 December 2025
  calendar_->SetEndDate(EncodeDate(2026, 3, 31));   // Saturday 4 April 2026
  Grid()->SelectedDate = EncodeDate(2026, 1, 31);
  Grid()->ScrollToDate(true);
  panel->UpdateHeader();
  auto entries = [](const QComboBox* box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdString());
    return texts;
  };
  EXPECT_EQ(entries(panel->YearBox()), std::vector<std::string>{"2026"});
  EXPECT_EQ(entries(panel->MonthBox()), (std::vector<std::string>{"January", "February", "March", "April"}));
  EXPECT_EQ(panel->MonthBox()->currentText(), "January");
  EXPECT_EQ(panel->MonthBase(), 1);
  EXPECT_EQ(panel->YearBase(), 2026);
  EXPECT_FALSE(panel->PreviousYearButton()->isEnabled());
  EXPECT_FALSE(panel->PreviousMonthButton()->isEnabled());
  EXPECT_TRUE(panel->NextMonthButton()->isEnabled());
  EXPECT_FALSE(panel->NextYearButton()->isEnabled());

  // The 31st moves to the last day of February; the schedule follows.
  QTest::mouseClick(panel->NextMonthButton(), Qt::LeftButton);
  EXPECT_EQ(Grid()->SelectedDateAt(0), EncodeDate(2026, 2, 28));
  EXPECT_EQ(Schedule()->ColCount(), 2);
  EXPECT_EQ(Grid()->BeginDate() + (Grid()->TopRow() - 1) * 7, EncodeDate(2026, 2, 1));
  QTest::mouseClick(panel->NextMonthButton(), Qt::LeftButton);
  EXPECT_EQ(Grid()->SelectedDateAt(0), EncodeDate(2026, 3, 28));
  EXPECT_TRUE(panel->NextMonthButton()->isEnabled());  // 1 April lies in the range
  // 28 April lies past the range: the last day of the range is taken.
  QTest::mouseClick(panel->NextMonthButton(), Qt::LeftButton);
  EXPECT_EQ(Grid()->SelectedDateAt(0), EncodeDate(2026, 4, 4));
  EXPECT_FALSE(panel->NextMonthButton()->isEnabled());
  EXPECT_TRUE(panel->PreviousMonthButton()->isEnabled());
  EXPECT_EQ(panel->MonthBox()->currentText(), "April");

  // Choosing a month in the box goes to its first day.
  panel->MonthBox()->setCurrentIndex(1);
  emit panel->MonthBox()->activated(1);
  EXPECT_EQ(Grid()->SelectedDateAt(0), EncodeDate(2026, 2, 1));
  EXPECT_EQ(panel->MonthBox()->currentText(), "February");
}

TEST_F(MonthGridTest, DayTextsAndDateTip) {
  const QImage image = Shot();
  // The first of a month is written out ("April 1"); its cell holds more ink than a plain day
  // number's.
  auto ink = [&](TDateTime date) {
    const QRect r = DayRect(date);
    int dark = 0;
    for (int y = r.top(); y < r.top() + 9; ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (QColor(image.pixel(x, y)).lightness() < 128) ++dark;
    return dark;
  };
  EXPECT_GT(ink(EncodeDate(2026, 4, 1)), 2 * ink(EncodeDate(2026, 4, 2)));
  EXPECT_EQ(Grid()->DateAtThumb(0), Grid()->BeginDate());
  EXPECT_EQ(Grid()->DateAtThumb(3), Grid()->BeginDate() + 21);
  // Dragging the thumb shows the Sunday it points at beside the scroll bar; letting go hides it.
  QScrollBar* bar = Grid()->verticalScrollBar();
  bar->setSliderDown(true);
  bar->setSliderPosition(3);
  EXPECT_TRUE(Grid()->DateTip()->isVisible());
  EXPECT_EQ(Grid()->DateTip()->Text(), "03/12/2006");
  const QRect tip = Grid()->DateTip()->geometry();
  EXPECT_EQ(tip.right() + 1, Grid()->mapToGlobal(QPoint(Grid()->width(), 0)).x() - 25);
  bar->setSliderDown(false);
  EXPECT_FALSE(Grid()->DateTip()->isVisible());
}

}  // namespace
}  // namespace qv
