/*
 * Drives the exchange client through its COM interface against a local SOAP test server that plays
 * queued replies and records the requests it gets. Connect sets the proxy and the GUIDs, calls
 * checkAlive and imports the key text, and the tests pin what remains in place when one of these
 * steps fails. Failures come back as an HRESULT with the text in the thread's error info, so most
 * checks read both. The openssl tool makes the test key and reads the generated ones. The last
 * test loads the built library and goes through registration, the class factory and dispatch ids.
 */
#include "ebilling/vantrel/vantrel_api.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/registry/registry.h"
#include "platform/soap/soap_envelope.h"
#include "tests/support/openssl_tool.h"
#include "tests/support/soap_test_server.h"

namespace qv::vantrel {
namespace {

using testing_support::RunOpenssl;
using testing_support::TSoapTestServer;
using IVantrelApi = ::vantrel_tlb::IVantrelApi;

// The exchange client as a script gets it: through its class factory.
ComPtr<IVantrelApi> NewClient() {
  ComPtr<IVantrelApi> client;
  // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
  EXPECT_EQ(VantrelApiFactory().CreateInstance(nullptr, IVantrelApi::kIID, client.PutVoid()), S_OK);
  return client;
}

// The description and source of this thread's error info.
std::string LastError(std::string* source = nullptr) {
  ComPtr<IErrorInfo> info;
  // GetErrorInfo answers S_FALSE when there is no error object; that is a success code, so the
  // test is against S_OK itself.
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "<none>";
  std::string description;
  info->GetDescription(&description);
  if (source) info->GetSource(source);
  return description;
}

// A key text of a key made by the openssl tool, and its modulus as the tool shows it.
struct TKeyText {
  std::string text;
  std::string modulus;
};

const TKeyText& OpensslKeyText() {
  static const TKeyText key = [] {
    const std::string pem = RunOpenssl("genrsa 2048", "");
    TKeyText made;
    // A key text is the Base64 form of a private-key blob, which is what Connect and UpdateKey
    // take and GenerateKey returns.
    made.text = BytesToBase64Text(RunOpenssl("rsa -inform PEM -outform MSBLOB", pem));
    made.modulus = RunOpenssl("rsa -inform PEM -noout -modulus", pem);
    return made;
  }();
  return key;
}

// The modulus identifies an RSA key, so two texts can be compared as keys, and a private blob with
// a public half.
std::string ModulusOfKeyText(const std::string& text) {
  return RunOpenssl("rsa -inform MSBLOB -noout -modulus", Base64TextToBytes(text));
}

class VantrelApiTest : public ::testing::Test {
protected:
  HRESULT Connect(IVantrelApi& client, const std::string& key_text) {
    return client.Connect(server_.Url(), server_.Options().client_guid, server_.Options().key_guid, key_text);
  }
  // The cast holds because the client comes from this library's own factory, called in the same
  // process; it opens CurrentKey, which scripts cannot reach.
  TVantrelApi& Object(IVantrelApi* client) { return *static_cast<TVantrelApi*>(client); }

