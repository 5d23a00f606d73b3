/*
 * Supplies the plumbing of a text editor window as free functions, a drop filter and a table of
 * named commands. MakeCommands fills the table and comes first: AddMenus, OnCommand and
 * OnEditCommands then look actions up by name. A triggered command runs its step through
 * RunCommand, which turns an exception into a message. The status texts are worked out from the
 * cursor and the document's layout at the time of the call.
 */
#include "controls/text_window_support.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>
#include <QUrl>

#include "config/session_list.h"
#include "foundation/modal_message.h"
#include "platform/messages/messages.h"

namespace qv {

QString LineColText(int line, int column) { return QString::asprintf("Line: %3d   Col: %3d", line, column); }

QString ModifiedText(bool modified) { return modified ? QStringLiteral("Modified") : QString(); }

TTextPosition SelectionStartPosition(const QTextCursor& cursor) {
  TTextPosition at;
  const QTextDocument* document = cursor.document();
  if (!document) return at;
  const int position = cursor.selectionStart();
  const QTextBlock block = document->findBlock(position);
  if (!block.isValid()) return at;
  // The document's layout counts the lines of every paragraph laid out so far.
  at.Line = std::max(0, block.firstLineNumber());
  int line_start = block.position();
  // A paragraph not laid out yet has no lines to ask; the column is then counted from the start of
  // the paragraph.
  if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (line.isValid()) {
      at.Line += line.lineNumber();
      line_start = block.position() + line.textStart();
    }
  }
  at.Column = position - line_start;
  return at;
}

QString CursorPositionText(const QTextCursor& cursor) {
  const TTextPosition at = SelectionStartPosition(cursor);
  return LineColText(at.Line + 1, at.Column + 1);
}

QLabel* AddStatusPanel(QStatusBar& bar, int width, Qt::Alignment alignment) {
  auto* panel = new QLabel(&bar);
  panel->setFixedWidth(width);
  panel->setAlignment(alignment);
  bar.addWidget(panel);
  return panel;
}

QString FileWindowCaption(const QString& file_name) {
  // Both texts go in with one arg call, so a "%2" inside a file name is not taken for the title's
  // place.
  return QStringLiteral("%1 - %2").arg(QFileInfo(file_name).fileName(),
                                       QString::fromStdString(SessionHooks().ApplicationTitle));
}

QStringList FileDialogFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      patterns << trimmed;
      if (trimmed.toLower() != trimmed) patterns << trimmed.toLower();
    }
    QString name = parts[i];
    // The caption's own pattern list gives way to the toolkit's.
    if (const qsizetype open = name.indexOf(QLatin1Char('(')); open > 0) name = name.left(open).trimmed();
    filters << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  // A filter without any "|" makes no pair and is passed on whole.
  if (filters.isEmpty() && !filter.isEmpty()) filters << filter;
  return filters;
}

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

TOpenChoice ChooseFileToOpen(QWidget* parent, const QString& filter, const QString& folder) {
  QFileDialog dialog(parent, QStringLiteral("Open"), folder);
  dialog.setObjectName(QString::fromLatin1(kOpenDialogName));
  // The read-only box below needs the toolkit's own dialog: a native one has no grid layout to put
  // it in.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(FileDialogFilters(filter));
  auto* read_only = new QCheckBox(QStringLiteral("Open as &read-only"), &dialog);
  read_only->setObjectName(QString::fromLatin1(kOpenReadOnlyName));
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(read_only, grid->rowCount(), 0, 1, grid->columnCount());
  // The choice starts empty, so leaving early on a cancelled dialog answers an empty Path.
  TOpenChoice choice;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return choice;
  choice.Path = dialog.selectedFiles().first();
  choice.ReadOnly = read_only->isChecked();
  return choice;
}

