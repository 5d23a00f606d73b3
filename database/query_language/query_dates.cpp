/*
 * Reads typed dates, months and times by collecting their runs of digits and assigning each run a
 * meaning from its place in the locale's format. ParseDateText tidies the blanks first, then hands
 * the text to the reader for its kind; a date with a time is cut in two and goes through both
 * readers. A text that does not fit comes back as kInvalidDateText rather than as an exception, so
 * callers have to compare the result with it.
 */
#include "database/query_language/query_dates.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The runs of digits of `text`; false when a run is too long to be a date part.
bool DigitRuns(std::string_view text, std::vector<int>& numbers) {
  numbers.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
      ++i;
      continue;
    }
    int value = 0;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
      // Four digits at most keep a value within 9999, so the sum cannot overflow. A run such as
      // "20040" refuses the whole text.
      if (++digits > 4) return false;
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    numbers.push_back(value);
  }
  return true;
}

// Trimmed, with runs of blanks and of tabs reduced to one.
std::string Normalised(std::string_view text) {
  std::string out;
  for (char c : Trim(text)) {
    // Only a repeat of the same character is dropped. A tab next to a blank survives, so it can
    // still serve as the split between date and time.
    if ((c == ' ' || c == '\t') && !out.empty() && out.back() == c) continue;
    out.push_back(c);
  }
  return out;
}

// Where d, m and y first stand in the locale's short date format.
struct TDateOrder {
  std::size_t Day;
  std::size_t Month;
  std::size_t Year;
};

// Gives positions in the format, not ranks: "dd.mm.yyyy" gives 0, 3 and 6. A letter the format
// lacks gets its place from the order month, day, year.
TDateOrder LocaleDateOrder() {
  const std::string format = LowerCase(FormatSettings().ShortDateFormat);
  auto at = [&format](char c, std::size_t fallback) {
    const std::size_t p = format.find(c);
    return p == std::string::npos ? fallback : p;
  };
  return {at('d', 1), at('m', 0), at('y', 2)};
}

TDateTime ReadDate(std::string_view text, std::int32_t cutoff) {
  std::vector<int> n;
  // Separators are not compared with the locale's: whatever is not a digit ends a run, and exactly
  // three runs must remain.
  if (!DigitRuns(text, n) || n.size() != 3) return kInvalidDateText;
  const TDateOrder order = LocaleDateOrder();
  // Rank each part by its place in the format.
  auto rank = [&order](std::size_t p) {
    // Counts the letters that stand before position p. For "yyyy-mm-dd" the positions of day,
    // month and year are 8, 5 and 0, the ranks 2, 1 and 0, so "2004-03-15" takes its day from
    // n[2], which is 15.
    return static_cast<std::size_t>(p > order.Day) + static_cast<std::size_t>(p > order.Month) +
           static_cast<std::size_t>(p > order.Year);
  };
  const int day = n[rank(order.Day)];
  const int month = n[rank(order.Month)];
  const int year = ExpandYear(n[rank(order.Year)], cutoff);
  TDateTime value = 0;
  return TryEncodeDate(year, month, day, value) ? value : kInvalidDateText;
}

// Month and year split at the locale's date separator, and nowhere else: a time such as
// "12:30" is no month of a year.
TDateTime ReadMonthOfYear(std::string_view text, std::int32_t cutoff) {
  const std::size_t split = text.find(FormatSettings().DateSeparator);
  if (split == std::string_view::npos) return kInvalidDateText;
  std::vector<int> first;
  std::vector<int> second;
  const std::string before = Trim(text.substr(0, split));
  const std::string after = Trim(text.substr(split + 1));
  auto one_number = [](const std::string& part, std::vector<int>& n) {
    // DigitRuns would skip over letters and further separators, so they are refused here. A second
    // separator in the later part therefore keeps a full date from passing as a month.
    for (char c : part)
      if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    return DigitRuns(part, n) && n.size() == 1;
  };
  if (!one_number(before, first) || !one_number(after, second)) return kInvalidDateText;
  const TDateOrder order = LocaleDateOrder();
  const bool month_first = order.Month < order.Year;
  const int month = month_first ? first[0] : second[0];
  const int year = ExpandYear(month_first ? second[0] : first[0], cutoff);
  TDateTime value = 0;
  return TryEncodeDate(year, month, 1, value) ? value : kInvalidDateText;
}

