/*
 * Builds a memo window around a spell-checking rich edit: tables of commands, menus and toolbars
 * become actions whose enabled state follows the editor's signals. Text comes in through
 * setPlainText, from a file or an external program, and goes out through GetText. The round trip
 * through the external program writes a private temporary file, waits in a nested event loop and
 * reads the file back, while guard objects end the waiting state and remove the file on return or
 * throw. Two free functions work out the window's size and place from the edited cell.
 */
#include "controls/memo_form.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "foundation/modal_message.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/text.h"
#include "script/host/temp_file_names.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// The commands: name, caption, hint, shortcut.
constexpr TTextCommandFacts kCommands[] = {
    {"OpenWordprocessor1", "Open Wordprocessor...", "OpenWordprocessor", ""},
    {"Open1", "Open", "Open", ""},
    {"Save1", "Save As...", "Save As...", ""},
    {"Print1", "Print", "Print", ""},
    {"Undo1", "&Undo", "Undo the last action.", "Ctrl+Z"},
    {"Redo1", "Redo", "Redo the last action", ""},
    {"Cut1", "Cu&t", "Delete selected item.", "Ctrl+X"},
    {"Copy1", "&Copy", "Copy selected item to clipboard.", "Ctrl+C"},
    {"Paste1", "&Paste", "Paste contents of clipboard.", "Ctrl+V"},
    {"Clear1", "C&lear", "Delete the currently hilighted text.", "Del"},
    {"SelectAll1", "&Select All", "Select all of the text.", "Ctrl+A"},
    {"SpellCheck", "Spell Check", "Text Spell Check", ""},
    {"dxbThesaurus", "Thesaurus", "Thesaurus", ""},
    {"dxbWordCount", "Word Count", "Word Count", ""},
    {"dxbConfigure", "Configure", "Configure", ""},
    {"All", "Refresh", "Refresh", ""},
    {"Prev", "Prev", "Previous search phrase", ""},
    {"Next", "Next", "Next search phrase", ""},
};

// Menus and toolbars: their caption and commands ("|" a separator).
const TTextBarFacts kMenus[] = {
    {"File", {"OpenWordprocessor1", "Open1", "Save1", "Print1"}},
    {"Edit",
     {"Undo1", "Redo1", "|", "Cut1", "Copy1", "Paste1", "Clear1", "SelectAll1", "|", "SpellCheck", "dxbThesaurus",
      "dxbWordCount", "dxbConfigure"}},
    {"Find", {"All", "|", "Prev", "Next"}},
};
const TTextBarFacts kToolbars[] = {
    {"Toolbar", {"OpenWordprocessor1", "Open1", "Save1", "Print1"}},
    {"Edit", {"Undo1", "Redo1", "Cut1", "Copy1", "Paste1"}},
    {"SpellCheck", {"SpellCheck"}},
};

const QColor kAqua(0x00, 0xFF, 0xFF);

// Removes the round trip's file on every path out.
class TTempFileGuard {
public:
  // Holds a reference, not a copy, so that a name assigned after the guard was made is covered
  // too; OpenWordProcessor relies on this.
  explicit TTempFileGuard(std::string& path) : path_(path) {}
  ~TTempFileGuard() {
    if (!path_.empty()) {
      ::chmod(path_.c_str(), 0600);
      ::unlink(path_.c_str());
    }
    // Leaves the form's member empty again, so no name outlives its file.
    path_.clear();
  }
  // A copy would remove the same file a second time.
  TTempFileGuard(const TTempFileGuard&) = delete;
  TTempFileGuard& operator=(const TTempFileGuard&) = delete;

private:
  std::string& path_;
};

// Writes `text` as the new private file `path` (mode 0600, never an existing file).
void WritePrivateFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw Exception("Unable to create " + path + ": " + std::strerror(errno));
  const bool written = WriteAll(fd, text);
  // Saved at once, because close() may overwrite errno before the message is built.
  const int error = errno;
  ::close(fd);
  if (!written) throw Exception("Unable to write " + path + ": " + std::strerror(error));
}

