#include "script/host/gui/ovra_editor_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "controls/rtf_codec.h"
#include "controls/text_window_support.h"
#include "foundation/modal_message.h"
#include "platform/registry/registry.h"
#include "script/host/script_debugger.h"

namespace qv {

namespace {

constexpr const char* kOpenFilter = "Ovra Code Files (*.ocf)|*.ocf|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
constexpr const char* kSaveFilter =
    "Ovra Code Files (*.ocf)|*.ocf|Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf|All Files (*.*)|*.*";
constexpr const char* kToolBarValue = "ToolBars";
constexpr int kFontSizes[] = {6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 48, 64, 72};

QFont ScriptFont(int points) {
  QFont font(QStringLiteral("Courier New"), points);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

}  // namespace

TOvraEditorForm::TOvraEditorForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("OvraEditorForm"));
  setWindowTitle(QStringLiteral("Memo Editor (Rich Text)"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  editor_ = new QTextEdit(this);
  editor_->setObjectName(QStringLiteral("Editor"));
  editor_->setAcceptRichText(true);
  editor_->setLineWrapMode(QTextEdit::NoWrap);
  editor_->setTabChangesFocus(false);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setFont(ScriptFont(9));
  editor_->document()->setDefaultFont(ScriptFont(9));
  // The text keeps 6 pixels from the editor's edges.
  editor_->document()->setDocumentMargin(6);
  // Tab stops every two blanks of the editor's font.
  editor_->setTabStopDistance(2 * QFontMetricsF(editor_->font()).horizontalAdvance(QLatin1Char(' ')));
  setCentralWidget(editor_);

  panels_[0] = AddStatusPanel(*statusBar(), 120);
  panels_[1] = AddStatusPanel(*statusBar(), 72);
  panels_[2] = AddStatusPanel(*statusBar(), 60, Qt::AlignCenter);
  panels_[3] = AddStatusPanel(*statusBar(), 50);
  BuildToolBars();
  LoadToolBarPlaces();
  SetFileName(kUntitled);

  connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] {
    RefreshStatus();
    ShowSelectionFont();
  });
  connect(editor_, &QTextEdit::textChanged, this, [this] {
    LimitLength();
    RefreshStatus();
  });
  connect(editor_->document(), &QTextDocument::modificationChanged, this, [this] { RefreshStatus(); });
  connect(editor_, &QTextEdit::copyAvailable, this, [this](bool available) {
    Command("Copy")->setEnabled(available);
    Command("Cut")->setEnabled(available && !editor_->isReadOnly());
  });
  connect(editor_, &QTextEdit::undoAvailable, Command("Undo"), &QAction::setEnabled);
  drops_ = new TFileDropFilter(this, [this](const QStringList& files) {
    if (!files.isEmpty()) OpenFile(files.first(), false);
  });
  drops_->Watch(editor_);
  RefreshStatus();
}

TOvraEditorForm::~TOvraEditorForm() = default;

void TOvraEditorForm::BuildToolBars() {
  file_bar_ = addToolBar(QStringLiteral("File"));
  file_bar_->setObjectName(QStringLiteral("File"));
  auto add = [this](const char* name, const QString& text, std::function<void()> run) {
    QAction* action = file_bar_->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    commands_[name] = action;
    return action;
  };
  add("Save", QStringLiteral("Save"), [this] { Save((QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0); });
  add("Open", QStringLiteral("Open"), [this] { Open(); });
  add("Print", QStringLiteral("Print"), [this] {
    QPrinter printer;
    printer.setDocName(file_name_);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) editor_->print(&printer);
  });
  file_bar_->addSeparator();
  add("Undo", QStringLiteral("Undo"), [this] { editor_->undo(); })->setEnabled(false);
  add("Cut", QStringLiteral("Cut"), [this] { editor_->cut(); })->setEnabled(false);
  add("Copy", QStringLiteral("Copy"), [this] { editor_->copy(); })->setEnabled(false);
  QAction* paste = add("Paste", QStringLiteral("Paste"), [this] { editor_->paste(); });
  KeepPasteCurrent(paste, [this] { return editor_->canPaste(); });
  file_bar_->addSeparator();
  add("Find", QStringLiteral("Find"), [this] { ShowFindDialog(); });
  add("Check", QStringLiteral("Check"), [] {});
  add("ShowClassBrowser", QStringLiteral("Show Class Browser"), [] { ShowScriptBrowser(true); });

  font_bar_ = addToolBar(QStringLiteral("Font Properties"));
  font_bar_->setObjectName(QStringLiteral("FontProperties"));
  font_list_ = new QFontComboBox(font_bar_);
  font_list_->setObjectName(QStringLiteral("FontName"));
  font_bar_->addWidget(font_list_);
  size_list_ = new QComboBox(font_bar_);
  size_list_->setObjectName(QStringLiteral("FontSize"));
  size_list_->setEditable(true);
  for (int size : kFontSizes) size_list_->addItem(QString::number(size));
  font_bar_->addWidget(size_list_);
  connect(font_list_, &QFontComboBox::currentFontChanged, this, [this] { ApplyFont(); });
  connect(size_list_, &QComboBox::currentTextChanged, this, [this] { ApplyFont(); });
  ShowSelectionFont();
}

