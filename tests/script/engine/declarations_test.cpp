// Declarations run by the evaluator: typed variables and the conversion of what is assigned,
// declared arrays, GLOBAL and CONST kept by the engine across runs, and the variables
// interface with its refusals.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "platform/com/safearray.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_script.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

// "I4 3", "BSTR x", "NULL", "[1..3]" for arrays (bounds per dimension), "VT<n> text".
std::string Describe(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsArray()) {
    const SafeArray& a = *v.parray();
    std::string text = "[";
    for (unsigned d = 1; d <= a.Dims(); ++d) {
      if (d > 1) text += ", ";
      text += std::to_string(a.LBound(d)) + ".." + std::to_string(a.UBound(d));
    }
    return text + " of VT" + std::to_string(a.ElementType()) + "]";
  }
  switch (v.vt()) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I4: return "I4 " + v.ToString();
    case VT_R8: return "R8 " + v.ToString();
    case VT_BSTR: return "BSTR " + v.ToString();
    case VT_BOOL: return std::string("BOOL ") + (v.ToBool() ? "True" : "False");
    case VT_DATE: return "DATE " + std::to_string(v.date());
    default: return "VT" + std::to_string(v.vt()) + " " + v.ToString();
  }
}

// Runs `text` as one run of a fresh script object of `engine` and gives the run's Result,
// or "error: <message>".
std::string RunIn(TOvraEngineCore& engine, const std::string& text) {
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, text);
  if (!script->Compile(0, "", false)) return "parse: " + script->SyntaxErrorText();
  try {
    return Describe(script->Execute({}));
  } catch (const Exception& e) {
    return "error: " + e.Message();
  }
}

std::string RunFresh(const std::string& text) {
  TOvraEngineCore engine;
  return RunIn(engine, text);
}

struct TCase {
  const char* Text;
  const char* Expected;
};