// Removes the first occurrence of `marker` (ignoring case); true when there was one.
bool TakeMarker(std::string& text, std::string_view marker) {
  // An empty marker would be found at position 0 of any text, so a locale without a PM designator
  // would turn each time into an afternoon one.
  if (marker.empty()) return false;
  const std::string upper = UpperCase(text);
  const std::size_t p = upper.find(UpperCase(marker));
  if (p == std::string::npos) return false;
  text.erase(p, marker.size());
  return true;
}

TDateTime ReadTime(std::string_view text) {
  std::string rest(text);
  const TFormatSettings& settings = FormatSettings();
  const bool pm = TakeMarker(rest, settings.TimePMString) || TakeMarker(rest, "pm");
  // AM is looked for only when no PM was found. If both were typed, the letters of the second stay
  // in the text and the check below refuses it.
  const bool am = !pm && (TakeMarker(rest, settings.TimeAMString) || TakeMarker(rest, "am"));
  // Only digits, the time separator, "." and blanks may remain.
  for (char c : rest) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0 && c != settings.TimeSeparator && c != '.' && c != ' ' &&
        c != '\t') {
      return kInvalidDateText;
    }
  }
  std::vector<int> n;
  if (!DigitRuns(rest, n) || n.empty() || n.size() > 3) return kInvalidDateText;
  int hour = n[0];
  // 3 pm becomes 15 and 12 pm stays 12, while 12 am becomes 0.
  if (pm && hour != 12) hour += 12;
  if (am && hour == 12) hour = 0;
  TDateTime value = 0;
  const int minute = n.size() > 1 ? n[1] : 0;
  const int second = n.size() > 2 ? n[2] : 0;
  return TryEncodeTime(hour, minute, second, 0, value) ? value : kInvalidDateText;
}

}  // namespace

std::int32_t ExpandYear(std::int32_t year, std::int32_t cutoff) {
  if (year < 0 || year >= 100) return year;
  // With a cut-off of 2050, 49 gives 2049 and 50 gives 1950. With 2000 no year is below 0, so all
  // two-digit years fall in the 1900s. Leading zeros are already lost here: "0004" arrives as 4
  // and is placed like any short year.
  const std::int32_t century = (cutoff / 100) * 100;
  return year < cutoff % 100 ? century + year : century - 100 + year;
}

TDateTime ParseDateText(TDateTextKind kind, std::string_view text, std::int32_t cutoff) {
  const std::string clean = Normalised(text);
  switch (kind) {
    case TDateTextKind::Date: return ReadDate(clean, cutoff);
    case TDateTextKind::MonthOfYear: return ReadMonthOfYear(clean, cutoff);
    case TDateTextKind::Time: return ReadTime(clean);
    case TDateTextKind::DateAndTime: {
      // A tab wins over a blank, so a date written with blanks can still be followed by a time.
      // With blanks only, the first one splits, and "3:30 pm" stays whole behind it.
      std::size_t split = clean.find('\t');
      if (split == std::string::npos) split = clean.find(' ');
      if (split == std::string::npos) return kInvalidDateText;
      const TDateTime date = ReadDate(std::string_view(clean).substr(0, split), cutoff);
      const TDateTime time = ReadTime(std::string_view(clean).substr(split + 1));
      // Both halves are tested before they are joined, because a sum containing the invalid marker
      // would no longer be recognisable as invalid.
      if (date == kInvalidDateText || time == kInvalidDateText) return kInvalidDateText;
      return ComposeDateTime(date, time);
    }
  }
  return kInvalidDateText;
}

}  // namespace qv
