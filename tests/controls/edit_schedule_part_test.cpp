// The day schedule: its rows and columns, where items lie, the menu a right click offers,
// the commands that end in the editor's events, clicks, double-clicks and drags. Most of it is
// driven with the mouse and the keyboard as a person does; one test leaves a screenshot of the
// editor in the test's home folder.

#include "controls/edit_schedule_part.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <vector>

#include "tests/controls/calendar_fixture.h"

namespace qv {
namespace {

using testing_support::At;
using testing_support::CalendarFixture;
using testing_support::Centre;
using testing_support::Day;
using testing_support::Drag;
using testing_support::MakeItem;
using testing_support::SendMouse;

class ScheduleTest : public CalendarFixture {
protected:
  QWidget* Slots() const { return Schedule()->viewport(); }
  // A right click as a person gives it: press and release at the point.
  void RightClick(QWidget* widget, QPoint pos) { QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, pos); }
  QMenu* OpenMenu() const { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
  // A point on an item's bar, two pixels in.
  QPoint OnBar(int day, const TEditCalendarItem& item) const {
    const QRect r = Schedule()->ItemRect(day, item);
    return QPoint(r.left() + 2, r.top() + 2);
  }
};

TEST_F(ScheduleTest, RowsAndColumnsFollowTheHoursAndTheSelectedDays) {
  EXPECT_EQ(calendar_->BeginHour(), 9);
  EXPECT_EQ(calendar_->EndHour(), 17);
  EXPECT_EQ(calendar_->DivisionsPerHour(), 4);
  struct Case {
    int begin, end, divisions;
    int rows;
    int end_hour;
  } cases[] = {{9, 17, 4, 37, 17}, {9, 0, 4, 65, 24}, {0, 23, 1, 25, 23}, {8, 18, 2, 23, 18}};
  for (const Case& c : cases) {
    calendar_->SetBeginHour(c.begin);
    calendar_->SetEndHour(c.end);
    calendar_->SetDivisionsPerHour(c.divisions);
    EXPECT_EQ(Schedule()->RowCount(), c.rows) << c.begin << "-" << c.end;
    EXPECT_EQ(calendar_->EndHour(), c.end_hour);
    EXPECT_EQ(Grid()->EndHour, c.end_hour);
  }
  calendar_->SetDivisionsPerHour(0);  // no slots per hour makes one
  EXPECT_EQ(calendar_->DivisionsPerHour(), 1);

  // One column per selected day besides the time column.
  EXPECT_EQ(Schedule()->ColCount(), 2);
  SelectDays(Day(10), Day(12));
  EXPECT_EQ(Schedule()->ColCount(), 4);
  const int text = QFontMetrics(Schedule()->font()).horizontalAdvance("12:00 am");
  EXPECT_EQ(Schedule()->ColWidth(0), text + 15);
  EXPECT_EQ(Schedule()->ColWidth(1), std::max(50, (Schedule()->viewport()->width() - text - 17) / 3));
  EXPECT_EQ(Schedule()->DefaultRowHeight(), QFontMetrics(Schedule()->font()).height() + 6);
}

TEST_F(ScheduleTest, ItemsSideBySideAndCutToTheSlots) {
  calendar_->SetEndHour(17);
  calendar_->SetDivisionsPerHour(4);
  TEditCalendarItem* early = File(MakeItem(At(11, 8), At(11, 10)));
  TEditCalendarItem* late = File(MakeItem(At(11, 13), At(11, 15, 30)));
  TEditCalendarItem* all_day = File(MakeItem(Day(11)));
  Schedule()->Rebuild();
  const int width = Schedule()->ColWidth(1) / 3;
  const int left = Schedule()->ColLeft(1);
  // The newest item is first in the day's list.
  const TEditCalendarItem* order[] = {all_day, late, early};
  for (int k = 0; k < 3; ++k) {
    const QRect r = Schedule()->ItemRect(0, *order[k]);
    EXPECT_EQ(r.left(), left + k * width) << k;
    EXPECT_EQ(r.width(), width - 2) << k;
  }
  // 08:00 with the day starting at 9 begins at the top of the slots, and ends at 10:00.
  EXPECT_EQ(Schedule()->ItemRect(0, *early).top(), Schedule()->RowTop(1));
  EXPECT_EQ(Schedule()->ItemRect(0, *early).bottom() + 1, Schedule()->RowTop(5) - 1);
  EXPECT_EQ(Schedule()->ItemRect(0, *late).top(), Schedule()->RowTop(17));
  EXPECT_EQ(Schedule()->ItemRect(0, *late).bottom() + 1, Schedule()->RowTop(27) - 1);
  // An item without an end covers the whole column.
  EXPECT_EQ(Schedule()->ItemRect(0, *all_day).top(), Schedule()->RowTop(1));
  EXPECT_EQ(Schedule()->ItemRect(0, *all_day).bottom() + 1, Schedule()->RowTop(37) - 1);
}

TEST_F(ScheduleTest, RightClickMenuFollowsTheItemsRecordAndTheOwnersAnswer) {
  TEditCalendarItem* gone = File(MakeItem(At(11, 9), At(11, 10), 0x0000FF, 31, "Deposition"));
  Schedule()->Rebuild();
  std::vector<TEditCalendarItem*> clicked;
  calendar_->OnClickItem = [&](TEditCalendarItem* item) { clicked.push_back(item); };
  calendar_->OnIsDeleted = [](std::int32_t record) { return record == 31; };

  // Without OnCanModify no menu appears.
  RightClick(Slots(), OnBar(0, *gone));
  EXPECT_EQ(OpenMenu(), nullptr);
  EXPECT_EQ(Schedule()->CurrentItem(), gone);
  EXPECT_EQ(clicked, std::vector<TEditCalendarItem*>{gone});

  bool may_modify = false;
  calendar_->OnCanModify = [&] { return may_modify; };
  RightClick(Slots(), OnBar(0, *gone));
  EXPECT_EQ(OpenMenu(), nullptr);

  may_modify = true;
  RightClick(Slots(), OnBar(0, *gone));
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Schedule()->DeleteItem()->text(), "Undelete Event");
  EXPECT_TRUE(Schedule()->DeleteItem()->isEnabled());
  EXPECT_FALSE(Schedule()->EditItem()->isEnabled());
  EXPECT_TRUE(Schedule()->NewItem()->isEnabled());
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_EQ(OpenMenu(), nullptr);

