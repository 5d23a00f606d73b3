#pragma once
// The splash window of a login, the Tip of the Day and the Help menu's commands.
//
// One splash window per process at most: ShowSplash makes it, SetProgress shows the login's
// progress on it, CloseSplash posts it the message that closes (and frees) it. The Tip of the
// Day reads the session's tips table (named by the system component's TipsTableName) and keeps
// its place and its "Show Tips at Startup" check box under the user's "Tip of the Day" key.
// GUI thread only.

#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {
class TQvConfiguration;
}

namespace qv::app {

// The splash window's own message: it closes itself.
constexpr std::uint32_t kMsgCloseSplash = 0x5337;

class TSplashForm : public QWidget {
public:
  TSplashForm();
  // Shows `text` (each "&" doubled, as labels read it) when it differs from what is shown, and
  // repaints at once.
  void SetProgress(const std::string& text);
  QLabel* Progress = nullptr;
  QLabel* Version = nullptr;
  QLabel* ConfigurationVersion = nullptr;

protected:
  bool event(QEvent* event) override;
};

// Makes and shows the splash window unless one exists.
void ShowSplash(TQvConfiguration& session);
// Posts the close message to the splash window and forgets it; nothing when there is none.
void CloseSplash();
// The splash window now; null when none.
TSplashForm* Splash();

// The registry key of the Tip of the Day ("LastTip", "ShowTips").
extern const char* const kTipOfTheDayKey;

class TTipOfTheDay : public QDialog {
public:
  // The tips, each its type character followed by its text; an empty list gives the no-tips
  // state. The place and the check box come from the registry (index 0 when unreadable).
  explicit TTipOfTheDay(std::vector<std::string> tips, QWidget* parent = nullptr);
  // Writes "ShowTips" and "LastTip" (index + 1); failures are ignored.
  ~TTipOfTheDay() override;

  // The tips of `session`'s table; empty when the table cannot be read. Failing rows are
  // skipped.
  static std::vector<std::string> ReadTips(TQvConfiguration& session);
  // The title of a tip of type `type` ("Did you know...", ...).
  static std::string TitleOf(char type);
  // Shows a tip by button tag: 0 first, 1 previous, 2 current, 3 next, 4 last (wrapping).
  void ShowTip(int tag);
  // All navigation disabled, the memo hidden, "Oops..." with "Sorry, no tips are available.".
  void ShowNoTips();
  int Index() const { return index_; }

  QLabel* lTitle = nullptr;
  QLabel* lNoTips = nullptr;
  QPlainTextEdit* mTip = nullptr;
  QCheckBox* cbShowTips = nullptr;
  QPushButton* bbNext = nullptr;
  QPushButton* bbPrev = nullptr;
  QPushButton* bbFirst = nullptr;
  QPushButton* bbLast = nullptr;
  QPushButton* bClose = nullptr;

private:
  std::vector<std::string> tips_;
  int index_ = 0;
};

// Shows the Tip of the Day for `session`, modally.
void ShowTipOfTheDay(TQvConfiguration& session);

// The maker's web address of command 806: the option "Web Site", else the program's default.
std::string MakerWebAddress();
// Opens a web address for command 806 (the desktop's browser; tests replace it); answers
// whether it opened. Null restores the desktop's. Returns the one before.
using TWebOpener = std::function<bool(const std::string& address)>;
TWebOpener SetWebOpener(TWebOpener opener);

// Installs the splash (for the login and the configuration start), the start-up screens and the
// Help menu's commands of the main windows.
void InstallStartupScreens();

}  // namespace qv::app
