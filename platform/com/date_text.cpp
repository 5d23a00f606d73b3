#include "platform/com/date_text.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/rtl/date_format.h"
#include "platform/rtl/text.h"

namespace qv::date_text {

namespace {

// Names in English are read in every locale, beside the locale's own.
const TFormatSettings& English() {
  static const TFormatSettings english = TFormatSettings::UsEnglish();
  return english;
}

struct Token {
  enum Kind { kNumber, kWord, kSeparator } kind;
  std::string text;
  int value = 0;   // numbers
  int digits = 0;  // numbers: how many digits were written
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80;
}

std::optional<std::vector<Token>> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (IsDigit(c)) {
      Token t{Token::kNumber, {}};
      while (i < s.size() && IsDigit(s[i])) {
        if (t.digits < 9) t.value = t.value * 10 + (s[i] - '0');
        t.text += s[i];
        ++t.digits;
        ++i;
      }
      tokens.push_back(std::move(t));
    } else if (IsLetter(c)) {
      Token t{Token::kWord, {}};
      while (i < s.size() && IsLetter(s[i])) t.text += s[i++];
      tokens.push_back(std::move(t));
    } else if (c == ' ' || c == '\t') {
      ++i;  // blanks only separate
      if (!tokens.empty() && tokens.back().kind != Token::kSeparator) tokens.push_back(Token{Token::kSeparator, " "});
    } else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ':') {
      if (!tokens.empty() && tokens.back().kind == Token::kSeparator && tokens.back().text == " ") tokens.pop_back();
      tokens.push_back(Token{Token::kSeparator, std::string(1, c)});
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return tokens;
}

int MonthOfName(const std::string& word, const TFormatSettings& fs) {
  for (const TFormatSettings* names : {&fs, &English()})
    for (int m = 0; m < 12; ++m)
      if (SameText(word, names->LongMonthNames[m]) || SameText(word, names->ShortMonthNames[m])) return m + 1;
  return 0;
}

bool IsDayName(const std::string& word, const TFormatSettings& fs) {
  for (const TFormatSettings* names : {&fs, &English()})
    for (int d = 0; d < 7; ++d)
      if (SameText(word, names->LongDayNames[d]) || SameText(word, names->ShortDayNames[d])) return true;
  return false;
}

// 0 for neither, 1 for the morning text, 2 for the afternoon text.
int AmPmOf(const std::string& word, const TFormatSettings& fs) {
  if ((!fs.TimeAMString.empty() && SameText(word, fs.TimeAMString)) || SameText(word, "AM") || SameText(word, "A"))
    return 1;
  if ((!fs.TimePMString.empty() && SameText(word, fs.TimePMString)) || SameText(word, "PM") || SameText(word, "P"))
    return 2;
  return 0;
}

int ExpandYear(int year, int digits, const TFormatSettings& fs) {
  if (digits > 2) return year;
  const int current = DecodeDate(Date()).Year;
  const int base = current - fs.TwoDigitYearCenturyWindow;
  year += base / 100 * 100;
  if (fs.TwoDigitYearCenturyWindow > 0 && year < base) year += 100;
  return year;
}

// The order of day, month and year in the short date format: a permutation of "dmy".
std::string DateOrder(const TFormatSettings& fs) {
  std::string order;
  for (char c : fs.ShortDateFormat) {
    const char l = static_cast<char>(c | 0x20);
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
  }
  for (char c : std::string("mdy"))
    if (order.find(c) == std::string::npos) order += c;
  return order;
}

bool TryDate(int year, int month, int day, double& result) {
  if (year < 100 || year > 9999) return false;
  return TryEncodeDate(year, month, day, result);
}

struct Number {
  int value;
  int digits;
};

bool LooksLikeYear(const Number& n) { return n.digits >= 3 || n.value > 31; }

// Day, month and year from the numbers of a date without a month name, trying the locale's
// order first and then the other order of day and month.
bool DateFromNumbers(const std::vector<Number>& n, const TFormatSettings& fs, double& result) {
  const int current_year = DecodeDate(Date()).Year;
  const std::string order = DateOrder(fs);
  if (n.size() == 3) {
    if (LooksLikeYear(n[0])) {
      const int y = ExpandYear(n[0].value, n[0].digits, fs);
      return TryDate(y, n[1].value, n[2].value, result) || TryDate(y, n[2].value, n[1].value, result);
    }
    int d = 0, m = 0, y = 0, yd = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      if (order[i] == 'd') d = n[i].value;
      if (order[i] == 'm') m = n[i].value;
      if (order[i] == 'y') {
        y = n[i].value;
        yd = n[i].digits;
      }
    }
    if (order[0] == 'y' && !LooksLikeYear(n[0])) {
      // A year-first locale given a date that does not start with a year: month-first.
      m = n[0].value;
      d = n[1].value;
      y = n[2].value;
      yd = n[2].digits;
    }
    y = ExpandYear(y, yd, fs);
    return TryDate(y, m, d, result) || TryDate(y, d, m, result);
  }
  if (n.size() == 2) {
    if (LooksLikeYear(n[1])) return TryDate(ExpandYear(n[1].value, n[1].digits, fs), n[0].value, 1, result);
    if (LooksLikeYear(n[0])) return TryDate(ExpandYear(n[0].value, n[0].digits, fs), n[1].value, 1, result);
    const bool day_first = order.find('d') < order.find('m');
    const int a = n[0].value, b = n[1].value;
    if (day_first ? (TryDate(current_year, b, a, result) || TryDate(current_year, a, b, result))
                  : (TryDate(current_year, a, b, result) || TryDate(current_year, b, a, result)))
      return true;
    // No day and month: a month and a two-digit year, in either order ("30 2" is February 1930).
    return TryDate(ExpandYear(b, n[1].digits, fs), a, 1, result) ||
           TryDate(ExpandYear(a, n[0].digits, fs), b, 1, result);
  }
  return false;
}

