// Locating, checking and configuring the Java VM of the report engine.

#include "javabridge/core/report_vm_start.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/rtl/exceptions.h"

namespace qv::report_vm {

namespace {

// The number at the start of `text` (advanced past it); false when `text` starts with no digit or
// the number does not fit.
bool TakeNumber(std::string_view& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end == first || value < 0) return false;
  text.remove_prefix(static_cast<std::size_t>(end - first));
  return true;
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// "1.6.0_22", "17.0.15", "21", "17-ea": the first three numbers, the old scheme's update after "_".
TJavaVersion ParseVersionValue(std::string_view value) {
  int first = 0;
  if (!TakeNumber(value, first)) return {};
  int second = 0;
  int third = 0;
  if (!value.empty() && value.front() == '.') {
    value.remove_prefix(1);
    if (!TakeNumber(value, second)) return {};
    if (!value.empty() && value.front() == '.') {
      value.remove_prefix(1);
      if (!TakeNumber(value, third)) return {};
    }
  }
  if (first == 1) {
    // The old scheme: 1.<major>.<minor>_<update>.
    int update = 0;
    if (!value.empty() && value.front() == '_') {
      value.remove_prefix(1);
      if (!TakeNumber(value, update)) update = 0;
    }
    return {second, third, update};
  }
  return {first, second, third};
}

}  // namespace

std::string FindJvmLibrary(const std::string& home) {
  if (home.empty()) return {};
  std::string folder = home;
  if (folder.back() != '/') folder += '/';
  std::error_code error;
  for (const char* place : kJvmPlaces) {
    const std::string path = folder + place;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return {};
}

TJavaVersion ParseReleaseText(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    constexpr std::string_view kKey = "JAVA_VERSION";
    if (line.substr(0, kKey.size()) != kKey) continue;
    line = Trimmed(line.substr(kKey.size()));
    if (line.empty() || line.front() != '=') continue;
    line = Trimmed(line.substr(1));
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    return ParseVersionValue(line);
  }
  return {};
}

TJavaVersion ReadJavaVersion(const std::string& home) {
  std::ifstream file(home + "/release", std::ios::binary);
  if (!file) return {};
  // A release file is a few hundred bytes; anything past 64 KiB is no release file.
  std::string text(64 * 1024, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return ParseReleaseText(text);
}

bool IsAcceptedVersion(const TJavaVersion& version) {
  return version.major > 6 || (version.major == 6 && version.update >= 22);
}

std::string VersionRefusal(const TJavaVersion& version) {
  std::ostringstream text;
  text << "JVM Product Version must be at least 1.6.0 update 22 and yours is 1." << version.major << '.'
       << version.minor << " update " << version.update;
  return text.str();
}

std::string BuildClassPath(const std::string& lib_folder, const char* classpath) {
  std::vector<std::string> entries;
  std::error_code error;
  std::vector<std::string> jars;
  for (std::filesystem::directory_iterator it(lib_folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    if (!it->is_regular_file(kind_error)) continue;  // a link to a jar is followed
    const std::filesystem::path& path = it->path();
    if (path.extension() == ".jar") jars.push_back(path.string());
  }
  std::sort(jars.begin(), jars.end());
  entries = std::move(jars);
  if (classpath) {
    std::string_view rest = classpath;
    while (true) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) entries.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::string joined;
  for (const std::string& entry : entries) {
    if (!joined.empty()) joined += ':';
    joined += entry;
  }
  return joined;
}

std::vector<std::string> StartOptions(const std::string& class_path, const std::string& bridge_library) {
  return {"-Djava.class.path=" + class_path, "-Dqv.bridge.lib=" + bridge_library, "-Djava.awt.headless=true", "-Xrs"};
}

}  // namespace qv::report_vm
