#pragma once
// The calendar view grid's dialog for scheduling new events and editing one: the record's field
// editors on a panel, and while scheduling the weekdays to include, the dates the selection
// gives and the buttons that create the records. The dialog holds no data: the grid answers
// its events.
//
// Items pass in chains linked through Next. While scheduling the dialog owns the chain it was
// given and frees what is left when it closes; while editing the item belongs to the calendar.
//
// GUI thread only.

#include <QDialog>
#include <functional>
#include <string>

#include "platform/rtl/date_time.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class TEditCalendar;
class TEditCalendarItem;
struct TRect;

// Whether an item is to be scheduled.
using TShouldShow = std::function<bool(TEditCalendarItem* item)>;

class TCalendarViewPopup : public QDialog {
public:
  // The rows of IncludedDates.
  enum TIncludedRow { idMonday, idTuesday, idWednesday, idThursday, idFriday, idSaturday, idSunday, idHolidays };

  TCalendarViewPopup();
  // Frees the chain it still holds while scheduling.
  ~TCalendarViewPopup() override;

  // The item chain; setting it marks its holidays (OnMarkHolidays), then lists its dates.
  TEditCalendarItem* Items() const { return items_; }
  void SetItems(TEditCalendarItem* items);
  bool Editing() const { return editing_; }
  void SetEditing(bool editing);
  TEditCalendar* EditCalendar = nullptr;
  // The record panel: Panel2 while editing, else Panel1.
  QFrame* Panel() const;

  std::function<bool()> OnCurrentRecordValid;
  std::function<int()> OnGetCurrentRecord;
  std::function<void(TEditCalendarItem*& items, int copy_from, const TShouldShow& filter)> OnAddRecords;
  std::function<void(TEditCalendarItem* item)> OnShowRecord;
  std::function<void(TEditCalendarItem* item)> OnChangeRecord;
  std::function<void()> OnCancelAddRecord;
  std::function<void(TEditCalendarItem* items)> OnMarkHolidays;
  std::function<void(TEditCalendarItem*& items, TDateTime from, TDateTime to)> OnSpecifyDates;

  // Sizes the current panel to the detail controls' extent and the dialog around it.
  void SizeToRect(const TRect& rect);
  // Always true while editing; a holiday only while Holidays is checked; else its weekday's box.
  bool IsIncluded(TEditCalendarItem* item) const;
  // Unchecks Monday to Sunday, then checks the day numbers from `from_day` to `to_day` (0
  // Sunday .. 6 Saturday; others skipped). Holidays keeps its state.
  void CheckWeekdays(int from_day, int to_day);
  // The From and To boxes, "mm/dd/yyyy".
  void ShowDateRange(TDateTime from, TDateTime to);
  // Takes `items` as the chain and lists the dates of its included items (runs of consecutive
  // days as "from-to" while scheduling, only the first item while editing); sets the buttons.
  void ShowDates(TEditCalendarItem* items);
  // The first included item of the chain, the one the record panel shows.
  TEditCalendarItem* FirstShownItem() const;
  // Shows the dialog modally, every main window disabled meanwhile; true for OK.
  bool RunModal();

  void AddAllClick();
  void AddOneClick();
  void SkipOneClick();
  void CancelClick();
  void NewSelectionClick();

  QGroupBox* DateInfo = nullptr;
  QLabel* Label3 = nullptr;
  QListWidget* IncludedDates = nullptr;
  QLabel* Label4 = nullptr;
  QPlainTextEdit* Dates = nullptr;
  QPushButton* AddAll = nullptr;
  QPushButton* AddOne = nullptr;
  QPushButton* SkipOne = nullptr;
  QPushButton* Cancel = nullptr;
  QGroupBox* ChangeSelection = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* FromDate = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* ToDate = nullptr;
  QPushButton* NewSelection = nullptr;
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  QPushButton* Ok = nullptr;
  QPushButton* Cancel2 = nullptr;

protected:
  // Closing the window, Escape included, is Cancel.
  void reject() override;
  // While shown modally: Enter in a one-line editor of the record panel presses the default
  // button, as in any dialog, instead of moving on in the record.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool Checked(int row) const;
  // OnCurrentRecordValid's answer (an error counts as invalid); warns when invalid.
  bool CurrentRecordValid();
  // Items := none and the dialog closes with OK.
  void CloseWithOk();
  void FreeItems();

  TEditCalendarItem* items_ = nullptr;
  bool editing_ = false;
  bool closing_ = false;
};

}  // namespace qv
