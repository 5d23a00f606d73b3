#pragma once
// TOvraEditorForm: the script editor window. A rich-text editor in a fixed-pitch font with the
// "File" tool bar (Save, Open, Print, Undo, Cut, Copy, Paste, Find, Check, Show Class Browser),
// the "Font Properties" tool bar (font name and size lists), a status bar of four panels (caret
// position, length, "Modified" and one free), and the file, print and find dialogs. Files are
// saved as plain text, or as rich text when their name ends in ".rtf"; a file that begins with
// "{\rtf" opens as rich text whatever its name. The tool bars' places are kept in the user's
// registry.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <string>

class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QTextEdit;
class QToolBar;

namespace qv {

class TFileDropFilter;

// Where the tool bars' places are kept (below HKEY_CURRENT_USER).
inline constexpr const char* kOvraEditRegistryKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\OvraEdit";

class TOvraEditorForm : public QMainWindow {
public:
  explicit TOvraEditorForm(QWidget* parent = nullptr);
  ~TOvraEditorForm() override;

  QTextEdit* Editor() const { return editor_; }
  // The tool-bar commands by name: "Save", "Open", "Print", "Undo", "Cut", "Copy", "Paste",
  // "Find", "Check", "ShowClassBrowser".
  QAction* Command(const std::string& name) const;
  QToolBar* FileBar() const { return file_bar_; }
  QFontComboBox* FontList() const { return font_list_; }
  QComboBox* SizeList() const { return size_list_; }
  // Status panel 0 to 3.
  QLabel* StatusPanel(int index) const { return panels_[index]; }

  // The current file ("Untitled" for a new text); setting it shows it in the caption.
  const QString& FileName() const { return file_name_; }
  void SetFileName(const QString& file_name);
  // Back to "Untitled" for the next save, the caption kept.
  void ResetFileName() { file_name_ = kUntitled; }
  bool PlainText() const { return plain_text_; }

  std::string GetText() const;
  void SetText(const std::string& text);
  bool GetModified() const;
  void SetModified(bool modified);
  // The longest text the editor takes (below 1: no limit).
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int length) { max_length_ = length; }
  // Read-only shows a silver editor; writable the window colour.
  void SetReadOnlyLook(bool read_only);

  // The commands. New: an empty untitled text. Open: asks for a file. Save: the current file,
  // or Save As for an untitled text or with Shift held.
  void New();
  void Open();
  void Save(bool shift_held);
  void SaveAs();
  // Loads `path` (rich text when it begins "{\rtf", else plain); false when it cannot be read.
  bool OpenFile(const QString& path, bool read_only);
  // Writes the text to `path`, rich text for an ".rtf" name, else plain; false when it cannot
  // be written. The file becomes the current one and the text unmodified.
  bool SaveToFile(const QString& path);
  // Searches `text` after the selection (or from the start); selects the hit. False, after
  // telling the user "<text> not found.", when there is none.
  bool FindText(const QString& text, bool whole_word, bool match_case);
  // Shows the window modally: every main window of the session is disabled meanwhile.
  void ShowModal();

  // Told when the window closes.
  std::function<void()> OnClose;

  static constexpr const char* kUntitled = "Untitled";

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Runs `change` of the whole text, then the text counts as unmodified.
  void Replace(const std::function<void()>& change);
  void BuildToolBars();
  void RefreshStatus();
  void ShowSelectionFont();
  void ApplyFont();
  void ShowFindDialog();
  void LimitLength();
  void SaveToolBarPlaces();
  void LoadToolBarPlaces();

  QTextEdit* editor_ = nullptr;
  QToolBar* file_bar_ = nullptr;
  QToolBar* font_bar_ = nullptr;
  QFontComboBox* font_list_ = nullptr;
  QComboBox* size_list_ = nullptr;
  QLabel* panels_[4] = {};
  std::map<std::string, QAction*> commands_;
  TFileDropFilter* drops_ = nullptr;
  QString file_name_ = kUntitled;
  bool plain_text_ = false;
  int max_length_ = 0;
  bool refreshing_lists_ = false;
  bool limiting_ = false;
  bool loading_ = false;
};

}  // namespace qv
