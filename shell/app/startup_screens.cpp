/*
 * Shows the start-up splash, the tip dialog and the answers to the Help menu commands. One static
 * object, installed by InstallStartupScreens, stands behind four interfaces and passes their calls
 * to the free functions here. The splash is a single window shared through a guarded pointer, so
 * progress calls that come when it is gone do nothing. The tip dialog reads its tips from the
 * session's database and keeps its place and its check box in the registry, from construction to
 * destruction. Failures in reading tips or the registry are swallowed and lead to fewer tips, the
 * first tip or the no-tips state.
 */
#include "shell/app/startup_screens.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "config/component_classes.h"
#include "config/configuration_start.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/connection/option_value.h"
#include "database/connection/qv_query.h"
#include "database/data_server/server_factory.h"
#include "foundation/modal_message.h"
#include "foundation/standard_helpers.h"
#include "foundation/system_utils.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "shell/app/about_box.h"
#include "shell/app/connections_form.h"
#include "shell/app/start_up.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/main_window_services.h"
#include "shell/modal_state.h"
#include "shell/window_message.h"

namespace qv::app {

const char* const kTipOfTheDayKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Tip of the Day";

namespace {

constexpr const char* kNoTips = "Sorry, no tips are available.";
constexpr const char* kDefaultWebAddress = "https://www.quorvia.com/";
constexpr const char* kWebFailure = "There was a problem browsing to the Quorvia, Inc. web site.";

// The QPointer becomes null by itself when the form is destroyed, so a splash closed by any route
// reads as no splash rather than as a dangling pointer.
QPointer<TSplashForm>& SplashWindow() {
  static QPointer<TSplashForm> splash;
  return splash;
}

}  // namespace

// --- Splash ----------------------------------------------------------------------------------

TSplashForm::TSplashForm() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  // close() also frees the form. It must therefore be made with new, and nobody may delete it or
  // keep a plain pointer to it across a close.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Initializing...");
  setFixedSize(464, 293);
  auto* base = new QWidget(this);
  base->setObjectName("BasePanel");
  // A child widget paints its palette's Window colour only with this set; without it the white
  // below would not show.
  base->setAutoFillBackground(true);
  QPalette palette = base->palette();
  palette.setColor(QPalette::Window, Qt::white);
  base->setPalette(palette);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(base);
  auto* lines = new QVBoxLayout(base);
  auto* logo = new QLabel("Quorvia", base);
  logo->setObjectName("Logo");
  QFont logo_font("Arial", 28, QFont::Bold);
  logo->setFont(logo_font);
  logo->setAlignment(Qt::AlignCenter);
  ConfigurationVersion = new QLabel(base);
  ConfigurationVersion->setObjectName("ConfigurationVersion");
  Progress = new QLabel("Initializing legal objects (wait) ...", base);
  Progress->setObjectName("Progress");
  Progress->setFont(QFont("Arial", 9));
  QPalette navy = Progress->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  Progress->setPalette(navy);
  Version = new QLabel(QString::fromStdString("Version " + GetVersionString(true)), base);
  Version->setObjectName("Version");
  lines->addStretch();
  lines->addWidget(logo);
  lines->addStretch();
  lines->addWidget(ConfigurationVersion);
  lines->addWidget(Progress);
  lines->addWidget(Version);
  // Centres the fixed-size form: on a 1920 by 1080 screen at the origin the centre is (959, 539),
  // less (232, 146), which puts the corner at (727, 393). With no primary screen the position is
  // left to the window system.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
}

void TSplashForm::SetProgress(const std::string& text) {
  // The label holds the escaped text, so the comparison comes after escaping. Repeated text costs
  // no paint.
  const QString shown = QString::fromStdString(EscapeAmpersands(text));
  if (shown == Progress->text()) return;
  Progress->setText(shown);
  // Paints at once: setText only schedules a paint, which would wait for the event loop while
  // start-up work is running.
  Progress->repaint();
}

