#include "foundation/fixed_format.h"

#include <algorithm>
#include <charconv>

#include "foundation/clock.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

TFormatSettings MakeFixedSettings() {
  TFormatSettings fs = TFormatSettings::UsEnglish();
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = ',';
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  fs.ShortDateFormat = "m/d/yy";
  fs.LongDateFormat = "mmmm d, yyyy";
  fs.TimeAMString = "am";
  fs.TimePMString = "pm";
  fs.ShortTimeFormat = "h:mm AMPM";
  fs.LongTimeFormat = "h:mm:ss AMPM";
  fs.TwoDigitYearCenturyWindow = 50;
  return fs;
}

bool StartsWithText(std::string_view text, std::size_t pos, std::string_view prefix) {
  return pos <= text.size() && text.size() - pos >= prefix.size() && SameText(text.substr(pos, prefix.size()), prefix);
}

// The fixed format's dialect of the picture letters (see TDatePictureRules).
TDatePictureRules FixedPictureRules() {
  TDatePictureRules rules;
  rules.NamedFormats = true;
  rules.DayNameLetters = true;
  rules.TwelveHourByLookAhead = true;
  rules.MarkersAsWritten = true;
  rules.FourDigitYears = true;
  rules.TwoDigitMilliseconds = true;
  rules.MinutesRightAfterHour = true;
  rules.CheckRangeFirst = false;
  return rules;
}

// --- parsing ---------------------------------------------------------------------------------

// A cursor over the text with the scanning steps of the date and time readers.
class TScanner {
public:
  explicit TScanner(std::string_view text) : text_(text) {}

