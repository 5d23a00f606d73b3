#pragma once
// The language fixture script scripts/matter_fees.qvs with the host objects it calls (a ledger
// lending its members to every script, its items, a matter component with custom properties)
// and the marks a first run gives.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/safearray.h"
#include "script/engine/symbol.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv::test {

inline std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(QV_OVRA_TEST_SCRIPTS) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The elements of a one-dimensional array as Describe gives them.
inline std::vector<std::string> Marks(const Variant& value) {
  std::vector<std::string> marks;
  const Variant& v = value.Deref();
  if (!v.IsArray()) return {"not an array: " + Describe(v)};
  const SafeArray& a = *v.parray();
  for (LONG i = a.LBound(1); i <= a.UBound(1); ++i) marks.push_back(Describe(a.Get({i})));
  return marks;
}

// What the first run answers, called with the matter and "Smith".
inline std::vector<std::string> MatterFeesFirstMarks() {
  return {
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
}

// The objects the script calls: "Ledger" (its members global) and the matter passed as @1.
// The script also calls the item "Fees", a script "Result := (@1 + @2) * @3".
struct TMatterFeesObjects {
  std::int32_t Total = 0;
  TSymbolTable Properties{"TMatter"};
  ComPtr<TTestObject> Ledger = MakeComObject<TTestObject>();
  ComPtr<TTestObject> Items = MakeComObject<TTestObject>();
  ComPtr<TTestObject> Matter = MakeComObject<TTestObject>();

  TMatterFeesObjects() {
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
                  if (args.at(1).IsByRef()) TTestObject::Store(args[1], Variant(args.at(0).Deref().ToInt() / 2));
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
  }
};

}  // namespace qv::test
