// Mails sent by CEMail through a profile whose server is a local SMTP sink: what arrives (read
// back by Python's own mail parser), the recipient list, and the failures.
#include "servers/postlink/email.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/registry.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/smtp_sink.h"

namespace qv {
namespace {

using testing_support::TSmtpSink;

// A failed ASSERT here leaves only this helper, and the calling test goes on. User and password
// are written even when empty, so a call without them also clears a login stored by an earlier
// call.
void WriteProfile(const std::string& url, const std::string& user = {}, const std::string& password = {}) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(kMailProfileKey, true));
  registry.WriteString("SMTP URL", url);
  registry.WriteString("Sender Address", "desk@example.test");
  registry.WriteString("Sender Name", "Quorvia Desk");
  registry.WriteString("User Name", user);
  registry.WriteString("Password", password);
}

// May run when the key is already gone: one test removes the profile itself and TearDown then does
// so again. The result of the deletion is not looked at.
void RemoveProfile() {
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  registry.DeleteKey(std::string("\\") + kMailProfileKey);
}

// SetUp deletes this folder with all its content. The null check is needed because a std::string
// cannot be built from a null pointer.
std::string OutboxFolder() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  return std::string(data_home ? data_home : "") + "/quorvia/mail/Outbox";
}

// The Outbox's files ending in `extension`.
int OutboxFiles(const std::string& extension) {
  int n = 0;
  // With an error code the iterator does not throw when the folder is missing; it is then at its
  // end at once, and the count is 0.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(OutboxFolder(), ignored))
    if (entry.path().extension() == extension) ++n;
  return n;
}

// What Python's mail parser reads from a message the sink wrote.
std::string Parsed(const std::string& message) {
  testing_support::TScratchFolder scratch;
  const std::string eml = scratch.Path() + "/mail.eml";
  // Drops the envelope lines and the blank line after them, two characters, so that only the mail
  // itself is parsed. The unnamed stream closes at the end of the statement, so the file is
  // complete before Python opens it.
  std::ofstream(eml, std::ios::binary) << message.substr(message.find("\n\n") + 2);
  const std::string script = scratch.Path() + "/parse.py";
  std::ofstream(script) << "import sys, email, email.policy\n"
                           "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                           "print('From:', m['From'])\nprint('To:', m['To'])\nprint('Cc:', m['Cc'])\n"
                           "print('Subject:', m['Subject'])\n"
                           "print('Body:', m.get_body(('plain',)).get_content().rstrip('\\n'))\n"
                           "for a in m.iter_attachments():\n"
                           "    print('Attachment:', a.get_filename(), a.get_content().hex())\n";
  const std::string out = scratch.Path() + "/out.txt";
  // Python's errors go to the same file as its output, so if parsing fails, the failed comparison
  // shows the traceback.
  if (std::system((std::string(QV_SYSTEM_PYTHON) + " " + script + " " + eml + " > " + out + " 2>&1").c_str()) != 0)
    return "<unparsed> " + testing_support::FileBytes(out);
  return testing_support::FileBytes(out);
}

// The envelope lines of a message the sink wrote.
std::string Envelope(const std::string& message) { return message.substr(0, message.find("\n\n")); }

// Gives each test its own sink, an empty Outbox and a profile that points to that sink without a
// login. Tests that need a login write the profile again before they create the mail object.
class EMailTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip here also keeps the test body from running, while TearDown still runs.
    if (!sink_.Available()) GTEST_SKIP() << "the SMTP sink needs python3-aiosmtpd";
    // The tests compare exact numbers of Outbox files, so files left by an earlier test would
    // spoil them.
    std::filesystem::remove_all(OutboxFolder());
    WriteProfile(sink_.Url());
  }
  void TearDown() override { RemoveProfile(); }

  std::string File(const std::string& name, const std::string& content) {
    const std::string path = scratch_.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The first option lists the addresses the sink refuses. The others are certificate, key, user
  // and password, as the TLS test fills them; left empty, they give a sink without STARTTLS.
  TSmtpSink sink_{testing_support::TSmtpSinkOptions{{"refused@example.test"}, {}, {}, {}, {}}};
  testing_support::TScratchFolder scratch_;
};

