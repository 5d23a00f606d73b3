/*
 * Changes one date-time part by part and turns format codes into format strings. The part setters
 * read GetValue, replace one part and hand the result to SetValue, which keeps OldValue and clears
 * the null flag; a null value reads as 0, so a first change starts from that date. Two marks carry
 * over between calls: SetDay leaves the requested day for later year and century changes in
 * February, and SetCentury makes SetYear count within that century, so the century has to be set
 * before the year. SetFormat fills Formats, whose Code also steers SetToNow and DisplayText.
 * HasDateParts and HasTimeParts are only read here; the owner sets them.
 */
#include "controls/qv_date_time.h"

#include <cmath>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/query_language/query_session.h"
#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace qv {

namespace {

bool Contains(const std::string& text, char ch) { return text.find(ch) != std::string::npos; }

// The search resumes behind the inserted text, so a replacement that contains the searched text,
// such as "yy" by "yyyy", still ends.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The date half of a format: the text before its TAB (empty without one) when the code holds
// a time, nothing for a time-only code, else the whole format.
std::string DateHalf(const std::string& code, const std::string& format) {
  if (code == "T") return {};
  if (!Contains(code, 'T')) return format;
  const auto tab = format.find('\t');
  return tab == std::string::npos ? std::string() : format.substr(0, tab);
}

// The whole-day distance from `from` to the date with the given parts.
double DaysTo(TDateTime from, int year, int month, int day) {
  // The day is cut to the length of the target month, so 31 January 2024 to February gives 29
  // days. Both dates are encoded without a time, which keeps the distance whole.
  const TDateParts old_date = DecodeDate(from);
  day = std::min(day, DaysInAMonth(year, month));
  return EncodeDate(year, month, day) - EncodeDate(old_date.Year, old_date.Month, old_date.Day);
}

// The first day of the month `months` after the first day `first`.
TDateTime AddMonthsToFirst(TDateTime first, int months) {
  // Months are counted from zero across years, so the division carries into the year: 1 October
  // 2023 plus 3 is 2023 * 12 + 9 + 3 = 24288, which is year 2024, remainder 0, January.
  const TDateParts d = DecodeDate(first);
  const int index = d.Year * 12 + (d.Month - 1) + months;
  return EncodeDate(index / 12, index % 12 + 1, 1);
}

}  // namespace

// NaN and infinities fail before the range is compared. The margin of 1e-8 day, under a
// millisecond, admits values that rounding has put just above kMaxDateTime.
bool IsEncodableDate(TDateTime x) { return std::isfinite(x) && x >= kMinDateTime && x < kMaxDateTime + 1e-8; }

// Formats.Code stays empty until SetFormat gets a code; until then SetToNow adds no time and
// DisplayText uses no quarter form.
TQvDateTime::TQvDateTime(TQvConfiguration* configuration) : Configuration(configuration) {
  const std::string& short_date = FormatSettings().ShortDateFormat;
  Formats.DisplayFormat = Formats.EditFormat = Formats.CenturyFormat = short_date;
  Formats.DisplayDateFormat = Formats.EditDateFormat = short_date;
  // One letter at most: the clipboard copy falls back to its default form otherwise.
  Formats.YearFormat = !short_date.empty() && (short_date[0] == 'y' || short_date[0] == 'Y') ? "y" : "";
}

void TQvDateTime::Report(const std::string& message) const { ReportConfigurationError(Configuration, message); }

std::int32_t TQvDateTime::CenturyCutoff() const {
  if (Configuration) {
    if (const TSystemComponent* system = Configuration->SystemComponentObject()) return system->GetCenturyCutoff();
  }
  return kDefaultCenturyCutoff;
}

