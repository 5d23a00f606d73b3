/*
 * Drives the real login form through a download from a test server that wants credentials, then
 * checks the form's controls and what the prompt returns when no GUI application exists. The form
 * is modal, so a timer armed before each download finds it, fills it in and clicks a button. The
 * events, typed credentials and data that the recorder collected are then compared with the case.
 */
#include "database/aliases/gui/password_dlg_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "tests/database/aliases/download_recorder.h"
#include "tests/support/gui_application.h"
#include "tests/support/http_test_server.h"

namespace qv {
namespace {

using testing_support::Recorder;
using testing_support::RunUntilFinished;
using testing_support::THttpTestServer;
using testing_support::TRecord;
using testing_support::TTestCertificate;

// Answers the real "Login Required" prompt as a user would, once it shows.
void AnswerPromptWhenShown(const std::string& user, const std::string& password, bool remember, bool ok) {
  auto* poll = new QTimer(qApp);
  // A modal form keeps control until it closes, so it can only be answered from inside the event
  // loop. The captures are copies because this function has returned long before the first tick.
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* form = dynamic_cast<TPasswordDlgForm*>(QApplication::activeModalWidget());
    if (form == nullptr) return;
    // Stopped before the click so that no later tick answers another form. The timer is still
    // emitting its signal here, hence deleteLater and not delete.
    poll->stop();
    poll->deleteLater();
    form->UserName->setText(QString::fromStdString(user));
    form->Password->setText(QString::fromStdString(password));
    form->SavePassword->setChecked(remember);
    (ok ? form->Button1 : form->Button2)->click();
  });
  poll->start(20);
}

TEST(DownloaderPrompt, TheLoginRequiredFormAnswersTheServer) {
  testing_support::GuiApplication();
  TTestCertificate certificate;
  THttpTestServer server{{"127.0.0.1", &certificate, "ann", "s3cret"}};
  server.AddFile("c.qvi", "<qvi/>");
  struct {
    bool ok, remember;
    std::vector<int> events;
  } cases[] = {
      {true, false, {deStarted, deCredentialsWanted, deCredentialsNotRemembered, deDataComplete, deFinished}},
      {true, true, {deStarted, deCredentialsWanted, deCredentialsRemembered, deDataComplete, deFinished}},
      {false, true, {deStarted, deCredentialsWanted, deFailed, deFinished}},
  };
  InstallPasswordPrompt();
  for (const auto& c : cases) {
    TDownloader downloader(nullptr, "", "");  // the real prompt, installed above
    downloader.SetRequestOptions({false, certificate.CertFile()});
    TRecord record;
    std::string url = server.Url("/basic/c.qvi");
    std::shared_ptr<IDownloadSink> sink;
    // Armed before the download starts and again for each case, since one timer answers one form
    // only.
    AnswerPromptWhenShown("ann", "s3cret", c.remember, c.ok);
    ASSERT_TRUE(downloader.Download(url, sink, Recorder(record)));
    RunUntilFinished(downloader, record);
    EXPECT_EQ(record.events, c.events) << c.ok << c.remember;
    // The cancelled case expects deFailed and no deDataComplete, so it has no data to compare.
    if (c.ok) {
      EXPECT_EQ(record.typed, std::vector<std::string>{"ann/s3cret"});
      EXPECT_EQ(record.data, "<qvi/>");
    }
  }
}

TEST(PasswordDlgForm, OffersTheLoginRequiredControls) {
  testing_support::GuiApplication();
  TPasswordDlgForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Login Required");
  EXPECT_EQ(form.size(), QSize(226, 132));
  EXPECT_EQ(form.Label1->text().toStdString(), "&Username:");
  EXPECT_EQ(form.Label1->buddy(), form.UserName);
  EXPECT_EQ(form.Label2->buddy(), form.Password);
  EXPECT_EQ(form.Password->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(form.SavePassword->isChecked());
  EXPECT_EQ(form.SavePassword->text().toStdString(), "Remember password");
  EXPECT_TRUE(form.Button1->isDefault());
  EXPECT_EQ(form.Button2->text().toStdString(), "Cancel");
}

TEST(PasswordDlgForm, WithoutAGuiApplicationThePromptCancels) {
  // The test needs a process in which no GUI application has been created yet; the assertion ends
  // it early otherwise.
  ASSERT_FALSE(testing_support::HasGuiApplication());
  TCredentialAnswer answer;
  EXPECT_FALSE(ShowPasswordPrompt(nullptr, answer));
}

}  // namespace
}  // namespace qv
