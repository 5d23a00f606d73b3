// The calendar editor with 10,000 items over the default range (today - 7320 to today + 7280
// days, about 2,086 week rows) against the same items over a range of eight weeks:
// - BM_FileRatio: filing the items (every one a new item; one in fifty spans three days and
//   brings two continuations);
// - BM_PaintRatio: painting the whole editor (header, month grid, schedule of three days)
//   into a QImage.
// Each pair runs in turn in every iteration; the counters are the fastest run of each and the
// ratio long / short, which should stay near 1. BM_File/N files N items over the default range
// for the complexity fit (linear).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "controls/edit_calendar_part.h"
#include "controls/edit_schedule_part.h"
#include "foundation/clock.h"
#include "platform/rtl/date_time.h"
#include "tests/support/offscreen_application.h"

namespace qv {
namespace {

constexpr int kItems = 10000;
constexpr int kWeeks = 8;

// The Sunday of the week that holds the first of today's month.
TDateTime FirstWeek() {
  const TDateParts today = DecodeDate(ClockNow());
  const TDateTime first = EncodeDate(today.Year, today.Month, 1);
  return first - (DayOfWeek(first) - 1);
}

std::unique_ptr<TEditCalendar> MakeCalendar(bool short_range) {
  testing_support::OffscreenApplication<QApplication>();
  auto calendar = std::make_unique<TEditCalendar>();
  calendar->resize(900, 560);
  calendar->show();
  if (short_range) {
    calendar->SetBeginDate(FirstWeek());
    calendar->SetEndDate(FirstWeek() + kWeeks * 7 - 1);
  }
  // Both show today's month with today selected.
  calendar->MonthGrid()->SelectedDate = DateOf(ClockNow());
  calendar->MonthGrid()->ScrollToDate(true);
  QApplication::processEvents();
  return calendar;
}

// Files `count` new items spread over the eight weeks from FirstWeek().
void FileItems(TEditCalendar& calendar, int count) {
  const TDateTime base = FirstWeek();
  for (int i = 0; i < count; ++i) {
    auto* item = new TEditCalendarItem;  // the calendar frees it
    item->Color = 0x3060E0 + i % 97;
    item->Record = i;
    const TDateTime start = base + i % (kWeeks * 7) + (8 + i % 10) / 24.0;
    item->StartDate = start;
    item->EndDate = start + (i % 50 == 0 ? 2.0 : 1.0 / 24.0);
    item->HasEndDate = true;
    if (item->EndDate - item->StartDate >= 2) item->SetEndDate(item->EndDate);  // builds the continuations
    if (!calendar.AddItems(item)) delete item;
  }
}

// Selects three days of the week of today, as a click would, so the schedule shows them.
void SelectThreeDays(TEditCalendar& calendar) {
  TEditCalendarPart* grid = calendar.MonthGrid();
  const int cell = grid->CellOfDate(ClockNow());
  const int row = cell / 7 + 1;
  grid->SetSelection({1, row, 3, row});
  calendar.Schedule()->Rebuild();
}

double Millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_FileRatio(benchmark::State& state) {
  auto long_range = MakeCalendar(false);
  auto short_range = MakeCalendar(true);
  double best_long = 1e300, best_short = 1e300;
  for (auto _ : state) {
    for (TEditCalendar* calendar : {long_range.get(), short_range.get()}) {
      const auto start = std::chrono::steady_clock::now();
      FileItems(*calendar, kItems);
      const double ms = Millis(std::chrono::steady_clock::now() - start);
      double& best = calendar == long_range.get() ? best_long : best_short;
      best = std::min(best, ms);
      state.PauseTiming();
      calendar->ClearEvents();
      state.ResumeTiming();
    }
  }
  state.counters["default_range_ms"] = best_long;
  state.counters["eight_weeks_ms"] = best_short;
  state.counters["ratio"] = best_long / best_short;
}
BENCHMARK(BM_FileRatio)->Unit(benchmark::kMillisecond);

void BM_PaintRatio(benchmark::State& state) {
  auto long_range = MakeCalendar(false);
  auto short_range = MakeCalendar(true);
  for (TEditCalendar* calendar : {long_range.get(), short_range.get()}) {
    FileItems(*calendar, kItems);
    SelectThreeDays(*calendar);
  }
  QImage image(long_range->size(), QImage::Format_ARGB32_Premultiplied);
  double best_long = 1e300, best_short = 1e300;
  for (auto _ : state) {
    for (TEditCalendar* calendar : {long_range.get(), short_range.get()}) {
      const auto start = std::chrono::steady_clock::now();
      calendar->render(&image);
      const double ms = Millis(std::chrono::steady_clock::now() - start);
      double& best = calendar == long_range.get() ? best_long : best_short;
      best = std::min(best, ms);
    }
  }
  state.counters["default_range_ms"] = best_long;
  state.counters["eight_weeks_ms"] = best_short;
  state.counters["ratio"] = best_long / best_short;
  state.counters["week_rows"] = long_range->MonthGrid()->RowCount() - 1;
}
BENCHMARK(BM_PaintRatio)->Unit(benchmark::kMillisecond);

void BM_File(benchmark::State& state) {
  auto calendar = MakeCalendar(false);
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    FileItems(*calendar, count);
    state.PauseTiming();
    calendar->ClearEvents();
    state.ResumeTiming();
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_File)->Arg(2500)->Arg(10000)->Arg(40000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
