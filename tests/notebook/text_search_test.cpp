// The text search of the Edit commands: directions, case, whole words, the caret's first
// character, the remembered pattern, the not-found box; and the replacements.

#include "notebook/text_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "notebook/find_dialogs.h"

namespace qv {
namespace {

// Records the boxes shown.
class TBoxes {
public:
  // The handler captures this object, so the recorder must stay at one address while installed. It
  // answers mrOk at once, so a failed search cannot block the test on a real box.
  TBoxes() {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
      shown.push_back(text);
      EXPECT_EQ(type, mtInformation);
      EXPECT_EQ(buttons, MsgDlgButton(mbOK));
      return static_cast<int>(mrOk);
    };
    before_ = SetModalMessageHandlers(handlers);
  }
  // Puts back the handlers found at construction, so recorders must be destroyed in reverse order
  // of creation.
  ~TBoxes() { SetModalMessageHandlers(before_); }
  std::vector<std::string> shown;

private:
  TModalMessageHandlers before_;
};

// Direction is one bit: a mask without kDown searches backward, and one without kCase ignores
// case.
constexpr unsigned kDown = FindBit(frDown);
constexpr unsigned kCase = FindBit(frMatchCase);
constexpr unsigned kWord = FindBit(frWholeWord);

TEST(SearchText, FindsAsTheScanSays) {
  struct TCase {
    const char* text;
    const char* pattern;
    unsigned options;
    int start;
    int found_start;  // -1: not found
    const char* why;
  };
  // A forward scan starts at start + 1, which is why "ab" at 0 is missed from caret 0 and a start
  // of -1 examines the first character. In "aab" the a at 0 matches, the a at 1 fails against b,
  // and the scan resumes at 2, so the "ab" at 1 is missed.
  const TCase cases[] = {
      {"xab", "ab", kDown, 0, 1, "forward from the caret"},
      {"abx", "ab", kDown, 0, -1, "the character at the caret is not examined"},
      {"xxab", "AB", kDown, 0, 2, "case ignored"},
      {"xxab", "AB", kDown | kCase, 0, -1, "match case"},
      {"ab xab", "ab", 0, 6, 4, "backward from the end"},
      {"ab xab", "ab", 0, 4, 0, "backward: the characters before the caret"},
      {"x cat", "cat", kDown | kWord, 0, 2, "a whole word"},
      {"x cats", "cat", kDown | kWord, 0, -1, "a letter after the match"},
      {"x scat", "cat", kDown | kWord, 0, -1, "a letter before the match"},
      {"x scat cat", "cat", kDown | kWord, 0, 7, "the scan goes on to the word"},
      {"aab", "ab", kDown, -1, -1, "a mismatched character is not compared again with the first pattern character"},
      {"xaab", "aab", kDown, 0, 1, ""},
      {"", "a", kDown, 0, -1, "empty text"},
      {"abc", "", kDown, 0, -1, "an empty pattern finds nothing"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + ": " + c.why);
    // A fresh recorder for each case keeps an earlier case's message out of the comparison below.
    TBoxes boxes;
    const QString text = QString::fromUtf8(c.text);
    int start = c.start;
    // A nonzero seed shows that a failed search really resets the length to 0.
    int length = 5;
    const bool found = SearchText(&text, QString::fromUtf8(c.pattern), c.options, start, length);
    EXPECT_EQ(found, c.found_start >= 0);
    EXPECT_EQ(start, c.found_start);
    EXPECT_EQ(length, found ? static_cast<int>(std::string(c.pattern).size()) : 0);
    EXPECT_EQ(boxes.shown, found ? std::vector<std::string>{}
                                 : std::vector<std::string>{std::string("Text not found: ") + c.pattern});
  }
}

TEST(SearchText, FindNextUsesTheRememberedSearchWithItsPatternCutTo40) {
  TBoxes boxes;
  const QString pattern(50, QLatin1Char('p'));
  // The 40 p's between x and q cannot hold the 50-character pattern, but hold the remembered 40
  // exactly once, at index 1.
  const QString text = QStringLiteral("x") + QString(40, QLatin1Char('p')) + QStringLiteral("q");
  int start = 0, length = 0;
  EXPECT_FALSE(SearchText(&text, pattern, kDown, start, length)) << "the whole pattern is searched";
  EXPECT_EQ(SearchState().pattern.size(), 40);
  // The failed search set start to -1, so the caret is put back first.
  start = 0;
  // The options passed are ignored along with the pattern: 0 would mean backward, and nothing lies
  // before caret 0.
  EXPECT_TRUE(SearchText(nullptr, QStringLiteral("ignored"), 0, start, length))
      << "Find Next searches the remembered text for the remembered 40 characters, forward";
  EXPECT_EQ(start, 1);
  EXPECT_EQ(length, 40);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The box quotes all 50 characters, not the remembered 40.
  EXPECT_EQ(boxes.shown[0], "Text not found: " + pattern.toStdString());
}

TEST(ReplaceOccurrences, GoesOnAfterTheInsertedText) {
  struct TCase {
    const char* text;
    const char* find;
    const char* replacement;
    bool all;
    bool match_case;
    // Unlike the search's caret, the character at this index is itself examined.
    int from;
    const char* result;
    // Index in the result just past the last inserted text, or -1 when nothing was replaced;
    // deleting all of "aAa" gives 0.
    int end_of_last;
  };
  // Inserted text is not searched again, or a -> aa would never end. From 2, the a at 3 becomes aa
  // at 3 and 4, so the end is 5.
  const TCase cases[] = {
      {"banana", "a", "aa", true, false, 0, "baanaanaa", 9},
      {"banana", "a", "aa", false, false, 0, "baanana", 3},
      {"banana", "a", "aa", false, false, 2, "banaana", 5},
      {"aAa", "a", "b", true, true, 0, "bAb", 3},
      {"aAa", "a", "", true, false, 0, "", 0},
      {"abc", "x", "y", true, false, 0, "abc", -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.find + " -> " + c.replacement);
    const TReplaceResult r = ReplaceOccurrences(QString::fromUtf8(c.text), QString::fromUtf8(c.find),
                                                QString::fromUtf8(c.replacement), c.all, c.match_case, c.from);
    EXPECT_EQ(r.text.toStdString(), c.result);
    EXPECT_EQ(r.end_of_last, c.end_of_last);
  }
}

}  // namespace
}  // namespace qv
