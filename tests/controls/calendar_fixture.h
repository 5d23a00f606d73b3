#pragma once
// A calendar editor on a pinned clock (Wednesday 11 March 2026, noon) and US settings, shown
// offscreen at a size where every week row and slot is tall enough to probe, with helpers
// that make items and send the mouse events a person's hand would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <string>

#include "controls/calendar_panel.h"
#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "controls/edit_calendar_part.h"
#include "controls/edit_schedule_part.h"
#include "foundation/clock.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "tests/support/gui_application.h"

namespace qv::testing_support {

// Days of the pinned week: Sunday 8 March 2026 to Saturday 14 March.
inline TDateTime Day(int day_of_march) { return EncodeDate(2026, 3, day_of_march); }
inline TDateTime At(int day_of_march, int hour, int minute = 0) {
  return Day(day_of_march) + EncodeTime(hour, minute, 0, 0);
}

// A new item with a caption, colour, record and dates (no end date when `end` is 0); the
// caller files it or frees it.
inline std::unique_ptr<TEditCalendarItem> MakeItem(TDateTime start, TDateTime end = 0, std::int32_t color = 0x0000FF,
                                                   std::int32_t record = -1, const std::string& caption = "Event") {
  auto item = std::make_unique<TEditCalendarItem>();
  item->Color = color;
  item->Record = record;
  item->SetCaption(caption);
  item->SetStartDate(start);
  if (end != 0) item->SetEndDate(end);
  return item;
}

// Sends one mouse event straight to `widget` with the given held buttons.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Presses the left button at `from`, moves to `to` and releases it there.
inline void Drag(QWidget* widget, QPoint from, QPoint to) {
  SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  const QPoint middle = (from + to) / 2;
  SendMouse(widget, QEvent::MouseMove, middle, Qt::NoButton, Qt::LeftButton);
  SendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

inline QPoint Centre(const QRect& rect) { return rect.center(); }

class CalendarFixture : public ::testing::Test {
protected:
  void SetUp() override {
    GuiApplication();
    calendar_ = std::make_unique<TEditCalendar>();
    calendar_->resize(900, 560);
    calendar_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(calendar_.get()));
    calendar_->activateWindow();
    (void)QTest::qWaitForWindowActive(calendar_.get());
  }
  void TearDown() override {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    calendar_.reset();
  }

  TEditCalendarPart* Grid() const { return calendar_->MonthGrid(); }
  TEditSchedulePart* Schedule() const { return calendar_->Schedule(); }
  // The month grid's cell of a date in viewport coordinates.
  QRect DayRect(TDateTime date) const {
    const int cell = Grid()->CellOfDate(date);
    return Grid()->CellRect(cell % 7, cell / 7 + 1);
  }
  // Selects the days from `first` to `last` in the month grid as a person does, by dragging.
  void SelectDays(TDateTime first, TDateTime last) {
    Drag(Grid()->viewport(), Centre(DayRect(first)), Centre(DayRect(last)));
  }
  // The schedule's slot cell of a day column and a slot row, in viewport coordinates.
  QRect SlotRect(int col, int row) const { return Schedule()->CellRect(col, row); }
  // Files an item the calendar then owns; the pointer stays valid while it is filed.
  TEditCalendarItem* File(std::unique_ptr<TEditCalendarItem> item) {
    TEditCalendarItem* raw = item.get();
    if (calendar_->AddItems(raw)) return item.release();
    ADD_FAILURE() << "item not filed";
    return nullptr;
  }

  TClockOverride clock_{EncodeDate(2026, 3, 11) + 0.5};
  TFormatSettingsOverride settings_{TFormatSettings::UsEnglish()};
  std::unique_ptr<TEditCalendar> calendar_;
};

}  // namespace qv::testing_support
