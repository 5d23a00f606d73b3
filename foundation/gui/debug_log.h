#pragma once
// TDebugLog: the process's "Program and Configuration Errors" window, one multi-line text in
// which program and configuration errors collect as lines. It is a top-level window of its
// own, never owned by a main window; closing it only hides it, and it keeps its lines until
// the program ends. Activating the window ends the flashing of its caption.
//
// GUI thread only; needs a QApplication.

#include <QWidget>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace qv {

class TDebugLog : public QWidget {
  Q_OBJECT

public:
  // The number of characters the text holds before its oldest lines go.
  static constexpr int kDefaultMaxLength = 1 << 20;

  explicit TDebugLog(QWidget* parent = nullptr);
  ~TDebugLog() override;

  // The process-wide window, null before it is made and after it is destroyed.
  static TDebugLog* Instance();
  // The process-wide window, made now when there is none. It belongs to the process and is
  // freed by DestroyInstance, which runs when the application object goes.
  static TDebugLog* CreateInstance();
  static void DestroyInstance();

  // Shows the window (restored when it was minimised) without taking the activation or the
  // focus from the active window, also where the window system activates every window it
  // shows.
  void ShowInactive();
  // Appends the text as one more line (a text with line breaks gives several). When the text
  // would hold more than MaxLength characters, its oldest lines are removed first; a line
  // longer than the whole text may hold is cut to fit.
  void AddLine(const std::string& text);
  // Flashes the caption once in the window's life, and only while it is not the active
  // window; true when it flashed now.
  bool Flash();
  bool Flashed() const { return flashed_; }

  // The lines of the text, oldest first.
  std::vector<std::string> Lines() const;
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int max_length);
  QPlainTextEdit* Memo1() const { return memo_; }

private:
  void RemoveFirstLine();
  int TextLength() const;

  QPlainTextEdit* memo_;
  int max_length_ = kDefaultMaxLength;
  bool flashed_ = false;
};

}  // namespace qv
