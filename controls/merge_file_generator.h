#pragma once
// The word-processor merge-file generator as the full button's mail merge needs it. The reports
// subsystem, above the editors, installs the maker of its generator; until it does, a merge
// fails with "No merge-file generator is available.".

#include <functional>
#include <memory>
#include <string>

namespace qv {

class TQvConfiguration;

class IMergeFileGenerator {
public:
  virtual ~IMergeFileGenerator() = default;
  // The file the data goes to (it exists, empty, private to the user).
  virtual void SetOutputFile(const std::string& path) = 0;
  virtual void SetObjectKey(int key) = 0;
  virtual void SetRelationControl(const std::string& control) = 0;
  // Writes the merge data of the object into the output file.
  virtual void Write() = 0;
};

// Makes a generator for a session, reading from the database of that name.
using TMergeFileGeneratorMaker =
    std::function<std::unique_ptr<IMergeFileGenerator>(TQvConfiguration* session, const std::string& database)>;
// Installs the maker (empty: none) and answers the one before.
TMergeFileGeneratorMaker SetMergeFileGeneratorMaker(TMergeFileGeneratorMaker maker);
// A generator from the installed maker; raises when there is none.
std::unique_ptr<IMergeFileGenerator> NewMergeFileGenerator(TQvConfiguration* session, const std::string& database);

// The merge data file for an object type's code, in the user's private folder of the program
// ("$XDG_DATA_HOME/quorvia/merge", made with mode 0700): "kfd1.txt" when the code holds "1",
// else "kfd2.txt" for "2", "kfd3.txt" for "3", else "kfd4.txt". A file left from an earlier
// merge is removed; the new one is created exclusively with mode 0600. Raises EOSError when
// the folder or the file cannot be made.
std::string CreateMergeDataFile(const std::string& code);

}  // namespace qv
