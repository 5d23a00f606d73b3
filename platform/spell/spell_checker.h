#pragma once
// TSpellChecker: the spelling checker of the memo editors, over Hunspell with the system's
// American English dictionary and the user's own words of one configuration (user_words.h).
// Words added or ignored, and auto-correct pairs, are written to the user's file at once; a
// later checker of the same configuration knows them.
//
// Texts are UTF-8. Not thread-safe: one checker belongs to the GUI thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spell/spell_words.h"
#include "platform/spell/user_words.h"

class Hunspell;

namespace qv::spell {

// The checker's options (kept by the GUI in the registry key "Spell Check").
struct TSpellOptions {
  bool IgnoreUpperCase = true;    // words in capitals ("NASA")
  bool IgnoreWithNumbers = true;  // words holding digits ("A4")
  bool IgnoreInternet = true;     // internet and mail addresses
  bool LiveSpelling = true;       // underline misspellings while typing
  bool LiveCorrection = true;     // apply auto-correct pairs while typing
  int MaxSuggestions = 10;        // suggestions offered at most (1..50)
  bool operator==(const TSpellOptions&) const = default;
};

// The dictionary files: Hunspell's .aff and .dic.
struct TDictionaryFiles {
  std::string Affix;
  std::string Words;
};
// The system's American English dictionary (/usr/share/hunspell/en_US.*).
TDictionaryFiles SystemDictionary();

// A misspelt word of a text.
struct TMisspelling {
  TWordSpan Span;
  std::string Word;
  bool operator==(const TMisspelling&) const = default;
};

class TSpellChecker {
public:
  // Raises Exception naming the dictionary when its files are missing, and when the user's
  // file exists but cannot be read.
  TSpellChecker(const TDictionaryFiles& dictionary, std::string user_words_path);
  ~TSpellChecker();
  TSpellChecker(const TSpellChecker&) = delete;
  TSpellChecker& operator=(const TSpellChecker&) = delete;

  TSpellOptions Options;

  // Whether `word` is spelt right: in the dictionary, added or ignored by the user, or
  // skipped by the options for capitals and digits.
  bool Check(std::string_view word) const;
  // The misspelt words of `text`, in order; words of internet addresses are skipped when the
  // options say so.
  std::vector<TMisspelling> Misspellings(std::string_view text) const;
  // Up to Options.MaxSuggestions replacements for `word`, best first.
  std::vector<std::string> Suggest(std::string_view word) const;

  // Adds `word` to the user's dictionary (written at once). Raises for a word that cannot be
  // stored or when the file cannot be written (the word then stays known until the end of
  // the session).
  void AddWord(std::string_view word);
  // Ignores `word` everywhere from now on (written at once); raises as AddWord.
  void IgnoreAll(std::string_view word);
  // Remembers that `word` is corrected to `replacement` (written at once); raises as AddWord.
  void AddCorrection(std::string_view word, std::string_view replacement);
  // The auto-correct replacement of `word`, if any.
  std::optional<std::string> Correction(std::string_view word) const;
  // "Change all" pairs of this session: later checks of the word answer the replacement.
  void ChangeAll(std::string_view word, std::string_view replacement);
  std::optional<std::string> ChangeAllReplacement(std::string_view word) const;

  const TUserWords& UserWords() const { return user_words_; }
  const std::string& UserWordsPath() const { return user_words_path_; }

private:
  bool Skipped(std::string_view text, const TWordSpan& span) const;
  void Save();

  std::unique_ptr<Hunspell> hunspell_;
  std::string user_words_path_;
  TUserWords user_words_;
  std::map<std::string, std::string> change_all_;
};

}  // namespace qv::spell
