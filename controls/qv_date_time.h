#pragma once
// TQvDateTime: the value behind the sectioned date and time edit (calendar_edit.h). It holds
// one date-time or none, reads and changes it one calendar part at a time by the calendar's
// rules, moves it by a number of parts, turns a column's date format code into the date and
// time format strings of the edit and renders a value as display text. It has no window.
//
// Format codes are short texts of upper-case letters: C or 4 (four-digit year), D (date), E
// (the same as C), L (long date), Q (quarter), S (system short date), T (time), W (weekday); a
// "|" separates the code shown while the field is not focused from the one used for editing.
// The date and the time half of a format are separated by a TAB.

#include <cstdint>
#include <string>

#include "platform/rtl/date_time.h"

namespace qv {

class TQvConfiguration;

// The parts of a value. Kinds below 8 and the quarter are date parts, 8 to 11 time parts.
enum TDatePartKind : std::uint8_t {
  dpMonth = 0,
  dpMonthLongName = 1,
  dpMonthShortName = 2,
  dpDay = 3,
  dpWeekdayShortName = 4,
  dpWeekdayLongName = 5,
  dpCentury = 6,
  dpYear = 7,
  dpHour = 8,
  dpMinute = 9,
  dpSecond = 10,
  dpAmPm = 11,
  dpQuarter = 12,
  dpLiteral = 13,
};

// Whether a kind is a date part, respectively a time part.
inline bool IsDatePartKind(int kind) { return kind < 8 || kind == dpQuarter; }
inline bool IsTimePartKind(int kind) { return kind >= 8 && kind <= 11; }

// The codes of a field and the format strings translated from them.
struct TDateFormats {
  std::string Code;
  std::string DisplayCode;
  std::string EditCode;
  std::string CenturyCode;
  std::string DisplayFormat;
  std::string EditFormat;
  std::string CenturyFormat;
  std::string YearFormat;
  std::string DisplayDateFormat;
  std::string EditDateFormat;
};

class TQvDateTime {
public:
  // Null with value 0, every format the system short date format. `configuration` (not owned,
  // may be null) takes the error reports and gives the century cut-off.
  explicit TQvDateTime(TQvConfiguration* configuration);

  TDateFormats Formats;
  TDateTime Value = 0;
  TDateTime OldValue = 0;
  bool IsNull = true;
  std::int32_t RequestedDay = 0;
  TQvConfiguration* Configuration = nullptr;
  bool CenturySet = false;
  bool HasTimeParts = false;
  bool HasDateParts = false;

  // Translates a format code (upper case; an empty one changes nothing).
  void SetFormat(const std::string& code);
  // The translation of one code into a format string (its E letters read as C).
  std::string TranslateCode(const std::string& code) const;

  // Value, or 0 while null.
  TDateTime GetValue() const { return IsNull ? 0 : Value; }
  // Nothing when x equals Value; else OldValue takes Value, a time-only field keeps only the
  // fraction of x, and the object is not null any more.
  void SetValue(TDateTime x);
  // True: the century is no longer set, the value becomes 0 (OldValue keeping the one before)
  // and the object null. False: only not null.
  void SetNull(bool flag);

  TDateTime GetDatePart() const;
  TDateTime GetTimePart() const;
  void SetDatePart(TDateTime x);
  void SetTimePart(TDateTime x);

  // The parts of GetValue (0 while null).
  int GetMonth() const;
  int GetCentury() const;
  int GetYear() const;
  int GetQuarter() const;

  // Each changes one part by the calendar's rules (out-of-range days, hours and quarters are
  // reported and replaced by 1) and does nothing when the part has that value already.
  void SetMonth(int m);
  void SetDay(int d);
  void SetCentury(int c);
  // Years below 100 are placed in the century the century section set, else by the cut-off.
  void SetYear(int y);
  // The year y (1..9999) as it is, whatever the cut-off.
  void SetFullYear(int y);
  void SetHour(int h);
  void SetMinute(int n);
  void SetSecond(int s);
  // 0 AM, 1 PM.
  void SetAmPm(int p);
  // The first day of quarter q (1..4) at midnight.
  void SetQuarter(int q);
  // 0 Sunday .. 6 Saturday, within the same Sunday-to-Saturday week.
  void SetDayOfWeek(int w);
  // The setter of a kind (the low seven bits count); a century is capped at 50; the name
  // kinds and the literal do nothing.
  void SetPart(int kind, int n);
  // Moves the value by Count parts of Kind.
  void IncPart(int count, int kind);
  // The days (with fraction) that move the value by Count parts of Kind.
  double PartDelta(int count, int kind) const;
  // Today; with WithTime and a code holding T, plus the time of day to the second.
  void SetToNow(bool with_time);
  // Not null and beyond the year 9900 (or beyond the dates that can be written at all).
  bool IsOutOfRange() const;
  // The text shown for x by Format: empty for 0 in a field with date parts and for years
  // beyond 9900; the quarter forms for a code holding Q; else the date-time formatting.
  std::string DisplayText(const std::string& format, TDateTime x) const;

private:
  void Report(const std::string& message) const;
  std::int32_t CenturyCutoff() const;
  // Encodes the parts and sets the value.
  void SetParts(const TDateParts& date, const TTimeParts& time);
};

// Whether x lies in the dates that can be encoded (years 1 to 9999).
bool IsEncodableDate(TDateTime x);

}  // namespace qv