  std::size_t Pos() const { return pos_; }
  void SetPos(std::size_t pos) { pos_ = pos; }
  bool AtEnd() const { return pos_ >= text_.size(); }

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  // Digits while the value read so far is below 1000; `digits` counts them, leading zeros too.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    std::size_t p = pos_;
    int n = 0;
    while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9' && n < 1000) {
      n = n * 10 + (text_[p] - '0');
      ++p;
    }
    if (p == pos_) return false;
    digits = static_cast<int>(p - pos_);
    value = n;
    pos_ = p;
    return true;
  }
  bool Number(int& value) {
    int digits;
    return Number(value, digits);
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // The symbol in any letter case.
  bool Symbol(std::string_view symbol) {
    SkipBlanks();
    if (!StartsWithText(text_, pos_, symbol)) return false;
    pos_ += symbol.size();
    return true;
  }

private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool ScanDate(TScanner& s, TDateTime& date) {
  int n1, n2, n3, year_digits;
  if (!(s.Number(n1) && s.Char('/') && s.Number(n2))) return false;
  int year, month = n1, day = n2;
  if (s.Char('/')) {
    if (!s.Number(n3, year_digits)) return false;
    year = n3;
    if (year_digits <= 2) {
      const int window = FixedFormatSettings().TwoDigitYearCenturyWindow;
      const int base = ClockYear() - window;
      year += base / 100 * 100;
      if (window > 0 && year < base) year += 100;
    }
  } else {
    year = ClockYear();
  }
  s.Char('/');
  s.SkipBlanks();
  return TryEncodeDate(year, month, day, date);
}

// Either leading or trailing marker; -1 when there is none.
int ScanMarker(TScanner& s) {
  const TFormatSettings& fs = FixedFormatSettings();
  if (s.Symbol(fs.TimeAMString) || s.Symbol("AM")) return 0;
  if (s.Symbol(fs.TimePMString) || s.Symbol("PM")) return 12;
  return -1;
}

bool ScanTime(TScanner& s, TDateTime& time) {
  int base_hour = ScanMarker(s);
  if (base_hour >= 0) s.SkipBlanks();
  int hour, minute, second = 0, msec = 0;
  if (!(s.Number(hour) && s.Char(':') && s.Number(minute))) return false;
  if (s.Char(':')) {
    if (!s.Number(second)) return false;
    if (s.Char('.')) {
      int digits;
      if (!s.Number(msec, digits) || digits > 3) return false;
      // The digits are a fraction of the second: ".5" is half a second.
      for (int d = digits; d < 3; ++d) msec *= 10;
    }
  }
  if (base_hour < 0) base_hour = ScanMarker(s);
  if (base_hour >= 0) {
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += base_hour;
  }
  s.SkipBlanks();
  return TryEncodeTime(hour, minute, second, msec, time);
}

[[noreturn]] void RaiseConvertError(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// The year of a quarter: a year below 100 in the reference year's century or the one before.
int QuarterYear(int reference_year, int year) {
  if (year < 0 || year >= 100) return year;
  const int century = reference_year / 100 * 100;
  return year < reference_year % 100 ? century + year : century - 100 + year;
}

TDateTime QuarterStart(int quarter, int year) { return EncodeDate(year, quarter * 3 - 2, 1); }

TDateTime QuarterEnd(int quarter, int year) {
  if (quarter < 0) throw EConvertError("Invalid argument to date encode");
  quarter = std::min(quarter, 4);
  const TDateTime next = quarter == 4 ? EncodeDate(year + 1, 1, 1) : EncodeDate(year, quarter * 3 + 1, 1);
  return next - 1;
}

// The UTF-8 character at `pos` for a message.
std::string CharacterAt(std::string_view text, std::size_t pos) {
  return std::string(text.substr(pos, Utf8CharLength(text, pos)));
}

}  // namespace

const TFormatSettings& FixedFormatSettings() {
  static const TFormatSettings settings = MakeFixedSettings();
  return settings;
}

void DateTimeToStringFixed(std::string& result, std::string_view format, TDateTime value) {
  static const TDatePictureRules rules = FixedPictureRules();
  result = FormatDateTimeByRules(format.empty() ? std::string_view("C") : format, value, FixedFormatSettings(), rules);
}

std::string FormatDateTimeFixed(std::string_view format, TDateTime value) {
  std::string result;
  DateTimeToStringFixed(result, format, value);
  return result;
}

bool TryStrToDateFixed(std::string_view text, TDateTime& value) {
  TScanner s(text);
  TDateTime date;
  if (!ScanDate(s, date) || !s.AtEnd()) return false;
  value = date;
  return true;
}

TDateTime StrToDateFixed(std::string_view text) {
  TDateTime value;
  if (!TryStrToDateFixed(text, value)) RaiseConvertError(text, "date");
  return value;
}

bool TryStrToTimeFixed(std::string_view text, TDateTime& value) {
  TScanner s(text);
  TDateTime time;
  if (!ScanTime(s, time) || !s.AtEnd()) return false;
  value = time;
  return true;
}

TDateTime StrToTimeFixed(std::string_view text) {
  TDateTime value;
  if (!TryStrToTimeFixed(text, value)) RaiseConvertError(text, "time");
  return value;
}

bool TryStrToDateTimeFixed(std::string_view text, TDateTime& value) {
  TScanner s(text);
  TDateTime date, time = 0;
  // A time after the date must end the text, so that a marker it cannot read ("1:30 p.m.")
  // refuses the text instead of being dropped.
  if (ScanDate(s, date) && (s.AtEnd() || (ScanTime(s, time) && s.AtEnd()))) {
    value = ComposeDateTime(date, time);
    return true;
  }
  return TryStrToTimeFixed(text, value);
}

TDateTime StrToDateTimeFixed(std::string_view text) {
  TDateTime value;
  if (!TryStrToDateTimeFixed(text, value)) RaiseConvertError(text, "date and time");
  return value;
}

int QuarterOfDate(TDateTime date) { return ((DecodeDate(date).Month - 1) * 4) / 12 + 1; }

int YearOfDate(TDateTime date) { return DecodeDate(date).Year; }

TDateTime QuarterStartDate(int reference_year, int quarter, int year) {
  return QuarterStart(quarter, QuarterYear(reference_year, year));
}

TDateTime QuarterEndDate(int reference_year, int quarter, int year) {
  return QuarterEnd(quarter, QuarterYear(reference_year, year));
}

TDateTime NextQuarterStartDate(int /*reference_year*/, TDateTime date) {
  return QuarterEnd(QuarterOfDate(date), YearOfDate(date)) + 1;
}

TDateTime PreviousQuarterStartDate(int /*reference_year*/, TDateTime date) {
  const TDateTime day_before = QuarterStart(QuarterOfDate(date), YearOfDate(date)) - 1;
  return QuarterStart(QuarterOfDate(day_before), YearOfDate(day_before));
}

double StrToFloatLenient(std::string_view text, bool& failed, std::string_view decimal_separator, bool strict,
                         const TFormatSettings& settings) {
  failed = false;
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) {
    failed = true;
    return 0;
  }
  const std::string own_separator(1, settings.DecimalSeparator);
  const std::string_view separator = decimal_separator.empty() ? std::string_view(own_separator) : decimal_separator;
  std::string number;
  bool negative = false;
  bool seen_separator = false;
  const std::size_t last = trimmed.size() - 1;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c == 'E' || c == 'e') {
      number.append(trimmed, i, std::string::npos);
      break;
    }
    if (c >= '0' && c <= '9') {
      number += c;
    } else if (separator.size() == 1 && c == separator[0]) {
      if (seen_separator) {
        if (strict)
          throw Exception("Bad numberic value at " + CharacterAt(trimmed, i) + " (multiple decimal seperators)");
        failed = true;
        return 0;
      }
      seen_separator = true;
      number += '.';
    } else if (((c == '(' || c == '-') && i == 0) || (c == ')' && i == last)) {
      negative = true;
    } else {
      if (strict) throw Exception("Bad numberic value at " + CharacterAt(trimmed, i));
      // A skipped character beyond ASCII goes as a whole.
      i += Utf8CharLength(trimmed, i) - 1;
    }
  }
  if (number.empty()) {
    failed = true;
    return 0;
  }
  if (negative) number.insert(number.begin(), '-');
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) {
    failed = true;
    return 0;
  }
  return value;
}

double StrToFloatSep(std::string_view text, bool& failed, std::string_view decimal_separator,
                     const TFormatSettings& settings) {
  return StrToFloatLenient(text, failed, decimal_separator, false, settings);
}

double StrToFloatDot(std::string_view text) {
  bool failed;
  return StrToFloatSep(text, failed, ".");
}

std::string FloatToStrDot(double value) {
  BStr text;
  VarBstrFromR8(value, FixedFormatSettings(), text);
  return text.str();
}

}  // namespace qv