TEST_F(EMailTest, OneSendDeliversOneMessageWithItsRecipientsInAddressOrder) {
  ComPtr<CEMail> mail = MakeComObject<CEMail>();
  ASSERT_EQ(mail->AddRecipient(BStr("zoe@example.test"), Variant("SMTP"), Variant(MAPI_TO), Variant("Zo\xC3\xAB Ng")),
            S_OK);
  // Added second but expected first in the envelope and in the To line, as recipients go out in
  // the order of their addresses. The address type is accepted in lower case too.
  ASSERT_EQ(mail->AddRecipient(BStr("adam@example.test"), Variant("smtp"), Variant(MAPI_TO), Variant("Adam")), S_OK);
  ASSERT_EQ(mail->put_Subject(BStr("Fees for Q3 \xE2\x82\xAC")), S_OK);
  ASSERT_EQ(mail->put_Body(BStr("Line one\nLine two = caf\xC3\xA9")), S_OK);
  // The length has to be given: the data starts with a zero byte, at which a string built from the
  // literal alone would end. Three bytes and the seven of "payload" make 10.
  const std::string data("\x00\x01\xFFpayload", 10);
  ASSERT_EQ(mail->AddAttachment(BStr(File("fees \xC3\xA9t\xC3\xA9.bin", data))), S_OK);
  ASSERT_EQ(mail->Send(), S_OK);

  const std::vector<std::string> messages = sink_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Envelope(messages[0]), "MAIL FROM desk@example.test\nRCPT TO adam@example.test\nRCPT TO zoe@example.test");
  EXPECT_EQ(Parsed(messages[0]),
            "From: Quorvia Desk <desk@example.test>\n"
            "To: Adam <adam@example.test>, Zo\xC3\xAB Ng <zoe@example.test>\n"
            "Cc: None\n"
            "Subject: Fees for Q3 \xE2\x82\xAC\n"
            "Body: Line one\nLine two = caf\xC3\xA9\n"
            "Attachment: fees \xC3\xA9t\xC3\xA9.bin 0001ff7061796c6f6164\n");
  // Sent with PR_DELETE_AFTER_SUBMIT: nothing stays in the Outbox but the next message's draft.
  EXPECT_EQ(OutboxFiles(".msg"), 0);
}

TEST_F(EMailTest, AfterSendTheListIsEmptyAndTheNextMessageIsNew) {
  ComPtr<CEMail> mail = MakeComObject<CEMail>();
  // The address alone is enough to send; type, class and display name may all be left out.
  ASSERT_EQ(mail->AddRecipient(BStr("a@example.test"), Variant::Missing(), Variant::Missing(), Variant::Missing()),
            S_OK);
  ASSERT_EQ(mail->put_Subject(BStr("First")), S_OK);
  ASSERT_EQ(mail->Send(), S_OK);
  // The list went with the first message.
  EXPECT_EQ(mail->Send(), MAPI_E_NO_RECIPIENTS);
  EXPECT_EQ(OutboxFiles(".draft"), 2);  // the unsent one is kept, and a new one is ready
  ASSERT_EQ(mail->AddRecipient(BStr("b@example.test"), Variant::Missing(), Variant::Missing(), Variant::Missing()),
            S_OK);
  ASSERT_EQ(mail->put_Subject(BStr("Second")), S_OK);
  ASSERT_EQ(mail->Send(), S_OK);
  const std::vector<std::string> messages = sink_.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(Parsed(messages[0]).find("Subject: First\n"), std::string::npos);
  // Only the new recipient is named, so nothing was carried over from the first message.
  EXPECT_EQ(Envelope(messages[1]), "MAIL FROM desk@example.test\nRCPT TO b@example.test");
  EXPECT_NE(Parsed(messages[1]).find("Subject: Second\n"), std::string::npos);
}

