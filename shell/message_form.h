#pragma once
// The program's message box with extra buttons: the standard box laid out anew in the
// dialog units of its font (margins, spacing and button sizes from the font's average
// character size), offering any of the standard buttons plus extra buttons with free
// captions that answer 100, 101, ... in the order of their captions. ModalMessageDlg and
// ModalShowMessage use the same box, so every box of the program looks and answers alike.

#include <QDialog>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/modal_message.h"

namespace qv {

// The result of the first extra button; the next ones count on.
constexpr int kFirstExtraButtonResult = 100;

class TMessageForm : public QDialog {
public:
  TMessageForm();

  int HelpContext() const { return help_context_; }
  void SetHelpContext(int context) { help_context_ = context; }
  const std::string& HelpFile() const { return help_file_; }
  void SetHelpFile(const std::string& file) { help_file_ = file; }

  // The button Enter presses (null when none) and the one Esc presses (null: Esc does nothing).
  QPushButton* DefaultButton() const { return default_button_; }
  QPushButton* EscapeButton() const { return escape_button_; }

  // The standard layout values, in pixels of the box's font (for the box's own layout and for
  // callers that place things beside it).
  struct TLayout {
    int HorzMargin = 0, VertMargin = 0, HorzSpacing = 0, VertSpacing = 0;
    int ButtonWidth = 0, ButtonHeight = 0, ButtonSpacing = 0;
  };
  const TLayout& Layout() const { return layout_; }

  // The whole message, also when the box shows it without its middle.
  const QString& Message() const { return message_; }
  // What Copy (Ctrl+C) puts on the clipboard: the selected part of the text, else (or when the
  // selection takes in the left-out middle) the whole message.
  QString CopiedText() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Closing the box without a button answers Cancel.
  void reject() override;

private:
  friend std::unique_ptr<TMessageForm> CreateCustomMessageDialog(const std::string&, TMsgDlgType, TMsgDlgButtons,
                                                                 const std::vector<std::string>&);
  void HelpClicked();

  int help_context_ = 0;
  std::string help_file_;
  QPushButton* default_button_ = nullptr;
  QPushButton* escape_button_ = nullptr;
  TLayout layout_;
  QString message_;
};

// Builds the box, unshown and unparented, centred on the screen. Its caption is "Warning",
// "Error", "Information" or "Confirm" by type, the application's name for mtCustom; types
// other than mtCustom show the style's matching icon (an image named "Image"); the text is a
// word-wrapped, selectable plain-text label named "Message", at most half the screen wide, whose
// words wider than that break anywhere; a text higher than the screen's available area allows
// shows its beginning and end around an ellipsis (Copy still gives it whole), so the box never
// grows past that area. The standard buttons of the set bits come
// first in bit order (named "Yes", "No", "OK", ... and answering their modal results), then the
// extra buttons, unless the first extra caption is empty. Enter is OK, else Yes, else Retry;
// Esc is Cancel, else No, else OK. Help shows the box's help topic and leaves the box open.
std::unique_ptr<TMessageForm> CreateCustomMessageDialog(const std::string& message, TMsgDlgType type,
                                                        TMsgDlgButtons buttons,
                                                        const std::vector<std::string>& extra_captions = {});

// Shows the box application-modal inside the modal state of the active session's main window
// and answers the result of the button pressed. `left` and `top` of 0 or more place the box
// there; -1 leaves it centred.
int CustomMessageDlgPosHelp(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int help_context,
                            int left, int top, const std::string& help_file,
                            const std::vector<std::string>& extra_captions = {});
// The same, centred and without a help file.
int CustomMessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int help_context,
                     const std::vector<std::string>& extra_captions = {});

// What the Help button of a box asks: shows topic `context` of `help_file` (empty: the
// program's help file). Installed by the program's start-up; none: Help does nothing.
using THelpRouter = std::function<void(int context, const std::string& help_file)>;
THelpRouter SetMessageHelpRouter(THelpRouter router);
// Asks the installed router for topic `context` of `help_file`; nothing when none is installed.
void RouteHelp(int context, const std::string& help_file);

}  // namespace qv