// The whole file; raises with the system's reason.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A stream need not set errno when opening fails; ENOENT then stands in for the reason.
  if (!file) throw Exception(std::string(std::strerror(errno ? errno : ENOENT)));
  std::ostringstream text;
  text << file.rdbuf();
  // Tests the file, not `text`: an empty file sets the fail state on `text` alone and correctly
  // gives an empty string.
  if (file.bad()) throw Exception("read error");
  return text.str();
}

// Dispatches events until `pause_ms` pass.
void Pause(int pause_ms) {
  // The time is checked between rounds of event handling, so the window keeps painting and the
  // pause may run slightly over.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < pause_ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

// The height grows with the line count between a floor of five lines and a cap of thirty. With a
// font height of 16 and a leading of 1, up to four lines give 4 + 80 + 4 = 88 (more if the cell is
// taller), ten lines give 9 + 160 + 4 = 173, and thirty or more give 29 + 480 + 4 = 513.
int MemoTextHeight(const TMemoPlacementInput& in) {
  const int h = in.FontHeight;
  const int l = in.ExternalLeading;
  if (in.Lines <= 4) return std::max(4 * l + 5 * h + 4, in.Cell.height() + 4);
  if (in.Lines <= 30) return (in.Lines - 1) * l + in.Lines * h + 4;
  return 29 * l + 30 * h + 4;
}

QRect MemoWindowRect(const TMemoPlacementInput& in) {
  const QRect& screen = in.Screen;
  // At least 300 wide, but the screen's width wins over that minimum.
  const int width = std::min(std::max(in.Cell.width(), 300), screen.width());
  const int height = std::min(MemoTextHeight(in) + in.EditorOffset, screen.height());
  int left = in.ScreenPoint.x();
  // Past the right edge the window lines up with the cell's right side instead. On a screen from 0
  // to 1920, a 100 wide cell at 1800 gives 1800 + 100 - 300 = 1600. The + 1 is needed because
  // QRect::right() is the last pixel inside.
  if (left + width > screen.right() + 1) left = in.ScreenPoint.x() + in.Cell.width() - width;
  // Raised by EditorOffset so that the editor, not the bars above it, starts at the cell's top.
  int top = in.ScreenPoint.y() - in.Cell.height() - in.EditorOffset;
  // Too low, the window is moved up to end at the screen's bottom: with a height of 223, an offset
  // of 50 and y at 1000 on a 1080 high screen, 1173 exceeds 1080 and top becomes 857.
  if (in.ScreenPoint.y() + height - in.EditorOffset > screen.bottom() + 1) top = screen.bottom() + 1 - height;
  return QRect(left, top, width, height);
}

// --- TVdRMemoFrm --------------------------------------------------------------------------------

TVdRMemoFrm::TVdRMemoFrm(QWidget* owner, TQvConfiguration* configuration)
    : QDialog(nullptr), owner_(owner), configuration_(configuration) {
  setWindowTitle(QStringLiteral("Memo Editor (Memo)"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(16);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  menu_bar_ = new QMenuBar(this);
  layout->setMenuBar(menu_bar_);
  auto* bars = new QHBoxLayout;
  bars->setSpacing(0);
  layout->addLayout(bars);
  editor_ = new TSpellRichEdit(this, configuration);
  editor_->setObjectName("Editor");
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(editor_, 1);
  // Must come before the toolbars, SetPhrases and EditorChanged, which all look commands up by
  // name.
  BuildCommands();
  for (const TTextBarFacts& facts : kToolbars) {
    auto* bar = new QToolBar(QString::fromUtf8(facts.caption), this);
    for (const char* name : facts.commands) bar->addAction(Command(name));
    KeepToolBar(facts.caption, bar);
    bars->addWidget(bar);
  }
  bars->addStretch(1);
  // The menu bar's height is added on top, so 214 pixels remain for the toolbars and the editor.
  resize(508, 214 + menu_bar_->sizeHint().height());
  Timer1.setInterval(750);
  QObject::connect(editor_, &QTextEdit::textChanged, this, [this] { EditorChanged(); });
  QObject::connect(editor_, &QTextEdit::selectionChanged, this, [this] { UpdateEditMenu(); });
  QObject::connect(editor_, &QTextEdit::undoAvailable, this, [this] { EditorChanged(); });
  QObject::connect(editor_, &QTextEdit::redoAvailable, this, [this] { EditorChanged(); });
  // Starts with Prev and Next disabled, until phrases are given.
  SetPhrases({});
  EditorChanged();
}

TVdRMemoFrm::~TVdRMemoFrm() {
  if (external_process_) {
    // Disconnected first, so that killing the program sets off none of the handlers
    // OpenWordProcessor attached; the wait for its end is limited to one second.
    external_process_->disconnect();
    external_process_->kill();
    external_process_->waitForFinished(1000);
  }
}

void TVdRMemoFrm::BuildCommands() {
  // Makes the actions that the menus and handlers below refer to by name, so a name used there has
  // to be in kCommands.
  MakeCommands(*this, kCommands);
  AddMenus(*this, *menu_bar_, kMenus, [this] { UpdateEditMenu(); });
  auto on = [this](const char* name, std::function<void()> step) { OnCommand(*this, name, std::move(step)); };
  on("OpenWordprocessor1", [this] { OpenWordProcessor(); });
  on("Open1", [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open"), {}, QStringLiteral("Text Files (*.TXT *.txt)"));
    if (!path.isEmpty()) OpenFile(path.toStdString());
  });
  on("Save1", [this] {
    QFileDialog dialog(this, QStringLiteral("Save As"), {}, QStringLiteral("Text Files (*.TXT *.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added only when the user types no suffix: notes becomes notes.TXT.
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      SaveFile(dialog.selectedFiles().first().toStdString());
  });
  OnEditCommands(*this, *editor_, [this](QPrinter& printer) { PrintTo(printer); });
  on("SpellCheck", [this] { RunSpellCheckDialog(*editor_); });
  on("dxbThesaurus", [this] { RunThesaurusDialog(*editor_); });
  on("dxbWordCount", [this] { ShowWordCount(); });
  on("dxbConfigure", [this] { RunSpellOptionsDialog(*editor_); });
  on("All", [this] { RefreshPhrases(); });
  on("Prev", [this] { SelectPreviousPhrase(editor_, phrases_); });
  on("Next", [this] { SelectNextPhrase(editor_, phrases_); });
}

// Stores the phrases without marking them in the text; RefreshPhrases does that, when the window
// is shown or on the Refresh command.
void TVdRMemoFrm::SetPhrases(const TSearchPhrases& phrases) {
  phrases_ = phrases;
  Command("Prev")->setEnabled(!phrases_.empty());
  Command("Next")->setEnabled(!phrases_.empty());
}

// The mark lives in the document, and setPlainText clears it. Code that replaces the text must
// therefore set or restore it afterwards.
bool TVdRMemoFrm::GetModified() const { return editor_->document()->isModified(); }

void TVdRMemoFrm::SetModified(bool modified) { editor_->document()->setModified(modified); }

// A negative length becomes 0, which MemoCaption shows as a long memo; 80 gives "Short Memo ( 80
// Chars Max )".
void TVdRMemoFrm::SetMaxLength(int length) { editor_->MaxLength = std::max(0, length); }

void TVdRMemoFrm::SetReadOnlyMode(bool read_only) {
  // Remembered apart from the editor's own flag, because SetWaiting makes the editor read-only for
  // a time and needs this value to restore it.
  read_only_mode_ = read_only;
  editor_->setReadOnly(read_only);
  EditorChanged();
}

QString TVdRMemoFrm::MemoCaption() const {
  if (GetMaxLength() < 1) return QStringLiteral("Long Memo");
  return QStringLiteral("Short Memo ( ") + QString::number(GetMaxLength()) + QStringLiteral(" Chars Max )");
}

void TVdRMemoFrm::ResetSelection() {
  UpdateEditMenu();
  QTextCursor cursor = editor_->textCursor();
  // Moves the anchor along with the cursor, which drops the selection.
  cursor.setPosition(0);
  editor_->setTextCursor(cursor);
}

void TVdRMemoFrm::RefreshText() {
  // Stops a second refresh from starting inside a running one.
  if (refreshing_) return;
  refreshing_ = true;
  const bool modified = GetModified();
  // Both the text and the modified mark have to be taken before clear() destroys them.
  const std::string text = GetText();
  {
    // Without the blocker, clear() and setPlainText would each announce a change to the editor's
    // listeners, although the text ends up the same.
    const QSignalBlocker blocker(editor_);
    editor_->clear();
    editor_->setPlainText(QString::fromStdString(text));
  }
  SetModified(modified);
  refreshing_ = false;
  // The blocked signals did not update the commands, and replacing the text has reset the undo
  // history, so this is called by hand.
  EditorChanged();
}

void TVdRMemoFrm::UpdateEditMenu() {
  const bool selected = editor_->textCursor().hasSelection();
  const bool writable = editor_->isEnabled() && !editor_->isReadOnly();
  const bool has_text = !editor_->document()->isEmpty();
  // The clipboard may offer no data at all, hence the pointer test before Paste1 is enabled.
  const QMimeData* clipboard = QApplication::clipboard()->mimeData();
  Command("Cut1")->setEnabled(selected && writable);
  Command("Clear1")->setEnabled(selected && writable);
  Command("Copy1")->setEnabled(selected);
  Command("Paste1")->setEnabled(writable && clipboard && clipboard->hasText());
  Command("dxbThesaurus")->setEnabled(has_text && !editor_->isReadOnly());
  Command("SelectAll1")->setEnabled(true);
}

// Covers the commands that depend on the text and its undo history, then those of UpdateEditMenu;
// a mere selection change needs only the latter.
void TVdRMemoFrm::EditorChanged() {
  Command("Undo1")->setEnabled(editor_->document()->isUndoAvailable());
  Command("Redo1")->setEnabled(editor_->document()->isRedoAvailable());
  Command("SpellCheck")->setEnabled(!editor_->document()->isEmpty() && !editor_->isReadOnly());
  UpdateEditMenu();
}

void TVdRMemoFrm::OpenFile(const std::string& path) {
  struct stat info {};
  // A directory or other non-regular file gets the same message as a missing one; only a failed
  // read raises.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    ModalShowMessage(path + " does not exist.");
    return;
  }
  std::string text;
  try {
    text = ReadWholeFile(path);
  } catch (const Exception& e) {
    // ReadWholeFile reports the bare reason, so the path is added here.
    throw Exception("Unable to read " + path + ": " + e.Message());
  }
  // The explicit size keeps a zero byte in the file from cutting the text short.
  editor_->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // Loading replaces the memo's content, so it counts as an edit.
  SetModified(true);
}

// Leaves the modified mark alone: a changed memo still counts as changed after being written to a
// file.
void TVdRMemoFrm::SaveFile(const std::string& path) {
  const std::string text = GetText();
  if (const int error = ReplaceFileByPath(path, text.data(), text.size(), 0644); error != 0)
    throw Exception("Unable to write " + path + ": " + std::strerror(error));
}

void TVdRMemoFrm::PrintTo(QPrinter& printer) {
  printer.setDocName(QStringLiteral("Long Memo"));
  editor_->print(&printer);
}

void TVdRMemoFrm::RefreshPhrases() { HighlightPhrases(editor_, phrases_, kAqua, false, {}); }

void TVdRMemoFrm::ShowWordCount() {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Word Count"),
                  QString::fromStdString(WordCountText(CountTextWords(editor_->toPlainText()))), QMessageBox::Ok, this);
  box.setObjectName("WordCountBox");
  TModalStateGuard modal(ActiveSessionMainWindow());
  box.exec();
}

// The form's own path wins over the configured one. Without a configuration or system component
// the result is empty, which OpenWordProcessor reports as an error.
std::string TVdRMemoFrm::ResolvedWordProcessor() const {
  if (!WordProcessorPath.empty()) return WordProcessorPath;
  TSystemComponent* system = configuration_ ? configuration_->SystemComponentObject() : nullptr;
  return system ? system->GetWordProcessorPath() : std::string();
}

void TVdRMemoFrm::SetWaiting(bool waiting) {
  for (const char* name : {"OpenWordprocessor1", "Open1", "Save1", "Print1"}) Command(name)->setEnabled(!waiting);
  // When waiting ends, a form in read-only mode stays read-only.
  editor_->setReadOnly(waiting || read_only_mode_);
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::Base, waiting ? QColor(0xC0, 0xC0, 0xC0) : QApplication::palette().color(QPalette::Base));
  editor_->setPalette(palette);
  setEnabled(!waiting);
}

// Runs one round trip: write the file, start the program, wait, read the file back. The guards are
// destroyed in reverse order, so the phrases are marked again before the file is removed.
void TVdRMemoFrm::OpenWordProcessor() {
  // The file is removed on every path out, also when the program fails.
  TTempFileGuard remove(temp_file_name_);
  // Replacing the text loses the phrase colours, so they are put back on leaving, by return or by
  // throw.
  struct TRecolour {
    TVdRMemoFrm* form;
    ~TRecolour() { form->RefreshPhrases(); }
  } recolour{this};
  temp_file_name_ = NewTempFileName("MemoContent", ".txt", true);
  // The editor's lines, each with its line end.
  const std::string text = GetText();
  // The added line end is taken off again after reading, so an unchanged memo comes back the same;
  // an empty memo gives an empty file.
  WritePrivateFile(temp_file_name_, text.empty() ? text : text + "\n");
  ::chmod(temp_file_name_.c_str(), read_only_mode_ ? 0400 : 0600);
  // Word automation is not available here: the configured program is started with the file.
  const std::string program = ResolvedWordProcessor();
  std::string start_error;
  {
    SetWaiting(true);
    TModalStateGuard modal(ActiveSessionMainWindow());
    // Declared after the modal guard, so the form is enabled again before the modal state ends.
    struct TEndWait {
      TVdRMemoFrm* form;
      ~TEndWait() { form->SetWaiting(false); }
    } end_wait{this};
    if (program.empty()) {
      start_error = "No word processor is configured.";
    } else {
      QProcess process;
      external_process_ = &process;
      QEventLoop wait;
      // Records an end that arrives before wait.exec() runs; a quit() sent that early would be
      // lost and the loop would wait on.
      bool done = false;
      QObject::connect(&process, &QProcess::finished, &wait, [&] {
        done = true;
        wait.quit();
      });
      QObject::connect(&process, &QProcess::errorOccurred, &wait, [&](QProcess::ProcessError error) {
        // Other errors do not end the wait here; after a crash, for example, finished follows and
        // does so.
        if (error != QProcess::FailedToStart) return;
        start_error = "Unable to start the word processor " + program + ": " + process.errorString().toStdString();
        done = true;
        wait.quit();
      });
      // The file is a separate argument: no shell, a blank in either path is just a blank.
      process.setProgram(QString::fromStdString(program));
      process.setArguments({QString::fromStdString(temp_file_name_)});
      process.setProcessChannelMode(QProcess::ForwardedChannels);
      process.start();
      Timer1.start();
      if (!done) wait.exec();
      Timer1.stop();
      // The process is a local of this block, so the pointer must not outlast it.
      external_process_ = nullptr;
    }
    // Runs while the form is still disabled, so clicks queued during the wait do not reach its
    // commands.
    QApplication::processEvents();
  }
  // Raised only here, once the waiting state is over and the form is usable again.
  if (!start_error.empty()) throw Exception(start_error);
  // Reload: the program may still be writing the file.
  std::string reason;
  // Only a failed read is tried again, with a pause after each failure but the twentieth; the
  // first read that succeeds is taken and ends the method.
  for (int attempt = 1; attempt <= 20; ++attempt) {
    try {
      std::string text = ReadWholeFile(temp_file_name_);
      // The last line's end ends the text, it starts no empty line.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      // Handles a program that writes CR LF: "one\r\n" comes back as "one". Only one line end is
      // removed, so blank lines before it stay.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      editor_->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      SetModified(true);
      return;
    } catch (const std::exception& e) {
      // Overwritten in each round, so the final message carries the last failure.
      reason = e.what();
    }
    if (attempt < 20) Pause(ReloadPauseMs);
  }
  SetModified(true);
  throw Exception("Unable to read word processor file: " + reason);
}

void TVdRMemoFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  EditorChanged();
  editor_->setFocus();
  // Marks phrases that were set before the window was shown.
  RefreshPhrases();
}

void TVdRMemoFrm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A resize while the window is hidden leaves the text alone.
  if (isVisible()) RefreshText();
}

void TVdRMemoFrm::done(int result) {
  if (OnMemoClose) {
    try {
      OnMemoClose(this);
    } catch (...) {
      // An exception from the callback is reported here rather than passed on, so the dialog still
      // closes below.
      ReportMessageException(nullptr, std::current_exception());
    }
  }
  QDialog::done(result);
}

}  // namespace qv
