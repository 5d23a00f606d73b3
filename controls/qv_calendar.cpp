/*
 * Edits, shows and draws date and time columns through a sectioned inner edit that is made on
 * first need. Loaded text goes through SetValueText into that edit and is also kept in
 * loaded_text_ for Esc, while GetValueText reads the edit back. Display text comes from the edit's
 * own formatting, with a tab between the date and time halves that VariantToText cuts at and
 * DrawCell aligns. Sections, the limit check on leaving and the clearing keys apply while
 * Validate() holds; in query mode the text is handled as a criterion.
 */
#include "controls/qv_calendar.h"

#include <QPainter>
#include <QTextOption>
#include <cctype>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "controls/calendar_edit.h"
#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace qv {

namespace {

// Whether `column` belongs to a report form (a report dialog's field).
bool InReportForm(const TColumnComponent* column) {
  // The search starts at the column's parent and climbs to the root; a null column gives false.
  for (TQvComponent* parent = column ? column->ParentComponent() : nullptr; parent; parent = parent->ParentComponent())
    if (dynamic_cast<TCustomReportFormComponent*>(parent)) return true;
  return false;
}

// The default time of a "D" option: the digits and ":" after the first D, read as a time in
// the user's settings; midnight when unreadable.
TDateTime DefaultTimeOption(const std::string& options) {
  // ApplyEditValidate passes the options in upper case, so "d9:30r" arrives as "D9:30R". The
  // digits and colons give "9:30", read as 9, 30 and 0 seconds; the "R" ends the run.
  const auto d = options.find('D');
  if (d == std::string::npos) return 0;
  std::string time;
  for (std::size_t i = d + 1;
       i < options.size() && (std::isdigit(static_cast<unsigned char>(options[i])) || options[i] == ':'); ++i)
    time += options[i];
  if (time.empty()) return 0;
  TTimeParts parts;
  int fields[3] = {0, 0, 0};
  int count = 0;
  std::string number;
  // Runs one step past the end, so that the last number is stored as well.
  for (std::size_t i = 0; i <= time.size(); ++i) {
    if (i < time.size() && time[i] != ':') {
      number += time[i];
      continue;
    }
    // Refuses an empty part as in "9::30" or "9:", a fourth part and a part of three or more
    // digits. The length limit also keeps std::stoi in range.
    if (number.empty() || count == 3 || number.size() > 2) return 0;
    fields[count++] = std::stoi(number);
    number.clear();
  }
  parts.Hour = fields[0];
  parts.Minute = fields[1];
  parts.Second = fields[2];
  TDateTime value = 0;
  // Impossible times such as "25:00" fail here and give midnight.
  if (!TryEncodeTime(parts.Hour, parts.Minute, parts.Second, 0, value)) return 0;
  return value;
}

}  // namespace

