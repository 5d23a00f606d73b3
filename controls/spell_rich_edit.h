#pragma once
// The spell-checking rich edit of the memo editors and its dialogs.
//
// TSpellService holds the checker and thesaurus of one configuration (made on first need, the
// user's words in the configuration's own file) and the options of the registry key
// "\Software\Quorvia, Inc.\Quorvia 2000\Spell Check". TSpellRichEdit is a plain-text QTextEdit
// with live spelling: misspelt words are underlined in red while typing, auto-correct pairs
// are applied when a word ends, and the context menu of a misspelt word offers its
// suggestions, the spelling dialog, auto-correct, change all, add, ignore all and ignore.
// The dialogs: the check of the whole text, the thesaurus of the word at the caret and the
// options.

#include <QSyntaxHighlighter>
#include <QTextEdit>
#include <memory>
#include <set>
#include <string>

#include "platform/spell/spell_checker.h"
#include "platform/spell/thesaurus.h"

class QMenu;

namespace qv {

class TQvConfiguration;

// The registry key of the spelling options under HKEY_CURRENT_USER.
constexpr const char* kSpellCheckKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Spell Check";

// Loads and saves the options (missing values keep their defaults).
spell::TSpellOptions LoadSpellOptions();
void SaveSpellOptions(const spell::TSpellOptions& options);

class TSpellService {
public:
  // The service of `configuration`'s alias (null: the one without configuration), made on
  // first use and kept for the process.
  static TSpellService& Of(TQvConfiguration* configuration);

  // The checker; null when the dictionary cannot be loaded (reported once to `report_to`'s
  // error report).
  spell::TSpellChecker* Checker(TQvConfiguration* report_to);
  // The thesaurus; null when its files cannot be read (reported once).
  spell::TThesaurus* Thesaurus(TQvConfiguration* report_to);
  // Takes new options into the checker and the registry.
  void SetOptions(const spell::TSpellOptions& options);
  // Called after a word was added or ignored: the live spelling of every edit is redone.
  static void WordsChanged();

  explicit TSpellService(std::string config_id);

private:
  std::string config_id_;
  std::unique_ptr<spell::TSpellChecker> checker_;
  std::unique_ptr<spell::TThesaurus> thesaurus_;
  bool checker_failed_ = false;
  bool thesaurus_failed_ = false;
};

class TSpellRichEdit;

// The red underlines of the live spelling.
class TLiveSpelling : public QSyntaxHighlighter {
public:
  explicit TLiveSpelling(TSpellRichEdit* edit);

protected:
  void highlightBlock(const QString& text) override;

private:
  TSpellRichEdit* edit_;
};

// A misspelt word of an edit: its position in the document (UTF-16 units) and its text.
struct TEditMisspelling {
  int Start = 0;
  int Length = 0;
  QString Word;
};

class TSpellRichEdit : public QTextEdit {
public:
  TSpellRichEdit(QWidget* parent, TQvConfiguration* configuration);
  ~TSpellRichEdit() override;
  // The checker of the edit's configuration (null without a dictionary).
  spell::TSpellChecker* Checker() const { return Spelling().Checker(configuration_); }

  TQvConfiguration* SpellConfiguration() const { return configuration_; }
  TSpellService& Spelling() const { return TSpellService::Of(configuration_); }
  // Switches live spelling (underlines and auto-correct) on or off.
  void SetLiveSpelling(bool on);
  bool LiveSpelling() const { return live_spelling_; }
  // Whether `word` counts as spelt right in this edit (checker, and words ignored here).
  bool WordIsRight(const QString& word) const;
  // Words ignored in this edit only.
  void IgnoreOnce(const QString& word);
  // The misspelt words of the whole text from `from` on, in order.
  std::vector<TEditMisspelling> Misspellings(int from = 0) const;
  // The misspelt word at document position `position`, if there is one there.
  bool MisspellingAt(int position, TEditMisspelling& found) const;
  // Replaces the text span with `replacement` as one undo step, keeping the modified flag set.
  void ReplaceSpan(int start, int length, const QString& replacement);
  // The live-spelling menu for the word at document position `position`, followed by the
  // standard edit commands; the caller owns it.
  QMenu* CreateSpellingMenu(int position);
  // Redoes the underlines.
  void Recheck();
  // The most characters the edit takes (0: no limit); typing or pasting beyond it beeps.
  int MaxLength = 0;
  // 0 normal, 1 upper case, 2 lower case: typed and pasted text is converted.
  void SetCharCase(int char_case) { char_case_ = char_case; }
  int CharCase() const { return char_case_; }
  // `text` in the edit's character case.
  QString CaseOf(const QString& text) const;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  // Whether `count` more characters fit under MaxLength (beeps when not).
  bool RoomFor(int count);

  // Applies an auto-correct pair to the word just before the caret.
  void AutoCorrectBeforeCaret();

private:
  TQvConfiguration* configuration_;
  TLiveSpelling* highlighter_ = nullptr;
  bool live_spelling_ = true;
  int char_case_ = 0;
  std::set<QString> ignored_here_;
};

// The spelling dialog over the whole text of `edit`: each misspelt word in turn with its
// suggestions and Ignore, Ignore All, Change, Change All, Add and Close. Answers when the check
// is done or closed.
void RunSpellCheckDialog(TSpellRichEdit& edit);
// The thesaurus of the word at the caret: meanings and synonyms, Replace puts the chosen one
// in place of the word.
void RunThesaurusDialog(TSpellRichEdit& edit);
// The options of the spelling checker.
void RunSpellOptionsDialog(TSpellRichEdit& edit);
// The word count message: "This document has 1 word." / "This document has n words.".
std::string WordCountText(std::size_t count);
// The number of words of `text`.
std::size_t CountTextWords(const QString& text);

// The top-level windows the spelling dialogs open as: a test may look them up by these names.
constexpr const char* kSpellDialogName = "SpellCheckDialog";
constexpr const char* kThesaurusDialogName = "ThesaurusDialog";
constexpr const char* kSpellOptionsDialogName = "SpellOptionsDialog";

}  // namespace qv
