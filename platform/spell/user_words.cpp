/*
 * Turns the user's spelling words into a text file and back. LoadUserWords reads the whole file
 * and hands it to ParseUserWords; SaveUserWords goes the other way through FormatUserWords and
 * replaces the file. UserWordsPath chooses the file's place from the configuration. ValidUserWord
 * guards the format, since a tab or line end inside a word would split its entry.
 */
#include "platform/spell/user_words.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"

namespace qv::spell {
namespace {

// Starts with '#', so the parser skips it and repeated saving does not pile up headers.
constexpr std::string_view kHeader = "# Quorvia spelling words";

// Splits at each tab and keeps empty fields: "add\t" gives "add" and "", which then fails as a
// word. The views point into `line` and must not outlive its text.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t from = 0;
  while (true) {
    const std::size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  return fields;
}

std::string DataHome() {
  // A relative XDG_DATA_HOME is ignored, as the XDG rules ask; it would make the file depend on
  // the current folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/.local/share";
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

bool ValidUserWord(std::string_view word) {
  return !word.empty() && word.find_first_of("\t\r\n") == std::string_view::npos;
}

TUserWords ParseUserWords(std::string_view text) {
  TUserWords words;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    // A line not understood is kept as it was read, its line-end CR included, so that writing
    // it back and reading it again gives the same line.
    const std::string_view raw = text.substr(from, end - from);
    std::string_view line = raw;
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Comments and empty lines are not kept, so the next save drops them.
    if (line.empty() || line.front() == '#') continue;
    const auto fields = Fields(line);
    if (fields.size() == 2 && fields[0] == "add" && ValidUserWord(fields[1])) {
      words.Added.emplace(fields[1]);
    } else if (fields.size() == 2 && fields[0] == "ignore" && ValidUserWord(fields[1])) {
      words.Ignored.emplace(fields[1]);
    } else if (fields.size() == 3 && fields[0] == "correct" && ValidUserWord(fields[1]) && ValidUserWord(fields[2])) {
      // When a misspelling occurs twice, the later line wins.
      words.Corrections[std::string(fields[1])] = std::string(fields[2]);
    } else {
      words.Unknown.emplace_back(raw);
    }
  }
  return words;
}

// Entries come out grouped by kind and sorted within it, as the sets and the map hold them; the
// lines not understood follow in their old order.
std::string FormatUserWords(const TUserWords& words) {
  std::string text(kHeader);
  text += '\n';
  for (const auto& word : words.Added) text += "add\t" + word + '\n';
  for (const auto& word : words.Ignored) text += "ignore\t" + word + '\n';
  for (const auto& [from, to] : words.Corrections) text += "correct\t" + from + '\t' + to + '\n';
  for (const auto& line : words.Unknown) text += line + '\n';
  return text;
}

std::string UserWordsPath(std::string_view config_id) {
  std::string name;
  for (char c : config_id) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    // Works byte by byte: "My DB/1" becomes "My_DB_1", and a letter of two UTF-8 bytes becomes
    // "__".
    name += plain ? c : '_';
  }
  // "." and ".." would name folders.
  if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "default" + name;
  return DataHome() + "/quorvia/spell/" + name + ".words";
}

TUserWords LoadUserWords(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    // No file yet is the normal first start. Other errors must raise, or the next save would
    // replace words that merely could not be read.
    if (errno == ENOENT) return {};
    throw Exception("Unable to read the spelling words " + path + ": " + std::strerror(errno));
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw Exception("Unable to read the spelling words " + path);
  return ParseUserWords(text.str());
}

void SaveUserWords(const std::string& path, const TUserWords& words) {
  // The folder has to exist before the file is written. Both helpers answer 0 or an error number
  // for strerror.
  if (const int error = MakeFolders(FolderOf(path), 0700); error != 0)
    throw Exception("Unable to write the spelling words " + path + ": " + std::strerror(error));
  const std::string text = FormatUserWords(words);
  if (const int error = ReplaceFileByPath(path, text.data(), text.size(), 0600); error != 0)
    throw Exception("Unable to write the spelling words " + path + ": " + std::strerror(error));
}

}  // namespace qv::spell