  // The fixture is built anew for each test, so the list of requests starts empty and counts need
  // no reset.
  TSoapTestServer server_;
};

TEST_F(VantrelApiTest, ConnectChecksTheEndpointKeepsTheCredentialsAndImportsTheKey) {
  const ComPtr<IVantrelApi> client = NewClient();
  ASSERT_EQ(Connect(*client, OpensslKeyText().text), S_OK) << LastError();
  ASSERT_NE(Object(client.Get()).CurrentKey(), nullptr);
  EXPECT_EQ(BytesToBase64Text(Object(client.Get()).CurrentKey()->ExportPrivateKey()), OpensslKeyText().text);
  // Connect's probe carries no parameters, so a good answer says nothing about whether the GUIDs
  // are accepted.
  EXPECT_EQ(server_.LastRequest(), R"({"operation": "checkAlive", "params": []})");
  server_.Queue("checkAlive", R"({"out": "yes, alive"})");
  BStr alive;
  EXPECT_EQ(client->CheckAlive(&alive), S_OK);
  EXPECT_EQ(alive, "yes, alive");
  server_.Queue("addLawFirm", R"({"out": "Firm 12"})");
  BStr name;
  EXPECT_EQ(client->AddLawFirm("Smith LLP", "TAX-9", "TMP-1", &name), S_OK) << LastError();
  EXPECT_EQ(name, "Firm 12");
  EXPECT_EQ(client->AddCorporation("admin", "secret", "it@corp.example", "Corp"), S_OK) << LastError();
  // Parameters travel as pairs of a numbered name and a value. The password is the second argument
  // of the call but is sent as in3.
  EXPECT_NE(server_.LastRequest().find(R"(["in3", "secret"])"), std::string::npos);
}

TEST_F(VantrelApiTest, ABadKeyTextFailsConnectAfterProxyAndCredentialsWereReplaced) {
  const ComPtr<IVantrelApi> client = NewClient();
  // A signature key's blob: an algorithm outside the kinds of keys the store takes.
  std::string blob = Base64TextToBytes(OpensslKeyText().text);
  // This is the high byte of the blob's 16-bit algorithm number; the rest of the blob stays
  // intact, so the refusal is about the kind of key and not about damage.
  blob[5] = 0x24;
  std::string source;
  EXPECT_EQ(Connect(*client, BytesToBase64Text(blob)), E_FAIL);
  EXPECT_EQ(LastError(&source), "We don't support this kind of key");
  EXPECT_EQ(source, kVantrelApiProgID);
  EXPECT_EQ(Connect(*client, "not base64 at all!"), E_FAIL);
  EXPECT_EQ(LastError(), "Invalid data");
  // Valid Base64, but it decodes to only three bytes, too few for a blob header. The failure
  // therefore comes from the key import and not from the decoder as in the case before.
  EXPECT_EQ(Connect(*client, "AAAA"), E_FAIL);
  EXPECT_NE(LastError().find("The key blob is damaged"), std::string::npos);
  // The proxy and the GUIDs are in place: the service takes the calls.
  EXPECT_EQ(Object(client.Get()).CurrentKey(), nullptr);
  // Success here, after three failed calls of Connect, shows that the key is the last thing
  // Connect sets.
  EXPECT_EQ(client->AddCorporation("u", "p", "e", "n"), S_OK) << LastError();
}

TEST_F(VantrelApiTest, MembersBeforeConnectAndRefusedEndpointsFail) {
  const ComPtr<IVantrelApi> client = NewClient();
  BStr text;
  EXPECT_EQ(client->CheckAlive(&text), E_UNEXPECTED);
  EXPECT_EQ(LastError(), "Not connected: call Connect first.");
  EXPECT_EQ(client->AddLawFirm("a", "b", "c", &text), E_UNEXPECTED);
  EXPECT_EQ(client->UpdateKey(OpensslKeyText().text), E_UNEXPECTED);
  ComPtr<::vantrel_tlb::IVantrelSubmission> submission;
  EXPECT_EQ(client->GetNextSubmission(submission.Put()), E_UNEXPECTED);
  // This member reports the same missing connection with a different code from the others, and a
  // script that tests the code sees the difference.
  EXPECT_EQ(client->AddCorporation("u", "p", "e", "n"), E_INVALIDARG);
  EXPECT_EQ(LastError(), "Not connected: call Connect first.");

  // Plain http passes the address check for this loopback address, so the failure comes from the
  // network: nothing is expected to listen on port 1.
  EXPECT_EQ(client->Connect("http://127.0.0.1:1/services", "{c}", "{k}", OpensslKeyText().text), E_FAIL);
  EXPECT_NE(LastError().find("checkAlive: cannot reach the exchange"), std::string::npos);
  EXPECT_EQ(client->Connect("http://exchange.example/services", "{c}", "{k}", OpensslKeyText().text), E_FAIL);
  EXPECT_NE(LastError().find("must be an https URL"), std::string::npos);
  // The refused address never became the proxy: the unreachable one before it still is.
  EXPECT_EQ(client->CheckAlive(&text), E_FAIL);
  EXPECT_NE(LastError().find("http://127.0.0.1:1/services"), std::string::npos);
}

TEST_F(VantrelApiTest, AFaultTextReachesTheScript) {
  const ComPtr<IVantrelApi> client = NewClient();
  ASSERT_EQ(Connect(*client, OpensslKeyText().text), S_OK) << LastError();
  // A queued reply is used for the next call of the named operation; a fault in it becomes E_FAIL
  // with its text passed on unchanged.
  server_.Queue("addLawFirm", R"({"fault": "The firm's tax id is taken."})");
  BStr name;
  EXPECT_EQ(client->AddLawFirm("a", "b", "c", &name), E_FAIL);
  EXPECT_EQ(LastError(), "The firm's tax id is taken.");
}

TEST_F(VantrelApiTest, GenerateKeyMakesNewKeysAndLeavesTheCurrentOne) {
  const ComPtr<IVantrelApi> client = NewClient();
  ASSERT_EQ(Connect(*client, OpensslKeyText().text), S_OK) << LastError();
  BStr first, second;
  ASSERT_EQ(client->GenerateKey(&first), S_OK) << LastError();
  ASSERT_EQ(client->GenerateKey(&second), S_OK) << LastError();
  EXPECT_NE(first, second);
  // Lines of 76 characters, and keys the openssl tool reads as 2048-bit keys.
  EXPECT_EQ(first.str().find("\r\n"), 76u);
  EXPECT_NE(RunOpenssl("rsa -inform MSBLOB -noout -text", Base64TextToBytes(first.str())).find("2048 bit"),
            std::string::npos);
  // Different texts alone would not prove different keys, so the moduli are compared as well.
  EXPECT_NE(ModulusOfKeyText(first.str()), ModulusOfKeyText(second.str()));
  EXPECT_EQ(BytesToBase64Text(Object(client.Get()).CurrentKey()->ExportPrivateKey()), OpensslKeyText().text);
  // The single request is the checkAlive made by Connect.
  EXPECT_EQ(server_.Requests().size(), 1u);  // the service heard nothing of them
}

TEST_F(VantrelApiTest, UpdateKeySendsThePublicHalfAndStartsUsingTheKey) {
  const ComPtr<IVantrelApi> client = NewClient();
  BStr generated;
  // Key generation needs no connection, so it can come before Connect.
  ASSERT_EQ(client->GenerateKey(&generated), S_OK) << LastError();
  ASSERT_EQ(Connect(*client, OpensslKeyText().text), S_OK) << LastError();
  ASSERT_EQ(client->UpdateKey(generated), S_OK) << LastError();
  const std::string request = server_.LastRequest();
  const std::string marker = R"(["in2", ")";
  const std::size_t at = request.find(marker);
  ASSERT_NE(at, std::string::npos) << request;
  // The value runs from the end of the marker to the next quote. Base64 has no quote character, so
  // that quote is the closing one.
  const std::string base64 =
      request.substr(at + marker.size(), request.find('"', at + marker.size()) - at - marker.size());
  std::string spki;
  DecodeBase64Binary(base64, spki);
  // Equal moduli show that the key sent is the public half of the generated key and not of the one
  // given to Connect.
  EXPECT_EQ(RunOpenssl("rsa -pubin -inform DER -noout -modulus", spki), ModulusOfKeyText(generated.str()));
  EXPECT_EQ(BytesToBase64Text(Object(client.Get()).CurrentKey()->ExportPrivateKey()), generated.str());
  // A refused registration keeps the current key.
  server_.Queue("updateCorporationKey", R"({"fault": "Key refused."})");
  EXPECT_EQ(client->UpdateKey(OpensslKeyText().text), E_FAIL);
  EXPECT_EQ(LastError(), "Key refused.");
  // The client changes keys only after the service has taken the new one. Changing first would
  // leave it deciphering with a key the exchange does not encipher for.
  EXPECT_EQ(BytesToBase64Text(Object(client.Get()).CurrentKey()->ExportPrivateKey()), generated.str());
}

TEST_F(VantrelApiTest, NothingWaitingGivesNoObjectAndSuccess) {
  const ComPtr<IVantrelApi> client = NewClient();
  ASSERT_EQ(Connect(*client, OpensslKeyText().text), S_OK) << LastError();
  ComPtr<::vantrel_tlb::IVantrelSubmission> submission;
  // An empty queue is no failure: the caller gets S_OK and a null object, and has to test the
  // object before using it.
  EXPECT_EQ(client->GetNextSubmission(submission.Put()), S_OK) << LastError();
  EXPECT_EQ(submission.Get(), nullptr);
  ComPtr<::vantrel_tlb::IVantrelAttachment> attachment;
  EXPECT_EQ(client->GetNextAttachment(attachment.Put()), S_OK) << LastError();
  EXPECT_EQ(attachment.Get(), nullptr);
}

// The server library as a registration tool and a script host meet it.
TEST(VantrelLibraryTest, RegistersAndMakesTheClientByItsClassId) {
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call. The handle is not
  // closed, since the factory and the client are released at the end of the test through code in
  // the library.
  void* library = dlopen(QV_VANTREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto register_server = reinterpret_cast<DllRegisterServerProc>(dlsym(library, "DllRegisterServer"));
  auto get_class_object = reinterpret_cast<DllGetClassObjectProc>(dlsym(library, "DllGetClassObject"));
  ASSERT_NE(register_server, nullptr);
  ASSERT_NE(get_class_object, nullptr);
  ASSERT_EQ(register_server(), S_OK);
  TRegistry classes;
  classes.SetRootKey(HKEY_CLASSES_ROOT);
  const std::string key = "CLSID\\" + GuidToString(::vantrel_tlb::CLSID_VantrelApi);
  ASSERT_TRUE(classes.OpenKeyReadOnly(key + "\\InprocServer32"));
  // The empty name reads the key's default value, which holds the path a COM host loads the server
  // from.
  EXPECT_EQ(classes.ReadString(""), QV_VANTREL_LIBRARY);
  EXPECT_EQ(classes.ReadString("ThreadingModel"), "Neutral");
  ASSERT_TRUE(classes.OpenKeyReadOnly("\\vantrel.VantrelApi\\Clsid"));
  EXPECT_EQ(classes.ReadString(""), GuidToString(::vantrel_tlb::CLSID_VantrelApi));

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(get_class_object(::vantrel_tlb::CLSID_VantrelApi, IClassFactory::kIID, factory.PutVoid()), S_OK);
  ComPtr<IDispatch> client;
  ASSERT_EQ(factory->CreateInstance(nullptr, IDispatch::kIID, client.PutVoid()), S_OK);
  const std::string names[] = {"Connect", "GenerateKey", "CheckAlive"};
  DISPID ids[3] = {};
  // A script host binds this way, turning a member name into an id at run time. Callers built
  // against the type library hold the numbers themselves, so a changed id would break them.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(client->GetIDsOfNames(GUID_NULL, &names[i], 1, 0, &ids[i]), S_OK) << names[i];
  EXPECT_EQ(ids[0], 101);
  EXPECT_EQ(ids[1], 106);
  EXPECT_EQ(ids[2], 110);
}

}  // namespace
}  // namespace qv::vantrel
