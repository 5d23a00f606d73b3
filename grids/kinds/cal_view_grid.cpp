/*
 * Shows a grid's records as events on a calendar, with the ordinary detail form and table as
 * alternative views. FillItem turns a record into a calendar item; LoadItems does so for the whole
 * grid, RedrawRecordItem for one row when the data set reports a change. Clicks and edits on the
 * calendar come back through callbacks that move the current record and open a popup holding the
 * grid's own detail editors. New events start in NewItems, which appends a row for the popup to
 * fill, and AddRecords turns the chosen dates into records. DetailFormView tells calendar from
 * form while the display mode is dmDetail.
 */
#include "grids/kinds/cal_view_grid.h"

#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <exception>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "controls/base_control.h"
#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "database/connection/qv_query.h"
#include "database/data_server/db_server.h"
#include "database/data_server/server_factory.h"
#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"
#include "grids/kinds/cal_view_popup.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/format_settings.h"

namespace qv {

QV_PUBLISH(TCalendarViewGrid) {}

// Only the first character of the flag counts, so "C" and "CX" both give 255. An empty or unknown
// flag gives 0, the same as 'D'.
std::int32_t StatusFlagColour(const std::string& flag) {
  switch (flag.empty() ? '\0' : flag[0]) {
    case 'C': return 255;
    case 'D': return 0;
    case 'F': return 0x8000;
    case 'O': return 0x800080;
    case 'P': return 0xFFFF;
    case 'R': return 0xFFFF00;
    default: return 0;
  }
}

namespace {

constexpr const char* kHolidaySql =
    "select date_time,name from Calendar where object_type_key in (select object_type_key from ObjectType where "
    "object_kind = 7 and control = 'hol')";
constexpr std::int32_t kHolidayColour = 0xFFE0FF;

// The whole day of a date-time.
long long DayNumber(TDateTime value) { return static_cast<long long>(std::floor(value)); }
// A date-time counts days, with the time as the fraction: 45292.375 is day 45292 at 09:00, and
// this returns 0.375.
TDateTime TimeOfDay(TDateTime value) { return value - std::floor(value); }
// Times of day closer than a millisecond are the same.
bool SameTimeOfDay(TDateTime a, TDateTime b) { return std::abs(TimeOfDay(a) - TimeOfDay(b)) < 1.0 / 86400000; }

}  // namespace

// Returns false for null, empty and unreadable values, and writes result only on success, so a
// caller's default survives a failure. Text is read with the user's format settings; any other
// type is taken as a number of days.
bool CalendarDateOf(const Variant& value, TDateTime& result) {
  if (value.IsNull() || value.IsEmpty()) return false;
  if (value.IsString()) {
    if (value.StrView().empty()) return false;
    DATE date = 0;
    if (FAILED(VarDateFromStr(value.StrView(), FormatSettings(), 0, date))) return false;
    result = date;
    return true;
  }
  try {
    result = value.ToDouble();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Without the needed columns the constructor stops here and the object works as a plain column
// grid; the overrides below test ColumnsFound and hand over to TColumnGrid in that case.
TCalendarViewGrid::TCalendarViewGrid(std::unique_ptr<TGridComponent> component) : TColumnGrid(std::move(component)) {
  FindColumns();
  if (!ColumnsFound()) return;
  type_editor_ = EditorOfColumn(type_);
  BuildStatusDataSet();
  DetailFormView = false;
  SetDisplayModeValue(dmDetail);
}

TCalendarViewGrid::~TCalendarViewGrid() {
  if (TDataSetComponent* data = Dataset()) {
    // The listeners capture this grid, so they must be gone before it is; a zero cookie means none
    // was registered.
    if (data_cookie_) data->RemoveDataListener(data_cookie_);
    if (refresh_cookie_) data->RemoveRefreshListener(refresh_cookie_);
  }
  delete calendar_;
  if (popup_) {
    // The editors belong to their columns, not to the popup they were last placed on; the
    // captions go with the popup.
    for (int col = 0; col < GetColumnCount(); ++col) {
      TColumnComponent* column = GetColumnComponent(col);
      auto* editor = column ? dynamic_cast<IGridEditor*>(column->Editor()) : nullptr;
      QWidget* widget = editor ? editor->EditorWidget() : nullptr;
      if (widget && popup_->isAncestorOf(widget)) {
        widget->hide();
        // Qt deletes child widgets together with their parent. Detaching the editor first keeps
        // popup_.reset() from destroying a widget that its column still holds.
        widget->setParent(nullptr);
      }
    }
    popup_.reset();
  }
}

// The data set behind the status column's editor is used by ReadStatusFlag to learn which database
// holds the statuses. With no such data set, or when building it fails, status_data_ stays null
// and the grid's own database is used instead.
void TCalendarViewGrid::BuildStatusDataSet() {
  TQvConfiguration* session = Session();
  TColumnComponent* column = GetColumnComponent(status_);
  if (!session || !column || column->EditDataSet() == 0) return;
  try {
    TQvComponent* built =
        session->ComponentsConfig().BuildComponent(*session, nullptr, GridComponent(), column->EditDataSet(), -1);
    if (built) status_data_.reset(VerifyComponentClass<TDataSetComponent>(built));
  } catch (const std::exception& error) {
    ReportConfigurationError(session, std::string("TCalendarViewGrid.CreateGrid: ") + error.what());
  }
}

// One flag is shared by all nine lookups, and none is skipped because of an earlier one, so each
// index is assigned on every call.
bool TCalendarViewGrid::SetColumnIndexes() {
  static const char* const kKind = "TCalendarViewGrid";
  bool found = true;
  date_time_ = LookupColumn(kKind, "date_time", "date_time", found);
  to_date_time_ = LookupColumn(kKind, "to_date_time", "to_date_time", found);
  status_ = LookupColumn(kKind, "object_status_key", "object_status_key", found);
  type_ = LookupColumn(kKind, "object_type_key", "object_type_key", found);
  warning_number_ = LookupColumn(kKind, "warning_number", "warning_number", found);
  warning_units_ = LookupColumn(kKind, "warning_units", "warning_units", found);
  assigned_entity_ = LookupColumn(kKind, "assigned_entity_key", "assigned_entity_key", found);
  priority_ = LookupColumn(kKind, "priority", "priority", found);
  name_ = LookupColumn(kKind, "name", "name", found);
  return found;
}

// Kind 0 is the calendar, 1 the detail form and 2 the table; other values change nothing.
// DetailFormView is set before the mode because the detail layout reads it to choose between
// calendar and form.
void TCalendarViewGrid::SetViewKind(int kind) {
  switch (kind) {
    case 0:
      DetailFormView = false;
      SetDisplayMode(dmDetail);
      break;
    case 1:
      DetailFormView = true;
      SetDisplayMode(dmDetail);
      if (IsDatasetActive()) SetupDetailLayout(nullptr);
      break;
    case 2:
      DetailFormView = false;
      SetDisplayMode(dmTabular);
      break;
    default: break;
  }
}

// ---- Replaced grid operations ----

void TCalendarViewGrid::SetDesignMode(bool on) {
  // The calendar offers no detail controls to arrange, so the grid goes over to the form before
  // the base class changes the design mode.
  if (ColumnsFound() && InCalendarView()) {
    DetailFormView = true;
    SetupDetailLayout(nullptr);
  }
  TColumnGrid::SetDesignMode(on);
}

void TCalendarViewGrid::AddDatasetListeners() {
  TColumnGrid::AddDatasetListeners();
  TDataSetComponent* data = Dataset();
  if (!data) return;
  // A changed row refiles just its own item, while a refresh rebuilds them all, since row numbers
  // may then mean other records. The destructor needs both cookies.
  data_cookie_ = data->AddDataListener([this](TDataSetComponent&, int, int row) { RedrawRecordItem(row); });
  refresh_cookie_ = data->AddRefreshListener([this](TDataSetComponent&) { LoadItems(); });
}

// Lays out either the form or the calendar. The form path hides the calendar and leaves the rest
// to the base class; the calendar path hides the grid and its form container, then reloads
// holidays and events before showing the calendar, so old items are not seen.
void TCalendarViewGrid::SetupDetailLayout(QWidget* container) {
  if (!ColumnsFound() || DetailFormView) {
    if (auto* scroll = qobject_cast<QScrollArea*>(GetDetailContainer())) {
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    if (calendar_) calendar_->hide();
    TColumnGrid::SetupDetailLayout(container);
    return;
  }
  // The calendar lives on the grid's parent control; an unplaced grid gets it when laid out
  // again on its parent.
  if (!calendar_created_ && GetParentControl()) {
    hide();
    if (QWidget* scroll = GetDetailContainer()) scroll->hide();
    // The popup comes first because CreateCalendar gives it the pointer to the new calendar.
    CreatePopup();
    CreateCalendar();
  }
  if (QWidget* scroll = GetDetailContainer()) scroll->hide();
  hide();
  LoadHolidays();
  LoadItems();
  if (calendar_) calendar_->show();
}

// The calendar takes the parent's size at this moment. Its handlers capture this grid, which
// deletes the calendar in its destructor.
void TCalendarViewGrid::CreateCalendar() {
  calendar_created_ = true;
  QWidget* parent = GetParentControl();
  calendar_ = new TEditCalendar(parent);
  if (parent) calendar_->setGeometry(0, 0, parent->width(), parent->height());
  calendar_->OnCanModify = [this] { return CanModify(); };
  calendar_->OnEditItem = [this](TEditCalendarItem* item) { return EditItem(item); };
  calendar_->OnNewItem = [this](TEditCalendarItem*& items, TDateTime from, TDateTime to, int from_day, int to_day) {
    return NewItems(items, from, to, from_day, to_day);
  };
  calendar_->OnClickItem = [this](TEditCalendarItem* item) { ClickItem(item); };
  calendar_->OnDeleteItem = [this](TEditCalendarItem* item) { return DeleteItem(item); };
  calendar_->OnUndeleteItem = [this](TEditCalendarItem* item) { return UndeleteItem(item); };
  calendar_->OnIsDeleted = [this](std::int32_t record) { return IsRecordDeleted(record); };
  if (popup_) popup_->EditCalendar = calendar_;
}

void TCalendarViewGrid::CreatePopup() {
  popup_ = std::make_unique<TCalendarViewPopup>();
  popup_->OnCurrentRecordValid = [this] { return CurrentRecordValid(); };
  popup_->OnGetCurrentRecord = [this] { return GetCurrentRecordIndex(); };
  popup_->OnAddRecords = [this](TEditCalendarItem*& items, int copy_from, const TShouldShow& filter) {
    AddRecords(items, copy_from, filter);
  };
  popup_->OnMarkHolidays = [this](TEditCalendarItem* items) { MarkHolidays(items); };
  popup_->OnSpecifyDates = [this](TEditCalendarItem*& items, TDateTime from, TDateTime to) {
    SpecifyDates(items, from, to);
  };
  popup_->OnShowRecord = [this](TEditCalendarItem* item) { ShowItemRecord(item); };
  popup_->OnChangeRecord = [this](TEditCalendarItem* item) { ChangeRecord(item); };
  popup_->OnCancelAddRecord = [this] { CancelAddRecord(); };
  PlaceOnPopup();
}

// Draws the grid's detail controls on the popup's panel and fits the popup to the extent that
// comes back. This is repeated before every showing, since a widget has one parent at a time and
// the form view may have taken the editors meanwhile.
void TCalendarViewGrid::PlaceOnPopup() {
  TRect extent;
  RenderDetailInto(popup_->Panel(), extent);
  popup_->SizeToRect(extent);
}

void TCalendarViewGrid::HideDetail() {
  if (!ColumnsFound() || DetailFormView || !calendar_) {
    TColumnGrid::HideDetail();
    return;
  }
  calendar_->hide();
  TColumnGrid::PlaceDetailControls(nullptr);
}

void TCalendarViewGrid::ShowDetail(TGMDisplayMode previous) {
  if (!ColumnsFound()) {
    TColumnGrid::ShowDetail(previous);
    return;
  }
  // A pending cell edit must be posted before the table is left. If it is refused, the display
  // mode is put back to the previous one and the table stays in view.
  if (PostCellEdit()) {
    hide();
    SetupDetailLayout(nullptr);
  } else {
    SetDisplayModeValue(previous);
  }
}

void TCalendarViewGrid::ShowDetailLayout() {
  DetailFormView = true;
  TColumnGrid::ShowDetailLayout();
}

void TCalendarViewGrid::FocusDetailControl(bool force) {
  if (!ColumnsFound() || DetailFormView) TColumnGrid::FocusDetailControl(force);
}

// Steps through table, calendar, form and back to table. Calendar and form share dmDetail, so that
// step changes DetailFormView and lays out directly instead of setting the mode.
void TCalendarViewGrid::ToggleDisplayMode() {
  if (!ColumnsFound()) {
    TColumnGrid::ToggleDisplayMode();
    return;
  }
  if (GetDisplayMode() == dmTabular) {
    if (DetailFormView) TColumnGrid::HideDetail();
    DetailFormView = false;
    SetDisplayMode(dmDetail);
  } else if (DetailFormView) {
    TColumnGrid::HideDetail();
    SetDisplayMode(dmTabular);
  } else {
    if (calendar_) calendar_->hide();
    DetailFormView = true;
    SetupDetailLayout(nullptr);
    if (QWidget* scroll = GetDetailContainer()) scroll->show();
  }
}

bool TCalendarViewGrid::PostCellEdit() {
  const bool posted = TColumnGrid::PostCellEdit();
  // The posted edit may have changed a date, status or type, so the current record's item is
  // filled again and moved if need be.
  if (posted && calendar_) {
    try {
      RefileCurrentItem();
    } catch (const std::exception&) {
      // The calendar keeps its old item; the edit itself went through.
    }
  }
  return posted;
}

// ---- Status colours ----

std::string TCalendarViewGrid::ReadStatusFlag(std::int64_t key) {
  TQvConfiguration* session = Session();
  TDataSetComponent* data = Dataset();
  TColumnComponent* column = status_ >= 0 ? GetColumnComponent(status_) : nullptr;
  if (!session || !column) return {};
  // The status data set's database; a status column without one reads the grid's own.
  std::string database;
  if (status_data_) {
    database = status_data_->GetDatabase();
  } else if (data && data->Server()) {
    database = data->Server()->DatabaseName();
  } else {
    return {};
  }
  // The key is matched against the editor's lookup column, or object_status_key if none is set. No
  // matching row gives an empty flag, which StatusFlagColour maps to 0.
  const std::string lookup = column->EditLookupColumn().empty() ? "object_status_key" : column->EditLookupColumn();
  ComPtr<IQvQuery> query = NewQuery(*session, database);
  query->GetSQL().Add("select object_status_flag from ObjectStatus");
  query->GetSQL().Add("where " + lookup + " = " + std::to_string(key));
  ApplyQueryParameters(session, *query, nullptr);
  query->Open();
  return query->GetEOF() ? std::string() : query->GetField(0).AsString();
}

// Looks in the cache first, so a status shared by many records costs one query while its entry
// lasts. A full cache drops the entry added longest ago, however recently it was used. If the
// query throws, nothing is cached.
TCalendarViewGrid::TColorObject TCalendarViewGrid::StatusColour(std::int64_t key) {
  const std::string text = std::to_string(key);
  for (const TCachedColour& entry : colour_cache_)
    if (entry.key == text) return entry.colour;
  TColorObject colour;
  colour.Color = StatusFlagColour(ReadStatusFlag(key));
  colour.FontColor = ItemFontColor(colour.Color);
  if (colour_cache_.size() >= kStatusColourCacheSize) colour_cache_.pop_front();
  colour_cache_.push_back({text, colour});
  return colour;
}

std::deque<std::string> TCalendarViewGrid::CachedStatusKeys() const {
  std::deque<std::string> keys;
  for (const TCachedColour& entry : colour_cache_) keys.push_back(entry.key);
  return keys;
}

// ---- Items ----

bool TCalendarViewGrid::FillItem(TEditCalendarItem& item, int record) {
  TDateTime start = 0, end = 0;
  if (!CalendarDateOf(GetAsVariant(date_time_, record), start)) return false;
  const Variant to = GetAsVariant(to_date_time_, record);
  const bool has_end = !to.IsNull() && !to.IsEmpty();
  if (has_end && !CalendarDateOf(to, end)) return false;
  TColorObject colour;
  colour.FontColor = ItemFontColor(0);
  const Variant status = GetAsVariant(status_, record);
  if (!status.IsNull() && !status.IsEmpty()) {
    const std::string status_text = GetCellText(status_, record);
    try {
      colour = StatusColour(std::stoll(status_text));
    } catch (const std::logic_error&) {
      // A status that is no number keeps the default colours.
    }
  }
  // The lock holds back updates while several properties change. The earlier lock state is kept
  // and restored, so a caller that had already locked the item finds it still locked.
  const bool locked = item.SetUpdateLock(true);
  item.Color = colour.Color;
  item.FontColor = colour.FontColor;
  item.SetStartDate(start);
  if (has_end) {
    item.SetEndDate(end);
  } else {
    item.HasEndDate = false;
  }
  const std::string type = GetCellText(type_, record);
  item.SetCaption(type_editor_ ? type_editor_->GetDisplayValue(type) : type);
  item.SetHint(GetCellText(name_, record));
  item.Record = record;
  item.SetUpdateLock(locked);
  return true;
}

// The caller owns the new item; null means the record has no usable dates.
TEditCalendarItem* TCalendarViewGrid::ItemFromRecord(int record) {
  auto item = std::make_unique<TEditCalendarItem>();
  if (!FillItem(*item, record)) return nullptr;
  return item.release();
}

void TCalendarViewGrid::LoadItems() {
  if (!calendar_ || InQueryMode() || !ColumnsFound()) return;
  calendar_->ClearEvents();
  LoadHolidays();
  const int count = GetRecordCount();
  for (int record = 0; record < count; ++record) {
    TEditCalendarItem* item = nullptr;
    try {
      item = ItemFromRecord(record);
    } catch (const std::exception&) {
      // One record that cannot be turned into an item is left out, and the others still load.
      continue;
    }
    // AddItems takes the item over only when it returns true; otherwise it must be freed here.
    if (item && !calendar_->AddItems(item)) delete item;
  }
}

void TCalendarViewGrid::RedrawRecordItem(int record) {
  if (!calendar_ || InQueryMode() || !ColumnsFound() || record < 0) return;
  // Only an item filed already: a record being scheduled gets its item when it is added.
  TEditCalendarItem* item = calendar_->FindItem(record);
  if (!item) return;
  // An edit can clear or spoil the dates, and a record without a readable start has no place on
  // the calendar.
  if (!FillItem(*item, record)) {
    delete item;
    return;
  }
  calendar_->UpdateItem(item);
}

// Fills the item from the current record, not from the number in item->Record, which FillItem then
// overwrites. Unreadable dates leave the item as it was.
void TCalendarViewGrid::ChangeRecord(TEditCalendarItem* item) {
  if (!item || !calendar_) return;
  if (FillItem(*item, GetCurrentRecord())) calendar_->UpdateItem(item);
}

void TCalendarViewGrid::RefileCurrentItem() { RedrawRecordItem(GetCurrentRecord()); }

std::vector<TCalendarViewGrid::THoliday> TCalendarViewGrid::QueryHolidays(TDateTime from, TDateTime to) {
  std::vector<THoliday> holidays;
  TQvConfiguration* session = Session();
  if (!session) return holidays;
  std::unique_ptr<TDBServer> server = NewBrowseServerDefault(session, kHolidaySql);
  // Frees the server through FreeDBServer on every way out, exceptions included. Being declared
  // after server it is destroyed first, and release() leaves the unique_ptr nothing to delete.
  struct TFree {
    TQvConfiguration* session;
    std::unique_ptr<TDBServer>& server;
    ~TFree() { FreeDBServer(session, server.release()); }
  } free_server{session, server};
  server->Setup().ApplyCriteria = true;
  server->SetMode(smQuery);
  server->Open();
  const int date_column = server->ColumnIndex("date_time");
  const int name_column = server->ColumnIndex("name");
  if (date_column < 0) return holidays;
  // In query mode row 0 holds the search criteria, so the range must be written there before Find.
  // For January 2024 the text is "01/01/2024-01/31/2024".
  server->SetRecordCount(1);
  const std::string range = FormatDateTimeFixed("mm/dd/yyyy", from) + "-" + FormatDateTimeFixed("mm/dd/yyyy", to);
  server->SetAsPChar(date_column, 0, range.c_str());
  server->Find(nullptr);
  server->SetMode(smBrowse);
  // A date column is read as its date; a date kept as text in the user's short date format.
  const TFieldType type = server->ColumnDataType(date_column);
  const bool date_type = type == ftDate || type == ftDateTime;
  for (int row = 0; row < server->GetRecordCount(); ++row) {
    if (server->GetIsNull(date_column, row)) continue;
    DATE date = 0;
    if (date_type) {
      date = server->GetAsFloat(date_column, row);
    } else {
      const std::string text = server->GetAsString(date_column, row);
      if (text.empty() || FAILED(VarDateFromStr(text, FormatSettings(), VAR_DATEVALUEONLY, date))) continue;
    }
    holidays.push_back({std::floor(date), name_column >= 0 ? server->GetAsString(name_column, row) : std::string()});
  }
  return holidays;
}

void TCalendarViewGrid::LoadHolidays() {
  if (!calendar_) return;
  // Old holidays go first, so a failed query leaves the calendar without holidays but with its
  // events intact.
  calendar_->ClearHolidays();
  if (!ColumnsFound()) return;
  std::vector<THoliday> holidays;
  try {
    holidays = QueryHolidays(calendar_->BeginDate(), calendar_->EndDate());
  } catch (const std::exception& error) {
    ReportConfigurationError(Session(), std::string("TCalendarViewGrid.LoadHolidays: ") + error.what());
    return;
  }
  for (const THoliday& holiday : holidays) {
    auto* item = new TEditCalendarItem;  // filed below, or freed
    item->StartDate = holiday.Date;
    item->Color = kHolidayColour;
    item->MarkHoliday(holiday.Name);
    if (!calendar_->AddItems(item)) delete item;
  }
}

// Works in two passes: the first clears the flags and finds the earliest and latest dates, the
// second marks matches. One query thus covers the chain; items on days 10, 14 and 12 ask for 10 to
// 14. If the query fails the flags stay cleared.
void TCalendarViewGrid::MarkHolidays(TEditCalendarItem* items) {
  // An item filed in the calendar is a record's event (the one being edited, linked to the
  // other items of its day): marking it would have the calendar take it for a holiday.
  TDateTime first = 0, last = 0;
  bool any = false;
  for (TEditCalendarItem* item = items; item; item = item->Next) {
    if (item->Calendar) continue;
    item->Holiday = false;
    if (!any || item->StartDate < first) first = item->StartDate;
    if (!any || item->StartDate > last) last = item->StartDate;
    any = true;
  }
  if (!any) return;
  std::vector<THoliday> holidays;
  try {
    holidays = QueryHolidays(std::floor(first), std::floor(last));
  } catch (const std::exception& error) {
    ReportConfigurationError(Session(), std::string("TCalendarViewGrid.MarkHolidays: ") + error.what());
    return;
  }
  for (TEditCalendarItem* item = items; item; item = item->Next) {
    if (item->Calendar) continue;
    for (const THoliday& holiday : holidays)
      if (DayNumber(holiday.Date) == DayNumber(item->StartDate)) item->Holiday = true;
  }
}

// ---- Calendar handlers ----

bool TCalendarViewGrid::CanModify() { return GetMode() != gmQuery; }

bool TCalendarViewGrid::IsRecordDeleted(std::int32_t record) {
  // The last row never counts as deleted: with 5 records only 0 to 3 are looked up. An item
  // without a record has -1 and also gives false.
  return record >= 0 && record < GetRecordCount() - 1 && GetRecordDeleted(record);
}

void TCalendarViewGrid::ClickItem(TEditCalendarItem* item) {
  if (item && item->Record != -1) SetCurrentRecord(item->Record);
}

bool TCalendarViewGrid::DeleteItem(TEditCalendarItem* item) {
  // The result is false whether or not a record was deleted, so it says nothing about success.
  if (item && item->Record != -1) DeleteRecord(item->Record);
  return false;
}

bool TCalendarViewGrid::UndeleteItem(TEditCalendarItem* item) {
  if (item && item->Record != -1) UndeleteRecord(item->Record);
  return false;
}

bool TCalendarViewGrid::EditItem(TEditCalendarItem* item) {
  // A continuation stands for a later part of a longer event; the popup must work on the master,
  // which carries the record.
  if (item && item->IsContinuation()) item = item->Master;
  if (!item || !popup_) return false;
  // The record is made current before the popup opens, because both PopulateDetail and the popup's
  // callbacks work on the current record.
  if (item->Record != -1) SetCurrentRecord(item->Record);
  popup_->SetEditing(true);
  popup_->SetItems(item);
  PlaceOnPopup();
  PopulateDetail(GetCurrentRecord(), nullptr);
  popup_->RunModal();
  return false;
}

bool TCalendarViewGrid::NewItems(TEditCalendarItem*& items, TDateTime from_date, TDateTime to_date, int from_day,
                                 int to_day) {
  if (!popup_) return false;
  // Must be saved before AddRow, so that CancelAddRecord can restore the state from before the new
  // row.
  RememberedModified = GetModified();
  popup_->SetEditing(false);
  AddRow();
  popup_->ShowDateRange(from_date, to_date);
  popup_->CheckWeekdays(from_day, to_day);
  // The popup owns the chain from here on.
  TEditCalendarItem* chain = items;
  // Clearing the caller's pointer keeps the chain from having two owners. The result is true even
  // if the user cancels; false comes only without a popup, and the chain then stays with the
  // caller.
  items = nullptr;
  popup_->SetItems(chain);
  PlaceOnPopup();
  popup_->RunModal();
  return true;
}

// ---- Popup handlers ----

bool TCalendarViewGrid::CurrentRecordValid() {
  try {
    // The order matters: the cell edit is posted, then the detail edits are stored, and only then
    // is the complete record checked. The first failure stops the rest, and an exception counts as
    // invalid.
    return PostCellEdit() && StoreDetailEdits(nullptr, false, false) && CanLeaveRecord(GetCurrentRecord());
  } catch (const std::exception&) {
    return false;
  }
}

void TCalendarViewGrid::ShowItemRecord(TEditCalendarItem* item) {
  const int last = GetRecordCount() - 1;
  if (!item || last < 0) return;
  SetCurrentRecord(last);
  SetAsVariant(date_time_, last, Variant::FromDate(item->StartDate));
  // An item without an end leaves the end already on the row alone.
  if (item->HasEndDate) SetAsVariant(to_date_time_, last, Variant::FromDate(item->EndDate));
  PopulateDetail(last, nullptr);
}

// Turns the items that pass the filter into records. The caller must already have added the last
// row, which takes the first item; each later item gets a row of its own. With 10 rows and 3
// accepted items, rows 9, 10 and 11 are filled and an empty row 12 is added for the next entry.
// Accepted items are freed, and items returns the rejected ones.
void TCalendarViewGrid::AddRecords(TEditCalendarItem*& items, int copy_from,
                                   const std::function<bool(TEditCalendarItem*)>& filter) {
  // The chain taken apart: the rejected items are handed back, the accepted ones scheduled.
  std::vector<TEditCalendarItem*> accepted;
  TEditCalendarItem* rejected = nullptr;
  TEditCalendarItem** tail = &rejected;
  for (TEditCalendarItem* item = items; item;) {
    TEditCalendarItem* next = item->Next;
    // Each item is cut from the chain, since it goes either to the rejected list, which keeps its
    // order through tail, or to accepted.
    item->Next = nullptr;
    if (filter && !filter(item)) {
      *tail = item;
      tail = &item->Next;
    } else {
      accepted.push_back(item);
    }
    item = next;
  }
  items = rejected;
  std::size_t done = 0;
  try {
    for (; done < accepted.size(); ++done) {
      TEditCalendarItem* item = accepted[done];
      if (done > 0) AddRow();
      const int target = GetRecordCount() - 1;
      // Row copy_from is the pattern for the other rows and is not copied onto itself. The date
      // columns are left out because each item brings its own.
      if (copy_from != -1 && target != copy_from) {
        SetRecordDefaults(target);
        for (int col = 0; col < GetColumnCount(); ++col) {
          if (col == date_time_ || col == to_date_time_) continue;
          SetCell(col, target, GetCellText(col, copy_from).c_str());
        }
      }
      // The time of day on the record carries to this and every following day.
      TDateTime start = 0, end = 0;
      // With 45292.375 on the record and an item at 45293.0, the item becomes 45293.375: its own
      // day, the record's time.
      if (CalendarDateOf(GetAsVariant(date_time_, target), start) && !SameTimeOfDay(start, item->StartDate))
        for (std::size_t next = done; next < accepted.size(); ++next)
          accepted[next]->StartDate = std::floor(accepted[next]->StartDate) + TimeOfDay(start);
      // An item without an end gets one on its start day: start 45293.375 and an end time of 0.5
      // give 45293.5. An item with an end keeps that end's day.
      if (CalendarDateOf(GetAsVariant(to_date_time_, target), end) &&
          (!item->HasEndDate || !SameTimeOfDay(end, item->EndDate)))
        for (std::size_t next = done; next < accepted.size(); ++next) {
          TEditCalendarItem& each = *accepted[next];
          each.EndDate = std::floor(each.HasEndDate ? each.EndDate : each.StartDate) + TimeOfDay(end);
          each.HasEndDate = true;
        }
      SetAsVariant(date_time_, target, Variant::FromDate(item->StartDate));
      if (item->HasEndDate) SetAsVariant(to_date_time_, target, Variant::FromDate(item->EndDate));
      item->Record = target;
      if (calendar_) {
        // The calendar gets a copy, because the chain's item is deleted just below. If the copy
        // cannot be filled or filed, the unique_ptr frees it, and the record remains.
        std::unique_ptr<TEditCalendarItem> copy(TEditCalendarItem::CreateCopy(*item));
        if (FillItem(*copy, target) && calendar_->AddItems(copy.get())) copy.release();  // filed
      }
      delete item;
      // Cleared so that the handler below cannot hand back a deleted item.
      accepted[done] = nullptr;
      // A record has now really been added, so a later CancelAddRecord must leave the grid marked
      // as modified.
      RememberedModified = true;
    }
    if (!accepted.empty()) AddRow();
  } catch (...) {
    // What was not scheduled goes back with the rejected items.
    for (std::size_t rest = done; rest < accepted.size(); ++rest) {
      if (!accepted[rest]) continue;
      *tail = accepted[rest];
      tail = &accepted[rest]->Next;
    }
    // Needed again because the list may have been empty when items was first set; tail then
    // pointed at the local rejected, and the caller's pointer would still be null.
    items = rejected;
    throw;
  }
}

void TCalendarViewGrid::CancelAddRecord() {
  // Drops the row that NewItems or AddRecords appended for the next entry. The modified flag is
  // set afterwards, so it overrides whatever the removal does to it.
  RemoveRecordRow(GetRecordCount() - 1);
  SetModified(RememberedModified);
}

// Replaces the chain with one item per day, both ends included and times ignored: 45292.9 to
// 45294.1 gives 45292, 45293 and 45294. If from falls on a later day than to, the chain ends up
// empty.
void TCalendarViewGrid::SpecifyDates(TEditCalendarItem*& items, TDateTime from, TDateTime to) {
  TEditCalendar::FreeCalendarItems(items);
  items = nullptr;
  TEditCalendarItem** tail = &items;
  for (long long day = DayNumber(from); day <= DayNumber(to); ++day) {
    auto* item = new TEditCalendarItem;  // the chain's
    item->StartDate = static_cast<TDateTime>(day);
    *tail = item;
    tail = &item->Next;
  }
  MarkHolidays(items);
}

}  // namespace qv