TEST_F(EMailTest, TheRecipientListKeepsOneEntryPerAddress) {
  ComPtr<CEMail> mail = MakeComObject<CEMail>();
  ASSERT_EQ(mail->AddRecipient(BStr("same@example.test"), Variant("SMTP"), Variant(MAPI_TO), Variant("First")), S_OK);
  // Adding an address again replaces its entry: it ends up as a Cc named "Second", and the earlier
  // To entry named "First" is gone.
  ASSERT_EQ(mail->AddRecipient(BStr("same@example.test"), Variant("SMTP"), Variant(MAPI_CC), Variant("Second")), S_OK);
  ASSERT_EQ(mail->AddRecipient(BStr("hidden@example.test"), Variant("SMTP"), Variant(MAPI_BCC), Variant("Hidden")),
            S_OK);
  // Adds to the list without clearing it. The empty pieces between two commas and after the last
  // one are passed over, and the two addresses become To recipients without a display name.
  ASSERT_EQ(mail->AddRecipientList(BStr("x@example.test,,b@example.test,")), S_OK);
  ASSERT_EQ(mail->put_Subject(BStr("List")), S_OK);
  ASSERT_EQ(mail->Send(), S_OK);
  const std::vector<std::string> messages = sink_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  // The envelope has one line for each address, sorted across To, Cc and Bcc alike.
  EXPECT_EQ(Envelope(messages[0]),
            "MAIL FROM desk@example.test\nRCPT TO b@example.test\nRCPT TO hidden@example.test\n"
            "RCPT TO same@example.test\nRCPT TO x@example.test");
  const std::string parsed = Parsed(messages[0]);
  EXPECT_NE(parsed.find("To: b@example.test, x@example.test\n"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("Cc: Second <same@example.test>\n"), std::string::npos) << parsed;
  // The Bcc recipient is served through the envelope alone; the address must not turn up in what
  // the parser prints.
  EXPECT_EQ(parsed.find("hidden"), std::string::npos) << parsed;

  // A blank after a comma stays part of the address, which is then no address to send to.
  ASSERT_EQ(mail->AddRecipientList(BStr("c@example.test, d@example.test")), S_OK);
  // The list accepted the address as it stood; it is refused only here, at sending.
  EXPECT_EQ(mail->Send(), MAPI_E_INVALID_PARAMETER);
  ComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's error object and clears it, so it has to be read after
  // the failed call and before another one can replace it.
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string text;
  info->GetDescription(&text);
  EXPECT_NE(text.find("\" d@example.test\""), std::string::npos) << text;
  // The valid address in the same list got nothing either: one bad address holds back the whole
  // mail.
  EXPECT_EQ(sink_.Messages().size(), 1u);
}

TEST_F(EMailTest, RefusedInputsAndRepliesFailWithTheirTexts) {
  ComPtr<CEMail> mail = MakeComObject<CEMail>();
  BStr body;
  // No body has been set on this message yet, so there is no text to return.
  EXPECT_EQ(mail->get_Body(&body), DISP_E_TYPEMISMATCH);
  // A line break inside an address could start a header line of its own, as the Bcc in the second
  // case would. Such addresses are refused when they are added, and so is an empty one.
  for (const char* bad : {"", "a@example.test\r\nBcc: all@example.test", "b@example.test\n"})
    EXPECT_EQ(mail->AddRecipient(BStr(bad), Variant::Missing(), Variant::Missing(), Variant::Missing()), E_INVALIDARG)
        << bad;
  // The file is looked for when it is attached, not at sending.
  EXPECT_EQ(mail->AddAttachment(BStr(scratch_.Path() + "/missing.pdf")), MAPI_E_NOT_FOUND);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string text, source;
  info->GetDescription(&text);
  info->GetSource(&source);
  EXPECT_EQ(text, "File not found");
  EXPECT_EQ(source, "Postlink.EMail.1");

  // An X.400 address is not sent; nothing goes.
  ASSERT_EQ(
      mail->AddRecipient(BStr("c=us;a=;p=firm;o=desk;s=doe"), Variant("X400"), Variant::Missing(), Variant::Missing()),
      S_OK);
  ASSERT_EQ(mail->AddRecipient(BStr("ok@example.test"), Variant("SMTP"), Variant::Missing(), Variant::Missing()), S_OK);
  // One address of a type that cannot be sent stops the mail for the valid recipient too.
  EXPECT_EQ(mail->Send(), MAPI_E_INVALID_PARAMETER);
  EXPECT_TRUE(sink_.Messages().empty());

  // A refused recipient: the reply is the error, the message stays, the next Send works.
  ASSERT_EQ(mail->AddRecipient(BStr("refused@example.test"), Variant("SMTP"), Variant::Missing(), Variant::Missing()),
            S_OK);
  // The X.400 entry must be gone by now, or this would again be MAPI_E_INVALID_PARAMETER: a failed
  // Send empties the recipient list just as a successful one does.
  EXPECT_EQ(mail->Send(), MAPI_E_CALL_FAILED);
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  info->GetDescription(&text);
  EXPECT_NE(text.find("550"), std::string::npos) << text;
  // Two sends have failed in this test so far, the X.400 one and this one, and the Outbox started
  // empty.
  EXPECT_EQ(OutboxFiles(".refused"), 2);
  ASSERT_EQ(mail->AddRecipient(BStr("ok@example.test"), Variant("SMTP"), Variant::Missing(), Variant::Missing()), S_OK);
  EXPECT_EQ(mail->Send(), S_OK);
  EXPECT_EQ(sink_.Messages().size(), 1u);
}

TEST_F(EMailTest, APasswordGoesOnlyOverTlsAndNoProfileFailsCreation) {
  // The sink offers no STARTTLS: with a login the mail is not sent, and the password shows nowhere.
  WriteProfile(sink_.Url(), "desk", "s3cret-pass");
  ComPtr<CEMail> mail = MakeComObject<CEMail>();
  ASSERT_EQ(mail->AddRecipient(BStr("a@example.test"), Variant::Missing(), Variant::Missing(), Variant::Missing()),
            S_OK);
  // The stored user name makes a login necessary, and without TLS the login is not attempted, so
  // the whole send fails.
  EXPECT_EQ(mail->Send(), MAPI_E_CALL_FAILED);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string text;
  info->GetDescription(&text);
  // Looks for just a part of the password, so that a shortened form in the error text would be
  // found as well.
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_TRUE(sink_.Messages().empty());

  RemoveProfile();
  try {
    // Logging on is part of creating the object, so a missing profile shows here as an exception
    // and not later as a failed Send.
    MakeComObject<CEMail>();
    ADD_FAILURE() << "created without a profile";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "MAPI Logon failed, unable to create message");
    EXPECT_EQ(e.ErrorCode(), MAPI_E_LOGON_FAILED);
  }
}

