// The demo's Tools item "E-billing exchange: check", run as the menu runs its code, against
// the tests' SOAP server named by the machine hive's "Endpoint URL".
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/soap/exchange_service.h"
#include "script/host/ovra_environment.h"
#include "script/ovra/ovra_host_unit.h"
#include "script/ovra/ovra_intf.h"
#include "tests/script/engine/engine_test_site.h"
#include "tests/support/soap_test_server.h"

namespace qv {
namespace {

// The item's code as the demo configuration holds it, its message box written to the log.
std::string ItemCode() {
  std::ifstream in(QV_DEMO_DATA_DIR "/demo_config_sqlite.sql");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::string head = "VALUES (12161, 12160, 213, '";
  const std::size_t start = all.find(head);
  if (start == std::string::npos) return {};
  std::string code;
  for (std::size_t i = start + head.size(); i < all.size(); ++i) {
    if (all[i] == '\'') {
      if (i + 1 < all.size() && all[i + 1] == '\'') {
        code += '\'';
        ++i;
        continue;
      }
      break;
    }
    code += all[i];
  }
  for (std::size_t at; (at = code.find("DIALOG(")) != std::string::npos;) code.replace(at, 7, "Log.Add(");
  return code;
}

struct THostUnit {
  THostUnit() { StartOvraHostUnit(); }
  ~THostUnit() { StopOvraHostUnit(); }
};

// The program's host object over an environment without a session, as the menu's script
// site offers it.
struct TItemRun : THostUnit, test::TEngineFixture {
  TOvraEnvironment* Environment = new TOvraEnvironment(nullptr);
  ComPtr<TOvraIntf> Ovra = TOvraIntf::Create(*Environment);
  TItemRun() {
    Site->Items["OVRA"] = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<qv98::IAutoObject*>(Ovra.Get())));
    Engine->AddNamedItem(BSTR("Ovra"), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    Engine->AddNamedItem(BSTR("code"), 0);
    Engine->InitNew();
    EXPECT_EQ(Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  }
  ~TItemRun() {
    Engine->Close();
    Ovra = nullptr;
    Environment->ReleaseEnvironment();
  }
};

void SetEndpoint(const std::string& url) {
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(kExchangeRegistryKey, true));
  machine.WriteString("Endpoint URL", url);
}

TEST(EbillingDemoItem, ShowsTheExchangesAnswerOrItsError) {
  void* library = dlopen(QV_VANTREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto register_server = reinterpret_cast<DllRegisterServerProc>(dlsym(library, "DllRegisterServer"));
  ASSERT_EQ(register_server(), S_OK);
  const std::string code = ItemCode();
  ASSERT_NE(code.find("CreateObject('vantrel.VantrelApi')"), std::string::npos) << code;
  {
    testing_support::TSoapTestServer server;
    server.Queue("checkAlive", R"({"out": "checked"})");  // Connect's own call
    server.Queue("checkAlive", R"({"out": "alive and well"})");
    SetEndpoint(server.Url());
    TItemRun run;
    EXPECT_EQ(run.Parse(code, "code"), S_OK);
    EXPECT_EQ(run.Trail, "The e-billing exchange answers: alive and well");
  }
  SetEndpoint("http://127.0.0.1:1/services/IYnd_LK_Service");
  TItemRun run;
  EXPECT_EQ(run.Parse(code, "code"), S_OK);
  EXPECT_EQ(run.Trail.rfind("The e-billing exchange cannot be checked: checkAlive: cannot reach the exchange", 0), 0u)
      << run.Trail;
}

}  // namespace
}  // namespace qv
