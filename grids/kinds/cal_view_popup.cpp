/*
 * Runs a modal dialog that either schedules a linked chain of new calendar items or edits one
 * existing item, with editing_ choosing the mode. The chain hangs on items_; ShowDates lists the
 * days that pass the weekday and holiday boxes, and the buttons pass items to On... callbacks that
 * do the record work. While scheduling, the popup owns the chain and frees what is left of it;
 * while editing, it only borrows the item. The mode therefore has to be set before items are
 * handed in and before the panel is sized, with RunModal last.
 */
#include "grids/kinds/cal_view_popup.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "foundation/fixed_format.h"
#include "foundation/modal_message.h"
#include "grids/base/custom_grid.h"
#include "platform/com/variant_convert.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

QString DateText(TDateTime value) { return QString::fromStdString(FormatDateTimeFixed("mm/dd/yyyy", value)); }

// The whole day of a date-time.
long long DayNumber(TDateTime value) { return static_cast<long long>(std::floor(value)); }

// A date typed by the user in the user's short date format.
bool UserDateOf(const QString& text, TDateTime& result) {
  DATE value = 0;
  // VAR_DATEVALUEONLY drops any time the user typed, so the result is a whole day. On failure
  // result keeps its old value.
  if (FAILED(VarDateFromStr(text.trimmed().toStdString(), FormatSettings(), VAR_DATEVALUEONLY, value))) return false;
  result = value;
  return true;
}

void ShowFailure(const std::exception& error) { ModalMessageDlg(error.what(), mtError, MsgDlgButton(mbOK)); }

QPushButton* Button(QWidget* parent, const char* caption, int x, int y, int w, int h) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(x, y, w, h);
  return button;
}

