// A script of about a hundred lines that uses every statement, declaration and call form of
// the language (scripts/matter_fees.qvs), run twice through its script object against a
// small host: a ledger object with global members, another script object as a named item,
// and a matter component with custom properties.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/engine/ovra_script.h"
#include "tests/script/engine/matter_fees_fixture.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

using test::Marks;
using test::ReadScript;

struct THost : test::TMatterFeesObjects {
  TOvraEngineCore Engine;
  std::vector<std::string> Shown;
  ComPtr<TOvraScript> Fees;

  THost() {
    Fees = MakeComObject<TOvraScript>(Engine, "Result := (@1 + @2) * @3");
    EXPECT_TRUE(Fees->Compile(0, "Fees", false));
    Engine.NamedItems.push_back(
        TOvraNamedItem{"Ledger", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS, 1, ComPtr<IDispatch>(Ledger)});
    Engine.NamedItems.push_back(
        TOvraNamedItem{"Fees", SCRIPTITEM_ISVISIBLE, 2, ComPtr<IDispatch>(static_cast<IDispatch*>(Fees.Get()))});
    Engine.ShowDialog = [this](const std::string& text) { Shown.push_back(text); };
    Engine.PumpMessages = [] {};
  }
};

TEST(OvraLanguageFixture, MatterFeesScriptGivesItsMarks) {
  THost host;
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(host.Engine, ReadScript("matter_fees.qvs"));
  std::vector<std::string> reported;
  script->OnScriptError = [&](const TOvraRuntimeError& e) { reported.push_back(e.Message); };
  ASSERT_TRUE(script->Compile(0, "", true)) << script->SyntaxErrorText();

  Variant args[] = {Variant(static_cast<IDispatch*>(host.Matter.Get())), Variant("Smith")};
  std::vector<Variant> reversed{args[1], args[0]};
  DISPPARAMS params;
  params.rgvarg = reversed.data();
  params.cArgs = 2;
  Variant result;
  EXCEPINFO info;
  ASSERT_EQ(script->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr), S_OK)
      << info.bstrDescription.view();
  const std::vector<std::string> expected = test::MatterFeesFirstMarks();
  EXPECT_EQ(Marks(result), expected);
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(host.Shown, std::vector<std::string>{"Fees of Smith"});

  // The second run keeps the globals and the matter's properties, and starts its locals anew.
  ASSERT_EQ(script->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr), S_OK)
      << info.bstrDescription.view();
  const std::vector<std::string> second = Marks(result);
  ASSERT_EQ(second.size(), expected.size());
  EXPECT_EQ(second[2], "I4 2");              // Runs
  EXPECT_EQ(second[14], "I4 800");           // the ledger's total goes on
  EXPECT_EQ(second[19], "BSTR Leeds:1200");  // Billed kept its 400
  EXPECT_EQ(script->Locals.Count(), 0u);
  EXPECT_EQ(host.Engine.Stack.Count(), 0u);
}

}  // namespace
}  // namespace qv
