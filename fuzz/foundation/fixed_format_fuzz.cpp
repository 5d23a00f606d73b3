// Feeds arbitrary texts to the fixed-format readers of dates, times and numbers and arbitrary
// picture formats and values to the date formatters. A date or time that reads must format
// and read back as the same text; a number likewise; formats may raise EConvertError only.
//
// Input: a choice byte, then (choice bit 0) eight bytes of a raw TDateTime or else a text up
// to a NUL byte read as a date and time, then the rest as the text or format under test.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/fixed_format.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

using qv::TDateTime;
using qv::fuzz::Check;

constexpr std::string_view kFullFormat = "mm/dd/yyyy hh:nn:ss.zzz";

// The text of a value that read, read again and formatted again, must be the same text.
void DateRoundTrip(TDateTime value) {
  std::string text;
  try {
    text = qv::FormatDateTimeFixed(kFullFormat, value);
  } catch (const qv::EConvertError&) {
    return;  // outside the years a date text can show
  }
  TDateTime back = 0;
  Check(qv::TryStrToDateTimeFixed(text, back), "a formatted date and time does not read back");
  Check(qv::FormatDateTimeFixed(kFullFormat, back) == text, "a date and time changes through its text");
}

void ReadDates(std::string_view text) {
  TDateTime value = 0;
  if (qv::TryStrToDateFixed(text, value)) DateRoundTrip(value);
  if (qv::TryStrToTimeFixed(text, value)) DateRoundTrip(value);
  if (qv::TryStrToDateTimeFixed(text, value)) DateRoundTrip(value);
}

void ReadNumbers(std::string_view text) {
  bool failed = false;
  for (std::string_view separator : {std::string_view("."), std::string_view(","), std::string_view()}) {
    (void)qv::StrToFloatSep(text, failed, separator);
    try {
      (void)qv::StrToFloatLenient(text, failed, separator, true, qv::FixedFormatSettings());
    } catch (const qv::Exception&) {}
  }
  const double value = qv::StrToFloatDot(text);
  if (!std::isfinite(value)) return;
  const std::string shown = qv::FloatToStrDot(value);
  Check(qv::FloatToStrDot(qv::StrToFloatDot(shown)) == shown, "a number changes through its text");
}

void FormatPicture(std::string_view picture, TDateTime value) {
  try {
    (void)qv::FormatDateTimeFixed(picture, value);
  } catch (const qv::EConvertError&) {}
  try {
    (void)qv::FormatDateTime(picture, value, qv::TFormatSettings::UsEnglish());
  } catch (const qv::EConvertError&) {}
  (void)qv::PosixToPictureFormat(std::string(picture));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const std::uint8_t choice = input.Byte();
  TDateTime value = 45000.5;
  if (choice & 1) {
    double raw = 0;
    const std::string_view bytes = input.Bytes(sizeof raw);
    std::memcpy(&raw, bytes.data(), bytes.size());
    value = raw;
  } else {
    std::string_view date = input.Text();
    TDateTime read = 0;
    if (qv::TryStrToDateTimeFixed(date, read)) value = read;
  }
  const std::string_view text = input.Rest();
  ReadDates(text);
  ReadNumbers(text);
  FormatPicture(text, value);
  return 0;
}
