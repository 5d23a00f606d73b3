/*
 * Adds spell checking to a plain-text editor: red underlines while typing, a context menu with
 * suggestions, correction of the word before the caret, and the spelling, thesaurus and options
 * dialogs. An edit gets its checker from a TSpellService, which builds it on first use and shares
 * it between the edits of one configuration alias. MisspellingsOf turns the checker's byte spans
 * into document positions; the highlighter, the menu and the spelling dialog all work from its
 * result. Replacements from the dialogs, and those of a single word, go through ReplaceSpan. When
 * the words or options change, TSpellService::WordsChanged has the registered edits recheck
 * themselves.
 */
#include "controls/spell_rich_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QVBoxLayout>
#include <map>

#include "config/qv_configuration.h"
#include "controls/beep.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// The options' registry values.
struct TOptionValue {
  const char* name;
  bool spell::TSpellOptions::*flag;
};
// Loading and saving both walk this table, so a flag listed here is read and written under the
// same name. The options dialog has a list of its own, which a new flag needs as well.
constexpr TOptionValue kOptionFlags[] = {
    {"IgnoreUpperCase", &spell::TSpellOptions::IgnoreUpperCase},
    {"IgnoreWithNumbers", &spell::TSpellOptions::IgnoreWithNumbers},
    {"IgnoreInternet", &spell::TSpellOptions::IgnoreInternet},
    {"LiveSpelling", &spell::TSpellOptions::LiveSpelling},
    {"LiveCorrection", &spell::TSpellOptions::LiveCorrection},
};
constexpr const char* kMaxSuggestions = "MaxSuggestions";

// The set is created on first use. The constructor of an edit inserts itself and the destructor
// erases itself, so WordsChanged meets no pointer to a destroyed edit. Nothing locks the set: it
// belongs to the GUI thread, like the widgets in it.
std::set<TSpellRichEdit*>& LiveEdits() {
  static std::set<TSpellRichEdit*> edits;
  return edits;
}

// Document positions of UTF-8 byte offsets of `text`: entry b is the UTF-16 index of byte b.
std::vector<int> Utf16Positions(const QByteArray& bytes) {
  // One entry more than there are bytes, so that the offset just behind the last byte, the end of
  // a span at the end of the text, has a position too.
  std::vector<int> at(static_cast<std::size_t>(bytes.size()) + 1, 0);
  int unit = 0;
  for (qsizetype b = 0; b < bytes.size(); ++b) {
    at[static_cast<std::size_t>(b)] = unit;
    const auto c = static_cast<unsigned char>(bytes[b]);
    // Continuation bytes (10xxxxxx) do not advance the count, and a lead byte from 0xF0 up counts
    // two, because such a character is a surrogate pair in UTF-16. For "éa", the bytes C3 A9 61,
    // the table becomes 0, 1, 1, 2.
    if ((c & 0xC0) != 0x80) unit += c >= 0xF0 ? 2 : 1;
  }
  at[static_cast<std::size_t>(bytes.size())] = unit;
  return at;
}

// The misspellings of one stretch of text, at positions offset by `base`.
std::vector<TEditMisspelling> MisspellingsOf(const TSpellRichEdit& edit, const QString& text, int base) {
  std::vector<TEditMisspelling> found;
  spell::TSpellChecker* checker = edit.Checker();
  if (!checker) return found;
  const QByteArray bytes = text.toUtf8();
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // The position table is filled only when the first misspelling that counts turns up, so text
  // without one does not pay for it.
  std::vector<int> at;
  for (const spell::TMisspelling& m : checker->Misspellings(view)) {
    const QString word = QString::fromStdString(m.Word);
    // The checker does not know the words ignored in this edit alone; WordIsRight takes them out
    // here.
    if (!edit.WordIsRight(word)) {
      if (at.empty()) at = Utf16Positions(bytes);
      const int start = at[m.Span.Start];
      // The length is the difference of two mapped positions, not the byte length of the span. In
      // "né xyz" the word "xyz" covers bytes 4 to 7, which map to 3 and 6; with a base of 10 the
      // result starts at 13 and is 3 long.
      found.push_back({base + start, at[m.Span.Start + m.Span.Length] - start, word});
    }
  }
  return found;
}

