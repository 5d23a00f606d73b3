// OCF scripts come only over HTTPS from the origins the machine lists, without credentials.

#include "shell/app/ocf_script.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "database/connection/option_value.h"
#include "platform/registry/registry.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "tests/shell/app/app_doubles.h"
#include "tests/support/gui_application.h"
#include "tests/support/http_test_server.h"

namespace qv::app {
namespace {

using testing_support::THttpTestServer;
using testing_support::TTestCertificate;

// Replaces the whole origin list in the machine's registry, so a value stays for later tests until
// it is overwritten. The ASSERT returns from this helper only; a caller goes on even when the key
// could not be opened.
void AllowOrigins(const std::string& origins) {
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kOptionsRegistryKey, true));
  registry.WriteString(kOcfOriginsOption, origins);
}

TEST(OcfOrigins, OnlyHttpsUrlsOfListedOriginsAreAllowed) {
  testing_support::GuiApplication();
  // Has to come before the first AllowOrigins call, because the list is read from the registry.
  EXPECT_TRUE(AllowedOcfOrigins().empty()) << "none by default";
  AllowOrigins("https://Intranet.example, https://docs.example:8443;http://plain.example");
  const std::vector<std::string> origins = AllowedOcfOrigins();
  // Host names come back in lower case and a missing port becomes 443. Comma and semicolon both
  // separate entries, and the plain http entry is dropped.
  EXPECT_EQ(origins, (std::vector<std::string>{"https://intranet.example:443", "https://docs.example:8443"}));
  // A URL without a port counts as port 443, so docs.example, listed with 8443, is refused without
  // it. User info in the URL refuses even a listed origin.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://intranet.example/start.ocf", true},
      {"https://INTRANET.example:443/a/b.ocf?x=1", true},
      {"https://docs.example:8443/s.ocf", true},
      {"https://docs.example/s.ocf", false},
      {"http://intranet.example/start.ocf", false},
      {"http://plain.example/start.ocf", false},
      {"https://evil.example/start.ocf", false},
      {"https://user:pw@intranet.example/start.ocf", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(OcfUrlAllowed(url, origins), allowed) << url;
  AllowOrigins("");
}

class OcfDownload : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    InstallOcfScripts();
    SetOcfRequestOptions({false, certificate_.CertFile()});
    server_.AddFile("start.ocf", "ShowMessage('hello')");
  }
  void TearDown() override { AllowOrigins(""); }

  // Asks `window` to fetch its OCF script and waits until it is done (or 10 seconds passed).
  void Fetch(TEmbedding& window, const std::string& url) {
    window.OCFURL = url;
    // A window fetched twice still holds true from its first download, which would end the wait
    // below at once.
    window.OCFDownloaded = false;
    MainWindowServices().Ocf->OcfScript(window, kMsgOcfDownload);
    QElapsedTimer waited;
    waited.start();
    // Running the event loop here lets the download progress. A message box also ends the wait, so
    // texts left from an earlier fetch must be cleared first. A timeout is not reported here; the
    // caller's expectations show it.
    while (!window.OCFDownloaded && boxes_.texts.empty() && waited.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // Declared before server_, which takes its address: members are built in this order and
  // destroyed in reverse.
  TTestCertificate certificate_;
  THttpTestServer server_{{"127.0.0.1", &certificate_, "ann", "s3cret"}};
  testing_support::TBoxRecorder boxes_;
};

TEST_F(OcfDownload, AListedOriginIsFetchedWithoutCredentials) {
  AllowOrigins(server_.Base());
  TEmbedding window;
  Fetch(window, server_.Url("/files/start.ocf"));
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_TRUE(window.OCFDownloaded);
  EXPECT_EQ(window.OCFText, "ShowMessage('hello')");
  // A server that asks for credentials gets none: the download fails.
  window.userName = "ann";
  window.password = "s3cret";
  Fetch(window, server_.Url("/basic/start.ocf"));
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"There was an error while downloading the OCF file"});
  const std::string log = server_.Log();
  EXPECT_NE(log.find("/files/start.ocf auth=-"), std::string::npos) << log;
  EXPECT_EQ(log.find("auth=Basic"), std::string::npos) << log;
}

TEST_F(OcfDownload, PlainHttpAndUnlistedOriginsAreRefusedUnfetched) {
  THttpTestServer plain;
  plain.AddFile("start.ocf", "x");
  // Each server breaks one rule: the plain one is listed but not HTTPS, the other is HTTPS but not
  // listed.
  AllowOrigins("https://elsewhere.example " + plain.Base());
  for (const std::string& url : {plain.Url("/files/start.ocf"), server_.Url("/files/start.ocf")}) {
    SCOPED_TRACE(url);
    boxes_.texts.clear();
    TEmbedding window;
    Fetch(window, url);
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{"There was an error while downloading the OCF file"});
    EXPECT_TRUE(window.OCFText.empty());
  }
  // The box has the same text as for a failed download, so only the logs show that no request was
  // sent.
  EXPECT_EQ(plain.Log().find("start.ocf"), std::string::npos);
  EXPECT_EQ(server_.Log().find("start.ocf"), std::string::npos);
}

}  // namespace
}  // namespace qv::app
