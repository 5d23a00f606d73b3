#include "platform/rtl/date_format.h"

#include <algorithm>

#include "platform/rtl/text.h"

namespace qv {
namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool StartsWithText(std::string_view text, std::size_t pos, std::string_view prefix) {
  return pos <= text.size() && text.size() - pos >= prefix.size() && SameText(text.substr(pos, prefix.size()), prefix);
}

bool IsMarkerAt(std::string_view text, std::size_t pos) {
  return StartsWithText(text, pos, "am/pm") || StartsWithText(text, pos, "a/p") || StartsWithText(text, pos, "ampm");
}

// Whether a marker stands anywhere in the picture, quoted text included.
bool HasMarkerAnywhere(std::string_view picture) {
  const std::string lower = LowerCase(picture);
  return lower.find("ampm") != std::string::npos || lower.find("am/pm") != std::string::npos ||
         lower.find("a/p") != std::string::npos;
}

// Whether the first "a" outside quotes after `pos`, before the next hour, starts a marker.
bool MarkerAhead(std::string_view picture, std::size_t pos) {
  bool between_quotes = false;
  for (std::size_t p = pos; p < picture.size(); ++p) {
    const char c = picture[p];
    if (c == 'A' || c == 'a') {
      if (between_quotes) continue;
      return IsMarkerAt(picture, p);
    }
    if (c == 'H' || c == 'h') return false;
    if (c == '\'' || c == '"') between_quotes = !between_quotes;
  }
  return false;
}

// Writes one date-time by a picture; nested formats share the output and the decoded parts.
class TPictureWriter {
public:
  TPictureWriter(TDateTime value, const TFormatSettings& settings, const TDatePictureRules& rules)
      : value_(value), fs_(settings), rules_(rules) {
    if (rules_.CheckRangeFirst) Decode();
  }

  void Append(std::string_view picture);
  std::string& Output() { return out_; }

private:
  void Decode() {
    if (!decoded_) {
      DecodeDateTime(value_, date_, time_);
      decoded_ = true;
    }
  }
  std::size_t WeekDayIndex() {
    Decode();
    return static_cast<std::size_t>(DayOfWeek(value_) - 1);
  }
  void AppendNumber(int number, int digits) {
    const std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < digits) out_.append(static_cast<std::size_t>(digits) - text.size(), '0');
    out_ += text;
  }
  // An am/pm or a/p marker of `length` letters at `start`, "/" in the middle.
  void AppendMarker(std::string_view picture, std::size_t start, std::size_t length) {
    Decode();
    const std::size_t half = length / 2;
    if (rules_.MarkersAsWritten) {
      out_.append(picture.substr(time_.Hour >= 12 ? start + half + 1 : start, half));
      return;
    }
    std::string text = length == 5 ? (time_.Hour < 12 ? "am" : "pm") : (time_.Hour < 12 ? "a" : "p");
    if (picture[start] == 'A')
      for (char& c : text) c = UpperAscii(c);
    out_ += text;
  }

  TDateTime value_;
  const TFormatSettings& fs_;
  const TDatePictureRules& rules_;
  std::string out_;
  int level_ = 0;
  bool decoded_ = false;
  TDateParts date_;
  TTimeParts time_;
};

