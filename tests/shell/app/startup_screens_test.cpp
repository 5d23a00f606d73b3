// The splash window, the Tip of the Day, the About box and the Help menu's commands, driven as a
// person does where a person drives them.

#include "shell/app/startup_screens.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "shell/app/about_box.h"
#include "shell/app/start_up.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/main_window_services.h"
#include "tests/database/login/login_test_support.h"
#include "tests/shell/app/app_doubles.h"
#include "tests/support/gui_application.h"
#include "tests/support/scratch_folder.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

// Runs `act` on the modal dialog that `show` opens, from the dialog's own event loop.
void OnNextModal(const std::function<void(QWidget&)>& act) {
  // The zero timer fires only once an event loop runs, so this must be called before the call that
  // opens the dialog. The lambda holds its own copy of `act`, since the parameter is gone by then;
  // whatever `act` captures by reference must still be alive.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    // A failed assertion here returns from the lambda alone and `act` does not run, which is why a
    // caller sets a flag inside `act` and checks it afterwards.
    ASSERT_NE(modal, nullptr);
    QApplication::setActiveWindow(modal);
    act(*modal);
  });
}

void WriteTipPlace(int last_tip) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kTipOfTheDayKey, true));
  registry.WriteInteger("LastTip", last_tip);
}

// Gives -1 both when the key cannot be opened and when it has no such value, so neither case
// passes for a stored place.
int StoredLastTip() {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(kTipOfTheDayKey) || !registry.ValueExists("LastTip")) return -1;
  return registry.ReadInteger("LastTip");
}

class StartupScreens : public ::testing::Test {
protected:
  void SetUp() override {
    // The application object comes first because Qt allows no widget without one.
    testing_support::GuiApplication();
    InstallStartupScreens();
  }
};

TEST_F(StartupScreens, OneSplashAtATimeClosedByItsOwnMessage) {
  CloseSplash();  // none open: nothing happens
  TQvConfiguration session;
  ShowSplash(session);
  TSplashForm* splash = Splash();
  ASSERT_NE(splash, nullptr);
  ShowSplash(session);
  EXPECT_EQ(Splash(), splash) << "a second splash is not made";
  EXPECT_EQ(splash->windowTitle().toStdString(), "Initializing...");
  EXPECT_EQ(splash->size(), QSize(464, 293));
  MainWindowServices().StartupScreens->ShowProgress("Smith & Jones");
  // A lone & can mark a shortcut key in Qt widget text, so a name that holds one is expected
  // doubled.
  EXPECT_EQ(splash->Progress->text().toStdString(), "Smith && Jones");
  // A QPointer turns null when its object is destroyed, so the deletion can be checked without
  // touching freed memory.
  QPointer<TSplashForm> alive(splash);
  CloseSplash();
  EXPECT_EQ(Splash(), nullptr);
  QCoreApplication::sendPostedEvents();
  // A plain sendPostedEvents() leaves deferred deletions waiting for an event loop; they are
  // delivered here only because their type is named.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull()) << "the splash closes and frees itself";
}

// Each title but the last has a punctuation mark and a letter of its own. A space, and a character
// outside the table such as 'x', get the general title.
TEST_F(StartupScreens, TipTitlesByTypeCharacter) {
  const std::vector<std::pair<char, std::string>> cases = {
      {'!', "Today's joke..."},   {'j', "Today's joke..."},  {'#', "Today's message..."}, {'M', "Today's message..."},
      {'\'', "Today's quote..."}, {'q', "Today's quote..."}, {'?', "Did you know..."},    {'k', "Did you know..."},
      {'T', "Today's tip..."},    {'^', "Today's tip..."},   {' ', "Tip of the Day..."},  {'x', "Tip of the Day..."}};
  for (const auto& [type, title] : cases) EXPECT_EQ(TTipOfTheDay::TitleOf(type), title) << type;
}

