#include "platform/soap/exchange_service.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/registry/registry.h"
#include "platform/soap/soap_envelope.h"
#include "tests/support/soap_test_server.h"

namespace qv {
namespace {

using testing_support::TSoapTestServer;
using testing_support::TSoapTestServerOptions;
using testing_support::TTestCertificate;

// The text as a JSON string (the test's own texts: printable ASCII).
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

TExchangeSettings Settings() {
  TExchangeSettings settings;
  settings.namespace_uri = kDefaultExchangeNamespace;
  return settings;
}

class ExchangeServiceTest : public ::testing::Test {
protected:
  std::shared_ptr<IYnd_LK_ServicePortType> Proxy() {
    return GetServicePortType(false, server_.Url(), nullptr, Settings());
  }
  const std::string& Client() const { return server_.Options().client_guid; }
  const std::string& Key() const { return server_.Options().key_guid; }

  TSoapTestServer server_;
};

// Each operation as the server sees it: its element, and its parameters in order.
TEST_F(ExchangeServiceTest, EachRequestReachesTheServerAsTheContractSays) {
  const auto proxy = Proxy();
  const std::string c = Client(), k = Key();
  const std::string creds = "[\"in0\", \"" + c + "\"], [\"in1\", \"" + k + "\"]";
  const ArrayOfString lines = {"first <line>", "second & last"};
  struct Case {
    const char* operation;
    std::function<void()> call;
    std::string params;
  };
  const std::vector<Case> cases = {
      {"acceptSubmissionAndInvoiceStatusLogs",
       [&] { proxy->acceptSubmissionAndInvoiceStatusLogs(c, k, 1, 2, 3, lines); },
       creds +
           ", [\"in2\", \"1\"], [\"in3\", \"2\"], [\"in4\", \"3\"], [\"in5\", [\"first <line>\", \"second & last\"]]"},
      {"appendSubmissionLog", [&] { proxy->appendSubmissionLog(c, k, 7, 8, true, "text\r\nmore"); },
       creds + ", [\"in2\", \"7\"], [\"in3\", \"8\"], [\"in4\", \"true\"], [\"in5\", \"text\\r\\nmore\"]"},
      {"acceptSubmissionStatusLog", [&] { proxy->acceptSubmissionStatusLog(c, k, 5, 503, {}); },
       creds + ", [\"in2\", \"5\"], [\"in3\", \"503\"], [\"in4\", \"\"]"},
      {"addLawFirm", [&] { proxy->addLawFirm(c, k, "Firm", "TX-1", "T-2"); },
       creds + ", [\"in2\", \"Firm\"], [\"in3\", \"TX-1\"], [\"in4\", \"T-2\"]"},
      {"appendSubmissionLogs", [&] { proxy->appendSubmissionLogs(c, k, 1, -1, false, {"x"}); },
       creds + ", [\"in2\", \"1\"], [\"in3\", \"-1\"], [\"in4\", \"false\"], [\"in5\", [\"x\"]]"},
      {"updateCorporationKey", [&] { proxy->updateCorporationKey(c, k, std::string("\x30\x82\x00\xff", 4)); },
       creds + ", [\"in2\", \"MIIA/w==\"]"},
      {"downloadInvoiceAttachment", [&] { proxy->downloadInvoiceAttachment(c, k, 44); }, creds + ", [\"in2\", \"44\"]"},
      {"addCorporation", [&] { proxy->addCorporation(c, k, "user", "p\xc3\xa4ss", "a@b.example", "Corp"); },
       creds + ", [\"in2\", \"user\"], [\"in3\", \"p\\u00e4ss\"], [\"in4\", \"a@b.example\"], [\"in5\", \"Corp\"]"},
      {"downloadSubmission", [&] { proxy->downloadSubmission(c, k, 2147483647); },
       creds + ", [\"in2\", \"2147483647\"]"},
      {"updateSubmission", [&] { proxy->updateSubmission(c, k, 9, 506); },
       creds + ", [\"in2\", \"9\"], [\"in3\", \"506\"]"},
      {"updateInvoiceAndAmount", [&] { proxy->updateInvoiceAndAmount(c, k, 3, 302, 1234.5); },
       creds + ", [\"in2\", \"3\"], [\"in3\", \"302\"], [\"in4\", \"1234.5\"]"},
      {"getNextPendingInvoiceAttachment", [&] { proxy->getNextPendingInvoiceAttachment(c, k); }, creds},
      {"acceptSubmission", [&] { proxy->acceptSubmission(c, k, 12); }, creds + ", [\"in2\", \"12\"]"},
      {"acceptInvoiceAttachment", [&] { proxy->acceptInvoiceAttachment(c, k, 13); }, creds + ", [\"in2\", \"13\"]"},
      {"getNextSubmission", [&] { proxy->getNextSubmission(c, k); }, creds},
      {"checkAlive", [&] { proxy->checkAlive(); }, ""},
      {"acceptInvoiceStatusLog",
       [&] {
         proxy->acceptInvoiceStatusLog(c, k, 4, 305, {"a", "b"});
       },
       creds + ", [\"in2\", \"4\"], [\"in3\", \"305\"], [\"in4\", [\"a\", \"b\"]]"},
      {"updateInvoice", [&] { proxy->updateInvoice(c, k, 6, 301); }, creds + ", [\"in2\", \"6\"], [\"in3\", \"301\"]"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.operation);
    ASSERT_NO_THROW(test.call());
    EXPECT_EQ(server_.LastRequest(),
              std::string("{\"operation\": \"") + test.operation + "\", \"params\": [" + test.params + "]}");
  }
}

TEST_F(ExchangeServiceTest, RecordsComeBackWhole) {
  server_.Queue("getNextSubmission",
                R"({"out": {"characterEncoding": "UTF-8", "date": "2024-02-29T13:30:00Z", "fileName": "inv.txt",
                    "id": 17, "invoices": [{"attachments": [{"characterEncoding": "", "fileName": "a.pdf", "id": 5,
                    "invoiceId": 70, "invoiceNumber": "N-70", "mimeType": "application/pdf", "size": 99}],
                    "id": 70, "log": ["l1", "l2"], "number": "N-70"}, {"id": 71, "number": "N-71"}],
                    "lawFirmGUID": "{F}", "log": ["sent"], "mimeType": "text/plain", "size": 1234,
                    "status": 501, "type": 601}})");
  const SubmissionInfo info = Proxy()->getNextSubmission(Client(), Key());
  EXPECT_EQ(info.characterEncoding, "UTF-8");
  EXPECT_DOUBLE_EQ(info.date, 45351 + 13.5 / 24);
  EXPECT_EQ(info.fileName, "inv.txt");
  EXPECT_EQ(info.id, 17);
  ASSERT_EQ(info.invoices.size(), 2u);
  ASSERT_EQ(info.invoices[0].attachments.size(), 1u);
  EXPECT_EQ(info.invoices[0].attachments[0].fileName, "a.pdf");
  EXPECT_EQ(info.invoices[0].attachments[0].invoiceId, 70);
  EXPECT_EQ(info.invoices[0].attachments[0].size, 99);
  EXPECT_EQ(info.invoices[0].log, (ArrayOfString{"l1", "l2"}));
  EXPECT_EQ(info.invoices[1].number, "N-71");
  EXPECT_TRUE(info.invoices[1].attachments.empty());
  EXPECT_EQ(info.lawFirmGUID, "{F}");
  EXPECT_EQ(info.log, (ArrayOfString{"sent"}));
  EXPECT_EQ(info.mimeType, "text/plain");
  EXPECT_EQ(info.size, 1234);
  EXPECT_EQ(info.status, 501);
  EXPECT_EQ(info.type_, 601);  // "type" on the wire

