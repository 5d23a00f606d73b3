#include "reports/import/import_date_rules.h"

namespace qv::import_date {

int Value(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool IsMonth(std::string_view s) { return s.size() == 1 || (s.size() == 2 && Value(s) <= 12); }

bool IsDay(std::string_view s) { return s.size() == 1 || (s.size() == 2 && Value(s) <= 31); }

bool IsDay13(std::string_view s) { return s.size() == 2 && Value(s) >= 13 && Value(s) <= 31; }

bool IsYear(std::string_view s) {
  return s.size() == 2 || (s.size() == 4 && (s.substr(0, 2) == "19" || s.substr(0, 2) == "20"));
}

int YearOf(std::string_view s) {
  const int value = Value(s);
  if (s.size() == 4) return value;
  return value < 30 ? 2000 + value : 1900 + value;
}

bool SeparatedDate(bool dots, std::string_view a, std::string_view b, std::string_view c, bool month_first, int& year,
                   int& month, int& day) {
  // The readings with the year last come first: a year written first has its four digits
  // in practice, while two-digit years are mostly written last (12/01/05).
  std::string_view year_text;
  std::string_view first;
  std::string_view second;
  bool month_then_day = true;  // the grammar's order of the two other numbers
  if (!dots && IsMonth(a) && IsDay(b) && IsYear(c)) {
    year_text = c, first = a, second = b;
  } else if (!dots && IsDay13(a) && IsMonth(b) && IsYear(c)) {
    year_text = c, first = a, second = b, month_then_day = false;
  } else if (!dots && IsYear(a) && IsMonth(b) && IsDay(c)) {
    year_text = a, first = b, second = c;
  } else if (dots && IsDay(a) && IsMonth(b) && IsYear(c)) {
    year_text = c, first = a, second = b, month_then_day = false;
  } else if (dots && IsYear(a) && IsDay(b) && IsMonth(c)) {
    year_text = a, first = b, second = c, month_then_day = false;
  } else {
    return false;
  }
  // Two numbers of 12 or less could each be the month: the order decides.
  const int x = Value(first);
  const int y = Value(second);
  if (x <= 12 && y <= 12) month_then_day = month_first;
  year = YearOf(year_text);
  month = month_then_day ? x : y;
  day = month_then_day ? y : x;
  return true;
}

}  // namespace qv::import_date