QAction* TOvraEditorForm::Command(const std::string& name) const {
  auto at = commands_.find(name);
  return at == commands_.end() ? nullptr : at->second;
}

void TOvraEditorForm::SetFileName(const QString& file_name) {
  file_name_ = file_name;
  setWindowTitle(FileWindowCaption(file_name));
}

std::string TOvraEditorForm::GetText() const { return editor_->toPlainText().toStdString(); }

void TOvraEditorForm::SetText(const std::string& text) {
  Replace([&] { editor_->setPlainText(QString::fromStdString(text)); });
}

void TOvraEditorForm::Replace(const std::function<void()>& change) {
  loading_ = true;
  try {
    change();
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
  editor_->document()->setModified(false);
  RefreshStatus();
}

bool TOvraEditorForm::GetModified() const { return editor_->document()->isModified(); }

void TOvraEditorForm::SetModified(bool modified) { editor_->document()->setModified(modified); }

void TOvraEditorForm::SetReadOnlyLook(bool read_only) {
  editor_->setReadOnly(read_only);
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::Base,
                   read_only ? QColor(0xC0, 0xC0, 0xC0) : QApplication::palette().color(QPalette::Base));
  editor_->setPalette(palette);
}

void TOvraEditorForm::LimitLength() {
  if (limiting_ || max_length_ < 1) return;
  QTextDocument* document = editor_->document();
  if (document->characterCount() - 1 <= max_length_) return;
  limiting_ = true;
  // What was typed or pasted past the limit is dropped.
  QTextCursor cursor(document);
  cursor.setPosition(max_length_);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  limiting_ = false;
}

void TOvraEditorForm::RefreshStatus() {
  // While the text is replaced the editor's cursor is not yet valid: the caller refreshes after.
  if (loading_) return;
  const QTextCursor cursor = editor_->textCursor();
  panels_[0]->setText(CursorPositionText(cursor));
  const int length = static_cast<int>(editor_->toPlainText().size());
  panels_[1]->setText(length == 1 ? QStringLiteral("1 Char") : QStringLiteral("%1 Chars").arg(length));
  panels_[2]->setText(ModifiedText(GetModified()));
}

void TOvraEditorForm::ShowSelectionFont() {
  if (!font_list_ || !size_list_) return;
  refreshing_lists_ = true;
  const QFont font = editor_->currentFont();
  font_list_->setCurrentFont(font);
  size_list_->setCurrentText(QString::number(font.pointSize() > 0 ? font.pointSize() : 9));
  refreshing_lists_ = false;
}

void TOvraEditorForm::ApplyFont() {
  if (refreshing_lists_) return;
  QTextCharFormat format;
  format.setFontFamilies({font_list_->currentFont().family()});
  bool ok = false;
  const int size = size_list_->currentText().toInt(&ok);
  if (ok && size > 0) format.setFontPointSize(size);
  editor_->mergeCurrentCharFormat(format);
}

void TOvraEditorForm::New() {
  SetFileName(kUntitled);
  Replace([this] { editor_->clear(); });
}

void TOvraEditorForm::Open() {
  const TOpenChoice choice = ChooseFileToOpen(this, QString::fromLatin1(kOpenFilter), ProgramFolder());
  if (!choice.Path.isEmpty()) OpenFile(choice.Path, choice.ReadOnly);
}

bool TOvraEditorForm::OpenFile(const QString& path, bool read_only) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ModalShowMessage("Cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    return false;
  }
  const QByteArray bytes = file.readAll();
  Replace([&] {
    if (IsRtfText(bytes))
      ReadRtf(bytes, *editor_->document());
    else
      editor_->setPlainText(QString::fromUtf8(bytes));
  });
  SetFileName(path);
  editor_->setReadOnly(read_only);
  editor_->setFocus();
  return true;
}

