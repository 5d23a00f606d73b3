/*
 * Joins the month grid, the splitter and the day schedule into one editor and passes changes
 * between them. The grid holds the filed items and the selection; the schedule fetches dates and
 * items from it through callbacks and is rebuilt when the selection, the range or the set of items
 * changes. Items reach the grid through UpdateItem and leave through ItemFreed, which an item's
 * destructor calls. The flag destroying_ closes both paths to further work during teardown.
 */
#include "controls/edit_calendar.h"

#include <QResizeEvent>
#include <algorithm>

#include "controls/calendar_panel.h"
#include "controls/edit_calendar_item.h"
#include "controls/edit_calendar_part.h"
#include "controls/edit_schedule_part.h"
#include "controls/splitter.h"

namespace qv {

namespace {

constexpr int kDefaultWidth = 500;
constexpr int kDefaultHeight = 200;
constexpr int kPanelWidth = 250;
constexpr int kSplitterWidth = 3;

}  // namespace

TEditCalendar::TEditCalendar(QWidget* parent) : QWidget(parent), panel_width_(kPanelWidth) {
  panel_ = new TCalendarPanel(this, this);
  splitter_ = new TSplitter(this);
  schedule_ = new TEditSchedulePart(this, this);
  TEditCalendarPart* grid = panel_->MonthGrid();
  grid->Schedule = schedule_;
  // The schedule keeps no selection of its own but asks the grid each time. These callbacks must
  // be in place before the first Refresh below, which rebuilds the schedule.
  schedule_->DateAt = [grid](int n) { return grid->SelectedDateAt(n); };
  schedule_->ItemsAt = [grid](int n) { return grid->SelectedItemsAt(n); };
  schedule_->DayCount = [grid] { return grid->SelectedCount(); };
  grid->OnSelect = [this] { schedule_->Rebuild(); };
  grid->OnHeaderUpdate = [this] { panel_->UpdateHeader(); };
  grid->ItemChanged = [this](int day) { schedule_->InvalidateColumn(day); };
  // The grid keeps copies of the hours, so SetBeginHour and SetEndHour have to renew them.
  grid->BeginHour = schedule_->BeginHour();
  grid->EndHour = schedule_->EndHour();
  splitter_->OnMoved = [this](TSplitter*) { PanelMoved(); };
  resize(kDefaultWidth, kDefaultHeight);
  // Qt holds back the resize event of a hidden widget until it is shown, so the children are
  // placed here by hand.
  Layout();
  panel_->AssignImages();
  grid->ScrollToDate(true);
  Refresh();
}

TEditCalendar::~TEditCalendar() {
  // Set first, so that items freed below no longer touch the schedule and cannot be filed again.
  // The items must go here, while the grid still exists: Qt deletes the child widgets only after
  // this body.
  destroying_ = true;
  TEditCalendarPart* grid = MonthGrid();
  grid->Active = false;
  grid->FreeItems([](const TEditCalendarItem&) { return true; });
}

TEditCalendarPart* TEditCalendar::MonthGrid() const { return panel_->MonthGrid(); }

// Panel and schedule each keep at least a quarter of the width. At width 200 the limits are 50 and
// 147, so a wanted 250 becomes 147 and the schedule gets 50 from x = 150. panel_width_ itself is
// not cut, so widening the editor brings the 250 back. The std::max keeps the upper limit from
// falling below the lower one, which std::clamp requires.
void TEditCalendar::Layout() {
  const int min_size = width() / 4;
  const int most = std::max(min_size, width() - kSplitterWidth - min_size);
  const int panel_width = std::clamp(panel_width_, std::min(min_size, most), most);
  panel_->setGeometry(0, 0, panel_width, height());
  splitter_->setGeometry(panel_width, 0, kSplitterWidth, height());
  const int schedule_left = panel_width + kSplitterWidth;
  schedule_->setGeometry(schedule_left, 0, std::max(0, width() - schedule_left), height());
}

void TEditCalendar::PanelMoved() {
  // The splitter's left edge is the wanted panel width; Layout then moves the splitter back if it
  // went past a limit.
  panel_width_ = splitter_->x();
  Layout();
}

void TEditCalendar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void TEditCalendar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later showings skip this, so hiding and showing the editor keeps the user's scroll position.
  if (prepared_) return;
  prepared_ = true;
  // The first showing has the real sizes: scroll to the selected date again.
  MonthGrid()->ScrollToDate(true);
  Refresh();
}

