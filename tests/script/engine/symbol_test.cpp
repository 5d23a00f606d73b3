// Symbols, the symbol table's scope levels and lookup, and the call stack.

#include "script/engine/symbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/trace_service.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_lifetime.h"
#include "script/engine/ovra_stack.h"
#include "script/engine/qv_ref_of.h"

namespace qv {
namespace {

// Names are matched without regard to case. A lookup from a level finds the symbol of the highest
// level that is not above it, so an inner x hides the outer one only from level 2 upward.
TEST(SymbolTable, ScopeLevelsAndLookup) {
  TSymbolTable table;
  TSymbol* one = table.Add(1, "X", "integer");
  ASSERT_NE(one, nullptr);
  // The inner try checks the message and throws again, because EXPECT_THROW passes only if the
  // exception leaves the block.
  EXPECT_THROW(
      {
        try {
          table.Add(1, "x", "string");
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), "Redefining Variable at the same scope.");
          throw;
        }
      },
      Exception);
  TSymbol* two = table.Add(2, "x", "string");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(table.Lookup(2, "X"), two);
  EXPECT_EQ(table.Lookup(1, "x"), one);
  // The two symbols sit at levels 1 and 2, so from level 0 neither is visible.
  EXPECT_EQ(table.Lookup(0, "x"), nullptr);
  std::int32_t index = -1;
  // Level 9 holds nothing itself, so the search falls back to level 2. The index is the place in
  // the table: the second symbol added has index 1.
  EXPECT_EQ(table.LookupIndex(9, "x", index), two);
  EXPECT_EQ(index, 1);

  // Level 1 itself stays and level 2 goes. The table may have freed what two points to, so two
  // must not be used from here on.
  table.DropAbove(1);
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(table.Lookup(5, "x"), one);

  // An unresolvable type gives nil; removing a stranger fails.
  EXPECT_EQ(table.Add(1, "y", "~NoSuchClass"), nullptr);
  TSymbolTable other;
  TSymbol* stranger = other.Add(0, "s", "Variant");
  EXPECT_THROW(table.Remove(stranger), Exception);
  // The count falls from 1 to 0, which also shows that the refused y left no entry behind. The
  // pointer one is spent after this.
  one->Delete();
  EXPECT_EQ(table.Count(), 0u);
}

// A table hands out plain pointers that are good only while it keeps the symbol; Share gives a
// counted reference that keeps the symbol alive on its own.
TEST(SymbolTable, ASymbolOutlivesItsTable) {
  TSymbolRef kept;
  {
    TSymbolTable table;
    TSymbol* s = table.Add(0, "v", "Integer");
    // The reference has to be taken inside the block, since s dangles once the table is destroyed.
    kept = table.Share(s);
  }
  kept->SetSymValue(Variant(3));
  EXPECT_EQ(kept->Value().ToInt(), 3);
  // The value still works without a table, but Delete has no table to remove the symbol from and
  // throws.
  EXPECT_EQ(kept->Table(), nullptr);
  EXPECT_THROW(kept->Delete(), Exception);
}