QString ChooseFileToSave(QWidget* parent, const QString& filter, const QString& folder, const QString& file_name,
                         const QString& default_suffix) {
  QFileDialog dialog(parent, QStringLiteral("Save As"), folder);
  dialog.setObjectName(QString::fromLatin1(kSaveDialogName));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The caller asks before overwriting, in the program's own words.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(FileDialogFilters(filter));
  if (!default_suffix.isEmpty()) dialog.setDefaultSuffix(default_suffix);
  // Only the bare name is proposed; a path in file_name would otherwise lead the dialog away from
  // folder.
  if (!file_name.isEmpty()) dialog.selectFile(QFileInfo(file_name).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool CheckFileSave(bool modified, const QString& file_name, const std::function<void()>& save_as) {
  if (!modified) return true;
  switch (ModalMessageDlg("Save changes to " + file_name.toStdString() + "?", mtConfirmation, mbYesNoCancel)) {
    case mrYes:
      if (save_as) save_as();
      return true;
    case mrNo: return true;
    // Cancel, like any answer other than Yes or No, stops the caller's operation.
    default: return false;
  }
}

bool ConfirmOverwrite(const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  return ModalMessageDlg("OK to overwrite " + path.toStdString(), mtConfirmation, mbYesNo) == mrYes;
}

// Null data gives an empty list. In a mixed drop the URLs that are not local files are left out
// and the rest still count.
QStringList DroppedLocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

TFileDropFilter::TFileDropFilter(QObject* parent, std::function<void(const QStringList& files)> on_drop)
    : QObject(parent), on_drop_(std::move(on_drop)) {}

void TFileDropFilter::Watch(QWidget* widget) {
  if (!widget) return;
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
  // Drag events over a scroll area arrive at its viewport, not at the area itself, so both must
  // accept drops and carry the filter.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    area->viewport()->setAcceptDrops(true);
    area->viewport()->installEventFilter(this);
  }
}

bool TFileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. The enter
      // event has to be accepted, or no moves and no drop follow.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DroppedLocalFiles(drag->mimeData()).isEmpty()) break;
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = DroppedLocalFiles(drop->mimeData());
      if (files.isEmpty()) break;
      // Copy is set so that the drag's source is not told to move its files. Answering true keeps
      // the event from the widget, which might otherwise insert the file's URL as text.
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      if (on_drop_) on_drop_(files);
      return true;
    }
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void KeepPasteCurrent(QAction* paste, std::function<bool()> can_paste) {
  if (!paste || !can_paste) return;
  // The lambda holds its own copy of can_paste, as it outlives this call. With paste as the
  // connection's context, deleting the action ends the updates.
  auto update = [action = QPointer<QAction>(paste), can_paste] {
    if (action) action->setEnabled(can_paste());
  };
  QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, paste, update);
  update();
}

// --- Named commands ---------------------------------------------------------------------------------

QAction* TTextWindowCommands::Command(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : it->second;
}

QToolBar* TTextWindowCommands::ToolBar(const std::string& caption) const {
  auto it = toolbars_.find(caption);
  return it == toolbars_.end() ? nullptr : it->second;
}

// The window owns the actions; the map only points to them. If two rows share a name, the later
// one is what Command finds.
void TTextWindowCommands::MakeCommands(QWidget& window, std::span<const TTextCommandFacts> commands) {
  for (const TTextCommandFacts& facts : commands) {
    auto* action = new QAction(QString::fromUtf8(facts.caption), &window);
    action->setObjectName(facts.name);
    action->setToolTip(QString::fromUtf8(facts.hint));
    action->setStatusTip(QString::fromUtf8(facts.hint));
    action->setCheckable(facts.checkable);
    // The key must not be null: an empty string stands for no shortcut. Qt makes a shortcut work
    // only once its action is on a widget, such as a menu.
    if (facts.key[0]) action->setShortcut(QKeySequence(QString::fromUtf8(facts.key)));
    commands_[facts.name] = action;
  }
}

void TTextWindowCommands::AddMenus(QWidget& window, QMenuBar& bar, std::span<const TTextBarFacts> menus,
                                   const std::function<void()>& edit_menu_shown) {
  for (const TTextBarFacts& facts : menus) {
    QMenu* menu = bar.addMenu(QString::fromUtf8(facts.caption));
    for (const char* name : facts.commands) {
      // Names without an action are passed over, so windows with fewer commands can use the same
      // table.
      if (std::string_view(name) == "|")
        menu->addSeparator();
      else if (QAction* action = Command(name))
        menu->addAction(action);
    }
    // The caption has to be exactly "Edit"; "&Edit" would not match, and the hook would never run.
    if (edit_menu_shown && std::string_view(facts.caption) == "Edit")
      QObject::connect(menu, &QMenu::aboutToShow, &window, edit_menu_shown);
  }
}

void TTextWindowCommands::OnCommand(QWidget& window, const char* name, std::function<void()> step) {
  // The command must have been made before this call. Since triggered is used rather than toggled,
  // setChecked on a checkable action does not run the step.
  QObject::connect(Command(name), &QAction::triggered, &window, [step = std::move(step)] { RunCommand(step); });
}

// The steps hold references to the window and the editor, so the editor must live as long as these
// commands can be triggered. All eight names need an action from MakeCommands.
void TTextWindowCommands::OnEditCommands(QWidget& window, QTextEdit& editor, std::function<void(QPrinter&)> print) {
  OnCommand(window, "Print1", [&window, print = std::move(print)] {
    QPrinter printer;
    QPrintDialog dialog(&printer, &window);
    if (dialog.exec() == QDialog::Accepted) print(printer);
  });
  OnCommand(window, "Undo1", [&editor] { editor.undo(); });
  OnCommand(window, "Redo1", [&editor] { editor.redo(); });
  OnCommand(window, "Cut1", [&editor] { editor.cut(); });
  OnCommand(window, "Copy1", [&editor] { editor.copy(); });
  OnCommand(window, "Paste1", [&editor] { editor.paste(); });
  // textCursor() answers a copy, but removing through it edits the document itself. The clipboard
  // is left alone, unlike with Cut1.
  OnCommand(window, "Clear1", [&editor] { editor.textCursor().removeSelectedText(); });
  OnCommand(window, "SelectAll1", [&editor] { editor.selectAll(); });
}

// Qt does not support exceptions passing out of a slot into its event loop, so all of them are
// caught here.
void TTextWindowCommands::RunCommand(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
}

}  // namespace qv