TQvCalendar::TQvCalendar(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvEditWithBtn(column, configuration) {
  // The default is written into the column itself, so later readers of its format see "D" too.
  if (column && column->GetFormat().empty()) column->SetFormat("D");
  formats_display_ = true;
}

// Null before the inner control is made, or if it is of another type; callers have to test it.
TCalendarEdit* TQvCalendar::CalendarEdit() const { return dynamic_cast<TCalendarEdit*>(InnerEdit()); }

TOurEdit* TQvCalendar::MakeEdit() { return new TCalendarEdit(this, Configuration()); }

void TQvCalendar::ApplyEditValidate(TCalendarEdit& edit) {
  TColumnComponent* column = ColumnComponent();
  const std::string options = UpperCase(column ? column->EditValidate() : std::string());
  TCalendarSections& sections = edit.Sections();
  sections.DefaultTime = DefaultTimeOption(options);
  sections.ResetTimeOnDateChange = options.find('R') != std::string::npos;
  sections.SpaceUsesDefaultTime = options.find('S') != std::string::npos;
}

bool TQvCalendar::CreateControl() {
  // An existing inner control is left to the base class, and its format and options are not
  // applied again.
  if (inner_) return TQvEdit::CreateControl();
  SetUpdating(true);
  try {
    TQvEdit::CreateControl();
    if (TCalendarEdit* edit = CalendarEdit()) {
      TColumnComponent* column = ColumnComponent();
      const std::string format = column ? column->GetFormat() : std::string("D");
      // A time-only column has no date to pick, so the edit's button is left out.
      if (format == "T") edit->SetShowButton(false);
      edit->setReadOnly(ReadOnly());
      edit->SetFormat(UpperCase(format));
      // Sections suit a value being edited; in query mode the edit takes the text unsectioned.
      edit->SetSectioned(Validate());
      ApplyEditValidate(*edit);
    }
  } catch (...) {
    // The updating state must end before the exception travels on, or the editor would stay in it.
    SetUpdating(false);
    throw;
  }
  SetUpdating(false);
  return inner_ != nullptr;
}

void TQvCalendar::SetFormat(const std::string& code) {
  if (!inner_) CreateControl();
  if (TCalendarEdit* edit = CalendarEdit()) edit->SetFormat(UpperCase(code));
}

void TQvCalendar::SetValidate(bool validate) {
  TQvEditWithBtn::SetValidate(validate);
  if (TCalendarEdit* edit = CalendarEdit()) edit->SetSectioned(validate);
}

std::string TQvCalendar::GetValueText() {
  TCalendarEdit* edit = CalendarEdit();
  return edit ? edit->GetValueText() : std::string();
}

void TQvCalendar::SetValueText(const char* text) {
  // Null is kept as empty. Clearing the field through SetValueText(""), as QueryKindChanged does,
  // therefore also leaves Esc nothing to restore.
  loaded_text_ = text ? text : "";
  if (!inner_) CreateControl();
  TCalendarEdit* edit = CalendarEdit();
  if (!edit) return;
  edit->SetValueText(loaded_text_);
  // Comes after the text is set: GetInnerModified reads this undo flag, so a freshly loaded value
  // counts as unmodified.
  edit->SetCanUndo(false);
}

bool TQvCalendar::GetInnerModified() {
  TCalendarEdit* edit = CalendarEdit();
  return edit && edit->CanUndo();
}

void TQvCalendar::SetInnerModified(bool modified) {
  if (TCalendarEdit* edit = CalendarEdit()) edit->SetCanUndo(modified);
}

std::string TQvCalendar::FormatDisplayValue(const std::string& text) {
  if (text.empty()) return {};
  // In query mode the text is a criterion and is passed back unformatted.
  if (!Validate()) return text;
  if (!inner_) CreateControl();
  TCalendarEdit* edit = CalendarEdit();
  if (!edit) return text;
  // Fields of a report form use the system component's date format in place of the column's, if a
  // system component is there.
  if (InReportForm(ColumnComponent())) {
    const TSystemComponent* system = Configuration() ? Configuration()->SystemComponentObject() : nullptr;
    if (system) return edit->FormatValueText(text, system->CrystalDateFormat());
  }
  return edit->FormatValueText(text);
}

std::string TQvCalendar::VariantToText(const Variant& value) {
  std::string text = TQvEditWithBtn::VariantToText(value);
  TColumnComponent* column = ColumnComponent();
  if (column && column->GetFormat() == "T") return text;
  TDateTime date = 0;
  if (!TryStrToDateTimeFixed(text, date)) return text;
  // The time fraction is dropped before formatting: a date of 45000.75 is shown as day 45000. What
  // follows the tab is then cut off.
  const std::string shown = GetDisplayValue(FloatToStrDot(DateOf(date)).c_str(), true);
  const auto tab = shown.find('\t');
  return tab == std::string::npos ? shown : shown.substr(0, tab);
}

void TQvCalendar::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  TCalendarEdit* edit = CalendarEdit();
  if (key == Qt::Key_Escape && !loaded_text_.empty()) {
    // Esc gives the field back the value it was loaded with.
    const std::string loaded = loaded_text_;
    LoadValue(Variant(std::string_view(loaded)));
  }
  // While validating, one press empties the whole value and not a single character.
  if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && Validate() && edit) {
    edit->Clear();
    edit->setModified(true);
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    // Noted first, so the test after the call does not depend on what happens to key. Esc is then
    // zeroed as dealt with; Tab and Enter keep their code.
    const bool escape = key == Qt::Key_Escape;
    SendKeyDownToParent(sender, key, shift);
    if (escape) key = 0;
    return;
  }
}

