#include "platform/rtl/format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace qv {
namespace {

// The separators are single characters in the class library; a locale whose separator is a
// multi-byte character (a narrow no-break space, say) gets the nearest ASCII one.
char SeparatorChar(const char* text, char fallback) {
  if (text == nullptr || text[0] == '\0') return fallback;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) return text[0];
  return ' ';
}

char FirstSeparatorIn(const std::string& picture, char fallback) {
  for (char c : picture) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && c != ' ' && c != '"' && c != '\'') return c;
  }
  return fallback;
}

std::string Lang(locale_t loc, nl_item item) { return nl_langinfo_l(item, loc); }

// The class library's currency format numbers from the locale's monetary conventions.
void SetCurrencyLayout(TFormatSettings& fs, locale_t loc) {
  const locale_t previous = uselocale(loc);
  const lconv* conv = localeconv();
  const int p_precedes = conv->p_cs_precedes;
  const int p_space = conv->p_sep_by_space;
  const int n_precedes = conv->n_cs_precedes;
  const int n_space = conv->n_sep_by_space;
  const int sign_position = conv->n_sign_posn;
  const int decimals = conv->frac_digits;
  uselocale(previous);
  // What the locale leaves open (CHAR_MAX) keeps the class library's default.
  const auto is_flag = [](int v) { return v == 0 || v == 1; };
  const bool p_blank = p_space == 1 || p_space == 2;
  const bool n_blank = n_space == 1 || n_space == 2;
  if (is_flag(p_precedes)) fs.CurrencyFormat = p_precedes == 1 ? (p_blank ? 2 : 0) : (p_blank ? 3 : 1);
  // By the sign position (0 parentheses, 1 before all, 2 after all, 3 just before the symbol,
  // 4 just after it), then whether the symbol comes first, then whether a blank separates it.
  static const int kNegative[5][2][2] = {
      {{4, 15}, {0, 14}}, {{5, 8}, {1, 9}}, {{7, 10}, {3, 11}}, {{6, 13}, {1, 9}}, {{7, 10}, {2, 12}},
  };
  if (sign_position >= 0 && sign_position <= 4 && is_flag(n_precedes))
    fs.NegCurrFormat = kNegative[sign_position][n_precedes][n_blank ? 1 : 0];
  if (decimals >= 0 && decimals <= 18) fs.CurrencyDecimals = decimals;
}

std::string EnvLocaleName() {
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<TFormatSettings>& CurrentSettings() {
  static std::unique_ptr<TFormatSettings> current;
  return current;
}

}  // namespace

TFormatSettings TFormatSettings::UsEnglish() { return TFormatSettings{}; }

std::string PosixToPictureFormat(const std::string& posix_format) {
  std::string out;
  for (size_t i = 0; i < posix_format.size(); ++i) {
    const char c = posix_format[i];
    if (c != '%' || i + 1 == posix_format.size()) {
      out += c;
      continue;
    }
    char spec = posix_format[++i];
    // glibc's flags: "-" drops the padding ("%-d" is "d"); the others do not change the picture.
    bool no_padding = false;
    while ((spec == '-' || spec == '_' || spec == '0' || spec == '^' || spec == '#' || spec == 'E' || spec == 'O') &&
           i + 1 < posix_format.size()) {
      if (spec == '-') no_padding = true;
      spec = posix_format[++i];
    }
    if (no_padding) {
      switch (spec) {
        case 'd': out += "d"; continue;
        case 'm': out += "m"; continue;
        case 'H':
        case 'I': out += "h"; continue;
        case 'M': out += "n"; continue;
        case 'S': out += "s"; continue;
        default: break;
      }
    }
    switch (spec) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "mm"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'b':
      case 'h': out += "mmm"; break;
      case 'B': out += "mmmm"; break;
      case 'a': out += "ddd"; break;
      case 'A': out += "dddd"; break;
      case 'H': out += "hh"; break;
      case 'k': out += "h"; break;
      case 'I': out += "hh"; break;
      case 'l': out += "h"; break;
      case 'M': out += "nn"; break;
      case 'S': out += "ss"; break;
      case 'p':
      case 'P': out += "ampm"; break;
      case 'D': out += "mm/dd/yy"; break;
      case 'F': out += "yyyy-mm-dd"; break;
      case 'T': out += "hh:nn:ss"; break;
      case 'R': out += "hh:nn"; break;
      case 'r': out += "hh:nn:ss ampm"; break;
      case '%': out += '%'; break;
      case 'n': out += ' '; break;
      case 't': out += ' '; break;
      default: break;  // Zone names and week numbers have no picture letter.
    }
  }
  return out;
}

