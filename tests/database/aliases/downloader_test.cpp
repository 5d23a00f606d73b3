/*
 * Runs the downloader against a local HTTP server and compares the events each download reports
 * with the exact sequence expected. A recorder callback stores every event with its text, and a
 * prompt double stands in for the user. Download reports deStarted before it returns; the later
 * events come only while messages are dispatched, so a test has to run the loop before it checks
 * them. A started download ends with deFinished, after data, failure or cancelling, unless its
 * downloader is destroyed first. The credential tests also read the server's log to see which host
 * was sent a password.
 */
#include "database/aliases/downloader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <vector>

#include "tests/database/aliases/download_recorder.h"
#include "tests/support/gui_application.h"
#include "tests/support/http_test_server.h"

namespace qv {
namespace {

using testing_support::Recorder;
using testing_support::RunUntilFinished;
using testing_support::THttpTestServer;
using testing_support::THttpTestServerOptions;
using testing_support::TRecord;
using testing_support::TTestCertificate;

// A prompt double that counts its calls and answers as told (or cancels).
struct TPromptDouble {
  // Counts cancelled requests too, so 0 means that nobody was asked.
  int calls = 0;
  bool answer = true;
  TCredentialAnswer typed;
  // The returned function keeps a pointer to this double, which must outlive every downloader that
  // uses it. On a cancel the answer is left untouched.
  TCredentialPrompt Prompt() {
    return [this](QWidget*, TCredentialAnswer& answer_out) {
      ++calls;
      if (answer) answer_out = typed;
      return answer;
    };
  }
};

// One download through a fresh downloader; the prompt is the double (never the real form).
TRecord Fetch(std::string url, TPromptDouble& prompt, const std::string& user = "", const std::string& password = "",
              const TUrlRequestOptions& options = {}, TRecord record = {}) {
  // Download may rewrite url, so Fetch takes its own copy. The recorder writes to the record
  // parameter, which outlives this local downloader and is handed back once the download has
  // ended.
  TDownloader downloader(nullptr, user, password);
  downloader.SetRequestOptions(options);
  downloader.SetPrompt(prompt.Prompt());
  std::shared_ptr<IDownloadSink> sink;
  EXPECT_TRUE(downloader.Download(url, sink, Recorder(record))) << url;
  // A refused URL gives no sink, and waiting would then last until the time limit.
  if (sink) RunUntilFinished(downloader, record);
  return record;
}

// Covers an empty text, other schemes, a missing host and a port above 65535. All must fail before
// deStarted, with the sink still null.
TEST(Downloader, RejectsWhatIsNoHttpUrlWithoutAnyEvent) {
  TDownloader downloader(nullptr, "", "");
  for (std::string url : {"", "not a url", "ftp://127.0.0.1/a", "file:///etc/passwd", "qvi://server/db?c=MSSQL",
                          "http://", "http://host:99999/"}) {
    TRecord record;
    std::shared_ptr<IDownloadSink> sink;
    // Kept for comparison because Download rewrites url on success; a refused one has to stay as
    // it was.
    const std::string given = url;
    EXPECT_FALSE(downloader.Download(url, sink, Recorder(record))) << given;
    EXPECT_EQ(sink, nullptr) << given;
    EXPECT_TRUE(record.events.empty()) << given;
    EXPECT_EQ(url, given);
  }
}

TEST(Downloader, FetchesAFileAndGivesTheUrlsNormalForm) {
  THttpTestServer server;
  server.AddFile("a.qvi", "<qvi><database name=\"A\"/></qvi>");
  TDownloader downloader(nullptr, "", "");
  TRecord record;
  std::shared_ptr<IDownloadSink> sink;
  // Only the scheme is in capitals. The port is cut from the server's base address after the last
  // colon, and the normal form must come back with a lower-case scheme.
  std::string url = "HTTP://127.0.0.1:" + server.Base().substr(server.Base().rfind(':') + 1) + "/files/a.qvi";
  ASSERT_TRUE(downloader.Download(url, sink, Recorder(record)));
  EXPECT_EQ(url, server.Url("/files/a.qvi"));
  EXPECT_EQ(record.events, std::vector<int>{deStarted});  // reported before Download returned
  RunUntilFinished(downloader, record);
  EXPECT_EQ(record.events, (std::vector<int>{deStarted, deDataComplete, deFinished}));
  EXPECT_EQ(record.data, "<qvi><database name=\"A\"/></qvi>");
  // The last event carries an empty text on success. After a failure it repeats the text of
  // deFailed.
  EXPECT_EQ(record.texts.back(), "");
  EXPECT_FALSE(downloader.Busy());
}

// The recorder copies the stream at deDataComplete, so a piece that was lost, doubled or out of
// order would change the text.
TEST(Downloader, DataInSeveralPiecesEndsUpOnceAndComplete) {
  THttpTestServer server;
  TPromptDouble prompt;
  TRecord record = Fetch(server.Url("/chunks?n=6"), prompt);
  EXPECT_EQ(record.data, "piece 0\npiece 1\npiece 2\npiece 3\npiece 4\npiece 5\n");
}

TEST(Downloader, FailuresReportTheirTextThenTheEnd) {
  THttpTestServer server;
  std::string closed_port_url;
  {
    THttpTestServer gone;
    closed_port_url = gone.Url("/files/x");
  }
  struct {
    std::string url;
    // A status without a text of its own is shown as a hex code built on 80190000: 500 is 1f4,
    // giving 801901f4, and 418 is 1a2, giving 801901a2. A missing file has its own text.
    std::string text;
  } cases[] = {
      {server.Url("/status/500"), "Unknown error 801901f4"},
      {server.Url("/status/418"), "Unknown error 801901a2"},
      {server.Url("/files/missing.qvi"), "Resource not found"},
      {closed_port_url, "Cannot connect"},
  };
  for (const auto& c : cases) {
    TPromptDouble prompt;
    TRecord record = Fetch(c.url, prompt);
    EXPECT_EQ(record.events, (std::vector<int>{deStarted, deFailed, deFinished})) << c.url;
    EXPECT_EQ(record.texts[1], c.text) << c.url;
    // The failure text comes twice, with deFailed and again with deFinished, so a caller may read
    // it from either.
    EXPECT_EQ(record.texts[2], c.text) << c.url;
    EXPECT_TRUE(record.data.empty()) << c.url;  // an error page is not data
  }
}

TEST(Downloader, TableTextsAndUnknownCodes) {
  EXPECT_EQ(DownloadErrorText(E_ABORT), "Canceled download");
  EXPECT_EQ(DownloadErrorText(INET_E_REDIRECT_TO_DIR), "Redirected to directory");
  // Codes outside the table print as eight lower-case hex digits. Padding matters for small ones:
  // S_FALSE is 1 and gives 00000001.
  EXPECT_EQ(DownloadErrorText(MakeHResult(0x800C0011)), "Unknown error 800c0011");
  EXPECT_EQ(DownloadErrorText(S_FALSE), "Unknown error 00000001");
}

TEST(Downloader, AbortReportsCancelledAndASinkOutlivesItsDownloader) {
  THttpTestServer server;
  std::shared_ptr<IDownloadSink> sink;
  // Declared outside the block because the callbacks write to these records and the second one is
  // checked after the downloader is gone.
  TRecord record, dropped;
  {
    TDownloader downloader(nullptr, "", "");
    std::string url = server.Url("/chunks?n=100");
    ASSERT_TRUE(downloader.Download(url, sink, Recorder(record)));
    downloader.ProcessMessages(50);
    // The events that follow an abort are checked after the loop has run again.
    sink->Abort();
    RunUntilFinished(downloader, record);
    EXPECT_EQ(record.events, (std::vector<int>{deStarted, deCancelled, deFinished}));
    EXPECT_EQ(record.texts[1], "Canceled download");

    std::string second = server.Url("/chunks?n=100");
    std::shared_ptr<IDownloadSink> running;
    ASSERT_TRUE(downloader.Download(second, running, Recorder(dropped)));
    // Keeps the second download's sink alive past its downloader. The first sink is let go here.
    sink = running;
  }
  sink->Abort();  // its downloader is gone: nothing happens, nothing more is reported
  // Destroying the downloader reports neither deCancelled nor deFinished, so a caller must not
  // wait for an end after that.
  EXPECT_EQ(dropped.events, std::vector<int>{deStarted});
}

class DownloaderCredentials : public ::testing::Test {
protected:
  // The order of these members matters: the server takes the certificate's address and the options
  // take its file name, so it has to be built first.
  TTestCertificate certificate;
  THttpTestServer server{{"127.0.0.1", &certificate, "ann", "s3cret"}};
  TUrlRequestOptions trusted{false, certificate.CertFile()};

