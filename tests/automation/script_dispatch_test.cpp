// An Ovra script reaches a demo component's published properties and automation members by
// name through its wrapper, as scripts of the program do.

#include <gtest/gtest.h>

#include <string>

#include "automation/auto_object.h"
#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "tests/automation/automation_fixture.h"
#include "tests/script/engine/engine_test_site.h"

namespace qv::test {

// The script only ever sees the two components through their wrappers, so a passing run shows that
// names are resolved by dispatch and not by C++ access.
TEST(ScriptDispatch, AScriptReadsWritesAndCallsMembersOfAComponentByName) {
  TAutomationTest automation;
  TQvConfiguration session;
  auto grid = std::make_unique<TGridComponent>();
  auto system = std::make_unique<TSystemComponent>();
  ComPtr<TQvAutoObject> grid_wrapper = TQvAutoObject::Create(grid.get());
  ComPtr<TQvAutoObject> system_wrapper = TQvAutoObject::Create(system.get());

  TEngineFixture f;
  // The site's items are keyed in upper case, while the engine is given the names as the script
  // spells them.
  f.Site->Items["GRID"] = ComPtr<IUnknown>(static_cast<IUnknown*>(DispatchOf(grid_wrapper.Get())));
  f.Site->Items["SYSTEM"] = ComPtr<IUnknown>(static_cast<IUnknown*>(DispatchOf(system_wrapper.Get())));
  f.Engine->AddNamedItem(BSTR("Grid"), SCRIPTITEM_ISVISIBLE);
  f.Engine->AddNamedItem(BSTR("System"), SCRIPTITEM_ISVISIBLE);
  f.Engine->AddNamedItem(BSTR("run"), SCRIPTITEM_ISVISIBLE);
  EXCEPINFO info;
  const HRESULT hr = f.Parse(
      "begin\n"
      "Grid.RowHeight := 20;\n"
      "Log.Add(Grid.rowheight + 1);\n"
      "Log.Add('/');\n"
      "Log.Add(System.AccessCount);\n"
      "Log.Add('/');\n"
      "Log.Add(System.MemberOf(12))\n"
      "end",
      "run", nullptr, &info);
  EXCEPINFO error;
  if (!f.Site->Errors.empty()) f.Site->Errors[0]->GetExceptionInfo(&error);
  ASSERT_EQ(hr, S_OK) << info.bstrDescription.str() << error.bstrDescription.str();
  // Run-time failures are read from the site's error list, so the list is looked at again after
  // the engine connects.
  f.Engine->SetScriptState(SCRIPTSTATE_CONNECTED);
  if (!f.Site->Errors.empty()) f.Site->Errors[0]->GetExceptionInfo(&error);
  EXPECT_TRUE(f.Site->Errors.empty()) << error.bstrDescription.str();
  EXPECT_EQ(grid->rowHeight_, 20);
  // RowHeight was set to 20 and is read back in another case, so 20 + 1 gives 21; a new system
  // component then answers 0 and False.
  EXPECT_EQ(f.Trail, "21/0/False");
  // The engine is closed first, then the wrappers are detached while both components still live.
  f.Engine->Close();
  grid_wrapper->Detach();
  system_wrapper->Detach();
}

}  // namespace qv::test
