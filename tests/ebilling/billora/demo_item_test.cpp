// The demo's Tools item "E-billing network: test connection", run as the menu runs its code,
// with the deliverable libbillora.so registered: without the network's jars beside it the
// manager class is missing, the answer is False and the log names the class.
#include "billora_test_support.h"
#include "tests/script/ovra/demo_item_run.h"

namespace qv::test {
namespace {

using EbillingNetworkDemoItem = BilloraTest;

TEST_F(EbillingNetworkDemoItem, AnswersFalseWithoutTheNetworksJarsAndTheLogNamesTheMissingClass) {
  void* library = dlopen(QV_BILLORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto register_server = reinterpret_cast<DllRegisterServerProc>(dlsym(library, "DllRegisterServer"));
  ASSERT_EQ(register_server(), S_OK);
  const std::string code = DemoItemCode(15101, 15100);
  ASSERT_NE(code.find("CreateObject('billora.BilloraClient')"), std::string::npos) << code;
  TDemoItemRun run;
  EXPECT_EQ(run.Parse(code, "code"), S_OK);
  EXPECT_EQ(run.Trail, "The e-billing network answers: False (logFile.txt says why)");
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(),
            "java.lang.ClassNotFoundException error raised, with message : com.vornholt.billora.manager.BilloraMgr");
}

}  // namespace
}  // namespace qv::test
