/*
 * Edits a date and time as a row of sections (month, day, year, hour and so on) inside one line of
 * text. SetFormat sets the format in time_ and BuildSections cuts its edit format into sections;
 * Layout then finds where each one lies in the shown text. A key enters through ProcessKey, which
 * changes time_ by way of Spin, LetterKey or DigitKey, then renders the text again and selects the
 * current section. With sections on, time_ holds the value and text_ is made from it; with
 * sections off, text_ itself is the value. Changes to text or selection reach the owner through
 * Show and OnShow.
 */
#include "controls/calendar_sections.h"

#include <algorithm>
#include <cmath>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace qv {

namespace {

bool IsFormatLetter(QChar c) {
  switch (c.toUpper().unicode()) {
    case 'A':
    case 'D':
    case 'H':
    case 'M':
    case 'N':
    case 'P':
    case 'Q':
    case 'S':
    case 'Y': return true;
    default: return false;
  }
}

bool Contains(const std::string& text, char ch) { return text.find(ch) != std::string::npos; }

bool IsDigit(int key) { return key >= '0' && key <= '9'; }

// Changes ASCII letters only and leaves other characters as they are, whatever the locale.
char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Names of a section: the settings' AM/PM texts, day or month names.
void FillNames(TLookup& lookup, TDatePartKind kind) {
  // The order of the names matters: LetterKey uses a name's index as the value, with AM at 0, PM
  // at 1, and months and weekdays counted from 0.
  const TFormatSettings& settings = FormatSettings();
  switch (kind) {
    case dpAmPm:
      lookup.Add(settings.TimeAMString);
      lookup.Add(settings.TimePMString);
      break;
    case dpWeekdayShortName:
      for (const auto& name : settings.ShortDayNames) lookup.Add(name);
      break;
    case dpWeekdayLongName:
      for (const auto& name : settings.LongDayNames) lookup.Add(name);
      break;
    case dpMonthShortName:
      for (const auto& name : settings.ShortMonthNames) lookup.Add(name);
      break;
    case dpMonthLongName:
      for (const auto& name : settings.LongMonthNames) lookup.Add(name);
      break;
    default: break;
  }
}

}  // namespace

// --- TLookup ------------------------------------------------------------------------------------

int TLookup::FindNext(char key) {
  // The cast to unsigned char keeps characters above 127 from turning into negative codes.
  const QChar wanted = QChar(static_cast<unsigned char>(key)).toUpper();
  auto starts_with = [&](int i) {
    const QString name = QString::fromStdString(Strings(i));
    return !name.isEmpty() && name[0].toUpper() == wanted;
  };
  // Searches behind Index first and then from the start up to it. The name at Index itself is not
  // tried, so -1 with Index unchanged can mean that the current name is the sole match. With
  // English month names J goes from January (0) to June (5), then July (6), then back to January.
  for (int i = Index + 1; i < Count(); ++i)
    if (starts_with(i)) return Index = i;
  if (Index >= 0)
    for (int i = 0; i < Index; ++i)
      if (starts_with(i)) return Index = i;
  return -1;
}

// --- TDatePartDesc ------------------------------------------------------------------------------

TDatePartDesc::TDatePartDesc(const std::string& letters, QChar separator) : Letters(letters) {
  if (letters.empty()) throw Exception("Invalid format");
  // Without a separator the string stays empty, and Layout cannot find the end of such a section
  // unless it is a century or the last one.
  if (!separator.isNull()) Separator = QString(separator);
  const std::size_t n = letters.size();
  // The first letter picks the kind, and for D and M the length decides too: "d" and "dd" are the
  // day, "ddd" the short weekday name, longer runs the long one. Step is what one Up or Down adds,
  // so minutes and seconds move by 15.
  switch (Upper(letters[0])) {
    case '4':
    case 'C':
      Kind = dpCentury;
      Step = 100;
      break;
    case 'A':
      Kind = dpAmPm;
      Step = 1;
      break;
    case 'D':
      Kind = n <= 2 ? dpDay : n == 3 ? dpWeekdayShortName : dpWeekdayLongName;
      Step = 1;
      break;
    case 'H':
      Kind = dpHour;
      Step = 1;
      break;
    case 'M':
      Kind = n <= 2 ? dpMonth : n == 3 ? dpMonthShortName : dpMonthLongName;
      Step = 1;
      break;
    case 'N':
      Kind = dpMinute;
      Step = 15;
      break;
    case 'Q':
      Kind = dpQuarter;
      Step = 1;
      break;
    case 'S':
      Kind = dpSecond;
      Step = 15;
      break;
    case 'Y':
      Kind = dpYear;
      Step = 1;
      break;
    default:
      Kind = dpLiteral;
      Step = 0;
      break;
  }
  HasLookup = Kind == dpAmPm || Kind == dpWeekdayShortName || Kind == dpWeekdayLongName || Kind == dpMonthShortName ||
              Kind == dpMonthLongName;
  if (HasLookup) {
    Lookup = std::make_unique<TLookup>();
    FillNames(*Lookup, Kind);
  }
}

