// The spelling layer: the tokenizer, the user's word file, the checker against the hunspell
// command on the same dictionary, and the thesaurus.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/rtl/exceptions.h"
#include "platform/spell/spell_checker.h"
#include "platform/spell/thesaurus.h"

namespace qv::spell {
namespace {

std::string Scratch(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && tmp[0] ? tmp : "/tmp") + "/spell_test_" + std::to_string(::getpid()) + "_" + name;
}

TEST(SpellWords, SplitsTextIntoWords) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"  \n\t ", {}},
      {"word", {"word"}},
      {"This document, has (two) words.", {"This", "document", "has", "two", "words"}},
      {"don't 'quoted' it's'", {"don't", "quoted", "it's"}},
      {"A4 paper\r\nline2", {"A4", "paper", "line2"}},
      {"caf\xC3\xA9 na\xC3\xAF"
       "ve\xE2\x80\x94"
       "dash",
       {"caf\xC3\xA9",
        "na\xC3\xAF"
        "ve",
        "dash"}},
      {"l\xE2\x80\x99"
       "homme",
       {"l\xE2\x80\x99"
        "homme"}},
      {"bad\xFF\xFE"
       "utf",
       {"bad\xFF\xFE"
        "utf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> words;
    for (const TWordSpan& span : SpellWords(c.text)) words.push_back(c.text.substr(span.Start, span.Length));
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(CountWords(c.text), c.words.size());
  }
}

TEST(UserWords, TheFileKeepsWhatItDoesNotUnderstand) {
  const std::string text =
      "# comment\nadd\tQuorvia\nignore\tteh\ncorrect\tadn\tand\nfuture\tkind\tof\tline\nadd\t\n\r\nadd\tx\ty\n"
      "odd\r\r\n";
  const TUserWords words = ParseUserWords(text);
  EXPECT_EQ(words.Added, (std::set<std::string>{"Quorvia"}));
  EXPECT_EQ(words.Ignored, (std::set<std::string>{"teh"}));
  EXPECT_EQ(words.Corrections.at("adn"), "and");
  EXPECT_EQ(words.Unknown, (std::vector<std::string>{"future\tkind\tof\tline", "add\t", "add\tx\ty", "odd\r\r"}));
  EXPECT_EQ(ParseUserWords(FormatUserWords(words)), words);
}

TEST(UserWords, PathsStayInTheUsersSpellingFolder) {
  const std::string folder = UserWordsPath("x");
  const std::string base = folder.substr(0, folder.rfind('/') + 1);
  EXPECT_NE(base.find("/quorvia/spell/"), std::string::npos);
  for (const char* id : {"../../etc/passwd", "..", "", "a/b", "CFG 1"}) {
    const std::string path = UserWordsPath(id);
    SCOPED_TRACE(path);
    EXPECT_EQ(path.substr(0, base.size()), base);
    EXPECT_EQ(path.find('/', base.size()), std::string::npos);
    EXPECT_NE(path.substr(base.size()), "..words");
  }
}

// The hunspell command's verdicts on the same dictionary: the words it lists as misspelt.
std::set<std::string> HunspellCommandMisspellings(const std::vector<std::string>& words) {
  const std::string input = Scratch("words.txt");
  {
    std::ofstream file(input);
    for (const auto& word : words) file << word << '\n';
  }
  std::set<std::string> flagged;
  const std::string command = "hunspell -d /usr/share/hunspell/en_US -l < '" + input + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return flagged;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string word(line);
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.pop_back();
    flagged.insert(word);
  }
  ::pclose(pipe);
  std::remove(input.c_str());
  return flagged;
}

TEST(SpellChecker, AgreesWithTheHunspellCommand) {
  TSpellChecker checker(SystemDictionary(), "");
  checker.Options.IgnoreUpperCase = false;
  checker.Options.IgnoreWithNumbers = false;
  const std::vector<std::string> words = {"the",    "teh",         "receive", "recieve", "happy", "Happy",
                                          "London", "london",      "colour",  "color",   "don't", "dont",
                                          "NASA",   "caf\xC3\xA9", "running", "runing",  "xyzzyq"};
  const std::set<std::string> expected = HunspellCommandMisspellings(words);
  if (expected.empty()) GTEST_SKIP() << "the hunspell command is missing";
  for (const auto& word : words) {
    SCOPED_TRACE(word);
    EXPECT_EQ(!checker.Check(word), expected.count(word) != 0);
  }
}

TEST(SpellChecker, FlagsTehAndSuggestsThe) {
  TSpellChecker checker(SystemDictionary(), "");
  const auto found = checker.Misspellings("I saw teh cat at www.exampel.com, NASA and A4.");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Word, "teh");
  EXPECT_EQ(found[0].Span, (TWordSpan{6, 3}));
  const auto suggestions = checker.Suggest("teh");
  ASSERT_FALSE(suggestions.empty());
  EXPECT_EQ(suggestions.front(), "the");
  checker.Options.MaxSuggestions = 2;
  EXPECT_EQ(checker.Suggest("teh").size(), 2u);
}

TEST(SpellChecker, AddedAndIgnoredWordsSurviveARestart) {
  const std::string path = Scratch("words/cfg.words");
  std::remove(path.c_str());
  {
    TSpellChecker checker(SystemDictionary(), path);
    EXPECT_FALSE(checker.Check("Quorviax"));
    checker.AddWord("Quorviax");
    checker.IgnoreAll("zzfoo");
    checker.AddCorrection("adn", "and");
    EXPECT_TRUE(checker.Check("Quorviax"));
    EXPECT_THROW(checker.AddWord("two\twords"), Exception);
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  TSpellChecker again(SystemDictionary(), path);
  EXPECT_TRUE(again.Check("Quorviax"));
  EXPECT_TRUE(again.Check("zzfoo"));
  EXPECT_EQ(again.Correction("adn").value_or(""), "and");
  EXPECT_FALSE(again.Correction("and").has_value());
  std::remove(path.c_str());
}

TEST(SpellChecker, AMissingDictionaryIsAClearError) {
  try {
    TSpellChecker checker({"/nonexistent/en.aff", "/nonexistent/en.dic"}, "");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The spelling dictionary /nonexistent/en.aff can not be read.");
  }
}

TEST(Thesaurus, HappyHasMeaningsWithGlad) {
  TThesaurus thesaurus(SystemThesaurus());
  for (const char* word : {"happy", "Happy"}) {
    const auto meanings = thesaurus.Lookup(word);
    ASSERT_EQ(meanings.size(), 4u) << word;
    bool glad = false;
    for (const auto& meaning : meanings) {
      EXPECT_EQ(meaning.Definition.substr(0, 5), "(adj)");
      for (const auto& synonym : meaning.Synonyms) glad = glad || synonym == "glad";
    }
    EXPECT_TRUE(glad);
  }
  EXPECT_TRUE(thesaurus.Lookup("xyzzyq").empty());
  EXPECT_TRUE(thesaurus.Lookup("").empty());
}

}  // namespace
}  // namespace qv::spell
