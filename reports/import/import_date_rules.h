#pragma once
// The readings of the import date grammar that its actions share with the quick path of
// ParseImportDate, so that both answer alike: which run of digits may be which part of a
// date, the two-digit-year window, and the reading of three numbers with separators.

#include <string_view>

namespace qv::import_date {

// The value of a run of decimal digits.
int Value(std::string_view digits);
// The forms a run of digits may take: a month is one digit or 00..12, a day one digit or
// 00..31, a day13 13..31, a year two digits or four beginning with 19 or 20.
bool IsMonth(std::string_view s);
bool IsDay(std::string_view s);
bool IsDay13(std::string_view s);
bool IsYear(std::string_view s);
// The year of a year run: two-digit years 00..29 fall in 2000..2029, 30..99 in 1930..1999.
int YearOf(std::string_view s);

// The date written as a SEP b SEP c ("/" or "-", or with `dots` "." between): false when no
// reading of the grammar takes the three runs. Month and day are not checked against the
// calendar.
bool SeparatedDate(bool dots, std::string_view a, std::string_view b, std::string_view c, bool month_first, int& year,
                   int& month, int& day);

}  // namespace qv::import_date
