#pragma once
// Dates and times as text by the class library's picture formats (see format_settings.h for
// the letters): "dddddd" and "ddddd" are the long and short date formats, an "m" right after
// an hour means minutes, "ampm" is the settings' AM/PM text, "am/pm" and "a/p" fixed ones, and
// text in quotes is copied.

#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace qv {

// `value` by `picture` under the given settings. Raises EConvertError for a value outside
// 0001-01-01 .. 9999-12-31.
std::string FormatDateTime(std::string_view picture, TDateTime value, const TFormatSettings& settings);
// The same under the process's FormatSettings().
std::string FormatDateTime(std::string_view picture, TDateTime value);

}  // namespace qv
