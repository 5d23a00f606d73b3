// The demo's e-billing Tools items, run as the menu runs their code: "E-billing exchange:
// check" against the tests' SOAP server named by the machine hive's "Endpoint URL", and
// "E-billing: sample LEDES invoice" on the sample the build places beside the program (here,
// beside this test).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/soap/exchange_service.h"
#include "tests/script/ovra/demo_item_run.h"
#include "tests/support/soap_test_server.h"

namespace qv {
namespace {

using test::DemoItemCode;
using test::TDemoItemRun;

void RegisterVantrel() {
  void* library = dlopen(QV_VANTREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto register_server = reinterpret_cast<DllRegisterServerProc>(dlsym(library, "DllRegisterServer"));
  ASSERT_EQ(register_server(), S_OK);
}

void SetEndpoint(const std::string& url) {
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(kExchangeRegistryKey, true));
  machine.WriteString("Endpoint URL", url);
}

TEST(EbillingDemoItem, ShowsTheExchangesAnswerOrItsError) {
  RegisterVantrel();
  const std::string code = DemoItemCode(12161, 12160);
  ASSERT_NE(code.find("CreateObject('vantrel.VantrelApi')"), std::string::npos) << code;
  {
    testing_support::TSoapTestServer server;
    server.Queue("checkAlive", R"({"out": "checked"})");  // Connect's own call
    server.Queue("checkAlive", R"({"out": "alive and well"})");
    SetEndpoint(server.Url());
    TDemoItemRun run;
    EXPECT_EQ(run.Parse(code, "code"), S_OK);
    EXPECT_EQ(run.Trail, "The e-billing exchange answers: alive and well");
  }
  SetEndpoint("http://127.0.0.1:1/services/IYnd_LK_Service");
  TDemoItemRun run;
  EXPECT_EQ(run.Parse(code, "code"), S_OK);
  EXPECT_EQ(run.Trail.rfind("The e-billing exchange cannot be checked: checkAlive: cannot reach the exchange", 0), 0u)
      << run.Trail;
}

// The folder of this program, where BinDirectory points.
std::string ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

TEST(EbillingDemoItem, TheSampleLedesInvoiceShowsItsNumberLinesAndTotal) {
  RegisterVantrel();
  const std::string code = DemoItemCode(12171, 12170);
  ASSERT_NE(code.find("CreateObject('vantrel.LEDESTextParser')"), std::string::npos) << code;
  const std::string sample = ProgramFolder() + "/demo_invoice_ledes98b.txt";
  ASSERT_TRUE(std::filesystem::exists(sample)) << "the build places the sample beside the program";
  TDemoItemRun run;
  EXPECT_EQ(run.Parse(code, "code"), S_OK);
  EXPECT_EQ(run.Trail, "Invoice QV-2024-0317: 6 lines, total 1640.60");
}

}  // namespace
}  // namespace qv
