#pragma once
// TRichTextForm: the rich-text editor window. A non-modal window with a spell-checking rich
// edit under a ruler of three indent markers, the File, Edit and Format menus, the toolbars of
// files, editing, paragraph format, style, font, search phrases and spelling, a status bar with
// the caret position and the modified state, files opened, saved and dropped, and printing.
//
// The window is a top-level window without a Qt parent; it deletes itself when it closes,
// after its close hook ran.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <string>

#include "controls/rich_edit_with_btn.h"
#include "controls/rtf_codec.h"
#include "controls/text_window_support.h"

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QToolBar;

namespace qv {

class TQvConfiguration;
class TFileDropFilter;

// --- The ruler's conversions between indents (points) and marker positions (pixels) ---------------

// The first-indent marker's left: trunc(FirstIndent × 4/3) + 3.
int FirstIndentMarkerLeft(int first_indent);
// The left-indent marker's left: trunc((LeftIndent + FirstIndent) × 4/3) + 3.
int LeftIndentMarkerLeft(int left_indent, int first_indent);
// The right-indent marker's left: ruler width − trunc((RightIndent + 7) × 4/3) − 5.
int RightIndentMarkerLeft(int ruler_width, int right_indent);
// The first indent of a released first-indent marker: trunc((left + DragOffset − 6) / (4/3)).
int FirstIndentFromMarker(int marker_left, int drag_offset);
// The left indent of a released left marker: trunc((left + DragOffset − 6) / (4/3)) − FirstIndent.
int LeftIndentFromMarker(int marker_left, int drag_offset, int first_indent);
// The right indent of a released right marker: trunc((width + DragOffset − left − 2) / (4/3)) − 12.
int RightIndentFromMarker(int ruler_width, int marker_left, int drag_offset);

// A paragraph's indents in points: the first line's start, the other lines' start relative to
// the first line's, the right indent.
struct TParaIndents {
  int First = 0;
  int Left = 0;
  int Right = 0;
};

// The ruler above the editor: its tick marks and its three markers.
class TRichTextRuler : public QWidget {
public:
  explicit TRichTextRuler(QWidget* parent);
  QLabel* FirstInd = nullptr;
  QLabel* LeftInd = nullptr;
  QLabel* RightInd = nullptr;
  QWidget* RulerLine = nullptr;
  // Whether the 32 tick marks are drawn (from the window's first showing on).
  bool Ticks = false;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

class TRichTextForm : public QMainWindow, public TTextWindowCommands {
public:
  TRichTextForm(QWidget* owner, TQvConfiguration* configuration);
  ~TRichTextForm() override;

  TSpellRichEdit* Editor() const { return editor_; }
  TRichTextRuler* Ruler() const { return ruler_; }
  TQvConfiguration* Configuration() const { return configuration_; }

  // Rich mode (RTF) or plain-text mode.
  void SetRichMode(bool rich);
  bool RichMode() const { return rich_mode_; }
  // The editor's content from or as bytes in the current mode (RTF, or UTF-8 text).
  void LoadFromStream(const QByteArray& bytes);
  QByteArray SaveToStream() const;
  // What the editor could not take of the RTF it loaded last (empty in plain-text mode).
  const TRtfReadReport& ReadReport() const { return read_report_; }
  void SetMaxLength(int length);
  int MaxLength() const;
  bool GetModified() const override;
  void SetModified(bool modified) override;
  void SetReadOnlyMode(bool read_only);
  bool ReadOnlyMode() const { return read_only_mode_; }
  // Copies the phrases; Prev and Next are enabled exactly when there are some.
  void SetPhrases(const TSearchPhrases& phrases);
  const TSearchPhrases& SearchPhrases() const { return phrases_; }
  // Moves the window so that the editor's top-left corner lies on `screen_point`.
  void MoveEditorTo(const QPoint& screen_point);

  const QString& FileName() const { return file_name_; }
  // The file shown; the caption follows ("<name> - <application title>").
  void SetFileName(const QString& name);

  // The commands by name ("Open1", "Save1", ..., "BoldButton", "LeftAlign", "Prev", "Next") and
  // the tool bars are TTextWindowCommands'.
  QComboBox* FontSize() const { return font_size_; }
  QComboBox* FontName() const { return font_name_; }
  QComboBox* FontColor() const { return font_color_; }
  // The status panels: the caret position and the modified state.
  QLabel* PositionPanel() const { return position_panel_; }
  QLabel* ModifiedPanel() const { return modified_panel_; }

  // The indents of the paragraph at the selection start, and setting them on the selection's
  // paragraphs.
  TParaIndents Indents() const;
  void SetIndents(const TParaIndents& indents);
  bool Updating() const { return updating_; }
  int DragOffset() const { return drag_offset_; }
  bool Dragging() const { return dragging_; }

  // Sets the controls from the selection (markers, styles, font boxes, alignment, position).
  void SelectionChange();
  // The editor-change states (modified panel, undo, redo, spelling, paste, the Edit menu).
  void EditorChanged();

  // The commands' work.
  // "Save changes to …?" before the text is replaced; false when the user cancelled.
  bool CheckFileSave();
  // Loads the file (RTF or text), which becomes the window's file; the editor is then modified
  // and, with `read_only`, read-only.
  void OpenFile(const QString& path, bool read_only = false);
  // The dialog, "OK to overwrite …" for an existing file, the text saved in the current mode.
  void SaveAs();
  // Writes the text in the current mode; raises naming the file on failure.
  void SaveFile(const QString& path);
  void PrintTo(QPrinter& printer);
  void ShowWordCount();
  // Dropped files: the changes question, then the first file opened.
  void FilesDropped(const QStringList& files);
  // The font size box's text taken for the selection (a text that is not a number shows the
  // selection's size again).
  void FontSizeChosen();

  // The close hook, run while the window still shows its text.
  std::function<void(TRichTextForm* sender)> OnClose;

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildCommands();
  void BuildBars();
  void MergeFormat(const QTextCharFormat& format);
  void SetAlignment(int tag);
  void SetBullets(bool on);
  void SetFontColour(const QColor& colour);
  void UpdateEditMenu();
  void ShowCursorPosition();
  void ApplyFormattingRect();
  void MarkerPressed(QLabel* marker, int x);
  void MarkerMoved(QLabel* marker, int x);
  void MarkerReleased(QLabel* marker, Qt::KeyboardModifiers modifiers);

  QWidget* owner_;
  TQvConfiguration* configuration_;
  TSpellRichEdit* editor_ = nullptr;
  TRichTextRuler* ruler_ = nullptr;
  QLabel* position_panel_ = nullptr;
  QLabel* modified_panel_ = nullptr;
  QLabel* third_panel_ = nullptr;
  QComboBox* font_size_ = nullptr;
  QComboBox* font_name_ = nullptr;
  QComboBox* font_color_ = nullptr;
  TFileDropFilter* drops_ = nullptr;
  TSearchPhrases phrases_;
  QString file_name_;
  QString folder_;
  bool read_only_mode_ = false;
  bool rich_mode_ = true;
  TRtfReadReport read_report_;
  bool updating_ = false;
  int drag_offset_ = 0;
  bool dragging_ = false;
  bool closing_ = false;
};

}  // namespace qv
