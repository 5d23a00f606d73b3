// The demo's Tools item "Mail: send a test message", run as the menu runs its code, against a
// profile whose server is the local SMTP sink, and without a profile.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/mapi/mail_session.h"
#include "platform/registry/registry.h"
#include "tests/script/ovra/demo_item_run.h"
#include "tests/support/smtp_sink.h"

namespace qv {
namespace {

using test::DemoItemCode;
using test::TDemoItemRun;

// Deletes the current user's whole profile key, so that a later logon finds no profile. The second
// half of the test depends on it.
void RemoveProfile() {
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  registry.DeleteKey(std::string("\\") + kMailProfileKey);
}

TEST(MailDemoItem, SendsATestMessageToTheProfilesOwnAddressOrSaysWhyItCannot) {
  testing_support::TSmtpSink sink;
  if (!sink.Available()) GTEST_SKIP() << "the SMTP sink needs python3-aiosmtpd";
  void* library = dlopen(QV_POSTLINK_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto register_server = reinterpret_cast<DllRegisterServerProc>(dlsym(library, "DllRegisterServer"));
  // The item's code creates its mail object by name, so the server has to be registered before
  // that code runs.
  ASSERT_EQ(register_server(), S_OK);
  const std::string code = DemoItemCode(12181, 12180);
  ASSERT_NE(code.find("CreateObject('Postlink.EMail')"), std::string::npos) << code;

  {
    // This block writes the profile before the run starts, because the item's code logs on with
    // it.
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(kMailProfileKey, true));
    registry.WriteString("SMTP URL", sink.Url());
    registry.WriteString("Sender Address", "maren.harlow@example.test");
    registry.WriteString("Sender Name", "Maren Harlow");
  }
  {
    TDemoItemRun run;
    EXPECT_EQ(run.Parse(code, "code"), S_OK);
    EXPECT_EQ(run.Trail, "A test message was sent to maren.harlow@example.test.");
  }
  const std::vector<std::string> messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string& message = messages[0];
  // The sink puts its envelope lines first and a blank line after them. Sender and recipient are
  // the same address here, since the item mails the profile's own owner.
  EXPECT_EQ(message.substr(0, message.find("\n\n")),
            "MAIL FROM maren.harlow@example.test\nRCPT TO maren.harlow@example.test");
  EXPECT_NE(message.find("\nSubject: Quorvia desk: test message\r\n"), std::string::npos) << message;
  EXPECT_NE(message.find("filename=\"demo_invoice_ledes98b.txt\""), std::string::npos)
      << "the demo's sample invoice, found beside the program, is attached";

  RemoveProfile();
  TDemoItemRun run;
  EXPECT_EQ(run.Parse(code, "code"), S_OK);
  // rfind with position 0 tests for a prefix, so the trail may go on after this text.
  EXPECT_EQ(run.Trail.rfind("MAPI Logon failed, unable to create message", 0), 0u) << run.Trail;
  // Still the one message of the first run: without a profile nothing reached the sink.
  EXPECT_EQ(sink.Messages().size(), 1u);
}

}  // namespace
}  // namespace qv