  // Undelete asks the owner and files the item again; afterwards it reads "Delete Event".
  std::vector<TEditCalendarItem*> undeleted;
  calendar_->OnUndeleteItem = [&](TEditCalendarItem* item) {
    undeleted.push_back(item);
    calendar_->OnIsDeleted = nullptr;
    return true;
  };
  RightClick(Slots(), OnBar(0, *gone));
  ASSERT_NE(OpenMenu(), nullptr);
  Schedule()->DeleteItem()->trigger();
  EXPECT_EQ(undeleted, std::vector<TEditCalendarItem*>{gone});
  OpenMenu()->close();
  RightClick(Slots(), OnBar(0, *gone));
  ASSERT_NE(OpenMenu(), nullptr);
  EXPECT_EQ(Schedule()->DeleteItem()->text(), "Delete Event");
  EXPECT_TRUE(Schedule()->EditItem()->isEnabled());
  OpenMenu()->close();

  // An item without a record, or no item at all, has both disabled.
  TEditCalendarItem* plain = File(MakeItem(At(11, 14), At(11, 15)));
  Schedule()->Rebuild();
  RightClick(Slots(), OnBar(0, *plain));
  ASSERT_NE(OpenMenu(), nullptr);
  EXPECT_EQ(Schedule()->CurrentItem(), plain);
  EXPECT_FALSE(Schedule()->DeleteItem()->isEnabled());
  EXPECT_FALSE(Schedule()->EditItem()->isEnabled());
  OpenMenu()->close();
  RightClick(Slots(), Centre(SlotRect(1, 30)));
  ASSERT_NE(OpenMenu(), nullptr);
  EXPECT_EQ(Schedule()->CurrentItem(), nullptr);
  EXPECT_FALSE(Schedule()->DeleteItem()->isEnabled());
  OpenMenu()->close();
}

TEST_F(ScheduleTest, NewEventOverTwoDaysAndSixSlotsByMouseAndKeys) {
  SelectDays(Day(10), Day(11));
  ASSERT_EQ(Schedule()->ColCount(), 3);
  calendar_->OnCanModify = [] { return true; };
  struct Received {
    std::vector<std::pair<TDateTime, TDateTime>> spans;
    TDateTime from = 0, to = 0;
    int from_day = -1, to_day = -1;
  } got;
  calendar_->OnNewItem = [&](TEditCalendarItem*& items, TDateTime from, TDateTime to, int from_day, int to_day) {
    for (const TEditCalendarItem* i = items; i; i = i->Next) got.spans.emplace_back(i->StartDate, i->EndDate);
    got.from = from;
    got.to = to;
    got.from_day = from_day;
    got.to_day = to_day;
    return false;  // the editor frees them
  };
  // Rows 5 to 10 with four slots an hour: 10:00 to 11:30.
  Drag(Slots(), Centre(SlotRect(1, 5)), Centre(SlotRect(2, 10)));
  EXPECT_EQ(Schedule()->Selection(), (TGridRect{1, 5, 2, 10}));
  RightClick(Slots(), Centre(SlotRect(2, 10)));
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  QTest::keyClick(menu, Qt::Key_Down);
  ASSERT_EQ(menu->activeAction(), Schedule()->NewItem());
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_EQ(got.spans.size(), 2u);
  const double ms = 1.0 / 86400000.0;
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(got.spans[k].first, At(10 + k, 10), ms) << k;
    EXPECT_NEAR(got.spans[k].second, At(10 + k, 11, 30), ms) << k;
  }
  EXPECT_EQ(got.from, Day(10));
  EXPECT_EQ(got.to, Day(11));
  EXPECT_EQ(got.from_day, 2);
  EXPECT_EQ(got.to_day, 6);