// --- TCalendarSections --------------------------------------------------------------------------

TCalendarSections::TCalendarSections(TQvConfiguration* configuration)
    : configuration_(configuration), time_(configuration) {}

TCalendarSections::~TCalendarSections() = default;

void TCalendarSections::Show() {
  // The start is clamped before the length, whose limit depends on it. Callers may therefore pass
  // positions that belong to a longer, earlier text; on an empty text both become 0.
  sel_start_ = std::clamp(sel_start_, 0, static_cast<int>(text_.size()));
  sel_length_ = std::clamp(sel_length_, 0, static_cast<int>(text_.size()) - sel_start_);
  if (OnShow) OnShow();
}

void TCalendarSections::SelectText(int start, int length) {
  sel_start_ = start;
  sel_length_ = length;
  Show();
}

void TCalendarSections::SetSectioned(bool on) {
  if (on == sectioned_) return;
  sectioned_ = on;
  // Switching on builds the text anew from the value in time_. Switching off leaves the text as it
  // stands, and from then on that text is the value.
  if (on) {
    Render();
    if (CurrentSection >= 0 && CurrentSection < Count()) SelectSection(CurrentSection);
  }
}

void TCalendarSections::SetPlainText(const QString& text) {
  // Stores the text without calling Show, so OnShow does not run for it.
  text_ = text;
  CanUndo = true;
}

void TCalendarSections::SetFormat(const std::string& source) {
  if (source == time_.Formats.Code) return;
  std::string checked;
  for (char ch : source) {
    // The codes are put in upper case and blanks dropped. A wrong letter raises before any member
    // has changed, so the old format stays in force.
    ch = Upper(ch);
    if (ch == ' ') continue;
    if (!Contains("4CDELQSTW|", ch))
      throw Exception(std::string("The letter ") + ch + " is not valid in the format for a calendar.");
    checked += ch;
  }
  const TSystemComponent* system = configuration_ ? configuration_->SystemComponentObject() : nullptr;
  if (system && !system->DateFormatOverride().empty()) {
    std::string replaced;
    for (const char ch : checked) {
      // The configured override takes the place of each date code, while time codes and other
      // letters stay.
      if (ch == '4' || ch == 'C' || ch == 'D')
        replaced += system->DateFormatOverride();
      else
        replaced += ch;
    }
    checked = replaced;
  }
  time_.SetFormat(checked);
  // The old sections do not fit the new format's text.
  sections_.clear();
  // Render calls Layout, which clears the value when it misses a separator. With no sections left
  // it has nothing to look for, so the value survives the change of format.
  Render();
  BuildSections();
  if (CurrentSection >= 0 && CurrentSection < Count()) SelectSection(CurrentSection);
}

const std::string& TCalendarSections::GetCurrentFormat() const {
  // FocusChanged sets the selector to 1 with the focus and to 0 without it, so the same value is
  // shown in the edit format while it is edited and in the display format otherwise.
  switch (FormatSelector) {
    case 1: return time_.Formats.EditFormat;
    case 2: return time_.Formats.CenturyFormat;
    default: return time_.Formats.DisplayFormat;
  }
}

const std::string& TCalendarSections::GetCurrentCode() const {
  switch (FormatSelector) {
    case 1: return time_.Formats.EditCode;
    case 2: return time_.Formats.CenturyCode;
    default: return time_.Formats.DisplayCode;
  }
}

bool TCalendarSections::CodeHasTime() const {
  const std::string& code = GetCurrentCode();
  return Contains(code, 'T') || Contains(code, 'S') || Contains(code, 'L');
}