// Runs `dialog` inside the modal state of the session's main window.
int ExecModal(QDialog& dialog) {
  // The guard lives until exec has returned, so the modal state covers exactly the time the dialog
  // is open.
  TModalStateGuard modal(ActiveSessionMainWindow());
  return dialog.exec();
}

}  // namespace

// Never fails for a standard exception: a missing key or value leaves the default of
// TSpellOptions, and an error part way is traced and keeps what was read before it. The suggestion
// count is forced into 1 to 50, so a stored 0 gives 1 and a stored 200 gives 50.
spell::TSpellOptions LoadSpellOptions() {
  spell::TSpellOptions options;
  try {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(kSpellCheckKey)) return options;
    for (const TOptionValue& value : kOptionFlags)
      if (registry.ValueExists(value.name)) options.*value.flag = registry.ReadBool(value.name);
    if (registry.ValueExists(kMaxSuggestions))
      options.MaxSuggestions = std::clamp(registry.ReadInteger(kMaxSuggestions), 1, 50);
  } catch (const std::exception& e) {
    TraceException(std::string("LoadSpellOptions: ") + e.what());
  }
  return options;
}

// Unlike loading, this throws when the key cannot be opened, so callers must be ready to report
// it, as RunSpellOptionsDialog does.
void SaveSpellOptions(const spell::TSpellOptions& options) {
  TRegistry registry;
  if (!registry.OpenKey(kSpellCheckKey, true)) throw Exception(std::string("Unable to open ") + kSpellCheckKey);
  for (const TOptionValue& value : kOptionFlags) registry.WriteBool(value.name, options.*value.flag);
  registry.WriteInteger(kMaxSuggestions, options.MaxSuggestions);
}

// --- TSpellService ------------------------------------------------------------------------------

TSpellService::TSpellService(std::string config_id) : config_id_(std::move(config_id)) {}

// There is one service per configuration alias, and a null configuration uses the one under the
// empty alias. The services are held by pointer in a static map and are not removed, so the
// reference, and the checker behind it, may be kept by menus and dialogs.
TSpellService& TSpellService::Of(TQvConfiguration* configuration) {
  static std::map<std::string, std::unique_ptr<TSpellService>> services;
  const std::string id = configuration ? configuration->Alias() : std::string();
  auto& service = services[id];
  if (!service) service = std::make_unique<TSpellService>(id);
  return *service;
}

// Construction is tried once. A failure is reported to the configuration of the first caller and
// remembered, so later calls return null quietly instead of reporting again on each word or
// keystroke. Every caller has to handle null.
spell::TSpellChecker* TSpellService::Checker(TQvConfiguration* report_to) {
  if (!checker_ && !checker_failed_) {
    try {
      checker_ = std::make_unique<spell::TSpellChecker>(spell::SystemDictionary(), spell::UserWordsPath(config_id_));
      checker_->Options = LoadSpellOptions();
    } catch (const std::exception& e) {
      checker_failed_ = true;
      ReportConfigurationError(report_to, std::string("TSpellRichEdit: ") + e.what());
    }
  }
  return checker_.get();
}

// Works like Checker but with a failure flag of its own, so a thesaurus that cannot be loaded does
// not take the spelling check with it.
spell::TThesaurus* TSpellService::Thesaurus(TQvConfiguration* report_to) {
  if (!thesaurus_ && !thesaurus_failed_) {
    try {
      thesaurus_ = std::make_unique<spell::TThesaurus>(spell::SystemThesaurus());
    } catch (const std::exception& e) {
      thesaurus_failed_ = true;
      ReportConfigurationError(report_to, std::string("TSpellRichEdit: ") + e.what());
    }
  }
  return thesaurus_.get();
}

