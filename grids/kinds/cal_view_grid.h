#pragma once
// The calendar view grid: tickler events (records with a start and an optional end date) shown
// as a month calendar, as the detail form of one record, or as the table. The display toggle
// cycles calendar -> detail form -> table -> calendar.
//
// GUI thread only.

#include <QPointer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/edit_calendar.h"
#include "grids/kinds/column_grid.h"
#include "platform/com/variant.h"
#include "platform/rtl/date_time.h"

namespace qv {

class TCalendarViewPopup;
class TDataSetComponent;
class TEditCalendarItem;
struct TRect;

// The item colour of a status flag, by its first character (0, black, for anything else).
std::int32_t StatusFlagColour(const std::string& flag);
// A date column's value as a date-time: a text value in the user's date-time format, any
// other value as a date-time number; false for null, empty or unconvertible values.
bool CalendarDateOf(const Variant& value, TDateTime& result);

class TCalendarViewGrid : public TColumnGrid {
  QV_PUBLISHED(TCalendarViewGrid, TColumnGrid)

public:
  explicit TCalendarViewGrid(std::unique_ptr<TGridComponent> component);
  ~TCalendarViewGrid() override;

  bool SetColumnIndexes() override;
  // 0 calendar, 1 detail form, 2 table.
  void SetViewKind(int kind);

  // Replaced grid operations.
  void SetDesignMode(bool on) override;
  void AddDatasetListeners() override;
  void SetupDetailLayout(QWidget* container) override;
  void HideDetail() override;
  void ShowDetail(TGMDisplayMode previous) override;
  void ShowDetailLayout() override;
  void FocusDetailControl(bool force) override;
  void ToggleDisplayMode() override;
  bool PostCellEdit() override;

  // While DisplayMode is dmDetail: true shows the detail form, false the calendar.
  bool DetailFormView = false;
  bool RememberedModified = false;
  bool InCalendarView() { return GetDisplayMode() == dmDetail && !DetailFormView; }

  // The item colour and text colour of a status key (cached, at most 20 keys).
  struct TColorObject {
    std::int32_t Color = 0;
    std::int32_t FontColor = 0;
  };
  TColorObject StatusColour(std::int64_t key);
  // The status keys cached, oldest first.
  std::deque<std::string> CachedStatusKeys() const;

  // A new item for `record`; null when its date_time is null or does not convert.
  TEditCalendarItem* ItemFromRecord(int record);
  // Refreshes `item` from `record`; false when the record's dates do not convert.
  bool FillItem(TEditCalendarItem& item, int record);
  void LoadItems();
  void RedrawRecordItem(int record);
  void ChangeRecord(TEditCalendarItem* item);
  void LoadHolidays();
  // The holidays from `from` to `to` (whole days), each with its name, in the database's order.
  struct THoliday {
    TDateTime Date = 0;
    std::string Name;
  };
  std::vector<THoliday> QueryHolidays(TDateTime from, TDateTime to);
  // Clears the holiday mark of every item of the chain, then marks those on a holiday.
  void MarkHolidays(TEditCalendarItem* items);

  // Calendar handlers.
  bool CanModify();
  bool IsRecordDeleted(std::int32_t record);
  void ClickItem(TEditCalendarItem* item);
  bool DeleteItem(TEditCalendarItem* item);
  bool UndeleteItem(TEditCalendarItem* item);
  bool EditItem(TEditCalendarItem* item);
  bool NewItems(TEditCalendarItem*& items, TDateTime from_date, TDateTime to_date, int from_day, int to_day);

  // Popup handlers.
  bool CurrentRecordValid();
  void ShowItemRecord(TEditCalendarItem* item);
  // Schedules the accepted items of the chain into records (the first into the last record,
  // each further one into a record added for it, with the copy-from record's texts) and files
  // a copy of each into the calendar; the rejected items are handed back as the chain.
  void AddRecords(TEditCalendarItem*& items, int copy_from, const std::function<bool(TEditCalendarItem*)>& filter);
  void CancelAddRecord();
  void SpecifyDates(TEditCalendarItem*& items, TDateTime from, TDateTime to);
  int GetCurrentRecordIndex() { return GetCurrentRecord(); }

  TEditCalendar* Calendar() const { return calendar_; }
  TCalendarViewPopup* Popup() const { return popup_.get(); }
  TDataSetComponent* StatusDataSet() const { return status_data_.get(); }

  int DateTimeColumn() const { return date_time_; }
  int ToDateTimeColumn() const { return to_date_time_; }
  int StatusColumn() const { return status_; }
  int TypeColumn() const { return type_; }
  int NameColumn() const { return name_; }

protected:
  // The status flag text of a status key; empty when the status table has no row.
  virtual std::string ReadStatusFlag(std::int64_t key);

private:
  void CreateCalendar();
  void CreatePopup();
  void BuildStatusDataSet();
  // The detail controls onto the popup's current panel, the popup sized to them.
  void PlaceOnPopup();
  void RefileCurrentItem();

  int date_time_ = -1, to_date_time_ = -1, status_ = -1, type_ = -1, warning_number_ = -1, warning_units_ = -1,
      assigned_entity_ = -1, priority_ = -1, name_ = -1;
  TQvBaseControl* type_editor_ = nullptr;
  struct TCachedColour {
    std::string key;
    TColorObject colour;
  };
  std::deque<TCachedColour> colour_cache_;
  QPointer<TEditCalendar> calendar_;
  std::unique_ptr<TCalendarViewPopup> popup_;
  std::unique_ptr<TDataSetComponent> status_data_;
  bool calendar_created_ = false;
  std::uint64_t data_cookie_ = 0, refresh_cookie_ = 0;
};

inline constexpr std::size_t kStatusColourCacheSize = 20;

}  // namespace qv