QLabel* Label(QWidget* parent, const char* caption, int x, int y) {
  auto* label = new QLabel(caption, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

}  // namespace

// The children are placed by fixed coordinates without a layout, and their Qt parents delete them.
// The signals are connected after the list is filled, so the initial check marks do not run
// ShowDates.
TCalendarViewPopup::TCalendarViewPopup() : QDialog(nullptr, Qt::Dialog) {
  setWindowTitle("Calendar Event(s) Information");
  setWindowModality(Qt::ApplicationModal);
  setSizeGripEnabled(true);
  resize(506, 295);

  DateInfo = new QGroupBox("Date Information", this);
  DateInfo->setGeometry(0, 0, 497, 137);
  Label3 = Label(DateInfo, "Days:", 8, 16);
  IncludedDates = new QListWidget(DateInfo);
  IncludedDates->setGeometry(40, 16, 137, 113);
  for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday", "Holidays"}) {
    auto* item = new QListWidgetItem(day, IncludedDates);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // The item has already inserted itself into the list, so count() is its row plus one and the
    // test reads as row <= idFriday: the working days start checked, the weekend and Holidays
    // unchecked.
    item->setCheckState(item->listWidget()->count() <= idFriday + 1 ? Qt::Checked : Qt::Unchecked);
  }
  IncludedDates->setCurrentRow(0);
  Label4 = Label(DateInfo, "Dates:", 184, 16);
  Dates = new QPlainTextEdit(DateInfo);
  Dates->setGeometry(216, 16, 145, 113);
  Dates->setReadOnly(true);
  Dates->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  AddAll = Button(DateInfo, "Schedule All Days", 368, 16, 121, 23);
  AddAll->setDefault(true);
  AddOne = Button(DateInfo, "Schedule First Day", 368, 40, 121, 23);
  SkipOne = Button(DateInfo, "Skip First Day", 368, 64, 121, 23);
  Cancel = Button(DateInfo, "Cancel", 368, 104, 121, 23);

  ChangeSelection = new QGroupBox("Change Selection", this);
  ChangeSelection->setGeometry(0, 136, 497, 49);
  Label1 = Label(ChangeSelection, "From:", 8, 20);
  FromDate = new QLineEdit(ChangeSelection);
  FromDate->setGeometry(40, 16, 137, 21);
  Label2 = Label(ChangeSelection, "To:", 184, 20);
  ToDate = new QLineEdit(ChangeSelection);
  ToDate->setGeometry(216, 16, 145, 21);
  NewSelection = Button(ChangeSelection, "Specify New Dates", 368, 16, 121, 23);

  Panel1 = new QFrame(this);
  Panel1->setGeometry(0, 192, 497, 73);
  Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
  Panel1->setLineWidth(1);
  // Covers part of the area of the scheduling groups, which works because SetEditing shows only
  // one set at a time. Both panels start with the same bottom edge: 192 + 73 and 40 + 225 are both
  // 265.
  Panel2 = new QFrame(this);
  Panel2->setGeometry(0, 40, 497, 225);

  Ok = Button(this, "Ok", 408, 8, 75, 25);
  Ok->hide();
  Cancel2 = Button(this, "Cancel", 312, 8, 83, 25);
  Cancel2->hide();

  connect(AddAll, &QPushButton::clicked, this, [this] { AddAllClick(); });
  connect(Ok, &QPushButton::clicked, this, [this] { AddAllClick(); });
  connect(AddOne, &QPushButton::clicked, this, [this] { AddOneClick(); });
  connect(SkipOne, &QPushButton::clicked, this, [this] { SkipOneClick(); });
  connect(Cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(Cancel2, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(NewSelection, &QPushButton::clicked, this, [this] { NewSelectionClick(); });
  connect(IncludedDates, &QListWidget::itemChanged, this, [this] {
    // Exceptions from the record callback are stopped here because they must not travel through
    // Qt's signal dispatch.
    try {
      ShowDates(items_);
    } catch (const std::exception& error) {
      ShowFailure(error);
    }
  });
  DateInfo->setObjectName("DateInfo");
  IncludedDates->setObjectName("IncludedDates");
  Dates->setObjectName("Dates");
  AddAll->setObjectName("AddAll");
  AddOne->setObjectName("AddOne");
  SkipOne->setObjectName("SkipOne");
  Cancel->setObjectName("Cancel");
  ChangeSelection->setObjectName("ChangeSelection");
  FromDate->setObjectName("FromDate");
  ToDate->setObjectName("ToDate");
  NewSelection->setObjectName("NewSelection");
  Panel1->setObjectName("Panel1");
  Panel2->setObjectName("Panel2");
  Ok->setObjectName("Ok");
  Cancel2->setObjectName("Cancel2");
  SetEditing(false);
}

TCalendarViewPopup::~TCalendarViewPopup() { FreeItems(); }

void TCalendarViewPopup::FreeItems() {
  // An item being edited is not the popup's to delete; only a chain waiting to be scheduled is.
  if (!editing_) TEditCalendar::FreeCalendarItems(items_);
  items_ = nullptr;
}

void TCalendarViewPopup::SetItems(TEditCalendarItem* items) {
  // Holidays are marked first because IsIncluded, which ShowDates relies on, reads the mark.
  if (OnMarkHolidays) OnMarkHolidays(items);
  ShowDates(items);
}

// Switches the layout and, through editing_, also who frees items_. Changing the mode while a
// chain is held would therefore leak it or delete a borrowed item.
void TCalendarViewPopup::SetEditing(bool editing) {
  editing_ = editing;
  Ok->setVisible(editing);
  Cancel2->setVisible(editing);
  Ok->setDefault(editing);
  AddAll->setDefault(!editing);
  AddOne->setVisible(!editing);
  SkipOne->setVisible(!editing);
  ChangeSelection->setVisible(!editing);
  IncludedDates->setVisible(!editing);
  DateInfo->setVisible(!editing);
  Panel1->setVisible(!editing);
  Panel2->setVisible(editing);
}

QFrame* TCalendarViewPopup::Panel() const { return editing_ ? Panel2 : Panel1; }

// Fits the active panel to the detail controls and the dialog to the panel, never narrower than
// the date group. While scheduling, a 400 by 100 rect gives a 403 by 103 panel and, with the group
// still 497 wide and the panel at y 192, a dialog of 498 by 296.
void TCalendarViewPopup::SizeToRect(const TRect& rect) {
  QFrame* panel = Panel();
  const int width = rect.Right - rect.Left + 3;
  const int height = rect.Bottom - rect.Top + 3;
  panel->resize(width, height);
  resize(std::max(DateInfo->width(), width) + 1, panel->y() + height + 1);
}

bool TCalendarViewPopup::Checked(int row) const { return IncludedDates->item(row)->checkState() == Qt::Checked; }

// A holiday needs both its weekday and the Holidays box checked; checking Holidays alone does not
// bring in a holiday on an unchecked weekday. For the row, Monday is 2 and gives 7 % 7 = 0, Sunday
// is 1 and gives 6.
bool TCalendarViewPopup::IsIncluded(TEditCalendarItem* item) const {
  if (editing_) return true;
  if (!item) return false;
  if (item->IsHoliday() && !Checked(idHolidays)) return false;
  // DayOfWeek counts 1 Sunday .. 7 Saturday; the list starts on Monday.
  return Checked((item->DayOfWeek() + 5) % 7);
}

// Days count from 0 for Sunday here, unlike DayOfWeek: 0 maps to row 6, 1 to row 0. Days outside 0
// to 6 are ignored, a reversed range leaves all weekdays unchecked, and the Holidays row keeps its
// state.
void TCalendarViewPopup::CheckWeekdays(int from_day, int to_day) {
  // Without the blocker each changed box would run ShowDates on a half-set selection. The date
  // list is thus not refreshed here; that waits for the next ShowDates.
  const QSignalBlocker blocker(IncludedDates);
  for (int row = idMonday; row <= idSunday; ++row) IncludedDates->item(row)->setCheckState(Qt::Unchecked);
  for (int day = from_day; day <= to_day; ++day)
    if (day >= 0 && day <= 6) IncludedDates->item((day + 6) % 7)->setCheckState(Qt::Checked);
}

void TCalendarViewPopup::ShowDateRange(TDateTime from, TDateTime to) {
  FromDate->setText(DateText(from));
  ToDate->setText(DateText(to));
}

TEditCalendarItem* TCalendarViewPopup::FirstShownItem() const {
  for (TEditCalendarItem* item = items_; item; item = item->Next)
    if (IsIncluded(item)) return item;
  return nullptr;
}

// Makes items the current chain and rebuilds the list and buttons from it. The previous chain is
// not freed, so a caller passing a different one must have detached or released the old one first.
void TCalendarViewPopup::ShowDates(TEditCalendarItem* items) {
  items_ = items;
  if (!items) {
    Dates->clear();
    AddAll->setEnabled(false);
    AddOne->setEnabled(false);
    SkipOne->setEnabled(false);
    return;
  }
  QStringList lines;
  bool range = false;
  if (editing_) {
    lines << DateText(items->StartDate);
  } else {
    TEditCalendarItem* first = nullptr;
    TEditCalendarItem* last = nullptr;
    // Writes out the run of consecutive days collected so far, as one date or as first-last.
    auto flush = [&] {
      if (!first) return;
      if (first == last) {
        lines << DateText(first->StartDate);
      } else {
        lines << DateText(first->StartDate) + "-" + DateText(last->StartDate);
        range = true;
      }
    };
    for (TEditCalendarItem* item = items; item; item = item->Next) {
      if (!IsIncluded(item)) continue;
      if (last && DayNumber(item->StartDate) == DayNumber(last->StartDate) + 1) {
        last = item;
        continue;
      }
      flush();
      first = last = item;
    }
    flush();
  }
  Dates->setPlainText(lines.join("\n"));
  if (!editing_ && OnShowRecord)
    if (TEditCalendarItem* shown = FirstShownItem()) OnShowRecord(shown);
  // A single line can still stand for many days, so a range counts as several. With just one day
  // left, only the AddAll button stays enabled.
  const bool several = lines.size() > 1 || range;
  AddAll->setEnabled(!lines.isEmpty());
  AddOne->setEnabled(several);
  SkipOne->setEnabled(several);
  AddAll->setText(editing_ ? "Ok" : several ? "Schedule All Days" : "Schedule Day");
}

// A missing handler or an exception counts as invalid, so nothing is scheduled or changed unless
// the check clearly succeeds.
bool TCalendarViewPopup::CurrentRecordValid() {
  bool valid = false;
  try {
    valid = OnCurrentRecordValid && OnCurrentRecordValid();
  } catch (const std::exception&) {
    valid = false;
  }
  if (!valid) ModalMessageDlg("The current record still has missing fields", mtWarning, MsgDlgButton(mbOK));
  return valid;
}

// Drops items_ without freeing it, so the chain must already be freed or, when editing, belong to
// someone else.
void TCalendarViewPopup::CloseWithOk() {
  items_ = nullptr;
  Dates->clear();
  accept();
}

void TCalendarViewPopup::AddAllClick() {
  if (!CurrentRecordValid()) return;
  if (editing_) {
    // On failure the dialog stays open with items_ untouched, so the user can correct the entry
    // and try again.
    try {
      if (OnChangeRecord) OnChangeRecord(items_);
    } catch (const std::exception& error) {
      ShowFailure(error);
      return;
    }
    CloseWithOk();
    return;
  }
  // The chain is detached while the handler works on it, so the popup does not hold a pointer to
  // items being taken out. The handler receives it by reference and leaves the rejected items in
  // it, which are freed below.
  TEditCalendarItem* chain = items_;
  items_ = nullptr;
  try {
    const int copy_from = OnGetCurrentRecord ? OnGetCurrentRecord() : -1;
    if (OnAddRecords) OnAddRecords(chain, copy_from, [this](TEditCalendarItem* item) { return IsIncluded(item); });
  } catch (const std::exception& error) {
    // What was not scheduled stays listed.
    ShowDates(chain);
    ShowFailure(error);
    return;
  }
  TEditCalendar::FreeCalendarItems(chain);
  CloseWithOk();
}

void TCalendarViewPopup::AddOneClick() {
  if (!CurrentRecordValid()) return;
  try {
    if (editing_) {
      if (OnChangeRecord) OnChangeRecord(items_);
      items_ = nullptr;
    } else {
      while (items_ && !IsIncluded(items_)) {
        TEditCalendarItem* next = items_->Next;
        delete items_;  // a leading day left out
        items_ = next;
      }
      if (items_) {
        TEditCalendarItem* one = items_;
        items_ = one->Next;
        // Cutting the link makes this a chain of one, so neither the handler nor the cleanup
        // reaches the days still waiting in items_.
        one->Next = nullptr;
        const int copy_from = OnGetCurrentRecord ? OnGetCurrentRecord() : -1;
        // Holds a reference because the handler may change the pointer; whatever is left in it is
        // freed on every way out, exceptions included.
        struct TFreeOne {
          TEditCalendarItem*& item;
          ~TFreeOne() { TEditCalendar::FreeCalendarItems(item); }
        } free_one{one};
        if (OnAddRecords) OnAddRecords(one, copy_from, [this](TEditCalendarItem* item) { return IsIncluded(item); });
      }
    }
  } catch (const std::exception& error) {
    ShowDates(items_);
    ShowFailure(error);
    return;
  }
  ShowDates(items_);
  if (!items_) CloseWithOk();
}

void TCalendarViewPopup::SkipOneClick() {
  if (editing_) {
    try {
      if (OnChangeRecord) OnChangeRecord(items_);
    } catch (const std::exception& error) {
      ShowFailure(error);
      return;
    }
    items_ = nullptr;
  } else if (items_) {
    TEditCalendarItem* next = items_->Next;
    delete items_;  // skipped, included or not
    items_ = next;
  }
  try {
    ShowDates(items_);
  } catch (const std::exception& error) {
    ShowFailure(error);
  }
  if (!items_) CloseWithOk();
}

void TCalendarViewPopup::CancelClick() { reject(); }

// Cancel buttons, Escape and closing the window all end up here, so the cleanup lives in this
// override. closing_ stops a second pass if the cancel handler triggers another reject.
void TCalendarViewPopup::reject() {
  if (closing_) return;
  closing_ = true;
  const bool scheduling = !editing_;
  FreeItems();
  if (scheduling && OnCancelAddRecord) {
    try {
      OnCancelAddRecord();
    } catch (const std::exception& error) {
      ShowFailure(error);
    }
  }
  closing_ = false;
  QDialog::reject();
}

void TCalendarViewPopup::NewSelectionClick() {
  TDateTime from = 0, to = 0;
  // Both dates must convert before the chain is touched; otherwise the current selection stays as
  // it is.
  if (!UserDateOf(FromDate->text(), from) || !UserDateOf(ToDate->text(), to)) {
    ModalMessageDlg("Invalid date string specified", mtInformation, MsgDlgButton(mbOK));
    return;
  }
  TEditCalendarItem* chain = items_;
  items_ = nullptr;
  try {
    if (OnSpecifyDates) OnSpecifyDates(chain, from, to);
  } catch (const std::exception& error) {
    ShowFailure(error);
  }
  // The handler may have replaced the chain through its reference, so whatever it holds now is
  // listed, even after a failure.
  ShowDates(chain);
}

// True only when the dialog closed through accept. The filter sits on the application so that it
// sees Enter before the editors in the panel do, and the guard object removes it even if exec
// throws.
bool TCalendarViewPopup::RunModal() {
  TModalStateGuard modal(nullptr);
  qApp->installEventFilter(this);
  struct TRemoveFilter {
    TCalendarViewPopup* popup;
    ~TRemoveFilter() { qApp->removeEventFilter(popup); }
  } remove_filter{this};
  return exec() == QDialog::Accepted;
}

// Lets a plain Enter in the detail panel press Ok or the schedule button. Enter elsewhere, such as
// in the date fields, goes through the dialog's normal handling.
bool TCalendarViewPopup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  // An application-wide filter also sees objects that are not widgets; those pass through.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !Panel()->isAncestorOf(widget)) return false;
  // Editors of several lines keep their Enter.
  for (QWidget* each = widget; each && each != this; each = each->parentWidget())
    if (qobject_cast<QPlainTextEdit*>(each) || qobject_cast<QTextEdit*>(each)) return false;
  QPushButton* button = editing_ ? Ok : AddAll;
  // The key is consumed even when the button is disabled, so it neither reaches the editor nor
  // triggers the default button a second time.
  if (button->isVisible() && button->isEnabled()) button->click();
  return true;
}

}  // namespace qv
