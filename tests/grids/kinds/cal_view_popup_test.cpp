// The calendar view's popup: the weekday boxes, the dates it lists, and scheduling through the
// demo's calendar view grid (the Entities notebook's "calview" tab) on both databases, with the
// popup answered as a person would.

#include "grids/kinds/cal_view_popup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "foundation/clock.h"
#include "grids/grid_editor.h"
#include "grids/kinds/cal_view_grid.h"
#include "platform/rtl/format_settings.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/grids/kinds/calendar_probe.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

constexpr int kTicklerDataSet = 9900;
constexpr int kCalendarViewGrid = 11502;

// TDateTime counts in days, with the time of day as the fraction, so plain addition moves by days:
// Dec(1) - 2 is 29 November, Dec(31) + 2 is 2 January 2027 and Dec(7) + 9.5 / 24 is 09:30 on the
// 7th.
TDateTime Dec(int day) { return EncodeDate(2026, 12, day); }

// A chain of `count` days from `first`, linked through Next; the caller hands it on.
TEditCalendarItem* Chain(TDateTime first, int count, const std::vector<int>& holidays = {}) {
  TEditCalendarItem* head = nullptr;
  // tail points at the pointer to fill next: head at first, then the Next of the last item. The
  // first day thus needs no case of its own, and a count of 0 returns null.
  TEditCalendarItem** tail = &head;
  for (int i = 0; i < count; ++i) {
    auto* item = new TEditCalendarItem;  // freed by the popup or the test
    item->StartDate = first + i;
    // The entries of `holidays` are places counted from 0, not dates: {1} on a chain from 24
    // December marks the 25th. The || keeps a mark that an earlier entry has set.
    for (int h : holidays) item->Holiday = item->Holiday || h == i;
    *tail = item;
    tail = &item->Next;
  }
  return head;
}

std::vector<std::string> CheckedRows(const TCalendarViewPopup& popup) {
  std::vector<std::string> rows;
  for (int row = 0; row < popup.IncludedDates->count(); ++row)
    if (popup.IncludedDates->item(row)->checkState() == Qt::Checked)
      rows.push_back(popup.IncludedDates->item(row)->text().toStdString());
  return rows;
}

std::string DatesText(const TCalendarViewPopup& popup) { return popup.Dates->toPlainText().toStdString(); }

// Drives the popup alone, without a grid: a test hands it a chain and reads back the text, the
// buttons and the callbacks. The fixture frees the chain.
class CalendarViewPopupTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    popup_ = std::make_unique<TCalendarViewPopup>();
  }
  void TearDown() override {
    // The popup lets go of the chain before the items are freed; in the other order it would be
    // left pointing at deleted items.
    popup_->SetItems(nullptr);
    TEditCalendar::FreeCalendarItems(chain_);
  }
  // Declared before popup_ and so destroyed after it: the month-first form that the tests compare
  // with, such as 12/04/2026, holds for the popup's whole life.
  TFormatSettingsOverride settings_{TFormatSettings::UsEnglish()};
  std::unique_ptr<TCalendarViewPopup> popup_;
  TEditCalendarItem* chain_ = nullptr;
};