bool TCalendarSections::TwelveHour() const {
  // An "a" in either case can only come from an am/pm mark here, and DigitKey uses the answer to
  // limit the hours that can be typed.
  const std::string& format = GetCurrentFormat();
  return Contains(format, 'a') || Contains(format, 'A');
}

std::string TCalendarSections::GetValueText() const {
  if (!sectioned_) return text_.toStdString();
  if (time_.IsNull) return {};
  const TDateTime value = time_.GetValue();
  // The value leaves as a number in text form, the form SetValueText reads back. For the code "T"
  // the date part is dropped, so the number is just the fraction of a day.
  return FloatToStrDot(GetCurrentCode() == "T" ? TimeOf(value) : value);
}

void TCalendarSections::SetValueText(const std::string& text) {
  if (text.empty()) {
    ClearValue();
  } else if (sectioned_) {
    // Text made up of these characters alone is read as a date number, anything else as a written
    // date: "45000.5" is a number, while the slashes make "3/4/2024" a date.
    const bool number = text.find_first_not_of("0123456789.,-()") == std::string::npos;
    TDateTime value = number ? StrToFloatDot(text) : StrToDateTimeFixed(text);
    // A format without a time must not carry a hidden time of day along.
    if (!CodeHasTime()) value = DateOf(value);
    time_.SetValue(value);
    Render();
    if (CurrentSection >= 0 && CurrentSection < Count()) SelectSection(CurrentSection);
  } else {
    text_ = QString::fromStdString(text);
    Show();
  }
  CanUndo = true;
}

void TCalendarSections::ClearValue() {
  time_.SetNull(true);
  // The text is emptied before SelectSection runs. Layout may call this method, and SelectSection
  // calls Layout again; the empty text makes that inner call return at once instead of going
  // round.
  text_.clear();
  if (!sections_.empty() && sectioned_)
    SelectSection(DefaultSection);
  else
    Show();
}

std::string TCalendarSections::FormatValueText(const std::string& text, const std::string& format) const {
  if (text.empty()) return {};
  std::string shown = format.empty() ? GetCurrentFormat() : format;
  // In a query grid the century format wins even over a format the caller passed.
  if (InQueryGrid && InQueryGrid()) shown = time_.Formats.CenturyFormat;
  return time_.DisplayText(shown, StrToFloatDot(text));
}

void TCalendarSections::Render() {
  if (!sectioned_) {
    Show();
    return;
  }
  text_ = QString::fromStdString(FormatValueText(GetValueText()));
  // Layout has to run after the text is set and before Show, so that the section positions already
  // fit the text when OnShow runs.
  Layout();
  Show();
}

void TCalendarSections::SetDateValue(TDateTime x, bool select_all) {
  if (sectioned_)
    SetValueText(FloatToStrDot(x));
  else
    SetValueText(time_.DisplayText(GetCurrentFormat(), x));
  // Runs last, because SetValueText may have selected a single section.
  if (select_all) SelectText(0, static_cast<int>(text_.size()));
}

void TCalendarSections::Clear() {
  text_.clear();
  time_.SetNull(true);
  if (!sections_.empty() && sectioned_)
    SelectSection(DefaultSection);
  else
    Show();
  // Unlike ClearValue, which Layout and SelectSection can also reach, clearing by this call can be
  // undone.
  CanUndo = true;
}