TEST_F(StartupScreens, TheTipsWrapAroundAndTheNextOpeningStartsAfterTheLastShown) {
  WriteTipPlace(3);  // as many as there are tips: the first is shown
  {
    // The first character of a tip is its type and the rest its text: "?Press F3 to find." gives
    // the title "Did you know..." and the text "Press F3 to find."
    TTipOfTheDay tips({"?Press F3 to find.", "TSave with Ctrl+S.", "!A lawyer walks into a bar."});
    tips.show();
    QApplication::setActiveWindow(&tips);
    // The key press further down needs an active window, so the test stops here if the window
    // system does not grant it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tips));
    EXPECT_EQ(tips.Index(), 0);
    EXPECT_EQ(tips.lTitle->text().toStdString(), "Did you know...");
    EXPECT_EQ(tips.mTip->toPlainText().toStdString(), "Press F3 to find.");
    QTest::mouseClick(tips.bbPrev, Qt::LeftButton);
    EXPECT_EQ(tips.Index(), 2) << "Prev on the first shows the last";
    EXPECT_EQ(tips.lTitle->text().toStdString(), "Today's joke...");
    QTest::mouseClick(tips.bbNext, Qt::LeftButton);
    EXPECT_EQ(tips.Index(), 0) << "Next on the last shows the first";
    // Two clicks go from index 0 by way of 1 to 2, so the dialog closes on the last tip.
    QTest::mouseClick(tips.bbNext, Qt::LeftButton);
    QTest::mouseClick(tips.bbNext, Qt::LeftButton);
    EXPECT_EQ(tips.Index(), 2);
    // The click clears the box, which is read back below as a false "ShowTips".
    QTest::mouseClick(tips.cbShowTips, Qt::LeftButton);
    QTest::keyClick(&tips, Qt::Key_Escape);
    EXPECT_FALSE(tips.isVisible());
  }
  // The stored place counts from one: index 2 is written as 3. That is also the value this test
  // began with, which as an index lies past the end of three tips and so wraps to 0.
  EXPECT_EQ(StoredLastTip(), 3);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(kTipOfTheDayKey));
  EXPECT_FALSE(registry.ReadBool("ShowTips"));
}

TEST_F(StartupScreens, WithoutTipsTheDialogSaysSoAndOffersNoNavigation) {
  TTipOfTheDay tips({});
  EXPECT_EQ(tips.lTitle->text().toStdString(), "Oops...");
  EXPECT_EQ(tips.lNoTips->text().toStdString(), "Sorry, no tips are available.");
  for (QPushButton* button : {tips.bbNext, tips.bbPrev, tips.bbFirst, tips.bbLast}) EXPECT_FALSE(button->isEnabled());
}