TEST_F(CalendarViewPopupTest, TheWeekdaysOfTheSelectionAreCheckedAndHolidaysKeepsItsBox) {
  EXPECT_EQ(CheckedRows(*popup_), (std::vector<std::string>{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"}));
  // Ticked once, before the cases. CheckWeekdays must leave this row alone, so each expected list
  // below ends with Holidays.
  popup_->IncludedDates->item(TCalendarViewPopup::idHolidays)->setCheckState(Qt::Checked);
  // 0 stands for Sunday, 1 for Monday and so on to 6 for Saturday. Numbers outside that range are
  // dropped, not wrapped: -2 to 1 leaves 0 and 1, and 5 to 9 leaves 5 and 6. A range that runs
  // backwards, 3 to 1, ticks no weekday at all.
  struct Case {
    int from, to;
    std::vector<std::string> checked;
  } cases[] = {
      {1, 3, {"Monday", "Tuesday", "Wednesday", "Holidays"}},
      {3, 1, {"Holidays"}},
      {0, 0, {"Sunday", "Holidays"}},
      {-2, 1, {"Monday", "Sunday", "Holidays"}},
      {5, 9, {"Friday", "Saturday", "Holidays"}},
  };
  for (const Case& c : cases) {
    popup_->CheckWeekdays(c.from, c.to);
    EXPECT_EQ(CheckedRows(*popup_), c.checked) << c.from << " to " << c.to;
  }
}

TEST_F(CalendarViewPopupTest, TheDatesListRunsOfIncludedDaysAndTheButtonsFollow) {
  // Days next to each other fold into one first-last line, and a day left out splits the run. From
  // Friday 4 December four days reach Monday the 7th; Saturday and Sunday are not ticked, so two
  // lines of one day each remain. 25 December is a Friday, yet it drops out as a holiday while the
  // Holidays box is clear.
  struct Case {
    const char* name;
    TDateTime first;
    int count;
    std::vector<int> holidays;  // places in the chain
    bool holidays_checked;
    bool editing;
    const char* dates;
    // The caption turns plural on the number of included days, not of lines: the 4th and the 7th
    // stand on separate lines and still count as two. Editing has its own caption.
    const char* caption;
    // Expected of both AddOne and SkipOne, which are enabled only with two or more included days
    // to schedule.
    bool add_one;
  } cases[] = {
      {"Friday to Monday, weekend left out",
       Dec(4),
       4,
       {},
       false,
       false,
       "12/04/2026\n12/07/2026",
       "Schedule All Days",
       true},
      {"a week day run", Dec(7), 3, {}, false, false, "12/07/2026-12/09/2026", "Schedule All Days", true},
      {"one day", Dec(8), 1, {}, false, false, "12/08/2026", "Schedule Day", false},
      {"only a weekend", Dec(5), 2, {}, false, false, "", "Schedule Day", false},
      {"a holiday left out", Dec(24), 2, {1}, false, false, "12/24/2026", "Schedule Day", false},
      {"a holiday included", Dec(24), 2, {1}, true, false, "12/24/2026-12/25/2026", "Schedule All Days", true},
      {"editing lists the first only", Dec(5), 3, {}, false, true, "12/05/2026", "Ok", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    popup_->SetItems(nullptr);
    TEditCalendar::FreeCalendarItems(chain_);
    popup_->SetEditing(c.editing);
    popup_->IncludedDates->item(TCalendarViewPopup::idHolidays)
        ->setCheckState(c.holidays_checked ? Qt::Checked : Qt::Unchecked);
    chain_ = Chain(c.first, c.count, c.holidays);
    std::vector<TDateTime> shown;
    popup_->OnShowRecord = [&](TEditCalendarItem* item) { shown.push_back(item->StartDate); };
    popup_->ShowDates(chain_);
    EXPECT_EQ(DatesText(*popup_), c.dates);
    EXPECT_EQ(popup_->AddAll->text().toStdString(), c.caption);
    EXPECT_EQ(popup_->AddAll->isEnabled(), *c.dates != '\0');
    EXPECT_EQ(popup_->AddOne->isEnabled(), c.add_one);
    EXPECT_EQ(popup_->SkipOne->isEnabled(), c.add_one);
    // The record panel shows the first included day while scheduling.
    if (!c.editing && *c.dates) {
      // One request per ShowDates, for the same item that FirstShownItem gives. The count is
      // asserted first because front() on an empty vector is undefined.
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(popup_->FirstShownItem()->StartDate, shown.front());
    } else {
      EXPECT_TRUE(shown.empty());
    }
    // The last case leaves the popup in editing mode; without this the null chain below would be
    // tried in that mode instead of scheduling.
    popup_->SetEditing(false);
  }
  popup_->ShowDates(nullptr);
  EXPECT_EQ(DatesText(*popup_), "");
  EXPECT_FALSE(popup_->AddAll->isEnabled());
  EXPECT_FALSE(popup_->SkipOne->isEnabled());
}

TEST_F(CalendarViewPopupTest, EditingShowsTheOkPanelAndHidesTheScheduling) {
  popup_->SetEditing(true);
  EXPECT_EQ(popup_->Panel(), popup_->Panel2);
  // The popup is never put on screen here, so isVisible() would be false for every child.
  // isHidden() still tells which ones were hidden themselves.
  EXPECT_FALSE(popup_->Ok->isHidden());
  EXPECT_FALSE(popup_->Cancel2->isHidden());
  EXPECT_TRUE(popup_->DateInfo->isHidden());
  EXPECT_TRUE(popup_->ChangeSelection->isHidden());
  EXPECT_TRUE(popup_->Panel1->isHidden());
  popup_->SizeToRect(TRect{0, 0, 600, 300});
  // The panel is 3 larger than the rectangle each way. The popup is 1 wider than the panel and 40
  // + 1 higher.
  EXPECT_EQ(popup_->Panel2->size(), QSize(603, 303));
  EXPECT_EQ(popup_->size(), QSize(604, 40 + 303 + 1));
  popup_->SetEditing(false);
  EXPECT_EQ(popup_->Panel(), popup_->Panel1);
  EXPECT_TRUE(popup_->Ok->isHidden());
  popup_->SizeToRect(TRect{0, 0, 100, 50});
  // The 100 wide rectangle would give 103 + 1, but the width stops at 497 + 1. The height has no
  // such floor here: 50 grows to 53, plus 192 and 1, makes 246.
  EXPECT_EQ(popup_->size(), QSize(497 + 1, 192 + 53 + 1)) << "never narrower than the date information";
}

// ---- Scheduling through the demo's calendar view grid ----

// Presses the left button at `from`, moves to `to` and releases it there, as a hand does.
void Drag(QWidget* widget, QPoint from, QPoint to) {
  auto send = [widget](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // A move reports no button of its own, only the ones held down; the release reports the left
  // button with none held any more. The halfway point gives the widget a move between both ends.
  send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Runs `steps` on the next calendar view popup once it is shown modally (every 10 ms a look);
// the steps close it. A popup that never shows fails the test.
void WhenPopupShows(std::function<void(TCalendarViewPopup&)> steps) {
  // Set up before the code that opens the popup, because that code does not return until the popup
  // closes; the timer ticks inside the popup's own modal loop.
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, steps] {
    if (auto* popup = dynamic_cast<TCalendarViewPopup*>(QApplication::activeModalWidget())) {
      // Stopped before the steps run: they may spin the event loop themselves, and another tick
      // would then run them a second time. deleteLater because the timer is still inside its own
      // signal.
      timer->stop();
      timer->deleteLater();
      steps(*popup);
      // Steps that leave the popup open fail instead of waiting for a user.
      QTimer::singleShot(3000, popup, [popup] {
        if (!popup->isVisible()) return;
        ADD_FAILURE() << "the steps left the popup open";
        popup->done(QDialog::Rejected);
      });
      return;
    }
    if ((*waited += 10) < 5000) return;
    timer->stop();
    timer->deleteLater();
    ADD_FAILURE() << "the calendar view popup was not shown";
  });
  timer->start();
}

class CalendarViewSchedulingTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  // Builds another grid on each call, so a test that calls it in a loop starts every case with a
  // grid of its own. Record numbers and counts are therefore compared within one grid.
  TCalendarViewGrid& Grid() {
    auto* grid = new TCalendarViewGrid(BuildGridComponent(kCalendarViewGrid));
    grids_.push_back(std::unique_ptr<TGridManager>(grid));
    grid->InstanceID = static_cast<int>(grids_.size());
    grid->CanAdd = grid->CanUpdate = grid->CanFind = grid->CanDelete = true;
    grid->SetDatasetKey(kTicklerDataSet);
    grid->ActivateDataset(gmBrowse);
    Show(*grid);
    grid->SetupDetailLayout(nullptr);
    EXPECT_NE(grid->Calendar(), nullptr);
    EXPECT_NE(grid->Popup(), nullptr);
    grid->Calendar()->SetBeginDate(Dec(1) - 2);  // Sunday 29 November
    // The end is 2 January, which takes in New Year's Day. Both ends are set before LoadItems,
    // whose items the tests look for within this range.
    grid->Calendar()->SetEndDate(Dec(31) + 2);
    grid->LoadItems();
    return *grid;
  }
  // The start dates of the records from `from` on that have one.
  static std::vector<TDateTime> StartsFrom(TCalendarViewGrid& grid, int from) {
    std::vector<TDateTime> starts;
    for (int record = from; record < grid.GetRecordCount(); ++record) {
      TDateTime start = 0;
      // A record without a date makes CalendarDateOf return false and is passed over; that skips
      // the empty record which scheduling leaves at the end.
      if (CalendarDateOf(grid.GetAsVariant(grid.DateTimeColumn(), record), start)) starts.push_back(start);
    }
    return starts;
  }
  TFormatSettingsOverride settings_{TFormatSettings::UsEnglish()};
  // The calendar opens on the month of the demo's events.
  TClockOverride clock_{EncodeDate(2026, 12, 8) + 0.5};
};

INSTANTIATE_TEST_SUITE_P(Demo, CalendarViewSchedulingTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         [](const auto& info) { return info.param.name; });

TEST_P(CalendarViewSchedulingTest, TheStatusColoursComeThroughTheStatusColumnsDataSetAndHolidaysAreShown) {
  TCalendarViewGrid& grid = Grid();
  ASSERT_NE(grid.StatusDataSet(), nullptr);
  EXPECT_EQ(grid.StatusDataSet()->GetDatabase(), "main");
  EXPECT_EQ(grid.Calendar()->FindItem(0)->Color, 255);  // status 2, "C"
  EXPECT_EQ(grid.Calendar()->FindItem(0)->Caption, "Client letter");
  // Christmas and New Year's Day fall in the range, Thanksgiving before it; the office party is
  // no holiday.
  std::vector<std::string> holidays;
  for (TEditCalendarItem* item : testing_support::HolidayItems(*grid.Calendar())) {
    holidays.push_back(item->Caption);
    EXPECT_EQ(item->Color, 0xFFE0FF);
  }
  std::sort(holidays.begin(), holidays.end());
  EXPECT_EQ(holidays, (std::vector<std::string>{"Christmas Day", "New Year's Day"}));
  // 23 to 26 December: only the third day, the 25th, may be marked. The chain is never given to
  // the popup, so the test frees it.
  TEditCalendarItem* chain = Chain(Dec(23), 4);
  grid.MarkHolidays(chain);
  std::vector<bool> marks;
  for (TEditCalendarItem* item = chain; item; item = item->Next) marks.push_back(item->IsHoliday());
  EXPECT_EQ(marks, (std::vector<bool>{false, false, true, false}));
  TEditCalendar::FreeCalendarItems(chain);
}

TEST_P(CalendarViewSchedulingTest, SchedulingCreatesARecordPerIncludedDay) {
  struct Case {
    const char* name;
    TDateTime first;
    int count;
    int from_day, to_day;
    std::function<void(TCalendarViewGrid&, TCalendarViewPopup&)> steps;  // before Schedule All Days
    // What the new records must start at. With 24 December and five days, the 25th is a holiday
    // and the 26th and 27th a weekend, which leaves the 24th and the 28th.
    std::vector<TDateTime> starts;
  };
  const std::vector<Case> cases = {
      {"Friday to Monday without the weekend", Dec(4), 4, 1, 5, {}, {Dec(4), Dec(7)}},
      {"a holiday left out", Dec(24), 5, 1, 5, {}, {Dec(24), Dec(28)}},
      {"a holiday included",
       Dec(24),
       5,
       1,
       5,
       [](TCalendarViewGrid&, TCalendarViewPopup& popup) {
         popup.IncludedDates->item(TCalendarViewPopup::idHolidays)->setCheckState(Qt::Checked);
       },
       {Dec(24), Dec(25), Dec(28)}},
      {"09:30 on the first record carries to every day",
       Dec(7),
       3,
       1,
       5,
       [](TCalendarViewGrid& grid, TCalendarViewPopup&) {
         // The last record is the one the popup is filling. The time goes into its cell and then,
         // through PopulateDetail, into the editors; the days after it take over the 09:30 but
         // keep their own dates.
         grid.SetAsVariant(grid.DateTimeColumn(), grid.GetRecordCount() - 1, Variant::FromDate(Dec(7) + 9.5 / 24));
         grid.PopulateDetail(grid.GetCurrentRecord(), nullptr);
       },
       {Dec(7) + 9.5 / 24, Dec(8) + 9.5 / 24, Dec(9) + 9.5 / 24}},
      {"Schedule First Day passes over a day left out",
       Dec(5),
       4,
       1,
       5,
       [](TCalendarViewGrid&, TCalendarViewPopup& popup) {
         // The chain starts on Saturday the 5th. AddOne schedules the first listed day, Monday the
         // 7th, and not the first day of the chain, then leaves the 8th for AddAll.
         EXPECT_EQ(DatesText(popup), "12/07/2026-12/08/2026");
         popup.AddOne->click();
         EXPECT_EQ(DatesText(popup), "12/08/2026");
       },
       {Dec(7), Dec(8)}},
      {"Skip First Day drops a day left out too",
       Dec(6),
       3,
       1,
       5,
       [](TCalendarViewGrid&, TCalendarViewPopup& popup) {
         // SkipOne takes the first day of the chain even when it is not listed, here Sunday the
         // 6th. Ticking Sunday afterwards therefore does not bring it back, and the second click
         // drops Monday the 7th.
         popup.SkipOne->click();  // Sunday
         popup.IncludedDates->item(TCalendarViewPopup::idSunday)->setCheckState(Qt::Checked);
         EXPECT_EQ(DatesText(popup), "12/07/2026-12/08/2026");
         popup.SkipOne->click();  // Monday
       },
       {Dec(8)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCalendarViewGrid& grid = Grid();
    const int before = grid.GetRecordCount();
    std::string listed;
    WhenPopupShows([&](TCalendarViewPopup& popup) {
      if (c.steps) c.steps(grid, popup);
      listed = DatesText(popup);
      popup.AddAll->click();
    });
    TEditCalendarItem* items = Chain(c.first, c.count);
    EXPECT_TRUE(grid.NewItems(items, c.first, c.first + c.count - 1, c.from_day, c.to_day));
    // NewItems takes the chain over and clears the caller's pointer, so nothing is left to free
    // here.
    EXPECT_EQ(items, nullptr);
    const std::vector<TDateTime> starts = StartsFrom(grid, before);
    ASSERT_EQ(starts.size(), c.starts.size()) << listed;
    // Dates are floating point; 1e-6 of a day is under a tenth of a second.
    for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], c.starts[i], 1e-6) << i;
    // One record per day, one more for the next scheduling, and an item per scheduled record.
    EXPECT_EQ(grid.GetRecordCount(), before + static_cast<int>(c.starts.size()) + 1);
    for (int record = before; record < grid.GetRecordCount() - 1; ++record)
      EXPECT_NE(grid.Calendar()->FindItem(record), nullptr) << record;
    EXPECT_FALSE(grid.Popup()->isVisible());
  }
}

TEST_P(CalendarViewSchedulingTest, CancelRemovesTheAddedRecordAndRestoresModified) {
  TCalendarViewGrid& grid = Grid();
  const int before = grid.GetRecordCount();
  ASSERT_FALSE(grid.GetModified());
  WhenPopupShows([](TCalendarViewPopup& popup) { popup.Cancel->click(); });
  TEditCalendarItem* items = Chain(Dec(7), 2);
  grid.NewItems(items, Dec(7), Dec(8), 1, 5);
  EXPECT_EQ(grid.GetRecordCount(), before);
  EXPECT_FALSE(grid.GetModified());

  // A day scheduled before the cancel stays, and so does the grid's modified state.
  WhenPopupShows([](TCalendarViewPopup& popup) {
    popup.AddOne->click();
    // close() discards the record in progress just as Cancel does, so the count rises by the one
    // scheduled day only.
    popup.close();
  });
  items = Chain(Dec(7), 2);
  grid.NewItems(items, Dec(7), Dec(8), 1, 5);
  EXPECT_EQ(grid.GetRecordCount(), before + 1);
  EXPECT_EQ(StartsFrom(grid, before), std::vector<TDateTime>{Dec(7)});
  EXPECT_TRUE(grid.GetModified());
}

TEST_P(CalendarViewSchedulingTest, BadDatesAndAnInvalidRecordKeepThePopupOpen) {
  TCalendarViewGrid& grid = Grid();
  std::vector<std::string> boxes;
  // Records the texts and answers OK in place of a real message box, which would wait for a user.
  const auto saved = SetModalMessageHandlers({[&](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                                boxes.push_back(text);
                                                return static_cast<int>(mrOk);
                                              },
                                              {}});
  WhenPopupShows([&](TCalendarViewPopup& popup) {
    popup.FromDate->setText("12/14/2026");
    popup.ToDate->setText("not a date");
    popup.NewSelection->click();
    EXPECT_EQ(DatesText(popup), "12/07/2026-12/08/2026") << "the old dates stay";
    popup.ToDate->setText("12/16/2026");
    popup.NewSelection->click();
    EXPECT_EQ(DatesText(popup), "12/14/2026-12/16/2026");
    // A validity check that fails keeps the popup open.
    auto valid = popup.OnCurrentRecordValid;
    popup.OnCurrentRecordValid = []() -> bool { throw std::runtime_error("no"); };
    popup.AddAll->click();
    EXPECT_TRUE(popup.isVisible());
    popup.OnCurrentRecordValid = valid;
    popup.AddAll->click();
  });
  const int before = grid.GetRecordCount();
  TEditCalendarItem* items = Chain(Dec(7), 2);
  grid.NewItems(items, Dec(7), Dec(8), 1, 5);
  SetModalMessageHandlers(saved);
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"Invalid date string specified", "The current record still has missing fields"}));
  EXPECT_EQ(StartsFrom(grid, before), (std::vector<TDateTime>{Dec(14), Dec(15), Dec(16)}));
}

