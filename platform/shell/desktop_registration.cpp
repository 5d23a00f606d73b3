/*
 * Builds a desktop entry and a MIME package from one table of types, writes them under a data
 * folder and runs the desktop's association tools. The functions that take group bits filter the
 * same table, so the entry's type list, the package's globs and the types given to xdg-mime agree
 * when the caller passes the same bits. The files have to be written or removed before the notice,
 * because the tools work from what is on disk.
 */
#include "platform/shell/desktop_registration.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace qv::desktop {

namespace {

namespace fs = std::filesystem;

struct TTypeFact {
  unsigned group;
  const char* mime_type;
  const char* glob;  // null for URL protocols
  const char* comment;
};

constexpr TTypeFact kTypeFacts[] = {
    {kGroupAliasLinks, "x-scheme-handler/qvi", nullptr, nullptr},
    {kGroupRecordLinks, "x-scheme-handler/qvid", nullptr, nullptr},
    {kGroupQuickReport, "application/x-quickreport", "*.qrp", "Quick Report File"},
    {kGroupScripts, "application/x-ovra", "*.ocf", "Quorvia Script"},
    {kGroupScripts, "application/x-qvs", "*.qvs", "Quorvia Script"},
};

// Groups 6 (kGroupScripts and kGroupAliasLinks) give x-scheme-handler/qvi, application/x-ovra and
// application/x-qvs, in table order; 0 gives an empty list.
std::vector<std::string> MimeTypesOf(unsigned groups) {
  std::vector<std::string> types;
  for (const TTypeFact& fact : kTypeFacts)
    if (groups & fact.group) types.emplace_back(fact.mime_type);
  return types;
}

// Writes `text` beside `path` and renames it over it, so a reader never sees half a file.
bool WriteWhole(const std::string& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  if (error) return false;
  // The process id keeps two processes from sharing a temporary, and the common folder keeps the
  // rename within one directory.
  const std::string temporary = path + ".new" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Flushing here brings a write error, such as a full disk, into the stream state before the
    // rename; the destructor would report nothing.
    out.flush();
    if (!out) {
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// A file that is not there counts as removed: fs::remove then returns false but sets no error.
bool RemoveFile(const std::string& path) {
  std::error_code error;
  fs::remove(path, error);
  return !error;
}

}  // namespace

std::string DataHome() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home && data_home[0] == '/') return data_home;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share";
}

std::string DesktopEntryPath(const std::string& data_home) { return data_home + "/applications/qvdesk.desktop"; }
std::string MimePackagePath(const std::string& data_home) { return data_home + "/mime/packages/qvdesk.xml"; }

std::string ExecArgument(const std::string& argument) {
  // Reserved characters of the Exec key make an argument quoted; inside quotes the double
  // quote, backquote, dollar and backslash are escaped with a backslash, and every backslash is
  // then doubled again as the escape of the key's string value. A literal % is written %%.
  bool quote = argument.empty();
  for (char c : argument)
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) quote = true;
  std::string quoted;
  for (char c : argument) {
    // A percent sign is doubled but does not call for quotes, so 50% becomes 50%% unquoted.
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  if (quote) quoted = '"' + quoted + '"';
  // The second pass also doubles the backslashes the first one added: a$b is "a\$b" after the
  // first pass and "a\\$b" after the second, and a single backslash in the argument ends as four.
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string DesktopEntryText(const std::string& program, unsigned groups) {
  std::string types;
  for (const std::string& type : MimeTypesOf(groups)) types += type + ";";
  // The %U is appended outside ExecArgument, which would turn it into a literal %%U.
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quorvia\n"
      "Comment=Quorvia desk\n"
      "Exec=" +
      ExecArgument(program) +
      " --shell-open %U\n"
      "Terminal=false\n"
      "Categories=Office;\n";
  if (!types.empty()) text += "MimeType=" + types + "\n";
  return text;
}

std::string MimePackageText(unsigned groups) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  // A row with a glob must also have a comment, since it is appended without a null test.
  for (const TTypeFact& fact : kTypeFacts) {
    if (!fact.glob || !(groups & fact.group)) continue;
    text += std::string("  <mime-type type=\"") + fact.mime_type + "\">\n    <comment>" + fact.comment +
            "</comment>\n    <glob pattern=\"" + fact.glob + "\"/>\n  </mime-type>\n";
  }
  return text + "</mime-info>\n";
}

bool DesktopFilesPresent(const std::string& data_home) {
  std::error_code error;
  return fs::exists(DesktopEntryPath(data_home), error) && fs::exists(MimePackagePath(data_home), error);
}

bool WriteDesktopFiles(const std::string& program, unsigned groups, const std::string& data_home) {
  bool written = WriteWhole(DesktopEntryPath(data_home), DesktopEntryText(program, groups));
  // WriteWhole stands before the && so that the package is still written when the entry failed.
  if (groups & (kGroupQuickReport | kGroupScripts))
    written = WriteWhole(MimePackagePath(data_home), MimePackageText(groups)) && written;
  return written;
}

bool RemoveDesktopFiles(const std::string& data_home) {
  const bool entry = RemoveFile(DesktopEntryPath(data_home));
  return RemoveFile(MimePackagePath(data_home)) && entry;
}

void NotifyAssociationsChanged(const std::string& data_home, unsigned groups, bool registered, IProgramRunner& runner,
                               int timeout_seconds) {
  const auto run_when_installed = [&](std::vector<std::string> arguments) {
    if (FindProgram(arguments.front()).empty()) return;
    runner.Run(arguments, timeout_seconds);
  };
  std::error_code error;
  // Registering links alone writes no package, so this folder may not exist yet;
  // update-mime-database needs the tree. A failure is ignored.
  fs::create_directories(data_home + "/mime/packages", error);
  run_when_installed({"update-desktop-database", data_home + "/applications"});
  run_when_installed({"update-mime-database", data_home + "/mime"});
  const std::vector<std::string> types = MimeTypesOf(groups);
  if (!registered || types.empty()) return;
  std::vector<std::string> arguments{"xdg-mime", "default", "qvdesk.desktop"};
  // The types follow the entry's file name, so kGroupScripts runs xdg-mime default qvdesk.desktop
  // application/x-ovra application/x-qvs.
  arguments.insert(arguments.end(), types.begin(), types.end());
  run_when_installed(arguments);
}

}  // namespace qv::desktop
