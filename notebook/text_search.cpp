/*
 * Finds text in a string and replaces it, giving positions or a new string back to the caller.
 * SearchText compares character by character in either direction and keeps its arguments in the
 * one SearchState object, which a later call with a null text reads instead of its own arguments.
 * ReplaceOccurrences neither reads nor changes that state.
 */
#include "notebook/text_search.h"

#include "foundation/modal_message.h"

namespace qv {

namespace {

constexpr unsigned kDown = 1u << 0;
constexpr unsigned kMatchCase = 1u << 5;
constexpr unsigned kWholeWord = 1u << 11;

// Upper case for the letters a-z only.
QChar UpCase(QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QChar(c.unicode() - 32) : c; }

// Digits, underscores and accented letters do not count, so a whole-word search for "tab" accepts
// "tab1" but not "tabs".
bool IsWordLetter(QChar c) {
  const QChar u = UpCase(c);
  return u >= QLatin1Char('A') && u <= QLatin1Char('Z');
}

// The character at 0-based `i`; past the end the terminating zero.
QChar At(const QString& text, int i) { return i >= 0 && i < text.size() ? text.at(i) : QChar(0); }

}  // namespace

TSearchState& SearchState() {
  static TSearchState state;
  return state;
}

bool SearchText(const QString* given_text, const QString& given_pattern, unsigned given_options, int& sel_start,
                int& sel_length, QWidget* focused) {
  TSearchState& state = SearchState();
  if (given_text) {
    state.has_text = true;
    state.text = *given_text;
    // This call still searches for the full pattern; the cut one serves a later Find Next.
    state.pattern = given_pattern.left(kRememberedPatternLength);
    state.options = given_options;
    state.control = focused;
  }
  const QString& text = given_text ? *given_text : state.text;
  const QString& pattern = given_text ? given_pattern : state.pattern;
  const unsigned options = given_text ? given_options : state.options;
  const bool forward = options & kDown;
  const bool match_case = options & kMatchCase;
  const bool whole_word = options & kWholeWord;
  const int length = static_cast<int>(pattern.size());

  // The pattern position j counts from 1; the text position i is 0-based.
  const int limit = forward ? static_cast<int>(text.size()) : 0;
  const int first_j = forward ? 1 : length;
  int j = first_j;
  int i = sel_start;
  bool complete = false;
  // An empty pattern fails the range test on j at once and ends as not found.
  while (j >= 1 && j <= length && i != limit && !complete) {
    const QChar c = pattern.at(j - 1);
    i += forward ? 1 : -1;
    const QChar t = At(text, i);
    bool match = match_case ? t == c : UpCase(t) == UpCase(c);
    if (match && whole_word && j == first_j) {
      // The character just outside the candidate must not be a letter.
      if (forward ? i > 0 && IsWordLetter(At(text, i - 1)) : i + 1 < text.size() && IsWordLetter(At(text, i + 1)))
        match = false;
    }
    if (forward) {
      j = match ? j + 1 : 1;
      complete = j > length;
    } else {
      j = match ? j - 1 : length;
      complete = j == 0;
    }
    if (complete && whole_word) {
      // A letter right after the match (position 0 is not looked at) cancels it.
      const int next = forward ? i + 1 : i - 1;
      if (next >= 1 && next <= text.size() && IsWordLetter(At(text, next))) {
        complete = false;
        j = first_j;
      }
    }
  }
  if (complete) {
    // Forward, i stands on the last matched character: "abc" found in "abcabc" from 0 ends with i
    // = 5, so the start is 5 - 3 + 1 = 3. Backward, i already stands on the first one.
    sel_start = forward ? i - length + 1 : i;
    sel_length = length;
    return true;
  }
  sel_start = -1;
  sel_length = 0;
  ModalMessageDlg("Text not found: " + pattern.toStdString(), mtInformation, MsgDlgButton(mbOK));
  return false;
}

TReplaceResult ReplaceOccurrences(const QString& text, const QString& find, const QString& replacement, bool all,
                                  bool match_case, int from) {
  TReplaceResult result;
  // An empty find text would match again and again without moving `copied` on, so the text is
  // returned unchanged.
  if (find.isEmpty()) {
    result.text = text;
    return result;
  }
  const Qt::CaseSensitivity sensitivity = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
  int copied = 0;
  int at = text.indexOf(find, std::max(0, from), sensitivity);
  while (at >= 0) {
    result.text += QStringView(text).mid(copied, at - copied);
    result.text += replacement;
    result.starts.push_back(at);
    // "aXbX" with X replaced by YY gives starts 1 and 3 but end_of_last 6, which counts in the new
    // text "aYYbYY".
    result.end_of_last = static_cast<int>(result.text.size());
    copied = at + static_cast<int>(find.size());
    if (!all) break;
    at = text.indexOf(find, copied, sensitivity);
  }
  result.text += QStringView(text).mid(copied);
  return result;
}

}  // namespace qv