void TPictureWriter::Append(std::string_view picture) {
  // A format that names another format is expanded at most two levels deep.
  if (level_ >= 2) return;
  ++level_;
  const bool marker_anywhere = !rules_.TwelveHourByLookAhead && HasMarkerAnywhere(picture);
  bool twelve_hour_clock = false;  // by look-ahead: chosen for this hour and the later ones
  bool after_hour = false;         // an "m" now may mean minutes
  std::size_t i = 0;
  while (i < picture.size()) {
    const char starter = picture[i];
    if (static_cast<unsigned char>(starter) >= 0x80) {
      // A character beyond ASCII is no specifier: copied whole.
      const std::size_t length = Utf8CharLength(picture, i);
      out_.append(picture.substr(i, length));
      i += length;
      if (rules_.MinutesRightAfterHour) after_hour = false;
      continue;
    }
    const std::size_t start = i++;
    char token = UpperAscii(starter);
    auto run_count = [&] {
      while (i < picture.size() && UpperAscii(picture[i]) == token) ++i;
      return static_cast<int>(i - start);
    };
    if (token == 'M' && after_hour) {
      const int count = run_count();
      if (rules_.MinutesRightAfterHour || count <= 2) {
        Decode();
        AppendNumber(time_.Minute, std::min(count, 2));
        after_hour = false;
        continue;
      }
      i = start + 1;
    }
    if (token >= 'A' && token <= 'Z') {
      if (rules_.MinutesRightAfterHour)
        after_hour = token == 'H';
      else if (token == 'H')
        after_hour = true;
      else if (std::string_view("DMYNSZ").find(token) != std::string_view::npos)
        after_hour = false;
    }
    switch (token) {
      case 'Y': {
        const int count = run_count();
        Decode();
        if (count <= 2)
          AppendNumber(date_.Year % 100, 2);
        else
          AppendNumber(date_.Year, rules_.FourDigitYears ? 4 : 1);
        break;
      }
      case 'M': {
        const int count = run_count();
        Decode();
        if (count <= 2)
          AppendNumber(date_.Month, count);
        else if (count == 3)
          out_ += fs_.ShortMonthNames[static_cast<std::size_t>(date_.Month - 1)];
        else
          out_ += fs_.LongMonthNames[static_cast<std::size_t>(date_.Month - 1)];
        break;
      }
      case 'D': {
        const int count = run_count();
        if (count <= 2) {
          Decode();
          AppendNumber(date_.Day, count);
        } else if (count == 3) {
          out_ += fs_.ShortDayNames[WeekDayIndex()];
        } else if (count == 4) {
          out_ += fs_.LongDayNames[WeekDayIndex()];
        } else {
          Append(count == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat);
        }
        break;
      }
      case 'H': {
        const int count = std::min(run_count(), 2);
        Decode();
        // Once a look-ahead or a marker chose the 12-hour clock, later hours keep it.
        if (rules_.TwelveHourByLookAhead && !twelve_hour_clock) twelve_hour_clock = MarkerAhead(picture, i);
        const bool twelve_hour = rules_.TwelveHourByLookAhead ? twelve_hour_clock : marker_anywhere;
        int hour = time_.Hour;
        if (twelve_hour) {
          if (hour == 0)
            hour = 12;
          else if (hour > 12)
            hour -= 12;
        }
        AppendNumber(hour, count);
        break;
      }
      case 'N':
      case 'S': {
        const int count = std::min(run_count(), 2);
        Decode();
        AppendNumber(token == 'N' ? time_.Minute : time_.Second, count);
        break;
      }
      case 'Z': {
        int count = std::min(run_count(), 3);
        if (count == 2 && !rules_.TwoDigitMilliseconds) count = 1;
        Decode();
        AppendNumber(time_.MSec, count);
        break;
      }
      case 'T':
        if (!rules_.NamedFormats) {
          out_ += starter;
          break;
        }
        Append(run_count() == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat);
        break;
      case 'C':
        if (!rules_.NamedFormats) {
          out_ += starter;
          break;
        }
        run_count();
        Append(fs_.ShortDateFormat);
        Decode();
        if (time_.Hour != 0 || time_.Minute != 0 || time_.Second != 0) {
          out_ += ' ';
          Append(fs_.LongTimeFormat);
        }
        break;
      case 'A':
        if (StartsWithText(picture, start, "am/pm")) {
          AppendMarker(picture, start, 5);
          i = start + 5;
          twelve_hour_clock = true;
        } else if (StartsWithText(picture, start, "a/p")) {
          AppendMarker(picture, start, 3);
          i = start + 3;
          twelve_hour_clock = true;
        } else if (StartsWithText(picture, start, "ampm")) {
          Decode();
          out_ += time_.Hour < 12 ? fs_.TimeAMString : fs_.TimePMString;
          i = start + 4;
          twelve_hour_clock = true;
        } else if (rules_.DayNameLetters && StartsWithText(picture, start, "aaaa")) {
          out_ += fs_.LongDayNames[WeekDayIndex()];
          i = start + 4;
        } else if (rules_.DayNameLetters && StartsWithText(picture, start, "aaa")) {
          out_ += fs_.ShortDayNames[WeekDayIndex()];
          i = start + 3;
        } else {
          out_ += starter;
        }
        break;
      case '/': out_ += fs_.DateSeparator; break;
      case ':': out_ += fs_.TimeSeparator; break;
      case '\'':
      case '"': {
        const std::size_t close = picture.find(starter, i);
        const std::size_t end = close == std::string_view::npos ? picture.size() : close;
        out_.append(picture.substr(i, end - i));
        i = close == std::string_view::npos ? picture.size() : close + 1;
        break;
      }
      default: out_ += starter; break;
    }
  }
  --level_;
}

}  // namespace

std::string FormatDateTimeByRules(std::string_view picture, TDateTime value, const TFormatSettings& settings,
                                  const TDatePictureRules& rules) {
  TPictureWriter writer(value, settings, rules);
  writer.Append(picture);
  return std::move(writer.Output());
}

std::string FormatDateTime(std::string_view picture, TDateTime value, const TFormatSettings& fs) {
  return FormatDateTimeByRules(picture, value, fs, TDatePictureRules());
}

std::string FormatDateTime(std::string_view picture, TDateTime value) {
  return FormatDateTime(picture, value, FormatSettings());
}

}  // namespace qv
