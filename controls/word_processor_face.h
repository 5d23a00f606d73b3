#pragma once
// The word processor as the full button's document actions need it: a merge of a data file
// into the template of an object type's code, shown to the user, and a new document from such
// a template. The reports subsystem installs it; until it does, both fail with "No word
// processor is available.".

#include <functional>
#include <string>

namespace qv {

struct TWordProcessorFace {
  // Merges `data_file` into the template of `code` and shows the merged document.
  std::function<void(const std::string& code, const std::string& data_file)> MergeTemplate;
  // Opens a new document made from the template of `code`.
  std::function<void(const std::string& code)> NewDocument;
};

// Installs the face (one without functions: none) and answers the one before.
TWordProcessorFace SetWordProcessorFace(TWordProcessorFace face);
// The installed face; raises when there is none.
TWordProcessorFace WordProcessorFace();

}  // namespace qv