  const std::string bytes("\x00\x01\xfe\xff plain", 10);
  server_.Queue("downloadInvoiceAttachment", "{\"out\": {\"characterEncoding\": \"UTF-16\", \"content\": \"" +
                                                 EncodeBase64Binary(bytes) + "\", \"id\": 5, \"mimeType\": null}}");
  const InvoiceAttachmentDownload download = Proxy()->downloadInvoiceAttachment(Client(), Key(), 5);
  EXPECT_EQ(download.content, bytes);
  EXPECT_EQ(download.characterEncoding, "UTF-16");
  EXPECT_EQ(download.mimeType, "");
  EXPECT_EQ(download.id, 5);

  server_.Queue("checkAlive", R"({"out": "I am here"})");
  EXPECT_EQ(Proxy()->checkAlive(), "I am here");
  server_.Queue("addLawFirm", R"({"out": "Firm & Partners"})");
  EXPECT_EQ(Proxy()->addLawFirm(Client(), Key(), "a", "b", "c"), "Firm & Partners");
}

TEST_F(ExchangeServiceTest, AFaultRaisesItsFaultString) {
  server_.Queue("updateInvoice", R"({"fault": "Invoice 6 is closed."})");
  try {
    Proxy()->updateInvoice(Client(), Key(), 6, 301);
    FAIL() << "no fault";
  } catch (const ESoapFault& fault) {
    EXPECT_EQ(fault.Message(), "Invoice 6 is closed.");
    EXPECT_EQ(fault.FaultCode(), "soap:Server");
  }
  // Wrong credentials are the service's fault, too.
  EXPECT_THROW(Proxy()->getNextSubmission("{other}", Key()), ESoapFault);
}

