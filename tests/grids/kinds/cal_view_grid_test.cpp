// The calendar view grid over the demo's tickler events with the real calendar control
// offscreen: its named columns, items read back from the calendar, the status colours and
// their cache, the deleted mark and the display cycle.

#include "grids/kinds/cal_view_grid.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "tests/controls/field_editor_fixture.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

constexpr int kTicklerDataSet = 9900;

// Matching is case-sensitive and looks no further than the first character: "Closed" gives 255
// just as "C" does, while "c" falls through to 0. An empty flag also gives 0, so 0 serves both as
// the colour of D and X and as the fallback.
TEST(StatusFlagColourTest, TheFirstCharacterOfTheFlagGivesTheColour) {
  struct Case {
    const char* flag;
    std::int32_t colour;
  } cases[] = {{"C", 255},    {"Closed", 255}, {"D", 0}, {"F", 0x8000}, {"O", 0x800080},
               {"P", 0xFFFF}, {"R", 0xFFFF00}, {"X", 0}, {"", 0},       {"c", 0}};
  for (const Case& c : cases) EXPECT_EQ(StatusFlagColour(c.flag), c.colour) << c.flag;
}

TEST(CalendarDateOfTest, TextAndNumbersConvertAndNullOrGarbageDoNot) {
  TDateTime value = 0;
  EXPECT_TRUE(CalendarDateOf(Variant(46000.5), value));
  EXPECT_DOUBLE_EQ(value, 46000.5);
  EXPECT_FALSE(CalendarDateOf(Variant::Null(), value));
  EXPECT_FALSE(CalendarDateOf(Variant(), value));
  EXPECT_FALSE(CalendarDateOf(Variant("not a date"), value));
  ASSERT_TRUE(CalendarDateOf(Variant("12/7/2026 9:30"), value));
  EXPECT_NEAR(value - static_cast<int>(value), 9.5 / 24, 1e-9);
}

class CalendarViewGridTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  // Columns are numbered from 1 in the order of the list, so a test can drop a name and still get
  // an unbroken sequence.
  std::unique_ptr<TGridComponent> Component(std::vector<std::string> names) {
    auto component = NewGridComponent();
    int order = 1;
    for (const std::string& name : names) AddColumn(*component, name, order++, true, name, "TicklerEvent");
    return component;
  }
  // The order matters to the missing-column test, which erases index 8 to remove priority. A name
  // inserted before it would make that test drop a different column.
  std::vector<std::string> AllColumns() {
    return {"tickler_event_key", "date_time",     "to_date_time",        "object_status_key", "object_type_key",
            "warning_number",    "warning_units", "assigned_entity_key", "priority",          "name"};
  }
  // The grid is handed to grids_ at once, and that vector owns it. The returned reference stays
  // good when more grids are opened, because growing the vector moves the pointers and not the
  // grids. InstanceID is the size after the push, so successive grids in one test get 1, 2, 3.
  TCalendarViewGrid& Open(std::unique_ptr<TGridComponent> component) {
    auto* grid = new TCalendarViewGrid(std::move(component));
    grids_.push_back(std::unique_ptr<TGridManager>(grid));
    grid->InstanceID = static_cast<int>(grids_.size());
    grid->CanAdd = grid->CanUpdate = grid->CanFind = grid->CanDelete = true;
    grid->SetDatasetKey(kTicklerDataSet);
    grid->ActivateDataset(gmBrowse);
    return *grid;
  }
  // The grid shown in the calendar view, its calendar on December 2026.
  TCalendarViewGrid& Calendar() {
    // The calendar pointer is checked only after SetupDetailLayout, and the items are loaded once
    // the date range is set. The range runs 40 days from the begin date, to 2027-01-09.
    TCalendarViewGrid& grid = Open(Component(AllColumns()));
    Show(grid);
    grid.SetupDetailLayout(nullptr);
    EXPECT_NE(grid.Calendar(), nullptr);
    grid.Calendar()->SetBeginDate(46356);  // 2026-11-30
    grid.Calendar()->SetEndDate(46396);
    grid.LoadItems();
    return grid;
  }
};

INSTANTIATE_TEST_SUITE_P(Demo, CalendarViewGridTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         [](const auto& info) { return info.param.name; });

TEST_P(CalendarViewGridTest, AMissingColumnIsReportedAndTheGridHasNoCalendarBehaviour) {
  auto names = AllColumns();
  names.erase(names.begin() + 8);  // priority
  TCalendarViewGrid& grid = Open(Component(names));
  EXPECT_FALSE(grid.ColumnsFound());
  EXPECT_EQ(errors_.Count("TCalendarViewGrid.SetColumnIndexes: priority column not found"), 1);
  // The prefix count shows that the priority message is the sole complaint, so the columns that
  // are present are not reported too.
  EXPECT_EQ(errors_.CountPrefix("TCalendarViewGrid.SetColumnIndexes:"), 1);
  EXPECT_EQ(grid.GetDisplayMode(), dmTabular);
  grid.ToggleDisplayMode();
  EXPECT_EQ(grid.Calendar(), nullptr);
}