  void SetUp() override { server.AddFile("c.qvi", "<qvi/>"); }
  // Counts log entries with a Basic header, so a password sent twice shows as 2.
  int AuthorisedRequests() const {
    const std::string log = server.Log();
    int count = 0;
    for (std::size_t at = log.find("auth=Basic"); at != std::string::npos; at = log.find("auth=Basic", at + 1)) ++count;
    return count;
  }
};

// The downloader is given a wrong name and password on purpose. Had they been tried first, the
// refusal would have added a second deCredentialsWanted.
TEST_F(DownloaderCredentials, CallbackAnswerComesFirst) {
  TPromptDouble prompt;
  TRecord record;
  record.answer_user = "ann";
  record.answer_password = "s3cret";
  record = Fetch(server.Url("/basic/c.qvi"), prompt, "someone", "else", trusted, record);
  EXPECT_EQ(record.events, (std::vector<int>{deStarted, deCredentialsWanted, deDataComplete, deFinished}));
  EXPECT_EQ(record.data, "<qvi/>");
  EXPECT_EQ(prompt.calls, 0);
}

// The event still comes although the downloader has credentials, since the callback is asked
// first. It leaves the arguments alone here, and the downloader's own are then sent once.
TEST_F(DownloaderCredentials, DownloaderCredentialsNeedNoPrompt) {
  TPromptDouble prompt;
  TRecord record = Fetch(server.Url("/basic/c.qvi"), prompt, "ann", "s3cret", trusted);
  EXPECT_EQ(record.events, (std::vector<int>{deStarted, deCredentialsWanted, deDataComplete, deFinished}));
  EXPECT_EQ(prompt.calls, 0);
  EXPECT_EQ(AuthorisedRequests(), 1);
}

TEST_F(DownloaderCredentials, PromptAnswersWhenOthersFailAndReportsTheRememberChoice) {
  for (bool remember : {true, false}) {
    TPromptDouble prompt;
    prompt.typed = {"ann", "s3cret", remember};
    // The downloader's credentials are wrong: they are tried once, then the user is asked.
    TRecord record = Fetch(server.Url("/basic/c.qvi"), prompt, "ann", "wrong", trusted);
    EXPECT_EQ(prompt.calls, 1);
    const int typed_event = remember ? deCredentialsRemembered : deCredentialsNotRemembered;
    // The first deCredentialsWanted is answered with "wrong" and refused. The second leads to the
    // prompt, and the remember choice is reported before the data arrives.
    EXPECT_EQ(record.events, (std::vector<int>{deStarted, deCredentialsWanted, deCredentialsWanted, typed_event,
                                               deDataComplete, deFinished}));
    EXPECT_EQ(record.typed, std::vector<std::string>{"ann/s3cret"});
    EXPECT_EQ(record.data, "<qvi/>");
  }
}

// With no credentials from the callback or the downloader, the prompt is the last resort.
// Cancelling it ends the download as deFailed, not as deCancelled.
TEST_F(DownloaderCredentials, CancelInThePromptLeavesTheRefusal) {
  TPromptDouble prompt;
  prompt.answer = false;
  TRecord record = Fetch(server.Url("/basic/c.qvi"), prompt, "", "", trusted);
  EXPECT_EQ(prompt.calls, 1);
  EXPECT_EQ(record.events, (std::vector<int>{deStarted, deCredentialsWanted, deFailed, deFinished}));
  EXPECT_EQ(record.texts[2], "Authentication required");
}

TEST_F(DownloaderCredentials, TheDefaultPromptAsksUnlessTheDownloaderHasItsOwn) {
  // This library has no prompt of its own: until one is installed a request counts as cancelled.
  const TCredentialPrompt before = SetDefaultCredentialPrompt(nullptr);
  EXPECT_FALSE(before);
  TPromptDouble installed, own;
  installed.typed = {"ann", "s3cret", true};
  struct TCase {
    bool install, set_own;
    int installed_calls, own_calls;
    std::vector<int> events;
  } cases[] = {
      {false, false, 0, 0, {deStarted, deCredentialsWanted, deFailed, deFinished}},
      {true, false, 1, 0, {deStarted, deCredentialsWanted, deCredentialsRemembered, deDataComplete, deFinished}},
      {true, true, 0, 1, {deStarted, deCredentialsWanted, deFailed, deFinished}},  // its own prompt cancels
  };
  own.answer = false;
  for (const TCase& c : cases) {
    installed.calls = own.calls = 0;
    SetDefaultCredentialPrompt(c.install ? installed.Prompt() : nullptr);
    // Fetch cannot be used here, as it always sets a prompt on the downloader and so would never
    // reach the default one.
    TDownloader downloader(nullptr, "", "");
    downloader.SetRequestOptions(trusted);
    if (c.set_own) downloader.SetPrompt(own.Prompt());
    TRecord record;
    std::string url = server.Url("/basic/c.qvi");
    std::shared_ptr<IDownloadSink> sink;
    ASSERT_TRUE(downloader.Download(url, sink, Recorder(record)));
    RunUntilFinished(downloader, record);
    EXPECT_EQ(record.events, c.events) << c.install << c.set_own;
    // The counts tell the cases apart: in the last one only the downloader's own prompt is called,
    // and its cancel does not fall back to the default prompt.
    EXPECT_EQ(installed.calls, c.installed_calls) << c.install << c.set_own;
    EXPECT_EQ(own.calls, c.own_calls) << c.install << c.set_own;
  }
  // Leaves no default prompt behind, as installed is about to go out of scope and later tests
  // share the setting.
  SetDefaultCredentialPrompt(nullptr);
}

// The first answer is sent and refused. The second is identical, so the download ends there;
// without that rule a prompt that repeats itself would keep it going for ever.
TEST_F(DownloaderCredentials, RepeatedWrongAnswersEndInsteadOfAskingForEver) {
  TPromptDouble prompt;
  prompt.typed = {"ann", "wrong", true};
  TRecord record = Fetch(server.Url("/basic/c.qvi"), prompt, "", "", trusted);
  EXPECT_EQ(prompt.calls, 2);  // the second answer is the one that already failed
  EXPECT_EQ(record.events.back(), deFinished);
  EXPECT_EQ(record.texts.back(), "Authentication required");
}

TEST_F(DownloaderCredentials, ARedirectTargetNeverReceivesTheCredentials) {
  // Accepts the same credentials as the first server, so only the rule about hosts can keep them
  // back.
  THttpTestServer other{{"127.0.0.2", &certificate, "ann", "s3cret"}};
  other.AddFile("c.qvi", "<qvi/>");
  // The other host asks for credentials itself: it gets no answer.
  TPromptDouble prompt;
  prompt.typed = {"ann", "s3cret", true};
  TRecord refused = Fetch(server.Url("/redirect?to=" + other.Url("/basic/c.qvi")), prompt, "ann", "s3cret", trusted);
  // There is no deCredentialsWanted, so neither the callback nor the prompt is asked for another
  // host's password.
  EXPECT_EQ(refused.events, (std::vector<int>{deStarted, deFailed, deFinished}));
  EXPECT_NE(refused.texts[1].find("only sent to 127.0.0.1"), std::string::npos) << refused.texts[1];
  EXPECT_EQ(prompt.calls, 0);
  // The own host asks, is answered, and sends the download on to the other host.
  TRecord passed =
      Fetch(server.Url("/basic/redirect?to=" + other.Url("/files/c.qvi")), prompt, "ann", "s3cret", trusted);
  EXPECT_EQ(passed.data, "<qvi/>");
  EXPECT_NE(other.Log().find("/files/c.qvi auth=-"), std::string::npos) << other.Log();
  // The log covers both fetches, the refused one and the one that passed.
  EXPECT_EQ(other.Log().find("auth=Basic"), std::string::npos) << other.Log();
  EXPECT_GE(AuthorisedRequests(), 1);
}

TEST(DownloaderPlainHttp, BasicChallengeOverHttpGetsNoPassword) {
  // Without a certificate the server speaks plain HTTP. The download must fail before
  // deCredentialsWanted, although the callback, the downloader and the prompt could all be asked.
  THttpTestServer server{{"127.0.0.1", nullptr, "ann", "s3cret"}};
  server.AddFile("c.qvi", "<qvi/>");
  TPromptDouble prompt;
  prompt.typed = {"ann", "s3cret", true};
  TRecord record = Fetch(server.Url("/basic/c.qvi"), prompt, "ann", "s3cret");
  EXPECT_EQ(record.events, (std::vector<int>{deStarted, deFailed, deFinished}));
  EXPECT_NE(record.texts[1].find("unencrypted connection"), std::string::npos) << record.texts[1];
  EXPECT_EQ(prompt.calls, 0);
  EXPECT_EQ(server.Log().find("auth=Basic"), std::string::npos) << server.Log();
}

// The same certificate is tried with three sets of options. An error text means the download must
// stop there; an empty text means the file has to arrive.
TEST(DownloaderCertificates, ABadCertificateIsRefusedUnlessAllowed) {
  TTestCertificate certificate;
  THttpTestServer server{{"127.0.0.1", &certificate, "", ""}};
  server.AddFile("c.qvi", "<qvi/>");
  struct {
    TUrlRequestOptions options;
    std::string text;  // of deFailed; empty: the file arrives
  } cases[] = {
      {{false, ""}, "Security problem"},      // not signed by anyone the system trusts
      {{true, ""}, ""},                       // AllowBadCert
      {{false, certificate.CertFile()}, ""},  // trusted
  };
  for (const auto& c : cases) {
    TPromptDouble prompt;
    TRecord record = Fetch(server.Url("/files/c.qvi"), prompt, "", "", c.options);
    if (c.text.empty()) {
      EXPECT_EQ(record.data, "<qvi/>");
    } else {
      EXPECT_EQ(record.events, (std::vector<int>{deStarted, deFailed, deFinished}));
      EXPECT_EQ(record.texts[1], c.text);
    }
  }
}

TEST(DownloaderMessageLoop, TheApplicationsLoopMovesDownloadsOn) {
  // A Qt application object has to exist before the event loop below can run.
  testing_support::GuiApplication();
  THttpTestServer server;
  TDownloader downloader(nullptr, "", "");
  TRecord record;
  QEventLoop loop;
  // The recorder is wrapped so that the callback can also leave the loop. It records first, so
  // deFinished is stored by the time the loop quits.
  TDownloadCallback record_events = Recorder(record);
  std::string url = server.Url("/chunks?n=3");
  std::shared_ptr<IDownloadSink> sink;
  ASSERT_TRUE(
      downloader.Download(url, sink, [&](IDownloadSink& s, int event, std::string& p, std::string& u, std::string& t) {
        record_events(s, event, p, u, t);
        if (event == deFinished) loop.quit();
      }));
  // Ends the loop after 30 seconds if the download hangs. The event check below then fails instead
  // of the test never returning.
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();  // nobody calls ProcessMessages
  EXPECT_EQ(record.events, (std::vector<int>{deStarted, deDataComplete, deFinished}));
  EXPECT_EQ(record.data, "piece 0\npiece 1\npiece 2\n");
}

}  // namespace
}  // namespace qv
