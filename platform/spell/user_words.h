#pragma once
// The user's own spelling words of one configuration: words added to the dictionary, words
// ignored everywhere and auto-correct pairs. They live in a text file of the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share, under "quorvia/spell/"), one file per configuration;
// the system dictionaries are never written.
//
// File format (UTF-8, LF line ends, one entry a line):
//   # a comment
//   add<TAB>word
//   ignore<TAB>word
//   correct<TAB>misspelling<TAB>replacement
// A line that is none of these is kept as it is and written back, so that a file written by a
// later version loses nothing. Words hold no tab, carriage return or line feed.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv::spell {

struct TUserWords {
  std::set<std::string> Added;
  std::set<std::string> Ignored;
  std::map<std::string, std::string> Corrections;
  // Lines not understood, in file order.
  std::vector<std::string> Unknown;
  bool operator==(const TUserWords&) const = default;
};

// The entries of a file's text; never fails (a line not understood goes to Unknown).
TUserWords ParseUserWords(std::string_view text);
// The file's text for `words`.
std::string FormatUserWords(const TUserWords& words);
// Whether `word` can be stored: not empty, no tab, carriage return or line feed.
bool ValidUserWord(std::string_view word);

// The file of the configuration `config_id` (its characters outside letters, digits, ".",
// "-" and "_" become "_"; an empty id is "default").
std::string UserWordsPath(std::string_view config_id);
// The words of the file at `path`; empty words when there is no file. Raises Exception naming
// the file when it exists but cannot be read.
TUserWords LoadUserWords(const std::string& path);
// Writes the file whole (mode 0600, its folder made with 0700) or leaves the old one; raises
// Exception naming the file on failure.
void SaveUserWords(const std::string& path, const TUserWords& words);

}  // namespace qv::spell