TEST(Symbol, DeclaredTypesAndAssignment) {
  struct {
    const char* Type;
    std::int32_t VarType;
  } const types[] = {{"Byte", VT_UI1},
                     {"SmallInt", VT_I2},
                     {"int", VT_I4},
                     {"STR", VT_BSTR},
                     {"Money", VT_CY},
                     {"LongBool", VT_BOOL},
                     {"Single", VT_R4},
                     {"Real", VT_R8},
                     {"TDateTime", VT_DATE},
                     {"IGrid", VT_DISPATCH},
                     {"DataSet[x]", VT_DISPATCH},
                     {"variant", VT_VARIANT},
                     {"whatever", VT_VARIANT},
                     {"~{00020400-0000-0000-C000-000000000046}", VT_DISPATCH}};
  // A plain name that is not known, such as whatever, falls back to VT_VARIANT. Behind a ~ there
  // is no such fallback: the name must resolve or ResolveType throws, while TSymbolTable::Add
  // answers nullptr for such a type.
  for (const auto& t : types) EXPECT_EQ(ResolveType(t.Type), t.VarType) << t.Type;
  EXPECT_THROW(ResolveType("~Nothing"), Exception);

  TSymbolTable table;
  TSymbol* i = table.Add(0, "i", "Integer");
  // SetSymValue converts to the declared type, so the text 42 is stored as a VT_I4. SetRawValue
  // below skips the conversion and leaves a string in an Integer variable.
  i->SetSymValue(Variant("42"));
  EXPECT_EQ(i->Value().vt(), VT_I4);
  EXPECT_EQ(i->Value().ToInt(), 42);
  i->SetRawValue(Variant("42"));
  EXPECT_EQ(i->Value().vt(), VT_BSTR);
  // Null is stored as Null even in an Integer, and it is a different state from Empty, which
  // MakeEmpty sets.
  i->SetSymValue(Variant::Null());
  EXPECT_TRUE(i->IsSymNull());
  i->MakeEmpty();
  EXPECT_TRUE(i->IsSymEmpty());

  TSymbol* o = table.Add(0, "o", "Object");
  // An Object variable takes the number 0 as Null. Other numbers are refused, and by SetRawValue
  // too, so the raw path skips the conversion but not this check.
  o->SetSymValue(Variant(0));
  EXPECT_TRUE(o->IsSymNull());
  EXPECT_THROW(o->SetSymValue(Variant(5)), Exception);
  EXPECT_THROW(o->SetRawValue(Variant(5)), Exception);
}

TEST(Symbol, IncDecAndClassNames) {
  // The name given to the table turns up as the owner in the class name of its properties, checked
  // further down.
  TSymbolTable table("TMyComponent");
  TSymbol* i = table.Add(0, "Count", "Integer");
  i->SetSymValue(Variant(1));
  EXPECT_EQ(i->Inc(), 2);
  EXPECT_EQ(i->Inc(Variant(5)), 7);
  EXPECT_EQ(i->Dec(Variant(3)), 4);
  // The variable stays an Integer: a fraction is rounded in, an overflow changes nothing.
  EXPECT_EQ(i->Inc(Variant(1.5)), 6);
  // 4 + 1.5 gives 5.5, which is stored as 6 instead of turning the variable into a floating-point
  // one.
  EXPECT_EQ(i->Value().vt(), VT_I4);
  EXPECT_EQ(i->Dec(Variant(2)), 4);
  // This is the largest 32-bit signed value, so adding 1 cannot fit. Inc must throw before it
  // stores anything, or the value and type checks below would fail.
  i->SetSymValue(Variant(2147483647));
  EXPECT_THROW(i->Inc(), Exception);
  EXPECT_EQ(i->Value().vt(), VT_I4);
  EXPECT_EQ(i->Value().ToInt(), 2147483647);
  // Back to 4, because the alias part below counts on 4 + 1 = 5.
  i->SetSymValue(Variant(4));
  TSymbol* s = table.Add(0, "Name", "String");
  try {
    s->Inc();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Inc will only work for variables of type Integer.");
  }
  EXPECT_EQ(i->ClassName_(), "Var(Count: Integer)");
  TSymbol* p = table.AddProperty("Title", "String");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ClassName_(), "Prop(Title: String, TMyComponent)");
  // A property name already taken answers nullptr, whereas Add throws for a variable redefined at
  // the same level.
  EXPECT_EQ(table.AddProperty("Title", "String"), nullptr);

  // An alias answers its target's kind and acts on its target.
  TSymbolTable locals;
  TSymbol* alias = locals.AddAlias(1, table.Share(i));
  ASSERT_NE(alias, nullptr);
  EXPECT_TRUE(alias->IsSymVariable());
  EXPECT_FALSE(alias->IsSymProperty());
  EXPECT_EQ(alias->Inc(), 5);
  EXPECT_EQ(i->Value().ToInt(), 5);
  EXPECT_EQ(alias->ClassName_(), "alias to Var(Count: Integer)");
  // Delete on an alias removes only the alias entry from locals. The target stays in its own
  // table, which still holds Count, Name and Title.
  alias->Delete();
  EXPECT_EQ(locals.Count(), 0u);
  EXPECT_EQ(table.Count(), 3u);
}

