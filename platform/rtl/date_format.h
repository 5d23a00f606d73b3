#pragma once
// Dates and times as text by the class library's picture formats (see format_settings.h for
// the letters): "dddddd" and "ddddd" are the long and short date formats, an "m" right after
// an hour means minutes, "ampm" is the settings' AM/PM text, "am/pm" and "a/p" fixed ones, and
// text in quotes is copied.
//
// One engine writes every picture; TDatePictureRules names where the dialects of its callers
// part (the class library's FormatDateTime here, the fixed machine format of
// foundation/fixed_format.h). A picture that names another format (ddddd, dddddd, and with
// named formats c and t) is expanded at most two levels deep, so settings whose formats name
// each other cannot recurse without end.

#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace qv {

// The choices of a picture dialect; the defaults are the class library's.
struct TDatePictureRules {
  // "c" (the short date, then the long time unless the time of day is midnight) and "t" /
  // "tt" (the short / long time format) are formats; otherwise these letters are copied as
  // text.
  bool NamedFormats = false;
  // "aaa" / "aaaa" give the short / long day name; otherwise they are copied as text.
  bool DayNameLetters = false;
  // Whether an hour counts on a 12-hour clock: when an am/pm, a/p or ampm marker outside
  // quotes stands next after it (before the next "h"), or was written before it (true);
  // or whenever such a marker stands anywhere in the picture, quoted text included (false).
  bool TwelveHourByLookAhead = false;
  // "am/pm" and "a/p" copy their letters as the picture writes them (true); or give lower
  // case, upper case when the marker starts with a capital "A" (false).
  bool MarkersAsWritten = false;
  // "yyy" and longer give four digits, zero padded (true), or the year as it stands (false).
  bool FourDigitYears = false;
  // "zz" gives two digits, zero padded (true), or the milliseconds unpadded as "z" (false).
  bool TwoDigitMilliseconds = false;
  // When an "m" after an hour means minutes: any run of m with no other letter (and no
  // character beyond ASCII) since the hour (true); or a run of one or two with no other date
  // or time part (d, m, y, n, s, z) since the hour (false).
  bool MinutesRightAfterHour = false;
  // Whether a value outside 0001-01-01 .. 9999-12-31 is refused before anything is written
  // (true) or only when the picture shows a part of it (false).
  bool CheckRangeFirst = true;
};

// `value` by `picture` under the given settings and dialect. Raises EConvertError for a value
// outside 0001-01-01 .. 9999-12-31 (see CheckRangeFirst).
std::string FormatDateTimeByRules(std::string_view picture, TDateTime value, const TFormatSettings& settings,
                                  const TDatePictureRules& rules);

// `value` by `picture` under the given settings, by the class library's rules. Raises
// EConvertError for a value outside 0001-01-01 .. 9999-12-31.
std::string FormatDateTime(std::string_view picture, TDateTime value, const TFormatSettings& settings);
// The same under the process's FormatSettings().
std::string FormatDateTime(std::string_view picture, TDateTime value);

}  // namespace qv