// The checker takes the options before they are written, so they hold for this session even when
// SaveSpellOptions throws. If no checker has been built yet, it will load the saved options when
// it is.
void TSpellService::SetOptions(const spell::TSpellOptions& options) {
  if (checker_) checker_->Options = options;
  SaveSpellOptions(options);
  WordsChanged();
}

void TSpellService::WordsChanged() {
  for (TSpellRichEdit* edit : LiveEdits()) edit->Recheck();
}

// --- TLiveSpelling ------------------------------------------------------------------------------

TLiveSpelling::TLiveSpelling(TSpellRichEdit* edit) : QSyntaxHighlighter(edit->document()), edit_(edit) {}

// Qt calls this per text block and clears the block's earlier highlighting first, so the early
// return is also what removes the underlines once live spelling is off. The base is 0 because
// setFormat counts from the start of the block.
void TLiveSpelling::highlightBlock(const QString& text) {
  if (!edit_->LiveSpelling() || text.isEmpty()) return;
  QTextCharFormat underline;
  underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  underline.setUnderlineColor(Qt::red);
  for (const TEditMisspelling& m : MisspellingsOf(*edit_, text, 0)) setFormat(m.Start, m.Length, underline);
}

// --- TSpellRichEdit -----------------------------------------------------------------------------

TSpellRichEdit::TSpellRichEdit(QWidget* parent, TQvConfiguration* configuration)
    : QTextEdit(parent), configuration_(configuration) {
  setAcceptRichText(false);
  // Set before the highlighter exists, since highlightBlock asks for it. The edit joins LiveEdits
  // last, because a recheck uses highlighter_.
  live_spelling_ = [&] {
    spell::TSpellChecker* checker = Checker();
    return checker && checker->Options.LiveSpelling;
  }();
  highlighter_ = new TLiveSpelling(this);
  LiveEdits().insert(this);
}

TSpellRichEdit::~TSpellRichEdit() { LiveEdits().erase(this); }

void TSpellRichEdit::SetLiveSpelling(bool on) {
  if (on == live_spelling_) return;
  live_spelling_ = on;
  Recheck();
}

void TSpellRichEdit::Recheck() {
  // Rehighlighting changes no text: the modified flag stays as it is.
  const bool modified = document()->isModified();
  // Blocks the signals of the edit itself, so that listeners to its textChanged do not take a
  // change of underlines for an edit by the user.
  const QSignalBlocker blocker(this);
  highlighter_->rehighlight();
  document()->setModified(modified);
}

// Without a checker every word counts as right, so nothing is underlined or offered for
// correction.
bool TSpellRichEdit::WordIsRight(const QString& word) const {
  if (ignored_here_.count(word) != 0) return true;
  spell::TSpellChecker* checker = Checker();
  return !checker || checker->Check(word.toStdString());
}

// Covers every occurrence of the word in this edit, but does not reach the shared checker, so
// other edits still mark it.
void TSpellRichEdit::IgnoreOnce(const QString& word) {
  ignored_here_.insert(word);
  Recheck();
}

// Whole blocks are checked from the one holding `from`, so that no word is cut in two, and then
// the words that begin earlier are dropped. With `from` at 5, a word from 3 to 8 is left out. A
// position outside the document gives an empty result.
std::vector<TEditMisspelling> TSpellRichEdit::Misspellings(int from) const {
  std::vector<TEditMisspelling> found;
  for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next())
    for (TEditMisspelling& m : MisspellingsOf(*this, block.text(), block.position()))
      if (m.Start >= from) found.push_back(std::move(m));
  return found;
}