void TCalendarSections::BuildSections() {
  sections_.clear();
  DefaultSection = 0;
  const TFormatSettings& settings = FormatSettings();
  QString format = QString::fromStdString(time_.Formats.EditFormat);
  // The format's signs are replaced by the configured separators, since Layout searches the shown
  // text for them.
  format.replace(QChar('/'), QChar(static_cast<unsigned char>(settings.DateSeparator)));
  format.replace(QChar(':'), QChar(static_cast<unsigned char>(settings.TimeSeparator)));
  const bool four = Contains(time_.Formats.EditCode, '4');
  const int length = static_cast<int>(format.size());
  std::string run;
  QChar separator;
  // The loop runs one step past the end, where a null character closes the last run of letters.
  for (int i = 0; i <= length; ++i) {
    const QChar c = i < length ? format[i] : QChar();
    if (i < length && IsFormatLetter(c)) {
      run += static_cast<char>(c.unicode());
      continue;
    }
    if (run.empty()) continue;
    // The separator: the last of the characters before the next letter, the format's last
    // character left out; the last run keeps the one found before it.
    for (int j = i; j < length - 1 && !IsFormatLetter(format[j]); ++j) separator = format[j];
    const bool year = run.find_first_of("yY") != std::string::npos;
    // A four-letter year becomes two sections, century and two-digit year. With "4" in the edit
    // code the century is a section to type in; with "c" it is skipped, so a format that begins
    // with such a year starts at section 1. With "/" as separator, "m/d/yyyy" gives m, d, c and y.
    if (year && run.size() == 4) {
      const std::string century = four ? "4" : "c";
      if (!four && sections_.empty()) DefaultSection = 1;
      sections_.push_back(std::make_unique<TDatePartDesc>(century, QChar(kCenturySeparator)));
      sections_.push_back(std::make_unique<TDatePartDesc>("y", separator));
    } else {
      auto section = std::make_unique<TDatePartDesc>(run, separator);
      // An "m" or "mm" right after an hour is the minutes, as the picture engine writes them.
      if (section->Kind == dpMonth && !sections_.empty() && sections_.back()->Kind == dpHour) {
        section->Kind = dpMinute;
        section->Step = 15;
      }
      sections_.push_back(std::move(section));
    }
    run.clear();
  }
  Layout();
  CurrentSection = DefaultSection;
}

void TCalendarSections::Layout() {
  // Positions are worked out for the edit format alone; in other formats the sections keep their
  // last ones.
  if (!sectioned_ || text_.isEmpty() || FormatSelector != 1) return;
  const bool four = Contains(time_.Formats.EditCode, '4');
  // Positions count from 1 and include both ends. In "3/14/2024", cut into m, d, c and y, the
  // month is 1 to 1, the day 3 to 4, the century 6 to 7 and the year 8 to 9. SepEnd adds the
  // separator, so the month's is 2 and the day's 5.
  int position = 1;
  QString rest = text_;
  for (int i = 0; i < Count(); ++i) {
    TDatePartDesc& section = *sections_[i];
    if (IsDatePartKind(section.Kind)) time_.HasDateParts = true;
    if (IsTimePartKind(section.Kind)) time_.HasTimeParts = true;
    int length = 0;
    int separator_length = 0;
    if (i < Count() - 1) {
      if (section.IsCentury()) {
        length = std::min(2, static_cast<int>(rest.size()));
      } else {
        const qsizetype at = section.Separator.isEmpty() ? -1 : rest.indexOf(section.Separator);
        // A missing separator means the text does not fit the sections, so the value is cleared
        // and the walk given up.
        if (at < 0) {
          ClearValue();
          return;
        }
        length = static_cast<int>(at);
        separator_length = static_cast<int>(section.Separator.size());
      }
    } else {
      length = static_cast<int>(rest.size());
      // The last section keeps the separator of the one before, which the text does not
      // repeat: its width still counts, so a click just after the text selects the section.
      if (!section.IsCentury()) separator_length = static_cast<int>(section.Separator.size());
    }
    int start = position;
    int shown = length;
    // A four-digit year without a century section of its own shows its last two digits.
    if (section.Kind == dpYear && length == 4 && !four) {
      start += 2;
      shown = 2;
    }
    section.Start = start;
    section.Finish = start + shown - 1;
    section.SepEnd = section.Finish + separator_length;
    position += length + separator_length;
    rest = rest.mid(length + separator_length);
  }
}

void TCalendarSections::SelectSection(int index) {
  if (!sectioned_ || sections_.empty()) return;
  if (index < 0 || index >= Count()) {
    ReportConfigurationError(configuration_, "TCalendarEdit.SetCurrentSection: The current section is out of range.");
    return;
  }
  // The digit count restarts when the section changes, not when it is selected again. ProcessKey
  // selects the current section after each key, and a second digit would otherwise count as a
  // first.
  if (index != CurrentSection) DigitCount = 0;
  CurrentSection = index;
  TDatePartDesc& section = *sections_[index];
  if (section.HasLookup) section.Lookup->Index = -1;
  Layout();
  // Zero in both fields marks a section that has not been laid out yet. Otherwise the positions
  // from 1 become a start from 0: Start 3 and Finish 4 select 2 characters from 2.
  if (section.Start == 0 && section.Finish == 0)
    SelectText(0, 0);
  else
    SelectText(section.Start - 1, section.Finish - section.Start + 1);
}

