#pragma once
// A demo menu item's code run as the menu runs it: the code as the demo configuration holds it
// (the SQLite script the build writes), its message boxes written to the fixture's log, on the
// program's host object over an environment without a session, as the menu's script site
// offers it. The test target defines QV_DEMO_DATA_DIR (where the build writes the demo scripts).

#include <fstream>
#include <sstream>
#include <string>

#include "script/host/ovra_environment.h"
#include "script/ovra/ovra_host_unit.h"
#include "script/ovra/ovra_intf.h"
#include "tests/script/engine/engine_test_site.h"

namespace qv::test {

// The code of the demo's component property `property_key` (its "VALUES (key, component, 213,"
// row), with DIALOG( written as Log.Add( so the message box text lands in the trail.
inline std::string DemoItemCode(int property_key, int component_key) {
  std::ifstream in(QV_DEMO_DATA_DIR "/demo_config_sqlite.sql");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::string head =
      "VALUES (" + std::to_string(property_key) + ", " + std::to_string(component_key) + ", 213, '";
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

struct TOvraHostUnitRun {
  TOvraHostUnitRun() { StartOvraHostUnit(); }
  ~TOvraHostUnitRun() { StopOvraHostUnit(); }
};

struct TDemoItemRun : TOvraHostUnitRun, TEngineFixture {
  TOvraEnvironment* Environment = new TOvraEnvironment(nullptr);
  ComPtr<TOvraIntf> Ovra = TOvraIntf::Create(*Environment);
  TDemoItemRun() {
    Site->Items["OVRA"] = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<qv98::IAutoObject*>(Ovra.Get())));
    Engine->AddNamedItem(BSTR("Ovra"), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    Engine->AddNamedItem(BSTR("code"), 0);
    Engine->InitNew();
    EXPECT_EQ(Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  }
  ~TDemoItemRun() {
    Engine->Close();
    Ovra = nullptr;
    Environment->ReleaseEnvironment();
  }
  TDemoItemRun(const TDemoItemRun&) = delete;
  TDemoItemRun& operator=(const TDemoItemRun&) = delete;
};

}  // namespace qv::test