// The end counts as part of the word, so a caret right behind the last letter still finds it: a
// word at 4 of length 3 matches positions 4 to 7.
bool TSpellRichEdit::MisspellingAt(int position, TEditMisspelling& found) const {
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid()) return false;
  for (TEditMisspelling& m : MisspellingsOf(*this, block.text(), block.position()))
    if (position >= m.Start && position <= m.Start + m.Length) {
      found = std::move(m);
      return true;
    }
  return false;
}

// Inserting over the selection replaces it in a single undo step. The caret ends up behind the new
// text, which AutoCorrectBeforeCaret relies on: the character being typed must follow the
// corrected word.
void TSpellRichEdit::ReplaceSpan(int start, int length, const QString& replacement) {
  QTextCursor cursor(document());
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  cursor.insertText(replacement);
  setTextCursor(cursor);
}

// The caller owns the menu. It is the plain standard menu when there is no checker, the edit is
// read-only or no misspelled word is at the position; otherwise the spelling entries stand above
// the standard ones.
QMenu* TSpellRichEdit::CreateSpellingMenu(int position) {
  QMenu* menu = createStandardContextMenu();
  TEditMisspelling m;
  spell::TSpellChecker* checker = Checker();
  if (!checker || isReadOnly() || !MisspellingAt(position, m)) return menu;
  // Each new entry goes directly before this action, so the entries keep the order in which they
  // are added. With an empty standard menu it is null, and Qt then appends.
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
  auto add = [&](QAction* action) { menu->insertAction(first, action); };
  // Holds a copy of the misspelling, because the actions run after this method has returned.
  auto replace = [this, m](const QString& with) { ReplaceSpan(m.Start, m.Length, with); };
  const std::vector<std::string> suggestions = checker->Suggest(m.Word.toStdString());
  // Both submenus are children of the menu and go with it, even when there are no suggestions and
  // they are never inserted.
  auto* auto_correct = new QMenu(QStringLiteral("Auto Correct"), menu);
  auto* change_all = new QMenu(QStringLiteral("Change All"), menu);
  if (suggestions.empty()) {
    QAction* none = menu->addAction(QStringLiteral("(no suggestions)"));
    none->setEnabled(false);
    // The entry was appended by addAction; inserting it again moves it to the top part.
    add(none);
  }
  for (const std::string& suggestion : suggestions) {
    const QString text = QString::fromStdString(suggestion);
    QAction* action = new QAction(text, menu);
    QObject::connect(action, &QAction::triggered, this, [replace, text] { replace(text); });
    add(action);
    // The pair is stored for later automatic correction. If storing it fails, that is reported and
    // the word is replaced all the same.
    QObject::connect(auto_correct->addAction(text), &QAction::triggered, this, [this, checker, m, replace, text] {
      try {
        checker->AddCorrection(m.Word.toStdString(), text.toStdString());
      } catch (const std::exception& e) {
        ReportConfigurationError(configuration_, std::string("TSpellRichEdit: ") + e.what());
      }
      replace(text);
    });
    QObject::connect(change_all->addAction(text), &QAction::triggered, this, [this, checker, m, text] {
      checker->ChangeAll(m.Word.toStdString(), text.toStdString());
      const std::vector<TEditMisspelling> all = Misspellings(0);
      QTextCursor group(document());
      // The edit block makes all replacements one undo step.
      group.beginEditBlock();
      // From the end, so that earlier positions stay right.
      for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->Word == m.Word) {
          // A separate cursor is used instead of ReplaceSpan, which would move the visible caret
          // to each replaced word.
          QTextCursor cursor(document());
          cursor.setPosition(it->Start);
          cursor.setPosition(it->Start + it->Length, QTextCursor::KeepAnchor);
          cursor.insertText(text);
        }
      group.endEditBlock();
    });
  }
  menu->insertSeparator(first);
  QAction* dialog = new QAction(QStringLiteral("Spelling..."), menu);
  QObject::connect(dialog, &QAction::triggered, this, [this, m] {
    // The dialog starts at the caret, so moving the caret to the word's start makes this word the
    // first one shown.
    QTextCursor cursor = textCursor();
    cursor.setPosition(m.Start);
    setTextCursor(cursor);
    RunSpellCheckDialog(*this);
  });
  add(dialog);
  if (!suggestions.empty()) {
    menu->insertMenu(first, auto_correct);
    menu->insertMenu(first, change_all);
  }
  // Runs a step that may fail to store its word, reports the failure, and rechecks all edits in
  // either case.
  auto persist = [this](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      ReportConfigurationError(configuration_, std::string("TSpellRichEdit: ") + e.what());
    }
    TSpellService::WordsChanged();
  };
  QAction* add_word = new QAction(QStringLiteral("Add"), menu);
  QObject::connect(add_word, &QAction::triggered, this,
                   [persist, checker, m] { persist([&] { checker->AddWord(m.Word.toStdString()); }); });
  add(add_word);
  QAction* ignore_all = new QAction(QStringLiteral("Ignore All"), menu);
  QObject::connect(ignore_all, &QAction::triggered, this,
                   [persist, checker, m] { persist([&] { checker->IgnoreAll(m.Word.toStdString()); }); });
  add(ignore_all);
  QAction* ignore = new QAction(QStringLiteral("Ignore"), menu);
  QObject::connect(ignore, &QAction::triggered, this, [this, m] { IgnoreOnce(m.Word); });
  add(ignore);
  menu->insertSeparator(first);
  return menu;
}

