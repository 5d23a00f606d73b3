#include "platform/midas/remote_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/com/safearray.h"
#include "platform/midas/dcom_connection.h"
#include "platform/midas/web_connection.h"
#include "tests/platform/midas/midas_test_support.h"
#include "tests/support/http_test_server.h"

namespace qv {
namespace {

using testing_support::Login;
using testing_support::TMiddleTierFixture;
using testing_support::TTransport;

class RemoteServerTest : public ::testing::TestWithParam<TTransport>, public TMiddleTierFixture {
protected:
  void SetUp() override {
    if (GetParam() == TTransport::Https && HttpsURL().empty()) GTEST_SKIP() << "no certificate could be made";
    connection_ = Connect(GetParam());
  }
  std::unique_ptr<TCustomRemoteServer> connection_;
};

TEST_P(RemoteServerTest, CallsReturnResultsAndByReferenceValues) {
  std::string cookie = Login(*connection_);
  EXPECT_EQ(cookie.size(), 32u);
  Server().SetAccessKeys({{10, 1}, {20, 2}}, 7, 99, "Custom");
  Variant mask(0), info;
  Variant keys =
      connection_->AppServerCall("GetAccessKeys3", {TCallArg(cookie), TCallArg::Ref(mask), TCallArg::Ref(info)});
  EXPECT_EQ(mask.ToInt(), 7);
  ASSERT_TRUE(info.IsArray());
  EXPECT_EQ(info.parray()->Get({0}).ToInt(), 99);
  EXPECT_EQ(info.parray()->Get({1}).ToString(), "alice");
  EXPECT_EQ(info.parray()->Get({2}).ToString(), "Custom");
  ASSERT_TRUE(keys.IsArray());
  ASSERT_EQ(keys.parray()->Dims(), 2u);
  EXPECT_EQ(keys.parray()->Get({1, 0}).ToInt(), 20);
  EXPECT_EQ(keys.parray()->Get({1, 1}).ToInt(), 2);
  // Arguments not passed by reference are never written back.
  Variant plain(0);
  connection_->AppServerCall("GetAccessKeys2", {TCallArg(cookie), TCallArg(plain)});
  EXPECT_EQ(plain.ToInt(), 0);
}

TEST_P(RemoteServerTest, ServerFailuresArriveWithTheirTextAndKeepTheConnection) {
  connection_->Open();
  try {
    connection_->AppServerCall("GetConfigData", {TCallArg("no such cookie")});
    FAIL() << "no error";
  } catch (const EMidasServerError& e) {
    EXPECT_EQ(e.Message(), "Invalid cookie");
  }
  try {
    connection_->AppServerCall("NoSuchMember", {});
    FAIL() << "no error";
  } catch (const EMidasServerError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_MEMBERNOTFOUND);
  }
  EXPECT_TRUE(connection_->Connected());
  EXPECT_TRUE(connection_->ServerAlive());
}

// A call whose answer is lost closes the connection; the next call opens it again, and the
// program's AfterConnect runs once per opening.
TEST_P(RemoteServerTest, ALostAnswerClosesTheConnectionAndTheNextCallReopensIt) {
  int connects = 0, disconnects = 0;
  connection_->AfterConnect = [&](TCustomRemoteServer& c) {
    ++connects;
    Login(c);
  };
  connection_->BeforeDisconnect = [&](TCustomRemoteServer&) { ++disconnects; };
  EXPECT_EQ(connection_->AppServerCall("VersionString", {}).ToString(), "Reference middle tier 1.0");
  Server().DropAnswers("VersionString");
  EXPECT_THROW(connection_->AppServerCall("VersionString", {}), EMidasConnectionError);
  EXPECT_FALSE(connection_->Connected());
  EXPECT_FALSE(connection_->ServerAlive());
  // Nobody is left to tell that the session ends.
  EXPECT_EQ(disconnects, 0);
  EXPECT_EQ(connection_->AppServerCall("VersionString", {}).ToString(), "Reference middle tier 1.0");
  EXPECT_EQ(connects, 2);
  connection_->Close();
  EXPECT_EQ(disconnects, 1);
}

TEST_P(RemoteServerTest, AFailingAfterConnectLeavesTheConnectionClosed) {
  connection_->AfterConnect = [](TCustomRemoteServer& c) {
    c.AppServerCall("GetConfigData", {TCallArg("bad cookie")});
  };
  EXPECT_THROW(connection_->Open(), EMidasServerError);
  EXPECT_FALSE(connection_->Connected());
}

TEST_P(RemoteServerTest, TheServerIsVerifiedOnlyOverLoopbackSocketsOrCheckedCertificates) {
  connection_->Open();
  EXPECT_EQ(connection_->ServerVerified(), GetParam() != TTransport::Http);
}

INSTANTIATE_TEST_SUITE_P(Transports, RemoteServerTest,
                         ::testing::Values(TTransport::Socket, TTransport::Http, TTransport::Https));

class SecureTransportTest : public ::testing::Test, public TMiddleTierFixture {
protected:
  void SetUp() override {
    if (HttpsURL().empty()) GTEST_SKIP() << "no certificate could be made";
  }
};

TEST_F(SecureTransportTest, ASelfSignedCertificateIsRefusedUnlessAllowBadCert) {
  TWebConnection web;
  web.SetURL(HttpsURL());
  web.SetTimeout(20);
  EXPECT_THROW(web.AppServerCall("VersionString", {}), EMidasConnectionError);
  EXPECT_FALSE(web.Connected());
  web.SetAllowBadCert(true);
  EXPECT_EQ(web.AppServerCall("VersionString", {}).ToString(), "Reference middle tier 1.0");
  // Accepted, but not verified: nothing vouches for who answered.
  EXPECT_FALSE(web.ServerVerified());
}

TEST_F(SecureTransportTest, TheCertificateMustNameTheHost) {
  TWebConnection web;
  // The certificate names localhost and 127.0.0.1, not 127.0.0.2.
  std::string url = HttpsURL();
  url.replace(url.find("127.0.0.1"), 9, "127.0.0.2");
  web.SetURL(url);
  web.SetCAFile(CertFile());
  web.SetTimeout(20);
  EXPECT_THROW(web.AppServerCall("VersionString", {}), EMidasConnectionError);
}

TEST(WebConnection, URLsWithCredentialsOrOtherSchemesAreRefused) {
  for (const char* url : {"http://alice:secret@127.0.0.1:1/httpsrvr.dll", "http://alice@127.0.0.1:1/",
                          "file:///etc/passwd", "ftp://127.0.0.1/", ""}) {
    SCOPED_TRACE(url);
    TWebConnection web;
    web.SetURL(url);
    EXPECT_THROW(web.Open(), EMidasConnectionError);
  }
}

// An answer longer than its header says, or than any frame may be, ends the transfer as soon
// as it passes that length; the server hears the client hang up long before it has sent all.
TEST(WebConnection, AnAnswerPastTheFrameLimitStopsTheTransfer) {
  constexpr std::size_t kSent = 64u << 20;
  constexpr const char* kTooLarge = "TWebConnection: the server's answer is larger than its frame allows.";
  const struct {
    const char* query;
    const char* error;
  } cases[] = {
      {"claim=100&bytes=67108864", kTooLarge},                                   // longer than its header claims
      {"claim=4294967295&bytes=67108864", "Middle-tier frame: body too large"},  // a claim above any frame
      {"claim=100&bytes=67108864&length=1", kTooLarge},                          // the same with a Content-Length
      {"claim=300000000&bytes=300000000&length=1", kTooLarge},                   // a Content-Length above any frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    testing_support::THttpTestServer server;
    TWebConnection web;
    web.SetURL(server.Url(std::string("/frame?") + c.query));
    web.SetTimeout(60);
    try {
      web.AppServerCall("VersionString", {});
      ADD_FAILURE() << "the answer was taken";
    } catch (const EMidasConnectionError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    EXPECT_FALSE(web.Connected());
    std::string log;
    for (int i = 0; i < 500 && (log = server.Log()).find("sent ") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::size_t at = log.find("sent ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_LT(std::stoull(log.substr(at + 5)), kSent / 4) << log;
  }
}

// A refused call is reported by the server's status and its text, whatever its page holds or
// claims to be; the page is not read on.
TEST(WebConnection, ARefusedCallReportsTheServersStatusBeforeAnyFrame) {
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"/frame?claim=100&bytes=67108864&status=503",
       "TWebConnection: the server answered with HTTP status 503 Service Unavailable."},
      {"/frame?claim=100&bytes=67108864&length=1&status=500",
       "TWebConnection: the server answered with HTTP status 500 Internal Server Error."},
      {"/frame?claim=300000000&bytes=300000000&length=1&status=502",
       "TWebConnection: the server answered with HTTP status 502 Bad Gateway."},
      {"/frame?claim=4294967295&bytes=1000&status=403",
       "TWebConnection: the server answered with HTTP status 403 Forbidden."},
      {"/nowhere", "TWebConnection: the server answered with HTTP status 404 Not Found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testing_support::THttpTestServer server;
    TWebConnection web;
    web.SetURL(server.Url(c.path));
    web.SetTimeout(60);
    try {
      web.AppServerCall("VersionString", {});
      ADD_FAILURE() << "the answer was taken";
    } catch (const EMidasConnectionError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

TEST(SocketConnection, AServerThatIsNotThereIsAConnectionError) {
  TSocketConnection socket;
  socket.SetHost("127.0.0.1");
  socket.SetPort(1);
  EXPECT_THROW(socket.Open(), EMidasConnectionError);
  EXPECT_FALSE(socket.Connected());
}

TEST(DCOMConnection, OpeningFailsWithAClearError) {
  TDCOMConnection dcom;
  dcom.SetComputerName("server");
  try {
    dcom.Open();
    FAIL() << "no error";
  } catch (const EMidasConnectionError& e) {
    EXPECT_EQ(e.Message(), "DCOM connection not available on this platform.");
  }
  EXPECT_FALSE(dcom.Connected());
}

}  // namespace
}  // namespace qv