// Answers come from outside: each bad one fails with a text that names the operation.
TEST_F(ExchangeServiceTest, MalformedAnswersFailNamingTheOperation) {
  const std::string head =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><getNextSubmissionResponse>";
  const std::string tail = "</getNextSubmissionResponse></s:Body></s:Envelope>";
  struct Case {
    const char* name;
    std::string raw;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"not XML", "this is no envelope", "not well-formed"},
      {"cut off", head + "<out><id>3</id>", "not well-formed"},
      {"other root", "<Envelope><Body/></Envelope>", "no SOAP 1.1 envelope"},
      {"empty body", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/></s:Envelope>",
       "the body is empty"},
      {"other operation",
       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
       "<checkAliveResponse/></s:Body></s:Envelope>",
       "not the answer of getNextSubmission"},
      {"no result", head + tail, "holds no result"},
      {"integer text", head + "<out><id>12x</id></out>" + tail, "\"12x\" is not a 32-bit integer"},
      {"integer range", head + "<out><size>2147483648</size></out>" + tail, "is not a 32-bit integer"},
      {"bad date", head + "<out><date>2023-02-29T00:00:00Z</date></out>" + tail, "is not an xsd dateTime"},
      {"element in text", head + "<out><fileName><b>x</b></fileName></out>" + tail, "holds elements where text"},
      {"document type",
       "<!DOCTYPE s:Envelope [<!ENTITY e \"boom\">]>" + head + "<out><fileName>&e;</fileName></out>" + tail,
       "document type"},
      {"external entity",
       "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + head + "<out><fileName>&e;</fileName></out>" + tail,
       "document type"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    server_.Queue("getNextSubmission", "{\"raw\": " + Json(test.raw) + "}");
    try {
      Proxy()->getNextSubmission(Client(), Key());
      ADD_FAILURE() << "no error";
    } catch (const ESoapFault& fault) {
      ADD_FAILURE() << "a fault: " << fault.Message();
    } catch (const ESoapError& error) {
      EXPECT_NE(error.Message().find("getNextSubmission: "), std::string::npos) << error.Message();
      EXPECT_NE(error.Message().find(test.expected), std::string::npos) << error.Message();
    }
  }
  server_.Queue("downloadSubmission", "{\"out\": {\"id\": 1, \"content\": \"QUJD!\"}}");
  EXPECT_THROW(Proxy()->downloadSubmission(Client(), Key(), 1), ESoapError);
}

TEST_F(ExchangeServiceTest, HttpErrorsAndUnreachableEndpointsFail) {
  server_.Queue("checkAlive", R"({"status": 503})");
  try {
    Proxy()->checkAlive();
    FAIL() << "no error";
  } catch (const ESoapError& error) {
    EXPECT_EQ(error.Message(), "checkAlive: the exchange answered with HTTP status 503.");
  }
  const std::string closed = "http://127.0.0.1:1/services";
  try {
    GetServicePortType(false, closed, nullptr, Settings())->checkAlive();
    FAIL() << "no error";
  } catch (const ESoapError& error) {
    EXPECT_NE(error.Message().find("checkAlive: cannot reach the exchange at \"" + closed + "\""), std::string::npos)
        << error.Message();
  }
}

TEST(SoapEndpointTest, CredentialsGoOnlyOverHttpsOrToThisComputer) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://exchange.example/services", true},
      {"http://127.0.0.1:8080/services", true},
      {"http://127.8.9.10/services", true},
      {"http://localhost/services", true},
      {"http://[::1]:99/services", true},
      {"http://exchange.example/services", false},
      {"http://127.0.0.1.example/services", false},
      {"http://10.0.0.1/services", false},
      {"ftp://127.0.0.1/services", false},
      {"https://user:secret@exchange.example/services", false},
      {"no url at all", false},
  };
  for (const auto& [url, accepted] : cases) {
    SCOPED_TRACE(url);
    if (accepted)
      EXPECT_NO_THROW(CheckSoapEndpoint(url));
    else
      EXPECT_THROW(CheckSoapEndpoint(url), ESoapError);
  }
  EXPECT_THROW(GetServicePortType(false, "http://exchange.example/x", nullptr, TExchangeSettings{}), ESoapError);
}