void TSpellRichEdit::contextMenuEvent(QContextMenuEvent* event) {
  const int position = cursorForPosition(event->pos()).position();
  // exec returns only after the menu has closed and the chosen action has run, so the menu can be
  // deleted at the end of this method.
  std::unique_ptr<QMenu> menu(CreateSpellingMenu(position));
  menu->exec(event->globalPos());
}

QString TSpellRichEdit::CaseOf(const QString& text) const {
  if (char_case_ == 1) return text.toUpper();
  if (char_case_ == 2) return text.toLower();
  return text;
}

bool TSpellRichEdit::RoomFor(int count) {
  if (MaxLength <= 0) return true;
  const QTextCursor cursor = textCursor();
  // characterCount includes the final paragraph mark, hence the minus one, and the selection is
  // subtracted because the input replaces it. With a limit of 10, ten characters of which three
  // are selected, and one typed, this gives 11 - 1 - 3 + 1 = 8, which fits.
  const int after = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart()) + count;
  if (after <= MaxLength) return true;
  Beep();
  return false;
}

void TSpellRichEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Only a single character that is not a control code and comes without Ctrl or Alt is handled
  // here. Shortcuts, Enter and Backspace go on to QTextEdit.
  const bool printable = text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() != 127 &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (printable && !isReadOnly()) {
    if (!RoomFor(1)) {
      event->accept();
      return;
    }
    // A character that cannot belong to a word ends the one before it. The correction has to run
    // before the character is inserted, while the caret still touches the word.
    if (!text[0].isLetterOrNumber() && text[0] != '\'') AutoCorrectBeforeCaret();
    if (char_case_ != 0) {
      insertPlainText(CaseOf(text));
      event->accept();
      return;
    }
  }
  QTextEdit::keyPressEvent(event);
}

void TSpellRichEdit::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  // The case is changed before the length is measured, because upper case can be longer: "ß"
  // becomes "SS".
  QString text = CaseOf(source->text());
  if (MaxLength > 0) {
    const QTextCursor cursor = textCursor();
    const int room = MaxLength - (document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart()));
    if (text.size() > room) {
      Beep();
      // The room is negative when the text already exceeds the limit, and QString::left returns
      // the whole string for a negative length, so it is raised to 0 first.
      text = text.left(std::max(0, room));
    }
  }
  insertPlainText(text);
}

