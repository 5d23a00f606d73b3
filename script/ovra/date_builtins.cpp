/*
 * Gives scripts the current or a given date, its parts, and conversions between dates and texts.
 * Optional date arguments go through one helper that puts in the current time, and the date and
 * time members cut down the result of the combined one. Week numbers and the day-of-year part are
 * built on the day count at the end.
 */
#include "script/ovra/date_builtins.h"

#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {
namespace {

// The value of an optional date argument: now when left out, else resolved.
Variant DateArg(const TOvraCall& call, std::size_t index) {
  // Only a left-out argument means now; a passed Empty stays Empty, and the callers handle it
  // themselves.
  if (!call.Has(index)) return Variant::FromDate(ClockNow());
  return Resolved(call.Arg(index));
}

Variant DateTimeFn(TOvraCall& call) {
  Variant value = DateArg(call, 0);
  if (value.IsEmpty() || value.IsNull()) return value;
  return ChangeType(value, VT_DATE);
}

Variant DateFn(TOvraCall& call) {
  Variant value = DateTimeFn(call);
  // Anything but a date here is the Empty or Null that DateTimeFn passed through, which has no day
  // to cut out.
  if (value.vt() != VT_DATE) return value;
  return Variant::FromDate(DateOf(value.date()));
}

Variant TimeFn(TOvraCall& call) {
  Variant value = DateTimeFn(call);
  if (value.vt() != VT_DATE) return value;
  return Variant::FromDate(TimeOf(value.date()));
}

// Unlike the week member, this one has no default of now and no answer of 0 for Empty: the value
// goes straight to ToDate.
Variant DayOfYearFn(TOvraCall& call) { return Variant(DayOfTheYear(Resolved(call.Arg(0)).ToDate())); }

// Weeks are blocks of seven days counted from 1 January, whatever its weekday: day 7 gives 13 / 7
// = 1, day 8 gives 14 / 7 = 2, and day 365 gives 53.
int WeekOf(TDateTime date) { return (DayOfTheYear(date) + 6) / 7; }

Variant WeekOfYearFn(TOvraCall& call) {
  const Variant value = DateArg(call, 0);
  if (value.IsEmpty()) return Variant(0);
  return Variant(WeekOf(value.ToDate()));
}

Variant DatePartFn(TOvraCall& call) {
  const Variant value = DateArg(call, 0);
  // Tested before the part code is read, so an Empty date gives 0 even with an invalid code.
  if (value.IsEmpty()) return Variant(0);
  const std::int32_t part = IntArg(call.Arg(1));
  // The check relies on dpDay being the lowest code and dpYear2 the highest; a new part outside
  // that range is refused until the bounds change.
  if (part < dpDay || part > dpYear2) throw Exception("Invalid date part code.");
  const TDateTime date = value.ToDate();
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(date, d, t);
  switch (static_cast<TDatePart>(part)) {
    case dpDay: return Variant(d.Day);
    case dpDayOfYear: return Variant(DayOfTheYear(date));
    case dpHour: return Variant(t.Hour);
    case dpMilliSecond: return Variant(t.MSec);
    case dpMinute: return Variant(t.Minute);
    case dpMonth: return Variant(d.Month);
    // Multiplying before the integer division puts the steps at every third month: March gives 8 /
    // 12 + 1 = 1, April 12 / 12 + 1 = 2, December 44 / 12 + 1 = 4.
    case dpQuarter: return Variant((d.Month - 1) * 4 / 12 + 1);
    case dpSecond: return Variant(t.Second);
    case dpWeek: return Variant(WeekOf(date));
    case dpWeekDay: return Variant(DayOfWeek(date));
    case dpYear: return Variant(d.Year);
    // A number, so there is no leading zero: 2005 gives 5.
    case dpYear2: return Variant(d.Year % 100);
  }
  return Variant(0);
}

Variant FormatDateTimeFn(TOvraCall& call) {
  const std::string format = TextArg(call.Arg(0));
  // The regional settings in the class library's dialect, with the named formats "c", "t"
  // and "tt" that the fixed formatting knows as well.
  TDatePictureRules rules;
  rules.NamedFormats = true;
  return Variant(FormatDateTimeByRules(format, Resolved(call.Arg(1)).ToDouble(), FormatSettings(), rules));
}

Variant NRFormatDateTimeFn(TOvraCall& call) {
  const std::string format = TextArg(call.Arg(0));
  return Variant(FormatDateTimeFixed(format, Resolved(call.Arg(1)).ToDouble()));
}

// The result is not cut with DateOf, so a time of day read from the text stays in the value.
Variant NRStrToDateFn(TOvraCall& call) { return Variant::FromDate(StrToDateTimeFixed(TextArg(call.Arg(0)))); }

constexpr const char* kValue[] = {"value"};
constexpr const char* kAValue[] = {"aValue"};
constexpr const char* kValuePart[] = {"value", "part"};
constexpr const char* kFormat[] = {"Format", "DateTime"};

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;

constexpr TOvraBuiltin kRows[] = {
    {"Time", 0xEA, kM, kValue, 0, &TimeFn},
    {"Date", 0xEB, kM, kValue, 0, &DateFn},
    {"DateTime", 0xEC, kM, kValue, 0, &DateTimeFn},
    {"DatePart", 0xED, kM, kValuePart, 2, &DatePartFn},
    {"FormatDateTime", 0xEE, kM, kFormat, 2, &FormatDateTimeFn},
    {"DayOfYear", 0x132, kM, kAValue, 1, &DayOfYearFn},
    {"WeekOfYear", 0x133, kM, kAValue, 0, &WeekOfYearFn},
    {"NRFormatDateTime", 0x171, kM, kFormat, 2, &NRFormatDateTimeFn},
    {"NRStrToDate", 0x172, kM, kValue, 1, &NRStrToDateFn},
};

// These are the codes DatePartFn switches on; a new part needs a row here and a case there.
constexpr TOvraConstant kDateParts[] = {
    {"dpDay", dpDay},       {"dpDayOfYear", dpDayOfYear}, {"dpHour", dpHour},       {"dpMilliSecond", dpMilliSecond},
    {"dpMinute", dpMinute}, {"dpMonth", dpMonth},         {"dpQuarter", dpQuarter}, {"dpSecond", dpSecond},
    {"dpWeek", dpWeek},     {"dpWeekDay", dpWeekDay},     {"dpYear", dpYear},       {"dpYear2", dpYear2},
};

}  // namespace

std::span<const TOvraConstant> DatePartConstants() { return kDateParts; }

std::span<const TOvraBuiltin> DateBuiltins() { return kRows; }

int DayOfTheYear(TDateTime date) {
  const TDateParts d = DecodeDate(date);
  int day = d.Day;
  // Adds the full months before the date's own, with the year deciding February: 1 March is 1 + 31
  // + 28 = 60, or 61 in a leap year.
  for (int month = 1; month < d.Month; ++month) day += DaysInAMonth(d.Year, month);
  return day;
}

}  // namespace qv::ovra
