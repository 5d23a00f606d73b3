#pragma once
// What the text editor windows (the memo window, the rich-text window, the script editor) share:
// the status texts of the caret and the modified state, the caption of a window showing a file,
// the open and save dialogs, the handling of files dropped on the window, Paste kept current
// with the clipboard, the questions before losing changes or overwriting a file, and the named
// commands with their menus and tool bars.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>

class QAction;
class QLabel;
class QMenuBar;
class QMimeData;
class QPrinter;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QWidget;

namespace qv {

// --- Status texts ---------------------------------------------------------------------------------

// "Line: %3d   Col: %3d" of a one-based line and column.
QString LineColText(int line, int column);
// The modified panel's text: "Modified" or nothing.
QString ModifiedText(bool modified);

// A zero-based line and column.
struct TTextPosition {
  int Line = 0;
  int Column = 0;
};
// Where the selection of `cursor` starts: the line as the editor lays the text out (a wrapped
// paragraph has several) and the column from that line's start.
TTextPosition SelectionStartPosition(const QTextCursor& cursor);
// The position text of `cursor`'s selection start ("Line: …   Col: …", one-based).
QString CursorPositionText(const QTextCursor& cursor);

// Adds a panel of `width` pixels (a label) to the status bar.
QLabel* AddStatusPanel(QStatusBar& bar, int width, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// "%s - %s": the name of `file_name` without its folder and the application title.
QString FileWindowCaption(const QString& file_name);

// --- File dialogs ---------------------------------------------------------------------------------

// A filter of the form "Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT" as the
// toolkit's name filters; the patterns match in either case.
QStringList FileDialogFilters(const QString& filter);
// The program's folder, where the file dialogs start.
QString ProgramFolder();

// The object names of the dialogs and of the open dialog's read-only box (tests find them).
constexpr const char* kOpenDialogName = "OpenDialog";
constexpr const char* kSaveDialogName = "SaveDialog";
constexpr const char* kOpenReadOnlyName = "OpenReadOnly";

struct TOpenChoice {
  QString Path;           // empty when cancelled
  bool ReadOnly = false;  // the "Open as read-only" box was ticked
};
// The open dialog (the toolkit's own) for an existing file, starting in `folder`.
TOpenChoice ChooseFileToOpen(QWidget* parent, const QString& filter, const QString& folder);
// The save dialog, starting in `folder` with `file_name` proposed; `default_suffix` is added to
// a name without one. Empty when cancelled. The dialog itself does not ask about overwriting.
QString ChooseFileToSave(QWidget* parent, const QString& filter, const QString& folder, const QString& file_name,
                         const QString& default_suffix);

// --- Questions ------------------------------------------------------------------------------------

// When `modified`, asks "Save changes to <file_name>?" with Yes, No and Cancel; Yes runs
// `save_as`. False when the user chose Cancel: the caller ends its operation without a word.
bool CheckFileSave(bool modified, const QString& file_name, const std::function<void()>& save_as);
// True when `path` does not exist or the user answers Yes to "OK to overwrite <path>".
bool ConfirmOverwrite(const QString& path);

// --- Dropped files and the clipboard ----------------------------------------------------------------

// The local files a drag or drop carries (none for other data).
QStringList DroppedLocalFiles(const QMimeData* data);

// Takes drags of local files over the watched widgets (the widget and, for a scroll area, its
// viewport) and hands the files of a drop to `on_drop`; other drags reach the widget as before.
class TFileDropFilter : public QObject {
public:
  TFileDropFilter(QObject* parent, std::function<void(const QStringList& files)> on_drop);
  void Watch(QWidget* widget);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::function<void(const QStringList&)> on_drop_;
};

// Keeps `paste` enabled exactly when `can_paste` answers true: asked now and whenever the
// clipboard's content changes (for as long as `paste` lives).
void KeepPasteCurrent(QAction* paste, std::function<bool()> can_paste);

// --- Named commands ---------------------------------------------------------------------------------

// A command of an editor window: its name (the action's object name), caption, hint (tool tip
// and status tip), shortcut text ("" for none) and whether it toggles.
struct TTextCommandFacts {
  const char* name;
  const char* caption;
  const char* hint;
  const char* key;
  bool checkable = false;
};
// A menu or tool bar: its caption and its commands by name ("|" a separator in a menu).
struct TTextBarFacts {
  const char* caption;
  std::initializer_list<const char*> commands;
};

// The part the memo window and the rich-text window share: their commands by name, the menus
// and tool bars that list them, the commands' steps run with their failures shown, and the
// modified state of the text, which the field that opened the window reads and sets while the
// window shows.
class TTextWindowCommands {
public:
  virtual ~TTextWindowCommands() = default;
  // The command of `name`, or null.
  QAction* Command(const std::string& name) const;
  // The tool bar of `caption`, or null.
  QToolBar* ToolBar(const std::string& caption) const;
  virtual bool GetModified() const = 0;
  virtual void SetModified(bool modified) = 0;

protected:
  // Makes an action of `window` for each row.
  void MakeCommands(QWidget& window, std::span<const TTextCommandFacts> commands);
  // Adds a menu to `bar` for each row with those of its commands that exist; `edit_menu_shown`
  // runs before the "Edit" menu opens.
  void AddMenus(QWidget& window, QMenuBar& bar, std::span<const TTextBarFacts> menus,
                const std::function<void()>& edit_menu_shown);
  // Runs `step` through RunCommand whenever the command of `name` is triggered.
  void OnCommand(QWidget& window, const char* name, std::function<void()> step);
  // Connects Print1 to `print` (after the print dialog) and Undo1, Redo1, Cut1, Copy1, Paste1,
  // Clear1 and SelectAll1 to `editor`.
  void OnEditCommands(QWidget& window, QTextEdit& editor, std::function<void(QPrinter&)> print);
  // Keeps `bar` as the tool bar of `caption`.
  void KeepToolBar(const char* caption, QToolBar* bar) { toolbars_[caption] = bar; }
  // Runs a command's step; a failure is shown to the user as a message.
  static void RunCommand(const std::function<void()>& step);

private:
  std::map<std::string, QAction*> commands_;
  std::map<std::string, QToolBar*> toolbars_;
};

}  // namespace qv