void TCalendarSections::SelectNextSection() {
  // After the last section it goes round to DefaultSection rather than 0, which passes over a
  // leading century that is not typed.
  SelectSection(CurrentSection + 1 < Count() ? CurrentSection + 1 : DefaultSection);
}

void TCalendarSections::SelectPrevSection() { SelectSection(CurrentSection > 0 ? CurrentSection - 1 : Count() - 1); }

void TCalendarSections::Click(int caret) {
  if (!sectioned_) return;
  if (caret <= 255) {
    for (int i = 0; i < Count(); ++i) {
      // A section owns its separator too, so the ranges do not overlap. A caret outside them falls
      // through and selects the current section again.
      if (caret >= sections_[i]->Start && caret <= sections_[i]->SepEnd) {
        SelectSection(i);
        return;
      }
    }
  }
  SelectSection(CurrentSection);
}

void TCalendarSections::FillWithToday(bool use_default_time) {
  const TDateTime now = ClockNow();
  time_.SetDatePart(DateOf(now));
  // A format without a time leaves the time part alone. With one, the caller chooses between
  // DefaultTime and the present time of day.
  if (CodeHasTime()) time_.SetTimePart(use_default_time ? DefaultTime : TimeOf(now));
  time_.IsNull = false;
  Render();
  SelectText(0, static_cast<int>(text_.size()));
  CanUndo = true;
}

int TCalendarSections::AdvanceTarget() const {
  int next = CurrentSection + 1;
  // Passes over a century marked "c", but stops at one marked "4". In m, d, c, y the day leads to
  // the year. With nothing further on, the current index comes back, which callers take as
  // "nowhere to go".
  if (next < Count() && sections_[next]->Letters == "c") ++next;
  return next < Count() ? next : CurrentSection;
}

void TCalendarSections::Advance() {
  SelectSection(AdvanceTarget());
  // Needed at the last section, where the index stays the same and SelectSection leaves the count
  // alone. The next digit then begins a new number.
  DigitCount = 0;
}

void TCalendarSections::DefaultTimeRule(int kind) {
  // The test goes by the number of the kind, so the order of the values in TDatePartKind matters
  // here.
  if (ResetTimeOnDateChange && kind < 8) time_.SetTimePart(DefaultTime);
}

void TCalendarSections::Spin(int direction) {
  // An empty value is first filled with today, so there is something to step from. The text is not
  // refreshed here; in ProcessKey, Render follows.
  if (NeedsToday()) FillWithToday(true);
  const TDatePartDesc& section = *sections_[CurrentSection];
  time_.IncPart(direction * section.Step, section.Kind);
  DefaultTimeRule(section.Kind);
  CanUndo = true;
}

void TCalendarSections::LetterKey(char key) {
  if (NeedsToday()) FillWithToday(true);
  TDatePartDesc& section = *sections_[CurrentSection];
  const int kind = section.Kind;
  // A digit typed on a name belongs to the next section: in a format with a weekday name before
  // the month, 3 moves on and becomes the month's first digit. If a name follows as well, the
  // digit just moves there.
  auto digit_moves_on = [&] {
    if (AdvanceTarget() == CurrentSection) return;
    Advance();
    if (!sections_[CurrentSection]->HasLookup) DigitKey(key, sections_[CurrentSection]->Kind, 1);
  };
  switch (kind) {
    case dpMonthLongName:
    case dpMonthShortName:
      if (key == '"') {
        time_.SetMonth(time_.GetMonth() + 1);
      } else if (key == '!') {
        time_.SetMonth(time_.GetMonth() - 1);
      } else if (IsDigit(key)) {
        digit_moves_on();
        return;
      } else {
        // The search starts after the month shown, so the same letter cycles through the names.
        section.Lookup->Index = time_.GetMonth() - 1;
        if (const int found = section.Lookup->FindNext(key); found >= 0) time_.SetMonth(found + 1);
      }
      break;
    case dpWeekdayShortName:
    case dpWeekdayLongName:
      if (key == '"') {
        // Steps by whole weeks, so the weekday shown stays the same.
        time_.IncPart(7, dpDay);
      } else if (key == '!') {
        time_.IncPart(-7, dpDay);
      } else if (IsDigit(key)) {
        digit_moves_on();
        return;
      } else {
        // DayOfWeek counts from 1 and the names from 0. As with the months, the search begins
        // after the name shown.
        section.Lookup->Index = DayOfWeek(time_.GetValue()) - 1;
        if (const int found = section.Lookup->FindNext(key); found >= 0) time_.SetDayOfWeek(found);
      }
      break;
    case dpAmPm: {
      // Typing the letter of the half already shown finds nothing and changes nothing, because
      // FindNext does not try the current name.
      section.Lookup->Index = DecodeTime(time_.GetValue()).Hour >= 12 ? 1 : 0;
      if (const int found = section.Lookup->FindNext(key); found >= 0) time_.SetAmPm(found);
      break;
    }
    default: return;
  }
  DefaultTimeRule(kind);
  CanUndo = true;
}

