#pragma once
// The text search of the base form's Edit commands and the process-wide state it remembers for
// Find Next (shared by every notebook window of every session). Texts are UTF-16 as the edit
// controls hold them; positions count UTF-16 units. GUI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

namespace qv {

// What the last search with a text remembered.
struct TSearchState {
  bool has_text = false;
  QString text;
  QString pattern;  // at most kRememberedPatternLength characters
  unsigned options = 0;
  QPointer<QWidget> control;  // recorded, never consulted
};
constexpr int kRememberedPatternLength = 40;
TSearchState& SearchState();

// Searches `pattern` in `text` from the selection, with the option bits Down, Match case and
// Whole word (TFindOption). With a text the search is remembered (the pattern cut to 40
// characters) together with `focused`; without one (Find Next) the remembered text, pattern and
// options are used instead of the given ones. The scan starts one character after the
// selection start (forward) or before it (backward). A match sets the selection to it and
// answers true; otherwise the selection becomes start -1, length 0, and the information box
// "Text not found: " + pattern is shown.
bool SearchText(const QString* text, const QString& pattern, unsigned options, int& sel_start, int& sel_length,
                QWidget* focused = nullptr);

// An occurrence of the find text: its start in the text before any replacement.
struct TReplaceResult {
  QString text;             // the text after the replacements
  std::vector<int> starts;  // start of each replaced occurrence in the original text
  int end_of_last = -1;     // position after the last inserted text in `text`; -1 none
};
// Replaces in `text` the first occurrence of `find` at or after `from` or, with `all`, every
// occurrence from `from` on; the scan goes on after each inserted text, so a replacement that
// holds the find text is not replaced again. Case-insensitive unless `match_case`.
TReplaceResult ReplaceOccurrences(const QString& text, const QString& find, const QString& replacement, bool all,
                                  bool match_case, int from = 0);

}  // namespace qv