  // The keys move the selection while no item is current.
  QTest::keyClick(Schedule(), Qt::Key_Down);
  EXPECT_EQ(Schedule()->Selection().Top, Schedule()->Selection().Bottom);
}

TEST_F(ScheduleTest, NewScheduleOverTheSelectedWeeks) {
  calendar_->OnCanModify = [] { return true; };
  std::vector<TDateTime> days;
  int from_day = -1;
  int to_day = -1;
  TEditCalendarItem* kept = nullptr;
  calendar_->OnNewItem = [&](TEditCalendarItem*& items, TDateTime from, TDateTime to, int first, int last) {
    for (const TEditCalendarItem* i = items; i; i = i->Next) days.push_back(i->StartDate);
    EXPECT_EQ(from, days.front());
    EXPECT_EQ(to, days.back());
    from_day = first;
    to_day = last;
    kept = items;
    return true;  // the owner keeps them
  };
  // Tuesday of one week to Thursday of the next: whole weeks, Sunday 8 to Saturday 21.
  SelectDays(Day(10), Day(19));
  RightClick(Grid()->viewport(), Centre(DayRect(Day(19))));
  QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_EQ(menu, Grid()->Menu());
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_EQ(days.size(), 14u);
  EXPECT_EQ(days.front(), Day(8));
  EXPECT_EQ(days.back(), Day(21));
  EXPECT_EQ(from_day, 2);
  EXPECT_EQ(to_day, 4);
  TEditCalendar::FreeCalendarItems(kept);

  // Without the owner's leave there is no menu.
  calendar_->OnCanModify = [] { return false; };
  RightClick(Grid()->viewport(), Centre(DayRect(Day(19))));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(ScheduleTest, ClickDoubleClickAndDrag) {
  TEditCalendarItem* item = File(MakeItem(At(11, 10), At(11, 12), 0x0000FF, 3, "Filing"));
  Schedule()->Rebuild();
  std::vector<TEditCalendarItem*> clicked, edited, dragged;
  calendar_->OnClickItem = [&](TEditCalendarItem* i) { clicked.push_back(i); };
  calendar_->OnEditItem = [&](TEditCalendarItem* i) {
    edited.push_back(i);
    return true;
  };
  int grid_double_clicks = 0;
  Schedule()->OnDblClick = [&] { ++grid_double_clicks; };

  QTest::mouseClick(Slots(), Qt::LeftButton, Qt::NoModifier, OnBar(0, *item));
  EXPECT_EQ(clicked, std::vector<TEditCalendarItem*>{item});
  EXPECT_EQ(Schedule()->CurrentItem(), item);
  EXPECT_TRUE(Schedule()->Selection().IsEmpty());
  // A key does nothing while an item is current.
  QTest::keyClick(Schedule(), Qt::Key_Down);
  EXPECT_TRUE(Schedule()->Selection().IsEmpty());

  QTest::mouseDClick(Slots(), Qt::LeftButton, Qt::NoModifier, OnBar(0, *item));
  EXPECT_EQ(edited, std::vector<TEditCalendarItem*>{item});
  EXPECT_EQ(grid_double_clicks, 0);  // the edit answered true
  calendar_->OnEditItem = [](TEditCalendarItem*) { return false; };
  QTest::mouseDClick(Slots(), Qt::LeftButton, Qt::NoModifier, OnBar(0, *item));
  EXPECT_EQ(grid_double_clicks, 1);

  // A drag that the owner answers false puts the item back where it was.
  calendar_->OnDragItem = [&](TEditCalendarItem* i) {
    dragged.push_back(i);
    i->SetCaption("Moved");
    i->SetStartDate(At(12, 14));
    i->SetEndDate(At(12, 15));
    return false;
  };
  clicked.clear();
  const QPoint from = OnBar(0, *item);
  Drag(Slots(), from, from + QPoint(0, 40));
  EXPECT_EQ(dragged, std::vector<TEditCalendarItem*>{item});
  EXPECT_TRUE(clicked.empty());
  EXPECT_EQ(Schedule()->DragCopy(), nullptr);
  EXPECT_EQ(item->StartDate, At(11, 10));
  EXPECT_EQ(item->EndDate, At(11, 12));
  EXPECT_EQ(item->Caption, "Filing");
  EXPECT_EQ(item->CellIndex, Grid()->CellOfDate(Day(11)));

  // Answered true, the owner's change stays.
  calendar_->OnDragItem = [&](TEditCalendarItem* i) {
    i->SetStartDate(At(12, 14));
    return true;
  };
  Drag(Slots(), OnBar(0, *item), OnBar(0, *item) + QPoint(0, 40));
  EXPECT_EQ(item->CellIndex, Grid()->CellOfDate(Day(12)));
}

TEST_F(ScheduleTest, ACurrentItemFreedByTheOwnerIsForgotten) {
  TEditCalendarItem* item = File(MakeItem(At(11, 10), At(11, 12), 0x0000FF, 8));
  Schedule()->Rebuild();
  calendar_->OnDeleteItem = [&](TEditCalendarItem* i) {
    delete i;  // the owner drops the record and its item at once
    return true;
  };
  QTest::mouseClick(Slots(), Qt::LeftButton, Qt::NoModifier, OnBar(0, *item));
  ASSERT_EQ(Schedule()->CurrentItem(), item);
  Schedule()->DeleteEventCommand();
  EXPECT_EQ(Schedule()->CurrentItem(), nullptr);
  EXPECT_EQ(Grid()->CellItems(Grid()->CellOfDate(Day(11))), nullptr);
  // A range change frees every item, the current one too.
  TEditCalendarItem* other = File(MakeItem(At(11, 10), At(11, 12), 0x0000FF, 9));
  Schedule()->Rebuild();
  QTest::mouseClick(Slots(), Qt::LeftButton, Qt::NoModifier, OnBar(0, *other));
  ASSERT_EQ(Schedule()->CurrentItem(), other);
  calendar_->SetBeginDate(Day(1));
  EXPECT_EQ(Schedule()->CurrentItem(), nullptr);
  // Commands without a current item or without their event do nothing.
  Schedule()->EditEventCommand();
  Schedule()->DeleteEventCommand();
  Schedule()->UndeleteEventCommand();
  Schedule()->NewEventCommand();
}

TEST_F(ScheduleTest, ScreenshotOfMonthGridAndSchedule) {
  calendar_->OnIsDeleted = [](std::int32_t record) { return record == 4; };
  File(MakeItem(At(10, 9), At(10, 11), 0x3060E0, 1, "Client call"));
  File(MakeItem(At(10, 13), At(10, 15), 0x40A040, 2, "Hearing"));
  File(MakeItem(At(11, 10), At(13, 12), 0xD08020, 3, "Trial"));
  File(MakeItem(At(12, 14), At(12, 16), 0x2020C0, 4, "Cancelled meeting"));
  File(MakeItem(Day(17)))->MarkHoliday("Founders' Day");
  SelectDays(Day(10), Day(12));
  QTest::mouseClick(Slots(), Qt::LeftButton, Qt::NoModifier, Centre(SlotRect(1, 2)));
  const QImage shot = calendar_->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const QString path = QDir::home().filePath("calendar.png");
  ASSERT_TRUE(shot.save(path));
  EXPECT_TRUE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace qv