void TCalendarSections::DigitKey(char key, int checked_kind, int depth) {
  // The digit is first checked against what was typed before it. One that cannot continue the
  // number is passed on to the next section: 1 and then 3 in the month leaves January and enters 3
  // as the day.
  ++DigitCount;
  if (DigitCount == 1) FirstDigit = key;
  const bool second = DigitCount >= 2;
  bool invalid = false;
  switch (checked_kind) {
    case dpMonth: invalid = second && FirstDigit == '1' && key > '2'; break;
    case dpDay:
      if (second && FirstDigit > '3') {
        invalid = true;
      } else if (second && (FirstDigit == '2' || FirstDigit == '3')) {
        const TDateParts date = DecodeDate(time_.GetValue());
        const int day = (FirstDigit - '0') * 10 + (key - '0');
        // The day is checked against the month in the value, so 3 and then 1 is refused in April.
        // The 29th of February passes in any year, since the year may be typed later.
        invalid = day > DaysInAMonth(date.Year, date.Month) && !(date.Month == 2 && day == 29);
      }
      break;
    case dpCentury: invalid = !second && key == '0'; break;
    case dpHour:
      invalid = second && (TwelveHour() ? FirstDigit == '1' && key > '2' : FirstDigit == '2' && key > '3');
      break;
    case dpMinute:
    case dpSecond: invalid = second && FirstDigit > '5'; break;
    case dpQuarter: invalid = key < '1' || key > '4'; break;
    // Refuses a year of four zeros at its last digit.
    case dpYear: invalid = DigitCount == 4 && TakesFourDigitYear() && TypedYear == 0 && key == '0'; break;
    default: break;
  }
  if (invalid) {
    const int next = CurrentSection + 1 < Count() ? CurrentSection + 1 : DefaultSection;
    // Stops when no section is left to take the digit; depth also bounds the recursion. The
    // exception makes ProcessKey restore the state from before the key.
    if (next == StartSection || AdvanceTarget() == CurrentSection || depth > Count())
      throw Exception("Invalid date input");
    Advance();
    // Advance has set the count to 0, so the same key is treated as a first digit in the new
    // section.
    DigitKey(key, sections_[CurrentSection]->Kind, depth + 1);
    return;
  }
  if (NeedsToday()) FillWithToday(true);
  CanUndo = true;
  const int kind = sections_[CurrentSection]->Kind;
  const int digit = key - '0';
  bool complete = false;
  if (kind == dpYear && TakesFourDigitYear()) {
    // One or two digits are placed by the cut-off; three or four are the year as typed.
    TypedYear = DigitCount == 1 ? digit : TypedYear * 10 + digit;
    if (DigitCount <= 2)
      time_.SetYear(TypedYear);
    else if (TypedYear > 0 && (DigitCount == 4 || TypedYear >= 100))
      time_.SetFullYear(TypedYear);
    DefaultTimeRule(kind);
    if (DigitCount >= 4) Advance();
    return;
  }
  switch (kind) {
    case dpMonth:
    case dpDay:
    case dpCentury:
    case dpYear:
    case dpHour:
    case dpMinute:
    case dpSecond: {
      int value = digit;
      // A second digit completes the number. A first digit completes it when no second could
      // follow: 2 in the month, 3 in the day in February (28 / 10 = 2), 6 in the minutes. Then the
      // next section is selected without a separator being typed.
      if (second) {
        value = (FirstDigit - '0') * 10 + digit;
        complete = true;
      } else if (kind == dpMonth) {
        complete = digit > 1;
      } else if (kind == dpDay) {
        const TDateParts date = DecodeDate(time_.GetValue());
        complete = digit > DaysInAMonth(date.Year, date.Month) / 10;
      } else if (kind == dpHour) {
        complete = digit > (TwelveHour() ? 1 : 2);
      } else if (kind == dpMinute || kind == dpSecond) {
        complete = digit > 5;
      }
      // A leading 0 in a month or day is no value yet, so it is held back until the second digit:
      // 0 and then 7 stores 7.
      if (value != 0 || kind == dpYear || kind == dpMinute || kind == dpSecond) time_.SetPart(kind, value);
      break;
    }
    case dpQuarter:
      time_.SetPart(dpQuarter, digit);
      complete = true;
      break;
    default: break;
  }
  DefaultTimeRule(kind);
  if (complete) Advance();
}