bool DateWithMonthName(const std::vector<Number>& n, int month, const TFormatSettings& fs, double& result) {
  const int current_year = DecodeDate(Date()).Year;
  if (n.size() == 1) {
    if (LooksLikeYear(n[0])) return TryDate(ExpandYear(n[0].value, n[0].digits, fs), month, 1, result);
    return TryDate(current_year, month, n[0].value, result);
  }
  if (n.size() == 2) {
    if (LooksLikeYear(n[0]) && !LooksLikeYear(n[1]))
      return TryDate(ExpandYear(n[0].value, n[0].digits, fs), month, n[1].value, result);
    return TryDate(ExpandYear(n[1].value, n[1].digits, fs), month, n[0].value, result);
  }
  return false;
}

// A locale's morning or afternoon text that holds more than letters ("a.m.", "vorm.") would
// fall apart into words and separators: each place it stands (in any case) reads as `with`.
void ReplaceMarker(std::string& text, const std::string& marker, std::string_view with) {
  if (marker.empty() || std::all_of(marker.begin(), marker.end(), IsLetter)) return;
  const std::string lower_text = LowerCase(text);
  const std::string lower_marker = LowerCase(marker);
  std::string replaced;
  std::size_t from = 0;
  for (std::size_t at = lower_text.find(lower_marker); at != std::string::npos;
       at = lower_text.find(lower_marker, from)) {
    replaced.append(text, from, at - from);
    replaced += with;
    from = at + lower_marker.size();
  }
  if (from == 0) return;
  replaced.append(text, from, std::string::npos);
  text = std::move(replaced);
}

}  // namespace