TEST_P(CalendarViewSchedulingTest, EditingAnEventChangesItsRecordAndItsItem) {
  TCalendarViewGrid& grid = Grid();
  TEditCalendarItem* item = grid.Calendar()->FindItem(2);  // Client call, 12/15 14:00
  ASSERT_NE(item, nullptr);
  WhenPopupShows([&](TCalendarViewPopup& popup) {
    EXPECT_TRUE(popup.Editing());
    EXPECT_EQ(DatesText(popup), "12/15/2026");
    EXPECT_EQ(grid.GetCurrentRecord(), 2);
    grid.SetCell(grid.NameColumn(), 2, "Client call moved");
    grid.PopulateDetail(2, nullptr);
    popup.Ok->click();
  });
  const int before = grid.GetRecordCount();
  // The answer is false although Ok was pressed; the accepted edit shows in the item's new hint
  // and in the unchanged record count.
  EXPECT_FALSE(grid.EditItem(item));
  EXPECT_EQ(grid.GetRecordCount(), before);
  EXPECT_EQ(grid.Calendar()->FindItem(2)->Hint, "Client call moved");
}

// The calendar and the popup driven as a person does: days dragged over on the month grid, the
// New Schedule menu, Space on a weekday, a time typed into the start's editor, Enter; then a
// second selection cancelled with Escape.
TEST_P(CalendarViewSchedulingTest, APersonSchedulesDaysFromTheCalendar) {
  TCalendarViewGrid& grid = Grid();
  QWidget* month = testing_support::MonthViewport(*grid.Calendar());
  auto new_schedule = [&](TDateTime first, TDateTime last) {
    const QPoint from = testing_support::DayCentre(*grid.Calendar(), first);
    const QPoint to = testing_support::DayCentre(*grid.Calendar(), last);
    Drag(month, from, to);
    QTest::mouseClick(month, Qt::RightButton, Qt::NoModifier, to);
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    // Return picks the entry, and the popup opens and closes within this call, so WhenPopupShows
    // has to be called first.
    QTest::keyClick(menu, Qt::Key_Return);
  };
  const int before = grid.GetRecordCount();
  std::string listed;
  WhenPopupShows([&](TCalendarViewPopup& popup) {
    popup.activateWindow();
    // Focus and key presses need an active window; before that focusWidget() may be null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    popup.IncludedDates->setFocus();
    popup.IncludedDates->setCurrentRow(TCalendarViewPopup::idMonday);
    QTest::keyClick(popup.IncludedDates, Qt::Key_Down);  // Tuesday
    // Unticks Tuesday, so the 8th drops out and the 7th and 9th become two runs.
    QTest::keyClick(popup.IncludedDates, Qt::Key_Space);
    IGridEditor* start = dynamic_cast<IGridEditor*>(
        static_cast<TGridManager&>(grid).GetColumnComponent(grid.DateTimeColumn())->Editor());
    ASSERT_NE(start, nullptr);
    start->FocusFirst();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    ASSERT_TRUE(start->EditorWidget()->isAncestorOf(focused) || focused == start->EditorWidget());
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, "12/7/2026 9:30");
    listed = DatesText(popup);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  new_schedule(Dec(7), Dec(9));
  EXPECT_EQ(listed, "12/07/2026\n12/09/2026");
  const std::vector<TDateTime> starts = StartsFrom(grid, before);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NEAR(starts[0], Dec(7) + 9.5 / 24, 1e-6);
  // Only the first record had 9:30 typed in; the 9th takes the time over.
  EXPECT_NEAR(starts[1], Dec(9) + 9.5 / 24, 1e-6);

  WhenPopupShows([](TCalendarViewPopup& popup) {
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    popup.IncludedDates->setFocus();
    QTest::keyClick(popup.IncludedDates, Qt::Key_Escape);
  });
  new_schedule(Dec(14), Dec(15));
  EXPECT_EQ(StartsFrom(grid, before).size(), 2u) << "the cancelled days made no record";
  EXPECT_NE(grid.Calendar()->FindItem(before), nullptr);
  EXPECT_FALSE(grid.Popup()->isVisible());

  // The detail form gets the editors back from the popup.
  grid.ToggleDisplayMode();
  ASSERT_TRUE(grid.DetailFormView);
  QWidget* start =
      dynamic_cast<IGridEditor*>(static_cast<TGridManager&>(grid).GetColumnComponent(grid.DateTimeColumn())->Editor())
          ->EditorWidget();
  EXPECT_FALSE(grid.Popup()->isAncestorOf(start));
  EXPECT_TRUE(start->isVisibleTo(grid.InternalScroll()));
}

}  // namespace
}  // namespace qv
