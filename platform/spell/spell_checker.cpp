/*
 * Decides which words are misspelt from three sources: Hunspell's dictionary, the user's stored
 * words and the current Options. Misspellings splits a text and runs Check on each word; AddWord,
 * IgnoreAll and AddCorrection change user_words_ and then write the whole file through Save.
 * Corrections and change-all pairs are plain lookups for the caller and have no effect on Check.
 */
#include "platform/spell/spell_checker.h"

#include <unistd.h>

#include <algorithm>
#include <hunspell.hxx>

#include "platform/rtl/exceptions.h"

namespace qv::spell {

TDictionaryFiles SystemDictionary() { return {"/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic"}; }

TSpellChecker::TSpellChecker(const TDictionaryFiles& dictionary, std::string user_words_path)
    : user_words_path_(std::move(user_words_path)) {
  // Hunspell opens missing files without a word of complaint and then knows no word at all.
  for (const std::string* file : {&dictionary.Affix, &dictionary.Words})
    if (::access(file->c_str(), R_OK) != 0) throw Exception("The spelling dictionary " + *file + " can not be read.");
  hunspell_ = std::make_unique<Hunspell>(dictionary.Affix.c_str(), dictionary.Words.c_str());
  if (!user_words_path_.empty()) user_words_ = LoadUserWords(user_words_path_);
  // Hunspell keeps added words in memory only, so each new checker has to be given them again.
  // Ignored words stay out of it and are tested in Check, which also keeps them out of its
  // suggestions.
  for (const auto& word : user_words_.Added) hunspell_->add(word);
}

// Defined here because the header only declares Hunspell, and unique_ptr needs the complete type
// to delete it.
TSpellChecker::~TSpellChecker() = default;

bool TSpellChecker::Check(std::string_view word) const {
  if (word.empty()) return true;
  const std::string text(word);
  // The match is exact, case included: ignoring "foo" does not cover "Foo".
  if (user_words_.Ignored.count(text) != 0) return true;
  if (Options.IgnoreWithNumbers && HasDigit(word)) return true;
  if (Options.IgnoreUpperCase && IsUpperCaseWord(word)) return true;
  return hunspell_->spell(text);
}

bool TSpellChecker::Skipped(std::string_view text, const TWordSpan& span) const {
  return Options.IgnoreInternet && InInternetAddress(text, span.Start);
}

std::vector<TMisspelling> TSpellChecker::Misspellings(std::string_view text) const {
  std::vector<TMisspelling> found;
  for (const TWordSpan& span : SpellWords(text)) {
    const std::string_view word = text.substr(span.Start, span.Length);
    // The address test scans the text around the word, so it runs just for words that Check has
    // refused.
    if (Check(word) || Skipped(text, span)) continue;
    found.push_back({span, std::string(word)});
  }
  return found;
}

std::vector<std::string> TSpellChecker::Suggest(std::string_view word) const {
  if (word.empty()) return {};
  std::vector<std::string> suggestions = hunspell_->suggest(std::string(word));
  // An option out of range is pulled to the nearest bound: 0 gives one suggestion, 200 gives
  // fifty.
  const auto limit = static_cast<std::size_t>(std::clamp(Options.MaxSuggestions, 1, 50));
  if (suggestions.size() > limit) suggestions.resize(limit);
  return suggestions;
}

void TSpellChecker::Save() {
  if (!user_words_path_.empty()) SaveUserWords(user_words_path_, user_words_);
}

namespace {
void RequireWord(std::string_view word) {
  if (!ValidUserWord(word)) throw Exception("The word '" + std::string(word) + "' can not be stored.");
}
}  // namespace

void TSpellChecker::AddWord(std::string_view word) {
  RequireWord(word);
  const std::string text(word);
  hunspell_->add(text);
  // A word that is already in the set causes no write of the file.
  if (user_words_.Added.insert(text).second) Save();
}

void TSpellChecker::IgnoreAll(std::string_view word) {
  RequireWord(word);
  if (user_words_.Ignored.insert(std::string(word)).second) Save();
}

void TSpellChecker::AddCorrection(std::string_view word, std::string_view replacement) {
  RequireWord(word);
  RequireWord(replacement);
  user_words_.Corrections[std::string(word)] = std::string(replacement);
  Save();
}

std::optional<std::string> TSpellChecker::Correction(std::string_view word) const {
  if (auto it = user_words_.Corrections.find(std::string(word)); it != user_words_.Corrections.end()) return it->second;
  return std::nullopt;
}

void TSpellChecker::ChangeAll(std::string_view word, std::string_view replacement) {
  // Kept in memory and not passed to Save, so the text needs no check by RequireWord.
  change_all_[std::string(word)] = std::string(replacement);
}

std::optional<std::string> TSpellChecker::ChangeAllReplacement(std::string_view word) const {
  if (auto it = change_all_.find(std::string(word)); it != change_all_.end()) return it->second;
  return std::nullopt;
}

}  // namespace qv::spell
