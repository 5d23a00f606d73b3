// The script host's DIALOG box: installed as the engine's handler it shows the text in the
// program's message box in a GUI process; without a GUI the text goes to standard error.

#include "script/host/dialog_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <string>

#include "script/engine/ovra_engine_core.h"
#include "shell/message_form.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

// Reads the message box that shows next and presses its OK button.
struct TShownBox {
  std::string title, text;
  int buttons = 0;
};

void PressOkWhenShown(TShownBox& shown) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, &shown] {
    auto* box = dynamic_cast<TMessageForm*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll->stop();
    poll->deleteLater();
    shown.title = box->windowTitle().toStdString();
    shown.text = box->Message().toStdString();
    shown.buttons = static_cast<int>(box->findChildren<QPushButton*>().size());
    box->findChild<QPushButton*>(QStringLiteral("OK"))->click();
  });
  poll->start(20);
}

TEST(DialogBox, InstalledItShowsTheEnginesDialogTextInAMessageBox) {
  testing_support::GuiApplication();
  QCoreApplication::setApplicationName("Quorvia Test");
  const TOvraDialogHandler before = SetOvraDialogHandler(nullptr);
  EXPECT_FALSE(before);  // the engine has none of its own
  InstallDialogBox();
  TOvraEngineCore engine;  // a new engine's DIALOG goes to the installed handler
  TShownBox shown;
  PressOkWhenShown(shown);
  engine.ShowDialog("Matter saved.");
  EXPECT_EQ(shown.title, "Quorvia Test");
  EXPECT_EQ(shown.text, "Matter saved.");
  EXPECT_EQ(shown.buttons, 1);
  SetOvraDialogHandler(nullptr);
}

TEST(DialogBox, WithoutAGuiApplicationTheTextGoesToStandardError) {
  ASSERT_FALSE(testing_support::HasGuiApplication());
  InstallDialogBox();
  for (const bool installed : {true, false}) {
    if (!installed) SetOvraDialogHandler(nullptr);
    testing::internal::CaptureStderr();
    OvraDefaultShowDialog("first line\r\nsecond line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first line\nsecond line\n") << installed;
  }
}

}  // namespace
}  // namespace qv