// A certificate authority of the test's own and a certificate for 127.0.0.1 that it signed.
class TTestAuthority {
public:
  TTestAuthority() {
    const std::string f = folder_.Path();
    const std::string command =
        "cd '" + f +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout ca.key -out ca.pem"
        " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr"
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext.cnf"
        " -out server.pem) >/dev/null 2>&1";
    // The parenthesis added here pairs with the one near the end of the command. Together they
    // make the redirection cover every step and not just the last.
    ok_ = std::system(("(" + command).c_str()) == 0;
  }
  bool Ok() const { return ok_; }
  std::string Ca() const { return folder_.Path() + "/ca.pem"; }
  std::string Cert() const { return folder_.Path() + "/server.pem"; }
  std::string Key() const { return folder_.Path() + "/server.key"; }

private:
  // Holds the certificates and keys, so the authority has to outlive the sink that uses them.
  testing_support::TScratchFolder folder_;
  bool ok_ = false;
};

TEST(EMailTlsTest, TheLoginFollowsStartTlsOnAVerifiedServer) {
  TTestAuthority authority;
  ASSERT_TRUE(authority.Ok());
  // The sink gets the test's certificate and the same login that the profile is given below.
  TSmtpSink sink(testing_support::TSmtpSinkOptions{{}, authority.Cert(), authority.Key(), "desk", "s3cret-pass"});
  if (!sink.Available()) GTEST_SKIP() << "the SMTP sink needs python3-aiosmtpd";
  WriteProfile(sink.Url(), "desk", "s3cret-pass");
  // The certificate authority is a setting of the machine, while the profile belongs to the
  // current user.
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(kMailSettingsKey, true));

  // Not verified against the system's authorities: nothing is sent, the password shows nowhere.
  machine.DeleteValue("CA File");
  {
    ComPtr<CEMail> mail = MakeComObject<CEMail>();
    ASSERT_EQ(mail->AddRecipient(BStr("a@example.test"), Variant::Missing(), Variant::Missing(), Variant::Missing()),
              S_OK);
    EXPECT_EQ(mail->Send(), MAPI_E_CALL_FAILED);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    std::string text;
    info->GetDescription(&text);
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_TRUE(sink.Messages().empty());
  }
  // Clears away what the failed mail left, so the second attempt starts with an empty Outbox.
  std::filesystem::remove_all(OutboxFolder());

  machine.WriteString("CA File", authority.Ca());
  ComPtr<CEMail> mail = MakeComObject<CEMail>();
  ASSERT_EQ(mail->AddRecipient(BStr("a@example.test"), Variant::Missing(), Variant::Missing(), Variant::Missing()),
            S_OK);
  ASSERT_EQ(mail->put_Subject(BStr("Over TLS")), S_OK);
  ASSERT_EQ(mail->Send(), S_OK);
  const std::vector<std::string> messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u);
  // The order is the point: TLS comes first, the login after it, and only then the envelope.
  EXPECT_EQ(Envelope(messages[0]), "TLS\nAUTH desk\nMAIL FROM desk@example.test\nRCPT TO a@example.test");
  // Registry values outlast the test, and there is no fixture here to remove them.
  machine.DeleteValue("CA File");
  RemoveProfile();
}

}  // namespace
}  // namespace qv