TFormatSettings TFormatSettings::FromLocale(const std::string& locale_name) {
  TFormatSettings fs;
  if (locale_name.empty() || locale_name == "C" || locale_name == "POSIX" || locale_name.rfind("C.", 0) == 0) return fs;
  locale_t loc = newlocale(LC_ALL_MASK, locale_name.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return fs;

  fs.DecimalSeparator = SeparatorChar(nl_langinfo_l(RADIXCHAR, loc), '.');
  const char* thousands = nl_langinfo_l(THOUSEP, loc);
  fs.ThousandSeparator = SeparatorChar(thousands, fs.DecimalSeparator == ',' ? '.' : ',');
  if (fs.ThousandSeparator == fs.DecimalSeparator) fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';

  const std::string short_date = PosixToPictureFormat(Lang(loc, D_FMT));
  if (!short_date.empty()) fs.ShortDateFormat = short_date;
  fs.DateSeparator = FirstSeparatorIn(fs.ShortDateFormat, '/');

  const std::string am = Lang(loc, AM_STR);
  const std::string pm = Lang(loc, PM_STR);
  fs.TimeAMString = am;
  fs.TimePMString = pm;
  std::string long_time = PosixToPictureFormat(Lang(loc, am.empty() ? T_FMT : T_FMT_AMPM));
  if (long_time.empty()) long_time = PosixToPictureFormat(Lang(loc, T_FMT));
  if (!long_time.empty()) fs.LongTimeFormat = long_time;
  fs.TimeSeparator = FirstSeparatorIn(fs.LongTimeFormat, ':');
  // The short time format is the long one without its seconds.
  std::string short_time = fs.LongTimeFormat;
  for (const char* secs : {":ss", ":s"}) {
    std::string pattern = secs;
    pattern[0] = fs.TimeSeparator;
    if (auto pos = short_time.find(pattern); pos != std::string::npos) {
      short_time.erase(pos, pattern.size());
      break;
    }
  }
  fs.ShortTimeFormat = short_time;

  const auto day_pos = fs.ShortDateFormat.find('d');
  const auto month_pos = fs.ShortDateFormat.find('m');
  const auto year_pos = fs.ShortDateFormat.find('y');
  if (year_pos < day_pos && year_pos < month_pos)
    fs.LongDateFormat = "yyyy mmmm d, dddd";
  else if (day_pos < month_pos)
    fs.LongDateFormat = "dddd, d mmmm yyyy";
  else
    fs.LongDateFormat = "dddd, mmmm d, yyyy";

  static const nl_item kMon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                   MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static const nl_item kAbMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                     ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static const nl_item kDay[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static const nl_item kAbDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  for (int i = 0; i < 12; ++i) {
    fs.LongMonthNames[i] = Lang(loc, kMon[i]);
    fs.ShortMonthNames[i] = Lang(loc, kAbMon[i]);
  }
  for (int i = 0; i < 7; ++i) {
    fs.LongDayNames[i] = Lang(loc, kDay[i]);
    fs.ShortDayNames[i] = Lang(loc, kAbDay[i]);
  }
  const std::string currency = Lang(loc, CRNCYSTR);
  if (!currency.empty())
    fs.CurrencyString = currency.substr(currency[0] == '-' || currency[0] == '+' || currency[0] == '.' ? 1 : 0);
  SetCurrencyLayout(fs, loc);
  fs.ListSeparator = fs.DecimalSeparator == ',' ? ';' : ',';
  freelocale(loc);
  return fs;
}

const TFormatSettings& FormatSettings() {
  std::lock_guard lock(SettingsMutex());
  auto& current = CurrentSettings();
  if (!current) current = std::make_unique<TFormatSettings>(TFormatSettings::FromLocale(EnvLocaleName()));
  return *current;
}

void SetFormatSettings(const TFormatSettings& settings) {
  std::lock_guard lock(SettingsMutex());
  auto& current = CurrentSettings();
  if (current)
    *current = settings;
  else
    current = std::make_unique<TFormatSettings>(settings);
}

TFormatSettingsOverride::TFormatSettingsOverride(const TFormatSettings& settings) : saved_(FormatSettings()) {
  SetFormatSettings(settings);
}

TFormatSettingsOverride::~TFormatSettingsOverride() { SetFormatSettings(saved_); }

}  // namespace qv