bool TSplashForm::event(QEvent* event) {
  if (event->type() == TWindowMessageEvent::TypeOf(kMsgCloseSplash)) {
    close();
    return true;
  }
  return QWidget::event(event);
}

// Does nothing while a splash exists, so there is at most one current splash. The configuration is
// not used.
void ShowSplash(TQvConfiguration&) {
  QPointer<TSplashForm>& splash = SplashWindow();
  if (splash) return;
  splash = new TSplashForm();
  splash->show();
  splash->repaint();
}

// The window closes later, when event() receives the posted message, but the shared pointer is
// emptied at once. From here on Splash() is null and progress texts are dropped, even if the old
// window is still on the screen.
void CloseSplash() {
  QPointer<TSplashForm>& splash = SplashWindow();
  if (!splash) return;
  PostWindowMessage(splash.data(), new TWindowMessageEvent(kMsgCloseSplash));
  splash = nullptr;
}

TSplashForm* Splash() { return SplashWindow().data(); }

// --- Tip of the Day ----------------------------------------------------------------------------

TTipOfTheDay::TTipOfTheDay(std::vector<std::string> tips, QWidget* parent) : QDialog(parent), tips_(std::move(tips)) {
  setWindowTitle("Tip Of The Day");
  auto* panel = new QWidget(this);
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  auto* panel_layout = new QVBoxLayout(panel);
  lTitle = new QLabel("Oops...", panel);
  QFont bold = lTitle->font();
  bold.setBold(true);
  lTitle->setFont(bold);
  mTip = new QPlainTextEdit(panel);
  mTip->setReadOnly(true);
  lNoTips = new QLabel(panel);
  lNoTips->hide();
  panel_layout->addWidget(lTitle);
  panel_layout->addWidget(mTip);
  panel_layout->addWidget(lNoTips);
  cbShowTips = new QCheckBox("Show Tips at Startup", this);
  bbNext = new QPushButton("Next Tip", this);
  bbPrev = new QPushButton("Prev Tip", this);
  bbFirst = new QPushButton("First Tip", this);
  bbLast = new QPushButton("Last Tip", this);
  bClose = new QPushButton("Close", this);
  bClose->setDefault(true);
  // The tags are the steps ShowTip understands; 2 is left out because it means "stay" and is used
  // by the constructor alone. Auto-default is off so that Enter stays with Close. The tag is
  // captured by an initializer because it is a structured binding.
  for (auto [button, tag] : {std::pair{bbFirst, 0}, {bbPrev, 1}, {bbNext, 3}, {bbLast, 4}}) {
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, tag = tag] { ShowTip(tag); });
  }
  connect(bClose, &QPushButton::clicked, this, [this] { done(1); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cbShowTips);
  buttons->addStretch();
  for (QPushButton* button : {bbFirst, bbPrev, bbNext, bbLast, bClose}) buttons->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addLayout(buttons);
  // At least its usual size, and as wide as its check box and buttons need in the font shown.
  setFixedSize(sizeHint().expandedTo(QSize(432, 224)));

  // The default is set before the registry is read, so a missing key or value leaves the box
  // ticked.
  cbShowTips->setChecked(true);
  const bool read = IgnoreFailure("an unreadable place starts at the first tip", [this] {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(kTipOfTheDayKey)) return;
    if (registry.ValueExists("LastTip")) index_ = registry.ReadInteger("LastTip");
    if (registry.ValueExists("ShowTips")) cbShowTips->setChecked(registry.ReadBool("ShowTips"));
  });
  // A missing key is no failure and keeps the index as it was. A failure on either value discards
  // the place, even when LastTip had already been read.
  if (!read) index_ = 0;
  if (tips_.empty()) {
    ShowNoTips();
    return;
  }
  // The destructor stores the place one past the tip last shown, so this also does the wrap: with
  // 5 tips, closing on index 4 stores 5, and the next dialog starts at 0.
  if (index_ < 0 || index_ >= static_cast<int>(tips_.size())) index_ = 0;
  ShowTip(2);
}