void TOvraEditorForm::Save(bool shift_held) {
  if (shift_held || file_name_ == kUntitled) {
    SaveAs();
    return;
  }
  SaveToFile(file_name_);
}

void TOvraEditorForm::SaveAs() {
  const QString path = ChooseFileToSave(this, QString::fromLatin1(kSaveFilter), ProgramFolder(),
                                        QStringLiteral("OvraCode.ocf"), QStringLiteral("ocf"));
  if (path.isEmpty() || !ConfirmOverwrite(path)) return;
  SaveToFile(path);
}

bool TOvraEditorForm::SaveToFile(const QString& path) {
  // Rich text only where the name says so; code and text files stay plain.
  plain_text_ = QFileInfo(path).suffix().compare(QStringLiteral("rtf"), Qt::CaseInsensitive) != 0;
  const QByteArray bytes = plain_text_ ? editor_->toPlainText().toUtf8() : WriteRtf(*editor_->document());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    ModalShowMessage("Cannot save " + path.toStdString() + ": " + file.errorString().toStdString());
    return false;
  }
  file.close();
  SetFileName(path);
  SetModified(false);
  return true;
}

bool TOvraEditorForm::FindText(const QString& text, bool whole_word, bool match_case) {
  QTextDocument::FindFlags flags;
  if (whole_word) flags |= QTextDocument::FindWholeWords;
  if (match_case) flags |= QTextDocument::FindCaseSensitively;
  QTextCursor from = editor_->textCursor();
  if (from.hasSelection()) from.setPosition(from.selectionEnd());
  const QTextCursor hit = editor_->document()->find(text, from, flags);
  if (hit.isNull()) {
    ModalShowMessage(text.toStdString() + " not found.");
    return false;
  }
  editor_->setTextCursor(hit);
  return true;
}

void TOvraEditorForm::ShowFindDialog() {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("FindDialog"));
  dialog.setWindowTitle(QStringLiteral("Find"));
  auto* text = new QLineEdit(&dialog);
  text->setObjectName(QStringLiteral("FindText"));
  text->setText(editor_->textCursor().selectedText());
  auto* whole = new QCheckBox(QStringLiteral("Match &whole word only"), &dialog);
  auto* match_case = new QCheckBox(QStringLiteral("Match &case"), &dialog);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* next = buttons->addButton(QStringLiteral("&Find Next"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  next->setDefault(true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(text);
  layout->addWidget(whole);
  layout->addWidget(match_case);
  layout->addWidget(buttons);
  connect(next, &QPushButton::clicked, &dialog,
          [&] { FindText(text->text(), whole->isChecked(), match_case->isChecked()); });
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.adjustSize();
  // At the editor's top right.
  const QPoint corner = editor_->mapToGlobal(QPoint(editor_->width() - dialog.width(), 0));
  dialog.move(corner);
  dialog.exec();
}

void TOvraEditorForm::ShowModal() {
  QEventLoop loop;
  const auto closed = connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  setWindowModality(Qt::ApplicationModal);
  show();
  activateWindow();
  std::function<void()> previous = OnClose;
  OnClose = [&loop, previous] {
    if (previous) previous();
    loop.quit();
  };
  if (isVisible()) loop.exec();
  OnClose = previous;
  disconnect(closed);
}

void TOvraEditorForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  RefreshStatus();
  SaveToolBarPlaces();
  // A file named as the program's first argument is opened.
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1 && QFileInfo(arguments[1]).isFile()) OpenFile(arguments[1], false);
}

void TOvraEditorForm::keyPressEvent(QKeyEvent* event) {
  // Escape, which the editor leaves to its window, closes it as the frame's button does.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TOvraEditorForm::closeEvent(QCloseEvent* event) {
  SaveToolBarPlaces();
  event->accept();
  QMainWindow::closeEvent(event);
  if (OnClose) OnClose();
}

void TOvraEditorForm::SaveToolBarPlaces() {
  try {
    TRegistry registry;
    if (!registry.OpenKey(kOvraEditRegistryKey, true)) return;
    const QByteArray state = saveState();
    registry.WriteBinaryData(kToolBarValue, state.constData(), static_cast<int>(state.size()));
  } catch (const std::exception&) {
    // The places are a convenience: the window works without them.
  }
}

void TOvraEditorForm::LoadToolBarPlaces() {
  try {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(kOvraEditRegistryKey) || !registry.ValueExists(kToolBarValue)) return;
    const std::vector<std::uint8_t> bytes = registry.ReadBinary(kToolBarValue);
    restoreState(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  } catch (const std::exception&) {
    // Damaged places: the default layout.
  }
}

}  // namespace qv
