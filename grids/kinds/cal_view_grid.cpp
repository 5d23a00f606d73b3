#include "grids/kinds/cal_view_grid.h"

#include <QScrollArea>
#include <QScrollBar>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "controls/base_control.h"
#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "database/connection/qv_query.h"
#include "database/data_server/db_server.h"
#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"

namespace qv {

QV_PUBLISH(TCalendarViewGrid) {}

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

bool CalendarDateOf(const Variant& value, TDateTime& result) {
  if (value.IsNull() || value.IsEmpty()) return false;
  if (value.IsString()) return TryStrToDateTimeFixed(value.StrView(), result);
  try {
    result = value.ToDouble();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

TCalendarViewGrid::TCalendarViewGrid(std::unique_ptr<TGridComponent> component) : TColumnGrid(std::move(component)) {
  FindColumns();
  if (!ColumnsFound()) return;
  type_editor_ = EditorOfColumn(type_);
  DetailFormView = false;
  SetDisplayModeValue(dmDetail);
}

TCalendarViewGrid::~TCalendarViewGrid() {
  if (TDataSetComponent* data = Dataset()) {
    if (data_cookie_) data->RemoveDataListener(data_cookie_);
    if (refresh_cookie_) data->RemoveRefreshListener(refresh_cookie_);
  }
  delete calendar_;
}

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
  data_cookie_ = data->AddDataListener([this](TDataSetComponent&, int, int row) { RedrawRecordItem(row); });
  refresh_cookie_ = data->AddRefreshListener([this](TDataSetComponent&) { LoadItems(); });
}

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
    CreateCalendar();
  }
  if (QWidget* scroll = GetDetailContainer()) scroll->hide();
  hide();
  LoadHolidays();
  LoadItems();
  if (calendar_) calendar_->show();
}

void TCalendarViewGrid::CreateCalendar() {
  calendar_created_ = true;
  QWidget* parent = GetParentControl();
  calendar_ = new TEditCalendar(parent);
  if (parent) calendar_->setGeometry(0, 0, parent->width(), parent->height());
  calendar_->OnCanModify = [this] { return CanModify(); };
  calendar_->OnClickItem = [this](TEditCalendarItem* item) { ClickItem(item); };
  calendar_->OnDeleteItem = [this](TEditCalendarItem* item) { return DeleteItem(item); };
  calendar_->OnUndeleteItem = [this](TEditCalendarItem* item) { return UndeleteItem(item); };
  calendar_->OnIsDeleted = [this](std::int32_t record) { return IsRecordDeleted(record); };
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
  if (!session || !data || !data->Server() || !column) return {};
  const std::string lookup = column->EditLookupColumn().empty() ? "object_status_key" : column->EditLookupColumn();
  ComPtr<IQvQuery> query = NewQuery(*session, data->Server()->DatabaseName());
  query->GetSQL().Add("select object_status_flag from ObjectStatus");
  query->GetSQL().Add("where " + lookup + " = " + std::to_string(key));
  query->Open();
  return query->GetEOF() ? std::string() : query->GetField(0).AsString();
}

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
      continue;
    }
    if (item && !calendar_->AddItems(item)) delete item;
  }
}

void TCalendarViewGrid::RedrawRecordItem(int record) {
  if (!calendar_ || InQueryMode() || !ColumnsFound() || record < 0) return;
  TEditCalendarItem* item = calendar_->FindItem(record);
  if (!item) {
    if (TEditCalendarItem* fresh = ItemFromRecord(record); fresh && !calendar_->AddItems(fresh)) delete fresh;
    return;
  }
  if (!FillItem(*item, record)) {
    delete item;
    return;
  }
  calendar_->UpdateItem(item);
}

void TCalendarViewGrid::ChangeRecord(TEditCalendarItem* item) {
  if (!item || !calendar_) return;
  if (FillItem(*item, GetCurrentRecord())) calendar_->UpdateItem(item);
}

void TCalendarViewGrid::RefileCurrentItem() { RedrawRecordItem(GetCurrentRecord()); }

void TCalendarViewGrid::LoadHolidays() {
  if (!calendar_) return;
  calendar_->ClearHolidays();
}

// ---- Calendar handlers ----

bool TCalendarViewGrid::CanModify() { return GetMode() != gmQuery; }

bool TCalendarViewGrid::IsRecordDeleted(std::int32_t record) {
  return record >= 0 && record < GetRecordCount() - 1 && GetRecordDeleted(record);
}

void TCalendarViewGrid::ClickItem(TEditCalendarItem* item) {
  if (item && item->Record != -1) SetCurrentRecord(item->Record);
}

bool TCalendarViewGrid::DeleteItem(TEditCalendarItem* item) {
  if (item && item->Record != -1) DeleteRecord(item->Record);
  return false;
}

bool TCalendarViewGrid::UndeleteItem(TEditCalendarItem* item) {
  if (item && item->Record != -1) UndeleteRecord(item->Record);
  return false;
}

}  // namespace qv