TEST(OvraDeclarations, AssignmentConvertsToTheDeclaredType) {
  const TCase cases[] = {
      {"var v: Integer; begin v := '42'; Result := v end", "I4 42"},
      {"var v: Integer; begin v := 2.6; Result := v end", "I4 3"},
      {"var v: String; begin v := 5; Result := v end", "BSTR 5"},
      {"var v: Double; begin v := 1; Result := v end", "R8 1"},
      {"var v: Boolean; begin v := 1; Result := v end", "BOOL True"},
      {"var v: Date; begin v := 2; Result := v end", "DATE 2.000000"},
      {"var v: Integer; begin v := 1; v := Null; Result := v end", "NULL"},
      {"var v: Variant; begin v := 'x'; Result := v end", "BSTR x"},
      {"var v: Whatever; begin v := 1.5; Result := v end", "R8 1.5"},
      {"var v: Object; begin v := 0; Result := v end", "NULL"},
      {"var v: Object; begin v := Null; Result := v end", "NULL"},
      {"var v: Object; begin v := 5 end", "error: Invalid type cast to object"},
      {"var v: TObject; begin v := 'text' end", "error: Invalid type cast to object"},
      {"var v: Integer; begin v := 'abc' end", "error: Could not convert variant of type (OleStr) into type (Integer)"},
      // One name list, one type: each name gets its own variable.
      {"var a, b: Integer; begin a := '1'; b := '2'; Result := a + b end", "I4 3"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RunFresh(c.Text), c.Expected) << c.Text;
}

TEST(OvraDeclarations, DeclaredArrays) {
  const TCase cases[] = {
      {"var a: ARRAY[1..3, 0..1] OF Integer; begin Result := a end", "[1..3, 0..1 of VT3]"},
      {"var a: ARRAY[1..2, 1..2, 1..2] OF String; begin Result := a end", "[1..2, 1..2, 1..2 of VT8]"},
      {"var a: ARRAY[0..2] OF Object; begin Result := a end", "[0..2 of VT12]"},
      // Elements take the element type; the array itself cannot be replaced.
      {"var a: ARRAY[1..3] OF Integer; begin a[2] := '7'; Result := a[2] + 1 end", "I4 8"},
      {"var a: ARRAY[1..3] OF Integer; begin a := 1 end", "error: Declared arrays may not be reassigned."},
      {"var a: ARRAY[1..2, 1..2, 1..2, 1..2] OF Integer; begin end",
       "error: Only three dimensional arrays are supported by Ovra."},
      {"var a: ARRAY[Integer] OF Integer; begin end", "error: Array dimensions must be ranges."},
      {"var a: ARRAY[1..2] OF ARRAY[1..2] OF Integer; begin end",
       "error: Arrays of complex types are not supported by Ovra."},
      {"var a: ARRAY[3..1] OF Integer; begin end", "error: Invalid array bounds for 'a'."},
      {"var p: ^Foo; begin end", "error: Unknown variable type."},
      {"var t: TDataSet['Matters']; begin end", "error: Invalid variant operation"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RunFresh(c.Text), c.Expected) << c.Text;
}

TEST(OvraDeclarations, VarInALoopBodyIsRedefinedOnTheSecondRound) {
  EXPECT_EQ(RunFresh("var i: Integer; begin for i := 1 to 2 do var x: Integer; begin x := i end end"),
            "error: Redefining Variable at the same scope.");
  // TYPE declares a name only; nothing is made at run time.
  EXPECT_EQ(RunFresh("type t = Integer; var v: t; begin v := 3; Result := v end"), "I4 3");
}

TEST(OvraDeclarations, GlobalAndConstAreKeptAcrossRunsOfOneEngine) {
  TOvraEngineCore engine;
  const std::string counter = "global g = 1; begin g := g + 1; Result := g end";
  EXPECT_EQ(RunIn(engine, counter), "I4 2");
  // The second run finds g and keeps its value: the initializer is not evaluated again.
  EXPECT_EQ(RunIn(engine, counter), "I4 3");
  // Another script of the same engine sees the same global.
  EXPECT_EQ(RunIn(engine, "begin Result := g end"), "I4 3");
  // A CONST is an ordinary global that an assignment may change.
  EXPECT_EQ(RunIn(engine, "const c = 5; begin c := c + 1; Result := c end"), "I4 6");
  EXPECT_EQ(RunIn(engine, "const c = 5; begin Result := c end"), "I4 6");
  // Typed globals convert what is assigned; a global cannot drive a FOR loop.
  EXPECT_EQ(RunIn(engine, "global s: String; begin s := 12; Result := s end"), "BSTR 12");
  EXPECT_EQ(RunIn(engine, "global n: Integer = '4'; begin Result := n end"), "I4 4");
  EXPECT_EQ(RunIn(engine, "global i: Integer; begin for i := 1 to 3 do end"),
            "error: Loop control variable 'i' was never defined.");
  // A new engine starts without them.
  TOvraEngineCore other;
  EXPECT_EQ(RunIn(other, "begin Result := g end"),
            "error: No item (method, function, column, ...) with the name 'g' was found.");
}

TEST(OvraDeclarations, LocalsOfARunEndWithTheRun) {
  TOvraEngineCore engine;
  EXPECT_EQ(RunIn(engine, "var v: Integer; begin v := 1; Result := v end"), "I4 1");
  EXPECT_EQ(RunIn(engine, "begin Result := v end"),
            "error: No item (method, function, column, ...) with the name 'v' was found.");
}

TEST(OvraVariablesInterface, MakesFindsAndDeletes) {
  TOvraEngineCore engine;
  TOvra script(&engine);
  const Variant m = Variant::Missing();
  const std::array<Variant, 6> none{m, m, m, m, m, m};
  const std::array<Variant, 6> vector{Variant(1), Variant(3), m, m, m, m};

  TSymbol* x = script.NewSymbol(false, "x", "Integer", none);
  EXPECT_TRUE(script.VariableExists("X"));
  EXPECT_EQ(script.Variable("x"), x);
  EXPECT_EQ(script.Sym("x"), x);
  TSymbol* g = script.NewSymbol(true, "g", "String", none);
  EXPECT_TRUE(script.GlobalExists("G"));
  EXPECT_FALSE(script.VariableExists("g"));
  EXPECT_EQ(script.Sym("g"), g);
  TSymbol* a = script.NewSymbol(false, "a", "Integer", vector);
  EXPECT_EQ(Describe(a->Value()), "[1..3 of VT3]");
  EXPECT_EQ(a->VarType(), VT_I4 | SYM_ARRAY_FLAG);

  script.DeleteVariable("x");
  EXPECT_FALSE(script.VariableExists("x"));
  script.DeleteGlobal("g");
  EXPECT_FALSE(script.GlobalExists("g"));

  struct TRefusal {
    std::function<void()> Call;
    const char* Message;
  };
  const std::array<Variant, 6> unpaired{Variant(1), m, m, m, m, m};
  const std::array<Variant, 6> unpaired_y{Variant(1), Variant(2), Variant(1), m, m, m};
  script.Locals.Add(0, "made", "Integer");  // made by the run, not by the interface
  engine.Globals.Add(0, "engine", "Integer");
  const TRefusal refusals[] = {
      {[&] { script.NewSymbol(false, "p", "Integer", unpaired); }, "Array limits must be specified in pairs."},
      {[&] { script.NewSymbol(false, "p", "Integer", unpaired_y); }, "Array limits must be specified in pairs."},
      {[&] { script.NewSymbol(false, "a", "Integer", none); }, "Redefining Variable at the same scope."},
      {[&] { script.NewSymbol(false, "o", "~NoSuchClass", none); }, "Out of memory allocating variable 'o'."},
      {[&] { script.DeleteVariable("nothing"); }, "Variable 'nothing' was not found for deletion."},
      {[&] { script.DeleteVariable("made"); }, "Variable 'made' was not allocated with NewLocalXXXSymbol."},
      {[&] { script.DeleteGlobal("nothing"); }, "Variable 'nothing' was not found for deletion."},
      {[&] { script.DeleteGlobal("engine"); }, "Variable 'engine' was not allocated with NewGlobalXXXSymbol."},
      {[&] { script.Variable("g"); }, "Local variable 'g' not found."},
      {[&] { script.Global("made"); }, "Global variable 'made' not found."},
      {[&] { script.Sym("nothing"); }, "Global or Local variable 'nothing' not found."},
  };
  for (const TRefusal& r : refusals) {
    try {
      r.Call();
      ADD_FAILURE() << "no error, expected " << r.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), r.Message);
    }
  }
  // A refused pair leaves no variable behind.
  EXPECT_FALSE(script.VariableExists("p"));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A component with custom properties: PropertyExists, NewProperty and Property over a table
// of its own, as the program's components keep them.
struct TTestComponent {
  TSymbolTable Properties{"TMyComponent"};
  std::vector<std::string> NewCalls;  // "name type x1 x2" of each NewProperty
  ComPtr<test::TTestObject> Object = MakeComObject<test::TTestObject>();

  TTestComponent() {
    Object->Member("PropertyExists", [this](std::vector<Variant>& args, bool) {
      return Variant(Properties.Lookup(0, args.at(0).ToString()) != nullptr);
    });
    Object->Member("NewProperty", [this](std::vector<Variant>& args, bool) {
      std::string call = args.at(0).ToString() + " " + args.at(1).ToString();
      for (std::size_t i = 2; i < 4; ++i) call += args.at(i).IsMissing() ? " -" : " " + args.at(i).ToString();
      NewCalls.push_back(call);
      return Properties.AddProperty(args.at(0).ToString(), args.at(1).ToString())->AsDispatch();
    });
    Object->Member("Property", [this](std::vector<Variant>& args, bool) {
      return Properties.Lookup(0, args.at(0).ToString())->AsDispatch();
    });
  }
};

std::string RunWith(TOvraEngineCore& engine, const std::string& text, const Variant& argument) {
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, text);
  if (!script->Compile(0, "", false)) return "parse: " + script->SyntaxErrorText();
  try {
    const Variant args[] = {argument};
    return Describe(script->Execute(args));
  } catch (const Exception& e) {
    return "error: " + e.Message();
  }
}