TEST(Symbol, ArrayElements) {
  TSymbolTable table;
  TSymbol* a = table.Add(0, "a", "Variant");
  // Each pair is an element count and a lower bound, so this is a 2 by 3 array counted from 0, and
  // the indexes 1, 2 name its last element.
  a->SetRawValue(Variant::FromArray(SafeArray::Create(VT_VARIANT, {{2, 0}, {3, 0}})));
  const Variant at[] = {Variant(1), Variant(2)};
  a->SetRawValue(Variant("x"), at);
  EXPECT_EQ(a->SymValue(at).ToString(), "x");
  // The Missing values do not stand in for the second index: one real index on two dimensions
  // throws.
  const Variant one[] = {Variant(1), Variant::Missing(), Variant::Missing()};
  EXPECT_THROW(a->SymValue(one), Exception);
  // Once the symbol is flagged as an array, a plain value without indexes may no longer replace
  // the whole array.
  a->SetArrayFlag();
  EXPECT_THROW(a->SetSymValue(Variant(1)), Exception);
}

// A property get or put through the symbol's IDispatch, by member name; the HRESULT, with
// the description of a DISP_E_EXCEPTION in `error`.
HRESULT ByName(TSymbol* symbol, const std::string& name, WORD flags, std::vector<Variant> args, Variant& result,
               std::string& error) {
  DISPID id = DISPID_UNKNOWN;
  // An unknown name returns before Invoke, so error keeps whatever text the previous call left in
  // it.
  if (!GetDispIdOfName(symbol, name, id)) return DISP_E_UNKNOWNNAME;
  // IDispatch expects arguments last to first. A put of 1, 2, "e" is sent as "e", 2, 1, which also
  // places the value at rgvarg[0], where the named argument belongs.
  std::reverse(args.begin(), args.end());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  // A property put has to mark its value with DISPID_PROPERTYPUT; the indexes stay unnamed.
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO info;
  const HRESULT hr = symbol->Invoke(id, GUID_NULL, 0, flags, &params, &result, &info, nullptr);
  error = info.bstrDescription.str();
  return hr;
}

TEST(SymbolAutomation, MembersByName) {
  TSymbolTable table;
  TSymbol* i = table.Add(0, "Count", "Integer");
  Variant result;
  std::string error;
  EXPECT_EQ(ByName(i, "symname", DISPATCH_PROPERTYGET, {}, result, error), S_OK);
  EXPECT_EQ(result.ToString(), "Count");
  EXPECT_EQ(ByName(i, "IsSymEmpty", DISPATCH_METHOD, {}, result, error), S_OK);
  EXPECT_TRUE(result.ToBool());
  // SymValue converts to the declared type, _SymValue does not.
  EXPECT_EQ(ByName(i, "SymValue", DISPATCH_PROPERTYPUT, {Variant("42")}, result, error), S_OK);
  EXPECT_EQ(i->Value().vt(), VT_I4);
  EXPECT_EQ(ByName(i, "_SymValue", DISPATCH_PROPERTYPUT, {Variant("42")}, result, error), S_OK);
  EXPECT_EQ(i->Value().vt(), VT_BSTR);
  // The text x cannot become an Integer. The failure must come back as an HRESULT, as a C++
  // exception may not cross Invoke.
  EXPECT_EQ(ByName(i, "SymValue", DISPATCH_PROPERTYPUT, {Variant("x")}, result, error), DISP_E_EXCEPTION);
  // The raw put above left a string in the variable, so it gets a real Integer before Inc: 1 + 4 =
  // 5.
  i->SetSymValue(Variant(1));
  EXPECT_EQ(ByName(i, "Inc", DISPATCH_METHOD, {Variant(4)}, result, error), S_OK);
  EXPECT_EQ(result.ToInt(), 5);
  TSymbol* s = table.Add(0, "Text", "String");
  EXPECT_EQ(ByName(s, "Inc", DISPATCH_METHOD, {}, result, error), DISP_E_EXCEPTION);
  EXPECT_EQ(error, "Inc will only work for variables of type Integer.");
  EXPECT_EQ(ByName(s, "Nope", DISPATCH_METHOD, {}, result, error), DISP_E_UNKNOWNNAME);
}