TEST_F(StartupScreens, TheAboutBoxWithoutASessionClosesWithEscape) {
  bool shown = false;
  OnNextModal([&](QWidget& modal) {
    auto* box = dynamic_cast<TAboutBox*>(&modal);
    ASSERT_NE(box, nullptr);
    shown = true;
    EXPECT_EQ(box->windowTitle().toStdString(), "About Quorvia");
    EXPECT_EQ(box->VersionLabel->text().toStdString(), "No information available");
    EXPECT_EQ(box->SupportInfo->toPlainText().toStdString(), "No global info.");
    // The button swaps the two panels: the support text appears and the about panel goes.
    QTest::mouseClick(box->SupportInfoButton, Qt::LeftButton);
    EXPECT_TRUE(box->SupportInfo->isVisible());
    EXPECT_FALSE(box->AboutInfoPanel->isVisible());
    // The hidden effect wants Ctrl and Shift together.
    for (Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier),
                                       Qt::KeyboardModifiers(Qt::ShiftModifier)})
      QTest::mouseDClick(box->LogoImage, Qt::LeftButton, held);
    // Three double-clicks, with no key, with Ctrl alone and with Shift alone, have started
    // nothing.
    EXPECT_EQ(box->EffectStarts(), 0);
    QTest::mouseDClick(box->LogoImage, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    // The start is counted even though no effect object comes of it.
    EXPECT_EQ(box->EffectStarts(), 1);
    EXPECT_EQ(box->Effect(), nullptr) << "without the effect's library nothing is shown";
    // Escape ends the dialog's modal loop. Without it the HelpCommand call below would not return.
    QTest::keyClick(box, Qt::Key_Escape);
  });
  MainWindowServices().Help->HelpCommand(cmd::HelpAbout, nullptr, nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Stands in for the help viewer: it notes each request and reports success.
class TRecordingHelp final : public IHelpOpener {
public:
  bool Open(const std::string& file, int context) override {
    opened.emplace_back(file, context);
    return true;
  }
  std::vector<std::pair<std::string, int>> opened;
};

TEST_F(StartupScreens, HelpCommandsOpenTheHelpTheTipsTheAboutBoxAndTheWebSite) {
  testing_support::TScratchFolder prefix;
  fs::create_directories(prefix.Path() + "/bin");
  fs::create_directories(prefix.Path() + "/share/quorvia/help");
  const std::string help_file = prefix.Path() + "/share/quorvia/help/qvdesk.chm";
  // The temporary stream is closed at the end of this statement, so the file is on disk before the
  // help is initialized.
  std::ofstream(help_file) << "main";
  TRecordingHelp help;
  testing_support::TFakeRunner runner;
  // The help file is found from the program's path: <prefix>/bin/qvdesk leads to
  // <prefix>/share/quorvia/help.
  InitializeHelpAndShell(TStartMode::kNormal, prefix.Path() + "/bin/qvdesk", runner, &help);
  IHelpCommands& commands = *MainWindowServices().Help;
  for (int command : {cmd::HelpContents, cmd::HelpSearch, cmd::HelpOnHelp})
    commands.HelpCommand(command, nullptr, nullptr);
  // All three commands open the same file with context 0.
  const std::vector<std::pair<std::string, int>> expected(3, {help_file, 0});
  EXPECT_EQ(help.opened, expected);
  commands.HelpCommand(cmd::HelpTipOfTheDay, nullptr, nullptr);  // no session: no tips to show

  std::vector<std::string> browsed;
  // Captured by reference, so changing it later makes the same opener report failure.
  bool opens = true;
  TWebOpener before = SetWebOpener([&](const std::string& address) {
    browsed.push_back(address);
    return opens;
  });
  testing_support::TBoxRecorder boxes;
  commands.HelpCommand(cmd::HelpOnTheWeb, nullptr, nullptr);
  EXPECT_TRUE(boxes.texts.empty());
  opens = false;
  commands.HelpCommand(cmd::HelpOnTheWeb, nullptr, nullptr);
  // Exactly one text: the successful call before added none.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"There was a problem browsing to the Quorvia, Inc. web site."});
  EXPECT_EQ(browsed, std::vector<std::string>(2, MakerWebAddress()));
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(MakerWebAddress().rfind("https://", 0), 0u);
  // The opener refers to this test's locals and must be replaced before they go. The checks since
  // it was set are all non-fatal, so none of them can skip this line.
  SetWebOpener(before);
}

// The demo configuration's tips table, named by its system component.
class DemoTips : public testing_support::DemoDatabaseTest {
protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    WriteDemoLocalAlias();
  }
  void TearDown() override {
    // Sessions are swept before the base class tears down, while what it set up for them still
    // stands.
    IgnoreFailure("a failed test may leave a session", [] { SweepSessions(true); });
    DemoDatabaseTest::TearDown();
  }
};

TEST_F(DemoTips, EveryRowBecomesATipOfItsTypeAndAnEmptyOneSaysSo) {
  TQvConfiguration* session = OpenSession(nullptr, "", "demo", nullptr, "MHarlow", "Brief$Case7", false, false);
  ASSERT_NE(session, nullptr);
  const std::vector<std::string> tips = TTipOfTheDay::ReadTips(*session);
  ASSERT_EQ(tips.size(), 7u);
  std::string types;
  for (const std::string& tip : tips) types += tip[0];
  // One type character for each of the seven rows, in order; the last is the space that the empty
  // row gets along with its apology.
  EXPECT_EQ(types, "?T#'!K ");
  EXPECT_EQ(tips.back(), " Sorry, no tips are available.");
}

}  // namespace
}  // namespace qv::app