std::string TQvDateTime::TranslateCode(const std::string& source) const {
  std::string code = source;
  for (char& ch : code)
    if (ch == 'E' || ch == 'e') ch = 'C';
  bool century = false, date = false, long_date = false, quarter = false, system = false, time = false, weekday = false;
  for (const char ch : code) {
    switch (ch) {
      case 'C':
      case '4': century = true; break;
      case 'D': date = true; break;
      case 'L': long_date = true; break;
      case 'Q': quarter = true; break;
      case 'S': system = true; break;
      case 'T': time = true; break;
      case 'W': weekday = true; break;
      default: break;
    }
  }
  const TFormatSettings& settings = FormatSettings();
  // A quarter outranks the other letters, so a time or weekday beside it is dropped: "QC" gives
  // "qq yyyy", "Q" gives "qq".
  if (quarter) {
    if (date) return "qq " + Formats.YearFormat;
    return century ? "qq yyyy" : "qq";
  }
  std::string date_half;
  // When several date letters occur, system wins over long date, and long date over D and C.
  if (system) {
    date_half = settings.ShortDateFormat;
  } else if (long_date) {
    date_half = settings.LongDateFormat;
  } else if (date || century) {
    date_half = settings.ShortDateFormat;
    // The year is shortened first so that both spellings of the system format start alike.
    // Widening "yyyy" directly would match "yy" twice and give eight letters.
    ReplaceAll(date_half, "yyyy", "yy");
    if (century) ReplaceAll(date_half, "yy", "yyyy");
  }
  // The weekday only goes in front of a date; W without a date letter adds nothing.
  if (weekday && !date_half.empty()) date_half = "ddd " + date_half;
  std::string time_half;
  if (time) {
    if (system || long_date) {
      time_half = settings.LongTimeFormat;
    } else {
      time_half = "h:nn";
      if (Contains(settings.ShortTimeFormat, 'a') || Contains(settings.ShortTimeFormat, 'A')) time_half += " ampm";
    }
  }
  if (date_half.empty()) return time_half;
  if (time_half.empty()) return date_half;
  return date_half + '\t' + time_half;
}

void TQvDateTime::SetFormat(const std::string& source) {
  if (source.empty()) return;
  std::string code = source;
  for (char& ch : code)
    if (ch == 'E' || ch == 'e') ch = 'C';
  Formats.Code = code;
  // Only the first bar separates. "D|DC" shows a two-digit year while the field is not focused and
  // four digits for editing.
  if (const auto bar = code.find('|'); bar != std::string::npos) {
    Formats.DisplayCode = code.substr(0, bar);
    Formats.EditCode = code.substr(bar + 1);
    Formats.DisplayFormat = TranslateCode(Formats.DisplayCode);
    Formats.EditFormat = TranslateCode(Formats.EditCode);
  } else {
    Formats.DisplayCode = Formats.EditCode = code;
    Formats.DisplayFormat = Formats.EditFormat = TranslateCode(code);
  }
  Formats.DisplayDateFormat = DateHalf(Formats.DisplayCode, Formats.DisplayFormat);
  Formats.EditDateFormat = DateHalf(Formats.EditCode, Formats.EditFormat);
  Formats.CenturyCode = "DC";
  Formats.CenturyFormat = TranslateCode(Formats.CenturyCode);
}

void TQvDateTime::SetValue(TDateTime x) {
  // A null object holding 0 stays null when it is given 0, so a caller that needs it not null must
  // clear IsNull itself.
  if (x == Value) return;
  OldValue = Value;
  // The fraction counts away from zero for negative date-times too, hence the absolute value:
  // 45000.75 and -1.75 both become 0.75.
  if (HasTimeParts && !HasDateParts) x = std::fabs(x) - std::floor(std::fabs(x));
  Value = x;
  IsNull = false;
}

void TQvDateTime::SetNull(bool flag) {
  if (flag) {
    CenturySet = false;
    // This must come before the flag is set, because SetValue clears IsNull.
    SetValue(0);
    IsNull = true;
  } else {
    IsNull = false;
  }
}

TDateTime TQvDateTime::GetDatePart() const { return DateOf(GetValue()); }

TDateTime TQvDateTime::GetTimePart() const { return TimeOf(GetValue()); }

void TQvDateTime::SetDatePart(TDateTime x) { SetValue(ComposeDateTime(DateOf(x), GetTimePart())); }

void TQvDateTime::SetTimePart(TDateTime x) { SetValue(ComposeDateTime(GetDatePart(), TimeOf(x))); }

// The null test is needed here because decoding the 0 of a null value would give the parts of a
// real date.
int TQvDateTime::GetMonth() const { return IsNull ? 0 : DecodeDate(Value).Month; }
int TQvDateTime::GetCentury() const { return IsNull ? 0 : DecodeDate(Value).Year / 100; }
int TQvDateTime::GetYear() const { return IsNull ? 0 : DecodeDate(Value).Year; }
int TQvDateTime::GetQuarter() const { return IsNull ? 0 : (GetMonth() - 1) / 3 + 1; }

void TQvDateTime::SetParts(const TDateParts& date, const TTimeParts& time) {
  SetValue(ComposeDateTime(EncodeDate(date.Year, date.Month, date.Day),
                           EncodeTime(time.Hour, time.Minute, time.Second, time.MSec)));
}

