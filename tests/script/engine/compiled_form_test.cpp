// The compiled form against the tree walk: each script runs both ways and must end with the same
// variable, the same error text and class, and the same reports at the same positions. The
// scripts make the compiled form leave its Integer path in the middle of a loop (a value that
// is no Integer any more, an overflow, a local that is made or deleted while the loop runs) and
// jump out of compiled loops and blocks.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/ovra_compiled.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_script.h"
#include "script/engine/ovra_stack.h"
#include "script/engine/ovra_syntax.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

// An object without a type description whose member ids follow its state: "Turn" answers
// another id after each call, and after four calls it has no such member.
class TShiftingIds : public TComObject<IDispatch> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    if (count == 1 && SameText(names[0], "ClassName")) {
      ids[0] = 1;
      return S_OK;
    }
    if (count == 1 && calls_ < 4 && SameText(names[0], "Turn")) {
      ids[0] = 100 + calls_ % 2;
      return S_OK;
    }
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    if (id == 1 && result != nullptr) {
      *result = Variant("TShifting");
      return S_OK;
    }
    if (id != 100 && id != 101) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    ++calls_;
    if (result != nullptr) *result = Variant((id - 100) * 10 + params->rgvarg[0].Deref().ToInt());
    return S_OK;
  }

private:
  std::int32_t calls_ = 0;
};

