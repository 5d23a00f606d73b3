#include "shell/debugging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits.h>

#include "foundation/program_errors.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "shell/support_information.h"

namespace qv {
namespace {

const std::string kCrLf = "\r\n";
const std::string kRule(63, '-');

std::string Pad2(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The class library's date-time pictures (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, h, hh,
// n, nn, s, ss, z, zzz, ampm, am/pm, a/p, "/" and ":", quoted text), enough for the locale's
// date and time formats.
std::string FormatPicture(const std::string& picture, TDateTime value, const TFormatSettings& fs) {
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(value, date, time);
  const bool twelve_hour = LowerCase(picture).find("am/pm") != std::string::npos ||
                           LowerCase(picture).find("ampm") != std::string::npos ||
                           LowerCase(picture).find("a/p") != std::string::npos;
  std::string out;
  bool last_was_hour = false;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    const char lc = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    auto run = [&](char letter) {
      std::size_t n = 0;
      while (i + n < picture.size() && (picture[i + n] | 0x20) == letter) ++n;
      return n;
    };
    if (c == '"' || c == '\'') {
      const std::size_t end = picture.find(c, i + 1);
      out += picture.substr(i + 1, (end == std::string::npos ? picture.size() : end) - i - 1);
      i = end == std::string::npos ? picture.size() : end + 1;
      continue;
    }
    if (lc == 'a') {
      const std::string rest = LowerCase(picture.substr(i, 5));
      const bool pm = time.Hour >= 12;
      if (rest == "am/pm") {
        out += pm ? "pm" : "am";
        i += 5;
      } else if (rest.rfind("ampm", 0) == 0) {
        out += pm ? fs.TimePMString : fs.TimeAMString;
        i += 4;
      } else if (rest.rfind("a/p", 0) == 0) {
        out += pm ? "p" : "a";
        i += 3;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    std::size_t n = 0;
    switch (lc) {
      case 'd':
        n = run('d');
        if (n == 1) out += std::to_string(date.Day);
        else if (n == 2) out += Pad2(date.Day);
        else if (n == 3) out += fs.ShortDayNames[DayOfWeek(value) - 1];
        else out += fs.LongDayNames[DayOfWeek(value) - 1];
        break;
      case 'm':
        n = run('m');
        if (last_was_hour && n <= 2) out += n == 1 ? std::to_string(time.Minute) : Pad2(time.Minute);
        else if (n == 1) out += std::to_string(date.Month);
        else if (n == 2) out += Pad2(date.Month);
        else if (n == 3) out += fs.ShortMonthNames[date.Month - 1];
        else out += fs.LongMonthNames[date.Month - 1];
        break;
      case 'y':
        n = run('y');
        out += n <= 2 ? Pad2(date.Year % 100) : std::to_string(date.Year);
        break;
      case 'h': {
        n = run('h');
        int hour = time.Hour;
        if (twelve_hour) hour = hour % 12 == 0 ? 12 : hour % 12;
        out += n == 1 ? std::to_string(hour) : Pad2(hour);
        break;
      }
      case 'n':
        n = run('n');
        out += n == 1 ? std::to_string(time.Minute) : Pad2(time.Minute);
        break;
      case 's':
        n = run('s');
        out += n == 1 ? std::to_string(time.Second) : Pad2(time.Second);
        break;
      case 'z': {
        n = run('z');
        std::string ms = std::to_string(time.MSec);
        if (n >= 3) ms.insert(0, 3 - ms.size(), '0');
        out += ms;
        break;
      }
      case '/':
        out += fs.DateSeparator;
        n = 1;
        break;
      case ':':
        out += fs.TimeSeparator;
        n = 1;
        break;
      default:
        out += c;
        n = 1;
        break;
    }
    if (lc == 'h') last_was_hour = true;
    else if (lc != ' ' && lc != ':') last_was_hour = false;
    i += n;
  }
  return out;
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("qvdesk");
}

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and its missing parents.
bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    MakeFolder(path.substr(0, slash));
  return MakeFolder(path);
}

}  // namespace

std::string TraceDateTimeText(TDateTime value) {
  const TFormatSettings& fs = FormatSettings();
  return FormatPicture(fs.ShortDateFormat, value, fs) + " " + FormatPicture(fs.LongTimeFormat, value, fs);
}

std::string ApplicationDataPath() {
  // A relative XDG path is to be ignored, as the XDG rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::string(home) + "/.local/share";
}

std::string ExceptionLogFile() {
  const std::string data = ApplicationDataPath();
  if (data.empty()) return {};
  const std::string folder = data + "/Quorvia";
  if (!MakeFolders(folder)) return {};
  return folder + "/qvsuite.log";
}

void AppendExceptionLog(const std::string& trail) {
  try {
    const std::string path = ExceptionLogFile();
    if (path.empty()) return;
    std::string record = kCrLf + kRule + kCrLf + "Exception in " + ProgramPath() + kCrLf + "logged at " +
                         TraceDateTimeText(Now()) + kCrLf + kRule + kCrLf + trail + kCrLf + kRule + kCrLf;
    for (const std::string& line : SupportInformation()) record += line + kCrLf;
    record += kRule + kCrLf + kCrLf;

    // The log can hold SQL texts with personal data: only its owner may read it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    const char* data = record.data();
    std::size_t left = record.size();
    while (left > 0) {
      const ssize_t written = ::write(fd, data, left);
      if (written <= 0) break;
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
  } catch (...) {
    // Logging never fails the program.
  }
}

TDebugging::TDebugging() { SetDebugging(this); }

TDebugging::~TDebugging() {
  if (Debugging() == this) SetDebugging(nullptr);
}

TDebugging* TDebugging::Instance() { return dynamic_cast<TDebugging*>(Debugging()); }

int TDebugging::NewTimer(std::string_view, TTraceArgs) {
  std::lock_guard lock(mutex_);
  ++depth_;
  return 0;
}

void TDebugging::StopTimer(int, std::string_view format, TTraceArgs args) {
  std::string finished_trail;
  try {
    std::lock_guard lock(mutex_);
    // An unbalanced StopTimer must not leave the depth below 0, where no trail would ever end.
    if (depth_ > 0) --depth_;
    const bool pending = !last_message_.empty();
    if (pending && trail_mark_ == depth_) {
      trail_ += std::string(static_cast<std::size_t>(2 * depth_), ' ') + "Occurred in " + FormatMessage(format, args) + kCrLf;
      trail_mark_ = depth_ - 1;
    }
    if (depth_ == 0) {
      if (pending) finished_trail = std::move(trail_);
      trail_.clear();
      last_message_.clear();
      trail_mark_ = 0;
    }
  } catch (...) {
    return;
  }
  if (!finished_trail.empty()) {
    ShowProgramError(finished_trail);
    AppendExceptionLog(finished_trail);
  }
}

void TDebugging::AddException(const std::string& message) {
  if (SameText(message, "Restart Editor")) return;
  try {
    {
      std::lock_guard lock(mutex_);
      if (depth_ > 0) {
        if (message != last_message_) {
          if (!trail_.empty()) trail_ += kCrLf;
          trail_ += "Exception has occurred at " + TraceDateTimeText(Now()) + ":" + kCrLf + message + kCrLf;
          last_message_ = message;
          trail_mark_ = depth_ - 1;
        }
        return;
      }
    }
    ShowProgramError("Exception: " + message);
  } catch (...) {
  }
}

void TDebugging::ClearException() {
  std::lock_guard lock(mutex_);
  trail_.clear();
  last_message_.clear();
  trail_mark_ = 0;
}

bool TDebugging::ExceptionPending() const {
  std::lock_guard lock(mutex_);
  return !last_message_.empty();
}

bool TDebugging::DontShowDebugLog() const {
  std::lock_guard lock(mutex_);
  return dont_show_debug_log_;
}

void TDebugging::SetDontShowDebugLog(bool value) {
  std::lock_guard lock(mutex_);
  dont_show_debug_log_ = value;
}

int TDebugging::Depth() const {
  std::lock_guard lock(mutex_);
  return depth_;
}

std::string TDebugging::Trail() const {
  std::lock_guard lock(mutex_);
  return trail_;
}

std::string TDebugging::FormatMessage(std::string_view format, TTraceArgs args) {
  if (args.empty()) return std::string(format);
  std::string out;
  out.reserve(format.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') {
      const int n = format[i + 1] - '0';
      if (n - 1 < 0 || n - 1 >= static_cast<int>(args.size()))
        out += "<badparam>";
      else
        out += args[static_cast<std::size_t>(n - 1)].Text();
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace qv
