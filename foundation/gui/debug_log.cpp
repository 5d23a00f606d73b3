#include "foundation/gui/debug_log.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {
namespace {

TDebugLog* g_instance = nullptr;

}  // namespace

TDebugLog::TDebugLog(QWidget* parent) : QWidget(parent, Qt::Window), memo_(new QPlainTextEdit(this)) {
  setObjectName("DebugLog");
  setWindowTitle("Program and Configuration Errors");
  setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  resize(614, 327);
  // The window comes up beside the user's work without taking the focus, and closing it
  // must not end a program whose other windows are hidden.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_QuitOnClose, false);

  memo_->setObjectName("Memo1");
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setUndoRedoEnabled(false);
  memo_->clear();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo_);
}

TDebugLog::~TDebugLog() {
  if (g_instance == this) g_instance = nullptr;
}

TDebugLog* TDebugLog::Instance() { return g_instance; }

TDebugLog* TDebugLog::CreateInstance() {
  if (!g_instance) {
    g_instance = new TDebugLog();
    // Freed before the application object that every widget needs.
    qAddPostRoutine(&TDebugLog::DestroyInstance);
  }
  return g_instance;
}

void TDebugLog::DestroyInstance() { delete g_instance; }

int TDebugLog::TextLength() const {
  const QTextDocument* doc = memo_->document();
  // The document counts one paragraph separator more than its text has.
  return std::max(0, doc->characterCount() - 1);
}

void TDebugLog::RemoveFirstLine() {
  QTextDocument* doc = memo_->document();
  QTextCursor cursor(doc->firstBlock());
  if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

void TDebugLog::AddLine(const std::string& text) {
  QString line = QString::fromStdString(text);
  line.replace("\r\n", "\n");
  line.replace('\r', '\n');
  if (line.size() > max_length_) line.truncate(max_length_);
  // A new line costs its characters and the line break in front of it.
  while (!memo_->document()->isEmpty() && TextLength() + 1 + line.size() > max_length_) RemoveFirstLine();
  memo_->appendPlainText(line);
}

void TDebugLog::ShowInactive() {
  QWidget* active = QApplication::activeWindow();
  // A window the user minimised comes back to the screen too, in its last size and place.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  // The activation request queues behind the one the window system may make for the shown
  // window, so the window that had it keeps it (and its focused control).
  if (active && active != this) active->activateWindow();
}

bool TDebugLog::Flash() {
  if (flashed_ || isActiveWindow()) return false;
  QApplication::alert(this, 0);
  flashed_ = true;
  return true;
}

std::vector<std::string> TDebugLog::Lines() const {
  std::vector<std::string> lines;
  if (memo_->document()->isEmpty()) return lines;
  for (QTextBlock block = memo_->document()->firstBlock(); block.isValid(); block = block.next())
    lines.push_back(block.text().toStdString());
  return lines;
}

void TDebugLog::SetMaxLength(int max_length) { max_length_ = std::max(1, max_length); }

}  // namespace qv
