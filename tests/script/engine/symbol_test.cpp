// Symbols, the symbol table's scope levels and lookup, and the call stack.

#include <gtest/gtest.h>

#include <memory>

#include "platform/com/safearray.h"
#include "script/engine/ovra_stack.h"
#include "script/engine/symbol.h"

namespace qv {
namespace {

TEST(SymbolTable, ScopeLevelsAndLookup) {
  TSymbolTable table;
  TSymbol* one = table.Add(1, "X", "integer");
  ASSERT_NE(one, nullptr);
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
  EXPECT_EQ(table.Lookup(0, "x"), nullptr);
  std::int32_t index = -1;
  EXPECT_EQ(table.LookupIndex(9, "x", index), two);
  EXPECT_EQ(index, 1);

  table.DropAbove(1);
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(table.Lookup(5, "x"), one);

  // An unresolvable type gives nil; removing a stranger fails.
  EXPECT_EQ(table.Add(1, "y", "~NoSuchClass"), nullptr);
  TSymbolTable other;
  TSymbol* stranger = other.Add(0, "s", "Variant");
  EXPECT_THROW(table.Remove(stranger), Exception);
  one->Delete();
  EXPECT_EQ(table.Count(), 0u);
}

TEST(SymbolTable, ASymbolOutlivesItsTable) {
  TSymbolRef kept;
  {
    TSymbolTable table;
    TSymbol* s = table.Add(0, "v", "Integer");
    kept = table.Share(s);
  }
  kept->SetSymValue(Variant(3));
  EXPECT_EQ(kept->Value().ToInt(), 3);
  EXPECT_EQ(kept->Table(), nullptr);
  EXPECT_THROW(kept->Delete(), Exception);
}

TEST(Symbol, DeclaredTypesAndAssignment) {
  struct {
    const char* Type;
    std::int32_t VarType;
  } const types[] = {{"Byte", VT_UI1},      {"SmallInt", VT_I2},  {"int", VT_I4},      {"STR", VT_BSTR},
                     {"Money", VT_CY},      {"LongBool", VT_BOOL}, {"Single", VT_R4},  {"Real", VT_R8},
                     {"TDateTime", VT_DATE}, {"IGrid", VT_DISPATCH}, {"DataSet[x]", VT_DISPATCH},
                     {"variant", VT_VARIANT}, {"whatever", VT_VARIANT},
                     {"~{00020400-0000-0000-C000-000000000046}", VT_DISPATCH}};
  for (const auto& t : types) EXPECT_EQ(ResolveType(t.Type), t.VarType) << t.Type;
  EXPECT_THROW(ResolveType("~Nothing"), Exception);

  TSymbolTable table;
  TSymbol* i = table.Add(0, "i", "Integer");
  i->SetSymValue(Variant("42"));
  EXPECT_EQ(i->Value().vt(), VT_I4);
  EXPECT_EQ(i->Value().ToInt(), 42);
  i->SetRawValue(Variant("42"));
  EXPECT_EQ(i->Value().vt(), VT_BSTR);
  i->SetSymValue(Variant::Null());
  EXPECT_TRUE(i->IsSymNull());
  i->MakeEmpty();
  EXPECT_TRUE(i->IsSymEmpty());

  TSymbol* o = table.Add(0, "o", "Object");
  o->SetSymValue(Variant(0));
  EXPECT_TRUE(o->IsSymNull());
  EXPECT_THROW(o->SetSymValue(Variant(5)), Exception);
  EXPECT_THROW(o->SetRawValue(Variant(5)), Exception);
}

TEST(Symbol, IncDecAndClassNames) {
  TSymbolTable table("TMyComponent");
  TSymbol* i = table.Add(0, "Count", "Integer");
  i->SetSymValue(Variant(1));
  EXPECT_EQ(i->Inc(), 2);
  EXPECT_EQ(i->Inc(Variant(5)), 7);
  EXPECT_EQ(i->Dec(Variant(3)), 4);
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
  alias->Delete();
  EXPECT_EQ(locals.Count(), 0u);
  EXPECT_EQ(table.Count(), 3u);
}

TEST(Symbol, ArrayElements) {
  TSymbolTable table;
  TSymbol* a = table.Add(0, "a", "Variant");
  a->SetRawValue(Variant::FromArray(SafeArray::Create(VT_VARIANT, {{2, 0}, {3, 0}})));
  const Variant at[] = {Variant(1), Variant(2)};
  a->SetRawValue(Variant("x"), at);
  EXPECT_EQ(a->SymValue(at).ToString(), "x");
  const Variant one[] = {Variant(1), Variant::Missing(), Variant::Missing()};
  EXPECT_THROW(a->SymValue(one), Exception);
  a->SetArrayFlag();
  EXPECT_THROW(a->SetSymValue(Variant(1)), Exception);
}

TEST(OvraStack, PushPopAndSharedEntries) {
  TOvraStack stack;
  std::int32_t step_line = 7;
  stack.Push(nullptr, "outer", nullptr, step_line);
  EXPECT_EQ(step_line, -1);
  step_line = 12;
  stack.Push(nullptr, "inner", nullptr, step_line);
  EXPECT_EQ(stack.Top()->FrameName, "inner");
  EXPECT_EQ(stack.EntryAt(1)->FrameName, "outer");
  EXPECT_EQ(stack.EntryAt(2), nullptr);
  stack.Pop(step_line);
  EXPECT_EQ(step_line, 12);
  TOvraStackEntryRef held = stack.EntryAt(0);
  stack.Clear();
  EXPECT_EQ(stack.Top(), nullptr);
  EXPECT_EQ(held->FrameName, "outer");
  step_line = 3;
  stack.Pop(step_line);
  EXPECT_EQ(step_line, 3);
}

}  // namespace
}  // namespace qv