void TQvDateTime::SetMonth(int m) {
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(GetValue(), date, time);
  // Month 0 becomes December and other values outside 1 to 12 become January; the year does not
  // move. The day is cut to the new month, so 31 March set to month 4 becomes 30 April.
  if (m == 0) m = 12;
  if (m > 12 || m < 0) m = 1;
  if (m == date.Month) return;
  date.Month = m;
  date.Day = std::min(date.Day, DaysInAMonth(date.Year, m));
  SetParts(date, time);
}

void TQvDateTime::SetDay(int d) {
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(GetValue(), date, time);
  // Stored before any correction, so that a later year change can bring the day back: 29 typed in
  // February 2023 becomes 28, and setting the year to 2024 makes it 29 again.
  RequestedDay = d;
  const int length = DaysInAMonth(date.Year, date.Month);
  if (date.Month == 2 && d == 29) d = length;
  if (d < 1 || d > length) {
    Report("TQvDateTime.SetDay: The day is not in the valid range of days for the current month.");
    d = 1;
  }
  if (d == date.Day) return;
  date.Day = d;
  SetParts(date, time);
}

void TQvDateTime::SetCentury(int c) {
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(GetValue(), date, time);
  const int year = c * 100 + date.Year % 100;
  if (date.Month == 2 && RequestedDay > 0) date.Day = RequestedDay;
  // Set even when the year turns out unchanged, since SetYear depends on it.
  CenturySet = true;
  date.Day = std::min(date.Day, DaysInAMonth(year, date.Month));
  if (year == date.Year && date.Day == DecodeDate(GetValue()).Day) return;
  date.Year = year;
  SetParts(date, time);
}

void TQvDateTime::SetYear(int y) {
  if (CenturySet) {
    y += GetCentury() * 100;
  } else if (y < 100) {
    // With a cut-off of 2030, 29 is below 30 and becomes 2029, while 30 becomes 1930.
    const std::int32_t cutoff = CenturyCutoff();
    y += y < cutoff % 100 ? (cutoff / 100) * 100 : (cutoff / 100 - 1) * 100;
  }
  SetFullYear(y);
}

void TQvDateTime::SetFullYear(int y) {
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(GetValue(), date, time);
  // Restoring the requested day can change the date although the year is the same, so the early
  // return compares both.
  const int old_day = date.Day;
  if (date.Month == 2 && RequestedDay > 0) date.Day = RequestedDay;
  date.Day = std::min(date.Day, DaysInAMonth(y, date.Month));
  if (y == date.Year && date.Day == old_day) return;
  date.Year = y;
  SetParts(date, time);
}

void TQvDateTime::SetHour(int h) {
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(GetValue(), date, time);
  if (h < 0 || h > 23) {
    Report("TQvDateTime.SetHour: The hour is not in the range.");
    h = 1;
  }
  if (h == time.Hour) return;
  time.Hour = h;
  SetParts(date, time);
}

void TQvDateTime::SetMinute(int n) {
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(GetValue(), date, time);
  if (n == time.Minute) return;
  time.Minute = n;
  SetParts(date, time);
}

void TQvDateTime::SetSecond(int s) {
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(GetValue(), date, time);
  if (s == time.Second) return;
  time.Second = s;
  SetParts(date, time);
}

void TQvDateTime::SetAmPm(int p) {
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(GetValue(), date, time);
  // Nothing to do when the hour is already in the wanted half; otherwise it shifts by 12 within
  // the same date, so 15:20 becomes 3:20.
  if ((time.Hour >= 12 && p == 1) || (time.Hour < 12 && p == 0)) return;
  time.Hour = time.Hour >= 12 ? time.Hour - 12 : time.Hour + 12;
  SetParts(date, time);
}

void TQvDateTime::SetQuarter(int q) {
  if (q < 1 || q > 4) {
    Report("TQvDateTime.SetQuarter: The quarter must be a value between 1 and 4.");
    q = 1;
  }
  SetValue(EncodeDate(DecodeDate(GetValue()).Year, q * 3 - 2, 1));
}

void TQvDateTime::SetDayOfWeek(int w) {
  // DayOfWeek counts from 1 for Sunday. From a Wednesday (3), w = 0 goes back three days.
  const int current = DayOfWeek(GetValue()) - 1;
  if (w != current) SetValue(GetValue() + (w - current));
}

