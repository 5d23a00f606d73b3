/*
 * Looks up meanings through MyThes and copies its C structures into strings and vectors that the
 * caller owns.
 */
#include "platform/spell/thesaurus.h"

#include <unistd.h>

#include <mythes.hxx>

#include "platform/rtl/exceptions.h"

namespace qv::spell {

TThesaurusFiles SystemThesaurus() { return {"/usr/share/mythes/th_en_US_v2.idx", "/usr/share/mythes/th_en_US_v2.dat"}; }

TThesaurus::TThesaurus(const TThesaurusFiles& files) {
  for (const std::string* file : {&files.Index, &files.Data})
    if (::access(file->c_str(), R_OK) != 0) throw Exception("The thesaurus " + *file + " can not be read.");
  thesaurus_ = std::make_unique<MyThes>(files.Index.c_str(), files.Data.c_str());
}

// Defined here, where MyThes is a complete type, as unique_ptr needs it to delete the object.
TThesaurus::~TThesaurus() = default;

std::vector<TMeaning> TThesaurus::Lookup(std::string_view word) const {
  std::vector<TMeaning> meanings;
  if (word.empty()) return meanings;
  std::string lower(word);
  // Changes ASCII letters only; the bytes of other UTF-8 characters stay as they are.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // "Happy" is tried first and "happy" only if that gave no meaning. A word already in lower case
  // equals the second key, so the loop ends after one lookup.
  for (const std::string& key : {std::string(word), lower}) {
    mentry* entries = nullptr;
    const int count = thesaurus_->Lookup(key.c_str(), static_cast<int>(key.size()), &entries);
    for (int i = 0; i < count; ++i) {
      TMeaning meaning;
      meaning.Definition = entries[i].defn ? entries[i].defn : "";
      for (int k = 0; k < entries[i].count; ++k)
        if (entries[i].psyns[k]) meaning.Synonyms.emplace_back(entries[i].psyns[k]);
      meanings.push_back(std::move(meaning));
    }
    // The entries belong to MyThes and are released here, after their strings have been copied.
    if (entries) thesaurus_->CleanUpAfterLookup(&entries, count);
    if (!meanings.empty() || key == lower) break;
  }
  return meanings;
}

}  // namespace qv::spell