void TEditCalendar::Refresh() {
  panel_->UpdateHeader();
  schedule_->Rebuild();
}

bool TEditCalendar::UpdateItem(TEditCalendarItem* item) {
  if (destroying_) return false;
  TEditCalendarPart* grid = MonthGrid();
  bool filed = false;
  // FileItem stands before the ||, so it runs for each item even after one was filed. Starting at
  // a continuation files only the rest of the chain.
  for (TEditCalendarItem* each = item; each; each = each->ChainNext) filed = grid->FileItem(each) || filed;
  return filed;
}

void TEditCalendar::ClearHolidays() {
  MonthGrid()->FreeItems([](const TEditCalendarItem& item) { return item.Holiday; });
  schedule_->Rebuild();
}

void TEditCalendar::ClearEvents() {
  MonthGrid()->FreeItems([](const TEditCalendarItem& item) { return !item.Holiday; });
  schedule_->Rebuild();
}

TEditCalendarItem* TEditCalendar::FindItem(std::int32_t record) const {
  if (record == -1) return nullptr;
  const TEditCalendarPart* grid = MonthGrid();
  for (int cell = 0; cell < grid->CellCount(); ++cell)
    for (TEditCalendarItem* item = grid->CellItems(cell); item; item = item->Next)
      if (item->Record == record) return item;
  return nullptr;
}

// Deleting an item also frees its continuations, so the list must not hold those beside their
// master. The next link is read before the delete, as it dies with the item.
void TEditCalendar::FreeCalendarItems(TEditCalendarItem* items) {
  while (items) {
    TEditCalendarItem* next = items->Next;
    delete items;  // the list belongs to the caller, who hands it over here
    items = next;
  }
}

TDateTime TEditCalendar::BeginDate() const { return MonthGrid()->BeginDate(); }
TDateTime TEditCalendar::EndDate() const { return MonthGrid()->EndDate(); }

void TEditCalendar::SetBeginDate(TDateTime value) {
  // SetRange takes the end before the beginning.
  MonthGrid()->SetRange(MonthGrid()->EndDate(), value);
  Refresh();
}

void TEditCalendar::SetEndDate(TDateTime value) {
  MonthGrid()->SetRange(value, MonthGrid()->BeginDate());
  Refresh();
}

int TEditCalendar::BeginHour() const { return schedule_->BeginHour(); }
int TEditCalendar::EndHour() const { return schedule_->EndHour(); }
int TEditCalendar::DivisionsPerHour() const { return schedule_->DivisionsPerHour(); }

void TEditCalendar::SetBeginHour(int value) {
  schedule_->SetHours(value, schedule_->EndHour(), schedule_->DivisionsPerHour());
  // Read back from the schedule and not taken from value, so both parts show the same hour
  // whatever SetHours made of it.
  MonthGrid()->BeginHour = schedule_->BeginHour();
  MonthGrid()->viewport()->update();
}

void TEditCalendar::SetEndHour(int value) {
  schedule_->SetHours(schedule_->BeginHour(), value, schedule_->DivisionsPerHour());
  MonthGrid()->EndHour = schedule_->EndHour();
  MonthGrid()->viewport()->update();
}

void TEditCalendar::SetDivisionsPerHour(int value) {
  schedule_->SetHours(schedule_->BeginHour(), schedule_->EndHour(), value);
}

void TEditCalendar::SetOnChange(std::function<void()> handler) { MonthGrid()->OnChange = std::move(handler); }

bool TEditCalendar::IsRecordDeleted(std::int32_t record) const {
  // -1 stands for no record and is sorted out before the owner is asked.
  return record != -1 && OnIsDeleted && OnIsDeleted(record);
}

void TEditCalendar::ItemFreed(TEditCalendarItem* item) {
  // A negative CellIndex means the item is in no cell, so there is nothing to take out.
  if (item->CellIndex >= 0) MonthGrid()->UnfileItem(item);
  item->Calendar = nullptr;
  if (!destroying_) schedule_->ForgetItem(item);
}

}  // namespace qv