void TQvDateTime::SetPart(int kind, int n) {
  // Of the weekday kinds only dpWeekdayShortName sets anything here, whereas PartDelta accepts
  // both and does not mask the kind.
  switch (kind & 0x7F) {
    case dpMonth: SetMonth(n); break;
    case dpDay: SetDay(n); break;
    case dpWeekdayShortName: SetDayOfWeek(n); break;
    case dpCentury: SetCentury(std::min(n, 50)); break;
    case dpYear: SetYear(n); break;
    case dpHour: SetHour(n); break;
    case dpMinute: SetMinute(n); break;
    case dpSecond: SetSecond(n); break;
    case dpAmPm: SetAmPm(n); break;
    case dpQuarter: SetQuarter(n); break;
    default: break;
  }
}

void TQvDateTime::IncPart(int count, int kind) { SetValue(GetValue() + PartDelta(count, kind)); }

double TQvDateTime::PartDelta(int count, int kind) const {
  const TDateTime value = GetValue();
  switch (kind) {
    case dpMonth:
    case dpMonthLongName:
    case dpMonthShortName: {
      const TDateParts d = DecodeDate(value);
      // Computed in 64 bits so that a large count cannot overflow. A target before year 1 or after
      // 9999 gives 0, which leaves the value as it is.
      const long long index = static_cast<long long>(d.Year) * 12 + (d.Month - 1) + count;
      if (index < 12 || index >= 10000LL * 12) return 0;
      return DaysTo(value, static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, d.Day);
    }
    case dpDay:
    case dpWeekdayShortName:
    case dpWeekdayLongName: return count;
    case dpCentury:
    case dpYear: {
      // 29 February moved to a common year lands on the 28th, so 2024 plus 1 gives 365 days.
      const TDateParts d = DecodeDate(value);
      const long long year = static_cast<long long>(d.Year) + count;
      if (year < 1 || year > 9999) return 0;
      return DaysTo(value, static_cast<int>(year), d.Month, d.Day);
    }
    case dpHour: return count / 24.0;
    case dpMinute: return count / 1440.0;
    case dpSecond: return count / 86400.0;
    // Half a day per step, so unlike SetAmPm this can change the date: 15:00 plus 1 is 3:00 on the
    // next day.
    case dpAmPm: return count * 12 / 24.0;
    case dpQuarter: {
      // Without this return a count of 0 would fall into the backward branch.
      if (count == 0) return 0;
      // The quarter helper makes the first step, and the months added make the rest: count 2 adds
      // 3 months, count -2 takes off 3.
      const int reference = DecodeDate(value).Year;
      TDateTime target = 0;
      if (count > 0)
        target = AddMonthsToFirst(NextQuarterStartDate(reference, value), count * 3 - 3);
      else
        target = AddMonthsToFirst(PreviousQuarterStartDate(reference, value), count * 3 + 3);
      // Only the date is subtracted, so adding the result keeps the time of day.
      return target - DateOf(value);
    }
    default: return 0;
  }
}

void TQvDateTime::SetToNow(bool with_time) {
  const TDateTime now = ClockNow();
  TDateTime value = std::floor(now);
  if (with_time && Contains(Formats.Code, 'T')) {
    const TTimeParts t = DecodeTime(now);
    value += EncodeTime(t.Hour, t.Minute, t.Second, 0);
  }
  SetValue(value);
  // SetValue returns early when the value is unchanged, so the flag is cleared here as well.
  IsNull = false;
}

bool TQvDateTime::IsOutOfRange() const {
  if (IsNull) return false;
  // Tested first, so that only a date that can be encoded is decoded for its year.
  if (!IsEncodableDate(Value)) return true;
  return DecodeDate(Value).Year > 9900;
}

std::string TQvDateTime::DisplayText(const std::string& format, TDateTime x) const {
  // In a field with date parts 0 stands for no date; in a time-only field it is midnight and is
  // shown.
  if (HasDateParts && x == 0) return {};
  if (!IsEncodableDate(x)) return {};
  const int year = DecodeDate(x).Year;
  if (year > 9900) return {};
  const std::string& code = Formats.Code;
  if (Contains(code, 'Q')) {
    // Quarter and year both of x, the value the text is for.
    std::string text = "Q" + std::to_string(QuarterOfDate(x));
    // Adding 10000 keeps leading zeros: 987 gives "10987" and so "0987". For May 2024 the text is
    // "Q2 2024" with C or Y in the code, else "Q2 '24"; the format argument is not used.
    const std::string digits = std::to_string(10000 + year);
    if (Contains(code, 'C') || Contains(code, 'Y')) return text + " " + digits.substr(digits.size() - 4);
    return text + " '" + digits.substr(digits.size() - 2);
  }
  return FormatDateTime(format, x);
}

}  // namespace qv