TEST(SymbolAutomation, IndexedValuesThroughBothDispatchFaces) {
  TSymbolTable table;
  TSymbol* m = table.Add(0, "m", "Variant");
  m->SetRawValue(Variant::FromArray(SafeArray::Create(VT_VARIANT, {{2, 0}, {3, 0}})));
  Variant result;
  std::string error;
  EXPECT_EQ(ByName(m, "SymValue", DISPATCH_PROPERTYPUT, {Variant(1), Variant(2), Variant("e")}, result, error), S_OK);
  EXPECT_EQ(ByName(m, "SymValue", DISPATCH_PROPERTYGET, {Variant(1), Variant(2)}, result, error), S_OK);
  EXPECT_EQ(result.ToString(), "e");
  EXPECT_EQ(ByName(m, "SymValue", DISPATCH_PROPERTYGET, {Variant(1)}, result, error), DISP_E_EXCEPTION);

  // The engine's face: one index on two dimensions is refused with the variable's message;
  // no argument at all answers the symbol itself.
  ComPtr<ISymbolInternal> internal;
  // This interface has an Invoke without a DISPID: the call is always about the variable's value,
  // and the arguments are its indexes.
  ASSERT_EQ(m->QueryInterface(ISymbolInternal::kIID, internal.PutVoid()), S_OK);
  Variant one[1] = {Variant(1)};
  DISPPARAMS params{one, nullptr, 1, 0};
  EXCEPINFO info;
  EXPECT_EQ(internal->Invoke(GUID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(info.bstrDescription.str(), "The wrong number of array indexes were supplied.");
  DISPPARAMS none;
  EXPECT_EQ(internal->Invoke(GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &info, nullptr), S_OK);
  // The answer may point to another interface of the same object, so the objects are compared and
  // not the raw pointers.
  EXPECT_TRUE(SameObject(result.pdispVal(), static_cast<ISymbol*>(m)));
}

TEST(SymbolAutomation, ASymbolAnswersTheInterfacesOfTheObjectItHolds) {
  TSymbolTable table;
  TSymbol* target = table.Add(0, "x", "Integer");
  TSymbol* p = table.Add(0, "p", "Object");
  // p now holds a reference object for x, and asking p for IQvRefOf is passed on to that object.
  p->SetSymValue(MakeRefOf(target->AsDispatch()));
  ComPtr<IQvRefOf> ref;
  EXPECT_EQ(p->QueryInterface(IQvRefOf::kIID, ref.PutVoid()), S_OK);
  // Assigning through the reference assigns the variable it refers to.
  EXPECT_EQ(ref->Set_RefValue(Variant("12")), S_OK);
  EXPECT_EQ(target->Value().vt(), VT_I4);
  EXPECT_EQ(target->Value().ToInt(), 12);
  // IUnknown is the symbol's own identity, not the held object's.
  ComPtr<IUnknown> identity;
  ASSERT_EQ(p->QueryInterface(IUnknown::kIID, identity.PutVoid()), S_OK);
  // COM compares objects by their IUnknown pointer. If this request were passed on as well, p
  // would count as the same object as the reference it holds. The cast goes through ISymbol to
  // pick one definite IUnknown base.
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(static_cast<ISymbol*>(p)));
}

TEST(SymbolAutomation, ByReferenceCellsWriteBackOnRequest) {
  // The clock is fixed because d is still empty and the cell of an empty Date starts out with the
  // current time, here 45000.5.
  TClockOverride clock(TDateTime(45000.5));
  TSymbolTable table;
  TSymbol* d = table.Add(0, "d", "Date");
  Variant cell;
  ComPtr<IPointerKeeper> keeper;
  ASSERT_EQ(d->MakeByRefArgument(&cell, keeper.Put()), S_OK);
  ASSERT_EQ(cell.vt(), VT_BYREF | VT_DATE);
  EXPECT_EQ(*static_cast<double*>(cell.byref()), 45000.5);
  *static_cast<double*>(cell.byref()) = 45001.0;
  EXPECT_TRUE(d->IsSymEmpty());  // nothing reaches the variable before WriteBack
  EXPECT_EQ(keeper->WriteBack(), S_OK);
  EXPECT_EQ(d->Value().vt(), VT_DATE);
  EXPECT_EQ(d->Value().date(), 45001.0);

  // An alias hands out the cell of its target.
  TSymbolTable locals;
  TSymbol* i = table.Add(0, "i", "Integer");
  i->SetSymValue(Variant(3));
  TSymbol* alias = locals.AddAlias(1, table.Share(i));
  // The cell has the type of the target, and WriteBack through the alias ends up in i, which goes
  // from 3 to 9.
  ASSERT_EQ(alias->MakeByRefArgument(&cell, keeper.Put()), S_OK);
  EXPECT_EQ(cell.vt(), VT_BYREF | VT_I4);
  *static_cast<std::int32_t*>(cell.byref()) = 9;
  keeper->WriteBack();
  EXPECT_EQ(i->Value().ToInt(), 9);
}

// Keeps the debug lines in memory for the tests to compare; the other trace calls do nothing.
class TRecordingTrace : public ITraceService {
public:
  int NewTimer(std::string_view, TTraceArgs) override { return 0; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string&) override {}
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
  void AddDebug(const std::string& text) override {
    Lines.push_back(text);
    // A death test runs in a child process whose Lines are lost with it, so its text can be
    // matched only through stderr.
    if (Echo) std::fprintf(stderr, "trace: %s\n", text.c_str());
  }
  bool Echo = false;
  std::vector<std::string> Lines;
};

TEST(OvraLifetime, DestructionWhileReferencedIsRecordedNotThrown) {
#ifdef NDEBUG
  TRecordingTrace trace;
  // The trace is a local object, so the previous service must be put back before the test ends.
  ITraceService* before = SetDebugging(&trace);
  EXPECT_NO_THROW(ReportDestroyedWhileReferenced("TOvra: Bummer man!", 2));
  SetDebugging(before);
  EXPECT_EQ(trace.Lines, std::vector<std::string>{"TOvra: Bummer man! (2 references left)"});
  // Without a trace service nothing happens.
  EXPECT_NO_THROW(ReportDestroyedWhileReferenced("TOvra: Bummer man!", 1));
#else
  // Builds with assertions record the fact and then stop at the assertion.
  EXPECT_DEATH(
      {
        TRecordingTrace trace;
        trace.Echo = true;
        SetDebugging(&trace);
        ReportDestroyedWhileReferenced("TOvra: Bummer man!", 2);
      },
      "trace: TOvra: Bummer man! \\(2 references left\\)(.|\n)*destroyed while references remain");
  // With a count of 0 the assertion holds, so the call records its line and returns, and can run
  // in the test process itself.
  TRecordingTrace trace;
  ITraceService* before = SetDebugging(&trace);
  ReportDestroyedWhileReferenced("TOvra: gone", 0);
  SetDebugging(before);
  EXPECT_EQ(trace.Lines, std::vector<std::string>{"TOvra: gone (0 references left)"});
#endif
}

// Push saves the caller's step line in the new entry and sets the variable to -1; Pop hands the
// saved value back. Popping inner therefore restores 12, not the 7 saved with outer.
TEST(OvraStack, PushPopAndSharedEntries) {
  TOvraStack stack;
  std::int32_t step_line = 7;
  stack.Push(nullptr, "outer", nullptr, step_line);
  EXPECT_EQ(step_line, -1);
  step_line = 12;
  stack.Push(nullptr, "inner", nullptr, step_line);
  EXPECT_EQ(stack.Top()->FrameName, "inner");
  // Entries are counted from the top, and an index past the last one answers nullptr.
  EXPECT_EQ(stack.EntryAt(1)->FrameName, "outer");
  EXPECT_EQ(stack.EntryAt(2), nullptr);
  stack.Pop(step_line);
  EXPECT_EQ(step_line, 12);
  // The counted reference keeps the entry alive after Clear has emptied the stack.
  TOvraStackEntryRef held = stack.EntryAt(0);
  stack.Clear();
  EXPECT_EQ(stack.Top(), nullptr);
  EXPECT_EQ(held->FrameName, "outer");
  step_line = 3;
  // Pop on an empty stack has nothing to restore and leaves the step line as it was.
  stack.Pop(step_line);
  EXPECT_EQ(step_line, 3);
}

}  // namespace
}  // namespace qv