TEST(OvraDeclarations, PropsMakesCustomPropertiesVisibleAsVariables) {
  TOvraEngineCore engine;
  TTestComponent component;
  const Variant object(static_cast<IDispatch*>(component.Object.Get()));
  const std::string script =
      "props (@1) count: Integer = '3'; title = 10; tags: ARRAY[1..2] OF String;\n"
      "begin count := count + 1; Result := title + count end";
  EXPECT_EQ(RunWith(engine, script, object), "I4 14");
  EXPECT_EQ(component.NewCalls,
            (std::vector<std::string>{"count integer - -", "title Variant - -", "tags string 1 2"}));
  // The properties belong to the component and outlive the run.
  EXPECT_EQ(component.Properties.Count(), 3u);
  EXPECT_EQ(component.Properties.Lookup(0, "count")->Value().ToInt(), 4);
  EXPECT_EQ(component.Properties.Lookup(0, "count")->ClassName_(), "Prop(count: integer, TMyComponent)");
  // A second run finds them: no new property, and the values are kept, not initialised again.
  EXPECT_EQ(RunWith(engine, script, object), "I4 15");
  EXPECT_EQ(component.NewCalls.size(), 3u);

  const TCase refusals[] = {
      {"props (@1) p: Integer; begin end", "error: Properties can only be defined for objects."},
  };
  for (const TCase& c : refusals) EXPECT_EQ(RunWith(engine, c.Text, Variant(5)), c.Expected) << c.Text;
  EXPECT_EQ(RunWith(engine, "props (@1) p: Integer; begin end", Variant(static_cast<IDispatch*>(nullptr))),
            "error: Properties can not be attached to a nil object.");
  // An object without the property members: the dispatch error of a missing method.
  ComPtr<test::TTestObject> plain = MakeComObject<test::TTestObject>();
  EXPECT_EQ(RunWith(engine, "props (@1) p: Integer; begin end", Variant(static_cast<IDispatch*>(plain.Get()))),
            "error: method not found\r\n  occurred in method call '<method/get value of>IDispatch(" +
                std::to_string(reinterpret_cast<std::uintptr_t>(static_cast<IDispatch*>(plain.Get()))) +
                ").PropertyExists'.");
}

}  // namespace
}  // namespace qv