HRESULT Parse(std::string_view text, const TFormatSettings& fs, bool time_only, bool date_only, double& result) {
  std::string normalized(Trim(text));
  // The longer marker first, so that one that holds the other is replaced whole.
  const bool am_first = fs.TimeAMString.size() >= fs.TimePMString.size();
  ReplaceMarker(normalized, am_first ? fs.TimeAMString : fs.TimePMString, am_first ? "AM" : "PM");
  ReplaceMarker(normalized, am_first ? fs.TimePMString : fs.TimeAMString, am_first ? "PM" : "AM");
  // The locale's own separators read like the common ones.
  for (char& c : normalized) {
    if (c == fs.DateSeparator && fs.DateSeparator != ' ') c = '/';
    if (c == fs.TimeSeparator && fs.TimeSeparator != ' ') c = ':';
  }
  const auto tokens = Tokenize(normalized);
  if (!tokens || tokens->empty()) return DISP_E_TYPEMISMATCH;
  const std::vector<Token>& t = *tokens;
  // A text that starts or ends with a separator is no date ("-1.1", "1.1-").
  if (t.front().kind == Token::kSeparator || t.back().kind == Token::kSeparator) return DISP_E_TYPEMISMATCH;

  // Where the point does not separate the parts of a date, it separates those of a time as the
  // colon does ("2.5" is 2:05).
  const bool point_in_time = fs.DateSeparator != '.';
  const auto time_separator = [&](const Token& token) {
    return token.text == ":" || (point_in_time && token.text == ".");
  };

  // The time: h:m[:s[.fraction]] [am/pm], or h am/pm.
  bool has_time = false;
  bool time_with_points = false;  // "2.05": no fraction of a second, and no other point
  int hour = 0, minute = 0, second = 0, msec = 0, ampm = 0;
  std::size_t time_first = 0, time_last = 0;
  std::vector<bool> used(t.size(), false);
  for (std::size_t i = 0; i + 2 < t.size() && !has_time; ++i) {
    if (t[i].kind != Token::kNumber || !time_separator(t[i + 1]) || t[i + 2].kind != Token::kNumber) continue;
    has_time = true;
    time_with_points = t[i + 1].text == ".";
    hour = t[i].value;
    minute = t[i + 2].value;
    used[i] = used[i + 1] = used[i + 2] = true;
    time_first = i;
    time_last = i + 2;
    std::size_t j = i + 3;
    if (j + 1 < t.size() && time_separator(t[j]) && t[j + 1].kind == Token::kNumber) {
      second = t[j + 1].value;
      used[j] = used[j + 1] = true;
      time_last = j + 1;
      j += 2;
      if (!time_with_points && j + 1 < t.size() && t[j].text == "." && t[j + 1].kind == Token::kNumber) {
        const std::string digits = (t[j + 1].text + "000").substr(0, 4);
        msec = std::stoi(digits.substr(0, 3)) + (digits[3] >= '5' ? 1 : 0);
        used[j] = used[j + 1] = true;
        time_last = j + 1;
        j += 2;
      }
    }
    if (j < t.size() && t[j].text == " ") ++j;
    if (j < t.size() && t[j].kind == Token::kWord && AmPmOf(t[j].text, fs) != 0) {
      ampm = AmPmOf(t[j].text, fs);
      used[j] = true;
      time_last = j;
    }
  }
  if (!has_time) {
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
      std::size_t j = i + 1;
      if (t[j].text == " " && j + 1 < t.size()) ++j;
      if (t[i].kind == Token::kNumber && t[j].kind == Token::kWord && AmPmOf(t[j].text, fs) != 0) {
        has_time = true;
        hour = t[i].value;
        ampm = AmPmOf(t[j].text, fs);
        used[i] = used[j] = true;
        time_first = i;
        time_last = j;
        break;
      }
    }
  }
  if (has_time) {
    // Hour 0 reads with AM and PM too ("00:00 PM" is noon); after an hour past 12 they are
    // ignored.
    if (ampm != 0 && hour <= 12) hour = hour % 12 + (ampm == 2 ? 12 : 0);
    if (hour > 23 || minute > 59 || second > 59) return DISP_E_TYPEMISMATCH;
  }

  // The date: the remaining numbers and at most one month name; day names are skipped. The
  // date lies wholly before or wholly after the time ("1 2 am 3" is no date).
  std::vector<Number> numbers;
  int month = 0;
  bool date_before_time = false, date_after_time = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A time written with points leaves no point for anything else ("1.2.3.4", "1.2 3.4").
    if (!used[i] && time_with_points && t[i].text == ".") return DISP_E_TYPEMISMATCH;
    if (used[i] || t[i].kind == Token::kSeparator) continue;
    if (has_time && !IsDayName(t[i].text, fs)) {
      if (i < time_first) date_before_time = true;
      if (i > time_last) date_after_time = true;
      if (date_before_time && date_after_time) return DISP_E_TYPEMISMATCH;
    }
    if (t[i].kind == Token::kNumber) {
      if (t[i].digits > 9) return DISP_E_TYPEMISMATCH;
      numbers.push_back({t[i].value, t[i].digits});
    } else if (const int m = MonthOfName(t[i].text, fs); m != 0 && month == 0) {
      month = m;
    } else if (!IsDayName(t[i].text, fs)) {
      return DISP_E_TYPEMISMATCH;
    }
  }
  double date = 0;
  const bool has_date = !numbers.empty() || month != 0;
  if (has_date) {
    const bool ok = month != 0 ? DateWithMonthName(numbers, month, fs, date) : DateFromNumbers(numbers, fs, date);
    if (!ok) return DISP_E_TYPEMISMATCH;
  } else if (!has_time) {
    return DISP_E_TYPEMISMATCH;
  }
  double time = 0;
  if (has_time && !TryEncodeTime(hour, minute, second, msec > 999 ? 999 : msec, time)) return DISP_E_TYPEMISMATCH;
  if (time_only) date = 0;
  if (date_only) time = 0;
  result = ComposeDateTime(date, time);
  return S_OK;
}

HRESULT Format(double value, const TFormatSettings& fs, bool time_only, bool date_only, std::string& result) {
  if (!std::isfinite(value) || value < kMinDate || value > kMaxDate + 1.0 / 86400) return E_INVALIDARG;
  // Whole seconds: the fraction runs forward also before day 0.
  double day = std::floor(value);
  double seconds = std::nearbyint((value - day) * 86400.0);
  if (value < 0 && value != day) {
    day = std::ceil(value);
    seconds = std::nearbyint((day - value) * 86400.0);
  }
  if (seconds >= 86400) {
    seconds = 0;
    day += value < 0 ? -1 : 1;
  }
  const double time = seconds / 86400.0;
  const double rounded = ComposeDateTime(day, time);
  const bool show_date = !time_only && (date_only || day != 0);
  const bool show_time = !date_only && (time_only || seconds != 0 || day == 0);
  std::string text;
  if (show_date) text = FormatDateTime(fs.ShortDateFormat, day, fs);
  if (show_time) {
    if (!text.empty()) text += ' ';
    text += FormatDateTime(fs.LongTimeFormat, rounded, fs);
  }
  result = std::move(text);
  return S_OK;
}

}  // namespace qv::date_text