TEST(SoapHttpsTest, TheServerCertificateIsVerified) {
  TTestCertificate certificate;
  TSoapTestServerOptions options;
  options.certificate = &certificate;
  TSoapTestServer server(options);
  TExchangeSettings trusted = Settings();
  trusted.transport.security.certificate_authorities = certificate.CertFile();
  EXPECT_EQ(GetServicePortType(false, server.Url(), nullptr, trusted)->checkAlive(), "alive");
  // Without the CA the same server is refused, and nothing reached it.
  const std::size_t served = server.Requests().size();
  EXPECT_THROW(GetServicePortType(false, server.Url(), nullptr, Settings())->checkAlive(), ESoapError);
  EXPECT_EQ(server.Requests().size(), served);
}

TEST(ExchangeSettingsTest, MachineValuesOverTheDefaults) {
  EXPECT_EQ(ReadExchangeSettings().endpoint_url, kDefaultExchangeEndpointUrl);
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(kExchangeRegistryKey, true));
  machine.WriteString("Endpoint URL", "https://ebills.example/x");
  machine.WriteString("Namespace", "urn:other");
  machine.WriteString("CA File", "/etc/ca.pem");
  const TExchangeSettings settings = ReadExchangeSettings();
  EXPECT_EQ(settings.endpoint_url, "https://ebills.example/x");
  EXPECT_EQ(settings.namespace_uri, "urn:other");
  EXPECT_EQ(settings.wsdl_url, kDefaultExchangeWsdlUrl);
  EXPECT_EQ(settings.transport.security.certificate_authorities, "/etc/ca.pem");
  EXPECT_FALSE(settings.transport.security.allow_bad_certificate);
  machine.DeleteValue("Endpoint URL");
  machine.DeleteValue("Namespace");
  machine.DeleteValue("CA File");
}

TEST(XsdDateTimeTest, TextsAndValues) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"1899-12-30T00:00:00Z", 0},
      {"2024-02-29T12:00:00Z", 45351.5},
      {"2024-02-29T12:00:00.5Z", 45351.5 + 0.5 / 86400},
      {"2024-02-29T14:00:00+02:00", 45351.5},
      {"2024-02-29T12:00:00", 45351.5},
      {"1899-12-29T06:00:00Z", -1.25},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_NEAR(ParseXsdDateTime(text), value, 1e-9);
  }
  EXPECT_EQ(FormatXsdDateTime(45351.5), "2024-02-29T12:00:00.000Z");
  EXPECT_EQ(FormatXsdDateTime(-1.25), "1899-12-29T06:00:00.000Z");
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01", "2024-01-01T25:00:00Z",
                          "2024-01-01T00:00:00Zjunk", ""})
    EXPECT_THROW(ParseXsdDateTime(bad), ESoapError) << bad;
}

TEST(WsdlTest, ThePortAddressOfTheService) {
  const std::string wsdl = R"(<?xml version="1.0"?>
<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/">
  <wsdl:service name="Other"><wsdl:port name="IYnd_LK_ServiceHttpPort"><soap:address location="https://wrong/"/></wsdl:port></wsdl:service>
  <wsdl:service name="IYnd_LK_Service">
    <wsdl:port name="OtherPort"><soap:address location="https://wrong-port/"/></wsdl:port>
    <wsdl:port name="IYnd_LK_ServiceHttpPort"><soap:address location="https://right/services"/></wsdl:port>
  </wsdl:service>
</wsdl:definitions>)";
  EXPECT_EQ(WsdlPortAddress(wsdl, "IYnd_LK_Service", "IYnd_LK_ServiceHttpPort"), "https://right/services");
  EXPECT_THROW(WsdlPortAddress(wsdl, "IYnd_LK_Service", "Missing"), ESoapError);
  EXPECT_THROW(WsdlPortAddress("<no", "IYnd_LK_Service", "IYnd_LK_ServiceHttpPort"), ESoapError);
}

TEST(SoapRequestTest, TextsXmlCannotCarryAreRefused) {
  TSoapRequestWriter request("urn:x", "op");
  EXPECT_THROW(request.Text("in0", std::string("a\x01", 2)), ESoapError);
  EXPECT_THROW(request.Text("in0", "\xc3"), ESoapError);
  EXPECT_THROW(request.Text("in0", "\xed\xa0\x80"), ESoapError);  // a surrogate
  EXPECT_NO_THROW(request.Text("in0", "tab\tand \xe2\x82\xac"));
}

}  // namespace
}  // namespace qv
