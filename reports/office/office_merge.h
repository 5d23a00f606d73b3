#pragma once
// Merging a word-processor main document with a data file through the office's headless word
// processor. The merge script (qvofficemerge.py, beside the program) runs under the system's
// Python 3, which the office's UNO bridge is built for: it gets its request as JSON on standard
// input, starts the office on a private profile and a named pipe, merges, ends the office and
// answers JSON on standard output. The program starts it without a shell and ends its whole
// process group after a time-out.

#include <functional>
#include <string>
#include <vector>

namespace qv {

struct TOfficeMerge {
  std::string main;    // the main document (.odt, .fodt, .docx, .doc)
  std::string data;    // the data file (header line, "," and '"', UTF-8)
  std::string output;  // the merged document; its extension chooses the format
};

// What the script answered for one merge: empty when it merged, else why not.
struct TOfficeMergeAnswer {
  bool ok = false;
  std::string error;
};

// The answers in the script's output `text` for `count` merges (one answer object for one,
// {"results": [...]} for more). An output that is not such an answer gives every merge a
// failure naming it.
std::vector<TOfficeMergeAnswer> ParseOfficeMergeAnswer(const std::string& text, std::size_t count);

// The merge script's path: the one installed by SetOfficeMergeScript, else qvofficemerge.py in
// the program's folder.
std::string OfficeMergeScript();
// Installs the script's path (empty: the program's folder again); answers the one before.
std::string SetOfficeMergeScript(std::string path);

// True when the office and its Python bridge are installed.
bool OfficeAvailable();

// Runs `merges` on one start of the office; answers one answer per merge. Failures to run the
// script at all, and a script that did not end in time, give every merge that failure.
std::vector<TOfficeMergeAnswer> RunOfficeMerges(const std::vector<TOfficeMerge>& merges, int timeout_seconds);

// Merges on one start of the office, through the installed runner (tests) or the script;
// raises Exception with the script's text for the first merge that failed.
void OfficeMerge(const std::vector<TOfficeMerge>& merges);
using TOfficeMergeRunner = std::function<void(const std::vector<TOfficeMerge>&)>;
// Installs the runner OfficeMerge uses (empty: the script); answers the one before.
TOfficeMergeRunner SetOfficeMergeRunner(TOfficeMergeRunner runner);

// How long the office's start and each merge may take.
inline constexpr int kOfficeStartSeconds = 60;
inline constexpr int kOfficeMergeSeconds = 60;

}  // namespace qv
