#pragma once
// Internal to the value units: dates and times as text under a TFormatSettings, with the
// rules of the automation date conversions.

#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace qv::date_text {

// The range of dates a VT_DATE holds: 0100-01-01 to 9999-12-31 23:59:59.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.99999999;

// Reads a date, a time or both; see VarDateFromStr. `time_only` / `date_only` keep one part.
HRESULT Parse(std::string_view text, const TFormatSettings& locale, bool time_only, bool date_only, double& result);
// The date in the short date format and the time in the long time format, rounded to the
// second; see VarBstrFromDate. E_INVALIDARG outside the range above.
HRESULT Format(double value, const TFormatSettings& locale, bool time_only, bool date_only, std::string& result);
// `value` by a picture format of the class library ("m/d/yyyy", "h:nn:ss ampm").
std::string FormatPicture(std::string_view picture, double value, const TFormatSettings& locale);

}  // namespace qv::date_text