// Saves the place as the index plus one, so the next dialog opens on the following tip. The check
// box can still be read here because Qt deletes child widgets only in the base class destructor.
// The failure must be swallowed, as an exception leaving a destructor ends the process.
TTipOfTheDay::~TTipOfTheDay() {
  if (index_ < 0) index_ = 0;
  IgnoreFailure("a registry that cannot be written forgets the place", [this] {
    TRegistry registry;
    if (!registry.OpenKey(kTipOfTheDayKey, true)) return;
    registry.WriteBool("ShowTips", cbShowTips->isChecked());
    registry.WriteInteger("LastTip", index_ + 1);
  });
}

// Letters match in either case. The cast is needed because toupper is undefined for negative char
// values. An unknown type, or the blank that ReadTips puts in for an empty one, gets the general
// title.
std::string TTipOfTheDay::TitleOf(char type) {
  switch (std::toupper(static_cast<unsigned char>(type))) {
    case '!':
    case 'J': return "Today's joke...";
    case '#':
    case 'M': return "Today's message...";
    case '\'':
    case 'Q': return "Today's quote...";
    case '?':
    case 'K': return "Did you know...";
    case 'T':
    case '^': return "Today's tip...";
    default: return "Tip of the Day...";
  }
}

// Moves the index by the button's tag and shows that tip; any other tag shows the current one.
// Previous and next wrap round: with 5 tips, previous from 0 gives 4 and next from 4 gives 0.
void TTipOfTheDay::ShowTip(int tag) {
  const bool shown = IgnoreFailure("a tip that cannot be shown gives the no-tips state", [&] {
    const int count = static_cast<int>(tips_.size());
    if (count == 0) throw Exception(kNoTips);
    switch (tag) {
      case 0: index_ = 0; break;
      case 1: index_ = index_ <= 0 ? count - 1 : index_ - 1; break;
      case 3: index_ = index_ >= count - 1 ? 0 : index_ + 1; break;
      case 4: index_ = count - 1; break;
      default: break;
    }
    // The first character of a tip is its type and the rest its text: "JHello" shows "Hello" under
    // "Today's joke...".
    const std::string& tip = tips_.at(static_cast<std::size_t>(index_));
    mTip->setPlainText(QString::fromStdString(tip.substr(1)));
    lTitle->setText(QString::fromStdString(TitleOf(tip.empty() ? ' ' : tip[0])));
  });
  if (!shown) ShowNoTips();
}

// Final for the dialog: nothing shows the tip box or enables the four buttons again. Close and the
// check box stay usable, so the setting can still be changed.
void TTipOfTheDay::ShowNoTips() {
  for (QPushButton* button : {bbNext, bbPrev, bbFirst, bbLast}) button->setEnabled(false);
  mTip->hide();
  lTitle->setText("Oops...");
  lNoTips->setText(kNoTips);
  lNoTips->show();
}

// Each returned tip has at least its type character, which ShowTip relies on. The list is declared
// outside the guarded block, so a failure part way keeps the tips read before it.
std::vector<std::string> TTipOfTheDay::ReadTips(TQvConfiguration& session) {
  std::vector<std::string> tips;
  IgnoreFailure("a tips table that cannot be read shows no tips", [&] {
    TSystemComponent* system = session.SystemComponentObject();
    if (!system || system->TipsTableName().empty()) return;
    ComPtr<IQvQuery> query = NewQuery(session, "");
    query->GetSQL().Add("select tip_number, tip_type, tip from " +
                        QualifyTableName(&session, system->TipsTableName(), ""));
    query->Open();
    for (; !query->GetEOF(); query->Next()) {
      // The guard covers one row only and Next() stands outside it, so a bad row is passed over
      // and the loop goes on.
      IgnoreFailure("a tip that cannot be read is skipped", [&] {
        const std::string type = query->GetField(1).AsString();
        const std::string text = query->GetField(2).AsString();
        // Only the first character of the type is kept: "Quote" with "Hi" becomes "QHi". An empty
        // type becomes a blank, and an empty text the no-tips sentence.
        tips.push_back((type.empty() ? std::string(" ") : type.substr(0, 1)) + (text.empty() ? kNoTips : text));
      });
    }
    query->Close();
  });
  return tips;
}