// An object whose type description changes with each call: it answers as one of two objects
// with type descriptions in turn, whose member Add has another id in each (and adds in one,
// subtracts in the other).
class TTwofold : public TComObject<IDispatch> {
public:
  // The two sides hold no state of their own: they are made once for every run (a type
  // description takes a while to lay out, and every row of the table makes its callees anew).
  TTwofold() : sides_(Sides()) {}
  HRESULT GetTypeInfoCount(UINT* count) override { return Side()->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return Side()->GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override {
    return Side()->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override {
    const HRESULT hr = Side()->Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
    ++calls_;
    return hr;
  }

private:
  using TSides = std::array<ComPtr<test::TTestObject>, 2>;
  static const TSides& Sides() {
    static const TSides sides = [] {
      const auto number = [](const Variant& v) { return v.Deref().ToInt(); };
      TSides made{MakeComObject<test::TTestObject>(), MakeComObject<test::TTestObject>()};
      made[0]
          ->Member("Pad", [](auto&, bool) { return Variant(); })
          .Member("Add", [number](auto& a, bool) { return Variant(number(a.at(0)) + number(a.at(1))); })
          .WithTypeInfo("SideA");
      made[1]
          ->Member("Add", [number](auto& a, bool) { return Variant(number(a.at(0)) - number(a.at(1))); })
          .WithTypeInfo("SideB");
      return made;
    }();
    return sides;
  }
  test::TTestObject* Side() const { return sides_[calls_ % 2].Get(); }
  const TSides& sides_;
  std::int32_t calls_ = 0;
};

struct TFormOutcome {
  std::string Result;
  std::string Error;
  std::string ErrorClass;
  std::string Reports;
};

// What the scripts of the table may call, made afresh for each run: named items "Host" (an
// object with a type description), "Plain" (one without), "Lib" (lending its members to every
// script) and script objects that call themselves ("Fact", "Down") or read their arguments.
struct TCallees {
  TOvraEngineCore Engine;
  test::TTestHost Host;
  Variant Value;

  TCallees() {
    const auto number = [](const Variant& v) { return v.Deref().ToInt(); };
    ComPtr<test::TTestObject> inner = MakeComObject<test::TTestObject>();
    inner->Member("", [](auto&, bool) { return Variant(7); })
        .Member("ClassName", [](auto&, bool) { return Variant("TInner"); })
        .Member("Twice", [number](auto& a, bool) { return Variant(2 * number(a.at(0))); });
    const auto add = [number](std::vector<Variant>& a, bool) { return Variant(number(a.at(0)) + number(a.at(1))); };
    const auto fail = [](std::vector<Variant>&, bool) -> Variant { throw Exception("refused by the host"); };
    const auto digits = [number](std::vector<Variant>& a, bool) {
      return Variant(number(a.at(0)) * 100 + number(a.at(1)) * 10 + number(a.at(2)));
    };
    const auto limit = [number](std::vector<Variant>& a, bool) {
      if (number(a.at(0)) > 2) throw Exception("over the limit");
      return Variant(number(a.at(0)));
    };
    ComPtr<test::TTestObject> host = MakeComObject<test::TTestObject>();
    host->Member("ClassName", [](auto&, bool) { return Variant("TCallHost"); })
        .Member("Add", add)
        .Member("Fail", fail)
        .Member("Swap",
                [](std::vector<Variant>& a, bool) {
                  const Variant first(a.at(0).ToInt());
                  test::TTestObject::Store(a.at(0), Variant(a.at(1).ToInt()));
                  test::TTestObject::Store(a.at(1), first);
                  return Variant();
                })
        .Member("Count", [](std::vector<Variant>& a, bool) { return Variant(static_cast<std::int32_t>(a.size())); })
        .Member("Inner", [inner](auto&, bool) { return Variant(static_cast<IDispatch*>(inner.Get())); })
        .Member("Value",
                [this](std::vector<Variant>& a, bool put) {
                  if (put) Value = a.back().Deref();
                  return Value;
                })
        .Member("Bump",
                [this, number](std::vector<Variant>& a, bool) {
                  Value = Variant(number(Value) + number(a.at(0)));
                  return Variant();
                })
        .Member("Text", [](std::vector<Variant>& a, bool) { return Variant(a.at(0).Deref().ToString()); })
        .Member("Digits", digits)
        .Member("Limit", limit)
        .Member("Rebind",
                [this](std::vector<Variant>&, bool) {
                  ComPtr<test::TTestObject> other = MakeComObject<test::TTestObject>();
                  other->Member("Add", [](std::vector<Variant>& a, bool) {
                    return Variant(a.at(0).Deref().ToInt() - a.at(1).Deref().ToInt());
                  });
                  for (TOvraNamedItem& item : Host.Items) {
                    if (item.Name == "Plain") item.Object = ComPtr<IDispatch>(static_cast<IDispatch*>(other.Get()));
                  }
                  return Variant();
                })
        .WithTypeInfo("CallHost");
    ComPtr<test::TTestObject> plain = MakeComObject<test::TTestObject>();
    plain->Member("ClassName", [](auto&, bool) { return Variant("TPlain"); })
        .Member("Add", add)
        .Member("Fail", fail)
        .Member("Digits", digits)
        .Member("Limit", limit);
    ComPtr<test::TTestObject> lib = MakeComObject<test::TTestObject>();
    lib->Member("ClassName", [](auto&, bool) { return Variant("TLib"); })
        .Member("Triple", [number](auto& a, bool) { return Variant(3 * number(a.at(0))); })
        .Member("Twice", [number](auto& a, bool) { return Variant(3 * number(a.at(0))); })
        .Member("Boom", [](std::vector<Variant>&, bool) -> Variant { throw Exception("the library refused"); })
        .WithTypeInfo("CallLib");
    Host.AddItem("Host", SCRIPTITEM_ISVISIBLE, host.Get());
    Host.AddItem("Plain", SCRIPTITEM_ISVISIBLE, plain.Get());
    Host.AddItem("Lib", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS, lib.Get());
    ComPtr<TShiftingIds> shift = MakeComObject<TShiftingIds>();
    Host.AddItem("Shift", SCRIPTITEM_ISVISIBLE, shift.Get());
    ComPtr<TTwofold> twofold = MakeComObject<TTwofold>();
    Host.AddItem("Twofold", SCRIPTITEM_ISVISIBLE, twofold.Get());
    const std::pair<const char*, const char*> scripts[] = {
        {"Fact", "begin if @1 <= 1 then Result := 1 else Result := @1 * Fact(@1 - 1) end"},
        {"Down", "begin if @1 = 0 then raise 7, 'bottom reached'; Result := Down(@1 - 1) + 1 end"},
        {"Args", "begin Result := ArgCount * 100 + Params[2] + @1 end"},
        {"ByText", "begin Result := Variable('ArgCount') end"},
        {"Inc", "Result := @1 + 1"},
        {"Widen", "Result := @1 * 65536"},
        {"Shadow", "var Result: Integer; begin Result := @1 + 1 end"},
        {"Again", "begin Result := @1 + @1; Result := Result + 1 end"},
        {"After",
         "var k: Integer; begin if @1 <= 0 then Result := 0 else begin k := After(@1 - 1);"
         " Result := k * 10 + @1 end end"},
        {"Grow", "begin @1 := @1 + 5; Result := @1 end"},
        {"Pair", "Result := @1 + @2"},
        {"Pick", "Result := @1.Add(@2, 3)"},
        {"Through", "var k: Integer; begin k := Plain.Add(@1, 1); Result := k end"},
    };
    // Scripts reach Plain as a named item of their engine.
    Engine.NamedItems.push_back(
        TOvraNamedItem{"Plain", SCRIPTITEM_ISVISIBLE, 1, ComPtr<IDispatch>(static_cast<IDispatch*>(plain.Get()))});
    for (const auto& [name, text] : scripts) {
      ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(Engine, text);
      EXPECT_TRUE(script->Compile(0, "", false)) << text;
      auto* dispatch = static_cast<IDispatch*>(static_cast<IOvraInternal*>(script.Get()));
      Engine.NamedItems.push_back(TOvraNamedItem{name, SCRIPTITEM_ISVISIBLE,
                                                 static_cast<std::int32_t>(Engine.NamedItems.size() + 1),
                                                 ComPtr<IDispatch>(dispatch)});
      Host.AddItem(name, SCRIPTITEM_ISVISIBLE, dispatch);
    }
  }
};

TFormOutcome RunWith(bool compiled, const std::string& text) {
  const bool before = OvraCompiledFormEnabled();
  SetOvraCompiledForm(compiled);
  std::vector<TOvraRuntimeError> reports;
  test::TRun run;
  {
    TCallees callees;
    run = test::RunOn(&callees.Host, text, &reports);
  }
  SetOvraCompiledForm(before);
  TFormOutcome outcome{test::Describe(run.R), run.Error, run.ErrorClass, {}};
  for (const TOvraRuntimeError& e : reports) {
    outcome.Reports += e.Message + " @" + std::to_string(e.Line) + ":" + std::to_string(e.Start) + "+" +
                       std::to_string(e.Length) + "; ";
  }
  return outcome;
}

TEST(OvraCompiledForm, EveryScriptEndsAsTheTreeWalkEndsIt) {
  const struct {
    const char* Text;
    const char* Expected;  // the walk's variable r, or its error
  } cases[] = {
      // Collatz: nested loops, IF, div and mod.
      {"var r, n, x: Integer; begin r := 0; for n := 1 to 30 do begin x := n;\n"
       "while x <> 1 do begin if x mod 2 = 0 then x := x div 2 else x := 3 * x + 1; r := r + 1 end end end",
       "I4 441"},
      // An Integer that grows past 32 bits in the loop: the Variant library widens it.
      {"var r: Variant; i: Integer; begin r := 1; for i := 1 to 40 do r := r * 2 end", "R8 1099511627776"},
      {"var r: Integer; i: Integer; begin r := 1; for i := 1 to 40 do r := r * 2 end", "error"},
      // A statement whose guard keeps failing is left to the walk, also once it would pass, and
      // so is the block around it once nothing compiled is left in it.
      {"var r: Variant; i: Integer; begin r := 0.5; for i := 1 to 20 do begin if i = 10 then r := 0; r := r + 1 end"
       " end",
       "I4 11"},
      {"var s, t: String; i: Integer; r: Variant; begin s := ''; for i := 1 to 12 do begin t := i; s := s + t end;"
       " r := s end",
       "BSTR 123456789101112"},
      // The variable becomes a string, then Null, in the middle of the loop.
      {"var r: Variant; i: Integer; begin r := 0; for i := 1 to 6 do begin r := r + i; if i = 3 then r := '7' end end",
       "R8 22"},
      {"var r: Variant; i: Integer; begin r := 0; i := 0; while i < 5 do begin i := i + 1; if i = 2 then r := Null;"
       " r := r + 1 end end",
       "NULL"},
      // A condition over a value that is no Integer: unordered comparisons and Null.
      {"var r, x: Variant; begin r := 0; x := Null; while x < 3 do r := r + 1; if x = Null then r := 9 end", "I4 0"},
      {"var r, x: Variant; begin r := 0; x := 1.5; while x < 4 do begin x := x + 1; r := r + 1 end end", "I4 3"},
      // Division by zero and a run-time error inside a compiled loop: reported once, at its node.
      {"var r, i: Integer;\nbegin r := 5;\n  for i := 2 downto 0 do\n    r := r + 10 div i\nend", "error"},
      {"var r, i: Integer;\nbegin r := 0; i := 0;\n  repeat i := i + 1; r := r + 1 div (2 - i) until i > 3\nend",
       "error"},
      {"var r: Variant; i: Integer; begin r := 'x'; i := 0; while i < 3 do begin i := i + 1; r := r - i end end",
       "error"},
      {"var r: Variant; begin r := 'abc'; while r do r := 1 end", "error"},
      // Jumps out of compiled loops, blocks and nested loops.
      {"var r, i, j: Integer; begin r := 0; for i := 1 to 5 do begin j := 0; while True do begin j := j + 1;"
       " if j > i then break; if j = 2 then continue; r := r + j end end end",
       "I4 27"},
      {"var r, i: Integer; begin r := 0; i := 0; while i < 10 do begin i := i + 1; begin r := r + 1; if i > 2 then"
       " leave; r := r + 100 end end end",
       "I4 210"},
      {"var r, i: Integer; begin r := 0; repeat r := r + 1; if r = 4 then exit until r > 9; r := 77 end", "I4 4"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 9 do begin try if i = 3 then break finally r := r + 1 end end"
       " end",
       "I4 3"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 5 do try r := r + 10 div (3 - i) except r := r + 100 end end",
       "I4 100"},
      // Declarations in a nested block belong to the enclosing level; the re-run fails.
      {"var r, i: Integer; begin r := 0; for i := 1 to 2 do var k: Integer; begin k := i; r := r + k end end", "error"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 3 do r := r + i; var k: Integer; begin k := r * 2 end;"
       " for i := 1 to 2 do r := r + k end",
       "I4 30"},
      // A local that a nested block declares in the loop's block, dropped at the end of each
      // round, and one the variables interface deletes while the loop runs.
      {"var r, i: Integer; begin r := 0; for i := 1 to 3 do begin if i >= 2 then var q: Integer; begin q := i * 10"
       " end; if i >= 2 then r := r + q end end",
       "I4 50"},
      {"var r, n, i: Integer; begin r := 0; n := 4; for i := 1 to 3 do begin r := r + n; if i = 2 then n.SymDelete"
       " end end",
       "error"},
      // A statement past the slots of its block and a deep expression go the walk's way.
      {"var r, a, b, c, d, e, f, g, h, j, k, l, m, n, o, p, q: Integer; begin a := 1; b := a + 1; c := b + 1;"
       " d := c + 1; e := d + 1; f := e + 1; g := f + 1; h := g + 1; j := h + 1; k := j + 1; l := k + 1;"
       " m := l + 1; n := m + 1; o := n + 1; p := o + 1; q := p + 1; r := q + a end",
       "I4 17"},
      {"var r: Integer; begin r := ((((((((((((((((((((((((((((((((((1+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)"
       "+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1)+1) end",
       "I4 35"},
      // Negation and overflow at the Integer edge.
      {"var r: Variant; begin r := -2147483647 - 1; r := -r end", "R8 2147483648"},
      // CASE over Integer labels: a list of labels, an empty arm, ELSE, and the first of two
      // arms with the same label.
      {"var r, i: Integer; begin r := 0; for i := 1 to 20 do case i mod 5 of 0: r := r + 1; 1, 2: r := r + 10;"
       " 3: ; else r := r + 100 end end",
       "I4 484"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 3 do case i of 1: r := r + 1; 1: r := r + 100 end end", "I4 1"},
      // Labels below zero, and labels too far apart for a table.
      {"var r, i: Integer; begin r := 0; for i := -3 to 3 do case i of -2, 2: r := r + 1; -3: r := r + 10 end end",
       "I4 12"},
      {"var r, i: Integer; begin r := 0; for i := -2 to 3 do case i * 100000 of -200000: r := r + 1;"
       " 0, 300000: r := r + 10; 100000: r := r + 100 else r := r + 1000 end end",
       "I4 2121"},
      // A selector that turns into a string, then a Boolean, while the loop runs.
      {"var r, i: Integer; s: Variant; begin r := 0; s := 0; for i := 1 to 6 do begin case s of 0: r := r + 1;"
       " 1: r := r + 10 else r := r + 100 end; if i = 2 then s := '1'; if i = 4 then s := True end end",
       "I4 402"},
      // An error in an arm, and BREAK out of one.
      {"var r, i: Integer;\nbegin r := 0;\n  for i := 0 to 3 do\n    case i of 2: r := r + 10 div (i - 2) end\nend",
       "error"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 10 do case i of 4: break else r := r + i end end", "I4 6"},
      // Elements of a local Integer array, written and read, past its bounds, and with an index
      // that is no Integer.
      {"var a: array[1..5] of Integer; r, i: Integer; begin for i := 1 to 5 do a[i] := i * i; r := 0;"
       " for i := 1 to 5 do r := r + a[i] end",
       "I4 55"},
      {"var a: array[1..5] of Integer; r, i: Integer;\nbegin r := 0;\n  for i := 1 to 6 do\n    a[i] := i\nend",
       "error"},
      {"var a: array[0..4] of Integer; r, i: Integer;\nbegin r := 0;\n  for i := 4 downto -1 do\n"
       "    r := r + a[i] + 1\nend",
       "error"},
      {"var a: array[0..3] of Integer; r: Integer; k: Variant; begin r := 0; k := 0; while k < 3 do begin"
       " a[k] := 7; r := r + a[k]; k := k + 0.75 end end",
       "I4 28"},
      {"var a: array[1..3] of Variant; r, i: Integer; begin r := 0; for i := 1 to 3 do a[i] := i;"
       " a[2] := 'x'; for i := 1 to 3 do if a[i] = 'x' then r := r + 10 else r := r + a[i] end",
       "I4 14"},
      // Calls in loops: members of an object with and without a type description, and of an
      // item that lends its members to every script.
      {"var i, r: Integer; begin r := 0; for i := 1 to 50 do r := Host.Add(r, i) end", "I4 1275"},
      {"var i, r: Integer; begin r := 0; for i := 1 to 50 do r := Plain.Add(r, i) end", "I4 1275"},
      {"var i, r: Integer; begin r := 0; for i := 1 to 5 do r := r + Triple(i) end", "I4 45"},
      // Scripts that call themselves, one of them until it raises.
      {"var r: Integer; begin r := Fact(6) end", "I4 720"},
      {"var r: Integer;\nbegin r := 0;\n  r := Down(3)\nend", "error"},
      {"var r: Variant; begin try r := Down(3) except r := exception.Message end end", "BSTR bottom reached"},
      // The argument variables a called script reads, by name and by a text.
      {"var r: Integer; begin r := Args(1, 2, 3) end", "I4 304"},
      // x := x op y on the stored Integer: with a local, a constant and an element at a local as
      // y, past the end of the Integer range, and with x given a text in the middle of the loop.
      {"var r, i: Integer; begin r := 1; for i := 1 to 10 do r := r - i end", "I4 -54"},
      {"var a: array[1..3] of Integer; r, i: Integer; begin for i := 1 to 3 do a[i] := i * i; r := 0;"
       " for i := 1 to 3 do r := r + a[i] end",
       "I4 14"},
      {"var r, i: Integer; begin r := 2147483600; for i := 1 to 100 do r := r + 1 end", "error"},
      {"var r: Variant; i: Integer; begin r := 2147483600; for i := 1 to 100 do r := r + 1 end", "R8 2147483700"},
      {"var r: Variant; i: Integer; begin r := 0; for i := 1 to 6 do begin r := r + i; if i = 3 then r := 'x'"
       " end end",
       "error"},
      // A FOR whose body is x := x op y runs its rounds on its own: y the loop's variable, a
      // constant or another local, counting down, past the end of the Integer range (an error,
      // or a Variant widened to a Double), the variable's value after the loop, and a body that
      // writes the loop's variable itself.
      {"var r, i: Integer; begin r := 0; for i := 1 to 100 do r := r + i; r := r * 1000 + i end", "I4 5050101"},
      {"var r, i: Integer; begin r := 1000; for i := 10 downto -3 do r := r - i end", "I4 951"},
      {"var r, i, k: Integer; begin r := 0; k := 7; for i := 1 to 5 do r := r + k; r := r * 10 + i end", "I4 356"},
      {"var r, i: Integer; begin r := 3; for i := 1 to 4 do r := r * 3 end", "I4 243"},
      {"var r, i: Integer;\nbegin r := 2147480000;\n  for i := 1 to 100 do\n    r := r + i\nend", "error"},
      {"var r: Variant; i: Integer; begin r := 1; for i := 1 to 15 do r := r * i end", "R8 1307674368000"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 10 do i := i + 1; r := i end", "I4 11"},
      {"var r, i: Integer; begin r := 100; for i := 1 to 6 do r := r div i end", "I4 0"},
      {"var r, i: Integer; begin r := 1; for i := 3 downto -1 do r := r + 10 div i end", "error"},
      // DIV and MOD by powers of two, of negative numbers and at the end of the Integer range.
      {"var r, i: Integer; begin r := 0; for i := -9 to 9 do r := r * 2 + i mod 4 + i div 8 end", "I4 -950544"},
      {"var r, x: Integer; begin x := -2147483647 - 1; r := x div 1073741824 * 100 + x mod 4 + x div 2 mod 8 end",
       "I4 -200"},
      {"var r, x: Integer; begin r := 0; x := -7; while x < 8 do begin r := r * 3 + x div 2 + x mod 2; x := x + 1 end"
       " end",
       "I4 -26006576"},
      // A variable a called object changes through its reference, read by the loop after each
      // call.
      {"var r, a, b, i: Integer; begin r := 0; a := 1; b := 2; for i := 1 to 4 do begin Host.Swap(@a, @b);"
       " r := r * 10 + a end end",
       "I4 2121"},
      // Event scripts answering through Result, called again and again: an Integer given to
      // Result, one that overflows, a local named Result, Result read back.
      {"var r, i: Integer; begin r := 0; for i := 1 to 12 do r := r + Inc(i) end", "I4 90"},
      {"var r: Variant; i: Integer; begin r := 0; for i := 1 to 12 do r := Widen(i * 4096) end", "R8 3221225472"},
      {"var r: Variant; i: Integer; begin for i := 1 to 10 do r := Shadow(i) end", "EMPTY"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 10 do r := r + Again(i) end", "I4 120"},
      {"var r: Variant; i: Integer; begin for i := 1 to 10 do r := Inc('x') end", "error"},
      {"var r: Integer; begin r := ByText(7, 8) end", "I4 2"},
      // The arguments of a script read where they wait: a script that calls itself and reads
      // its own argument after the call, one that writes its argument, one that reads an
      // argument it was not given, and an object as an argument.
      {"var r: Integer; begin r := After(3) end", "I4 123"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 5 do r := r + Grow(i) end", "I4 40"},
      {"var r: Integer; begin r := Pair(4, 5) * 10 + Pair(-1, 1) end", "I4 90"},
      {"var r: Variant;\nbegin\n  r := Pair(4)\nend", "error"},
      {"var r: Integer; begin r := Pick(Plain, 4) end", "I4 7"},
      {"var r: Variant; i: Integer; begin r := 0; for i := 1 to 3 do r := r + Pair(i, 0.5) end", "R8 7.5"},
      // By-reference arguments.
      {"var r, a, b: Integer; begin a := 1; b := 2; Host.Swap(@a, @b); r := a * 10 + b end", "I4 21"},
      // Objects that raise, in a loop and out of one, caught and not.
      {"var r, i: Integer;\nbegin r := 0;\n  for i := 1 to 3 do\n    r := r + Host.Fail(i)\nend", "error"},
      {"var r, i: Integer;\nbegin r := 0;\n  for i := 1 to 3 do\n    r := r + Plain.Fail(i)\nend", "error"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 3 do try r := r + Host.Fail(i) except r := r + 10 end end",
       "I4 30"},
      {"var r: Integer;\nbegin r := 1;\n  r := Boom(r)\nend", "error"},
      {"var r: Integer;\nbegin r := 1;\n  r := Host(r)\nend", "error"},
      {"var r: Integer;\nbegin r := 1;\n  r := Host.Missing(r)\nend", "error"},
      {"var r, i: Integer;\nbegin r := 0;\n  for i := 1 to 2 do\n    r := r + Nothing(i)\nend", "error"},
      // Default properties, optional arguments left out, a property written and read.
      {"var r: Integer; begin r := Host.Inner + 1 end", "I4 8"},
      {"var r: Integer; begin r := Host.Inner.Twice(4) end", "I4 8"},
      {"var r: Integer; begin r := Host.Count(1) * 10 + Host.Count(1, 2) + Host.Count * 100 end", "I4 12"},
      {"var r: Variant; i: Integer; begin r := 0; for i := 1 to 4 do begin Host.Value := i; r := r + Host.Value"
       " end end",
       "I4 10"},
      // A call's value put into a local that does not take it, a call alone in a loop, and a
      // call in a block that declares a local.
      {"var r: Integer;\nbegin r := 0;\n  r := Host.Text('abc')\nend", "error"},
      {"var r: Integer; begin r := Host.Text('12') + 1 end", "I4 13"},
      {"var r: String; begin r := Host.Add(2, 3) end", "BSTR 5"},
      {"var r, i: Integer; begin Host.Value := 0; for i := 1 to 4 do Host.Bump(i); r := Host.Value end", "I4 10"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 3 do var k: Integer; begin k := Host.Add(i, i); r := r + k end"
       " end",
       "error"},
      {"var r, i, k: Integer; begin r := 0; for i := 1 to 3 do begin k := Host.Add(i, i); r := r + k end end", "I4 12"},
      // local := Item.Member(arguments) in a loop, made by its call site once the item is known:
      // the arguments in their order (constants and locals, the target among them), of other
      // kinds, by reference and as locals holding references, the item and an argument waiting
      // for its variable as arguments, members that raise (reported at the call), ids that
      // follow the object's state until the member is gone, an object whose type description
      // (and so the member's id) changes with each call, and the item given another object.
      {"var r, i, k: Integer; begin r := 0; k := 7; for i := 1 to 3 do r := Plain.Digits(k, i, r) end", "I4 2160"},
      {"var r, i, k: Integer; begin r := 0; k := 7; for i := 1 to 3 do r := Host.Digits(k, i, r) end", "I4 2160"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 3 do r := Host.Digits(i, 0, 5) end", "I4 305"},
      {"var r, i: Integer; begin r := 1; for i := 1 to 5 do r := Plain.Add(r, r) end", "I4 32"},
      {"var r: Variant; i: Integer; begin for i := 1 to 3 do r := Host.Text(i) end", "BSTR 3"},
      {"var r: Variant; i: Integer; begin r := 0; for i := 1 to 3 do r := Plain.Add(r, '2') end", "I4 6"},
      {"var r: Variant; i: Integer; begin r := 0; for i := 1 to 3 do r := Host.Text('x') end", "BSTR x"},
      {"var r, x: Variant; a, b, i: Integer; p, q: Variant; begin a := 1; b := 2; p := @a; q := @b;"
       " for i := 1 to 3 do x := Host.Swap(p, q); r := a * 10 + b end",
       "error"},
      {"var r, x: Variant; a, b, i: Integer; begin a := 1; b := 2; for i := 1 to 3 do x := Host.Swap(@a, @b);"
       " r := a * 10 + b end",
       "I4 21"},
      {"var r, a, i: Integer; p: Variant; begin a := 1; p := @a; r := 0; for i := 1 to 3 do r := Plain.Add(p, i) end",
       "I4 4"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 3 do r := Host.Count(Host, i) end", "I4 2"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 4 do r := r + Through(i) end", "I4 14"},
      {"var r, i: Integer;\nbegin r := 0;\n  for i := 1 to 5 do\n    r := Plain.Limit(i)\nend", "error"},
      {"var r, i: Integer;\nbegin r := 0;\n  for i := 1 to 5 do\n    r := Host.Limit(i)\nend", "error"},
      {"var r, i, k: Integer; begin r := 0; try for i := 1 to 5 do k := Plain.Limit(i) except r := k + 100 end end",
       "I4 102"},
      {"var r, i, k: Integer; begin r := 0; for i := 1 to 4 do begin k := Shift.Turn(i); r := r * 100 + k end end",
       "I4 1120314"},
      {"var r, i, k: Integer;\nbegin r := 0;\n  for i := 1 to 6 do begin\n    k := Shift.Turn(i); r := r + k end\nend",
       "error"},
      {"var r, i: Integer; begin r := 0; for i := 1 to 6 do r := Twofold.Add(r, i) end", "I4 -3"},
      {"var r, i: Integer; x: Variant; begin r := 0; for i := 1 to 4 do begin r := Plain.Add(r, i); if i = 2 then"
       " x := Host.Rebind end end",
       "I4 -4"},
      // A WITH object that has the name of a library member comes first.
      {"var r, i: Integer; begin r := 0; for i := 1 to 2 do r := r + Twice(i); with Host.Inner do"
       " r := r + Twice(5) end",
       "I4 19"},
  };
  for (const auto& c : cases) {
    const TFormOutcome walk = RunWith(false, c.Text);
    const TFormOutcome compiled = RunWith(true, c.Text);
    const std::string walked = walk.Error.empty() ? walk.Result : "error";
    EXPECT_EQ(walked, c.Expected) << c.Text << " / " << walk.Error;
    EXPECT_EQ(compiled.Result, walk.Result) << c.Text;
    EXPECT_EQ(compiled.Error, walk.Error) << c.Text;
    EXPECT_EQ(compiled.ErrorClass, walk.ErrorClass) << c.Text;
    EXPECT_EQ(compiled.Reports, walk.Reports) << c.Text;
  }
}

// Statements nested deeper than the form compiles (as deep as the parser takes them), on a small
// machine stack: the walk takes over for the inner ones.
TEST(OvraCompiledForm, DeeplyNestedStatementsEndAsTheWalkEndsThem) {
  for (const int levels : {40, 160}) {
    std::string text = "var r: Integer; begin r := 0; ";
    for (int i = 0; i < levels; ++i) text += "if r < 1 then ";
    text += "r := 5 end";
    test::OnThreadStack(test::StackFor(512 * 1024), [&] {
      const TFormOutcome walk = RunWith(false, text);
      const TFormOutcome compiled = RunWith(true, text);
      EXPECT_EQ(walk.Error.empty() ? walk.Result : walk.Error, "I4 5");
      EXPECT_EQ(compiled.Result, walk.Result);
      EXPECT_EQ(compiled.Error, walk.Error);
      EXPECT_EQ(compiled.Reports, walk.Reports);
    });
  }
}

// A block that the form runs alone has no scope of its own until the walk takes a statement
// over. Here the walk reads a host value, which makes a local each time: it must be made at the
// level of the loop's block (the script's own block is level 1), and dropped when each round
// ends, as by the walk alone.
TEST(OvraCompiledForm, ALocalMadeWhenTheWalkTakesOverBelongsToTheBlock) {
  const TOvraParse parse = ParseOvraScript(
      "var r, i: Integer; begin r := 0; for i := 1 to 3 do begin r := r + 1; if i >= 2 then r := r + Probe;"
      " r := r + 1 end end");
  ASSERT_TRUE(parse.Ok);
  for (const bool compiled : {false, true}) {
    const bool before = OvraCompiledFormEnabled();
    SetOvraCompiledForm(compiled);
    TOvraStack stack;
    TOvra script(&stack);
    test::TTestHost host;
    host.Globals_ = MakeComObject<test::TTestGlobals>();
    std::vector<std::int32_t> levels;
    host.Globals_->Functions->Member("Probe", [&](std::vector<Variant>&, bool) {
      levels.push_back(script.ScopeLevel);
      script.Locals.Add(script.ScopeLevel, "k", "Integer");
      return Variant(5);
    });
    script.Host = &host;
    std::int32_t step_line = -1;
    stack.Push(&script, "Ovra", parse.Root, step_line);
    Variant result;
    EXPECT_NO_THROW(script.Run(parse.Root, result)) << compiled;
    stack.Pop(step_line);
    SetOvraCompiledForm(before);
    EXPECT_EQ(levels, (std::vector<std::int32_t>{2, 2})) << compiled;
    EXPECT_EQ(script.ScopeLevel, 0) << compiled;
    EXPECT_EQ(script.Locals.Count(), 2u) << compiled;
    ASSERT_NE(script.Locals.Lookup(0, "r"), nullptr);
    EXPECT_EQ(test::Describe(script.Locals.Lookup(0, "r")->Value()), "I4 16") << compiled;
  }
}

// The form goes with the tree: two script objects run one tree, each in its own locals.
TEST(OvraCompiledForm, OneTreeRunByTwoScriptObjectsKeepsTheirVariablesApart) {
  const TOvraParse parse = ParseOvraScript("begin r := 0; for i := 1 to n do r := r + i end");
  ASSERT_TRUE(parse.Ok);
  TOvraStack stack;
  TOvra first(&stack);
  TOvra second(&stack);
  const auto declare = [](TOvra& script, std::int32_t n) {
    for (const char* name : {"r", "i", "n"}) script.Locals.Add(0, name, "Integer");
    script.Locals.Lookup(0, "n")->SetRawValue(Variant(n));
  };
  declare(first, 4);
  declare(second, 100);
  for (int round = 0; round < 2; ++round) {
    for (TOvra* script : {&first, &second}) {
      std::int32_t step_line = -1;
      stack.Push(script, "Ovra", parse.Root, step_line);
      Variant ignored;
      script->Run(parse.Root, ignored);
      stack.Pop(step_line);
    }
    EXPECT_EQ(first.Locals.Lookup(0, "r")->Value().ToInt(), 10);
    EXPECT_EQ(second.Locals.Lookup(0, "r")->Value().ToInt(), 5050);
  }
}

// A step limit ends a run that would not end by itself, in the compiled form and in the walk,
// in every kind of loop, and no TRY of the script catches it; a run within
// the limit ends as it would without one.
TEST(OvraCompiledForm, AStepLimitEndsEveryRunThatWouldNotEnd) {
  const struct {
    const char* Text;
    bool Ends;
  } cases[] = {
      {"var r: Integer; begin r := 0; while True do r := r + 1 end", false},
      {"var r: Integer; begin r := 0; repeat r := r + 1 until False end", false},
      {"var r, i, j: Integer; begin r := 0; for i := 1 to 2000000000 do for j := 1 to 2000000000 do r := 1 end", false},
      {"var r: Variant; begin r := 0.5; while True do try r := r + 1 except r := 0 end end", false},
      {"var r: Integer; begin r := 0; while r < 50 do r := r + 1 end", true},
  };
  for (const bool compiled : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(compiled ? "compiled: " : "walk: ") + c.Text);
      const bool before = OvraCompiledFormEnabled();
      SetOvraCompiledForm(compiled);
      TOvraParse parse = ParseOvraScript(c.Text);
      ASSERT_TRUE(parse.Ok) << SyntaxErrorText(parse);
      TOvraStack stack;
      TOvra script(&stack);
      script.StepLimit = 1000;
      std::int32_t step_line = -1;
      stack.Push(&script, "Ovra", parse.Root, step_line);
      Variant result;
      std::string error;
      try {
        script.Run(parse.Root, result);
      } catch (const CancelException& e) {
        error = e.Message();
      }
      stack.Pop(step_line);
      SetOvraCompiledForm(before);
      if (c.Ends) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(test::Describe(script.Locals.Lookup(0, "r")->Value()), "I4 50");
      } else {
        EXPECT_EQ(error, "The script stopped after 1000 steps.");
        EXPECT_EQ(script.StepsTaken, 1001);
      }
    }
  }
}

}  // namespace
}  // namespace qv
