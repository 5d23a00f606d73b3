#pragma once
// Date, time and number texts for machines rather than people: SQL literals, stored property
// values, script conversions and report parameters must read the same on every workstation,
// so these conversions use one fixed set of United States settings (FixedFormatSettings) and
// never the user's locale. The lenient number parser for amounts that users type is here too,
// with the quarter arithmetic of the query-by-form date language.
//
// Formats use the picture letters of format_settings.h. Two-digit years are placed in the
// hundred years that begin 50 years before the current year of the program's clock
// (foundation/clock.h): in 2026, "75" is 2075 and "76" is 1976.

#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace qv {

// The fixed settings: "." decimal point, "/" and ":" separators, short date "m/d/yy", long
// date "mmmm d, yyyy", short time "h:mm AMPM", long time "h:mm:ss AMPM" with the markers "am"
// and "pm", the English month and day names, and a two-digit-year window of 50.
const TFormatSettings& FixedFormatSettings();

// `value` by `format` under the fixed settings; an empty format means "c" (the short date,
// then the long time unless the time of day is midnight). Letters are taken in any case; an
// "m" right after an hour means minutes; "h" counts on a 12-hour clock when an am/pm, a/p or
// ampm stands before it or next after it (before the next "h"); "am/pm" and "a/p" copy the
// letters as the format writes them; formats named by c, ddddd, dddddd and t are expanded at
// most two levels deep. Text in quotes is copied. Raises EConvertError for a value outside
// 0001-01-01 .. 9999-12-31 when the format shows a part of it.
std::string FormatDateTimeFixed(std::string_view format, TDateTime value);
// The same, into `result`.
void DateTimeToStringFixed(std::string& result, std::string_view format, TDateTime value);

// "m/d/yy" dates: month/day/year or month/day of the current year, blanks allowed around the
// numbers, one "/" allowed at the end. A year of one or two digits falls in the window; three
// or four digits are taken as they stand. Nothing but blanks may follow. StrToDateFixed
// raises EConvertError "'<text>' is not a valid date"; the Try form answers false instead.
TDateTime StrToDateFixed(std::string_view text);
bool TryStrToDateFixed(std::string_view text, TDateTime& value);

// "h:mm[:ss[.fff]]" times with an optional "am"/"pm" marker before or after them (any case);
// with a marker the hour is 1..12 and 12 counts as 0. The digits after "." are the fraction
// of the second, to milliseconds (".5" is 500 ms; more than three digits are refused).
// StrToTimeFixed raises EConvertError "'<text>' is not a valid time".
TDateTime StrToTimeFixed(std::string_view text);
bool TryStrToTimeFixed(std::string_view text, TDateTime& value);

// A date, optionally followed by a time, or a time alone (on 1899-12-30). Nothing but blanks
// may follow. StrToDateTimeFixed raises EConvertError "'<text>' is not a valid date and time".
TDateTime StrToDateTimeFixed(std::string_view text);
bool TryStrToDateTimeFixed(std::string_view text, TDateTime& value);

// The quarter (1..4) and the year of a date.
int QuarterOfDate(TDateTime date);
int YearOfDate(TDateTime date);
// The first and the last day of a quarter of `year`. A year below 100 is placed by the
// reference year: in its century when below the reference year's last two digits, else in the
// century before (reference 2026: 25 is 2025, 26 is 1926). QuarterStartDate raises
// EConvertError "Invalid argument to date encode" for a quarter outside 1..4; QuarterEndDate
// takes every quarter from 4 up as 4, gives 31 December of the year before for quarter 0 and
// raises the same way below 0.
TDateTime QuarterStartDate(int reference_year, int quarter, int year);
TDateTime QuarterEndDate(int reference_year, int quarter, int year);
// The first day of the quarter after, and of the quarter before, the quarter of `date`.
// Dates carry their full year, so the reference year changes nothing here.
TDateTime NextQuarterStartDate(int reference_year, TDateTime date);
TDateTime PreviousQuarterStartDate(int reference_year, TDateTime date);

// Reads a number that a user typed. The text is trimmed; digits are kept, the first
// `decimal_separator` is the decimal point (an empty one means the decimal separator of
// `settings`), and from an "E" or "e" on everything is the exponent. A "(" or "-" as the first
// character or a ")" as the last makes the number negative. Every other character (thousands
// separators, currency signs, blanks, "+", a later "-") is skipped; in strict mode it raises
// Exception "Bad numberic value at <character>" instead. A second decimal separator raises in
// strict mode ("Bad numberic value at <character> (multiple decimal seperators)"), else it
// sets `failed`. An empty text or one without digits, or one that still is no number, sets
// `failed` and gives 0; otherwise `failed` is cleared.
double StrToFloatLenient(std::string_view text, bool& failed, std::string_view decimal_separator, bool strict,
                         const TFormatSettings& settings = FormatSettings());
// StrToFloatLenient, not strict.
double StrToFloatSep(std::string_view text, bool& failed, std::string_view decimal_separator,
                     const TFormatSettings& settings = FormatSettings());
// StrToFloatSep with "." as decimal separator; 0 for a text that holds no number.
double StrToFloatDot(std::string_view text);

// The shortest text of up to 15 significant digits, "." as decimal point and no grouping,
// whatever the locale ("1.5", "1E+20", "1E-05", "NaN", "INF").
std::string FloatToStrDot(double value);

}  // namespace qv
