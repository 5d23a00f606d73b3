#pragma once
// The user's format settings: number separators, date and time formats, and the
// month and day names. Read once from the user's locale (LC_ALL / LC_NUMERIC / LC_TIME);
// tests and callers that need fixed formats pass or install their own copy.
//
// Format strings use the class library's picture letters: d dd ddd dddd for days,
// m mm mmm mmmm for months, yy yyyy for years, h hh for hours, n nn for minutes,
// s ss for seconds, z zzz for milliseconds, "ampm" for the AM/PM text, "/" for the
// date separator and ":" for the time separator.

#include <array>
#include <string>

namespace qv {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "h:nn ampm";
  std::string LongTimeFormat = "h:nn:ss ampm";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string CurrencyString = "$";
  // Where the currency symbol goes in an amount: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  int CurrencyFormat = 0;
  // The form of a negative amount: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$",
  // 6 "1-$", 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $",
  // 14 "($ 1)", 15 "(1 $)".
  int NegCurrFormat = 0;
  // Decimal places of an amount.
  int CurrencyDecimals = 2;
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  // Index 0 is Sunday, as in DayOfWeek() - 1.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // Two-digit years fall within the hundred years that begin this many years before the
  // current year (0: within the current century).
  int TwoDigitYearCenturyWindow = 50;

  // The US English settings: the class library's defaults and the fixed format of SQL literals.
  static TFormatSettings UsEnglish();
  // The settings of a named POSIX locale ("de_DE.UTF-8"); US English for "C"/"POSIX" or an
  // unknown name.
  static TFormatSettings FromLocale(const std::string& locale_name);
};

// The process's current settings. First use reads the user's locale (the environment's
// LC_ALL, LC_TIME, LANG); SetFormatSettings replaces them in place, so it is called only
// where no other thread reads them (start-up, tests): readers hold a reference, not a copy.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Installs settings for the lifetime of the guard and restores the previous ones after.
class TFormatSettingsOverride {
public:
  explicit TFormatSettingsOverride(const TFormatSettings& settings);
  ~TFormatSettingsOverride();
  TFormatSettingsOverride(const TFormatSettingsOverride&) = delete;
  TFormatSettingsOverride& operator=(const TFormatSettingsOverride&) = delete;

private:
  TFormatSettings saved_;
};

// Turns a strftime-style format ("%d.%m.%Y") into the picture letters above ("dd.mm.yyyy").
std::string PosixToPictureFormat(const std::string& posix_format);

}  // namespace qv