TEST_P(CalendarViewGridTest, EveryRecordBecomesAnItemWithItsStatusColourTypeAndName) {
  TCalendarViewGrid& grid = Calendar();
  struct Case {
    int record;
    std::int32_t colour;
    bool has_end;
    const char* hint;
  } cases[] = {
      {0, 255, false, "Filing deadline"},        // C
      {1, 0x8000, true, "Hearing preparation"},  // F, with an end
      {2, 0, false, "Client call"},              // no status
      {3, 0, false, "Review draft"},             // an unknown flag
  };
  // Rows are looked up by record number. The null check has to be fatal because the item is
  // dereferenced straight after it.
  for (const Case& c : cases) {
    TEditCalendarItem* item = grid.Calendar()->FindItem(c.record);
    ASSERT_NE(item, nullptr) << c.hint;
    EXPECT_EQ(item->Color, c.colour) << c.hint;
    EXPECT_EQ(item->FontColor, ItemFontColor(c.colour)) << c.hint;
    EXPECT_EQ(item->HasEndDate, c.has_end) << c.hint;
    EXPECT_EQ(item->Hint, c.hint);
    EXPECT_FALSE(item->Caption.empty()) << c.hint;
  }
  TEditCalendarItem* first = grid.Calendar()->FindItem(0);
  EXPECT_NEAR(first->StartDate - static_cast<int>(first->StartDate), 9.5 / 24, 1e-6);

  // An edited record is filed again; one whose date is cleared leaves the calendar.
  grid.SetCell(grid.StatusColumn(), 2, "3");
  // Status 3 gives the same colour that record 1 has. No LoadItems call comes between the edit and
  // the check, so SetCell itself must refresh the item.
  EXPECT_EQ(grid.Calendar()->FindItem(2)->Color, 0x8000);
  grid.SetCell(grid.DateTimeColumn(), 2, "");
  EXPECT_EQ(grid.Calendar()->FindItem(2), nullptr);
}

TEST_P(CalendarViewGridTest, TheTwentyFirstStatusEvictsTheOldestCachedColour) {
  TCalendarViewGrid& grid = Open(Component(AllColumns()));
  for (int key = 1; key <= 20; ++key) grid.StatusColour(key);
  EXPECT_EQ(grid.CachedStatusKeys().size(), 20u);
  // This hit on key 2 tells eviction by insertion order from eviction by last use. Adding 21 drops
  // key 1 and leaves "2" at the front; had the lookup moved 2 to the back, the front would be "3".
  EXPECT_EQ(grid.StatusColour(2).Color, 255);  // cached: no reordering
  grid.StatusColour(21);
  auto keys = grid.CachedStatusKeys();
  ASSERT_EQ(keys.size(), 20u);
  EXPECT_EQ(keys.front(), "2");
  EXPECT_EQ(keys.back(), "21");
  EXPECT_EQ(grid.StatusColour(99).Color, 0);  // no row
}

TEST_P(CalendarViewGridTest, TheLastRecordNeverShowsDeleted) {
  TCalendarViewGrid& grid = Calendar();
  const int last = grid.GetRecordCount() - 1;
  grid.DeleteItem(grid.Calendar()->FindItem(0));
  grid.SetRecordDeleted(last, true);
  // Deleting marks a row and does not remove it. The count must be unchanged for last to still
  // name the final row in the checks below.
  ASSERT_EQ(grid.GetRecordCount() - 1, last);
  EXPECT_TRUE(grid.IsRecordDeleted(0));
  EXPECT_FALSE(grid.IsRecordDeleted(1));
  // The two queries differ on purpose: GetRecordDeleted returns the stored mark, while
  // IsRecordDeleted answers false for the final row even when that mark is set.
  EXPECT_TRUE(grid.GetRecordDeleted(last));
  EXPECT_FALSE(grid.IsRecordDeleted(last));
  grid.UndeleteItem(grid.Calendar()->FindItem(0));
  EXPECT_FALSE(grid.IsRecordDeleted(0));
}

TEST_P(CalendarViewGridTest, TheToggleCyclesCalendarDetailFormAndTable) {
  TCalendarViewGrid& grid = Calendar();
  ASSERT_TRUE(grid.InCalendarView());
  EXPECT_TRUE(grid.Calendar()->isVisible());
  grid.ToggleDisplayMode();
  EXPECT_EQ(grid.GetDisplayMode(), dmDetail);
  EXPECT_TRUE(grid.DetailFormView);
  EXPECT_FALSE(grid.Calendar()->isVisible());
  grid.ToggleDisplayMode();
  EXPECT_EQ(grid.GetDisplayMode(), dmTabular);
  // The grid's own widget and the calendar take turns: the table shows the grid, and returning to
  // the calendar hides it again.
  EXPECT_TRUE(grid.isVisible());
  grid.ToggleDisplayMode();
  EXPECT_TRUE(grid.InCalendarView());
  EXPECT_TRUE(grid.Calendar()->isVisible());
  EXPECT_FALSE(grid.isVisible());
}

TEST_P(CalendarViewGridTest, TheViewKindsChooseDisplayAndDetailForm) {
  struct Case {
    int kind;
    TGMDisplayMode mode;
    // Kinds 0 and 1 both end in dmDetail, so DetailFormView is what separates them.
    bool detail_form;
  } cases[] = {{0, dmDetail, false}, {1, dmDetail, true}, {2, dmTabular, false}};
  for (const Case& c : cases) {
    // A fresh grid for each kind means every case starts from the calendar and not from the mode
    // the previous case left behind.
    TCalendarViewGrid& grid = Open(Component(AllColumns()));
    EXPECT_TRUE(grid.InCalendarView()) << "the grid starts in the calendar";
    grid.SetViewKind(c.kind);
    EXPECT_EQ(grid.GetDisplayMode(), c.mode) << c.kind;
    EXPECT_EQ(grid.DetailFormView, c.detail_form) << c.kind;
  }
}

}  // namespace
}  // namespace qv
