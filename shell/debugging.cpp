/*
 * Collects errors raised inside nested trace sections and reports them together when the outermost
 * section ends. NewTimer and StopTimer count the depth, AddException opens blocks in the trail,
 * and StopTimer adds a line for a section the error leaves. A non-empty last_message_ marks the
 * trail as pending. One mutex guards this state and is released before anything is shown or
 * logged. AddLoggedError sets aside the blocks that ClearException must bring back.
 */
#include "shell/debugging.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "config/system_component.h"
#include "foundation/program_errors.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "shell/support_information.h"

namespace qv {
namespace {

const std::string kCrLf = "\r\n";
// The parentheses matter: braces would make a string of two characters instead of 63 dashes.
const std::string kRule(63, '-');

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("qvdesk");
}

}  // namespace

std::string TraceDateTimeText(TDateTime value) {
  const TFormatSettings& fs = FormatSettings();
  return FormatDateTime(fs.ShortDateFormat, value, fs) + " " + FormatDateTime(fs.LongTimeFormat, value, fs);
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
  if (MakeFolders(folder, 0700) != 0) return {};
  return folder + "/qvsuite.log";
}

void AppendExceptionLog(const std::string& trail) {
  IgnoreFailure("writing the log must never fail the program", [&] {
    const std::string path = ExceptionLogFile();
    if (path.empty()) return;
    std::string record = kCrLf + kRule + kCrLf + "Exception in " + ProgramPath() + kCrLf + "logged at " +
                         TraceDateTimeText(Now()) + kCrLf + kRule + kCrLf + trail + kCrLf + kRule + kCrLf;
    for (const std::string& line : SupportInformation()) record += line + kCrLf;
    record += kRule + kCrLf + kCrLf;

    // The log can hold SQL texts with personal data: only its owner may read it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The mode given to open counts only when the file is created, so the fchmod below also
    // narrows a file that already existed. O_APPEND puts the record after whatever the file holds
    // by then.
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    WriteAll(fd, record);
    ::close(fd);
  });
}

TDebugging::TDebugging() : system_(CreateStandaloneSystemComponent()) { SetDebugging(this); }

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
    // trail_mark_ is the depth that remains once the section the error is now in ends. An error at
    // depth 3 sets it to 2; closing that section adds a line indented by 4 spaces and sets it to
    // 1, and the next line is indented by 2. A section opened and closed in between, from depth 2
    // to 3 and back, does not match and adds nothing.
    if (pending && trail_mark_ == depth_) {
      trail_ +=
          std::string(static_cast<std::size_t>(2 * depth_), ' ') + "Occurred in " + FormatMessage(format, args) + kCrLf;
      trail_mark_ = depth_ - 1;
    }
    if (depth_ == 0) {
      if (pending) finished_trail = std::move(trail_);
      trail_.clear();
      last_message_.clear();
      trail_mark_ = 0;
      kept_trail_.clear();
      kept_message_.clear();
    }
  } catch (...) {
    return;
  }
  // The trail was moved to a local and the lock is gone, so ShowProgramError can enter trace
  // sections itself without blocking on mutex_.
  if (!finished_trail.empty()) {
    ShowProgramError(finished_trail);
    AppendExceptionLog(finished_trail);
  }
}

void TDebugging::AddException(const std::string& message) {
  if (SameText(message, "Restart Editor")) return;
  IgnoreFailure("showing an exception must never fail the program", [&] {
    {
      std::lock_guard lock(mutex_);
      if (depth_ > 0) {
        // The same message reported again by outer sections stays one block and leaves the mark
        // alone.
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
  });
}

void TDebugging::AddLoggedError(const std::string& message) {
  std::size_t before = 0;
  {
    std::lock_guard lock(mutex_);
    before = trail_.size();
  }
  // AddException takes mutex_ itself, so the lock for reading the size has to be released first.
  AddException(message);
  try {
    std::lock_guard lock(mutex_);
    // Only the block this error opened is kept, not the handled ones before it.
    if (depth_ > 0 && trail_.size() > before) {
      std::string block = trail_.substr(before);
      // A block added to a non-empty trail starts with a line break. The first kept block loses it
      // and a later one gets it if missing, so the kept blocks stay separated by a blank line.
      if (kept_trail_.empty() && block.rfind(kCrLf, 0) == 0) block.erase(0, std::string_view(kCrLf).size());
      if (!kept_trail_.empty() && block.rfind(kCrLf, 0) != 0) kept_trail_ += kCrLf;
      kept_trail_ += block;
      kept_message_ = last_message_;
    }
  } catch (...) {
    // Out of memory: the error stays in the trail until a clear.
  }
}

void TDebugging::ClearException() {
  std::lock_guard lock(mutex_);
  if (kept_message_.empty()) {
    trail_.clear();
    last_message_.clear();
    trail_mark_ = 0;
    return;
  }
  // Back to the logged errors; the sections still open add where they occurred.
  trail_ = kept_trail_;
  last_message_ = kept_message_;
  // The kept copy has no "Occurred in" lines, so the section open now becomes the next one to add
  // its line.
  trail_mark_ = depth_ - 1;
}

bool TDebugging::ExceptionPending() const {
  std::lock_guard lock(mutex_);
  return !last_message_.empty();
}

bool TDebugging::DontShowDebugLog() const {
  std::lock_guard lock(mutex_);
  return system_->dontShowDebugLog_;
}

void TDebugging::SetDontShowDebugLog(bool value) {
  std::lock_guard lock(mutex_);
  system_->dontShowDebugLog_ = value;
}

int TDebugging::Depth() const {
  std::lock_guard lock(mutex_);
  return depth_;
}

std::string TDebugging::Trail() const {
  std::lock_guard lock(mutex_);
  return trail_;
}

// One digit is read per mark, and inserted text is not scanned again: with the single argument
// "a", "%1 %2 %12" gives "a <badparam> a2". A % before anything but a digit is copied as it is.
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