void TSpellRichEdit::AutoCorrectBeforeCaret() {
  spell::TSpellChecker* checker = Checker();
  if (!checker || !live_spelling_ || !checker->Options.LiveCorrection || isReadOnly()) return;
  QTextCursor cursor = textCursor();
  if (cursor.hasSelection()) return;
  const QTextBlock block = cursor.block();
  const QString line = block.text().left(cursor.positionInBlock());
  int start = static_cast<int>(line.size());
  while (start > 0 && (line[start - 1].isLetterOrNumber() || line[start - 1] == '\'')) --start;
  if (start == line.size()) return;
  const QString word = line.mid(start);
  const auto replacement = checker->Correction(word.toStdString());
  if (!replacement) return;
  ReplaceSpan(block.position() + start, static_cast<int>(word.size()), QString::fromStdString(*replacement));
}

// --- Dialogs ------------------------------------------------------------------------------------

std::string WordCountText(std::size_t count) {
  return "This document has " + std::to_string(count) + (count == 1 ? " word." : " words.");
}

std::size_t CountTextWords(const QString& text) { return spell::CountWords(text.toUtf8().toStdString()); }

void RunSpellCheckDialog(TSpellRichEdit& edit) {
  spell::TSpellChecker* checker = edit.Checker();
  if (!checker) return;
  QDialog dialog(&edit, Qt::Dialog);
  dialog.setObjectName(kSpellDialogName);
  dialog.setWindowTitle(QStringLiteral("Spelling"));
  auto* grid = new QGridLayout(&dialog);
  auto* word_label = new QLabel(QStringLiteral("Not in dictionary:"), &dialog);
  auto* word = new QLineEdit(&dialog);
  word->setReadOnly(true);
  word->setObjectName("NotInDictionary");
  auto* change_to = new QLineEdit(&dialog);
  change_to->setObjectName("ChangeTo");
  auto* list = new QListWidget(&dialog);
  list->setObjectName("Suggestions");
  grid->addWidget(word_label, 0, 0);
  grid->addWidget(word, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Change to:"), &dialog), 1, 0);
  grid->addWidget(change_to, 1, 1);
  grid->addWidget(list, 2, 0, 1, 2);
  auto* buttons = new QVBoxLayout;
  grid->addLayout(buttons, 0, 2, 3, 1);
  auto button = [&](const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), &dialog);
    // Without this a focused button would become the default one, and Enter would no longer mean
    // Change.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  QPushButton* ignore = button("&Ignore");
  QPushButton* ignore_all = button("I&gnore All");
  QPushButton* change = button("&Change");
  QPushButton* change_all = button("Change A&ll");
  QPushButton* add = button("&Add");
  QPushButton* close = button("Close");
  change->setDefault(true);
  auto* done = new QLabel(&dialog);
  done->setObjectName("Status");
  grid->addWidget(done, 3, 0, 1, 3);

  // The scan runs from the caret or the start of the selection to the end of the text. This
  // position and `current` are shared by reference with the handlers below, which is possible
  // because ExecModal returns before they go out of scope.
  int position = edit.textCursor().selectionStart();
  TEditMisspelling current;
  // The misspellings are computed again at each step, since a replacement shifts the positions
  // behind it and an added or ignored word may settle others. When none is left, only Close stays
  // usable.
  auto next = [&] {
    const std::vector<TEditMisspelling> left = edit.Misspellings(position);
    if (left.empty()) {
      word->clear();
      change_to->clear();
      list->clear();
      for (QPushButton* b : {ignore, ignore_all, change, change_all, add}) b->setEnabled(false);
      done->setText(QStringLiteral("The spelling check is complete."));
      close->setDefault(true);
      close->setFocus();
      return;
    }
    current = left.front();
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(current.Start);
    cursor.setPosition(current.Start + current.Length, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    word->setText(current.Word);
    list->clear();
    for (const std::string& s : checker->Suggest(current.Word.toStdString())) list->addItem(QString::fromStdString(s));
    if (const auto earlier = checker->ChangeAllReplacement(current.Word.toStdString()))
      change_to->setText(QString::fromStdString(*earlier));
    else
      change_to->setText(list->count() > 0 ? list->item(0)->text() : current.Word);
    if (list->count() > 0) list->setCurrentRow(0);
  };
  auto report = [&](const std::exception& e) {
    ReportConfigurationError(edit.SpellConfiguration(), std::string("TSpellRichEdit: ") + e.what());
  };
  QObject::connect(list, &QListWidget::currentTextChanged, &dialog, [&](const QString& s) {
    // Clearing the list reports an empty current text, which must not wipe the replacement field.
    if (!s.isEmpty()) change_to->setText(s);
  });
  QObject::connect(ignore, &QPushButton::clicked, &dialog, [&] {
    // Only this occurrence is passed over; nothing is recorded, so the same word further on is
    // shown again.
    position = current.Start + current.Length;
    next();
  });
  QObject::connect(ignore_all, &QPushButton::clicked, &dialog, [&] {
    try {
      checker->IgnoreAll(current.Word.toStdString());
    } catch (const std::exception& e) {
      report(e);
    }
    TSpellService::WordsChanged();
    next();
  });
  QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
    try {
      checker->AddWord(current.Word.toStdString());
    } catch (const std::exception& e) {
      report(e);
    }
    TSpellService::WordsChanged();
    next();
  });
  QObject::connect(change, &QPushButton::clicked, &dialog, [&] {
    edit.ReplaceSpan(current.Start, current.Length, change_to->text());
    // Continues behind the replacement, so the new text is not itself checked. A word at 10
    // replaced by "their" continues at 15.
    position = current.Start + static_cast<int>(change_to->text().size());
    next();
  });
  QObject::connect(change_all, &QPushButton::clicked, &dialog, [&] {
    const QString with = change_to->text();
    checker->ChangeAll(current.Word.toStdString(), with.toStdString());
    // Takes the occurrences from the current word onwards and replaces them back to front, so the
    // positions still to come stay valid. The current word is the last to be replaced and its
    // start does not move, which makes the new position right.
    const std::vector<TEditMisspelling> all = edit.Misspellings(current.Start);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->Word == current.Word) edit.ReplaceSpan(it->Start, it->Length, with);
    position = current.Start + static_cast<int>(with.size());
    next();
  });
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
  next();
  ExecModal(dialog);
}