// Does not look at the ShowTips value; whether to call it is up to the caller. The place is saved
// when the dialog goes out of scope after exec().
void ShowTipOfTheDay(TQvConfiguration& session) {
  TTipOfTheDay dialog(TTipOfTheDay::ReadTips(session), QApplication::activeWindow());
  dialog.exec();
}

// --- Help commands -------------------------------------------------------------------------------

std::string MakerWebAddress() { return ReadOptionValue("Web Site", Variant(kDefaultWebAddress)).ToString(); }

namespace {
TWebOpener& WebOpener() {
  static TWebOpener opener;
  return opener;
}
bool OpenWebAddress(const std::string& address) {
  if (const TWebOpener& opener = WebOpener()) return opener(address);
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}
}  // namespace

// Returns the previous opener so that a caller can put it back. An empty opener sends addresses to
// the desktop again.
TWebOpener SetWebOpener(TWebOpener opener) { return std::exchange(WebOpener(), std::move(opener)); }

namespace {

// The main windows' splash, tips and Help menu.
class TStartupScreens final : public IStartupScreens, public IStartupSplash, public IHelpCommands, public IAboutBox {
public:
  // IAboutBox: the connections window's About, for the active session when there is one.
  void ShowAboutBox(QWidget* owner) override { app::ShowAboutBox(GetActiveSession(), owner); }
  // IStartupScreens
  void ShowProgress(const std::string& text) override {
    if (TSplashForm* splash = Splash()) splash->SetProgress(text);
  }
  // The app:: qualifier is essential: without it the name would find this method and call itself
  // without end.
  void CloseSplash() override { app::CloseSplash(); }
  // Not once the program is ending: the tip waits for its reader, which would hold the end.
  void ShowTipOfTheDay(TQvConfiguration& session) override {
    if (!ApplicationShuttingDown()) app::ShowTipOfTheDay(session);
  }
  // IStartupSplash
  bool Shown() const override { return Splash() != nullptr; }
  // The new text is painted with the next paint event; Repaint() forces it at once.
  void SetConfigurationText(const std::string& text) override {
    if (TSplashForm* splash = Splash())
      splash->ConfigurationVersion->setText(QString::fromStdString(EscapeAmpersands(text)));
  }
  void Repaint() override {
    if (TSplashForm* splash = Splash()) splash->repaint();
  }
  // IHelpCommands: the desktop's help viewer opens the help file's contents for 801 to 803 (it
  // takes no keyword search or help-on-help request).
  void HelpCommand(int command, TQvConfiguration* session, QWidget* window) override {
    switch (command) {
      case cmd::HelpContents:
      case cmd::HelpSearch:
      case cmd::HelpOnHelp: ShowHelpContext(0); break;
      case cmd::HelpTipOfTheDay:
        // The tips come from the session's database, so without a session the command does
        // nothing.
        if (session) app::ShowTipOfTheDay(*session);
        break;
      case cmd::HelpAbout: app::ShowAboutBox(session, window); break;
      case cmd::HelpOnTheWeb:
        if (!OpenWebAddress(MakerWebAddress())) ModalMessageDlg(kWebFailure, mtWarning, MsgDlgButton(mbOK));
        break;
      default: break;
    }
  }
};

}  // namespace

// The object is static because the services keep plain pointers to it, which must stay valid after
// this function returns. A second call installs the same object again.
void InstallStartupScreens() {
  static TStartupScreens screens;
  MainWindowServices().StartupScreens = &screens;
  MainWindowServices().Help = &screens;
  SetStartupSplash(&screens);
  SetAboutBox(&screens);
  SessionHooks().ShowSplash = [](TQvConfiguration& session) { ShowSplash(session); };
}

}  // namespace qv::app