bool TCalendarSections::TakesFourDigitYear() const {
  const int at = CurrentSection;
  // A century marked "c" does not stand in the way until time_.CenturySet is true; one marked "4"
  // does.
  if (at < 0 || at >= Count() || sections_[at]->Kind != dpYear) return false;
  // After a century that is typed the year is its two last digits.
  return !(at > 0 && sections_[at - 1]->IsCentury() && (sections_[at - 1]->Letters != "c" || time_.CenturySet));
}

void TCalendarSections::ProcessKey(int key) {
  if (!sectioned_) return;
  // A key that raises leaves everything as it was before it.
  const TQvDateTime saved_time = time_;
  const QString saved_text = text_;
  const int saved_current = CurrentSection, saved_digits = DigitCount, saved_start = sel_start_,
            saved_length = sel_length_;
  const bool saved_undo = CanUndo;
  const bool was_null = time_.IsNull;
  const TDateTime was = time_.GetValue();
  try {
    const bool navigation = key >= ckEnd && key <= ckDown;
    if (NeedsToday()) {
      // A blank on an empty value brings in the present time when SpaceUsesDefaultTime is off;
      // other keys bring in DefaultTime.
      FillWithToday(!(key == ' ' && !SpaceUsesDefaultTime));
      // On an empty value an arrow key goes on as a blank, so Up shows today and does not spin it
      // as well.
      if (navigation) key = ' ';
    }
    if (!sections_.empty()) {
      if (CurrentSection == -1)
        ReportConfigurationError(configuration_, "TCalendarEdit.ProcessKey: The FCurrentSection is set to -1.");
      else if (CurrentSection >= Count())
        ReportConfigurationError(configuration_, "TCalendarEdit.ProcessKey: The current date part is nil.");
      // After the report the index is brought back into range, because the cases below index
      // sections_ with it.
      if (CurrentSection < 0) CurrentSection = 0;
      if (CurrentSection >= Count()) CurrentSection = std::min(DefaultSection, Count() - 1);
      switch (key) {
        case ckLeft:
          // The arrows stop at the first and last section, whereas SelectPrevSection and
          // SelectNextSection by themselves go round.
          if (CurrentSection > 0) SelectPrevSection();
          break;
        case ckRight:
          if (CurrentSection < Count() - 1) SelectNextSection();
          break;
        case ckHome: SelectSection(DefaultSection); break;
        case ckEnd: SelectSection(Count() - 1); break;
        case ckUp: Spin(1); break;
        case ckDown: Spin(-1); break;
        case 8:
        case 127: ClearValue(); break;
        default: {
          const char ch = static_cast<char>(key);
          // Kept because a separator may move CurrentSection before the key is handed on below.
          // The search for the separator skips centuries, so the year's own separator is the one
          // compared.
          const int before = CurrentSection;
          int i = CurrentSection;
          while (i < Count() && sections_[i]->IsCentury()) ++i;
          if (i < Count() && key < 256) {
            const TDatePartDesc& section = *sections_[i];
            const QChar typed = QChar(static_cast<unsigned char>(ch)).toUpper();
            // The separator ends a section if it is a name or a digit has been typed in it. After
            // 12 the month has already moved on to the day, where the count is 0, so a "/" typed
            // next does not skip the day.
            if (section.Separator.contains(typed) && (section.HasLookup || DigitCount > 0)) {
              Advance();
            } else if (i == CurrentSection && DigitCount > 0 && AdvanceTarget() != CurrentSection &&
                       TakesFourDigitYear() && typed.isPrint() && !typed.isLetterOrNumber()) {
              // A year that another section follows takes up to four digits: a blank or any
              // separator ends a shorter one ("3/4/24 9:30"; its own may be a tab, which leaves
              // the field).
              Advance();
            }
          }
          if (sections_[before]->HasLookup)
            LetterKey(ch);
          else if (IsDigit(key))
            DigitKey(ch, sections_[before]->Kind, 0);
          break;
        }
      }
    }
    Render();
    // Render has laid the sections out again, so the selection must be taken from the new
    // positions.
    if (!sections_.empty()) SelectSection(CurrentSection);
  } catch (...) {
    time_ = saved_time;
    text_ = saved_text;
    CurrentSection = saved_current;
    DigitCount = saved_digits;
    CanUndo = saved_undo;
    sel_start_ = saved_start;
    sel_length_ = saved_length;
    Show();
    throw;
  }
  // One key is one step of undo: the value before the key, or the step before a key that
  // changed nothing (filling in today and clearing again is no change).
  if (time_.IsNull != was_null || time_.GetValue() != was)
    time_.OldValue = was_null ? 0 : was;
  else
    time_.OldValue = saved_time.OldValue;
}

