#pragma once
// TThesaurus: meanings and synonyms of a word, over MyThes with the system's English thesaurus
// (/usr/share/mythes/th_en_US_v2.*). Texts are UTF-8.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MyThes;

namespace qv::spell {

// One meaning of a word: its part of speech and description ("(adj)") and its synonyms.
struct TMeaning {
  std::string Definition;
  std::vector<std::string> Synonyms;
};

struct TThesaurusFiles {
  std::string Index;
  std::string Data;
};
TThesaurusFiles SystemThesaurus();

class TThesaurus {
public:
  // Raises Exception naming the file when one cannot be read.
  explicit TThesaurus(const TThesaurusFiles& files);
  ~TThesaurus();
  TThesaurus(const TThesaurus&) = delete;
  TThesaurus& operator=(const TThesaurus&) = delete;

  // The meanings of `word` (tried as given, then in lower case); none for an unknown word.
  std::vector<TMeaning> Lookup(std::string_view word) const;

private:
  std::unique_ptr<MyThes> thesaurus_;
};

}  // namespace qv::spell
