#include "platform/rtl/date_format.h"

#include "platform/rtl/text.h"

namespace qv {
namespace {

bool IsLetter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80;
}

}  // namespace

std::string FormatDateTime(std::string_view picture, TDateTime value, const TFormatSettings& fs) {
  TDateParts d;
  TTimeParts tm;
  DecodeDateTime(value, d, tm);
  const std::string lower = LowerCase(picture);
  const bool twelve_hour = lower.find("ampm") != std::string::npos || lower.find("am/pm") != std::string::npos ||
                           lower.find("a/p") != std::string::npos;
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  std::string out;
  bool after_hour = false;  // an "m" right after an hour means minutes
  std::size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    const char l = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    std::size_t run = 1;
    while (i + run < picture.size() && (picture[i + run] | 0x20) == l && IsLetter(c)) ++run;
    if (c == '"' || c == '\'') {
      const std::size_t end = picture.find(c, i + 1);
      out.append(picture.substr(i + 1, (end == std::string_view::npos ? picture.size() : end) - i - 1));
      i = end == std::string_view::npos ? picture.size() : end + 1;
      continue;
    }
    if (lower.compare(i, 4, "ampm") == 0) {
      out += tm.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 4;
      continue;
    }
    if (lower.compare(i, 5, "am/pm") == 0) {
      std::string s = tm.Hour < 12 ? "am" : "pm";
      if (c == 'A') s = UpperCase(s);
      out += s;
      i += 5;
      continue;
    }
    if (lower.compare(i, 3, "a/p") == 0) {
      std::string s = tm.Hour < 12 ? "a" : "p";
      if (c == 'A') s = UpperCase(s);
      out += s;
      i += 3;
      continue;
    }
    switch (l) {
      case 'd':
        if (run == 1)
          out += std::to_string(d.Day);
        else if (run == 2)
          out += two(d.Day);
        else if (run == 3)
          out += fs.ShortDayNames[static_cast<std::size_t>(DayOfWeek(value) - 1)];
        else if (run == 4)
          out += fs.LongDayNames[static_cast<std::size_t>(DayOfWeek(value) - 1)];
        else if (run == 5)
          out += FormatDateTime(fs.ShortDateFormat, value, fs);
        else
          out += FormatDateTime(fs.LongDateFormat, value, fs);
        after_hour = false;
        break;
      case 'm':
        if (after_hour && run <= 2) {
          out += run == 1 ? std::to_string(tm.Minute) : two(tm.Minute);
        } else if (run == 1)
          out += std::to_string(d.Month);
        else if (run == 2)
          out += two(d.Month);
        else if (run == 3)
          out += fs.ShortMonthNames[static_cast<std::size_t>(d.Month - 1)];
        else
          out += fs.LongMonthNames[static_cast<std::size_t>(d.Month - 1)];
        after_hour = false;
        break;
      case 'y':
        out += run <= 2 ? two(d.Year % 100) : std::to_string(d.Year);
        after_hour = false;
        break;
      case 'h': {
        int h = tm.Hour;
        if (twelve_hour) {
          h %= 12;
          if (h == 0) h = 12;
        }
        out += run == 1 ? std::to_string(h) : two(h);
        after_hour = true;
        break;
      }
      case 'n':
        out += run == 1 ? std::to_string(tm.Minute) : two(tm.Minute);
        after_hour = false;
        break;
      case 's':
        out += run == 1 ? std::to_string(tm.Second) : two(tm.Second);
        after_hour = false;
        break;
      case 'z':
        out += run < 3 ? std::to_string(tm.MSec)
                       : (tm.MSec < 10    ? "00"
                          : tm.MSec < 100 ? "0"
                                          : "") +
                             std::to_string(tm.MSec);
        after_hour = false;
        break;
      case '/': out += fs.DateSeparator; break;
      case ':': out += fs.TimeSeparator; break;
      default: out.append(picture.substr(i, run)); break;
    }
    i += run;
  }
  return out;
}

std::string FormatDateTime(std::string_view picture, TDateTime value) {
  return FormatDateTime(picture, value, FormatSettings());
}

}  // namespace qv
