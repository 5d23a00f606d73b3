#pragma once
// TVdRMemoFrm: the memo editor window. A modal window with a larger spell-checking editor,
// the File, Edit and Find menus, the "Toolbar", "Edit" and "SpellCheck" toolbars, import and
// export of text files, printing, the spelling dialogs, search-phrase navigation and the round
// trip through the configured word processor.
//
// The window is a top-level window without a Qt parent: the form holding the field becomes its
// transient parent, so that the modal state (which disables a main window and its children)
// leaves it usable.

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

#include "controls/rich_edit_with_btn.h"
#include "controls/text_window_support.h"

class QAction;
class QMenuBar;
class QPrinter;
class QProcess;
class QToolBar;

namespace qv {

class TQvConfiguration;

// What the window's size and place under a cell are computed from.
struct TMemoPlacementInput {
  QRect Screen;             // the available screen area
  QPoint ScreenPoint;       // the cell's bottom-left corner on the screen
  QSize Cell;               // the cell's width and height
  int FontHeight = 0;       // h: the editor font's height
  int ExternalLeading = 0;  // L: its external leading
  int Lines = 0;            // the text's line count
  int EditorOffset = 0;     // from the window's top to the editor's top
  int FrameWidthExtra = 0;  // what the window adds to the editor's width (frames)
};
// The text area's height by the line rules: up to 4 lines 4L + 5h + 4 but at least the cell's
// height + 4; 5 to 30 lines (n - 1)L + nh + 4; more than 30 lines 29L + 30h + 4.
int MemoTextHeight(const TMemoPlacementInput& input);
// The window's frame rectangle: the cell's width (300 at least, the screen's at most), the
// text height plus the editor offset (the screen's at most), at the cell's left (right-aligned
// with the cell at the screen's right edge) with the text starting where the cell starts
// (flush with the screen's bottom when it would pass it).
QRect MemoWindowRect(const TMemoPlacementInput& input);

class TVdRMemoFrm : public QDialog, public TTextWindowCommands {
public:
  TVdRMemoFrm(QWidget* owner, TQvConfiguration* configuration);
  ~TVdRMemoFrm() override;

  TSpellRichEdit* Editor() const { return editor_; }
  TQvConfiguration* Configuration() const { return configuration_; }
  // The form the window is placed over and whose window is its transient parent.
  QWidget* OwnerForm() const { return owner_; }
  void SetOwnerForm(QWidget* owner) { owner_ = owner; }

  // Copies the phrases; Prev and Next are enabled exactly when there are some.
  void SetPhrases(const TSearchPhrases& phrases);
  const TSearchPhrases& SearchPhrases() const { return phrases_; }
  std::string GetText() const { return GetRichEditText(editor_); }
  void SetText(const std::string& text) { SetRichEditText(editor_, text); }
  bool GetModified() const override;
  void SetModified(bool modified) override;
  int GetMaxLength() const { return editor_->MaxLength; }
  void SetMaxLength(int length);
  bool ReadOnlyMode() const { return read_only_mode_; }
  void SetReadOnlyMode(bool read_only);
  // Refreshes the Edit menu and puts the caret at the start.
  void ResetSelection();
  // Loads the text again (dropping the colouring and the undo history), modified flag kept.
  void RefreshText();
  // The caption for the current maximum length.
  QString MemoCaption() const;

  // The commands by name ("OpenWordprocessor1", "Open1", ... "Prev", "Next") and the tool bars
  // are TTextWindowCommands'.
  QMenuBar* MenuBar() const { return menu_bar_; }
  // Recomputes the Edit menu's and the editor-change states.
  void UpdateEditMenu();
  void EditorChanged();

  // The commands' work, also for callers without the file dialogs.
  // Replaces the text with the file's; a missing file shows "<name> does not exist.".
  void OpenFile(const std::string& path);
  // Writes the text as plain text; raises naming the file on failure.
  void SaveFile(const std::string& path);
  void PrintTo(QPrinter& printer);
  // The colouring of the phrases (Refresh), Prev and Next.
  void RefreshPhrases();
  // The word processor round trip. Raises "Unable to read word processor file: …" when the
  // file does not read back, and names the program when it cannot start.
  void OpenWordProcessor();
  // Shows the word count box.
  void ShowWordCount();

  // The close hook (Sender, Action), called while the window is still visible.
  std::function<void(TVdRMemoFrm* sender)> OnMemoClose;
  // The word processor (the system component's WordProcessorPath when not set).
  std::string WordProcessorPath;
  // The pause after a failed read of the round-trip file (the user's program may still be
  // writing it): one second by default.
  static inline int ReloadPauseMs = 1000;
  // The path of the current round trip's file (empty outside one).
  const std::string& TempFileName() const { return temp_file_name_; }
  QTimer Timer1;

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void done(int result) override;

private:
  void BuildCommands();
  void SetWaiting(bool waiting);
  std::string ResolvedWordProcessor() const;

  QWidget* owner_;
  TQvConfiguration* configuration_;
  TSpellRichEdit* editor_ = nullptr;
  QMenuBar* menu_bar_ = nullptr;
  TSearchPhrases phrases_;
  bool read_only_mode_ = false;
  std::string temp_file_name_;
  QPointer<QProcess> external_process_;
  bool refreshing_ = false;
};

}  // namespace qv