void TQvCalendar::ExitField(QWidget* sender) {
  // Criteria are not held to the date limits.
  if (Validate()) {
    if (!inner_) CreateControl();
    std::string message;
    if (TCalendarEdit* edit = CalendarEdit()) {
      const std::string text = edit->GetValueText();
      const double value = StrToFloatDot(text);
      // An empty field passes. A value of -657435 is below the limit, so the edit is set to
      // -657434 and the exit refused.
      if (!text.empty() && value < kCalendarLowest) {
        edit->SetDateValue(kCalendarLowest, false);
        message = "Invalid date value: Date too low";
      } else if (!text.empty() && value > kCalendarHighest) {
        edit->SetDateValue(kCalendarHighest, false);
        message = "Invalid date value: Date too High";
      }
    }
    if (!message.empty()) {
      // The user is told why; the raise keeps the field entered.
      const Exception error(message);
      // Reported from a copy, so the same error can be thrown below; the throw skips the base
      // class's ExitField.
      ReportMessageException(nullptr, std::make_exception_ptr(error));
      if (inner_) inner_->setFocus(Qt::OtherFocusReason);
      throw error;
    }
  }
  TQvEditWithBtn::ExitField(sender);
}

void TQvCalendar::SelectAllText() {
  TCalendarEdit* edit = CalendarEdit();
  // The edit may be hidden behind the query text box, and the base class then does the selecting.
  if (edit && edit->isVisible())
    edit->SelectDefaultSection();
  else
    TQvEditWithBtn::SelectAllText();
}

void TQvCalendar::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  if (text.empty()) return;
  // Criteria such as "!NULL" are not dates and must not go through the date format.
  if ((state & kCellPlainText) != 0) {
    TQvEditWithBtn::DrawCell(grid, cell_rect, text, state);
    return;
  }
  QPainter* canvas = grid.Canvas();
  if (!canvas) return;
  if (!inner_) CreateControl();
  TCalendarEdit* edit = CalendarEdit();
  const std::string shown = GetDisplayValue(text.c_str(), true);
  const int w = cell_rect.Right - cell_rect.Left;
  const int h = cell_rect.Bottom - cell_rect.Top;
  if (w <= 0 || h <= 0) return;
  // Drawn into an image of the cell's size, so long text is cut at the cell edge and cannot reach
  // its neighbours.
  QImage bitmap(w, h, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&bitmap);
    painter.setFont(canvas->font());
    painter.setPen(canvas->pen());
    painter.fillRect(QRect(0, 0, w, h), canvas->brush());
    if (!shown.empty()) {
      QTextOption option;
      option.setWrapMode(QTextOption::NoWrap);
      // The tab stop is measured with the grid's font, so the time halves line up from row to row;
      // 80 serves when there is no edit to measure.
      const int tab = edit ? edit->DateTabWidth(canvas->font()) : 80;
      option.setTabs({QTextOption::Tab(std::max(1, tab), QTextOption::LeftTab)});
      painter.drawText(QRectF(2, 2, std::max(1, w - 2), std::max(1, h - 2)), QString::fromStdString(shown), option);
    }
  }
  canvas->drawImage(QPoint(cell_rect.Left, cell_rect.Top), bitmap);
}

}  // namespace qv