void RunThesaurusDialog(TSpellRichEdit& edit) {
  spell::TThesaurus* thesaurus = edit.Spelling().Thesaurus(edit.SpellConfiguration());
  if (!thesaurus) return;
  QTextCursor cursor = edit.textCursor();
  // This selects in a copy of the cursor, so the selection seen in the edit stays as it was unless
  // a replacement is made.
  if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
  const QString looked_up = cursor.selectedText().trimmed();
  QDialog dialog(&edit, Qt::Dialog);
  dialog.setObjectName(kThesaurusDialogName);
  dialog.setWindowTitle(QStringLiteral("Thesaurus"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Looked up: ") + looked_up, &dialog));
  auto* lists = new QHBoxLayout;
  auto* meanings = new QListWidget(&dialog);
  meanings->setObjectName("Meanings");
  auto* synonyms = new QListWidget(&dialog);
  synonyms->setObjectName("Synonyms");
  lists->addWidget(meanings);
  lists->addWidget(synonyms);
  layout->addLayout(lists);
  auto* replace_with = new QLineEdit(&dialog);
  replace_with->setObjectName("ReplaceWith");
  layout->addWidget(replace_with);
  auto* box = new QDialogButtonBox(&dialog);
  QPushButton* replace = box->addButton(QStringLiteral("&Replace"), QDialogButtonBox::AcceptRole);
  box->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(box);
  const std::vector<spell::TMeaning> found = thesaurus->Lookup(looked_up.toStdString());
  for (const auto& meaning : found) meanings->addItem(QString::fromStdString(meaning.Definition));
  // Connected before the first row is chosen further down: that choice fills the synonyms through
  // this handler, and their first row in turn fills the replacement field.
  QObject::connect(meanings, &QListWidget::currentRowChanged, &dialog, [&](int row) {
    synonyms->clear();
    // Also catches the "No meanings found." row, which has no entry in `found`, and the -1 sent
    // when no row is current.
    if (row < 0 || row >= static_cast<int>(found.size())) return;
    for (const auto& synonym : found[static_cast<std::size_t>(row)].Synonyms)
      synonyms->addItem(QString::fromStdString(synonym));
    if (synonyms->count() > 0) synonyms->setCurrentRow(0);
  });
  QObject::connect(synonyms, &QListWidget::currentTextChanged, &dialog, [&](const QString& s) {
    // "glad (similar term)" replaces with "glad".
    QString word = s;
    if (const auto open = word.indexOf(QStringLiteral(" (")); open > 0) word = word.left(open);
    replace_with->setText(word);
  });
  if (found.empty())
    meanings->addItem(QStringLiteral("No meanings found."));
  else
    meanings->setCurrentRow(0);
  replace->setEnabled(!found.empty() && !edit.isReadOnly() && !looked_up.isEmpty());
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (ExecModal(dialog) == QDialog::Accepted && !replace_with->text().isEmpty())
    edit.ReplaceSpan(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), replace_with->text());
}

void RunSpellOptionsDialog(TSpellRichEdit& edit) {
  spell::TSpellChecker* checker = edit.Checker();
  // The dialog works on a copy, so Cancel changes nothing. Without a checker the stored options
  // are shown and can still be edited.
  spell::TSpellOptions options = checker ? checker->Options : LoadSpellOptions();
  QDialog dialog(&edit, Qt::Dialog);
  dialog.setObjectName(kSpellOptionsDialogName);
  dialog.setWindowTitle(QStringLiteral("Spelling Options"));
  auto* layout = new QVBoxLayout(&dialog);
  struct TBox {
    const char* caption;
    bool spell::TSpellOptions::*flag;
    QCheckBox* box;
  };
  TBox boxes[] = {
      {"Ignore words in &UPPERCASE", &spell::TSpellOptions::IgnoreUpperCase, nullptr},
      {"Ignore words with &numbers", &spell::TSpellOptions::IgnoreWithNumbers, nullptr},
      {"Ignore &internet and mail addresses", &spell::TSpellOptions::IgnoreInternet, nullptr},
      {"Check spelling as you &type", &spell::TSpellOptions::LiveSpelling, nullptr},
      {"&Correct spelling as you type", &spell::TSpellOptions::LiveCorrection, nullptr},
  };
  for (TBox& b : boxes) {
    b.box = new QCheckBox(QString::fromUtf8(b.caption), &dialog);
    b.box->setChecked(options.*b.flag);
    layout->addWidget(b.box);
  }
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Suggestions offered:"), &dialog));
  auto* count = new QSpinBox(&dialog);
  // The same range that LoadSpellOptions forces on the stored value.
  count->setRange(1, 50);
  count->setValue(options.MaxSuggestions);
  row->addWidget(count);
  layout->addLayout(row);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(box);
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (ExecModal(dialog) != QDialog::Accepted) return;
  for (const TBox& b : boxes) options.*b.flag = b.box->isChecked();
  options.MaxSuggestions = count->value();
  try {
    edit.Spelling().SetOptions(options);
  } catch (const std::exception& e) {
    ReportConfigurationError(edit.SpellConfiguration(), std::string("TSpellRichEdit: ") + e.what());
  }
  // Switches the underlining of this edit, which keeps its own flag; an edit created later reads
  // the option from the checker in its constructor.
  edit.SetLiveSpelling(options.LiveSpelling);
}

}  // namespace qv