void TCalendarSections::FocusChanged(bool focused) {
  DigitCount = 0;
  if (!sectioned_) return;
  FormatSelector = focused ? 1 : 0;
  if (focused) {
    if (CurrentSection < 0) CurrentSection = 0;
    if (CurrentSection >= Count()) CurrentSection = DefaultSection;
  }
  // The selector has changed, so the text is made again in the other format before a section is
  // selected in it.
  Render();
  if (CurrentSection >= 0 && CurrentSection < Count()) SelectSection(CurrentSection);
}

std::string TCalendarSections::CopyText() const {
  const std::string text = GetValueText();
  if (text.empty()) return {};
  const TDateTime value = StrToFloatDot(text);
  // A value that is no valid date copies as empty text. A time of exactly midnight is left out of
  // the copy.
  if (!IsEncodableDate(value)) return {};
  // Four-digit years, so that the text reads back as the same date whatever the cut-off.
  return FormatDateTimeFixed(TimeOf(value) != 0 ? "m/d/yyyy h:nn:ss am/pm" : "m/d/yyyy", value);
}

bool TCalendarSections::Paste(const std::string& text) {
  Variant date;
  // The text is read by the configured format settings. If it is no date, or one that cannot be
  // encoded, the method returns false before the value is touched.
  if (FAILED(VariantChangeTypeEx(date, Variant(std::string_view(text)), FormatSettings(), 0, VT_DATE))) return false;
  if (!IsEncodableDate(date.date())) return false;
  SetDateValue(date.date(), false);
  return true;
}

void TCalendarSections::Undo() {
  // The old value is copied before SetValueText changes time_. CanUndo is cleared afterwards,
  // because SetValueText sets it.
  const TDateTime old = time_.OldValue;
  SetValueText(old == 0 ? std::string() : FloatToStrDot(old));
  CanUndo = false;
}

int TCalendarSections::MaxDisplayWidth(const std::function<int(const QString&)>& width,
                                       const std::string& format) const {
  const TFormatSettings& settings = FormatSettings();
  // Measures the month names in their own width rather than by letter count and keeps the widest
  // month. Without a month name in the format, January stands in.
  int month = 1;
  for (const auto& section : sections_) {
    if (section->Kind != dpMonthLongName && section->Kind != dpMonthShortName) continue;
    const auto& names = section->Kind == dpMonthLongName ? settings.LongMonthNames : settings.ShortMonthNames;
    int widest = -1;
    for (int m = 0; m < 12; ++m) {
      const int w = width(QString::fromStdString(names[m]));
      if (w > widest) {
        widest = w;
        month = m + 1;
      }
    }
  }
  int widest = 0;
  // Seven days in a row cover each weekday, so the widest weekday name is measured together with
  // the widest month.
  for (int day = 1; day <= 7; ++day)
    widest = std::max(widest, width(QString::fromStdString(time_.DisplayText(format, EncodeDate(2000, month, day)))));
  return widest + 15;
}

}  // namespace qv
