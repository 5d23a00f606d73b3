// A script of about a hundred lines that uses every statement, declaration and call form of
// the language (scripts/matter_fees.qvs), run twice through its script object against a
// small host: a ledger object with global members, another script object as a named item,
// and a matter component with custom properties.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/safearray.h"
#include "script/engine/ovra_script.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(QV_OVRA_TEST_SCRIPTS) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Marks(const Variant& value) {
  std::vector<std::string> marks;
  const Variant& v = value.Deref();
  if (!v.IsArray()) return {"not an array: " + test::Describe(v)};
  const SafeArray& a = *v.parray();
  for (LONG i = a.LBound(1); i <= a.UBound(1); ++i) marks.push_back(test::Describe(a.Get({i})));
  return marks;
}

struct THost {
  TOvraEngineCore Engine;
  std::int32_t Total = 0;
  std::vector<std::string> Shown;
  TSymbolTable Properties{"TMatter"};
  ComPtr<test::TTestObject> Ledger = MakeComObject<test::TTestObject>();
  ComPtr<test::TTestObject> Items = MakeComObject<test::TTestObject>();
  ComPtr<test::TTestObject> Matter = MakeComObject<test::TTestObject>();
  ComPtr<TOvraScript> Fees;

  THost() {
    const std::vector<std::string> names{"Drafting", "Review", "Filing"};
    auto item = [names](std::vector<Variant>& args, bool) { return Variant(names.at(args.at(0).Deref().ToInt())); };
    Items->Member("", item).Member("Item", item).Member("Count", [](std::vector<Variant>&, bool) {
      return Variant(3);
    });
    Ledger->Member("", [this](std::vector<Variant>&, bool) { return Variant(static_cast<IDispatch*>(Ledger.Get())); })
        .Member("Add",
                [this](std::vector<Variant>& args, bool) { return Variant(Total += args.at(0).Deref().ToInt()); })
        .Member("Total", [this](std::vector<Variant>&, bool) { return Variant(Total); })
        .Member("Split",
                [](std::vector<Variant>& args, bool) {
                  if (args.at(1).IsByRef()) test::TTestObject::Store(args[1], Variant(args.at(0).Deref().ToInt() / 2));
                  return Variant(true);
                })
        .Member("Items", [this, item](std::vector<Variant>& args, bool) {
          return args.empty() ? Variant(static_cast<IDispatch*>(Items.Get())) : item(args, false);
        });
    Matter->Member("PropertyExists", [this](std::vector<Variant>& args, bool) {
      return Variant(Properties.Lookup(0, args.at(0).ToString()) != nullptr);
    });
    Matter->Member("NewProperty", [this](std::vector<Variant>& args, bool) {
      return Properties.AddProperty(args.at(0).ToString(), args.at(1).ToString())->AsDispatch();
    });
    Matter->Member("Property", [this](std::vector<Variant>& args, bool) {
      return Properties.Lookup(0, args.at(0).ToString())->AsDispatch();
    });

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
  const std::vector<std::string> expected{
      "I4 2",
      "BSTR Smith & Co",
      "I4 1",
      "I4 300",
      "I4 16",
      "I4 951",
      "I4 12",
      "I4 243",
      "BSTR standard",
      "I4 8",
      "R8 225",
      "BSTR Rate missing",
      "BSTR OvraException",
      "I4 11",
      "I4 400",
      "I4 200",
      "BSTR Filing",
      "BSTR Drafting",
      "I4 240",
      "BSTR Leeds:400",
      "BSTR sounds alike",
      "BOOL True",
      "BSTR S",
      "BSTR under the cap",
  };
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
